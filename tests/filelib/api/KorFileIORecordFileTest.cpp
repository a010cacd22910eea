// The interface over real record files and the library's own record-file reader: data,
// searches and headers as a caller sees them, and the budget with real sector caches. Files
// are built byte by byte in a temporary directory (support/RecordFixtures.h).

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FakeFileObjects.h"
#include "KorFileIOTestPeer.h"
#include "api/FileObjectAdapters.h"
#include "api/FileRoutes.h"
#include "api/KorFileIO.h"
#include "readers/FileReader.h"
#include "support/RecordFixtures.h"
#include "support/TempDir.h"
#include "text/KorText.h"

using namespace Korvantis;
using namespace KorDataTypes;

namespace {

// Converts the interface's wide error texts to UTF-8 so gtest can print them after a failed
// assertion.
std::string Narrow(const std::wstring& text) { return Text::WideToUtf8(text); }

/// Three spike records at 1000, 2000 and 3000 us, alignment point 8 and 32000 Hz (lead 218 us,
/// trail 718 us), and a key that occurs twice.
std::filesystem::path ThreeSpikes(const KorTest::TempDir& dir, const std::string& name) {
  // The key -ADBitVolts is given twice so that GetHeaderMetaData must later return both value
  // lists, in file order.
  KorTest::HeaderBuilder header;
  header.Key("-SamplingFrequency", "32000")
      .Key("-NumADChannels", "1")
      .Key("-ADBitVolts", "0.1 0.2")
      .Key("-ADBitVolts", "0.3 0.4");
  // With the 218 us lead and 718 us trail, record 0 spans 782..1718, record 1 spans 1782..2718 and
  // record 2 spans 2782..3718. The searches and the first and last timestamps below are checked
  // against these edges.
  return KorTest::RecordFileBuilder(header)
      .Add(KorTest::SERecord(1000, 1))
      .Add(KorTest::SERecord(2000, 2))
      .Add(KorTest::SERecord(3000, 3))
      .Write(dir.file(name));
}

/// A file of `count` spike records, one every 1000 us from 1000.
std::filesystem::path Spikes(const KorTest::TempDir& dir, const std::string& name, int count) {
  // No header keys are added here, so this file has no -NumADChannels and its channel count is
  // undefined.
  KorTest::RecordFileBuilder file;
  // Record i has timestamp 1000 + 1000*i and cell number i, so the budget test can rebuild any
  // record it reads from its index alone. The 1000ull keeps the product in 64 bits.
  for (int i = 0; i < count; ++i) file.Add(KorTest::SERecord(1000 + 1000ull * i, i));
  return file.Write(dir.file(name));
}

}  // namespace

