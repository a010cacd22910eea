#pragma once
// DisplayPlotFftFile (kind 11): the amplitude spectrum of a CSC data file around the triggers
// of a spike or event trigger file, computed by "-CalculatePlotData": the sums run over every
// trigger that passes the filters, each trigger's records being the one stamped last before
// its window [T - pre, T + post] (when one of its samples lies inside) and those stamped in
// it. The records are timed, and the horizontal range 0..f/2 Hz drawn, at one frequency f:
// the file's (its header's "-SamplingFrequency", else record 0's, else 32767 with an error
// line).
//
// Threads: the UI thread only (the record operations are the base's, which ignore records).

#include <cstdint>
#include <string>

#include "plots/SpectrumPlot.h"

class DisplayPlotFftFile : public SpectrumPlot {
 public:
  explicit DisplayPlotFftFile(const PlotServices& services);

  std::wstring GetSetupCommands() override;
  /// The CSC data file and its sampling frequency.
  int SetDataSource1(std::wstring source) override;
  /// The trigger file (event or spike file).
  int SetTriggerSource(std::wstring source) override;
  /// Zeroes the sums and adds every trigger's. A read that fails stops it with one report:
  /// -1, the sums gathered so far kept.
  int CalculateFileData() override;
  int ProcessFileTrigger(uint64_t triggerTime) override;

 private:
  /// Samples per second of the data file, and microseconds per sample; 0 while none is open.
  int mSamplingFrequency = 0;
  double mSamplePeriod = 0.0;
};
