/*
 * Tests for the base FileWriter: choosing the file type from the extension, writing the 16384-byte
 * header block, appending record bytes through WriteData, continuing an existing file and
 * rewriting header lines. Each test writes into a temporary directory and checks the bytes with
 * ReadWholeFile, HeaderTextOf and CrLfLines, and some read the file back through
 * KorFileAttributes. The header goes to disk at open with the all-zero close time and is rewritten
 * at close with the local close time. A close that fails leaves the writer open, so the caller can
 * change the header and close again.
 */
#include "writers/FileWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>

#include "readers/KorFileAttributes.h"
#include "support/RecordFixtures.h"
#include "support/TempDir.h"
#include "text/KorText.h"
#include "writers/WriterTestSupport.h"

namespace {

using KorTest::CrLfLines;
using KorTest::HeaderTextOf;
using KorTest::ReadWholeFile;
using Korvantis::FileWriter;
using namespace KorDataTypes;

// "YYYY/MM/DD hh:mm:ss" as the writer formats a local time.
bool LooksLikeTime(const std::string& s) {
  // Checks only the shape, not that the date exists: each of the 19 characters must match the
  // pattern, where 'd' stands for any digit.
  if (s.size() != 19) return false;
  const char* pattern = "dddd/dd/dd dd:dd:dd";
  for (size_t i = 0; i < s.size(); ++i) {
    if (pattern[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(s[i])) : s[i] != pattern[i])
      return false;
  }
  return true;
}

std::string ValueAfter(const std::string& line, const std::string& key) {
  // Returns the text after the key and one space, or an empty string when the line does not start
  // that way; an empty result then fails LooksLikeTime.
  return line.compare(0, key.size() + 1, key + " ") == 0 ? line.substr(key.size() + 1) : "";
}

// A new file with no data and no caller header must be exactly the four default lines, padded with
// zero bytes to 16384.
TEST(FileWriterGolden, NewEmptyFileIsExactlyTheHeaderBlock) {
  KorTest::TempDir dir;
  const std::wstring path = dir.wfile("empty.qse");
  FileWriter writer;
  ASSERT_EQ(writer.OpenKorFile(path, SingleElectrode, 0), 0)
      << Korvantis::Text::WideToUtf8(writer.GetLastErrorMessage());

  // At open the header is in place already, with the all-zero close time.
  std::string atOpen = ReadWholeFile(dir.file("empty.qse"));
  // Open has already written the whole block, so the file has its header before any data.
  ASSERT_EQ(atOpen.size(), 16384u);
  std::vector<std::string> openLines = CrLfLines(HeaderTextOf(atOpen));
  ASSERT_EQ(openLines.size(), 4u);
  EXPECT_EQ(openLines[3], "-TimeClosed 1900/01/00 00:00:00");

  ASSERT_EQ(writer.CloseKorFile(), 0);
  std::string bytes = ReadWholeFile(dir.file("empty.qse"));
  ASSERT_EQ(bytes.size(), 16384u);
  std::string text = HeaderTextOf(bytes);
  std::vector<std::string> lines = CrLfLines(text);
  ASSERT_EQ(lines.size(), 4u) << text;
  std::string created = ValueAfter(lines[2], "-TimeCreated");
  std::string closed = ValueAfter(lines[3], "-TimeClosed");
  EXPECT_TRUE(LooksLikeTime(created)) << lines[2];
  EXPECT_TRUE(LooksLikeTime(closed)) << lines[3];
  EXPECT_NE(closed, "1900/01/00 00:00:00");
  // Both times have the same fixed-width layout, so comparing them as strings orders them as
  // times.
  EXPECT_GE(closed, created);

  // The golden bytes, with the two times that only this run knows filled in.
  std::string expected =
      "######## Korvantis Data File Header\r\n"
      "-OriginalFileName \"" +
      dir.file("empty.qse").string() +
      "\"\r\n"
      "-TimeCreated " +
      created +
      "\r\n"
      "-TimeClosed " +
      closed + "\r\n";
  // The rest of the block after the header text is zero bytes.
  expected.resize(16384, '\0');
  EXPECT_EQ(bytes, expected);
}

// A second writer on the same path continues the file. Records go after the existing ones, and
// every header line stays the same except -TimeClosed, which gets a new time.
TEST(FileWriterContinue, AppendsAfterTheRecordsAndChangesOnlyTheCloseTime) {
  KorTest::TempDir dir;
  const std::wstring path = dir.wfile("a.qse");
  std::string r0 = KorTest::SERecord(1000, 1), r1 = KorTest::SERecord(2000, 2),
              r2 = KorTest::SERecord(3000, 3);
  {
    FileWriter writer;
    ASSERT_EQ(writer.OpenKorFile(path, SingleElectrode, 0), 0);
    ASSERT_EQ(
        writer.SetHeader(L"######## Korvantis Data File Header\r\n-SamplingFrequency 30000\r\n"
                         L"-TimeClosed old\r\n# note\r\n"),
        0);
    // 224 bytes are two 112-byte single-electrode records.
    ASSERT_EQ(writer.WriteData((r0 + r1).data(), 224), 0);
    ASSERT_EQ(writer.CloseKorFile(), 0);
  }
  std::string before = ReadWholeFile(dir.file("a.qse"));
  ASSERT_EQ(before.size(), 16384u + 224u);
  {
    FileWriter writer;
    // Mode 0 keeps the existing file instead of truncating it.
    ASSERT_EQ(writer.OpenKorFile(path, SingleElectrode, 0), 0);
    ASSERT_EQ(writer.WriteData(r2.data(), 112), 0);
    ASSERT_EQ(writer.CloseKorFile(), 0);
  }
  std::string after = ReadWholeFile(dir.file("a.qse"));
  ASSERT_EQ(after.size(), 16384u + 336u);
  EXPECT_EQ(after.substr(16384), r0 + r1 + r2);

  std::vector<std::string> a = CrLfLines(HeaderTextOf(before)), b = CrLfLines(HeaderTextOf(after));
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(a[i]);
    // Only the close time may change, and it must still have the shape of a time.
    if (a[i].rfind("-TimeClosed", 0) == 0) {
      EXPECT_TRUE(LooksLikeTime(ValueAfter(b[i], "-TimeClosed"))) << b[i];
    } else {
      EXPECT_EQ(a[i], b[i]);
    }
  }
}

