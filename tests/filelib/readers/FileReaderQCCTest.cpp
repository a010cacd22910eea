// FileReaderQCC over containers built byte by byte (tests/support/QccFixtures.h): opening,
// the block walk into sectors with and without a block table, records by index, the
// timestamp searches around sector boundaries, damaged and hostile files, and memory.
#include "readers/FileReaderQCC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/QccFixtures.h"
#include "support/RecordFixtures.h"
#include "support/TempDir.h"
#include "text/KorText.h"

namespace {

using KorDataTypes::QCCRec;
using Korvantis::FileReaderQCC;
using Korvantis::QCCHeaderRec;

// Converts the reader's wide error text to UTF-8 so that gtest can print it in failure messages
// and traces.
std::string Narrow(const std::wstring& text) { return Korvantis::Text::WideToUtf8(text); }

// The standard container of these tests: 32 kHz, blocks of at most 10 ms. Block i spans
// [10000 i, 10000 i + 9969] with 320 samples (1280 payload bytes): its duration with the
// 31 us sample period is exactly 10 ms, so a writer would index it. 500 such blocks fill a
// sector's payload limit (500 x 4 x 320 bytes) exactly.
constexpr uint64_t kBlockSpacing = 10000;
// The last sample starts 9969 us after the first, and one 31 us period later the block closes at
// 10000 us, which is the 10 ms maximum; the next block starts exactly at that point.
constexpr uint64_t kBlockSpan = 9969;
constexpr uint32_t kSamples = 320;

// Block i starts at 10000 i and ends 9969 us later, so there is a gap of 30 us before block i + 1;
// the searches below probe these gaps. For example, block 2 spans [20000, 29969].
KorTest::QccBlockSpec StandardBlock(int i) {
  const uint64_t start = kBlockSpacing * static_cast<uint64_t>(i);
  return {.start = start, .end = start + kBlockSpan, .samples = kSamples};
}

// With a table, the capacity equals the block count and every block is entered in it (the second
// argument to Add); without one, the capacity is 0 and the reader must find the blocks by walking
// them.
KorTest::QccFileBuilder StandardFile(int blocks, bool table) {
  KorTest::QccFileBuilder file(
      {.samplingFrequency = 32000.0, .maxBlockDurationMs = 10, .capacity = table ? blocks : 0});
  for (int i = 0; i < blocks; ++i) file.Add(StandardBlock(i), table);
  return file;
}

// Compares a record from the reader with the fixture's block bytes, payload included.
void ExpectBlock(const QCCRec* record, const std::string& block) {
  // ASSERT inside a void helper only returns from the helper, so callers that need to stop use
  // ASSERT_NO_FATAL_FAILURE or run on.
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(std::memcmp(record, block.data(), KorDataTypes::kQccBlockFixedBytes), 0)
      << "fixed bytes differ";
  const uint32_t length = record->Length;
  ASSERT_EQ(length, block.size());
  ASSERT_NE(static_cast<const void*>(record->Payload), nullptr);
  // The payload starts at byte 294 of the block and ends where the 4-byte checksum begins, so it
  // holds length - 298 bytes; for 320 samples that is 1280, and the block is 1578 bytes long.
  EXPECT_EQ(std::memcmp(record->Payload, block.data() + 294, length - 298), 0) << "payload differs";
  EXPECT_EQ(uint32_t{record->Checksum}, KorTest::GetU32(block, length - 4));
}

class FileReaderQCCTest : public testing::Test {
 protected:
  // Writes the built container into the temporary directory and returns the wide path that the
  // reader's API takes.
  std::wstring Write(const KorTest::QccFileBuilder& file, const std::string& name = "a.qcc") {
    file.Write(dir.file(name));
    return dir.wfile(name);
  }
  void Open(FileReaderQCC& reader, const std::wstring& path) {
    // Any open failure ends the calling test helper and shows the reader's own error text.
    ASSERT_EQ(reader.OpenKorFile(path), 0) << Narrow(reader.GetLastErrorMessage());
  }
  // Opens the file and has it walked: it must hold `blocks` blocks.
  void OpenWalked(FileReaderQCC& reader, const std::wstring& path, int blocks) {
    Open(reader, path);
    // Starts at -1 so that an unwritten output is not mistaken for an empty file.
    int count = -1;
    ASSERT_EQ(reader.GetNumRecordsInFile(count), 0) << Narrow(reader.GetLastErrorMessage());
    ASSERT_EQ(count, blocks);
  }
  // Fetches the record at `index` with the expectation that the call succeeds and reports `cached`
  // as 0; `numRecords`, if given, receives how many records follow contiguously in the same
  // sector.
  const QCCRec* Record(FileReaderQCC& reader, int index, int* numRecords = nullptr) {
    void* data = nullptr;
    int n = 0, cached = -1;
    EXPECT_EQ(reader.GetDataFromIndex(index, data, n, cached), 0)
        << Narrow(reader.GetLastErrorMessage());
    EXPECT_EQ(cached, 0);
    if (numRecords != nullptr) *numRecords = n;
    return static_cast<const QCCRec*>(data);
  }
  KorTest::TempDir dir;
};

// The lower-case ".qcc" extension is required: "upper.QCC" and an extensionless name are rejected
// before any read. A second open on the same reader is refused even though the first one
// succeeded.
TEST_F(FileReaderQCCTest, OpensOnlyQccFilesOnce) {
  const std::wstring good = Write(StandardFile(1, false));
  Write(StandardFile(1, false), "upper.QCC");
  Write(StandardFile(1, false), "nodot");
  struct Case {
    std::wstring path;
    std::wstring error;  // empty: opens
  } cases[] = {
      {good, L""},
      {dir.wfile("upper.QCC"), L"FileReaderQCC::OpenKorFile() - Error, " + dir.wfile("upper.QCC") +
                                   L" does not have a valid file extension."},
      {dir.wfile("nodot"), L"FileReaderQCC::OpenKorFile() - Error, " + dir.wfile("nodot") +
                               L" does not have a valid file extension."},
      {dir.wfile("missing.qcc"),
       L"FileReaderQCC::OpenKorFile() - Exception opening file.  Microsoft Error Code: "},
  };
  // A fresh reader for each case, so that a failed open cannot leave state for the next one.
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.path));
    FileReaderQCC reader;
    const int rc = reader.OpenKorFile(c.path);
    if (c.error.empty()) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(reader.GetFilePath(), c.path);
      EXPECT_EQ(reader.OpenKorFile(c.path), -1);
      EXPECT_EQ(reader.GetLastErrorMessage(),
                L"FileReaderQCC::OpenKorFile() - Error opening file, a file has already been "
                L"opened. FilePath: " +
                    c.path);
    } else {
      EXPECT_EQ(rc, -1);
      // Only the prefix is compared, because the system error code appended after "Microsoft Error
      // Code: " depends on the platform.
      EXPECT_EQ(reader.GetLastErrorMessage().substr(0, c.error.size()), c.error);
    }
  }
}

