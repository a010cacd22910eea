#pragma once
// DisplayPlotRasterFile (kind 10): the raster of a spike data file around the triggers of a
// spike or event trigger file, computed by "-CalculatePlotData": one row per trigger, every
// row kept. Each trigger's window is [T - pre, T + post] on the stored timestamps
// (FileWindow), from time 0 for a trigger earlier than pre; spikes 0 < d <= artifact after
// the trigger are left out; a cell listed twice gives its spikes twice. A trigger whose
// records cannot be read adds no row.
//
// Threads: the UI thread only (the record operations are the base's, which ignore records).

#include <cstdint>
#include <string>

#include "plots/RasterPlot.h"

class DisplayPlotRasterFile : public RasterPlot {
 public:
  explicit DisplayPlotRasterFile(const PlotServices& services);

  std::wstring GetSetupCommands() override;
  /// The spike data file.
  int SetDataSource1(std::wstring source) override;
  /// The trigger file (event or spike file).
  int SetTriggerSource(std::wstring source) override;
  /// Drops the rows and makes one for every trigger of the trigger file that passes the
  /// filters. A read that fails stops it with one report: -1, the rows so far kept.
  int CalculateFileData() override;
  int ProcessFileTrigger(uint64_t triggerTime) override;
};
