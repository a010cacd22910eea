#include "models/RecordRingBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "log/LogFile.h"
#include "log/LogLevel.h"

namespace {

constexpr wchar_t kNotInitialised[] =
    L"Error adding record to ring buffer, current ring is negative";
constexpr wchar_t kAddRecordNoMemory[] =
    L"Error allocating memory in RecordRingBuffer::AddRecord(), cannot create ring buffers";
constexpr wchar_t kClearNoMemory[] =
    L"Error allocating memory in RecordRingBuffer::ClearRingBuffer(), cannot create ring buffers";

}  // namespace

std::unique_ptr<std::byte[]> RecordRingBuffer::AllocateChunkData(size_t bytes) {
  return std::unique_ptr<std::byte[]>(new (std::nothrow) std::byte[bytes]());
}

int RecordRingBuffer::Initialize(int recordSize, int timestampOffset) {
  if (recordSize < 1 || timestampOffset < 0 ||
      timestampOffset > recordSize - static_cast<int>(sizeof(uint64_t))) {
    return -1;
  }
  mRecordSize = recordSize;
  mTimestampOffset = timestampOffset;
  if (ClearRingBuffer() != 0) return -1;
  if (mRings.empty()) {
    RecordRing ring;
    if (!GiveRoom(ring)) {
      ReportFailure(kClearNoMemory);
      return -1;
    }
    mRings.push_back(std::move(ring));
  }
  // Only now that chunk 0 exists with room may records go into it.
  mFillOrder.clear();
  BeginFilling(0);
  mFailureReported = false;
  return 0;
}

int RecordRingBuffer::ClearRingBuffer() {
  mStreamStarted = false;  // the records to come are a new stream
  mStreamSorted = true;
  mRecycledUntil = 0;
  mBoundReported = false;
  // The current chunk takes the next records, as the first of the new stream.
  mFillOrder.clear();
  if (mCurrentRing >= 0) mFillOrder.push_back(static_cast<size_t>(mCurrentRing));
  bool allHaveRoom = true;
  for (RecordRing& ring : mRings) allHaveRoom = GiveRoom(ring) && allHaveRoom;
  mOutOfMemory = !allHaveRoom;
  mDroppedSinceAttempt = 0;
  if (!allHaveRoom) {
    ReportFailure(kClearNoMemory);
    return -1;
  }
  return 0;
}

int RecordRingBuffer::AddRecord(const void* record) {
  if (mCurrentRing < 0 || mCurrentRing >= static_cast<int>(mRings.size())) {
    ReportFailure(kNotInitialised);
    return -1;
  }
  if (record == nullptr) return -1;
  uint64_t timestamp = 0;
  std::memcpy(&timestamp, static_cast<const std::byte*>(record) + mTimestampOffset,
              sizeof(timestamp));
  if (mStreamStarted && timestamp < mLastTimestamp) mStreamSorted = false;
  mStreamStarted = true;
  mLastTimestamp = timestamp;

  // A chunk that is full or without room is current only after an allocation failed: look for
  // room again (reuse costs nothing; a new allocation is tried once per chunk's worth of
  // dropped records). Until then records are dropped.
  const RecordRing& current = mRings[mCurrentRing];
  if (current.data == nullptr || current.count >= kRecordsPerChunk) {
    if (!MoveToNextChunk()) {
      ++mDroppedSinceAttempt;
      return -1;
    }
  }

  RecordRing& ring = mRings[mCurrentRing];
  std::memcpy(ring.data.get() + static_cast<size_t>(ring.count) * mRecordSize, record,
              static_cast<size_t>(mRecordSize));
  if (ring.count == 0) {
    ring.firstTimestamp = mLastTimestamp;
    ring.lowest = mLastTimestamp;
    ring.highest = mLastTimestamp;
  } else {
    if (mLastTimestamp < ring.lastTimestamp) ring.sorted = false;
    ring.lowest = std::min(ring.lowest, mLastTimestamp);
    ring.highest = std::max(ring.highest, mLastTimestamp);
  }
  ++ring.count;
  ring.lastTimestamp = mLastTimestamp;
  if (ring.count < kRecordsPerChunk) return 0;
  return MoveToNextChunk() ? 0 : -1;
}

