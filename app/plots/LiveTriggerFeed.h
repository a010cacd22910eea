#pragma once
// What a live triggered plot (peri-event and cross-correlation histograms, raster,
// continuous-channel average, overlay, spectrum) keeps between record batches: the recent
// records of each data source in a ring buffer (one source, or two for the cross-correlation),
// the triggers waiting for their windows to fill, and the time of each source's last kept
// record. A trigger is due once every source has delivered a kept record past T + post. A data
// record first releases the triggers it makes due (TriggerQueue's rule) and is then stored: it
// lies past every due window, and storing it first could recycle a ring chunk those windows
// still need.
//
// A due trigger is processed only while the rings still hold its whole window; otherwise it is
// dropped and counted. Whole: every record later than T - pre (WindowRecords::InWindow, the
// spike kinds), and with WindowRecords::WithRecordBefore (the continuously sampled kinds) also
// the last record stamped at or before T - pre, whose samples reach into the window.
//
// Clock restarts: record times of one source, or trigger times, that go back by more than
// kClockRestartJump mean the acquisition's clock started again (a server restarted, a replay
// begun anew). The feed then starts afresh (Restart): the old times would otherwise keep every
// new window "no longer kept" and every new trigger waiting. The owner restarts it after a
// reconnection as well.
//
// Threads: no lock of its own; the owning plot calls every operation under its lock.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "models/RecordRingBuffer.h"
#include "plots/TriggerQueue.h"
#include "plots/TriggerWindow.h"

class LogFile;

class LiveTriggerFeed {
 public:
  /// The data sources a feed takes records of.
  enum class Sources { One, Two };
  /// The records a trigger's window needs (see the class comment).
  enum class WindowRecords { InWindow, WithRecordBefore };
  /// Microseconds a record or trigger time may lie before the one before it without meaning a
  /// clock restart (records of one source come in time order; events of two objects interleave
  /// by a batch or so).
  static constexpr uint64_t kClockRestartJump = 1000000;

  /// Each ring holds records of `recordSize` bytes with the timestamp at byte 0 and keeps
  /// three of `window`'s spans; `log` (not owned) hears of its failures.
  LiveTriggerFeed(LogFile* log, int recordSize, const TriggerWindow& window,
                  Sources sources = Sources::One,
                  WindowRecords windowRecords = WindowRecords::InWindow);

  /// Queues a trigger, unless the plot lacks a data source (nothing would release it). A
  /// trigger time that goes back restarts the feed first.
  void QueueTrigger(uint64_t trigger, bool hasDataSources);
  /// A record of a data source stamped `timestamp` (its bytes at `record`), kept by data
  /// source 1 when `keep` and by data source 2 (of a two-source feed) when `keep2`: every
  /// trigger due at the earliest of the sources' last kept times, this record's time counted
  /// for the sources that keep it, goes to `process(T)`; then the record is stored in the
  /// rings that keep it (a record no source keeps releases with the last kept times). A kept
  /// record whose time goes back restarts the feed first.
  template <typename Process>
  void AddData(const void* record, uint64_t timestamp, bool keep, const TriggerWindow& window,
               Process&& process, bool keep2 = false);

  /// After the window changed: the rings keep three of its spans.
  void SetWindow(const TriggerWindow& window);
  /// Forgets the waiting triggers (a change of settings).
  void ClearQueue() { mQueue.Clear(); }
  /// Forgets the stored records and the last data time of data source `source` (1 or 2),
  /// after a change of that source.
  void ClearRing(int source = 1);
  /// Starts afresh: the stored records and last times are forgotten and the waiting triggers
  /// dropped (counted).
  void Restart();

  /// The ring of data source `source` (1 or 2).
  const RecordRingBuffer& Ring(int source = 1) const { return source == 2 ? mRing2 : mRing; }
  uint64_t LastDataTimestamp(int source = 1) const {
    return source == 2 ? mLastDataTimestamp2 : mLastDataTimestamp;
  }
  std::size_t QueuedCount() const { return mQueue.Size(); }
  /// The triggers dropped since the last call.
  uint64_t TakeDroppedCount() { return mQueue.TakeDroppedCount(); }
  /// The clock restarts seen since the last call.
  uint64_t TakeClockRestartCount();

 private:
  /// Whether `later` lies more than kClockRestartJump before `earlier`.
  static bool WentBack(uint64_t earlier, uint64_t later) {
    return earlier > later && earlier - later > kClockRestartJump;
  }
  void RestartAfterClockJump();
  /// Whether `ring` still holds the whole window of trigger T.
  bool HoldsWindow(const RecordRingBuffer& ring, const TriggerWindow& window, uint64_t trigger);

  const bool mTwoSources;
  const WindowRecords mWindowRecords;
  RecordRingBuffer mRing;
  RecordRingBuffer mRing2;  ///< empty for a one-source feed
  TriggerQueue mQueue;
  uint64_t mLastDataTimestamp = 0;
  uint64_t mLastDataTimestamp2 = 0;
  uint64_t mLastTrigger = 0;  ///< 0: none since the last restart
  uint64_t mClockRestarts = 0;
  std::vector<std::byte> mScratch;  ///< one record, for HoldsWindow
};

template <typename Process>
void LiveTriggerFeed::AddData(const void* record, uint64_t timestamp, bool keep,
                              const TriggerWindow& window, Process&& process, bool keep2) {
  if ((keep && WentBack(mLastDataTimestamp, timestamp)) ||
      (mTwoSources && keep2 && WentBack(mLastDataTimestamp2, timestamp))) {
    RestartAfterClockJump();
  }
  uint64_t lastData = keep ? timestamp : mLastDataTimestamp;
  if (mTwoSources) {
    // Due once T + post lies before both (signed comparisons, as the queue makes them).
    const uint64_t lastData2 = keep2 ? timestamp : mLastDataTimestamp2;
    if (static_cast<int64_t>(lastData2) < static_cast<int64_t>(lastData)) lastData = lastData2;
  }
  mQueue.ReleaseDueIf(
      window, lastData,
      [&](uint64_t trigger) {
        return HoldsWindow(mRing, window, trigger) &&
               (!mTwoSources || HoldsWindow(mRing2, window, trigger));
      },
      process);
  if (keep) {
    mLastDataTimestamp = timestamp;
    mRing.AddRecord(record);
  }
  if (mTwoSources && keep2) {
    mLastDataTimestamp2 = timestamp;
    mRing2.AddRecord(record);
  }
}
