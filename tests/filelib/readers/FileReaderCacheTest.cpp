// FileReader's sector table and cache: geometry, eviction order, shrinking, failed loads,
// shut-down and the retry of a failed initialisation.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "FileReaderFixtures.h"
#include "support/TempDir.h"
#include "text/KorText.h"

using namespace FileReaderFixtures;
using KorDataTypes::SERec;

namespace {

// CellNumber of the record at `index`, or -1 when the read fails.
long CellAt(ReaderProbe& reader, int index) {
  // GetDataFromIndex hands back a pointer to the records from index onward; only the first one is
  // read. In the tests' files each record's CellNumber equals its index, so a wrong sector shows
  // up as a wrong number.
  void* data = nullptr;
  int count = 0, bytes = 0;
  if (reader.GetDataFromIndex(index, data, count, bytes) != 0 || data == nullptr) return -1;
  return static_cast<long>(static_cast<const SERec*>(data)->CellNumber);
}

std::string Utf8(const std::wstring& w) { return Korvantis::Text::WideToUtf8(w); }

}  // namespace

// Sectors hold 1000 records, or all of them when the file has fewer. Each row gives the sector
// count, the byte limit (the file size, at most 1 MiB) and the entry count, which is the limit
// divided by the entry size. For example, (16384 + 280000) / 112000 = 2 entries, 1048576 / 112000
// = 9, and (16384 + 2240) / 2240 = 8.
TEST(FileReaderCache, Geometry) {
  struct Row {
    int records;
    int sectors;
    int recordsPerSector;
    uint32_t maxBytes;
    int entries;
  };
  const Row rows[] = {
      {2500, 3, 1000, 16384 + 2500 * 112, 2},  // the file size is the limit
      {100000, 100, 1000, 0x100000, 9},        // 1 MiB / (1000 * 112)
      {20, 1, 20, 16384 + 20 * 112, 8},        // entries of 2240 bytes
      {0, 0, 1000, 16384, 0},                  // no sectors, no cache
  };
  KorTest::TempDir dir;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.records);
    std::string name = "g" + std::to_string(row.records) + ".qse";
    WriteRecordFile(dir.file(name), kSpikeHeader,
                    SpikeRecords(Arithmetic(static_cast<std::size_t>(row.records), 1000, 1000)));
    ReaderProbe reader;
    ASSERT_EQ(reader.OpenKorFile(dir.wfile(name)), 0);
    EXPECT_EQ(reader.GetMaxNumBytesToUse(), row.maxBytes);
    int count = -1;
    ASSERT_EQ(reader.GetNumRecordsInFile(count), 0);
    EXPECT_EQ(count, row.records);
    EXPECT_EQ(reader.mSectorCount, row.sectors);
    EXPECT_EQ(reader.mRecordsPerSector, row.recordsPerSector);
    EXPECT_EQ(reader.mMaxBytes, row.maxBytes);
    ASSERT_EQ(reader.mCacheEntries.size(), static_cast<std::size_t>(row.entries));
    // The last sector may be short. With 2500 records it covers records 2000 to 2499.
    if (row.sectors > 0) {
      const auto& last = reader.mSectors.back();
      EXPECT_EQ(last.firstRecord, (row.sectors - 1) * row.recordsPerSector);
      EXPECT_EQ(last.lastRecord, row.records - 1);
      // Reading every record costs one load per sector; each returns its own records.
      for (int i = 0; i < row.records; i += 97) EXPECT_EQ(CellAt(reader, i), i);
      void* data = nullptr;
      int n = 0, bytes = -1;
      // Reading from a sector's first record returns the whole sector; reading from its last
      // record returns one record.
      ASSERT_EQ(reader.GetDataFromIndex(0, data, n, bytes), 0);
      EXPECT_EQ(n, row.recordsPerSector);
      EXPECT_EQ(bytes, 0);
      ASSERT_EQ(reader.GetDataFromIndex(row.recordsPerSector - 1, data, n, bytes), 0);
      EXPECT_EQ(n, 1);
    } else {
      void* data = nullptr;
      int n = 0, bytes = 0;
      // With no records, index 0 is out of range; the error names the count and the path.
      EXPECT_EQ(reader.GetDataFromIndex(0, data, n, bytes), -1);
      EXPECT_EQ(reader.GetLastErrorMessage(),
                L"FileReader::GetDataFromIndex() - Error, invalid value for record index.  Record "
                L"Index: 0, "
                L"File Record Count: 0, FilePath: " +
                    dir.wfile(name));
    }
    EXPECT_TRUE(reader.CacheConsistent());
  }
}

