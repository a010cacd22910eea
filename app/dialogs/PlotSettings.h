#pragma once
// The settings of one plot as the plot-properties dialog reads and writes them: the plot
// container's forwarders by plot name, so that a change made in the dialog takes the road of
// the same command in a configuration script. ContainerPlotSettings hands each call to the
// PlotContainer; tests record the calls.
//
// Every call returns the forwarder's result: 0, or -1 after the plot or the container reported
// why (an ERROR entry, shown in a box). A getter the plot's kind does not support fails that
// way too, so the dialog asks only for what the kind has. UI thread only.

#include <cstdint>
#include <string>
#include <vector>

class PlotSettings {
 public:
  virtual ~PlotSettings() = default;

  virtual int SetDataSource1(const std::wstring& name, std::wstring source) = 0;
  virtual int GetDataSource1(const std::wstring& name, std::wstring& source) = 0;
  virtual int SetDataSource1CellNumbers(const std::wstring& name, std::vector<int> cells) = 0;
  virtual int GetDataSource1CellNumbers(const std::wstring& name, std::vector<int>& cells) = 0;
  virtual int SetDataSource2(const std::wstring& name, std::wstring source) = 0;
  virtual int GetDataSource2(const std::wstring& name, std::wstring& source) = 0;
  virtual int SetDataSource2CellNumbers(const std::wstring& name, std::vector<int> cells) = 0;
  virtual int GetDataSource2CellNumbers(const std::wstring& name, std::vector<int>& cells) = 0;
  virtual int SetTriggerSource(const std::wstring& name, std::wstring source) = 0;
  /// The trigger source's name and its object type ("EventAcqEnt", a spike type or
  /// "No Selection").
  virtual int GetTriggerSource(const std::wstring& name, std::wstring& source,
                               std::wstring& objectType) = 0;
  virtual int SetTriggerCellNumber(const std::wstring& name, int cell) = 0;
  virtual int GetTriggerCellNumber(const std::wstring& name, int& cell) = 0;
  virtual int SetTriggerUseEventString(const std::wstring& name, bool use) = 0;
  virtual int GetTriggerUseEventString(const std::wstring& name, bool& use) = 0;
  virtual int SetTriggerEventString(const std::wstring& name, std::wstring text) = 0;
  virtual int GetTriggerEventString(const std::wstring& name, std::wstring& text) = 0;
  virtual int SetTriggerUseTTLValue(const std::wstring& name, bool use) = 0;
  virtual int GetTriggerUseTTLValue(const std::wstring& name, bool& use) = 0;
  virtual int SetTriggerTTLValue(const std::wstring& name, uint16_t value) = 0;
  virtual int GetTriggerTTLValue(const std::wstring& name, uint16_t& value) = 0;
  virtual int SetClearPlotBeforeTrigger(const std::wstring& name, bool clear) = 0;
  virtual int GetClearPlotBeforeTrigger(const std::wstring& name, bool& clear) = 0;
  virtual int SetNumBins(const std::wstring& name, int numBins) = 0;
  virtual int GetNumBins(const std::wstring& name, int& numBins) = 0;
  /// Times in microseconds.
  virtual int SetPreTriggerTime(const std::wstring& name, int64_t time) = 0;
  virtual int GetPreTriggerTime(const std::wstring& name, int64_t& time) = 0;
  virtual int SetPostTriggerTime(const std::wstring& name, int64_t time) = 0;
  virtual int GetPostTriggerTime(const std::wstring& name, int64_t& time) = 0;
  virtual int SetArtifactTime(const std::wstring& name, int64_t time) = 0;
  virtual int GetArtifactTime(const std::wstring& name, int64_t& time) = 0;
  virtual int SetBinTime(const std::wstring& name, int64_t time) = 0;
  virtual int GetBinTime(const std::wstring& name, int64_t& time) = 0;
  virtual int SetMaxTrials(const std::wstring& name, int maxTrials) = 0;
  virtual int GetMaxTrials(const std::wstring& name, int& maxTrials) = 0;
  virtual int SetLogBinning(const std::wstring& name, bool logBinning) = 0;
  virtual int GetLogBinning(const std::wstring& name, bool& logBinning) = 0;
  virtual int SetAutoScaleYAxis(const std::wstring& name, bool autoScale) = 0;
  virtual int GetAutoScaleYAxis(const std::wstring& name, bool& autoScale) = 0;
  /// Recomputes a File plot from its files.
  virtual int CalculateData(const std::wstring& name) = 0;
};
