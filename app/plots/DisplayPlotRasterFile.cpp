/*
 * Computes the file raster. The source setters and CalculateFileData pass straight to
 * mFileSources. ProcessFileTrigger turns one trigger time into a row: it gathers the offsets of
 * data source 1's spikes of the selected cells in mWindow without holding mLock, then appends them
 * as one row under mLock.
 */
#include "plots/DisplayPlotRasterFile.h"

#include <utility>
#include <vector>

DisplayPlotRasterFile::DisplayPlotRasterFile(const PlotServices& services)
    : RasterPlot(services, RasterFile, false, L"DisplayPlotRasterFile") {}

std::wstring DisplayPlotRasterFile::GetSetupCommands() {
  std::lock_guard lock(mLock);
  SetupWriter writer = SetupLinesLocked();
  writer.Command(L"-CalculatePlotData");
  return writer.Finish();
}

int DisplayPlotRasterFile::SetDataSource1(std::wstring source) {
  return mFileSources.SetDataSource1(source);
}

int DisplayPlotRasterFile::SetTriggerSource(std::wstring source) {
  return mFileSources.SetTriggerSource(source);
}

int DisplayPlotRasterFile::CalculateFileData() { return mFileSources.ProcessFileData(); }

int DisplayPlotRasterFile::ProcessFileTrigger(uint64_t triggerTime) {
  std::vector<int64_t> offsets;
  if (mFileSources.ForEachSpikeOffset(1, mWindow, mCellNumbers, triggerTime,
                                      [&](int64_t offset) { offsets.push_back(offset); }) != 0) {
    // A failed read returns before the lock is taken, so this trigger adds no row, not even an
    // empty one.
    return -1;
  }
  std::lock_guard lock(mLock);
  AppendTrialLocked(triggerTime, std::move(offsets));
  return 0;
}