// 20000 records give 20 sectors but only 9 cache entries, so every load past the ninth must evict
// a sector.
TEST(FileReaderCache, EvictsTheOldestSectorAndTheLowestIndexOfATie) {
  KorTest::TempDir dir;
  WriteRecordFile(dir.file("e.qse"), kSpikeHeader, SpikeRecords(Arithmetic(20000, 1000, 1000)));
  ManualClock clock;
  ReaderProbe reader;
  reader.SetAccessClock(&clock);
  ASSERT_EQ(reader.OpenKorFile(dir.wfile("e.qse")), 0);
  int count = 0;
  ASSERT_EQ(reader.GetNumRecordsInFile(count), 0);
  ASSERT_EQ(reader.mCacheEntries.size(), 9u);

  // Access stamps of sectors 0..8; sectors 1 and 2 tie for the oldest.
  const uint64_t stamps[9] = {5, 3, 3, 7, 9, 10, 11, 12, 13};
  // The clock is set before each read, so sector s takes stamps[s] as its access stamp.
  for (int s = 0; s < 9; ++s) {
    clock.now = stamps[s];
    ASSERT_EQ(CellAt(reader, s * 1000 + 1), s * 1000 + 1);
  }
  struct Step {
    int load;
    int evicted;
  };
  // Each load of a new sector evicts the oldest: 1 (tie with 2, lower index), 2, then 0.
  const Step steps[] = {{9, 1}, {10, 2}, {11, 0}, {12, 3}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.load);
    clock.now += 100;
    EXPECT_TRUE(reader.Loaded(step.evicted));
    ASSERT_EQ(CellAt(reader, step.load * 1000), step.load * 1000);
    EXPECT_FALSE(reader.Loaded(step.evicted));
    EXPECT_EQ(reader.mLoadedSectorCount, 9);
    EXPECT_TRUE(reader.CacheConsistent());
  }
  // Re-reading refreshes a stamp: sector 4 (stamp 9) survives the next load, 5 goes.
  clock.now += 100;
  ASSERT_EQ(CellAt(reader, 4000), 4000);
  clock.now += 100;
  ASSERT_EQ(CellAt(reader, 13000), 13000);
  EXPECT_TRUE(reader.Loaded(4));
  EXPECT_FALSE(reader.Loaded(5));
  // Every loaded sector still holds its own records.
  for (int s = 0; s < reader.mSectorCount; ++s) {
    if (reader.Loaded(s)) {
      EXPECT_EQ(CellAt(reader, s * 1000 + 999), s * 1000 + 999) << s;
    }
  }
}