// Runs the layout test once with a block table and once without, so that both ways of finding
// blocks must give the same sectors.
class FileReaderQCCLayout : public FileReaderQCCTest, public testing::WithParamInterface<bool> {};

TEST_P(FileReaderQCCLayout, BlocksFormSectorsOf500AndComeBackAsWritten) {
  const bool table = GetParam();
  FileReaderQCC reader;
  ASSERT_NO_FATAL_FAILURE(OpenWalked(reader, Write(StandardFile(1200, table)), 1200));

  // Sectors of 500, 500 and 200 blocks: numRecords counts to the end of the sector.
  const std::pair<int, int> expected[] = {{0, 500}, {499, 1},    {500, 500}, {510, 490},
                                          {999, 1}, {1000, 200}, {1199, 1}};
  // numRecords counts from the index to the end of its sector. Index 510 lies in sector 1
  // (500..999), so 999 - 510 + 1 = 490 records follow it.
  for (auto [index, numRecords] : expected) {
    SCOPED_TRACE(index);
    int n = 0;
    const QCCRec* record = Record(reader, index, &n);
    EXPECT_EQ(n, numRecords);
    ExpectBlock(record, KorTest::QccBlock(StandardBlock(index)));
    // The records after it in the sector follow it in memory.
    ExpectBlock(record + n - 1, KorTest::QccBlock(StandardBlock(index + n - 1)));
  }
  // The outputs start at values that the expected results rule out, so that an unchanged output
  // fails the test.
  uint64_t first = 1, last = 0;
  ASSERT_EQ(reader.GetFirstTS(first), 0);
  ASSERT_EQ(reader.GetLastTS(last), 0);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(last, kBlockSpacing * 1199 + kBlockSpan);

  QCCHeaderRec* header = nullptr;
  ASSERT_EQ(reader.GetHeader(header), 0);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->SamplingFrequency, 32000.0);
  EXPECT_EQ(header->MaxBlockDurationMs, 10);
  EXPECT_EQ(header->BlockCapacity, table ? 1200 : 0);
  EXPECT_EQ(header->BlockCount, table ? 1200 : 0);
  // With no table the header is 1915 bytes; each table entry adds 24, so 1200 blocks give 1915 +
  // 28800 = 30715.
  EXPECT_EQ(header->HeaderSize, 1915u + (table ? 1200u * 24 : 0));
  ASSERT_EQ(header->Blocks.size(), table ? 1200u : 0u);
  if (table) {
    EXPECT_EQ(header->Blocks[510].BlockNumber, 510u);
    EXPECT_EQ(header->Blocks[510].StartTimeStamp, kBlockSpacing * 510);
  }
  // Element 5 of Carried1093 is compared with the fixture's byte 1098 (1093 + 5).
  EXPECT_EQ(header->Carried1093[5], KorTest::QccHeaderCarriedByte(1098));
  const std::string bytes = KorTest::ReadFileBytes(dir.file("a.qcc"));
  // The header checksum is the last 4 bytes of the header, at HeaderSize - 4 in the written file.
  EXPECT_EQ(header->HeaderChecksum, KorTest::GetU32(bytes, header->HeaderSize - 4));
}