TEST(FileWriterData, SmallAndLargeAppendsLandInOrder) {
  // Runs below the write buffer's direct size are gathered, larger ones are written at once
  // together with what is gathered: the file must hold every run in order.
  KorTest::TempDir dir;
  const std::wstring path = dir.wfile("mixed.qse");
  FileWriter writer;
  ASSERT_EQ(writer.OpenKorFile(path, SingleElectrode, std::ios::trunc), 0);
  std::string expected;
  std::string record = KorTest::RecordForExtension(".qse", 0);
  uint64_t t = 1000;
  // The record counts alternate between single records and runs of thousands, so gathered and
  // direct writes interleave. Each record carries a different timestamp, so any run landing out of
  // order would change the bytes.
  for (int records : {1, 3000, 1, 2, 10000, 2339, 1}) {
    std::string run;
    run.reserve(static_cast<std::size_t>(records) * record.size());
    for (int i = 0; i < records; ++i) {
      KorTest::PutU64(record, 0, t++);  // the timestamp: every record differs
      run += record;
    }
    ASSERT_EQ(writer.WriteData(run.data(), static_cast<int>(run.size())), 0);
    expected += run;
  }
  ASSERT_EQ(writer.CloseKorFile(), 0);
  const std::string bytes = ReadWholeFile(dir.file("mixed.qse"));
  ASSERT_EQ(bytes.size(), 16384 + expected.size());
  // Comparing from offset 16384 checks the data part without copying the large tail.
  EXPECT_TRUE(bytes.compare(16384, std::string::npos, expected) == 0);
}

