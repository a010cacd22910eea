// Every per-identifier operation against every kind of identifier: which object it reaches,
// or which text it fails with (and then that it touched no object).

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FakeFileObjects.h"
#include "KorFileIOTestPeer.h"
#include "api/KorFileIO.h"
#include "text/KorText.h"

using namespace Korvantis;
using namespace KorDataTypes;
using KorTest::FakeWorld;

namespace {

// The kinds of identifier the table runs over.
enum Kind { Rec, RawIn, Qcc, Ses, Sub, Lay, Dat, Out, QccOut, LayOut, DatOut, Closed, Oor, kKinds };
// Names in Kind order, used only in the trace text.
const char* const kKindNames[kKinds] = {"record", "raw",    "qcc",       "session", "subject",
                                        "lay",    "dat",    "output",    "qccOut",  "layOut",
                                        "datOut", "closed", "outOfRange"};

// An expectation: "->kind.Operation" = success, the first object call; "ok" = success without
// an object call; anything else = the failure text, "{id}" standing for the identifier.
using Expect = std::string;
// Marks an expectation of success whose first object call is `call`.
Expect Reach(const std::string& call) { return "->" + call; }

// P, R, I, F and Q build the KorFileIO failure texts the operations differ in. Which text a call
// uses for each kind is part of what the tables check: for an out-of-range id, GetDataFromIndex
// uses P while GetNumRecordsInFile uses R.
std::string P(const std::string& l) {
  return "KorFileIO::" + l +
         "() - Error, invalid parameter, file identifier ({id}) is out of range.";
}
// Out-of-range text with the identifier at the end.
std::string R(const std::string& l) {
  return "KorFileIO::" + l +
         "() - Error, invalid parameter, parameter is out of range.  File identifier value: {id}";
}
// Text for outputs and closed ids; it carries no identifier.
std::string I(const std::string& l) {
  return "KorFileIO::" + l + "() - No input file associated with the file ID.";
}
// No-file text with the identifier at the end.
std::string F(const std::string& l) {
  return "KorFileIO::" + l +
         "() - Error, invalid parameter, file identifier does not have a file associated with "
         "it.  File identifier value: {id}";
}
// No-file text with the identifier in parentheses.
std::string Q(const std::string& l) {
  return "KorFileIO::" + l +
         "() - Error, invalid parameter, file identifier ({id}) does not have a file associated "
         "with it.";
}
// Suffix placed after "KorFileIO::" plus the operation name, for both Persyst kinds.
const std::string kNoTimestamps = "() - Error, Persyst files cannot retrieve data by timestamp.";
// Session files give this text for all three index searches, whichever one was called.
const std::string kSessionSearch =
    "KorFileIO::GetRecordIndexFromTS() - Error, Session Index files cannot retrieve data by "
    "timestamp.";
// Given when a Persyst writer receives the other Persyst kind's data.
const std::string kWrongFormat =
    "KorFileIO::WriteDataToFile() - Error, invalid parameter, this data format is not valid for "
    "the filetype associated with the fileID value.  File identifier value: {id}";

// One operation checked over every kind. `otherwise` applies to each kind without an entry in
// byKind.
struct Row {
  const char* name;
  std::function<int(KorFileIO&, int)> call;
  Expect otherwise;  // for the kinds not listed
  std::map<Kind, Expect> byKind;
};

// Replaces every "{id}" with the decimal identifier, so "({id})" with 1200 becomes "(1200)". The
// loop ends because digits never form a new "{id}".
std::string Fill(std::string text, int id) {
  const std::string key = "{id}";
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key)) {
    text.replace(at, key.size(), std::to_string(id));
  }
  return text;
}

