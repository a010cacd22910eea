// The record-file adapters forward every call, arguments in order, to classes shaped as the
// readers and writers define them; and the record-writer adapter drives the library's real
// writers through the interface (written files read back through it).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/FileObjectAdapters.h"
#include "api/FileRoutes.h"
#include "api/KorFileIO.h"
#include "support/RecordFixtures.h"
#include "support/TempDir.h"
#include "text/KorText.h"
#include "writers/FileWriter.h"
#include "writers/FileWriterQRD.h"

using namespace Korvantis;
using namespace KorDataTypes;

namespace {

// Names noted by every PartShaped instance, in call order; Take empties it so each check sees only
// the calls made since the previous one.
std::vector<std::string> gCalls;

/// Every operation the adapters forward to, with the signatures of the record-file readers'
/// and writers' own classes; each notes its name and hands out recognisable values.
struct PartShaped {
  // Returns 0 so every forwarder reports success, and HasHeader turns that 0 into true.
  int Note(const std::string& name) {
    gCalls.push_back(name);
    return 0;
  }
  int OpenKorFile(std::wstring) { return Note("OpenKorFile(path)"); }
  int OpenKorFile(std::wstring, KorDataType type, int openMode) {
    return Note("OpenKorFile(type " + std::to_string(type) + ", mode " + std::to_string(openMode) +
                ")");
  }
  int CloseKorFile() { return Note("CloseKorFile"); }
  // ShutDown hands out 5 and ReduceMemory 6, so the freed count the caller sees tells which of the
  // two the adapter reached.
  int ShutDown(int& bytesFreed) {
    bytesFreed = 5;
    return Note("ShutDown");
  }
  int ReduceMemory(int& bytesFreed) {
    bytesFreed = 6;
    return Note("ReduceMemory");
  }
  // This getter and the other plain getters below note nothing, so they are absent from the
  // expected journal and only their returned values are checked.
  unsigned int GetMaxNumBytesToUse() { return 77; }
  int GetFirstTS(uint64_t& t) {
    t = 1;
    return Note("GetFirstTS");
  }
  int GetLastTS(uint64_t& t) {
    t = 2;
    return Note("GetLastTS");
  }
  // Each output gets a distinct value (22 records, 33 bytes), so an adapter that swapped two
  // arguments would show as a wrong number.
  int GetDataFromIndex(int recordIndex, void*& data, int& numRecords, int& bytesNewlyCached) {
    data = this;
    numRecords = 22;
    bytesNewlyCached = 33;
    return Note("GetDataFromIndex(" + std::to_string(recordIndex) + ")");
  }
  int GetDataFromTimestamp(uint64_t t, int searchFlag, void*& data, int& recordIndex,
                           int& numRecords, int& bytesNewlyCached) {
    data = this;
    recordIndex = 11;
    numRecords = 22;
    bytesNewlyCached = 33;
    return Note("GetDataFromTimestamp(" + std::to_string(t) + "," + std::to_string(searchFlag) +
                ")");
  }
  // The three index searches give index/bytes pairs 1/7, 2/8 and 3/9, so the test's a * 10 + b
  // reads 17, 28 and 39 and tells them apart.
  int GetRecIndexWithTS(uint64_t, int& i, int& b) {
    i = 1;
    b = 7;
    return Note("GetRecIndexWithTS");
  }
  int GetRecIndexBeforeTS(uint64_t, int& i, int& b) {
    i = 2;
    b = 8;
    return Note("GetRecIndexBeforeTS");
  }
  int GetRecIndexAfterTS(uint64_t, int& i, int& b) {
    i = 3;
    b = 9;
    return Note("GetRecIndexAfterTS");
  }
  int GetNumRecordsInFile(int& count) {
    count = 4;
    return Note("GetNumRecordsInFile");
  }
  bool HasHeader() { return Note("HasHeader") == 0; }
  const wchar_t* GetHeaderText() { return L"text"; }
  int GetSubChannelCount() { return 4; }
  int GetHeaderMetaData(const std::wstring& key, std::vector<std::vector<std::wstring>>& v) {
    v = {{key}};
    return Note("GetHeaderMetaData");
  }
  // The text is narrowed to UTF-8 into the entry, so the journal shows the exact string that
  // arrived.
  int SetHeader(const std::wstring& text) {
    return Note("SetHeader(" + Text::WideToUtf8(text) + ")");
  }
  int AddCommentToHeader(std::wstring text) {
    return Note("AddCommentToHeader(" + Text::WideToUtf8(text) + ")");
  }
  int WriteData(const void*, int byteCount) {
    return Note("WriteData(" + std::to_string(byteCount) + ")");
  }
  int WriteRecords(const QRDRec*, int byteCount) {
    return Note("WriteRecords(" + std::to_string(byteCount) + ")");
  }
  std::wstring GetFilePath() const { return L"/p"; }
  std::wstring GetLastErrorMessage() const { return L"e"; }
};

// Swapping leaves gCalls empty and returns what it held.
std::vector<std::string> Take() {
  std::vector<std::string> taken;
  taken.swap(gCalls);
  return taken;
}

}  // namespace

