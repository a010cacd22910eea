// FileWriterQCC: opening only new files, the header with its capacity and checks, the
// duration rule and the block table, refused blocks, a write that fails halfway, and the
// header checksum at close. Files are checked byte by byte at the documented offsets.
#include "writers/FileWriterQCC.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "support/QccFixtures.h"
#include "support/RecordFixtures.h"
#include "support/TempDir.h"
#include "text/KorText.h"

namespace {

using KorDataTypes::QCC;
using KorDataTypes::QCCRec;
using Korvantis::FileWriterQCC;
using Korvantis::QCCHeaderRec;

// Turns a wide error message into UTF-8 so gtest can print it.
std::string Narrow(const std::wstring& text) { return Korvantis::Text::WideToUtf8(text); }

// A valid header: 32 kHz sampling, blocks of at most 1000 ms and capacity table entries. Such a
// header takes 1915 + 24 * capacity bytes, 4315 for the default of 100.
QCCHeaderRec Header(int capacity = 100) {
  QCCHeaderRec h;
  h.SamplingFrequency = 32000.0;
  h.MaxBlockDurationMs = 1000;
  h.BlockCapacity = capacity;
  return h;
}

// A block over [start, end] with `samples` samples whose payload (4 bytes a sample) lives in
// `payload`, which must outlive the record.
QCCRec Block(uint64_t start, uint64_t end, std::vector<int32_t>& payload, uint32_t samples = 8) {
  // The resize comes first so that the Payload pointer taken below stays valid. Calling Block
  // again with the same vector may move its storage, so each record must be written before its
  // vector is reused.
  payload.resize(samples);
  // Sample j holds start + 3j, so blocks with different starts carry different payloads.
  for (uint32_t j = 0; j < samples; ++j) payload[j] = static_cast<int32_t>(start + 3 * j);
  QCCRec b;
  b.StartTimeStamp = start;
  b.EndTimeStamp = end;
  b.NumSamples = samples;
  // 298 bytes of fixed fields and checksum plus 4 per sample, so 8 samples give 330.
  b.Length = 298 + 4 * samples;
  // start + i is cut to 8 bits, so each block's carried area differs and a block written in the
  // wrong place shows.
  for (int i = 0; i < 268; ++i) b.Carried26[i] = static_cast<uint8_t>(start + i);
  b.Payload = reinterpret_cast<uint8_t*>(payload.data());
  return b;
}

// `count` blocks `spacing` us apart from `first`, each spanning `span` us, block i with
// samples(i) samples; they own their payloads.
struct BlockSet {
  // One payload vector is made per block before the loop, and block i points into payloads[i].
  BlockSet(int count, uint64_t first, uint64_t spacing, uint64_t span, uint32_t (*samples)(int))
      : payloads(static_cast<std::size_t>(count)) {
    for (int i = 0; i < count; ++i) {
      // Block i starts at first + spacing * i and ends span later.
      const uint64_t start = first + spacing * static_cast<uint64_t>(i);
      blocks.push_back(
          Block(start, start + span, payloads[static_cast<std::size_t>(i)], samples(i)));
    }
  }
  std::vector<std::vector<int32_t>> payloads;
  std::vector<QCCRec> blocks;
};

// The bytes a block must have on disk, built here from its fields.
std::string ExpectedBlock(const QCCRec& b) {
  // The first 294 bytes are copied straight from the record in memory, so this relies on QCCRec
  // holding those fields in their disk layout.
  std::string bytes(294, '\0');
  std::memcpy(bytes.data(), &b, 294);
  // Length - 298 payload bytes follow; for 8 samples that is 32 bytes, ending at 326.
  bytes.append(reinterpret_cast<const char*>(b.Payload), b.Length - 298);
  // Growing to Length leaves four zero bytes at Length - 4, 326 for 8 samples. The word XOR of all
  // the bytes before them is then written there.
  bytes.resize(b.Length);
  KorTest::PutU32(bytes, b.Length - 4,
                  KorTest::QccWordXor(std::string_view(bytes).substr(0, b.Length - 4)));
  return bytes;
}
// Blocks [0, end) of a set, back to back.
std::string ExpectedBlocks(const BlockSet& set, int end) {
  std::string bytes;
  // Blocks follow one another with no gap.
  for (int i = 0; i < end; ++i) bytes += ExpectedBlock(set.blocks[static_cast<std::size_t>(i)]);
  return bytes;
}

class FileWriterQCCTest : public testing::Test {
 protected:
  void Open(FileWriterQCC& writer, const std::string& name = "w.qcc") {
    ASSERT_EQ(writer.OpenKorFile(dir.wfile(name), QCC, 0), 0)
        << Narrow(writer.GetLastErrorMessage());
  }
  std::string Bytes(const std::string& name = "w.qcc") {
    return KorTest::ReadFileBytes(dir.file(name));
  }
  // The header checksum of a closed file is right, and BlockCount is `count`.
  void ExpectHeader(const std::string& bytes, int capacity, int count) {
    // The table starts at 1911 with 24 bytes per entry, and the header checksum follows it: 1911 +
    // 24 * capacity + 4 = 1915 + 24 * capacity. Offset 45 repeats this size, 1903 holds the
    // capacity and 1907 the count.
    const uint64_t size = 1915 + 24 * static_cast<uint64_t>(capacity);
    ASSERT_GE(bytes.size(), size);
    EXPECT_EQ(KorTest::GetU64(bytes, 45), size);
    EXPECT_EQ(KorTest::GetU32(bytes, 1903), static_cast<uint32_t>(capacity));
    EXPECT_EQ(KorTest::GetU32(bytes, 1907), static_cast<uint32_t>(count));
    EXPECT_EQ(KorTest::GetU32(bytes, size - 4),
              KorTest::QccWordXor(std::string_view(bytes).substr(0, size - 4)));
  }
  KorTest::TempDir dir;
};

TEST_F(FileWriterQCCTest, OpensOnlyNewQccFiles) {
  // An existing file and a directory, both named with the right extension, set up the two cases
  // where opening must fail on what is already on disk.
  KorTest::WriteBytes(dir.file("old.qcc"), "keep me");
  std::filesystem::create_directory(dir.file("folder.qcc"));
  struct Case {
    std::string name;
    KorDataTypes::KorDataType type;
    std::wstring error;
  } cases[] = {
      {"a.qse", QCC,
       L"FileWriterQCC::OpenKorFile() - Error, " + dir.wfile("a.qse") +
           L" does not have a valid Korvantis file extension."},
      {"a.QCC", QCC,
       L"FileWriterQCC::OpenKorFile() - Error, " + dir.wfile("a.QCC") +
           L" does not have a valid Korvantis file extension."},
      {"nodot", QCC,
       L"FileWriterQCC::OpenKorFile() - Error, " + dir.wfile("nodot") +
           L" does not have a valid Korvantis file extension."},
      {"a.qcc", KorDataTypes::SingleElectrode,
       L"FileWriterQCC::OpenKorFile() - Error opening file, the filetype requested for writing "
       L"was invalid."},
      {"old.qcc", QCC,
       L"FileWriterQCC::OpenKorFile() - Error, cannot append to existing file.  "
       L"FilePath: " +
           dir.wfile("old.qcc")},
      {"folder.qcc", QCC,
       L"FileWriterQCC::OpenKorFile() - Exception opening file.  Microsoft "
       L"Error Code: "},
  };
  // The extension must be exactly .qcc, so ".QCC" and a name with no dot are refused just as
  // ".qse" is.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileWriterQCC writer;
    // Even with std::ios::trunc, an existing file is refused rather than truncated.
    EXPECT_EQ(writer.OpenKorFile(dir.wfile(c.name), c.type, std::ios::trunc), -1);
    // Only the start of the message is compared, because the directory case ends with a system
    // error code that varies.
    EXPECT_EQ(writer.GetLastErrorMessage().substr(0, c.error.size()), c.error);
  }
  // The refused open left the old file's bytes as they were.
  EXPECT_EQ(Bytes("old.qcc"), "keep me");
  // The wrong file type is refused before any file is created.
  EXPECT_FALSE(std::filesystem::exists(dir.file("a.qcc")));
  FileWriterQCC writer;
  Open(writer);
  // A second open on a writer that already has a file fails, and the message names the new path.
  EXPECT_EQ(writer.OpenKorFile(dir.wfile("b.qcc"), QCC, 0), -1);
  EXPECT_EQ(writer.GetLastErrorMessage(),
            L"FileWriterQCC::OpenKorFile() - Error opening file, a file has already been opened. "
            L"FilePath: " +
                dir.wfile("b.qcc"));
}

