#pragma once
// The triggers of a live plot that wait for their window to fill: trigger times in arrival
// order, released once the plot's data has passed the window's end.
//
// Release rule: on each data record every queued trigger that is due (T + post earlier than
// the last data time) is released, in queue order. Releasing only the first due trigger per
// record would let the queue grow without bound whenever triggers outpace the data, and the
// late windows would then be binned against ring chunks already refilled.
//
// Dropped, and counted: a due trigger whose window the ring no longer holds whole (its records
// may be gone), the oldest trigger when the queue is full (a trigger far ahead of the data
// never becomes due), and every waiting trigger when the owner lets them all go (DropAll).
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
  /// `process(T)`, or drops it when `isKept(T)` says its window is no longer held whole.
  /// Returns the number processed.
  template <typename IsKept, typename Process>
  int ReleaseDueIf(const TriggerWindow& window, uint64_t lastData, IsKept&& isKept,
                   Process&& process);
  /// The same for a ring that holds every record later than `keptSince`: a window starting
  /// before it is dropped.
  template <typename Process>
  int ReleaseDue(const TriggerWindow& window, uint64_t lastData, uint64_t keptSince,
                 Process&& process) {
    return ReleaseDueIf(
        window, lastData, [&](uint64_t trigger) { return window.Start(trigger) >= keptSince; },
        process);
  }

  /// Forgets every trigger (a change of settings: nothing is lost that the user kept).
  void Clear();
  /// Drops every trigger, counted.
  void DropAll();
  std::size_t Size() const { return mQueue.size(); }
  bool Empty() const { return mQueue.empty(); }
  /// The triggers dropped since the last call; the count starts again from 0.
  uint64_t TakeDroppedCount();

 private:
  void RecomputeEarliest();

  std::deque<uint64_t> mQueue;
  /// While every trigger came no earlier than the one before, the due ones are a prefix.
  bool mInOrder = true;
  /// The earliest queued trigger (meaningless while the queue is empty): nothing is due
  /// before it is, which spares a look through the queue on most records.
  uint64_t mEarliest = 0;
  uint64_t mDropped = 0;
};

template <typename IsKept, typename Process>
int TriggerQueue::ReleaseDueIf(const TriggerWindow& window, uint64_t lastData, IsKept&& isKept,
                               Process&& process) {
  if (mQueue.empty() || !window.IsDue(mEarliest, lastData)) return 0;
  int processed = 0;
  auto releaseOne = [&](uint64_t trigger) {
    if (!isKept(trigger)) {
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
