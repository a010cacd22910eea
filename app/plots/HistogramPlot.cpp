#include "plots/HistogramPlot.h"

#include <cmath>
#include <utility>
#include <vector>

#include "platform/UiServices.h"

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

void HistogramPlot::DrawHistogramLocked() {
  int width = mPaneWidth;
  if (mShowStats != 0) {
    width = mPaneWidth - mStatsWidth;
    DrawPropertiesText(width, mStatsWidth, mDisplay.GetAxisColor(), mDisplay.GetForegroundColor(),
                       mDisplay.GetBackgroundColor());
  }
  mDisplay.SetSize(width, mPaneHeight);
  mDisplay.SetYRange(0, static_cast<int64_t>(std::trunc(mHistData.GetYMax())));
  const std::vector<int>& counts = mHistData.GetCounts();
  mDisplay.Draw(counts.empty() ? nullptr : counts.data(), static_cast<int>(counts.size()));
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
