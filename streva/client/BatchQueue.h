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
// time, and none is starved while another is delivered whole. A light stream (holding less
// than an eighth of what the stream holding the most holds: an event stream beside its data,
// whose batches carry the same bookkeeping as theirs) is not among them while others are. Then (in
// step, unless switched off) every stream loses its oldest batches that lie wholly in a stretch
// every other stream just lost: the streams of one clock lose the same stretch of time (the events
// of a stretch whose spikes and samples went), and no stream loses time that another still delivers
// (a trigger stream keeps the triggers whose data arrived). Batches leave in arrival order.
//
// Gaps: whatever of a stream does not reach the consumer is told, in order with its records,
// as a StreamGap (the stretch of time whose records may be missing):
// - batches dropped for the bound: their first to last record times, told before anything
//   else leaves the queue (every batch of the stream delivered before them is older, every one
//   after newer); drops of one stream with nothing delivered between are one gap;
// - a batch that arrives after the stream was interrupted (MarkInterrupted: the connection was
//   lost; Clear: the waiting batches were let go) or whose batch number skips some: the stretch
//   from the stream's last record received before it to its first record, told just before
//   the batch itself;
// - a batch of a new clock: its sender's run differs from the last batch's (a server started
//   again), or its times went back (whatever its number). The gap then says the stream
//   restarted, with the new run as its clock (0 when the times went back within one run), and
//   runs from 0 when the times went back. A wrap of the batch number is no restart. Of a
//   sender that tells no run (the old kind), a batch numbered 0 after a skip or a lost
//   connection is taken for a restart too, as such a sender gives nothing better.
//
// Openings: each opening of a stream carries a generation (Open), and every batch is handed
// out with the generation of the opening it was received under, so that the consumer can let
// go of a batch received for a stream it has since closed and opened again. A new generation
// starts the stream afresh: nothing of the one before waits or is told. A batch whose sender
// says which opening it was sent to (Generation) is let go unless that is the stream's.
//
// `Batch` is anything with `const std::string& ObjectName() const`, `std::size_t Bytes() const`,
// `std::uint32_t Records() const`, `std::uint64_t FirstTimestamp() const` and
// `LastTimestamp()` (of its first and last records; a stream's records come in time order),
// `std::optional<std::uint16_t> Sequence() const` (the sender's batch number, if any),
// `std::uint64_t Run() const` (the sender's run, 0 when it tells none) and
// `std::optional<std::uint64_t> Generation() const` (the opening the sender sent it to, if it
// says); the queue holds it by unique_ptr and never moves it.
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
#include <vector>

#include "StrevaClient.h"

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
  /// Waiting when the connection ended (Clear, GiveBack), and let go: their stretch is a gap
  /// of the stream, told with its next batch.
  std::uint64_t endedBatches = 0;
  std::uint64_t endedRecords = 0;

  bool Any() const { return batches > 0 || skipped > 0 || letGoBatches > 0 || endedBatches > 0; }
};

/// Whether the queue drops the batches of the other streams in the stretch one stream lost.
enum class InStepDrops { On, Off };

template <typename Batch>
class BatchQueue {
 public:
  /// What Pop hands out: a gap of `object`, its batch, or a batch with the gap before it.
  struct Delivery {
    std::string object;
    /// The opening of the stream the delivery belongs to (Open); 0 for a stream never opened.
    std::uint64_t generation = 0;
    std::optional<StreamGap> gap;  ///< told first
    std::unique_ptr<Batch> batch;  ///< null for a gap alone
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

