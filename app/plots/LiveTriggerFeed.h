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
// Gaps: the stretches of a data source whose records did not reach the plot (StreamGap: the
// program fell behind the server, or the connection was lost) are kept while a window could
// still reach them; a window that overlaps one is not whole, whether its trigger waits already
// (dropped at once) or comes later. Gaps of the trigger source are counted for the report:
// triggers may be missing there.
//
// Clock restarts: record times of one source, or trigger times, that go back by more than
// kClockRestartJump mean the acquisition's clock started again (a server restarted, a replay
// begun anew). The feed then starts afresh (Restart): the old times would otherwise keep every
// new window "no longer kept" and every new trigger waiting; the gaps of the old clock go too.
// The owner restarts it after a reconnection as well (the gaps told then stay). After a
// restart a ring holds nothing before the first record kept since: a window that reaches back
// before it is not whole.
//
// Threads: no lock of its own; the owning plot calls every operation under its lock.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "models/RecordRingBuffer.h"
#include "platform/StreamGap.h"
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
  /// clock restart (records of one source come in time order; events given without their
  /// object's name may interleave two objects by a batch or so).
  static constexpr uint64_t kClockRestartJump = 1000000;
  /// The most gaps kept of one source; past it the two oldest become one (a window that only
  /// lies between them is then taken for broken too).
  static constexpr std::size_t kMaxGaps = 256;

  /// Gaps of the trigger source since the last report: triggers may be missing there.
  struct TriggerGaps {
    uint64_t count = 0;
    uint64_t first = 0;  ///< the earliest time of any of them
    uint64_t last = 0;   ///< the latest
    uint64_t droppedRecords = 0;
    bool fellBehind = false;
    bool connectionLost = false;

    void Add(const StreamGap& gap);
    /// Joins `more` in.
    void Add(const TriggerGaps& more);
  };
  /// What the feed has to tell since the last report.
  struct Report {
    DroppedTriggers dropped;
    uint64_t clockRestarts = 0;
    TriggerGaps triggerGaps;
  };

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

  /// A gap of data source `source` (1 or 2): the triggers waiting whose windows overlap it
  /// are dropped, and later windows that overlap it will be.
  void AddDataGap(int source, const StreamGap& gap, const TriggerWindow& window);
  /// A gap of the trigger source, counted for the report.
  void AddTriggerGap(const StreamGap& gap);

  /// After the window changed: the rings keep three of its spans.
  void SetWindow(const TriggerWindow& window);
  /// Forgets the waiting triggers (a change of settings).
  void ClearQueue() { mQueue.Clear(); }
  /// Forgets the stored records, the gaps and the last data time of data source `source` (1
  /// or 2), after a change of that source.
  void ClearRing(int source = 1);
  /// Starts afresh: the stored records and last times are forgotten and the waiting triggers
  /// dropped (counted); the gaps stay. Windows that reach back before the next record kept
  /// are not whole.
  void Restart();

  /// The ring of data source `source` (1 or 2).
  const RecordRingBuffer& Ring(int source = 1) const { return source == 2 ? mRing2 : mRing; }
  uint64_t LastDataTimestamp(int source = 1) const {
    return source == 2 ? mLastDataTimestamp2 : mLastDataTimestamp;
  }
  std::size_t QueuedCount() const { return mQueue.Size(); }
  /// The triggers dropped, the clock restarts and the trigger-source gaps since the last call.
  Report TakeReport();

 private:
  /// Whether `later` lies more than kClockRestartJump before `earlier`.
  static bool WentBack(uint64_t earlier, uint64_t later) {
    return earlier > later && earlier - later > kClockRestartJump;
  }
  /// Restart, after the times went back to `now`: the gaps of the old clock (later than
  /// `now`) go too.
  void RestartAfterClockJump(uint64_t now);
  /// Whether the ring of `source` still holds the whole window of trigger T, and why not.
  TriggerLoss LossOf(int source, const TriggerWindow& window, uint64_t trigger);
  /// The earliest record time trigger T's window needs of a ring that holds it: after T - pre
  /// (from time 0 when T <= pre); with WithRecordBefore, the time of the last record stamped
  /// at or before T - pre (0 when the ring has none).
  uint64_t NeededFrom(const RecordRingBuffer& ring, const TriggerWindow& window, uint64_t trigger);
  std::vector<StreamGap>& Gaps(int source) { return source == 2 ? mGaps2 : mGaps; }
  const std::vector<StreamGap>& Gaps(int source) const { return source == 2 ? mGaps2 : mGaps; }
  /// Lets go of the gaps no window can reach any more: older than the records the ring let go.
  void PruneGaps(int source);

  const bool mTwoSources;
  const WindowRecords mWindowRecords;
  RecordRingBuffer mRing;
  RecordRingBuffer mRing2;  ///< empty for a one-source feed
  TriggerQueue mQueue;
  uint64_t mLastDataTimestamp = 0;
  uint64_t mLastDataTimestamp2 = 0;
  uint64_t mLastTrigger = 0;  ///< 0: none since the last restart
  uint64_t mClockRestarts = 0;
  std::vector<StreamGap> mGaps;   ///< of data source 1, in time order
  std::vector<StreamGap> mGaps2;  ///< of data source 2
  /// Since the last restart each ring holds the records from this time on (0: every record it
  /// was given); set by the first record kept after the restart.
  uint64_t mHeldFrom = 0;
  uint64_t mHeldFrom2 = 0;
  bool mRestarted = false;  ///< the first record after a restart is still to come (source 1)
  bool mRestarted2 = false;
  TriggerGaps mTriggerGaps;
  std::vector<std::byte> mScratch;  ///< one record, for LossOf
};

template <typename Process>
void LiveTriggerFeed::AddData(const void* record, uint64_t timestamp, bool keep,
                              const TriggerWindow& window, Process&& process, bool keep2) {
  if ((keep && WentBack(mLastDataTimestamp, timestamp)) ||
      (mTwoSources && keep2 && WentBack(mLastDataTimestamp2, timestamp))) {
    RestartAfterClockJump(timestamp);
  }
  // The record is kept below; windows before it were let go by the restart.
  if (keep && mRestarted) {
    mHeldFrom = timestamp;
    mRestarted = false;
  }
  if (mTwoSources && keep2 && mRestarted2) {
    mHeldFrom2 = timestamp;
    mRestarted2 = false;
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
        const TriggerLoss loss = LossOf(1, window, trigger);
        return loss != TriggerLoss::None || !mTwoSources ? loss : LossOf(2, window, trigger);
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
