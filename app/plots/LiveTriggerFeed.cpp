#include "plots/LiveTriggerFeed.h"

#include <cstring>

LiveTriggerFeed::LiveTriggerFeed(LogFile* log, int recordSize, const TriggerWindow& window,
                                 Sources sources, WindowRecords windowRecords)
    : mTwoSources(sources == Sources::Two),
      mWindowRecords(windowRecords),
      mRing(log),
      mRing2(log),
      mScratch(static_cast<std::size_t>(recordSize)) {
  mRing.Initialize(recordSize, 0);
  if (mTwoSources) mRing2.Initialize(recordSize, 0);
  SetWindow(window);
}

void LiveTriggerFeed::QueueTrigger(uint64_t trigger, bool hasDataSources) {
  if (WentBack(mLastTrigger, trigger)) RestartAfterClockJump();
  mLastTrigger = trigger;
  if (hasDataSources) mQueue.Push(trigger);
}

void LiveTriggerFeed::SetWindow(const TriggerWindow& window) {
  mRing.SetKeepTime(window.KeepTime());
  if (mTwoSources) mRing2.SetKeepTime(window.KeepTime());
}

void LiveTriggerFeed::ClearRing(int source) {
  if (source == 2) {
    mRing2.ClearRingBuffer();
    mLastDataTimestamp2 = 0;
    return;
  }
  mRing.ClearRingBuffer();
  mLastDataTimestamp = 0;
}

void LiveTriggerFeed::Restart() {
  ClearRing(1);
  if (mTwoSources) ClearRing(2);
  mQueue.DropAll();
  mLastTrigger = 0;
}

void LiveTriggerFeed::RestartAfterClockJump() {
  Restart();
  ++mClockRestarts;
}

uint64_t LiveTriggerFeed::TakeClockRestartCount() {
  const uint64_t restarts = mClockRestarts;
  mClockRestarts = 0;
  return restarts;
}

bool LiveTriggerFeed::HoldsWindow(const RecordRingBuffer& ring, const TriggerWindow& window,
                                  uint64_t trigger) {
  // Every record later than the latest one let go is still held.
  const uint64_t recycled = OldestKeptTime(ring);
  if (recycled == 0) return true;
  const uint64_t start = window.Start(trigger);
  if (start < recycled) return false;
  if (mWindowRecords == WindowRecords::InWindow) return true;
  // The record reaching into the window from before it: the last one stamped at or before
  // the start, which must be later than every record let go.
  if (start == UINT64_MAX || ring.GetRecordBefore(start + 1, mScratch.data()) != 0) return false;
  uint64_t stamped = 0;
  std::memcpy(&stamped, mScratch.data() + ring.GetTimestampOffset(), sizeof stamped);
  return stamped > recycled;
}
