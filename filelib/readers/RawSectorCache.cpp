#include "readers/RawSectorCache.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "readers/SectorEntryChoice.h"
#include "records/FileTypes.h"
#include "records/RawRecord.h"
#include "text/KorText.h"

namespace Korvantis {

namespace {

using KorDataTypes::QRDRec;
using Text::FormatInt;
using Text::FormatUInt;

constexpr uint64_t kQrdRecBytes = sizeof(QRDRec);
// Bytes of a raw record up to and including the low timestamp word.
constexpr std::size_t kRangeProbeBytes = 28;

std::wstring ErrnoText(int error) {
  char buffer[256];
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return Text::Utf8ToWide(text);
}

}  // namespace

int RawSectorCache::Fail(std::wstring text) {
  mLastError = std::move(text);
  return -1;
}

uint64_t RawSectorCache::EntryBytes() const {
  return static_cast<uint64_t>(mEntryRecords) *
         (kQrdRecBytes + 4 * static_cast<uint64_t>(mChannelCount));
}

bool RawSectorCache::IsLoaded(int sector) const {
  return sector >= 0 && sector < SectorCount() && mSectors[sector].cacheIndex >= 0;
}

int RawSectorCache::Create(const Layout& layout, ReadFunction read, std::wstring path) {
  Release();
  mPath = std::move(path);
  mRead = std::move(read);
  mChannelCount = layout.channelCount;
  mRecordCount = layout.recordCount;
  mRecordsPerSector = layout.recordsPerSector;
  mRawRecordBytes = RawRecordBytes(layout.channelCount);
  mMaxBytes = layout.maxBytes;
  const int sectorCount =
      mRecordCount == 0 ? 0 : (mRecordCount - 1) / mRecordsPerSector + 1;
  mEntryRecords = std::min(mRecordsPerSector, mRecordCount);
  try {
    mSectors.resize(static_cast<size_t>(sectorCount));
    for (int s = 0; s < sectorCount; ++s) {
      Sector& sector = mSectors[s];
      sector.firstRecord = s * mRecordsPerSector;
      sector.lastRecord = std::min(sector.firstRecord + mRecordsPerSector, mRecordCount) - 1;
      sector.fileOffset =
          layout.dataOffset + static_cast<uint64_t>(sector.firstRecord) * mRawRecordBytes;
    }
    uint64_t entries = 0;
    if (sectorCount > 0) {
      entries = std::clamp<uint64_t>(mMaxBytes / EntryBytes(), 1, sectorCount);
    }
    // The entries' buffers are allocated when an entry is first used, so that a reader
    // that touches a few sectors costs a few sectors' memory.
    mEntries.resize(static_cast<size_t>(entries));
    mRawWords.resize(static_cast<size_t>(mEntryRecords * (mRawRecordBytes / 4)));
  } catch (const std::bad_alloc&) {
    Release();
    return Fail(
        L"FileReaderQRD::CreateRecordStorage() - Error allocating memory, a null pointer was "
        L"returned. Unable to create sector list");
  }
  return 0;
}

void RawSectorCache::Release() {
  mSectors = {};
  mEntries.clear();
  mEntries.shrink_to_fit();
  mRawWords = {};
  mLoadedSectorCount = 0;
}

const QRDRec& RawSectorCache::RecordInCache(int index) const {
  const Sector& sector = mSectors[index / mRecordsPerSector];
  return mEntries[sector.cacheIndex].records[index - sector.firstRecord];
}

void RawSectorCache::Unload(int sector) {
  Sector& s = mSectors[sector];
  if (s.cacheIndex < 0) return;
  mEntries[s.cacheIndex].owner = -1;
  s.cacheIndex = -1;
  --mLoadedSectorCount;
}

int RawSectorCache::GetRecord(int index, const QRDRec*& record, int& numRecords,
                              const wchar_t* operation) {
  if (index < 0 || index >= mRecordCount) {
    return Fail(std::wstring(operation) +
                L" - Error, invalid value for record index.  Record Index: " + FormatInt(index) +
                L", File Record Count: " + FormatInt(mRecordCount) + L", FilePath: " + mPath);
  }
  const int sector = index / mRecordsPerSector;
  if (!IsLoaded(sector) && ReadInSector(sector) != 0) return -1;
  Sector& s = mSectors[sector];
  s.accessStamp = ++mAccessCounter;
  record = &RecordInCache(index);
  numRecords = s.lastRecord - index + 1;
  return 0;
}

int RawSectorCache::ClearOldestSector(int& bytesFreed, int& sectorIndex) {
  bytesFreed = 0;
  sectorIndex = -1;
  if (mLoadedSectorCount == 0) {
    return Fail(
        L"FileReader::ClearOldestSector() - Error, there are not any sectors available to "
        L"clear. FilePath: " + mPath);
  }
  const int oldest = SectorEntryChoice::OldestOwner(
      mEntries, [this](int s) { return mSectors[s].accessStamp; });
  if (oldest < 0) {
    return Fail(
        L"FileReader::ClearOldestSector() - Fatal Error, a sector was not found that could be "
        L"cleared. FilePath: " + mPath);
  }
  Unload(oldest);
  sectorIndex = oldest;
  return 0;
}

int RawSectorCache::FreeEntry() const {
  // A free entry that has its buffers already, else a free one still without them.
  return SectorEntryChoice::FreeEntry(
      mEntries, [](const Entry& entry) { return entry.records != nullptr; });
}

int RawSectorCache::GetAvailableCacheEntry(int sector) {
  int entry = FreeEntry();
  if (entry < 0) {
    int bytesFreed = 0, evicted = -1;
    if (ClearOldestSector(bytesFreed, evicted) != 0) {
      Fail(L"FileReaderQRD::GetAvailableCacheEntry() - Error, ClearOldestSector() failed.");
      return -1;
    }
    entry = FreeEntry();
  }
  if (entry < 0) {
    Fail(L"FileReaderQRD::GetAvailableCacheEntry() - Error cache memory corrupted");
    return -1;
  }
  Entry& chosen = mEntries[entry];
  if (!chosen.records) {
    chosen.records.reset(new (std::nothrow) QRDRec[static_cast<size_t>(mEntryRecords)]);
    // Samples are written by every load before they are read: no need to clear them.
    chosen.samples.reset(new (std::nothrow)
                             int32_t[static_cast<size_t>(mEntryRecords) * mChannelCount]);
    if (!chosen.records || !chosen.samples) {
      chosen.records.reset();
      chosen.samples.reset();
      Fail(L"FileReaderQRD::ReadInSector() - Error allocating memory, a null pointer was "
           L"returned. Unable to read in new sector. FilePath: " + mPath);
      return -1;
    }
  }
  chosen.owner = sector;
  mSectors[sector].cacheIndex = entry;
  ++mLoadedSectorCount;
  return entry;
}

int RawSectorCache::ReadInSector(int sector) {
  if (sector < 0 || sector >= SectorCount()) {
    return Fail(L"FileReaderQRD::ReadInSector() - Error, invalid value for sector index.  "
                L"SectorIndex: " + FormatInt(sector) + L", NumSectors: " +
                FormatInt(SectorCount()) + L", FilePath: " + mPath);
  }
  Sector& s = mSectors[sector];
  if (s.cacheIndex < 0 && GetAvailableCacheEntry(sector) < 0) {
    if (mLastError.rfind(L"FileReaderQRD::ReadInSector()", 0) == 0) return -1;  // allocation
    return Fail(L"FileReaderQRD::ReadInSector() - Error assigning cache memory for requested sector");
  }
  Entry& entry = mEntries[s.cacheIndex];

  // From here on a failure unloads the sector: its entry returns to the free pool, so the
  // half-converted records in it belong to no sector.
  const int count = s.lastRecord - s.firstRecord + 1;
  const uint64_t words = mRawRecordBytes / 4;
  const std::size_t bytes = static_cast<std::size_t>(count * mRawRecordBytes);
  int error = 0;
  int64_t got = mRead(s.fileOffset, mRawWords.data(), bytes, error);
  if (got < 0) {
    Unload(sector);
    return Fail(L"FileReaderQRD::ReadInSector() - Failure retrieving data from file. File: " +
                mPath + L" Code: " + ErrnoText(error));
  }
  if (static_cast<std::size_t>(got) != bytes) {
    Unload(sector);
    return Fail(L"FileReaderQRD::ReadInSector() - Failure retrieving data from file. File: " +
                mPath);
  }
  const uint32_t* first = mRawWords.data();
  const uint32_t* last = mRawWords.data() + (count - 1) * words;
  if (first[0] != kRawStartWord || last[0] != kRawStartWord) {
    Unload(sector);
    return Fail(L"FileReaderQRD::ReadInSector() - Record buffer not valid. File: " + mPath);
  }
  for (int i = 0; i < count; ++i) {
    const uint32_t* raw = mRawWords.data() + i * words;
    if (RawRecordXor(raw, mChannelCount) != 0) {
      Unload(sector);
      return Fail(L"FileReaderQRD::ReadInSector() - CRC check failed. File: " + mPath);
    }
    DecodeRawRecord(raw, mChannelCount, entry.records[i],
                    entry.samples.get() + static_cast<std::size_t>(i) * mChannelCount);
  }
  s.firstTS = entry.records[0].TimeStamp;
  s.lastTS = entry.records[count - 1].TimeStamp;
  s.rangeKnown = true;
  return 0;
}

int RawSectorCache::ReduceMemory(int& bytesFreed) {
  bytesFreed = 0;
  const int rounds = EntryCount() < 11 ? 1 : EntryCount() / 10;
  uint64_t freed = 0;
  for (int round = 0; round < rounds; ++round) {
    if (EntryCount() < 2) break;
    int drop = -1;
    if (mLoadedSectorCount == 0) {
      drop = EntryCount() - 1;
    } else {
      int cleared = 0, evicted = -1;
      if (ClearOldestSector(cleared, evicted) != 0) {
        bytesFreed = static_cast<int>(freed);
        mMaxBytes -= static_cast<uint32_t>(std::min<uint64_t>(freed, mMaxBytes));
        return Fail(
            L"FileReaderQRD::ReduceMemory() - Error, FileReaderQRD::ClearOldestSector() failed.");
      }
      // The evicted sector's entry is free now; drop a free entry (the last one, so that the
      // entries of loaded sectors keep their places where possible).
      for (int e = EntryCount() - 1; e >= 0; --e) {
        if (mEntries[e].owner < 0) {
          drop = e;
          break;
        }
      }
    }
    mEntries.erase(mEntries.begin() + drop);
    for (Sector& sector : mSectors) {
      if (sector.cacheIndex > drop) --sector.cacheIndex;
    }
    freed += EntryBytes();
  }
  // The bytes counted are the bytes that were allocated; maxBytes never wraps below 0.
  mMaxBytes -= static_cast<uint32_t>(std::min<uint64_t>(freed, mMaxBytes));
  bytesFreed = static_cast<int>(std::min<uint64_t>(freed, std::numeric_limits<int>::max()));
  return 0;
}

int RawSectorCache::GetSectorTSRange(uint64_t& first, uint64_t& last, int sector) {
  if (mRecordCount == 0) {
    return Fail(
        L"FileReaderQRD::GetSectorTSRange() - Error, File does not contain any records and "
        L"therefore cannot return the last timestamp.  FilePath: " + mPath);
  }
  if (sector < 0 || sector >= SectorCount()) {
    return Fail(L"FileReaderQRD::GetSectorTSRange() - Error, invalid value for sector index.  "
                L"SectorIndex: " + FormatInt(sector) + L", NumSectors: " +
                FormatInt(SectorCount()) + L", FilePath: " + mPath);
  }
  Sector& s = mSectors[sector];
  ++mProbeCount;
  uint64_t stamps[2];
  const uint64_t offsets[2] = {
      s.fileOffset,
      s.fileOffset + static_cast<uint64_t>(s.lastRecord - s.firstRecord) * mRawRecordBytes};
  for (int k = 0; k < 2; ++k) {
    uint32_t words[kRangeProbeBytes / 4];
    int error = 0;
    int64_t got = mRead(offsets[k], words, kRangeProbeBytes, error);
    if (got < 0) {
      return Fail(L"FileReader::GetSectorTSRange() - Exception seeking through file.  Microsoft "
                  L"Error Code: " + ErrnoText(error) + L".  FilePath: " + mPath);
    }
    if (static_cast<std::size_t>(got) != kRangeProbeBytes) {
      return Fail(L"FileReaderQRD::GetSectorTSRange() - Failure retrieving data from file. File: " +
                  mPath);
    }
    if (words[0] != kRawStartWord) {
      return Fail(L"FileReaderQRD::GetSectorTSRange() - Record buffer not valid. File: " + mPath);
    }
    stamps[k] = (static_cast<uint64_t>(words[3]) << 32) | words[4];
  }
  first = s.firstTS = stamps[0];
  last = s.lastTS = stamps[1];
  s.rangeKnown = true;
  return 0;
}

int RawSectorCache::FindSectorByTS(uint64_t t, int searchFlag, int& sector) {
  sector = -1;
  for (int s = 0; s < SectorCount(); ++s) {
    const Sector& known = mSectors[s];
    if (known.rangeKnown && known.firstTS <= t && t <= known.lastTS) {
      sector = s;
      return 0;
    }
  }
  const std::wstring notFound =
      L"FileReaderQRD::FindSectorByTS() - Error, Could not find sector containing timestamp: " +
      FormatUInt(t);
  if (SectorCount() == 0) return Fail(notFound);
  int lo = 0, hi = SectorCount() - 1;
  for (;;) {
    const int mid = lo + (hi - lo) / 2;
    uint64_t first = 0, last = 0;
    if (GetSectorTSRange(first, last, mid) != 0) return -1;
    if (first > last) return Fail(notFound);
    if (first <= t && t <= last) {  // the span of a raw record is 0
      sector = mid;
      return 0;
    }
    if (lo == hi) {
      if (searchFlag == 0) return Fail(notFound);
      sector = mid;  // the neighbour search in FindRecordByTS takes over
      return 0;
    }
    if (t > last) {
      lo = (hi - lo >= 2) ? mid : mid + 1;
    } else {
      hi = (mid == hi) ? mid - 1 : mid;
    }
  }
}

int RawSectorCache::FindRecordByTS(uint64_t t, int searchFlag, int sector, int& recordIndex) {
  recordIndex = -1;
  if (searchFlag < -1 || searchFlag > 1) {
    return Fail(L"FileReaderQRD::FindRecordByTS() - Error, Invalid search flags parameter: " +
                FormatInt(searchFlag));
  }
  if (!IsLoaded(sector) && ReadInSector(sector) != 0) return -1;
  const Sector& s = mSectors[sector];
  const QRDRec* records = mEntries[s.cacheIndex].records.get();
  const int count = s.lastRecord - s.firstRecord + 1;
  if (searchFlag == -1) {
    for (int i = count - 1; i >= 0; --i) {
      if (records[i].TimeStamp < t) {
        recordIndex = s.firstRecord + i;
        return 0;
      }
    }
    if (sector > 0) {
      if (!IsLoaded(sector - 1) && ReadInSector(sector - 1) != 0) return -1;
      recordIndex = mSectors[sector - 1].lastRecord;
      return 0;
    }
  } else if (searchFlag == 1) {
    for (int i = 0; i < count; ++i) {
      if (records[i].TimeStamp > t) {
        recordIndex = s.firstRecord + i;
        return 0;
      }
    }
    if (sector + 1 < SectorCount()) {
      if (!IsLoaded(sector + 1) && ReadInSector(sector + 1) != 0) return -1;
      recordIndex = mSectors[sector + 1].firstRecord;
      return 0;
    }
  } else {
    for (int i = 0; i < count; ++i) {
      if (records[i].TimeStamp > t) break;
      if (records[i].TimeStamp == t) {
        recordIndex = s.firstRecord + i;
        return 0;
      }
    }
  }
  return Fail(L"FileReaderQRD::FindRecordByTS() - Error, Unable to locate record in sector: " +
              FormatInt(sector) + L" with timestamp " + FormatUInt(t) + L".  FilePath: " + mPath);
}

int RawSectorCache::FindRecordIndex(uint64_t timestamp, int searchFlag, int& recordIndex) {
  recordIndex = -1;
  if (searchFlag < -1 || searchFlag > 1) {
    return Fail(L"FileReaderQRD::FindRecordByTS() - Error, Invalid search flags parameter: " +
                FormatInt(searchFlag));
  }
  int sector = -1;
  if (FindSectorByTS(timestamp, searchFlag, sector) != 0) return -1;
  return FindRecordByTS(timestamp, searchFlag, sector, recordIndex);
}

}  // namespace Korvantis
