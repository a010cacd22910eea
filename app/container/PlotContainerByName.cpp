// Access to one plot by its name: the lookup and the forwarders. All run on the UI thread
// and take no container lock (only the UI thread changes the table); each plot operation
// takes the plot's own lock where it needs it.

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <utility>

#include "container/PlotContainer.h"
#include "text/KorText.h"

bool PlotContainer::FindPlotIndexByName(const std::wstring& name, int& index) const {
  index = -1;
  for (int i = 0; i < kMaxPlots; ++i) {
    if (mSlots[i].plot && Korvantis::Text::EqualsNoCase(mSlots[i].name, name)) {
      index = i;
      return true;
    }
  }
  return false;
}

template <typename Call>
int PlotContainer::WithPlot(const std::wstring& name, const wchar_t* operation, Call&& call) {
  int index = -1;
  if (!FindPlotIndexByName(name, index)) {
    return Fail(fmt::format(
        L"PlotContainer::{}() - Error, invalid parameter, the plot name({}) was not found in "
        L"our list.",
        operation, name));
  }
  return call(*mSlots[index].plot);
}

int PlotContainer::SetDataSource1(const std::wstring& name, std::wstring source) {
  return WithPlot(name, L"SetDataSource1",
                  [&](DisplayPlot& plot) { return plot.SetDataSource1(std::move(source)); });
}

int PlotContainer::GetDataSource1(const std::wstring& name, std::wstring& source) {
  return WithPlot(name, L"GetDataSource1", [&](DisplayPlot& plot) {
    source = plot.GetDataSource1();
    return 0;
  });
}

int PlotContainer::SetDataSource1CellNumbers(const std::wstring& name, std::vector<int> cells) {
  return WithPlot(name, L"SetDataSource1CellNumbers", [&](DisplayPlot& plot) {
    return plot.SetDataSource1CellNumbers(std::move(cells));
  });
}

int PlotContainer::GetDataSource1CellNumbers(const std::wstring& name, std::vector<int>& cells) {
  return WithPlot(name, L"GetDataSource1CellNumbers",
                  [&](DisplayPlot& plot) { return plot.GetDataSource1CellNumbers(cells); });
}

int PlotContainer::SetDataSource2(const std::wstring& name, std::wstring source) {
  return WithPlot(name, L"SetDataSource2",
                  [&](DisplayPlot& plot) { return plot.SetDataSource2(std::move(source)); });
}

int PlotContainer::GetDataSource2(const std::wstring& name, std::wstring& source) {
  return WithPlot(name, L"GetDataSource2",
                  [&](DisplayPlot& plot) { return plot.GetDataSource2(source); });
}

int PlotContainer::SetDataSource2CellNumbers(const std::wstring& name, std::vector<int> cells) {
  return WithPlot(name, L"SetDataSource2CellNumbers", [&](DisplayPlot& plot) {
    return plot.SetDataSource2CellNumbers(std::move(cells));
  });
}

int PlotContainer::GetDataSource2CellNumbers(const std::wstring& name, std::vector<int>& cells) {
  return WithPlot(name, L"GetDataSource2CellNumbers",
                  [&](DisplayPlot& plot) { return plot.GetDataSource2CellNumbers(cells); });
}

int PlotContainer::SetTriggerSource(const std::wstring& name, std::wstring source) {
  return WithPlot(name, L"SetTriggerSource",
                  [&](DisplayPlot& plot) { return plot.SetTriggerSource(std::move(source)); });
}

int PlotContainer::GetTriggerSource(const std::wstring& name, std::wstring& source,
                                    std::wstring& objectType) {
  return WithPlot(name, L"GetTriggerSource", [&](DisplayPlot& plot) {
    plot.GetTriggerSource(source, objectType);
    return 0;
  });
}

int PlotContainer::SetTriggerCellNumber(const std::wstring& name, int cell) {
  return WithPlot(name, L"SetTriggerCellNumber",
                  [&](DisplayPlot& plot) { return plot.SetTriggerCellNumber(cell); });
}

int PlotContainer::GetTriggerCellNumber(const std::wstring& name, int& cell) {
  return WithPlot(name, L"GetTriggerCellNumber", [&](DisplayPlot& plot) {
    cell = plot.GetTriggerCellNumber();
    return 0;
  });
}

int PlotContainer::SetTriggerUseEventString(const std::wstring& name, bool use) {
  return WithPlot(name, L"SetTriggerUseEventString",
                  [&](DisplayPlot& plot) { return plot.SetTriggerUseEventString(use); });
}

