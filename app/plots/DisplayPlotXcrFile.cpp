#include "plots/DisplayPlotXcrFile.h"

#include <algorithm>

DisplayPlotXcrFile::DisplayPlotXcrFile(const PlotServices& services)
    : XcrPlot(services, XcrFile, false, L"DisplayPlotXcrFile"),
      mDataWindow(mFileIO),
      mDataWindow2(mFileIO) {}

DisplayPlotXcrFile::~DisplayPlotXcrFile() {
  // A failing close has nobody left to tell.
  if (mDataFileId2 != -1) mFileIO.CloseKorInputFile(mDataFileId2);
}

std::wstring DisplayPlotXcrFile::GetSetupCommands() {
  std::lock_guard lock(mLock);
  SetupWriter writer = BeginSetupLocked();
  WriteSettingsSetupLocked(writer);
  writer.Command(L"-CalculatePlotData");
  return writer.Finish();
}

int DisplayPlotXcrFile::SetDataSource2(std::wstring source) {
  return SetFileSource(L"DisplayPlotXcrFile::SetDataSource2", mDataSource2, kDataSource2Property,
                       source, SourceFiles::Spike, mDataFileId2, mDataFileType2);
}

int DisplayPlotXcrFile::SetTriggerSource(std::wstring source) {
  return SetFileTriggerSource(source, mTriggerFileId);
}

int DisplayPlotXcrFile::CalculateFileData() {
  // Without data file 2 every trigger would pair with nothing: say so once instead.
  if (mDataFileId != -1 && mDataFileId2 == -1) {
    ClearData();
    return ReportNoDataFile(L"DisplayPlotXcrFile::CalculateFileData", 2);
  }
  if (OpenFileWindow(mDataWindow, mDataFileId, mDataFileType) != 0 ||
      OpenFileWindow(mDataWindow2, mDataFileId2, mDataFileType2) != 0) {
    return -1;
  }
  return ProcessFileData(mTriggerFileId);
}

int DisplayPlotXcrFile::ProcessFileTrigger(uint64_t triggerTime) {
  if (CollectWindow(mDataWindow, mCellNumbers, triggerTime, mFirstWindow) != 0 ||
      CollectWindow(mDataWindow2, mDataSource2CellNumbers, triggerTime, mSecondWindow) != 0) {
    return -1;
  }
  CountPairs(mFirstWindow, mSecondWindow);
  return 0;
}

int DisplayPlotXcrFile::CollectWindow(FileWindow& file, const std::vector<int>& cells,
                                      uint64_t trigger, std::vector<uint64_t>& times) {
  times.clear();
  const int result = ForEachFileSpikeOffset(file, mWindow, cells, trigger, [&](int64_t offset) {
    times.push_back(trigger + static_cast<uint64_t>(offset));
  });
  // The pairs are counted along both windows in time order; a file out of order is sorted
  // here rather than miscounted.
  if (!std::is_sorted(times.begin(), times.end())) std::sort(times.begin(), times.end());
  return result;
}
