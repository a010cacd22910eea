#pragma once
// The record batches received but not yet delivered, held between the receive thread (which
// only takes messages off the network) and the delivery thread (which runs the callbacks).
// Bounded in bytes: when the program falls behind, the oldest batches are dropped to make room
// for the newest, and counted per stream, so that memory stays bounded and what is shown stays
// recent.
//
// Bound: the waiting batches hold at most `maxBytesPerStream` bytes for each stream that has
// batches waiting or drops not yet taken, but always the newest batch (one batch larger than
// the bound is kept alone). Past it, the stream holding the most bytes loses its oldest batch,
// until the queue is under the bound. Then (in step, unless switched off) every stream loses
// its oldest batches that lie wholly in a stretch every other stream just lost: the streams of
// one clock lose the same stretch of time (the events of a stretch whose spikes and samples
// went), and no stream loses time that another still delivers (a trigger stream keeps the
// triggers whose data arrived). Batches leave in arrival order.
//
// Gaps: whatever of a stream does not reach the consumer is told, in order with its records,
// as a StreamGap (the stretch of time whose records may be missing):
// - batches dropped for the bound: their first to last record times, told before anything
//   else leaves the queue (every batch of the stream delivered before them is older, every one
//   after newer); drops of one stream with nothing delivered between are one gap;
// - a batch that arrives after the stream was interrupted (MarkInterrupted: the connection was
//   lost; Clear: the waiting batches were let go) or whose batch number skips some: the stretch
//   from the stream's last record received before it to its first record, told just before
//   the batch itself. When its sender numbers from 0 again or its times went back (a server
//   started again), the gap says the stream restarted, and runs from 0 when the times went
//   back.
//
// Openings: each opening of a stream carries a generation (Open), and every batch is handed
// out with the generation of the opening it was received under, so that the consumer can let
// go of a batch received for a stream it has since closed and opened again. A new generation
// starts the stream afresh: nothing of the one before waits or is told.
//
// `Batch` is anything with `const std::string& ObjectName() const`, `std::size_t Bytes() const`,
// `std::uint32_t Records() const`, `std::uint64_t FirstTimestamp() const` and
// `LastTimestamp()` (of its first and last records; a stream's records come in time order)
// and `std::optional<std::uint16_t> Sequence() const` (the sender's batch number, if any); the
// queue holds it by unique_ptr and never moves it.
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

  bool Any() const { return batches > 0 || skipped > 0 || letGoBatches > 0; }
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
      if (stream.closed) {
        // Taken off the network before the stream's close reached the receive thread.
        CountLetGo(stream, batch->Records());
        return;
      }
      std::optional<StreamGap> gapBefore = GapBefore(stream, *batch);
      stream.seen = true;
      stream.interrupted = false;
      stream.lastTimestamp = batch->LastTimestamp();
      stream.lastSequence = batch->Sequence();
      stream.bytes += batch->Bytes();
      mBytes += batch->Bytes();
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
    mWake.wait_for(lock, timeout,
                   [this] { return !mEntries.empty() || mGapsWaiting > 0 || mInterrupted; });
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

  /// A batch of `objectName` of `records` records, taken out but not delivered (its stream
  /// was closed meanwhile), is counted as let go.
  void CountLetGo(std::string_view objectName, std::uint32_t records) {
    std::lock_guard lock(mMutex);
    CountLetGo(StreamOf(objectName), records);
  }

  /// Lets go of every waiting batch (the connection ends), not counted as dropped: what they
  /// held is a gap of their stream, told with the stream's next batch (of a stream closed
  /// meanwhile, they are counted as let go).
  void Clear() {
    std::lock_guard lock(mMutex);
    while (!mEntries.empty()) {
      Entry entry = TakeLocked(mEntries.begin());
      Stream& stream = *entry.stream;
      if (stream.closed) {
        CountLetGo(stream, entry.batch->Records());
        continue;
      }
      if (entry.gapBefore) AddGap(stream, *entry.gapBefore);
      AddGap(stream, GapOf(*entry.batch, GapReason::ConnectionLost));
    }
    for (auto& [name, stream] : mStreams) stream.interrupted = stream.seen;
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
  };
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
    const bool wentBack = next.FirstTimestamp() < stream.lastTimestamp;
    GapReason reason;
    bool newSender = wentBack;
    if (stream.interrupted) {
      reason = GapReason::ConnectionLost;
      newSender = newSender || (next.Sequence() && *next.Sequence() == 0 && stream.lastSequence &&
                                *stream.lastSequence != 0xFFFF);
    } else if (next.Sequence() && stream.lastSequence &&
               *next.Sequence() != static_cast<std::uint16_t>(*stream.lastSequence + 1)) {
      // The sender's numbers skip: batches were lost on the way, or a new sender (a server
      // started again, or the stream's start) numbers from 0, its times going back or not.
      newSender = wentBack || *next.Sequence() == 0;
      reason = newSender ? GapReason::ConnectionLost : GapReason::FellBehind;
      if (!newSender) {
        stream.dropped.skipped +=
            static_cast<std::uint16_t>(*next.Sequence() - *stream.lastSequence - 1);
      }
    } else {
      return std::nullopt;
    }
    const std::uint64_t from = wentBack ? 0 : stream.lastTimestamp;
    return StreamGap{from, next.FirstTimestamp(), 0, reason, newSender};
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
      Stream* largest = nullptr;
      for (auto& [name, stream] : mStreams) {
        if (stream.waiting.empty() || stream.waiting.front() == std::prev(mEntries.end())) {
          continue;  // nothing to drop but the newest batch
        }
        if (largest == nullptr || stream.bytes > largest->bytes) largest = &stream;
      }
      if (largest == nullptr) break;
      const Stretch dropped = StretchOf(*largest->waiting.front()->batch);
      auto [it, first] = lost.try_emplace(largest, dropped);
      if (!first) {
        it->second.first = std::min(it->second.first, dropped.first);
        it->second.last = std::max(it->second.last, dropped.last);
      }
      DropOldestOf(*largest);
    }
    if (mInStep) DropInStep(lost);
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
