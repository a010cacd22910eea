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
  return sector >= 0 && sector < SectorCount() && mLoaded.Find(sector) >= 0;
}

int RawSectorCache::LastRecordOf(int sector) const {
  // In 64 bits: first + recordsPerSector passes INT32_MAX in the last sector of a file of
  // more than 2147483000 records.
  return static_cast<int>(
      std::min<int64_t>(static_cast<int64_t>(FirstRecordOf(sector)) + mRecordsPerSector,
                        mRecordCount) -
      1);
}

uint64_t RawSectorCache::FileOffsetOf(int sector) const {
  return mDataOffset + static_cast<uint64_t>(FirstRecordOf(sector)) * mRawRecordBytes;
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
  const int sectorCount = mRecordCount == 0 ? 0 : (mRecordCount - 1) / mRecordsPerSector + 1;
  mEntryRecords = std::min(mRecordsPerSector, mRecordCount);
  mDataOffset = layout.dataOffset;
  try {
    mSectorCount = sectorCount;
    uint64_t entries = 0;
    if (sectorCount > 0) {
      entries = std::clamp<uint64_t>(mMaxBytes / EntryBytes(), 1, sectorCount);
    }
    // The entries' memory is mapped, not touched: a reader that reads a few sectors costs
    // a few sectors' memory.
    mEntries.resize(static_cast<size_t>(entries));
    const std::size_t recordBytes = static_cast<std::size_t>(mEntryRecords) * sizeof(QRDRec);
    // Entries start on a 64-byte boundary, so every entry's records are aligned.
    const std::size_t stride = static_cast<std::size_t>((EntryBytes() + 63) / 64 * 64);
    if (!mSlab.Reserve(static_cast<std::size_t>(entries) * stride)) throw std::bad_alloc();
    for (std::size_t e = 0; e < mEntries.size(); ++e) {
      uint8_t* entry = mSlab.Data() + e * stride;
      mEntries[e].records = reinterpret_cast<QRDRec*>(entry);
      mEntries[e].samples = reinterpret_cast<int32_t*>(entry + recordBytes);
    }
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
  mSectorCount = 0;
  mLoaded.Clear();
  mKnownRanges.clear();
  mEntries.clear();
  mEntries.shrink_to_fit();
  mSlab.Release();
  mRawWords = {};
  mLoadedSectorCount = 0;
}

const QRDRec& RawSectorCache::RecordInCache(int index) const {
  const int sector = index / mRecordsPerSector;
  return mEntries[static_cast<size_t>(mLoaded.Find(sector))].records[index - FirstRecordOf(sector)];
}

void RawSectorCache::Unload(int sector) {
  const int32_t entry = mLoaded.Find(sector);
  if (entry < 0) return;
  mEntries[static_cast<size_t>(entry)].owner = -1;
  mLoaded.Erase(sector);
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
  mEntries[static_cast<size_t>(mLoaded.Find(sector))].accessStamp = ++mAccessCounter;
  record = &RecordInCache(index);
  numRecords = LastRecordOf(sector) - index + 1;
  return 0;
}

int RawSectorCache::ClearOldestSector(int& bytesFreed, int& sectorIndex) {
  bytesFreed = 0;
  sectorIndex = -1;
  if (mLoadedSectorCount == 0) {
    return Fail(
        L"FileReader::ClearOldestSector() - Error, there are not any sectors available to "
        L"clear. FilePath: " +
        mPath);
  }
  const int oldest = SectorEntryChoice::OldestOwner(mEntries, [this](int s) {
    return mEntries[static_cast<size_t>(mLoaded.Find(s))].accessStamp;
  });
  if (oldest < 0) {
    return Fail(
        L"FileReader::ClearOldestSector() - Fatal Error, a sector was not found that could be "
        L"cleared. FilePath: " +
        mPath);
  }
  Unload(oldest);
  sectorIndex = oldest;
  return 0;
}

int RawSectorCache::FreeEntry() const {
  // A free entry that has its buffers already, else a free one still without them.
  return SectorEntryChoice::FreeEntry(mEntries, [](const Entry& entry) { return entry.used; });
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
  if (chosen.records == nullptr || chosen.samples == nullptr) {
    Fail(
        L"FileReaderQRD::ReadInSector() - Error allocating memory, a null pointer was "
        L"returned. Unable to read in new sector. FilePath: " +
        mPath);
    return -1;
  }
  if (!chosen.used) {
    // The records are objects from their first use on; samples are written by every load
    // before they are read: no need to clear them.
    for (int r = 0; r < mEntryRecords; ++r) new (chosen.records + r) QRDRec();
    chosen.used = true;
  }
  chosen.owner = sector;
  chosen.accessStamp = ++mAccessCounter;
  mLoaded.Set(sector, entry);
  ++mLoadedSectorCount;
  return entry;
}

int RawSectorCache::ReadInSector(int sector) {
  if (sector < 0 || sector >= SectorCount()) {
    return Fail(
        L"FileReaderQRD::ReadInSector() - Error, invalid value for sector index.  "
        L"SectorIndex: " +
        FormatInt(sector) + L", NumSectors: " + FormatInt(SectorCount()) + L", FilePath: " + mPath);
  }
  if (!IsLoaded(sector) && GetAvailableCacheEntry(sector) < 0) {
    if (mLastError.rfind(L"FileReaderQRD::ReadInSector()", 0) == 0) return -1;  // allocation
    return Fail(
        L"FileReaderQRD::ReadInSector() - Error assigning cache memory for requested sector");
  }
  Entry& entry = mEntries[static_cast<size_t>(mLoaded.Find(sector))];

  // From here on a failure unloads the sector: its entry returns to the free pool, so the
  // half-converted records in it belong to no sector.
  const int count = LastRecordOf(sector) - FirstRecordOf(sector) + 1;
  const uint64_t words = mRawRecordBytes / 4;
  const std::size_t bytes = static_cast<std::size_t>(count * mRawRecordBytes);
  int error = 0;
  int64_t got = mRead(FileOffsetOf(sector), mRawWords.data(), bytes, error);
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
  // Each record checked and converted in one pass over its words; one that fails the check
  // fails the sector, which is unloaded (its half-converted records belong to no sector).
  for (int i = 0; i < count; ++i) {
    const uint32_t* raw = mRawWords.data() + i * words;
    if (DecodeCheckedRawRecord(raw, mChannelCount, entry.records[i],
                               entry.samples + static_cast<std::size_t>(i) * mChannelCount) != 0) {
      Unload(sector);
      return Fail(L"FileReaderQRD::ReadInSector() - CRC check failed. File: " + mPath);
    }
  }
  mKnownRanges[sector] = Range{entry.records[0].TimeStamp, entry.records[count - 1].TimeStamp};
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
    // The dropped entry's memory goes back to the system; its place in the slab stays unused.
    mSlab.Discard(mEntries[drop].records, static_cast<std::size_t>(EntryBytes()));
    mEntries.erase(mEntries.begin() + drop);
    for (size_t e = static_cast<size_t>(drop); e < mEntries.size(); ++e) {
      if (mEntries[e].owner >= 0) mLoaded.Set(mEntries[e].owner, static_cast<int32_t>(e));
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
        L"therefore cannot return the last timestamp.  FilePath: " +
        mPath);
  }
  if (sector < 0 || sector >= SectorCount()) {
    return Fail(
        L"FileReaderQRD::GetSectorTSRange() - Error, invalid value for sector index.  "
        L"SectorIndex: " +
        FormatInt(sector) + L", NumSectors: " + FormatInt(SectorCount()) + L", FilePath: " + mPath);
  }
  ++mProbeCount;
  uint64_t stamps[2];
  const uint64_t offsets[2] = {
      FileOffsetOf(sector),
      FileOffsetOf(sector) +
          static_cast<uint64_t>(LastRecordOf(sector) - FirstRecordOf(sector)) * mRawRecordBytes};
  for (int k = 0; k < 2; ++k) {
    uint32_t words[kRangeProbeBytes / 4];
    int error = 0;
    int64_t got = mRead(offsets[k], words, kRangeProbeBytes, error);
    if (got < 0) {
      return Fail(
          L"FileReader::GetSectorTSRange() - Exception seeking through file.  Microsoft "
          L"Error Code: " +
          ErrnoText(error) + L".  FilePath: " + mPath);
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
  first = stamps[0];
  last = stamps[1];
  mKnownRanges[sector] = Range{first, last};
  return 0;
}

int RawSectorCache::FindSectorByTS(uint64_t t, int searchFlag, int& sector) {
  sector = -1;
  for (const auto& [s, range] : mKnownRanges) {
    if (range.first <= t && t <= range.last) {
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
  // The records of sector s, loading it when needed; null when the load fails (text set).
  // Loading one sector may evict another, so each sector's records are fetched afresh.
  auto recordsOf = [this](int s) -> const QRDRec* {
    if (!IsLoaded(s) && ReadInSector(s) != 0) return nullptr;
    return mEntries[static_cast<size_t>(mLoaded.Find(s))].records;
  };
  if (searchFlag == 1) {
    // The first record after t, from the chosen sector on: a sector that ends at t (or a
    // run of equal times that fills whole sectors) passes the search on to the next one.
    for (int s = sector; s < SectorCount(); ++s) {
      const QRDRec* records = recordsOf(s);
      if (records == nullptr) return -1;
      const int count = LastRecordOf(s) - FirstRecordOf(s) + 1;
      for (int i = 0; i < count; ++i) {
        if (records[i].TimeStamp > t) {
          recordIndex = FirstRecordOf(s) + i;
          return 0;
        }
      }
    }
  } else if (searchFlag == -1) {
    // The last record before t, from the chosen sector back.
    for (int s = sector; s >= 0; --s) {
      const QRDRec* records = recordsOf(s);
      if (records == nullptr) return -1;
      for (int i = LastRecordOf(s) - FirstRecordOf(s); i >= 0; --i) {
        if (records[i].TimeStamp < t) {
          recordIndex = FirstRecordOf(s) + i;
          return 0;
        }
      }
    }
  } else {
    const QRDRec* records = recordsOf(sector);
    if (records == nullptr) return -1;
    const int count = LastRecordOf(sector) - FirstRecordOf(sector) + 1;
    int found = -1;
    for (int i = 0; i < count; ++i) {
      if (records[i].TimeStamp > t) break;
      if (records[i].TimeStamp == t) {
        found = FirstRecordOf(sector) + i;
        break;
      }
    }
    // A match that opens its sector may continue a run of the sectors before it: the
    // answer is the run's first record, whichever of its sectors the search came to.
    for (int s = sector; found == FirstRecordOf(s) && s > 0; --s) {
      const QRDRec* previous = recordsOf(s - 1);
      if (previous == nullptr) return -1;
      for (int i = LastRecordOf(s - 1) - FirstRecordOf(s - 1); i >= 0 && previous[i].TimeStamp == t;
           --i) {
        found = FirstRecordOf(s - 1) + i;
      }
    }
    if (found >= 0) {
      recordIndex = found;
      return 0;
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
