// PersystFileWriter: the layout text byte for byte, its number formats, rewriting, comments
// appended, values that would change the text's structure refused, data appended, opening.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "persyst/PersystFileWriter.h"
#include "persyst/PersystLayoutText.h"
#include "PersystTestSupport.h"
#include "support/TempDir.h"

using namespace Korvantis;
using namespace KorDataTypes;
using namespace PersystTest;

namespace {

// The minimal layout: sampling rate 2000, calibration 0.5, nothing else set. An unset
// one-character field writes an empty value, never a zero byte.
const std::string kMinimalLayout =
    "[FileInfo]\r\n"
    "File=rec.dat\r\n"
    "FileType=Interleaved\r\n"
    "SamplingRate=2000\r\n"
    "HeaderLength=0\r\n"
    "Calibration=0.5\r\n"
    "WaveformCount=0\r\n"
    "DataType=0\r\n"
    "[ChannelMap]\r\n"
    "[SampleTimes]\r\n"
    "[Patient]\r\n"
    "First=\r\nMI=\r\nLast=\r\nSex=\r\nHand=\r\nBirthDate=\r\nID=\r\nTestDate=\r\n"
    "TestTime=\r\nPhysician=\r\nTechnician=\r\nMedications=\r\nComments1=\r\nComments2=\r\n"
    "[Comments]\r\n";

// Sets only the three values that kMinimalLayout reflects, so every other field keeps its
// PersystLayRec default. Each case built on it then changes exactly one thing against a known
// text.
void MakeMinimal(PersystLayRec& rec) {
  SetField(rec.FileName, "rec.dat");
  rec.SamplingRate = 2000;
  rec.Calibration = 0.5;
}

// Each test gets a fresh temporary directory. OpenLayout opens a layout-kind writer there and
// returns the wide path, because the writer's error messages end in that path.
class PersystFileWriterTest : public ::testing::Test {
 protected:
  std::wstring OpenLayout(PersystFileWriter& writer, const std::string& name = "w.lay") {
    const std::wstring path = dir.wfile(name);
    // EXPECT rather than ASSERT, because the helper returns a value. A failed open is reported
    // with the writer's own message, and the test goes on; its later writes then fail on a closed
    // writer.
    EXPECT_EQ(writer.OpenFile(path, PersystLayout), 0) << Narrow(writer.GetLastErrorMessage());
    return path;
  }
  KorTest::TempDir dir;
};

// Writes a record that differs from the defaults only by MakeMinimal's three values and requires
// the file to equal kMinimalLayout byte for byte. That covers section order, CRLF line ends, the
// fixed FileType, HeaderLength and DataType values, and every patient key written with an empty
// value.
TEST_F(PersystFileWriterTest, MinimalLayoutIsExactText) {
  PersystFileWriter writer;
  OpenLayout(writer);
  PersystLayRec rec;
  MakeMinimal(rec);
  // The file is read back only after CloseFile has returned 0.
  ASSERT_EQ(writer.WriteDataToFile(&rec), 0) << Narrow(writer.GetLastErrorMessage());
  ASSERT_EQ(writer.CloseFile(), 0);
  const std::string text = ReadWholeFile(dir.file("w.lay"));
  EXPECT_EQ(text, kMinimalLayout);
  // Repeats part of the equality check, but it names the fault directly if an unset one-character
  // field such as MI or Sex is ever written as a zero byte.
  EXPECT_EQ(text.find('\0'), std::string::npos);
}

// Checks AppendLayout without a file. Each case changes one value on a new fixture and needs its
// line to appear whole among the CRLF-separated lines. Times and comment fields use three
// decimals: 3599.99951 rounds to 3600.000, and -0.0 prints as 0.000. Calibration uses six
// significant digits, switching to exponent form: 0.123456789 gives 0.123457, 1e-7 gives 1e-07,
// and 100 gives just 100. The Medications case shows that only the first 200 of 400 bytes are
// written.
TEST(PersystLayoutText, LinesOfEachSection) {
  struct Case {
    const char* name;
    std::function<void(LayoutFixture&)> set;
    std::string line;  // must appear as a whole line
  };
  const Case cases[] = {
      {"sample time", [](LayoutFixture& f) { f.AddTime(1000, 0.5); }, "1000=0.500"},
      {"sample time rounds to 3 decimals", [](LayoutFixture& f) { f.AddTime(7, 3599.99951); },
       "7=3600.000"},
      {"negative zero time", [](LayoutFixture& f) { f.AddTime(0, -0.0); }, "0=0.000"},
      {"channel", [](LayoutFixture& f) { f.AddChannel("Fp1-Ref", 3); }, "Fp1-Ref=3"},
      {"channel name at its stored length",
       [](LayoutFixture& f) {
         // The fixture stores the five-character name, and the next two lines cut both its copy
         // and NameLength to 2. The expected "C3=1" shows the writer takes the name's length from
         // NameLength.
         f.AddChannel("C3xyz", 1);
         f.names.back().resize(2);
         f.channels.back().NameLength = 2;
       },
       "C3=1"},
      {"comment", [](LayoutFixture& f) { f.AddComment(1.25, 0, "spike"); },
       "1.250,0.000,0,100,spike"},
      {"comment keeps its milliseconds late in a recording",
       [](LayoutFixture& f) { f.AddComment(1234.567, 2.5, "a, b"); }, "1234.567,2.500,0,100,a, b"},
      {"calibration 6 significant digits",
       [](LayoutFixture& f) { f.rec.Calibration = 0.123456789; }, "Calibration=0.123457"},
      {"calibration small", [](LayoutFixture& f) { f.rec.Calibration = 1e-7; },
       "Calibration=1e-07"},
      {"calibration large", [](LayoutFixture& f) { f.rec.Calibration = 1234567; },
       "Calibration=1.23457e+06"},
      {"calibration integral", [](LayoutFixture& f) { f.rec.Calibration = 100; },
       "Calibration=100"},
      {"negative sampling rate as it is", [](LayoutFixture& f) { f.rec.SamplingRate = -5; },
       "SamplingRate=-5"},
      {"file type always Interleaved", [](LayoutFixture& f) { SetField(f.rec.FileType, "Contig"); },
       "FileType=Interleaved"},
      {"header length always 0", [](LayoutFixture& f) { f.rec.HeaderLength = 512; },
       "HeaderLength=0"},
      {"data type always 0", [](LayoutFixture& f) { f.rec.DataType = 3; }, "DataType=0"},
      {"middle initial", [](LayoutFixture& f) { f.rec.MI = 'J'; }, "MI=J"},
      {"full-width field without terminator",
       [](LayoutFixture& f) { SetField(f.rec.TestTime, "123456789012"); }, "TestTime=123456789012"},
      {"medications: the first 200 bytes",
       [](LayoutFixture& f) { SetField(f.rec.Medications, std::string(400, 'm')); },
       "Medications=" + std::string(200, 'm')},
      {"Latin-1 bytes as they are", [](LayoutFixture& f) { SetField(f.rec.Last, "M\xfcller"); },
       "Last=M\xfcller"},
  };
  // A new fixture per case keeps one case's channels, times or comments out of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutFixture f;
    c.set(f);
    std::string text;
    // AppendLayout appends to text and returns an empty wide string on success. A non-empty result
    // is the reason the record was refused.
    ASSERT_EQ(PersystLayoutText::AppendLayout(*f.Linked(), text), L"");
    // Matching whole lines means a stray CR or LF inside a value would also make the case fail.
    const std::vector<std::string> lines = CrLfLines(text);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << text;
  }
}