// The file holds one full record and the first 50 bytes of a second. Opening cuts those 50 bytes,
// so the record written next starts on a 112-byte boundary.
TEST(FileWriterContinue, PartialLastRecordIsCutSoNewRecordsStayAligned) {
  KorTest::TempDir dir;
  std::string r0 = KorTest::SERecord(1000), r1 = KorTest::SERecord(2000);
  auto file = KorTest::RecordFileBuilder().Add(r0).Add(r1.substr(0, 50)).Write(dir.file("p.qse"));
  FileWriter writer;
  ASSERT_EQ(writer.OpenKorFile(file.wstring(), SingleElectrode, 0), 0);
  ASSERT_EQ(writer.WriteData(r1.data(), 112), 0);
  ASSERT_EQ(writer.CloseKorFile(), 0);
  std::string bytes = ReadWholeFile(file);
  // 224 bytes are r0 and the newly written r1, with nothing left of the 50-byte stub.
  ASSERT_EQ(bytes.size(), 16384u + 224u);
  EXPECT_EQ(bytes.substr(16384), r0 + r1);
}

// std::ios::trunc drops the existing record, so after close only the header block remains.
TEST(FileWriterContinue, TruncateBitStartsANewFile) {
  KorTest::TempDir dir;
  auto file = KorTest::RecordFileBuilder().Add(KorTest::SERecord(5)).Write(dir.file("t.qse"));
  FileWriter writer;
  ASSERT_EQ(writer.OpenKorFile(file.wstring(), SingleElectrode, std::ios::trunc), 0);
  ASSERT_EQ(writer.CloseKorFile(), 0);
  EXPECT_EQ(std::filesystem::file_size(file), 16384u);
}

