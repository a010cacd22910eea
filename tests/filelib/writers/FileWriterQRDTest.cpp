/*
 * Tests for FileWriterQRD, which writes raw multi-channel records after a 16384-byte text header.
 * Each test opens a writer on a temporary file and passes QRDRec batches to WriteRecords. It then
 * closes the file and reads the bytes back to check the record framing, the single -NumADChannels
 * header line and the error text for refused input. The first accepted batch, or the header of a
 * file being continued, fixes the channel count, and every later batch must match it.
 * FinalizeHeader is called directly to check how header lines are rewritten, and the close tests
 * read the file back with FileReaderQRD.
 */
#include "writers/FileWriterQRD.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "readers/FileReaderQRD.h"

#include "records/FileTypes.h"
#include "records/RawRecord.h"
#include "support/RecordFixtures.h"
#include "support/TempDir.h"
#include "text/KorText.h"
#include "writers/WriterTestSupport.h"

namespace {

using KorTest::CrLfLines;
using KorTest::ExpectedRawBytes;
using KorTest::HeaderTextOf;
using KorTest::MakeQrdRec;
using KorTest::ReadWholeFile;
using Korvantis::FileWriterQRD;
using namespace KorDataTypes;

// Converts the writer's wide error messages to UTF-8 so gtest can print them in failure output.
std::string Utf8(const std::wstring& s) { return Korvantis::Text::WideToUtf8(s); }

// Counts only whole CRLF-separated lines equal to line, so a key that appears inside a longer line
// is not counted; the tests use this to prove there is exactly one channel line.
int CountLines(const std::string& text, const std::string& line) {
  int n = 0;
  for (const std::string& l : CrLfLines(text)) n += (l == line);
  return n;
}

// Every raw record after the header XORs to 0 and starts with 0x800.
void ExpectFramedRecords(const std::string& bytes, int channels, size_t count) {
  // Records begin right after the 16384-byte header block, and their size depends on the channel
  // count, so the file must be exactly the header plus count whole records.
  const size_t size = KorTest::RawRecordSize(channels);
  ASSERT_EQ(bytes.size(), 16384 + count * size);
  for (size_t i = 0; i < count; ++i) {
    uint32_t x = 0;
    // XORs each record as 32-bit words; the words of a framed record must cancel to zero.
    for (size_t w = 0; w < size / 4; ++w) x ^= KorTest::GetU32(bytes, 16384 + i * size + 4 * w);
    EXPECT_EQ(x, 0u) << "record " << i;
    EXPECT_EQ(KorTest::GetU32(bytes, 16384 + i * size), 0x800u) << "record " << i;
  }
}

// Two 4-channel records go in as one batch, one of them with INT32_MAX as a sample, and that batch
// fixes the writer's channel count at 4.
TEST(FileWriterQRDWriteRecords, WritesFramedRecordsAndTheChannelLine) {
  KorTest::TempDir dir;
  std::vector<int32_t> s0{1, -2, 3, -4}, s1{5, 6, 7, 0x7FFFFFFF}, s2{-9, -9, -9, -9};
  QRDRec recs[2] = {MakeQrdRec(0x100000001ull, s0, 7), MakeQrdRec(0x100000002ull, s1)};
  recs[0].CheckWord = 0x12345678;  // ignored by the writer
  FileWriterQRD writer;
  ASSERT_EQ(writer.OpenKorFile(dir.wfile("r.qrd"), Raw, 0), 0)
      << Utf8(writer.GetLastErrorMessage());
  // sizeof recs is the byte count of both records, so the writer sees a batch of two.
  ASSERT_EQ(writer.WriteRecords(recs, sizeof recs), 0) << Utf8(writer.GetLastErrorMessage());
  EXPECT_EQ(writer.GetChannelCount(), 4);

  // A later batch of another channel count is refused whole.
  std::vector<int32_t> eight(8, 1);
  // The first record has 4 channels and the second has 8, so the batch breaks the count fixed
  // above; the byte comparison below shows that not even its first record reached the file.
  QRDRec mixed[2] = {MakeQrdRec(3, s2), MakeQrdRec(4, eight)};
  EXPECT_EQ(writer.WriteRecords(mixed, sizeof mixed), -1);
  EXPECT_EQ(writer.GetLastErrorMessage(),
            L"FileWriter::WriteData() - Error writing data to file, data to write should have 4 "
            L"AD channels, but instead had 8");
  ASSERT_EQ(writer.CloseKorFile(), 0);

  std::string bytes = ReadWholeFile(dir.file("r.qrd"));
  ExpectFramedRecords(bytes, 4, 2);
  // Only the two records of the first batch follow the header, each exactly as ExpectedRawBytes
  // builds it from the QRDRec.
  EXPECT_EQ(bytes.substr(16384), ExpectedRawBytes(recs[0]) + ExpectedRawBytes(recs[1]));
  std::string text = HeaderTextOf(bytes);
  EXPECT_EQ(CountLines(text, "-NumADChannels 4"), 1) << text;
  // 18 is the length of "-NumADChannels 4\r\n", so the channel line must be the last line of the
  // header text.
  EXPECT_EQ(text.substr(text.size() - 18), "-NumADChannels 4\r\n");
}

// Each bad batch goes to a freshly truncated file. The writer must return -1, leave the channel
// count at 0 and write nothing, so the file stays the bare 16384-byte header with no channel line.
TEST(FileWriterQRDWriteRecords, RefusesBadBatchesWithoutWriting) {
  KorTest::TempDir dir;
  std::vector<int32_t> four{1, 2, 3, 4};
  QRDRec good = MakeQrdRec(10, four);
  QRDRec noSamples = good;
  noSamples.Samples = nullptr;
  // Copies the good record and changes only PacketSize, so each packet case fails on that field
  // alone.
  auto withPacket = [&](uint32_t packetSize) {
    QRDRec r = good;
    r.PacketSize = packetSize;
    return r;
  };
  // byteCount is the batch size passed to WriteRecords. 80 is one record, so 79 leaves a partial
  // record, and 0 and negative counts are refused outright. Packet sizes of 10, 3 and one past 10
  // plus kMaxRawChannelCount are all refused.
  struct Case {
    const char* name;
    QRDRec rec;
    int byteCount;
    const wchar_t* expectedStart;
  } cases[] = {
      {"packet size 10", withPacket(10), 80,
       L"FileWriterQRD::WriteRecords() - Error, invalid packet size (10)"},
      {"packet size 3", withPacket(3), 80,
       L"FileWriterQRD::WriteRecords() - Error, invalid packet size (3)"},
      {"packet size above the cap", withPacket(10 + Korvantis::kMaxRawChannelCount + 1), 80,
       L"FileWriterQRD::WriteRecords() - Error, invalid packet size"},
      {"empty batch", good, 0,
       L"FileWriterQRD::WriteRecords() - Error, invalid parameter, the byte count (0)"},
      {"negative count", good, -80, L"FileWriterQRD::WriteRecords() - Error, invalid parameter"},
      {"partial record", good, 79, L"FileWriterQRD::WriteRecords() - Error, invalid parameter"},
      {"no samples", noSamples, 80,
       L"FileWriterQRD::WriteRecords() - Error, invalid parameter, record 0 has no sample array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileWriterQRD writer;
    ASSERT_EQ(writer.OpenKorFile(dir.wfile("bad.qrd"), Raw, std::ios::trunc), 0);
    EXPECT_EQ(writer.WriteRecords(&c.rec, c.byteCount), -1);
    // rfind at position 0 tests for a prefix: only the start of the message is fixed, and the rest
    // may carry details.
    EXPECT_EQ(writer.GetLastErrorMessage().rfind(c.expectedStart, 0), 0u)
        << Utf8(writer.GetLastErrorMessage());
    // A refused first batch must not fix a channel count.
    EXPECT_EQ(writer.GetChannelCount(), 0);
    ASSERT_EQ(writer.CloseKorFile(), 0);
    std::string bytes = ReadWholeFile(dir.file("bad.qrd"));
    EXPECT_EQ(bytes.size(), 16384u);
    EXPECT_EQ(HeaderTextOf(bytes).find("-NumADChannels"), std::string::npos);
  }
  // A writer that was never opened refuses WriteRecords with the base class's WriteData message.
  FileWriterQRD closed;
  EXPECT_EQ(closed.WriteRecords(&good, 80), -1);
  EXPECT_EQ(closed.GetLastErrorMessage(),
            L"FileWriter::WriteData() - Error writing data to file, file has not yet been opened.");
}

// The existing file holds one full 4-channel record and the first 30 bytes of a second. Opening it
// to continue must take 4 channels from the header and cut those 30 bytes so the new records line
// up.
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
    // The new record takes the place of the cut partial one, so the file holds exactly r0 and
    // next.
    EXPECT_EQ(bytes.substr(16384), r0 + ExpectedRawBytes(next));
    EXPECT_EQ(CountLines(HeaderTextOf(bytes), "-NumADChannels 4"), 1);
  }
}

