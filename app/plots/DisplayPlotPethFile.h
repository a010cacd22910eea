#pragma once
// DisplayPlotPethFile (kind 7): the peri-event time histogram of a spike data file around the
// triggers of a spike or event trigger file, computed by "-CalculatePlotData". Each trigger's
// window is [T - pre, T + post] on the stored timestamps (FileWindow), from time 0 for a
// trigger earlier than pre; a cell listed twice counts twice.
//
// Threads: the UI thread only (the record operations are the base's, which ignore records).

#include <cstdint>
#include <string>

#include "plots/PethPlot.h"

class DisplayPlotPethFile : public PethPlot {
 public:
  explicit DisplayPlotPethFile(const PlotServices& services);

  std::wstring GetSetupCommands() override;
  /// The trigger file (event or spike file).
  int SetTriggerSource(std::wstring source) override;
  /// Clears the histogram and bins every trigger of the trigger file that passes the
  /// filters. A read that fails stops it with one report: -1, the counts so far kept.
  int CalculateFileData() override;
  int ProcessFileTrigger(uint64_t triggerTime) override;
};
