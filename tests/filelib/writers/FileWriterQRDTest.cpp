#include "writers/FileWriterQRD.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "records/FileTypes.h"
#include "records/RawRecord.h"
#include "support/RecordFixtures.h"
#include "support/TempDir.h"
#include "text/KorText.h"
#include "writers/WriterTestSupport.h"

namespace {

using Korvantis::FileWriterQRD;
using KorTest::CrLfLines;
using KorTest::ExpectedRawBytes;
using KorTest::HeaderTextOf;
using KorTest::MakeQrdRec;
using KorTest::ReadWholeFile;
using namespace KorDataTypes;

std::string Utf8(const std::wstring& s) { return Korvantis::Text::WideToUtf8(s); }

int CountLines(const std::string& text, const std::string& line) {
  int n = 0;
  for (const std::string& l : CrLfLines(text)) n += (l == line);
  return n;
}

// Every raw record after the header XORs to 0 and starts with 0x800.
void ExpectFramedRecords(const std::string& bytes, int channels, size_t count) {
  const size_t size = KorTest::RawRecordSize(channels);
  ASSERT_EQ(bytes.size(), 16384 + count * size);
  for (size_t i = 0; i < count; ++i) {
    uint32_t x = 0;
    for (size_t w = 0; w < size / 4; ++w) x ^= KorTest::GetU32(bytes, 16384 + i * size + 4 * w);
    EXPECT_EQ(x, 0u) << "record " << i;
    EXPECT_EQ(KorTest::GetU32(bytes, 16384 + i * size), 0x800u) << "record " << i;
  }
}

TEST(FileWriterQRDWriteRecords, WritesFramedRecordsAndTheChannelLine) {
  KorTest::TempDir dir;
  std::vector<int32_t> s0{1, -2, 3, -4}, s1{5, 6, 7, 0x7FFFFFFF}, s2{-9, -9, -9, -9};
  QRDRec recs[2] = {MakeQrdRec(0x100000001ull, s0, 7), MakeQrdRec(0x100000002ull, s1)};
  recs[0].CheckWord = 0x12345678;  // ignored by the writer
  FileWriterQRD writer;
  ASSERT_EQ(writer.OpenKorFile(dir.wfile("r.qrd"), Raw, 0), 0) << Utf8(writer.GetLastErrorMessage());
  ASSERT_EQ(writer.WriteRecords(recs, sizeof recs), 0) << Utf8(writer.GetLastErrorMessage());
  EXPECT_EQ(writer.GetChannelCount(), 4);

  // A later batch of another channel count is refused whole.
  std::vector<int32_t> eight(8, 1);
  QRDRec mixed[2] = {MakeQrdRec(3, s2), MakeQrdRec(4, eight)};
  EXPECT_EQ(writer.WriteRecords(mixed, sizeof mixed), -1);
  EXPECT_EQ(writer.GetLastErrorMessage(),
            L"FileWriter::WriteData() - Error writing data to file, data to write should have 4 "
            L"AD channels, but instead had 8");
  ASSERT_EQ(writer.CloseKorFile(), 0);

  std::string bytes = ReadWholeFile(dir.file("r.qrd"));
  ExpectFramedRecords(bytes, 4, 2);
  EXPECT_EQ(bytes.substr(16384), ExpectedRawBytes(recs[0]) + ExpectedRawBytes(recs[1]));
  std::string text = HeaderTextOf(bytes);
  EXPECT_EQ(CountLines(text, "-NumADChannels 4"), 1) << text;
  EXPECT_EQ(text.substr(text.size() - 18), "-NumADChannels 4\r\n");
}

TEST(FileWriterQRDWriteRecords, RefusesBadBatchesWithoutWriting) {
  KorTest::TempDir dir;
  std::vector<int32_t> four{1, 2, 3, 4};
  QRDRec good = MakeQrdRec(10, four);
  QRDRec noSamples = good;
  noSamples.Samples = nullptr;
  auto withPacket = [&](uint32_t packetSize) {
    QRDRec r = good;
    r.PacketSize = packetSize;
    return r;
  };
  struct Case {
    const char* name;
    QRDRec rec;
    int byteCount;
    const wchar_t* expectedStart;
  } cases[] = {
      {"packet size 10", withPacket(10), 80, L"FileWriterQRD::WriteRecords() - Error, invalid packet size (10)"},
      {"packet size 3", withPacket(3), 80, L"FileWriterQRD::WriteRecords() - Error, invalid packet size (3)"},
      {"packet size above the cap", withPacket(10 + Korvantis::kMaxRawChannelCount + 1), 80,
       L"FileWriterQRD::WriteRecords() - Error, invalid packet size"},
      {"empty batch", good, 0, L"FileWriterQRD::WriteRecords() - Error, invalid parameter, the byte count (0)"},
      {"negative count", good, -80, L"FileWriterQRD::WriteRecords() - Error, invalid parameter"},
      {"partial record", good, 79, L"FileWriterQRD::WriteRecords() - Error, invalid parameter"},
      {"no samples", noSamples, 80, L"FileWriterQRD::WriteRecords() - Error, invalid parameter, record 0 has no sample array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileWriterQRD writer;
    ASSERT_EQ(writer.OpenKorFile(dir.wfile("bad.qrd"), Raw, std::ios::trunc), 0);
    EXPECT_EQ(writer.WriteRecords(&c.rec, c.byteCount), -1);
    EXPECT_EQ(writer.GetLastErrorMessage().rfind(c.expectedStart, 0), 0u)
        << Utf8(writer.GetLastErrorMessage());
    EXPECT_EQ(writer.GetChannelCount(), 0);
    ASSERT_EQ(writer.CloseKorFile(), 0);
    std::string bytes = ReadWholeFile(dir.file("bad.qrd"));
    EXPECT_EQ(bytes.size(), 16384u);
    EXPECT_EQ(HeaderTextOf(bytes).find("-NumADChannels"), std::string::npos);
  }
  FileWriterQRD closed;
  EXPECT_EQ(closed.WriteRecords(&good, 80), -1);
  EXPECT_EQ(closed.GetLastErrorMessage(),
            L"FileWriter::WriteData() - Error writing data to file, file has not yet been opened.");
}

TEST(FileWriterQRDContinue, TakesTheChannelCountFromTheHeaderAndCutsAPartialRecord) {
  KorTest::TempDir dir;
  std::vector<int32_t> four{1, 2, 3, 4};
  std::string r0 = KorTest::RawRecord({.timestamp = 100, .samples = four});
  std::string r1 = KorTest::RawRecord({.timestamp = 200, .samples = four});
  auto file = KorTest::RecordFileBuilder(KorTest::HeaderBuilder().Key("-NumADChannels", "4"))
                  .Add(r0)
                  .Add(r1.substr(0, 30))
                  .Write(dir.file("c.qrd"));
  {
    FileWriterQRD writer;
    ASSERT_EQ(writer.OpenKorFile(file.wstring(), Raw, 0), 0) << Utf8(writer.GetLastErrorMessage());
    EXPECT_EQ(writer.GetChannelCount(), 4);
    std::vector<int32_t> two{1, 2};
    QRDRec other = MakeQrdRec(300, two);
    EXPECT_EQ(writer.WriteRecords(&other, 80), -1);  // the file's records have 4 channels
    QRDRec next = MakeQrdRec(200, four);
    ASSERT_EQ(writer.WriteRecords(&next, 80), 0);
    ASSERT_EQ(writer.CloseKorFile(), 0);
    std::string bytes = ReadWholeFile(file);
    ExpectFramedRecords(bytes, 4, 2);
    EXPECT_EQ(bytes.substr(16384), r0 + ExpectedRawBytes(next));
    EXPECT_EQ(CountLines(HeaderTextOf(bytes), "-NumADChannels 4"), 1);
  }
}

TEST(FileWriterQRDContinue, RefusesExistingFilesItCannotExtendSafely) {
  KorTest::TempDir dir;
  std::vector<int32_t> four{1, 2, 3, 4};
  std::string r0 = KorTest::RawRecord({.timestamp = 100, .samples = four});
  struct Case {
    const char* name;
    KorTest::HeaderBuilder header;
    std::string data;
    const wchar_t* expectedStart;
  } cases[] = {
      {"record size mismatch", KorTest::HeaderBuilder().Key("-NumADChannels", "4").Key("-RecordSize", "80"), r0,
       L"FileWriterQRD::OpenKorFile() - Error, record size from header does not match channel count."},
      {"no channels but data", KorTest::HeaderBuilder().Key("-NumADChannels", "0"), r0,
       L"FileWriterQRD::OpenKorFile() - Error, the existing file holds data"},
      {"huge channel count", KorTest::HeaderBuilder().Key("-NumADChannels", "2000000000"), r0,
       L"FileWriterQRD::OpenKorFile() - Error, invalid channel count value(2000000000)"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = KorTest::RecordFileBuilder(c.header).Add(c.data).Write(dir.file("x.qrd"));
    const std::string before = ReadWholeFile(file);
    FileWriterQRD writer;
    EXPECT_EQ(writer.OpenKorFile(file.wstring(), Raw, 0), -1);
    EXPECT_EQ(writer.GetLastErrorMessage().rfind(c.expectedStart, 0), 0u)
        << Utf8(writer.GetLastErrorMessage());
    EXPECT_EQ(ReadWholeFile(file), before);
  }
}

TEST(FileWriterQRDHeader, ChannelLineIsReplacedWhenItDiffersAndKeptWhenItMatches) {
  struct Case {
    std::wstring in, out;
  } cases[] = {
      {L"######## Korvantis Data File Header\r\n-NumADChannels 2\r\n-X\r\n-NumADChannels 3\r\n",
       L"######## Korvantis Data File Header\r\n-NumADChannels 4\r\n-X\r\n-NumADChannels 4\r\n"},
      {L"######## Korvantis Data File Header\r\n-NumADChannels 4\r\n-NumADChannels 3\r\n",
       L"######## Korvantis Data File Header\r\n-NumADChannels 4\r\n-NumADChannels 3\r\n"},
      {L"######## Korvantis Data File Header\r\n-Last", 
       L"######## Korvantis Data File Header\r\n-Last\r\n-NumADChannels 4\r\n"},
  };
  KorTest::TempDir dir;
  std::vector<int32_t> four{1, 2, 3, 4};
  QRDRec rec = MakeQrdRec(1, four);
  FileWriterQRD writer;
  ASSERT_EQ(writer.OpenKorFile(dir.wfile("h.qrd"), Raw, 0), 0);
  std::wstring none = L"######## Korvantis Data File Header\r\n";
  EXPECT_EQ(writer.FinalizeHeader(none), 0);
  EXPECT_EQ(none, L"######## Korvantis Data File Header\r\n");  // no channel count yet
  ASSERT_EQ(writer.WriteRecords(&rec, 80), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.in));
    std::wstring header = c.in;
    EXPECT_EQ(writer.FinalizeHeader(header), 0);
    EXPECT_EQ(header, c.out);
  }
}

}  // namespace