INSTANTIATE_TEST_SUITE_P(TableOrWalk, FileReaderQCCLayout, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                           return param.param ? "WithBlockTable" : "WithoutBlockTable";
                         });

// ---- searches ---------------------------------------------------------------------------

enum class Op { After, Before, From };

// One search and its expected outcome; `error` is matched as a prefix, so trailing values such as
// the path may be left out.
struct SearchCase {
  Op op;
  uint64_t t;
  int index;          // expected, or -1 for a failure
  const char* error;  // the start of the failure text after "FileReaderQCC::"
};

std::string Name(Op op) { return op == Op::After ? "After" : op == Op::Before ? "Before" : "From"; }

TEST_F(FileReaderQCCTest, SearchesFindBlocksAcrossSectorBoundaries) {
  const std::wstring path = Write(StandardFile(1200, true));
  FileReaderQCC reader;
  Open(reader, path);
  // s500 = 5000000, the start of block 500. Sector 0's last block (499) spans [4990000, 4999969].
  const uint64_t s500 = 500 * kBlockSpacing;  // first block of sector 1
  const uint64_t lastEnd = 1199 * kBlockSpacing + kBlockSpan;
  // After t finds the first block starting strictly after t, Before t finds the last block
  // starting strictly before t, and From t finds the block whose [start, end] contains t. For
  // example, After 4999999 gives 500 and From 9970 (in the gap after block 0) fails.
  const SearchCase cases[] = {
      {Op::After, 0, 1, nullptr},
      {Op::After, 5, 1, nullptr},
      {Op::After, s500 - kBlockSpacing, 500, nullptr},      // the start of sector 0's last block
      {Op::After, s500 - kBlockSpacing + 5, 500, nullptr},  // inside it: on into sector 1
      {Op::After, s500 - 1, 500, nullptr},                  // the gap after it
      {Op::After, s500, 501, nullptr},
      {Op::After, 1199 * kBlockSpacing, -1, "GetRecordAfterTS() - Error, Unable to locate record"},
      {Op::After, lastEnd, -1, "GetRecordAfterTS() - Error, Unable to locate record"},
      {Op::After, lastEnd + 1, -1,
       "GetRecordIndexAfterTS() - Error, timestamp was out of the file range.  Timestamp: "
       "11999970."},
      {Op::Before, 0, -1, "GetRecordBeforeTS() - Error, Unable to locate record"},
      {Op::Before, 1, 0, nullptr},
      {Op::Before, s500, 499, nullptr},
      {Op::Before, s500 + 1, 500, nullptr},
      {Op::Before, lastEnd, 1199, nullptr},
      {Op::Before, std::numeric_limits<uint64_t>::max(), 1199, nullptr},
      {Op::From, 0, 0, nullptr},
      {Op::From, kBlockSpan, 0, nullptr},
      {Op::From, kBlockSpan + 1, -1, "GetRecordFromTS() - Error, Unable to locate record"},
      {Op::From, s500 - 1, -1,
       "GetRecordIndexFromTS() - Error, Unable to locate sector for timestamp 4999999."},
      {Op::From, s500, 500, nullptr},
      {Op::From, s500 + kBlockSpan, 500, nullptr},
      {Op::From, lastEnd, 1199, nullptr},
      {Op::From, lastEnd + 1, -1,
       "GetRecordIndexFromTS() - Error, timestamp was out of the file range.  Timestamp: 11999970, "
       "FilePath: "},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(Name(c.op) + " " + std::to_string(c.t));
    // -7 is a value that no search returns, so an output left unwritten shows up.
    int index = -7;
    const int rc = c.op == Op::After    ? reader.GetRecordIndexAfterTS(c.t, index)
                   : c.op == Op::Before ? reader.GetRecordIndexBeforeTS(c.t, index)
                                        : reader.GetRecordIndexFromTS(c.t, index);
    if (c.index >= 0) {
      ASSERT_EQ(rc, 0) << Narrow(reader.GetLastErrorMessage());
      EXPECT_EQ(index, c.index);
      // The same through GetDataFromTimestamp, which hands out the record.
      const int flag = c.op == Op::After ? 1 : c.op == Op::Before ? -1 : 0;
      void* data = nullptr;
      int found = -1, n = 0, cached = 0;
      ASSERT_EQ(reader.GetDataFromTimestamp(c.t, flag, data, found, n, cached), 0);
      EXPECT_EQ(found, c.index);
      ASSERT_NE(data, nullptr);
      // The returned record's start stamp identifies it, because block i starts at 10000 i.
      EXPECT_EQ(uint64_t{static_cast<const QCCRec*>(data)->StartTimeStamp},
                kBlockSpacing * static_cast<uint64_t>(c.index));
    } else {
      EXPECT_EQ(rc, -1);
      const std::wstring expected = L"FileReaderQCC::" + Korvantis::Text::Utf8ToWide(c.error);
      EXPECT_EQ(reader.GetLastErrorMessage().substr(0, expected.size()), expected);
    }
  }
  void* data = nullptr;
  int found = 0, n = 0, cached = 0;
  // Any flag outside {-1, 0, 1} is rejected with the text below.
  EXPECT_EQ(reader.GetDataFromTimestamp(0, 2, data, found, n, cached), -1);
  EXPECT_EQ(reader.GetLastErrorMessage(),
            L"FileReaderQCC::GetDataFromTimestamp() - Error, Invalid search flags parameter: 2");
}

