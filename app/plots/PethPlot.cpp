#include "plots/PethPlot.h"

#include <utility>

#include "plots/PlotKinds.h"
#include "plots/SettingRanges.h"
#include "text/KorText.h"

using Korvantis::Text::FormatInt;

PethPlot::PethPlot(const PlotServices& services, int plotType, bool isLive,
                   const wchar_t* className)
    : HistogramPlot(services, plotType, isLive, GetPlotKind(plotType).title),
      mClassName(className) {
  std::lock_guard lock(mLock);
  mDisplayProperties.mForegroundColor = kForegroundColor;
  ApplyDisplayPropertiesLocked();
  mDisplay.AddMarker(0);
  mPropertyValues[kCellNumbers1Property] = kAllCellsText;
  mPropertyValues[kXAxisUnitsProperty] = L"Milliseconds";
  mPropertyValues[kYAxisUnitsProperty] = L"Counts";
  // The settings' first values are applied directly: the setters would find them unchanged.
  mHistData.SetNumBins(kDefaultNumBins);
  mDisplay.SetNumBins(kDefaultNumBins);
  mPropertyValues[kBinCountProperty] = FormatInt(kDefaultNumBins);
  ApplyWindowLocked();
  mPropertyValues[kPreTriggerTimeProperty] = FormatInt(mWindow.pre);
  mPropertyValues[kPostTriggerTimeProperty] = FormatInt(mWindow.post);
}

void PethPlot::ApplyWindowLocked() {
  mHistData.SetRange(-mWindow.pre, mWindow.post);
  mDisplay.SetTimeRange(-mWindow.pre, mWindow.post);
  OnWindowChangedLocked();
}

int PethPlot::SetDataSource1CellNumbers(std::vector<int> cells) {
  bool changed = false;
  {
    std::lock_guard lock(mLock);
    changed = cells != mCellNumbers;
  }
  const int result = UpdateCellNumbers(std::move(cells), mCellNumbers);
  if (changed) OnDataSourceChanged();
  return result;
}

int PethPlot::GetDataSource1CellNumbers(std::vector<int>& cells) {
  return CopyCellNumbersLocked(cells, mCellNumbers);
}

int PethPlot::SetNumBins(int numBins) {
  if (numBins == mHistData.GetNumBins()) return 0;
  return ApplySetting(CheckNumBins(mClassName, numBins), [&] {
    mHistData.SetNumBins(numBins);
    mDisplay.SetNumBins(numBins);
    mPropertyValues[kBinCountProperty] = FormatInt(numBins);
  });
}

int PethPlot::SetWindowTime(int64_t TriggerWindow::*time, const wchar_t* setter, int property,
                            int64_t value) {
  if (value == mWindow.*time) return 0;
  const int64_t other = time == &TriggerWindow::pre ? mWindow.post : mWindow.pre;
  return ApplySetting(CheckWindowTime(mClassName, setter, value, other), [&] {
    mWindow.*time = value;
    ApplyWindowLocked();
    mPropertyValues[property] = FormatInt(value);
  });
}

int PethPlot::SetPreTriggerTime(int64_t time) {
  return SetWindowTime(&TriggerWindow::pre, L"SetPreTriggerTime", kPreTriggerTimeProperty, time);
}

int PethPlot::GetPreTriggerTime(int64_t& time) {
  time = mWindow.pre;
  return 0;
}

int PethPlot::SetPostTriggerTime(int64_t time) {
  return SetWindowTime(&TriggerWindow::post, L"SetPostTriggerTime", kPostTriggerTimeProperty,
                       time);
}

int PethPlot::GetPostTriggerTime(int64_t& time) {
  time = mWindow.post;
  return 0;
}

int PethPlot::SetArtifactTime(int64_t time) {
  if (time == mWindow.artifact) return 0;
  return ApplySetting(CheckTimeSetting(mClassName, L"SetArtifactTime", time, 0, kMaxArtifactTime),
                      [&] {
                        mWindow.artifact = time;
                        mDisplay.SetArtifactTime(time);
                        mPropertyValues[kArtifactTimeProperty] = FormatInt(time);
                      });
}

int PethPlot::GetArtifactTime(int64_t& time) {
  time = mWindow.artifact;
  return 0;
}

SetupWriter PethPlot::BeginSetupLocked() const {
  SetupWriter writer(mPlotName);
  writer.AddPlot(GetPlotKind(mPlotType).keyword, mGridRow, mGridColumn)
      .Text(L"-SetDataSource1", mDataSource1)
      .Cells(L"-SetDataSource1CellNumbers", mCellNumbers)
      .Trigger(mTriggerSource,
               TriggerFilter{mTriggerSourceType, mTriggerCellNumber, mTriggerUseEventString,
                             mTriggerEventString, mTriggerUseTTLValue, mTriggerTTLValue});
  return writer;
}

void PethPlot::EndSetupLocked(SetupWriter& writer) const {
  writer.Int(L"-SetNumBins", mHistData.GetNumBins())
      .Int(L"-SetPreTriggerTime", mWindow.pre)
      .Int(L"-SetPostTriggerTime", mWindow.post)
      .Int(L"-SetArtifactTime", mWindow.artifact);
}