// Holds one open identifier of each kind over fake file objects and runs the row tables against
// all of them.
class KorFileIORouting : public ::testing::Test {
 protected:
  // Opens one file of each kind through the fake routes and stores its identifier by Kind.
  void SetUp() override {
    auto in = [&](const wchar_t* path) {
      int id = -1;
      EXPECT_EQ(io.OpenKorInputFile(path, id), 0) << Text::WideToUtf8(io.GetLastErrorMessage());
      return id;
    };
    auto out = [&](const wchar_t* path, KorDataType type) {
      int id = -1;
      EXPECT_EQ(io.OpenKorOutputFile(path, type, id, 0), 0)
          << Text::WideToUtf8(io.GetLastErrorMessage());
      return id;
    };
    ids[Rec] = in(L"/d/a.qse");
    ids[RawIn] = in(L"/d/a.qrd");
    ids[Qcc] = in(L"/d/a.qcc");
    // The session file is opened for output first. Opening the same path as input returns the same
    // id, so one identifier serves both.
    ids[Ses] = out(L"/d/a.qsif", SessionIndex);
    EXPECT_EQ(in(L"/d/a.qsif"), ids[Ses]);
    // The subject file goes the other way: input first, then output on the same identifier.
    ids[Sub] = in(L"/d/a.qsub");
    EXPECT_EQ(out(L"/d/a.qsub", Subject), ids[Sub]);
    ids[Lay] = in(L"/d/a.lay");
    ids[Dat] = in(L"/d/a.dat");
    ids[Out] = out(L"/d/b.qse", SingleElectrode);
    ids[QccOut] = out(L"/d/b.qcc", QCC);
    ids[LayOut] = out(L"/d/b.lay", PersystLayout);
    ids[DatOut] = out(L"/d/b.dat", PersystData);
    // Opened and then closed, so this identifier names a released slot.
    ids[Closed] = in(L"/d/c.qse");
    EXPECT_EQ(io.CloseKorInputFile(ids[Closed]), 0);
    // Opening 1200 files yields identifiers up to 1199, so 1200 is expected to be out of range.
    ids[Oor] = 1200;
    // Discards the calls made while opening, so each row sees only its own calls.
    world.Take();
  }

  // For every row and kind, picks the expectation, resets the error text and the call log, runs
  // the call and checks the result against one of three expectation forms.
  void Run(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      for (int k = 0; k < kKinds; ++k) {
        const Kind kind = static_cast<Kind>(k);
        const int id = ids[kind];
        SCOPED_TRACE(std::string(row.name) + " on " + kKindNames[k] + " (id " + std::to_string(id) +
                     ")");
        auto found = row.byKind.find(kind);
        const Expect expect = found != row.byKind.end() ? found->second : row.otherwise;
        // Closing -1 fails and leaves a known message. A failure path that stores no text of its
        // own would then show this stale text, and the comparison would catch it.
        io.CloseKorInputFile(-1);  // a known text, so that a failure that stores none shows
        // Drops anything the close logged, so it is not counted as the row's call.
        world.Take();
        const int result = row.call(io, id);
        const std::vector<std::string> calls = world.Take();
        // "->" means result 0, with the first logged object call matching; any later calls are not
        // checked.
        if (expect.rfind("->", 0) == 0) {
          EXPECT_EQ(result, 0) << Text::WideToUtf8(io.GetLastErrorMessage());
          ASSERT_FALSE(calls.empty());
          EXPECT_EQ(calls.front(), expect.substr(2));
        } else if (expect == "ok") {
          EXPECT_EQ(result, 0) << Text::WideToUtf8(io.GetLastErrorMessage());
        } else {
          EXPECT_EQ(result, -1);
          EXPECT_EQ(Text::WideToUtf8(io.GetLastErrorMessage()), Fill(expect, id));
          EXPECT_TRUE(calls.empty()) << "reached " << calls.front();
        }
      }
    }
  }

  // Declared before io because io is built from world.Routes(), and members are initialized in
  // declaration order.
  FakeWorld world;
  KorFileIO io{world.Routes()};
  // Indexed by Kind and filled in SetUp.
  int ids[kKinds] = {};
  // Shared output variables that the rows' lambdas write through the captured this.
  void* data = nullptr;
  int numRecords = 0;
  int index = 0;
  int count = 0;
  uint64_t timestamp = 0;
};

}  // namespace

