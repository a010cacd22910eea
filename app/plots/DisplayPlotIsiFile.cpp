/*
 * Computes the file's inter-spike-interval histogram in one pass over the whole data window. The
 * previous time starts at 0, so the first record's interval is its own timestamp.
 */
#include "plots/DisplayPlotIsiFile.h"

#include <limits>

DisplayPlotIsiFile::DisplayPlotIsiFile(const PlotServices& services)
    : IsiPlot(services, IsiFile, false, L"DisplayPlotIsiFile") {}

std::wstring DisplayPlotIsiFile::GetSetupCommands() {
  std::lock_guard lock(mLock);
  return WriteSetupLocked().Command(L"-CalculatePlotData").Finish();
}

int DisplayPlotIsiFile::CalculateFileData() {
  // The histogram is cleared first, so a missing file or failed read still leaves it starting from
  // empty counts.
  ClearData();
  if (mFileSources.DataFileId() == -1) {
    return mFileSources.ReportNoDataFile(L"DisplayPlotIsiFile::CalculateFileData", 1);
  }
  if (mFileSources.OpenDataWindow(1) != 0) return -1;
  uint64_t previous = 0;
  std::wstring error;
  const int result = mFileSources.DataWindow().Walk(
      0, std::numeric_limits<uint64_t>::max(), false,
      [&](const void* record, uint64_t timestamp) {
        const auto interval = static_cast<int64_t>(timestamp - previous);
        // Updated before the cell check, so an unselected record still becomes the previous one.
        previous = timestamp;
        for (int n = CountSelections(mCellNumbers, SpikeRecordCell(record)); n > 0; --n) {
          mHistData.AddValue(interval);
        }
      },
      error);
  if (result == 0) return 0;
  // The text the walk left in error is reported once.
  ReportError(error);
  return -1;
}