TEST_F(FileWriterQCCTest, RefusesHeadersItCannotWriteOrNoReaderCouldRead) {
  FileWriterQCC writer;
  QCCHeaderRec h = Header();
  // SetHeader first needs an open file, then a non-null header.
  EXPECT_EQ(writer.SetHeader(&h), -1);
  EXPECT_EQ(writer.GetLastErrorMessage(), L"FileWriterQCC::SetHeader() - Error, file is not open.");
  Open(writer);
  EXPECT_EQ(writer.SetHeader(nullptr), -1);
  EXPECT_EQ(writer.GetLastErrorMessage(), L"FileWriterQCC::SetHeader() - Input header was null.");

  struct Case {
    const char* name;
    void (*change)(QCCHeaderRec&);
    const wchar_t* error;
  } cases[] = {
      {"format tag", [](QCCHeaderRec& x) { x.FormatTag[8] = 'V'; },
       L"FileWriterQCC::SetHeader() - Invalid format tag (\"program/vnd.korvantis-qcc\" "
       L"required)"},
      {"capacity -1", [](QCCHeaderRec& x) { x.BlockCapacity = -1; },
       L"FileWriterQCC::SetHeader() - Invalid block capacity: -1 (allowed 0..10000000)"},
      {"capacity too large", [](QCCHeaderRec& x) { x.BlockCapacity = 10000001; },
       L"FileWriterQCC::SetHeader() - Invalid block capacity: 10000001"},
      {"count -1", [](QCCHeaderRec& x) { x.BlockCount = -1; },
       L"FileWriterQCC::SetHeader() - Invalid block count: -1 (allowed 0..100)"},
      {"count above capacity", [](QCCHeaderRec& x) { x.BlockCount = 101; },
       L"FileWriterQCC::SetHeader() - Invalid block count: 101 (allowed 0..100)"},
      {"frequency 0", [](QCCHeaderRec& x) { x.SamplingFrequency = 0; },
       L"FileWriterQCC::SetHeader() - Invalid sampling frequency: 0"},
      {"frequency negative", [](QCCHeaderRec& x) { x.SamplingFrequency = -32000; },
       L"FileWriterQCC::SetHeader() - Invalid sampling frequency: -32000"},
      {"frequency NaN", [](QCCHeaderRec& x) { x.SamplingFrequency = std::nan(""); },
       L"FileWriterQCC::SetHeader() - Invalid sampling frequency: "},
      {"duration 0", [](QCCHeaderRec& x) { x.MaxBlockDurationMs = 0; },
       L"FileWriterQCC::SetHeader() - Invalid maximum block duration: 0 ms"},
  };
  // Each row spoils one field of a valid header. The count limit of 0..100 in the messages comes
  // from the capacity of 100.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QCCHeaderRec bad = Header();
    c.change(bad);
    const QCCHeaderRec before = bad;
    EXPECT_EQ(writer.SetHeader(&bad), -1);
    // rfind(prefix, 0) == 0 tests that the message starts with the prefix. Rows whose number could
    // print in several forms, such as NaN, compare only up to it.
    EXPECT_EQ(writer.GetLastErrorMessage().rfind(c.error, 0), 0u)
        << Narrow(writer.GetLastErrorMessage());
    EXPECT_EQ(bad.HeaderSize, before.HeaderSize);  // the caller's header is left alone
    EXPECT_EQ(bad.Blocks.size(), before.Blocks.size());
  }
  // After all these refusals nothing has been written, so the opened file is still empty.
  EXPECT_EQ(std::filesystem::file_size(dir.file("w.qcc")), 0u);
}