// Each refused open must return -1, create no file and leave the writer closed. The refused cases
// are the Invalid type, an unknown or missing extension, and qcc files whatever the case of their
// extension.
TEST(FileWriterOpen, RefusalsTouchNoFile) {
  KorTest::TempDir dir;
  struct Case {
    const char* name;
    KorDataType type;
    const wchar_t* expectedStart;
  } cases[] = {
      {"x.qse", Invalid,
       L"FileWriter::OpenKorFile() - Error opening file, the invalid filetype was requested for "
       L"writing."},
      {"x.abc", SingleElectrode, L"FileWriter::OpenKorFile() - Error opening file, "},
      {"noextension", SingleElectrode, L"FileWriter::OpenKorFile() - Error opening file, "},
      {"x.qcc", QCC, L"FileWriter::OpenKorFile() - Error opening file, files of this type"},
      {"x.QCC", SingleElectrode,
       L"FileWriter::OpenKorFile() - Error opening file, files of this type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileWriter writer;
    EXPECT_EQ(writer.OpenKorFile(dir.wfile(c.name), c.type, 0), -1);
    EXPECT_EQ(writer.GetLastErrorMessage().rfind(c.expectedStart, 0), 0u)
        << Korvantis::Text::WideToUtf8(writer.GetLastErrorMessage());
    EXPECT_FALSE(std::filesystem::exists(dir.file(c.name)));
    EXPECT_FALSE(writer.IsOpen());
  }
}

// Before open, WriteData, CloseKorFile and WriteHeaderToFile each fail. A second open while a file
// is open is refused, and the first file stays usable with its type and path.
TEST(FileWriterOpen, SecondOpenAndClosedOperationsFail) {
  KorTest::TempDir dir;
  FileWriter writer;
  char byte = 0;
  EXPECT_EQ(writer.WriteData(&byte, 1), -1);
  EXPECT_EQ(writer.GetLastErrorMessage(),
            L"FileWriter::WriteData() - Error writing data to file, file has not yet been opened.");
  EXPECT_EQ(writer.CloseKorFile(), -1);
  EXPECT_EQ(writer.GetLastErrorMessage(),
            L"FileWriter::CloseKorFile() - Error closing file, a file has not yet been opened.");
  EXPECT_EQ(writer.WriteHeaderToFile(), -1);
  ASSERT_EQ(writer.OpenKorFile(dir.wfile("a.qts"), Timestamp, 0), 0);
  EXPECT_EQ(writer.OpenKorFile(dir.wfile("b.qts"), Timestamp, 0), -1);
  EXPECT_EQ(writer.GetLastErrorMessage(),
            L"FileWriter::OpenKorFile() - Error opening file, a file has already been opened. "
            L"FilePath: " +
                dir.wfile("b.qts"));
  // WriteRecords with a null buffer fails on the base writer.
  EXPECT_EQ(writer.WriteRecords(nullptr, 80), -1);
  EXPECT_EQ(writer.GetType(), Timestamp);
  EXPECT_EQ(writer.GetFilePath(), dir.wfile("a.qts"));
  EXPECT_EQ(writer.CloseKorFile(), 0);
  // Closing clears the stored path.
  EXPECT_EQ(writer.GetFilePath(), L"");
}

// The extension decides the type over the requested one, in any letter case: ".QTT" gives Tetrode
// although SingleElectrode was asked for.
TEST(FileWriterOpen, TypeComesFromTheExtension) {
  KorTest::TempDir dir;
  FileWriter writer;
  ASSERT_EQ(writer.OpenKorFile(dir.wfile("a.QTT"), SingleElectrode, 0), 0);
  EXPECT_EQ(writer.GetType(), Tetrode);
}

// Comments added before and after open both end up as '#' lines after the four default header
// lines.
TEST(FileWriterHeader, CommentsAddedAfterOpenReachTheFile) {
  KorTest::TempDir dir;
  FileWriter writer;
  ASSERT_EQ(writer.AddCommentToHeader(L"before open"), 0);
  ASSERT_EQ(writer.OpenKorFile(dir.wfile("c.qev"), Event, 0), 0);
  ASSERT_EQ(writer.AddCommentToHeader(L"after open"), 0);
  ASSERT_EQ(writer.CloseKorFile(), 0);
  std::vector<std::string> lines = CrLfLines(HeaderTextOf(ReadWholeFile(dir.file("c.qev"))));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[4], "#before open");
  EXPECT_EQ(lines[5], "#after open");
}

// The magic line is put in front of header text that lacks it. Each line that starts with
// -TimeClosed, even after blanks, gets the close time, while a -TimeClosed later in a line is left
// alone. The last line "-C" gets a CRLF before the comment is added.
TEST(FileWriterHeader, SetHeaderGetsMagicAndCloseTimeWithLineEndsIntact) {
  KorTest::TempDir dir;
  FileWriter writer;
  ASSERT_EQ(writer.OpenKorFile(dir.wfile("h.qcs"), CSC, 0), 0);
  ASSERT_EQ(
      writer.SetHeader(L"-A 1\r\n-TimeClosed\r\n\r\n  -TimeClosed x y\r\n-B 2 -TimeClosed\r\n-C"),
      0);
  ASSERT_EQ(writer.AddCommentToHeader(L"c"), 0);
  ASSERT_EQ(writer.CloseKorFile(), 0);
  std::string text = HeaderTextOf(ReadWholeFile(dir.file("h.qcs")));
  std::vector<std::string> lines = CrLfLines(text);
  ASSERT_EQ(lines.size(), 8u) << text;
  EXPECT_EQ(lines[0], "######## Korvantis Data File Header");
  EXPECT_EQ(lines[1], "-A 1");
  EXPECT_TRUE(LooksLikeTime(ValueAfter(lines[2], "-TimeClosed"))) << lines[2];
  EXPECT_EQ(lines[3], "");  // the empty line survives
  EXPECT_TRUE(LooksLikeTime(ValueAfter(lines[4], "-TimeClosed"))) << lines[4];
  EXPECT_EQ(lines[5], "-B 2 -TimeClosed");  // not at a line start
  EXPECT_EQ(lines[6], "-C");
  EXPECT_EQ(lines[7], "#c");
  // Every CR is followed by its LF and no LF stands alone.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      EXPECT_EQ(text[i + 1], '\n') << i;
    }
    if (text[i] == '\n') {
      EXPECT_EQ(text[i - 1], '\r') << i;
    }
  }
}