// Each call that frees memory removes whole entries: freed = rounds × entry size, and the byte
// limit drops by the same amount. The 25 entries come from a file of 16384 + 23000 × 8 = 200384
// bytes, which divided by 8000 gives 25. A CSC entry of 1000 × 1044 bytes fits only once into 1
// MiB, and that last entry is kept.
TEST(FileReaderCache, ReduceMemoryRounds) {
  struct Row {
    const char* name;
    std::string records;
    std::size_t entries;
    int entryBytes;
    int rounds;
  };
  // 25 entries of 1000 timestamps (8000 bytes) need a file of 200 000 bytes or so.
  const Row rows[] = {
      {"nine.qse", SpikeRecords(Arithmetic(100000, 1000, 1000)), 9, 1000 * 112, 1},
      {"twentyfive.qts", TimestampRecords(23000), 25, 1000 * 8, 2},
      {"one.qcs", CscRecords(Arithmetic(3000, 0, 16000)), 1, 1000 * 1044, 0},
  };
  KorTest::TempDir dir;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteRecordFile(dir.file(row.name), kSpikeHeader, row.records);
    ReaderProbe reader;
    ASSERT_EQ(reader.OpenKorFile(dir.wfile(row.name)), 0);
    // Never used yet: shrinking initialises the reader first.
    uint32_t before = reader.GetMaxNumBytesToUse();
    int freed = -1;
    ASSERT_EQ(reader.ReduceMemory(freed), 0) << Utf8(reader.GetLastErrorMessage());
    EXPECT_EQ(freed, row.rounds * row.entryBytes);
    EXPECT_EQ(reader.mCacheEntries.size(), row.entries - static_cast<std::size_t>(row.rounds));
    EXPECT_EQ(reader.GetMaxNumBytesToUse(), before - static_cast<uint32_t>(freed));
    EXPECT_TRUE(reader.CacheConsistent());
  }
}

// 30000 records give 30 sectors and 9 entries. Sector 4 gets stamp 1, and every other sector gets
// 10 + s.
TEST(FileReaderCache, ReduceMemoryKeepsTheOtherSectorsRecords) {
  KorTest::TempDir dir;
  WriteRecordFile(dir.file("r.qse"), kSpikeHeader, SpikeRecords(Arithmetic(30000, 1000, 1000)));
  ManualClock clock;
  ReaderProbe reader;
  reader.SetAccessClock(&clock);
  ASSERT_EQ(reader.OpenKorFile(dir.wfile("r.qse")), 0);
  // Load 9 sectors; sector 4 is the oldest, so its entry (4) leaves the middle of the cache.
  for (int s = 0; s < 9; ++s) {
    clock.now = (s == 4) ? 1 : 10 + s;
    ASSERT_EQ(CellAt(reader, s * 1000), s * 1000);
  }
  // Each round frees one entry of 112000 bytes and then loads sector 20, 21 or 22, so three rounds
  // leave 6 entries and sector 4, the first to go, stays unloaded.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    int freed = 0;
    ASSERT_EQ(reader.ReduceMemory(freed), 0);
    EXPECT_EQ(freed, 112000);
    EXPECT_TRUE(reader.CacheConsistent());
    // The sectors still loaded return their own records, and new loads land in free entries
    // or evict, never overwrite a loaded sector.
    for (int s = 0; s < 9; ++s) {
      if (reader.Loaded(s)) {
        EXPECT_EQ(CellAt(reader, s * 1000 + 5), s * 1000 + 5) << s;
      }
    }
    clock.now += 100;
    ASSERT_EQ(CellAt(reader, (20 + round) * 1000), (20 + round) * 1000);
    for (int s = 0; s < reader.mSectorCount; ++s) {
      if (reader.Loaded(s)) {
        EXPECT_EQ(CellAt(reader, s * 1000 + 7), s * 1000 + 7) << s;
      }
    }
  }
  EXPECT_FALSE(reader.Loaded(4));
  EXPECT_EQ(reader.mCacheEntries.size(), 6u);
}