TEST_F(FileWriterQCCTest, HeaderSetTwiceKeepsTheLastOnesSize) {
  FileWriterQCC writer;
  Open(writer);
  QCCHeaderRec h = Header(100);
  ASSERT_EQ(writer.SetHeader(&h), 0);
  // A successful SetHeader fills in HeaderSize as 1915 + 24 * 100 = 4315, sizes Blocks to the
  // capacity and writes the header at once.
  EXPECT_EQ(h.HeaderSize, 4315u);
  EXPECT_EQ(h.Blocks.size(), 100u);
  EXPECT_EQ(std::filesystem::file_size(dir.file("w.qcc")), 4315u);
  QCCHeaderRec smaller = Header(10);
  smaller.Carried69[0] = 0x42;
  ASSERT_EQ(writer.SetHeader(&smaller), 0);
  // A second header set before any block replaces the first. Capacity 10 gives 1915 + 240 = 2155
  // bytes, and the file shrinks to that size.
  EXPECT_EQ(std::filesystem::file_size(dir.file("w.qcc")), 1915u + 240);
  ASSERT_EQ(writer.CloseKorFile(), 0) << Narrow(writer.GetLastErrorMessage());

  const std::string bytes = Bytes();
  ASSERT_EQ(bytes.size(), 1915u + 240);
  ExpectHeader(bytes, 10, 0);
  // The 25-character format tag is padded with zeros to 27 bytes.
  EXPECT_EQ(bytes.substr(0, 27), std::string("program/vnd.korvantis-qcc\0\0", 27));
  EXPECT_EQ(bytes[27], 1);
  // Carried69[0] lands at offset 69, showing that the second header's fields were written, not the
  // first's.
  EXPECT_EQ(bytes[69], 0x42);
  EXPECT_EQ(KorTest::GetU64(bytes, 1613), 0x40DF400000000000u);  // 32000.0
  // The maximum block duration is stored as a 16-bit count of milliseconds at offset 1901.
  EXPECT_EQ(KorTest::GetU16(bytes, 1901), 1000);
}

