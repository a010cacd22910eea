// FileReader's first and last timestamps, header values and the library's round.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "FileReaderFixtures.h"
#include "readers/KorRound.h"
#include "support/TempDir.h"
#include "text/KorText.h"

using namespace FileReaderFixtures;
using Korvantis::FileReader;

namespace {

// Narrow UTF-8 form of the reader's wide error messages for gtest failure output.
std::string Utf8(const std::wstring& w) { return Korvantis::Text::WideToUtf8(w); }

// Appends extraBytes filler bytes, giving a file that ends in a partial record.
std::string Concat(std::string a, std::size_t extraBytes) {
  a.resize(a.size() + extraBytes, '\xEE');
  return a;
}

}  // namespace

TEST(FileReaderTimestamps, FirstAndLastByType) {
  struct Row {
    const char* name;
    std::string header;
    std::string records;
    uint64_t first;
    uint64_t last;
  };
  // Besides the spike rows: events give their own first and last stamps, DPE gives the first value
  // of the first pair and the second value of the last pair, and ten timestamp records give 0 and
  // 9.
  const Row rows[] = {
      // Spikes: first sample 218 us before, last 718 us after the timestamp.
      {"a.qse", kSpikeHeader, SpikeRecords({1000, 2000, 3000}), 782, 3718},
      // 2.5 records: the half record at the end is not the last record.
      {"half.qse", kSpikeHeader, Concat(SpikeRecords({1000, 2000}), 56), 782, 2718},
      // A spike within the lead of time 0 saturates at 0 rather than wrapping.
      {"early.qse", kSpikeHeader, SpikeRecords({100, 2000}), 0, 2718},
      // Alignment point 1: no lead; 30 periods of trail.
      {"a1.qse", "-AlignmentPt 1\r\n-SamplingFrequency 32000\r\n", SpikeRecords({1000, 2000}), 1000,
       2937},
      // CSC: the last valid sample, rounded half away from zero (511 * 31.25 = 15968.75).
      {"c.qcs", "", CscRecords({0, 16000, 32000}), 0, 32000 + 15969},
      {"chalf.qcs", "", Concat(CscRecords({0, 16000}), 522), 0, 16000 + 15969},
      {"c10.qcs", "", CscRecords({0, 16000}, 32000, 10), 0, 16000 + 281},  // 9 * 31.25 = 281.25
      {"e.qev", "", EventRecords({5, 7, 9}), 5, 9},
      {"ehalf.qev", "", Concat(EventRecords({5, 7, 9}), 100), 5, 9},
      {"d.qde", "", DpeRecords({{100, 150}, {200, 260}}), 100, 260},
      {"t.qts", "", TimestampRecords(10), 0, 9},
  };
  KorTest::TempDir dir;
  // Each row writes its own file and opens a new reader, so nothing is carried over between types.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteRecordFile(dir.file(row.name), row.header, row.records);
    FileReader reader;
    ASSERT_EQ(reader.OpenKorFile(dir.wfile(row.name)), 0);
    // Seeded with 1, not 0, so a getter that leaves its output unwritten fails the rows that
    // expect 0.
    uint64_t first = 1, last = 1;
    ASSERT_EQ(reader.GetFirstTS(first), 0) << Utf8(reader.GetLastErrorMessage());
    EXPECT_EQ(first, row.first);
    ASSERT_EQ(reader.GetLastTS(last), 0) << Utf8(reader.GetLastErrorMessage());
    EXPECT_EQ(last, row.last);
    // Cached: the same values again, whatever was called in between.
    first = last = 0;
    EXPECT_EQ(reader.GetFirstTS(first), 0);
    EXPECT_EQ(reader.GetLastTS(last), 0);
    EXPECT_EQ(first, row.first);
    EXPECT_EQ(last, row.last);
  }
}

