#pragma once
// The recent records of one live data source, kept in chunks of 1000 fixed-size records and
// searched by timestamp when a trigger window is processed.
//
// Records are copied in once and never moved. A chunk that is full and whose newest record is
// more than the keep time older than the newest record added is reset and refilled, so a
// steady stream reaches a steady number of chunks; chunks are never freed while the buffer
// lives. Chunks emptied by ClearRingBuffer take records first, before a chunk is reused or
// made, so a stream started afresh again and again (each new clock of a replay whose times go
// back) keeps the chunks one stretch needs. Chunks are in creation order, which after reuse
// is not time order; records inside a chunk are in arrival order, and the buffer keeps the
// order in which its chunks began to fill, so ForEachRecordIn hands records on in the order
// they came.
//
// Bounded: the chunks hold at most `maxBytes` (but at least two chunks). A stream that needs
// more within the keep time (far more records a second than an acquisition makes, or records
// whose times stand still) has its oldest chunk reused early, which GetRecycledUntil tells
// like any reuse; a WARNING says so once until the buffer is next emptied.
//
// Timestamps are unsigned 64-bit microseconds at a fixed byte offset of each record.
//
// Threads: no lock of its own; the owning plot calls every operation under its lock. Failures
// are reported once to the application log (which tells the user without blocking) until an
// operation succeeds again, so a streaming thread is never stalled by them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

class LogFile;

class RecordRingBuffer {
 public:
  static constexpr int kRecordsPerChunk = 1000;
  /// The most the chunks of one buffer hold.
  static constexpr size_t kMaxBytes = size_t{32} << 20;

  /// `log` (not owned, may be null) receives the failures; it must outlive the buffer.
  explicit RecordRingBuffer(LogFile* log = nullptr, size_t maxBytes = kMaxBytes)
      : mLog(log), mMaxBytes(maxBytes) {}
  virtual ~RecordRingBuffer() = default;
  RecordRingBuffer(const RecordRingBuffer&) = delete;
  RecordRingBuffer& operator=(const RecordRingBuffer&) = delete;

  /// Sets the record layout and empties every chunk, making the first chunk if none exists.
  /// -1 (nothing changed) when recordSize < 1, timestampOffset < 0 or the 8-byte timestamp does
  /// not fit inside the record; -1 when a chunk cannot be allocated; else 0.
  int Initialize(int recordSize, int timestampOffset);
  /// Gives every chunk fresh zeroed room for 1000 records, with no records. A chunk whose room
  /// cannot be allocated keeps none and is given room again when it is next needed: -1.
  int ClearRingBuffer();
  /// Stores a copy of recordSize bytes at `record` (see the class comment for chunk reuse).
  /// -1 when the buffer is not initialised or the record is dropped for lack of memory, or when
  /// the next chunk could not be made (the record itself was stored); else 0.
  int AddRecord(const void* record);
  /// Copies to `out` (recordSize bytes) the first stored record later than t: 0, or -1 when
  /// there is none. Records stamped exactly t are skipped, so a walk that passes each found
  /// timestamp back in meets every timestamp once (a window's records, records stamped alike
  /// each: ForEachRecordIn). A chunk that starts after t is chosen by
  /// the signed difference first - t, so a t just below 2^64 (a window start before time 0)
  /// lies before every record.
  int GetRecordAfter(uint64_t t, void* out) const;
  /// Copies to `out` the latest-stamped record earlier than t (of those stamped alike the
  /// last to come): 0, or -1 when there is none. While the records came in time order the
  /// chunk whose span holds t is looked through (or the one ending last before t); otherwise
  /// every chunk holding a record earlier than t.
  int GetRecordBefore(uint64_t t, void* out) const;
  /// Hands `take(record, timestamp)` every stored record stamped in [from, to], in the order
  /// the records were added: records stamped alike each come, as they came. `record` points
  /// at the record's recordSize bytes inside the buffer (not aligned) and is valid until
  /// `take` returns; `take` must not change the buffer. While the records came in time order
  /// (a stream as a source sends it), the first is found by bisection and the walk then steps
  /// through the records of the range alone; otherwise every chunk whose times meet the range
  /// is looked through.
  template <typename Take>
  void ForEachRecordIn(uint64_t from, uint64_t to, Take&& take) const;

  /// Microseconds a full chunk's newest record must lie behind the newest record before the
  /// chunk may be reused; each plot sets it from its time window.
  void SetKeepTime(int64_t keepTime) { mKeepTime = keepTime; }
  int64_t GetKeepTime() const { return mKeepTime; }
  uint64_t GetLastTimestamp() const { return mLastTimestamp; }
  /// The latest timestamp of the records let go of by reusing their chunk since the buffer
  /// was last emptied (0: none): every record added since, stamped later than this, is still
  /// held (but for records dropped for lack of memory, which are reported).
  uint64_t GetRecycledUntil() const { return mRecycledUntil; }
  int GetRecordSize() const { return mRecordSize; }
  int GetTimestampOffset() const { return mTimestampOffset; }

 protected:
  /// Zeroed room for one chunk, or null when memory is exhausted. Tests override it to fail.
  virtual std::unique_ptr<std::byte[]> AllocateChunkData(size_t bytes);

