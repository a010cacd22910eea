// PersystLayFileReader and its line parser: a written layout read back field by field, the
// acceptance rules line by line, very long lines, lines split across reads, re-parsing,
// and the reader's states and failures.

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "persyst/PersystFileWriter.h"
#include "persyst/PersystLayFileReader.h"
#include "persyst/PersystLayoutParser.h"
#include "PersystTestSupport.h"
#include "support/TempDir.h"

using namespace Korvantis;
using namespace KorDataTypes;
using namespace PersystTest;

namespace {

// Builds the name from NameLength, as the name is taken at its stored length.
std::string Channel(const PersystLayRec& r, uint32_t i) {
  return std::string(r.ChannelMap[i].Name, static_cast<std::size_t>(r.ChannelMap[i].NameLength));
}

// Writes a layout, appends one comment and reads the file back field by field. Several values
// change on the way. Calibration keeps six significant digits, HeaderLength and DataType come back
// 0, and Medications keeps 200 of 300 bytes. Times and comments are rounded to three decimals, so
// 1.0004 reads as 1.000 and 3599.9996 as 3600.000. The empty comment is dropped. Values holding
// "=", commas, Latin-1 bytes or "[Comments]" survive intact.
TEST(PersystLayFileReader, WrittenLayoutReadsBack) {
  KorTest::TempDir dir;
  LayoutFixture f;
  SetField(f.rec.FileName, "session 1.dat");
  f.rec.SamplingRate = 2048;
  f.rec.Calibration = 0.0762939453125;  // read back to 6 significant digits
  f.rec.WaveformCount = 3;
  f.rec.HeaderLength = 77;  // written as 0
  f.rec.DataType = 2;       // written as 0
  SetField(f.rec.First, "Jos\xe9");
  f.rec.MI = 'Q';
  SetField(f.rec.Last, std::string(80, 'L'));  // full width, no terminator
  f.rec.Sex = 'F';
  f.rec.Hand = 'R';
  SetField(f.rec.BirthDate, "01/02/1990");
  SetField(f.rec.ID, "ID-7");
  SetField(f.rec.TestDate, "12/31/2023");
  SetField(f.rec.TestTime, "23:59:58");
  SetField(f.rec.Physician, "Dr. \xc5str\xf6m");
  SetField(f.rec.Technician, "T = tech");
  SetField(f.rec.Medications, std::string(300, 'm'));
  SetField(f.rec.Comments1, "first, with comma");
  SetField(f.rec.Comments2, "[Comments]");
  f.AddChannel("Fp1-Ref", 1);
  f.AddChannel("\xe9tage", 2);
  f.AddChannel("EKG", 30);
  f.AddTime(0, 0);
  f.AddTime(2048, 1.0004);
  f.AddTime(4096000, 2000.0006);
  f.AddComment(1.25, 0, "spike");
  f.AddComment(3599.9996, 0.5, "a,b,c");
  f.AddComment(9, 9, "");  // skipped
  const std::wstring path = dir.wfile("rt.lay");
  {
    PersystFileWriter writer;
    ASSERT_EQ(writer.OpenFile(path, PersystLayout), 0);
    ASSERT_EQ(writer.WriteDataToFile(f.Linked()), 0) << Narrow(writer.GetLastErrorMessage());
    PersystComment late;
    late.Onset = 7200.001;
    SetField(late.Text, "appended");
    ASSERT_EQ(writer.AddCommentsToFile(&late, 1), 0);
  }

  PersystLayFileReader reader;
  ASSERT_EQ(reader.OpenFile(path), 0) << Narrow(reader.GetLastErrorMessage());
  PersystLayRec* r = nullptr;
  ASSERT_EQ(reader.GetDataRecord(r), 0) << Narrow(reader.GetLastErrorMessage());
  ASSERT_NE(r, nullptr);

  struct Row {
    const char* field;
    std::string got;
    std::string expected;
  };
  // std::to_string prints doubles with six decimals, so the time 2000.0006, written as 2000.001,
  // reads back as "2000.001000".
  const Row rows[] = {
      {"File", FieldString(r->FileName), "session 1.dat"},
      {"FileType", FieldString(r->FileType), "Interleaved"},
      {"SamplingRate", std::to_string(r->SamplingRate), "2048"},
      {"HeaderLength", std::to_string(r->HeaderLength), "0"},
      {"Calibration", std::to_string(r->Calibration == 0.0762939 ? 1 : 0), "1"},
      {"WaveformCount", std::to_string(r->WaveformCount), "3"},
      {"DataType", std::to_string(r->DataType), "0"},
      {"First", FieldString(r->First), "Jos\xe9"},
      {"MI", std::string(1, r->MI), "Q"},
      {"Last", FieldString(r->Last), std::string(80, 'L')},
      {"Sex", std::string(1, r->Sex), "F"},
      {"Hand", std::string(1, r->Hand), "R"},
      {"BirthDate", FieldString(r->BirthDate), "01/02/1990"},
      {"ID", FieldString(r->ID), "ID-7"},
      {"TestDate", FieldString(r->TestDate), "12/31/2023"},
      {"TestTime", FieldString(r->TestTime), "23:59:58"},
      {"Physician", FieldString(r->Physician), "Dr. \xc5str\xf6m"},
      {"Technician", FieldString(r->Technician), "T = tech"},
      {"Medications", FieldString(r->Medications), std::string(200, 'm')},
      {"Comments1", FieldString(r->Comments1), "first, with comma"},
      {"Comments2", FieldString(r->Comments2), "[Comments]"},
      {"channels", std::to_string(r->NumChannels), "3"},
      {"channel 0", Channel(*r, 0) + "=" + std::to_string(r->ChannelMap[0].ChannelNumber),
       "Fp1-Ref=1"},
      {"channel 1", Channel(*r, 1) + "=" + std::to_string(r->ChannelMap[1].ChannelNumber),
       "\xe9tage=2"},
      {"channel 2", Channel(*r, 2) + "=" + std::to_string(r->ChannelMap[2].ChannelNumber),
       "EKG=30"},
      {"sample times", std::to_string(r->NumSampleTimes), "3"},
      {"time 1",
       std::to_string(r->SampleTimes[1].SampleNumber) + "=" +
           std::to_string(r->SampleTimes[1].Time),
       "2048=1.000000"},
      {"time 2",
       std::to_string(r->SampleTimes[2].SampleNumber) + "=" +
           std::to_string(r->SampleTimes[2].Time),
       "4096000=2000.001000"},
      {"comments", std::to_string(r->NumComments), "3"},
      {"comment 0", std::to_string(r->Comments[0].Onset) + " " + FieldString(r->Comments[0].Text),
       "1.250000 spike"},
      {"comment 1",
       std::to_string(r->Comments[1].Onset) + " " + std::to_string(r->Comments[1].Duration) + " " +
           FieldString(r->Comments[1].Text),
       "3600.000000 0.500000 a,b,c"},
      {"comment 1 numbers",
       std::to_string(r->Comments[1].Field3) + "," + std::to_string(r->Comments[1].Field4),
       "0,100"},
      {"comment 2", std::to_string(r->Comments[2].Onset) + " " + FieldString(r->Comments[2].Text),
       "7200.001000 appended"},
  };
  // Each failing row names its field.
  for (const Row& row : rows) {
    EXPECT_EQ(row.got, row.expected) << row.field;
  }
  int count = -1;
  EXPECT_EQ(reader.GetNumRecordsInFile(count), 0);
  EXPECT_EQ(count, 1);
}

// One layout text per case, parsed whole; `check` looks at the result.
struct LineCase {
  const char* name;
  std::string text;
  PersystLayoutParser::Status status;
  std::function<void(const PersystLayRec&)> check;
};

// A valid first section, so later lines in a case are never lines before any section.
const std::string kHead = "[FileInfo]\r\nSamplingRate=500\r\n";

// The cases record how each section accepts lines. "MI=" clears the initial, while an empty text
// value leaves a field as it was. Numbers are read the way the C conversions read them, so "
// 300Hz" is 300 and "+2.5e-3uV" is 0.0025. In [ChannelMap], "x=abc", "=5", "a=b=5" and "C5=-1" are
// dropped, and "C4=007" is 7. In [SampleTimes], only "6=.5" and "8=12" pass. In [Comments], four
// fields or an empty duration drop a line, a text may hold commas, and an empty text is kept. Bad
// numbers, including overflow, underflow and values beyond 32 bits, fail with kBadNumber.
std::vector<LineCase> LineCases() {
  using S = PersystLayoutParser::Status;
  return {
      {"sections and LF-only line ends, no final line end",
       "[FileInfo]\nSamplingRate=250\n\n[Patient]\nFirst=Ann", S::kOk,
       [](const PersystLayRec& r) {
         EXPECT_EQ(Val(r.SamplingRate), 250);
         EXPECT_EQ(FieldString(r.First), "Ann");
       }},
      {"unknown keys and lines without = are ignored",
       kHead + "Colour=red\r\nno equals here\r\n[Patient]\r\nNickname=Bo\r\nFirst=Ann\r\njunk\r\n",
       S::kOk, [](const PersystLayRec& r) { EXPECT_EQ(FieldString(r.First), "Ann"); }},
      {"MI= sets the middle initial to 0", kHead + "[Patient]\r\nMI=J\r\nMI=\r\nSex=Male\r\n",
       S::kOk,
       [](const PersystLayRec& r) {
         EXPECT_EQ(Val(r.MI), 0);
         EXPECT_EQ(Val(r.Sex), 'M');
       }},
      {"an empty value leaves a text field as it was",
       kHead + "[Patient]\r\nFirst=Ann\r\nFirst=\r\n", S::kOk,
       [](const PersystLayRec& r) { EXPECT_EQ(FieldString(r.First), "Ann"); }},
      {"a shorter value leaves nothing of a longer one",
       kHead + "[Patient]\r\nFirst=Alexander\r\nFirst=Bo\r\n", S::kOk,
       [](const PersystLayRec& r) { EXPECT_EQ(FieldString(r.First), "Bo"); }},
      {"file type replaced whole", "[FileInfo]\r\nFileType=Contig\r\n", S::kOk,
       [](const PersystLayRec& r) { EXPECT_EQ(FieldString(r.FileType), "Contig"); }},
      {"numbers as the C conversions read them",
       "[FileInfo]\r\nSamplingRate= 300Hz\r\nCalibration=+2.5e-3uV\r\nWaveformCount=-2\r\n", S::kOk,
       [](const PersystLayRec& r) {
         EXPECT_EQ(Val(r.SamplingRate), 300);
         EXPECT_DOUBLE_EQ(Val(r.Calibration), 0.0025);
         EXPECT_EQ(Val(r.WaveformCount), -2);
       }},
      {"an empty [FileInfo] value is ignored", "[FileInfo]\r\nSamplingRate=\r\n", S::kOk,
       [](const PersystLayRec& r) { EXPECT_EQ(Val(r.SamplingRate), 0); }},
      {"a value holding CR does not match", kHead + "[Patient]\r\nFirst=A\rB\r\n", S::kOk,
       [](const PersystLayRec& r) { EXPECT_EQ(FieldString(r.First), ""); }},
      {"channel lines",
       kHead + "[ChannelMap]\r\nC3=1\r\nx=abc\r\n=5\r\na=b=5\r\nC4=007\r\nC5=-1\r\n", S::kOk,
       [](const PersystLayRec& r) {
         ASSERT_EQ(Val(r.NumChannels), 2u);
         EXPECT_EQ(Channel(r, 0), "C3");
         EXPECT_EQ(Channel(r, 1), "C4");
         EXPECT_EQ(Val(r.ChannelMap[1].ChannelNumber), 7);
       }},
      {"sample-time lines",
       kHead + "[SampleTimes]\r\n-5=1.0\r\n5=1e3\r\n6=.5\r\n7=5.\r\n8=12\r\n9=1.2.3\r\n10= 1\r\n",
       S::kOk,
       [](const PersystLayRec& r) {
         ASSERT_EQ(Val(r.NumSampleTimes), 2u);
         EXPECT_EQ(Val(r.SampleTimes[0].SampleNumber), 6);
         EXPECT_DOUBLE_EQ(Val(r.SampleTimes[0].Time), 0.5);
         EXPECT_EQ(Val(r.SampleTimes[1].SampleNumber), 8);
         EXPECT_DOUBLE_EQ(Val(r.SampleTimes[1].Time), 12);
       }},
      {"comment lines",
       kHead + "[Comments]\r\n1,2,3,text\r\n1,,0,100,empty field\r\n1.5,0,0,100,a,b\r\n"
               "2,1,7,8,\r\n",
       S::kOk,
       [](const PersystLayRec& r) {
         ASSERT_EQ(Val(r.NumComments), 2u);
         EXPECT_DOUBLE_EQ(Val(r.Comments[0].Onset), 1.5);
         EXPECT_EQ(FieldString(r.Comments[0].Text), "a,b");
         EXPECT_EQ(Val(r.Comments[1].Field3), 7);
         EXPECT_EQ(Val(r.Comments[1].Field4), 8);
         EXPECT_EQ(FieldString(r.Comments[1].Text), "");
       }},
      {"section names are exact", kHead + "[patient]\r\nFirst=Ann\r\n", S::kOk,
       [](const PersystLayRec& r) { EXPECT_EQ(FieldString(r.First), ""); }},
      {"NUL as a value", kHead + std::string("[Patient]\r\nMI=\0\r\n", 17), S::kOk,
       [](const PersystLayRec& r) { EXPECT_EQ(Val(r.MI), 0); }},
      {"a line before any section", "\r\n\nSamplingRate=5\r\n[FileInfo]\r\n", S::kLineBeforeSection,
       nullptr},
      {"a section name in other case is not one", "[fileinfo]\r\n", S::kLineBeforeSection, nullptr},
      {"SamplingRate=abc", "[FileInfo]\r\nSamplingRate=abc\r\n", S::kBadNumber, nullptr},
      {"Calibration=x", "[FileInfo]\r\nCalibration=x\r\n", S::kBadNumber, nullptr},
      // The standard conversion: hexadecimal numbers read, a range error fails.
      {"a hexadecimal calibration", "[FileInfo]\r\nCalibration=0x1p3\r\n", S::kOk,
       [](const PersystLayRec& r) { EXPECT_EQ(Val(r.Calibration), 8.0); }},
      {"a calibration that underflows", "[FileInfo]\r\nCalibration=4.9e-324\r\n", S::kBadNumber,
       nullptr},
      {"a comment onset that overflows", kHead + "[Comments]\r\n1e999,2,0,100,t\r\n", S::kBadNumber,
       nullptr},
      {"an integer beyond 32 bits", "[FileInfo]\r\nDataType=2147483648\r\n", S::kBadNumber,
       nullptr},
      {"a sample number beyond 32 bits", kHead + "[SampleTimes]\r\n99999999999=1.0\r\n",
       S::kBadNumber, nullptr},
      {"a comment onset that is not a number", kHead + "[Comments]\r\nx,2,0,100,t\r\n",
       S::kBadNumber, nullptr},
  };
}

// Each case is parsed whole. The failure text, shown only on a mismatch, gives the parser's
// reason.
TEST(PersystLayoutParser, LinesAreAcceptedByTheirSectionsRule) {
  for (const LineCase& c : LineCases()) {
    SCOPED_TRACE(c.name);
    ParsedPersystLayout layout;
    std::wstring failure;
    EXPECT_EQ(PersystLayoutParser::ParseText(c.text, layout, &failure), c.status)
        << Narrow(failure);
    // The record is checked only for cases that provide a check.
    if (c.check) c.check(layout.record);
  }
}

// Every time must equal the double that std::from_chars gives for the same text. The texts include
// long digit strings, very small values, leading zeros, 400 zeros in a fraction and 2000 generated
// values, so rounding that drifts by even one bit is caught.
TEST(PersystLayoutParser, TimesReadAsTheNearestDouble) {
  std::vector<std::string> texts = {"0.1",
                                    "0.3",
                                    ".5",
                                    "7",
                                    "1234.567",
                                    "3599.9996",
                                    "123456789.123",
                                    "9007199254740992",
                                    "9007199254740993",
                                    "0.0000000000000000000001",
                                    "0.00000000000000000000001",
                                    "00012.500",
                                    "18446744073709551616.25",
                                    "1." + std::string(400, '0') + "1"};
  // The generated values grow to about 2.87 million. With "%.3f", that takes about a dozen
  // characters, well within the buffer.
  for (int i = 0; i < 2000; ++i) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", i * 37.0013 + i * i * 0.7);
    texts.push_back(buffer);
  }
  std::string layout = "[SampleTimes]\n";
  for (std::size_t i = 0; i < texts.size(); ++i)
    layout += std::to_string(i) + "=" + texts[i] + "\n";
  ParsedPersystLayout parsed;
  ASSERT_EQ(PersystLayoutParser::ParseText(layout, parsed, nullptr),
            PersystLayoutParser::Status::kOk);
  ASSERT_EQ(Val(parsed.record.NumSampleTimes), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    double expected = 0;
    std::from_chars(texts[i].data(), texts[i].data() + texts[i].size(), expected);
    EXPECT_EQ(Val(parsed.record.SampleTimes[i].Time), expected) << texts[i];
  }
}