TEST_F(FileReaderQCCTest, AContainerWithoutBlocksHasNoRecords) {
  const std::wstring path = Write(StandardFile(0, true));
  // StandardFile(0, true) has capacity 0, so no table is written and the file is the bare
  // 1915-byte header.
  ASSERT_EQ(std::filesystem::file_size(dir.file("a.qcc")), 1915u);
  FileReaderQCC reader;
  Open(reader, path);
  int count = -1;
  ASSERT_EQ(reader.GetNumRecordsInFile(count), 0);
  EXPECT_EQ(count, 0);
  void* data = nullptr;
  int n = 0, cached = 0, index = 0;
  // Index 0 is out of range when the count is 0, so each data call fails with its own message
  // rather than crashing.
  EXPECT_EQ(reader.GetDataFromIndex(0, data, n, cached), -1);
  EXPECT_EQ(reader.GetLastErrorMessage(),
            L"FileReaderQCC::GetDataFromIndex() - Error, invalid value for record index.  Record "
            L"Index: 0, File Record Count: 0, FilePath: " +
                path);
  EXPECT_EQ(reader.GetRecordIndexAfterTS(0, index), -1);
  EXPECT_EQ(reader.GetLastErrorMessage(),
            L"FileReaderQCC::GetRecordIndexAfterTS() - Error, file reader object contains an "
            L"empty file with 0 records and 0 blocks.  FilePath: " +
                path);
  uint64_t t = 0;
  EXPECT_EQ(reader.GetLastTS(t), -1);
  EXPECT_EQ(reader.GetLastErrorMessage(),
            L"FileReaderQCC::GetLastTS() - Error, file contains no records.  FilePath: " + path);
}

// ---- damaged and hostile files ------------------------------------------------------------

struct DamageCase {
  const char* name;
  // Builds the file's bytes on demand, so that each test instance gets a fresh copy.
  std::string (*bytes)();
  // Set to -1 when initialisation must fail; otherwise it is the number of whole blocks that the
  // reader is expected to serve.
  int records;        // expected count, or -1 when the initialisation fails
  const char* error;  // a fragment of the failure text
};

// Overwrites a 32-bit field in a copy of the bytes; negative arguments wrap to their
// two's-complement bit pattern, which the reader then reports as a negative capacity or count.
std::string WithHeaderField(std::string bytes, std::size_t offset, uint32_t value) {
  KorTest::PutU32(bytes, offset, value);
  return bytes;
}