// 2500 records give 3 sectors and 2 entries. Sectors 0 and 1 are loaded at times 1 and 2.
TEST(FileReaderCache, FailedLoadNeverHandsOutAnotherSectorsBuffer) {
  KorTest::TempDir dir;
  auto path = dir.file("t.qse");
  WriteRecordFile(path, kSpikeHeader, SpikeRecords(Arithmetic(2500, 1000, 1000)));
  ManualClock clock;
  ReaderProbe reader;
  reader.SetAccessClock(&clock);
  ASSERT_EQ(reader.OpenKorFile(dir.wfile("t.qse")), 0);
  clock.now = 1;
  ASSERT_EQ(CellAt(reader, 0), 0);
  clock.now = 2;
  ASSERT_EQ(CellAt(reader, 1000), 1000);
  ASSERT_EQ(reader.mCacheEntries.size(), 2u);

  // Sector 2 now ends short: its load evicts sector 0 and then fails.
  std::filesystem::resize_file(path, 16384 + 2200 * 112);
  clock.now = 3;
  void* data = nullptr;
  int count = 0, bytes = 0;
  EXPECT_EQ(reader.GetDataFromIndex(2100, data, count, bytes), -1);
  EXPECT_EQ(reader.GetLastErrorMessage(),
            L"FileReader::ReadInSector() - Error reading from file, buffer read was not equal to "
            L"the size requested.");
  EXPECT_FALSE(reader.Loaded(2));
  EXPECT_TRUE(reader.CacheConsistent());

  // Sector 0 reloads into the freed entry; sector 1 keeps its own records.
  clock.now = 4;
  // Sector 0 reloads into the entry that the failed load left free; sector 1's records must be
  // unaffected.
  EXPECT_EQ(CellAt(reader, 5), 5);
  EXPECT_EQ(CellAt(reader, 1005), 1005);
  EXPECT_EQ(CellAt(reader, 999), 999);
  EXPECT_EQ(CellAt(reader, 1999), 1999);
  EXPECT_TRUE(reader.CacheConsistent());

  // The next access to the short sector tries again, and succeeds once the data is back.
  WriteRecordFile(path, kSpikeHeader, SpikeRecords(Arithmetic(2500, 1000, 1000)));
  EXPECT_EQ(CellAt(reader, 2499), 2499);
  EXPECT_EQ(CellAt(reader, 1000), 1000);
  EXPECT_TRUE(reader.CacheConsistent());
}

TEST(FileReaderLifecycle, ShutDownBeforeAndAfterInitialisation) {
  KorTest::TempDir dir;
  WriteRecordFile(dir.file("s.qse"), kSpikeHeader, SpikeRecords(Arithmetic(2500, 1000, 1000)));
  const std::wstring path = dir.wfile("s.qse");
  // This runs once on a reader that was never initialised and once after a read has built the
  // cache.
  for (bool initialise : {false, true}) {
    SCOPED_TRACE(initialise);
    ReaderProbe reader;
    ASSERT_EQ(reader.OpenKorFile(path), 0);
    uint32_t limit = reader.GetMaxNumBytesToUse();
    if (initialise) {
      ASSERT_EQ(CellAt(reader, 1500), 1500);
    }
    int freed = -1;
    ASSERT_EQ(reader.ShutDown(freed), 0);
    // Shut-down reports the whole byte limit as freed, whether or not any cache had been built.
    EXPECT_EQ(freed, static_cast<int>(limit));
    EXPECT_TRUE(reader.mSectors.empty());
    EXPECT_TRUE(reader.mCacheEntries.empty());

    const std::wstring records =
        L"() - Error, file reader object has been shut down and therefore cannot access any "
        L"records.  FilePath: " +
        path;
    const std::wstring timestamps =
        L"() - Error, file reader object has been shut down and therefore cannot access any "
        L"timestamps.  FilePath: " +
        path;
    void* data = nullptr;
    int index = 0, count = 0, bytes = 0;
    uint64_t ts = 0;
    std::vector<std::vector<std::wstring>> values;
    // Each call below must fail with -1 after shut-down and leave its own function name and the
    // file path in the error.
    const std::pair<std::function<int()>, std::wstring> calls[] = {
        {[&] { return reader.GetDataFromIndex(0, data, count, bytes); },
         L"FileReader::GetDataFromIndex" + records},
        {[&] { return reader.GetDataFromTimestamp(2000, 1, data, index, count, bytes); },
         L"FileReader::GetDataFromTimestamp" + records},
        {[&] { return reader.GetRecIndexAfterTS(2000, index, bytes); },
         L"FileReader::GetRecIndexAfterTS" + records},
        {[&] { return reader.GetRecIndexBeforeTS(2000, index, bytes); },
         L"FileReader::GetRecIndexBeforeTS" + records},
        {[&] { return reader.GetRecIndexWithTS(2000, index, bytes); },
         L"FileReader::GetRecIndexWithTS" + records},
        {[&] { return reader.GetFirstTS(ts); }, L"FileReader::GetFirstTS" + timestamps},
        {[&] { return reader.GetLastTS(ts); }, L"FileReader::GetLastTS" + timestamps},
        {[&] { return reader.GetHeaderMetaData(L"-AlignmentPt", values); },
         L"FileReader::GetHeaderMetaData" + timestamps},
        {[&] { return reader.GetNumRecordsInFile(count); },
         L"FileReader::GetNumRecordsInFile" + records},
        {[&] { return reader.ReduceMemory(bytes); },
         L"FileReader::ReduceMemory() - Error, file reader object has been shut down and therefore "
         L"cannot modify record storage.  FilePath: " +
             path},
    };
    for (const auto& [call, text] : calls) {
      SCOPED_TRACE(Utf8(text));
      EXPECT_EQ(call(), -1);
      EXPECT_EQ(reader.GetLastErrorMessage(), text);
    }
    // A second shut-down reports the limit again and changes nothing.
    EXPECT_EQ(reader.ShutDown(freed), 0);
    EXPECT_EQ(freed, static_cast<int>(limit));
  }
}

