#pragma once
// The sectors and cache of a record-file reader (fixed-size records): which sectors are loaded
// into which cache entry, loading, evicting by access stamp and shrinking by whole entries.
//
// A file's records are divided into sectors of recordsPerSector consecutive records (the
// last one shorter); a sector is read and cached as a unit. The cache is a fixed pool of
// entries of recordsPerSector * recordSize bytes, allocated once by Create, so loading a
// sector never allocates. Nothing is kept per sector of the file: the loaded sectors are
// found through a small map, and everything else follows from the sector number.
//
// FileReader owns one and calls it under its lock; the class itself takes no lock. Failure
// lines name FileReader's operations, since that is what the reader reports.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KorExport.h"
#include "readers/LoadedSectorMap.h"
#include "readers/MillisecondClock.h"

namespace Korvantis {

/// How the records of a file fall into sectors.
struct SectorLayout {
  int32_t recordCount = 0;
  int32_t recordSize = 0;           ///< bytes per record, 1 .. 1 MiB
  uint64_t dataOffset = 0;          ///< file offset of record 0 (16384 with a header)
  int32_t recordsPerSector = 1000;  ///< at least 1

  int32_t SectorCount() const {
    return recordCount <= 0 ? 0
                            : static_cast<int32_t>(
                                  (static_cast<int64_t>(recordCount) - 1) / recordsPerSector + 1);
  }
  int32_t FirstRecord(int32_t sector) const {
    return static_cast<int32_t>(static_cast<int64_t>(sector) * recordsPerSector);
  }
  /// Computed in 64 bits: the last sector of a file near 2^31 records would overflow.
  int32_t LastRecord(int32_t sector) const {
    int64_t last = static_cast<int64_t>(sector) * recordsPerSector + recordsPerSector - 1;
    return static_cast<int32_t>(last < recordCount - 1 ? last : recordCount - 1);
  }
  int32_t RecordsIn(int32_t sector) const { return LastRecord(sector) - FirstRecord(sector) + 1; }
  uint64_t RecordOffset(int64_t index) const {
    return dataOffset + static_cast<uint64_t>(index) * static_cast<uint64_t>(recordSize);
  }
};

class KORFILEIO_API RecordSectorCache {
 public:
  /// Reads up to `count` bytes at byte `offset`; returns the bytes read (fewer only at the
  /// end of the file) or -1 with the errno in `error`.
  using ReadFunction =
      std::function<int64_t(uint64_t offset, void* buffer, std::size_t count, int& error)>;

  RecordSectorCache();
  RecordSectorCache(const RecordSectorCache&) = delete;
  RecordSectorCache& operator=(const RecordSectorCache&) = delete;

  /// Lays out the sectors and allocates max(1, maxBytes / entryBytes) entries (none for a
  /// file without records). Reads nothing. Returns 0, or -1 when memory runs out (text set).
  int Create(const SectorLayout& layout, uint32_t maxBytes, ReadFunction read, std::wstring path);
  /// Frees every entry and forgets the sectors.
  void Release();
  /// The clock behind the access stamps; never null.
  void SetClock(const MillisecondClock* clock) { mClock = clock; }

  const SectorLayout& Layout() const { return mLayout; }
  int32_t SectorCount() const { return mSectorCount; }

  bool IsLoaded(int32_t sector) const { return mLoaded.Find(sector) >= 0; }
  /// The sector's first record in the cache; null while the sector is not loaded.
  uint8_t* Records(int32_t sector) const {
    int32_t e = mLoaded.Find(sector);
    return e < 0 ? nullptr : mEntries[static_cast<std::size_t>(e)].buffer.get();
  }
  /// Stamps the sector's access with the clock (a loaded sector only).
  void Touch(int32_t sector) {
    mEntries[static_cast<std::size_t>(mLoaded.Find(sector))].accessStamp =
        mClock->NowMilliseconds();
  }
  /// Records(sector) and Touch(sector) with one lookup: the loaded sector's first record,
  /// its access stamped with the clock; null (nothing stamped) while it is not loaded.
  uint8_t* TouchIfLoaded(int32_t sector) {
    const int32_t e = mLoaded.Find(sector);
    if (e < 0) return nullptr;
    Entry& entry = mEntries[static_cast<std::size_t>(e)];
    entry.accessStamp = mClock->NowMilliseconds();
    return entry.buffer.get();
  }
  /// Order bits (RecordTimeRules::Order) of a loaded sector's records; 0 after every load.
  uint8_t& OrderBits(int32_t sector) {
    return mEntries[static_cast<std::size_t>(mLoaded.Find(sector))].order;
  }

  /// Reads the sector into its entry, taking one first when it has none. On failure the
  /// sector is unloaded and its entry goes back to the free pool.
  int ReadInSector(int32_t sector);
  /// Assigns a free entry to the sector, evicting the oldest sector when none is free.
  int GetAvailableCacheEntry(int32_t sector);
  /// Unloads the loaded sector with the oldest access stamp (ties: the lowest index); its
  /// entry goes back to the free pool. Names the sector and the entry.
  int ClearOldestSector(int32_t& sector, int32_t& entry);
  /// Drops one entry (entries / 10 with 11 or more), oldest sectors first, never the last
  /// one; bytesFreed = the bytes those entries held, which also leave the limit.
  int ReduceMemory(int& bytesFreed);

  uint32_t MaxBytes() const { return mMaxBytes; }
  int32_t EntryCount() const { return static_cast<int32_t>(mEntries.size()); }
  int32_t LoadedSectorCount() const { return mLoadedSectorCount; }
  int32_t FreeEntryCount() const { return static_cast<int32_t>(mFreeEntries.size()); }
  /// Every entry is held by one loaded sector that names it, or is free (for tests).
  bool IsConsistent() const;
  const std::wstring& LastError() const { return mLastError; }

 private:
  struct Entry {
    std::unique_ptr<uint8_t[]> buffer;  ///< recordsPerSector * recordSize bytes
    int32_t owner = -1;                 ///< the loaded sector that holds it; -1 while free
    uint64_t accessStamp = 0;           ///< clock reading (ms) of the last access
    uint8_t order = 0;                  ///< RecordTimeRules::Order bits of the loaded records
  };

  int Fail(std::wstring text);
  /// Gives the sector's entry back to the free pool and marks the sector unloaded.
  void ReturnEntry(int32_t sector);

  SectorLayout mLayout;
  ReadFunction mRead;
  std::wstring mPath;
  std::wstring mLastError;
  const MillisecondClock* mClock;
  uint32_t mMaxBytes = 0;
  int32_t mSectorCount = 0;
  LoadedSectorMap mLoaded;  ///< loaded sector -> its entry
  std::vector<Entry> mEntries;
  /// Entries no sector holds; the next load takes the last one.
  std::vector<int32_t> mFreeEntries;
  int32_t mLoadedSectorCount = 0;
};

}  // namespace Korvantis
