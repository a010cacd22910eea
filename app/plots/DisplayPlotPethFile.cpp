#include "plots/DisplayPlotPethFile.h"

#include <cstring>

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
  if (mDataFileId != -1) {
    std::wstring error;
    if (mDataWindow.Open(mDataFileId, mDataFileType, error) != 0) {
      ClearData();
      ReportError(error);
      return -1;
    }
  }
  return ProcessFileData(mTriggerFileId);
}

int DisplayPlotPethFile::ProcessFileTrigger(uint64_t triggerTime) {
  std::wstring error;
  const int result = mDataWindow.Walk(
      mWindow.Start(triggerTime), mWindow.End(triggerTime), false,
      [&](const void* record, uint64_t timestamp) {
        const auto offset = static_cast<int64_t>(timestamp - triggerTime);
        if (mWindow.IsArtifact(offset)) return;
        if (mCellNumbers.empty()) {
          mHistData.AddValue(offset);
          return;
        }
        // Spike records of every type hold their cell number at byte 12.
        uint32_t cell = 0;
        std::memcpy(&cell, static_cast<const unsigned char*>(record) + 12, sizeof cell);
        for (int selected : mCellNumbers) {
          if (static_cast<uint32_t>(selected) == cell) mHistData.AddValue(offset);
        }
      },
      error);
  if (result != 0) {
    ReportError(error);
    return -1;
  }
  return 0;
}
