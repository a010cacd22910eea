/*
 * Implements the histogram behaviour the plot kinds share: the counts live in mHistData, drawing
 * goes through the mDisplay widget, and each setting reaches both and the properties panel.
 * Setters pass their change to ApplySetting, which applies it under mLock. Readers of the counts
 * copy them under mLock, because a live kind fills a trigger's values while holding that lock. The
 * constructor takes mLock before handing the title and display properties to the widget.
 */
#include "plots/HistogramPlot.h"

#include <cmath>
#include <utility>
#include <vector>

#include "plots/SettingRanges.h"
#include "text/KorText.h"

HistogramPlot::HistogramPlot(const PlotServices& services, int plotType, bool isLive,
                             std::wstring displayTitle)
    : DisplayPlot(services, plotType, isLive, std::move(displayTitle)),
      mHistData(&mLog),
      mDisplay(mGl) {
  std::lock_guard lock(mLock);
  mDisplay.SetTitle(mDisplayTitle);
  ApplyDisplayPropertiesLocked();
}

int HistogramPlot::SetDataSource1(std::wstring source) {
  if (mIsLive) return SetStrevaDataSource1(source);
  return mFileSources.SetDataSource1(source);
}

int HistogramPlot::SetDataSource1CellNumbers(std::vector<int> cells) {
  return UpdateCellNumbers(std::move(cells), mCellNumbers);
}

int HistogramPlot::GetDataSource1CellNumbers(std::vector<int>& cells) {
  return CopyCellNumbersLocked(cells, mCellNumbers);
}

int HistogramPlot::ApplyNumBins(const wchar_t* className, int numBins) {
  // An unchanged count returns 0 before any range check, so the data are not cleared.
  if (numBins == mHistData.GetNumBins()) return 0;
  return ApplySetting(CheckNumBins(className, numBins), [&] {
    mHistData.SetNumBins(numBins);
    mDisplay.SetNumBins(numBins);
    SetPropertyLocked(kBinCountProperty, Korvantis::Text::FormatInt(numBins));
    OnNumBinsChangedLocked();
  });
}

int HistogramPlot::GetNumBins(int& numBins) {
  // Read without mLock; the model takes its own lock for this one value.
  numBins = mHistData.GetNumBins();
  return 0;
}

int HistogramPlot::ClearData() {
  std::lock_guard lock(mLock);
  mHistData.ClearBins();
  return 0;
}

std::vector<int> HistogramPlot::CopyCounts() const {
  std::lock_guard lock(mLock);
  return mHistData.GetCounts();
}

int HistogramPlot::ReDraw() {
  std::lock_guard lock(mLock);
  DrawHistogramLocked();
  return 0;
}

void HistogramPlot::DrawHistogramLocked(int64_t yMin) {
  mDisplay.SetSize(DrawPanelLocked(mDisplay), mPaneHeight);
  // The y maximum is truncated toward zero, so a model maximum of 12.7 gives an axis top of 12.
  mDisplay.SetYRange(yMin, static_cast<int64_t>(std::trunc(mHistData.GetYMax())));
  const std::vector<int>& counts = mHistData.GetCounts();
  // An empty count vector passes a null pointer with size 0 instead of data() of an empty vector.
  mDisplay.Draw(counts.empty() ? nullptr : counts.data(), static_cast<int>(counts.size()));
}

void HistogramPlot::SetUpLocked(ColorRef foregroundColor, int numBins) {
  mDisplayProperties.mForegroundColor = foregroundColor;
  ApplyDisplayPropertiesLocked();
  SetPropertyLocked(kCellNumbers1Property, kAllCellsText);
  SetPropertyLocked(kXAxisUnitsProperty, L"Milliseconds");
  SetPropertyLocked(kYAxisUnitsProperty, L"Counts");
  mHistData.SetNumBins(numBins);
  mDisplay.SetNumBins(numBins);
  SetPropertyLocked(kBinCountProperty, Korvantis::Text::FormatInt(numBins));
}

void HistogramPlot::ApplyDisplayPropertiesLocked() { ApplyLookLocked(mDisplay); }

int HistogramPlot::ShowDisplayProperties() {
  ShowDisplayPropertiesFor(mDisplay);
  return 0;
}

int HistogramPlot::GetDataAsText(std::wstring& text) {
  // Copied under mLock, not the model's lock alone: a live kind adds a trigger's values one by
  // one (or batch by batch). Written out, and the question asked, with no lock held.
  const std::vector<int> counts = CopyForExport([this] { return mHistData.GetCounts(); });
  // Each count becomes its decimal text, and the layout is left to AppendExportValues.
  std::vector<std::string> bins;
  bins.reserve(counts.size());
  for (int count : counts) bins.push_back(std::to_string(count));
  return AppendExportValues(text, bins);
}