TEST_F(KorFileIORouting, Reading) {
  // Output kinds and the closed id fall to otherwise, the no-input text. The subject kind refuses
  // GetDataFromIndex and names GetSubjectDataFromIndex instead, whose own failures name
  // GetDataFromIndex. The layout input is served by lay.GetDataRecord.
  const std::vector<Row> rows = {
      {"GetDataFromIndex",
       [&](KorFileIO& k, int id) { return k.GetDataFromIndex(id, 0, data, numRecords); },
       I("GetDataFromIndex"),
       {{Rec, Reach("record.GetDataFromIndex")},
        {RawIn, Reach("raw.GetDataFromIndex")},
        {Qcc, Reach("qcc.GetDataFromIndex")},
        {Ses, Reach("session.GetDataFromIndex")},
        {Sub,
         "KorFileIO::GetDataFromIndex() - Error, this function is does not support the Subject "
         "File type. Use KorFileIO::GetSubjectDataFromIndex()"},
        {Lay, Reach("lay.GetDataRecord")},
        {Dat, Reach("dat.GetDataFromIndex")},
        {Oor, P("GetDataFromIndex")}}},
      {"GetDataFromTimestamp",
       [&](KorFileIO& k, int id) {
         // Timestamp 20 with flag 0. Only the record, raw and qcc readers are reached; each other
         // input kind fails with its own text.
         return k.GetDataFromTimestamp(id, 20, 0, data, numRecords, index);
       },
       I("GetDataFromTimestamp"),
       {{Rec, Reach("record.GetDataFromTimestamp")},
        {RawIn, Reach("raw.GetDataFromTimestamp")},
        {Qcc, Reach("qcc.GetDataFromTimestamp")},
        {Ses,
         "KorFileIO::GetDataFromTimestamp() - Error, Session Index files cannot retrieve data by "
         "timestamp."},
        {Sub,
         "KorFileIO::GetDataFromTimestamp() - Error, Subject files cannot retrieve data by "
         "timestamp."},
        {Lay, "KorFileIO::GetDataFromTimestamp" + kNoTimestamps},
        {Dat, "KorFileIO::GetDataFromTimestamp" + kNoTimestamps},
        {Oor, P("GetDataFromTimestamp")}}},
      {"GetSubjectDataFromIndex",
       [&](KorFileIO& k, int id) { return k.GetSubjectDataFromIndex(id, 0, data, numRecords, 1); },
       I("GetDataFromIndex"),
       {{Rec, Q("GetDataFromIndex")},
        {RawIn, Q("GetDataFromIndex")},
        {Qcc, Q("GetDataFromIndex")},
        {Ses, Q("GetDataFromIndex")},
        {Sub, Reach("subject.GetDataFromIndex(subject)")},
        {Lay, Q("GetDataFromIndex")},
        {Dat, Q("GetDataFromIndex")},
        {Oor, P("GetDataFromIndex")}}},
      {"GetDataPersystLayRecord",
       [&](KorFileIO& k, int id) {
         // Only the layout input reaches its object. Other input kinds get the type-mismatch text,
         // while outputs and the closed id get the no-input text.
         PersystLayRec* layout = nullptr;
         return k.GetDataPersystLayRecord(id, layout);
       },
       "KorFileIO::GetDataPersystLayRecord() - File type associated with the file ID does not "
       "match Persyst LAY.",
       {{Lay, Reach("lay.GetDataRecord")},
        {Out, I("GetDataPersystLayRecord")},
        {QccOut, I("GetDataPersystLayRecord")},
        {LayOut, I("GetDataPersystLayRecord")},
        {DatOut, I("GetDataPersystLayRecord")},
        {Closed, I("GetDataPersystLayRecord")},
        {Oor, P("GetDataPersystLayRecord")}}},
      {"GetNumRecordsInFile",
       [&](KorFileIO& k, int id) { return k.GetNumRecordsInFile(id, count); },
       I("GetNumRecordsInFile"),
       {{Rec, Reach("record.GetNumRecordsInFile")},
        {RawIn, Reach("raw.GetNumRecordsInFile")},
        {Qcc, Reach("qcc.GetNumRecordsInFile")},
        {Ses, Reach("session.GetNumRecordsInFile")},
        {Sub, Reach("subject.GetNumRecordsInFile")},
        {Lay, Reach("lay.GetNumRecordsInFile")},
        {Dat, Reach("dat.GetNumRecordsInFile")},
        {Oor, R("GetNumRecordsInFile")}}},
      {"GetSubjectNumRecordsInFile",
       [&](KorFileIO& k, int id) { return k.GetSubjectNumRecordsInFile(id, count, 0); },
       "KorFileIO::GetSubjectNumRecordsInFile() - Error, invalid parameter, file identifier "
       "({id}) does not have a Subject File associated with it.",
       {{Sub, Reach("subject.GetNumRecordsInFile(subject)")},
        {Out, I("GetSubjectNumRecordsInFile")},
        {QccOut, I("GetSubjectNumRecordsInFile")},
        {LayOut, I("GetSubjectNumRecordsInFile")},
        {DatOut, I("GetSubjectNumRecordsInFile")},
        {Closed, I("GetSubjectNumRecordsInFile")},
        {Oor, P("GetSubjectNumRecordsInFile")}}},
      {"GetSubChannelCount",
       [&](KorFileIO& k, int id) { return k.GetSubChannelCount(id, count); },
       F("GetSubChannelCount"),
       {{Rec, Reach("record.GetSubChannelCount")},
        {RawIn, Reach("raw.GetSubChannelCount")},
        {Out, I("GetSubChannelCount")},
        {QccOut, I("GetSubChannelCount")},
        {LayOut, I("GetSubChannelCount")},
        {DatOut, I("GetSubChannelCount")},
        {Closed, I("GetSubChannelCount")},
        {Oor, R("GetSubChannelCount")}}},
      {"GetFiletype",
       [&](KorFileIO& k, int id) {
         // Succeeds for every open identifier, input or output, without requiring an object call;
         // only the closed and out-of-range ids fail.
         KorDataType type = Invalid;
         return k.GetFiletype(id, type);
       },
       "ok",
       {{Closed, F("GetFiletype")}, {Oor, R("GetFiletype")}}},
      {"GetFilePathInternal",
       [&](KorFileIO& k, int id) {
         wchar_t* path = nullptr;
         // Released at once so the loop over kinds keeps no copies. The failure texts name
         // GetFilePath.
         int result = KorFileIOTestPeer::GetFilePathInternal(k, id, path);
         KorFileIOTestPeer::FreeArray(k, path);
         return result;
       },
       "ok",
       {{Closed, F("GetFilePath")}, {Oor, R("GetFilePath")}}},
  };
  Run(rows);
}