// Drives every read-side call of KorFileIO against one real three-record file, opened with the
// default routes so the library's FileReader does the work.
TEST(KorFileIORecordFile, ReadsThroughTheRecordReader) {
  KorTest::TempDir dir;
  const std::wstring path = ThreeSpikes(dir, "a.qse").wstring();
  KorFileIO io;
  int id = -1;
  ASSERT_EQ(io.OpenKorInputFile(path.c_str(), id), 0) << Narrow(io.GetLastErrorMessage());
  // The first open in a fresh KorFileIO gets identifier 0, and the open already counts reader
  // memory in GetNumBytesInUse.
  EXPECT_EQ(id, 0);
  EXPECT_GT(io.GetNumBytesInUse(), 0u);

  KorDataType type = Invalid;
  EXPECT_EQ(io.GetFiletype(id, type), 0);
  EXPECT_EQ(type, SingleElectrode);
  int count = 0;
  EXPECT_EQ(io.GetNumRecordsInFile(id, count), 0);
  EXPECT_EQ(count, 3);

  void* data = nullptr;
  int numRecords = 0;
  // Reading from index 1 returns a pointer into the reader's buffer and the number of records
  // available from there to the end: here 2 (records 1 and 2) of the 3.
  ASSERT_EQ(io.GetDataFromIndex(id, 1, data, numRecords), 0);
  EXPECT_EQ(numRecords, 2);
  const std::string expected = KorTest::SERecord(2000, 2);
  EXPECT_EQ(std::memcmp(data, expected.data(), expected.size()), 0);
  // The buffer holds records in their on-disk layout, so it compares bytewise with the fixture and
  // can also be read as an SERec.
  EXPECT_EQ(static_cast<SERec*>(data)->CellNumber, 2u);

  void* one = nullptr;
  // The three-argument form hands back only the pointer to one record.
  EXPECT_EQ(io.GetDataFromIndex(id, 2, one), 0);
  EXPECT_EQ(static_cast<SERec*>(one)->TimeStamp, 3000u);
  // Index 3 is one past the last record. The failure carries the FileReader's own message, not a
  // KorFileIO one.
  EXPECT_EQ(io.GetDataFromIndex(id, 3, one), -1);  // past the end: the reader's text
  EXPECT_NE(io.GetLastErrorMessage().find(L"FileReader::GetDataFromIndex()"), std::wstring::npos);

  // Member pointers let one loop drive all three searches, since they share this signature.
  struct Search {
    const char* name;
    KorDataTypes::KorRetVal (KorFileIO::*op)(int, uint64_t, int&);
    uint64_t t;
    int index;
  };
  // Worked from the spans above. After 1781, record 1 (starting at 1782) is the first to begin
  // later, but after 1782 it is record 2, because a start equal to the time does not count. Before
  // 2718 gives record 0, because record 1 ends exactly at 2718, while before 2719 gives record 1.
  // "from 2000" is record 1's own timestamp.
  const Search searches[] = {
      {"after 1782", &KorFileIO::GetRecordIndexAfterTS, 1782, 2},
      {"after 1781", &KorFileIO::GetRecordIndexAfterTS, 1781, 1},
      {"before 2718", &KorFileIO::GetRecordIndexBeforeTS, 2718, 0},
      {"before 2719", &KorFileIO::GetRecordIndexBeforeTS, 2719, 1},
      {"from 2000", &KorFileIO::GetRecordIndexFromTS, 2000, 1},
  };
  for (const Search& s : searches) {
    SCOPED_TRACE(s.name);
    // Starts at -9 so that a search which leaves the index unwritten fails the check.
    int index = -9;
    EXPECT_EQ((io.*s.op)(id, s.t, index), 0) << Narrow(io.GetLastErrorMessage());
    EXPECT_EQ(index, s.index);
  }
  int recordIndex = -1;
  // Timestamp 2000 with flag 0 finds record 1 and, like GetDataFromIndex, returns the two records
  // from there to the end.
  ASSERT_EQ(io.GetDataFromTimestamp(id, 2000, 0, data, numRecords, recordIndex), 0);
  EXPECT_EQ(recordIndex, 1);
  EXPECT_EQ(numRecords, 2);
  EXPECT_EQ(static_cast<SERec*>(data)->TimeStamp, 2000u);
  // The same timestamp with flag value 2 is refused.
  EXPECT_EQ(io.GetDataFromTimestamp(id, 2000, 2, data, numRecords, recordIndex), -1);

  uint64_t first = 0, last = 0;
  EXPECT_EQ(io.GetFirstTS(id, first), 0);
  EXPECT_EQ(io.GetLastTS(id, last), 0);
  // 782 = 1000 - 218 and 3718 = 3000 + 718. The first and last timestamps are the outer edges of
  // the first and last spans, not the record timestamps.
  EXPECT_EQ(first, 782u);
  EXPECT_EQ(last, 3718u);

  int channels = 0;
  EXPECT_EQ(io.GetSubChannelCount(id, channels), 0);
  EXPECT_EQ(channels, 1);

  wchar_t* header = nullptr;
  ASSERT_EQ(io.GetHeader(id, header), 0);
  // The returned text starts with the header's title line.
  EXPECT_EQ(std::wstring(header).rfind(L"######## Korvantis Data File Header", 0), 0u);
  std::vector<std::vector<std::wstring>> values;
  // Each occurrence of the key becomes one inner vector of its whitespace-separated values, in the
  // order they appear in the file.
  ASSERT_EQ(io.GetHeaderMetaData(id, L"-ADBitVolts", values), 0);
  const std::vector<std::vector<std::wstring>> twice = {{L"0.1", L"0.2"}, {L"0.3", L"0.4"}};
  EXPECT_EQ(values, twice);
  // Keys are matched together with their leading '-', so the bare name is not found.
  EXPECT_EQ(io.GetHeaderMetaData(id, L"SamplingFrequency", values), -1);  // no leading '-'
  wchar_t* copy = nullptr;
  // The internal path getter hands out a copy that the caller must release through FreeArray.
  ASSERT_EQ(KorFileIOTestPeer::GetFilePathInternal(io, id, copy), 0);
  EXPECT_EQ(std::wstring(copy), path);
  KorFileIOTestPeer::FreeArray(io, copy);

  // Closing releases all the memory the reader held. Afterwards the identifier refers to no file,
  // so a read fails with KorFileIO's own text rather than a reader's.
  EXPECT_EQ(io.CloseKorInputFile(id), 0);
  EXPECT_EQ(io.GetNumBytesInUse(), 0u);
  EXPECT_EQ(io.GetDataFromIndex(id, 0, data, numRecords), -1);
  EXPECT_EQ(io.GetLastErrorMessage(),
            L"KorFileIO::GetDataFromIndex() - No input file associated with the file ID.");
}