// Three indexed blocks with HeaderSize set to `size`.
std::string WithHeaderSize(uint64_t size) {
  // Writes the 64-bit HeaderSize at offset 45; the error texts below show the value that is read
  // back.
  std::string bytes = StandardFile(3, true).Bytes();
  KorTest::PutU64(bytes, 45, size);
  return bytes;
}

// For every case, GetNumRecordsInFile either fails with a text that names the fault and the path,
// or serves only the blocks that lie wholly within the file.
const DamageCase kDamage[] = {
    {"HeaderTooShort", [] { return StandardFile(0, false).Bytes().substr(0, 1914); }, -1,
     "InitFileHeader() - The file does not contain a valid header."},
    {"NotAQccContainer",
     [] { return "NOT-A-QCC-CONTAINER-AT-ALL" + StandardFile(3, true).Bytes().substr(26); }, -1,
     "InitFileHeader() - The file is not a QCC container, its format tag is not "
     "\"program/vnd.korvantis-qcc\"."},
    // HeaderSize must be what the capacity makes it: at the second block, the walk would
    // serve 2 of the 3 blocks; at 2^62, none.
    {"HeaderSizeAtTheSecondBlock", [] { return WithHeaderSize(1987 + 1578); }, -1,
     "InitFileHeader() - Header size invalid.  HeaderSize: 3565, expected 1915 + 24 x "
     "BlockCapacity (3) = 1987"},
    {"HeaderSizeHuge", [] { return WithHeaderSize(uint64_t{1} << 62); }, -1,
     "InitFileHeader() - Header size invalid.  HeaderSize: 4611686018427387904,"},
    {"NegativeCapacityAndCount",
     [] {
       // Writes capacity -5 at offset 1903 and count -10 at offset 1907; the expected text names
       // only the capacity, so the capacity is checked before the count.
       return WithHeaderField(WithHeaderField(StandardFile(3, false).Bytes(), 1903, -5), 1907, -10);
     },
     -1, "InitFileHeader() - Data block capacity invalid.  Capacity: -5"},
    {"NegativeCount", [] { return WithHeaderField(StandardFile(3, true).Bytes(), 1907, -1); }, -1,
     "InitFileHeader() - Data block count invalid.  Count: -1"},
    {"CountAboveCapacity", [] { return WithHeaderField(StandardFile(3, true).Bytes(), 1907, 4); },
     -1, "InitFileHeader() - Data block count invalid.  Count: 4"},
    {"HugeCapacity",
     [] { return WithHeaderField(StandardFile(3, false).Bytes(), 1903, 0x7FFFFFFF); }, -1,
     "InitFileHeader() - The block table does not fit the file.  Capacity: 2147483647"},
    {"FrequencyZero",
     [] {
       // A zero frequency passes the header checks and is refused only when the record storage is
       // created.
       KorTest::QccFileBuilder f(
           {.samplingFrequency = 0.0, .maxBlockDurationMs = 10, .capacity = 0});
       return f.Add(StandardBlock(0)).Bytes();
     },
     -1, "CreateRecordStorage() - Error, the header's sampling frequency (0)"},
    {"FrequencyNaN",
     [] {
       // For NaN, the text is matched only up to the field name, because the value printed after
       // it is not checked.
       KorTest::QccFileBuilder f(
           {.samplingFrequency = std::nan(""), .maxBlockDurationMs = 10, .capacity = 0});
       return f.Add(StandardBlock(0)).Bytes();
     },
     -1, "CreateRecordStorage() - Error, the header's sampling frequency"},
    {"DurationZero",
     [] {
       KorTest::QccFileBuilder f(
           {.samplingFrequency = 32000.0, .maxBlockDurationMs = 0, .capacity = 0});
       return f.Add(StandardBlock(0)).Bytes();
     },
     -1, "maximum block duration (0 ms)"},
    {"LengthZero",
     [] {
       // Block 0 carries a length of 0; with no table, it starts right after the 1915-byte header,
       // which is the offset that the message reports.
       KorTest::QccFileBuilder f = StandardFile(0, false);
       KorTest::QccBlockSpec bad = StandardBlock(0);
       bad.length = 0;
       return f.Add(bad).Add(StandardBlock(1)).Bytes();
     },
     -1,
     "InitializeRecordStorage() - Error, invalid block length.  Block: 0, Length: 0, Offset: "
     "1915."},
    {"LengthBelowFrame",
     [] {
       // A length of 100 is below the 294 fixed bytes plus the 4-byte checksum, so the block
       // cannot hold its own frame.
       KorTest::QccFileBuilder f = StandardFile(0, false);
       KorTest::QccBlockSpec bad = StandardBlock(1);
       bad.length = 100;
       return f.Add(StandardBlock(0)).Add(bad).Add(StandardBlock(2)).Bytes();
     },
     -1, "invalid block length.  Block: 1, Length: 100,"},
    {"NoSyncWord",
     [] {
       // Block 1's sync field differs from the builder's default, so the walk fails at the second
       // block.
       KorTest::QccFileBuilder f = StandardFile(0, false);
       KorTest::QccBlockSpec bad = StandardBlock(1);
       bad.sync = 0xABCE;
       return f.Add(StandardBlock(0)).Add(bad).Bytes();
     },
     -1, "InitializeRecordStorage() - Error locating record.  Block: 1,"},
    {"TableOffsetsDecrease",
     [] {
       // The table entries are {start, number, offset}. With capacity 3, the first block lies at
       // 1915 + 3 x 24 = 1987, and entry 1 points back to 1000.
       KorTest::QccFileBuilder f(
           {.maxBlockDurationMs = 10, .capacity = 3, .entries = {{0, 0, 1987}, {10000, 1, 1000}}});
       return f.Add(StandardBlock(0)).Add(StandardBlock(1)).Bytes();
     },
     -1, "Error, the block table's offsets do not increase: entry 1 has offset 1000 after 1987."},
    {"TableMisplacesABlock",
     [] {
       // The entry puts block 0 four bytes past the place where it really starts (1987), which the
       // reader detects when it compares the table with the blocks.
       KorTest::QccFileBuilder f(
           {.maxBlockDurationMs = 10, .capacity = 3, .entries = {{0, 0, 1991}}});
       return f.Add(StandardBlock(0)).Add(StandardBlock(1)).Bytes();
     },
     -1, "Error, the block table does not match the blocks: entry 0 puts block 0 at offset 1991"},
    {"LastBlockCutInItsPayload",
     [] {
       // Cutting 700 bytes leaves 878 of the last 1578-byte block, which is past its 294 fixed
       // bytes but short of its payload's end; the three earlier blocks remain.
       std::string bytes = StandardFile(4, false).Bytes();
       return bytes.substr(0, bytes.size() - 700);
     },
     3, nullptr},
    {"LastBlockCutInItsHead",
     [] {
       std::string bytes = StandardFile(3, false).Bytes();
       // Only the first 10 bytes of a fourth block follow the three whole ones, too few for its
       // fixed part.
       return bytes + KorTest::QccBlock(StandardBlock(3)).substr(0, 10);
     },
     3, nullptr},
    {"TableReachesPastTheFile",
     [] {
       // The table names a fourth block the file does not hold (it was cut after the table
       // was written): the block's own length decides, and it does not fit.
       std::string bytes = StandardFile(4, true).Bytes();
       // Removing 1578 + 700 bytes drops block 3 whole and the last 700 bytes of block 2, so only
       // blocks 0 and 1 remain whole, even though the table lists 4.
       return bytes.substr(0, bytes.size() - 1578 - 700);
     },
     2, nullptr},
};

