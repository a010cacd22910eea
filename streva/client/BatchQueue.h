#pragma once
// The record batches received but not yet delivered, held between the receive thread (which
// only takes messages off the network) and the delivery thread (which runs the callbacks).
// Bounded in bytes: when the program falls behind, the oldest batches are dropped to make room
// for the newest, and counted per stream, so that memory stays bounded and what is shown stays
// recent.
//
// Bound: the waiting batches hold at most `maxBytesPerStream` bytes for each stream that has
// batches waiting or drops not yet taken, but always the newest batch (one batch larger than
// the bound is kept alone). Past it, streams lose their oldest batches until the queue is under
// the bound, each in turn by a fair share: the stream that lost the smallest share of the
// bytes it brought of late (the last few bounds' worth) loses next, so that under sustained
// overload every stream loses about the same share and keeps the same share of its record
// time, and none is starved while another is delivered whole. A light stream (one that brought,
// of late, less than an eighth of what the busiest stream brought: an event stream beside its
// data) is not among them while another stream can give, unless it holds more than its own
// bound. Then (in step, unless switched off) every stream loses its oldest batches that lie
// wholly in a stretch every other stream lost (each stream remembers its last few stretches
// lost, a stretch ending where one of its batches was delivered): the streams of one clock lose
// the same stretch of time (the events of a stretch whose spikes and samples went), and no
// stream loses time that another still delivers (a trigger stream keeps the triggers whose data
// arrived). Batches leave in arrival order.
//
// Gaps: whatever of a stream does not reach the consumer is told, in order with its records,
// as a StreamGap (the stretch of time whose records may be missing):
// - batches dropped for the bound: their first to last record times, told before anything
//   else leaves the queue (every batch of the stream delivered before them is older, every one
//   after newer); drops of one stream with nothing delivered between are one gap (so are the
//   batches let go at Clear or GiveBack, told if the stream is popped again before
//   StartConnection starts it afresh);
// - a batch that arrives after the stream was interrupted (MarkInterrupted: the connection was
//   lost; Clear: the waiting batches were let go) or whose batch number skips some: the stretch
//   from the stream's last record received before it to its first record, told just before
//   the batch itself. Only numbers that skip count as batches lost: a batch numbered 0 after
//   any number but the last before 0 is the sender numbering its opening afresh.
//
// Clocks: the streams of one connection share the server's clock, and only the server tells
// that it began again: a batch (or a greeting, ServerRun) of another run than the connection's
// (the server started again, or its clock went back). The new clock is told once for every
// stream, as a ClockStart that leaves after everything received before it (the old clock's
// batches and gaps) and before anything received after it; each batch of a run left behind
// that comes afterwards is let go, and so is a record held ahead of the old clock (below).
// Record times never tell a new clock, nor do batch numbers: a record behind its stream's
// latest is out of order and taken as it comes. The one judgement of times is the stray
// (StrayFilter): a lone record far ahead of every stream is left out, and a batch's last record
// that lies so far ahead is held until what follows tells (ReleaseHeld ends the wait).
// At most kMaxNotices new clocks wait: past them the newest waiting clock gives way to the one
// after it, what arrived on it let go (a server started again and again while the program is
// away).
// Every stream starts afresh at a new clock and at a new connection (StartConnection): nothing
// before it is compared with what comes after.
//
// Openings: each opening of a stream carries a generation (Open), and every batch is handed
// out with the generation of the opening it was received under, so that the consumer can let
// go of a batch received for a stream it has since closed and opened again. A new generation
// starts the stream afresh: nothing of the one before waits or is told. A batch whose sender
// says which opening it was sent to (Generation) is let go unless that is the stream's.
//
// `Batch` is anything with `const std::string& ObjectName() const`, `std::size_t Bytes() const`,
// `std::uint32_t Records() const`, `std::uint64_t TimestampAt(std::uint32_t) const` (of each
// record), `FirstTimestamp()` and `LastTimestamp()` (of its first and last records),
// `std::optional<std::uint16_t> Sequence() const` (the sender's batch number, if any),
// `std::uint64_t Run() const` (the sender's run, 0 when it tells none),
// `std::optional<std::uint64_t> Generation() const` (the opening the sender sent it to, if it
// says), `void Keep(std::uint32_t from, const std::vector<std::uint32_t>& without)` (keeps only
// its records from `from` on but those listed, ascending) and `std::unique_ptr<Batch>
// SplitLast()` (its last record as a batch of its own, with the same name, number, run and
// opening; it keeps the others; at least two records). The queue holds it by unique_ptr and
// never moves it.
//
// Threads: every operation may be called from any thread; one mutex guards the whole queue.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "StrevaClient.h"
#include "client/StrayFilter.h"

