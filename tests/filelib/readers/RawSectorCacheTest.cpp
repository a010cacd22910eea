// The raw-data sector cache on its own, over an in-memory file: loading and checking,
// eviction and shrinking, and the timestamp searches.
#include "readers/RawSectorCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/RecordFixtures.h"

namespace {

using KorDataTypes::QRDRec;
using Korvantis::RawSectorCache;

// Must match the "-NumADChannels" value that RawFile writes into the header.
constexpr int kChannels = 4;

// Timestamps rise strictly by 10 from 1000. Exact searches therefore hit a record, while times
// between records fall into the gaps.
uint64_t TimeOf(int i) { return 1000 + 10 * static_cast<uint64_t>(i); }
// Every record gets distinct samples, including a negative one. 1 << (i % 31) stays within
// int32_t.
std::vector<int32_t> SamplesOf(int i) { return {i, -i, 7 * i, 1 << (i % 31)}; }

// A raw file image of `count` records with N = 4; `damage` breaks that record's check word.
std::string RawFile(int count, std::optional<int> damage = std::nullopt) {
  KorTest::RecordFileBuilder file(KorTest::HeaderBuilder().Key("-NumADChannels", "4"));
  for (int i = 0; i < count; ++i) {
    KorTest::RawRecordSpec fields{.timestamp = TimeOf(i), .samples = SamplesOf(i)};
    fields.status = static_cast<uint32_t>(i);
    // With no damage given, the optional never equals i, so no record is broken.
    fields.breakCheckWord = damage == i;
    file.Add(KorTest::RawRecord(fields));
  }
  return file.Bytes();
}

struct CacheOverImage {
  explicit CacheOverImage(std::string bytes, uint32_t maxBytes = 10u << 20)
      : image(std::move(bytes)) {
    RawSectorCache::Layout layout;
    layout.channelCount = kChannels;
    // The record count is the data size after the 16384-byte header divided by one record's size.
    layout.recordCount =
        static_cast<int>((image.size() - 16384) / KorTest::RawRecordSize(kChannels));
    layout.dataOffset = 16384;
    layout.maxBytes = maxBytes;
    // The cache reads the in-memory image through this callback. Short reads at the end return
    // fewer bytes, and a read past the end returns 0.
    auto read = [this](uint64_t offset, void* buffer, std::size_t count, int&) -> int64_t {
      if (offset >= image.size()) return 0;
      std::size_t n = std::min<std::size_t>(count, image.size() - offset);
      std::memcpy(buffer, image.data() + offset, n);
      ++reads;
      return static_cast<int64_t>(n);
    };
    EXPECT_EQ(cache.Create(layout, read, L"/mem.qrd"), 0);
  }
  std::string image;
  int reads = 0;
  RawSectorCache cache;
};

void ExpectRecord(RawSectorCache& cache, int index) {
  SCOPED_TRACE("record " + std::to_string(index));
  const QRDRec* rec = nullptr;
  int numRecords = 0;
  ASSERT_EQ(cache.GetRecord(index, rec, numRecords, L"Test"), 0)
      << std::string(cache.LastError().begin(), cache.LastError().end());
  EXPECT_EQ(rec->TimeStamp, TimeOf(index));
  EXPECT_EQ(rec->PacketId, 1u);
  EXPECT_EQ(rec->PacketSize, 14u);
  EXPECT_EQ(rec->Status, static_cast<uint32_t>(index));
  std::vector<int32_t> expected = SamplesOf(index);
  ASSERT_NE(rec->Samples, nullptr);
  EXPECT_EQ(std::vector<int32_t>(rec->Samples, rec->Samples + kChannels), expected);
  // The count of records left in the sector from the index onward. Sectors hold 1000 records, and
  // the last sector of a 2500-record file holds 500. For index 2100: 1000 - 100 - 500 = 400, which
  // is 2500 - 2100.
  EXPECT_EQ(numRecords, 1000 - index % 1000 - (index >= 2000 ? 500 : 0));
}

TEST(RawSectorCacheLayout, EntriesFollowTheBudgetAndTheSectorCount) {
  struct Case {
    int records;
    uint32_t maxBytes;
    int sectors, entries;
  } cases[] = {
      {0, 10u << 20, 0, 0}, {1, 10u << 20, 1, 1}, {2500, 10u << 20, 3, 3},
      {2500, 96000, 3, 1},  {2500, 50000, 3, 1},  {2500, 2 * 96000, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.records) + " records, budget " + std::to_string(c.maxBytes));
    CacheOverImage f(RawFile(c.records), c.maxBytes);
    EXPECT_EQ(f.cache.SectorCount(), c.sectors);
    EXPECT_EQ(f.cache.EntryCount(), c.entries);
    EXPECT_EQ(f.reads, 0);  // nothing is read until a record is asked for
  }
  CacheOverImage small(RawFile(3));
  EXPECT_EQ(small.cache.EntryBytes(), 3u * (80 + 16));  // sized for the one short sector
}

