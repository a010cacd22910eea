// Files of more than 2^31 - 1000 records, the most a file may hold: the sector arithmetic
// of the record-file and raw-data caches in 64 bits (run under UBSan, an overflow fails),
// over files made up on the fly by a read function, and on sparse files on disk.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "FileReaderFixtures.h"
#include "api/KorFileIO.h"
#include "readers/FileReader.h"
#include "readers/FileReaderQRD.h"
#include "readers/RawSectorCache.h"
#include "readers/RecordSectorCache.h"
#include "readers/SectorBounds.h"
#include "records/RawRecord.h"
#include "support/RecordFixtures.h"
#include "support/TempDir.h"
#include "text/KorText.h"

namespace {

using namespace Korvantis;

// More records than 2147483000 = 2147483 whole sectors of 1000: the last sector's last
// record index, first + 999, would pass INT32_MAX in 32-bit arithmetic.
constexpr int32_t kHugeCount = 2147483001;
constexpr int32_t kHugeSectors = 2147484;

// A timestamp file (8-byte records, record i at time 10 i) that exists only as a function.
int64_t ReadTimestampRecords(uint64_t offset, void* buffer, std::size_t count, int& error) {
  error = 0;
  const uint64_t end = 16384 + 8 * static_cast<uint64_t>(kHugeCount);
  if (offset >= end) return 0;
  const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(count, end - offset));
  auto* out = static_cast<unsigned char*>(buffer);
  for (std::size_t k = 0; k < n; ++k) {
    const uint64_t at = offset + k - 16384;
    const uint64_t value = 10 * (at / 8);
    out[k] = static_cast<unsigned char>(value >> (8 * (at % 8)));
  }
  return static_cast<int64_t>(n);
}

TEST(HugeFileLayout, SectorArithmeticIsSixtyFourBit) {
  SectorLayout layout;
  layout.recordCount = kHugeCount;
  layout.recordSize = 8;
  layout.dataOffset = 16384;
  ASSERT_EQ(layout.SectorCount(), kHugeSectors);
  EXPECT_EQ(layout.FirstRecord(kHugeSectors - 1), 2147483000);
  EXPECT_EQ(layout.LastRecord(kHugeSectors - 1), kHugeCount - 1);
  EXPECT_EQ(layout.LastRecord(kHugeSectors - 2), 2147482999);
  EXPECT_EQ(layout.RecordsIn(kHugeSectors - 1), 1);
  EXPECT_EQ(layout.RecordOffset(kHugeCount - 1), 16384 + 8 * uint64_t{2147483000});
}

TEST(HugeFileLayout, RecordCacheAndBoundsReachTheLastRecord) {
  SectorLayout layout;
  layout.recordCount = kHugeCount;
  layout.recordSize = 8;
  layout.dataOffset = 16384;
  RecordSectorCache cache;
  ASSERT_EQ(cache.Create(layout, 0x100000, ReadTimestampRecords, L"/huge.qts"), 0);
  ASSERT_EQ(cache.ReadInSector(kHugeSectors - 1), 0);
  uint64_t last;
  std::memcpy(&last, cache.Records(kHugeSectors - 1), 8);
  EXPECT_EQ(last, 21474830000u);

  SectorBounds bounds;
  RecordTimeRules rules(KorDataTypes::Timestamp, 0, 0, {});
  ASSERT_EQ(bounds.Walk(layout, rules, ReadTimestampRecords, L"/huge.qts"), 0);
  EXPECT_EQ(bounds.FirstTS(kHugeSectors - 1), 21474830000u);
  EXPECT_EQ(bounds.LastTS(kHugeSectors - 2), 21474829990u);
  EXPECT_EQ(bounds.FirstEndingAfter(21474829995u), kHugeSectors - 1);
}

// A raw-data file of one channel, record i at time i, made up by a read function.
int64_t ReadRawRecords(uint64_t offset, void* buffer, std::size_t count, int& error) {
  error = 0;
  const uint64_t recordBytes = RawRecordBytes(1);
  const uint64_t end = 16384 + recordBytes * static_cast<uint64_t>(kHugeCount);
  if (offset >= end) return 0;
  const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(count, end - offset));
  auto* out = static_cast<unsigned char*>(buffer);
  uint64_t k = 0;
  while (k < n) {
    const uint64_t at = offset + k - 16384;
    const uint64_t index = at / recordBytes;
    KorDataTypes::QRDRec rec;
    rec.PacketSize = 11;
    rec.TimeStamp = index;
    int32_t sample = static_cast<int32_t>(index % 1000);
    rec.Samples = &sample;
    uint32_t words[19];
    EncodeRawRecord(rec, 1, words);
    const uint64_t within = at % recordBytes;
    const uint64_t take = std::min<uint64_t>(recordBytes - within, n - k);
    std::memcpy(out + k, reinterpret_cast<const unsigned char*>(words) + within, take);
    k += take;
  }
  return static_cast<int64_t>(n);
}

