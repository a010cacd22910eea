#include "readers/QccSectorCache.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "readers/ReadOnlyFile.h"
#include "readers/SectorEntryChoice.h"
#include "records/QccFormat.h"
#include "text/KorText.h"

namespace Korvantis {

namespace {

using KorDataTypes::kQccBlockFixedBytes;
using KorDataTypes::kQccBlockFrameBytes;
using KorDataTypes::kQccSyncWord;
using KorDataTypes::QCCRec;
using Text::FormatInt;
using Text::FormatUInt;

}  // namespace

int QccSectorCache::Fail(std::wstring text) {
  mLastError = std::move(text);
  return -1;
}

uint64_t QccSectorCache::EntryBytes() const {
  return mEntrySectorBytes + static_cast<uint64_t>(mEntryRecords) * sizeof(QCCRec);
}

bool QccSectorCache::IsLoaded(int s) const {
  return s >= 0 && s < SectorCount() && mSectors[static_cast<std::size_t>(s)].cacheEntry >= 0;
}

QCCRec* QccSectorCache::Records(int s) const {
  if (!IsLoaded(s)) return nullptr;
  return mEntries[static_cast<std::size_t>(mSectors[static_cast<std::size_t>(s)].cacheEntry)]
      .records;
}

bool QccSectorCache::Create(std::vector<QccSector> sectors, uint32_t maxBytes, ReadFunction read,
                            std::wstring path) {
  Release();
  mPath = std::move(path);
  mRead = std::move(read);
  mMaxBytes = maxBytes;
  mSectors.reserve(sectors.size());
  for (const QccSector& layout : sectors) {
    mSectors.push_back(SectorState{layout});
    mEntrySectorBytes = std::max(mEntrySectorBytes, layout.byteLength);
    mEntryRecords = std::max(mEntryRecords, layout.BlockCount());
  }
  uint64_t entries = 0;
  if (!mSectors.empty()) {
    entries = std::clamp<uint64_t>(mMaxBytes / EntryBytes(), 1, mSectors.size());
  }
  // The memory is mapped, not touched: a reader that reads a few sectors costs a few
  // sectors' memory. Records follow the bytes, on a boundary of 8.
  const std::size_t recordOffset = static_cast<std::size_t>((mEntrySectorBytes + 7) / 8 * 8);
  const std::size_t stride =
      recordOffset + static_cast<std::size_t>(mEntryRecords) * sizeof(QCCRec);
  if (!mSlab.Reserve(static_cast<std::size_t>(entries) * stride)) {
    Release();
    return false;
  }
  mEntries.resize(static_cast<std::size_t>(entries));
  for (std::size_t e = 0; e < mEntries.size(); ++e) {
    uint8_t* entry = mSlab.Data() + e * stride;
    mEntries[e].bytes = entry;
    mEntries[e].records = reinterpret_cast<QCCRec*>(entry + recordOffset);
  }
  return true;
}

void QccSectorCache::Release() {
  mSectors = {};
  mEntries.clear();
  mEntries.shrink_to_fit();
  mSlab.Release();
  mEntrySectorBytes = 0;
  mEntryRecords = 0;
  mLoadedSectorCount = 0;
}

void QccSectorCache::Unload(int s) {
  SectorState& sector = mSectors[static_cast<std::size_t>(s)];
  if (sector.cacheEntry < 0) return;
  mEntries[static_cast<std::size_t>(sector.cacheEntry)].owner = -1;
  sector.cacheEntry = -1;
  --mLoadedSectorCount;
}

int QccSectorCache::Use(int s) {
  if (!IsLoaded(s) && ReadInSector(s) != 0) return -1;
  mSectors[static_cast<std::size_t>(s)].accessStamp = ++mAccessCounter;
  return 0;
}

int QccSectorCache::ClearOldestSector(int& sector) {
  sector = -1;
  if (mLoadedSectorCount == 0) {
    return Fail(
        L"FileReaderQCC::ClearOldestSector() - Error, there are not any sectors available "
        L"to clear. FilePath: " +
        mPath);
  }
  const int oldest = SectorEntryChoice::OldestOwner(
      mEntries, [this](int s) { return mSectors[static_cast<std::size_t>(s)].accessStamp; });
  if (oldest < 0) {
    return Fail(
        L"FileReaderQCC::ClearOldestSector() - Fatal Error, a sector was not found that "
        L"could be cleared. FilePath: " +
        mPath);
  }
  Unload(oldest);
  sector = oldest;
  return 0;
}

int QccSectorCache::FreeEntry() const {
  return SectorEntryChoice::FreeEntry(mEntries, [](const Entry&) { return true; });
}

int QccSectorCache::GetAvailableCacheEntry(int s) {
  int e = FreeEntry();
  if (e < 0) {
    int evicted = -1;
    if (ClearOldestSector(evicted) != 0) return -1;
    e = FreeEntry();
  }
  if (e < 0) {
    Fail(L"FileReaderQCC::GetAvailableCacheEntry() - Error, cache memory corrupted.");
    return -1;
  }
  // Bytes and records are written by every load before they are read: no clearing.
  Entry& entry = mEntries[static_cast<std::size_t>(e)];
  if (entry.bytes == nullptr || entry.records == nullptr) {
    Fail(
        L"FileReaderQCC::ReadInSector() - Error allocating memory, a null pointer was "
        L"returned. Unable to read in new sector. FilePath: " +
        mPath);
    return -1;
  }
  entry.owner = s;
  mSectors[static_cast<std::size_t>(s)].cacheEntry = e;
  ++mLoadedSectorCount;
  return e;
}

int QccSectorCache::ReadInSector(int s) {
  if (s < 0 || s >= SectorCount()) {
    return Fail(
        L"FileReaderQCC::ReadInSector() - Error, invalid value for sector index.  "
        L"SectorIndex: " +
        FormatInt(s) + L", NumSectors: " + FormatInt(SectorCount()) + L", FilePath: " + mPath);
  }
  SectorState& sector = mSectors[static_cast<std::size_t>(s)];
  if (sector.cacheEntry < 0 && GetAvailableCacheEntry(s) < 0) {
    if (mLastError.rfind(L"FileReaderQCC::ReadInSector()", 0) == 0) return -1;  // allocation
    return Fail(
        L"FileReaderQCC::ReadInSector() - Error assigning cache memory for requested "
        L"sector");
  }
  Entry& entry = mEntries[static_cast<std::size_t>(sector.cacheEntry)];

  // From here on a failure unloads the sector: its entry returns to the free pool, so the
  // half-read bytes in it belong to no sector.
  const std::size_t bytes = static_cast<std::size_t>(sector.layout.byteLength);
  int error = 0;
  const int64_t got = mRead(sector.layout.firstOffset, entry.bytes, bytes, error);
  if (got < 0) {
    Unload(s);
    return Fail(
        L"FileReaderQCC::ReadInRawData() - Exception seeking through file.  Microsoft "
        L"Error Code: " +
        ReadOnlyFile::ErrorText(error) + L".  FilePath: " + mPath);
  }
  if (static_cast<std::size_t>(got) != bytes) {
    Unload(s);
    return Fail(
        L"FileReaderQCC::ReadInSector() - Error reading from file, buffer read was not "
        L"equal to the size requested.  FilePath: " +
        mPath);
  }
  if (ParseBlocks(s, entry) != 0) {
    Unload(s);
    return -1;
  }
  return 0;
}

int QccSectorCache::ParseBlocks(int s, Entry& entry) {
  const QccSector& layout = mSectors[static_cast<std::size_t>(s)].layout;
  const uint8_t* bytes = entry.bytes;
  const uint64_t total = layout.byteLength;
  uint64_t at = 0;
  for (int i = 0; i < layout.BlockCount(); ++i) {
    const int block = layout.firstIndex + i;
    auto damaged = [&](const wchar_t* what) {
      return Fail(L"FileReaderQCC::ReadInRawData() - Error reading from file, " +
                  std::wstring(what) + L".  Block: " + FormatInt(block) + L", Offset: " +
                  FormatUInt(layout.firstOffset + at) + L", FilePath: " + mPath);
    };
    if (total - at < kQccBlockFrameBytes) {
      return damaged(L"buffer read was not equal to the size requested");
    }
    if (QccFormat::Load<uint16_t>(bytes + at) != kQccSyncWord) {
      return damaged(L"the block does not begin with its sync word");
    }
    const uint32_t length = QccFormat::Load<uint32_t>(bytes + at + 2);
    // The file may have changed since the walk, or the table may not match the blocks: a
    // block must lie wholly inside the sector's bytes, so that its payload does too.
    if (length < kQccBlockFrameBytes || length > total - at) {
      return damaged(L"buffer read was not equal to the size requested");
    }
    QCCRec& record = entry.records[static_cast<std::size_t>(i)];
    std::memcpy(static_cast<void*>(&record), bytes + at, kQccBlockFixedBytes);
    record.Payload = entry.bytes + at + kQccBlockFixedBytes;
    record.Checksum = QccFormat::Load<uint32_t>(bytes + at + length - 4);
    at += length;
  }
  if (at != total) {
    return Fail(
        L"FileReaderQCC::ReadInSector() - Error reading from file, buffer read was not "
        L"equal to the size requested.  FilePath: " +
        mPath);
  }
  return 0;
}

int QccSectorCache::ReduceMemory(int& bytesFreed) {
  bytesFreed = 0;
  const int rounds = EntryCount() < 11 ? 1 : EntryCount() / 10;
  uint64_t freed = 0;
  int result = 0;
  for (int round = 0; round < rounds; ++round) {
    if (EntryCount() < 2) break;
    int drop = -1;
    if (mLoadedSectorCount == 0) {
      drop = EntryCount() - 1;
    } else {
      int evicted = -1;
      if (ClearOldestSector(evicted) != 0) {
        result = -1;
        break;
      }
      // The evicted sector's entry is free now; drop the last free entry, so that the
      // entries of loaded sectors keep their places where they can.
      for (int e = EntryCount() - 1; e >= 0 && drop < 0; --e) {
        if (mEntries[static_cast<std::size_t>(e)].owner < 0) drop = e;
      }
    }
    // The dropped entry's memory goes back to the system; its place in the slab stays unused.
    mSlab.Discard(mEntries[static_cast<std::size_t>(drop)].bytes,
                  static_cast<std::size_t>(EntryBytes()));
    mEntries.erase(mEntries.begin() + drop);
    for (SectorState& sector : mSectors) {
      if (sector.cacheEntry > drop) --sector.cacheEntry;
    }
    freed += EntryBytes();
  }
  // What leaves the limit is what the interface counted for this reader: never more than the
  // limit, so that it never wraps and the interface's count never goes below its start.
  freed = std::min<uint64_t>(freed, mMaxBytes);
  mMaxBytes -= static_cast<uint32_t>(freed);
  bytesFreed = static_cast<int>(std::min<uint64_t>(freed, std::numeric_limits<int>::max()));
  return result;
}

}  // namespace Korvantis