TEST_F(FileWriterQCCTest, OnlyBlocksOfTheMaximalDurationGetTableEntries) {
  // 32 kHz: P = 31 us. With 1000 ms blocks a block may span at most 999 969 us.
  struct Case {
    uint64_t end;
    bool accepted;
    bool indexed;
  } cases[] = {{999969, true, true}, {999970, false, false}, {500000, true, false}};
  int file = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    const std::string name = "d" + std::to_string(file++) + ".qcc";
    FileWriterQCC writer;
    Open(writer, name);
    // Capacity 4 gives a header of 1915 + 96 = 2011 bytes, which is where the first block starts.
    QCCHeaderRec h = Header(4);
    ASSERT_EQ(writer.SetHeader(&h), 0);
    std::vector<int32_t> payload;
    QCCRec block = Block(5000, 5000 + c.end, payload);
    const int rc = writer.WriteDataToFile(&block, 1);
    EXPECT_EQ(rc, c.accepted ? 0 : -1);
    if (!c.accepted) {
      EXPECT_EQ(writer.GetLastErrorMessage(),
                L"FileWriterQCC::WriteDataToFile() - Data block duration invalid: 1000001 "
                L"microseconds  Max allowed: 1000000 microseconds  Failed on block: 0  FilePath: " +
                    dir.wfile(name));
    }
    ASSERT_EQ(writer.CloseKorFile(), 0);
    const std::string bytes = Bytes(name);
    ExpectHeader(bytes, 4, c.indexed ? 1 : 0);
    // A refused block leaves the file holding only its header.
    EXPECT_EQ(bytes.size(), 2011u + (c.accepted ? block.Length : 0));
    if (c.accepted) {
      EXPECT_EQ(bytes.substr(2011), ExpectedBlock(block));
      EXPECT_EQ(uint32_t{block.Checksum}, KorTest::GetU32(bytes, bytes.size() - 4));
    }
    if (c.indexed) {
      EXPECT_EQ(KorTest::GetU64(bytes, 1911), 5000u);       // start
      EXPECT_EQ(KorTest::GetU64(bytes, 1911 + 8), 0u);      // block number
      EXPECT_EQ(KorTest::GetU64(bytes, 1911 + 16), 2011u);  // offset
    }
  }
}

TEST_F(FileWriterQCCTest, AFullTableLeavesTheBlocksAlone) {
  FileWriterQCC writer;
  Open(writer);
  QCCHeaderRec h = Header(2);
  ASSERT_EQ(writer.SetHeader(&h), 0);
  // Five blocks of full duration, block i with 3 + i samples, against a table with room for only
  // two entries.
  BlockSet set(5, 0, 1000000, 999969, [](int i) { return static_cast<uint32_t>(3 + i); });
  // Blocks past the table's capacity are still written; they just get no entry.
  ASSERT_EQ(writer.WriteDataToFile(set.blocks.data(), 5), 0)
      << Narrow(writer.GetLastErrorMessage());
  ASSERT_EQ(writer.CloseKorFile(), 0);
  const std::string bytes = Bytes();
  ExpectHeader(bytes, 2, 2);
  // The header is 1915 + 48 = 1963 bytes, and all five blocks follow it.
  EXPECT_EQ(bytes.substr(1963), ExpectedBlocks(set, 5));
  EXPECT_EQ(KorTest::GetU64(bytes, 1911 + 24 + 8), 1u);
  // The second entry points just past block 0, whose 3 samples make it 310 bytes long.
  EXPECT_EQ(KorTest::GetU64(bytes, 1911 + 24 + 16), 1963u + set.blocks[0].Length);
}

