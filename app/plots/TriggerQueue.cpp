/*
 * Counts dropped triggers by reason, and keeps the queue's mInOrder and mEarliest right on every
 * push and removal so that release can skip work.
 */
#include "plots/TriggerQueue.h"

#include <algorithm>

uint64_t DroppedTriggers::Total() const {
  uint64_t total = 0;
  for (uint64_t count : counts) total += count;
  return total;
}

void TriggerQueue::Push(uint64_t trigger) {
  // When the queue is full its front, the oldest arrival, is dropped first, so the size never
  // exceeds kMaxQueued. That trigger may have been the earliest, hence the recompute.
  if (mQueue.size() >= kMaxQueued) {
    mQueue.pop_front();
    mDropped.Add(TriggerLoss::QueueFull);
    RecomputeEarliest();
  }
  if (mQueue.empty()) {
    mInOrder = true;
    mEarliest = trigger;
  } else {
    // One trigger earlier than the last switches release to a full scan until the queue empties.
    if (trigger < mQueue.back()) mInOrder = false;
    mEarliest = std::min(mEarliest, trigger);
  }
  mQueue.push_back(trigger);
}

void TriggerQueue::Clear() {
  mQueue.clear();
  // mEarliest is left as it is: it means nothing while the queue is empty, and the next Push sets
  // it.
  mInOrder = true;
}

void TriggerQueue::DropAll(TriggerLoss loss) {
  mDropped.Add(loss, mQueue.size());
  Clear();
}

DroppedTriggers TriggerQueue::TakeDropped() {
  const DroppedTriggers dropped = mDropped;
  mDropped = {};
  return dropped;
}

void TriggerQueue::RecomputeEarliest() {
  if (mQueue.empty()) {
    mInOrder = true;
    return;
  }
  mEarliest = mInOrder ? mQueue.front() : *std::min_element(mQueue.begin(), mQueue.end());
}
