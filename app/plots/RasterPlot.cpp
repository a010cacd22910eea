/*
 * Keeps one row per trigger for the raster display: each trial holds its spike offsets, with the
 * trigger timestamp as its label. The display widget draws them over a millisecond time range. The
 * window setters go through SetWindowTime as the histogram kinds do, but they allow an empty
 * window, and they give the display the window and artifact times divided by 1000. The copy
 * accessors and the text export take snapshots under mLock, so their callers work on their own
 * data without holding the lock.
 */
#include "plots/RasterPlot.h"

#include <utility>

#include "plots/PlotKinds.h"
#include "text/KorText.h"

using Korvantis::Text::FormatInt;

RasterPlot::RasterPlot(const PlotServices& services, int plotType, bool isLive,
                       const wchar_t* className)
    : DisplayPlot(services, plotType, isLive, GetPlotKind(plotType).title),
      mClassName(className),
      mDisplay(mGl, &mLog) {
  std::lock_guard lock(mLock);
  mDisplay.SetTitle(mDisplayTitle);
  mDisplayProperties.mForegroundColor = kForegroundColor;
  ApplyLookLocked(mDisplay);
  // A marker at 0 ms, the trigger.
  mDisplay.SetMarkerTimes({0});
  SetPropertyLocked(kCellNumbers1Property, kAllCellsText);
  SetPropertyLocked(kXAxisUnitsProperty, L"Milliseconds");
  SetPropertyLocked(kYAxisUnitsProperty, L"Microseconds");
  ApplyWindowLocked();
  SetPropertyLocked(kPreTriggerTimeProperty, FormatInt(mWindow.pre));
  SetPropertyLocked(kPostTriggerTimeProperty, FormatInt(mWindow.post));
}

void RasterPlot::ApplyWindowLocked() {
  // Integer division truncates toward zero: pre 1500 shows as -1 and post 999 as 0.
  mDisplay.SetTimeRange(-mWindow.pre / 1000, mWindow.post / 1000);
  OnWindowChangedLocked();
}

int RasterPlot::SetDataSource1CellNumbers(std::vector<int> cells) {
  return UpdateCellNumbers(std::move(cells), mCellNumbers);
}

int RasterPlot::GetDataSource1CellNumbers(std::vector<int>& cells) {
  return CopyCellNumbersLocked(cells, mCellNumbers);
}

int RasterPlot::SetPreTriggerTime(int64_t time) {
  // Passes EmptyWindow::Allowed, which PethPlot's setters do not.
  return SetWindowTime(
      mClassName, mWindow, WindowTime::Pre, time, [this] { ApplyWindowLocked(); },
      EmptyWindow::Allowed);
}

int RasterPlot::GetPreTriggerTime(int64_t& time) {
  time = mWindow.pre;
  return 0;
}

int RasterPlot::SetPostTriggerTime(int64_t time) {
  return SetWindowTime(
      mClassName, mWindow, WindowTime::Post, time, [this] { ApplyWindowLocked(); },
      EmptyWindow::Allowed);
}

int RasterPlot::GetPostTriggerTime(int64_t& time) {
  time = mWindow.post;
  return 0;
}

int RasterPlot::SetArtifactTime(int64_t time) {
  // Only the display's artifact marker moves; the time range is left as it is.
  return SetWindowTime(mClassName, mWindow, WindowTime::Artifact, time,
                       [this] { mDisplay.SetArtifactTime(mWindow.artifact / 1000); });
}

int RasterPlot::GetArtifactTime(int64_t& time) {
  time = mWindow.artifact;
  return 0;
}

int RasterPlot::ClearData() {
  std::lock_guard lock(mLock);
  mTrials.clear();
  mTrialLabels.clear();
  // Resets the y range just as an append sets it, so the widget lays out again without labels.
  mDisplay.SetYRange(1, 1);
  return 0;
}

void RasterPlot::AppendTrialLocked(uint64_t trigger, std::vector<int64_t> offsets) {
  // mTrials and mTrialLabels grow in step, one entry per trigger, so Draw gets matching indices.
  mTrials.push_back(std::move(offsets));
  mTrialLabels.push_back(Korvantis::Text::FormatUInt(trigger));
  // A new range makes the widget lay out again, so that its margin follows the new label.
  mDisplay.SetYRange(static_cast<int64_t>(trigger), static_cast<int64_t>(trigger));
}

void RasterPlot::DrawLocked() {
  // The value DrawPanelLocked returns becomes the display's width, so the panel is drawn before
  // the trials.
  mDisplay.SetSize(DrawPanelLocked(mDisplay), mPaneHeight);
  mDisplay.Draw(mTrials, mTrialLabels);
}

int RasterPlot::ReDraw() {
  std::lock_guard lock(mLock);
  DrawLocked();
  return 0;
}

int RasterPlot::ShowDisplayProperties() {
  ShowDisplayPropertiesFor(mDisplay);
  return 0;
}

int RasterPlot::GetDataAsText(std::wstring& text) {
  // The rows are copied under the lock; the question is asked with no lock held.
  return AppendExportRows(text, CopyForExport([this] { return mTrials; }));
}

// Returns by value, so the caller gets its own copy taken while the lock was held.
std::vector<std::vector<int64_t>> RasterPlot::CopyTrials() const {
  std::lock_guard lock(mLock);
  return mTrials;
}

std::vector<std::wstring> RasterPlot::CopyTrialLabels() const {
  std::lock_guard lock(mLock);
  return mTrialLabels;
}

SetupWriter RasterPlot::SetupLinesLocked() const {
  // The cell list and the lines up to the trigger filters, then the three window times; unlike
  // PethPlot, there is no bin count.
  SetupWriter writer = BeginSetupLocked(mCellNumbers);
  writer.Window(mWindow);
  return writer;
}
