#pragma once
// The triggers of a live plot that wait for their window to fill: trigger times in arrival
// order, released once the plot's data has passed the window's end.
//
// Release rule: whenever the data moves on (a data record, or news that the data has passed
// a time) every queued trigger that is due (T + post earlier than the time the data has
// passed) is released, in queue order; a trigger that is due already when it is queued is
// released then, without waiting for another record (which may never come: the last event of
// a replay). Releasing only the first due trigger per record would let the queue grow without
// bound whenever triggers outpace the data, and the late windows would then be binned against
// ring chunks already refilled.
//
// Dropped, and counted by their reason (TriggerLoss): a due trigger whose window the ring no
// longer holds whole (its records were let go, or never reached the plot: a gap of the
// stream), the oldest trigger when the queue is full (a trigger far ahead of the data never
// becomes due), every waiting trigger when the owner lets them all go (DropAll) or whose window
// is known to be lost (DropIf), and a trigger the owner drops before it is queued
// (CountDropped: its window is lost already).
//
// Threads: none of its own; the owning plot calls every operation under its lock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "plots/TriggerWindow.h"

/// Why a trigger was dropped instead of processed.
enum class TriggerLoss {
  None,       ///< whole: the trigger is processed
  NotKept,    ///< the ring let go of records of its window: the trigger came too late after them
  QueueFull,  ///< the queue was full and let go of its oldest trigger
  /// It waited when the streams started again on a new clock.
  NewClock,
  /// Its window began before the first record received since the data source was set...
  BeforeSourceSet,
  BeforeConnection,  ///< ... since the connection was made
  BeforeNewClock,    ///< ... since the new clock began
  FellBehind,        ///< records that never reached the plot: the program fell behind the server
  ConnectionLost,    ///< records missed while the connection to the server was lost or made again
};
inline constexpr std::size_t kTriggerLossCount =
    static_cast<std::size_t>(TriggerLoss::ConnectionLost) + 1;

/// Dropped triggers, by reason.
struct DroppedTriggers {
  std::array<uint64_t, kTriggerLossCount> counts{};

  void Add(TriggerLoss loss, uint64_t count = 1) {
    if (loss != TriggerLoss::None) counts[static_cast<std::size_t>(loss)] += count;
  }
  uint64_t Count(TriggerLoss loss) const { return counts[static_cast<std::size_t>(loss)]; }
  uint64_t Total() const;
};

class TriggerQueue {
 public:
  static constexpr std::size_t kMaxQueued = 100000;

  /// Appends a trigger; a full queue first drops its oldest (TriggerLoss::QueueFull).
  void Push(uint64_t trigger);

  /// Takes every trigger due at `lastData` out of the queue, in queue order, and hands it to
  /// `process(T)`, or drops it (counted by the reason) when `lossOf(T)` says its window is
  /// not whole. Returns the number processed.
  template <typename LossOf, typename Process>
  int ReleaseDueIf(const TriggerWindow& window, uint64_t lastData, LossOf&& lossOf,
                   Process&& process);
  /// The same for a ring that holds every record later than `keptSince`: a window starting
  /// before it is dropped.
  template <typename Process>
  int ReleaseDue(const TriggerWindow& window, uint64_t lastData, uint64_t keptSince,
                 Process&& process) {
    return ReleaseDueIf(
        window, lastData,
        [&](uint64_t trigger) {
          return window.Start(trigger) >= keptSince ? TriggerLoss::None : TriggerLoss::NotKept;
        },
        process);
  }

  /// Forgets every trigger (a change of settings: nothing is lost that the user kept).
  void Clear();
  /// Counts one trigger dropped as `loss` that was never queued.
  void CountDropped(TriggerLoss loss) { mDropped.Add(loss); }
  /// Drops every trigger, counted as `loss`.
  void DropAll(TriggerLoss loss);
  /// Drops, counted as `loss`, every waiting trigger for which `isLost(T)` is true.
  template <typename IsLost>
  void DropIf(TriggerLoss loss, IsLost&& isLost);
  std::size_t Size() const { return mQueue.size(); }
  bool Empty() const { return mQueue.empty(); }
  /// The triggers dropped since the last call; the counts start again from 0.
  DroppedTriggers TakeDropped();

 private:
  void RecomputeEarliest();

  std::deque<uint64_t> mQueue;
  /// While every trigger came no earlier than the one before, the due ones are a prefix.
  bool mInOrder = true;
  /// The earliest queued trigger (meaningless while the queue is empty): nothing is due
  /// before it is, which spares a look through the queue on most records.
  uint64_t mEarliest = 0;
  DroppedTriggers mDropped;
};

template <typename LossOf, typename Process>
int TriggerQueue::ReleaseDueIf(const TriggerWindow& window, uint64_t lastData, LossOf&& lossOf,
                               Process&& process) {
  if (mQueue.empty() || !window.IsDue(mEarliest, lastData)) return 0;
  int processed = 0;
  auto releaseOne = [&](uint64_t trigger) {
    if (const TriggerLoss loss = lossOf(trigger); loss != TriggerLoss::None) {
      mDropped.Add(loss);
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

template <typename IsLost>
void TriggerQueue::DropIf(TriggerLoss loss, IsLost&& isLost) {
  const std::size_t before = mQueue.size();
  std::erase_if(mQueue, isLost);
  mDropped.Add(loss, before - mQueue.size());
  RecomputeEarliest();
}
