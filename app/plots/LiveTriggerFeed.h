#pragma once
// What a live triggered plot (peri-event and cross-correlation histograms, raster,
// continuous-channel average, overlay, spectrum) keeps between record batches: the recent
// records of each data source in a ring buffer (one source, or two for the cross-correlation),
// the triggers waiting for their windows to fill, and the time of each source's last kept
// record. A trigger is due once every source has passed T + post: it delivered a kept record
// later than that, or told a gap beginning later (see Gaps). A data record first releases the
// triggers it makes due (TriggerQueue's rule) and is then stored: it lies past every due
// window, and storing it first could recycle a ring chunk those windows still need. A trigger
// that is due already when it comes (the data of its window arrived first: the last slice of a
// replay, streams batched apart) is processed at once, not left waiting for a record that may
// never come.
//
// A due trigger is processed only while the rings still hold its whole window; otherwise it is
// dropped and counted by its reason (TriggerLoss). Whole: every record later than T - pre
// (WindowRecords::InWindow, the spike kinds), and with WindowRecords::WithRecordBefore (the
// continuously sampled kinds) also the records stamped at the latest time before T - pre,
// whose samples may reach into the window (those ForEachLiveWindowRecordWithRecordBefore
// takes). The rings keep three windows, and at least a window and kLateTriggerTime: a trigger
// that comes up to a second after the data of its window (streams batched apart) still finds
// it.
//
// Stretches: everything kept of a data source belongs to one unbroken stretch of its stream,
// which began with the first record received since the source last started afresh
// (StartAfresh): its data source was set, a connection was made, or a new clock began. A
// window reaching back before that first record is not whole, nor a window of the spike kinds
// that takes records of its time: records stamped alike may have come before it (a plot made
// between two batches). A new clock is the server's to tell (another run), and the streaming
// client tells it once for every stream, letting go of what still comes of the old run: every
// source and the trigger stretch then start afresh (StartAllAfresh), and the triggers waiting
// are dropped. The feed takes record and trigger times as they come: a record out of order
// (behind its source's last) is stored as it came, so a window around it may miss records
// stamped before one that came earlier.
//
// Gaps: the stretches of a data source whose records did not reach the plot (StreamGap: the
// program fell behind the server, or the connection was lost) are kept while a window could
// still reach them; a window that overlaps one is not whole, whether its trigger waits already
// (dropped at once), comes later (dropped when it comes) or is due. A gap is also news that its
// stream moved on: records of one stream come in time order and the gap is told in order with
// them, so every record stamped before its first time has been delivered (or was in a gap told
// before); a trigger whose window ends before it lacks no record of that source, and is due
// for it as if a record had come at the gap's first time. So a stream that delivers nothing
// but gaps (starved under overload) holds no trigger back: each is dropped or processed as its
// gaps come. Gaps of the trigger source are counted for the report: triggers may be missing
// there. A fresh start forgets a source's gaps.
//
// Threads: no lock of its own; the owning plot calls every operation under its lock.

