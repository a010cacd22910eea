/*
 * Bins a spike data file around each trigger of the trigger file: ProcessFileData calls
 * ProcessFileTrigger once per trigger. Each call adds the offset of every spike of the selected
 * cells in the window.
 */
#include "plots/DisplayPlotPethFile.h"

DisplayPlotPethFile::DisplayPlotPethFile(const PlotServices& services)
    : PethPlot(services, PethFile, false, L"DisplayPlotPethFile") {}

std::wstring DisplayPlotPethFile::GetSetupCommands() {
  std::lock_guard lock(mLock);
  SetupWriter writer = BeginSetupLocked(mCellNumbers);
  EndSetupLocked(writer);
  writer.Command(L"-CalculatePlotData");
  return writer.Finish();
}

int DisplayPlotPethFile::SetTriggerSource(std::wstring source) {
  return mFileSources.SetTriggerSource(source);
}

int DisplayPlotPethFile::CalculateFileData() { return mFileSources.ProcessFileData(); }

int DisplayPlotPethFile::ProcessFileTrigger(uint64_t triggerTime) {
  // Reads data file 1; the helper's result is returned as this trigger's result.
  return mFileSources.ForEachSpikeOffset(1, mWindow, mCellNumbers, triggerTime,
                                         [this](int64_t offset) { mHistData.AddValue(offset); });
}