void RecordRingBuffer::Reuse(size_t index) {
  RecordRing& ring = mRings[index];
  mRecycledUntil = std::max(mRecycledUntil, ring.highest);
  std::memset(ring.data.get(), 0, ChunkBytes());
  ring.count = 0;
  ring.firstTimestamp = 0;
  ring.lastTimestamp = 0;
  ring.lowest = 0;
  ring.highest = 0;
  ring.sorted = true;
  BeginFilling(index);
}

void RecordRingBuffer::BeginFilling(size_t index) {
  // A chunk left without a record (one a failed clear left without room) leaves the fill
  // order: only the chunk being filled may be empty there.
  if (mCurrentRing >= 0 && static_cast<size_t>(mCurrentRing) < mRings.size() &&
      mRings[static_cast<size_t>(mCurrentRing)].count == 0) {
    std::erase(mFillOrder, static_cast<size_t>(mCurrentRing));
  }
  std::erase(mFillOrder, index);
  mFillOrder.push_back(index);
  mCurrentRing = static_cast<int>(index);
}

int RecordRingBuffer::OldestFullChunk() const {
  int oldest = -1;
  uint64_t oldestTime = 0;
  for (size_t i = 0; i < mRings.size(); ++i) {
    if (static_cast<int>(i) == mCurrentRing || mRings[i].count < kRecordsPerChunk) continue;
    const uint64_t latest = mRings[i].highest;
    if (oldest < 0 || latest < oldestTime) {
      oldest = static_cast<int>(i);
      oldestTime = latest;
    }
  }
  return oldest;
}

bool RecordRingBuffer::MoveToNextChunk() {
  // A chunk emptied by a clear holds nothing: it takes the next records before any is let go
  // or made. Otherwise every stretch after a clear would make chunks anew beside the empty
  // ones, past the bound too (no other chunk is full to go early).
  for (size_t i = 0; i < mRings.size(); ++i) {
    if (static_cast<int>(i) != mCurrentRing && mRings[i].count == 0 && mRings[i].data != nullptr) {
      BeginFilling(i);
      return true;
    }
  }

  // First full chunk, in list order, whose newest record is older than the keep time.
  for (size_t i = 0; i < mRings.size(); ++i) {
    const RecordRing& ring = mRings[i];
    if (ring.count == kRecordsPerChunk &&
        static_cast<int64_t>(mLastTimestamp - ring.lastTimestamp) > mKeepTime) {
      Reuse(i);
      return true;
    }
  }

  // At the bound: the oldest chunk goes early.
  const size_t maxChunks = std::max<size_t>(2, mMaxBytes / ChunkBytes());
  if (mRings.size() >= maxChunks) {
    const int oldest = OldestFullChunk();
    if (oldest >= 0) {
      Reuse(static_cast<size_t>(oldest));
      if (!mBoundReported && mLog != nullptr) {
        mLog->Log(LogLevel::WARNING,
                  fmt::format(L"RecordRingBuffer::AddRecord() - Warning, the records of the last "
                              L"{} microseconds need more than {} bytes; the oldest are let go "
                              L"early.",
                              mKeepTime, mMaxBytes));
      }
      mBoundReported = true;
      return true;
    }
  }

  if (mOutOfMemory && mDroppedSinceAttempt < kRecordsPerChunk) return false;
  mDroppedSinceAttempt = 0;

  // A chunk left without room by a failed clear comes first, then a new chunk.
  bool madeRoom = false;
  for (size_t i = 0; i < mRings.size() && !madeRoom; ++i) {
    if (mRings[i].data == nullptr && GiveRoom(mRings[i])) {
      BeginFilling(i);
      madeRoom = true;
    }
  }
  if (!madeRoom) {
    RecordRing ring;
    if (GiveRoom(ring)) {
      try {
        mRings.push_back(std::move(ring));
        mFillOrder.reserve(mRings.size());
        BeginFilling(mRings.size() - 1);
        madeRoom = true;
      } catch (const std::bad_alloc&) {
        // the list itself could not grow: same as a chunk that cannot be made
      }
    }
  }
  if (!madeRoom) {
    mOutOfMemory = true;
    ReportFailure(kAddRecordNoMemory);
    return false;
  }
  mOutOfMemory = false;
  mFailureReported = false;
  return true;
}