TEST_F(KorFileIORouting, TimestampSearches) {
  struct Search {
    const char* name;
    const char* recordCall;
    const char* qccCall;
    KorRetVal (KorFileIO::*op)(int, uint64_t, int&);
  };
  // The record and raw readers are reached through GetRecIndex* names, and the qcc reader through
  // GetRecordIndex* names.
  const Search searches[] = {
      {"GetRecordIndexAfterTS", "record.GetRecIndexAfterTS", "qcc.GetRecordIndexAfterTS",
       &KorFileIO::GetRecordIndexAfterTS},
      {"GetRecordIndexBeforeTS", "record.GetRecIndexBeforeTS", "qcc.GetRecordIndexBeforeTS",
       &KorFileIO::GetRecordIndexBeforeTS},
      {"GetRecordIndexFromTS", "record.GetRecIndexWithTS", "qcc.GetRecordIndexFromTS",
       &KorFileIO::GetRecordIndexFromTS},
  };
  std::vector<Row> rows;
  for (const Search& s : searches) {
    const std::string name = s.name;
    // "record" has six characters, so replacing them gives the raw reader's call, e.g.
    // "raw.GetRecIndexAfterTS".
    std::string rawCall = std::string(s.recordCall).replace(0, 6, "raw");
    // op is captured by value because s changes with each loop pass; index is reached through the
    // captured this.
    rows.push_back({s.name,
                    [&, op = s.op](KorFileIO& k, int id) { return (k.*op)(id, 25, index); },
                    I(name),
                    {{Rec, Reach(s.recordCall)},
                     {RawIn, Reach(rawCall)},
                     {Qcc, Reach(s.qccCall)},
                     {Ses, kSessionSearch},  // all three name GetRecordIndexFromTS
                     {Sub, "KorFileIO::" + name +
                               "() - Error, Subject files cannot retrieve data by timestamp."},
                     {Lay, "KorFileIO::" + name + kNoTimestamps},
                     {Dat, "KorFileIO::" + name + kNoTimestamps},
                     {Oor, P(name)}}});
  }
  // GetFirstTS and GetLastTS share one row shape. Unlike the searches, they reach the session
  // object, and Persyst files fail with a text that includes the identifier.
  for (bool first : {true, false}) {
    const std::string name = first ? "GetFirstTS" : "GetLastTS";
    const std::string noTimes = "KorFileIO::" + name +
                                "() - Error, Persyst files do not have timestamps.  File "
                                "identifier value: {id}";
    rows.push_back({first ? "GetFirstTS" : "GetLastTS",
                    [&, first](KorFileIO& k, int id) {
                      return first ? k.GetFirstTS(id, timestamp) : k.GetLastTS(id, timestamp);
                    },
                    I(name),
                    {{Rec, Reach("record." + name)},
                     {RawIn, Reach("raw." + name)},
                     {Qcc, Reach("qcc." + name)},
                     {Ses, Reach("session." + name)},
                     {Sub, F(name)},
                     {Lay, noTimes},
                     {Dat, noTimes},
                     {Oor, R(name)}}});
  }
  Run(rows);
}

