/*
 * Passes each plot setting the dialog reads or writes, by plot name, straight to the plot
 * container and returns the container's answer unchanged. The container matches the name without
 * regard to case (A-Z only), so "peth1" finds the plot named "Peth1". When no plot bears the name
 * it logs the not-found line naming the operation, returns -1 and leaves every output argument as
 * it was. Otherwise a setter returns the plot operation's own result, and a getter returns either
 * 0 after copying the plot's field or the plot operation's own result, as the container forwards
 * it. These calls run on the UI thread, where the container takes no lock of its own.
 */
#include "dialogs/ContainerPlotSettings.h"

#include <utility>

#include "container/PlotContainer.h"

// The source is moved on to the plot; the result is the plot's SetDataSource1 result, or -1 when
// the name is not found.
int ContainerPlotSettings::SetDataSource1(const std::wstring& name, std::wstring source) {
  return mContainer.SetDataSource1(name, std::move(source));
}

// The container copies the plot's field into source and returns 0 when the plot is found.
int ContainerPlotSettings::GetDataSource1(const std::wstring& name, std::wstring& source) {
  return mContainer.GetDataSource1(name, source);
}

// The cell list is moved through the container into the plot, so the plot receives the list it was
// given.
int ContainerPlotSettings::SetDataSource1CellNumbers(const std::wstring& name,
                                                     std::vector<int> cells) {
  return mContainer.SetDataSource1CellNumbers(name, std::move(cells));
}

int ContainerPlotSettings::GetDataSource1CellNumbers(const std::wstring& name,
                                                     std::vector<int>& cells) {
  return mContainer.GetDataSource1CellNumbers(name, cells);
}

int ContainerPlotSettings::SetDataSource2(const std::wstring& name, std::wstring source) {
  return mContainer.SetDataSource2(name, std::move(source));
}

// Unlike GetDataSource1, this returns the plot operation's own result, and the plot fills source
// itself.
int ContainerPlotSettings::GetDataSource2(const std::wstring& name, std::wstring& source) {
  return mContainer.GetDataSource2(name, source);
}

int ContainerPlotSettings::SetDataSource2CellNumbers(const std::wstring& name,
                                                     std::vector<int> cells) {
  return mContainer.SetDataSource2CellNumbers(name, std::move(cells));
}

int ContainerPlotSettings::GetDataSource2CellNumbers(const std::wstring& name,
                                                     std::vector<int>& cells) {
  return mContainer.GetDataSource2CellNumbers(name, cells);
}

int ContainerPlotSettings::SetTriggerSource(const std::wstring& name, std::wstring source) {
  return mContainer.SetTriggerSource(name, std::move(source));
}

// Both source and objectType are filled by the plot, and the result is 0 whenever the plot is
// found.
int ContainerPlotSettings::GetTriggerSource(const std::wstring& name, std::wstring& source,
                                            std::wstring& objectType) {
  return mContainer.GetTriggerSource(name, source, objectType);
}

int ContainerPlotSettings::SetTriggerCellNumber(const std::wstring& name, int cell) {
  return mContainer.SetTriggerCellNumber(name, cell);
}

// Copies the plot's trigger cell number; 0 when the plot is found.
int ContainerPlotSettings::GetTriggerCellNumber(const std::wstring& name, int& cell) {
  return mContainer.GetTriggerCellNumber(name, cell);
}

int ContainerPlotSettings::SetTriggerUseEventString(const std::wstring& name, bool use) {
  return mContainer.SetTriggerUseEventString(name, use);
}

int ContainerPlotSettings::GetTriggerUseEventString(const std::wstring& name, bool& use) {
  return mContainer.GetTriggerUseEventString(name, use);
}

int ContainerPlotSettings::SetTriggerEventString(const std::wstring& name, std::wstring text) {
  return mContainer.SetTriggerEventString(name, std::move(text));
}

int ContainerPlotSettings::GetTriggerEventString(const std::wstring& name, std::wstring& text) {
  return mContainer.GetTriggerEventString(name, text);
}

