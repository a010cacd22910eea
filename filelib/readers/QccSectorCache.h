#pragma once
// The sectors and cache of a QCC container reader: which sectors are loaded into which cache
// entry, reading and checking a sector's blocks, evicting and shrinking. FileReaderQCC owns
// one and calls it under its lock; the class itself takes no lock.
//
// A sector is a run of consecutive blocks read and cached as a unit (QccBlockWalk lays them
// out). A cache entry holds one sector's bytes as they lie on disk, with one QCCRec per
// block whose Payload points into those bytes: nothing is copied but the 294 fixed bytes of
// each block, and no payload can land outside its entry.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KorExport.h"
#include "readers/CacheSlab.h"
#include "records/QCCRecords.h"

namespace Korvantis {

/// One sector: blocks firstIndex .. lastIndex, lying back to back in the file.
struct QccSector {
  uint64_t firstOffset = 0;  ///< file offset of the first block
  uint64_t byteLength = 0;   ///< bytes of all its blocks on disk
  int firstIndex = 0;        ///< block number of its first block
  int lastIndex = 0;         ///< and of its last one (inclusive)
  uint64_t startTime = 0;    ///< StartTimeStamp of the first block (us)
  uint64_t endTime = 0;      ///< EndTimeStamp of the last block (us)
  int BlockCount() const { return lastIndex - firstIndex + 1; }
};

class KORFILEIO_API QccSectorCache {
 public:
  /// Reads up to `count` bytes at byte `offset`; returns the bytes read (fewer only at the
  /// end of the file) or -1 with the errno in `error`.
  using ReadFunction =
      std::function<int64_t(uint64_t offset, void* buffer, std::size_t count, int& error)>;

  QccSectorCache() = default;
  QccSectorCache(const QccSectorCache&) = delete;
  QccSectorCache& operator=(const QccSectorCache&) = delete;

  /// Takes the sectors and lays out the cache: maxBytes / EntryBytes() entries, at least 1
  /// and at most the sector count (none for a file without blocks). An entry holds as many
  /// bytes as the longest sector and as many records as the fullest one; the entries' memory
  /// is mapped here and taken from the system as they are first used. Reads nothing. False
  /// (nothing laid out) when the memory cannot be mapped.
  bool Create(std::vector<QccSector> sectors, uint32_t maxBytes, ReadFunction read,
              std::wstring path);
  /// Frees every sector and entry; the object is empty afterwards.
  void Release();

  /// Makes sure sector `s` is loaded and marks it used now. Returns 0, or -1 with the
  /// text set; a sector that fails to load stays unloaded and its entry goes back to the
  /// free pool, so no other sector's records are touched.
  int Use(int s);
  /// The loaded sector's records, one per block (null while not loaded). Valid until the
  /// sector is evicted.
  KorDataTypes::QCCRec* Records(int s) const;

  /// Loads sector `s` into a cache entry, evicting the sector used longest ago when no
  /// entry is free.
  int ReadInSector(int s);
  /// Unloads the loaded sector used longest ago (the lowest index on a tie); its entry
  /// becomes free. sector = its index.
  int ClearOldestSector(int& sector);
  /// Drops cache entries (1, or a tenth of them when there are 11 or more; always keeping
  /// one), oldest sectors first. bytesFreed = EntryBytes() for each, never more in all than
  /// maxBytes, which goes down by the same.
  int ReduceMemory(int& bytesFreed);

  int SectorCount() const { return static_cast<int>(mSectors.size()); }
  const QccSector& Sector(int s) const { return mSectors[static_cast<std::size_t>(s)].layout; }
  int EntryCount() const { return static_cast<int>(mEntries.size()); }
  int LoadedSectorCount() const { return mLoadedSectorCount; }
  bool IsLoaded(int s) const;
  uint32_t MaxBytes() const { return mMaxBytes; }
  /// Bytes one cache entry holds once used (the longest sector and the records of the
  /// fullest one).
  uint64_t EntryBytes() const;
  const std::wstring& LastError() const { return mLastError; }

 private:
  struct SectorState {
    QccSector layout;
    int cacheEntry = -1;       ///< -1 while not loaded
    uint64_t accessStamp = 0;  ///< a logical clock: exact least-recently-used order
  };
  struct Entry {
    uint8_t* bytes = nullptr;                 ///< the sector as on disk, in mSlab
    KorDataTypes::QCCRec* records = nullptr;  ///< one per block, in mSlab
    int owner = -1;                           ///< sector held, -1 when free
  };

  int Fail(std::wstring text);
  /// The first free entry (entries are taken in order: one used before comes first); -1
  /// when none is free.
  int FreeEntry() const;
  /// Assigns a free entry to `s`, evicting when none is free. Returns it or -1.
  int GetAvailableCacheEntry(int s);
  /// Splits the sector's bytes into its blocks' records; -1 with the text set when they are
  /// not the blocks the walk found.
  int ParseBlocks(int s, Entry& entry);
  void Unload(int s);

  std::wstring mPath;
  std::wstring mLastError;
  ReadFunction mRead;
  std::vector<SectorState> mSectors;
  std::vector<Entry> mEntries;
  /// The entries' bytes and records, entry after entry; the system gives its pages as the
  /// entries are first used.
  CacheSlab mSlab;
  uint64_t mEntrySectorBytes = 0;
  int mEntryRecords = 0;
  uint32_t mMaxBytes = 0;
  int mLoadedSectorCount = 0;
  uint64_t mAccessCounter = 0;
};

}  // namespace Korvantis
