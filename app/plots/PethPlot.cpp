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
  SetUpLocked(kForegroundColor, kDefaultNumBins);
  mDisplay.AddMarker(0);
  // The window's first values are applied directly too.
  ApplyWindowLocked();
  mPropertyValues[kPreTriggerTimeProperty] = FormatInt(mWindow.pre);
  mPropertyValues[kPostTriggerTimeProperty] = FormatInt(mWindow.post);
}

void PethPlot::ApplyWindowLocked() {
  mHistData.SetRange(-mWindow.pre, mWindow.post);
  mDisplay.SetTimeRange(-mWindow.pre, mWindow.post);
  OnWindowChangedLocked();
}

int PethPlot::SetNumBins(int numBins) { return ApplyNumBins(mClassName, numBins); }

int PethPlot::SetPreTriggerTime(int64_t time) {
  return ApplyWindowTime(mWindow, &TriggerWindow::pre, kPreTriggerTimeProperty, time,
                         CheckWindowTime(mClassName, L"SetPreTriggerTime", time, mWindow.post),
                         [this] { ApplyWindowLocked(); });
}

int PethPlot::GetPreTriggerTime(int64_t& time) {
  time = mWindow.pre;
  return 0;
}

int PethPlot::SetPostTriggerTime(int64_t time) {
  return ApplyWindowTime(mWindow, &TriggerWindow::post, kPostTriggerTimeProperty, time,
                         CheckWindowTime(mClassName, L"SetPostTriggerTime", time, mWindow.pre),
                         [this] { ApplyWindowLocked(); });
}

int PethPlot::GetPostTriggerTime(int64_t& time) {
  time = mWindow.post;
  return 0;
}

int PethPlot::SetArtifactTime(int64_t time) {
  return ApplyWindowTime(
      mWindow, &TriggerWindow::artifact, kArtifactTimeProperty, time,
      CheckTimeSetting(mClassName, L"SetArtifactTime", time, 0, kMaxArtifactTime),
      [this, time] { mDisplay.SetArtifactTime(time); });
}

int PethPlot::GetArtifactTime(int64_t& time) {
  time = mWindow.artifact;
  return 0;
}

SetupWriter PethPlot::BeginSetupLocked() const {
  SetupWriter writer = BeginSourceSetupLocked();
  writer.Trigger(mTriggerSource, CopyTriggerFilter());
  return writer;
}

void PethPlot::EndSetupLocked(SetupWriter& writer) const {
  writer.Int(L"-SetNumBins", mHistData.GetNumBins())
      .Int(L"-SetPreTriggerTime", mWindow.pre)
      .Int(L"-SetPostTriggerTime", mWindow.post)
      .Int(L"-SetArtifactTime", mWindow.artifact);
}