class FileReaderQCCDamage : public FileReaderQCCTest,
                            public testing::WithParamInterface<DamageCase> {};

TEST_P(FileReaderQCCDamage, EndsWithATextOrKeepsTheWholeBlocks) {
  const DamageCase& c = GetParam();
  KorTest::WriteBytes(dir.file("d.qcc"), c.bytes());
  FileReaderQCC reader;
  Open(reader, dir.wfile("d.qcc"));
  int count = -1;
  const int rc = reader.GetNumRecordsInFile(count);
  if (c.records < 0) {
    EXPECT_EQ(rc, -1);
    // A failed initialisation leaves the count at 0, not at the caller's -1.
    EXPECT_EQ(count, 0);
    const std::wstring error = reader.GetLastErrorMessage();
    EXPECT_NE(error.find(Korvantis::Text::Utf8ToWide(c.error)), std::wstring::npos)
        << Narrow(error);
    EXPECT_EQ(error.rfind(L"FileReaderQCC::", 0), 0u) << Narrow(error);
    // Every failure text must carry the file path so that it can be traced to the file.
    EXPECT_NE(error.find(dir.wfile("d.qcc")), std::wstring::npos) << Narrow(error);
    // Every data operation refuses the file the same way, again and again.
    void* data = nullptr;
    int n = 0, cached = 0;
    EXPECT_EQ(reader.GetDataFromIndex(0, data, n, cached), -1);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(reader.GetNumRecordsInFile(count), -1);
    int freed = 0;
    // Memory reduction is refused too and frees nothing.
    EXPECT_EQ(reader.ReduceMemory(freed), -1);
    EXPECT_EQ(freed, 0);
  } else {
    ASSERT_EQ(rc, 0) << Narrow(reader.GetLastErrorMessage());
    EXPECT_EQ(count, c.records);
    for (int i = 0; i < count; ++i)
      ExpectBlock(Record(reader, i), KorTest::QccBlock(StandardBlock(i)));
    uint64_t last = 0;
    ASSERT_EQ(reader.GetLastTS(last), 0);
    // The last timestamp is the end of the last whole block, not of any cut remainder.
    EXPECT_EQ(last, StandardBlock(count - 1).end);
  }
}

