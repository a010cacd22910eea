// The session-index reading side's sectors and cache, over a fake file (no disk): sector
// layout by record count, the records handed out, eviction through the entry pool, records
// appended while reading, and the bytes accounted against what is allocated.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "session/SessionIndexCache.h"

using namespace Korvantis;
using KorDataTypes::SessionIndexRec;

namespace {

constexpr uint64_t kRec = sizeof(SessionIndexRec);

/// A file of `records` records, each holding its index in its start timestamp; counts reads.
struct FakeFile {
  int records = 0;
  int reads = 0;
  SessionIndexCache::ReadFunction Reader() {
    return [this](uint64_t offset, void* buffer, std::size_t count, int&) -> int64_t {
      ++reads;
      const uint64_t end = kSessionIndexHeaderBytes + records * kRec;
      if (offset >= end) return 0;
      const std::size_t n = std::min<uint64_t>(count, end - offset);
      auto* out = static_cast<uint8_t*>(buffer);
      std::memset(out, 0, n);
      // Sectors are read whole: the offset is a record's start.
      for (std::size_t at = 0; at + kRec <= n; at += kRec) {
        const uint64_t index = (offset + at - kSessionIndexHeaderBytes) / kRec;
        const uint64_t times[2] = {index, index + 1};
        std::memcpy(out + at + offsetof(SessionIndexRec, StartTimeStamp), times, sizeof times);
      }
      return static_cast<int64_t>(n);
    };
  }
};

struct LayoutCase {
  int records;
  int perSector;
  std::vector<int> sectorSizes;
  int maxEntries;
};

class SessionIndexCacheLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(SessionIndexCacheLayout, SectorsFollowTheRecordCount) {
  const LayoutCase& c = GetParam();
  FakeFile file{c.records};
  SessionIndexCache cache;
  ASSERT_EQ(cache.Create(c.records, file.Reader(), L"f.qsif"), 0);
  EXPECT_EQ(cache.RecordsPerSector(), c.perSector);
  ASSERT_EQ(cache.SectorCount(), static_cast<int>(c.sectorSizes.size()));
  int first = 0;
  for (int s = 0; s < cache.SectorCount(); ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(cache.SectorFirstRecord(s), first);
    EXPECT_EQ(cache.SectorLastRecord(s) - cache.SectorFirstRecord(s) + 1, c.sectorSizes[s]);
    first += c.sectorSizes[s];
  }
  EXPECT_EQ(cache.MaxEntryCount(), c.maxEntries);
  // Nothing is allocated before the first read.
  EXPECT_EQ(cache.AllocatedBytes(), 0u);
  EXPECT_EQ(file.reads, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, SessionIndexCacheLayout,
    ::testing::Values(LayoutCase{0, 5000, {0}, 1}, LayoutCase{10, 5000, {10}, 1},
                      LayoutCase{19, 5000, {19}, 1}, LayoutCase{20, 20, {20}, 1},
                      LayoutCase{100, 100, {100}, 1}, LayoutCase{4999, 4999, {4999}, 1},
                      LayoutCase{5000, 5000, {5000}, 1},
                      LayoutCase{12000, 5000, {5000, 5000, 2000}, 1}),
    [](const auto& p) { return "Records" + std::to_string(p.param.records); });

/// A cache over a fake file, and the outputs of its last GetRecord call.
struct CacheOver {
  /// `claimed`: the record count the cache is told (-1: the file's).
  explicit CacheOver(int records, int claimed = -1) : file{records} {
    created = cache.Create(claimed < 0 ? records : claimed, file.Reader(), L"f.qsif");
  }
  int Get(int index) { return cache.GetRecord(index, record, numRecords, newlyCached); }
  uint64_t Start() const { return record->StartTimeStamp; }

