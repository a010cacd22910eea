/*
 * Reads a QCC container's data blocks as records, one record per block. Opening only checks the
 * extension and opens the file. The first access reads the header and block table, works out a
 * payload slot size from the sampling frequency and maximum block duration, walks the blocks into
 * sectors and gives them to a sector cache with a byte limit. Records are found by index with a
 * binary search over the sectors' first indices, and by timestamp by picking a sector from the
 * sector times held in memory and then scanning that sector's loaded blocks. Every failure returns
 * -1 and keeps one line as the last-error text; ShutDown releases everything, and the destructor
 * calls it unless it has already run.
 */
#include "readers/FileReaderQCC.h"

#include <algorithm>
#include <new>
#include <optional>

#include "readers/QccBlockWalk.h"
#include "records/QccFormat.h"
#include "text/KorText.h"

namespace Korvantis {

namespace {

using KorDataTypes::QCCRec;
using Text::FormatInt;
using Text::FormatUInt;

// Prefix of the operation names that Operation builds for the error lines.
constexpr wchar_t kClass[] = L"FileReaderQCC::";

// For example, Operation(L"GetFirstTS") gives L"FileReaderQCC::GetFirstTS()", which the search and
// end-time error lines begin with.
std::wstring Operation(const wchar_t* name) { return std::wstring(kClass) + name + L"()"; }

}  // namespace

// Shuts down only a reader that is still live; the freed-byte count is discarded.
FileReaderQCC::~FileReaderQCC() {
  std::lock_guard lock(mLock);
  if (!mShutDown) {
    int bytesFreed = 0;
    ShutDown(bytesFreed);
  }
}

// Returns -1 so that callers can write `return Fail(...)`; the text replaces any earlier
// last-error line.
int FileReaderQCC::Fail(std::wstring text) {
  mLastError = std::move(text);
  return -1;
}

// Hands ReaderAccess the shut-down flag, the lazy initialiser and Fail, so its checks and its
// lines match those of the other readers.
int FileReaderQCC::CheckAccess(std::wstring_view operation, ReaderAccess::Target target) {
  return ReaderAccess::Check(
      mShutDown, [this] { return InitFileReader(); }, operation, target, mFilePath,
      [this](std::wstring text) { return Fail(std::move(text)); });
}

std::wstring FileReaderQCC::GetLastErrorMessage() const {
  std::lock_guard lock(mLock);
  return mLastError;
}

std::wstring FileReaderQCC::GetFilePath() const {
  std::lock_guard lock(mLock);
  return mFilePath;
}

int FileReaderQCC::GetCacheEntryCount() const {
  std::lock_guard lock(mLock);
  return mCache.EntryCount();
}

int FileReaderQCC::GetLoadedSectorCount() const {
  std::lock_guard lock(mLock);
  return mCache.LoadedSectorCount();
}

// ---------------------------------------------------------------------------------------
// Opening and initialisation

int FileReaderQCC::OpenKorFile(const std::wstring& path) {
  std::lock_guard lock(mLock);
  // One file per reader: a second open fails and leaves the first file open and in use.
  if (mFile.IsOpen()) {
    return Fail(
        L"FileReaderQCC::OpenKorFile() - Error opening file, a file has already been "
        L"opened. FilePath: " +
        path);
  }
  // The name must end in exactly ".qcc" after its last dot, and the case must match: "a.qcc"
  // passes, while "a.QCC", "a.qcc.bak" and a name with no dot are refused.
  const std::size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos || path.compare(dot, std::wstring::npos, L".qcc") != 0) {
    return Fail(L"FileReaderQCC::OpenKorFile() - Error, " + path +
                L" does not have a valid file extension.");
  }
  const int error = mFile.Open(Text::PathToNative(path));
  if (error != 0) {
    return Fail(L"FileReaderQCC::OpenKorFile() - Exception opening file.  Microsoft Error Code: " +
                ReadOnlyFile::ErrorText(error) + L"  FilePath: " + path);
  }
  // Covers an Open that reports no error yet leaves no file open.
  if (!mFile.IsOpen()) {
    return Fail(L"FileReaderQCC::OpenKorFile() - Error opening file.  FilePath: " + path);
  }
  // The path is recorded only after a successful open, so it is still empty in the lines of a
  // failed open.
  mFilePath = path;
  return 0;
}