namespace KorStreva::Detail {

/// What one stream lost since the counts were last taken.
struct DroppedBatches {
  std::uint64_t batches = 0;  ///< dropped for the bound
  std::uint64_t records = 0;
  std::uint64_t bytes = 0;
  std::uint64_t skipped = 0;  ///< batch numbers skipped: batches lost before they arrived
  /// Waiting when the stream was closed (Forget, or a new opening), or taken out for delivery
  /// just as it was, and let go.
  std::uint64_t letGoBatches = 0;
  std::uint64_t letGoRecords = 0;
  /// Waiting (or held ahead of every stream) when the connection ended (Clear, GiveBack), and
  /// let go.
  std::uint64_t endedBatches = 0;
  std::uint64_t endedRecords = 0;
  /// Records of a run left behind, arriving after the new run began (or held ahead of the old
  /// clock when it began), and let go.
  std::uint64_t oldClockRecords = 0;
  /// Records left out as stray timestamps (StrayFilter).
  std::uint64_t strays = 0;

  bool Any() const {
    return batches > 0 || skipped > 0 || letGoBatches > 0 || endedBatches > 0 ||
           oldClockRecords > 0 || strays > 0;
  }
};

/// Whether the queue drops the batches of the other streams in the stretch one stream lost.
enum class InStepDrops { On, Off };

template <typename Batch>
class BatchQueue {
 public:
  /// What Pop hands out: a new clock of every stream (`clock`, nothing else set), a gap of
  /// `object`, its batch, or a batch with the gap before it.
  struct Delivery {
    std::string object;
    /// The opening of the stream the delivery belongs to (Open); 0 for a stream never opened.
    std::uint64_t generation = 0;
    std::optional<StreamGap> gap;  ///< told first
    std::unique_ptr<Batch> batch;  ///< null for a gap alone
    std::optional<ClockStart> clock;
  };

  explicit BatchQueue(std::size_t maxBytesPerStream, InStepDrops inStep = InStepDrops::On)
      : mMaxBytesPerStream(maxBytesPerStream), mInStep(inStep == InStepDrops::On) {}

  /// The batches of `objectName` received from now on belong to its opening `generation`. A
  /// generation other than the stream's own starts the stream afresh: its waiting batches and
  /// untold gaps are let go (not counted as dropped) and nothing before is told.
  void Open(std::string_view objectName, std::uint64_t generation) {
    std::lock_guard lock(mMutex);
    Stream& stream = StreamOf(objectName);
    stream.closed = false;
    if (stream.generation == generation) return;
    LetGoLocked(stream);
    stream.generation = generation;
  }

  /// A new connection to a server of `run` (0: one that tells none): every stream starts
  /// afresh (nothing received before is compared with what comes now), keeping its opening and
  /// its drop counts, and nothing of the last connection is told.
  void StartConnection(std::uint64_t run) {
    std::lock_guard lock(mMutex);
    for (auto& [name, stream] : mStreams) LetGoLocked(stream);
    mNotices.clear();
    mRun = run;
    mPastRuns.clear();
    mFilter.Restart();
  }

  /// The server greeted the client with its run (it answered again after a silence): another
  /// run than the connection's is a new clock, told at once.
  void ServerRun(std::uint64_t run) {
    {
      std::lock_guard lock(mMutex);
      if (run == 0 || run == mRun || IsPastRun(run)) return;
      BeginRunLocked(run);
    }
    mWake.notify_one();
  }

  /// Appends `batch` (with the gap before it, if its stream was interrupted or its batch
  /// number skips), then drops (and counts) batches while the queue holds more than its
  /// bound. Wakes a waiting Pop. A batch of a stream closed (Forget) and not opened again is
  /// let go at once, and so is one of a run left behind. Another run begins a new clock
  /// first; strays are left out, and a last record ahead of every stream is held from `now`
  /// (StrayFilter).
  void Push(std::unique_ptr<Batch> batch,
            std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) {
    {
      std::lock_guard lock(mMutex);
      Stream& stream = StreamOf(batch->ObjectName());
      if (stream.closed || (batch->Generation() && *batch->Generation() != stream.generation)) {
        // Taken off the network before the stream's close reached the receive thread, or sent
        // to another opening of it.
        CountLetGo(stream, batch->Records());
        return;
      }
      if (const std::uint64_t run = batch->Run(); run != 0 && run != mRun) {
        if (IsPastRun(run)) {
          stream.dropped.oldClockRecords += batch->Records();
          return;
        }
        if (mRun != 0) {
          BeginRunLocked(run);
        } else {
          mRun = run;  // the first run told on this connection
        }
      }
      FilterLocked(stream, std::move(batch), now);
    }
    mWake.notify_one();
  }

  /// Ends the wait of the records held ahead of every stream (StrayFilter) that waited past
  /// StrayFilter::kHoldLimit before `now`: appended when every stream paused meanwhile, left
  /// out as strays when the others ran on without reaching them. The receive thread calls it
  /// as it polls.
  void ReleaseHeld(std::chrono::steady_clock::time_point now) {
    bool released = false;
    {
      std::lock_guard lock(mMutex);
      if (mHeld == 0) return;
      for (auto& [name, stream] : mStreams) {
        if (stream.held && now - stream.heldSince >= StrayFilter::kHoldLimit) {
          released = EndWaitLocked(stream) || released;
        }
      }
    }
    if (released) mWake.notify_one();
  }

