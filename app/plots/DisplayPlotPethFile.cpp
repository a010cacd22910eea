#include "plots/DisplayPlotPethFile.h"

DisplayPlotPethFile::DisplayPlotPethFile(const PlotServices& services)
    : PethPlot(services, PethFile, false, L"DisplayPlotPethFile"), mDataWindow(mFileIO) {}

std::wstring DisplayPlotPethFile::GetSetupCommands() {
  std::lock_guard lock(mLock);
  SetupWriter writer = BeginSetupLocked();
  EndSetupLocked(writer);
  writer.Command(L"-CalculatePlotData");
  return writer.Finish();
}

int DisplayPlotPethFile::SetTriggerSource(std::wstring source) {
  return SetFileTriggerSource(source, mTriggerFileId);
}

int DisplayPlotPethFile::CalculateFileData() {
  if (OpenFileWindow(mDataWindow, mDataFileId, mDataFileType) != 0) return -1;
  return ProcessFileData(mTriggerFileId);
}

int DisplayPlotPethFile::ProcessFileTrigger(uint64_t triggerTime) {
  return ForEachFileSpikeOffset(mDataWindow, mWindow, mCellNumbers, triggerTime,
                                [this](int64_t offset) { mHistData.AddValue(offset); });
}