TEST(RawSectorCacheDamage, DamagedSectorFailsAndNeverOverwritesAnother) {
  CacheOverImage f(RawFile(2500, 1500));
  ExpectRecord(f.cache, 0);
  ExpectRecord(f.cache, 2499);
  const QRDRec* rec = nullptr;
  int n = 0;
  // Damaging record 1500 makes the whole of sector 1 (records 1000 to 1999) fail its check.
  EXPECT_EQ(f.cache.GetRecord(1000, rec, n, L"Test"), -1);
  EXPECT_EQ(f.cache.LastError(),
            L"FileReaderQRD::ReadInSector() - CRC check failed. File: /mem.qrd");
  EXPECT_FALSE(f.cache.IsLoaded(1));
  EXPECT_EQ(f.cache.GetRecord(1999, rec, n, L"Test"), -1);  // the whole sector is unreadable
  ExpectRecord(f.cache, 500);
  ExpectRecord(f.cache, 2000);

  // Shrink to two entries, both loaded; the failed load of sector 1 must take the entry of
  // the sector it evicts and give it back, leaving sector 2's records alone.
  int freed = 0;
  ASSERT_EQ(f.cache.EntryCount(), 3);
  ASSERT_EQ(f.cache.ReduceMemory(freed), 0);
  // One whole entry is freed, and MaxBytes drops by the same amount.
  EXPECT_EQ(freed, 1000 * (80 + 16));
  EXPECT_EQ(f.cache.MaxBytes(), (10u << 20) - 1000 * (80 + 16));
  ASSERT_EQ(f.cache.EntryCount(), 2);
  ExpectRecord(f.cache, 1);
  const QRDRec* kept = nullptr;
  ASSERT_EQ(f.cache.GetRecord(2100, kept, n, L"Test"), 0);
  // Each failed load of sector 1 evicts the sector used longest ago. The first time that is sector
  // 0, because 2100 was read after it. After the reads of 999, 2100 and 7 it is sector 2. Each
  // pass reloads whatever was dropped.
  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_EQ(f.cache.GetRecord(1200, rec, n, L"Test"), -1);
    EXPECT_EQ(f.cache.LoadedSectorCount(), 1);
    ExpectRecord(f.cache, 999);
    ExpectRecord(f.cache, 2100);
    ExpectRecord(f.cache, 7);
  }
  ASSERT_EQ(f.cache.ReduceMemory(freed), 0);
  EXPECT_EQ(freed, 1000 * (80 + 16));
  EXPECT_EQ(f.cache.EntryCount(), 1);
  ASSERT_EQ(f.cache.ReduceMemory(freed), 0);  // one entry always stays
  EXPECT_EQ(freed, 0);
  // Sector 1 still fails with a single entry, and the next reads reload sector 2 and then sector 0
  // into that entry.
  EXPECT_EQ(f.cache.GetRecord(1001, rec, n, L"Test"), -1);
  ExpectRecord(f.cache, 2400);
  ExpectRecord(f.cache, 0);
}