  /// Takes out what leaves next: a gap waiting to be told, else the batch that arrived first
  /// of all those waiting. Waits up to `timeout` for one (not at all once Interrupt was
  /// called); nothing when none came.
  std::optional<Delivery> Pop(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mMutex);
    if (timeout.count() > 0) {  // (a wait of no time still costs a timed sleep)
      mWake.wait_for(lock, timeout, [this] {
        return !mEntries.empty() || mGapsWaiting > 0 || !mNotices.empty() || mInterrupted;
      });
    }
    // What came before the next new clock leaves before it: its gaps, then its batches.
    const std::uint64_t before = mNotices.empty() ? UINT64_MAX : mNotices.front().clock;
    if (mGapsWaiting > 0) {
      for (auto& [name, stream] : mStreams) {
        if (stream.gaps.empty() || stream.gaps.front().clock >= before) continue;
        Delivery delivery{name, stream.generation, stream.gaps.front().gap, nullptr, std::nullopt};
        stream.gaps.erase(stream.gaps.begin());
        --mGapsWaiting;
        return delivery;
      }
    }
    if (!mNotices.empty() && (mEntries.empty() || mEntries.front().clock >= before)) {
      Delivery delivery;
      delivery.clock = std::move(mNotices.front().notice);
      mNotices.pop_front();
      return delivery;
    }
    if (mEntries.empty()) return std::nullopt;
    Entry entry = TakeLocked(mEntries.begin());
    entry.stream->losing = false;  // a stretch it lost ends here
    if (entry.gapAfter) {
      // Told next, before anything else of the stream.
      entry.stream->gaps.insert(entry.stream->gaps.begin(), {*entry.gapAfter, entry.clock});
      ++mGapsWaiting;
    }
    std::string name = entry.batch->ObjectName();
    return Delivery{std::move(name), entry.stream->generation, entry.gapBefore,
                    std::move(entry.batch), std::nullopt};
  }

  /// Makes a waiting Pop (and every later one, until Resume) return at once.
  void Interrupt() {
    {
      std::lock_guard lock(mMutex);
      mInterrupted = true;
    }
    mWake.notify_all();
  }
  void Resume() {
    std::lock_guard lock(mMutex);
    mInterrupted = false;
  }

  /// Every stream seen so far was interrupted (the connection was lost): the next batch of
  /// each comes with the gap since its last record.
  void MarkInterrupted() {
    std::lock_guard lock(mMutex);
    for (auto& [name, stream] : mStreams) stream.interrupted = stream.seen;
  }

  /// Lets go of the waiting batches of one stream (it was closed), not counted as dropped,
  /// and of its gaps not yet told; the stream starts afresh and belongs to no opening until
  /// it is opened again. Its drop counts stay until taken.
  void Forget(std::string_view objectName) {
    std::lock_guard lock(mMutex);
    auto it = mStreams.find(objectName);
    if (it == mStreams.end()) return;
    LetGoLocked(it->second);
    it->second.generation = 0;
    it->second.closed = true;
  }

  /// The opening `generation` of `objectName` was closed: Forget, unless the stream has been
  /// opened again since (the receive thread takes a close in order with the openings, after
  /// the caller's Forget; a stream opened and closed before it took the opening stays closed).
  void Close(std::string_view objectName, std::uint64_t generation) {
    std::lock_guard lock(mMutex);
    auto it = mStreams.find(objectName);
    if (it == mStreams.end() || it->second.generation != generation) return;
    LetGoLocked(it->second);
    it->second.generation = 0;
    it->second.closed = true;
  }

  /// A batch of `objectName` of `records` records, taken out but not delivered (its stream
  /// was closed meanwhile), is counted as let go.
  void CountLetGo(std::string_view objectName, std::uint32_t records) {
    std::lock_guard lock(mMutex);
    CountLetGo(StreamOf(objectName), records);
  }

  /// Lets go of every waiting batch and held record (the connection ends), counted as let go at
  /// the end, not as dropped (of a stream closed meanwhile, as let go for the close); what they
  /// held is a gap of their stream, told should it be popped before StartConnection.
  void Clear() {
    std::lock_guard lock(mMutex);
    while (!mEntries.empty()) {
      Entry entry = TakeLocked(mEntries.begin());
      Stream& stream = *entry.stream;
      if (stream.closed) {
        CountLetGo(stream, entry.batch->Records());
        continue;
      }
      stream.dropped.endedBatches += 1;
      stream.dropped.endedRecords += entry.batch->Records();
      if (entry.gapBefore) AddGap(stream, *entry.gapBefore, entry.clock);
      AddGap(stream, GapOf(*entry.batch, GapReason::ConnectionLost), entry.clock);
      if (entry.gapAfter) AddGap(stream, *entry.gapAfter, entry.clock);
    }
    for (auto& [name, stream] : mStreams) {
      stream.interrupted = stream.seen;
      if (!stream.held) continue;
      // A held record is of the stretch let go; a batch of its own only when it was one.
      if (stream.heldWhole) stream.dropped.endedBatches += 1;
      stream.dropped.endedRecords += stream.held->Records();
      TellPendingSkipLocked(stream, HeldTime(stream));
      AddGap(stream, GapOf(*stream.held, GapReason::ConnectionLost), mClock);
      TakeOutHeldLocked(stream);
    }
  }