TEST_F(FileWriterQCCTest, TableEntriesAreWrittenInBatchesAndAtClose) {
  FileWriterQCC writer;
  Open(writer);
  QCCHeaderRec h = Header(3000);
  // One-millisecond blocks may span 1000 - 31 = 969 us, the span each block below is given.
  h.MaxBlockDurationMs = 1;  // blocks of 969 us
  ASSERT_EQ(writer.SetHeader(&h), 0);
  std::vector<int32_t> payload;
  // 73915 bytes, which is where the first block starts.
  const uint64_t headerSize = 1915 + 24 * 3000;
  uint64_t offset = headerSize;
  std::vector<uint64_t> offsets;
  for (int i = 0; i < 2500; ++i) {
    // The one payload vector is reused, and each block is written before the next Block call can
    // move it.
    QCCRec block = Block(1000u * i, 1000u * i + 969, payload, 1 + i % 5);
    offsets.push_back(offset);
    offset += block.Length;
    ASSERT_EQ(writer.WriteDataToFile(&block, 1), 0);
    // At the 1001st block, the entries for blocks 0 to 999 must already be on disk, so the count
    // at 1907 reads 1000.
    if (i == 1000) {
      // The first batch of 1000 is in the file once the 1001st entry is queued.
      EXPECT_EQ(KorTest::GetU32(Bytes(), 1907), 1000u);
    }
  }
  EXPECT_EQ(writer.GetBlockCount(), 2500u);
  ASSERT_EQ(writer.CloseKorFile(), 0);
  const std::string bytes = Bytes();
  ExpectHeader(bytes, 3000, 2500);
  // The first and last block of the first batch, the first of the second and the last block; each
  // entry holds the start, the block number and the offset.
  for (int i : {0, 999, 1000, 2499}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(KorTest::GetU64(bytes, 1911 + 24 * i), 1000u * i);
    EXPECT_EQ(KorTest::GetU64(bytes, 1911 + 24 * i + 8), static_cast<uint64_t>(i));
    EXPECT_EQ(KorTest::GetU64(bytes, 1911 + 24 * i + 16), offsets[static_cast<std::size_t>(i)]);
  }
  // Entry 2500 is the first of the 500 unused entries.
  EXPECT_EQ(KorTest::GetU64(bytes, 1911 + 24 * 2500 + 16), 0u);  // the rest stays zero
}

