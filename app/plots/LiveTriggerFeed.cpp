#include "plots/LiveTriggerFeed.h"

LiveTriggerFeed::LiveTriggerFeed(LogFile* log, int recordSize, const TriggerWindow& window,
                                 Sources sources)
    : mTwoSources(sources == Sources::Two), mRing(log), mRing2(log) {
  mRing.Initialize(recordSize, 0);
  if (mTwoSources) mRing2.Initialize(recordSize, 0);
  SetWindow(window);
}

void LiveTriggerFeed::QueueTrigger(uint64_t trigger, bool hasDataSources) {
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
