/*
 * Implements the part shared by the plot kinds drawn on a WaveformDisplay. The constructor copies
 * a Kind into the plot: its class name, zoom use, empty-window rule, first window and foreground
 * colour. The window setters go through SetWindowTime with the kind's empty-window rule and a
 * callback to OnWindowChangedLocked. The zoom calls defer to DisplayPlot for a ZoomUse::None kind;
 * otherwise they keep the range in mDisplayProperties and push it to the widget. TakeServerZoom
 * routes a server range through the same public setter.
 */
#include "plots/WaveformPlot.h"

#include "log/LogFile.h"
#include "log/LogLevel.h"
#include "plots/PlotKinds.h"
#include "text/KorText.h"

using Korvantis::Text::FormatInt;

WaveformPlot::WaveformPlot(const PlotServices& services, int plotType, bool isLive,
                           const Kind& kind)
    : DisplayPlot(services, plotType, isLive, GetPlotKind(plotType).title),
      mClassName(kind.className),
      mZoomUse(kind.zoom),
      mEmptyWindow(kind.emptyWindow),
      mWindow{kind.pre, kind.post, 0},
      mDisplay(mGl) {
  // ApplyLookLocked and SetPropertyLocked expect mLock held, so the constructor takes it for the
  // whole set-up.
  std::lock_guard lock(mLock);
  mDisplay.SetTitle(mDisplayTitle);
  mDisplayProperties.mForegroundColor = kind.foreground;
  // Setting and FromDialog both enable zoom in the dialog; only FromDialog also applies it on OK.
  mDisplayProperties.mZoomEnabled = kind.zoom != ZoomUse::None;
  ApplyLookLocked(mDisplay);
  // The first window is applied directly: the setters would find it unchanged.
  SetPropertyLocked(kPreTriggerTimeProperty, FormatInt(mWindow.pre));
  SetPropertyLocked(kPostTriggerTimeProperty, FormatInt(mWindow.post));
}

int WaveformPlot::SetPreTriggerTime(int64_t time) {
  // Passing mEmptyWindow lets a kind that divides the window into bins refuse pre and post both 0.
  return SetWindowTime(
      mClassName, mWindow, WindowTime::Pre, time, [this] { OnWindowChangedLocked(); },
      mEmptyWindow);
}

int WaveformPlot::GetPreTriggerTime(int64_t& time) {
  time = mWindow.pre;
  return 0;
}

int WaveformPlot::SetPostTriggerTime(int64_t time) {
  return SetWindowTime(
      mClassName, mWindow, WindowTime::Post, time, [this] { OnWindowChangedLocked(); },
      mEmptyWindow);
}

int WaveformPlot::GetPostTriggerTime(int64_t& time) {
  time = mWindow.post;
  return 0;
}

int WaveformPlot::SetVerticalZoom(int low, int high) {
  // A kind without zoom gives whatever DisplayPlot answers, untouched by this class.
  if (mZoomUse == ZoomUse::None) return DisplayPlot::SetVerticalZoom(low, high);
  std::lock_guard lock(mLock);
  SetVerticalZoomLocked(low, high);
  return 0;
}

void WaveformPlot::SetVerticalZoomLocked(int low, int high) {
  mDisplayProperties.mZoomMin = low;
  mDisplayProperties.mZoomMax = high;
  // The widget marks its layout dirty only when the range differs from the one it holds.
  mDisplay.SetYRange(low, high);
}

int WaveformPlot::GetVerticalZoom(int& low, int& high) {
  if (mZoomUse == ZoomUse::None) return DisplayPlot::GetVerticalZoom(low, high);
  std::lock_guard lock(mLock);
  low = mDisplayProperties.mZoomMin;
  high = mDisplayProperties.mZoomMax;
  return 0;
}

int WaveformPlot::ShowDisplayProperties() {
  // The dialog may have written new mZoomMin and mZoomMax into mDisplayProperties. For FromDialog
  // they are pushed to the widget again here, under the lock, after the dialog has closed.
  if (ShowDisplayPropertiesFor(mDisplay) && mZoomUse == ZoomUse::FromDialog) {
    std::lock_guard lock(mLock);
    SetVerticalZoomLocked(mDisplayProperties.mZoomMin, mDisplayProperties.mZoomMax);
  }
  return 0;
}

void WaveformPlot::TakeServerZoom(const std::wstring& object) {
  std::wstring warning;
  if (const std::optional<ZoomRange> range =
          QueryServerZoom(mLiveSources.Client(), object, mClassName, warning)) {
    // Goes through the public setter, which takes mLock itself, and for a ZoomUse::None kind
    // defers to DisplayPlot.
    SetVerticalZoom(range->low, range->high);
  } else {
    mLog.Log(LogLevel::WARNING, warning);
  }
}