// The record count and reads by index use the sector table without walking the sector bounds. Only
// a timestamp look-up triggers that walk.
TEST(FileReaderLifecycle, CountingAndReadingByIndexReadNoSectorBounds) {
  KorTest::TempDir dir;
  auto path = dir.file("lazy.qse");
  WriteRecordFile(path, kSpikeHeader, SpikeRecords(Arithmetic(2500, 1000, 1000)));
  ReaderProbe reader;
  ASSERT_EQ(reader.OpenKorFile(dir.wfile("lazy.qse")), 0);
  int count = -1;
  ASSERT_EQ(reader.GetNumRecordsInFile(count), 0);
  EXPECT_EQ(count, 2500);
  EXPECT_EQ(CellAt(reader, 2499), 2499);
  EXPECT_FALSE(reader.BoundsWalked());
  int index = -1, bytes = 0;
  ASSERT_EQ(reader.GetRecIndexAfterTS(1500000, index, bytes), 0);
  EXPECT_EQ(index, 1500);
  EXPECT_TRUE(reader.BoundsWalked());
}

TEST(FileReaderLifecycle, FailedSectorWalkIsRetried) {
  KorTest::TempDir dir;
  auto path = dir.file("retry.qse");
  WriteRecordFile(path, kSpikeHeader, SpikeRecords(Arithmetic(2500, 1000, 1000)));
  ReaderProbe reader;
  ASSERT_EQ(reader.OpenKorFile(dir.wfile("retry.qse")), 0);
  ASSERT_EQ(reader.GetDataType(), KorDataTypes::SingleElectrode);  // examined: 2500 records

  // The sector table is laid out for 2500 records, but the sector bounds cannot be read.
  std::filesystem::resize_file(path, 16384 + 1500 * 112);
  int count = -1;
  EXPECT_EQ(reader.GetNumRecordsInFile(count), 0);
  EXPECT_EQ(count, 2500);  // the examination's count
  int index = -1, bytes = 0;
  // Each attempt starts the initialisation again and fails the same way; a failure leaves the
  // bounds unwalked, so the next call retries.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_EQ(reader.GetRecIndexAfterTS(5000, index, bytes), -1);
    EXPECT_EQ(
        reader.GetLastErrorMessage().rfind(L"FileReader::InitializeRecordStorage() - Error reading "
                                           L"from file, unable to init sector list.  FilePath: ",
                                           0),
        0u);
    EXPECT_FALSE(reader.BoundsWalked());
  }
  // Sector 0 is still whole, so a read by index works without the bounds walk.
  EXPECT_EQ(CellAt(reader, 999), 999);  // the records that are there stay readable

  // With the file restored, the retried walk succeeds and the table has 3 sectors.
  WriteRecordFile(path, kSpikeHeader, SpikeRecords(Arithmetic(2500, 1000, 1000)));
  ASSERT_EQ(reader.GetRecIndexAfterTS(5000, index, bytes), 0) << Utf8(reader.GetLastErrorMessage());
  EXPECT_EQ(index, 5);
  EXPECT_EQ(CellAt(reader, 2499), 2499);
  EXPECT_EQ(reader.mSectorCount, 3);
}

