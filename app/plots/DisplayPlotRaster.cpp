/*
 * Implements the live raster: like the live histogram, it passes spikes, events and gaps through
 * the shared feed helpers under mLock. Each complete trigger window becomes one row of offsets,
 * and the oldest rows are dropped to respect the trials limit. ReDraw publishes the last data
 * time, draws, and logs dropped triggers outside the lock.
 */
#include "plots/DisplayPlotRaster.h"

#include <vector>

#include "text/KorText.h"

DisplayPlotRaster::DisplayPlotRaster(const PlotServices& services)
    : RasterPlot(services, Raster, true, L"DisplayPlotRaster"),
      mFeed(&mLog, sizeof(uint64_t), mWindow) {
  std::lock_guard lock(mLock);
  // The panel shows the default maximum from construction on.
  SetPropertyLocked(kMaxTrialsProperty, Korvantis::Text::FormatInt(mMaxTrials));
}

std::wstring DisplayPlotRaster::GetSetupCommands() {
  std::lock_guard lock(mLock);
  SetupWriter writer = SetupLinesLocked();
  writer.Int(L"-SetMaxTrials", mMaxTrials);
  return writer.Finish();
}

// ---- Records (streaming threads) ------------------------------------------------------------

void DisplayPlotRaster::AddSpikeRecord(uint32_t cell, uint64_t timestamp,
                                       const std::wstring& objectName) {
  std::lock_guard lock(mLock);
  TakeLiveSpikeLocked(mFeed, mWindow, mCellNumbers, cell, timestamp, objectName,
                      [this](uint64_t trigger) { ProcessTriggerLocked(trigger); });
}

void DisplayPlotRaster::AddEventRecord(const KorDataTypes::EventRec* record) {
  std::lock_guard lock(mLock);
  if (!IsEventTriggerLocked(*record)) return;
  QueueTriggerLocked(mFeed, mWindow, record->TimeStamp,
                     [this](uint64_t trigger) { ProcessTriggerLocked(trigger); });
}

void DisplayPlotRaster::AddStreamGap(const StreamGap& gap, const std::wstring& objectName) {
  std::lock_guard lock(mLock);
  TakeStreamGapLocked(mFeed, mWindow, gap, objectName,
                      [this](uint64_t trigger) { ProcessTriggerLocked(trigger); });
}

void DisplayPlotRaster::ProcessTriggerLocked(uint64_t trigger) {
  // With a maximum of 0 no row is kept at all.
  if (mMaxTrials <= 0) return;
  // Rows are dropped from the front until one more fits, and each row is removed with its label so
  // the two stay paired. For example, with 25 rows and a maximum of 25, one is dropped and the new
  // row makes 25 again; after a lowered maximum, several may go at once.
  while (mTrials.size() >= static_cast<std::size_t>(mMaxTrials)) {
    mTrials.erase(mTrials.begin());
    mTrialLabels.erase(mTrialLabels.begin());
  }
  std::vector<int64_t> offsets;
  ForEachLiveWindowRecord(mFeed.Ring(), mWindow, trigger, [&](const void*, uint64_t timestamp) {
    const auto offset = static_cast<int64_t>(timestamp - trigger);
    // The artifact test here runs from zero, unlike the histogram's IsArtifact; excluded spikes
    // simply leave no mark in the row.
    if (!mWindow.IsArtifactFromZero(offset)) offsets.push_back(offset);
  });
  // A row is appended even when no spike fell in the window.
  AppendTrialLocked(trigger, std::move(offsets));
}

// ---- Settings (UI thread) ---------------------------------------------------------------------

int DisplayPlotRaster::SetDataSource1(std::wstring source) { return SetStrevaDataSource1(source); }

int DisplayPlotRaster::SetTriggerSource(std::wstring source) {
  return SetStrevaTriggerSource(source);
}

void DisplayPlotRaster::OnWindowChangedLocked() { mFeed.SetWindow(mWindow); }

int DisplayPlotRaster::SetMaxTrials(int maxTrials) {
  return SetMaxTrialsSetting(mClassName, mMaxTrials, maxTrials);
}

int DisplayPlotRaster::GetMaxTrials(int& maxTrials) {
  return GetMaxTrialsSetting(mMaxTrials, maxTrials);
}

int DisplayPlotRaster::ClearData() {
  std::lock_guard lock(mLock);
  // The base clears the rows, then the queued triggers are dropped; the ring of spikes is kept.
  RasterPlot::ClearData();
  mFeed.ClearQueue();
  return 0;
}

std::size_t DisplayPlotRaster::GetQueuedTriggerCount() const {
  std::lock_guard lock(mLock);
  return mFeed.QueuedCount();
}

int DisplayPlotRaster::ReDraw() {
  LiveTriggerFeed::Report report;
  {
    std::lock_guard lock(mLock);
    SetPropertyLocked(kLastTimestamp1Property,
                      Korvantis::Text::FormatInt(static_cast<int64_t>(mFeed.LastDataTimestamp())));
    DrawLocked();
    // The report is taken under the lock and logged after it is released, as in the live
    // histogram.
    report = mFeed.TakeReport();
  }
  mDropReport.Report(mLog, report, mClassName, GetPlotName());
  return 0;
}