// Splits the same text at every cut1 and at every seventh cut2 from there, feeding three pieces
// that may be empty or end mid-line, then calls Finish. Each split must give the same record, so a
// partial line is carried into the next Feed.
TEST(PersystLayoutParser, LinesSplitAnywhereAcrossFeeds) {
  const std::string text =
      "[FileInfo]\r\nSamplingRate=500\r\n[ChannelMap]\r\nC3=1\r\nC4=2\r\n[SampleTimes]\r\n"
      "0=0.000\r\n500=1.000\r\n[Comments]\r\n1,0,0,100,x\r\n";
  for (std::size_t cut1 = 0; cut1 <= text.size(); ++cut1) {
    for (std::size_t cut2 = cut1; cut2 <= text.size(); cut2 += 7) {
      SCOPED_TRACE(std::to_string(cut1) + "/" + std::to_string(cut2));
      ParsedPersystLayout layout;
      PersystLayoutParser parser(layout);
      ASSERT_EQ(parser.Feed(std::string_view(text).substr(0, cut1)),
                PersystLayoutParser::Status::kOk);
      ASSERT_EQ(parser.Feed(std::string_view(text).substr(cut1, cut2 - cut1)),
                PersystLayoutParser::Status::kOk);
      ASSERT_EQ(parser.Feed(std::string_view(text).substr(cut2)), PersystLayoutParser::Status::kOk);
      ASSERT_EQ(parser.Finish(), PersystLayoutParser::Status::kOk);
      ASSERT_EQ(Val(layout.record.NumChannels), 2u);
      EXPECT_EQ(Channel(layout.record, 1), "C4");
      ASSERT_EQ(Val(layout.record.NumSampleTimes), 2u);
      EXPECT_EQ(Val(layout.record.SampleTimes[1].SampleNumber), 500);
      ASSERT_EQ(Val(layout.record.NumComments), 1u);
      EXPECT_EQ(Val(layout.record.SamplingRate), 500);
    }
  }
}

