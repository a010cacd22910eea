// The adapters forward every call, arguments in order, to classes shaped as their formats
// define them; and the record-writer adapter drives the library's real writers through the
// interface (written files read back through it).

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

std::vector<std::string> gCalls;

/// Every operation the adapters forward to, with the signatures of the formats' own classes;
/// each notes its name and hands out recognisable values.
struct PartShaped {
  int Note(const std::string& name) {
    gCalls.push_back(name);
    return 0;
  }
  int OpenKorFile(std::wstring) { return Note("OpenKorFile(path)"); }
  int OpenKorFile(std::wstring, KorDataType, bool forWriting) {
    return Note(forWriting ? "OpenKorFile(write)" : "OpenKorFile(read)");
  }
  int OpenKorFile(std::wstring, KorDataType, int openMode) {
    return Note("OpenKorFile(mode " + std::to_string(openMode) + ")");
  }
  int OpenFile(std::wstring) { return Note("OpenFile(path)"); }
  int OpenFile(std::wstring, KorDataType type) {
    return Note("OpenFile(type " + std::to_string(type) + ")");
  }
  int CloseKorFile() { return Note("CloseKorFile"); }
  int CloseFile() { return Note("CloseFile"); }
  int ShutDown(int& bytesFreed) {
    bytesFreed = 5;
    return Note("ShutDown");
  }
  int ReduceMemory(int& bytesFreed) {
    bytesFreed = 6;
    return Note("ReduceMemory");
  }
  bool IsOpenForReading() { return Note("IsOpenForReading") == 0; }
  bool IsOpenForWriting() { return Note("IsOpenForWriting") != 0; }
  unsigned int GetMaxNumBytesToUse() { return 77; }
  int GetFirstTS(uint64_t& t) {
    t = 1;
    return Note("GetFirstTS");
  }
  int GetLastTS(uint64_t& t) {
    t = 2;
    return Note("GetLastTS");
  }
  int GetDataFromIndex(int recordIndex, void*& data, int& numRecords, int& bytesNewlyCached) {
    data = this;
    numRecords = 22;
    bytesNewlyCached = 33;
    return Note("GetDataFromIndex(" + std::to_string(recordIndex) + ")");
  }
  int GetDataFromIndex(int recordIndex, void*& data, int& numRecords, int& bytesNewlyCached,
                       unsigned char recordType) {
    data = this;
    numRecords = 22;
    bytesNewlyCached = 33;
    return Note("GetDataFromIndex(" + std::to_string(recordIndex) + "," +
                std::to_string(recordType) + ")");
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
  int GetRecIndexWithTS(uint64_t, int& i, int& b) {
    i = 1;
    b = 0;
    return Note("GetRecIndexWithTS");
  }
  int GetRecIndexBeforeTS(uint64_t, int& i, int& b) {
    i = 2;
    b = 0;
    return Note("GetRecIndexBeforeTS");
  }
  int GetRecIndexAfterTS(uint64_t, int& i, int& b) {
    i = 3;
    b = 0;
    return Note("GetRecIndexAfterTS");
  }
  int GetRecordIndexAfterTS(uint64_t, int& i) {
    i = 3;
    return Note("GetRecordIndexAfterTS");
  }
  int GetRecordIndexBeforeTS(uint64_t, int& i) {
    i = 2;
    return Note("GetRecordIndexBeforeTS");
  }
  int GetRecordIndexFromTS(uint64_t, int& i) {
    i = 1;
    return Note("GetRecordIndexFromTS");
  }
  int GetNumRecordsInFile(int& count) {
    count = 4;
    return Note("GetNumRecordsInFile");
  }
  int GetNumRecordsInFile(int& count, unsigned char recordType) {
    count = recordType;
    return Note("GetNumRecordsInFile(type)");
  }
  bool HasHeader() { return Note("HasHeader") == 0; }
  const wchar_t* GetHeaderText() { return L"text"; }
  int GetSubChannelCount() { return 4; }
  int GetHeaderMetaData(const std::wstring&, std::vector<std::vector<std::wstring>>& v) {
    v = {{L"x"}};
    return Note("GetHeaderMetaData");
  }
  int GetHeader(QCCHeaderRec*&) { return Note("GetHeader(qcc)"); }
  int GetHeader(SessionIndexHeaderRec*&) { return Note("GetHeader(session)"); }
  int GetHeader(SubjectHeaderRec*&) { return Note("GetHeader(subject)"); }
  int SetHeader(QCCHeaderRec*) { return Note("SetHeader(qcc)"); }
  int SetHeader(SessionIndexHeaderRec*) { return Note("SetHeader(session)"); }
  int SetHeader(SubjectHeaderRec*) { return Note("SetHeader(subject)"); }
  int GetDataRecord(PersystLayRec*&) { return Note("GetDataRecord"); }
  int WriteDataToFile(QCCRec*, int n) {
    return Note("WriteDataToFile(qcc," + std::to_string(n) + ")");
  }
  int WriteDataToFile(SessionIndexRec*, unsigned int n) {
    return Note("WriteDataToFile(session,unsigned " + std::to_string(n) + ")");
  }
  int WriteDataToFile(SubjectRec*, int n) {
    return Note("WriteDataToFile(subject," + std::to_string(n) + ")");
  }
  int WriteDataToFile(PersystLayRec*) { return Note("WriteDataToFile(lay)"); }
  int WriteDataToFile(PersystDatRec*, int n) {
    return Note("WriteDataToFile(dat," + std::to_string(n) + ")");
  }
  int AddCommentsToFile(PersystComment*, int n) {
    return Note("AddCommentsToFile(" + std::to_string(n) + ")");
  }
  int ReplaceSessionIndexRec(SessionIndexRec*, int i) {
    return Note("ReplaceSessionIndexRec(" + std::to_string(i) + ")");
  }
  bool SetPassword(std::string& p) { return Note("SetPassword(" + p + ")") == 0; }
  std::wstring GetFilePath() { return L"/p"; }
  std::wstring GetLastErrorMessage() { return L"e"; }
};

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