TEST(KorFileIORecordFile, MissingFilesAndHeaderlessCounts) {
  KorTest::TempDir dir;
  KorFileIO io;
  int id = 5;
  const std::wstring missing = dir.wfile("none.qse");
  // A failed open overwrites the caller's id with -1 even though it held 5. Nothing is left
  // counted as open or in use.
  EXPECT_EQ(io.OpenKorInputFile(missing.c_str(), id), -1);
  EXPECT_EQ(id, -1);
  EXPECT_NE(io.GetLastErrorMessage().find(L"FileReader::OpenKorFile()"), std::wstring::npos);
  EXPECT_EQ(io.GetNumInputFilesOpen(), 0);
  EXPECT_EQ(io.GetNumBytesInUse(), 0u);

  // No "-NumADChannels": the channel count is undefined.
  const std::wstring path = Spikes(dir, "b.qse", 3).wstring();
  ASSERT_EQ(io.OpenKorInputFile(path.c_str(), id), 0);
  int channels = 9;
  // Without -NumADChannels the call fails and writes 0 into the output rather than leaving it at
  // 9.
  EXPECT_EQ(io.GetSubChannelCount(id, channels), -1);
  EXPECT_EQ(channels, 0);
}

namespace {

/// A record reader that reports every read as newly cached, as a reader whose cache grows on
/// demand would: the case where the interface runs a reduction pass after a read.
class GrowingCacheReader final : public RecordReaderObject {
 public:
  // Every override forwards to a real FileReader; only the two data reads and ShutDown change what
  // is reported to the interface.
  int OpenKorFile(const std::wstring& path) override { return mReader.OpenKorFile(path); }
  uint32_t GetMaxNumBytesToUse() override { return mReader.GetMaxNumBytesToUse(); }
  // Adds back every byte this wrapper claimed in Report. The bytes freed at close then cover the
  // 4096 per read reported to the interface, so the use in the final check can fall back to 0.
  int ShutDown(int& bytesFreed) override {
    int result = mReader.ShutDown(bytesFreed);
    bytesFreed += mReported;
    return result;
  }
  int ReduceMemory(int& bytesFreed) override { return mReader.ReduceMemory(bytesFreed); }
  int GetFirstTS(uint64_t& t) override { return mReader.GetFirstTS(t); }
  int GetLastTS(uint64_t& t) override { return mReader.GetLastTS(t); }
  // On success the real reader's count is replaced by 4096, whatever it actually cached, so every
  // read looks like growth and makes the interface run a reduction pass.
  int GetDataFromIndex(int i, void*& data, int& n, int& bytesNewlyCached) override {
    int result = mReader.GetDataFromIndex(i, data, n, bytesNewlyCached);
    if (result == 0) Report(bytesNewlyCached);
    return result;
  }
  int GetDataFromTimestamp(uint64_t t, int f, void*& data, int& i, int& n, int& b) override {
    int result = mReader.GetDataFromTimestamp(t, f, data, i, n, b);
    if (result == 0) Report(b);
    return result;
  }
  // The index searches pass the real reader's byte count through unchanged.
  int GetRecIndexWithTS(uint64_t t, int& i, int& b) override {
    return mReader.GetRecIndexWithTS(t, i, b);
  }
  int GetRecIndexBeforeTS(uint64_t t, int& i, int& b) override {
    return mReader.GetRecIndexBeforeTS(t, i, b);
  }
  int GetRecIndexAfterTS(uint64_t t, int& i, int& b) override {
    return mReader.GetRecIndexAfterTS(t, i, b);
  }
  int GetNumRecordsInFile(int& count) override { return mReader.GetNumRecordsInFile(count); }
  bool HasHeader() override { return mReader.HasHeader(); }
  const wchar_t* GetHeaderText() override { return mReader.GetHeaderText(); }
  int GetSubChannelCount() override { return mReader.GetSubChannelCount(); }
  int GetHeaderMetaData(const std::wstring& key,
                        std::vector<std::vector<std::wstring>>& values) override {
    return mReader.GetHeaderMetaData(key, values);
  }
  std::wstring GetFilePath() const override { return mReader.GetFilePath(); }
  std::wstring GetLastErrorMessage() const override { return mReader.GetLastErrorMessage(); }

 private:
  // Claims a fixed 4096 bytes per successful read and adds it to mReported for ShutDown.
  void Report(int& bytesNewlyCached) {
    bytesNewlyCached = 4096;
    mReported += 4096;
  }
  FileReader mReader;
  // Total bytes claimed by Report since construction; only ShutDown reads it.
  int mReported = 0;
};

}  // namespace