  /// What Pop handed out but was not delivered, the connection ending meanwhile: its gap is told
  /// again, first, and its batch is let go as Clear lets go of those waiting (of an opening
  /// closed meanwhile, counted as let go for the close).
  void GiveBack(Delivery delivery) {
    std::lock_guard lock(mMutex);
    if (delivery.clock) return;  // the next connection starts every stream afresh
    Stream& stream = StreamOf(delivery.object);
    if (stream.closed || stream.generation != delivery.generation) {
      if (delivery.batch) CountLetGo(stream, delivery.batch->Records());
      return;
    }
    // Older than every gap the stream has waiting (Pop hands gaps out first), and than every
    // new clock waiting to leave.
    const std::uint64_t clock = mNotices.empty() ? mClock : mNotices.front().clock - 1;
    std::vector<PendingGap> first;
    if (delivery.gap) first.push_back({*delivery.gap, clock});
    if (delivery.batch) {
      stream.dropped.endedBatches += 1;
      stream.dropped.endedRecords += delivery.batch->Records();
      first.push_back({GapOf(*delivery.batch, GapReason::ConnectionLost), clock});
    }
    stream.gaps.insert(stream.gaps.begin(), first.begin(), first.end());
    mGapsWaiting += first.size();
  }

  /// What each stream lost or let go since the last call (streams that lost nothing are left
  /// out); the counts start again from 0.
  std::map<std::string, DroppedBatches, std::less<>> TakeDropped() {
    std::lock_guard lock(mMutex);
    std::map<std::string, DroppedBatches, std::less<>> dropped;
    for (auto it = mStreams.begin(); it != mStreams.end();) {
      if (it->second.dropped.Any()) {
        dropped[it->first] = it->second.dropped;
        it->second.dropped = {};
      }
      // A stream with nothing waiting, to tell or to follow no longer counts for the bound.
      const Stream& s = it->second;
      const bool idle = s.waiting.empty() && s.gaps.empty() && !s.seen && !s.held;
      it = idle && s.generation == 0 && !s.closed ? mStreams.erase(it) : std::next(it);
    }
    return dropped;
  }

  std::size_t Bytes() const {
    std::lock_guard lock(mMutex);
    return mBytes;
  }
  std::size_t Count() const {
    std::lock_guard lock(mMutex);
    return mEntries.size();
  }

 private:
  /// A stretch of record times, both ends included.
  struct Stretch {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
  };
  struct Stream;
  struct Entry {
    std::unique_ptr<Batch> batch;
    std::optional<StreamGap> gapBefore;
    /// Told just after it: what a record held after it, and let go, missed (TellPendingSkipLocked).
    std::optional<StreamGap> gapAfter;
    Stream* stream;       ///< its stream (map nodes never move)
    std::uint64_t clock;  ///< the clock it arrived on (mClock)
  };
  /// A gap not yet told, and the clock of what it lost.
  struct PendingGap {
    StreamGap gap;
    std::uint64_t clock;
  };
  /// A new clock waiting to leave: after everything of the clocks before `clock`.
  struct PendingNotice {
    std::uint64_t clock;
    ClockStart notice;
  };
  using Entries = std::list<Entry>;
  struct Stream {
    std::deque<typename Entries::iterator> waiting;  ///< its batches in the queue, oldest first
    std::size_t bytes = 0;                           ///< theirs
    std::uint64_t generation = 0;
    bool closed = false;  ///< Forget: what it takes until opened again is let go
    DroppedBatches dropped;
    std::vector<PendingGap> gaps;  ///< of dropped batches, not yet told, in time order
    // What the stream received last, to see what is missing before its next batch.
    bool seen = false;  ///< a batch arrived since the stream was opened
    bool interrupted = false;
    std::uint64_t lastTimestamp = 0;
    std::optional<std::uint16_t> lastSequence;
    /// Its latest record time taken on the clock (StrayFilter), the record it holds ahead of
    /// every stream (one record, not among `waiting`) since `heldSince`, and how many records
    /// had run their streams on then (StrayFilter::RanOn).
    StrayFilter::Latest latest;
    std::unique_ptr<Batch> held;
    std::chrono::steady_clock::time_point heldSince{};
    std::uint64_t ranOnWhenHeld = 0;
    /// The held record was a batch of its own (not the last of a batch appended): its number
    /// is counted (lastSequence).
    bool heldWhole = false;
    /// Batches were lost before a batch held whole: the gap is told before the stream's next
    /// record appended (the held one, or the next kept when it proves a stray).
    bool skipPending = false;
    // Bytes it brought and lost of late, for a fair share of the losses.
    std::uint64_t recentArrived = 0;
    std::uint64_t recentDropped = 0;
    /// Bytes it brought of late, halved for every stream together (see mPaceTotal): how busy it
    /// is beside the others.
    std::uint64_t pace = 0;
    /// The stretches it lost for the bound, oldest first (at most kMaxLostStretches), and
    /// whether the last one is still growing (nothing of it delivered since).
    std::deque<Stretch> lostStretches;
    bool losing = false;
  };
  /// A stream that brought less than this share (one in kLightShare) of what the busiest stream
  /// brought of late is light: it loses batches only in step with the others, or past its own
  /// bound.
  static constexpr std::size_t kLightShare = 8;
  /// The most stretches lost that a stream remembers for the in-step drops.
  static constexpr std::size_t kMaxLostStretches = 32;
  /// The most runs left behind that are remembered.
  static constexpr std::size_t kMaxPastRuns = 16;
  /// The most new clocks waiting to leave.
  static constexpr std::size_t kMaxNotices = 64;
  /// How many bounds' worth of bytes a stream's recent counts span before they are halved.
  static constexpr std::uint64_t kRecentBounds = 16;