  QccReaderAdapter<PartShaped> qcc;
  QccReaderObject& q = qcc;
  q.OpenKorFile(L"/p");
  q.GetDataFromTimestamp(500, -1, data, a, b, c);
  EXPECT_EQ(a, 11);  // recordIndex before numRecords
  EXPECT_EQ(b, 22);
  EXPECT_EQ(c, 33);
  q.GetRecordIndexAfterTS(1, a);
  q.GetRecordIndexBeforeTS(1, a);
  q.GetRecordIndexFromTS(1, a);
  q.ReduceMemory(freed);
  EXPECT_EQ(freed, 6);
  EXPECT_EQ(q.GetMaxNumBytesToUse(), 77u);
  EXPECT_EQ(Take(), (std::vector<std::string>{"OpenKorFile(path)", "GetDataFromTimestamp(500,-1)",
                                              "GetRecordIndexAfterTS", "GetRecordIndexBeforeTS",
                                              "GetRecordIndexFromTS", "ReduceMemory"}));

  SessionIndexAdapter<PartShaped> session;
  SessionIndexObject& s = session;
  s.OpenKorFile(L"/p", SessionIndex, true);
  s.WriteDataToFile(nullptr, 3);
  s.ReplaceSessionIndexRec(nullptr, 9);
  s.GetDataFromIndex(4, data, a, b);
  EXPECT_EQ(a, 22);
  s.GetFirstTS(t);
  EXPECT_EQ(t, 1u);
  EXPECT_EQ(Take(), (std::vector<std::string>{
                        "OpenKorFile(write)", "WriteDataToFile(session,unsigned 3)",
                        "ReplaceSessionIndexRec(9)", "GetDataFromIndex(4)", "GetFirstTS"}));

  SubjectAdapter<PartShaped> subject;
  SubjectObject& u = subject;
  u.OpenKorFile(L"/p", Subject, false);
  std::string password = "pw";
  EXPECT_TRUE(u.SetPassword(password));
  u.GetDataFromIndex(2, data, a, b, 1);
  u.GetNumRecordsInFile(a, 1);
  EXPECT_EQ(a, 1);
  u.WriteDataToFile(nullptr, 5);
  EXPECT_EQ(Take(), (std::vector<std::string>{"OpenKorFile(read)", "SetPassword(pw)",
                                              "GetDataFromIndex(2,1)", "GetNumRecordsInFile(type)",
                                              "WriteDataToFile(subject,5)"}));