uint32_t FileReaderQCC::GetMaxNumBytesToUse() {
  std::lock_guard lock(mLock);
  // The limit drops to the file size only while it still holds the default and the file is open.
  // For example, a 300000-byte file gives 300000. A failed size query leaves the limit unchanged,
  // and a limit already lowered here or by ReduceMemory is kept.
  if (mCacheLimit == kDefaultCacheLimit && mFile.IsOpen()) {
    int error = 0;
    const int64_t size = mFile.Size(error);
    if (size >= 0 && static_cast<uint64_t>(size) < mCacheLimit) {
      mCacheLimit = static_cast<uint32_t>(size);
    }
  }
  return mCacheLimit;
}

int FileReaderQCC::InitFileReader() {
  std::lock_guard lock(mLock);
  // This check comes before the initialised test, so a closed file fails even on a reader that was
  // initialised earlier.
  if (!mFile.IsOpen()) {
    return Fail(L"FileReaderQCC::InitFileReader() - Error, the file must be opened. FilePath: " +
                mFilePath);
  }
  if (mInitialised) return 0;
  // The order matters: the header supplies the values that sizing and the block walk need. On
  // failure the cache and the record count are cleared, but a header that was read stays read, so
  // the next attempt does not read it again.
  if (InitFileHeader() != 0 || CreateRecordStorage() != 0 || InitializeRecordStorage() != 0) {
    // Nothing half-built stays behind: the next access tries again.
    mCache.Release();
    mNumRecords = 0;
    return -1;
  }
  mInitialised = true;
  return 0;
}

