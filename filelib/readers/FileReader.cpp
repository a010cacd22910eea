#include "readers/FileReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>

#include "readers/FileHeaderProcessor.h"
#include "readers/KorFileAttributes.h"
#include "text/KorText.h"

namespace Korvantis {

using namespace KorDataTypes;
using Text::FormatInt;
using Text::FormatUInt;

double round(double x) { return RoundHalfAwayFromZero(x); }

namespace {

uint64_t LoadU64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint32_t LoadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

uint64_t SpanAsU64(int64_t span) { return span > 0 ? static_cast<uint64_t>(span) : 0u; }

// Microseconds from a CSC record's timestamp to the end of its with-search range:
// trunc((n - 1) * 1e6 / f) with n clamped to 1..512 as for the last sample, 0 when f is 0.
uint64_t CscWithRangeOffset(uint32_t f, uint32_t n) {
  if (f == 0) return 0;
  uint32_t clamped = n < 1 ? 1 : (n > kCscSamplesPerRecord ? kCscSamplesPerRecord : n);
  double us = (clamped - 1) * (1.0 / f) * 1000000;
  return us > 0.0 ? static_cast<uint64_t>(us) : 0u;
}

// First index in [lo, hi) where `pred` is false, for a predicate that is true on a prefix.
template <typename Pred>
int PartitionPoint(int lo, int hi, Pred pred) {
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (pred(mid)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

constexpr int kCscFrequencyOffset = 12;     // CRRec::SamplingFrequency
constexpr int kCscValidSamplesOffset = 16;  // CRRec::NumValidSamples
constexpr int kDpeEndOffset = 136;          // DataProcessingErrorRec::EndTimeStamp
static_assert(offsetof(CRRec, SamplingFrequency) == kCscFrequencyOffset);
static_assert(offsetof(CRRec, NumValidSamples) == kCscValidSamplesOffset);
static_assert(offsetof(DataProcessingErrorRec, EndTimeStamp) == kDpeEndOffset);

constexpr uint32_t kRecordSizeLimit = 1u << 20;  // larger than any fixed record type

}  // namespace

FileReader::FileReader() : mClock(&SystemMillisecondClock()) {}

FileReader::~FileReader() {
  // Members release the cache and close the file; nothing here can throw.
}

int FileReader::Fail(std::wstring line) {
  mErrorText = std::move(line);
  return -1;
}

void FileReader::SetAccessClock(const MillisecondClock* clock) {
  std::lock_guard lock(mLock);
  mClock = clock != nullptr ? clock : &SystemMillisecondClock();
}

// ---------------------------------------------------------------------------------------
// Opening and the simple accessors

int FileReader::OpenKorFile(std::wstring path) {
  std::lock_guard lock(mLock);
  mFilePath = path;
  int error = mFile.Open(Text::PathToNative(path));
  if (error != 0) {
    return Fail(L"FileReader::OpenKorFile() - Exception opening file.  Microsoft Error Code: " +
                ReadOnlyFile::ErrorText(error) + L".  FilePath: " + path);
  }
  if (!mFile.IsOpen()) return Fail(L"FileReader::OpenKorFile() - Error opening file.  FilePath: " + path);
  return 0;
}

uint32_t FileReader::GetMaxNumBytesToUse() {
  std::lock_guard lock(mLock);
  if (mMaxBytes == mDefaultMaxBytes && mFile.IsOpen()) {
    int error = 0;
    int64_t size = mFile.Size(error);
    // The whole 64-bit size counts: a file of 4 GiB and more keeps the default limit.
    if (size >= 0 && static_cast<uint64_t>(size) < mMaxBytes) mMaxBytes = static_cast<uint32_t>(size);
  }
  return mMaxBytes;
}

int FileReader::GetNumRecordsInFile(int& count) {
  std::lock_guard lock(mLock);
  count = 0;
  if (mShutDown) {
    return Fail(L"FileReader::GetNumRecordsInFile() - Error, file reader object has been shut down "
                L"and therefore cannot access any records.  FilePath: " + mFilePath);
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
  return InitFileHeader() == 0 ? mHeaderText.c_str() : L"";
}

int FileReader::GetSubChannelCount() {
  std::lock_guard lock(mLock);
  return InitFileHeader() == 0 ? mChannelCount : 0;
}

std::wstring FileReader::GetFilePath() {
  std::lock_guard lock(mLock);
  return mFilePath;
}

std::wstring FileReader::GetLastErrorMessage() {
  std::lock_guard lock(mLock);
  return mErrorText;
}

void FileReader::SetLastErrorMessage(const wchar_t* text) {
  std::lock_guard lock(mLock);
  mErrorText = text != nullptr ? text : L"";
}

int FileReader::AddSubChannel(int /*channel*/) {
  std::lock_guard lock(mLock);
  return Fail(L"FileReader::AddSubChannel() - Error, this function is not defined for this class.");
}

int FileReader::RemoveSubChannel(int /*channel*/) {
  std::lock_guard lock(mLock);
  return Fail(L"FileReader::RemoveSubChannel() - Error, this function is not defined for this class.");
}

// ---------------------------------------------------------------------------------------
// Examination and lazy initialisation

int FileReader::InitFileHeader() {
  std::lock_guard lock(mLock);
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
  mSectors.clear();
  mSectors.shrink_to_fit();
  mCacheEntries.clear();
  mCacheEntries.shrink_to_fit();
  mFreeEntries.clear();
  mFreeEntries.shrink_to_fit();
  mSectorCount = 0;
  mLoadedSectorCount = 0;
  mEntriesInUse = 0;
  mSectorFirstsAscending = false;
  mSectorLastsAscending = false;
}

int FileReader::CreateRecordStorage() {
  std::lock_guard lock(mLock);
  try {
    int32_t n = mRecordCount;
    if (n <= 0) {
      mSectorCount = 0;
      return 0;
    }
    if (n < mRecordsPerSector) mRecordsPerSector = n;
    mSectorCount = static_cast<int32_t>((static_cast<int64_t>(n) + mRecordsPerSector - 1) / mRecordsPerSector);
    if (!mSectors.empty()) {
      return Fail(L"FileReader::CreateRecordStorage() - Error creating record storage, Sector list has "
                  L"already been allocated");
    }
    if (mRecordSize <= 0 || static_cast<uint32_t>(mRecordSize) > kRecordSizeLimit) {
      return Fail(L"FileReader::CreateRecordStorage() - Error: invalid record size " +
                  FormatInt(mRecordSize) + L" FilePath: " + mFilePath);
    }
    mSectors.assign(static_cast<std::size_t>(mSectorCount), SectorDescriptor{});

    int error = 0;
    int64_t size = mFile.Size(error);
    if (size < 0) {
      ReleaseRecordStorage();
      return Fail(L"FileReader::CreateRecordStorage() - Error: " + ReadOnlyFile::ErrorText(error) +
                  L" FilePath: " + mFilePath);
    }
    // The whole 64-bit size is compared: a file of 4 GiB or more keeps the limit.
    if (static_cast<uint64_t>(size) < mMaxBytes) mMaxBytes = static_cast<uint32_t>(size);

    uint32_t entryBytes = static_cast<uint32_t>(mRecordSize) * static_cast<uint32_t>(mRecordsPerSector);
    uint32_t entries = std::max<uint32_t>(1u, mMaxBytes / entryBytes);
    mCacheEntries.resize(entries);
    mFreeEntries.clear();
    mFreeEntries.reserve(entries);
    for (uint32_t i = 0; i < entries; ++i) {
      mCacheEntries[i].buffer.reset(new uint8_t[entryBytes]);  // filled by each load
      mCacheEntries[i].sector = -1;
    }
    // Loads take entries 0, 1, 2, ... in order while the pool lasts.
    for (uint32_t i = entries; i > 0; --i) mFreeEntries.push_back(static_cast<int32_t>(i - 1));
    mEntriesInUse = 0;
    mLoadedSectorCount = 0;
  } catch (const std::bad_alloc&) {
    ReleaseRecordStorage();
    return Fail(L"FileReader::CreateRecordStorage() - Error allocating memory, a null pointer was "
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

int FileReader::InitializeRecordStorage() {
  std::lock_guard lock(mLock);
  if (mSectorCount == 0) return 0;

  // Spike bounds take the header's corrections, or none when the header's values are invalid.
  SpikeExtent extent;
  if (IsSpikeFile()) {
    int alignment = 0;
    double frequency = 0;
    if (GetAlignmentPoint(alignment) == 0 && GetSamplingFrequency(frequency) == 0) {
      extent = GetSpikeExtent(alignment, frequency);
    }
  }
  const uint64_t span = SpanAsU64(mRecordTimeSpan);

  auto readFailed = [this](int error, int64_t got) {
    std::wstring reason = got < 0 ? ReadOnlyFile::ErrorText(error) : std::wstring(L"end of file reached");
    return Fail(L"FileReader::InitializeRecordStorage() - Error reading from file, unable to init "
                L"sector list.  FilePath: " + mFilePath + L" Error Code: " + reason);
  };

  // The last record of a sector and the first of the next lie side by side: one read takes
  // the first's timestamp along with the last record, so the walk costs one read a sector.
  const std::size_t recordBytes = static_cast<std::size_t>(mRecordSize);
  const std::size_t nextStampEnd = recordBytes + static_cast<std::size_t>(mTimestampOffset) + 8;
  std::vector<uint8_t> block(nextStampEnd);
  int error = 0;
  int64_t got = mFile.ReadAt(RecordOffset(0) + static_cast<uint64_t>(mTimestampOffset), block.data(), 8, error);
  if (got != 8) return readFailed(error, got);
  uint64_t nextFirst = LoadU64(block.data());

  for (int32_t s = 0; s < mSectorCount; ++s) {
    SectorDescriptor& sector = mSectors[static_cast<std::size_t>(s)];
    sector.buffer = nullptr;
    sector.cacheIndex = -1;
    sector.accessStamp = 0;
    sector.recordOrder = 0;
    sector.firstRecord = s * mRecordsPerSector;
    sector.lastRecord = std::min(sector.firstRecord + mRecordsPerSector - 1, mRecordCount - 1);
    sector.firstTS = IsSpikeFile() ? SpikeFirstSampleTime(nextFirst, extent) : nextFirst;

    const bool hasNext = s + 1 < mSectorCount;
    const std::size_t want = hasNext ? nextStampEnd : recordBytes;
    got = mFile.ReadAt(RecordOffset(sector.lastRecord), block.data(), want, error);
    if (got != static_cast<int64_t>(want)) return readFailed(error, got);
    const uint8_t* last = block.data();
    switch (mType) {
      case CSC:
        sector.lastTS = SaturatingAdd(LoadU64(last), GetCscLastSampleOffset(LoadU32(last + kCscFrequencyOffset),
                                                                            LoadU32(last + kCscValidSamplesOffset)));
        break;
      case DataProcessingErrors:
        sector.lastTS = LoadU64(last + kDpeEndOffset);
        break;
      default: {
        uint64_t t = LoadU64(last + mTimestampOffset);
        sector.lastTS = IsSpikeFile() ? SpikeLastSampleTime(t, extent) : SaturatingAdd(t, span);
        break;
      }
    }
    if (hasNext) nextFirst = LoadU64(last + recordBytes + static_cast<std::size_t>(mTimestampOffset));
  }

  mSectorFirstsAscending = true;
  mSectorLastsAscending = true;
  for (std::size_t s = 1; s < mSectors.size(); ++s) {
    if (mSectors[s].firstTS < mSectors[s - 1].firstTS) mSectorFirstsAscending = false;
    if (mSectors[s].lastTS < mSectors[s - 1].lastTS) mSectorLastsAscending = false;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------
// The cache

void FileReader::ReturnCacheEntry(int sectorIndex) {
  std::lock_guard lock(mLock);
  if (sectorIndex < 0 || sectorIndex >= mSectorCount) return;
  SectorDescriptor& sector = mSectors[static_cast<std::size_t>(sectorIndex)];
  int32_t entry = sector.cacheIndex;
  sector.buffer = nullptr;
  sector.cacheIndex = -1;
  sector.recordOrder = 0;
  if (entry >= 0 && entry < static_cast<int32_t>(mCacheEntries.size()) &&
      mCacheEntries[static_cast<std::size_t>(entry)].sector == sectorIndex) {
    mCacheEntries[static_cast<std::size_t>(entry)].sector = -1;
    mFreeEntries.push_back(entry);
    mEntriesInUse -= 1;
  }
}

int FileReader::GetAvailableCacheEntry(int sectorIndex) {
  std::lock_guard lock(mLock);
  int32_t entry;
  if (mFreeEntries.empty()) {
    int bytesFreed = 0;
    int evicted = -1;
    if (ClearOldestSector(bytesFreed, evicted) != 0) {
      return Fail(L"FileReader::GetAvailableCacheEntry() - Error, FileReader::ClearOldestSector() failed.");
    }
    SectorDescriptor& old = mSectors[static_cast<std::size_t>(evicted)];
    entry = old.cacheIndex;
    old.cacheIndex = -1;
    mEntriesInUse -= 1;
    if (entry < 0 || entry >= static_cast<int32_t>(mCacheEntries.size())) {
      return Fail(L"FileReader::GetAvailableCacheEntry() - Error cache memory corrupted");
    }
    mCacheEntries[static_cast<std::size_t>(entry)].sector = -1;
  } else {
    entry = mFreeEntries.back();
    mFreeEntries.pop_back();
  }
  CacheEntry& cache = mCacheEntries[static_cast<std::size_t>(entry)];
  if (!cache.buffer) {
    mFreeEntries.push_back(entry);
    return Fail(L"FileReader::GetAvailableCacheEntry() - Error cache memory corrupted");
  }
  SectorDescriptor& sector = mSectors[static_cast<std::size_t>(sectorIndex)];
  sector.buffer = cache.buffer.get();
  sector.cacheIndex = entry;
  sector.recordOrder = 0;
  cache.sector = sectorIndex;
  mEntriesInUse += 1;
  return 0;
}

int FileReader::ReadInSector(int sectorIndex, int& bytesNewlyCached) {
  std::lock_guard lock(mLock);
  bytesNewlyCached = 0;
  if (sectorIndex < 0 || sectorIndex >= mSectorCount) {
    return Fail(L"FileReader::ReadInSector() - Error, invalid value for sector index.  SectorIndex: " +
                FormatInt(sectorIndex) + L", NumSectors: " + FormatInt(mSectorCount) +
                L", FilePath: " + mFilePath);
  }
  SectorDescriptor& sector = mSectors[static_cast<std::size_t>(sectorIndex)];
  if (sector.buffer == nullptr) {
    if (GetAvailableCacheEntry(sectorIndex) != 0) {
      return Fail(L"FileReader::ReadInSector() - Error assigning cache memory for requested sector");
    }
  }
  if (sector.buffer == nullptr) {
    return Fail(L"FileReader::ReadInSector() - Error allocating memory, a null pointer was returned. "
                L"Unable to read in new sector. FilePath: " + mFilePath);
  }
  std::size_t bytes = static_cast<std::size_t>(sector.lastRecord - sector.firstRecord + 1) *
                      static_cast<std::size_t>(mRecordSize);
  uint64_t offset = RecordOffset(static_cast<int64_t>(mRecordsPerSector) * sectorIndex);
  int error = 0;
  int64_t got = mFile.ReadAt(offset, sector.buffer, bytes, error);
  if (got != static_cast<int64_t>(bytes)) {
    // The entry goes back to the pool: no other sector may be handed this buffer.
    ReturnCacheEntry(sectorIndex);
    if (got < 0) {
      return Fail(L"FileReader::ReadInSector() - Error reading from file, could not read from file.");
    }
    return Fail(L"FileReader::ReadInSector() - Error reading from file, buffer read was not equal to "
                L"the size requested.");
  }
  sector.recordOrder = 0;
  mLoadedSectorCount += 1;
  return 0;
}

int FileReader::ClearOldestSector(int& bytesFreed, int& sectorIndex) {
  std::lock_guard lock(mLock);
  bytesFreed = 0;
  if (mLoadedSectorCount <= 0) {
    return Fail(L"FileReader::ClearOldestSector() - Error, there are not any sectors available to clear. "
                L"FilePath: " + mFilePath);
  }
  // Only the sectors that hold an entry can be loaded: walk the entries, not every sector,
  // and keep the lowest sector index among equal stamps.
  int oldest = -1;
  for (const CacheEntry& entry : mCacheEntries) {
    int s = entry.sector;
    if (s < 0 || mSectors[static_cast<std::size_t>(s)].buffer == nullptr) continue;
    if (oldest < 0) {
      oldest = s;
      continue;
    }
    const SectorDescriptor& candidate = mSectors[static_cast<std::size_t>(s)];
    const SectorDescriptor& best = mSectors[static_cast<std::size_t>(oldest)];
    if (candidate.accessStamp < best.accessStamp ||
        (candidate.accessStamp == best.accessStamp && s < oldest)) {
      oldest = s;
    }
  }
  if (oldest < 0) {
    return Fail(L"FileReader::ClearOldestSector() - Fatal Error, a sector was not found that could be "
                L"cleared. FilePath: " + mFilePath);
  }
  SectorDescriptor& sector = mSectors[static_cast<std::size_t>(oldest)];
  sector.buffer = nullptr;
  sector.recordOrder = 0;
  mLoadedSectorCount -= 1;
  sectorIndex = oldest;
  return 0;
}

int FileReader::ReduceMemory(int& bytesFreed) {
  std::lock_guard lock(mLock);
  bytesFreed = 0;
  if (mShutDown) {
    return Fail(L"FileReader::ReduceMemory() - Error, file reader object has been shut down and "
                L"therefore cannot modify record storage.  FilePath: " + mFilePath);
  }
  if (InitFileReader() != 0) {
    return Fail(L"FileReader::ReduceMemory() - Error, this class has not yet been initialized and "
                L"therefore cannot modify record storage.  FilePath: " + mFilePath);
  }
  const int entryBytes = mRecordSize * mRecordsPerSector;
  std::size_t entries = mCacheEntries.size();
  std::size_t rounds = entries < 11 ? 1 : entries / 10;
  for (std::size_t round = 0; round < rounds; ++round) {
    if (mCacheEntries.size() < 2) break;
    int32_t removed;
    if (mLoadedSectorCount <= 0) {
      removed = static_cast<int32_t>(mCacheEntries.size()) - 1;
    } else {
      int ignored = 0;
      int evicted = -1;
      if (ClearOldestSector(ignored, evicted) != 0) {
        return Fail(L"FileReader::ReduceMemory() - Error, FileReader::ClearOldestSector() failed.");
      }
      SectorDescriptor& old = mSectors[static_cast<std::size_t>(evicted)];
      removed = old.cacheIndex;
      old.cacheIndex = -1;
      mEntriesInUse -= 1;
    }
    // Drop the entry; later entries move down by one, and so do the indices that name them.
    mFreeEntries.erase(std::remove(mFreeEntries.begin(), mFreeEntries.end(), removed), mFreeEntries.end());
    mCacheEntries.erase(mCacheEntries.begin() + removed);
    for (int32_t& free : mFreeEntries) {
      if (free > removed) free -= 1;
    }
    for (SectorDescriptor& sector : mSectors) {
      if (sector.cacheIndex > removed) sector.cacheIndex -= 1;
    }
    bytesFreed += entryBytes;
  }
  mMaxBytes -= static_cast<uint32_t>(bytesFreed);
  return 0;
}

int FileReader::ShutDown(int& bytesFreed) {
  std::lock_guard lock(mLock);
  bytesFreed = static_cast<int>(mMaxBytes);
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

int FileReader::GetDataFromIndex(int recordIndex, void*& data, int& numRecords, int& bytesNewlyCached) {
  std::lock_guard lock(mLock);
  bytesNewlyCached = 0;
  if (!mInitialised) [[unlikely]] {
    // Shut-down first: a shut-down reader's file is closed, so initialising would fail.
    if (mShutDown) {
      return Fail(L"FileReader::GetDataFromIndex() - Error, file reader object has been shut down and "
                  L"therefore cannot access any records.  FilePath: " + mFilePath);
    }
    if (InitFileReader() != 0) {
      return Fail(L"FileReader::GetDataFromIndex() - Error, this class has not yet been initialized and "
                  L"therefore cannot access any records.  FilePath: " + mFilePath);
    }
  }
  if (recordIndex < 0 || recordIndex >= mRecordCount) [[unlikely]] {
    return Fail(L"FileReader::GetDataFromIndex() - Error, invalid value for record index.  Record Index: " +
                FormatInt(recordIndex) + L", File Record Count: " + FormatInt(mRecordCount) +
                L", FilePath: " + mFilePath);
  }
  int sectorIndex = recordIndex / mRecordsPerSector;
  if (sectorIndex >= mSectorCount) [[unlikely]] {
    return Fail(L"FileReader::GetDataFromIndex() - Error, sector index is invalid.  Sector Index: " +
                FormatInt(sectorIndex) + L",  Num Sectors: " + FormatInt(mSectorCount) +
                L", Record Index: " + FormatInt(recordIndex) + L", FilePath: " + mFilePath);
  }
  SectorDescriptor* sector = &mSectors[static_cast<std::size_t>(sectorIndex)];
  if (sector->buffer == nullptr) {
    int rc = ReadInSector(sectorIndex, bytesNewlyCached);
    if (rc != 0) return rc;
  }
  data = sector->buffer + static_cast<std::size_t>(mRecordSize) * static_cast<std::size_t>(recordIndex - sector->firstRecord);
  sector->accessStamp = Now();
  numRecords = sector->lastRecord - recordIndex + 1;
  return 0;
}

int FileReader::GetDataFromTimestamp(uint64_t timestamp, int searchFlag, void*& data, int& recordIndex,
                                     int& numRecords, int& bytesNewlyCached) {
  // Held across the search and the fetch, so that nothing evicts the sector in between.
  std::lock_guard lock(mLock);
  bytesNewlyCached = 0;
  if (mShutDown) {
    return Fail(L"FileReader::GetDataFromTimestamp() - Error, file reader object has been shut down and "
                L"therefore cannot access any records.  FilePath: " + mFilePath);
  }
  if (InitFileReader() != 0) {
    return Fail(L"FileReader::GetDataFromTimestamp() - Error, this class has not yet been initialized and "
                L"therefore cannot access any records.  FilePath: " + mFilePath);
  }
  int rc;
  switch (searchFlag) {
    case -1:
      rc = GetRecIndexBeforeTS(timestamp, recordIndex, bytesNewlyCached);
      break;
    case 0:
      rc = GetRecIndexWithTS(timestamp, recordIndex, bytesNewlyCached);
      break;
    case 1:
      rc = GetRecIndexAfterTS(timestamp, recordIndex, bytesNewlyCached);
      break;
    default:
      return Fail(L"FileReader::GetDataFromTimestamp() - Error, Invalid search flags parameter: " +
                  FormatInt(searchFlag));
  }
  if (rc != 0) return rc;
  int dropped = 0;
  return GetDataFromIndex(recordIndex, data, numRecords, dropped);
}

// ---------------------------------------------------------------------------------------
// Timestamp searches

int FileReader::PrepareSearch(const wchar_t* operation) {
  if (mShutDown) {
    return Fail(std::wstring(L"FileReader::") + operation +
                L"() - Error, file reader object has been shut down and therefore cannot access any "
                L"records.  FilePath: " + mFilePath);
  }
  if (InitFileReader() != 0) {
    return Fail(std::wstring(L"FileReader::") + operation +
                L"() - Error, this class has not yet been initialized and therefore cannot access any "
                L"records.  FilePath: " + mFilePath);
  }
  if (mSectorCount == 0) {
    return Fail(std::wstring(L"FileReader::") + operation +
                L"() - Error, file reader object contains an empty file with 0 records and 0 sectors.  "
                L"FilePath: " + mFilePath);
  }
  return 0;
}

int FileReader::GetRecIndexAfterTS(uint64_t timestamp, int& recordIndex, int& bytesNewlyCached) {
  std::lock_guard lock(mLock);
  bytesNewlyCached = 0;
  if (PrepareSearch(L"GetRecIndexAfterTS") != 0) return -1;
  if (timestamp > mSectors.back().lastTS) {
    return Fail(L"FileReader::GetRecIndexAfterTS() - Error, timestamps was out of the file range.  "
                L"timestamp: " + FormatUInt(timestamp) + L".  FilePath: " + mFilePath);
  }
  int sectorIndex = -1;
  if (GetSectorAfterTS(timestamp, sectorIndex) != 0) return -1;
  return GetRecordAfterTS(recordIndex, sectorIndex, timestamp, bytesNewlyCached);
}

int FileReader::GetRecIndexBeforeTS(uint64_t timestamp, int& recordIndex, int& bytesNewlyCached) {
  std::lock_guard lock(mLock);
  bytesNewlyCached = 0;
  if (PrepareSearch(L"GetRecIndexBeforeTS") != 0) return -1;
  if (timestamp < mSectors.front().firstTS) {
    return Fail(L"FileReader::GetRecIndexBeforeTS() - Error, timestamps was out of the file range.  "
                L"timestamp: " + FormatUInt(timestamp) + L".  FilePath: " + mFilePath);
  }
  int sectorIndex = -1;
  if (GetSectorBeforeTS(timestamp, sectorIndex) != 0) return -1;
  return GetRecordBeforeTS(recordIndex, sectorIndex, timestamp, bytesNewlyCached);
}

int FileReader::GetRecIndexWithTS(uint64_t timestamp, int& recordIndex, int& bytesNewlyCached) {
  std::lock_guard lock(mLock);
  bytesNewlyCached = 0;
  if (PrepareSearch(L"GetRecIndexWithTS") != 0) return -1;
  if (timestamp < mSectors.front().firstTS || timestamp > mSectors.back().lastTS) {
    return Fail(L"FileReader::GetRecIndexWithTS() - Error, timestamps was out of the file range.  "
                L"timestamp: " + FormatUInt(timestamp) + L", FilePath: " + mFilePath);
  }
  int sectorIndex = -1;
  if (GetSectorWithTS(timestamp, sectorIndex) != 0) return -1;
  return GetRecordWithTS(recordIndex, sectorIndex, timestamp, bytesNewlyCached);
}

// Sector searches: the first (after) or last (before) qualifying sector in index order. Where
// the bounds never decrease the qualifying sectors form a suffix or prefix, so bisection finds
// the same sector as the scan.

int FileReader::GetSectorAfterTS(uint64_t t, int& sectorIndex) {
  std::lock_guard lock(mLock);
  const int count = mSectorCount;
  int found = count;
  if (mSectorLastsAscending) {
    found = PartitionPoint(0, count, [&](int s) { return mSectors[static_cast<std::size_t>(s)].lastTS <= t; });
  } else {
    for (int s = 0; s < count; ++s) {
      if (mSectors[static_cast<std::size_t>(s)].lastTS > t) {
        found = s;
        break;
      }
    }
  }
  if (found >= count) {
    return Fail(L"FileReader::GetSectorAfterTS() - Error, Unable to locate sector index for timestamp " +
                FormatUInt(t) + L".  FilePath: " + mFilePath);
  }
  sectorIndex = found;
  return 0;
}

int FileReader::GetSectorBeforeTS(uint64_t t, int& sectorIndex) {
  std::lock_guard lock(mLock);
  const int count = mSectorCount;
  int found = -1;
  if (mSectorFirstsAscending) {
    found = PartitionPoint(0, count, [&](int s) { return mSectors[static_cast<std::size_t>(s)].firstTS < t; }) - 1;
  } else {
    for (int s = count - 1; s >= 0; --s) {
      if (mSectors[static_cast<std::size_t>(s)].firstTS < t) {
        found = s;
        break;
      }
    }
  }
  if (found < 0) {
    return Fail(L"FileReader::GetSectorBeforeTS() - Error, Unable to locate sector index for timestamp " +
                FormatUInt(t) + L".  FilePath: " + mFilePath);
  }
  sectorIndex = found;
  return 0;
}

int FileReader::GetSectorWithTS(uint64_t t, int& sectorIndex) {
  std::lock_guard lock(mLock);
  const int count = mSectorCount;
  int found = -1;
  if (mSectorFirstsAscending && mSectorLastsAscending) {
    // The scan gives up at the first sector starting after t; with ascending starts that is
    // past every candidate, so the answer is the first sector ending at or after t, if it
    // starts at or before t.
    int s = PartitionPoint(0, count, [&](int i) { return mSectors[static_cast<std::size_t>(i)].lastTS < t; });
    if (s < count && mSectors[static_cast<std::size_t>(s)].firstTS <= t) found = s;
  } else {
    for (int s = 0; s < count; ++s) {
      const SectorDescriptor& sector = mSectors[static_cast<std::size_t>(s)];
      if (sector.firstTS > t) break;
      if (t <= sector.lastTS) {
        found = s;
        break;
      }
    }
  }
  if (found < 0) {
    return Fail(L"FileReader::GetSectorWithTS() - Error, Unable to locate sector index for timestamp " +
                FormatUInt(t) + L".  FilePath: " + mFilePath);
  }
  sectorIndex = found;
  return 0;
}

int FileReader::GetSpikeExtentFor(const wchar_t* operation, SpikeExtent& extent) {
  extent = SpikeExtent{};
  if (!IsSpikeFile()) return 0;
  if (mSpikeExtentKnown) {
    extent = mSpikeExtent;
    return 0;
  }
  int alignment = 0;
  if (GetAlignmentPoint(alignment) != 0) {
    return Fail(std::wstring(L"FileReader::") + operation +
                L"() - Error, -AlignmentPt found in header contained an invalid value (" +
                FormatInt(alignment) + L").  FilePath: " + mFilePath);
  }
  double frequency = 0;
  if (GetSamplingFrequency(frequency) != 0) {
    return Fail(std::wstring(L"FileReader::") + operation +
                L"() - Error, -SamplingFrequency found in header contained an invalid value (" +
                Text::FormatDouble(frequency) + L").  FilePath: " + mFilePath);
  }
  extent = GetSpikeExtent(alignment, frequency);
  // The header does not change while the reader lives: later searches reuse the values
  // (also for an alignment point of 0, which GetAlignmentPoint looks up every time).
  mSpikeExtent = extent;
  mSpikeExtentKnown = true;
  return 0;
}

uint64_t FileReader::RecordTime(const uint8_t* record) const {
  return LoadU64(record + mTimestampOffset);
}

uint64_t FileReader::AfterKey(const uint8_t* record, const SpikeExtent& e) const {
  uint64_t ts = RecordTime(record);
  return IsSpikeFile() ? SpikeFirstSampleTime(ts, e) : ts;
}

uint64_t FileReader::BeforeKey(const uint8_t* record, const SpikeExtent& e) const {
  uint64_t ts = RecordTime(record);
  return IsSpikeFile() ? SpikeLastSampleTime(ts, e) : ts;
}

uint64_t FileReader::WithEnd(const uint8_t* record, const SpikeExtent& e) const {
  switch (mType) {
    case CSC:
      return SaturatingAdd(RecordTime(record), CscWithRangeOffset(LoadU32(record + kCscFrequencyOffset),
                                                                  LoadU32(record + kCscValidSamplesOffset)));
    case DataProcessingErrors:
      return LoadU64(record + kDpeEndOffset);
    default:
      return SaturatingAdd(AfterKey(record, e), SpanAsU64(mRecordTimeSpan));
  }
}

uint8_t FileReader::SectorRecordOrder(SectorDescriptor& sector, const SpikeExtent& e) {
  if ((sector.recordOrder & kOrderKnown) != 0) return sector.recordOrder;
  const int count = sector.lastRecord - sector.firstRecord + 1;
  const std::size_t stride = static_cast<std::size_t>(mRecordSize);
  const uint8_t* p = sector.buffer;
  bool startsAscending = true;
  uint64_t previous = RecordTime(p);
  for (int i = 1; i < count && startsAscending; ++i) {
    uint64_t ts = RecordTime(p + stride * static_cast<std::size_t>(i));
    if (ts < previous) startsAscending = false;
    previous = ts;
  }
  // The range ends are a non-decreasing function of the time except where a record's own
  // fields set its end (CSC sample counts, data-processing-error end stamps).
  bool endsAscending = startsAscending;
  if (mType == CSC || mType == DataProcessingErrors) {
    endsAscending = true;
    uint64_t previousEnd = WithEnd(p, e);
    for (int i = 1; i < count && endsAscending; ++i) {
      uint64_t end = WithEnd(p + stride * static_cast<std::size_t>(i), e);
      if (end < previousEnd) endsAscending = false;
      previousEnd = end;
    }
  }
  sector.recordOrder = static_cast<uint8_t>(kOrderKnown | (startsAscending ? kStartsAscending : 0) |
                                            (endsAscending ? kEndsAscending : 0));
  return sector.recordOrder;
}

int FileReader::PrepareRecordSearch(const wchar_t* operation, const wchar_t* pathSeparator, int sectorIndex,
                                    int& bytesNewlyCached, SpikeExtent& extent) {
  if (sectorIndex < 0 || sectorIndex >= mSectorCount) {
    return Fail(std::wstring(L"FileReader::") + operation +
                L"() - Error, sector index was out of the range.  sectorIndex: " + FormatInt(sectorIndex) +
                pathSeparator + mFilePath);
  }
  if (mSectors[static_cast<std::size_t>(sectorIndex)].buffer == nullptr) {
    int rc = ReadInSector(sectorIndex, bytesNewlyCached);
    if (rc != 0) return rc;
  }
  return GetSpikeExtentFor(operation, extent);
}

int FileReader::GetRecordAfterTS(int& recordIndex, int sectorIndex, uint64_t t, int& bytesNewlyCached) {
  std::lock_guard lock(mLock);
  recordIndex = -1;
  SpikeExtent e;
  if (PrepareRecordSearch(L"GetRecordAfterTS", L".  FilePath: ", sectorIndex, bytesNewlyCached, e) != 0) {
    return -1;
  }
  const std::size_t stride = static_cast<std::size_t>(mRecordSize);
  // When the chosen sector holds no record after t (t inside its last record), the answer
  // is the first qualifying record of the sectors that follow.
  for (int s = sectorIndex; s < mSectorCount; ++s) {
    SectorDescriptor& sector = mSectors[static_cast<std::size_t>(s)];
    if (sector.buffer == nullptr) {
      int rc = ReadInSector(s, bytesNewlyCached);
      if (rc != 0) return rc;
    }
    const uint8_t* base = sector.buffer;
    const int count = sector.lastRecord - sector.firstRecord + 1;
    auto key = [&](int i) { return AfterKey(base + stride * static_cast<std::size_t>(i), e); };
    int found = count;
    if ((SectorRecordOrder(sector, e) & kStartsAscending) != 0) {
      found = PartitionPoint(0, count, [&](int i) { return key(i) <= t; });
    } else {
      for (int i = 0; i < count; ++i) {
        if (key(i) > t) {
          found = i;
          break;
        }
      }
    }
    if (found < count) {
      sector.accessStamp = Now();
      recordIndex = sector.firstRecord + found;
      return 0;
    }
  }
  return Fail(L"FileReader::GetRecordAfterTS() - Error, Unable to locate record in sector: " +
              FormatInt(sectorIndex) + L" with timestamp " + FormatUInt(t) + L".  FilePath: " + mFilePath);
}

int FileReader::GetRecordBeforeTS(int& recordIndex, int sectorIndex, uint64_t t, int& bytesNewlyCached) {
  std::lock_guard lock(mLock);
  recordIndex = -1;
  SpikeExtent e;
  if (PrepareRecordSearch(L"GetRecordBeforeTS", L".  FilePath: ", sectorIndex, bytesNewlyCached, e) != 0) {
    return -1;
  }
  const std::size_t stride = static_cast<std::size_t>(mRecordSize);
  // When the chosen sector holds no record before t (a spike whose samples reach past t
  // opens it), the answer is the last qualifying record of the sectors before it.
  for (int s = sectorIndex; s >= 0; --s) {
    SectorDescriptor& sector = mSectors[static_cast<std::size_t>(s)];
    if (sector.buffer == nullptr) {
      int rc = ReadInSector(s, bytesNewlyCached);
      if (rc != 0) return rc;
    }
    const uint8_t* base = sector.buffer;
    const int count = sector.lastRecord - sector.firstRecord + 1;
    auto key = [&](int i) { return BeforeKey(base + stride * static_cast<std::size_t>(i), e); };
    int found = -1;
    if ((SectorRecordOrder(sector, e) & kStartsAscending) != 0) {
      found = PartitionPoint(0, count, [&](int i) { return key(i) < t; }) - 1;
    } else {
      for (int i = count - 1; i >= 0; --i) {
        if (key(i) < t) {
          found = i;
          break;
        }
      }
    }
    if (found >= 0) {
      sector.accessStamp = Now();
      recordIndex = sector.firstRecord + found;
      return 0;
    }
  }
  return Fail(L"FileReader::GetRecordBeforeTS() - Error, Unable to locate record in sector: " +
              FormatInt(sectorIndex) + L" with timestamp " + FormatUInt(t) + L".  FilePath: " + mFilePath);
}

int FileReader::GetRecordWithTS(int& recordIndex, int sectorIndex, uint64_t t, int& bytesNewlyCached) {
  std::lock_guard lock(mLock);
  recordIndex = -1;
  SpikeExtent e;
  if (PrepareRecordSearch(L"GetRecordWithTS", L", FilePath: ", sectorIndex, bytesNewlyCached, e) != 0) {
    return -1;
  }
  SectorDescriptor& sector = mSectors[static_cast<std::size_t>(sectorIndex)];
  const std::size_t stride = static_cast<std::size_t>(mRecordSize);
  const uint8_t* base = sector.buffer;
  const int count = sector.lastRecord - sector.firstRecord + 1;
  auto start = [&](int i) { return AfterKey(base + stride * static_cast<std::size_t>(i), e); };
  auto end = [&](int i) { return WithEnd(base + stride * static_cast<std::size_t>(i), e); };
  int found = -1;
  uint8_t order = SectorRecordOrder(sector, e);
  if ((order & kStartsAscending) != 0) {
    // The scan stops at the first record starting after t; before it, the first record
    // whose range reaches t.
    int limit = PartitionPoint(0, count, [&](int i) { return start(i) <= t; });
    if ((order & kEndsAscending) != 0) {
      int i = PartitionPoint(0, limit, [&](int k) { return end(k) < t; });
      if (i < limit) found = i;
    } else {
      for (int i = 0; i < limit; ++i) {
        if (t <= end(i)) {
          found = i;
          break;
        }
      }
    }
  } else {
    for (int i = 0; i < count; ++i) {
      if (t < start(i)) break;
      if (t <= end(i)) {
        found = i;
        break;
      }
    }
  }
  if (found < 0) {
    return Fail(L"FileReader::GetRecordWithTS() - Error, Unable to locate record in sector: " +
                FormatInt(sectorIndex) + L" with timestamp " + FormatUInt(t) + L".  FilePath: " + mFilePath);
  }
  sector.accessStamp = Now();
  recordIndex = sector.firstRecord + found;
  return 0;
}

// ---------------------------------------------------------------------------------------
// First and last timestamps

int FileReader::GetFirstTS(uint64_t& timestamp) {
  std::lock_guard lock(mLock);
  if (mShutDown) {
    return Fail(L"FileReader::GetFirstTS() - Error, file reader object has been shut down and therefore "
                L"cannot access any timestamps.  FilePath: " + mFilePath);
  }
  if (mFirstTSKnown) {
    timestamp = mFirstTSCache;
    return 0;
  }
  if (!mFile.IsOpen()) {
    return Fail(L"FileReader::GetFirstTS() - Error, file reader handle is not open.  FilePath: " + mFilePath);
  }
  if (InitFileHeader() != 0) {
    return Fail(L"FileReader::GetFirstTS() - Error, file header could not initialize and therefore cannot "
                L"read the file.  FilePath: " + mFilePath);
  }
  if (mRecordCount <= 0) {
    return Fail(L"FileReader::GetFirstTS() - Error, File does not contain any records and therefore cannot "
                L"return the first timestamp.  FilePath: " + mFilePath);
  }
  int error = 0;
  uint8_t field[8];
  int64_t got = mFile.ReadAt(RecordOffset(0) + static_cast<uint64_t>(mTimestampOffset), field, 8, error);
  if (got != 8) {
    return Fail(L"FileReader::GetFirstTS() - Error reading from file, could not read the first record.  "
                L"Microsoft Error Code: " +
                (got < 0 ? ReadOnlyFile::ErrorText(error) : std::wstring(L"end of file reached")) +
                L".  FilePath: " + mFilePath);
  }
  uint64_t ts = LoadU64(field);
  if (IsSpikeFile()) {
    SpikeExtent e;
    if (GetSpikeExtentFor(L"GetFirstTS", e) != 0) return -1;
    ts = SpikeFirstSampleTime(ts, e);  // saturates at 0 for a spike within the lead of time 0
  }
  mFirstTSCache = ts;
  mFirstTSKnown = true;
  timestamp = ts;
  return 0;
}

int FileReader::GetLastTS(uint64_t& timestamp) {
  std::lock_guard lock(mLock);
  if (mShutDown) {
    return Fail(L"FileReader::GetLastTS() - Error, file reader object has been shut down and therefore "
                L"cannot access any timestamps.  FilePath: " + mFilePath);
  }
  if (mLastTSKnown) {
    timestamp = mLastTSCache;
    return 0;
  }
  if (InitFileHeader() != 0) {
    return Fail(L"FileReader::GetLastTS() - Error, file header could not initialize and therefore cannot "
                L"read the file.  FilePath: " + mFilePath);
  }
  if (mRecordCount <= 0) {
    return Fail(L"FileReader::GetLastTS() - Error, File does not contain any records and therefore cannot "
                L"return the last timestamp.  FilePath: " + mFilePath);
  }
  // The last whole record, wherever the file ends: a trailing partial record is not counted.
  std::vector<uint8_t> record(static_cast<std::size_t>(mRecordSize));
  int error = 0;
  int64_t got = mFile.ReadAt(RecordOffset(mRecordCount - 1), record.data(), record.size(), error);
  if (got != static_cast<int64_t>(record.size())) {
    return Fail(L"FileReader::GetLastTS() - Error reading from file, could not read the last record.  "
                L"Microsoft Error Code: " +
                (got < 0 ? ReadOnlyFile::ErrorText(error) : std::wstring(L"end of file reached")) +
                L".  FilePath: " + mFilePath);
  }
  const uint8_t* p = record.data();
  uint64_t ts = LoadU64(p + mTimestampOffset);
  switch (mType) {
    case SingleElectrode:
    case Stereotrode:
    case Tetrode: {
      SpikeExtent e;
      if (GetSpikeExtentFor(L"GetLastTS", e) != 0) return -1;
      ts = SpikeLastSampleTime(ts, e);
      break;
    }
    case CSC: {
      uint32_t f = LoadU32(p + kCscFrequencyOffset);
      if (f == 0) {
        return Fail(L"FileReader::GetLastTS() - Error, the last record's sampling frequency is 0, so the "
                    L"time of its last sample is unknown.  FilePath: " + mFilePath);
      }
      ts = SaturatingAdd(ts, GetCscLastSampleOffset(f, LoadU32(p + kCscValidSamplesOffset)));
      break;
    }
    case DataProcessingErrors:
      ts = LoadU64(p + kDpeEndOffset);
      break;
    default:
      break;
  }
  mLastTSCache = ts;
  mLastTSKnown = true;
  timestamp = ts;
  return 0;
}

// ---------------------------------------------------------------------------------------
// Header values

int FileReader::GetHeaderMetaData(const std::wstring& key, std::vector<std::vector<std::wstring>>& values) {
  std::lock_guard lock(mLock);
  values.clear();
  if (mShutDown) {
    return Fail(L"FileReader::GetHeaderMetaData() - Error, file reader object has been shut down and "
                L"therefore cannot access any timestamps.  FilePath: " + mFilePath);
  }
  if (InitFileHeader() != 0) {
    return Fail(L"FileReader::GetHeaderMetaData() - Error, this class has not yet been initialized and "
                L"therefore cannot access any timestamps.  FilePath: " + mFilePath);
  }
  if (key.empty() || key[0] != L'-') {
    return Fail(L"FileReader::GetHeaderMetaData() - Error getting header meta data, metaString is invalid, "
                L"the first character of the string must be a '-'. metaString: " + key);
  }
  try {
    FileHeaderProcessor processor;
    processor.GetHeaderValues(mHeaderText, key, values);
  } catch (const std::exception& e) {
    values.clear();
    return Fail(L"FileReader::GetHeaderMetaData() - Error reading the header: " + Text::Utf8ToWide(e.what()) +
                L"  FilePath: " + mFilePath);
  }
  if (values.empty()) {
    return Fail(L"FileReader::GetHeaderMetaData() - Error, metaString (" + key + L") not found in header.");
  }
  return 0;
}

int FileReader::GetAlignmentPoint(int& alignmentPoint) {
  std::lock_guard lock(mLock);
  if (mCachedAlignmentPoint > 0) {
    alignmentPoint = mCachedAlignmentPoint;
    return 0;
  }
  alignmentPoint = mDefaultAlignmentPoint;
  if (InitFileHeader() != 0) return -1;
  std::wstring text;
  bool found = false;
  try {
    found = FileHeaderProcessor().GetSingleValue(mHeaderText, L"-AlignmentPt", text);
  } catch (const std::exception&) {
    return -1;  // the header cannot be read: no value
  }
  if (found) {
    // As the standard text-to-int conversion: leading number, no digits is no value.
    std::optional<int64_t> v = Text::ParseLeadingInt(text);
    alignmentPoint = (v && *v >= INT32_MIN && *v <= INT32_MAX) ? static_cast<int>(*v) : -1;
  }
  if (alignmentPoint < 0 || alignmentPoint > 31) return -1;
  mCachedAlignmentPoint = alignmentPoint;
  return 0;
}

int FileReader::GetSamplingFrequency(double& frequency) {
  std::lock_guard lock(mLock);
  if (mCachedSamplingFrequency > 0) {
    frequency = mCachedSamplingFrequency;
    return 0;
  }
  frequency = mDefaultSamplingFrequency;
  if (InitFileHeader() != 0) return -1;
  std::wstring text;
  bool found = false;
  try {
    found = FileHeaderProcessor().GetSingleValue(mHeaderText, L"-SamplingFrequency", text);
  } catch (const std::exception&) {
    return -1;
  }
  if (found) {
    std::optional<double> v = Text::ParseLeadingDouble(text);
    frequency = v ? *v : -1.0;
  }
  // Not above 0 (NaN included) is no frequency: nothing ever divides by it.
  if (!(frequency > 0.0)) return -1;
  mCachedSamplingFrequency = frequency;
  return 0;
}

}  // namespace Korvantis
