// Every record type written through KorFileIO with the library's own writers and read back
// through KorFileIO with its own readers, byte for byte; raw-data records field by field
// (their sample pointers differ by nature) and against independently built on-disk bytes.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "api/KorFileIO.h"
#include "records/KorDataTypes.h"
#include "support/RecordFixtures.h"
#include "support/TempDir.h"
#include "text/KorText.h"

using namespace Korvantis;
using namespace KorDataTypes;

namespace {

// Converts wide error texts to UTF-8 for gtest's failure output.
std::string Narrow(const std::wstring& text) { return Text::WideToUtf8(text); }

// Reads the whole file in binary mode so its bytes compare exactly with the expected records.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `bytes` (whole records) through the typed overload for T.
template <class T>
KorRetVal WriteAs(KorFileIO& io, int id, std::string& bytes) {
  // The cast selects the typed overload for T, and the void instance selects the untyped one. The
  // length passed is in bytes, not records.
  return io.WriteDataToFile(id, reinterpret_cast<T*>(bytes.data()), static_cast<int>(bytes.size()));
}

// recordSize is the on-disk size of one record. It checks the fixtures and slices the data read
// back.
struct TypeCase {
  const char* extension;
  KorDataType type;
  int recordSize;
  KorRetVal (*write)(KorFileIO&, int, std::string&);
};

// Each entry pairs an extension with its data type and the overload that writes it.
// DataProcessingErrors goes through WriteAs<void>, that is, the void* overload.
const TypeCase kTypes[] = {
    {".qse", SingleElectrode, 112, WriteAs<SERec>},
    {".qst", Stereotrode, 176, WriteAs<STRec>},
    {".qtt", Tetrode, 304, WriteAs<TTRec>},
    {".qcs", CSC, 1044, WriteAs<CRRec>},
    {".qev", Event, 184, WriteAs<EventRec>},
    {".qvt", Video, 1828, WriteAs<VideoRec>},
    {".qts", Timestamp, 8, WriteAs<uint64_t>},
    {".qde", DataProcessingErrors, 149, WriteAs<void>},
};

TEST(KorFileIORoundTrip, EveryFixedSizeRecordTypeComesBackByteForByte) {
  KorTest::TempDir dir;
  const int count = 1203;  // two sectors, the second one short
  for (const TypeCase& c : kTypes) {
    SCOPED_TRACE(c.extension);
    std::string records;
    for (int i = 0; i < count; ++i) {
      // Timestamps are 1000 + 500*i, one fixture record per step.
      records += KorTest::RecordForExtension(c.extension, 1000 + 500 * static_cast<uint64_t>(i));
    }
    // Guards the fixture itself: for .qse this is 1203 * 112 bytes.
    ASSERT_EQ(records.size(), static_cast<size_t>(count) * c.recordSize);
    const std::wstring path = dir.wfile(std::string("rt") + c.extension);

    KorFileIO io;
    int out = -1;
    ASSERT_EQ(io.OpenKorOutputFile(path.c_str(), c.type, out, 0), 0)
        << Narrow(io.GetLastErrorMessage());
    // The header holds a non-ASCII value and a "-TimeClosed 0" line; both are checked after
    // reading back.
    ASSERT_EQ(io.SetHeader(out,
                           L"######## Korvantis Data File Header\r\n-SamplingFrequency 32000\r\n"
                           L"-AcqEntName \u00c9lectrode\r\n-TimeClosed 0\r\n"),
              0);
    // The comment is later expected as its own header line, prefixed with '#'.
    ASSERT_EQ(io.AddCommentToHeader(out, L"round trip"), 0);
    // In two calls, the second of them through the untyped overload.
    std::string first = records.substr(0, 1000 * static_cast<size_t>(c.recordSize));
    // The first 1000 records go through the typed overload and the remaining 203 through void*.
    std::string rest = records.substr(first.size());
    ASSERT_EQ(c.write(io, out, first), 0) << Narrow(io.GetLastErrorMessage());
    ASSERT_EQ(
        io.WriteDataToFile(out, static_cast<void*>(rest.data()), static_cast<int>(rest.size())), 0);
    ASSERT_EQ(io.CloseKorOutputFile(out), 0) << Narrow(io.GetLastErrorMessage());

    // Everything from byte 16384 on must equal the records, so the data starts at that offset in
    // the file.
    EXPECT_EQ(ReadFile(path).substr(16384), records);

    int in = -1;
    ASSERT_EQ(io.OpenKorInputFile(path.c_str(), in), 0) << Narrow(io.GetLastErrorMessage());
    int n = 0;
    ASSERT_EQ(io.GetNumRecordsInFile(in, n), 0) << Narrow(io.GetLastErrorMessage());
    ASSERT_EQ(n, count);
    std::string back;
    // Reads in runs: each call returns how many records follow contiguously from i, and the loop
    // advances by that many. The ASSERT_GT stops the loop from spinning if a run were empty.
    for (int i = 0; i < count;) {
      void* data = nullptr;
      int following = 0;
      ASSERT_EQ(io.GetDataFromIndex(in, i, data, following), 0) << Narrow(io.GetLastErrorMessage());
      ASSERT_GT(following, 0);
      back.append(static_cast<const char*>(data), static_cast<size_t>(following) * c.recordSize);
      i += following;
    }
    // EXPECT_TRUE keeps gtest from printing two large binary strings on a mismatch.
    EXPECT_TRUE(back == records);

    std::vector<std::vector<std::wstring>> values;
    ASSERT_EQ(io.GetHeaderMetaData(in, L"-AcqEntName", values), 0);
    // The non-ASCII value comes back unchanged through the header's encoding and decoding.
    EXPECT_EQ(values, (std::vector<std::vector<std::wstring>>{{L"\u00c9lectrode"}}));
    wchar_t* header = nullptr;
    ASSERT_EQ(io.GetHeader(in, header), 0);
    EXPECT_NE(std::wstring(header).find(L"\r\n#round trip\r\n"), std::wstring::npos);
    // The header read back no longer holds the "-TimeClosed 0" line as it was written.
    EXPECT_EQ(std::wstring(header).find(L"-TimeClosed 0\r\n"), std::wstring::npos);
    EXPECT_EQ(io.CloseKorInputFile(in), 0);
  }
}

// Opening an existing path for output continues that file. The second batch lands after the first
// two records instead of replacing them.
TEST(KorFileIORoundTrip, ContinuedFileKeepsItsRecordsAndAppends) {
  KorTest::TempDir dir;
  const std::wstring path = dir.wfile("c.qse");
  std::string a = KorTest::SERecord(1000, 1) + KorTest::SERecord(2000, 2);
  std::string b = KorTest::SERecord(3000, 3);
  KorFileIO io;
  for (std::string* batch : {&a, &b}) {
    int out = -1;
    ASSERT_EQ(io.OpenKorOutputFile(path.c_str(), SingleElectrode, out, 0), 0)
        << Narrow(io.GetLastErrorMessage());
    ASSERT_EQ(WriteAs<SERec>(io, out, *batch), 0);
    ASSERT_EQ(io.CloseKorOutputFile(out), 0);
  }
  EXPECT_EQ(ReadFile(path).substr(16384), a + b);
  int in = -1, n = 0;
  ASSERT_EQ(io.OpenKorInputFile(path.c_str(), in), 0);
  ASSERT_EQ(io.GetNumRecordsInFile(in, n), 0);
  EXPECT_EQ(n, 3);
}

// Distinct values per record and channel, with alternating sign. For example, i = 1 and c = 1
// gives -(8 * 65537) = -524296, which has non-zero bits in both 16-bit halves.
std::vector<int32_t> SamplesOf(int i, int channels) {
  std::vector<int32_t> s(static_cast<size_t>(channels));
  for (int c = 0; c < channels; ++c) s[c] = (c % 2 ? -1 : 1) * (7 * i + c) * 65537;
  return s;
}

TEST(KorFileIORoundTrip, RawDataRecordsComeBackWithTheirSamples) {
  KorTest::TempDir dir;
  const std::wstring path = dir.wfile("raw.qrd");
  const int channels = 3, count = 2100;
  std::vector<std::vector<int32_t>> samples;
  // The records only point at their samples, so samples must stay alive through every write below.
  std::vector<QRDRec> records(count);
  std::string expectedDisk;
  // All sample vectors are pushed before any pointer is taken in the next loop, so growth of
  // samples cannot move data that records already point at.
  for (int i = 0; i < count; ++i) samples.push_back(SamplesOf(i, channels));
  for (int i = 0; i < count; ++i) {
    QRDRec& r = records[i];
    // PacketSize is the channel count plus 10, as the refusal below shows: 13 for these 3
    // channels, and 15 for the 5 samples of other.
    r.PacketSize = channels + 10;
    // Timestamps start above 2^32 in steps of 40, so the upper 32 bits must survive the round
    // trip.
    r.TimeStamp = 0x200000000ull + 40 * static_cast<uint64_t>(i);
    r.Status = 0x80000000u | static_cast<uint32_t>(i);
    r.ParallelInput = static_cast<uint32_t>(i % 256);
    for (int k = 0; k < kRawExtraWordCount; ++k) r.ExtraWords[k] = static_cast<uint32_t>(i * k);
    r.Samples = samples[i].data();
    // The fixture lays the same fields out independently, giving the on-disk bytes the file must
    // match.
    KorTest::RawRecordSpec fields{.timestamp = r.TimeStamp, .samples = samples[i]};
    fields.status = r.Status;
    fields.parallelInput = r.ParallelInput;
    for (int k = 0; k < 10; ++k) fields.extra[k] = r.ExtraWords[k];
    expectedDisk += KorTest::RawRecord(fields);
  }

  KorFileIO io;
  int out = -1;
  ASSERT_EQ(io.OpenKorOutputFile(path.c_str(), Raw, out, 0), 0) << Narrow(io.GetLastErrorMessage());
  for (int first = 0; first < count; first += 700) {
    // Three calls of 700 records each. The length passed is 700 * 80, with 80 per QRDRec as this
    // overload takes it.
    ASSERT_EQ(io.WriteDataToFile(out, records.data() + first, 700 * 80), 0)
        << Narrow(io.GetLastErrorMessage());
  }
  std::vector<int32_t> wrong(5, 0);
  QRDRec other;
  other.PacketSize = 15;
  other.Samples = wrong.data();
  // Once the file holds 3-channel records, a record with 5 samples is refused with the writer's
  // message.
  EXPECT_EQ(io.WriteDataToFile(out, &other, 80), -1);
  EXPECT_EQ(io.GetLastErrorMessage(),
            L"FileWriter::WriteData() - Error writing data to file, data to write should have 3 AD "
            L"channels, but instead had 5");
  ASSERT_EQ(io.CloseKorOutputFile(out), 0);
  // The records on disk must equal the independently built bytes.
  EXPECT_TRUE(ReadFile(path).substr(16384) == expectedDisk);

  int in = -1;
  ASSERT_EQ(io.OpenKorInputFile(path.c_str(), in), 0);
  int n = 0, subChannels = 0;
  ASSERT_EQ(io.GetNumRecordsInFile(in, n), 0) << Narrow(io.GetLastErrorMessage());
  ASSERT_EQ(n, count);
  ASSERT_EQ(io.GetSubChannelCount(in, subChannels), 0);
  EXPECT_EQ(subChannels, channels);
  for (int i = 0; i < count; ++i) {
    void* data = nullptr;
    int following = 0;
    ASSERT_EQ(io.GetDataFromIndex(in, i, data, following), 0) << Narrow(io.GetLastErrorMessage());
    // Compared field by field because Samples points into the reader's memory, not the test's.
    const QRDRec& r = *static_cast<const QRDRec*>(data);
    const QRDRec& w = records[i];
    ASSERT_EQ(r.TimeStamp, w.TimeStamp) << i;
    // PacketId reads back as 1 on every record, although the test never set it.
    ASSERT_EQ(r.PacketId, 1u);
    ASSERT_EQ(r.PacketSize, w.PacketSize);
    ASSERT_EQ(r.Status, w.Status);
    ASSERT_EQ(r.ParallelInput, w.ParallelInput);
    ASSERT_EQ(std::memcmp(r.ExtraWords, w.ExtraWords, sizeof w.ExtraWords), 0);
    // Copies exactly `channels` samples from the reader's pointer.
    ASSERT_EQ(std::vector<int32_t>(r.Samples, r.Samples + channels), samples[i]) << i;
  }
  uint64_t firstTS = 0, lastTS = 0;
  ASSERT_EQ(io.GetFirstTS(in, firstTS), 0);
  ASSERT_EQ(io.GetLastTS(in, lastTS), 0);
  EXPECT_EQ(firstTS, records.front().TimeStamp);
  EXPECT_EQ(lastTS, records.back().TimeStamp);
  int index = -1;
  // Raw records are searched by their exact timestamps. After record 999's time gives 1000, before
  // record 2000's gives 1999, and a time one past record 1500's has no exact match.
  ASSERT_EQ(io.GetRecordIndexAfterTS(in, records[999].TimeStamp, index), 0);
  EXPECT_EQ(index, 1000);
  ASSERT_EQ(io.GetRecordIndexBeforeTS(in, records[2000].TimeStamp, index), 0);
  EXPECT_EQ(index, 1999);
  ASSERT_EQ(io.GetRecordIndexFromTS(in, records[1500].TimeStamp, index), 0);
  EXPECT_EQ(index, 1500);
  EXPECT_EQ(io.GetRecordIndexFromTS(in, records[1500].TimeStamp + 1, index), -1);
  std::vector<std::vector<std::wstring>> values;
  // The writer recorded the channel count in the header.
  ASSERT_EQ(io.GetHeaderMetaData(in, L"-NumADChannels", values), 0);
  EXPECT_EQ(values, (std::vector<std::vector<std::wstring>>{{L"3"}}));

  // Continued: the channel count comes from the header, the records follow in step.
  ASSERT_EQ(io.CloseKorInputFile(in), 0);
  // Reopened for output, the writer takes the channel count 3 from the existing header. The
  // 5-channel record is therefore still refused, while a 3-channel one is appended.
  ASSERT_EQ(io.OpenKorOutputFile(path.c_str(), Raw, out, 0), 0);
  EXPECT_EQ(io.WriteDataToFile(out, &other, 80), -1);
  ASSERT_EQ(io.WriteDataToFile(out, records.data(), 80), 0);
  ASSERT_EQ(io.CloseKorOutputFile(out), 0);
  ASSERT_EQ(io.OpenKorInputFile(path.c_str(), in), 0);
  ASSERT_EQ(io.GetNumRecordsInFile(in, n), 0) << Narrow(io.GetLastErrorMessage());
  EXPECT_EQ(n, count + 1);
}

TEST(KorFileIORoundTrip, RefusalsAtOpenLeaveNoFile) {
  KorTest::TempDir dir;
  KorFileIO io;
  int out = -1;
  // A ".qcc" path given to the record writer (here: asked for as a single-electrode file).
  EXPECT_NE(io.OpenKorOutputFile(dir.wfile("x.qcc").c_str(), SingleElectrode, out, 0), 0);
  // The refusal sets out to -1, creates no file and leaves a message.
  EXPECT_EQ(out, -1);
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.qcc")));
  EXPECT_FALSE(io.GetLastErrorMessage().empty());
}

}  // namespace
