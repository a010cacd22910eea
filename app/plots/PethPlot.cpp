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
  return UpdateCellNumbers(std::move(cells), mCellNumbers);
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

int PethPlot::SetPreTriggerTime(int64_t time) {
  return SetWindowTime(mClassName, mWindow, WindowTime::Pre, time, [this] { ApplyWindowLocked(); });
}

int PethPlot::GetPreTriggerTime(int64_t& time) {
  time = mWindow.pre;
  return 0;
}

int PethPlot::SetPostTriggerTime(int64_t time) {
  return SetWindowTime(mClassName, mWindow, WindowTime::Post, time, [this] { ApplyWindowLocked(); });
}

int PethPlot::GetPostTriggerTime(int64_t& time) {
  time = mWindow.post;
  return 0;
}

int PethPlot::SetArtifactTime(int64_t time) {
  return SetWindowTime(mClassName, mWindow, WindowTime::Artifact, time,
                       [this] { mDisplay.SetArtifactTime(mWindow.artifact); });
}

int PethPlot::GetArtifactTime(int64_t& time) {
  time = mWindow.artifact;
  return 0;
}

void PethPlot::EndSetupLocked(SetupWriter& writer) const {
  writer.Int(L"-SetNumBins", mHistData.GetNumBins()).Window(mWindow);
}
