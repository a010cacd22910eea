/*
 * Builds the file overlay: the data file fixes one sample period for every trace, and
 * ProcessFileData calls ProcessFileTrigger for each trigger. Each trigger's records are read
 * outside mLock into a private trace, and the finished trace is kept under the lock.
 */
#include "plots/DisplayPlotCscOverlayFile.h"

#include <utility>

DisplayPlotCscOverlayFile::DisplayPlotCscOverlayFile(const PlotServices& services)
    : CscOverlayPlot(services, CscOverlayFile, false, L"DisplayPlotCscOverlayFile") {}

std::wstring DisplayPlotCscOverlayFile::GetSetupCommands() {
  std::lock_guard lock(mLock);
  return SetupCommandsLocked(std::nullopt);
}

int DisplayPlotCscOverlayFile::SetDataSource1(std::wstring source) {
  int frequency = 0;
  const int result = mFileSources.SetCscDataSource1(source, mClassName, frequency);
  // Computed whatever the result, from the frequency the call left behind (0 as initialised if it
  // wrote none).
  mSamplePeriod = SamplePeriod(frequency);
  return result;
}

int DisplayPlotCscOverlayFile::SetTriggerSource(std::wstring source) {
  return mFileSources.SetTriggerSource(source);
}

int DisplayPlotCscOverlayFile::CalculateFileData() { return mFileSources.ProcessFileData(); }

int DisplayPlotCscOverlayFile::ProcessFileTrigger(uint64_t triggerTime) {
  std::optional<OverlayTrace> trace;
  {
    std::lock_guard lock(mLock);
    // Once the traces are full, no later trace is kept: its records need not be read.
    if (IsFullLocked()) {
      ReportTotalCutLocked(WhenFull::RefuseNew);
      return 0;
    }
    trace.emplace(NewTraceLocked(triggerTime));
  }
  // The read runs without mLock; the trace belongs only to this call until KeepTraceLocked takes
  // it.
  const int result = mFileSources.ForEachCscRecord(
      mWindow, triggerTime,
      [&](const KorDataTypes::CRRec& record) { trace->AddRecord(record, mSamplePeriod); });
  // A failed read drops this trigger's partial trace and returns -1.
  if (result != 0) return -1;
  std::lock_guard lock(mLock);
  // SIZE_MAX sets no trials limit, so only the base's sample limits can refuse the trace.
  KeepTraceLocked(std::move(*trace), SIZE_MAX, WhenFull::RefuseNew);
  return 0;
}