// Lines of 100,000 characters still give kOk. Fields are cut to their width, so File keeps 8000
// characters, ID 200 and comment text 1023. A channel name keeps all 100,000 characters. Lines
// with no "=" or only commas are ignored.
TEST(PersystLayoutParser, LinesOfAHundredThousandCharacters) {
  const std::string longText(100000, 'x');
  struct Case {
    const char* name;
    std::string line;
    std::function<void(const PersystLayRec&)> check;
  };
  const Case cases[] = {
      {"[FileInfo] file name cut to its field", "[FileInfo]\r\nFile=" + longText,
       [](const PersystLayRec& r) { EXPECT_EQ(FieldString(r.FileName), std::string(8000, 'x')); }},
      {"[FileInfo] line without =", "[FileInfo]\r\n" + longText, nullptr},
      {"[Patient] field cut to its width", "[Patient]\r\nID=" + longText,
       [](const PersystLayRec& r) { EXPECT_EQ(FieldString(r.ID), std::string(200, 'x')); }},
      {"[ChannelMap] name kept whole", "[ChannelMap]\r\n" + longText + "=4",
       [](const PersystLayRec& r) {
         ASSERT_EQ(Val(r.NumChannels), 1u);
         EXPECT_EQ(Val(r.ChannelMap[0].NameLength), 100000);
       }},
      {"[SampleTimes] long fraction", "[SampleTimes]\r\n12=0." + std::string(100000, '5'),
       [](const PersystLayRec& r) {
         ASSERT_EQ(Val(r.NumSampleTimes), 1u);
         EXPECT_NEAR(Val(r.SampleTimes[0].Time), 0.5555555, 1e-6);
       }},
      {"[Comments] text cut to its field", "[Comments]\r\n1,2,3,4," + longText,
       [](const PersystLayRec& r) {
         ASSERT_EQ(Val(r.NumComments), 1u);
         EXPECT_EQ(FieldString(r.Comments[0].Text), std::string(1023, 'x'));
       }},
      {"[Comments] commas only", "[Comments]\r\n" + std::string(100000, ','), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParsedPersystLayout layout;
    std::wstring failure;
    ASSERT_EQ(PersystLayoutParser::ParseText(c.line + "\r\n", layout, &failure),
              PersystLayoutParser::Status::kOk)
        << Narrow(failure);
    if (c.check) c.check(layout.record);
  }
}

class PersystLayFileReaderTest : public ::testing::Test {
 protected:
  // Overwrites or creates the file and returns its wide path for the reader.
  std::wstring Write(const std::string& name, const std::string& text) {
    WriteWholeFile(dir.file(name), text);
    return dir.wfile(name);
  }
  KorTest::TempDir dir;
};

TEST_F(PersystLayFileReaderTest, FailuresNameTheLineOrTheValue) {
  struct Case {
    std::string text;
    std::wstring error;  // after "PersystLayFileReader::GetDataRecord() - ", before the path
  };
  const Case cases[] = {
      {"\r\n\r\nSamplingRate=5\r\n", L"Failed to process file on line 3."},
      {"[FileInfo]\r\nSamplingRate=abc\r\n",
       L"Exception accessing file.  Microsoft Error Code: the value of SamplingRate on line 2 "
       L"does not convert to a number."},
      {"", L"Error, no records present in the file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.error));
    const std::wstring path = Write("bad.lay", c.text);
    PersystLayFileReader reader;
    ASSERT_EQ(reader.OpenFile(path), 0);
    // A non-null value that is never dereferenced, so the test can see that a failure sets the
    // pointer to nullptr.
    PersystLayRec* record = reinterpret_cast<PersystLayRec*>(this);
    EXPECT_EQ(reader.GetDataRecord(record), -1);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(reader.GetLastErrorMessage(),
              L"PersystLayFileReader::GetDataRecord() - " + c.error + L"  FilePath: " + path);
  }
}

// The file is rewritten under the open reader. Each GetDataRecord rereads it and starts from
// default values. After a failed parse, a text holding only Last leaves nothing from the first
// parse: First is empty, MI and SamplingRate are 0, FileType is back to "Interleaved", and there
// is no channel map.
TEST_F(PersystLayFileReaderTest, EveryParseStartsFromTheDefaults) {
  const std::wstring path =
      Write("re.lay",
            "[FileInfo]\r\nSamplingRate=500\r\nFileType=Contig\r\n[Patient]\r\n"
            "First=Ann\r\nMI=J\r\n[ChannelMap]\r\nC3=1\r\n");
  PersystLayFileReader reader;
  ASSERT_EQ(reader.OpenFile(path), 0);
  PersystLayRec* r = nullptr;
  ASSERT_EQ(reader.GetDataRecord(r), 0);
  EXPECT_EQ(FieldString(r->First), "Ann");
  EXPECT_EQ(Val(r->NumChannels), 1u);

  // The file changes under the open reader: a failed parse, then one with other fields.
  Write("re.lay", "[FileInfo]\r\nSamplingRate=x\r\n");
  EXPECT_EQ(reader.GetDataRecord(r), -1);
  Write("re.lay", "[Patient]\r\nLast=Lee\r\n");
  ASSERT_EQ(reader.GetDataRecord(r), 0) << Narrow(reader.GetLastErrorMessage());
  EXPECT_EQ(FieldString(r->Last), "Lee");
  EXPECT_EQ(FieldString(r->First), "");
  EXPECT_EQ(Val(r->MI), 0);
  EXPECT_EQ(Val(r->SamplingRate), 0);
  EXPECT_EQ(FieldString(r->FileType), "Interleaved");
  EXPECT_EQ(Val(r->NumChannels), 0u);
  EXPECT_EQ(Val(r->ChannelMap), nullptr);
}

// The budget of 9414 is reported before any file is open. An upper-case extension, an empty path
// and a missing file are refused. The reader's system-error message has a period before FilePath,
// which the writer's does not. An empty file opens with 0 records and a non-empty one with 1.
// ShutDown reports the same 9414 bytes as freed, and after it GetDataRecord is refused.
TEST_F(PersystLayFileReaderTest, OpenCountAndShutDown) {
  PersystLayFileReader reader;
  EXPECT_EQ(reader.GetMaxNumBytesToUse(), 9414u);
  const std::wstring upper = Write("a.LAY", "[FileInfo]\r\n");
  EXPECT_EQ(reader.OpenFile(upper), -1);
  EXPECT_EQ(reader.GetLastErrorMessage(), L"PersystLayFileReader::OpenFile() - Error, " + upper +
                                              L" does not have a valid Persyst file extension.");
  EXPECT_EQ(reader.OpenFile(L""), -1);
  const std::wstring missing = dir.wfile("missing.lay");
  EXPECT_EQ(reader.OpenFile(missing), -1);
  EXPECT_EQ(reader.GetLastErrorMessage(),
            L"PersystLayFileReader::OpenFile() - Exception opening file.  Microsoft Error Code: "
            L"No such file or directory.  FilePath: " +
                missing);

  const std::wstring empty = Write("empty.lay", "");
  ASSERT_EQ(reader.OpenFile(empty), 0);
  int count = -1;
  EXPECT_EQ(reader.GetNumRecordsInFile(count), 0);
  EXPECT_EQ(count, 0);

  PersystLayFileReader full;
  const std::wstring path = Write("full.lay", "[FileInfo]\r\n");
  ASSERT_EQ(full.OpenFile(path), 0);
  EXPECT_EQ(full.GetFilePath(), path);
  EXPECT_EQ(full.GetNumRecordsInFile(count), 0);
  EXPECT_EQ(count, 1);
  int freed = 0;
  EXPECT_EQ(full.ShutDown(freed), 0);
  EXPECT_EQ(freed, 9414);
  PersystLayRec* r = nullptr;
  EXPECT_EQ(full.GetDataRecord(r), -1);
  EXPECT_EQ(full.GetLastErrorMessage(),
            L"PersystLayFileReader::GetDataRecord() - Error, file reader object has been shut "
            L"down and therefore cannot access any records.  FilePath: " +
                path);
}

}  // namespace