// On a writer that was never opened, the rewritten close time is the all-zero value, and a header
// without the magic line gets it with CRLF. A -TimeClosed line that follows a lone CR is left as
// it is, while one that starts an LF-ended line is rewritten. A key that only begins with
// -TimeClosed after a tab counts too, and each rewritten line keeps its own line end.
TEST(FileWriterHeader, FinalizeKeepsLoneCrAndLfLinesApart) {
  struct Case {
    std::wstring in, out;
  } cases[] = {
      {L"-TimeClosed a", L"######## Korvantis Data File Header\r\n-TimeClosed 1900/01/00 00:00:00"},
      {L"######## Korvantis Data File Header\r\n-X\r-TimeClosed a\n-TimeClosed b\n",
       L"######## Korvantis Data File Header\r\n-X\r-TimeClosed a\n-TimeClosed 1900/01/00 "
       L"00:00:00\n"},
      {L"######## Korvantis Data File Header\n\t-TimeClosedNow z\r\n",
       L"######## Korvantis Data File Header\n-TimeClosed 1900/01/00 00:00:00\r\n"},
  };
  FileWriter writer;
  for (const Case& c : cases) {
    SCOPED_TRACE(Korvantis::Text::WideToUtf8(c.in));
    std::wstring header = c.in;
    EXPECT_EQ(writer.FinalizeHeader(header), 0);
    EXPECT_EQ(header, c.out);
  }
}

// Header characters 0x80 to 0xFF are written as single bytes, and KorFileAttributes reads them
// back unchanged. A character above 0xFF makes the close fail.
TEST(FileWriterHeader, Latin1ValuesRoundTripAndWiderCharactersAreRefused) {
  KorTest::TempDir dir;
  std::wstring values;
  for (wchar_t c = 0x80; c <= 0xFF; ++c) {
    if (c != L'"') values.push_back(c);
  }
  {
    FileWriter writer;
    ASSERT_EQ(writer.OpenKorFile(dir.wfile("l.qse"), SingleElectrode, 0), 0);
    ASSERT_EQ(
        writer.SetHeader(L"######## Korvantis Data File Header\r\n-AcqEntName " + values + L"\r\n"),
        0);
    ASSERT_EQ(writer.CloseKorFile(), 0);
  }
  std::string text = HeaderTextOf(ReadWholeFile(dir.file("l.qse")));
  std::string expectedBytes;
  for (wchar_t c : values) expectedBytes.push_back(static_cast<char>(c));
  EXPECT_NE(text.find("-AcqEntName " + expectedBytes + "\r\n"), std::string::npos);

  Korvantis::KorFileAttributes attributes;
  ASSERT_EQ(attributes.InitializeKorFile(dir.wfile("l.qse")), 0);
  EXPECT_NE(std::wstring(attributes.HeaderText()).find(L"-AcqEntName " + values + L"\r\n"),
            std::wstring::npos);

  FileWriter writer;
  ASSERT_EQ(writer.OpenKorFile(dir.wfile("w.qse"), SingleElectrode, 0), 0);
  ASSERT_EQ(writer.SetHeader(L"-AcqEntName \u0100\r\n"), 0);
  EXPECT_EQ(writer.CloseKorFile(), -1);
  EXPECT_EQ(writer.GetLastErrorMessage(),
            L"FileWriter::WriteHeaderToFile() - Error, unable to convert wchar string to char "
            L"string. ErrorCode: 84  FilePath: " +
                dir.wfile("w.qse"));
  EXPECT_TRUE(writer.IsOpen());  // a failed close leaves the file open
  // An empty header drops the wide character, so the second close succeeds.
  ASSERT_EQ(writer.SetHeader(L""), 0);
  EXPECT_EQ(writer.CloseKorFile(), 0);
}

