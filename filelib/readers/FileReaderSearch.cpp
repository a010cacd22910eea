// FileReader's timestamp searches: the sector search over the bounds in memory, then the
// record search in the sector's cached records.

#include "readers/FileReader.h"

#include <algorithm>

#include "text/KorText.h"

namespace Korvantis {

using namespace KorDataTypes;
using Text::FormatInt;
using Text::FormatUInt;

int FileReader::GetDataFromTimestamp(uint64_t timestamp, int searchFlag, void*& data,
                                     int& recordIndex, int& numRecords, int& bytesNewlyCached) {
  // Held across the search and the fetch, so that nothing evicts the sector in between.
  std::lock_guard lock(mLock);
  // Only loads made by the search are reported; the fetch below reports into a discarded variable.
  bytesNewlyCached = 0;
  if (CheckAccess(L"FileReader::GetDataFromTimestamp()", ReaderAccess::Target::kRecords) != 0) {
    return -1;
  }
  int rc;
  // The GetRecIndex calls are virtual, so a subclass's own searches run here, and each one takes
  // the recursive lock again.
  switch (searchFlag) {
    case -1: rc = GetRecIndexBeforeTS(timestamp, recordIndex, bytesNewlyCached); break;
    case 0: rc = GetRecIndexWithTS(timestamp, recordIndex, bytesNewlyCached); break;
    case 1: rc = GetRecIndexAfterTS(timestamp, recordIndex, bytesNewlyCached); break;
    default:
      return Fail(L"FileReader::GetDataFromTimestamp() - Error, Invalid search flags parameter: " +
                  FormatInt(searchFlag));
  }
  if (rc != 0) return rc;
  int dropped = 0;
  // The lock held since entry keeps the found record's sector from being evicted before this
  // fetch.
  return GetDataFromIndex(recordIndex, data, numRecords, dropped);
}

int FileReader::PrepareSearch(const wchar_t* operation) {
  // The operation name arrives bare, e.g. L"GetRecIndexAfterTS", and is wrapped as
  // "FileReader::GetRecIndexAfterTS()" for both failure lines.
  if (CheckAccess(std::wstring(L"FileReader::") + operation + L"()",
                  ReaderAccess::Target::kRecords) != 0) {
    return -1;
  }
  if (mSectorCount == 0) {
    return Fail(
        std::wstring(L"FileReader::") + operation +
        L"() - Error, file reader object contains an empty file with 0 records and 0 sectors.  "
        L"FilePath: " +
        mFilePath);
  }
  // The searches read mSectorBounds right after this, so the per-sector first and last timestamps
  // must be in memory by then.
  return EnsureSectorBounds();
}

int FileReader::GetRecIndexAfterTS(uint64_t timestamp, int& recordIndex, int& bytesNewlyCached) {
  std::lock_guard lock(mLock);
  bytesNewlyCached = 0;
  if (PrepareSearch(L"GetRecIndexAfterTS") != 0) return -1;
  // Only a timestamp past the last sector's end fails; one before the file's start falls through,
  // and the first record after it is returned.
  if (timestamp > mSectorBounds.LastTS(mSectorCount - 1)) {
    return Fail(
        L"FileReader::GetRecIndexAfterTS() - Error, timestamps was out of the file range.  "
        L"timestamp: " +
        FormatUInt(timestamp) + L".  FilePath: " + mFilePath);
  }
  int sectorIndex = -1;
  if (GetSectorAfterTS(timestamp, sectorIndex) != 0) return -1;
  return GetRecordAfterTS(recordIndex, sectorIndex, timestamp, bytesNewlyCached);
}

int FileReader::GetRecIndexBeforeTS(uint64_t timestamp, int& recordIndex, int& bytesNewlyCached) {
  std::lock_guard lock(mLock);
  bytesNewlyCached = 0;
  if (PrepareSearch(L"GetRecIndexBeforeTS") != 0) return -1;
  // Only a timestamp before the first sector's start fails; one past the file's end falls through
  // to the last record before it.
  if (timestamp < mSectorBounds.FirstTS(0)) {
    return Fail(
        L"FileReader::GetRecIndexBeforeTS() - Error, timestamps was out of the file range.  "
        L"timestamp: " +
        FormatUInt(timestamp) + L".  FilePath: " + mFilePath);
  }
  int sectorIndex = -1;
  if (GetSectorBeforeTS(timestamp, sectorIndex) != 0) return -1;
  return GetRecordBeforeTS(recordIndex, sectorIndex, timestamp, bytesNewlyCached);
}

int FileReader::GetRecIndexWithTS(uint64_t timestamp, int& recordIndex, int& bytesNewlyCached) {
  std::lock_guard lock(mLock);
  bytesNewlyCached = 0;
  if (PrepareSearch(L"GetRecIndexWithTS") != 0) return -1;
  if (timestamp < mSectorBounds.FirstTS(0) || timestamp > mSectorBounds.LastTS(mSectorCount - 1)) {
    return Fail(
        L"FileReader::GetRecIndexWithTS() - Error, timestamps was out of the file range.  "
        L"timestamp: " +
        FormatUInt(timestamp) + L", FilePath: " + mFilePath);
  }
  // Inside the file the answer is the first record whose range holds t. A sector can hold
  // it when its with-bound reaches t; the search takes such sectors in index order, up to
  // the first sector that starts after t, until one of them holds a record with t or a
  // record starting after t ends the search.
  int first = -1;
  if (GetSectorWithTS(timestamp, first) != 0) return -1;
  // NextWithCandidate sets sector to -1 when no later sector can hold t, which ends the loop.
  // Example: first = 2, sector 2 finishes with no match and no record after t, so the scan moves
  // on from sector 3.
  for (int sector = first; sector >= 0;) {
    WithScanEnd how = WithScanEnd::kError;
    int rc = GetRecordWithTS(recordIndex, sector, timestamp, bytesNewlyCached, &how);
    if (rc == 0) return 0;
    if (how == WithScanEnd::kError) return -1;  // a failed load or a bad spike header value
    if (how == WithScanEnd::kRecordAfterT) break;
    if (NextWithCandidate(timestamp, sector + 1, sector, bytesNewlyCached) != 0) return -1;
  }
  // The failure names the sector the search started at, not the last one it looked at.
  return Fail(L"FileReader::GetRecordWithTS() - Error, Unable to locate record in sector: " +
              FormatInt(first) + L" with timestamp " + FormatUInt(timestamp) + L".  FilePath: " +
              mFilePath);
}

// ---------------------------------------------------------------------------------------
// Sector searches

int FileReader::GetSectorAfterTS(uint64_t t, int& sectorIndex) {
  std::lock_guard lock(mLock);
  // The sector search uses the in-memory bounds only and reads no records; a negative result means
  // no sector qualifies.
  int found = mSectorBounds.FirstEndingAfter(t);
  if (found < 0) {
    return Fail(
        L"FileReader::GetSectorAfterTS() - Error, Unable to locate sector index for timestamp " +
        FormatUInt(t) + L".  FilePath: " + mFilePath);
  }
  sectorIndex = found;
  return 0;
}

int FileReader::GetSectorBeforeTS(uint64_t t, int& sectorIndex) {
  std::lock_guard lock(mLock);
  int found = mSectorBounds.LastStartingBefore(t);
  if (found < 0) {
    return Fail(
        L"FileReader::GetSectorBeforeTS() - Error, Unable to locate sector index for timestamp " +
        FormatUInt(t) + L".  FilePath: " + mFilePath);
  }
  sectorIndex = found;
  return 0;
}

int FileReader::NextWithCandidate(uint64_t t, int from, int& sectorIndex, int& bytesNewlyCached) {
  // A result of -1 with return 0 means no sector can hold t, which is not an error here; callers
  // decide whether it is one.
  sectorIndex = -1;
  for (int s = std::max(from, mSectorBounds.FirstWithCandidate(t)); s < mSectorCount; ++s) {
    if (mSectorBounds.FirstTS(s) > t) return 0;  // the scan gives up at a sector starting after t
    // A with-bound below t may only be an estimate; when it is not exact, the sector is loaded and
    // its records are scanned once for their largest end. SetExactWithEnd stores that end, so
    // later searches take the bound as it stands.
    if (mSectorBounds.WithBound(s) < t && !mSectorBounds.WithBoundExact(s)) {
      // CSC and data-processing-error records end where their own fields say: the sector's
      // largest end is known once its records have been looked at.
      if (!mSectorCache.IsLoaded(s) && ReadInSector(s, bytesNewlyCached) != 0) return -1;
      RecordTimeRules rules;
      if (GetSearchRulesFor(L"GetSectorWithTS", rules) != 0) return -1;
      const uint8_t* base = mSectorCache.Records(s);
      const std::size_t stride = static_cast<std::size_t>(mRecordSize);
      uint64_t end = 0;
      for (int i = 0; i < mSectorCache.Layout().RecordsIn(s); ++i) {
        end = std::max(end, rules.WithEnd(base + stride * static_cast<std::size_t>(i)));
      }
      mSectorBounds.SetExactWithEnd(s, end);
    }
    // Checked after any refinement, so a sector whose exact end now reaches t is returned even
    // though its estimate was too low.
    if (mSectorBounds.WithBound(s) >= t) {
      sectorIndex = s;
      return 0;
    }
  }
  return 0;
}

int FileReader::GetSectorWithTS(uint64_t t, int& sectorIndex) {
  std::lock_guard lock(mLock);
  int bytes = 0;
  if (NextWithCandidate(t, 0, sectorIndex, bytes) != 0) return -1;
  if (sectorIndex < 0) {
    return Fail(
        L"FileReader::GetSectorWithTS() - Error, Unable to locate sector index for timestamp " +
        FormatUInt(t) + L".  FilePath: " + mFilePath);
  }
  return 0;
}

// ---------------------------------------------------------------------------------------
// Record searches in a sector

int FileReader::GetSearchRulesFor(const wchar_t* operation, RecordTimeRules& rules) {
  // Only spike files need the extent, and it is computed once; an invalid alignment point or
  // sampling frequency fails every search until one succeeds.
  if (IsSpikeFile() && !mSpikeExtentKnown) {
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
    // The header does not change while the reader lives: later searches reuse the values
    // (also for an alignment point of 0, which GetAlignmentPoint looks up every time).
    mSpikeExtent = GetSpikeExtent(alignment, frequency);
    mSpikeExtentKnown = true;
  }
  // The rules bundle the file type, timestamp offset, record span and spike extent, and give the
  // start, end and search keys of each record.
  rules = RecordTimeRules(mType, mTimestampOffset, mRecordTimeSpan, mSpikeExtent);
  return 0;
}

uint8_t FileReader::SectorRecordOrder(int sector, const RecordTimeRules& rules) {
  // The order bits live in the cache per sector; they are computed only while kOrderKnown is clear
  // and then reused, so the records are checked for sort order at most once while that flag stays
  // set.
  uint8_t& order = mSectorCache.OrderBits(sector);
  if ((order & RecordTimeRules::kOrderKnown) == 0) {
    order = rules.OrderOf(mSectorCache.Records(sector), mSectorCache.Layout().RecordsIn(sector),
                          static_cast<std::size_t>(mRecordSize));
  }
  return order;
}

int FileReader::PrepareRecordSearch(const wchar_t* operation, const wchar_t* pathSeparator,
                                    int sectorIndex, int& bytesNewlyCached,
                                    RecordTimeRules& rules) {
  // pathSeparator lets the exact-timestamp search write ", FilePath: " where the others write ".
  // FilePath: ".
  if (sectorIndex < 0 || sectorIndex >= mSectorCount) {
    return Fail(std::wstring(L"FileReader::") + operation +
                L"() - Error, sector index was out of the range.  sectorIndex: " +
                FormatInt(sectorIndex) + pathSeparator + mFilePath);
  }
  if (!mSectorCache.IsLoaded(sectorIndex)) {
    int rc = ReadInSector(sectorIndex, bytesNewlyCached);
    if (rc != 0) return rc;
  }
  return GetSearchRulesFor(operation, rules);
}

int FileReader::GetRecordAfterTS(int& recordIndex, int sectorIndex, uint64_t t,
                                 int& bytesNewlyCached) {
  std::lock_guard lock(mLock);
  recordIndex = -1;
  RecordTimeRules rules;
  if (PrepareRecordSearch(L"GetRecordAfterTS", L".  FilePath: ", sectorIndex, bytesNewlyCached,
                          rules) != 0) {
    return -1;
  }
  const std::size_t stride = static_cast<std::size_t>(mRecordSize);
  const SectorLayout& layout = mSectorCache.Layout();
  // When the chosen sector holds no record after t (t inside its last record), the answer
  // is the first qualifying record of the sectors that follow.
  for (int s = sectorIndex; s < mSectorCount; ++s) {
    if (!mSectorCache.IsLoaded(s)) {
      int rc = ReadInSector(s, bytesNewlyCached);
      if (rc != 0) return rc;
    }
    const uint8_t* base = mSectorCache.Records(s);
    const int count = layout.RecordsIn(s);
    auto key = [&](int i) { return rules.AfterKey(base + stride * static_cast<std::size_t>(i)); };
    int found = count;
    if ((SectorRecordOrder(s, rules) & RecordTimeRules::kStartsAscending) != 0) {
      // PartitionPoint gives the first index whose key is not <= t. Keys 10, 20, 30 with t = 20
      // give 2; with t = 30 it gives count, and the scan continues in the next sector.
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
      // Touch marks the sector as recently used, so eviction picks other sectors before the one
      // the answer lies in.
      mSectorCache.Touch(s);
      recordIndex = layout.FirstRecord(s) + found;
      return 0;
    }
  }
  return Fail(L"FileReader::GetRecordAfterTS() - Error, Unable to locate record in sector: " +
              FormatInt(sectorIndex) + L" with timestamp " + FormatUInt(t) + L".  FilePath: " +
              mFilePath);
}

int FileReader::GetRecordBeforeTS(int& recordIndex, int sectorIndex, uint64_t t,
                                  int& bytesNewlyCached) {
  std::lock_guard lock(mLock);
  recordIndex = -1;
  RecordTimeRules rules;
  if (PrepareRecordSearch(L"GetRecordBeforeTS", L".  FilePath: ", sectorIndex, bytesNewlyCached,
                          rules) != 0) {
    return -1;
  }
  const std::size_t stride = static_cast<std::size_t>(mRecordSize);
  const SectorLayout& layout = mSectorCache.Layout();
  // When the chosen sector holds no record before t (a spike whose samples reach past t
  // opens it), the answer is the last qualifying record of the sectors before it.
  for (int s = sectorIndex; s >= 0; --s) {
    if (!mSectorCache.IsLoaded(s)) {
      int rc = ReadInSector(s, bytesNewlyCached);
      if (rc != 0) return rc;
    }
    const uint8_t* base = mSectorCache.Records(s);
    const int count = layout.RecordsIn(s);
    auto key = [&](int i) { return rules.BeforeKey(base + stride * static_cast<std::size_t>(i)); };
    int found = -1;
    if ((SectorRecordOrder(s, rules) & RecordTimeRules::kStartsAscending) != 0) {
      // One less than the first index whose key is not < t. Keys 10, 20, 30 with t = 20 give 1 - 1
      // = 0; with t = 5 they give -1, and the previous sector is tried.
      found = PartitionPoint(0, count, [&](int i) { return key(i) < t; }) - 1;
    } else {
      // Unsorted sectors are scanned from the end, so the highest-indexed qualifying record wins,
      // as in the sorted case.
      for (int i = count - 1; i >= 0; --i) {
        if (key(i) < t) {
          found = i;
          break;
        }
      }
    }
    if (found >= 0) {
      mSectorCache.Touch(s);
      recordIndex = layout.FirstRecord(s) + found;
      return 0;
    }
  }
  return Fail(L"FileReader::GetRecordBeforeTS() - Error, Unable to locate record in sector: " +
              FormatInt(sectorIndex) + L" with timestamp " + FormatUInt(t) + L".  FilePath: " +
              mFilePath);
}

int FileReader::GetRecordWithTS(int& recordIndex, int sectorIndex, uint64_t t,
                                int& bytesNewlyCached, WithScanEnd* how) {
  std::lock_guard lock(mLock);
  recordIndex = -1;
  WithScanEnd ignored;
  // how may be null; its result then goes to a local that nobody reads.
  WithScanEnd& scanEnd = how != nullptr ? *how : ignored;
  scanEnd = WithScanEnd::kError;
  RecordTimeRules rules;
  if (PrepareRecordSearch(L"GetRecordWithTS", L", FilePath: ", sectorIndex, bytesNewlyCached,
                          rules) != 0) {
    return -1;
  }
  // From here a failure without an earlier stop means the whole sector was scanned with no match,
  // so the caller may try the next candidate.
  scanEnd = WithScanEnd::kSectorDone;
  const std::size_t stride = static_cast<std::size_t>(mRecordSize);
  const SectorLayout& layout = mSectorCache.Layout();
  const uint8_t* base = mSectorCache.Records(sectorIndex);
  const int count = layout.RecordsIn(sectorIndex);
  auto start = [&](int i) { return rules.WithStart(base + stride * static_cast<std::size_t>(i)); };
  auto end = [&](int i) { return rules.WithEnd(base + stride * static_cast<std::size_t>(i)); };
  int found = -1;
  uint8_t order = SectorRecordOrder(sectorIndex, rules);
  if ((order & RecordTimeRules::kStartsAscending) != 0) {
    // The scan stops at the first record starting after t; before it, the first record
    // whose range reaches t.
    int limit = PartitionPoint(0, count, [&](int i) { return start(i) <= t; });
    if (limit < count) scanEnd = WithScanEnd::kRecordAfterT;
    if ((order & RecordTimeRules::kEndsAscending) != 0) {
      // With ends also ascending, the first record whose end reaches t is found by bisection among
      // records starting at or before t.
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
    // Unsorted records are checked in order; the first record starting after t ends the scan even
    // if a later one would contain t.
    for (int i = 0; i < count; ++i) {
      if (t < start(i)) {
        scanEnd = WithScanEnd::kRecordAfterT;
        break;
      }
      if (t <= end(i)) {
        found = i;
        break;
      }
    }
  }
  if (found < 0) {
    return Fail(L"FileReader::GetRecordWithTS() - Error, Unable to locate record in sector: " +
                FormatInt(sectorIndex) + L" with timestamp " + FormatUInt(t) + L".  FilePath: " +
                mFilePath);
  }
  // The outcome is set before Touch and the index, so how reads kFound whenever 0 is returned.
  scanEnd = WithScanEnd::kFound;
  mSectorCache.Touch(sectorIndex);
  recordIndex = layout.FirstRecord(sectorIndex) + found;
  return 0;
}

}  // namespace Korvantis
