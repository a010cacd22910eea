#pragma once
// The record batches received but not yet delivered, held between the receive thread (which
// only takes messages off the network) and the delivery thread (which runs the callbacks).
// Bounded in bytes: when the program falls behind, the oldest batches are dropped to make room
// for the newest, and counted per stream, so that memory stays bounded and what is shown stays
// recent.
//
// Bound: the waiting batches hold at most `maxBytesPerStream` bytes for each stream that has
// batches waiting or drops not yet taken, but always the newest batch (one batch larger than
// the bound is kept alone). The oldest go first whatever their stream; once under the bound,
// the batches next in line that begin no later than the latest record dropped go too, so that
// the streams of one clock lose the same stretch of time (a trigger stream and the data stream
// it triggers). Batches leave in arrival order.
//
// Gaps: whatever of a stream does not reach the consumer is told, in order with its records,
// as a StreamGap (the stretch of time whose records may be missing):
// - batches dropped for the bound: their first to last record times, told before anything
//   else leaves the queue (every batch of the stream delivered before them is older, every one
//   after newer); drops of one stream with nothing delivered between are one gap;
// - a batch that arrives after the stream was interrupted (MarkInterrupted: the connection was
//   lost; Clear: the waiting batches were let go) or whose batch number skips some: the stretch
//   from the stream's last record received before it to its first record, told just before
//   the batch itself (from time 0 when the times went back: a server started again).
// A stream forgotten (closed) starts afresh: nothing before it is told.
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
};

template <typename Batch>
class BatchQueue {
 public:
  /// What Pop hands out: a gap of `object`, its batch, or a batch with the gap before it.
  struct Delivery {
    std::string object;
    std::optional<StreamGap> gap;  ///< told first
    std::unique_ptr<Batch> batch;  ///< null for a gap alone
  };

  explicit BatchQueue(std::size_t maxBytesPerStream) : mMaxBytesPerStream(maxBytesPerStream) {}

  /// Appends `batch` (with the gap before it, if its stream was interrupted or its batch
  /// number skips), then drops (and counts) the oldest batches while the queue holds more
  /// than its bound. Wakes a waiting Pop.
  void Push(std::unique_ptr<Batch> batch) {
    {
      std::lock_guard lock(mMutex);
      Stream& stream = mStreams[batch->ObjectName()];
      std::optional<StreamGap> gapBefore = GapBefore(stream, *batch);
      Entry entry{std::move(batch), gapBefore};
      const Batch& added = *entry.batch;
      stream.seen = true;
      stream.interrupted = false;
      stream.lastTimestamp = added.LastTimestamp();
      stream.lastSequence = added.Sequence();
      stream.waiting += 1;
      mBytes += added.Bytes();
      mEntries.push_back(std::move(entry));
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
        Delivery delivery{name, stream.gaps.front(), nullptr};
        stream.gaps.erase(stream.gaps.begin());
        --mGapsWaiting;
        return delivery;
      }
    }
    if (mEntries.empty()) return std::nullopt;
    Entry entry = TakeOldest();
    std::string name = entry.batch->ObjectName();
    return Delivery{std::move(name), entry.gapBefore, std::move(entry.batch)};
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
  /// and of its gaps not yet told; the stream starts afresh. Its drop counts stay until taken.
  void Forget(std::string_view objectName) {
    std::lock_guard lock(mMutex);
    auto kept = std::stable_partition(mEntries.begin(), mEntries.end(), [&](const Entry& entry) {
      return entry.batch->ObjectName() != objectName;
    });
    for (auto it = kept; it != mEntries.end(); ++it) Account(*it->batch);
    mEntries.erase(kept, mEntries.end());
    auto it = mStreams.find(objectName);
    if (it == mStreams.end()) return;
    mGapsWaiting -= it->second.gaps.size();
    DroppedBatches dropped = it->second.dropped;
    it->second = Stream{};
    it->second.dropped = dropped;
  }

  /// Lets go of every waiting batch (the connection ends), not counted as dropped: what they
  /// held is a gap of their stream, told with the stream's next batch.
  void Clear() {
    std::lock_guard lock(mMutex);
    while (!mEntries.empty()) {
      Entry entry = TakeOldest();
      Stream& stream = mStreams[entry.batch->ObjectName()];
      if (entry.gapBefore) AddGap(stream, *entry.gapBefore);
      AddGap(stream, GapOf(*entry.batch, GapReason::ConnectionLost));
    }
    for (auto& [name, stream] : mStreams) stream.interrupted = stream.seen;
  }

