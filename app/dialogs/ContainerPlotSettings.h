/*
 * Adapts a PlotContainer to the PlotSettings interface. Every override takes the plot's name first
 * and answers with an int status. Setters take the new value by value, and getters fill an
 * out-parameter. The object holds only a reference to the container, so it keeps no plot state of
 * its own and each call reaches the plot as the container currently holds it. It is built over an
 * existing container and must not outlive it.
 */
#pragma once
// The plot-properties dialog's settings reached through the plot container's forwarders by plot
// name (PlotSettings over a PlotContainer). UI thread only.

#include "dialogs/PlotSettings.h"

class PlotContainer;

class ContainerPlotSettings : public PlotSettings {
 public:
  /// `container` (not owned) must outlive this object.
  explicit ContainerPlotSettings(PlotContainer& container) : mContainer(container) {}

  int SetDataSource1(const std::wstring& name, std::wstring source) override;
  int GetDataSource1(const std::wstring& name, std::wstring& source) override;
  // The cell lists are taken by value, so the caller's vector is left as it was; the matching
  // getter fills the vector it is given.
  int SetDataSource1CellNumbers(const std::wstring& name, std::vector<int> cells) override;
  int GetDataSource1CellNumbers(const std::wstring& name, std::vector<int>& cells) override;
  int SetDataSource2(const std::wstring& name, std::wstring source) override;
  int GetDataSource2(const std::wstring& name, std::wstring& source) override;
  int SetDataSource2CellNumbers(const std::wstring& name, std::vector<int> cells) override;
  int GetDataSource2CellNumbers(const std::wstring& name, std::vector<int>& cells) override;
  int SetTriggerSource(const std::wstring& name, std::wstring source) override;
  // Besides the source's name, this getter fills a second out-parameter, `objectType`, with the
  // source's object type.
  int GetTriggerSource(const std::wstring& name, std::wstring& source,
                       std::wstring& objectType) override;
  int SetTriggerCellNumber(const std::wstring& name, int cell) override;
  int GetTriggerCellNumber(const std::wstring& name, int& cell) override;
  int SetTriggerUseEventString(const std::wstring& name, bool use) override;
  int GetTriggerUseEventString(const std::wstring& name, bool& use) override;
  int SetTriggerEventString(const std::wstring& name, std::wstring text) override;
  int GetTriggerEventString(const std::wstring& name, std::wstring& text) override;
  int SetTriggerUseTTLValue(const std::wstring& name, bool use) override;
  int GetTriggerUseTTLValue(const std::wstring& name, bool& use) override;
  // The TTL value crosses this interface as 16 unsigned bits; any signed reading of them is left
  // to the caller.
  int SetTriggerTTLValue(const std::wstring& name, uint16_t value) override;
  int GetTriggerTTLValue(const std::wstring& name, uint16_t& value) override;
  int SetClearPlotBeforeTrigger(const std::wstring& name, bool clear) override;
  int GetClearPlotBeforeTrigger(const std::wstring& name, bool& clear) override;
  int SetNumBins(const std::wstring& name, int numBins) override;
  int GetNumBins(const std::wstring& name, int& numBins) override;
  // The four times are 64-bit integers, unlike the bin count and trial count, which are int.
  int SetPreTriggerTime(const std::wstring& name, int64_t time) override;
  int GetPreTriggerTime(const std::wstring& name, int64_t& time) override;
  int SetPostTriggerTime(const std::wstring& name, int64_t time) override;
  int GetPostTriggerTime(const std::wstring& name, int64_t& time) override;
  int SetArtifactTime(const std::wstring& name, int64_t time) override;
  int GetArtifactTime(const std::wstring& name, int64_t& time) override;
  int SetBinTime(const std::wstring& name, int64_t time) override;
  int GetBinTime(const std::wstring& name, int64_t& time) override;
  int SetMaxTrials(const std::wstring& name, int maxTrials) override;
  int GetMaxTrials(const std::wstring& name, int& maxTrials) override;
  int SetLogBinning(const std::wstring& name, bool logBinning) override;
  int GetLogBinning(const std::wstring& name, bool& logBinning) override;
  int SetAutoScaleYAxis(const std::wstring& name, bool autoScale) override;
  int GetAutoScaleYAxis(const std::wstring& name, bool& autoScale) override;
  // The only member that sets nothing: it takes just the plot's name.
  int CalculateData(const std::wstring& name) override;

 private:
  // A reference, so the object cannot be re-pointed at another container and has no copy
  // assignment; the container's lifetime is the caller's to manage.
  PlotContainer& mContainer;
};
