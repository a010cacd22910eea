/*
 * Reads a raw-data file through a RawSectorCache. CreateRecordStorage checks the header's channel
 * count against the header's record size and the data size and counts whole raw records.
 * InitializeRecordStorage then gives the cache that count, the sector layout and a read callback
 * on mFile, and switches the base FileReader's record fields to converted QRDRec records. Record
 * fetches and timestamp searches first pass PrepareAccess, which runs the lazy initialisation on
 * first use, then ask the cache; a cache failure is copied into the reader's last-error text
 * through Fail. Public methods take the recursive mLock, so nested calls such as EndTimestamp into
 * GetDataFromIndex lock it again without blocking.
 */
#include "readers/FileReaderQRD.h"

#include <limits>
#include <mutex>

#include "records/RawRecord.h"
#include "text/KorText.h"

namespace Korvantis {

namespace {

using KorDataTypes::QRDRec;
using Text::FormatInt;
using Text::FormatUInt;

// The examination's record size of a raw-data file whose header has no "-RecordSize".
constexpr int32_t kNoHeaderRecordSize = 8;

}  // namespace

FileReaderQRD::FileReaderQRD() {
  // Ten times the default, so that GetMaxNumBytesToUse never lowers it to the file size.
  mMaxBytes = 10 * mDefaultMaxBytes;
}

// The call is qualified, so this class's ShutDown runs and the cache is released along with the
// base state; it is skipped once mShutDown is set, and the freed byte count is discarded.
FileReaderQRD::~FileReaderQRD() {
  std::lock_guard lock(mLock);
  if (!mShutDown) {
    int bytesFreed = 0;
    FileReaderQRD::ShutDown(bytesFreed);
  }
}

int FileReaderQRD::ShutDown(int& bytesFreed) {
  std::lock_guard lock(mLock);
  // The base shutdown runs first and supplies bytesFreed and the return code; the cache is
  // released whatever that code is.
  int rc = FileReader::ShutDown(bytesFreed);
  mCache.Release();
  return rc;
}

int FileReaderQRD::CreateRecordStorage() {
  std::lock_guard lock(mLock);
  // Worked case with a header giving N = 4 channels: a raw record is 72 + 4 x 4 = 88 bytes, so 880
  // data bytes give 10 records, while 890 data bytes fail the whole-record check below.
  const int n = mChannelCount;
  if (n <= 0) {
    return Fail(L"FileReaderQRD::CreateRecordStorage() - Error, invalid channel count (" +
                FormatInt(n) +
                L") in the header, a raw-data file needs at least 1 channel.  "
                L"FilePath: " +
                mFilePath);
  }
  const uint64_t rawBytes = RawRecordBytes(n);
  // mDataSize of 0 skips the size comparison, so an empty data area passes here and yields a count
  // of 0.
  if (n > kMaxRawChannelCount || (mDataSize > 0 && rawBytes > mDataSize)) {
    return Fail(L"FileReaderQRD::CreateRecordStorage() - Error, channel count (" + FormatInt(n) +
                L") in the header does not fit the file: records of " + FormatUInt(rawBytes) +
                L" bytes, " + FormatUInt(mDataSize) + L" data bytes, at most " +
                FormatInt(kMaxRawChannelCount) + L" channels.  FilePath: " + mFilePath);
  }
  // The no-header value 8 is accepted whatever the channel count; any other header record size
  // must equal the raw record size, e.g. 88 for 4 channels.
  if (mRecordSize != kNoHeaderRecordSize && static_cast<uint64_t>(mRecordSize) != rawBytes) {
    return Fail(
        L"FileReaderQRD::CreateRecordStorage() - Error, record size from header does not match "
        L"channel count");
  }
  const uint64_t count = mDataSize / rawBytes;
  // A remainder means a partial record at the end of the data, e.g. 890 = 10 x 88 + 10, and fails
  // rather than being truncated.
  if (count * rawBytes != mDataSize) {
    return Fail(
        L"FileReaderQRD::CreateRecordStorage() - Error, record count from header does not match "
        L"channel count");
  }
  // Record indexes and counts are int throughout the reader interface, so the count must fit in
  // int32_t before the cast below.
  if (count > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    return Fail(L"FileReaderQRD::CreateRecordStorage() - Error, the file holds more than " +
                FormatInt(std::numeric_limits<int32_t>::max()) + L" records.  FilePath: " +
                mFilePath);
  }
  // Storage is created once; a cache that already has sectors makes a second call fail instead of
  // replacing it.
  if (mCache.SectorCount() > 0) {
    return Fail(
        L"FileReaderQRD::CreateRecordStorage() - Error creating record storage, Sector list has "
        L"already been allocated");
  }
  // This count is what InitializeRecordStorage hands to the cache, so that method relies on this
  // one having run first.
  mRawRecordCount = static_cast<int>(count);
  return 0;
}

int FileReaderQRD::InitializeRecordStorage() {
  std::lock_guard lock(mLock);
  RawSectorCache::Layout layout;
  layout.channelCount = mChannelCount;
  layout.recordCount = mRawRecordCount;
  // Record data starts after the fixed text header when the file has one, otherwise at byte 0.
  layout.dataOffset = mHasHeader ? kHeaderSize : 0;
  layout.recordsPerSector = mDefaultRecordsPerSector;
  layout.maxBytes = mMaxBytes;
  // The cache keeps this callback and calls it later to read sectors, so it reads through this
  // reader's mFile at absolute file offsets.
  auto read = [this](uint64_t offset, void* buffer, std::size_t count, int& error) {
    return mFile.ReadAt(offset, buffer, count, error);
  };
  if (mCache.Create(layout, read, mFilePath) != 0) return Fail(mCache.LastError());
  // From here on the cache holds converted records.
  mRecordCount = mRawRecordCount;
  // From here on mRecordSize is the converted record size, not the raw 72 + 4N, so base code that
  // strides by mRecordSize walks QRDRec entries in the cache.
  mRecordSize = static_cast<int32_t>(sizeof(QRDRec));
  mRecordsPerSector = mDefaultRecordsPerSector;
  mSectorCount = mCache.SectorCount();
  return 0;
}

int FileReaderQRD::ReadInSector(int sectorIndex, int& bytesNewlyCached) {
  std::lock_guard lock(mLock);
  // Cache memory is counted by the fixed limit, so loading a sector never reports new bytes.
  bytesNewlyCached = 0;
  if (mCache.ReadInSector(sectorIndex) != 0) return Fail(mCache.LastError());
  return 0;
}

int FileReaderQRD::GetAvailableCacheEntry(int sectorIndex) {
  std::lock_guard lock(mLock);
  if (mCache.GetAvailableCacheEntry(sectorIndex) < 0) return Fail(mCache.LastError());
  return 0;
}

int FileReaderQRD::ClearOldestSector(int& bytesFreed, int& sectorIndex) {
  std::lock_guard lock(mLock);
  if (mCache.ClearOldestSector(bytesFreed, sectorIndex) != 0) return Fail(mCache.LastError());
  return 0;
}

int FileReaderQRD::ReduceMemory(int& bytesFreed) {
  std::lock_guard lock(mLock);
  bytesFreed = 0;
  if (CheckAccess(L"FileReaderQRD::ReduceMemory()", ReaderAccess::Target::kRecordStorage) != 0) {
    return -1;
  }
  // mMaxBytes is taken from the cache even when the reduction fails, so the reader's limit always
  // matches what the cache still holds.
  int rc = mCache.ReduceMemory(bytesFreed);
  mMaxBytes = mCache.MaxBytes();
  if (rc != 0) return Fail(mCache.LastError());
  return 0;
}

int FileReaderQRD::PrepareAccess(const wchar_t* operation) {
  // Takes no lock itself; every caller already holds mLock. After initialisation the checks are
  // skipped entirely.
  if (mInitialised) return 0;
  return CheckAccess(operation, ReaderAccess::Target::kRecords);
}

int FileReaderQRD::GetDataFromIndex(int recordIndex, void*& data, int& numRecords,
                                    int& bytesNewlyCached) {
  std::lock_guard lock(mLock);
  bytesNewlyCached = 0;
  static constexpr const wchar_t* kOperation = L"FileReaderQRD::GetDataFromIndex()";
  if (PrepareAccess(kOperation) != 0) return -1;
  const QRDRec* record = nullptr;
  // The cache yields a const pointer into its own entry plus the count of records left in that
  // sector; the const_cast only adapts it to the interface's void*.
  if (mCache.GetRecord(recordIndex, record, numRecords, kOperation) != 0) {
    return Fail(mCache.LastError());
  }
  data = const_cast<QRDRec*>(record);
  return 0;
}

int FileReaderQRD::SearchIndex(const wchar_t* operation, uint64_t timestamp, int searchFlag,
                               int& recordIndex, int& bytesNewlyCached) {
  bytesNewlyCached = 0;
  if (PrepareAccess(operation) != 0) return -1;
  // searchFlag is passed through unchanged (-1 before, 0 exact, 1 after), and the cache does the
  // sector and record search.
  if (mCache.FindRecordIndex(timestamp, searchFlag, recordIndex) != 0) {
    return Fail(mCache.LastError());
  }
  return 0;
}

int FileReaderQRD::GetDataFromTimestamp(uint64_t timestamp, int searchFlag, void*& data,
                                        int& recordIndex, int& numRecords, int& bytesNewlyCached) {
  // Held across the search and the fetch, so that nothing evicts the sector in between.
  std::lock_guard lock(mLock);
  // A local index keeps recordIndex at -1 on a search failure; if only the fetch fails,
  // recordIndex is left as the caller passed it.
  int index = -1;
  if (SearchIndex(L"FileReader::GetDataFromTimestamp()", timestamp, searchFlag, index,
                  bytesNewlyCached) != 0) {
    recordIndex = -1;
    return -1;
  }
  const QRDRec* record = nullptr;
  if (mCache.GetRecord(index, record, numRecords, L"FileReaderQRD::GetDataFromTimestamp()") != 0) {
    return Fail(mCache.LastError());
  }
  recordIndex = index;
  data = const_cast<QRDRec*>(record);
  return 0;
}

int FileReaderQRD::GetRecIndexWithTS(uint64_t timestamp, int& recordIndex, int& bytesNewlyCached) {
  std::lock_guard lock(mLock);
  return SearchIndex(L"FileReader::GetRecIndexWithTS()", timestamp, 0, recordIndex,
                     bytesNewlyCached);
}

int FileReaderQRD::GetRecIndexBeforeTS(uint64_t timestamp, int& recordIndex,
                                       int& bytesNewlyCached) {
  std::lock_guard lock(mLock);
  return SearchIndex(L"FileReader::GetRecIndexBeforeTS()", timestamp, -1, recordIndex,
                     bytesNewlyCached);
}

int FileReaderQRD::GetRecIndexAfterTS(uint64_t timestamp, int& recordIndex, int& bytesNewlyCached) {
  std::lock_guard lock(mLock);
  return SearchIndex(L"FileReader::GetRecIndexAfterTS()", timestamp, 1, recordIndex,
                     bytesNewlyCached);
}

int FileReaderQRD::EndTimestamp(bool last, uint64_t& timestamp) {
  std::lock_guard lock(mLock);
  const std::wstring operation =
      last ? L"FileReaderQRD::GetLastTS()" : L"FileReaderQRD::GetFirstTS()";
  // The shut-down check comes before InitFileReader so that a shut-down reader reports the
  // shut-down text, not an initialisation failure.
  if (mShutDown) {
    return Fail(
        ReaderAccess::ShutDownText(operation, ReaderAccess::Target::kTimestamps, mFilePath));
  }
  // The record count of a raw-data file is known once the records are laid out.
  if (InitFileReader() != 0) {
    return Fail(ReaderAccess::HeaderNotInitializedText(operation, mFilePath));
  }
  // With 10 records the last timestamp comes from index 9 and the first from index 0; zero records
  // have neither and fail here.
  if (mRecordCount == 0) {
    return Fail(operation +
                L" - Error, File does not contain any records and therefore cannot "
                L"return the " +
                (last ? L"last" : L"first") + L" timestamp.  FilePath: " + mFilePath);
  }
  void* data = nullptr;
  int numRecords = 0, bytesNewlyCached = 0;
  if (GetDataFromIndex(last ? mRecordCount - 1 : 0, data, numRecords, bytesNewlyCached) != 0) {
    return Fail(operation + L" - Error, could not retrieve the " + (last ? L"last" : L"first") +
                L" record.  FilePath: " + mFilePath);
  }
  // data points at a converted QRDRec in the cache, so its TimeStamp can be read directly; the
  // value is not stored, and each call reads through the cache again.
  timestamp = static_cast<const QRDRec*>(data)->TimeStamp;
  return 0;
}

int FileReaderQRD::GetFirstTS(uint64_t& timestamp) { return EndTimestamp(false, timestamp); }
int FileReaderQRD::GetLastTS(uint64_t& timestamp) { return EndTimestamp(true, timestamp); }

int FileReaderQRD::AddSubChannel(int channel) {
  std::lock_guard lock(mLock);
  // InitFileHeader supplies mChannelCount; its failure returns -1 without adding a line here. With
  // 4 channels, indexes 0 to 3 succeed.
  if (InitFileHeader() != 0) return -1;
  if (channel < 0 || channel >= mChannelCount) {
    return Fail(
        L"FileReaderQRD::AddSubChannel() - Error, invalid parameter, the sub channel "
        L"index (" +
        FormatInt(channel) + L") value is out of range (0.." + FormatInt(mChannelCount - 1) +
        L") for file " + mFilePath);
  }
  return 0;
}

int FileReaderQRD::RemoveSubChannel(int channel) {
  std::lock_guard lock(mLock);
  if (InitFileHeader() != 0) return -1;
  if (channel < 0 || channel >= mChannelCount) {
    return Fail(
        L"FileReaderQRD::RemoveSubChannel() - Error, invalid parameter, the sub channel "
        L"index (" +
        FormatInt(channel) + L") value is out of range (0.." + FormatInt(mChannelCount - 1) +
        L") for file " + mFilePath);
  }
  return 0;
}

// Diagnostic counters only; they take the lock so they can be read while another call is running.
uint64_t FileReaderQRD::GetSectorProbeCount() const {
  std::lock_guard lock(mLock);
  return mCache.ProbeCount();
}

int FileReaderQRD::GetCacheEntryCount() const {
  std::lock_guard lock(mLock);
  return mCache.EntryCount();
}

}  // namespace Korvantis