TEST(RawSectorCacheDamage, BrokenStartWordOfFirstOrLastRecordFailsTheSector) {
  // The tested records are the first and last of sector 1 and the last record of the file.
  for (int broken : {1000, 1999, 2499}) {
    SCOPED_TRACE(broken);
    std::string image = RawFile(2500);
    const std::size_t offset = 16384 + broken * KorTest::RawRecordSize(kChannels);
    KorTest::PutU32(image, offset, 0x801);
    // The second word is changed by the same bits that separate 0x801 from 0x800. The check word
    // therefore still matches, and the error reported is the buffer check, not the CRC check.
    KorTest::PutU32(image, offset + 4, KorTest::GetU32(image, offset + 4) ^ 0x801 ^ 0x800);
    CacheOverImage f(image);
    const QRDRec* rec = nullptr;
    int n = 0;
    EXPECT_EQ(f.cache.GetRecord(broken, rec, n, L"Test"), -1);
    EXPECT_EQ(f.cache.LastError(),
              L"FileReaderQRD::ReadInSector() - Record buffer not valid. File: /mem.qrd");
    ExpectRecord(f.cache, 5);
  }
}

// Reference answer by linear scan. Flag 1 finds the first record later than t, flag -1 the last
// record earlier than t, and flag 0 an exact match. Every comparison is strict.
std::optional<int> Expected(int count, uint64_t t, int flag) {
  if (flag == 1) {
    for (int i = 0; i < count; ++i)
      if (TimeOf(i) > t) return i;
  } else if (flag == -1) {
    for (int i = count - 1; i >= 0; --i)
      if (TimeOf(i) < t) return i;
  } else {
    for (int i = 0; i < count; ++i)
      if (TimeOf(i) == t) return i;
  }
  return std::nullopt;
}

TEST(RawSectorCacheSearch, FlagsAtAndAroundSectorBoundaries) {
  const int count = 2500;
  std::vector<uint64_t> times;
  for (int i : {0, 1, 998, 999, 1000, 1001, 1999, 2000, 2001, 2498, 2499}) {
    for (int d : {-1, 0, 1, 5}) times.push_back(TimeOf(i) + d);
  }
  times.push_back(0);
  times.push_back(TimeOf(count - 1) + 1000000);
  const std::string image = RawFile(count);
  // The warm cache is shared by every search, so sectors loaded by one search stay loaded for the
  // later ones.
  CacheOverImage warm(image);
  for (uint64_t t : times) {
    for (int flag : {-1, 0, 1}) {
      std::optional<int> want = Expected(count, t, flag);
      CacheOverImage cold(image);  // every search from an empty cache runs the bisection
      for (RawSectorCache* cache : {&cold.cache, &warm.cache}) {
        SCOPED_TRACE("t=" + std::to_string(t) + " flag=" + std::to_string(flag) +
                     (cache == &warm.cache ? " warm" : " cold"));
        // Starting at -7 shows that the search sets the index to -1 itself when nothing matches.
        int index = -7;
        int result = cache->FindRecordIndex(t, flag, index);
        if (want) {
          EXPECT_EQ(result, 0) << std::string(cache->LastError().begin(), cache->LastError().end());
          EXPECT_EQ(index, *want);
        } else {
          EXPECT_EQ(result, -1);
          EXPECT_EQ(index, -1);
        }
      }
    }
  }
}

TEST(RawSectorCacheSearch, BisectionProbesAboutLogSectors) {
  // log2 of 64 sectors is 6, so at most 7 probes allows one over that.
  CacheOverImage f(RawFile(64 * 1000));  // 64 sectors
  int index = 0;
  ASSERT_EQ(f.cache.FindRecordIndex(TimeOf(41234), 0, index), 0);
  EXPECT_EQ(index, 41234);
  EXPECT_LE(f.cache.ProbeCount(), 7u);
  // The probes leave only the sector holding the answer loaded.
  EXPECT_EQ(f.cache.LoadedSectorCount(), 1);
  // Only the flags -1, 0 and 1 are accepted.
  EXPECT_EQ(f.cache.FindRecordIndex(3, 7, index), -1);
  EXPECT_EQ(f.cache.LastError(),
            L"FileReaderQRD::FindRecordByTS() - Error, Invalid search flags parameter: 7");
}

}  // namespace
