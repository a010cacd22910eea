/*
 * Runs the live cross-correlation. The record handlers on the streaming threads feed spikes,
 * events and stream gaps into mFeed, whose two rings hold the timestamps of data sources 1 and 2
 * and whose queue holds triggers; each helper is given ProcessTriggerLocked as the callback for
 * released triggers. That method gathers the non-artifact times of both rings in the trigger's
 * window, sorted, and bins their pairs with CountPairs. A source left unset empties the trigger
 * queue. ReDraw shows both last data times, draws, and logs the drop report outside mLock.
 */
#include "plots/DisplayPlotXcr.h"

#include <algorithm>
#include <utility>

#include "text/KorText.h"

// mFeed keeps 8-byte timestamps in two rings and starts with the plot's window. The lock is taken
// only to show the initial data source 2 in the panel.
DisplayPlotXcr::DisplayPlotXcr(const PlotServices& services)
    : XcrPlot(services, Xcr, true, L"DisplayPlotXcr"),
      mFeed(&mLog, sizeof(uint64_t), mWindow, LiveTriggerFeed::Sources::Two) {
  std::lock_guard lock(mLock);
  SetPropertyLocked(kDataSource2Property, mDataSource2);
}

// Order of the setup text: sources and trigger, clear-before-trigger, the shared histogram
// settings, then auto-scale.
std::wstring DisplayPlotXcr::GetSetupCommands() {
  std::lock_guard lock(mLock);
  SetupWriter writer = BeginSetupLocked();
  writer.Bool(L"-SetClearPlotBeforeTrigger", mClearPlotBeforeTrigger);
  WriteSettingsSetupLocked(writer);
  writer.Bool(L"-SetAutoScaleYAxis", mAutoScaleYAxis, true);
  return writer.Finish();
}

// ---- Records (streaming threads) ------------------------------------------------------------

void DisplayPlotXcr::AddSpikeRecord(uint32_t cell, uint64_t timestamp,
                                    const std::wstring& objectName) {
  // TakeLiveSpikeLocked gets data source 2 and its cells alongside source 1's, decides every role
  // of the spike, and runs ProcessTriggerLocked for each released trigger while mLock is held.
  std::lock_guard lock(mLock);
  // One record may be trigger and spike of both sources at once (an auto-correlation).
  TakeLiveSpikeLocked(
      mFeed, mWindow, mCellNumbers, cell, timestamp, objectName,
      [this](uint64_t trigger) { ProcessTriggerLocked(trigger); },
      LiveSource2{mDataSource2, mDataSource2CellNumbers});
}

void DisplayPlotXcr::AddEventRecord(const KorDataTypes::EventRec* record) {
  std::lock_guard lock(mLock);
  // Events only queue triggers; an event failing the trigger filters is ignored.
  if (!IsEventTriggerLocked(*record)) return;
  QueueTriggerLocked(mFeed, mWindow, record->TimeStamp,
                     [this](uint64_t trigger) { ProcessTriggerLocked(trigger); });
}

void DisplayPlotXcr::AddStreamGap(const StreamGap& gap, const std::wstring& objectName) {
  std::lock_guard lock(mLock);
  // Data source 2's name is passed as well, so a gap in its stream is also considered.
  TakeStreamGapLocked(
      mFeed, mWindow, gap, objectName, [this](uint64_t trigger) { ProcessTriggerLocked(trigger); },
      &mDataSource2);
}

bool DisplayPlotXcr::HasLiveDataSourcesLocked() const {
  // A trigger needs a later spike from each source to be released, so both sources must be set.
  return mDataSource1 != kNoSelection && mDataSource2 != kNoSelection;
}

void DisplayPlotXcr::ProcessTriggerLocked(uint64_t trigger) {
  // With clearing on, the histogram holds only the latest trigger's pairs; otherwise counts add up
  // over triggers.
  if (mClearPlotBeforeTrigger) mHistData.ClearBins();
  // mFirstWindow and mSecondWindow are reused members; each call refills them.
  CollectWindowLocked(mFeed.Ring(1), trigger, mFirstWindow);
  CollectWindowLocked(mFeed.Ring(2), trigger, mSecondWindow);
  CountPairs(mFirstWindow, mSecondWindow);
}

void DisplayPlotXcr::CollectWindowLocked(const RecordRingBuffer& ring, uint64_t trigger,
                                         std::vector<uint64_t>& times) const {
  times.clear();
  ForEachLiveWindowRecord(ring, mWindow, trigger, [&](const void*, uint64_t timestamp) {
    // timestamp - trigger is computed unsigned and cast to signed, so a spike before T gives a
    // negative offset: 990 - 1000 gives -10.
    if (!mWindow.IsArtifact(static_cast<int64_t>(timestamp - trigger))) times.push_back(timestamp);
  });
  // The pairs are counted over times in ascending order; a stream in time order gives them so.
  if (!std::is_sorted(times.begin(), times.end())) std::stable_sort(times.begin(), times.end());
}