TEST_F(KorFileIORouting, Headers) {
  const std::string qccText =
      "KorFileIO::GetHeader() - Error, invalid parameter, file identifier does not have a QCC "
      "file associated with it.  File identifier value: {id}";
  const std::string sessionText =
      "KorFileIO::GetHeader() - Error, invalid parameter, file identifier does not have a "
      "session file associated with it.  File identifier value: {id}";
  // Failure texts shared by all four typed header rows for outputs, the closed id and the
  // out-of-range id. with() layers a row's own entries on top.
  const std::map<Kind, Expect> notInput = {{Out, I("GetHeader")},    {QccOut, I("GetHeader")},
                                           {LayOut, I("GetHeader")}, {DatOut, I("GetHeader")},
                                           {Closed, I("GetHeader")}, {Oor, R("GetHeader")}};
  // Copies notInput, then adds or overwrites the entries in extra.
  auto with = [&](std::map<Kind, Expect> extra) {
    std::map<Kind, Expect> all = notInput;
    for (auto& [k, e] : extra) all[k] = e;
    return all;
  };
  // Input kinds without their own entry get the row's otherwise text; the subject row reuses the
  // session text.
  const std::vector<Row> rows = {
      {"GetHeader(QCC)",
       [&](KorFileIO& k, int id) {
         QCCHeaderRec* header = nullptr;
         return k.GetHeader(id, header);
       },
       qccText, with({{Qcc, Reach("qcc.GetHeader(qcc)")}})},
      {"GetHeader(session)",
       [&](KorFileIO& k, int id) {
         SessionIndexHeaderRec* header = nullptr;
         return k.GetHeader(id, header);
       },
       sessionText, with({{Ses, Reach("session.GetHeader(session)")}})},
      {"GetHeader(subject)",
       [&](KorFileIO& k, int id) {
         SubjectHeaderRec* header = nullptr;
         return k.GetHeader(id, header);
       },
       sessionText, with({{Sub, Reach("subject.GetHeader(subject)")}})},
      {"GetHeader(text)",
       [&](KorFileIO& k, int id) {
         wchar_t* text = nullptr;
         // Only the record and raw readers give plain header text.
         return k.GetHeader(id, text);
       },
       "KorFileIO::GetHeader() - Error, cannot retrieve header in this format for file "
       "identifier: {id}",
       with({{Rec, Reach("record.GetHeaderText")}, {RawIn, Reach("raw.GetHeaderText")}})},
      {"GetHeaderMetaDataInternal",
       [&](KorFileIO& k, int id) {
         std::vector<std::vector<std::wstring>> values;
         // Here outputs and the closed id fall to the F text, because only the out-of-range id is
         // overridden.
         return k.GetHeaderMetaData(id, L"-Twice", values);
       },
       F("GetHeaderMetaData"),
       {{Rec, Reach("record.GetHeaderMetaData")},
        {RawIn, Reach("raw.GetHeaderMetaData")},
        {Oor, R("GetHeaderMetaData")}}},
  };
  Run(rows);
}

