#pragma once
// The sectors and cache of a raw-data file reader: which sectors are loaded into which cache
// entry, converting and checking raw records as they are read, evicting and shrinking, and
// the timestamp searches with their bisection over lazily probed sector ranges.
// FileReaderQRD owns one and calls it under its lock; the class itself takes no lock.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KorExport.h"
#include "readers/CacheSlab.h"
#include "readers/LoadedSectorMap.h"
#include "records/QRDRec.h"

namespace Korvantis {

class KORFILEIO_API RawSectorCache {
 public:
  /// Reads up to `count` bytes at byte `offset`; returns the bytes read (fewer only at the
  /// end of the file) or -1 with the errno in `error`.
  using ReadFunction =
      std::function<int64_t(uint64_t offset, void* buffer, std::size_t count, int& error)>;

  /// A validated file: N channels (1 .. kMaxRawChannelCount), whole records only.
  struct Layout {
    int channelCount = 0;
    int recordCount = 0;
    uint64_t dataOffset = 0;  ///< file offset of record 0 (16384 with a header)
    int recordsPerSector = 1000;
    uint32_t maxBytes = 0;  ///< cache budget in bytes
  };

  RawSectorCache() = default;
  RawSectorCache(const RawSectorCache&) = delete;
  RawSectorCache& operator=(const RawSectorCache&) = delete;

  /// Lays out the sectors and the cache entries: maxBytes / entryBytes of them, at least 1
  /// and at most the sector count (0 for an empty file). An entry holds as many records as
  /// the longest sector, so a small file never allocates a full 1000 records; the entries'
  /// memory is mapped here and taken from the system as they are first used. Nothing is kept per
  /// sector of the file but the time ranges of the sectors read or probed. Reads nothing. Returns
  /// 0, or -1 when memory runs out (text set).
  int Create(const Layout& layout, ReadFunction read, std::wstring path);
  /// Frees every sector and entry; the object is empty afterwards.
  void Release();

  /// Record `index` (0 .. recordCount - 1), loading its sector when needed: `record`
  /// points into the cache, valid until the sector is evicted; numRecords = records from it
  /// to the end of its sector. `operation` names the caller in failure lines.
  int GetRecord(int index, const KorDataTypes::QRDRec*& record, int& numRecords,
                const wchar_t* operation);
  /// Index of the record found for `timestamp`: flag -1 the last before it, 0 the one with
  /// exactly that time, 1 the first after it (strict); a neighbouring sector is consulted
  /// when the sector chosen has none.
  int FindRecordIndex(uint64_t timestamp, int searchFlag, int& recordIndex);

  /// (Re)reads sector `sector` into a cache entry, checking every record's check word and
  /// the start words of its first and last records. On failure the sector is unloaded and
  /// its entry goes back to the free pool, so no other sector's records are touched.
  int ReadInSector(int sector);
  /// Picks a free entry for `sector`, evicting the least recently used sector when none is
  /// free. Returns the entry index or -1.
  int GetAvailableCacheEntry(int sector);
  /// Evicts the loaded sector accessed longest ago (the lowest index on a tie).
  int ClearOldestSector(int& bytesFreed, int& sectorIndex);
  /// Drops cache entries (1, or a tenth of them when there are 11 or more; always keeping
  /// one), oldest sectors first; bytesFreed = the bytes those entries held, which also
  /// leave maxBytes.
  int ReduceMemory(int& bytesFreed);

  /// Reads the timestamps of a sector's first and last raw records from the file (28 bytes
  /// each, start word checked, no check word) and stores them as the sector's known range.
  int GetSectorTSRange(uint64_t& first, uint64_t& last, int sector);
  /// The sector for `timestamp`: the first loaded-or-probed sector whose range holds it,
  /// else a bisection over the sectors.
  int FindSectorByTS(uint64_t timestamp, int searchFlag, int& sector);

  int SectorCount() const { return mSectorCount; }
  int EntryCount() const { return static_cast<int>(mEntries.size()); }
  int LoadedSectorCount() const { return mLoadedSectorCount; }
  bool IsLoaded(int sector) const;
  uint32_t MaxBytes() const { return mMaxBytes; }
  /// Bytes one cache entry holds (its records and their samples).
  uint64_t EntryBytes() const;
  /// Sector probes made by the searches so far (for measurements).
  uint64_t ProbeCount() const { return mProbeCount; }
  const std::wstring& LastError() const { return mLastError; }

 private:
  /// A sector's time range: the timestamps of its first and last records.
  struct Range {
    uint64_t first = 0;
    uint64_t last = 0;
  };
  struct Entry {
    KorDataTypes::QRDRec* records = nullptr;  ///< entry records, in mSlab
    int32_t* samples = nullptr;               ///< entry records x N, in mSlab
    bool used = false;                        ///< the records have been constructed
    int owner = -1;                           ///< sector held, -1 when free
    uint64_t accessStamp = 0;                 ///< logical clock of the last access
  };

  int Fail(std::wstring text);
  int FirstRecordOf(int sector) const { return sector * mRecordsPerSector; }
  int LastRecordOf(int sector) const;
  uint64_t FileOffsetOf(int sector) const;
  /// Index of a free entry, preferring one used before; -1 when none is free.
  int FreeEntry() const;
  int FindRecordByTS(uint64_t timestamp, int searchFlag, int sector, int& recordIndex);
  const KorDataTypes::QRDRec& RecordInCache(int index) const;
  void Unload(int sector);

  std::wstring mPath;
  std::wstring mLastError;
  ReadFunction mRead;
  int mChannelCount = 0;
  int mRecordCount = 0;
  int mRecordsPerSector = 1000;
  int mEntryRecords = 0;
  uint64_t mRawRecordBytes = 0;
  uint64_t mDataOffset = 0;
  uint32_t mMaxBytes = 0;
  int mSectorCount = 0;
  LoadedSectorMap mLoaded;            ///< loaded sector -> the entry holding it
  std::map<int, Range> mKnownRanges;  ///< sectors whose range has been read, by index
  std::vector<Entry> mEntries;
  /// The entries' records and samples, entry after entry; the system gives its pages as the
  /// entries are first used.
  CacheSlab mSlab;
  std::vector<uint32_t> mRawWords;  ///< one sector of raw records as read
  int mLoadedSectorCount = 0;
  uint64_t mAccessCounter = 0;  ///< access stamps: a logical clock, exact LRU order
  uint64_t mProbeCount = 0;
};

}  // namespace Korvantis
