#include "plots/HistogramPlot.h"

#include <cmath>
#include <utility>
#include <vector>

#include "platform/UiServices.h"
#include "plots/PlotKinds.h"
#include "plots/SettingRanges.h"
#include "text/KorText.h"

namespace {

constexpr wchar_t kDirectionQuestion[] =
    L"Would you like to Write data out horizontally?  Answering NO will result in data written "
    L"out vertically to file";

}  // namespace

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
  return SetFileDataSource1(source, mDataFileId, mDataFileType);
}

int HistogramPlot::SetDataSource1CellNumbers(std::vector<int> cells) {
  return UpdateCellNumbers(std::move(cells), mCellNumbers);
}

int HistogramPlot::GetDataSource1CellNumbers(std::vector<int>& cells) {
  return CopyCellNumbersLocked(cells, mCellNumbers);
}

int HistogramPlot::ApplyNumBins(const wchar_t* className, int numBins) {
  if (numBins == mHistData.GetNumBins()) return 0;
  return ApplySetting(CheckNumBins(className, numBins), [&] {
    mHistData.SetNumBins(numBins);
    mDisplay.SetNumBins(numBins);
    mPropertyValues[kBinCountProperty] = Korvantis::Text::FormatInt(numBins);
    OnNumBinsChangedLocked();
  });
}

SetupWriter HistogramPlot::BeginSourceSetupLocked() const {
  SetupWriter writer(mPlotName);
  writer.AddPlot(GetPlotKind(mPlotType).keyword, mGridRow, mGridColumn)
      .Text(L"-SetDataSource1", mDataSource1)
      .Cells(L"-SetDataSource1CellNumbers", mCellNumbers);
  return writer;
}

int HistogramPlot::GetNumBins(int& numBins) {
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
  int width = mPaneWidth;
  if (mShowStats != 0) {
    width = mPaneWidth - mStatsWidth;
    DrawPropertiesText(width, mStatsWidth, mDisplay.GetAxisColor(), mDisplay.GetForegroundColor(),
                       mDisplay.GetBackgroundColor());
  }
  mDisplay.SetSize(width, mPaneHeight);
  mDisplay.SetYRange(yMin, static_cast<int64_t>(std::trunc(mHistData.GetYMax())));
  const std::vector<int>& counts = mHistData.GetCounts();
  mDisplay.Draw(counts.empty() ? nullptr : counts.data(), static_cast<int>(counts.size()));
}

void HistogramPlot::SetUpLocked(ColorRef foregroundColor, int numBins) {
  mDisplayProperties.mForegroundColor = foregroundColor;
  ApplyDisplayPropertiesLocked();
  mPropertyValues[kCellNumbers1Property] = kAllCellsText;
  mPropertyValues[kXAxisUnitsProperty] = L"Milliseconds";
  mPropertyValues[kYAxisUnitsProperty] = L"Counts";
  mHistData.SetNumBins(numBins);
  mDisplay.SetNumBins(numBins);
  mPropertyValues[kBinCountProperty] = Korvantis::Text::FormatInt(numBins);
}

void HistogramPlot::ApplyDisplayPropertiesLocked() {
  mDisplay.SetShowTitle(mDisplayProperties.mShowTitle);
  mDisplay.SetShowAxisLabels(mDisplayProperties.mShowAxisLabels);
  mDisplay.SetForegroundColor(mDisplayProperties.mForegroundColor);
  mDisplay.SetBackgroundColor(mDisplayProperties.mBackgroundColor);
  mDisplay.SetAxisColor(mDisplayProperties.mAxisColor);
}

int HistogramPlot::ShowDisplayProperties() {
  if (RunDisplayPropertiesDialog()) {
    std::lock_guard lock(mLock);
    ApplyDisplayPropertiesLocked();
  }
  return 0;
}

int HistogramPlot::GetDataAsText(std::wstring& text) {
  // The counts are copied under the model's lock; the question is asked with no lock held.
  std::vector<std::string> bins;
  mHistData.GetBinsAsStrings(bins);
  const bool horizontal = mUi.AskYesNo(kDirectionQuestion);
  const wchar_t* separator = horizontal ? L" " : L"\r\n";
  for (const std::string& bin : bins) {
    text.append(bin.begin(), bin.end());
    text += separator;
  }
  return 0;
}