  /// Appends `batch` (with the gap before it, if its stream was interrupted or its batch
  /// number skips), then drops (and counts) batches while the queue holds more than its
  /// bound. Wakes a waiting Pop. A batch of a stream closed (Forget) and not opened again is
  /// let go at once.
  void Push(std::unique_ptr<Batch> batch) {
    {
      std::lock_guard lock(mMutex);
      Stream& stream = StreamOf(batch->ObjectName());
      if (stream.closed || (batch->Generation() && *batch->Generation() != stream.generation)) {
        // Taken off the network before the stream's close reached the receive thread, or sent
        // to another opening of it.
        CountLetGo(stream, batch->Records());
        return;
      }
      std::optional<StreamGap> gapBefore = GapBefore(stream, *batch);
      stream.seen = true;
      stream.interrupted = false;
      stream.lastTimestamp = batch->LastTimestamp();
      stream.lastSequence = batch->Sequence();
      stream.lastRun = batch->Run();
      stream.bytes += batch->Bytes();
      mBytes += batch->Bytes();
      stream.recentArrived += batch->Bytes();
      if (stream.recentArrived > kRecentBounds * mMaxBytesPerStream) {
        // Of late: what the last few bounds' worth brought and lost counts.
        stream.recentArrived /= 2;
        stream.recentDropped /= 2;
      }
      mEntries.push_back(Entry{std::move(batch), gapBefore, &stream});
      stream.waiting.push_back(std::prev(mEntries.end()));
      DropPastBound();
    }
    mWake.notify_one();
  }

  /// Takes out what leaves next: a gap waiting to be told, else the batch that arrived first
  /// of all those waiting. Waits up to `timeout` for one (not at all once Interrupt was
  /// called); nothing when none came.
  std::optional<Delivery> Pop(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mMutex);
    if (timeout.count() > 0) {  // (a wait of no time still costs a timed sleep)
      mWake.wait_for(lock, timeout,
                     [this] { return !mEntries.empty() || mGapsWaiting > 0 || mInterrupted; });
    }
    if (mGapsWaiting > 0) {
      for (auto& [name, stream] : mStreams) {
        if (stream.gaps.empty()) continue;
        Delivery delivery{name, stream.generation, stream.gaps.front(), nullptr};
        stream.gaps.erase(stream.gaps.begin());
        --mGapsWaiting;
        return delivery;
      }
    }
    if (mEntries.empty()) return std::nullopt;
    Entry entry = TakeLocked(mEntries.begin());
    std::string name = entry.batch->ObjectName();
    return Delivery{std::move(name), entry.stream->generation, entry.gapBefore,
                    std::move(entry.batch)};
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