TEST(FileReaderTimestamps, Failures) {
  KorTest::TempDir dir;
  struct Row {
    const char* name;
    std::string header;
    std::string records;
    const wchar_t* firstError;  // nullptr: GetFirstTS succeeds
    const wchar_t* lastError;
  };
  // A null firstError means GetFirstTS must succeed. A null lastError skips GetLastTS entirely, as
  // for the fx row. An unparsable frequency is reported as -1.
  const Row rows[] = {
      {"none.qse",
       kSpikeHeader,
       {},
       L"FileReader::GetFirstTS() - Error, File does not contain any records and therefore cannot "
       L"return the first timestamp.  FilePath: ",
       L"FileReader::GetLastTS() - Error, File does not contain any records and therefore cannot "
       L"return the last timestamp.  FilePath: "},
      {"a40.qse", "-AlignmentPt 40\r\n", SpikeRecords({1000}),
       L"FileReader::GetFirstTS() - Error, -AlignmentPt found in header contained an invalid value "
       L"(40).  FilePath: ",
       L"FileReader::GetLastTS() - Error, -AlignmentPt found in header contained an invalid value "
       L"(40).  FilePath: "},
      {"f0.qse", "-SamplingFrequency 0\r\n", SpikeRecords({1000}),
       L"FileReader::GetFirstTS() - Error, -SamplingFrequency found in header contained an invalid "
       L"value (0).  FilePath: ",
       L"FileReader::GetLastTS() - Error, -SamplingFrequency found in header contained an invalid "
       L"value (0).  FilePath: "},
      {"fx.qse", "-SamplingFrequency abc\r\n", SpikeRecords({1000}),
       L"FileReader::GetFirstTS() - Error, -SamplingFrequency found in header contained an invalid "
       L"value (-1).  FilePath: ",
       nullptr},
      // A CSC record with frequency 0 has no known last sample: a line of its own.
      {"cf0.qcs", "", CscRecords({0, 16000}, 0), nullptr,
       L"FileReader::GetLastTS() - Error, the last record's sampling frequency is 0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteRecordFile(dir.file(row.name), row.header, row.records);
    FileReader reader;
    ASSERT_EQ(reader.OpenKorFile(dir.wfile(row.name)), 0);
    uint64_t ts = 0;
    if (row.firstError != nullptr) {
      EXPECT_EQ(reader.GetFirstTS(ts), -1);
      // First-timestamp failures must match in full, ending with the file's path. Last-timestamp
      // ones are checked only by prefix.
      EXPECT_EQ(reader.GetLastErrorMessage(), row.firstError + dir.wfile(row.name));
    } else {
      EXPECT_EQ(reader.GetFirstTS(ts), 0);
    }
    if (row.lastError != nullptr) {
      EXPECT_EQ(reader.GetLastTS(ts), -1);
      EXPECT_EQ(reader.GetLastErrorMessage().rfind(row.lastError, 0), 0u)
          << Utf8(reader.GetLastErrorMessage());
    }
  }
}

TEST(FileReaderTimestamps, StreamFailureIsALineNotAnException) {
  KorTest::TempDir dir;
  auto path = dir.file("cut.qse");
  WriteRecordFile(path, kSpikeHeader, SpikeRecords({1000, 2000, 3000}));
  FileReader reader;
  ASSERT_EQ(reader.OpenKorFile(dir.wfile("cut.qse")), 0);
  // Reading the type first makes the reader take the file as holding three records. The truncation
  // that follows leaves the last one unreadable.
  ASSERT_EQ(reader.GetDataType(), KorDataTypes::SingleElectrode);  // examined: 3 records
  std::filesystem::resize_file(path, 16384 + 112);
  uint64_t ts = 0;
  // The short read comes back as -1 and an error line, not as an exception.
  EXPECT_EQ(reader.GetLastTS(ts), -1);
  EXPECT_EQ(
      reader.GetLastErrorMessage().rfind(
          L"FileReader::GetLastTS() - Error reading from file, could not read the last record.", 0),
      0u);
  // Shorter still, so even the first record cannot be read, and GetFirstTS fails the same way.
  std::filesystem::resize_file(path, 16000);
  EXPECT_EQ(reader.GetFirstTS(ts), -1);
  EXPECT_EQ(
      reader.GetLastErrorMessage().rfind(
          L"FileReader::GetFirstTS() - Error reading from file, could not read the first record.",
          0),
      0u);
}

TEST(FileReaderTimestamps, ZeroFrequencyNeverDivides) {
  // Sector bounds of a spike file with an unusable frequency take no corrections; the
  // searches, which need them, fail with the key's line.
  KorTest::TempDir dir;
  WriteRecordFile(dir.file("f0.qse"), "-SamplingFrequency 0\r\n", SpikeRecords({1000, 2000, 3000}));
  FileReader reader;
  ASSERT_EQ(reader.OpenKorFile(dir.wfile("f0.qse")), 0);
  double f = 5;
  // A frequency of 0 is refused by the getter itself.
  EXPECT_EQ(reader.GetSamplingFrequency(f), -1);
  int count = 0;
  // Counting records does not need the frequency and still succeeds.
  ASSERT_EQ(reader.GetNumRecordsInFile(count), 0);
  int index = 0, bytes = 0;
  // The after-search needs the frequency, fails, and leaves index at -1. Its message names
  // GetRecordAfterTS and ends with the path.
  EXPECT_EQ(reader.GetRecIndexAfterTS(1500, index, bytes), -1);
  EXPECT_EQ(reader.GetLastErrorMessage(),
            L"FileReader::GetRecordAfterTS() - Error, -SamplingFrequency found in header contained "
            L"an invalid value (0).  FilePath: " +
                dir.wfile("f0.qse"));
  EXPECT_EQ(index, -1);

  // CSC records with frequency 0: an end of 0 us after the timestamp.
  WriteRecordFile(dir.file("cf0.qcs"), "", CscRecords({0, 16000, 32000}, 0));
  FileReader csc;
  ASSERT_EQ(csc.OpenKorFile(dir.wfile("cf0.qcs")), 0);
  // With frequency 0, each CSC record spans only its own timestamp. So 16000 matches record 1
  // exactly, 16001 matches nothing, and strictly after 16000 is record 2.
  EXPECT_EQ(csc.GetRecIndexWithTS(16000, index, bytes), 0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(csc.GetRecIndexWithTS(16001, index, bytes), -1);
  EXPECT_EQ(csc.GetRecIndexAfterTS(16000, index, bytes), 0);
  EXPECT_EQ(index, 2);
}

TEST(FileReaderHeader, AlignmentPointAndSamplingFrequency) {
  struct Row {
    std::string header;
    int alignmentRc;
    int alignment;
    int frequencyRc;
    double frequency;
  };
  // Across these rows, alignment points 0..31 are accepted, and 32 and -1 are refused. Frequencies
  // 30000.5 and 25000 pass, while 0 and -5 fail. Refused values are still handed out. Absent keys
  // give 8 and 32000. A leading number is taken, so "12abc" gives 12 and "2.5e4Hz" gives 25000.
  // Text with no number gives -1 and a failure.
  const Row rows[] = {
      {"", 0, 8, 0, 32000.0},
      {"-AlignmentPt 0\r\n-SamplingFrequency 30000.5\r\n", 0, 0, 0, 30000.5},
      {"-AlignmentPt 31\r\n", 0, 31, 0, 32000.0},
      {"-AlignmentPt 32\r\n-SamplingFrequency -5\r\n", -1, 32, -1, -5.0},
      {"-AlignmentPt -1\r\n-SamplingFrequency 0\r\n", -1, -1, -1, 0.0},
      {"-AlignmentPt 12abc\r\n-SamplingFrequency 2.5e4Hz\r\n", 0, 12, 0, 25000.0},
      // Two occurrences, or two values: no value; the defaults hold.
      {"-AlignmentPt 4\r\n-AlignmentPt 5\r\n-SamplingFrequency 1 2\r\n", 0, 8, 0, 32000.0},
      {"-AlignmentPt x\r\n-SamplingFrequency y\r\n", -1, -1, -1, -1.0},
  };
  KorTest::TempDir dir;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.header);
    WriteRecordFile(dir.file("h.qse"), row.header, SpikeRecords({1000}));
    FileReader reader;
    ASSERT_EQ(reader.OpenKorFile(dir.wfile("h.qse")), 0);
    for (int twice = 0; twice < 2; ++twice) {  // the second call answers from the cache
      int a = 99;
      double f = 99;
      EXPECT_EQ(reader.GetAlignmentPoint(a), row.alignmentRc);
      EXPECT_EQ(a, row.alignment);
      EXPECT_EQ(reader.GetSamplingFrequency(f), row.frequencyRc);
      EXPECT_EQ(f, row.frequency);
    }
  }
}

