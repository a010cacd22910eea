#pragma once
// DisplayPlotXcrFile (kind 9): the cross-correlation histogram of two spike data files around
// the triggers of a spike or event trigger file, computed by "-CalculatePlotData". Each
// trigger's windows are [T - pre, T + post] on the stored timestamps of each file (FileWindow),
// from time 0 for a trigger earlier than pre; spikes stamped alike all count, and a cell
// listed twice counts twice.
//
// Threads: the UI thread only (the record operations are the base's, which ignore records).

#include <cstdint>
#include <string>

#include "plots/XcrPlot.h"

class DisplayPlotXcrFile : public XcrPlot {
 public:
  explicit DisplayPlotXcrFile(const PlotServices& services);

  std::wstring GetSetupCommands() override;
  /// The spike file of data source 2 (the twin of data source 1's setter, with its own
  /// texts): the file open before is closed and the histogram cleared first; a file that
  /// cannot be opened or is no spike file leaves the source "No Selection", -1.
  int SetDataSource2(std::wstring source) override;
  /// The trigger file (event or spike file).
  int SetTriggerSource(std::wstring source) override;
  /// Clears the histogram and pairs the windows of every trigger of the trigger file that
  /// passes the filters. Without both data files, or when a read fails, one report and -1
  /// (the counts so far kept).
  int CalculateFileData() override;
  int ProcessFileTrigger(uint64_t triggerTime) override;

 private:
  /// The times of trigger T's window of data source `source`'s file, ascending.
  int CollectWindow(int source, const std::vector<int>& cells, uint64_t trigger,
                    std::vector<uint64_t>& times);
};