int PlotContainer::GetTriggerUseEventString(const std::wstring& name, bool& use) {
  return WithPlot(name, L"GetTriggerUseEventString", [&](DisplayPlot& plot) {
    use = plot.GetTriggerUseEventString();
    return 0;
  });
}

int PlotContainer::SetTriggerEventString(const std::wstring& name, std::wstring text) {
  return WithPlot(name, L"SetTriggerEventString",
                  [&](DisplayPlot& plot) { return plot.SetTriggerEventString(std::move(text)); });
}

int PlotContainer::GetTriggerEventString(const std::wstring& name, std::wstring& text) {
  return WithPlot(name, L"GetTriggerEventString", [&](DisplayPlot& plot) {
    text = plot.GetTriggerEventString();
    return 0;
  });
}

int PlotContainer::SetTriggerUseTTLValue(const std::wstring& name, bool use) {
  return WithPlot(name, L"SetTriggerUseTTLValue",
                  [&](DisplayPlot& plot) { return plot.SetTriggerUseTTLValue(use); });
}

int PlotContainer::GetTriggerUseTTLValue(const std::wstring& name, bool& use) {
  return WithPlot(name, L"GetTriggerUseTTLValue", [&](DisplayPlot& plot) {
    use = plot.GetTriggerUseTTLValue();
    return 0;
  });
}

int PlotContainer::SetTriggerTTLValue(const std::wstring& name, uint16_t value) {
  return WithPlot(name, L"SetTriggerTTLValue",
                  [&](DisplayPlot& plot) { return plot.SetTriggerTTLValue(value); });
}

int PlotContainer::GetTriggerTTLValue(const std::wstring& name, uint16_t& value) {
  return WithPlot(name, L"GetTriggerTTLValue", [&](DisplayPlot& plot) {
    value = plot.GetTriggerTTLValue();
    return 0;
  });
}

int PlotContainer::SetClearPlotBeforeTrigger(const std::wstring& name, bool clear) {
  return WithPlot(name, L"SetClearPlotBeforeTrigger",
                  [&](DisplayPlot& plot) { return plot.SetClearPlotBeforeTrigger(clear); });
}

int PlotContainer::GetClearPlotBeforeTrigger(const std::wstring& name, bool& clear) {
  return WithPlot(name, L"GetClearPlotBeforeTrigger",
                  [&](DisplayPlot& plot) { return plot.GetClearPlotBeforeTrigger(clear); });
}

int PlotContainer::SetNumBins(const std::wstring& name, int numBins) {
  return WithPlot(name, L"SetNumBins", [&](DisplayPlot& plot) { return plot.SetNumBins(numBins); });
}

int PlotContainer::GetNumBins(const std::wstring& name, int& numBins) {
  return WithPlot(name, L"GetNumBins", [&](DisplayPlot& plot) { return plot.GetNumBins(numBins); });
}

int PlotContainer::SetPreTriggerTime(const std::wstring& name, int64_t time) {
  return WithPlot(name, L"SetPreTriggerTime",
                  [&](DisplayPlot& plot) { return plot.SetPreTriggerTime(time); });
}

int PlotContainer::GetPreTriggerTime(const std::wstring& name, int64_t& time) {
  return WithPlot(name, L"GetPreTriggerTime",
                  [&](DisplayPlot& plot) { return plot.GetPreTriggerTime(time); });
}

int PlotContainer::SetPostTriggerTime(const std::wstring& name, int64_t time) {
  return WithPlot(name, L"SetPostTriggerTime",
                  [&](DisplayPlot& plot) { return plot.SetPostTriggerTime(time); });
}

int PlotContainer::GetPostTriggerTime(const std::wstring& name, int64_t& time) {
  return WithPlot(name, L"GetPostTriggerTime",
                  [&](DisplayPlot& plot) { return plot.GetPostTriggerTime(time); });
}

int PlotContainer::SetArtifactTime(const std::wstring& name, int64_t time) {
  return WithPlot(name, L"SetArtifactTime",
                  [&](DisplayPlot& plot) { return plot.SetArtifactTime(time); });
}

int PlotContainer::GetArtifactTime(const std::wstring& name, int64_t& time) {
  return WithPlot(name, L"GetArtifactTime",
                  [&](DisplayPlot& plot) { return plot.GetArtifactTime(time); });
}

int PlotContainer::SetBinTime(const std::wstring& name, int64_t time) {
  return WithPlot(name, L"SetBinTime", [&](DisplayPlot& plot) { return plot.SetBinTime(time); });
}

