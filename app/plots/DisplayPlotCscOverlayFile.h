#pragma once
// DisplayPlotCscOverlayFile (kind 13): the continuous-channel overlay of a CSC data file
// around the triggers of a spike or event trigger file, computed by "-CalculatePlotData": one
// trace per trigger that passes the filters, of the samples of the record stamped last before
// the window [T - pre, T + post] and of those stamped in it, timed at the file's sampling
// frequency (its header's "-SamplingFrequency", else record 0's, else 32767 with an error
// line). Every trace is kept, within the sample limits of CscOverlayPlot. Setting the data
// file leaves the zoom alone, and so does the display-properties dialog.
//
// Threads: the UI thread only (the record operations are the base's, which ignore records).

#include <cstdint>
#include <string>

#include "plots/CscOverlayPlot.h"

class DisplayPlotCscOverlayFile : public CscOverlayPlot {
 public:
  explicit DisplayPlotCscOverlayFile(const PlotServices& services);

  std::wstring GetSetupCommands() override;
  /// The CSC data file and its sampling frequency.
  int SetDataSource1(std::wstring source) override;
  /// The trigger file (event or spike file).
  int SetTriggerSource(std::wstring source) override;
  /// Drops the traces and makes one for every trigger of the trigger file that passes the
  /// filters. A read that fails stops it with one report: -1, the traces so far kept.
  int CalculateFileData() override;
  int ProcessFileTrigger(uint64_t triggerTime) override;

 private:
  /// Microseconds per sample of the data file; 0 while none is open.
  double mSamplePeriod = 0.0;
};
