/*
 * Sets up the parts of the peri-event histogram shared by its kinds, and routes each window setter
 * through SetWindowTime with a callback that does the work. The pre and post callbacks reshape
 * both the histogram model and the display to [-pre, post). The artifact callback only moves the
 * display's artifact marker and leaves the range alone. The constructor applies the first window
 * itself and writes its pre and post times to the properties panel.
 */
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
  // A marker at lag 0, the trigger.
  mDisplay.AddMarker(0);
  // The window's first values are applied directly too.
  ApplyWindowLocked();
  SetPropertyLocked(kPreTriggerTimeProperty, FormatInt(mWindow.pre));
  SetPropertyLocked(kPostTriggerTimeProperty, FormatInt(mWindow.post));
}

void PethPlot::ApplyWindowLocked() {
  // The model and the display take the same range, so bins and axis line up; pre is negated
  // because it lies before the trigger.
  mHistData.SetRange(-mWindow.pre, mWindow.post);
  mDisplay.SetTimeRange(-mWindow.pre, mWindow.post);
  OnWindowChangedLocked();
}

int PethPlot::SetNumBins(int numBins) { return ApplyNumBins(mClassName, numBins); }

int PethPlot::SetPreTriggerTime(int64_t time) {
  return SetWindowTime(mClassName, mWindow, WindowTime::Pre, time, [this] { ApplyWindowLocked(); });
}

int PethPlot::GetPreTriggerTime(int64_t& time) {
  time = mWindow.pre;
  return 0;
}

int PethPlot::SetPostTriggerTime(int64_t time) {
  return SetWindowTime(mClassName, mWindow, WindowTime::Post, time,
                       [this] { ApplyWindowLocked(); });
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
  // Writes the bin count line first, then the window's three times.
  writer.Int(L"-SetNumBins", mHistData.GetNumBins()).Window(mWindow);
}
