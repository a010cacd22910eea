#include "plots/DisplayPlotCscAverageFile.h"

DisplayPlotCscAverageFile::DisplayPlotCscAverageFile(const PlotServices& services)
    : CscAveragePlot(services, CscAverageFile, false, L"DisplayPlotCscAverageFile",
                     kDialogForegroundColor),
      mDataWindow(mFileIO) {}

std::wstring DisplayPlotCscAverageFile::GetSetupCommands() {
  std::lock_guard lock(mLock);
  return SetupCommandsLocked();
}

int DisplayPlotCscAverageFile::SetDataSource1(std::wstring source) {
  int frequency = 0;
  const int result = SetCscFileDataSource1(source, frequency);
  mSamplePeriod = SamplePeriod(frequency);
  if (result != 0) return -1;
  if (mDataFileId != -1) TakeFileZoom();
  return 0;
}

int DisplayPlotCscAverageFile::SetTriggerSource(std::wstring source) {
  return SetFileTriggerSource(source, mTriggerFileId);
}

int DisplayPlotCscAverageFile::CalculateFileData() {
  return ProcessFileData(mTriggerFileId, mDataWindow);
}

int DisplayPlotCscAverageFile::ProcessFileTrigger(uint64_t triggerTime) {
  const CscWindow window = CscWindow::Around(triggerTime, mWindow);
  return ForEachFileCscRecord(mDataWindow, triggerTime, [&](const KorDataTypes::CRRec& record) {
    AddRecordSamples(record, mSamplePeriod, window);
  });
}
