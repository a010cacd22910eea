/*
 * Implements the live peri-event histogram: each record operation takes mLock and hands the record
 * to the shared feed helpers. These keep data spikes in the ring, queue triggers and call
 * ProcessTriggerLocked for each trigger whose window is complete. Settings and drawing run under
 * the same lock, and dropped-trigger reports are logged after it is released.
 */
#include "plots/DisplayPlotPeth.h"

#include "text/KorText.h"

DisplayPlotPeth::DisplayPlotPeth(const PlotServices& services)
    : PethPlot(services, Peth, true, L"DisplayPlotPeth"), mFeed(&mLog, sizeof(uint64_t), mWindow) {
  std::lock_guard lock(mLock);
  // The panel shows the trigger source from construction on.
  SetPropertyLocked(kTriggerSourceProperty, mTriggerSource);
}

std::wstring DisplayPlotPeth::GetSetupCommands() {
  std::lock_guard lock(mLock);
  SetupWriter writer = BeginSetupLocked(mCellNumbers);
  writer.Bool(L"-SetClearPlotBeforeTrigger", mClearPlotBeforeTrigger);
  EndSetupLocked(writer);
  return writer.Finish();
}

// ---- Records (streaming threads) ------------------------------------------------------------

void DisplayPlotPeth::AddSpikeRecord(uint32_t cell, uint64_t timestamp,
                                     const std::wstring& objectName) {
  std::lock_guard lock(mLock);
  TakeLiveSpikeLocked(mFeed, mWindow, mCellNumbers, cell, timestamp, objectName,
                      [this](uint64_t trigger) { ProcessTriggerLocked(trigger); });
}

void DisplayPlotPeth::AddEventRecord(const KorDataTypes::EventRec* record) {
  std::lock_guard lock(mLock);
  // Events that fail the trigger filters queue nothing.
  if (!IsEventTriggerLocked(*record)) return;
  QueueTriggerLocked(mFeed, mWindow, record->TimeStamp,
                     [this](uint64_t trigger) { ProcessTriggerLocked(trigger); });
}

void DisplayPlotPeth::AddStreamGap(const StreamGap& gap, const std::wstring& objectName) {
  std::lock_guard lock(mLock);
  TakeStreamGapLocked(mFeed, mWindow, gap, objectName,
                      [this](uint64_t trigger) { ProcessTriggerLocked(trigger); });
}

void DisplayPlotPeth::ProcessTriggerLocked(uint64_t trigger) {
  // With clearing on, each trigger's window replaces the histogram instead of adding to it.
  if (mClearPlotBeforeTrigger) mHistData.ClearBins();
  ForEachLiveWindowRecord(mFeed.Ring(), mWindow, trigger, [&](const void*, uint64_t timestamp) {
    // The offset is signed and relative to the trigger, so spikes before T come out negative.
    const auto offset = static_cast<int64_t>(timestamp - trigger);
    // Offsets inside the artifact window are not binned.
    if (!mWindow.IsArtifact(offset)) mHistData.AddValue(offset);
  });
}

// ---- Settings (UI thread) ---------------------------------------------------------------------

void DisplayPlotPeth::OnWindowChangedLocked() { mFeed.SetWindow(mWindow); }

int DisplayPlotPeth::SetTriggerSource(std::wstring source) {
  return SetStrevaTriggerSource(source);
}

int DisplayPlotPeth::SetClearPlotBeforeTrigger(bool clear) {
  std::lock_guard lock(mLock);
  mClearPlotBeforeTrigger = clear;
  return 0;
}

int DisplayPlotPeth::GetClearPlotBeforeTrigger(bool& clear) {
  std::lock_guard lock(mLock);
  clear = mClearPlotBeforeTrigger;
  return 0;
}

int DisplayPlotPeth::ClearData() {
  std::lock_guard lock(mLock);
  mHistData.ClearBins();
  // Queued triggers are dropped, but the ring keeps its spikes.
  mFeed.ClearQueue();
  return 0;
}

std::size_t DisplayPlotPeth::GetQueuedTriggerCount() const {
  std::lock_guard lock(mLock);
  return mFeed.QueuedCount();
}

int DisplayPlotPeth::ReDraw() {
  LiveTriggerFeed::Report report;
  {
    std::lock_guard lock(mLock);
    SetPropertyLocked(kLastTimestamp1Property,
                      Korvantis::Text::FormatInt(static_cast<int64_t>(mFeed.LastDataTimestamp())));
    DrawHistogramLocked();
    // The report is taken under the lock but logged after it, so logging never holds mLock against
    // the streaming threads.
    report = mFeed.TakeReport();
  }
  mDropReport.Report(mLog, report, mClassName, GetPlotName());
  return 0;
}