  PersystLayReaderAdapter<PartShaped> lay;
  PersystDatReaderAdapter<PartShaped> dat;
  PersystWriterAdapter<PartShaped> persyst;
  QccWriterAdapter<PartShaped> qccWriter;
  PersystLayRec* layout = nullptr;
  static_cast<PersystLayReaderObject&>(lay).OpenFile(L"/p");
  static_cast<PersystLayReaderObject&>(lay).GetDataRecord(layout);
  static_cast<PersystDatReaderObject&>(dat).GetDataFromIndex(7, data, a, b);
  static_cast<PersystWriterObject&>(persyst).OpenFile(L"/p", PersystData);
  PersystWriterObject& w = persyst;
  w.WriteDataToFile(static_cast<PersystDatRec*>(nullptr), 2);
  w.WriteDataToFile(static_cast<PersystLayRec*>(nullptr));
  w.AddCommentsToFile(nullptr, 3);
  static_cast<QccWriterObject&>(qccWriter).OpenKorFile(L"/p", QCC, 16);
  static_cast<QccWriterObject&>(qccWriter).WriteDataToFile(nullptr, 8);
  EXPECT_EQ(Take(), (std::vector<std::string>{
                        "OpenFile(path)", "GetDataRecord", "GetDataFromIndex(7)",
                        "OpenFile(type 15)", "WriteDataToFile(dat,2)", "WriteDataToFile(lay)",
                        "AddCommentsToFile(3)", "OpenKorFile(mode 16)", "WriteDataToFile(qcc,8)"}));
}

namespace {

/// Routes with the library's record writers behind the record-writer kind.
FileRoutes RoutesWithWriters() {
  FileRoutes routes = DefaultFileRoutes();
  if (!routes.recordWriter) {
    routes.recordWriter = [](KorDataType type) -> std::unique_ptr<RecordWriterObject> {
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
  EXPECT_EQ(io.OpenKorOutputFile(path.c_str(), Tetrode, out, 0), -1);
  ASSERT_EQ(io.OpenKorOutputFile(path.c_str(), SingleElectrode, out, 0), 0)
      << Text::WideToUtf8(io.GetLastErrorMessage());
  SERec records[3] = {};
  for (int i = 0; i < 3; ++i) {
    records[i].TimeStamp = 1000 + 1000ull * i;
    records[i].CellNumber = static_cast<uint32_t>(i + 1);
  }
  EXPECT_EQ(io.WriteDataToFile(out, records, static_cast<int>(2 * sizeof(SERec))), 0);
  EXPECT_EQ(io.WriteDataToFile(out, &records[2], static_cast<int>(sizeof(SERec))), 0);
  TTRec tetrode{};
  EXPECT_EQ(io.WriteDataToFile(out, &tetrode, static_cast<int>(sizeof(TTRec))), -1);
  EXPECT_EQ(io.AddCommentToHeader(out, L"written by the interface test"), 0);
  EXPECT_EQ(io.CloseKorOutputFile(out), 0) << Text::WideToUtf8(io.GetLastErrorMessage());
  EXPECT_EQ(std::filesystem::file_size(dir.file("out.qse")), 16384u + 3 * sizeof(SERec));

  int in = -1;
  ASSERT_EQ(io.OpenKorInputFile(path.c_str(), in), 0) << Text::WideToUtf8(io.GetLastErrorMessage());
  int count = 0;
  EXPECT_EQ(io.GetNumRecordsInFile(in, count), 0);
  EXPECT_EQ(count, 3);
  for (int i = 0; i < 3; ++i) {
    void* data = nullptr;
    ASSERT_EQ(io.GetDataFromIndex(in, i, data), 0);
    EXPECT_EQ(std::memcmp(data, &records[i], sizeof(SERec)), 0) << i;
  }
  EXPECT_EQ(io.CloseKorInputFile(in), 0);
}