// Names each instance after its case, so a failure reports which file was damaged.
INSTANTIATE_TEST_SUITE_P(Files, FileReaderQCCDamage, testing::ValuesIn(kDamage),
                         [](const testing::TestParamInfo<DamageCase>& param) {
                           return std::string(param.param.name);
                         });

TEST_F(FileReaderQCCTest, MaximalBlocksLongerThanTheirSlotComeBackWhole) {
  // 30 kHz with 1 ms blocks: the payload slot is 4 x 29 bytes, but a block of the maximal
  // duration holds 30 samples (P = 33 us: end - start + 33 = 1000).
  KorTest::QccFileBuilder file(
      {.samplingFrequency = 30000.0, .maxBlockDurationMs = 1, .capacity = 1000});
  std::vector<std::string> blocks;
  for (int i = 0; i < 1000; ++i) {
    // At 30 kHz the period is 33 us, so 967 + 33 = 1000 us: each block has exactly the 1 ms
    // maximum and 30 samples, one more than the 29 that the slot allows.
    KorTest::QccBlockSpec block{.start = 1000u * i, .end = 1000u * i + 967, .samples = 30};
    file.Add(block, true);
    blocks.push_back(KorTest::QccBlock(block));
  }
  // And one block far longer than a whole sector's payload limit, among short ones.
  file.Add(
      {.start = 1000000, .end = 1000967, .samples = 30, .payload = std::string(200000, '\x5a')});
  blocks.push_back(KorTest::QccBlock(
      {.start = 1000000, .end = 1000967, .samples = 30, .payload = std::string(200000, '\x5a')}));
  // Nine short blocks after the long one, outside the table, which the walk must find on its own.
  for (int i = 1001; i < 1010; ++i) {
    KorTest::QccBlockSpec block{.start = 1000u * i, .end = 1000u * i + 967, .samples = 30};
    file.Add(block);
    blocks.push_back(KorTest::QccBlock(block));
  }
  FileReaderQCC reader;
  ASSERT_NO_FATAL_FAILURE(OpenWalked(reader, Write(file), 1010));
  for (int i = 0; i < 1010; ++i) {
    SCOPED_TRACE(i);
    ExpectBlock(Record(reader, i), blocks[static_cast<std::size_t>(i)]);
  }
  int n = 0;
  Record(reader, 1000, &n);
  // The 200000-byte block exceeds a sector's payload limit, so it forms a sector by itself and n
  // is 1.
  EXPECT_EQ(n, 1);  // the long block has a sector of its own
}