  /// The stretch of a batch's records, its ends in order whatever a sender put in them.
  static Stretch StretchOf(const Batch& batch) {
    const std::uint64_t first = batch.FirstTimestamp();
    const std::uint64_t last = batch.LastTimestamp();
    return {std::min(first, last), std::max(first, last)};
  }
  static StreamGap GapOf(const Batch& batch, GapReason reason) {
    const Stretch stretch = StretchOf(batch);
    return {stretch.first, stretch.last, batch.Records(), reason};
  }
  /// A batch of `stream` is let go (the stream was closed), not dropped.
  static void CountLetGo(Stream& stream, std::uint32_t records, std::uint32_t batches = 1) {
    stream.dropped.letGoBatches += batches;
    stream.dropped.letGoRecords += records;
  }

  // mMutex held.
  Stream& StreamOf(std::string_view objectName) {
    auto it = mStreams.find(objectName);
    if (it == mStreams.end()) it = mStreams.emplace(std::string(objectName), Stream{}).first;
    return it->second;
  }

  // mMutex held. The stream's waiting batches and held record (counted as let go, not as
  // dropped) and untold gaps go; it starts afresh, keeping its drop counts and generation.
  void LetGoLocked(Stream& stream) {
    while (!stream.waiting.empty()) {
      const Entry entry = TakeLocked(stream.waiting.front());
      CountLetGo(stream, entry.batch->Records());
    }
    if (stream.held) {
      CountLetGo(stream, stream.held->Records(), stream.heldWhole ? 1 : 0);
      TakeOutHeldLocked(stream);
    }
    mGapsWaiting -= stream.gaps.size();
    Stream fresh;
    fresh.dropped = stream.dropped;
    fresh.generation = stream.generation;
    fresh.closed = stream.closed;
    stream = std::move(fresh);
  }

  bool IsPastRun(std::uint64_t run) const {
    return std::find(mPastRuns.begin(), mPastRuns.end(), run) != mPastRuns.end();
  }

  // mMutex held. The server's clock began again as `run` (it started again, or its clock went
  // back): a new clock, every stream afresh on it. A record a stream held ahead of the old clock
  // is let go with it (nothing of its stream came after it to tell what it was); what its
  // stream missed before it is told after its stream's records.
  void BeginRunLocked(std::uint64_t run) {
    mPastRuns.push_back(mRun);
    if (mPastRuns.size() > kMaxPastRuns) mPastRuns.erase(mPastRuns.begin());
    mRun = run;
    if (mHeld > 0) {
      for (auto& [name, stream] : mStreams) {
        if (!stream.held) continue;
        stream.dropped.oldClockRecords += stream.held->Records();
        // Up to the latest time any stream reached (a stray's own time says nothing).
        TellPendingSkipLocked(stream, mFilter.Top().value_or(stream.lastTimestamp));
        TakeOutHeldLocked(stream);
      }
    }
    mFilter.Restart();
    BeginClockLocked(ClockStart{ClockReason::NewRun, run});
  }

  // mMutex held. A new clock: what waits of the old one (batches, untold gaps) leaves before
  // `notice`, which leaves before anything of the new clock; every stream starts afresh
  // (nothing of the old clock is compared with the new one). No stream holds a record.
  void BeginClockLocked(ClockStart notice) {
    for (auto& [name, stream] : mStreams) {
      stream.latest.reset();
      stream.skipPending = false;
      stream.seen = false;
      stream.interrupted = false;
      stream.lastSequence.reset();
      stream.lostStretches.clear();  // of the old clock
      stream.losing = false;
    }
    // A clock that nothing arrived on yet gives way to the newer one: it would leave nothing.
    // So does the newest of too many waiting, what arrived on it let go.
    const bool waiting = !mNotices.empty() && mNotices.back().clock == mClock;
    const bool empty = waiting && (mEntries.empty() || mEntries.back().clock != mClock) &&
                       std::none_of(mStreams.begin(), mStreams.end(), [this](const auto& named) {
                         const auto& gaps = named.second.gaps;
                         return !gaps.empty() && gaps.back().clock == mClock;
                       });
    const bool full = waiting && mNotices.size() >= kMaxNotices;
    if (full && !empty) LetGoOfClockLocked(mClock);
    ++mClock;
    if (empty || full) {
      mNotices.back() = PendingNotice{mClock, notice};
    } else {
      mNotices.push_back(PendingNotice{mClock, notice});
    }
  }

