/*
 * Splits one kind of record into sectors and keeps a bounded number of decoded sectors in memory,
 * loading each one on demand. Build and Extend lay out sectors over mRecords by accounting size
 * without reading the file. GetRecord finds a record's sector by binary search; when that sector
 * is not loaded, ReadInSector takes an entry (a free one, a new one up to kMaxEntries, or the one
 * whose owner was stamped longest ago) and Decode fills it from the file in runs of adjacent
 * records. Sectors and entries point at each other through cacheIndex and owner, and Unload clears
 * both sides together.
 */
#include "session/SubjectSectorCache.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "readers/SectorEntryChoice.h"
#include "session/ReadWriteFile.h"
#include "text/KorText.h"

namespace Korvantis {

using KorDataTypes::kSubjectCommentType;
using KorDataTypes::SubjectCommentRec;
using KorDataTypes::SubjectSessionRec;
using SubjectFormat::ListedRecord;

namespace {

/// Disk bytes read at once while a sector loads (a longer single record is read alone).
constexpr uint64_t kReadRunBytes = 1 << 20;

}  // namespace

// Grows only: when the capacity suffices, the old buffer is reused as it is. The old buffer is
// freed and capacity set to 0 before the new allocation, so a bad_alloc leaves the storage empty
// and consistent instead of pointing at freed bytes.
uint8_t* SubjectSectorCache::Storage::Reserve(std::size_t count) {
  if (capacity < count) {
    bytes.reset();
    capacity = 0;
    // Not cleared: every byte is decoded from the file before it is handed out (records
    // are written field by field, a text with its zero), and clearing a sector of sessions
    // would write 200 KB that is written again at once.
    bytes.reset(new uint8_t[count]);
    capacity = count;
  }
  return bytes.get();
}

SubjectSectorCache::SubjectSectorCache(uint8_t kind)
    : mKind(kind),
      mAccountingBytes(kind == kSubjectCommentType ? SubjectFormat::kCommentAccountingBytes
                                                   : SubjectFormat::kSessionAccountingBytes) {}

int SubjectSectorCache::Fail(std::wstring text) {
  mLastError = std::move(text);
  return -1;
}

std::wstring SubjectSectorCache::Prefix(const wchar_t* operation, const wchar_t* suffix) const {
  return std::wstring(L"SubjectFile::") + operation +
         (mKind == kSubjectCommentType ? L"Comment" : L"Session") + suffix + L"() - ";
}

// A sector out of range counts as not loaded instead of failing.
bool SubjectSectorCache::IsLoaded(int sector) const {
  return sector >= 0 && sector < SectorCount() && mSectors[sector].cacheIndex >= 0;
}

// Release drops every sector and entry first, so pointers handed out by GetRecord are no longer
// valid; mRecords is kept and laid out again from record 0.
void SubjectSectorCache::Build(SubjectFormat::ReadFunction read, std::wstring path) {
  Release();
  mRead = std::move(read);
  mPath = std::move(path);
  AddRecords(0);
}

// Starts at the first record not yet in a sector, so records already placed keep their sectors.
void SubjectSectorCache::Extend() { AddRecords(mRecordsInSectors); }

void SubjectSectorCache::AddRecords(std::size_t first) {
  for (std::size_t i = first; i < mRecords.size(); ++i) {
    const int index = static_cast<int>(i);
    // A record joins the last sector only while the sum stays strictly below the limit. Comments
    // add 27 each, so 7585 fit (7585 × 27 = 204795, and one more would make 204822); sessions fit
    // 25 (25 × 8023 = 200575).
    if (!mSectors.empty() && mSectors.back().accountedBytes + mAccountingBytes < kSectorByteLimit) {
      Unload(SectorCount() - 1);  // it grows: what an entry holds of it is stale
      mSectors.back().lastRecord = index;
      mSectors.back().accountedBytes += mAccountingBytes;
    } else {
      // A new sector starts unloaded (cacheIndex -1) and holds one record's accounting.
      mSectors.push_back(Sector{index, index, mAccountingBytes, -1, 0});
    }
  }
  mRecordsInSectors = mRecords.size();
}

void SubjectSectorCache::Release() {
  mSectors = {};
  // Swapping with a temporary frees the entries' storage, not just their count.
  std::vector<Entry>().swap(mEntries);
  mScratch = {};
  mRecordsInSectors = 0;
  mAllocatedBytes = 0;
}

// The entry keeps its buffers for reuse, so AllocatedBytes does not fall; only the link between
// sector and entry is cut.
void SubjectSectorCache::Unload(int sector) {
  Sector& s = mSectors[sector];
  if (s.cacheIndex < 0) return;
  mEntries[s.cacheIndex].owner = -1;
  s.cacheIndex = -1;
}

int SubjectSectorCache::GetRecord(int index, void*& data, int& numRecords, int& bytesNewlyCached) {
  bytesNewlyCached = 0;
  // upper_bound finds the first sector that starts after index, and the sector before it is the
  // candidate, which must still reach index. With sectors starting at 0 and 7585, index 8000 gives
  // after = end, so the candidate is sector 1.
  auto after = std::upper_bound(mSectors.begin(), mSectors.end(), index,
                                [](int i, const Sector& s) { return i < s.firstRecord; });
  if (index < 0 || after == mSectors.begin() || (after - 1)->lastRecord < index) {
    return Fail(L"SubjectFile::GetDataFromIndex() - Could not locate sector for Record Index: " +
                Text::FormatInt(index) + L"  FilePath: " + mPath);
  }
  const int sector = static_cast<int>(after - mSectors.begin()) - 1;
  // On success ReadInSector leaves the sector loaded, so s.cacheIndex is valid below.
  if (!IsLoaded(sector) && ReadInSector(sector, bytesNewlyCached) != 0) return -1;
  Sector& s = mSectors[sector];
  // The stamp is a counter, not a time; eviction goes by the lowest stamp among owned entries.
  s.accessStamp = ++mAccessCounter;
  Entry& entry = mEntries[s.cacheIndex];
  const std::size_t slot = static_cast<std::size_t>(index - s.firstRecord);
  if (mKind == kSubjectCommentType) {
    data = reinterpret_cast<SubjectCommentRec*>(entry.records.bytes.get()) + slot;
  } else {
    data = reinterpret_cast<SubjectSessionRec*>(entry.records.bytes.get()) + slot;
  }
  // Lets the caller walk the following records of the sector through data without further calls;
  // index 10 in a sector of records 0..24 gives 15.
  numRecords = s.lastRecord - index + 1;
  return 0;
}

int SubjectSectorCache::ClearOldestSector() {
  if (mSectors.empty()) {
    return Fail(Prefix(L"ClearOldest", L"Sector") + L"No sectors were found. FilePath: " + mPath);
  }
  // Picks among the entries by the access stamp of each one's owner sector. The freed entry keeps
  // its buffers, so the next Decode may reuse them without allocating.
  const int oldest =
      SectorEntryChoice::OldestOwner(mEntries, [this](int s) { return mSectors[s].accessStamp; });
  if (oldest < 0) {
    return Fail(Prefix(L"ClearOldest", L"Sector") + L"No sectors were cleared. FilePath: " + mPath);
  }
  const int entry = mSectors[oldest].cacheIndex;
  Unload(oldest);
  return entry;
}

int SubjectSectorCache::GetCacheEntry(int sector) {
  // A free entry is preferred, then a new one while fewer than kMaxEntries exist, and only then an
  // eviction; a new entry holds no buffers until Decode reserves them.
  int chosen = SectorEntryChoice::FreeEntry(mEntries, [](const Entry&) { return true; });
  if (chosen < 0 && EntryCount() < kMaxEntries) {
    mEntries.emplace_back();
    chosen = EntryCount() - 1;
  }
  if (chosen < 0 && (chosen = ClearOldestSector()) < 0) return -1;
  if (chosen >= EntryCount()) {
    return Fail(Prefix(L"Get", L"CacheEntry") + L"Error cache memory corrupted.  FilePath: " +
                mPath);
  }
  // Linking both ways here is what IsLoaded and Unload rely on.
  mEntries[chosen].owner = sector;
  mSectors[sector].cacheIndex = chosen;
  return chosen;
}

int SubjectSectorCache::ReadInSector(int sector, int& bytesNewlyCached) {
  bytesNewlyCached = 0;
  // The total before this load, so that only the bytes this load allocated are reported.
  const uint64_t before = mAllocatedBytes;
  int result = 0;
  try {
    const int entry = GetCacheEntry(sector);
    if (entry < 0) return -1;
    const uint64_t entryBefore = mEntries[entry].Bytes();
    result = Decode(sector, mEntries[entry]);
    // Adjusts by the entry's change in capacity alone, since Reserve either keeps or grows each
    // buffer.
    mAllocatedBytes = mAllocatedBytes - entryBefore + mEntries[entry].Bytes();
  } catch (const std::bad_alloc&) {
    // After bad_alloc the total is counted again from every entry, since a Reserve may have freed
    // a buffer before its allocation failed.
    mAllocatedBytes = 0;
    for (const Entry& e : mEntries) mAllocatedBytes += e.Bytes();
    result = Fail(Prefix(L"ReadIn", L"Sector") +
                  L"Error allocating memory. Unable to read in "
                  L"new sector.  FilePath: " +
                  mPath);
  }
  if (mScratch.capacity() > kReadRunBytes) mScratch = {};  // one long comment: let it go
  // On failure the entry is unlinked and left free with partly written bytes, so the sector is
  // read afresh next time.
  if (result != 0) Unload(sector);
  // What this load allocated (entries only grow, short of a failure freeing nothing).
  bytesNewlyCached = static_cast<int>(
      mAllocatedBytes > before ? std::min<uint64_t>(mAllocatedBytes - before, INT32_MAX) : 0);
  return result;
}

int SubjectSectorCache::Decode(int sector, Entry& entry) {
  ++mSectorReads;
  const Sector& s = mSectors[sector];
  const std::size_t count = static_cast<std::size_t>(s.lastRecord - s.firstRecord + 1);
  const bool comments = mKind == kSubjectCommentType;
  if (comments) {
    // Each text needs its length plus a zero, diskBytes - 23 + 1; texts of 5 and 0 bytes need 6 +
    // 1 = 7.
    uint64_t textBytes = 0;
    for (int i = s.firstRecord; i <= s.lastRecord; ++i) {
      textBytes += mRecords[i].diskBytes - SubjectFormat::kCommentFixedBytes + 1;
    }
    entry.records.Reserve(count * sizeof(SubjectCommentRec));
    entry.texts.Reserve(static_cast<std::size_t>(textBytes));
  } else {
    entry.records.Reserve(count * sizeof(SubjectSessionRec));
  }
  // Both views cover the same bytes; only the one matching mKind is used.
  auto* commentRecords = reinterpret_cast<SubjectCommentRec*>(entry.records.bytes.get());
  auto* sessionRecords = reinterpret_cast<SubjectSessionRec*>(entry.records.bytes.get());
  char* texts = reinterpret_cast<char*>(entry.texts.bytes.get());

  const std::wstring prefix = Prefix(L"ReadIn", L"Sector");
  std::size_t textAt = 0;
  int i = s.firstRecord;
  while (i <= s.lastRecord) {
    // A run of records that follow one another in the file, read at once.
    int end = i + 1;
    uint64_t runBytes = mRecords[i].diskBytes;
    while (end <= s.lastRecord &&
           mRecords[end].position == mRecords[end - 1].position + mRecords[end - 1].diskBytes &&
           runBytes + mRecords[end].diskBytes <= kReadRunBytes) {
      runBytes += mRecords[end].diskBytes;
      ++end;
    }
    mScratch.resize(static_cast<std::size_t>(runBytes));
    int error = 0;
    const int64_t got = mRead(mRecords[i].position, mScratch.data(), mScratch.size(), error);
    if (got < 0) {
      return Fail(prefix + L"Exception reading file.  Microsoft Error Code: " +
                  ReadWriteFile::ErrorText(error) + L"  FilePath: " + mPath);
    }
    // A short read means the file ends before the scan said it would; end - 1 names the run's last
    // record.
    if (static_cast<uint64_t>(got) != runBytes) {
      return Fail(prefix + L"Error reading from file, the file ends inside record " +
                  Text::FormatInt(end - 1) + L" of this kind.  FilePath: " + mPath);
    }
    const uint8_t* disk = mScratch.data();
    for (int k = i; k < end; ++k) {
      const std::size_t slot = static_cast<std::size_t>(k - s.firstRecord);
      const uint64_t bytes = mRecords[k].diskBytes;
      // DecodeComment gets the record's listed size, so a length in the file that differs from the
      // scan's is caught and the sector load fails.
      const bool ok =
          comments ? SubjectFormat::DecodeComment(disk, bytes, commentRecords[slot], texts + textAt)
                   : SubjectFormat::DecodeSession(disk, sessionRecords[slot]);
      if (!ok) {
        return Fail(prefix + L"Error, record " + Text::FormatInt(k) +
                    L" of this kind is no "
                    L"longer where the file's index found it.  FilePath: " +
                    mPath);
      }
      if (comments) {
        // textAt advances by exactly what was reserved per record above, so the texts stay within
        // entry.texts.
        textAt += static_cast<std::size_t>(bytes - SubjectFormat::kCommentFixedBytes + 1);
      }
      disk += bytes;
    }
    i = end;
  }
  return 0;
}

}  // namespace Korvantis