// A 20000-character comment is longer than the block. The header text is cut to 16383 bytes so the
// last byte of the block stays zero, and the data still starts at offset 16384.
TEST(FileWriterHeader, OverlongHeaderIsCutToTheBlock) {
  KorTest::TempDir dir;
  FileWriter writer;
  ASSERT_EQ(writer.OpenKorFile(dir.wfile("long.qts"), Timestamp, 0), 0);
  ASSERT_EQ(
      writer.SetHeader(L"######## Korvantis Data File Header\r\n# " + std::wstring(20000, L'x')),
      0);
  uint64_t ts = 77;
  ASSERT_EQ(writer.WriteData(&ts, 8), 0);
  ASSERT_EQ(writer.CloseKorFile(), 0);
  std::string bytes = ReadWholeFile(dir.file("long.qts"));
  ASSERT_EQ(bytes.size(), 16384u + 8u);
  EXPECT_EQ(HeaderTextOf(bytes).size(), 16383u);
  EXPECT_EQ(bytes[16383], '\0');
  EXPECT_EQ(KorTest::GetU64(bytes, 16384), 77u);
}

// A close that returns 0 leaves a file the reader opens: a "-RecordSize" of the caller's
// header that the reader would take gets the type's size; where no line edit reaches it
// (inside a comment) the close fails instead.
TEST(FileWriterClose, RecordSizeOfTheHeaderNeverMakesTheFileUnreadable) {
  // A single -RecordSize line is rewritten to the type's size in any letter case. The close fails
  // when the size appears only inside a comment, and the error then names the value the header
  // gives.
  struct Case {
    const wchar_t* header;
    int closes;  // 0 or -1
  } cases[] = {
      {L"-RecordSize 999\r\n", 0},
      {L"-recordsize 112 113\r\n-RecordSize 5", 0},
      {L"-RecordSize 112\r\n", 0},
      {L"-RecordSize 1\r\n-RecordSize 2\r\n", 0},  // two lines: the reader takes neither
      {L"# was -RecordSize 999\r\n", -1},
  };
  KorTest::TempDir dir;
  const std::string records = KorTest::SERecord(1000) + KorTest::SERecord(2000);
  for (const Case& c : cases) {
    SCOPED_TRACE(Korvantis::Text::WideToUtf8(c.header));
    const auto path = dir.file("size.qse");
    std::filesystem::remove(path);
    FileWriter writer;
    ASSERT_EQ(writer.OpenKorFile(path.wstring(), SingleElectrode, 0), 0);
    writer.SetHeader(c.header);
    ASSERT_EQ(writer.WriteData(records.data(), static_cast<int>(records.size())), 0);
    const int rc = writer.CloseKorFile();
    EXPECT_EQ(rc, c.closes) << Korvantis::Text::WideToUtf8(writer.GetLastErrorMessage());
    Korvantis::KorFileAttributes attributes;
    // KorFileAttributes examines the file as the reader does, including how many records it holds.
    const int examined = attributes.InitializeKorFile(path.wstring());
    if (rc == 0) {
      ASSERT_EQ(examined, 0) << Korvantis::Text::WideToUtf8(attributes.GetLastErrorMessage());
      // Both 112-byte records must be counted, which shows that the header's record size agrees
      // with the data.
      EXPECT_EQ(attributes.mRecordCount, 2);
      EXPECT_EQ(ReadWholeFile(path).substr(16384), records);
    } else {
      EXPECT_EQ(
          writer.GetLastErrorMessage().rfind(
              L"FileWriter::WriteHeaderToFile() - Error, the header gives a record size of 999", 0),
          0u);
    }
  }
}

}  // namespace