// Each existing file here is one the writer must refuse to continue, and the open must leave it
// byte for byte as it was.
TEST(FileWriterQRDContinue, RefusesExistingFilesItCannotExtendSafely) {
  KorTest::TempDir dir;
  std::vector<int32_t> four{1, 2, 3, 4};
  std::string r0 = KorTest::RawRecord({.timestamp = 100, .samples = four});
  // The -RecordSize of 80 disagrees with the 88 bytes that 4 channels need. A count of 0 cannot
  // describe the record already in the file, and 2000000000 is refused as a channel count.
  struct Case {
    const char* name;
    KorTest::HeaderBuilder header;
    std::string data;
    const wchar_t* expectedStart;
  } cases[] = {
      {"record size mismatch",
       KorTest::HeaderBuilder().Key("-NumADChannels", "4").Key("-RecordSize", "80"), r0,
       L"FileWriterQRD::OpenKorFile() - Error, record size from header does not match channel "
       L"count."},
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
    // Reading back the whole file shows that a refused open neither truncated the data nor rewrote
    // the header.
    EXPECT_EQ(ReadWholeFile(file), before);
  }
}

// FinalizeHeader leaves exactly one -NumADChannels line with the writer's count. The first
// matching line is replaced in place and later ones are dropped; if there is none, a line is
// appended. A line matches whatever case its key has, whatever follows it (even "-NumADChannelsX")
// and whatever blanks come before it. A lone CR ends a line, and the rewritten line always ends in
// CRLF.
TEST(FileWriterQRDHeader, ExactlyOneChannelLineWithTheRealCount) {
  const std::wstring magic = L"######## Korvantis Data File Header\r\n";
  struct Case {
    std::wstring in, out;
  } cases[] = {
      {magic + L"-NumADChannels 2\r\n-X\r\n-NumADChannels 3\r\n",
       magic + L"-NumADChannels 4\r\n-X\r\n"},
      {magic + L"-NumADChannels 4\r\n-NumADChannels 3\r\n", magic + L"-NumADChannels 4\r\n"},
      {magic + L"-Last", magic + L"-Last\r\n-NumADChannels 4\r\n"},
      // Whatever the value, the letter case, the blanks before it and the line end.
      {magic + L"-NumADChannels 7", magic + L"-NumADChannels 4\r\n"},
      {magic + L"-A\r\n  -numadchannels x y\n-B\r\n", magic + L"-A\r\n-NumADChannels 4\r\n-B\r\n"},
      {magic + L"-A 1\r-NumADChannels 9\r-B\r\n", magic + L"-A 1\r-NumADChannels 4\r\n-B\r\n"},
      {magic + L"-NumADChannelsX 3\r\n", magic + L"-NumADChannels 4\r\n"},
      // A "-RecordSize" the reader would take must be the records' size (88 for N = 4).
      {magic + L"-RecordSize 80\r\n", magic + L"-RecordSize 88\r\n-NumADChannels 4\r\n"},
      {magic + L"-RecordSize 88\r\n", magic + L"-RecordSize 88\r\n-NumADChannels 4\r\n"},
      {magic + L"-RecordSize 8\r\n", magic + L"-RecordSize 8\r\n-NumADChannels 4\r\n"},
  };
  KorTest::TempDir dir;
  std::vector<int32_t> four{1, 2, 3, 4};
  QRDRec rec = MakeQrdRec(1, four);
  FileWriterQRD writer;
  ASSERT_EQ(writer.OpenKorFile(dir.wfile("h.qrd"), Raw, 0), 0);
  std::wstring none = magic;
  EXPECT_EQ(writer.FinalizeHeader(none), 0);
  EXPECT_EQ(none, magic);  // no channel count yet
  // This one 4-channel record fixes the count that every case below expects, and the same writer
  // is reused for all cases.
  ASSERT_EQ(writer.WriteRecords(&rec, 80), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.in));
    std::wstring header = c.in;
    EXPECT_EQ(writer.FinalizeHeader(header), 0);
    EXPECT_EQ(header, c.out);
  }
}