int FileReaderQCC::InitFileHeader() {
  std::lock_guard lock(mLock);
  // The header is read once; later calls return 0 at once.
  if (mHeaderRead) return 0;
  if (!mFile.IsOpen()) {
    return Fail(L"FileReaderQCC::InitFileReader() - Error, the file must be opened. FilePath: " +
                mFilePath);
  }
  int error = 0;
  const int64_t size = mFile.Size(error);
  if (size < 0) {
    return Fail(
        L"FileReaderQCC::InitFileHeader() - Exception seeking to the end of the file.  "
        L"Microsoft Error Code: " +
        ReadOnlyFile::ErrorText(error) + L".  FilePath: " + mFilePath);
  }
  const uint64_t fileSize = static_cast<uint64_t>(size);
  // A file shorter than the smallest header is refused before anything is read.
  if (fileSize < QccFormat::kMinHeaderBytes) {
    return Fail(
        L"FileReaderQCC::InitFileHeader() - The file does not contain a valid header.  "
        L"FilePath: " +
        mFilePath);
  }
  // A negative result reports the file error code; a short, non-negative read reports the end of
  // the file.
  auto readFailed = [&](int64_t got) {
    return Fail(L"FileReaderQCC::InitFileHeader() - Error reading from file.  FilePath: " +
                mFilePath + L" Error Code: " +
                (got < 0 ? ReadOnlyFile::ErrorText(error) : std::wstring(L"end of file reached")));
  };

  // Size, then the fixed fields, then the counts against each other and against the file,
  // and only then an allocation the size of the table.
  QCCHeaderRec header;
  uint8_t fixed[QccFormat::kFixedHeaderBytes];
  int64_t got = mFile.ReadAt(0, fixed, sizeof fixed, error);
  if (got != static_cast<int64_t>(sizeof fixed)) return readFailed(got);
  QccFormat::DecodeFixedHeader(fixed, header);
  if (!QccFormat::HasFormatTag(header.FormatTag)) {
    return Fail(
        L"FileReaderQCC::InitFileHeader() - The file is not a QCC container, its format "
        L"tag is not \"" +
        Text::Latin1ToWide(QccFormat::kFormatTag, sizeof QccFormat::kFormatTag - 1) +
        L"\".  FilePath: " + mFilePath);
  }
  // Capacity and count are checked against each other, and the capacity against the file size,
  // before the table is allocated. A corrupt capacity therefore cannot request an allocation
  // larger than the file.
  if (header.BlockCapacity < 0) {
    return Fail(L"FileReaderQCC::InitFileHeader() - Data block capacity invalid.  Capacity: " +
                FormatInt(header.BlockCapacity) + L" FilePath: " + mFilePath);
  }
  if (header.BlockCount < 0 || header.BlockCount > header.BlockCapacity) {
    return Fail(L"FileReaderQCC::InitFileHeader() - Data block count invalid.  Count: " +
                FormatInt(header.BlockCount) + L" FilePath: " + mFilePath);
  }
  const uint64_t headerBytes = QccFormat::HeaderBytes(header.BlockCapacity);
  if (headerBytes > fileSize) {
    return Fail(
        L"FileReaderQCC::InitFileHeader() - The block table does not fit the file.  "
        L"Capacity: " +
        FormatInt(header.BlockCapacity) + L", File Size: " + FormatUInt(fileSize) + L" FilePath: " +
        mFilePath);
  }
  // The first block starts at HeaderSize: any other value than the one the capacity gives
  // would put the blocks somewhere inside the table or past them.
  if (header.HeaderSize != headerBytes) {
    return Fail(L"FileReaderQCC::InitFileHeader() - Header size invalid.  HeaderSize: " +
                FormatUInt(header.HeaderSize) + L", expected 1915 + 24 x BlockCapacity (" +
                FormatInt(header.BlockCapacity) + L") = " + FormatUInt(headerBytes) +
                L" FilePath: " + mFilePath);
  }
  // The table holds one entry for each slot of the capacity. Only BlockCount entries are read, and
  // the rest keep their default value.
  try {
    header.Blocks.assign(static_cast<std::size_t>(header.BlockCapacity), QCCBlockEntry{});
  } catch (const std::bad_alloc&) {
    return Fail(
        L"FileReaderQCC::InitFileHeader() - Error allocating memory for the block table."
        L"  Capacity: " +
        FormatInt(header.BlockCapacity) + L" FilePath: " + mFilePath);
  }
  // With a block count of zero there is nothing to read, and the read is skipped.
  const std::size_t tableBytes =
      static_cast<std::size_t>(header.BlockCount) * QccFormat::kBlockEntryBytes;
  if (tableBytes > 0) {
    got = mFile.ReadAt(QccFormat::kBlockTableOffset, header.Blocks.data(), tableBytes, error);
    if (got != static_cast<int64_t>(tableBytes)) return readFailed(got);
  }
  uint8_t checksum[4];
  // The checksum is the last four bytes of the header area. It is stored here and not checked
  // against anything.
  got = mFile.ReadAt(headerBytes - 4, checksum, sizeof checksum, error);
  if (got != static_cast<int64_t>(sizeof checksum)) return readFailed(got);
  header.HeaderChecksum = QccFormat::Load<uint32_t>(checksum);

  // The header is committed only after every check and read has passed, so a failure leaves the
  // earlier mHeader and mFileSize in place.
  mHeader = std::move(header);
  mFileSize = fileSize;
  mHeaderRead = true;
  return 0;
}

int FileReaderQCC::CreateRecordStorage() {
  std::lock_guard lock(mLock);
  // Storage is built once; a second call while sectors exist fails.
  if (mCache.SectorCount() > 0) {
    return Fail(
        L"FileReaderQCC::InitializeRecordStorage() - Error, the Sector list has already "
        L"been initialized.");
  }
  // Four bytes for each sample a block of the maximal duration holds.
  const std::optional<uint64_t> samples =
      QccFormat::MaxBlockSamples(mHeader.SamplingFrequency, mHeader.MaxBlockDurationMs);
  if (!samples) {
    return Fail(
        L"FileReaderQCC::CreateRecordStorage() - Error, the header's sampling frequency "
        L"(" +
        Text::FormatDouble(mHeader.SamplingFrequency) +
        L") and maximum block "
        L"duration (" +
        FormatInt(mHeader.MaxBlockDurationMs) +
        L" ms) give blocks of no "
        L"sample or of more than " +
        FormatUInt(QccFormat::kMaxBlockSamples) + L" samples.  FilePath: " + mFilePath);
  }
  // Four bytes for each sample: if MaxBlockSamples gives 32000, each slot is 128000 bytes.
  mPayloadSlotBytes = 4 * *samples;
  // A sector holds at most kMaxBlocksPerSector slots, and its payload is capped at
  // kMaxSectorPayloadBytes, whichever is smaller.
  mSectorPayloadLimit =
      std::min<uint64_t>(static_cast<uint64_t>(QccWalk::kMaxBlocksPerSector) * mPayloadSlotBytes,
                         kMaxSectorPayloadBytes);
  // Files smaller than the cache limit lower it to their size, just as GetMaxNumBytesToUse does.
  if (mFileSize < mCacheLimit) mCacheLimit = static_cast<uint32_t>(mFileSize);
  return 0;
}