TEST(FileReaderHeader, GetHeaderMetaData) {
  KorTest::TempDir dir;
  WriteRecordFile(dir.file("m.qse"),
                  "-SamplingFrequency 32000\r\n-AcqEntName \"Spike Group 1\"\r\n",
                  SpikeRecords({1}));
  FileReader reader;
  ASSERT_EQ(reader.OpenKorFile(dir.wfile("m.qse")), 0);
  std::vector<std::vector<std::wstring>> values;
  // The key lookup ignores case: -samplingfrequency finds -SamplingFrequency.
  ASSERT_EQ(reader.GetHeaderMetaData(L"-samplingfrequency", values), 0);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0], std::vector<std::wstring>{L"32000"});
  // The quoted value comes back as one value without its quotes. values is replaced, not appended
  // to, since values[0] now holds the second key's value.
  ASSERT_EQ(reader.GetHeaderMetaData(L"-AcqEntName", values), 0);
  EXPECT_EQ(values[0], std::vector<std::wstring>{L"Spike Group 1"});

  // Keys must start with '-', and the empty key is refused the same way. Any other key absent from
  // the header, even one holding a parenthesis, gives the not-found line.
  const std::pair<const wchar_t*, std::wstring> failures[] = {
      {L"SamplingFrequency",
       L"FileReader::GetHeaderMetaData() - Error getting header meta data, metaString is invalid, "
       L"the first character of the string must be a '-'. metaString: SamplingFrequency"},
      {L"",
       L"FileReader::GetHeaderMetaData() - Error getting header meta data, metaString is invalid, "
       L"the first character of the string must be a '-'. metaString: "},
      {L"-Nowhere",
       L"FileReader::GetHeaderMetaData() - Error, metaString (-Nowhere) not found in header."},
      {L"-a(b", L"FileReader::GetHeaderMetaData() - Error, metaString (-a(b) not found in header."},
  };
  for (const auto& [key, text] : failures) {
    SCOPED_TRACE(Utf8(key));
    EXPECT_EQ(reader.GetHeaderMetaData(key, values), -1);
    EXPECT_EQ(reader.GetLastErrorMessage(), text);
    // A failed lookup leaves values empty rather than holding the last result.
    EXPECT_TRUE(values.empty());
  }
  EXPECT_NE(std::wstring(reader.GetHeaderText()).find(L"-AcqEntName"), std::wstring::npos);
  EXPECT_TRUE(reader.HasHeader());
  EXPECT_EQ(reader.GetDataType(), KorDataTypes::SingleElectrode);
}

// Korvantis::round rounds halves away from zero, as 15968.75 to 15969 for the CSC last sample. It
// also takes 0.49999999999999994, the largest double below 0.5, to 1.0.
TEST(KorvantisRound, HalfAwayFromZero) {
  const std::pair<double, double> cases[] = {
      {2.5, 3.0},
      {-2.5, -3.0},
      {0.49999999999999994, 1.0},
      {-0.49999999999999994, -1.0},
      {0.0, 0.0},
      {1.4, 1.0},
      {-1.4, -1.0},
      {15968.75, 15969.0},
  };
  for (const auto& [x, want] : cases) {
    SCOPED_TRACE(x);
    EXPECT_EQ(Korvantis::round(x), want);
  }
  // The library's round does not take the place of the C library's.
  volatile double x = 0.49999999999999994;
  EXPECT_EQ(std::round(x), 0.0);
  EXPECT_EQ(::round(x), 0.0);
}
