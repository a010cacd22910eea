#pragma once
// DisplayPlotIsiFile (kind 8): the inter-spike-interval histogram of a spike data file,
// computed by "-CalculatePlotData": every record in file order becomes the previous one of
// the next (the first record's interval is its own time, from 0); a selected record counts
// its interval once for each entry of the cell list that names its cell.
//
// Threads: the UI thread only (the record operations are the base's, which ignore records).

#include <string>

#include "plots/IsiPlot.h"

class DisplayPlotIsiFile : public IsiPlot {
 public:
  explicit DisplayPlotIsiFile(const PlotServices& services);

  std::wstring GetSetupCommands() override;
  /// Clears the histogram and counts the intervals of the whole data file. Without a data
  /// file, or when a read fails, one report and -1 (the counts so far kept).
  int CalculateFileData() override;
};