TEST_F(FileReaderQCCTest, AFailedSectorLoadLeavesTheOtherSectorsTheirRecords) {
  // Every block is in the table, so the walk reads no block of sector 2; one of them has
  // lost its sync word, which only loading the sector finds.
  KorTest::QccFileBuilder file(
      {.samplingFrequency = 32000.0, .maxBlockDurationMs = 10, .capacity = 1200});
  for (int i = 0; i < 1200; ++i) {
    KorTest::QccBlockSpec block = StandardBlock(i);
    // Block 1100 lies in sector 2 (1000..1199); a zero sync value is found only when that sector
    // is loaded, not by the table-driven walk.
    if (i == 1100) block.sync = 0;
    file.Add(block, true);
  }
  const std::wstring path = Write(file);
  FileReaderQCC reader;
  ASSERT_NO_FATAL_FAILURE(OpenWalked(reader, path, 1200));
  // After the walk, the reader holds two cache entries for the three sectors.
  ASSERT_EQ(reader.GetCacheEntryCount(), 2);

  const QCCRec* first = Record(reader, 0);
  const std::string block0 = KorTest::QccBlock(StandardBlock(0));
  // The failure is repeated twice to show that it neither spoils loaded sectors nor leaves a
  // half-loaded sector behind.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    void* data = nullptr;
    int n = 0, cached = 0;
    EXPECT_EQ(reader.GetDataFromIndex(1100, data, n, cached), -1);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(reader.GetLastErrorMessage(),
              L"FileReaderQCC::ReadInRawData() - Error reading from file, the block does not "
              L"begin with its sync word.  Block: 1100, Offset: " +
                  Korvantis::Text::FormatUInt(file.OffsetOf(1100)) + L", FilePath: " + path);
    // Only sector 0 is loaded; the failed load of sector 2 did not count as loaded.
    EXPECT_EQ(reader.GetLoadedSectorCount(), 1);
    ExpectBlock(first, block0);  // sector 0 untouched
    ExpectBlock(Record(reader, 600), KorTest::QccBlock(StandardBlock(600)));
    EXPECT_EQ(reader.GetLoadedSectorCount(), 2);
    ExpectBlock(Record(reader, 0), block0);
    EXPECT_LE(reader.GetLoadedSectorCount(), reader.GetCacheEntryCount());
  }
  // A block of sector 2 before the damaged one cannot be read either; sector 1 still can.
  void* data = nullptr;
  int n = 0, cached = 0;
  // The whole of sector 2 fails to load, so its first block (1000) is refused as well.
  EXPECT_EQ(reader.GetDataFromIndex(1000, data, n, cached), -1);
  ExpectBlock(Record(reader, 999), KorTest::QccBlock(StandardBlock(999)));
}

// ---- memory ---------------------------------------------------------------------------------

TEST_F(FileReaderQCCTest, TheCacheLimitCountedAtOpenAllComesBack) {
  // The reader's byte limit at open is expected to equal the file's size.
  const std::wstring path = Write(StandardFile(1200, true));
  const uint64_t size = std::filesystem::file_size(dir.file("a.qcc"));
  {
    // Opened and shut down without a read: the limit is all there is to give back.
    FileReaderQCC reader;
    Open(reader, path);
    EXPECT_EQ(reader.GetMaxNumBytesToUse(), size);
    int freed = 0;
    EXPECT_EQ(reader.ShutDown(freed), 0);
    // With nothing read, ShutDown hands back exactly the limit that was counted at open.
    EXPECT_EQ(static_cast<uint64_t>(freed), size);
    void* data = nullptr;
    int n = 0, cached = 0;
    EXPECT_EQ(reader.GetDataFromIndex(0, data, n, cached), -1);
    EXPECT_EQ(reader.GetLastErrorMessage(),
              L"FileReaderQCC::GetDataFromIndex() - Error, file reader object has been shut down "
              L"and therefore cannot access any records.  FilePath: " +
                  path);
  }
  FileReaderQCC reader;
  Open(reader, path);
  const uint64_t counted = reader.GetMaxNumBytesToUse();
  Record(reader, 0);
  // Records 0 and 700 load sectors 0 and 1, one per cache entry.
  Record(reader, 700);
  ASSERT_EQ(reader.GetCacheEntryCount(), 2);
  uint64_t total = 0;
  int freed = -1;
  // Two entries: one goes (the sector used longest ago with it), the last one stays.
  ASSERT_EQ(reader.ReduceMemory(freed), 0);
  EXPECT_GT(freed, 0);
  total += static_cast<uint64_t>(freed);
  EXPECT_EQ(reader.GetCacheEntryCount(), 1);
  EXPECT_EQ(reader.GetLoadedSectorCount(), 1);
  ExpectBlock(Record(reader, 700), KorTest::QccBlock(StandardBlock(700)));  // still loaded
  ASSERT_EQ(reader.ReduceMemory(freed), 0);
  EXPECT_EQ(freed, 0);
  // The limit shrinks by exactly what was freed.
  EXPECT_EQ(reader.GetMaxNumBytesToUse(), counted - total);
  // With one entry left, reading sector 0 and then sector 2 swaps them through that entry.
  ExpectBlock(Record(reader, 0), KorTest::QccBlock(StandardBlock(0)));  // one entry serves all
  ExpectBlock(Record(reader, 1100), KorTest::QccBlock(StandardBlock(1100)));
  ASSERT_EQ(reader.ShutDown(freed), 0);
  // The bytes freed by reduction and by shutdown add up to the limit counted at open.
  EXPECT_EQ(total + static_cast<uint64_t>(freed), counted);
}

}  // namespace
