/*
 * Averages continuous-channel records from a data file around triggers. Setting data source 1
 * stores one sample period for all records and reads the vertical zoom from the file;
 * ProcessFileTrigger adds the samples of each record the sources yield around one trigger time.
 */
#include "plots/DisplayPlotCscAverageFile.h"

#include "log/LogFile.h"
#include "log/LogLevel.h"

DisplayPlotCscAverageFile::DisplayPlotCscAverageFile(const PlotServices& services)
    : CscAveragePlot(services, CscAverageFile, false, L"DisplayPlotCscAverageFile",
                     kDialogForegroundColor) {}

std::wstring DisplayPlotCscAverageFile::GetSetupCommands() {
  std::lock_guard lock(mLock);
  return SetupCommandsLocked();
}

int DisplayPlotCscAverageFile::SetDataSource1(std::wstring source) {
  int frequency = 0;
  const int result = mFileSources.SetCscDataSource1(source, mClassName, frequency);
  // The period is replaced before the result is checked, so a failed call still sets it, from 0 if
  // the frequency was never written.
  mSamplePeriod = SamplePeriod(frequency);
  if (result != 0) return -1;
  if (mFileSources.DataFileId() != -1) TakeFileZoom();
  return 0;
}

void DisplayPlotCscAverageFile::TakeFileZoom() {
  std::wstring warning;
  if (const std::optional<ZoomRange> range =
          ReadFileZoom(mFileSources.FileIO(), mFileSources.DataFileId(), mClassName, warning)) {
    SetVerticalZoom(range->low, range->high);
  } else if (!warning.empty()) {
    mLog.Log(LogLevel::WARNING, warning);
  }
}

int DisplayPlotCscAverageFile::SetTriggerSource(std::wstring source) {
  return mFileSources.SetTriggerSource(source);
}

int DisplayPlotCscAverageFile::CalculateFileData() { return mFileSources.ProcessFileData(); }

int DisplayPlotCscAverageFile::ProcessFileTrigger(uint64_t triggerTime) {
  const CscWindow window = CscWindow::Around(triggerTime, mWindow);
  return mFileSources.ForEachCscRecord(
      mWindow, triggerTime,
      [&](const KorDataTypes::CRRec& record) { AddRecordSamples(record, mSamplePeriod, window); });
}
