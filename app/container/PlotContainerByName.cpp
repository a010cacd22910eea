// Access to one plot by its name: the lookup, its not-found report, and the forwarders that
// are not one plain call (the rest are defined by kind in PlotContainer.h). All run on the
// UI thread and take no container lock (only the UI thread changes the table); each plot
// operation takes the plot's own lock where it needs it.

#include <fmt/format.h>
#include <fmt/xchar.h>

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

DisplayPlot* PlotContainer::FindPlotOrReport(const std::wstring& name, const wchar_t* operation) {
  int index = -1;
  if (!FindPlotIndexByName(name, index)) {
    Fail(fmt::format(
        L"PlotContainer::{}() - Error, invalid parameter, the plot name({}) was not found in "
        L"our list.",
        operation, name));
    return nullptr;
  }
  return mSlots[index].plot.get();
}

int PlotContainer::GetTriggerSource(const std::wstring& name, std::wstring& source,
                                    std::wstring& objectType) {
  DisplayPlot* plot = FindPlotOrReport(name, L"GetTriggerSource");
  if (plot == nullptr) return -1;
  plot->GetTriggerSource(source, objectType);
  return 0;
}

int PlotContainer::ReDraw(const std::wstring& name) {
  DisplayPlot* plot = FindPlotOrReport(name, L"ReDraw");
  if (plot == nullptr) return -1;
  plot->ReDraw();
  return 0;
}

int PlotContainer::GetShownStatsWidth(const std::wstring& name, int& width) {
  DisplayPlot* plot = FindPlotOrReport(name, L"GetShownStatsWidth");
  if (plot == nullptr) return -1;
  width = plot->GetShowStats() != 0 ? plot->GetStatsWidth() : 0;
  return 0;
}

int PlotContainer::CanDragStatsBar(const std::wstring& name, int x, int& onBar) {
  DisplayPlot* plot = FindPlotOrReport(name, L"CanDragStatsBar");
  if (plot == nullptr) return -1;
  onBar = plot->CanDragStatsBar(x) ? 1 : 0;
  return 0;
}