// Over the budget, with real sector caches: the record just returned stays intact (AddressSanitizer
// reports a read of a released buffer otherwise), opens that do not fit are refused, and the
// use falls back to 0 once everything is closed.
TEST(KorFileIORecordFile, BudgetOverRealCaches) {
  KorTest::TempDir dir;
  // The fake world supplies the objects for the non-record files, including the session object
  // opened below.
  KorTest::FakeWorld world;
  FileRoutes routes = world.Routes();
  // Every record-file open gets a fresh GrowingCacheReader, whatever the data type.
  routes.recordReader = [](KorDataType) { return std::make_unique<GrowingCacheReader>(); };
  KorFileIO io{routes};
  // Budget of 50 MiB.
  ASSERT_EQ(io.SetMaxNumBytesToUse(50 * 1024 * 1024), 0);

  // 2500 records: three sectors and two cache entries per reader.
  const std::wstring path = Spikes(dir, "a.qse", 2500).wstring();
  std::vector<int> ids;
  // Sixty readers of the same 2500-record file all fit under the budget.
  for (int i = 0; i < 60; ++i) {
    int id = -1;
    ASSERT_EQ(io.OpenKorInputFile(path.c_str(), id), 0) << Narrow(io.GetLastErrorMessage());
    ids.push_back(id);
  }
  // The fake session object reports 48 MiB that reduction does not shrink. Opening it alone pushes
  // the total over the 50 MiB budget.
  world.session.maxBytes = 48 * 1024 * 1024;  // never reduced
  int session = -1;
  ASSERT_EQ(io.OpenKorInputFile(L"/d/s.qsif", session), 0);
  // From here on, every reduction pass runs while the budget is exceeded.
  ASSERT_GT(io.GetNumBytesInUse(), io.GetMaxNumBytesToUse());

  // Every read now reports new bytes and so runs a pass over all other readers.
  for (int round = 0; round < 3; ++round) {
    for (int id : ids) {
      // Spreads the reads over the file. For example, id 59 in round 2 reads (413 + 2200) % 2500 =
      // 113; the step of 1100 per round moves each reader elsewhere in the file.
      const int index = (id * 7 + round * 1100) % 2500;
      void* data = nullptr;
      int numRecords = 0;
      ASSERT_EQ(io.GetDataFromIndex(id, index, data, numRecords), 0)
          << Narrow(io.GetLastErrorMessage());
      const std::string expected = KorTest::SERecord(1000 + 1000ull * index, index);
      // The buffer just returned must still hold the right record after the reduction pass that
      // followed the read.
      ASSERT_EQ(std::memcmp(data, expected.data(), expected.size()), 0) << "id " << id;
    }
  }

  int refused = -1;
  // With use over the budget, a further open is refused, the id stays -1 and the message ends with
  // the path.
  EXPECT_EQ(io.OpenKorInputFile(path.c_str(), refused), -1);
  EXPECT_EQ(refused, -1);
  EXPECT_EQ(Narrow(io.GetLastErrorMessage()),
            "KorFileIO::OpenKorInputFile() - Memory limit reached; could not open requested "
            "file: " +
                Narrow(path));

  // Closing every reader and the session brings the count back to 0. For the wrapped readers this
  // depends on the mReported add-back in ShutDown.
  EXPECT_EQ(io.CloseAllInputFiles(), 0);
  EXPECT_EQ(io.GetNumBytesInUse(), 0u);
  EXPECT_EQ(io.GetNumInputFilesOpen(), 0);
}

// Identifiers are handed out in opening order, 0 to 1199; the routing tests use 1200 as an
// out-of-range identifier.
TEST(KorFileIORecordFile, OneFileOpen1200Times) {
  KorTest::TempDir dir;
  const std::wstring path = ThreeSpikes(dir, "a.qse").wstring();
  KorFileIO io;
  for (int i = 0; i < 1200; ++i) {
    int id = -1;
    ASSERT_EQ(io.OpenKorInputFile(path.c_str(), id), 0)
        << i << " " << Narrow(io.GetLastErrorMessage());
    ASSERT_EQ(id, i);
  }
  void* data = nullptr;
  // The last identifier handed out still reads its file.
  EXPECT_EQ(io.GetDataFromIndex(1199, 0, data), 0);
  EXPECT_EQ(io.CloseAllInputFiles(), 0);
  EXPECT_EQ(io.GetNumBytesInUse(), 0u);
}

TEST(KorFileIOFreeFunctions, AreReachableThroughTheInterfaceHeader) {
  // An upper-case extension still maps to its type.
  EXPECT_EQ(GetFileTypeFromFileName(L"a.QTT"), Tetrode);
  EXPECT_EQ(GetFileExtensionFromDataType(CSC), L".qcs");
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
  EXPECT_EQ(Korvantis::round(2.5), 3.0);
  EXPECT_EQ(Korvantis::round(-2.5), -3.0);
}