  /// Lets go of every waiting batch (the connection ends), counted as let go at the end, not
  /// as dropped: what they held is a gap of their stream, told with the stream's next batch
  /// (of a stream closed meanwhile, they are counted as let go for the close).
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
      if (entry.gapBefore) AddGap(stream, *entry.gapBefore);
      AddGap(stream, GapOf(*entry.batch, GapReason::ConnectionLost));
    }
    for (auto& [name, stream] : mStreams) stream.interrupted = stream.seen;
  }

  /// What Pop handed out but was not delivered, the connection ending meanwhile: its gap is told
  /// again, first, and its batch is let go as Clear lets go of those waiting (of an opening
  /// closed meanwhile, counted as let go for the close).
  void GiveBack(Delivery delivery) {
    std::lock_guard lock(mMutex);
    Stream& stream = StreamOf(delivery.object);
    if (stream.closed || stream.generation != delivery.generation) {
      if (delivery.batch) CountLetGo(stream, delivery.batch->Records());
      return;
    }
    // Older than every gap the stream has waiting (Pop hands gaps out first).
    std::vector<StreamGap> first;
    if (delivery.gap) first.push_back(*delivery.gap);
    if (delivery.batch) {
      stream.dropped.endedBatches += 1;
      stream.dropped.endedRecords += delivery.batch->Records();
      first.push_back(GapOf(*delivery.batch, GapReason::ConnectionLost));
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
      const bool idle = s.waiting.empty() && s.gaps.empty() && !s.seen;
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
  struct Stream;
  struct Entry {
    std::unique_ptr<Batch> batch;
    std::optional<StreamGap> gapBefore;
    Stream* stream;  ///< its stream (map nodes never move)
  };
  using Entries = std::list<Entry>;
  struct Stream {
    std::deque<typename Entries::iterator> waiting;  ///< its batches in the queue, oldest first
    std::size_t bytes = 0;                           ///< theirs
    std::uint64_t generation = 0;
    bool closed = false;  ///< Forget: what it takes until opened again is let go
    DroppedBatches dropped;
    std::vector<StreamGap> gaps;  ///< of dropped batches, not yet told, in time order
    // What the stream received last, to see what is missing before its next batch.
    bool seen = false;  ///< a batch arrived since the stream was opened
    bool interrupted = false;
    std::uint64_t lastTimestamp = 0;
    std::optional<std::uint16_t> lastSequence;
    std::uint64_t lastRun = 0;
    // Bytes it brought and lost of late, for a fair share of the losses.
    std::uint64_t recentArrived = 0;
    std::uint64_t recentDropped = 0;
  };
  /// A stream holding less than this share (one in kLightShare) of what the stream holding the
  /// most holds is light: it loses batches only in step with the others.
  static constexpr std::size_t kLightShare = 8;
  /// How many bounds' worth of bytes a stream's recent counts span before they are halved.
  static constexpr std::uint64_t kRecentBounds = 16;
  /// A stretch of record times, both ends included.
  struct Stretch {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
  };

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
  static void CountLetGo(Stream& stream, std::uint32_t records) {
    stream.dropped.letGoBatches += 1;
    stream.dropped.letGoRecords += records;
  }

  // mMutex held.
  Stream& StreamOf(std::string_view objectName) {
    auto it = mStreams.find(objectName);
    if (it == mStreams.end()) it = mStreams.emplace(std::string(objectName), Stream{}).first;
    return it->second;
  }

  // mMutex held. The stream's waiting batches (counted as let go, not as dropped) and untold
  // gaps go; it starts afresh, keeping its drop counts and generation.
  void LetGoLocked(Stream& stream) {
    while (!stream.waiting.empty()) {
      const Entry entry = TakeLocked(stream.waiting.front());
      CountLetGo(stream, entry.batch->Records());
    }
    mGapsWaiting -= stream.gaps.size();
    Stream fresh;
    fresh.dropped = stream.dropped;
    fresh.generation = stream.generation;
    fresh.closed = stream.closed;
    stream = std::move(fresh);
  }

  // mMutex held. The gap between `stream`'s last batch and `next`, if any.
  std::optional<StreamGap> GapBefore(Stream& stream, const Batch& next) {
    if (!stream.seen) return std::nullopt;
    const std::uint64_t first = next.FirstTimestamp();
    const bool wentBack = first < stream.lastTimestamp;
    // A new clock is a fact: another run of the server, or times that went back.
    const bool newRun = next.Run() != 0 && stream.lastRun != 0 && next.Run() != stream.lastRun;
    const bool numbered = next.Sequence() && stream.lastSequence;
    const bool skips =
        numbered && *next.Sequence() != static_cast<std::uint16_t>(*stream.lastSequence + 1);
    // A sender of the old kind tells no run: a batch numbered 0 after a skip or a lost
    // connection is its only sign of a start.
    const bool oldKindStart = next.Run() == 0 && numbered && *next.Sequence() == 0 &&
                              (stream.interrupted ? *stream.lastSequence != 0xFFFF : skips);
    if (newRun || wentBack || oldKindStart) {
      StreamGap gap{wentBack ? 0 : stream.lastTimestamp, first, 0, GapReason::ConnectionLost, true};
      gap.clock = newRun ? next.Run() : 0;
      return gap;
    }
    if (stream.interrupted) {
      return StreamGap{stream.lastTimestamp, first, 0, GapReason::ConnectionLost, false};
    }
    if (skips) {
      // Batches lost on the way (a sender that numbers every opening from 0 is not one: the
      // stream started afresh with the opening).
      stream.dropped.skipped +=
          static_cast<std::uint16_t>(*next.Sequence() - *stream.lastSequence - 1);
      return StreamGap{stream.lastTimestamp, first, 0, GapReason::FellBehind, false};
    }
    return std::nullopt;
  }

  // mMutex held. Adds `gap` to the stream's gaps not yet told, joined to the last one unless
  // the times went back in between or either starts the stream again.
  void AddGap(Stream& stream, const StreamGap& gap) {
    if (!stream.gaps.empty() && !gap.restarted && !stream.gaps.back().restarted &&
        gap.firstTimestamp >= stream.gaps.back().firstTimestamp) {
      StreamGap& last = stream.gaps.back();
      last.lastTimestamp = std::max(last.lastTimestamp, gap.lastTimestamp);
      last.droppedRecords += gap.droppedRecords;
      if (gap.reason == GapReason::ConnectionLost) last.reason = GapReason::ConnectionLost;
      return;
    }
    stream.gaps.push_back(gap);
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
    // What each stream lost for the bound.
    std::map<const Stream*, Stretch> lost;
    while (mBytes > bound) {
      Stream* victim = FairVictim();
      if (victim == nullptr) break;
      const Stretch dropped = StretchOf(*victim->waiting.front()->batch);
      auto [it, first] = lost.try_emplace(victim, dropped);
      if (!first) {
        it->second.first = std::min(it->second.first, dropped.first);
        it->second.last = std::max(it->second.last, dropped.last);
      }
      DropOldestOf(*victim);
    }
    if (mInStep) DropInStep(lost);
  }

  // mMutex held. The stream to lose its oldest batch for the bound (see the class comment):
  // of those that are not light and have a batch to lose (not the newest of all), the one
  // that lost the smallest share of what it brought of late, and of equal shares the one
  // holding the most; of light streams alone, the one holding the most. Null when only the
  // newest batch waits.
  Stream* FairVictim() {
    // Against the heaviest stream, not the average: beside a few dense streams the average
    // falls to a few times a trigger stream's holding, and a trigger stream past the line
    // would lose by the fair share, out of step with its data.
    std::size_t heaviest = 0;
    for (const auto& [name, stream] : mStreams) heaviest = std::max(heaviest, stream.bytes);
    const std::size_t light = heaviest / kLightShare;
    const auto newest = std::prev(mEntries.end());
    Stream* victim = nullptr;
    bool victimLight = true;
    for (auto& [name, stream] : mStreams) {
      if (stream.waiting.empty() || stream.waiting.front() == newest) continue;
      const bool isLight = stream.bytes < light;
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
  void DropInStep(const std::map<const Stream*, Stretch>& lost) {
    auto lostByAllOthers = [&](const Stream& stream, const Batch& batch) {
      const auto [first, last] = StretchOf(batch);
      bool anyOther = false;
      for (const auto& [name, other] : mStreams) {
        if (&other == &stream || other.closed) continue;  // a closed stream delivers nothing
        anyOther = true;
        auto it = lost.find(&other);
        if (it == lost.end() || first < it->second.first || last > it->second.last) return false;
      }
      return anyOther;
    };
    for (auto& [name, stream] : mStreams) {
      while (!stream.waiting.empty() && stream.waiting.front() != std::prev(mEntries.end()) &&
             lostByAllOthers(stream, *stream.waiting.front()->batch)) {
        DropOldestOf(stream);
      }
    }
  }

  // mMutex held; the stream has a batch waiting. Drops its oldest, counted and kept as a gap.
  void DropOldestOf(Stream& stream) {
    Entry oldest = TakeLocked(stream.waiting.front());
    stream.recentDropped += oldest.batch->Bytes();
    stream.dropped.batches += 1;
    stream.dropped.records += oldest.batch->Records();
    stream.dropped.bytes += oldest.batch->Bytes();
    if (oldest.gapBefore) AddGap(stream, *oldest.gapBefore);
    AddGap(stream, GapOf(*oldest.batch, GapReason::FellBehind));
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
  bool mInterrupted = false;
};

}  // namespace KorStreva::Detail