TEST_F(KorFileIORouting, Writing) {
  // Each setter and writer reaches only its own kind of output, and the fakes log count arguments
  // in the call name, e.g. "(2)". AddCommentToHeader's failure text names SetHeader. A Persyst
  // writer given the other Persyst kind's data fails with kWrongFormat rather than F.
  const std::vector<Row> rows = {
      {"SetHeader(QCC)",
       [&](KorFileIO& k, int id) { return k.SetHeader(id, (QCCHeaderRec*)nullptr); },
       F("SetHeader"),
       {{QccOut, Reach("qccWriter.SetHeader(qcc)")}, {Oor, R("SetHeader")}}},
      {"SetHeader(session)",
       [&](KorFileIO& k, int id) { return k.SetHeader(id, (SessionIndexHeaderRec*)nullptr); },
       F("SetHeader"),
       {{Ses, Reach("session.SetHeader(session)")}, {Oor, R("SetHeader")}}},
      {"SetHeader(subject)",
       [&](KorFileIO& k, int id) { return k.SetHeader(id, (SubjectHeaderRec*)nullptr); },
       F("SetHeader"),
       {{Sub, Reach("subject.SetHeader(subject)")}, {Oor, R("SetHeader")}}},
      {"SetHeader(text)",
       [&](KorFileIO& k, int id) { return k.SetHeader(id, L"-Key 1\r\n"); },
       F("SetHeader"),
       {{Out, Reach("writer.SetHeader(text)")}, {Oor, R("SetHeader")}}},
      {"AddCommentToHeader",
       [&](KorFileIO& k, int id) { return k.AddCommentToHeader(id, L"note"); },
       F("SetHeader"),
       {{Out, Reach("writer.AddCommentToHeader")}, {Oor, R("SetHeader")}}},
      {"AddCommentsToFile",
       [&](KorFileIO& k, int id) { return k.AddCommentsToFile(id, nullptr, 2); },
       F("WriteDataToFile"),
       {{LayOut, Reach("persystWriter.AddCommentsToFile(2)")},
        {DatOut, kWrongFormat},
        {Oor, R("WriteDataToFile")}}},
      {"ReplaceSessionIndexRec",
       [&](KorFileIO& k, int id) { return k.ReplaceSessionIndexRec(id, nullptr, 0); },
       F("WriteDataToFile"),
       {{Ses, Reach("session.ReplaceSessionIndexRec")}, {Oor, R("WriteDataToFile")}}},
      {"SetPassword",
       [&](KorFileIO& k, int id) {
         // The closed id gets the generic F text; every other kind except the subject gets the
         // SubjectFile text.
         std::string password = "secret";
         return k.SetPassword(id, password);
       },
       "KorFileIO::SetPassword() - Error, invalid parameter, file identifier does not have a "
       "SubjectFile associated with it.  File identifier value: {id}",
       {{Sub, Reach("subject.SetPassword")}, {Closed, F("SetPassword")}, {Oor, R("SetPassword")}}},
      {"WriteDataToFile(void*)",
       [&](KorFileIO& k, int id) {
         // Sixteen zero bytes through the untyped overload; only the record writer accepts them.
         char bytes[16] = {};
         return k.WriteDataToFile(id, static_cast<void*>(bytes), 16);
       },
       F("WriteDataToFile"),
       {{Out, Reach("writer.WriteData(16)")}, {Oor, R("WriteDataToFile")}}},
      {"WriteDataToFile(QCCRec*)",
       [&](KorFileIO& k, int id) { return k.WriteDataToFile(id, (QCCRec*)nullptr, 2); },
       F("WriteDataToFile"),
       {{QccOut, Reach("qccWriter.WriteDataToFile(qcc,2)")}, {Oor, R("WriteDataToFile")}}},
      {"WriteDataToFile(SessionIndexRec*)",
       [&](KorFileIO& k, int id) { return k.WriteDataToFile(id, (SessionIndexRec*)nullptr, 2); },
       F("WriteDataToFile"),
       {{Ses, Reach("session.WriteDataToFile(session,2)")}, {Oor, R("WriteDataToFile")}}},
      {"WriteDataToFile(SubjectRec*)",
       [&](KorFileIO& k, int id) { return k.WriteDataToFile(id, (SubjectRec*)nullptr, 2); },
       F("WriteDataToFile"),
       {{Sub, Reach("subject.WriteDataToFile(subject,2)")}, {Oor, R("WriteDataToFile")}}},
      {"WriteDataToFile(PersystDatRec*)",
       [&](KorFileIO& k, int id) { return k.WriteDataToFile(id, (PersystDatRec*)nullptr, 2); },
       F("WriteDataToFile"),
       {{DatOut, Reach("persystWriter.WriteDataToFile(dat,2)")},
        {LayOut, kWrongFormat},
        {Oor, R("WriteDataToFile")}}},
      {"WriteDataToFile(PersystLayRec*)",
       [&](KorFileIO& k, int id) { return k.WriteDataToFile(id, (PersystLayRec*)nullptr); },
       F("WriteDataToFile"),
       {{LayOut, Reach("persystWriter.WriteDataToFile(lay)")},
        {DatOut, kWrongFormat},
        {Oor, R("WriteDataToFile")}}},
  };
  Run(rows);
}

