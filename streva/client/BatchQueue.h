#pragma once
// The record batches received but not yet delivered, held between the receive thread (which
// only takes messages off the network) and the delivery thread (which runs the callbacks).
// Bounded in bytes: when the program falls behind, the oldest batches are dropped to make room
// for the newest, and counted per stream, so that memory stays bounded and what is shown stays
// recent.
//
// Bound: the waiting batches hold at most `maxBytesPerStream` bytes for each stream that has
// batches waiting or drops not yet taken, but always the newest batch (one batch larger than
// the bound is kept alone). The oldest go first whatever their stream, so the streams stay in
// step: a trigger stream and the data stream it triggers lose the same stretch of time.
// Batches leave in arrival order.
//
// `Batch` is anything with `const std::string& ObjectName() const`, `std::size_t Bytes() const`
// and `std::uint32_t Records() const`; the queue holds it by unique_ptr and never moves it.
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
#include <string>
#include <string_view>

namespace KorStreva::Detail {

/// What one stream lost since the counts were last taken.
struct DroppedBatches {
  std::uint64_t batches = 0;
  std::uint64_t records = 0;
  std::uint64_t bytes = 0;
};

template <typename Batch>
class BatchQueue {
 public:
  explicit BatchQueue(std::size_t maxBytesPerStream) : mMaxBytesPerStream(maxBytesPerStream) {}

  /// Appends `batch`, then drops (and counts) the oldest batches while the queue holds more
  /// than its bound. Wakes a waiting Pop.
  void Push(std::unique_ptr<Batch> batch) {
    {
      std::lock_guard lock(mMutex);
      mStreams[batch->ObjectName()].waiting += 1;
      mBytes += batch->Bytes();
      mBatches.push_back(std::move(batch));
      const std::size_t bound = mMaxBytesPerStream * std::max<std::size_t>(1, mStreams.size());
      while (mBatches.size() > 1 && mBytes > bound) {
        const std::unique_ptr<Batch> oldest = TakeOldest();
        DroppedBatches& dropped = mStreams[oldest->ObjectName()].dropped;
        dropped.batches += 1;
        dropped.records += oldest->Records();
        dropped.bytes += oldest->Bytes();
      }
    }
    mWake.notify_one();
  }

  /// Takes out the batch that arrived first of all those waiting. Waits up to `timeout` for
  /// one (not at all once Interrupt was called); null when none came.
  std::unique_ptr<Batch> Pop(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mMutex);
    mWake.wait_for(lock, timeout, [this] { return !mBatches.empty() || mInterrupted; });
    if (mBatches.empty()) return nullptr;
    return TakeOldest();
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

  /// Lets go of the waiting batches of one stream (it was closed); they are not counted as
  /// dropped. Its drop counts stay until taken.
  void Forget(std::string_view objectName) {
    std::lock_guard lock(mMutex);
    auto kept = std::stable_partition(mBatches.begin(), mBatches.end(), [&](const auto& batch) {
      return batch->ObjectName() != objectName;
    });
    for (auto it = kept; it != mBatches.end(); ++it) Account(**it);
    mBatches.erase(kept, mBatches.end());
  }

  /// Lets go of every waiting batch; they are not counted as dropped.
  void Clear() {
    std::lock_guard lock(mMutex);
    while (!mBatches.empty()) TakeOldest();
  }

  /// What each stream lost since the last call (streams that lost nothing are left out); the
  /// counts start again from 0.
  std::map<std::string, DroppedBatches, std::less<>> TakeDropped() {
    std::lock_guard lock(mMutex);
    std::map<std::string, DroppedBatches, std::less<>> dropped;
    for (auto it = mStreams.begin(); it != mStreams.end();) {
      if (it->second.dropped.batches > 0) {
        dropped[it->first] = it->second.dropped;
        it->second.dropped = {};
      }
      // A stream with nothing waiting and nothing to report no longer counts for the bound.
      it = it->second.waiting == 0 ? mStreams.erase(it) : std::next(it);
    }
    return dropped;
  }

  std::size_t Bytes() const {
    std::lock_guard lock(mMutex);
    return mBytes;
  }
  std::size_t Count() const {
    std::lock_guard lock(mMutex);
    return mBatches.size();
  }

 private:
  struct Stream {
    std::size_t waiting = 0;  ///< batches in the queue
    DroppedBatches dropped;
  };

  // mMutex held for both. The queue holds a batch.
  std::unique_ptr<Batch> TakeOldest() {
    std::unique_ptr<Batch> batch = std::move(mBatches.front());
    mBatches.pop_front();
    Account(*batch);
    return batch;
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
  std::deque<std::unique_ptr<Batch>> mBatches;  ///< in arrival order
  std::map<std::string, Stream, std::less<>> mStreams;
  std::size_t mBytes = 0;
  bool mInterrupted = false;
};

}  // namespace KorStreva::Detail