// ---- Sources (UI thread) --------------------------------------------------------------------

int DisplayPlotXcr::SetDataSource2(std::wstring source) {
  // The client calls run without the plot lock: a batch in delivery holds it.
  mLiveSources.TakeDataSource2(source);
  {
    // The panel is written even for the same name. Only a new name runs
    // OnDataSource2ChangedLocked.
    std::lock_guard lock(mLock);
    SetPropertyLocked(kDataSource2Property, source);
    if (source != mDataSource2) {
      mDataSource2 = source;
      OnDataSource2ChangedLocked();
    }
  }
  // ClearData runs after mLock is released and on every call, so the histogram is emptied even
  // when the name is unchanged.
  ClearData();
  NoteUnlistedSource(L"DisplayPlotXcr::SetDataSource2", L"data source 2", source);
  return 0;
}

void DisplayPlotXcr::OnDataSource1ChangedLocked() {
  XcrPlot::OnDataSource1ChangedLocked();
  ForgetTriggersWithoutSourceLocked();
}

void DisplayPlotXcr::OnDataSource2ChangedLocked() {
  XcrPlot::OnDataSource2ChangedLocked();
  ForgetTriggersWithoutSourceLocked();
}

void DisplayPlotXcr::ForgetTriggersWithoutSourceLocked() {
  // Without both sources nothing could release a waiting trigger, so the queue is emptied rather
  // than left to grow.
  if (!HasLiveDataSourcesLocked()) mFeed.ClearQueue();
}

// Keeps the feed's copy of the window in step with the plot's after pre, post or artifact changes.
void DisplayPlotXcr::OnWindowChangedLocked() { mFeed.SetWindow(mWindow); }

int DisplayPlotXcr::SetTriggerSource(std::wstring source) { return SetStrevaTriggerSource(source); }

int DisplayPlotXcr::ConnectDataSources() {
  // Data source 2's stream is taken after the base has taken source 1's and the trigger's, outside
  // mLock.
  DisplayPlot::ConnectDataSources();
  std::wstring source;
  {
    std::lock_guard lock(mLock);
    source = mDataSource2;
  }
  mLiveSources.TakeDataSource2(source);
  NoteUnlistedSource(L"DisplayPlotXcr::ConnectDataSources", L"data source 2", source);
  return 0;
}

// ---- Settings and drawing (UI thread) -------------------------------------------------------

int DisplayPlotXcr::SetClearPlotBeforeTrigger(bool clear) {
  std::lock_guard lock(mLock);
  // Takes effect at the next released trigger; the histogram is not cleared here.
  mClearPlotBeforeTrigger = clear;
  return 0;
}

int DisplayPlotXcr::GetClearPlotBeforeTrigger(bool& clear) {
  std::lock_guard lock(mLock);
  clear = mClearPlotBeforeTrigger;
  return 0;
}

int DisplayPlotXcr::SetAutoScaleYAxis(bool autoScale) {
  std::lock_guard lock(mLock);
  mAutoScaleYAxis = autoScale;
  return 0;
}

int DisplayPlotXcr::GetAutoScaleYAxis(bool& autoScale) {
  std::lock_guard lock(mLock);
  autoScale = mAutoScaleYAxis;
  return 0;
}

std::size_t DisplayPlotXcr::GetQueuedTriggerCount() const {
  std::lock_guard lock(mLock);
  return mFeed.QueuedCount();
}

// The report is taken out of mFeed under mLock and logged only after the lock is released.
int DisplayPlotXcr::ReDraw() {
  LiveTriggerFeed::Report report;
  {
    std::lock_guard lock(mLock);
    using Korvantis::Text::FormatInt;
    SetPropertyLocked(kLastTimestamp1Property,
                      FormatInt(static_cast<int64_t>(mFeed.LastDataTimestamp(1))));
    SetPropertyLocked(kLastTimestamp2Property,
                      FormatInt(static_cast<int64_t>(mFeed.LastDataTimestamp(2))));
    // With auto-scaling the count axis starts at the smallest bin count (bins 5, 8 and 12 give an
    // axis from 5); otherwise it starts at 0.
    DrawHistogramLocked(mAutoScaleYAxis ? mHistData.GetMinCount() : 0);
    report = mFeed.TakeReport();
  }
  mDropReport.Report(mLog, report, mClassName, GetPlotName());
  return 0;
}