int FileReaderQCC::InitializeRecordStorage() {
  std::lock_guard lock(mLock);
  if (mCache.SectorCount() > 0) {
    return Fail(
        L"FileReaderQCC::InitializeRecordStorage() - Error, the Sector list has already "
        L"been initialized.");
  }
  // One read function serves both the block walk and the cache's later sector loads; it captures
  // this reader's file.
  auto read = [this](uint64_t offset, void* buffer, std::size_t count, int& error) {
    return mFile.ReadAt(offset, buffer, count, error);
  };
  QccWalk walk;
  std::wstring error;
  try {
    // The walk groups the blocks into sectors within the payload limit and counts the blocks; its
    // own error line becomes the last error.
    if (WalkQccBlocks(mHeader, mFileSize, mSectorPayloadLimit, read, mFilePath, walk, error) != 0) {
      return Fail(std::move(error));
    }
    // A failed Create is treated as out of memory. Both that path and a thrown bad_alloc release
    // whatever the cache built.
    if (!mCache.Create(std::move(walk.sectors), mCacheLimit, read, mFilePath)) {
      throw std::bad_alloc();
    }
  } catch (const std::bad_alloc&) {
    mCache.Release();
    return Fail(
        L"FileReaderQCC::CreateRecordStorage() - Error: out of memory for the sector "
        L"list FilePath: " +
        mFilePath);
  }
  // The record count is the walked block count, and it is set only on success.
  mNumRecords = walk.blockCount;
  return 0;
}

// ---------------------------------------------------------------------------------------
// Records by index

int FileReaderQCC::PrepareAccess(const wchar_t* operation) {
  // Record operations check shut-down and lazy initialisation, with lines that name the given
  // operation.
  return CheckAccess(Operation(operation), ReaderAccess::Target::kRecords);
}

int FileReaderQCC::GetNumRecordsInFile(int& count) {
  std::lock_guard lock(mLock);
  // The count is zeroed first, so it reads 0 on every failure.
  count = 0;
  if (mShutDown) {
    return Fail(ReaderAccess::ShutDownText(L"FileReaderQCC::GetNumRecordsInFile()",
                                           ReaderAccess::Target::kRecords, mFilePath));
  }
  // The initialisation's own line says what is wrong with the file.
  if (InitFileReader() != 0) return -1;
  count = mNumRecords;
  return 0;
}

int FileReaderQCC::GetHeader(QCCHeaderRec*& header) {
  std::lock_guard lock(mLock);
  if (mShutDown) {
    return Fail(ReaderAccess::ShutDownText(L"FileReaderQCC::GetHeader()",
                                           ReaderAccess::Target::kRecords, mFilePath));
  }
  // Needs only the header, not the sectors. The pointer refers to this reader's own member.
  if (InitFileHeader() != 0) return -1;
  header = &mHeader;
  return 0;
}

