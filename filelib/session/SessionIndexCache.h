#pragma once
// The sectors and cache of a session-index file's reading side. SessionIndexFile owns one
// and calls it under its lock; the class itself takes no lock.
//
// Sectors: R consecutive records each, R = the record count when that lies in 20..4999,
// else 5000; sector j holds records j*R .. j*R + R - 1 (the last one fewer; a file without
// records has one empty sector). Records appended later fill the last sector up to R and
// then form new sectors, so the rule holds for them too.
//
// Cache entries: at most max(1, limit / entry bytes) of them (never more than there are
// sectors), limit = 0x500000 bytes or the record data when that is smaller but at least 20
// records. An entry holds min(R, records in the file) records; it is allocated when it is
// first needed, and grown when appended records make a sector larger than it. Unloading or
// evicting a sector returns its entry to the pool; entries are freed only by Release. The
// bytes allocated are what the reading side accounts for (AllocatedBytes).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KorExport.h"
#include "session/SessionIndexFormat.h"

namespace Korvantis {

class KORFILEIO_API SessionIndexCache {
 public:
  /// Reads up to `count` bytes at byte `offset`; returns the bytes read (fewer only at the
  /// end of the file) or -1 with the errno in `error`.
  using ReadFunction =
      std::function<int64_t(uint64_t offset, void* buffer, std::size_t count, int& error)>;

  static constexpr int kRecordsPerSector = 5000;
  static constexpr int kMinRecordsPerSector = 20;
  static constexpr uint32_t kMaxBytes = 0x500000;
  static constexpr uint32_t kRecordBytes = sizeof(KorDataTypes::SessionIndexRec);

  SessionIndexCache() = default;
  SessionIndexCache(const SessionIndexCache&) = delete;
  SessionIndexCache& operator=(const SessionIndexCache&) = delete;

  /// Lays out the sectors over `recordCount` records (>= 0) of the file at `path`, reading
  /// nothing and allocating no entry. Returns 0, or -1 when memory runs out (text set).
  int Create(int recordCount, ReadFunction read, std::wstring path);
  /// Frees the sectors and every entry; Created() is false afterwards.
  void Release();
  bool Created() const { return mCreated; }

  /// Takes `count` records appended to the file after the ones it knows (count >= 0, the
  /// sum within int). A sector that grows is unloaded. Returns 0, or -1 when memory runs out.
  int Append(int count);
  /// Record `index`, loading its sector when it is not loaded: `record` points into the
  /// cache, valid until the sector is unloaded or evicted; numRecords = records from it to
  /// the end of its sector. bytesNewlyCached = the bytes this call allocated.
  int GetRecord(int index, KorDataTypes::SessionIndexRec*& record, int& numRecords,
                int& bytesNewlyCached);
  /// Unloads the sector holding record `index`, so that its next access reads the file
  /// again; nothing happens when that sector is not loaded or there is none.
  void ForgetRecord(int index);

  /// Reads sector `sector` into an entry. On failure the sector stays unloaded and its
  /// entry is free again.
  int ReadInSector(int sector, int& bytesNewlyCached);
  /// Assigns an entry to `sector`: a free one, a new one while there are fewer than the
  /// maximum, else the entry of the sector accessed longest ago, which is unloaded.
  /// Returns the entry index or -1.
  int GetAvailableCacheEntry(int sector, int& bytesNewlyCached);
  /// Unloads the loaded sector accessed longest ago (the lowest index on a tie).
  int ClearOldestSector(int& sector);

  int RecordCount() const { return mRecordCount; }
  int RecordsPerSector() const { return mRecordsPerSector; }
  int SectorCount() const { return static_cast<int>(mSectors.size()); }
  int SectorFirstRecord(int sector) const { return mSectors[sector].firstRecord; }
  int SectorLastRecord(int sector) const { return mSectors[sector].lastRecord; }
  bool IsLoaded(int sector) const;
  int LoadedSectorCount() const { return mLoadedSectorCount; }
  int EntryCount() const { return static_cast<int>(mEntries.size()); }
  int MaxEntryCount() const { return mMaxEntries; }
  /// Bytes of all entries allocated.
  uint64_t AllocatedBytes() const { return mAllocatedBytes; }
  /// Sector reads so far (for tests and measurements).
  uint64_t SectorReadCount() const { return mSectorReads; }
  const std::wstring& LastError() const { return mLastError; }

 private:
  struct Sector {
    int firstRecord = 0;
    int lastRecord = -1;  ///< inclusive; -1 in the empty sector of a file without records
    int cacheIndex = -1;  ///< entry holding the sector, -1 when not loaded
    uint64_t accessStamp = 0;
  };
  struct Entry {
    std::unique_ptr<KorDataTypes::SessionIndexRec[]> records;
    int capacity = 0;  ///< records the buffer holds
    int owner = -1;    ///< sector loaded into it, -1 when free
  };

  int Fail(std::wstring text);
  void Unload(int sector);
  /// Records an entry should hold now: min(R, records in the file).
  int EntryRecords() const;

  std::wstring mPath;
  std::wstring mLastError;
  ReadFunction mRead;
  bool mCreated = false;
  int mRecordCount = 0;
  int mRecordsPerSector = kRecordsPerSector;
  int mMaxEntries = 1;
  std::vector<Sector> mSectors;
  std::vector<Entry> mEntries;
  int mLoadedSectorCount = 0;
  uint64_t mAllocatedBytes = 0;
  uint64_t mAccessCounter = 0;  ///< access stamps: a logical clock, exact LRU order
  uint64_t mSectorReads = 0;
};

}  // namespace Korvantis