TEST(FileObjectAdapters, ForwardInOrder) {
  void* data = nullptr;
  int a = 0, b = 0, c = 0, freed = 0;
  uint64_t t = 0;

  // Calls go through the RecordReaderObject reference, so each one passes the interface's virtual
  // and the adapter before reaching PartShaped.
  RecordReaderAdapter<PartShaped> reader;
  RecordReaderObject& r = reader;
  r.OpenKorFile(L"/p");
  // Timestamp 500 and flag -1 appear in the entry, and a, b, c receive 11, 22, 33: recordIndex
  // comes before numRecords and bytesNewlyCached.
  r.GetDataFromTimestamp(500, -1, data, a, b, c);
  EXPECT_EQ(a, 11);  // recordIndex before numRecords
  EXPECT_EQ(b, 22);
  EXPECT_EQ(c, 33);
  // The four-argument form has no recordIndex, so a and b now take numRecords 22 and
  // bytesNewlyCached 33.
  r.GetDataFromIndex(4, data, a, b);
  EXPECT_EQ(a, 22);
  EXPECT_EQ(b, 33);
  r.GetRecIndexWithTS(1, a, b);
  EXPECT_EQ(a * 10 + b, 17);
  r.GetRecIndexBeforeTS(1, a, b);
  EXPECT_EQ(a * 10 + b, 28);
  r.GetRecIndexAfterTS(1, a, b);
  EXPECT_EQ(a * 10 + b, 39);
  r.ReduceMemory(freed);
  EXPECT_EQ(freed, 6);
  r.ShutDown(freed);
  EXPECT_EQ(freed, 5);
  r.GetFirstTS(t);
  EXPECT_EQ(t, 1u);
  r.GetLastTS(t);
  EXPECT_EQ(t, 2u);
  std::vector<std::vector<std::wstring>> values;
  r.GetHeaderMetaData(L"-Key", values);
  EXPECT_EQ(values, (std::vector<std::vector<std::wstring>>{{L"-Key"}}));
  EXPECT_TRUE(r.HasHeader());
  EXPECT_EQ(r.GetMaxNumBytesToUse(), 77u);
  EXPECT_EQ(r.GetSubChannelCount(), 4);
  EXPECT_EQ(std::wstring(r.GetHeaderText()), L"text");
  EXPECT_EQ(r.GetFilePath(), L"/p");
  EXPECT_EQ(r.GetLastErrorMessage(), L"e");
  EXPECT_EQ(Take(),
            (std::vector<std::string>{
                "OpenKorFile(path)", "GetDataFromTimestamp(500,-1)", "GetDataFromIndex(4)",
                "GetRecIndexWithTS", "GetRecIndexBeforeTS", "GetRecIndexAfterTS", "ReduceMemory",
                "ShutDown", "GetFirstTS", "GetLastTS", "GetHeaderMetaData", "HasHeader"}));

  RecordWriterAdapter<PartShaped> writer;
  RecordWriterObject& w = writer;
  // Mode 16 is an int, so this picks the openMode overload; the entry shows both the type's
  // numeric value and the mode reaching PartShaped's three-argument OpenKorFile.
  w.OpenKorFile(L"/p", Raw, 16);
  w.SetHeader(L"h");
  w.AddCommentToHeader(L"c");
  w.WriteData(nullptr, 12);
  w.WriteRecords(nullptr, 24);
  w.CloseKorFile();
  EXPECT_EQ(w.GetFilePath(), L"/p");
  EXPECT_EQ(Take(),
            (std::vector<std::string>{"OpenKorFile(type " + std::to_string(Raw) + ", mode 16)",
                                      "SetHeader(h)", "AddCommentToHeader(c)", "WriteData(12)",
                                      "WriteRecords(24)", "CloseKorFile"}));
}

