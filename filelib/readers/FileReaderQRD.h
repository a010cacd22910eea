#pragma once
// FileReaderQRD: reads one raw-data file (".qrd"): the text header, then raw records of
// 72 + 4N bytes, N being the header's channel count (records/RawRecord.h).
//
// Records are handed out converted, as 80-byte KorDataTypes::QRDRec records whose Samples
// point to N samples; both live in the reader's cache until the reader evicts their sector,
// which any later call on the reader may do. Opening reads nothing beyond the header; a
// sector's time range is read when a search first needs it (two 28-byte reads), and a
// sector is read and checked as a whole: every record's check word, the start words of its
// first and last records. A damaged sector fails every access to it; the rest of the file
// stays readable.
//
// The cache limit is 10 MiB whatever the file's size. Errors and locking as FileReader.

#include <cstdint>

#include "KorExport.h"
#include "readers/FileReader.h"
#include "readers/RawSectorCache.h"

namespace Korvantis {

class KORFILEIO_API FileReaderQRD : public FileReader {
 public:
  FileReaderQRD();

  ~FileReaderQRD() override;
  int ShutDown(int& bytesFreed) override;
  int ClearOldestSector(int& bytesFreed, int& sectorIndex) override;
  /// Drops cache entries as FileReader does; bytesFreed = the bytes those entries held
  /// (their records and samples).
  int ReduceMemory(int& bytesFreed) override;
  /// Timestamps of the first and the last record, read through the cache every time.
  int GetFirstTS(uint64_t& timestamp) override;
  int GetLastTS(uint64_t& timestamp) override;
  /// Succeed for 0 <= channel < N and do nothing else.
  int AddSubChannel(int channel) override;
  int RemoveSubChannel(int channel) override;
  /// data = the QRDRec in the cache (see above); numRecords = records from it to the end of
  /// its sector. bytesNewlyCached is always 0.
  int GetDataFromIndex(int recordIndex, void*& data, int& numRecords,
                       int& bytesNewlyCached) override;
  /// searchFlag -1: the last record strictly before `timestamp`, 0: the record with exactly
  /// that timestamp, 1: the first record strictly after it.
  int GetDataFromTimestamp(uint64_t timestamp, int searchFlag, void*& data, int& recordIndex,
                           int& numRecords, int& bytesNewlyCached) override;
  int GetRecIndexWithTS(uint64_t timestamp, int& recordIndex, int& bytesNewlyCached) override;
  int GetRecIndexBeforeTS(uint64_t timestamp, int& recordIndex, int& bytesNewlyCached) override;
  int GetRecIndexAfterTS(uint64_t timestamp, int& recordIndex, int& bytesNewlyCached) override;

  /// Sector range probes made by the timestamp searches so far (for measurements).
  uint64_t GetSectorProbeCount() const;
  /// Cache entries allocated (0 before the first access).
  int GetCacheEntryCount() const;

 protected:
  /// Validates the channel count against the record size and the data size and counts
  /// the records; nothing is allocated.
  int CreateRecordStorage() override;
  /// Lays out the sectors (reading nothing) and allocates the cache.
  int InitializeRecordStorage() override;
  int ReadInSector(int sectorIndex, int& bytesNewlyCached) override;
  int GetAvailableCacheEntry(int sectorIndex) override;

 private:
  /// The shut-down and lazy-initialisation checks of a record access or search, with the
  /// lines of `operation` (e.g. L"FileReaderQRD::GetDataFromIndex()").
  int PrepareAccess(const wchar_t* operation);
  int SearchIndex(const wchar_t* operation, uint64_t timestamp, int searchFlag, int& recordIndex,
                  int& bytesNewlyCached);
  /// First or last record's timestamp (GetFirstTS, GetLastTS).
  int EndTimestamp(bool last, uint64_t& timestamp);

  int mRawRecordCount = 0;  ///< whole raw records, once validated
  RawSectorCache mCache;
};

}  // namespace Korvantis
