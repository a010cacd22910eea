/*
 * Reads every sector's time bounds from the file once, then answers the sector searches from
 * memory. Walk reads one sector's last record together with the next sector's first record in a
 * single read. It fills the after-bound and with-bound arrays only for the types that need them,
 * and it notes which bound arrays never decrease. The searches use those flags to choose between a
 * PartitionPoint bisection and an index-order scan.
 */
#include "readers/SectorBounds.h"

#include <algorithm>
#include <new>

#include "readers/ReadOnlyFile.h"

namespace Korvantis {

void SectorBounds::Release() {
  // Swapping with an empty vector frees the capacity too, which clear() would keep.
  std::vector<uint64_t>().swap(mFirst);
  std::vector<uint64_t>().swap(mLast);
  std::vector<uint64_t>().swap(mAfterBound);
  std::vector<uint64_t>().swap(mWithBound);
  std::vector<uint8_t>().swap(mWithExact);
  mWalked = false;
  mFirstsAscending = false;
  mAfterAscending = false;
  mWithAscending = false;
}

int SectorBounds::Walk(const SectorLayout& layout, const RecordTimeRules& rules,
                       const RecordSectorCache::ReadFunction& read, const std::wstring& path) {
  Release();
  // got >= 0 means the read returned fewer bytes than asked, so there is no errno to report.
  // Release leaves the bounds empty.
  auto readFailed = [&](int error, int64_t got) {
    Release();
    std::wstring reason =
        got < 0 ? ReadOnlyFile::ErrorText(error) : std::wstring(L"end of file reached");
    mLastError =
        L"FileReader::InitializeRecordStorage() - Error reading from file, unable to init "
        L"sector list.  FilePath: " +
        path + L" Error Code: " + reason;
    return -1;
  };
  const int32_t sectors = layout.SectorCount();
  const bool dpe = rules.Type() == KorDataTypes::DataProcessingErrors;
  const bool ownEnds = !rules.EndsFollowStarts();
  try {
    mFirst.resize(static_cast<std::size_t>(sectors));
    mLast.resize(static_cast<std::size_t>(sectors));
    if (dpe) mAfterBound.resize(static_cast<std::size_t>(sectors));
    if (rules.IsSpike() || ownEnds) mWithBound.resize(static_cast<std::size_t>(sectors));
    if (ownEnds) mWithExact.assign(static_cast<std::size_t>(sectors), 0);
  } catch (const std::bad_alloc&) {
    Release();
    mLastError =
        L"FileReader::InitializeRecordStorage() - Error allocating memory for the sector "
        L"bounds.  FilePath: " +
        path;
    return -1;
  }
  // A file with no records is walked, with empty bounds. Nothing is read, so a zero-length read
  // can never count as a failure.
  if (sectors == 0) {
    mWalked = true;
    return 0;
  }

  // One read a sector: its last record, and with it the start of the next sector's first
  // record (up to the end of that record's timestamp field, the only part of it used).
  const std::size_t recordBytes = static_cast<std::size_t>(layout.recordSize);
  std::vector<uint8_t> block(2 * recordBytes);
  int error = 0;
  // Only the first sector's first record is read alone. Every later first record comes along with
  // the previous sector's last record.
  int64_t got = read(layout.RecordOffset(0), block.data(), recordBytes, error);
  if (got != static_cast<int64_t>(recordBytes)) return readFailed(error, got);
  uint64_t nextFirst = rules.AfterKey(block.data());

  for (int32_t s = 0; s < sectors; ++s) {
    mFirst[static_cast<std::size_t>(s)] = nextFirst;
    const bool hasNext = s + 1 < sectors;
    // The last sector has no next record. Asking for two records there would come up short and
    // fail the walk.
    const std::size_t want = hasNext ? 2 * recordBytes : recordBytes;
    // With recordsPerSector 1000, sector 0 reads records 999 and 1000 into the block.
    got = read(layout.RecordOffset(layout.LastRecord(s)), block.data(), want, error);
    if (got != static_cast<int64_t>(want)) return readFailed(error, got);
    const uint8_t* last = block.data();
    const uint64_t lastTS = rules.LastSample(last);
    mLast[static_cast<std::size_t>(s)] = lastTS;
    if (dpe) mAfterBound[static_cast<std::size_t>(s)] = std::max(lastTS, rules.AfterKey(last));
    if (rules.IsSpike())
      mWithBound[static_cast<std::size_t>(s)] = std::max(lastTS, rules.WithEnd(last));
    // CSC and data-processing-error sectors start at lastTS. SetExactWithEnd raises them once the
    // records have been seen.
    if (ownEnds) mWithBound[static_cast<std::size_t>(s)] = lastTS;
    if (hasNext) nextFirst = rules.AfterKey(block.data() + recordBytes);
  }

  mFirstsAscending = true;
  mAfterAscending = true;
  // Walk alone sets this flag, and it is false for CSC and data-processing-error files, so their
  // with-searches never bisect.
  mWithAscending = !ownEnds;  // exact with-bounds come later, sector by sector
  for (int32_t s = 1; s < sectors; ++s) {
    if (FirstTS(s) < FirstTS(s - 1)) mFirstsAscending = false;
    if (AfterBound(s) < AfterBound(s - 1)) mAfterAscending = false;
    if (WithBound(s) < WithBound(s - 1)) mWithAscending = false;
  }
  mWalked = true;
  return 0;
}

void SectorBounds::SetExactWithEnd(int32_t sector, uint64_t end) {
  if (mWithExact.empty()) return;
  // The bound is never below lastTS, so it also covers the records' last samples.
  mWithBound[static_cast<std::size_t>(sector)] = std::max(LastTS(sector), end);
  mWithExact[static_cast<std::size_t>(sector)] = 1;
}

int32_t SectorBounds::FirstEndingAfter(uint64_t t) const {
  const int32_t count = SectorCount();
  int32_t found = count;
  if (mAfterAscending) {
    // With ascending bounds, the sectors ending at or before t form a prefix, and the partition
    // point is the first sector past it.
    found = PartitionPoint(0, count, [&](int32_t s) { return AfterBound(s) <= t; });
  } else {
    for (int32_t s = 0; s < count; ++s) {
      if (AfterBound(s) > t) {
        found = s;
        break;
      }
    }
  }
  return found < count ? found : -1;
}

int32_t SectorBounds::LastStartingBefore(uint64_t t) const {
  const int32_t count = SectorCount();
  if (mFirstsAscending) {
    // The partition point is the count of sectors starting before t, so subtracting 1 gives the
    // last of them, or -1 when there are none.
    return PartitionPoint(0, count, [&](int32_t s) { return FirstTS(s) < t; }) - 1;
  }
  for (int32_t s = count - 1; s >= 0; --s) {
    if (FirstTS(s) < t) return s;
  }
  return -1;
}

int32_t SectorBounds::FirstWithCandidate(uint64_t t) const {
  // With ascending starts and exact, ascending with-bounds, the sectors whose bound is
  // before t form a prefix; the scan that skips them one by one ends in the same place.
  if (!mFirstsAscending || !mWithAscending) return 0;
  return PartitionPoint(0, SectorCount(), [&](int32_t s) { return WithBound(s) < t; });
}

}  // namespace Korvantis
