#include "plots/TriggerQueue.h"

#include <algorithm>

void TriggerQueue::Push(uint64_t trigger) {
  if (mQueue.size() >= kMaxQueued) {
    mQueue.pop_front();
    ++mDropped;
    RecomputeEarliest();
  }
  if (mQueue.empty()) {
    mInOrder = true;
    mEarliest = trigger;
  } else {
    if (trigger < mQueue.back()) mInOrder = false;
    mEarliest = std::min(mEarliest, trigger);
  }
  mQueue.push_back(trigger);
}

void TriggerQueue::Clear() {
  mQueue.clear();
  mInOrder = true;
}

void TriggerQueue::DropAll() {
  mDropped += mQueue.size();
  Clear();
}

uint64_t TriggerQueue::TakeDroppedCount() {
  const uint64_t dropped = mDropped;
  mDropped = 0;
  return dropped;
}

void TriggerQueue::RecomputeEarliest() {
  if (mQueue.empty()) {
    mInOrder = true;
    return;
  }
  mEarliest = mInOrder ? mQueue.front() : *std::min_element(mQueue.begin(), mQueue.end());
}