int ContainerPlotSettings::SetTriggerUseTTLValue(const std::wstring& name, bool use) {
  return mContainer.SetTriggerUseTTLValue(name, use);
}

int ContainerPlotSettings::GetTriggerUseTTLValue(const std::wstring& name, bool& use) {
  return mContainer.GetTriggerUseTTLValue(name, use);
}

// The value is a 16-bit TTL value, passed on unchanged; the plot decides whether it accepts it.
int ContainerPlotSettings::SetTriggerTTLValue(const std::wstring& name, uint16_t value) {
  return mContainer.SetTriggerTTLValue(name, value);
}

int ContainerPlotSettings::GetTriggerTTLValue(const std::wstring& name, uint16_t& value) {
  return mContainer.GetTriggerTTLValue(name, value);
}

int ContainerPlotSettings::SetClearPlotBeforeTrigger(const std::wstring& name, bool clear) {
  return mContainer.SetClearPlotBeforeTrigger(name, clear);
}

// The plot writes clear itself and its own result comes back, not a fixed 0.
int ContainerPlotSettings::GetClearPlotBeforeTrigger(const std::wstring& name, bool& clear) {
  return mContainer.GetClearPlotBeforeTrigger(name, clear);
}

int ContainerPlotSettings::SetNumBins(const std::wstring& name, int numBins) {
  return mContainer.SetNumBins(name, numBins);
}

int ContainerPlotSettings::GetNumBins(const std::wstring& name, int& numBins) {
  return mContainer.GetNumBins(name, numBins);
}

// Times are signed 64-bit microseconds; the plots refuse negative values, and their refusal comes
// back as the result.
int ContainerPlotSettings::SetPreTriggerTime(const std::wstring& name, int64_t time) {
  return mContainer.SetPreTriggerTime(name, time);
}

int ContainerPlotSettings::GetPreTriggerTime(const std::wstring& name, int64_t& time) {
  return mContainer.GetPreTriggerTime(name, time);
}

int ContainerPlotSettings::SetPostTriggerTime(const std::wstring& name, int64_t time) {
  return mContainer.SetPostTriggerTime(name, time);
}

int ContainerPlotSettings::GetPostTriggerTime(const std::wstring& name, int64_t& time) {
  return mContainer.GetPostTriggerTime(name, time);
}

int ContainerPlotSettings::SetArtifactTime(const std::wstring& name, int64_t time) {
  return mContainer.SetArtifactTime(name, time);
}

int ContainerPlotSettings::GetArtifactTime(const std::wstring& name, int64_t& time) {
  return mContainer.GetArtifactTime(name, time);
}

int ContainerPlotSettings::SetBinTime(const std::wstring& name, int64_t time) {
  return mContainer.SetBinTime(name, time);
}

int ContainerPlotSettings::GetBinTime(const std::wstring& name, int64_t& time) {
  return mContainer.GetBinTime(name, time);
}

// The plot's own result comes back, so any range check on the trial count is the plot's.
int ContainerPlotSettings::SetMaxTrials(const std::wstring& name, int maxTrials) {
  return mContainer.SetMaxTrials(name, maxTrials);
}

int ContainerPlotSettings::GetMaxTrials(const std::wstring& name, int& maxTrials) {
  return mContainer.GetMaxTrials(name, maxTrials);
}

int ContainerPlotSettings::SetLogBinning(const std::wstring& name, bool logBinning) {
  return mContainer.SetLogBinning(name, logBinning);
}

int ContainerPlotSettings::GetLogBinning(const std::wstring& name, bool& logBinning) {
  return mContainer.GetLogBinning(name, logBinning);
}

int ContainerPlotSettings::SetAutoScaleYAxis(const std::wstring& name, bool autoScale) {
  return mContainer.SetAutoScaleYAxis(name, autoScale);
}

int ContainerPlotSettings::GetAutoScaleYAxis(const std::wstring& name, bool& autoScale) {
  return mContainer.GetAutoScaleYAxis(name, autoScale);
}

// Runs the plot's CalculateFileData, the File plot's calculation, and returns its result.
int ContainerPlotSettings::CalculateData(const std::wstring& name) {
  return mContainer.CalculateData(name);
}