  /// What each stream lost since the last call (streams that lost nothing are left out); the
  /// counts start again from 0.
  std::map<std::string, DroppedBatches, std::less<>> TakeDropped() {
    std::lock_guard lock(mMutex);
    std::map<std::string, DroppedBatches, std::less<>> dropped;
    for (auto it = mStreams.begin(); it != mStreams.end();) {
      if (it->second.dropped.batches > 0 || it->second.dropped.skipped > 0) {
        dropped[it->first] = it->second.dropped;
        it->second.dropped = {};
      }
      // A stream with nothing waiting, to tell or to follow no longer counts for the bound.
      const Stream& s = it->second;
      it = s.waiting == 0 && s.gaps.empty() && !s.seen ? mStreams.erase(it) : std::next(it);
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
  struct Entry {
    std::unique_ptr<Batch> batch;
    std::optional<StreamGap> gapBefore;
  };
  struct Stream {
    std::size_t waiting = 0;  ///< batches in the queue
    DroppedBatches dropped;
    std::vector<StreamGap> gaps;  ///< of dropped batches, not yet told, in time order
    // What the stream received last, to see what is missing before its next batch.
    bool seen = false;  ///< a batch arrived since the stream was opened
    bool interrupted = false;
    std::uint64_t lastTimestamp = 0;
    std::optional<std::uint16_t> lastSequence;
    // Batches dropped in the latest drop to keep the streams in step (DropPastBound).
    std::uint64_t episode = 0;
    std::size_t episodeDrops = 0;
  };

  static StreamGap GapOf(const Batch& batch, GapReason reason) {
    // Ends in order whatever a sender put in its records.
    const std::uint64_t first = batch.FirstTimestamp();
    const std::uint64_t last = batch.LastTimestamp();
    return {std::min(first, last), std::max(first, last), batch.Records(), reason};
  }

  // mMutex held. The gap between `stream`'s last batch and `next`, if any.
  std::optional<StreamGap> GapBefore(Stream& stream, const Batch& next) {
    if (!stream.seen) return std::nullopt;
    const bool wentBack = next.FirstTimestamp() < stream.lastTimestamp;
    GapReason reason;
    if (stream.interrupted) {
      reason = GapReason::ConnectionLost;
    } else if (next.Sequence() && stream.lastSequence &&
               *next.Sequence() != static_cast<std::uint16_t>(*stream.lastSequence + 1)) {
      // The sender's numbers skip: batches were lost on the way, or a new sender (a server
      // started again) numbers from 0, its times going back or not.
      const bool newSender = wentBack || *next.Sequence() == 0;
      reason = newSender ? GapReason::ConnectionLost : GapReason::FellBehind;
      if (!newSender) {
        stream.dropped.skipped +=
            static_cast<std::uint16_t>(*next.Sequence() - *stream.lastSequence - 1);
      }
    } else {
      return std::nullopt;
    }
    const std::uint64_t from = wentBack ? 0 : stream.lastTimestamp;
    return StreamGap{from, next.FirstTimestamp(), 0, reason};
  }

  // mMutex held. Adds `gap` to the stream's gaps not yet told, joined to the last one unless
  // the times went back in between.
  void AddGap(Stream& stream, const StreamGap& gap) {
    if (!stream.gaps.empty() && gap.firstTimestamp >= stream.gaps.back().firstTimestamp) {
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
      if (stream.waiting > 0 || stream.dropped.batches > 0) ++counted;
    }
    const std::size_t bound = mMaxBytesPerStream * std::max<std::size_t>(1, counted);
    if (mBytes <= bound) return;
    std::uint64_t droppedUntil = 0;
    std::size_t droppedForBound = 0;
    while (mEntries.size() > 1 && mBytes > bound) {
      droppedUntil = std::max(droppedUntil, DropOldest());
      ++droppedForBound;
    }
    // The same stretch of the other streams. No more batches of one stream than went for the
    // bound: a stream of another clock (far behind) loses no more than its share.
    ++mEpisode;
    while (mEntries.size() > 1 && mEntries.front().batch->FirstTimestamp() <= droppedUntil) {
      Stream& stream = mStreams[mEntries.front().batch->ObjectName()];
      if (stream.episode != mEpisode) {
        stream.episode = mEpisode;
        stream.episodeDrops = 0;
      }
      if (stream.episodeDrops == droppedForBound) break;
      ++stream.episodeDrops;
      DropOldest();
    }
  }

  // mMutex held; the queue holds a batch. Drops the oldest batch, counted and kept as a gap;
  // returns the time of its last record.
  std::uint64_t DropOldest() {
    Entry oldest = TakeOldest();
    Stream& stream = mStreams[oldest.batch->ObjectName()];
    stream.dropped.batches += 1;
    stream.dropped.records += oldest.batch->Records();
    stream.dropped.bytes += oldest.batch->Bytes();
    if (oldest.gapBefore) AddGap(stream, *oldest.gapBefore);
    AddGap(stream, GapOf(*oldest.batch, GapReason::FellBehind));
    return oldest.batch->LastTimestamp();
  }

  // mMutex held; the queue holds a batch.
  Entry TakeOldest() {
    Entry entry = std::move(mEntries.front());
    mEntries.pop_front();
    Account(*entry.batch);
    return entry;
  }
  /// A batch leaves the queue.
  void Account(const Batch& batch) {
    mBytes -= batch.Bytes();
    auto it = mStreams.find(batch.ObjectName());
    if (it != mStreams.end()) it->second.waiting -= 1;
  }

  const std::size_t mMaxBytesPerStream;
  mutable std::mutex mMutex;
  std::condition_variable mWake;
  std::deque<Entry> mEntries;  ///< in arrival order
  std::map<std::string, Stream, std::less<>> mStreams;
  std::size_t mGapsWaiting = 0;  ///< in every stream's `gaps`
  std::uint64_t mEpisode = 0;
  std::size_t mBytes = 0;
  bool mInterrupted = false;
};

}  // namespace KorStreva::Detail
