/*
 * Builds the cross-correlation histogram shared by the live and File kinds. The constructor sets a
 * 30000/40000 window and the default bins, records each setting as a property and then derives the
 * lag range. Bin-count and bin-time changes both end in ApplyLagRangeLocked, so the histogram's
 * range and the widget's time range always equal LagRange of the current values. CountPairs bins
 * each trigger's pairs over that same range. The setup writers emit the plot and sources first,
 * then the settings.
 */
#include "plots/XcrPlot.h"

#include "plots/PairLags.h"
#include "plots/PlotKinds.h"
#include "plots/SettingRanges.h"
#include "text/KorText.h"

using Korvantis::Text::FormatInt;

XcrPlot::XcrPlot(const PlotServices& services, int plotType, bool isLive, const wchar_t* className)
    : HistogramPlot(services, plotType, isLive, GetPlotKind(plotType).title),
      mClassName(className) {
  std::lock_guard lock(mLock);
  mWindow.pre = 30000;
  mWindow.post = 40000;
  // Sets the bin count that ApplyLagRangeLocked reads later in this constructor.
  SetUpLocked(kForegroundColor, kDefaultNumBins);
  SetPropertyLocked(kCellNumbers2Property, kAllCellsText);
  // The window and bin time are applied directly too.
  SetPropertyLocked(kPreTriggerTimeProperty, FormatInt(mWindow.pre));
  SetPropertyLocked(kPostTriggerTimeProperty, FormatInt(mWindow.post));
  SetPropertyLocked(kBinTimeProperty, FormatInt(mBinTime));
  // Must follow the bin time and bin count being set, since the range is computed from both.
  ApplyLagRangeLocked();
}

int64_t XcrPlot::LagRange(int numBins, int64_t binTime) {
  // With integer n / 2: 51 bins of 1000 give 25 * 1000 + 500 = 25500, and 50 bins give the same
  // 25500. The product is 64-bit: 1500 * 120000000 is far beyond the int range.
  return static_cast<int64_t>(numBins / 2) * binTime + binTime / 2;
}

void XcrPlot::ApplyLagRangeLocked() {
  const int64_t range = LagRange(mHistData.GetNumBins(), mBinTime);
  // The histogram and the widget get the same symmetric range, so bars line up with the time axis.
  mHistData.SetRange(-range, range);
  mDisplay.SetTimeRange(-range, range);
}

int XcrPlot::SetNumBins(int numBins) { return ApplyNumBins(mClassName, numBins); }

// Keeps the lag range in step after ApplyNumBins accepts a new bin count.
void XcrPlot::OnNumBinsChangedLocked() { ApplyLagRangeLocked(); }

int XcrPlot::SetBinTime(int64_t time) {
  // Only the live kind returns early here; the File kind goes on through ApplySetting even for an
  // equal value.
  if (mIsLive && time == mBinTime) return 0;
  // The lambda must store mBinTime before ApplyLagRangeLocked, which reads it.
  return ApplySetting(CheckTimeSetting(mClassName, L"SetBinTime", time, 1, kMaxBinTime), [&] {
    mBinTime = time;
    ApplyLagRangeLocked();
    SetPropertyLocked(kBinTimeProperty, FormatInt(time));
  });
}

int XcrPlot::GetBinTime(int64_t& time) {
  time = mBinTime;
  return 0;
}

int XcrPlot::SetPreTriggerTime(int64_t time) {
  // Unlike WaveformPlot, the empty window is always allowed: lags are binned by bin time, not by
  // window.
  return SetWindowTime(
      mClassName, mWindow, WindowTime::Pre, time, [this] { OnWindowChangedLocked(); },
      EmptyWindow::Allowed);
}

int XcrPlot::GetPreTriggerTime(int64_t& time) {
  time = mWindow.pre;
  return 0;
}

int XcrPlot::SetPostTriggerTime(int64_t time) {
  return SetWindowTime(
      mClassName, mWindow, WindowTime::Post, time, [this] { OnWindowChangedLocked(); },
      EmptyWindow::Allowed);
}

int XcrPlot::GetPostTriggerTime(int64_t& time) {
  time = mWindow.post;
  return 0;
}

int XcrPlot::SetArtifactTime(int64_t time) {
  // The artifact time keeps SetWindowTime's default empty-window argument.
  return SetWindowTime(mClassName, mWindow, WindowTime::Artifact, time,
                       [this] { OnWindowChangedLocked(); });
}

int XcrPlot::GetArtifactTime(int64_t& time) {
  time = mWindow.artifact;
  return 0;
}

int XcrPlot::SetDataSource2CellNumbers(std::vector<int> cells) {
  // Source 2 cells have their own property, separate from source 1's mCellNumbers.
  return UpdateCellNumbers(std::move(cells), mDataSource2CellNumbers, kCellNumbers2Property);
}

int XcrPlot::GetDataSource2CellNumbers(std::vector<int>& cells) {
  return CopyCellNumbersLocked(cells, mDataSource2CellNumbers);
}

int XcrPlot::GetDataSource2(std::wstring& source) {
  std::lock_guard lock(mLock);
  source = mDataSource2;
  return 0;
}

SetupWriter XcrPlot::BeginSetupLocked() const {
  // Source 1 and its cells come from the shared source setup; source 2, its cells and the trigger
  // follow in that order.
  SetupWriter writer = BeginSourceSetupLocked(mCellNumbers);
  writer.Text(L"-SetDataSource2", mDataSource2)
      .Cells(L"-SetDataSource2CellNumbers", mDataSource2CellNumbers)
      .Trigger(mTriggerSource, CopyTriggerFilter(), SetupWriter::TtlForm::Signed16);
  return writer;
}

void XcrPlot::WriteSettingsSetupLocked(SetupWriter& writer) const {
  // The bin count is written before the bin time; both together fix the lag range on replay.
  writer.Int(L"-SetNumBins", mHistData.GetNumBins())
      .Int(L"-SetPreTriggerTime", mWindow.pre)
      .Int(L"-SetPostTriggerTime", mWindow.post)
      .Int(L"-SetArtifactTime", mWindow.artifact)
      .Int(L"-SetBinTime", mBinTime);
}

void XcrPlot::CountPairs(const std::vector<uint64_t>& first, const std::vector<uint64_t>& second) {
  // The range is recomputed from the current bins and bin time, equal to what ApplyLagRangeLocked
  // set. mLagScratch is reused across triggers.
  CountPairLags(first, second, LagRange(mHistData.GetNumBins(), mBinTime), mHistData, mLagScratch);
}
