/*
 * Implements the sector cache. Create derives the record, sector and buffer geometry from the file
 * length and limit, and points each buffer into one reserved slab. GetRecord maps an index to its
 * sector, loads the sector through ReadInSector when it is absent, and returns a pointer and
 * length into its buffer. ReadInSector gets a buffer from GetAvailableCacheEntry, which evicts
 * through ClearOldestSector when every buffer is owned. Sector::buffer and Buffer::owner point at
 * each other, and Unload clears both links and the loaded count together.
 */
#include "persyst/PersystDatSectorCache.h"

#include <algorithm>
#include <limits>
#include <new>

#include "readers/ReadOnlyFile.h"
#include "text/KorText.h"

namespace Korvantis {

namespace {

using Text::FormatInt;

}  // namespace

int PersystDatSectorCache::Fail(std::wstring text) {
  mLastError = std::move(text);
  return -1;
}

bool PersystDatSectorCache::IsLoaded(int sector) const {
  return sector >= 0 && sector < SectorCount() && mSectors[sector].buffer >= 0;
}

int PersystDatSectorCache::Create(uint64_t fileLength, uint32_t maxBytes, ReadFunction read,
                                  std::wstring path, const MillisecondClock* clock) {
  if (mCreated) {
    return Fail(
        L"PersystDatFileReader::CreateRecordStorage() - Error creating record storage, "
        L"Sector list has already been allocated");
  }
  mPath = std::move(path);
  mRead = std::move(read);
  mClock = clock != nullptr ? clock : &SystemMillisecondClock();
  mFileLength = fileLength;
  mMaxBytes = static_cast<uint32_t>(std::min<uint64_t>(maxBytes, fileLength));
  // An empty file gets no sectors or buffers, and GetRecord rejects every index because
  // mRecordCount is 0.
  if (fileLength == 0) {
    mRecordBytes = 0;
    mRecordCount = 0;
    mRecordsPerSector = 0;
    mCreated = true;
    return 0;
  }
  // Example: L = 2,500 gives 1000-byte records and 3 records (the last one 500 bytes), R = 3, and
  // one 3000-byte sector clipped to end at 2500. Example: L = 5,000,000 gives 5000 records, R =
  // 1000, and 5 sectors of 1,000,000 bytes.
  mRecordBytes = static_cast<uint32_t>(std::min<uint64_t>(kMaxRecordBytes, fileLength));
  const uint64_t records = (fileLength + mRecordBytes - 1) / mRecordBytes;
  // Record indices and counts are int, so a larger count could not be addressed.
  if (records > static_cast<uint64_t>(std::numeric_limits<int>::max())) {
    return Fail(
        L"PersystDatFileReader::CreateRecordStorage() - Error: the file holds more "
        L"records than a record index can count. FilePath: " +
        mPath);
  }
  mRecordCount = static_cast<int>(records);
  mRecordsPerSector = std::min(kMaxRecordsPerSector, mRecordCount);
  const int sectorCount = (mRecordCount + mRecordsPerSector - 1) / mRecordsPerSector;
  const uint64_t sectorBytes = SectorBytes();
  // There is at least one buffer even when the limit is below one sector. Example: with L = 2,500
  // the limit is 2500 and a sector is 3000 bytes, so 2500 / 3000 = 0 becomes 1. With L = 5,000,000
  // and the 5 MiB limit clipped to 5,000,000, there are 5 buffers.
  const uint64_t bufferCount = std::max<uint64_t>(1, mMaxBytes / sectorBytes);
  try {
    mSectors.resize(static_cast<std::size_t>(sectorCount));
    for (int s = 0; s < sectorCount; ++s) {
      mSectors[s].firstByte = static_cast<uint64_t>(s) * sectorBytes;
      mSectors[s].endByte = std::min(mSectors[s].firstByte + sectorBytes, fileLength);
    }
    // The buffers' memory is mapped, not touched: a reader that reads a few sectors costs a
    // few sectors' memory.
    mBuffers.resize(static_cast<std::size_t>(bufferCount));
    // A failed reservation is turned into bad_alloc so that one handler undoes whatever the
    // vectors already took.
    if (!mSlab.Reserve(static_cast<std::size_t>(bufferCount * sectorBytes))) throw std::bad_alloc();
    for (std::size_t b = 0; b < mBuffers.size(); ++b) {
      mBuffers[b].bytes = mSlab.Data() + b * static_cast<std::size_t>(sectorBytes);
    }
  } catch (const std::bad_alloc&) {
    // Release leaves mCreated false, so Create can be called again.
    Release();
    return Fail(
        L"PersystDatFileReader::CreateRecordStorage() - Error allocating memory, a null "
        L"pointer was returned. Unable to create sector list");
  }
  mCreated = true;
  return 0;
}

void PersystDatSectorCache::Release() {
  mSectors = {};
  std::vector<Buffer>().swap(mBuffers);
  mSlab.Release();
  mLoadedSectorCount = 0;
  mCreated = false;
}

void PersystDatSectorCache::Unload(int sector) {
  Sector& s = mSectors[sector];
  // Returning early on an unloaded sector lets failure paths call this without checking first.
  if (s.buffer < 0) return;
  mBuffers[s.buffer].owner = -1;
  s.buffer = -1;
  --mLoadedSectorCount;
}

int PersystDatSectorCache::GetRecord(int index, KorDataTypes::PersystDatRec& descriptor,
                                     int& numRecords) {
  if (index < 0 || index >= mRecordCount) {
    return Fail(
        L"PersystDatFileReader::GetDataFromIndex() - Error, invalid value for record "
        L"index.  Record Index: " +
        FormatInt(index) + L", File Record Count: " + FormatInt(mRecordCount) + L", FilePath: " +
        mPath);
  }
  const int sector = index / mRecordsPerSector;
  if (sector >= SectorCount()) {
    return Fail(
        L"PersystDatFileReader::GetDataFromIndex() - Error, sector index is invalid.  "
        L"Sector Index: " +
        FormatInt(sector) + L",  Num Sectors: " + FormatInt(SectorCount()) + L", Record Index: " +
        FormatInt(index));
  }
  // When ReadInSector fails it has already set the error text.
  if (!IsLoaded(sector) && ReadInSector(sector) != 0) return -1;
  Sector& s = mSectors[sector];
  // Example: a 4,999,500-byte file with R = 1000, and index 4998. The sector is 4, spanning
  // 4,000,000 to 4,999,500. The offset is 998,000 and left is 1,500, so NumBytes is 1000 and
  // numRecords is 2. For index 4999, left is 500, so both NumBytes and numRecords shrink, to 500
  // and 1.
  const uint64_t offset = static_cast<uint64_t>(index - sector * mRecordsPerSector) * mRecordBytes;
  const uint64_t left = s.endByte - s.firstByte - offset;
  descriptor.Data = mBuffers[s.buffer].bytes + offset;
  descriptor.NumBytes = static_cast<uint32_t>(std::min<uint64_t>(mRecordBytes, left));
  numRecords = static_cast<int>((left + mRecordBytes - 1) / mRecordBytes);
  // The stamp is set on every access, not only on load, so eviction follows the least recent
  // access.
  s.accessStamp = mClock->NowMilliseconds();
  return 0;
}

int PersystDatSectorCache::ClearOldestSector(int& sectorIndex) {
  sectorIndex = -1;
  if (mLoadedSectorCount == 0) {
    return Fail(
        L"PersystDatFileReader::ClearOldestSector() - Error, there are not any sectors "
        L"available to clear. FilePath: " +
        mPath);
  }
  int oldest = -1;
  // Only loaded sectors own a buffer, so walking the buffers visits at most BufferCount sectors.
  // Sectors accessed within the same millisecond share a stamp, and the lower sector index wins
  // the tie.
  for (const Buffer& buffer : mBuffers) {
    if (buffer.owner < 0) continue;
    const uint64_t stamp = mSectors[buffer.owner].accessStamp;
    if (oldest < 0 || stamp < mSectors[oldest].accessStamp ||
        (stamp == mSectors[oldest].accessStamp && buffer.owner < oldest)) {
      oldest = buffer.owner;
    }
  }
  if (oldest < 0) {
    return Fail(
        L"PersystDatFileReader::ClearOldestSector() - Fatal Error, a sector was not "
        L"found that could be cleared. FilePath: " +
        mPath);
  }
  Unload(oldest);
  sectorIndex = oldest;
  return 0;
}

int PersystDatSectorCache::GetAvailableCacheEntry(int sector) {
  // The first free buffer: buffers are taken in order, so one used before comes first.
  auto freeBuffer = [this] {
    for (int b = 0; b < BufferCount(); ++b) {
      if (mBuffers[b].owner < 0) return b;
    }
    return -1;
  };
  int chosen = freeBuffer();
  // The evicted sector's buffer is now free, so the second scan finds it.
  if (chosen < 0) {
    int evicted = -1;
    if (ClearOldestSector(evicted) != 0) {
      Fail(
          L"PersystDatFileReader::GetAvailableCacheEntry() - Error, "
          L"PersystDatFileReader::ClearOldestSector() failed.");
      return -1;
    }
    chosen = freeBuffer();
  }
  if (chosen < 0) {
    Fail(L"PersystDatFileReader::GetAvailableCacheEntry() - Error cache memory corrupted");
    return -1;
  }
  Buffer& buffer = mBuffers[chosen];
  if (buffer.bytes == nullptr) {
    Fail(
        L"PersystDatFileReader::ReadInSector() - Error allocating memory, a null pointer was "
        L"returned. Unable to read in new sector. FilePath: " +
        mPath);
    return -1;
  }
  // Both links and the count are set together, in the same way Unload clears them.
  buffer.owner = sector;
  mSectors[sector].buffer = chosen;
  ++mLoadedSectorCount;
  return chosen;
}

int PersystDatSectorCache::ReadInSector(int sector) {
  if (sector < 0 || sector >= SectorCount()) {
    return Fail(
        L"PersystDatFileReader::ReadInSector() - Error, invalid value for sector index.  "
        L"SectorIndex: " +
        FormatInt(sector) + L", NumSectors: " + FormatInt(SectorCount()) + L", FilePath: " + mPath);
  }
  Sector& s = mSectors[sector];
  if (s.buffer < 0 && GetAvailableCacheEntry(sector) < 0) {
    // When GetAvailableCacheEntry failed with its ReadInSector-prefixed null-buffer text, that
    // text is kept. Any other failure text is replaced by this generic message.
    if (mLastError.rfind(L"PersystDatFileReader::ReadInSector()", 0) == 0) return -1;
    return Fail(
        L"PersystDatFileReader::ReadInSector() - Error assigning cache memory for "
        L"requested sector");
  }
  // This is the sector's real byte count, which is smaller for a last sector clipped at the file's
  // end.
  const std::size_t bytes = static_cast<std::size_t>(s.endByte - s.firstByte);
  int error = 0;
  const int64_t got = mRead(s.firstByte, mBuffers[s.buffer].bytes, bytes, error);
  if (got < 0) {
    // Unloading frees the buffer so that no sector claims partly read bytes. A later GetRecord
    // then tries the read again.
    Unload(sector);
    return Fail(
        L"PersystDatFileReader::ReadInSector() - Error reading from file, could not read "
        L"from file.  Microsoft Error Code: " +
        ReadOnlyFile::ErrorText(error) + L".  FilePath: " + mPath);
  }
  // A short read can happen when the file shrank after Create measured its length.
  if (static_cast<std::size_t>(got) != bytes) {
    Unload(sector);
    return Fail(
        L"PersystDatFileReader::ReadInSector() - Error reading from file, buffer read was "
        L"not equal to the size requested.  FilePath: " +
        mPath);
  }
  return 0;
}

}  // namespace Korvantis