  // mMutex held. Lets go of what waits of `clock`, the newest (its batches, the newest of
  // their streams, counted as of an old clock; its gaps untold).
  void LetGoOfClockLocked(std::uint64_t clock) {
    while (!mEntries.empty() && mEntries.back().clock == clock) {
      Entry& entry = mEntries.back();
      Stream& stream = *entry.stream;
      stream.dropped.oldClockRecords += entry.batch->Records();
      stream.bytes -= entry.batch->Bytes();
      mBytes -= entry.batch->Bytes();
      stream.waiting.pop_back();
      mEntries.pop_back();
    }
    for (auto& [name, stream] : mStreams) {
      mGapsWaiting -=
          std::erase_if(stream.gaps, [clock](const PendingGap& gap) { return gap.clock == clock; });
    }
  }

  // mMutex held. Takes `batch` of `stream` through in one pass: the record the stream held is
  // taken before it, or left out as a stray its first record comes straight back from; its own
  // strays are left out, and a last record ahead of every stream is held from `now`; the rest
  // is appended, and then what other streams held that the top now reaches.
  void FilterLocked(Stream& stream, std::unique_ptr<Batch> batch,
                    std::chrono::steady_clock::time_point now) {
    if (stream.held) {
      if (StrayFilter::CameBack(stream.held->FirstTimestamp(), batch->TimestampAt(0))) {
        LeaveOutHeldLocked(stream);
      } else {
        TakeHeldLocked(stream);
      }
    }
    const Batch& judged = *batch;
    StrayFilter::Plan plan =
        mFilter.Judge(stream.latest, judged.Records(),
                      [&judged](std::uint32_t i) { return judged.TimestampAt(i); });
    stream.dropped.strays += plan.strays.size();
    const std::uint32_t left = batch->Records() - static_cast<std::uint32_t>(plan.strays.size());
    if (left == 0) return;
    if (!plan.strays.empty()) batch->Keep(0, plan.strays);
    if (plan.holdLast) {
      stream.heldWhole = left == 1;
      if (stream.heldWhole) {
        // A batch of its own arrived: its number counts now, whatever the record proves to be;
        // the batches it skipped are told before the next record appended.
        if (stream.seen && !stream.interrupted && CountSkippedLocked(stream, *batch)) {
          stream.skipPending = true;
        }
        stream.lastSequence = batch->Sequence();
        stream.held = std::move(batch);
      } else {
        stream.held = batch->SplitLast();
      }
      stream.heldSince = now;
      stream.ranOnWhenHeld = mFilter.RanOn();
      ++mHeld;
    }
    if (batch) AppendLocked(stream, std::move(batch));
    if (mHeld > 0) TakeReachedLocked(stream);
  }

  // mMutex held; `stream` took a batch. Records held by two streams near each other show that
  // the clock moved there: both are taken. Then every record held that the top reaches is
  // taken (each raises it).
  void TakeReachedLocked(Stream& stream) {
    if (stream.held) {
      for (auto& [name, other] : mStreams) {
        if (&other == &stream || !other.held ||
            !StrayFilter::Near(HeldTime(stream), HeldTime(other))) {
          continue;
        }
        TakeHeldLocked(other);
        TakeHeldLocked(stream);
        break;
      }
    }
    for (bool taken = true; taken && mHeld > 0;) {
      taken = false;
      for (auto& [name, other] : mStreams) {
        if (!other.held || !mFilter.Reached(HeldTime(other))) continue;
        TakeHeldLocked(other);
        taken = true;
      }
    }
  }

  static std::uint64_t HeldTime(const Stream& stream) { return stream.held->FirstTimestamp(); }

  // mMutex held. The record `stream` held is taken: appended.
  void TakeHeldLocked(Stream& stream) {
    mFilter.TakeHeld(stream.latest, HeldTime(stream));
    AppendLocked(stream, TakeOutHeldLocked(stream), true);
  }

  // mMutex held. The wait of the record `stream` holds ends with nothing of its stream after
  // it: taken if no stream ran on meanwhile (true), else left out as a stray.
  bool EndWaitLocked(Stream& stream) {
    if (mFilter.RanOn() == stream.ranOnWhenHeld) {
      TakeHeldLocked(stream);
      return true;
    }
    LeaveOutHeldLocked(stream);
    return false;
  }

  // mMutex held. The record `stream` held is a stray: left out and counted (what was missing
  // before it is told before the next record appended).
  void LeaveOutHeldLocked(Stream& stream) {
    stream.dropped.strays += stream.held->Records();
    TakeOutHeldLocked(stream);
  }

  // mMutex held. The batches lost before a record held whole, if any, are told now as a gap up
  // to `to` (the record, or where its clock ended): it will not be appended. The gap follows
  // what waits of the stream.
  void TellPendingSkipLocked(Stream& stream, std::uint64_t to) {
    if (!std::exchange(stream.skipPending, false)) return;
    const StreamGap gap{std::min(stream.lastTimestamp, to), std::max(stream.lastTimestamp, to), 0,
                        GapReason::FellBehind};
    if (stream.waiting.empty()) {
      AddGap(stream, gap, mClock);
    } else {
      stream.waiting.back()->gapAfter = gap;
    }
  }

  // mMutex held. The record `stream` holds, taken out (the caller counts it or appends it).
  std::unique_ptr<Batch> TakeOutHeldLocked(Stream& stream) {
    if (stream.held) --mHeld;
    stream.heldWhole = false;
    return std::move(stream.held);
  }