int FileReaderQCC::GetDataFromIndex(int index, void*& data, int& numRecords,
                                    int& bytesNewlyCached) {
  std::lock_guard lock(mLock);
  // The outputs are cleared first, so every failure leaves data null and the counts at zero.
  data = nullptr;
  numRecords = 0;
  bytesNewlyCached = 0;
  if (PrepareAccess(L"GetDataFromIndex") != 0) return -1;
  if (index < 0 || index >= mNumRecords) {
    return Fail(
        L"FileReaderQCC::GetDataFromIndex() - Error, invalid value for record index.  "
        L"Record Index: " +
        FormatInt(index) + L", File Record Count: " + FormatInt(mNumRecords) + L", FilePath: " +
        mFilePath);
  }
  // Sectors lie in block order: the last one starting at or before the index.
  int lo = 0, hi = mCache.SectorCount();
  // Binary search: lo ends as the number of sectors whose firstIndex is at or below index. With
  // first indices 0, 40 and 95 and index 50, lo is 2 and s is 1.
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (mCache.Sector(mid).firstIndex <= index) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const int s = lo - 1;
  // Also refuses an index that lies past its sector's lastIndex, so no record outside a sector is
  // ever returned.
  if (s < 0 || index > mCache.Sector(s).lastIndex) {
    return Fail(
        L"FileReaderQCC::GetDataFromIndex() - Error, could not find sector for Record "
        L"Index: " +
        FormatInt(index) + L",  Num Records: " + FormatInt(mNumRecords));
  }
  // Use loads the sector when it is not cached and stamps its access; the cache supplies its own
  // error line.
  if (mCache.Use(s) != 0) return Fail(mCache.LastError());
  const QccSector& sector = mCache.Sector(s);
  // Records are QCCRec entries, so the offset counts records, not bytes. For a sector of 40..94
  // and index 50, numRecords is 45.
  data = mCache.Records(s) + (index - sector.firstIndex);
  numRecords = sector.lastIndex - index + 1;
  return 0;
}

// The end times come from the sector table in memory, so no sector is loaded. The callers hold the
// lock.
int FileReaderQCC::EndTimestamp(bool last, uint64_t& timestamp) {
  const wchar_t* name = last ? L"GetLastTS" : L"GetFirstTS";
  if (PrepareAccess(name) != 0) return -1;
  // An empty file has no end times and fails here, not with an out-of-range read.
  if (mNumRecords == 0 || mCache.SectorCount() == 0) {
    return Fail(Operation(name) + L" - Error, file contains no records.  FilePath: " + mFilePath);
  }
  timestamp = last ? mCache.Sector(mCache.SectorCount() - 1).endTime : mCache.Sector(0).startTime;
  return 0;
}

int FileReaderQCC::GetFirstTS(uint64_t& timestamp) {
  std::lock_guard lock(mLock);
  return EndTimestamp(false, timestamp);
}

int FileReaderQCC::GetLastTS(uint64_t& timestamp) {
  std::lock_guard lock(mLock);
  return EndTimestamp(true, timestamp);
}

// ---------------------------------------------------------------------------------------
// Timestamp searches: each picks a sector from the sector times in memory, then scans the
// blocks of that sector (loading it when needed).

int FileReaderQCC::PrepareSearch(const wchar_t* operation) {
  if (PrepareAccess(operation) != 0) return -1;
  if (mNumRecords == 0 || mCache.SectorCount() == 0) {
    return Fail(Operation(operation) +
                L" - Error, file reader object contains an empty file with 0 records and 0 "
                L"blocks.  FilePath: " +
                mFilePath);
  }
  return 0;
}

int FileReaderQCC::LoadForSearch(const wchar_t* operation, int s, uint64_t timestamp) {
  // On failure the cache's error is replaced with a line that names the search and the timestamp.
  if (mCache.Use(s) == 0) return 0;
  return Fail(Operation(operation) + L" - Error, Unable to read in sector for timestamp " +
              FormatUInt(timestamp) + L".  FilePath: " + mFilePath);
}

