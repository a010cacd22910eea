// The QCC block walk and sector cache on their own, over an in-memory container: what the
// walk reads with and without a block table, the sector limits, and eviction by last use.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "readers/QccBlockWalk.h"
#include "readers/QccSectorCache.h"
#include "records/QccFormat.h"
#include "support/QccFixtures.h"

namespace {

using namespace Korvantis;

struct Image {
  explicit Image(std::string data) : bytes(std::move(data)) {}
  QccSectorCache::ReadFunction Reader() {
    return [this](uint64_t offset, void* buffer, std::size_t count, int&) -> int64_t {
      ++reads;
      if (offset >= bytes.size()) return 0;
      const std::size_t n = std::min<std::size_t>(count, bytes.size() - offset);
      std::memcpy(buffer, bytes.data() + offset, n);
      return static_cast<int64_t>(n);
    };
  }
  QCCHeaderRec Header() const {
    QCCHeaderRec h;
    QccFormat::DecodeFixedHeader(reinterpret_cast<const uint8_t*>(bytes.data()), h);
    h.Blocks.resize(static_cast<std::size_t>(h.BlockCount));
    if (h.BlockCount > 0) {
      std::memcpy(h.Blocks.data(), bytes.data() + QccFormat::kBlockTableOffset,
                  h.Blocks.size() * sizeof(QCCBlockEntry));
    }
    return h;
  }
  std::string bytes;
  int reads = 0;
};

// `blocks` blocks of `payload` bytes each, every one in the table when `table`.
std::string Container(int blocks, std::size_t payload, bool table) {
  KorTest::QccFileBuilder file(
      {.samplingFrequency = 32000.0, .maxBlockDurationMs = 10, .capacity = table ? blocks : 0});
  for (int i = 0; i < blocks; ++i) {
    file.Add({.start = 10000u * i,
              .end = 10000u * i + 9969,
              .samples = 320,
              .payload = std::string(payload, static_cast<char>(i))},
             table);
  }
  return file.Bytes();
}

TEST(QccBlockWalk, TheTableSavesTheReadsOfIndexedBlocks) {
  struct Case {
    bool table;
    std::size_t payload;
    uint64_t maxReads;
  } cases[] = {
      // With the table only the sectors' first and last blocks are read: 2 x 3 sectors.
      {true, 4000, 6},
      // Without it every head is read: long blocks one read each ...
      {false, 4000, 1200},
      // ... short ones a page at a time, several heads a read.
      {false, 100, 1200 / 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "table " << c.table << ", payload " << c.payload);
    Image image(Container(1200, c.payload, c.table));
    QccWalk walk;
    std::wstring error;
    const uint64_t limit = 500 * 4000;
    ASSERT_EQ(WalkQccBlocks(image.Header(), image.bytes.size(), limit, image.Reader(), L"/m.qcc",
                            walk, error),
              0)
        << std::string(error.begin(), error.end());
    EXPECT_EQ(walk.blockCount, 1200);
    ASSERT_EQ(walk.sectors.size(), 3u);
    EXPECT_EQ(walk.sectors[1].firstIndex, 500);
    EXPECT_EQ(walk.sectors[1].lastIndex, 999);
    EXPECT_EQ(walk.sectors[1].startTime, 5000000u);
    EXPECT_EQ(walk.sectors[1].endTime, 9990000u + 9969);
    EXPECT_EQ(walk.sectors[2].byteLength, 200 * (298 + c.payload));
    EXPECT_LE(walk.reads, c.maxReads);
    EXPECT_FALSE(walk.truncated);
  }
}

TEST(QccBlockWalk, SectorsCloseAtTheirPayloadLimit) {
  Image image(Container(10, 1000, false));
  QccWalk walk;
  std::wstring error;
  // Room for 3 payloads a sector; a block that alone passes the limit still gets a sector.
  ASSERT_EQ(WalkQccBlocks(image.Header(), image.bytes.size(), 3000, image.Reader(), L"/m.qcc", walk,
                          error),
            0);
  ASSERT_EQ(walk.sectors.size(), 4u);
  EXPECT_EQ(walk.sectors[3].BlockCount(), 1);
  ASSERT_EQ(
      WalkQccBlocks(image.Header(), image.bytes.size(), 10, image.Reader(), L"/m.qcc", walk, error),
      0);
  EXPECT_EQ(walk.sectors.size(), 10u);
}

TEST(QccSectorCache, LoadingOneMoreSectorEvictsTheOneUsedLongestAgo) {
  Image image(Container(2000, 200, true));
  QccWalk walk;
  std::wstring error;
  ASSERT_EQ(WalkQccBlocks(image.Header(), image.bytes.size(), 500 * 1280, image.Reader(), L"/m.qcc",
                          walk, error),
            0);
  ASSERT_EQ(walk.sectors.size(), 4u);
  QccSectorCache cache;
  const uint64_t entry = 500 * (298 + 200) + 500 * sizeof(KorDataTypes::QCCRec);
  cache.Create(walk.sectors, static_cast<uint32_t>(3 * entry), image.Reader(), L"/m.qcc");
  ASSERT_EQ(cache.EntryCount(), 3);
  EXPECT_EQ(cache.EntryBytes(), entry);

  for (int s : {0, 1, 2, 0, 2}) ASSERT_EQ(cache.Use(s), 0);
  EXPECT_EQ(cache.LoadedSectorCount(), 3);
  ASSERT_EQ(cache.Use(3), 0);  // sector 1 was used longest ago
  EXPECT_FALSE(cache.IsLoaded(1));
  EXPECT_TRUE(cache.IsLoaded(0) && cache.IsLoaded(2) && cache.IsLoaded(3));
  const int reads = image.reads;
  ASSERT_EQ(cache.Use(0), 0);  // still loaded: no read
  EXPECT_EQ(image.reads, reads);
  const KorDataTypes::QCCRec* records = cache.Records(3);
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(uint64_t{records[10].StartTimeStamp}, 10000u * 1510);
  EXPECT_EQ(records[10].Payload[199], static_cast<uint8_t>(1510 % 256));

  // Shrinking drops the entry of the sector used longest ago (now sector 2) and lowers the
  // limit by what it held.
  int freed = 0;
  ASSERT_EQ(cache.ReduceMemory(freed), 0);
  EXPECT_EQ(static_cast<uint64_t>(freed), entry);
  EXPECT_EQ(cache.EntryCount(), 2);
  EXPECT_FALSE(cache.IsLoaded(2));
  EXPECT_TRUE(cache.IsLoaded(0) && cache.IsLoaded(3));
  EXPECT_EQ(cache.MaxBytes(), 2 * entry);
  EXPECT_EQ(uint64_t{cache.Records(3)[10].StartTimeStamp}, 10000u * 1510);
}

}  // namespace