TEST_F(KorFileIORouting, PersystLayoutIsRecordZeroWithOneRecord) {
  // Starts at -5 so the check shows that the count was written.
  numRecords = -5;
  // The layout input has exactly one record, at index 0, and the read reports one record.
  ASSERT_EQ(io.GetDataFromIndex(ids[Lay], 0, data, numRecords), 0);
  EXPECT_EQ(numRecords, 1);
  EXPECT_NE(data, nullptr);
  void* record = nullptr;
  // The one-record form returns the same pointer.
  EXPECT_EQ(io.GetDataFromIndex(ids[Lay], 0, record), 0);  // the inline form accepts it
  EXPECT_EQ(record, data);
  // Index 1 is refused by KorFileIO itself, with the index in its text.
  EXPECT_EQ(io.GetDataFromIndex(ids[Lay], 1, data, numRecords), -1);
  EXPECT_EQ(io.GetLastErrorMessage(),
            L"KorFileIO::GetDataFromIndex() - Error, invalid parameter, record index (1) out of "
            L"range.");
}

TEST_F(KorFileIORouting, InlineOneRecordReadFailsWithItsOwnText) {
  void* record = nullptr;
  // The fake record reader's record at index 2 begins with the 64-bit value 30.
  EXPECT_EQ(io.GetDataFromIndex(ids[Rec], 2, record), 0);
  EXPECT_EQ(*static_cast<uint64_t*>(record), 30u);
  // The reader refuses index 9; the inline form hands its text on.
  EXPECT_EQ(io.GetDataFromIndex(ids[Rec], 9, record), -1);
  // The inline form passes the fake reader's own message on unchanged.
  EXPECT_EQ(io.GetLastErrorMessage(), L"Fake::GetDataFromIndex() - refused");
}