int FileReaderQCC::GetRecordIndexAfterTS(uint64_t t, int& index) {
  std::lock_guard lock(mLock);
  if (PrepareSearch(L"GetRecordIndexAfterTS") != 0) return -1;
  const int sectors = mCache.SectorCount();
  // Past the last end time no block can start after t, so the search fails at once.
  if (t > mCache.Sector(sectors - 1).endTime) {
    return Fail(
        L"FileReaderQCC::GetRecordIndexAfterTS() - Error, timestamp was out of the file "
        L"range.  Timestamp: " +
        FormatUInt(t) + L".  FilePath: " + mFilePath);
  }
  // The scan starts at the first sector that ends after t and may continue into later sectors.
  for (int s = 0; s < sectors; ++s) {
    if (mCache.Sector(s).endTime > t) return GetRecordAfterTS(t, s, true, index);
  }
  // t equals the last end time: the first sector is scanned, and holds nothing after it in
  // a file in time order.
  return GetRecordAfterTS(t, 0, false, index);
}

int FileReaderQCC::GetRecordAfterTS(uint64_t t, int sector, bool onward, int& index) {
  // When onward is set the scan may run to the last sector; otherwise it covers just the given
  // sector.
  const int last = onward ? mCache.SectorCount() - 1 : sector;
  for (int s = sector; s <= last; ++s) {
    // A later sector that starts after t answers with its first block, unread.
    if (s > sector && mCache.Sector(s).startTime > t) {
      index = mCache.Sector(s).firstIndex;
      return 0;
    }
    if (LoadForSearch(L"GetRecordAfterTS", s, t) != 0) return -1;
    const QCCRec* records = mCache.Records(s);
    const int n = mCache.Sector(s).BlockCount();
    for (int i = 0; i < n; ++i) {
      // The first block that starts strictly after t; a block starting exactly at t is skipped.
      if (records[i].StartTimeStamp > t) {
        index = mCache.Sector(s).firstIndex + i;
        return 0;
      }
    }
    // t lies in the sector's last block: the answer is in a later sector.
  }
  // Reached when no scanned block starts after t.
  return Fail(L"FileReaderQCC::GetRecordAfterTS() - Error, Unable to locate record for timestamp " +
              FormatUInt(t) + L".  FilePath: " + mFilePath);
}

int FileReaderQCC::GetRecordIndexBeforeTS(uint64_t t, int& index) {
  std::lock_guard lock(mLock);
  if (PrepareSearch(L"GetRecordIndexBeforeTS") != 0) return -1;
  const int sectors = mCache.SectorCount();
  // Before the first start time no block can start before t.
  if (t < mCache.Sector(0).startTime) {
    return Fail(
        L"FileReaderQCC::GetRecordIndexBeforeTS() - Error, timestamp was out of the file "
        L"range.  Timestamp: " +
        FormatUInt(t) + L".  FilePath: " + mFilePath);
  }
  // If t equals the first start time, no sector starts strictly before it, and the last sector is
  // scanned.
  int chosen = sectors - 1;
  // Takes the last sector that starts strictly before t, scanning from the end.
  for (int s = sectors - 1; s >= 0; --s) {
    if (mCache.Sector(s).startTime < t) {
      chosen = s;
      break;
    }
  }
  return GetRecordBeforeTS(t, chosen, index);
}

int FileReaderQCC::GetRecordBeforeTS(uint64_t t, int s, int& index) {
  if (LoadForSearch(L"GetRecordBeforeTS", s, t) != 0) return -1;
  const QCCRec* records = mCache.Records(s);
  // Scans backwards for the last block that starts strictly before t.
  for (int i = mCache.Sector(s).BlockCount() - 1; i >= 0; --i) {
    if (records[i].StartTimeStamp < t) {
      index = mCache.Sector(s).firstIndex + i;
      return 0;
    }
  }
  return Fail(
      L"FileReaderQCC::GetRecordBeforeTS() - Error, Unable to locate record for "
      L"timestamp " +
      FormatUInt(t) + L".  FilePath: " + mFilePath);
}

