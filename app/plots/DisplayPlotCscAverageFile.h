#pragma once
// DisplayPlotCscAverageFile (kind 12): the continuous-channel average of a CSC data file
// around the triggers of a spike or event trigger file, computed by "-CalculatePlotData".
// Each trigger's window [T - pre, T + post] takes the samples of the record stamped last
// before it and of those stamped in it, timed at the file's sampling frequency (its header's
// "-SamplingFrequency", else record 0's, else 32767 with an error line). Setting the data
// file also sets the zoom to the header's "-ADMaxValue" range.
//
// The trace starts in Dark Orange while the display-properties dialog holds Goldenrod; the
// dialog's colour is drawn once the dialog is confirmed.
//
// Threads: the UI thread only (the record operations are the base's, which ignore records).

#include <cstdint>
#include <string>

#include "plots/CscAveragePlot.h"

class DisplayPlotCscAverageFile : public CscAveragePlot {
 public:
  static constexpr ColorRef kDialogForegroundColor = 0x20A5DA;  ///< Goldenrod

  explicit DisplayPlotCscAverageFile(const PlotServices& services);

  std::wstring GetSetupCommands() override;
  /// The CSC data file, its sampling frequency and (from "-ADMaxValue") the zoom.
  int SetDataSource1(std::wstring source) override;
  /// The trigger file (event or spike file).
  int SetTriggerSource(std::wstring source) override;
  /// Clears the bins and averages every trigger of the trigger file that passes the
  /// filters. A read that fails stops it with one report: -1, the samples so far kept.
  int CalculateFileData() override;
  int ProcessFileTrigger(uint64_t triggerTime) override;

 private:
  /// The zoom from the data file's "-ADMaxValue" (ReadFileZoom); a value that gives no range
  /// keeps the zoom and is logged at WARNING.
  void TakeFileZoom();

  /// Microseconds per sample of the data file; 0 while none is open.
  double mSamplePeriod = 0.0;
};