  // mMutex held. Appends `batch` of `stream` (with the gap before it), then drops past the
  // bound. A record held ahead of every stream (`held`) follows the rest of its batch: no gap
  // lies between them.
  void AppendLocked(Stream& stream, std::unique_ptr<Batch> batch, bool held = false) {
    std::optional<StreamGap> gapBefore;
    if (!held) {
      gapBefore = GapBefore(stream, *batch);
      stream.lastSequence = batch->Sequence();
    } else {
      gapBefore = GapBefore(stream, *batch, false);  // its number was counted when it came
    }
    stream.seen = true;
    stream.interrupted = false;
    stream.lastTimestamp = batch->LastTimestamp();
    stream.bytes += batch->Bytes();
    mBytes += batch->Bytes();
    stream.recentArrived += batch->Bytes();
    if (stream.recentArrived > kRecentBounds * mMaxBytesPerStream) {
      // Of late: what the last few bounds' worth brought and lost counts.
      stream.recentArrived /= 2;
      stream.recentDropped /= 2;
    }
    stream.pace += batch->Bytes();
    mPaceTotal += batch->Bytes();
    if (mPaceTotal > kRecentBounds * mMaxBytesPerStream) {
      // Halved together, so that the paces compare what the streams brought in the same time.
      mPaceTotal = 0;
      for (auto& [name, other] : mStreams) {
        other.pace /= 2;
        mPaceTotal += other.pace;
      }
    }
    mEntries.push_back(Entry{std::move(batch), gapBefore, std::nullopt, &stream, mClock});
    stream.waiting.push_back(std::prev(mEntries.end()));
    DropPastBound();
  }

  // mMutex held. The gap between `stream`'s last batch and `next`, if any.
  // `sequence`: whether `next`'s number is still to be compared with the last one.
  std::optional<StreamGap> GapBefore(Stream& stream, const Batch& next, bool sequence = true) {
    if (!stream.seen) return std::nullopt;
    const std::uint64_t first = next.FirstTimestamp();
    // From the last record received to this one (their order as it came: a little out of
    // order, the first may lie before).
    const std::uint64_t from = std::min(stream.lastTimestamp, first);
    const std::uint64_t to = std::max(stream.lastTimestamp, first);
    const bool skipped = std::exchange(stream.skipPending, false);
    if (stream.interrupted) return StreamGap{from, to, 0, GapReason::ConnectionLost};
    if (skipped || (sequence && CountSkippedLocked(stream, next))) {
      return StreamGap{from, to, 0, GapReason::FellBehind};
    }
    return std::nullopt;
  }

  // mMutex held. Whether `next`'s batch number skips some after the stream's last (they are
  // counted lost).
  static bool CountSkippedLocked(Stream& stream, const Batch& next) {
    if (!next.Sequence() || !stream.lastSequence) return false;
    const std::uint16_t number = *next.Sequence();
    const std::uint16_t last = *stream.lastSequence;
    if (number == static_cast<std::uint16_t>(last + 1)) return false;
    // Batches lost on the way; but a batch numbered 0, or one back from the last, is the
    // sender numbering the opening afresh (how many it may have missed is not known).
    const auto skipped = static_cast<std::uint16_t>(number - last - 1);
    if (number != 0 && skipped < 0x8000) stream.dropped.skipped += skipped;
    return true;
  }

  // mMutex held. Adds `gap` (of what arrived on `clock`) to the stream's gaps not yet told,
  // joined to the last one unless the times went back in between or the clock changed.
  void AddGap(Stream& stream, const StreamGap& gap, std::uint64_t clock) {
    if (!stream.gaps.empty() && stream.gaps.back().clock == clock &&
        gap.firstTimestamp >= stream.gaps.back().gap.firstTimestamp) {
      StreamGap& last = stream.gaps.back().gap;
      last.lastTimestamp = std::max(last.lastTimestamp, gap.lastTimestamp);
      last.droppedRecords += gap.droppedRecords;
      if (gap.reason == GapReason::ConnectionLost) last.reason = GapReason::ConnectionLost;
      return;
    }
    stream.gaps.push_back({gap, clock});
    ++mGapsWaiting;
  }

  // mMutex held.
  void DropPastBound() {
    if (mBytes <= mMaxBytesPerStream) return;
    std::size_t counted = 0;
    for (const auto& [name, stream] : mStreams) {
      if (!stream.waiting.empty() || stream.dropped.batches > 0) ++counted;
    }
    const std::size_t bound = mMaxBytesPerStream * std::max<std::size_t>(1, counted);
    if (mBytes <= bound) return;
    bool dropped = false;
    while (mBytes > bound) {
      Stream* victim = FairVictim();
      if (victim == nullptr) break;
      DropOldestOf(*victim);
      dropped = true;
    }
    if (dropped && mInStep) DropInStep();
  }

