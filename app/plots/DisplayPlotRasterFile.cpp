#include "plots/DisplayPlotRasterFile.h"

#include <utility>
#include <vector>

DisplayPlotRasterFile::DisplayPlotRasterFile(const PlotServices& services)
    : RasterPlot(services, RasterFile, false, L"DisplayPlotRasterFile"), mDataWindow(mFileIO) {}

std::wstring DisplayPlotRasterFile::GetSetupCommands() {
  std::lock_guard lock(mLock);
  SetupWriter writer = SetupLinesLocked();
  writer.Command(L"-CalculatePlotData");
  return writer.Finish();
}

int DisplayPlotRasterFile::SetDataSource1(std::wstring source) {
  return SetFileDataSource1(source, mDataFileId, mDataFileType);
}

int DisplayPlotRasterFile::SetTriggerSource(std::wstring source) {
  return SetFileTriggerSource(source, mTriggerFileId);
}

int DisplayPlotRasterFile::CalculateFileData() {
  return ProcessFileData(mTriggerFileId, mDataWindow);
}

int DisplayPlotRasterFile::ProcessFileTrigger(uint64_t triggerTime) {
  std::vector<int64_t> offsets;
  if (ForEachFileSpikeOffset(mDataWindow, mWindow, mCellNumbers, triggerTime,
                             [&](int64_t offset) { offsets.push_back(offset); }) != 0) {
    return -1;
  }
  std::lock_guard lock(mLock);
  AppendTrialLocked(triggerTime, std::move(offsets));
  return 0;
}
