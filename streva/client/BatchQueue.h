#pragma once
// The record batches received but not yet delivered, held between the receive thread (which
// only takes messages off the network) and the delivery thread (which runs the callbacks).
// Bounded in bytes for each stream: when the program falls behind, the oldest batches of the
// stream are dropped to make room for the newest, and counted, so that memory stays bounded
// and what is shown stays recent.
//
// Bound: a stream holds at most `maxBytesPerStream` bytes, but always its newest batch (one
// batch larger than the bound is kept alone). Batches leave in arrival order across streams.
//
// `Batch` is anything with `const std::string& ObjectName() const`, `std::size_t Bytes() const`
// and `std::uint32_t Records() const`; the queue holds it by unique_ptr and never moves it.
//
// Threads: every operation may be called from any thread; one mutex guards the whole queue.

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

  /// Appends `batch` to its stream, first dropping (and counting) the stream's oldest batches
  /// while the stream would hold more than the bound. Wakes a waiting Pop.
  void Push(std::unique_ptr<Batch> batch) {
    {
      std::lock_guard lock(mMutex);
      Stream& stream = mStreams[batch->ObjectName()];
      while (!stream.batches.empty() && stream.bytes + batch->Bytes() > mMaxBytesPerStream) {
        const std::unique_ptr<Batch> oldest = RemoveFront(stream);
        stream.dropped.batches += 1;
        stream.dropped.records += oldest->Records();
        stream.dropped.bytes += oldest->Bytes();
      }
      stream.bytes += batch->Bytes();
      mBytes += batch->Bytes();
      stream.batches.push_back(Entry{mNextSequence++, std::move(batch)});
      ++mCount;
    }
    mWake.notify_one();
  }

  /// Takes out the batch that arrived first of all those waiting. Waits up to `timeout` for
  /// one (not at all once Interrupt was called); null when none came.
  std::unique_ptr<Batch> Pop(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mMutex);
    mWake.wait_for(lock, timeout, [this] { return mCount > 0 || mInterrupted; });
    if (mCount == 0) return nullptr;
    Stream* first = nullptr;
    for (auto& [name, stream] : mStreams) {
      if (!stream.batches.empty() &&
          (first == nullptr || stream.batches.front().sequence < first->batches.front().sequence)) {
        first = &stream;
      }
    }
    return RemoveFront(*first);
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

  /// Lets go of every waiting batch; they are not counted as dropped.
  void Clear() {
    std::lock_guard lock(mMutex);
    for (auto& [name, stream] : mStreams) {
      while (!stream.batches.empty()) RemoveFront(stream);
    }
  }

  /// Forgets the waiting batches of one stream (it was closed); they are not counted as
  /// dropped. Its drop counts stay until taken.
  void Forget(std::string_view objectName) {
    std::lock_guard lock(mMutex);
    auto it = mStreams.find(objectName);
    if (it == mStreams.end()) return;
    while (!it->second.batches.empty()) RemoveFront(it->second);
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
      // A stream with nothing waiting and nothing to report is forgotten.
      it = it->second.batches.empty() ? mStreams.erase(it) : std::next(it);
    }
    return dropped;
  }

  std::size_t Bytes() const {
    std::lock_guard lock(mMutex);
    return mBytes;
  }
  std::size_t Count() const {
    std::lock_guard lock(mMutex);
    return mCount;
  }

 private:
  struct Entry {
    std::uint64_t sequence;
    std::unique_ptr<Batch> batch;
  };
  struct Stream {
    std::deque<Entry> batches;
    std::size_t bytes = 0;
    DroppedBatches dropped;
  };

  // Takes the stream's oldest batch out. mMutex held; the stream holds a batch.
  std::unique_ptr<Batch> RemoveFront(Stream& stream) {
    std::unique_ptr<Batch> batch = std::move(stream.batches.front().batch);
    stream.batches.pop_front();
    stream.bytes -= batch->Bytes();
    mBytes -= batch->Bytes();
    --mCount;
    return batch;
  }

  const std::size_t mMaxBytesPerStream;
  mutable std::mutex mMutex;
  std::condition_variable mWake;
  std::map<std::string, Stream, std::less<>> mStreams;
  std::uint64_t mNextSequence = 0;
  std::size_t mBytes = 0;
  std::size_t mCount = 0;
  bool mInterrupted = false;
};

}  // namespace KorStreva::Detail