  FakeFile file;
  SessionIndexCache cache;
  int created = -1;
  SessionIndexRec* record = nullptr;
  int numRecords = 0, newlyCached = 0;
};

TEST(SessionIndexCache, RecordsComeFromTheirSectorWithTheCountToItsEnd) {
  CacheOver c(12000);
  ASSERT_EQ(c.created, 0);
  struct Case {
    int index, numRecords;
  };
  for (Case k : {Case{0, 5000}, Case{4998, 2}, Case{4999, 1}, Case{5000, 5000}, Case{11999, 1},
                 Case{10000, 2000}}) {
    SCOPED_TRACE(k.index);
    ASSERT_EQ(c.Get(k.index), 0);
    EXPECT_EQ(c.Start(), static_cast<uint64_t>(k.index));
    EXPECT_EQ(c.numRecords, k.numRecords);
  }
  // One entry of 5000 records, allocated once and reused by every sector.
  EXPECT_EQ(c.cache.EntryCount(), 1);
  EXPECT_EQ(c.cache.AllocatedBytes(), 5000 * kRec);
}

TEST(SessionIndexCache, BytesNewlyCachedIsWhatTheEntryAllocated) {
  CacheOver c(10);
  ASSERT_EQ(c.Get(3), 0);
  // Ten records, not a sector's 5000.
  EXPECT_EQ(c.newlyCached, static_cast<int>(10 * kRec));
  EXPECT_EQ(c.cache.AllocatedBytes(), 10 * kRec);
  ASSERT_EQ(c.Get(4), 0);
  EXPECT_EQ(c.newlyCached, 0);
  EXPECT_EQ(c.file.reads, 1);  // a loaded sector is not read again
}

TEST(SessionIndexCache, EvictionReusesTheEntryAndReloadsOnReturn) {
  CacheOver c(12000);
  for (int index : {0, 5000, 0, 10000, 10001}) {
    ASSERT_EQ(c.Get(index), 0);
    EXPECT_EQ(c.Start(), static_cast<uint64_t>(index));
  }
  EXPECT_EQ(c.file.reads, 4);
  EXPECT_EQ(c.cache.LoadedSectorCount(), 1);
  EXPECT_TRUE(c.cache.IsLoaded(2));
  EXPECT_EQ(c.cache.EntryCount(), 1);
}

TEST(SessionIndexCache, AppendedRecordsFillTheLastSectorThenFormNewOnes) {
  CacheOver c(100);
  ASSERT_EQ(c.Get(99), 0);
  c.file.records = 350;
  ASSERT_EQ(c.cache.Append(250), 0);
  ASSERT_EQ(c.cache.SectorCount(), 4);
  const int sizes[] = {100, 100, 100, 50};
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(c.cache.SectorLastRecord(s) - c.cache.SectorFirstRecord(s) + 1, sizes[s]);
  }
  EXPECT_TRUE(c.cache.IsLoaded(0));  // full already: it took none of them
  ASSERT_EQ(c.Get(349), 0);
  EXPECT_EQ(c.Start(), 349u);
  EXPECT_EQ(c.numRecords, 1);
}

TEST(SessionIndexCache, AGrowingSectorIsUnloadedAndItsEntryGrows) {
  CacheOver c(10);
  ASSERT_EQ(c.Get(0), 0);
  c.file.records = 15;
  ASSERT_EQ(c.cache.Append(5), 0);
  EXPECT_FALSE(c.cache.IsLoaded(0));
  ASSERT_EQ(c.Get(14), 0);
  EXPECT_EQ(c.Start(), 14u);
  EXPECT_EQ(c.newlyCached, static_cast<int>(5 * kRec));  // from 10 to 15 records
  EXPECT_EQ(c.cache.AllocatedBytes(), 15 * kRec);
  EXPECT_EQ(c.cache.EntryCount(), 1);
}

TEST(SessionIndexCache, AnEmptyFileGetsItsFirstEntryWhenRecordsArrive) {
  CacheOver c(0);
  EXPECT_EQ(c.Get(0), -1);
  EXPECT_EQ(c.cache.LastError(),
            L"SessionIndexFile::GetDataFromIndex() - Error, invalid value for record index.  "
            L"Record Index: 0, File Record Count: 0, FilePath: f.qsif");
  c.file.records = 3;
  ASSERT_EQ(c.cache.Append(3), 0);
  ASSERT_EQ(c.Get(2), 0);
  EXPECT_EQ(c.Start(), 2u);
  EXPECT_EQ(c.newlyCached, static_cast<int>(3 * kRec));
}

TEST(SessionIndexCache, AShortReadLeavesTheSectorUnloadedAndItsEntryFree) {
  CacheOver c(100, 200);  // told of more records than the file has
  EXPECT_EQ(c.Get(150), -1);
  EXPECT_EQ(c.cache.LastError(),
            L"SessionIndexFile::ReadInSector() - Error reading from file, buffer read was not "
            L"equal to the size requested.  FilePath: f.qsif");
  EXPECT_EQ(c.cache.LoadedSectorCount(), 0);
  // The entry survives for the next load.
  EXPECT_EQ(c.cache.EntryCount(), 1);
  EXPECT_EQ(c.cache.AllocatedBytes(), 200 * kRec);
}

TEST(SessionIndexCache, ForgettingARecordReloadsItsSector) {
  CacheOver c(30);
  ASSERT_EQ(c.Get(5), 0);
  c.cache.ForgetRecord(7);
  EXPECT_FALSE(c.cache.IsLoaded(0));
  ASSERT_EQ(c.Get(5), 0);
  EXPECT_EQ(c.file.reads, 2);
  EXPECT_EQ(c.newlyCached, 0);  // the entry went back to the pool, not away
  c.cache.ForgetRecord(-1);     // outside: nothing happens
  c.cache.ForgetRecord(30);
  EXPECT_TRUE(c.cache.IsLoaded(0));
}

}  // namespace