TEST(HugeFileLayout, RawCacheReachesTheLastRecordAndSearchesIt) {
  RawSectorCache cache;
  RawSectorCache::Layout layout;
  layout.channelCount = 1;
  layout.recordCount = kHugeCount;
  layout.dataOffset = 16384;
  layout.maxBytes = 10u << 20;
  ASSERT_EQ(cache.Create(layout, ReadRawRecords, L"/huge.qrd"), 0);
  ASSERT_EQ(cache.SectorCount(), kHugeSectors);
  const KorDataTypes::QRDRec* rec = nullptr;
  int numRecords = 0;
  ASSERT_EQ(cache.GetRecord(kHugeCount - 1, rec, numRecords, L"Test"), 0)
      << Text::WideToUtf8(cache.LastError());
  EXPECT_EQ(rec->TimeStamp, static_cast<uint64_t>(kHugeCount - 1));
  EXPECT_EQ(numRecords, 1);
  int index = -1;
  ASSERT_EQ(cache.FindRecordIndex(2147482999u, 1, index), 0) << Text::WideToUtf8(cache.LastError());
  EXPECT_EQ(index, 2147483000);
  ASSERT_EQ(cache.FindRecordIndex(2147483000u, -1, index), 0)
      << Text::WideToUtf8(cache.LastError());
  EXPECT_EQ(index, 2147482999);
}

// A sparse file of `size` bytes whose first block is `header`; false where the file system
// has no sparse files.
bool MakeSparse(const std::filesystem::path& path, const std::string& header, uint64_t size) {
  KorTest::WriteBytes(path, header);
  std::error_code ec;
  std::filesystem::resize_file(path, size, ec);
  return !ec;
}

TEST(HugeFileSparse, CountingAndReadingByIndexNeedNoSectorWalk) {
  KorTest::TempDir dir;
  const auto qts = dir.file("huge.qts");
  if (!MakeSparse(qts, KorTest::HeaderBuilder().Bytes(), 16384 + 8 * uint64_t{kHugeCount})) {
    GTEST_SKIP() << "no sparse files here";
  }
  FileReaderFixtures::ReaderProbe reader;
  ASSERT_EQ(reader.OpenKorFile(qts.wstring()), 0);
  int count = 0;
  ASSERT_EQ(reader.GetNumRecordsInFile(count), 0) << Text::WideToUtf8(reader.GetLastErrorMessage());
  EXPECT_EQ(count, kHugeCount);
  void* data = nullptr;
  int numRecords = 0, bytes = 0;
  ASSERT_EQ(reader.GetDataFromIndex(kHugeCount - 1, data, numRecords, bytes), 0);
  EXPECT_EQ(numRecords, 1);
  uint64_t ts = 1;
  EXPECT_EQ(reader.GetFirstTS(ts), 0);
  EXPECT_EQ(reader.GetLastTS(ts), 0);
  EXPECT_FALSE(reader.BoundsWalked());

  // Through the interface as well, and for a raw-data file of as many records.
  Korvantis::KorFileIO io;
  int id = -1;
  ASSERT_EQ(io.OpenKorInputFile(qts.wstring().c_str(), id), 0);
  ASSERT_EQ(io.GetNumRecordsInFile(id, count), 0);
  EXPECT_EQ(count, kHugeCount);
  const auto qrd = dir.file("huge.qrd");
  ASSERT_TRUE(MakeSparse(qrd, KorTest::HeaderBuilder().Key("-NumADChannels", "1").Bytes(),
                         16384 + RawRecordBytes(1) * uint64_t{kHugeCount}));
  ASSERT_EQ(io.OpenKorInputFile(qrd.wstring().c_str(), id), 0);
  ASSERT_EQ(io.GetNumRecordsInFile(id, count), 0) << Text::WideToUtf8(io.GetLastErrorMessage());
  EXPECT_EQ(count, kHugeCount);
  // The sparse file holds zeros, not records: the last sector is refused, not misread.
  EXPECT_EQ(io.GetDataFromIndex(id, kHugeCount - 1, data, numRecords), -1);
  EXPECT_NE(io.GetLastErrorMessage().find(L"Record buffer not valid"), std::wstring::npos);
}

}  // namespace
