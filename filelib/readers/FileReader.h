#pragma once
// FileReader: reads one data file of the text-header record family (every fixed-size record
// type) by record index and by timestamp, through a cache of whole sectors.
//
// A file's records are split into sectors of up to 1000 consecutive records. Opening reads
// nothing; the first record access examines the file and allocates the whole cache at once,
// within a byte limit (1 MiB, never more than the file). Loading a sector then never
// allocates: it takes a free cache entry, or evicts the loaded sector whose last access is
// oldest. The record count comes from the examination. The time range of every sector is
// read by the first timestamp search (one small read a sector, about 5 us each: some 10 s
// for a file of 2^31 records), so that opening, counting and reading by index take
// milliseconds at any size. The searches' answers on files whose times never decrease: the
// first record after a time, the last before it, the first whose range holds it; on other
// files they follow the sector bounds (see SectorBounds.h).
//
// Errors: every operation returns 0 or -1 and keeps one line naming the class, operation,
// reason and path as the reader's last-error text. No exception leaves a call.
// Threads: one recursive mutex guards every operation; the interface calls a reader from one
// thread at a time, so the lock is never contended in normal use.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "KorExport.h"
#include "readers/KorRound.h"
#include "readers/MillisecondClock.h"
#include "readers/ReaderAccess.h"
#include "readers/ReadOnlyFile.h"
#include "readers/RecordSectorCache.h"
#include "readers/RecordTimes.h"
#include "readers/SectorBounds.h"
#include "records/FileTypes.h"
#include "records/KorDataTypes.h"

namespace Korvantis {

class KORFILEIO_API FileReader {
 public:
  FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // The 17 virtual operations, in their fixed order (FileReaderQRD keeps it).

  virtual ~FileReader();
  /// Releases the cache, the sector table and the file; every later access fails with the
  /// shut-down line. bytesFreed = the cache limit, also when the reader was never used.
  virtual int ShutDown(int& bytesFreed);
  /// Unloads the loaded sector with the oldest access stamp (ties: the lowest index) and
  /// names it. Its cache entry stays assigned (cacheIndex) for the caller to reuse or drop.
  /// bytesFreed = 0: no memory is released.
  virtual int ClearOldestSector(int& bytesFreed, int& sectorIndex);
  /// Shrinks the cache by one entry (by entries/10 with 11 or more), never below one entry;
  /// lowers the limit by the bytes freed. Initialises the reader first.
  virtual int ReduceMemory(int& bytesFreed);
  /// Time of the file's first sample (us), read once and then cached.
  virtual int GetFirstTS(uint64_t& timestamp);
  /// Time of the file's last sample (us), read once and then cached.
  virtual int GetLastTS(uint64_t& timestamp);
  /// Refused: a record file has no sub-channels.
  virtual int AddSubChannel(int channel);
  virtual int RemoveSubChannel(int channel);
  /// data = the record in the cache; numRecords = records from it to the end of its sector,
  /// itself included. The pointer stays valid until this reader evicts the sector, which any
  /// later call on it may do. bytesNewlyCached is always 0 (the cache is allocated up front).
  virtual int GetDataFromIndex(int recordIndex, void*& data, int& numRecords,
                               int& bytesNewlyCached);
  /// searchFlag -1: the last record strictly before `timestamp`, 0: the record whose time
  /// range contains it, 1: the first record strictly after it; then as GetDataFromIndex.
  virtual int GetDataFromTimestamp(uint64_t timestamp, int searchFlag, void*& data,
                                   int& recordIndex, int& numRecords, int& bytesNewlyCached);
  /// Index of the first record whose time range (both ends included) contains `timestamp`,
  /// within the file's range [first sample, last sample].
  virtual int GetRecIndexWithTS(uint64_t timestamp, int& recordIndex, int& bytesNewlyCached);
  /// Index of the last record whose time (spikes: last sample) is strictly before it.
  virtual int GetRecIndexBeforeTS(uint64_t timestamp, int& recordIndex, int& bytesNewlyCached);
  /// Index of the first record whose time (spikes: first sample) is strictly after it.
  virtual int GetRecIndexAfterTS(uint64_t timestamp, int& recordIndex, int& bytesNewlyCached);

 protected:
  /// Lays out the sector table (records only, no times) and allocates the cache.
  virtual int CreateRecordStorage();
  /// Forgets the sector time ranges; the first search reads them again (EnsureSectorBounds).
  virtual int InitializeRecordStorage();
  /// Loads the sector's records into a cache entry. On failure the sector stays unloaded
  /// and its entry goes back to the free pool.
  virtual int ReadInSector(int sectorIndex, int& bytesNewlyCached);
  /// Assigns a free cache entry to the sector, evicting the oldest sector when none is free.
  virtual int GetAvailableCacheEntry(int sectorIndex);

