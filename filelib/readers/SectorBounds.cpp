#include "readers/SectorBounds.h"

#include <new>

#include "readers/ReadOnlyFile.h"

namespace Korvantis {

void SectorBounds::Release() {
  std::vector<uint64_t>().swap(mFirst);
  std::vector<uint64_t>().swap(mLast);
  mWalked = false;
  mFirstsAscending = false;
  mLastsAscending = false;
}

int SectorBounds::Walk(const SectorLayout& layout, const RecordTimeRules& rules,
                       const RecordSectorCache::ReadFunction& read, const std::wstring& path) {
  Release();
  auto readFailed = [&](int error, int64_t got) {
    Release();
    std::wstring reason = got < 0 ? ReadOnlyFile::ErrorText(error) : std::wstring(L"end of file reached");
    mLastError = L"FileReader::InitializeRecordStorage() - Error reading from file, unable to init "
                 L"sector list.  FilePath: " + path + L" Error Code: " + reason;
    return -1;
  };
  const int32_t sectors = layout.SectorCount();
  try {
    mFirst.resize(static_cast<std::size_t>(sectors));
    mLast.resize(static_cast<std::size_t>(sectors));
  } catch (const std::bad_alloc&) {
    Release();
    mLastError = L"FileReader::InitializeRecordStorage() - Error allocating memory for the sector "
                 L"bounds.  FilePath: " + path;
    return -1;
  }
  if (sectors == 0) {
    mWalked = true;
    return 0;
  }

  // One read a sector: its last record, and with it the start of the next sector's first
  // record (up to the end of that record's timestamp field, the only part of it used).
  const std::size_t recordBytes = static_cast<std::size_t>(layout.recordSize);
  std::vector<uint8_t> block(2 * recordBytes);
  int error = 0;
  int64_t got = read(layout.RecordOffset(0), block.data(), recordBytes, error);
  if (got != static_cast<int64_t>(recordBytes)) return readFailed(error, got);
  uint64_t nextFirst = rules.AfterKey(block.data());

  for (int32_t s = 0; s < sectors; ++s) {
    mFirst[static_cast<std::size_t>(s)] = nextFirst;
    const bool hasNext = s + 1 < sectors;
    const std::size_t want = hasNext ? 2 * recordBytes : recordBytes;
    got = read(layout.RecordOffset(layout.LastRecord(s)), block.data(), want, error);
    if (got != static_cast<int64_t>(want)) return readFailed(error, got);
    mLast[static_cast<std::size_t>(s)] = rules.LastSample(block.data());
    if (hasNext) nextFirst = rules.AfterKey(block.data() + recordBytes);
  }

  mFirstsAscending = true;
  mLastsAscending = true;
  for (std::size_t s = 1; s < mFirst.size(); ++s) {
    if (mFirst[s] < mFirst[s - 1]) mFirstsAscending = false;
    if (mLast[s] < mLast[s - 1]) mLastsAscending = false;
  }
  mWalked = true;
  return 0;
}

int32_t SectorBounds::FirstEndingAfter(uint64_t t) const {
  const int32_t count = SectorCount();
  int32_t found = count;
  if (mLastsAscending) {
    found = PartitionPoint(0, count, [&](int32_t s) { return LastTS(s) <= t; });
  } else {
    for (int32_t s = 0; s < count; ++s) {
      if (LastTS(s) > t) {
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
    return PartitionPoint(0, count, [&](int32_t s) { return FirstTS(s) < t; }) - 1;
  }
  for (int32_t s = count - 1; s >= 0; --s) {
    if (FirstTS(s) < t) return s;
  }
  return -1;
}

int32_t SectorBounds::FirstHolding(uint64_t t) const {
  const int32_t count = SectorCount();
  if (mFirstsAscending && mLastsAscending) {
    // The scan gives up at the first sector starting after t; with ascending starts that is
    // past every candidate, so the answer is the first sector ending at or after t, if it
    // starts at or before t.
    int32_t s = PartitionPoint(0, count, [&](int32_t i) { return LastTS(i) < t; });
    return (s < count && FirstTS(s) <= t) ? s : -1;
  }
  for (int32_t s = 0; s < count; ++s) {
    if (FirstTS(s) > t) break;
    if (t <= LastTS(s)) return s;
  }
  return -1;
}

}  // namespace Korvantis