// Reads the file back as the library's reader does: every record, in order.
void ExpectReadsBack(const std::filesystem::path& path, const std::vector<QRDRec>& written,
                     int channels) {
  Korvantis::FileReaderQRD reader;
  ASSERT_EQ(reader.OpenKorFile(path.wstring()), 0);
  int count = -1;
  ASSERT_EQ(reader.GetNumRecordsInFile(count), 0) << Utf8(reader.GetLastErrorMessage());
  // The reader must count exactly the records written, so no partial or extra record may follow
  // the header.
  ASSERT_EQ(count, static_cast<int>(written.size()));
  for (int i = 0; i < count; ++i) {
    void* data = nullptr;
    int n = 0, cached = 0;
    ASSERT_EQ(reader.GetDataFromIndex(i, data, n, cached), 0) << Utf8(reader.GetLastErrorMessage());
    // GetDataFromIndex returns a pointer that is viewed as a QRDRec, and only the timestamp and
    // the first channels samples are compared.
    const auto* got = static_cast<const QRDRec*>(data);
    EXPECT_EQ(got->TimeStamp, written[static_cast<size_t>(i)].TimeStamp);
    EXPECT_EQ(std::vector<int32_t>(got->Samples, got->Samples + channels),
              std::vector<int32_t>(written[static_cast<size_t>(i)].Samples,
                                   written[static_cast<size_t>(i)].Samples + channels));
  }
}