 public:
  /// Opens the file for reading; examines nothing yet.
  int OpenKorFile(std::wstring path);
  /// The cache limit in bytes: 1 MiB, lowered to the file size for smaller files.
  uint32_t GetMaxNumBytesToUse();
  int GetNumRecordsInFile(int& count);
  KorDataTypes::KorDataType GetDataType();  ///< Invalid when the file cannot be examined
  bool HasHeader();
  const wchar_t*
  GetHeaderText();  ///< empty when the file cannot be examined; lives as long as the reader
  int GetSubChannelCount();  ///< 0 when the file cannot be examined
  std::wstring GetFilePath() const;
  std::wstring GetLastErrorMessage() const;
  void SetLastErrorMessage(const wchar_t* text);

  /// The values of a header key, one inner vector per occurrence (the header look-up rule).
  int GetHeaderMetaData(const std::wstring& key, std::vector<std::vector<std::wstring>>& values);
  /// "-AlignmentPt" (default 8), valid 0..31.
  int GetAlignmentPoint(int& alignmentPoint);
  /// "-SamplingFrequency" (default 32000), valid above 0.
  int GetSamplingFrequency(double& frequency);

  /// GetDataFromIndex without the virtual call, for callers that hold a FileReader itself
  /// (the interface's record reads): the same checks, texts, results and access stamp. A
  /// record of a loaded sector is served here, inline, with one cache look-up and one clock
  /// reading; anything else takes the out-of-line path. Locks the reader's lock.
  int ReadRecordAt(int recordIndex, void*& data, int& numRecords, int& bytesNewlyCached) {
    {
      std::lock_guard lock(mLock);
      if (mInitialised && recordIndex >= 0 && recordIndex < mRecordCount) [[likely]] {
        const int sectorIndex = recordIndex / mRecordsPerSector;
        if (sectorIndex < mSectorCount) [[likely]] {
          if (uint8_t* records = mSectorCache.TouchIfLoaded(sectorIndex)) [[likely]] {
            const SectorLayout& layout = mSectorCache.Layout();
            bytesNewlyCached = 0;
            data = records +
                   static_cast<std::size_t>(mRecordSize) *
                       static_cast<std::size_t>(recordIndex - layout.FirstRecord(sectorIndex));
            numRecords = layout.LastRecord(sectorIndex) - recordIndex + 1;
            return 0;
          }
        }
      }
    }
    return ReadRecordChecked(recordIndex, data, numRecords, bytesNewlyCached);
  }

  /// Replaces the clock behind the cache access stamps; nullptr restores the system clock.
  /// The clock must outlive the reader (or the next call of this).
  void SetAccessClock(const MillisecondClock* clock);

 protected:
  /// Examines the file once (KorFileAttributes) and copies its results.
  int InitFileHeader();
  /// Examines the file and lays out sectors and cache once; a failure leaves nothing behind,
  /// so the next access tries again.
  int InitFileReader();
  /// Drops the sector table, the bounds and every cache entry.
  void ReleaseRecordStorage();
  /// Stores `line` as the last-error text; returns -1.
  int Fail(std::wstring line);
  /// GetDataFromIndex's every step (initialisation, checks and their texts, sector load,
  /// access stamp); ReadRecordAt's path for all but a record of a loaded sector.
  int ReadRecordChecked(int recordIndex, void*& data, int& numRecords, int& bytesNewlyCached);
  /// The shut-down and initialisation checks (InitFileReader) of `operation`, with their
  /// lines (ReaderAccess.h); 0 or -1.
  int CheckAccess(std::wstring_view operation, ReaderAccess::Target target);

  // Sector and record searches (the sector bounds are in memory; the record searches load
  // the sector). Each returns 0 or -1 with its own line.
  int GetSectorAfterTS(uint64_t t, int& sectorIndex);
  int GetSectorBeforeTS(uint64_t t, int& sectorIndex);
  /// The first sector that can hold a record whose range holds t (see GetRecIndexWithTS).
  int GetSectorWithTS(uint64_t t, int& sectorIndex);
  int GetRecordAfterTS(int& recordIndex, int sectorIndex, uint64_t t, int& bytesNewlyCached);
  int GetRecordBeforeTS(int& recordIndex, int sectorIndex, uint64_t t, int& bytesNewlyCached);
  /// How a record search of the with-search ended: found; met a record starting after t
  /// (which ends the search); went through the sector; or failed (load, header values).
  enum class WithScanEnd { kFound, kRecordAfterT, kSectorDone, kError };
  /// The first record of the sector whose with-range holds t (`how`, when given, says how
  /// the scan ended).
  int GetRecordWithTS(int& recordIndex, int sectorIndex, uint64_t t, int& bytesNewlyCached,
                      WithScanEnd* how = nullptr);

