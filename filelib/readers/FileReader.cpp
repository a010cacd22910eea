/*
 * Reads fixed-size records of a record file through a sector cache, building its state lazily.
 * OpenKorFile only opens the file. The first access that needs more calls InitFileHeader, which
 * examines the file through KorFileAttributes and copies its type, header text, counts and sizes.
 * InitFileReader then creates the RecordSectorCache over Layout() and FileReadFunction(), while
 * the sector bounds for searches are walked only by EnsureSectorBounds. Each failure stores its
 * message through Fail and returns -1. Public methods take mLock, and the methods they call take
 * it again.
 */
#include "readers/FileReader.h"

#include <algorithm>
#include <exception>
#include <new>

#include "readers/KorFileAttributes.h"
#include "text/KorText.h"

// Opening, examination, the sector table and cache, and records by index. The timestamp
// searches are in FileReaderSearch.cpp; the first and last timestamps and the header values
// in FileReaderTimes.cpp.

namespace Korvantis {

using namespace KorDataTypes;
using Text::FormatInt;

namespace {

// A record size above 1 MiB is refused in CreateRecordStorage before any cache is built.
constexpr uint32_t kRecordSizeLimit = 1u << 20;  // larger than any fixed record type

}  // namespace

FileReader::FileReader() = default;

FileReader::~FileReader() {
  // Members release the cache and close the file; nothing here can throw.
}

// Returning -1 lets callers write `return Fail(...)`. The text stays until the next failure or
// SetLastErrorMessage replaces it.
int FileReader::Fail(std::wstring line) {
  mErrorText = std::move(line);
  return -1;
}

// Hands the shut-down flag, lazy initialisation and Fail to ReaderAccess::Check as callbacks, and
// returns its result unchanged.
int FileReader::CheckAccess(std::wstring_view operation, ReaderAccess::Target target) {
  return ReaderAccess::Check(
      mShutDown, [this] { return InitFileReader(); }, operation, target, mFilePath,
      [this](std::wstring text) { return Fail(std::move(text)); });
}

void FileReader::SetAccessClock(const MillisecondClock* clock) {
  std::lock_guard lock(mLock);
  // A null clock puts the system clock back.
  mSectorCache.SetClock(clock != nullptr ? clock : &SystemMillisecondClock());
}

SectorLayout FileReader::Layout() const {
  SectorLayout layout;
  layout.recordCount = mRecordCount;
  layout.recordSize = mRecordSize;
  // With a header, records start kHeaderSize bytes into the file; without one, they start at
  // offset 0.
  layout.dataOffset = mHasHeader ? static_cast<uint64_t>(kHeaderSize) : 0u;
  layout.recordsPerSector = mRecordsPerSector;
  return layout;
}

RecordSectorCache::ReadFunction FileReader::FileReadFunction() const {
  // The function captures `this` and reads through mFile, so it must not be called after the
  // reader is destroyed.
  return [this](uint64_t offset, void* buffer, std::size_t count, int& error) {
    return mFile.ReadAt(offset, buffer, count, error);
  };
}

// ---------------------------------------------------------------------------------------
// Opening and the simple accessors

int FileReader::OpenKorFile(std::wstring path) {
  std::lock_guard lock(mLock);
  // The path is stored before opening, so the messages and the later examination use it even when
  // the open fails.
  mFilePath = path;
  int error = mFile.Open(Text::PathToNative(path));
  if (error != 0) {
    return Fail(L"FileReader::OpenKorFile() - Exception opening file.  Microsoft Error Code: " +
                ReadOnlyFile::ErrorText(error) + L".  FilePath: " + path);
  }
  if (!mFile.IsOpen())
    return Fail(L"FileReader::OpenKorFile() - Error opening file.  FilePath: " + path);
  return 0;
}

uint32_t FileReader::GetMaxNumBytesToUse() {
  std::lock_guard lock(mLock);
  // The limit is only lowered while it still equals the default. A file of 10,000 bytes turns the
  // default into 10000, while a file at least as large as the default leaves it unchanged.
  if (mMaxBytes == mDefaultMaxBytes && mFile.IsOpen()) {
    int error = 0;
    int64_t size = mFile.Size(error);
    // The whole 64-bit size counts: a file of 4 GiB and more keeps the default limit.
    if (size >= 0 && static_cast<uint64_t>(size) < mMaxBytes)
      mMaxBytes = static_cast<uint32_t>(size);
  }
  return mMaxBytes;
}

int FileReader::GetNumRecordsInFile(int& count) {
  std::lock_guard lock(mLock);
  // count is zeroed first, so any failure reports 0 records.
  count = 0;
  if (mShutDown) {
    return Fail(ReaderAccess::ShutDownText(L"FileReader::GetNumRecordsInFile()",
                                           ReaderAccess::Target::kRecords, mFilePath));
  }
  if (InitFileReader() != 0) return -1;
  count = mRecordCount;
  return 0;
}

KorDataType FileReader::GetDataType() {
  std::lock_guard lock(mLock);
  return InitFileHeader() == 0 ? mType : Invalid;
}

bool FileReader::HasHeader() {
  std::lock_guard lock(mLock);
  return InitFileHeader() == 0 && mHasHeader;
}

const wchar_t* FileReader::GetHeaderText() {
  std::lock_guard lock(mLock);
  // The pointer refers into mHeaderText. It stays valid until a later examination reassigns that
  // text.
  return InitFileHeader() == 0 ? mHeaderText.c_str() : L"";
}

int FileReader::GetSubChannelCount() {
  std::lock_guard lock(mLock);
  return InitFileHeader() == 0 ? mChannelCount : 0;
}

std::wstring FileReader::GetFilePath() const {
  std::lock_guard lock(mLock);
  return mFilePath;
}

std::wstring FileReader::GetLastErrorMessage() const {
  std::lock_guard lock(mLock);
  return mErrorText;
}

void FileReader::SetLastErrorMessage(const wchar_t* text) {
  std::lock_guard lock(mLock);
  // A null text clears the message.
  mErrorText = text != nullptr ? text : L"";
}

int FileReader::AddSubChannel(int /*channel*/) {
  std::lock_guard lock(mLock);
  return Fail(L"FileReader::AddSubChannel() - Error, this function is not defined for this class.");
}

int FileReader::RemoveSubChannel(int /*channel*/) {
  std::lock_guard lock(mLock);
  return Fail(
      L"FileReader::RemoveSubChannel() - Error, this function is not defined for this class.");
}

// ---------------------------------------------------------------------------------------
// Examination and lazy initialisation

int FileReader::InitFileHeader() {
  std::lock_guard lock(mLock);
  // Once the header has been read, later calls return at once without examining the file again.
  // ShutDown clears mHeaderRead, so a reader that is shut down is examined again only if it is
  // reopened.
  if (mHeaderRead) return 0;
  if (!mFile.IsOpen()) return -1;
  try {
    // The examination's header block is large; keep it off the stack.
    auto attributes = std::make_unique<KorFileAttributes>();
    int rc = attributes->InitializeKorFile(mFilePath);
    if (rc != 0) {
      mErrorText = attributes->GetLastErrorMessage();
      return rc;
    }
    // mHeaderRead is set only after every value has been copied. A failure or exception leaves it
    // false, so the next call examines the file again.
    mType = attributes->mType;
    mHasHeader = attributes->mHasHeader;
    mHeaderText.clear();
    if (mHasHeader) mHeaderText.assign(attributes->HeaderText());
    mRecordCount = attributes->mRecordCount;
    mRecordSize = attributes->mRecordSize;
    mTimestampOffset = attributes->mTimestampOffset;
    mChannelCount = attributes->mChannelCount;
    mFileSize = attributes->mFileSize;
    mDataSize = attributes->mDataSize;
    mRecordTimeSpan = attributes->GetRecordTimeSpan();
  } catch (const std::exception& e) {
    return Fail(L"FileReader::InitFileHeader() - Error examining file: " +
                Text::Utf8ToWide(e.what()) + L" FilePath: " + mFilePath);
  }
  mHeaderRead = true;
  return 0;
}

int FileReader::InitFileReader() {
  std::lock_guard lock(mLock);
  if (mInitialised) return 0;
  if (InitFileHeader() != 0) return -1;
  int rc = CreateRecordStorage();
  if (rc == 0) rc = InitializeRecordStorage();
  // The cache is released when either step fails, so the next access starts again from an empty
  // table.
  if (rc != 0) {
    // Leave nothing half-built: the next access starts again from an empty table.
    ReleaseRecordStorage();
    return rc;
  }
  mInitialised = true;
  return 0;
}

void FileReader::ReleaseRecordStorage() {
  std::lock_guard lock(mLock);
  mSectorCache.Release();
  mSectorBounds.Release();
  mSectorCount = 0;
}

int FileReader::CreateRecordStorage() {
  std::lock_guard lock(mLock);
  try {
    int32_t n = mRecordCount;
    // A file with no records gets zero sectors and still succeeds; later reads by index fail the
    // record-index check.
    if (n <= 0) {
      mSectorCount = 0;
      return 0;
    }
    // A sector never spans more records than the file holds. For example, with 3 records, a sector
    // holds 3.
    if (n < mRecordsPerSector) mRecordsPerSector = n;
    // The check refuses a second creation over a cache that already has sectors.
    if (mSectorCache.SectorCount() > 0) {
      return Fail(
          L"FileReader::CreateRecordStorage() - Error creating record storage, Sector list has "
          L"already been allocated");
    }
    if (mRecordSize <= 0 || static_cast<uint32_t>(mRecordSize) > kRecordSizeLimit) {
      return Fail(L"FileReader::CreateRecordStorage() - Error: invalid record size " +
                  FormatInt(mRecordSize) + L" FilePath: " + mFilePath);
    }
    int error = 0;
    int64_t size = mFile.Size(error);
    if (size < 0) {
      return Fail(L"FileReader::CreateRecordStorage() - Error: " + ReadOnlyFile::ErrorText(error) +
                  L" FilePath: " + mFilePath);
    }
    // The whole 64-bit size is compared: a file of 4 GiB or more keeps the limit.
    if (static_cast<uint64_t>(size) < mMaxBytes) mMaxBytes = static_cast<uint32_t>(size);
    // The cache receives the possibly lowered limit, so it never reserves more than the file's
    // size.
    if (mSectorCache.Create(Layout(), mMaxBytes, FileReadFunction(), mFilePath) != 0) {
      return Fail(mSectorCache.LastError());
    }
    mSectorCount = mSectorCache.SectorCount();
  } catch (const std::bad_alloc&) {
    ReleaseRecordStorage();
    return Fail(
        L"FileReader::CreateRecordStorage() - Error allocating memory, a null pointer was "
        L"returned. Unable to create sector list");
  } catch (const std::exception& e) {
    ReleaseRecordStorage();
    return Fail(L"FileReader::CreateRecordStorage() - Error: " + Text::Utf8ToWide(e.what()) +
                L" FilePath: " + mFilePath);
  }
  return 0;
}

bool FileReader::IsSpikeFile() const {
  return mType == SingleElectrode || mType == Stereotrode || mType == Tetrode;
}

RecordTimeRules FileReader::BoundsRules() {
  // Spike bounds take the header's corrections, or none when the header's values are invalid.
  SpikeExtent extent;
  if (IsSpikeFile()) {
    int alignment = 0;
    double frequency = 0;
    // Both header values must be read successfully. Otherwise the default SpikeExtent is used,
    // which means no correction.
    if (GetAlignmentPoint(alignment) == 0 && GetSamplingFrequency(frequency) == 0) {
      extent = GetSpikeExtent(alignment, frequency);
    }
  }
  return RecordTimeRules(mType, mTimestampOffset, mRecordTimeSpan, extent);
}

int FileReader::InitializeRecordStorage() {
  std::lock_guard lock(mLock);
  // Nothing is read here: the sector bounds wait for the first search (EnsureSectorBounds),
  // so that opening, counting and reading by index never walk a large file.
  mSectorBounds.Release();
  return 0;
}

int FileReader::EnsureSectorBounds() {
  // The walk runs once per initialisation; InitializeRecordStorage releases the bounds again.
  if (mSectorBounds.IsWalked()) return 0;
  // The walk hops through the file in small reads: no read-ahead meanwhile.
  mFile.AdviseRandomAccess(true);
  int rc = mSectorBounds.Walk(Layout(), BoundsRules(), FileReadFunction(), mFilePath);
  mFile.AdviseRandomAccess(false);
  if (rc != 0) return Fail(mSectorBounds.LastError());
  return 0;
}

// ---------------------------------------------------------------------------------------
// The cache

int FileReader::GetAvailableCacheEntry(int sectorIndex) {
  std::lock_guard lock(mLock);
  // The range check comes before the cache is asked, so a bad index fails here with this message.
  if (sectorIndex < 0 || sectorIndex >= mSectorCache.SectorCount()) {
    return Fail(L"FileReader::GetAvailableCacheEntry() - Error cache memory corrupted");
  }
  if (mSectorCache.GetAvailableCacheEntry(sectorIndex) != 0) return Fail(mSectorCache.LastError());
  return 0;
}

int FileReader::ReadInSector(int sectorIndex, int& bytesNewlyCached) {
  std::lock_guard lock(mLock);
  bytesNewlyCached = 0;
  if (mSectorCache.ReadInSector(sectorIndex) != 0) return Fail(mSectorCache.LastError());
  return 0;
}

int FileReader::ClearOldestSector(int& bytesFreed, int& sectorIndex) {
  std::lock_guard lock(mLock);
  bytesFreed = 0;
  int32_t entry = -1;
  int32_t sector = -1;
  if (mSectorCache.ClearOldestSector(sector, entry) != 0) return Fail(mSectorCache.LastError());
  sectorIndex = sector;
  return 0;
}

int FileReader::ReduceMemory(int& bytesFreed) {
  std::lock_guard lock(mLock);
  bytesFreed = 0;
  if (CheckAccess(L"FileReader::ReduceMemory()", ReaderAccess::Target::kRecordStorage) != 0) {
    return -1;
  }
  // mMaxBytes is lowered by whatever was freed even when the cache reports an error, so a partial
  // reduction still shrinks the limit.
  int rc = mSectorCache.ReduceMemory(bytesFreed);
  mMaxBytes -= static_cast<uint32_t>(bytesFreed);
  if (rc != 0) return Fail(mSectorCache.LastError());
  return 0;
}

int FileReader::ShutDown(int& bytesFreed) {
  std::lock_guard lock(mLock);
  bytesFreed = static_cast<int>(mMaxBytes);
  // Only the first ShutDown releases the cache and closes the file. Every call reports mMaxBytes
  // as freed and leaves mShutDown set, so later access checks refuse.
  if (!mShutDown) {
    ReleaseRecordStorage();
    mFile.Close();
  }
  mHeaderRead = false;
  mInitialised = false;
  mShutDown = true;
  return 0;
}

// ---------------------------------------------------------------------------------------
// Records by index

int FileReader::GetDataFromIndex(int recordIndex, void*& data, int& numRecords,
                                 int& bytesNewlyCached) {
  return ReadRecordAt(recordIndex, data, numRecords, bytesNewlyCached);
}

int FileReader::ReadRecordChecked(int recordIndex, void*& data, int& numRecords,
                                  int& bytesNewlyCached) {
  std::lock_guard lock(mLock);
  bytesNewlyCached = 0;
  // Once initialised, the access check is skipped and a read goes straight to the index checks.
  if (!mInitialised) [[unlikely]] {
    if (CheckAccess(L"FileReader::GetDataFromIndex()", ReaderAccess::Target::kRecords) != 0) {
      return -1;
    }
  }
  if (recordIndex < 0 || recordIndex >= mRecordCount) [[unlikely]] {
    return Fail(
        L"FileReader::GetDataFromIndex() - Error, invalid value for record index.  Record Index: " +
        FormatInt(recordIndex) + L", File Record Count: " + FormatInt(mRecordCount) +
        L", FilePath: " + mFilePath);
  }
  // A worked case with 512 records per sector: record 1030 lies in sector 2. If FirstRecord(2) is
  // 1024 and LastRecord(2) is 1535, data points 6 records past the sector's start and numRecords
  // is 506.
  int sectorIndex = recordIndex / mRecordsPerSector;
  if (sectorIndex >= mSectorCount) [[unlikely]] {
    return Fail(
        L"FileReader::GetDataFromIndex() - Error, sector index is invalid.  Sector Index: " +
        FormatInt(sectorIndex) + L",  Num Sectors: " + FormatInt(mSectorCount) +
        L", Record Index: " + FormatInt(recordIndex) + L", FilePath: " + mFilePath);
  }
  // A sector that is not in the cache is read in first. A failure returns before data or
  // numRecords are set.
  if (!mSectorCache.IsLoaded(sectorIndex)) {
    int rc = ReadInSector(sectorIndex, bytesNewlyCached);
    if (rc != 0) return rc;
  }
  const SectorLayout& layout = mSectorCache.Layout();
  data = mSectorCache.TouchIfLoaded(sectorIndex) +
         static_cast<std::size_t>(mRecordSize) *
             static_cast<std::size_t>(recordIndex - layout.FirstRecord(sectorIndex));
  numRecords = layout.LastRecord(sectorIndex) - recordIndex + 1;
  return 0;
}

}  // namespace Korvantis