TEST_F(FileWriterQCCTest, ARefusedBlockEndsTheCallWithTheBlocksBeforeIt) {
  struct Case {
    const char* name;
    void (*spoil)(QCCRec&);
    const wchar_t* error;
  } cases[] = {
      {"no samples", [](QCCRec& b) { b.NumSamples = 0; },
       L"FileWriterQCC::WriteDataToFile() - Invalid sample count: 0  Failed on block: 2  "
       L"FilePath: "},
      {"sync word", [](QCCRec& b) { b.SyncWord = 0x1234; },
       L"FileWriterQCC::WriteDataToFile() - Invalid sync word: 0x1234 (0xABCD required)  Failed on "
       L"block: 2"},
      {"short length", [](QCCRec& b) { b.Length = 297; },
       L"FileWriterQCC::WriteDataToFile() - Invalid block length: 297 bytes (at least 298)  "
       L"Failed on block: 2"},
      {"null payload", [](QCCRec& b) { b.Payload = nullptr; },
       L"FileWriterQCC::WriteDataToFile() - Input payload was null.  Failed on block: 2"},
      {"end before start", [](QCCRec& b) { b.EndTimeStamp = b.StartTimeStamp - 10; },
       L"FileWriterQCC::WriteDataToFile() - Data block duration invalid: end time 2999990 before "
       L"start time 3000000  Failed on block: 2"},
      {"duration wraps",
       [](QCCRec& b) {
         b.StartTimeStamp = 0;
         // A span of 18446744073709551615 us, which the message reports as it stands rather than
         // as a small value wrapped past zero.
         b.EndTimeStamp = ~uint64_t{0};
       },
       L"FileWriterQCC::WriteDataToFile() - Data block duration invalid: 18446744073709551615 "
       L"microseconds"},
  };
  int file = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "r" + std::to_string(file++) + ".qcc";
    FileWriterQCC writer;
    Open(writer, name);
    QCCHeaderRec h = Header(10);
    ASSERT_EQ(writer.SetHeader(&h), 0);
    // Four blocks a second apart, each spanning 400000 us. Block 2 starts at 3000000, the time the
    // 'end before start' row names.
    BlockSet set(4, 1000000, 1000000, 400000, [](int) { return 8u; });
    c.spoil(set.blocks[2]);
    // Block 2 is refused, so the call fails with blocks 0 and 1 written, and block 3 is never
    // written.
    EXPECT_EQ(writer.WriteDataToFile(set.blocks.data(), 4), -1);
    EXPECT_EQ(writer.GetLastErrorMessage().rfind(c.error, 0), 0u)
        << Narrow(writer.GetLastErrorMessage());
    EXPECT_EQ(writer.GetBlockCount(), 2u);
    // The header cannot change once a block was attempted.
    EXPECT_EQ(writer.SetHeader(&h), -1);
    EXPECT_EQ(writer.GetLastErrorMessage(),
              L"FileWriterQCC::SetHeader() - File data has already been written; the header "
              L"cannot be changed.");
    ASSERT_EQ(writer.CloseKorFile(), 0);
    // Capacity 10 makes the header 2155 bytes, and only the two accepted blocks follow it.
    EXPECT_EQ(Bytes(name).substr(2155), ExpectedBlocks(set, 2));
  }
}

TEST_F(FileWriterQCCTest, ARefusedBlockAfterSeveralBatchesKeepsAllBeforeIt) {
  FileWriterQCC writer;
  Open(writer);
  QCCHeaderRec h = Header(1000);
  h.MaxBlockDurationMs = 1;
  ASSERT_EQ(writer.SetHeader(&h), 0);
  const int count = 3 * FileWriterQCC::kBatchBlocks;
  BlockSet set(count, 0, 1000, 969, [](int i) { return static_cast<uint32_t>(1 + i % 3); });
  // The refused block lies ten blocks into the third batch, after two whole batches have been
  // handled.
  const int refused = 2 * FileWriterQCC::kBatchBlocks + 10;
  set.blocks[refused].NumSamples = 0;
  EXPECT_EQ(writer.WriteDataToFile(set.blocks.data(), count), -1);
  EXPECT_NE(writer.GetLastErrorMessage().find(L"Failed on block: " + std::to_wstring(refused)),
            std::wstring::npos);
  EXPECT_EQ(writer.GetBlockCount(), static_cast<uint64_t>(refused));
  ASSERT_EQ(writer.CloseKorFile(), 0);
  const std::string bytes = Bytes();
  ExpectHeader(bytes, 1000, refused);
  // The 1915 + 24000-byte header is followed by every block before the refused one, including
  // those of the batches already handled.
  EXPECT_EQ(bytes.substr(1915 + 24000), ExpectedBlocks(set, refused));
}

TEST_F(FileWriterQCCTest, CallsOutOfTurnFail) {
  FileWriterQCC writer;
  std::vector<int32_t> payload;
  QCCRec block = Block(0, 1000, payload);
  // With no file open, both closing and writing fail.
  EXPECT_EQ(writer.CloseKorFile(), -1);
  EXPECT_EQ(writer.GetLastErrorMessage(),
            L"FileWriterQCC::CloseKorFile() - Error closing file, the file is not open.");
  EXPECT_EQ(writer.WriteDataToFile(&block, 1), -1);
  EXPECT_EQ(writer.GetLastErrorMessage(),
            L"FileWriterQCC::WriteDataToFile() - Error writing data to file, the file is not "
            L"open.");
  Open(writer);
  EXPECT_EQ(writer.WriteDataToFile(nullptr, 1), -1);
  EXPECT_EQ(writer.GetLastErrorMessage(),
            L"FileWriterQCC::WriteDataToFile() - Input dataBuffer was null.");
  EXPECT_EQ(writer.WriteDataToFile(&block, 0), -1);
  EXPECT_EQ(writer.GetLastErrorMessage(),
            L"FileWriterQCC::WriteDataToFile() - Number of blocks to write must be greater than "
            L"zero.");
  // A valid block is still refused until a header has been set.
  EXPECT_EQ(writer.WriteDataToFile(&block, 1), -1);
  EXPECT_EQ(writer.GetLastErrorMessage(),
            L"FileWriterQCC::WriteDataToFile() - Error writing data to file, a header must be set "
            L"before data can be written.");
  // Closing without a header fails and leaves no checksum behind.
  EXPECT_EQ(writer.CloseKorFile(), -1);
  EXPECT_EQ(writer.GetLastErrorMessage(),
            L"FileWriterQCC::CloseKorFile() - File header missing or corrupt.  FilePath: " +
                dir.wfile("w.qcc"));
  EXPECT_EQ(std::filesystem::file_size(dir.file("w.qcc")), 0u);
}