  /// How the records are laid out in sectors (valid once initialised).
  SectorLayout Layout() const;
  /// File offset of record `index`.
  uint64_t RecordOffset(int64_t index) const {
    return (mHasHeader ? static_cast<uint64_t>(kHeaderSize) : 0u) +
           static_cast<uint64_t>(index) * static_cast<uint64_t>(mRecordSize);
  }
  /// The reader's file as the caches read it.
  RecordSectorCache::ReadFunction FileReadFunction() const;

  // Constants.
  const int32_t mDefaultRecordsPerSector = 1000;
  const uint32_t mDefaultMaxBytes = 0x100000;
  const int32_t mDefaultAlignmentPoint = 8;
  const double mDefaultSamplingFrequency = 32000.0;
  const int32_t mEventTimestampOffset = 6;

  std::wstring mErrorText;
  bool mInitialised = false;
  bool mHeaderRead = false;
  ReadOnlyFile mFile;
  bool mShutDown = false;
  int32_t mRecordsPerSector = mDefaultRecordsPerSector;
  int32_t mSectorCount = 0;
  uint32_t mMaxBytes = mDefaultMaxBytes;
  /// Sectors and cache entries (this class's records; FileReaderQRD has its own cache).
  RecordSectorCache mSectorCache;
  /// Time bounds of the sectors, read by the first search (EnsureSectorBounds).
  SectorBounds mSectorBounds;
  std::wstring mFilePath;
  KorDataTypes::KorDataType mType = KorDataTypes::Invalid;
  bool mHasHeader = false;
  /// The header as wide text, up to its first zero (not the whole zero-padded block).
  std::wstring mHeaderText;
  int32_t mRecordCount = 0;
  int32_t mRecordSize = 0;
  int32_t mTimestampOffset = 0;
  int32_t mChannelCount = 0;
  int64_t mRecordTimeSpan = 0;
  uint64_t mFileSize = 0;
  uint64_t mDataSize = 0;
  int32_t mCachedAlignmentPoint = -1;
  double mCachedSamplingFrequency = -1.0;
  uint64_t mFirstTSCache = 0;
  bool mFirstTSKnown = false;
  uint64_t mLastTSCache = 0;
  bool mLastTSKnown = false;
  mutable std::recursive_mutex mLock;

 private:
  /// Checks that precede every search: shut-down, lazy initialisation, empty file; then
  /// reads the sector bounds if they are not known yet.
  int PrepareSearch(const wchar_t* operation);
  /// Reads the time range of every sector once; a failure leaves them unknown, so that the
  /// next search tries again.
  int EnsureSectorBounds();
  /// The first sector from `from` on whose with-bound reaches t, scanning up to the first
  /// sector that starts after t (sectorIndex -1 then); works out a CSC or data-processing-
  /// error sector's largest range end by loading it when its bound alone cannot tell.
  /// Returns -1 only when a load fails.
  int NextWithCandidate(uint64_t t, int from, int& sectorIndex, int& bytesNewlyCached);
  /// The time rules of the searches, with the spike lead and trail from the header, or -1
  /// with the invalid-key line of `operation`.
  int GetSearchRulesFor(const wchar_t* operation, RecordTimeRules& rules);
  /// The time rules of the sector bounds: the spike corrections, or none when the header's
  /// values are invalid.
  RecordTimeRules BoundsRules();
  /// The order bits of a loaded sector, computed once per load.
  uint8_t SectorRecordOrder(int sector, const RecordTimeRules& rules);
  /// Loads the sector when needed and checks the index; common to the record searches.
  int PrepareRecordSearch(const wchar_t* operation, const wchar_t* pathSeparator, int sectorIndex,
                          int& bytesNewlyCached, RecordTimeRules& rules);
  bool IsSpikeFile() const;

  SpikeExtent mSpikeExtent;  ///< valid once mSpikeExtentKnown
  bool mSpikeExtentKnown = false;
};

}  // namespace Korvantis