#include <algorithm>
#include <array>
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
  /// Why a source's stretch began afresh.
  enum class FreshStart { SourceSet, Connection, NewClock };
  /// What one record is to a data source: not its (None), its but not kept (Seen: a cell not
  /// selected; it still belongs to the source's stretch), or kept `copies` times (Kept: once
  /// for every entry of the cell list that selects it, so a cell listed twice is kept twice;
  /// Kept(0) is Seen).
  struct Take {
    bool seen = false;
    int copies = 0;

    static constexpr Take None() { return {}; }
    static constexpr Take Seen() { return {true, 0}; }
    static constexpr Take Kept(int copies = 1) { return {true, copies}; }
    bool IsKept() const { return copies > 0; }
  };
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
    TriggerGaps triggerGaps;
  };

  /// Each ring holds records of `recordSize` bytes with the timestamp at byte 0 and keeps
  /// what `window` asks (TriggerWindow::KeepTime); `log` (not owned) hears of its failures.
  LiveTriggerFeed(LogFile* log, int recordSize, const TriggerWindow& window,
                  Sources sources = Sources::One,
                  WindowRecords windowRecords = WindowRecords::InWindow);

  /// A trigger of the trigger source at `trigger`: queued, unless the plot lacks a data source
  /// (nothing would release it). A trigger whose window a gap of a data source already
  /// reaches is dropped at once with the gap's reason; one that is due already goes to
  /// `process(T)` at once, or is dropped when its window is not whole.
  template <typename Process>
  void QueueTrigger(uint64_t trigger, bool hasDataSources, const TriggerWindow& window,
                    Process&& process);
  /// A record of a data source stamped `timestamp` (its bytes at `record`), taken by data
  /// source 1 as `source1` and (of a two-source feed) by data source 2 as `source2`: every
  /// trigger due at the earliest of the sources' last kept times, this record's time counted
  /// for the sources that keep it, goes to `process(T)`; then the record is stored in the
  /// rings that keep it, as many times as each keeps it (a record no source keeps releases
  /// with the last kept times).
  template <typename Process>
  void AddData(const void* record, uint64_t timestamp, const TriggerWindow& window,
               Process&& process, Take source1, Take source2 = Take::None());

  /// A gap of data source `source` (1 or 2): the triggers waiting whose windows overlap it
  /// are dropped, and later windows that overlap it will be; the triggers it makes due (their
  /// windows end before its first time) go to `process(T)`.
  template <typename Process>
  void AddDataGap(int source, const StreamGap& gap, const TriggerWindow& window, Process&& process);
  /// A gap of the trigger source, counted for the report.
  void AddTriggerGap(const StreamGap& gap);

  /// After the window changed: the rings keep what it asks.
  void SetWindow(const TriggerWindow& window);
  /// Forgets the waiting triggers (a change of settings: nothing is lost that the user kept).
  void ClearQueue() { mQueue.Clear(); }
  /// Starts data source `source` (1 or 2) afresh for `why`: its stored records, gaps and last
  /// time are forgotten, and windows reaching back before its next record are not whole.
  void StartAfresh(int source, FreshStart why);
  /// Starts every source afresh for `why` (a connection, a new clock); the waiting triggers
  /// are dropped and counted.
  void StartAllAfresh(FreshStart why);

  /// The ring of data source `source` (1 or 2).
  const RecordRingBuffer& Ring(int source = 1) const { return SourceAt(source).ring; }
  uint64_t LastDataTimestamp(int source = 1) const { return SourceAt(source).last; }
  std::size_t QueuedCount() const { return mQueue.Size(); }
  /// The triggers dropped and the trigger-source gaps since the last call.
  Report TakeReport();

 private:
  /// One data source's stretch.
  struct Source {
    explicit Source(LogFile* log) : ring(log) {}
    RecordRingBuffer ring;
    uint64_t last = 0;            ///< of the last kept record; 0: none since the start
    std::vector<StreamGap> gaps;  ///< in time order
    /// The first time of the latest gap: every record stamped before it was delivered (0:
    /// no gap since the start).
    uint64_t passedByGap = 0;
    bool received = false;       ///< a record of the source came since the start
    uint64_t firstReceived = 0;  ///< its time
    FreshStart startedBy = FreshStart::SourceSet;
  };

  Source& SourceAt(int source) { return source == 2 ? mSources[1] : mSources[0]; }
  const Source& SourceAt(int source) const { return source == 2 ? mSources[1] : mSources[0]; }
  int SourceCount() const { return mTwoSources ? 2 : 1; }
  /// The time data source i (0-based) has passed: a trigger whose window ends before it is
  /// due for it.
  uint64_t PassedOf(int i) const { return std::max(mSources[i].last, mSources[i].passedByGap); }
  /// The time every data source has passed (signed comparisons, as the queue makes them).
  uint64_t Passed() const {
    uint64_t passed = PassedOf(0);
    if (mTwoSources && static_cast<int64_t>(PassedOf(1)) < static_cast<int64_t>(passed)) {
      passed = PassedOf(1);
    }
    return passed;
  }
  /// The first record of a source since its start: the stretch begins at `timestamp`.
  static void NoteReceived(Source& source, uint64_t timestamp);
  /// Whether the ring of `source` still holds the whole window of trigger T, and why not.
  TriggerLoss LossOf(int source, const TriggerWindow& window, uint64_t trigger);
  /// The loss of trigger T over every data source.
  TriggerLoss LossOfAll(const TriggerWindow& window, uint64_t trigger) {
    const TriggerLoss loss = LossOf(1, window, trigger);
    return loss != TriggerLoss::None || !mTwoSources ? loss : LossOf(2, window, trigger);
  }
  /// The reason of the first gap of a data source that trigger T's window overlaps (of the
  /// continuously sampled kinds only the window itself: the record before it is looked at
  /// when the trigger is due); TriggerLoss::None when none does.
  TriggerLoss GapLossOf(const TriggerWindow& window, uint64_t trigger) const;
  /// Whether `gap` takes records of trigger T's window (as GapLossOf).
  bool GapReaches(const StreamGap& gap, const TriggerWindow& window, uint64_t trigger) const;
  /// Every trigger due at `passed` goes to `process(T)`, or is dropped when not whole.
  template <typename Process>
  void ReleaseDue(const TriggerWindow& window, uint64_t passed, Process&& process) {
    mQueue.ReleaseDueIf(
        window, passed, [&](uint64_t trigger) { return LossOfAll(window, trigger); }, process);
  }
  /// The earliest record time trigger T's window needs of a ring that holds it: after T - pre
  /// (from time 0 when T < pre; of a window that is not empty, TriggerWindow::IsLiveEmpty,
  /// which needs none); with WithRecordBefore, the latest time of a record stamped
  /// before T - pre (0 when the ring has none, or the window starts at time 0).
  uint64_t NeededFrom(const RecordRingBuffer& ring, const TriggerWindow& window, uint64_t trigger);
  /// Keeps a gap of data source `source` (1 or 2) and drops the waiting triggers it reaches.
  void KeepDataGap(int source, const StreamGap& gap, const TriggerWindow& window);
  /// Lets go of the gaps no window can reach any more: older than the records the ring let go.
  static void PruneGaps(Source& source);

  const bool mTwoSources;
  const WindowRecords mWindowRecords;
  std::array<Source, 2> mSources;  ///< the second is unused by a one-source feed
  TriggerQueue mQueue;
  TriggerGaps mTriggerGaps;
  std::vector<std::byte> mScratch;  ///< one record, for LossOf
};