int FileReaderQCC::GetRecordIndexFromTS(uint64_t t, int& index) {
  std::lock_guard lock(mLock);
  if (PrepareSearch(L"GetRecordIndexFromTS") != 0) return -1;
  const int sectors = mCache.SectorCount();
  // Both ends of the file's range are included.
  if (t < mCache.Sector(0).startTime || t > mCache.Sector(sectors - 1).endTime) {
    return Fail(
        L"FileReaderQCC::GetRecordIndexFromTS() - Error, timestamp was out of the file "
        L"range.  Timestamp: " +
        FormatUInt(t) + L", FilePath: " + mFilePath);
  }
  // Takes the first sector whose range holds t, both ends included.
  for (int s = 0; s < sectors; ++s) {
    const QccSector& sector = mCache.Sector(s);
    if (sector.startTime <= t && t <= sector.endTime) return GetRecordFromTS(t, s, index);
  }
  return Fail(
      L"FileReaderQCC::GetRecordIndexFromTS() - Error, Unable to locate sector for "
      L"timestamp " +
      FormatUInt(t) + L".  FilePath: " + mFilePath);
}

int FileReaderQCC::GetRecordFromTS(uint64_t t, int s, int& index) {
  if (LoadForSearch(L"GetRecordFromTS", s, t) != 0) return -1;
  const QCCRec* records = mCache.Records(s);
  const int n = mCache.Sector(s).BlockCount();
  for (int i = 0; i < n; ++i) {
    // A t that falls in a gap between two blocks of the sector matches no block, and the search
    // fails.
    if (records[i].StartTimeStamp <= t && t <= records[i].EndTimeStamp) {
      index = mCache.Sector(s).firstIndex + i;
      return 0;
    }
  }
  return Fail(L"FileReaderQCC::GetRecordFromTS() - Error, Unable to locate record for timestamp " +
              FormatUInt(t) + L".  FilePath: " + mFilePath);
}

int FileReaderQCC::GetDataFromTimestamp(uint64_t timestamp, int searchFlag, void*& data, int& index,
                                        int& numRecords, int& bytesNewlyCached) {
  // Held across the search and the fetch, so that nothing evicts the sector in between.
  std::lock_guard lock(mLock);
  data = nullptr;
  numRecords = 0;
  bytesNewlyCached = 0;
  // Set to the found index only when a search succeeds.
  int found = -1;
  int rc = 0;
  // -1 means before, 0 means containing and 1 means after; any other flag fails without searching.
  switch (searchFlag) {
    case -1: rc = GetRecordIndexBeforeTS(timestamp, found); break;
    case 0: rc = GetRecordIndexFromTS(timestamp, found); break;
    case 1: rc = GetRecordIndexAfterTS(timestamp, found); break;
    default:
      return Fail(
          L"FileReaderQCC::GetDataFromTimestamp() - Error, Invalid search flags "
          L"parameter: " +
          FormatInt(searchFlag));
  }
  if (rc != 0) return -1;
  // The nested call takes the same lock again. A null data pointer is also treated as a failure,
  // and the outputs are cleared again.
  if (GetDataFromIndex(found, data, numRecords, bytesNewlyCached) != 0 || data == nullptr) {
    data = nullptr;
    numRecords = 0;
    return Fail(L"FileReaderQCC::GetDataFromTimestamp() - Error, Failed to retrieve record.");
  }
  // The index is written only on success.
  index = found;
  return 0;
}

// ---------------------------------------------------------------------------------------
// Memory

int FileReaderQCC::ReduceMemory(int& bytesFreed) {
  std::lock_guard lock(mLock);
  bytesFreed = 0;
  // Memory reduction also initialises the reader first, through the record-storage checks.
  if (CheckAccess(L"FileReaderQCC::ReduceMemory()", ReaderAccess::Target::kRecordStorage) != 0) {
    return -1;
  }
  // The limit follows the cache's new maximum even when the reduction fails.
  const int rc = mCache.ReduceMemory(bytesFreed);
  mCacheLimit = mCache.MaxBytes();
  if (rc != 0) return Fail(mCache.LastError());
  return 0;
}

int FileReaderQCC::ShutDown(int& bytesFreed) {
  std::lock_guard lock(mLock);
  // Reports the cache limit, not the bytes actually cached, converted to int.
  bytesFreed = static_cast<int>(mCacheLimit);
  mCache.Release();
  mFile.Close();
  mHeaderRead = false;
  mInitialised = false;
  // Stays set, so every later access fails with the shut-down line.
  mShutDown = true;
  mNumRecords = 0;
  return 0;
}

}  // namespace Korvantis
