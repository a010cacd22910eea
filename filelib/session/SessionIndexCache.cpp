/*
 * Implements the sector layout and the least-recently-used entry pool of the session-index reading
 * side. Create only lays sectors over the record count. GetRecord maps an index to its sector,
 * loads it through ReadInSector when needed and stamps it from the access counter. ReadInSector
 * takes an entry from GetAvailableCacheEntry, which reuses a free entry, adds one below the
 * maximum or evicts through ClearOldestSector, then reads the sector's bytes through the stored
 * read function. Append and ForgetRecord keep the layout in step with writes by unloading sectors
 * whose bytes changed.
 */
#include "session/SessionIndexCache.h"

#include <algorithm>
#include <new>

#include "readers/SectorEntryChoice.h"
#include "session/ReadWriteFile.h"
#include "text/KorText.h"

namespace Korvantis {

using KorDataTypes::SessionIndexRec;
using Text::FormatInt;

int SessionIndexCache::Fail(std::wstring text) {
  mLastError = std::move(text);
  return -1;
}

// The range test comes first, so an out-of-range sector reports false instead of indexing past
// mSectors.
bool SessionIndexCache::IsLoaded(int sector) const {
  return sector >= 0 && sector < SectorCount() && mSectors[sector].cacheIndex >= 0;
}

int SessionIndexCache::EntryRecords() const { return std::min(mRecordsPerSector, mRecordCount); }

int SessionIndexCache::Create(int recordCount, ReadFunction read, std::wstring path) {
  Release();
  mPath = std::move(path);
  mRead = std::move(read);
  // A negative count is taken as zero records.
  mRecordCount = std::max(recordCount, 0);
  mRecordsPerSector = kRecordsPerSector;
  // R shrinks to the whole file only for 20..4999 records: 300 records give R = 300 and one
  // sector; 10 records keep R = 5000.
  if (mRecordCount >= kMinRecordsPerSector && mRecordCount < kRecordsPerSector) {
    mRecordsPerSector = mRecordCount;
  }
  const int r = mRecordsPerSector;
  // Rounds up, with at least one sector: 12000 records at R = 5000 give 2 + 1 = 3 sectors; 0
  // records give 0 + 1 = 1 empty sector.
  const int sectorCount = mRecordCount / r + (mRecordCount % r != 0 || mRecordCount == 0 ? 1 : 0);

  uint64_t limit = kMaxBytes;
  const uint64_t dataBytes = static_cast<uint64_t>(mRecordCount) * kRecordBytes;
  if (dataBytes < limit && dataBytes >= uint64_t{kMinRecordsPerSector} * kRecordBytes) {
    limit = dataBytes;
  }
  const uint64_t entryBytes = static_cast<uint64_t>(EntryRecords()) * kRecordBytes;
  // entryBytes is zero only for a file without records, which then gets one entry. Otherwise limit
  // / entryBytes is clamped to 1..sectorCount: 12000 records whose data stays under 0x500000 bytes
  // make limit the data size, so 12000 / 5000 gives 2 entries.
  mMaxEntries = entryBytes == 0 ? 1
                                : static_cast<int>(std::clamp<uint64_t>(
                                      limit / entryBytes, 1, static_cast<uint64_t>(sectorCount)));
  // On bad_alloc, Release puts the object back to its empty state, so Created() stays false.
  try {
    mSectors.resize(static_cast<size_t>(sectorCount));
  } catch (const std::bad_alloc&) {
    Release();
    return Fail(
        L"SessionIndexFile::CreateRecordStorage() - Error allocating memory. Unable to "
        L"create sector list.  FilePath: " +
        mPath);
  }
  for (int s = 0; s < sectorCount; ++s) {
    mSectors[s].firstRecord = s * r;
    // The last sector is cut at the record count; with 0 records this gives min(0, 0) - 1 = -1,
    // the empty sector.
    mSectors[s].lastRecord = std::min(s * r + r, mRecordCount) - 1;
  }
  mCreated = true;
  return 0;
}

// mAccessCounter and mSectorReads are kept; the per-sector size and entry maximum stay until the
// next Create sets them.
void SessionIndexCache::Release() {
  mSectors = {};
  std::vector<Entry>().swap(mEntries);
  mLoadedSectorCount = 0;
  mAllocatedBytes = 0;
  mRecordCount = 0;
  mCreated = false;
}

// Needs a laid-out cache, since mSectors.back() requires at least one sector, which Create always
// makes.
int SessionIndexCache::Append(int count) {
  if (count <= 0) return 0;
  const int r = mRecordsPerSector;
  int left = count;
  Sector& last = mSectors.back();
  // room = R minus the last sector's size. With R = 300 and a full sector, appending 700 records
  // makes new sectors of 300, 300 and 100; an empty sector has room R.
  const int room = last.firstRecord + r - 1 - last.lastRecord;
  if (room > 0) {
    // The sector grows: what an entry holds of it is stale.
    Unload(SectorCount() - 1);
    const int taken = std::min(room, left);
    last.lastRecord += taken;
    left -= taken;
  }
  try {
    while (left > 0) {
      Sector next;
      next.firstRecord = mSectors.back().lastRecord + 1;
      const int taken = std::min(r, left);
      next.lastRecord = next.firstRecord + taken - 1;
      mSectors.push_back(next);
      left -= taken;
    }
  } catch (const std::bad_alloc&) {
    return Fail(
        L"SessionIndexFile::WriteDataToFile() - Error allocating memory. Unable to "
        L"extend sector list.  FilePath: " +
        mPath);
  }
  // The count rises only once every new sector is laid out.
  mRecordCount += count;
  return 0;
}

// The entry keeps its buffer; it is only marked free for reuse.
void SessionIndexCache::Unload(int sector) {
  Sector& s = mSectors[sector];
  if (s.cacheIndex < 0) return;
  mEntries[s.cacheIndex].owner = -1;
  s.cacheIndex = -1;
  --mLoadedSectorCount;
}

void SessionIndexCache::ForgetRecord(int index) {
  // R does not change after Create, so index / R finds the sector just as GetRecord does.
  if (index < 0 || index >= mRecordCount || mSectors.empty()) return;
  Unload(index / mRecordsPerSector);
}

int SessionIndexCache::GetRecord(int index, SessionIndexRec*& record, int& numRecords,
                                 int& bytesNewlyCached) {
  bytesNewlyCached = 0;
  if (index < 0 || index >= mRecordCount) {
    return Fail(
        L"SessionIndexFile::GetDataFromIndex() - Error, invalid value for record "
        L"index.  Record Index: " +
        FormatInt(index) + L", File Record Count: " + FormatInt(mRecordCount) + L", FilePath: " +
        mPath);
  }
  // Division works because each sector but the last holds exactly R records from j*R, also after
  // Append.
  const int sector = index / mRecordsPerSector;
  if (sector >= SectorCount()) {
    return Fail(
        L"SessionIndexFile::GetDataFromIndex() -  Error, sector index is invalid.  "
        L"Sector Index: " +
        FormatInt(sector) + L",  Num Sectors: " + FormatInt(SectorCount()) + L", Record Index: " +
        FormatInt(index));
  }
  if (!IsLoaded(sector) && ReadInSector(sector, bytesNewlyCached) != 0) return -1;
  Sector& s = mSectors[sector];
  // Strictly increasing stamps give an exact LRU order with no ties from time resolution.
  s.accessStamp = ++mAccessCounter;
  record = &mEntries[s.cacheIndex].records[index - s.firstRecord];
  // With R = 5000, index 5003 lies in sector 1 (5000..9999) at position 3, and numRecords = 9999 -
  // 5003 + 1 = 4997.
  numRecords = s.lastRecord - index + 1;
  return 0;
}

int SessionIndexCache::ClearOldestSector(int& sector) {
  sector = -1;
  if (mLoadedSectorCount == 0) {
    return Fail(
        L"SessionIndexFile::ClearOldestSector() - Error, there are not any sectors "
        L"available to clear. FilePath: " +
        mPath);
  }
  // OldestOwner picks among the entries by their owners' access stamps; a negative result means
  // none could be chosen.
  const int oldest =
      SectorEntryChoice::OldestOwner(mEntries, [this](int s) { return mSectors[s].accessStamp; });
  if (oldest < 0) {
    return Fail(
        L"SessionIndexFile::ClearOldestSector() - Fatal Error, a sector was not found "
        L"that could be cleared. FilePath: " +
        mPath);
  }
  Unload(oldest);
  sector = oldest;
  return 0;
}

int SessionIndexCache::GetAvailableCacheEntry(int sector, int& bytesNewlyCached) {
  bytesNewlyCached = 0;
  const Sector& target = mSectors[sector];
  const int need = target.lastRecord - target.firstRecord + 1;
  // A free entry large enough, else any free one (it grows), else a new one while there are
  // fewer than the maximum, else the least recently used sector's.
  int chosen = SectorEntryChoice::FreeEntry(
      mEntries, [need](const Entry& entry) { return entry.capacity >= need; });
  // A new entry starts with capacity 0 and is grown below.
  if (chosen < 0 && EntryCount() < mMaxEntries) {
    try {
      mEntries.emplace_back();
    } catch (const std::bad_alloc&) {
      Fail(
          L"SessionIndexFile::ReadInSector() - Error allocating memory, a null pointer was "
          L"returned. Unable to read in new sector. FilePath: " +
          mPath);
      return -1;
    }
    chosen = EntryCount() - 1;
  }
  if (chosen < 0) {
    int evicted = -1;
    if (ClearOldestSector(evicted) != 0) return -1;
    // Every other entry is in use: the free one is the entry the evicted sector released.
    chosen = SectorEntryChoice::FreeEntry(mEntries, [](const Entry&) { return true; });
  }
  if (chosen < 0 || chosen >= EntryCount()) {
    Fail(L"SessionIndexFile::GetAvailableCacheEntry() - Error, cache memory corrupted.");
    return -1;
  }
  Entry& entry = mEntries[chosen];
  // Grows to at least EntryRecords, so a freshly used entry fits any full sector, not just this
  // one.
  if (entry.capacity < need) {
    const int capacity = std::max(need, EntryRecords());
    // Records are read into the buffer before they are handed out: no need to clear it.
    std::unique_ptr<SessionIndexRec[]> grown(new (std::nothrow)
                                                 SessionIndexRec[static_cast<size_t>(capacity)]);
    if (!grown) {
      Fail(
          L"SessionIndexFile::ReadInSector() - Error allocating memory, a null pointer was "
          L"returned. Unable to read in new sector. FilePath: " +
          mPath);
      return -1;
    }
    // Only the growth is added, so AllocatedBytes stays the total of current buffers after the old
    // one is replaced.
    const uint64_t added = static_cast<uint64_t>(capacity - entry.capacity) * kRecordBytes;
    entry.records = std::move(grown);
    entry.capacity = capacity;
    mAllocatedBytes += added;
    bytesNewlyCached = static_cast<int>(added);
  }
  // Links entry and sector both ways and counts the load here, so a failed read must call Unload
  // to undo it.
  entry.owner = sector;
  mSectors[sector].cacheIndex = chosen;
  ++mLoadedSectorCount;
  return chosen;
}

int SessionIndexCache::ReadInSector(int sector, int& bytesNewlyCached) {
  bytesNewlyCached = 0;
  if (sector < 0 || sector >= SectorCount()) {
    return Fail(
        L"SessionIndexFile::ReadInSector() - Error, invalid value for sector index.  "
        L"SectorIndex: " +
        FormatInt(sector) + L", NumSectors: " + FormatInt(SectorCount()) + L", FilePath: " + mPath);
  }
  Sector& s = mSectors[sector];
  // A sector that already holds an entry is read again into that entry.
  if (s.cacheIndex < 0 && GetAvailableCacheEntry(sector, bytesNewlyCached) < 0) return -1;
  ++mSectorReads;
  const std::size_t bytes =
      static_cast<std::size_t>(s.lastRecord - s.firstRecord + 1) * kRecordBytes;
  // Records follow the header: sector 2 at R = 5000 starts after the header plus 10000 records.
  const uint64_t offset =
      kSessionIndexHeaderBytes + static_cast<uint64_t>(s.firstRecord) * kRecordBytes;
  int error = 0;
  const int64_t got = mRead(offset, mEntries[s.cacheIndex].records.get(), bytes, error);
  if (got < 0) {
    Unload(sector);
    return Fail(
        L"SessionIndexFile::ReadInSector() - Exception seeking through file.  Microsoft "
        L"Error Code: " +
        ReadWriteFile::ErrorText(error) + L".  FilePath: " + mPath);
  }
  // A short read means the file holds fewer records than the layout expects.
  if (static_cast<std::size_t>(got) != bytes) {
    Unload(sector);
    return Fail(
        L"SessionIndexFile::ReadInSector() - Error reading from file, buffer read was "
        L"not equal to the size requested.  FilePath: " +
        mPath);
  }
  return 0;
}

}  // namespace Korvantis