namespace {

/// Routes with the library's record writers behind the record-writer kind.
FileRoutes RoutesWithWriters() {
  // The default routes are kept, and the record-writer kind is filled only when they leave it
  // empty.
  FileRoutes routes = DefaultFileRoutes();
  if (!routes.recordWriter) {
    routes.recordWriter = [](KorDataType type) -> std::unique_ptr<RecordWriterObject> {
      // Raw goes to FileWriterQRD and every other type to FileWriter, each behind the writer
      // adapter.
      if (type == Raw) return std::make_unique<RecordWriterAdapter<FileWriterQRD>>();
      return std::make_unique<RecordWriterAdapter<FileWriter>>();
    };
  }
  return routes;
}

}  // namespace

// Records written through the interface come back through it; a tetrode batch cannot go into
// a single-electrode file, whether asked for at open or at write.
TEST(FileObjectAdapters, RecordWritersThroughTheInterface) {
  KorTest::TempDir dir;
  const std::wstring path = dir.wfile("out.qse");
  KorFileIO io{RoutesWithWriters()};
  int out = -1;
  // Asking for a tetrode output on this path returns -1; only the single-electrode open that
  // follows succeeds.
  EXPECT_EQ(io.OpenKorOutputFile(path.c_str(), Tetrode, out, 0), -1);
  ASSERT_EQ(io.OpenKorOutputFile(path.c_str(), SingleElectrode, out, 0), 0)
      << Text::WideToUtf8(io.GetLastErrorMessage());
  SERec records[3] = {};
  for (int i = 0; i < 3; ++i) {
    records[i].TimeStamp = 1000 + 1000ull * i;
    records[i].CellNumber = static_cast<uint32_t>(i + 1);
  }
  // The count is in bytes: this call writes two records and the next writes one, three in all.
  EXPECT_EQ(io.WriteDataToFile(out, records, static_cast<int>(2 * sizeof(SERec))), 0);
  EXPECT_EQ(io.WriteDataToFile(out, &records[2], static_cast<int>(sizeof(SERec))), 0);
  TTRec tetrode{};
  // A TTRec-sized batch is refused with -1 by the single-electrode file.
  EXPECT_EQ(io.WriteDataToFile(out, &tetrode, static_cast<int>(sizeof(TTRec))), -1);
  EXPECT_EQ(io.AddCommentToHeader(out, L"written by the interface test"), 0);
  EXPECT_EQ(io.CloseKorOutputFile(out), 0) << Text::WideToUtf8(io.GetLastErrorMessage());
  // The size is a 16384-byte header plus exactly three SERec, so the refused tetrode batch added
  // nothing to the file.
  EXPECT_EQ(std::filesystem::file_size(dir.file("out.qse")), 16384u + 3 * sizeof(SERec));

  int in = -1;
  ASSERT_EQ(io.OpenKorInputFile(path.c_str(), in), 0) << Text::WideToUtf8(io.GetLastErrorMessage());
  int count = 0;
  // The same KorFileIO reads the file back; the three records must match the sent ones byte for
  // byte.
  EXPECT_EQ(io.GetNumRecordsInFile(in, count), 0);
  EXPECT_EQ(count, 3);
  for (int i = 0; i < 3; ++i) {
    void* data = nullptr;
    ASSERT_EQ(io.GetDataFromIndex(in, i, data), 0);
    EXPECT_EQ(std::memcmp(data, &records[i], sizeof(SERec)), 0) << i;
  }
  EXPECT_EQ(io.CloseKorInputFile(in), 0);
}