int PlotContainer::GetBinTime(const std::wstring& name, int64_t& time) {
  return WithPlot(name, L"GetBinTime", [&](DisplayPlot& plot) { return plot.GetBinTime(time); });
}

int PlotContainer::SetMaxTrials(const std::wstring& name, int maxTrials) {
  return WithPlot(name, L"SetMaxTrials",
                  [&](DisplayPlot& plot) { return plot.SetMaxTrials(maxTrials); });
}

int PlotContainer::GetMaxTrials(const std::wstring& name, int& maxTrials) {
  return WithPlot(name, L"GetMaxTrials",
                  [&](DisplayPlot& plot) { return plot.GetMaxTrials(maxTrials); });
}

int PlotContainer::SetVerticalZoom(const std::wstring& name, int low, int high) {
  return WithPlot(name, L"SetVerticalZoom",
                  [&](DisplayPlot& plot) { return plot.SetVerticalZoom(low, high); });
}

int PlotContainer::SetLogBinning(const std::wstring& name, bool logBinning) {
  return WithPlot(name, L"SetLogBinning",
                  [&](DisplayPlot& plot) { return plot.SetLogBinning(logBinning); });
}

int PlotContainer::GetLogBinning(const std::wstring& name, bool& logBinning) {
  return WithPlot(name, L"GetLogBinning",
                  [&](DisplayPlot& plot) { return plot.GetLogBinning(logBinning); });
}

int PlotContainer::SetAutoScaleYAxis(const std::wstring& name, bool autoScale) {
  return WithPlot(name, L"SetAutoScaleYAxis",
                  [&](DisplayPlot& plot) { return plot.SetAutoScaleYAxis(autoScale); });
}

int PlotContainer::GetAutoScaleYAxis(const std::wstring& name, bool& autoScale) {
  return WithPlot(name, L"GetAutoScaleYAxis",
                  [&](DisplayPlot& plot) { return plot.GetAutoScaleYAxis(autoScale); });
}

int PlotContainer::GetPlotType(const std::wstring& name, int& type) {
  return WithPlot(name, L"GetPlotType", [&](DisplayPlot& plot) {
    type = plot.GetPlotType();
    return 0;
  });
}

int PlotContainer::CalculateData(const std::wstring& name) {
  return WithPlot(name, L"CalculateData",
                  [&](DisplayPlot& plot) { return plot.CalculateFileData(); });
}

int PlotContainer::ClearData(const std::wstring& name) {
  return WithPlot(name, L"ClearData", [&](DisplayPlot& plot) { return plot.ClearData(); });
}

int PlotContainer::ReDraw(const std::wstring& name) {
  return WithPlot(name, L"ReDraw", [&](DisplayPlot& plot) {
    plot.ReDraw();
    return 0;
  });
}

int PlotContainer::ShowDisplayProperties(const std::wstring& name) {
  return WithPlot(name, L"ShowDisplayProperties",
                  [&](DisplayPlot& plot) { return plot.ShowDisplayProperties(); });
}

int PlotContainer::ShowProperties(const std::wstring& name) {
  return WithPlot(name, L"ShowProperties",
                  [&](DisplayPlot& plot) { return plot.ShowProperties(); });
}

int PlotContainer::WriteDataFile(const std::wstring& name) {
  return WithPlot(name, L"WriteDataFile", [&](DisplayPlot& plot) { return plot.WriteDataFile(); });
}

int PlotContainer::GetStatsWidth(const std::wstring& name, int& width) {
  return WithPlot(name, L"GetStatsWidth", [&](DisplayPlot& plot) {
    width = plot.GetStatsWidth();
    return 0;
  });
}

int PlotContainer::GetShownStatsWidth(const std::wstring& name, int& width) {
  return WithPlot(name, L"GetShownStatsWidth", [&](DisplayPlot& plot) {
    width = plot.GetShowStats() != 0 ? plot.GetStatsWidth() : 0;
    return 0;
  });
}

int PlotContainer::CanDragStatsBar(const std::wstring& name, int x, int& onBar) {
  return WithPlot(name, L"CanDragStatsBar", [&](DisplayPlot& plot) {
    onBar = plot.CanDragStatsBar(x) ? 1 : 0;
    return 0;
  });
}

int PlotContainer::AdjustStatsBarPosition(const std::wstring& name, int delta) {
  return WithPlot(name, L"AdjustStatsBarPosition",
                  [&](DisplayPlot& plot) { return plot.AdjustStatsBarPosition(delta); });
}