// A failed open leaves the reader empty: an invalid data type, empty header text and no
// sub-channels. Sub-channel calls fail with their own messages.
TEST(FileReaderLifecycle, OpenFailsWithThePath) {
  KorTest::TempDir dir;
  Korvantis::FileReader reader;
  EXPECT_EQ(reader.OpenKorFile(dir.wfile("missing.qse")), -1);
  std::wstring error = reader.GetLastErrorMessage();
  EXPECT_EQ(error.rfind(
                L"FileReader::OpenKorFile() - Exception opening file.  Microsoft Error Code: ", 0),
            0u);
  EXPECT_NE(error.find(L".  FilePath: " + dir.wfile("missing.qse")), std::wstring::npos);
  EXPECT_EQ(reader.GetDataType(), KorDataTypes::Invalid);
  EXPECT_STREQ(reader.GetHeaderText(), L"");
  EXPECT_EQ(reader.GetSubChannelCount(), 0);
  EXPECT_EQ(reader.AddSubChannel(0), -1);
  EXPECT_EQ(reader.GetLastErrorMessage(),
            L"FileReader::AddSubChannel() - Error, this function is not defined for this class.");
  EXPECT_EQ(reader.RemoveSubChannel(0), -1);
  EXPECT_EQ(
      reader.GetLastErrorMessage(),
      L"FileReader::RemoveSubChannel() - Error, this function is not defined for this class.");
}

// The file holds 4 GiB + 1000 bytes. At 1044 bytes per CSC record that is about 4.11 million
// records, which needs 4114 sectors of 1000. The limit must stay at 1 MiB, which gives room for
// one entry.
TEST(FileReaderCache, LimitComparesTheWholeFileSize) {
  // A sparse file of 4 GiB + 1000 bytes: its low 32 bits (1000) must not become the limit.
  KorTest::TempDir dir;
  auto path = dir.file("big.qcs");
  WriteRecordFile(path, "", CscRecords(Arithmetic(10, 0, 16000)));
  std::error_code ec;
  std::filesystem::resize_file(path, (uint64_t{1} << 32) + 1000, ec);
  // Where the file system cannot create a sparse file of this size, the test is skipped instead of
  // failing.
  if (ec) GTEST_SKIP() << "no sparse files here: " << ec.message();
  ReaderProbe reader;
  ASSERT_EQ(reader.OpenKorFile(dir.wfile("big.qcs")), 0);
  EXPECT_EQ(reader.GetMaxNumBytesToUse(), 0x100000u);
  int count = 0;
  ASSERT_EQ(reader.GetNumRecordsInFile(count), 0) << Utf8(reader.GetLastErrorMessage());
  EXPECT_EQ(reader.mMaxBytes, 0x100000u);
  EXPECT_EQ(reader.mCacheEntries.size(), 1u);
  EXPECT_EQ(reader.mSectorCount, 4114);
}