TEST_F(KorFileIORouting, PasswordResultIsMapped) {
  std::string password = "secret";
  // The fake subject's flag decides the result: accepted maps to 0, refused to -1 with the
  // SubjectFile message.
  world.subject.passwordAccepted = true;
  EXPECT_EQ(io.SetPassword(ids[Sub], password), 0);
  world.subject.passwordAccepted = false;
  EXPECT_EQ(io.SetPassword(ids[Sub], password), -1);
  EXPECT_EQ(io.GetLastErrorMessage(),
            L"SubjectFile::SetPassword() - Error, the password is not correct.");
}

TEST_F(KorFileIORouting, HeaderMetaDataCopiesEveryOccurrence) {
  // Prefilled with a stale entry to show that the output is replaced, not appended to.
  std::vector<std::vector<std::wstring>> values = {{L"stale"}};
  ASSERT_EQ(io.GetHeaderMetaData(ids[Rec], L"-Twice", values), 0);
  const std::vector<std::vector<std::wstring>> expected = {{L"a", L"b"}, {L"c", L"d"}};
  EXPECT_EQ(values, expected);
  // A key present with no values gives one empty inner list.
  ASSERT_EQ(io.GetHeaderMetaData(ids[Rec], L"-Empty", values), 0);
  EXPECT_EQ(values, std::vector<std::vector<std::wstring>>{{}});
  // A missing key fails, clears the output and passes the reader's message through.
  EXPECT_EQ(io.GetHeaderMetaData(ids[Rec], L"-Missing", values), -1);
  EXPECT_TRUE(values.empty());
  EXPECT_EQ(io.GetLastErrorMessage(),
            L"Fake::GetHeaderMetaData() - metaString (-Missing) not found in header.");
}

TEST_F(KorFileIORouting, FilePathCopiesReleaseThePreviousOne) {
  wchar_t* path = nullptr;
  ASSERT_EQ(KorFileIOTestPeer::GetFilePathInternal(io, ids[Out], path), 0);
  EXPECT_EQ(std::wstring(path), L"/d/b.qse");
  // The second copy replaces the first, which the interface releases itself, so the caller frees
  // only the last copy.
  ASSERT_EQ(KorFileIOTestPeer::GetFilePathInternal(io, ids[Ses], path), 0);  // releases the first
  EXPECT_EQ(std::wstring(path), L"/d/a.qsif");
  wchar_t* kept = path;
  EXPECT_EQ(KorFileIOTestPeer::GetFilePathInternal(io, ids[Closed], path), -1);
  EXPECT_EQ(path, kept);  // a refusal leaves the caller's pointer alone
  // Only the last copy handed out is still the caller's to free.
  KorFileIOTestPeer::FreeArray(io, path);
}

TEST_F(KorFileIORouting, SubChannelCountBelowOneFails) {
  // The fake record reader reports zero subchannels, which counts as an invalid count.
  world.record.subChannels = 0;
  count = 7;
  EXPECT_EQ(io.GetSubChannelCount(ids[Rec], count), -1);
  EXPECT_EQ(count, 0);  // written before the check
  EXPECT_EQ(io.GetLastErrorMessage(),
            L"KorFileIO::GetSubChannelCount() - Error, subchannel count not valid or undefined in "
            L"file.  File identifier value: " +
                std::to_wstring(ids[Rec]));
}