// A comment with empty text gets no line in the layout. Only "kept" follows the [Comments] header,
// and it is the last line of the text.
TEST(PersystLayoutText, EmptyCommentsAreSkippedInTheLayout) {
  LayoutFixture f;
  f.AddComment(1, 0, "");
  f.AddComment(2, 0, "kept");
  std::string text;
  ASSERT_EQ(PersystLayoutText::AppendLayout(*f.Linked(), text), L"");
  EXPECT_TRUE(text.ends_with("[Comments]\r\n2.000,0.000,0,100,kept\r\n")) << text;
}

// Each case sets a value that would add a line, a section or a key when read back, or a number the
// reader refuses. For example, "Ann\r\n[Comments]" in First would open a new section. The writer
// returns -1 with a fixed prefix, the case's reason and the path. The file is still 0 bytes, so
// validation finishes before anything is written.
TEST_F(PersystFileWriterTest, ValuesThatWouldChangeTheTextAreRefused) {
  struct Case {
    const char* name;
    std::function<void(LayoutFixture&)> set;
    std::wstring reason;
  };
  const Case cases[] = {
      {"CR LF in First", [](LayoutFixture& f) { SetField(f.rec.First, "Ann\r\n[Comments]"); },
       L"the patient field First holds a line break"},
      {"LF in Comments2", [](LayoutFixture& f) { SetField(f.rec.Comments2, "a\nID=x"); },
       L"the patient field Comments2 holds a line break"},
      {"CR as middle initial", [](LayoutFixture& f) { f.rec.MI = '\r'; },
       L"the patient field MI holds a line break"},
      {"LF in the file name",
       [](LayoutFixture& f) { SetField(f.rec.FileName, "a.dat\nDataType=3"); },
       L"the file name holds a line break"},
      {"= in a channel name", [](LayoutFixture& f) { f.AddChannel("C3=C4", 1); },
       L"the name of the channel at index 0 holds \"=\""},
      {"CR in a channel name",
       [](LayoutFixture& f) {
         // The first channel is valid, so the reason must name index 1, not 0.
         f.AddChannel("C3", 1);
         f.AddChannel("C4\r", 2);
       },
       L"the name of the channel at index 1 holds a line break"},
      {"negative channel number",
       [](LayoutFixture& f) {
         f.AddChannel("C1", 1);
         f.AddChannel("C2", -1);
       },
       L"the channel at index 1 has the negative number -1"},
      {"empty channel name", [](LayoutFixture& f) { f.AddChannel("", 1); },
       L"the name of the channel at index 0 has the length 0"},
      {"negative name length",
       [](LayoutFixture& f) {
         // The name has two characters, but the stored NameLength of -4 is what the writer checks.
         f.AddChannel("C3", 1);
         f.channels.back().NameLength = -4;
       },
       L"the name of the channel at index 0 has the length -4"},
      {"LF in a comment", [](LayoutFixture& f) { f.AddComment(1, 0, "a\nb"); },
       L"the text of the comment at index 0 holds a line break"},
      {"negative sample number", [](LayoutFixture& f) { f.AddTime(-1, 0.5); },
       L"the sample time at index 0 (-1=0.5) is negative or not finite"},
      {"negative time", [](LayoutFixture& f) { f.AddTime(10, -0.25); },
       L"the sample time at index 0 (10=-0.25) is negative or not finite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PersystFileWriter writer;
    const std::wstring path = OpenLayout(writer);
    LayoutFixture f;
    MakeMinimal(f.rec);
    c.set(f);
    // Linked() hands over the fixture's record for writing.
    EXPECT_EQ(writer.WriteDataToFile(f.Linked()), -1);
    EXPECT_EQ(writer.GetLastErrorMessage(), L"PersystFileWriter::WriteDataToFile() - Error, " +
                                                c.reason + L", cannot write to file.  FilePath: " +
                                                path);
    EXPECT_EQ(std::filesystem::file_size(dir.file("w.lay")), 0u) << "nothing written";
  }
}

// Each record has a nonzero count but a null array, and each one is refused with its own reason.
// One open writer serves all cases, so each refusal leaves the writer able to check the next
// record.
TEST_F(PersystFileWriterTest, ListsWithoutTheirArraysAreRefused) {
  PersystFileWriter writer;
  OpenLayout(writer);
  struct Case {
    std::function<void(PersystLayRec&)> set;
    std::wstring reason;
  };
  const Case cases[] = {
      {[](PersystLayRec& r) { r.NumChannels = 2; },
       L"the record lists 2 channels but has no channel map"},
      {[](PersystLayRec& r) { r.NumSampleTimes = 1; },
       L"the record lists 1 sample times but has no sample-time list"},
      {[](PersystLayRec& r) { r.NumComments = 3; },
       L"the record lists 3 comments but has no comment list"},
  };
  for (const Case& c : cases) {
    PersystLayRec rec;
    c.set(rec);
    EXPECT_EQ(writer.WriteDataToFile(&rec), -1);
    EXPECT_NE(writer.GetLastErrorMessage().find(c.reason), std::wstring::npos)
        << Narrow(writer.GetLastErrorMessage());
  }
  // The cast selects the layout-record overload for a null pointer, which is also refused.
  EXPECT_EQ(writer.WriteDataToFile(static_cast<PersystLayRec*>(nullptr)), -1);
}

// Writes a long layout with one comment appended, then rewrites it with the minimal record. The
// file must hold exactly kMinimalLayout, so the older, longer tail is cut off rather than left
// behind. Later appends and a second long rewrite must also line up with the current text.
TEST_F(PersystFileWriterTest, ShorterRewriteLeavesExactlyTheNewText) {
  PersystFileWriter writer;
  OpenLayout(writer);
  LayoutFixture big;
  MakeMinimal(big.rec);
  // Adds 100 sample times, from 0=0.000 up to 99000=49.500.
  for (int i = 0; i < 100; ++i) big.AddTime(i * 1000, i * 0.5);
  ASSERT_EQ(writer.WriteDataToFile(big.Linked()), 0);
  PersystComment extra;
  SetField(extra.Text, "appended");
  ASSERT_EQ(writer.AddCommentsToFile(&extra, 1), 0);
  // The size is taken after the append, so it includes the comment line.
  const auto longSize = std::filesystem::file_size(dir.file("w.lay"));

  PersystLayRec small;
  MakeMinimal(small);
  ASSERT_EQ(writer.WriteDataToFile(&small), 0) << Narrow(writer.GetLastErrorMessage());
  EXPECT_EQ(ReadWholeFile(dir.file("w.lay")), kMinimalLayout);
  // Confirms the first text really was longer, so the exact comparison above tests truncation and
  // not just overwriting.
  EXPECT_LT(kMinimalLayout.size(), longSize);

  // Comments now follow the shorter text.
  ASSERT_EQ(writer.AddCommentsToFile(&extra, 1), 0);
  // extra keeps the default Onset and Duration, so its line begins 0.000,0.000.
  EXPECT_EQ(ReadWholeFile(dir.file("w.lay")), kMinimalLayout + "0.000,0.000,0,100,appended\r\n");
  // And a longer rewrite replaces everything again.
  ASSERT_EQ(writer.WriteDataToFile(big.Linked()), 0);
  std::string expected;
  // The expected text comes from the same AppendLayout the writer's output is held to, for the
  // same record.
  ASSERT_EQ(PersystLayoutText::AppendLayout(big.rec, expected), L"");
  EXPECT_EQ(ReadWholeFile(dir.file("w.lay")), expected);
}

TEST_F(PersystFileWriterTest, AddCommentsAppendsWithMillisecondTimes) {
  PersystFileWriter writer;
  OpenLayout(writer);
  PersystLayRec rec;
  MakeMinimal(rec);
  ASSERT_EQ(writer.WriteDataToFile(&rec), 0);
  PersystComment comments[2];
  comments[0].Onset = 1.25;
  SetField(comments[0].Text, "spike");
  comments[1].Onset = 1234.567;
  comments[1].Duration = 1e6;
  // The 1023-character text fills the field with no terminator and must still be written whole.
  SetField(comments[1].Text, std::string(1023, 'x'));  // the whole field, no terminator
  ASSERT_EQ(writer.AddCommentsToFile(comments, 2), 0) << Narrow(writer.GetLastErrorMessage());
  EXPECT_EQ(ReadWholeFile(dir.file("w.lay")),
            kMinimalLayout + "1.250,0.000,0,100,spike\r\n1234.567,1000000.000,0,100," +
                std::string(1023, 'x') + "\r\n");
  // An empty batch is accepted and returns 0.
  EXPECT_EQ(writer.AddCommentsToFile(comments, 0), 0);
}

// The writer checks in this order. It must be open. A layout must already have been written. Every
// comment text must be non-empty, which differs from AppendLayout, where empty comments are
// skipped. No text may hold a line break. The array must not be null, and the count must not be
// negative.
TEST_F(PersystFileWriterTest, AddCommentsFailures) {
  PersystComment three[3];
  SetField(three[0].Text, "a");
  SetField(three[2].Text, "c");

  PersystFileWriter closed;
  // three[0] has text, so the only reason to refuse is that the writer was never opened.
  EXPECT_EQ(closed.AddCommentsToFile(three, 1), -1);
  EXPECT_EQ(closed.GetLastErrorMessage(),
            L"PersystFileWriter::AddCommentsToFile() - Error, the file must be open for writing.");

  PersystFileWriter writer;
  const std::wstring path = OpenLayout(writer);
  // The file is open, but no layout has been written yet.
  EXPECT_EQ(writer.AddCommentsToFile(three, 1), -1);
  EXPECT_EQ(writer.GetLastErrorMessage(),
            L"PersystFileWriter::AddCommentsToFile() - Error, file does not contain record "
            L"information. Cannot add comments to incomplete records.  FilePath: " +
                path);

  PersystLayRec rec;
  MakeMinimal(rec);
  ASSERT_EQ(writer.WriteDataToFile(&rec), 0);
  // three[1] still has its default empty text. three[0] is valid, yet nothing of it may be
  // written.
  EXPECT_EQ(writer.AddCommentsToFile(three, 3), -1);
  EXPECT_EQ(writer.GetLastErrorMessage(),
            L"PersystFileWriter::AddCommentsToFile() - Comment at index 1 is empty, cannot write "
            L"to file.  FilePath: " +
                path);
  // Index 1 now holds a line break, and index 2 is valid. The reason names index 1.
  SetField(three[1].Text, "b\r\n[Patient]");
  EXPECT_EQ(writer.AddCommentsToFile(three, 3), -1);
  EXPECT_EQ(writer.GetLastErrorMessage(),
            L"PersystFileWriter::AddCommentsToFile() - Comment at index 1 holds a line break, "
            L"cannot write to file.  FilePath: " +
                path);
  EXPECT_EQ(writer.AddCommentsToFile(nullptr, 2), -1);
  EXPECT_EQ(writer.AddCommentsToFile(three, -1), -1);
  // After five refused calls, some with valid comments ahead of the faulty one, the file is still
  // exactly the layout. Every batch is checked whole before any line is written.
  EXPECT_EQ(ReadWholeFile(dir.file("w.lay")), kMinimalLayout) << "nothing written";
}

// Data buffers are appended in order. A null buffer with 0 bytes is accepted and adds nothing. The
// file already holds every byte between calls, before CloseFile. A buffer with a null pointer but
// a nonzero length is refused, and so are a null array and a negative count.
TEST_F(PersystFileWriterTest, DataIsAppendedAsItComes) {
  PersystFileWriter writer;
  ASSERT_EQ(writer.OpenFile(dir.wfile("d.dat"), PersystData), 0);
  std::string a = "abc", b(300000, 'b'), c = "z";
  PersystDatRec buffers[3] = {{a.data(), 3}, {nullptr, 0}, {b.data(), 300000}};
  ASSERT_EQ(writer.WriteDataToFile(buffers, 3), 0) << Narrow(writer.GetLastErrorMessage());
  PersystDatRec last{c.data(), 1};
  ASSERT_EQ(writer.WriteDataToFile(&last, 1), 0);
  EXPECT_EQ(ReadWholeFile(dir.file("d.dat")), a + b + c) << "flushed after each call";
  // A count of 0 succeeds.
  ASSERT_EQ(writer.WriteDataToFile(buffers, 0), 0);

  // broken[0] is valid, so the size check after closing shows its "abc" was never written. The
  // whole batch is rejected before any write.
  PersystDatRec broken[2] = {{a.data(), 3}, {nullptr, 5}};
  EXPECT_EQ(writer.WriteDataToFile(broken, 2), -1);
  EXPECT_NE(writer.GetLastErrorMessage().find(L"the buffer at index 1 has no data"),
            std::wstring::npos);
  EXPECT_EQ(writer.WriteDataToFile(static_cast<PersystDatRec*>(nullptr), 1), -1);
  EXPECT_EQ(writer.WriteDataToFile(buffers, -1), -1);
  ASSERT_EQ(writer.CloseFile(), 0);
  // The size is the same as before the refused calls.
  EXPECT_EQ(std::filesystem::file_size(dir.file("d.dat")), a.size() + b.size() + c.size());
  // After CloseFile, the writer no longer reports a path.
  EXPECT_EQ(writer.GetFilePath(), L"");
}

// Covers the ways OpenFile can fail. Invalid and other non-Persyst types give different messages.
// The extension must be lower case and match the kind, ".lay" for a layout and ".dat" for data.
// System errors appear as text after "Microsoft Error Code:". An existing file opens and is cut to
// zero length.
TEST_F(PersystFileWriterTest, OpenAndClose) {
  // A directory named like a layout file makes the open fail with a system error, not an extension
  // error.
  std::filesystem::create_directory(dir.file("dir.lay"));
  WriteWholeFile(dir.file("old.dat"), "old bytes");
  struct Case {
    std::string name;
    KorDataType type;
    int result;
    std::wstring error;  // with {} standing for the path
  };
  const Case cases[] = {
      {"a.lay", Invalid, -1,
       L"PersystFileWriter::OpenFile() - Error opening file, the invalid filetype was requested "
       L"for writing."},
      {"a.lay", CSC, -1,
       L"PersystFileWriter::OpenFile() - Error opening file, the filetype requested for writing "
       L"was invalid."},
      {"a.LAY", PersystLayout, -1,
       L"PersystFileWriter::OpenFile() - Error, {} does not have a valid Persyst file extension."},
      {"a.lay", PersystData, -1,
       L"PersystFileWriter::OpenFile() - Error, {} does not have a valid Persyst file extension."},
      {"nodot", PersystData, -1,
       L"PersystFileWriter::OpenFile() - Error, {} does not have a valid Persyst file extension."},
      {"missing/a.lay", PersystLayout, -1,
       L"PersystFileWriter::OpenFile() - Exception opening file.  Microsoft Error Code: No such "
       L"file or directory  FilePath: {}"},
      {"dir.lay", PersystLayout, -1,
       L"PersystFileWriter::OpenFile() - Exception opening file.  Microsoft Error Code: Is a "
       L"directory  FilePath: {}"},
      {"old.dat", PersystData, 0, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PersystFileWriter writer;
    // Each case has its own writer, so one case's open file cannot trigger "already opened" in the
    // next.
    const std::wstring path = dir.wfile(c.name);
    EXPECT_EQ(writer.OpenFile(path, c.type), c.result);
    std::wstring expected = c.error;
    // Puts the full path in place of the first "{}".
    if (auto at = expected.find(L"{}"); at != std::wstring::npos) expected.replace(at, 2, path);
    if (c.result != 0) {
      EXPECT_EQ(writer.GetLastErrorMessage(), expected);
    }
  }
  // old.dat held "old bytes" before the successful open.
  EXPECT_EQ(std::filesystem::file_size(dir.file("old.dat")), 0u) << "an existing file is emptied";

  PersystFileWriter writer;
  const std::wstring path = OpenLayout(writer);
  EXPECT_EQ(writer.GetFilePath(), path);
  // A second open on an open writer is refused, and the message names the requested path, not the
  // open one.
  EXPECT_EQ(writer.OpenFile(dir.wfile("other.lay"), PersystLayout), -1);
  EXPECT_EQ(writer.GetLastErrorMessage(),
            L"PersystFileWriter::OpenFile() - Error opening file, a file has already been opened. "
            L"FilePath: " +
                dir.wfile("other.lay"));
  EXPECT_EQ(writer.CloseFile(), 0);
  // Closing twice fails the second time.
  EXPECT_EQ(writer.CloseFile(), -1);
  EXPECT_EQ(writer.GetLastErrorMessage(),
            L"PersystFileWriter::CloseFile() - Error closing file, a file is not open.");
  PersystLayRec rec;
  // After closing, writes are refused with the closed-writer message.
  EXPECT_EQ(writer.WriteDataToFile(&rec), -1);
  EXPECT_EQ(writer.GetLastErrorMessage(),
            L"PersystFileWriter::WriteDataToFile() - Error, the file must be open for writing.");
}

}  // namespace
