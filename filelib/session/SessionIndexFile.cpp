/*
 * Implements the session-index file on top of SessionFileBase: field-by-field header encoding,
 * appending and replacing checksummed records, first and last timestamps, and record reads through
 * SessionIndexCache. Each public method takes the recursive lock and then calls unlocked helpers
 * (CountRecords, ScanTimestamps, InitFileReader) that rely on it being held. Writes keep two
 * derived states in step with the file: mTimes, a timestamp range valid only while the file's
 * ContentStamp matches, and the cache's sector layout, extended by Append or invalidated by
 * ForgetRecord. The reading side is built on the first request that needs it and freed by
 * ShutDown.
 */
#include "session/SessionIndexFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <vector>

#include "records/FileTypes.h"
#include "text/KorText.h"

namespace Korvantis {

using KorDataTypes::SessionIndexRec;
using Text::FormatInt;

namespace {

constexpr uint32_t kRecordBytes = sizeof(SessionIndexRec);
// Starts the minimum search, so any record lowers it; it is also what the timestamp getters report
// on failure.
constexpr uint64_t kNoTimestamp = UINT64_MAX;

/// Calls field(address, bytes) for every header field in disk order (1098 bytes in all).
template <class Header, class Field>
void ForEachField(Header& h, Field&& field) {
  // One field order serves both encoding and decoding, so the two cannot drift apart; copying
  // field by field keeps struct padding out of the disk bytes.
  field(h.TypeTag, sizeof h.TypeTag);
  field(&h.Carried36, 1);
  field(&h.Carried37, 1);
  field(h.Carried38, sizeof h.Carried38);
  field(h.Carried54, sizeof h.Carried54);
  field(h.Carried70, sizeof h.Carried70);
  // The checksum comes last, so every byte before it is covered by the word-XOR.
  field(&h.Checksum, sizeof h.Checksum);
}

void EncodeHeader(const SessionIndexHeaderRec& h, unsigned char (&out)[kSessionIndexHeaderBytes]) {
  unsigned char* p = out;
  // p moves on by each field's size, filling the buffer in disk order.
  ForEachField(h, [&p](const void* field, std::size_t n) {
    std::memcpy(p, field, n);
    p += n;
  });
}

void DecodeHeader(const unsigned char (&in)[kSessionIndexHeaderBytes], SessionIndexHeaderRec& h) {
  const unsigned char* p = in;
  ForEachField(h, [&p](void* field, std::size_t n) {
    std::memcpy(field, p, n);
    p += n;
  });
}

void ComputeChecksum(SessionIndexRec& record) {
  // The caller's record is changed in place before it is written.
  record.Checksum = ComputeWordXor(&record, kSessionIndexRecordChecksumBytes);
}

}  // namespace

// The base receives the address of mHeader.Checksum, so CloseKorFile stores the checksum in this
// object's header.
SessionIndexFile::SessionIndexFile()
    : SessionFileBase(Kind{L"SessionIndexFile", L".qsif", KorDataTypes::SessionIndex,
                           kSessionIndexChecksumOffset, kSessionIndexTypeTag,
                           sizeof SessionIndexHeaderRec::TypeTag},
                      &mHeader.Checksum) {}

SessionIndexFile::~SessionIndexFile() {
  std::lock_guard lock(mLock);
  // Closing the writing side first lets its checksum reach the file before the cache is freed and
  // the descriptor closed.
  CloseKorFile();
  int bytesFreed = 0;
  ShutDown(bytesFreed);
  mFile.Close();
}

int SessionIndexFile::ShutDown(int& bytesFreed) {
  std::lock_guard lock(mLock);
  if (mCache.Created()) {
    // Clamped to int; bytesFreed is left untouched when no cache was built.
    bytesFreed = static_cast<int>(std::min<uint64_t>(mCache.AllocatedBytes(), INT_MAX));
    mCache.Release();
  }
  // The reading side is reported closed even though the descriptor and mOpen stay as they were.
  mOpenForReading = false;
  return 0;
}

uint32_t SessionIndexFile::GetMaxNumBytesToUse() {
  std::lock_guard lock(mLock);
  // Builds the reader when needed; a failure reads as 0 bytes.
  if (InitFileReader() != 0) return 0;
  return static_cast<uint32_t>(std::min<uint64_t>(mCache.AllocatedBytes(), UINT32_MAX));
}

int SessionIndexFile::CountRecords(const wchar_t* operation, int& count) {
  count = 0;
  if (!mOpen) return Fail(Line(operation, L"File is not open."));
  int error = 0;
  const int64_t size = FileSize(error);
  if (size < 0) return Fail(SystemFailure(operation, L"Exception seeking in file", error));
  // A file shorter than the header counts as empty without a tag check; header plus 3 records
  // counts 3, header plus 3.5 records is invalid.
  if (size < static_cast<int64_t>(kSessionIndexHeaderBytes)) return 0;
  if (CheckFileTypeTag(operation) != 0) return -1;
  const uint64_t data = static_cast<uint64_t>(size) - kSessionIndexHeaderBytes;
  if (data % kRecordBytes != 0 || data / kRecordBytes > static_cast<uint64_t>(INT_MAX)) {
    return Fail(Line(operation, L"File contains invalid data."));
  }
  count = static_cast<int>(data / kRecordBytes);
  return 0;
}

int SessionIndexFile::GetNumRecordsInFile(int& count) {
  std::lock_guard lock(mLock);
  return CountRecords(L"GetNumRecordsInFile", count);
}

int SessionIndexFile::GetHeader(SessionIndexHeaderRec*& header) {
  std::lock_guard lock(mLock);
  int error = 0;
  // A closed file counts as size 0, so the in-memory header is returned unchanged; a file shorter
  // than a header does the same.
  const int64_t size = mOpen ? FileSize(error) : 0;
  if (size < 0) return Fail(SystemFailure(L"GetHeader", L"Exception seeking in file", error));
  if (size >= static_cast<int64_t>(kSessionIndexHeaderBytes)) {
    unsigned char bytes[kSessionIndexHeaderBytes];
    const int64_t got = mFile.ReadAt(0, bytes, sizeof bytes, error);
    if (got != static_cast<int64_t>(sizeof bytes)) {
      // A short read without a system error is reported as EIO.
      return Fail(SystemFailure(L"GetHeader", L"Exception seeking in file", got < 0 ? error : EIO));
    }
    if (!IsTypeTag(reinterpret_cast<const char*>(bytes))) {
      return Fail(WrongTypeTagText(L"GetHeader"));
    }
    TypeTagSeen();
    DecodeHeader(bytes, mHeader);
  }
  header = &mHeader;
  return 0;
}

int SessionIndexFile::SetHeader(SessionIndexHeaderRec* header) {
  std::lock_guard lock(mLock);
  if (!mOpenForWriting) return Fail(Line(L"SetHeader", L"Error, the file must be open."));
  if (header == nullptr) return Fail(Line(L"SetHeader", L"Error, no header was given."));
  // No reader would take the file back under another tag.
  if (!IsTypeTag(header->TypeTag)) {
    return Fail(Line(L"SetHeader", L"Error, the header's type tag is not \"" +
                                       Text::Latin1ToWide(std::string_view(kSessionIndexTypeTag)) +
                                       L"\"."));
  }
  // The checksum is zeroed in the caller's header and on disk; CloseKorFile computes it later.
  header->Checksum = 0;
  unsigned char bytes[kSessionIndexHeaderBytes];
  EncodeHeader(*header, bytes);
  if (int error = mFile.WriteAt(0, bytes, sizeof bytes); error != 0) {
    return Fail(SystemFailure(L"SetHeader", L"Exception writing to file", error));
  }
  TypeTagSeen();
  mHeader = *header;
  return 0;
}

int SessionIndexFile::WriteDataToFile(SessionIndexRec* records, unsigned int count) {
  std::lock_guard lock(mLock);
  constexpr const wchar_t* kOp = L"WriteDataToFile";
  if (!mOpenForWriting) return Fail(Line(kOp, L"Error, the file must be open."));
  if (count == 0) return 0;
  if (records == nullptr) return Fail(Line(kOp, L"Error, no records were given."));
  int error = 0;
  ReadWriteFile::ContentStamp before;
  // The stamp taken before the write is what mTimes.stamp must match for the range to be extended.
  if ((error = mFile.Stamp(before)) != 0) {
    return Fail(SystemFailure(kOp, L"Exception seeking in file", error));
  }
  if (before.size < static_cast<int64_t>(kSessionIndexHeaderBytes)) {
    return Fail(Line(kOp, L"file header not complete; cannot write data."));
  }
  // Records appended to a file of another kind would never read back.
  if (CheckFileTypeTag(kOp) != 0) return -1;
  const uint64_t end = static_cast<uint64_t>(before.size);
  // Existing records plus the new ones must stay within int, the cache's record index type.
  if ((end - kSessionIndexHeaderBytes) / kRecordBytes + count > static_cast<uint64_t>(INT_MAX)) {
    return Fail(Line(kOp, L"Error, the file cannot hold more than " + FormatInt(INT_MAX) +
                              L" records.  FilePath: " + mPath));
  }
  uint64_t first = kNoTimestamp, last = 0;
  // Checksums are written into the caller's buffer; the block's own time range is gathered in the
  // same pass.
  for (unsigned int i = 0; i < count; ++i) {
    ComputeChecksum(records[i]);
    // By value: the packed fields are unaligned, so no reference may bind to them.
    const uint64_t startTs = records[i].StartTimeStamp, lastTs = records[i].LastTimeStamp;
    first = std::min(first, startTs);
    last = std::max(last, lastTs);
  }
  if ((error = mFile.WriteAt(end, records, static_cast<std::size_t>(count) * kRecordBytes)) != 0) {
    // Part of the block may have reached the file: cut it back, so that the file keeps
    // whole records only (a partial record would make every later count refuse it).
    mFile.Truncate(end);
    mTimes.known = false;
    return Fail(SystemFailure(kOp, L"Exception writing to file", error));
  }

  // The first and last times stay known when nothing else changed the file in between.
  ReadWriteFile::ContentStamp after;
  if (mTimes.known && mTimes.stamp == before && mFile.Stamp(after) == 0) {
    mTimes.first = std::min(mTimes.first, first);
    mTimes.last = std::max(mTimes.last, last);
    mTimes.stamp = after;
  } else {
    mTimes.known = false;
  }

  // The reading side takes every record the file holds beyond the ones it knows (records
  // another writer appended meanwhile included). A file that did not end on a whole record
  // before this write has no count to extend it to; its next count refuses it.
  const uint64_t dataBefore = end - kSessionIndexHeaderBytes;
  if (mCache.Created() && dataBefore % kRecordBytes == 0) {
    const uint64_t fileCount = dataBefore / kRecordBytes + count;
    // fileCount can exceed the cache's count plus this block when another writer appended
    // meanwhile; all of them are taken.
    if (fileCount > static_cast<uint64_t>(mCache.RecordCount()) &&
        mCache.Append(static_cast<int>(fileCount - mCache.RecordCount())) != 0) {
      return Fail(mCache.LastError());
    }
  }
  return 0;
}

int SessionIndexFile::ReplaceSessionIndexRec(SessionIndexRec* record, int recordIndex) {
  std::lock_guard lock(mLock);
  constexpr const wchar_t* kOp = L"ReplaceSessionIndexRec";
  if (!mOpenForWriting) return Fail(Line(kOp, L"Error, the file must be open for output."));
  if (record == nullptr) return Fail(Line(kOp, L"Error, no record was given."));
  int count = 0;
  // The count comes from the file size, not the cache, so records appended by another writer can
  // be replaced too.
  if (CountRecords(kOp, count) != 0) {
    return Fail(Line(kOp, L"Could not verify file record count.  FilePath: " + mPath));
  }
  if (recordIndex < 0 || recordIndex >= count) {
    return Fail(Line(kOp, L"Record Index out of bounds: " + FormatInt(recordIndex) +
                              L".  Actual Record Count: " + FormatInt(count) + L".  FilePath: " +
                              mPath));
  }
  ComputeChecksum(*record);
  const uint64_t offset =
      kSessionIndexHeaderBytes + static_cast<uint64_t>(recordIndex) * kRecordBytes;
  const int error = mFile.WriteAt(offset, record, kRecordBytes);
  // Written or not, the cached copy and the known time range may be stale now.
  mTimes.known = false;
  if (mCache.Created()) mCache.ForgetRecord(recordIndex);
  if (error != 0) return Fail(SystemFailure(kOp, L"Exception writing to file", error));
  return 0;
}

// Reads only the two timestamps of each record, one read per record; the result is kept in mTimes
// with the file's stamp.
int SessionIndexFile::ScanTimestamps(const wchar_t* operation, int count) {
  ReadWriteFile::ContentStamp stamp;
  if (int error = mFile.Stamp(stamp); error != 0) {
    return Fail(SystemFailure(operation, L"Exception reading file", error));
  }
  // An unchanged file reuses the last scan, so repeated calls cost one stamp check.
  if (mTimes.known && mTimes.stamp == stamp) return 0;
  ++mTimestampScans;
  uint64_t first = kNoTimestamp, last = 0;
  for (int i = 0; i < count; ++i) {
    uint64_t times[2];  // start and last timestamp, adjacent in the record
    const uint64_t offset = kSessionIndexHeaderBytes + static_cast<uint64_t>(i) * kRecordBytes +
                            offsetof(SessionIndexRec, StartTimeStamp);
    int error = 0;
    const int64_t got = mFile.ReadAt(offset, times, sizeof times, error);
    if (got != static_cast<int64_t>(sizeof times)) {
      return Fail(SystemFailure(operation, L"Exception reading file", got < 0 ? error : EIO));
    }
    first = std::min(first, times[0]);
    last = std::max(last, times[1]);
  }
  mTimes = TimeRange{true, stamp, first, last};
  return 0;
}

int SessionIndexFile::EndTimestamp(bool last, uint64_t& timestamp) {
  timestamp = kNoTimestamp;
  const wchar_t* op = last ? L"GetLastTS" : L"GetFirstTS";
  int count = 0;
  if (CountRecords(op, count) != 0) return -1;
  // An empty file has no first or last time; timestamp stays kNoTimestamp.
  if (count == 0) {
    return Fail(Line(op, L"Error, there are no records found in the file.  FilePath: " + mPath));
  }
  if (ScanTimestamps(op, count) != 0) return -1;
  timestamp = last ? mTimes.last : mTimes.first;
  return 0;
}

int SessionIndexFile::GetFirstTS(uint64_t& timestamp) {
  std::lock_guard lock(mLock);
  return EndTimestamp(false, timestamp);
}

int SessionIndexFile::GetLastTS(uint64_t& timestamp) {
  std::lock_guard lock(mLock);
  return EndTimestamp(true, timestamp);
}

int SessionIndexFile::InitFileReader() {
  // The cache is laid out once; later writes keep it current through Append and ForgetRecord.
  if (mCache.Created()) return 0;
  if (!mOpen) {
    return Fail(Line(L"InitFileReader", L"Error, the file must be opened. FilePath: " + mPath));
  }
  int count = 0;
  if (CountRecords(L"GetNumRecordsInFile", count) != 0) {
    // The counting failure's text is wrapped, so the last error names both operations.
    return Fail(Line(L"CreateRecordStorage", L"Error: " + mLastError + L" FilePath: " + mPath));
  }
  // The read function uses this object's descriptor; the cache is a member, so it never outlives
  // it.
  auto read = [this](uint64_t offset, void* buffer, std::size_t n, int& error) {
    return mFile.ReadAt(offset, buffer, n, error);
  };
  if (mCache.Create(count, read, mPath) != 0) return Fail(mCache.LastError());
  return 0;
}

int SessionIndexFile::GetDataFromIndex(int recordIndex, void*& data, int& numRecords,
                                       int& bytesNewlyCached) {
  std::lock_guard lock(mLock);
  data = nullptr;
  // Defaults seen by the caller when the call fails.
  numRecords = 1;
  bytesNewlyCached = 0;
  if (InitFileReader() != 0) return -1;
  SessionIndexRec* record = nullptr;
  if (mCache.GetRecord(recordIndex, record, numRecords, bytesNewlyCached) != 0) {
    return Fail(mCache.LastError());
  }
  // Points into the cache; a later call that evicts or unloads the sector makes it stale.
  data = record;
  return 0;
}

}  // namespace Korvantis
