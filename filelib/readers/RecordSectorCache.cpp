/*
 * Keeps a pool of equal-sized buffers, each holding one sector of records. Create sizes the pool
 * from the byte budget, ReadInSector claims an entry through GetAvailableCacheEntry and fills it
 * by the read callback, and ReduceMemory shrinks the pool. Each entry's owner, the sector-to-entry
 * map mLoaded and the free list mFreeEntries must agree, which IsConsistent checks. Failures keep
 * their text in mLastError and return -1.
 */
#include "readers/RecordSectorCache.h"

#include <algorithm>
#include <new>

#include "readers/SectorEntryChoice.h"
#include "text/KorText.h"

namespace Korvantis {

using Text::FormatInt;

// Access stamps are read from this clock in milliseconds, so two loads within the same millisecond
// get equal stamps.
RecordSectorCache::RecordSectorCache() : mClock(&SystemMillisecondClock()) {}

int RecordSectorCache::Fail(std::wstring text) {
  mLastError = std::move(text);
  return -1;
}

int RecordSectorCache::Create(const SectorLayout& layout, uint32_t maxBytes, ReadFunction read,
                              std::wstring path) {
  Release();
  mLayout = layout;
  mRead = std::move(read);
  mPath = std::move(path);
  mMaxBytes = maxBytes;
  const int32_t sectors = layout.SectorCount();
  // An empty layout keeps no entries and still succeeds; ReadInSector then refuses every sector
  // index.
  if (sectors == 0) return 0;
  try {
    mSectorCount = sectors;
    const uint32_t entryBytes =
        static_cast<uint32_t>(layout.recordSize) * static_cast<uint32_t>(layout.recordsPerSector);
    // E.g. recordSize 100 and 1000 records per sector give 100000-byte entries. A 350000-byte
    // budget yields 3 entries, and any budget under 100000 still yields 1.
    const uint32_t entries = std::max<uint32_t>(1u, maxBytes / entryBytes);
    mEntries.resize(entries);
    mFreeEntries.reserve(entries);
    for (uint32_t i = 0; i < entries; ++i) {
      mEntries[i].buffer.reset(new uint8_t[entryBytes]);  // filled by each load
    }
    // Loads take entries 0, 1, 2, ... in order while the pool lasts.
    for (uint32_t i = entries; i > 0; --i) mFreeEntries.push_back(static_cast<int32_t>(i - 1));
  } catch (const std::bad_alloc&) {
    // Release empties the partly built pool, so a failed Create leaves no entries behind.
    Release();
    return Fail(
        L"FileReader::CreateRecordStorage() - Error allocating memory, a null pointer was "
        L"returned. Unable to create sector list");
  }
  return 0;
}

void RecordSectorCache::Release() {
  mSectorCount = 0;
  mLoaded.Clear();
  std::vector<Entry>().swap(mEntries);
  std::vector<int32_t>().swap(mFreeEntries);
  mLoadedSectorCount = 0;
}

// Frees the entry of a loaded sector and pushes it on the back of the free list, so it is the next
// one handed out. An out-of-range or unloaded sector is ignored.
void RecordSectorCache::ReturnEntry(int32_t sector) {
  if (sector < 0 || sector >= SectorCount()) return;
  const int32_t e = mLoaded.Find(sector);
  if (e < 0) return;
  Entry& entry = mEntries[static_cast<std::size_t>(e)];
  entry.owner = -1;
  entry.order = 0;
  mFreeEntries.push_back(e);
  mLoaded.Erase(sector);
  --mLoadedSectorCount;
}

int RecordSectorCache::ClearOldestSector(int32_t& sector, int32_t& entry) {
  sector = -1;
  entry = -1;
  if (mLoadedSectorCount <= 0) {
    return Fail(
        L"FileReader::ClearOldestSector() - Error, there are not any sectors available to clear. "
        L"FilePath: " +
        mPath);
  }
  // Only the sectors that hold an entry can be loaded: the entries are walked, not the
  // sectors; the lowest sector index wins among equal stamps.
  const int32_t oldest = SectorEntryChoice::OldestOwner(mEntries, [this](int32_t s) {
    return mEntries[static_cast<std::size_t>(mLoaded.Find(s))].accessStamp;
  });
  if (oldest < 0) {
    return Fail(
        L"FileReader::ClearOldestSector() - Fatal Error, a sector was not found that could be "
        L"cleared. FilePath: " +
        mPath);
  }
  sector = oldest;
  // The entry is looked up before ReturnEntry erases the sector from mLoaded, so the caller learns
  // which buffer became free.
  entry = mLoaded.Find(oldest);
  ReturnEntry(sector);
  return 0;
}

int RecordSectorCache::GetAvailableCacheEntry(int32_t sector) {
  // Eviction runs only when no entry is free; the second empty check guards against an eviction
  // that freed nothing.
  if (mFreeEntries.empty()) {
    int32_t evicted = -1, entry = -1;
    if (ClearOldestSector(evicted, entry) != 0) {
      return Fail(
          L"FileReader::GetAvailableCacheEntry() - Error, FileReader::ClearOldestSector() failed.");
    }
  }
  if (mFreeEntries.empty())
    return Fail(L"FileReader::GetAvailableCacheEntry() - Error cache memory corrupted");
  const int32_t e = mFreeEntries.back();
  Entry& entry = mEntries[static_cast<std::size_t>(e)];
  if (!entry.buffer)
    return Fail(L"FileReader::GetAvailableCacheEntry() - Error cache memory corrupted");
  mFreeEntries.pop_back();
  entry.owner = sector;
  entry.order = 0;
  entry.accessStamp = mClock->NowMilliseconds();
  mLoaded.Set(sector, e);
  ++mLoadedSectorCount;
  return 0;
}

int RecordSectorCache::ReadInSector(int32_t sector) {
  if (sector < 0 || sector >= SectorCount()) {
    return Fail(
        L"FileReader::ReadInSector() - Error, invalid value for sector index.  SectorIndex: " +
        FormatInt(sector) + L", NumSectors: " + FormatInt(SectorCount()) + L", FilePath: " + mPath);
  }
  // An already loaded sector is read again into its own entry without claiming another.
  if (!IsLoaded(sector) && GetAvailableCacheEntry(sector) != 0) {
    return Fail(L"FileReader::ReadInSector() - Error assigning cache memory for requested sector");
  }
  uint8_t* buffer = Records(sector);
  if (buffer == nullptr) {
    return Fail(
        L"FileReader::ReadInSector() - Error allocating memory, a null pointer was returned. "
        L"Unable to read in new sector. FilePath: " +
        mPath);
  }
  const std::size_t bytes = static_cast<std::size_t>(mLayout.RecordsIn(sector)) *
                            static_cast<std::size_t>(mLayout.recordSize);
  int error = 0;
  const int64_t got =
      mRead(mLayout.RecordOffset(mLayout.FirstRecord(sector)), buffer, bytes, error);
  if (got != static_cast<int64_t>(bytes)) {
    // The entry goes back to the pool: no other sector may be handed this buffer.
    ReturnEntry(sector);
    // After ReturnEntry the sector counts as unloaded even if it was loaded before this reread. A
    // negative result means the read itself failed; a non-negative one means a short read.
    if (got < 0) {
      return Fail(
          L"FileReader::ReadInSector() - Error reading from file, could not read from file.");
    }
    return Fail(
        L"FileReader::ReadInSector() - Error reading from file, buffer read was not equal to "
        L"the size requested.");
  }
  OrderBits(sector) = 0;
  return 0;
}

int RecordSectorCache::ReduceMemory(int& bytesFreed) {
  bytesFreed = 0;
  const int entryBytes = mLayout.recordSize * mLayout.recordsPerSector;
  const std::size_t entries = mEntries.size();
  // E.g. 25 entries drop 2 (25 / 10) and 8 entries drop 1. The size check below stops at one
  // entry.
  const std::size_t rounds = entries < 11 ? 1 : entries / 10;
  for (std::size_t round = 0; round < rounds; ++round) {
    if (mEntries.size() < 2) break;
    int32_t removed;
    if (mLoadedSectorCount <= 0) {
      // With nothing loaded every entry is free, so the last one goes, and no index in mLoaded has
      // to move.
      removed = static_cast<int32_t>(mEntries.size()) - 1;
    } else {
      int32_t evicted = -1;
      if (ClearOldestSector(evicted, removed) != 0) {
        return Fail(L"FileReader::ReduceMemory() - Error, FileReader::ClearOldestSector() failed.");
      }
    }
    // Drop the entry; later entries move down by one, and so do the indices that name them.
    mFreeEntries.erase(std::remove(mFreeEntries.begin(), mFreeEntries.end(), removed),
                       mFreeEntries.end());
    mEntries.erase(mEntries.begin() + removed);
    for (int32_t& free : mFreeEntries) {
      if (free > removed) free -= 1;
    }
    // Entries from the removed index on have moved down one place, so each loaded sector among
    // them is re-pointed at its new index in mLoaded.
    for (std::size_t e = static_cast<std::size_t>(removed); e < mEntries.size(); ++e) {
      if (mEntries[e].owner >= 0) mLoaded.Set(mEntries[e].owner, static_cast<int32_t>(e));
    }
    bytesFreed += entryBytes;
  }
  // The budget shrinks with the pool, e.g. two dropped 100000-byte entries lower it by 200000.
  mMaxBytes -= static_cast<uint32_t>(bytesFreed);
  return 0;
}

// Checks four things: every owned entry is mapped back to itself, every mapping is in range, the
// free list holds distinct unowned entries, and held plus free entries fill the pool, e.g. 3 held
// and 1 free in a 4-entry pool.
bool RecordSectorCache::IsConsistent() const {
  std::size_t held = 0;
  for (std::size_t e = 0; e < mEntries.size(); ++e) {
    const int32_t s = mEntries[e].owner;
    if (s < 0) continue;
    if (s >= SectorCount() || mLoaded.Find(s) != static_cast<int32_t>(e)) return false;
    ++held;
  }
  std::size_t loaded = 0;
  for (const auto& [s, e] : mLoaded.Entries()) {
    if (s < 0 || s >= SectorCount() || e < 0 || e >= EntryCount()) return false;
    ++loaded;
  }
  std::vector<bool> seen(mEntries.size(), false);
  for (int32_t e : mFreeEntries) {
    if (e < 0 || e >= EntryCount() || seen[static_cast<std::size_t>(e)] ||
        mEntries[static_cast<std::size_t>(e)].owner >= 0) {
      return false;
    }
    seen[static_cast<std::size_t>(e)] = true;
  }
  return held == loaded && held + mFreeEntries.size() == mEntries.size() &&
         static_cast<int32_t>(held) == mLoadedSectorCount;
}

}  // namespace Korvantis