 private:
  friend struct RecordRingBufferProbe;  // test-only view of the chunks

  struct RecordRing {
    std::unique_ptr<std::byte[]> data;  // room for kRecordsPerChunk records; null: none
    uint64_t firstTimestamp = 0;        // of the oldest record; 0 while empty
    uint64_t lastTimestamp = 0;         // of the newest record; 0 while empty
    uint64_t lowest = 0;                // the earliest timestamp held; 0 while empty
    uint64_t highest = 0;               // the latest timestamp held; 0 while empty
    int count = 0;                      // records held, 0..kRecordsPerChunk
    bool sorted = true;                 // timestamps never decrease within the chunk
  };

  size_t ChunkBytes() const;
  uint64_t TimestampOf(const RecordRing& ring, int index) const {
    uint64_t timestamp = 0;
    std::memcpy(&timestamp,
                ring.data.get() + static_cast<size_t>(index) * mRecordSize + mTimestampOffset,
                sizeof(timestamp));
    return timestamp;
  }
  int FirstLaterThan(const RecordRing& ring, uint64_t t) const;
  /// Index of the oldest record stamped t or later in a chunk whose timestamps never decrease
  /// (count when there is none).
  int FirstAtOrAfter(const RecordRing& ring, uint64_t t) const;
  int LastEarlierThan(const RecordRing& ring, uint64_t t) const;
  int LatestEarlierThan(const RecordRing& ring, uint64_t t) const;
  /// Position in mFillOrder of the first chunk whose latest timestamp is t or later, while the
  /// stream is in time order (mFillOrder.size() when none).
  size_t FirstFilledReaching(uint64_t t) const;
  void CopyOut(const RecordRing& ring, int index, void* out) const;
  bool GiveRoom(RecordRing& ring);  // fresh zeroed data, count 0; false when out of memory
  bool MoveToNextChunk();           // current chunk is full: reuse or append one
  void Reuse(size_t index);         // lets the chunk's records go and makes it current
  /// Makes chunk `index` current: it takes the next records, after every record held.
  void BeginFilling(size_t index);
  int OldestFullChunk() const;  // but the current one; -1 when none
  void ReportFailure(const wchar_t* message);

  LogFile* const mLog;
  const size_t mMaxBytes;
  int64_t mKeepTime = 50000;
  uint64_t mLastTimestamp = 0;
  uint64_t mRecycledUntil = 0;
  int mRecordSize = 0;
  int mTimestampOffset = 0;
  int mCurrentRing = -1;  // chunk being filled; -1 until a chunk exists
  std::vector<RecordRing> mRings;
  // The chunks that hold records, in the order they began to fill (so in arrival order of
  // their records), the current chunk last (it alone may be empty).
  std::vector<size_t> mFillOrder;
  // While every timestamp so far came no earlier than the one before, at most one chunk's
  // span holds a given time, so the chunk of the last hit may be tried first: a walk through a
  // window then finds each next record without looking at every chunk.
  bool mStreamSorted = true;
  bool mStreamStarted = false;  // a record arrived since the chunks were last emptied
  mutable size_t mHintChunk = 0;
  bool mFailureReported = false;  // a failure was logged and nothing has succeeded since
  bool mOutOfMemory = false;      // the last attempt to give a chunk room failed
  bool mBoundReported = false;    // the bound was reached since the chunks were last emptied
  int mDroppedSinceAttempt = 0;   // records dropped since the last attempt to make a chunk
};

template <typename Take>
void RecordRingBuffer::ForEachRecordIn(uint64_t from, uint64_t to, Take&& take) const {
  if (from > to) return;
  const size_t size = static_cast<size_t>(mRecordSize);
  // Hands on the records of one chunk from index `first` on; false once a record stamped
  // after `to` ends a walk in time order.
  auto walk = [&](const RecordRing& ring, int first, bool inOrder) {
    const std::byte* record = ring.data.get() + static_cast<size_t>(first) * size;
    for (int k = first; k < ring.count; ++k, record += size) {
      uint64_t timestamp = 0;
      std::memcpy(&timestamp, record + mTimestampOffset, sizeof(timestamp));
      if (timestamp > to) {
        if (inOrder) return false;
        continue;
      }
      if (timestamp >= from) take(static_cast<const void*>(record), timestamp);
    }
    return true;
  };
  if (mStreamSorted) {
    // Every record of a chunk is stamped no earlier than those of the chunks before it.
    for (size_t p = FirstFilledReaching(from); p < mFillOrder.size(); ++p) {
      const RecordRing& ring = mRings[mFillOrder[p]];
      if (ring.count == 0 || ring.firstTimestamp > to) return;
      if (!walk(ring, FirstAtOrAfter(ring, from), true)) return;
    }
    return;
  }
  for (const size_t index : mFillOrder) {
    const RecordRing& ring = mRings[index];
    if (ring.count == 0 || ring.highest < from || ring.lowest > to) continue;
    if (ring.sorted) {
      walk(ring, FirstAtOrAfter(ring, from), true);
    } else {
      walk(ring, 0, false);
    }
  }
}
