/*
 * Computes the cross-correlation from files. CalculateFileData requires data file 2 when data file
 * 1 is open, opens both data windows and walks the trigger file. ProcessFileTrigger reads each
 * trigger's window from both files as ascending absolute times and bins their pairs with
 * CountPairs.
 */
#include "plots/DisplayPlotXcrFile.h"

#include <algorithm>

DisplayPlotXcrFile::DisplayPlotXcrFile(const PlotServices& services)
    : XcrPlot(services, XcrFile, false, L"DisplayPlotXcrFile") {}

std::wstring DisplayPlotXcrFile::GetSetupCommands() {
  std::lock_guard lock(mLock);
  SetupWriter writer = BeginSetupLocked();
  WriteSettingsSetupLocked(writer);
  writer.Command(L"-CalculatePlotData");
  return writer.Finish();
}

int DisplayPlotXcrFile::SetDataSource2(std::wstring source) {
  return mFileSources.SetDataSource2(L"DisplayPlotXcrFile::SetDataSource2", mDataSource2, source);
}

int DisplayPlotXcrFile::SetTriggerSource(std::wstring source) {
  return mFileSources.SetTriggerSource(source);
}

int DisplayPlotXcrFile::CalculateFileData() {
  // Without data file 2 every trigger would pair with nothing: say so once instead.
  if (mFileSources.DataFileId(1) != -1 && mFileSources.DataFileId(2) == -1) {
    ClearData();
    return mFileSources.ReportNoDataFile(L"DisplayPlotXcrFile::CalculateFileData", 2);
  }
  // If either window fails to open, the calculation ends with -1 before any trigger is read.
  if (mFileSources.OpenDataWindow(1) != 0 || mFileSources.OpenDataWindow(2) != 0) return -1;
  return mFileSources.WalkTriggerFile();
}

int DisplayPlotXcrFile::ProcessFileTrigger(uint64_t triggerTime) {
  // Source 2's window is read only when source 1's read succeeded. On either failure no pair of
  // this trigger is counted.
  if (CollectWindow(1, mCellNumbers, triggerTime, mFirstWindow) != 0 ||
      CollectWindow(2, mDataSource2CellNumbers, triggerTime, mSecondWindow) != 0) {
    return -1;
  }
  CountPairs(mFirstWindow, mSecondWindow);
  return 0;
}

int DisplayPlotXcrFile::CollectWindow(int source, const std::vector<int>& cells, uint64_t trigger,
                                      std::vector<uint64_t>& times) {
  times.clear();
  // Offsets are relative to the trigger and are turned back into absolute times. A negative offset
  // wraps through uint64_t and still lands right: trigger 1000 with offset -10 gives 990.
  const int result = mFileSources.ForEachSpikeOffset(
      source, mWindow, cells, trigger,
      [&](int64_t offset) { times.push_back(trigger + static_cast<uint64_t>(offset)); });
  // The pairs are counted along both windows in time order; a file out of order is sorted
  // here rather than miscounted.
  if (!std::is_sorted(times.begin(), times.end())) std::sort(times.begin(), times.end());
  // The read's result is returned after sorting, so after a failure `times` still holds what was
  // gathered before it.
  return result;
}
