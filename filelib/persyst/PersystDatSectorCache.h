#pragma once
// The sectors and cache of a Persyst data file (".dat"): the file as a run of fixed-size raw
// records, grouped into sectors that are read whole into cache buffers and evicted oldest
// first. PersystDatFileReader owns one and calls it under its lock; the class itself takes
// no lock.
//
// Geometry, for a file of L > 0 bytes: records of min(1000, L) bytes (the last one shorter
// when L is not a multiple), R = min(1000, records) records a sector, and
// max(1, min(limit, L) / (record size x R)) buffers of a sector's bytes each, in one slab
// (readers/CacheSlab.h) whose memory is taken as the buffers are first used.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KorExport.h"
#include "persyst/PersystRecords.h"
#include "readers/CacheSlab.h"
#include "readers/MillisecondClock.h"

namespace Korvantis {

class KORFILEIO_API PersystDatSectorCache {
 public:
  /// Reads up to `count` bytes at byte `offset`; returns the bytes read (fewer only at the
  /// end of the file) or -1 with the errno in `error`.
  using ReadFunction =
      std::function<int64_t(uint64_t offset, void* buffer, std::size_t count, int& error)>;

  static constexpr uint32_t kMaxRecordBytes = 1000;
  static constexpr int kMaxRecordsPerSector = 1000;

  PersystDatSectorCache() = default;
  PersystDatSectorCache(const PersystDatSectorCache&) = delete;
  PersystDatSectorCache& operator=(const PersystDatSectorCache&) = delete;

  /// Lays out the records, sectors and buffers of a file of `fileLength` bytes within
  /// `maxBytes` of cache (lowered to the file's length when that is smaller). Reads
  /// nothing. `clock` stamps the accesses and must outlive the cache. Returns 0, or -1 with
  /// the text set (storage already laid out, a file too large for int record indices, no
  /// memory).
  int Create(uint64_t fileLength, uint32_t maxBytes, ReadFunction read, std::wstring path,
             const MillisecondClock* clock);
  /// Frees the sector table and every buffer; the object is empty afterwards.
  void Release();

  /// Record `index` (0 .. RecordCount() - 1), loading its sector when needed: `descriptor`
  /// points at the record's bytes in a buffer (valid until the sector is evicted) with
  /// their count; numRecords = records from it to the end of its sector, itself included.
  int GetRecord(int index, KorDataTypes::PersystDatRec& descriptor, int& numRecords);

  /// Reads sector `sector` into a buffer. On failure the sector stays unloaded and its
  /// buffer is free again.
  int ReadInSector(int sector);
  /// A free buffer for `sector`, evicting the oldest sector when none is free; the buffer's
  /// index, or -1.
  int GetAvailableCacheEntry(int sector);
  /// Unloads the loaded sector with the smallest access stamp (the lowest index among
  /// equal stamps); sectorIndex = that sector.
  int ClearOldestSector(int& sectorIndex);

  uint32_t RecordBytes() const { return mRecordBytes; }
  int RecordCount() const { return mRecordCount; }
  int RecordsPerSector() const { return mRecordsPerSector; }
  int SectorCount() const { return static_cast<int>(mSectors.size()); }
  int BufferCount() const { return static_cast<int>(mBuffers.size()); }
  uint64_t SectorBytes() const { return static_cast<uint64_t>(mRecordBytes) * mRecordsPerSector; }
  int LoadedSectorCount() const { return mLoadedSectorCount; }
  bool IsLoaded(int sector) const;
  uint32_t MaxBytes() const { return mMaxBytes; }
  const std::wstring& LastError() const { return mLastError; }

 private:
  struct Sector {
    uint64_t firstByte = 0;
    uint64_t endByte = 0;  ///< exclusive
    int buffer = -1;       ///< index into mBuffers, -1 while not loaded
    uint64_t accessStamp = 0;
  };
  struct Buffer {
    uint8_t* bytes = nullptr;  ///< SectorBytes() of them, in mSlab
    int owner = -1;            ///< sector held, -1 while free
  };

  int Fail(std::wstring text);
  void Unload(int sector);

  std::wstring mPath;
  std::wstring mLastError;
  ReadFunction mRead;
  const MillisecondClock* mClock = nullptr;
  uint64_t mFileLength = 0;
  uint32_t mRecordBytes = 0;
  int mRecordCount = 0;
  int mRecordsPerSector = 0;
  uint32_t mMaxBytes = 0;
  std::vector<Sector> mSectors;
  std::vector<Buffer> mBuffers;
  CacheSlab mSlab;  ///< the buffers' bytes, taken from the system as they are first used
  int mLoadedSectorCount = 0;
  bool mCreated = false;
};

}  // namespace Korvantis