// A close that returns 0 leaves a file that reads back with every record written; a header
// that cannot give the reader the channel count makes the close fail with its reason.
TEST(FileWriterQRDClose, SucceedsOnlyWithAFileThatReadsBack) {
  // 20000 bytes is more than the 16384-byte block holds, yet a successful close must still leave
  // exactly one "-NumADChannels 3" line that the reader finds.
  const std::string big(20000, 'y');
  struct Case {
    const char* name;
    std::optional<std::wstring> setHeader;           // SetHeader before writing, or none
    std::optional<KorTest::HeaderBuilder> existing;  // a file to continue, or none
    bool closes;
  } cases[] = {
      {"a set header with a channel line of its own", L"-NumADChannels 7", std::nullopt, true},
      {"a set header of 20 kB", L"-Big " + std::wstring(big.begin(), big.end()), std::nullopt,
       true},
      {"a set header of 20 kB ending in a channel line",
       L"-Big " + std::wstring(big.begin(), big.end()) + L"\r\n-NumADChannels 3\r\n", std::nullopt,
       true},
      {"a continued header without a zero byte", std::nullopt,
       KorTest::HeaderBuilder()
           .Key("-OriginalFileName", "\"C:\\data\\x.qts\"")
           .Key("-RecordSize", "8")
           .Line("# comment -NumADChanne-TimeClosed")
           .Key("-NumChannels", "-17834665873")
           .NoZeroByte(),
       true},
      {"a channel key inside a comment", L"# was -NumADChannels 2\r\n", std::nullopt, false},
  };
  KorTest::TempDir dir;
  std::vector<std::vector<int32_t>> samples{{1, -2, 3}, {4, 5, -6}, {7, 8, 9}};
  std::vector<QRDRec> records;
  // Three 3-channel records with timestamps 1000, 2000 and 3000.
  for (size_t i = 0; i < samples.size(); ++i)
    records.push_back(MakeQrdRec(1000 * (i + 1), samples[i]));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.file("close.qrd");
    // Each case starts from no file; only the continue case writes an existing header first.
    std::filesystem::remove(path);
    if (c.existing) KorTest::RecordFileBuilder(*c.existing).Write(path);
    int rc = 0;
    std::wstring error;
    {
      FileWriterQRD writer;
      ASSERT_EQ(writer.OpenKorFile(path.wstring(), Raw, 0), 0)
          << Utf8(writer.GetLastErrorMessage());
      // The caller's header is set after open and before any record, so it is what the close has
      // to finalize.
      if (c.setHeader) writer.SetHeader(*c.setHeader);
      ASSERT_EQ(
          writer.WriteRecords(records.data(), static_cast<int>(records.size() * sizeof(QRDRec))),
          0);
      // The return code and the message are saved before the writer goes out of scope at the end
      // of this block.
      rc = writer.CloseKorFile();
      error = writer.GetLastErrorMessage();
    }
    if (c.closes) {
      ASSERT_EQ(rc, 0) << Utf8(error);
      ExpectReadsBack(path, records, 3);
      EXPECT_EQ(CountLines(HeaderTextOf(ReadWholeFile(path)), "-NumADChannels 3"), 1);
    } else {
      // In the failing case the records were written, but the close refuses the header because its
      // channel key sits only inside a comment line.
      EXPECT_EQ(rc, -1);
      EXPECT_EQ(error.rfind(L"FileWriterQRD::WriteHeaderToFile() - Error, the header would not "
                            L"give the file's 3 channels",
                            0),
                0u)
          << Utf8(error);
      // The records are in the file all the same.
      EXPECT_EQ(std::filesystem::file_size(path), 16384 + 3 * KorTest::RawRecordSize(3));
    }
  }
}

}  // namespace