int RecordRingBuffer::GetRecordAfter(uint64_t t, void* out) const {
  if (out == nullptr) return -1;
  // (1) The chunk whose span holds t: its first record later than t.
  auto holds = [t](const RecordRing& ring) {
    return ring.count > 0 && ring.firstTimestamp <= t && t < ring.lastTimestamp;
  };
  if (mStreamSorted && mHintChunk < mRings.size() && holds(mRings[mHintChunk])) {
    CopyOut(mRings[mHintChunk], FirstLaterThan(mRings[mHintChunk], t), out);
    return 0;
  }
  for (size_t i = 0; i < mRings.size(); ++i) {
    if (holds(mRings[i])) {
      mHintChunk = i;
      CopyOut(mRings[i], FirstLaterThan(mRings[i], t), out);
      return 0;
    }
  }
  // (2) The chunk starting soonest after t (signed difference), its oldest record.
  const RecordRing* best = nullptr;
  int64_t bestDistance = 0;
  for (const RecordRing& ring : mRings) {
    if (ring.count == 0) continue;
    const auto distance = static_cast<int64_t>(ring.firstTimestamp - t);
    if (distance > 0 && (best == nullptr || distance < bestDistance)) {
      best = &ring;
      bestDistance = distance;
    }
  }
  if (best == nullptr) return -1;
  CopyOut(*best, 0, out);
  return 0;
}

int RecordRingBuffer::GetRecordBefore(uint64_t t, void* out) const {
  if (out == nullptr) return -1;
  if (!mStreamSorted) {
    // Out of order, a chunk's span says nothing of the others': the latest-stamped record
    // before t over every chunk that holds one, the last to come of those stamped alike.
    const RecordRing* best = nullptr;
    int bestIndex = -1;
    uint64_t bestTime = 0;
    for (const size_t chunk : mFillOrder) {
      const RecordRing& ring = mRings[chunk];
      if (ring.count == 0 || ring.lowest >= t) continue;
      if (best != nullptr && ring.highest < bestTime) continue;
      const int index = LatestEarlierThan(ring, t);
      const uint64_t time = TimestampOf(ring, index);
      if (best == nullptr || time >= bestTime) {
        best = &ring;
        bestIndex = index;
        bestTime = time;
      }
    }
    if (best == nullptr) return -1;
    CopyOut(*best, bestIndex, out);
    return 0;
  }
  // (1) The chunk whose span holds t: its last record earlier than t.
  auto holds = [t](const RecordRing& ring) {
    return ring.count > 0 && ring.firstTimestamp < t && t <= ring.lastTimestamp;
  };
  if (mStreamSorted && mHintChunk < mRings.size() && holds(mRings[mHintChunk])) {
    CopyOut(mRings[mHintChunk], LastEarlierThan(mRings[mHintChunk], t), out);
    return 0;
  }
  for (size_t i = 0; i < mRings.size(); ++i) {
    if (holds(mRings[i])) {
      mHintChunk = i;
      CopyOut(mRings[i], LastEarlierThan(mRings[i], t), out);
      return 0;
    }
  }
  // (2) The chunk ending last before t (signed difference), its newest record. A chunk that
  // holds no record (one just reset) is never chosen.
  const RecordRing* best = nullptr;
  int64_t bestDistance = 0;
  for (const RecordRing& ring : mRings) {
    if (ring.count == 0) continue;
    const auto distance = static_cast<int64_t>(t - ring.lastTimestamp);
    if (distance > 0 && (best == nullptr || distance < bestDistance)) {
      best = &ring;
      bestDistance = distance;
    }
  }
  if (best == nullptr) return -1;
  CopyOut(*best, best->count - 1, out);
  return 0;
}