template <typename Process>
void LiveTriggerFeed::QueueTrigger(uint64_t trigger, bool hasDataSources,
                                   const TriggerWindow& window, Process&& process) {
  if (!hasDataSources) return;
  if (const TriggerLoss loss = GapLossOf(window, trigger); loss != TriggerLoss::None) {
    mQueue.CountDropped(loss);
    return;
  }
  mQueue.Push(trigger);
  // Due already: no later record need come for it.
  ReleaseDue(window, Passed(), process);
}

template <typename Process>
void LiveTriggerFeed::AddData(const void* record, uint64_t timestamp, const TriggerWindow& window,
                              Process&& process, Take source1, Take source2) {
  if (!mTwoSources) source2 = Take::None();
  const Take takes[] = {source1, source2};
  if (!takes[0].seen && !takes[1].seen) return;
  for (int i = 0; i < SourceCount(); ++i) {
    if (takes[i].seen) NoteReceived(mSources[i], timestamp);
  }
  auto passedOf = [&](int i) {
    return takes[i].IsKept() ? std::max(timestamp, mSources[i].passedByGap) : PassedOf(i);
  };
  uint64_t passed = passedOf(0);
  if (mTwoSources && static_cast<int64_t>(passedOf(1)) < static_cast<int64_t>(passed)) {
    passed = passedOf(1);
  }
  ReleaseDue(window, passed, process);
  for (int i = 0; i < SourceCount(); ++i) {
    if (!takes[i].IsKept()) continue;
    mSources[i].last = timestamp;
    for (int n = 0; n < takes[i].copies; ++n) mSources[i].ring.AddRecord(record);
  }
}

template <typename Process>
void LiveTriggerFeed::AddDataGap(int source, const StreamGap& gap, const TriggerWindow& window,
                                 Process&& process) {
  if (source == 2 && !mTwoSources) return;
  KeepDataGap(source, gap, window);
  Source& s = SourceAt(source);
  s.passedByGap = std::max(s.passedByGap, gap.first);
  ReleaseDue(window, Passed(), process);
}
