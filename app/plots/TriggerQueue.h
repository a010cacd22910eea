#pragma once
// The triggers of a live plot that wait for their window to fill: trigger times in arrival
// order, released once the plot's data has passed the window's end.
//
// Release rule: on each data record every queued trigger that is due (T + post earlier than
// the last data time) is released, in queue order. Releasing only the first due trigger per
// record would let the queue grow without bound whenever triggers outpace the data, and the
// late windows would then be binned against ring chunks already refilled.
//
// Dropped, and counted: a due trigger whose window starts before the oldest time the ring
// surely still holds (its records may be gone), and the oldest trigger when the queue is full
// (a trigger far ahead of the data, such as one from a server whose clock restarted, never
// becomes due).
//
// Threads: none of its own; the owning plot calls every operation under its lock.

#include <cstddef>
#include <cstdint>
#include <deque>

#include "plots/TriggerWindow.h"

class TriggerQueue {
 public:
  static constexpr std::size_t kMaxQueued = 100000;

  /// Appends a trigger; a full queue first drops its oldest.
  void Push(uint64_t trigger);

  /// Takes every trigger due at `lastData` out of the queue, in queue order, and hands it to
  /// `process(T)`, or drops it when its window starts before `keptSince`. Returns the number
  /// processed.
  template <typename Process>
  int ReleaseDue(const TriggerWindow& window, uint64_t lastData, uint64_t keptSince,
                 Process&& process);

  void Clear();
  std::size_t Size() const { return mQueue.size(); }
  bool Empty() const { return mQueue.empty(); }
  /// The triggers dropped since the last call; the count starts again from 0.
  uint64_t TakeDroppedCount();

 private:
  bool Release(const TriggerWindow& window, uint64_t trigger, uint64_t keptSince);
  void RecomputeEarliest();

  std::deque<uint64_t> mQueue;
  /// While every trigger came no earlier than the one before, the due ones are a prefix.
  bool mInOrder = true;
  /// The earliest queued trigger (meaningless while the queue is empty): nothing is due
  /// before it is, which spares a look through the queue on most records.
  uint64_t mEarliest = 0;
  uint64_t mDropped = 0;
};

template <typename Process>
int TriggerQueue::ReleaseDue(const TriggerWindow& window, uint64_t lastData, uint64_t keptSince,
                             Process&& process) {
  if (mQueue.empty() || !window.IsDue(mEarliest, lastData)) return 0;
  int processed = 0;
  auto releaseOne = [&](uint64_t trigger) {
    if (window.Start(trigger) < keptSince) {
      ++mDropped;
    } else {
      process(trigger);
      ++processed;
    }
  };
  if (mInOrder) {
    while (!mQueue.empty() && window.IsDue(mQueue.front(), lastData)) {
      const uint64_t trigger = mQueue.front();
      mQueue.pop_front();
      releaseOne(trigger);
    }
  } else {
    std::deque<uint64_t> waiting;
    for (uint64_t trigger : mQueue) {
      if (window.IsDue(trigger, lastData)) {
        releaseOne(trigger);
      } else {
        waiting.push_back(trigger);
      }
    }
    mQueue.swap(waiting);
  }
  RecomputeEarliest();
  return processed;
}