// Lowers the process's file-size limit for the test's lifetime; writes beyond it fail
// (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // SIGXFSZ is ignored, so a write past the limit returns an error instead of ending the
    // process.
    mOldHandler = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &mOld);
    rlimit limit = mOld;
    // Only the soft limit is lowered; the hard limit stays as it was.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // The limit is restored first, then the handler, the reverse of the order in the constructor.
    setrlimit(RLIMIT_FSIZE, &mOld);
    signal(SIGXFSZ, mOldHandler);
  }

 private:
  // The limits in force before the test, which the destructor restores.
  rlimit mOld{};
  sighandler_t mOldHandler;
};

TEST_F(FileWriterQCCTest, AWriteThatFailsHalfwayIsCutBackToTheLastWholeBlock) {
  FileWriterQCC writer;
  Open(writer);
  QCCHeaderRec h = Header(10);
  ASSERT_EQ(writer.SetHeader(&h), 0);
  // Three blocks of 1000 samples, 4298 bytes each. Each spans only 1000 us, too short for a table
  // entry.
  BlockSet set(3, 0, 1000000, 1000, [](int) { return 1000u; });
  std::vector<QCCRec>& blocks = set.blocks;
  // 2155 + 2 * 4298 = 10751 bytes: the header and two whole blocks.
  const uint64_t twoBlocks = 2155 + 2 * blocks[0].Length;
  {
    // Room for two blocks and half of the third.
    FileSizeLimit limit(twoBlocks + blocks[0].Length / 2);
    // The limit of 10751 + 2149 bytes is reached halfway through block 2.
    EXPECT_EQ(writer.WriteDataToFile(blocks.data(), 3), -1);
    EXPECT_EQ(writer.GetLastErrorMessage().rfind(
                  L"FileWriterQCC::WriteDataToFile() - Exception writing to file.  Microsoft "
                  L"Error Code: "),
              0u)
        << Narrow(writer.GetLastErrorMessage());
    EXPECT_NE(writer.GetLastErrorMessage().find(L"Failed on block: 2"), std::wstring::npos);
  }
  // The partial block 2 is cut off, leaving the file at 10751 bytes and the count at 2.
  EXPECT_EQ(std::filesystem::file_size(dir.file("w.qcc")), twoBlocks);
  EXPECT_EQ(writer.GetBlockCount(), 2u);
  // Writing goes on after the last whole block.
  ASSERT_EQ(writer.WriteDataToFile(&blocks[2], 1), 0) << Narrow(writer.GetLastErrorMessage());
  ASSERT_EQ(writer.CloseKorFile(), 0);
  const std::string bytes = Bytes();
  // None of the blocks spans the full duration, so the table stays empty.
  ExpectHeader(bytes, 10, 0);
  EXPECT_EQ(bytes.substr(2155), ExpectedBlocks(set, 3));
}

TEST_F(FileWriterQCCTest, TheDestructorClosesWithTheChecksum) {
  {
    // The writer goes out of scope without CloseKorFile being called.
    FileWriterQCC writer;
    Open(writer);
    QCCHeaderRec h = Header(3);
    ASSERT_EQ(writer.SetHeader(&h), 0);
    std::vector<int32_t> payload;
    // 999969 us is the full duration at 32 kHz, so this block gets the one table entry.
    QCCRec block = Block(0, 999969, payload);
    ASSERT_EQ(writer.WriteDataToFile(&block, 1), 0);
  }
  ExpectHeader(Bytes(), 3, 1);
}

}  // namespace