// Index of the oldest record later than t, in a chunk with first <= t < last. Where the
// chunk's timestamps never decrease a bisection gives the same index as the scan from the
// oldest record.
int RecordRingBuffer::FirstLaterThan(const RecordRing& ring, uint64_t t) const {
  int index = 0;
  if (ring.sorted) {
    int high = ring.count;
    while (index < high) {
      const int mid = index + (high - index) / 2;
      if (TimestampOf(ring, mid) <= t)
        index = mid + 1;
      else
        high = mid;
    }
  } else {
    while (TimestampOf(ring, index) <= t) ++index;  // stops at the newest record at the latest
  }
  return index;
}

int RecordRingBuffer::FirstAtOrAfter(const RecordRing& ring, uint64_t t) const {
  int low = 0;
  int high = ring.count;
  while (low < high) {
    const int mid = low + (high - low) / 2;
    if (TimestampOf(ring, mid) < t)
      low = mid + 1;
    else
      high = mid;
  }
  return low;
}

size_t RecordRingBuffer::FirstFilledReaching(uint64_t t) const {
  // The chunk being filled may still be empty: it lies last, and reaches nothing.
  size_t high = mFillOrder.size();
  if (high > 0 && mRings[mFillOrder[high - 1]].count == 0) --high;
  size_t low = 0;
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (mRings[mFillOrder[mid]].lastTimestamp < t)
      low = mid + 1;
    else
      high = mid;
  }
  return low;
}

// Index of the newest record earlier than t, in a chunk with first < t <= last.
int RecordRingBuffer::LastEarlierThan(const RecordRing& ring, uint64_t t) const {
  if (ring.sorted) {
    int low = 0;
    int high = ring.count;  // first index with timestamp >= t, minus one
    while (low < high) {
      const int mid = low + (high - low) / 2;
      if (TimestampOf(ring, mid) < t)
        low = mid + 1;
      else
        high = mid;
    }
    return low - 1;
  }
  int index = ring.count - 1;
  while (TimestampOf(ring, index) >= t) --index;  // stops at the oldest record at the latest
  return index;
}

// Index of the latest-stamped record earlier than t (of those stamped alike the newest), in
// a chunk whose lowest timestamp is earlier than t.
int RecordRingBuffer::LatestEarlierThan(const RecordRing& ring, uint64_t t) const {
  if (ring.sorted) return LastEarlierThan(ring, t);
  int latest = -1;
  uint64_t latestTime = 0;
  for (int k = 0; k < ring.count; ++k) {
    const uint64_t time = TimestampOf(ring, k);
    if (time < t && (latest < 0 || time >= latestTime)) {
      latest = k;
      latestTime = time;
    }
  }
  return latest;
}

size_t RecordRingBuffer::ChunkBytes() const {
  return static_cast<size_t>(kRecordsPerChunk) * static_cast<size_t>(mRecordSize);
}

void RecordRingBuffer::CopyOut(const RecordRing& ring, int index, void* out) const {
  std::memcpy(out, ring.data.get() + static_cast<size_t>(index) * mRecordSize,
              static_cast<size_t>(mRecordSize));
}

bool RecordRingBuffer::GiveRoom(RecordRing& ring) {
  ring.data.reset();  // the old room goes first: it may be of another record size
  ring.data = AllocateChunkData(ChunkBytes());
  ring.count = 0;
  ring.firstTimestamp = 0;
  ring.lastTimestamp = 0;
  ring.lowest = 0;
  ring.highest = 0;
  ring.sorted = true;
  return ring.data != nullptr;
}

void RecordRingBuffer::ReportFailure(const wchar_t* message) {
  if (mFailureReported) return;
  mFailureReported = true;
  // An ERROR entry asks for its box without waiting: the streaming thread goes on at once.
  if (mLog != nullptr) mLog->Log(LogLevel::ERROR, message);
}
