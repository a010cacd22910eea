// PersystDatFileReader: the geometry of the record and sector cache by file size, the bytes
// handed out, eviction order under an injected clock, and failures.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "persyst/PersystDatFileReader.h"
#include "PersystTestSupport.h"
#include "support/TempDir.h"

using namespace Korvantis;
using namespace KorDataTypes;
using namespace PersystTest;

namespace {

// Byte i of every test file.
char ByteAt(uint64_t i) { return static_cast<char>((i * 7 + i / 251) & 0xFF); }

// Builds file contents where the byte at any offset is ByteAt(offset), so any record can be
// checked against its position.
std::string Pattern(uint64_t size) {
  std::string bytes(static_cast<std::size_t>(size), '\0');
  for (uint64_t i = 0; i < size; ++i) bytes[i] = ByteAt(i);
  return bytes;
}

// Returns whatever now holds, so a test sets the access time of each read and decides the eviction
// order.
class ManualClock final : public MillisecondClock {
 public:
  uint64_t NowMilliseconds() const override { return now; }
  uint64_t now = 0;
};

struct Read {
  // The defaults differ from what a successful read reports, so a field the reader leaves unset
  // shows up.
  int result = -1;
  const PersystDatRec* record = nullptr;
  int numRecords = -1;
};

Read ReadRecord(PersystDatFileReader& reader, int index) {
  Read r;
  // data starts out pointing at r, which is not null, so a nullptr seen after a failed read shows
  // that the reader cleared it.
  void* data = reinterpret_cast<void*>(&r);
  int cached = -1;
  r.result = reader.GetDataFromIndex(index, data, r.numRecords, cached);
  // Every read in these tests must report cached as 0.
  EXPECT_EQ(cached, 0);
  r.record = static_cast<const PersystDatRec*>(data);
  return r;
}

// The record's bytes equal the file's bytes at its offset.
bool BytesMatch(const PersystDatRec& rec, uint64_t offset) {
  const auto* bytes = static_cast<const char*>(rec.Data);
  for (uint32_t k = 0; k < rec.NumBytes; ++k) {
    if (bytes[k] != ByteAt(offset + k)) return false;
  }
  return true;
}

class PersystDatFileReaderTest : public ::testing::Test {
 protected:
  std::wstring Write(const std::string& name, uint64_t size) {
    WriteWholeFile(dir.file(name), Pattern(size));
    return dir.wfile(name);
  }
  KorTest::TempDir dir;
};

TEST_F(PersystDatFileReaderTest, GeometryBySize) {
  // One row per file size: record size, record count, sector shape, buffer count, reported memory
  // limit, the size of the last record, and the numRecords reported for record 0.
  struct Row {
    uint64_t size;
    uint32_t recordBytes;
    int records;
    int recordsPerSector;
    int sectors;
    int buffers;
    uint32_t maxBytes;
    int lastRecordBytes;
    int firstNumRecords;  // numRecords reported for record 0
  };
  // For example, 6000000 bytes give 6000 records of 1000 bytes in 6 sectors of 1000 records with 5
  // buffers, so record 0 reports 1000. A size of 2500 gives 3 records in one sector, the last of
  // 500 bytes.
  const Row rows[] = {
      {600, 600, 1, 1, 1, 1, 600, 600, 1},
      {2500, 1000, 3, 3, 1, 1, 2500, 500, 3},
      {3000, 1000, 3, 3, 1, 1, 3000, 1000, 3},
      {6000000, 1000, 6000, 1000, 6, 5, 0x500000, 1000, 1000},
      {1000500, 1000, 1001, 1000, 2, 1, 1000500, 500, 1000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.size);
    const std::wstring path = Write("g.dat", row.size);
    PersystDatFileReader reader;
    ASSERT_EQ(reader.OpenFile(path), 0) << Narrow(reader.GetLastErrorMessage());
    EXPECT_EQ(reader.GetMaxNumBytesToUse(), row.maxBytes);
    int count = -1;
    ASSERT_EQ(reader.GetNumRecordsInFile(count), 0);
    EXPECT_EQ(count, row.records);
    const PersystDatSectorCache& cache = reader.Cache();
    EXPECT_EQ(cache.RecordBytes(), row.recordBytes);
    EXPECT_EQ(cache.RecordsPerSector(), row.recordsPerSector);
    EXPECT_EQ(cache.SectorCount(), row.sectors);
    EXPECT_EQ(cache.BufferCount(), row.buffers);
    EXPECT_EQ(cache.SectorBytes(), uint64_t{row.recordBytes} * row.recordsPerSector);

    Read first = ReadRecord(reader, 0);
    ASSERT_EQ(first.result, 0) << Narrow(reader.GetLastErrorMessage());
    // numRecords counts from the index to the end of its sector, so record 2 reports two fewer
    // than record 0, and the last record reports 1.
    EXPECT_EQ(first.numRecords, row.firstNumRecords);
    EXPECT_EQ(Val(first.record->NumBytes), row.recordBytes);
    EXPECT_TRUE(BytesMatch(*first.record, 0));

    Read last = ReadRecord(reader, row.records - 1);
    ASSERT_EQ(last.result, 0);
    EXPECT_EQ(last.numRecords, 1);
    EXPECT_EQ(Val(last.record->NumBytes), static_cast<uint32_t>(row.lastRecordBytes));
    EXPECT_TRUE(BytesMatch(*last.record, uint64_t{row.recordBytes} * (row.records - 1)));
    if (row.records >= 3) {
      Read third = ReadRecord(reader, 2);
      ASSERT_EQ(third.result, 0);
      EXPECT_EQ(third.numRecords, row.firstNumRecords - 2);
    }
    int freed = 0;
    EXPECT_EQ(reader.ShutDown(freed), 0);
    // ShutDown reports the bytes it freed, equal to the limit from GetMaxNumBytesToUse.
    EXPECT_EQ(static_cast<uint32_t>(freed), row.maxBytes);
  }
}

TEST_F(PersystDatFileReaderTest, EveryRecordOfAFileMatchesItsBytes) {
  const uint64_t size = 2003777;  // three sectors, the last one short
  const std::wstring path = Write("all.dat", size);
  PersystDatFileReader reader;
  ASSERT_EQ(reader.OpenFile(path), 0);
  int count = 0;
  ASSERT_EQ(reader.GetNumRecordsInFile(count), 0);
  uint64_t offset = 0;
  // Records are read in order and their sizes summed. 2003777 bytes give 2004 records, the last of
  // 777 bytes, and the sum must equal the file size.
  for (int i = 0; i < count; ++i) {
    Read r = ReadRecord(reader, i);
    ASSERT_EQ(Val(r.result), 0) << i;
    ASSERT_TRUE(BytesMatch(*r.record, offset)) << i;
    offset += r.record->NumBytes;
  }
  EXPECT_EQ(offset, size);
}

TEST_F(PersystDatFileReaderTest, EvictsTheSectorAccessedLongestAgo) {
  // 6000000 bytes make 6 sectors but only 5 buffers, so loading the sixth evicts one.
  const std::wstring path = Write("big.dat", 6000000);
  ManualClock clock;
  PersystDatFileReader reader;
  reader.SetAccessClock(&clock);
  ASSERT_EQ(reader.OpenFile(path), 0);
  const PersystDatSectorCache& cache = reader.Cache();
  auto touch = [&](int sector, uint64_t at) {
    clock.now = at;
    // Record sector * 1000 + 17 lies inside that sector, and its bytes start at index * 1000.
    Read r = ReadRecord(reader, sector * 1000 + 17);
    ASSERT_EQ(Val(r.result), 0) << Narrow(reader.GetLastErrorMessage());
    EXPECT_TRUE(BytesMatch(*r.record, (sector * 1000 + 17) * uint64_t{1000}));
  };
  // Sectors 0..4 get stamps 10..14.
  for (int s = 0; s < 5; ++s) touch(s, 10 + s);
  EXPECT_EQ(cache.LoadedSectorCount(), 5);
  touch(5, 20);  // the sixth sector evicts sector 0
  EXPECT_FALSE(cache.IsLoaded(0));
  touch(1, 21);  // sector 1 is fresh again; sector 2 (stamp 12) is now the oldest
  // Reloading sector 0 evicts sector 2. Its stamp 12 is now the oldest, against 13, 14, 20 and 21.
  touch(0, 22);
  EXPECT_FALSE(cache.IsLoaded(2));
  for (int s : {0, 1, 3, 4, 5}) EXPECT_TRUE(cache.IsLoaded(s)) << s;

  // Equal stamps: the lowest sector goes first.
  for (int s : {5, 4, 3, 1, 0}) touch(s, 30);
  // Sectors 0, 1, 3, 4 and 5 all carry stamp 30 when sector 2 is loaded, and sector 0 is the one
  // evicted.
  touch(2, 30);
  EXPECT_FALSE(cache.IsLoaded(0));
  EXPECT_EQ(cache.LoadedSectorCount(), 5);
}

TEST_F(PersystDatFileReaderTest, Failures) {
  PersystDatFileReader reader;
  // Before any file is open, the limit reported is the same 0x500000 seen for the large file.
  EXPECT_EQ(reader.GetMaxNumBytesToUse(), 0x500000u);
  // An upper-case .DAT extension is rejected.
  const std::wstring upper = dir.wfile("x.DAT");
  EXPECT_EQ(reader.OpenFile(upper), -1);
  EXPECT_EQ(reader.GetLastErrorMessage(), L"PersystDatFileReader::OpenFile() - Error, " + upper +
                                              L" does not have a valid Persyst file extension.");
  const std::wstring missing = dir.wfile("missing.dat");
  EXPECT_EQ(reader.OpenFile(missing), -1);
  EXPECT_EQ(reader.GetLastErrorMessage(),
            L"PersystDatFileReader::OpenFile() - Exception opening file.  Microsoft Error Code: "
            L"No such file or directory.  FilePath: " +
                missing);

  // An empty file opens with a limit of 0 and no records, so even index 0 is out of range.
  const std::wstring empty = Write("empty.dat", 0);
  ASSERT_EQ(reader.OpenFile(empty), 0);
  EXPECT_EQ(reader.GetMaxNumBytesToUse(), 0u);
  int count = -1;
  EXPECT_EQ(reader.GetNumRecordsInFile(count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ReadRecord(reader, 0).result, -1);
  EXPECT_EQ(reader.GetLastErrorMessage(),
            L"PersystDatFileReader::GetDataFromIndex() - Error, invalid value for record index.  "
            L"Record Index: 0, File Record Count: 0, FilePath: " +
                empty);

  const std::wstring path = Write("f.dat", 2500);
  PersystDatFileReader small;
  ASSERT_EQ(small.OpenFile(path), 0);
  // Both below zero and at the record count are rejected, with the index and the count in the
  // message.
  for (int index : {-1, 3}) {
    Read r = ReadRecord(small, index);
    EXPECT_EQ(Val(r.result), -1);
    EXPECT_EQ(Val(r.record), nullptr);
    EXPECT_EQ(small.GetLastErrorMessage(),
              L"PersystDatFileReader::GetDataFromIndex() - Error, invalid value for record index. "
              L" Record Index: " +
                  std::to_wstring(index) + L", File Record Count: 3, FilePath: " + path);
  }

  // The file shrinks after the layout was made: the load fails, the sector stays unloaded
  // and the next access tries again.
  ASSERT_EQ(::truncate(dir.file("f.dat").c_str(), 1200), 0);
  EXPECT_EQ(ReadRecord(small, 0).result, -1);
  EXPECT_EQ(small.GetLastErrorMessage(),
            L"PersystDatFileReader::ReadInSector() - Error reading from file, buffer read was not "
            L"equal to the size requested.  FilePath: " +
                path);
  EXPECT_EQ(small.Cache().LoadedSectorCount(), 0);
  // Restoring the full 2500 bytes lets record 2, which starts at offset 2000, load and match.
  WriteWholeFile(dir.file("f.dat"), Pattern(2500));
  Read again = ReadRecord(small, 2);
  ASSERT_EQ(again.result, 0);
  EXPECT_TRUE(BytesMatch(*again.record, 2000));

  int freed = 0;
  EXPECT_EQ(small.ShutDown(freed), 0);
  // One sector of 2500 bytes was loaded, so that is what ShutDown frees; reads after it fail.
  EXPECT_EQ(freed, 2500);
  EXPECT_EQ(ReadRecord(small, 0).result, -1);
  EXPECT_EQ(small.GetLastErrorMessage(),
            L"PersystDatFileReader::GetDataFromIndex() - Error, file reader object has been shut "
            L"down and therefore cannot access any records.  FilePath: " +
                path);
}

}  // namespace