  // mMutex held. The stream to lose its oldest batch for the bound (see the class comment):
  // of those that are not light and have a batch to lose (not the newest of all), the one
  // that lost the smallest share of what it brought of late, and of equal shares the one
  // holding the most; of light streams alone, the one holding the most. Null when only the
  // newest batch waits.
  Stream* FairVictim() {
    // By what the streams bring, not by what they hold: a light stream that loses nothing
    // while the others lose comes to hold a long stretch of time, and would then lose by the
    // fair share, out of step with its data. Against the busiest stream, not the average:
    // beside a few dense streams the average falls to a few times a trigger stream's.
    std::uint64_t busiest = 0;
    for (const auto& [name, stream] : mStreams) busiest = std::max(busiest, stream.pace);
    const auto newest = std::prev(mEntries.end());
    Stream* victim = nullptr;
    bool victimLight = true;
    for (auto& [name, stream] : mStreams) {
      if (stream.waiting.empty() || stream.waiting.front() == newest) continue;
      const bool isLight =
          stream.pace * kLightShare < busiest && stream.bytes <= mMaxBytesPerStream;
      if (victim == nullptr || (victimLight && !isLight)) {
        victim = &stream;
        victimLight = isLight;
        continue;
      }
      if (isLight != victimLight) continue;
      // Shares compared without division: a / b < c / d as a * d < c * b.
      const auto share = static_cast<long double>(stream.recentDropped) * victim->recentArrived;
      const auto victimShare =
          static_cast<long double>(victim->recentDropped) * stream.recentArrived;
      if (isLight ? stream.bytes > victim->bytes
                  : share < victimShare || (share == victimShare && stream.bytes > victim->bytes)) {
        victim = &stream;
      }
    }
    return victim;
  }

  // mMutex held. Every stream loses its oldest batches that lie wholly in a stretch every
  // other stream lost too (never the newest batch): a stretch some stream still delivers is
  // not lost, and its records may be what another stream's records are needed for (the
  // triggers of data that arrived).
  void DropInStep() {
    auto lostByAllOthers = [&](const Stream& stream, const Batch& batch) {
      const auto [first, last] = StretchOf(batch);
      bool anyOther = false;
      for (const auto& [name, other] : mStreams) {
        if (&other == &stream || other.closed) continue;  // a closed stream delivers nothing
        anyOther = true;
        const bool lost = std::any_of(
            other.lostStretches.begin(), other.lostStretches.end(),
            [&](const Stretch& stretch) { return stretch.first <= first && last <= stretch.last; });
        if (!lost) return false;
      }
      return anyOther;
    };
    for (auto& [name, stream] : mStreams) {
      while (!stream.waiting.empty() && stream.waiting.front() != std::prev(mEntries.end()) &&
             stream.waiting.front()->clock == mClock &&
             lostByAllOthers(stream, *stream.waiting.front()->batch)) {
        DropOldestOf(stream);
      }
    }
  }

  // mMutex held; the stream has a batch waiting. Drops its oldest, counted and kept as a gap.
  void DropOldestOf(Stream& stream) {
    Entry oldest = TakeLocked(stream.waiting.front());
    const Stretch stretch = StretchOf(*oldest.batch);
    if (oldest.clock != mClock) {
      // Of a clock before: its times say nothing of this clock's.
    } else if (stream.losing) {
      Stretch& last = stream.lostStretches.back();
      last.first = std::min(last.first, stretch.first);
      last.last = std::max(last.last, stretch.last);
    } else {
      stream.lostStretches.push_back(stretch);
      if (stream.lostStretches.size() > kMaxLostStretches) stream.lostStretches.pop_front();
      stream.losing = true;
    }
    stream.recentDropped += oldest.batch->Bytes();
    stream.dropped.batches += 1;
    stream.dropped.records += oldest.batch->Records();
    stream.dropped.bytes += oldest.batch->Bytes();
    if (oldest.gapBefore) AddGap(stream, *oldest.gapBefore, oldest.clock);
    AddGap(stream, GapOf(*oldest.batch, GapReason::FellBehind), oldest.clock);
    if (oldest.gapAfter) AddGap(stream, *oldest.gapAfter, oldest.clock);
  }

  // mMutex held. Takes the entry out of the queue; it is its stream's oldest.
  Entry TakeLocked(typename Entries::iterator at) {
    Entry entry = std::move(*at);
    Stream& stream = *entry.stream;
    stream.waiting.pop_front();
    stream.bytes -= entry.batch->Bytes();
    mBytes -= entry.batch->Bytes();
    mEntries.erase(at);
    return entry;
  }

  const std::size_t mMaxBytesPerStream;
  const bool mInStep;
  mutable std::mutex mMutex;
  std::condition_variable mWake;
  Entries mEntries;  ///< in arrival order
  std::map<std::string, Stream, std::less<>> mStreams;
  std::size_t mGapsWaiting = 0;  ///< in every stream's `gaps`
  std::size_t mBytes = 0;
  /// The streams' paces together, as last halved and since.
  std::uint64_t mPaceTotal = 0;
  bool mInterrupted = false;
  StrayFilter mFilter;
  std::size_t mHeld = 0;                 ///< streams holding a record
  std::uint64_t mRun = 0;                ///< the server's run now; 0: it tells none
  std::vector<std::uint64_t> mPastRuns;  ///< runs left behind on this connection, the latest last
  /// The clocks begun on this connection (each new clock counts one up).
  std::uint64_t mClock = 0;
  std::deque<PendingNotice> mNotices;  ///< new clocks waiting to leave, oldest first
};

}  // namespace KorStreva::Detail
