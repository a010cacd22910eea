#pragma once
// SessionIndexFile: reads and writes one session-index file (".qsif", type 11; layout in
// session/SessionIndexRecords.h). One object serves both directions, so a program can append
// and rewrite records while it reads them back; KorFileIO creates it at the first open in
// either direction and deletes it when both are closed.
//
// Writing: SetHeader writes the header with a checksum of 0; WriteDataToFile appends
// records and ReplaceSessionIndexRec rewrites one in place, each computing the record
// checksums into the caller's records; CloseKorFile stores the header checksum.
// A file that holds a whole header must begin with the type tag: reading, counting and
// appending refuse a file of another kind.
// Reading: the record count comes from the file size on every call; records are handed out
// as pointers into a sector cache (session/SessionIndexCache.h), set up at the first read.
// Records appended through this object join the reading side at once; a replaced record's
// sector is read again at its next access.
//
// Memory: the reading side accounts exactly for the cache entries it allocates: at first 0
// (GetMaxNumBytesToUse), then what a read newly allocates (bytesNewlyCached), all of it
// given back by ShutDown (bytesFreed).
//
// Errors, threads: as SessionFileBase.

#include <cstdint>
#include <string>

#include "KorExport.h"
#include "session/SessionFileBase.h"
#include "session/SessionIndexCache.h"
#include "session/SessionIndexFormat.h"

namespace Korvantis {

class KORFILEIO_API SessionIndexFile final : public SessionFileBase<SessionIndexObject> {
 public:
  SessionIndexFile();
  /// Closes the writing side (header checksum) and the reading side, then the file.
  ~SessionIndexFile() override;

  /// Ends the reading side: bytesFreed = the bytes it accounted for (left as it was when the
  /// reading side never started). The file stays open.
  int ShutDown(int& bytesFreed) override;
  /// Starts the reading side if needed; the bytes its cache holds now, 0 on failure.
  uint32_t GetMaxNumBytesToUse() override;

  /// header = the object's header (owned by the object, valid until it is deleted), read
  /// from the file when the file holds a whole header. The checksum is not checked; a type
  /// tag other than kSessionIndexTypeTag is refused.
  int GetHeader(SessionIndexHeaderRec*& header) override;
  /// Writes the header at the start of the file with a checksum of 0 (also set in the
  /// caller's header) and keeps a copy; records already in the file stay. A header whose
  /// type tag is not kSessionIndexTypeTag is refused.
  int SetHeader(SessionIndexHeaderRec* header) override;
  /// Appends `count` records after the header's 1098 bytes have been written.
  int WriteDataToFile(KorDataTypes::SessionIndexRec* records, unsigned int count) override;
  /// Rewrites record `recordIndex` (0 .. records in the file - 1).
  int ReplaceSessionIndexRec(KorDataTypes::SessionIndexRec* record, int recordIndex) override;

  /// 0 for a file of at most 1098 bytes; refused when the records are not whole.
  int GetNumRecordsInFile(int& count) override;
  /// The smallest start and the largest last timestamp (us) over all records. ts is
  /// 0xFFFFFFFFFFFFFFFF when the call fails. Both are found in one pass over the file and
  /// kept until the file changes.
  int GetFirstTS(uint64_t& timestamp) override;
  int GetLastTS(uint64_t& timestamp) override;
  /// data = record `recordIndex` in the cache, valid until a later call on this object
  /// unloads or evicts its sector; numRecords = records from it to the end of its sector.
  int GetDataFromIndex(int recordIndex, void*& data, int& numRecords,
                       int& bytesNewlyCached) override;

  /// The reading side's sectors and cache (for tests and measurements).
  const SessionIndexCache& Cache() const { return mCache; }
  /// Passes over the file that looked for the first and last timestamps so far.
  uint64_t TimestampScanCount() const { return mTimestampScans; }

 private:
  int InitFileReader();
  /// The record count from the file size; failure lines name `operation`.
  int CountRecords(const wchar_t* operation, int& count);
  int EndTimestamp(bool last, uint64_t& timestamp);
  /// Reads the start and last timestamps of every record into mTimes.
  int ScanTimestamps(const wchar_t* operation, int count);

  /// The first and last timestamps as last found, with the file's stamp then.
  struct TimeRange {
    bool known = false;
    ReadWriteFile::ContentStamp stamp;
    uint64_t first = 0;
    uint64_t last = 0;
  };

  SessionIndexHeaderRec mHeader;
  SessionIndexCache mCache;
  TimeRange mTimes;
  uint64_t mTimestampScans = 0;
};

}  // namespace Korvantis
