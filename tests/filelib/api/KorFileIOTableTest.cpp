// The file table: identifier allocation and reuse, opening and closing, their failure texts,
// the two-direction session-index and subject files, and the last-error text.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <new>
#include <string>

#include "FakeFileObjects.h"
#include "KorFileIOTestPeer.h"
#include "api/FileRoutes.h"
#include "api/KorFileIO.h"
#include "text/KorText.h"

using namespace Korvantis;
using namespace KorDataTypes;
using KorTest::FakeWorld;

namespace {

// Converts wide text to UTF-8 so that gtest traces and failure messages can print paths and error
// texts.
std::string Narrow(const std::wstring& text) { return Text::WideToUtf8(text); }

// Gives each test a fresh FakeWorld and a KorFileIO built from its routes. Because world is
// declared first, it is constructed before io and destroyed after it, so the fake objects that
// io's destructor closes still exist.
class KorFileIOTable : public ::testing::Test {
 protected:
  FakeWorld world;
  KorFileIO io{world.Routes()};

  std::wstring Error() { return io.GetLastErrorMessage(); }
};

}  // namespace

// A default-constructed KorFileIO starts with a byte budget of 524288000, nothing in use, no files
// open and the no-error text.
TEST(KorFileIOConstruction, Defaults) {
  KorFileIO io;
  EXPECT_EQ(io.GetMaxNumBytesToUse(), 524288000u);
  EXPECT_EQ(io.GetNumBytesInUse(), 0u);
  EXPECT_EQ(io.GetNumInputFilesOpen(), 0);
  EXPECT_EQ(io.GetNumOutputFilesOpen(), 0);
  EXPECT_EQ(io.GetLastErrorMessage(), L"No Error Reported");

  // After construction, the soft limit on open files must reach the smaller of the hard limit and
  // 2048, with an infinite hard limit counting as 2048. For example, a hard limit of 1024 requires
  // a soft limit of at least 1024, while a hard limit of 4096 requires at least 2048.
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlim_t wanted =
      limit.rlim_max == RLIM_INFINITY || limit.rlim_max > 2048 ? rlim_t{2048} : limit.rlim_max;
  EXPECT_GE(limit.rlim_cur, wanted);
}

// For each kind whose route is empty in DefaultFileRoutes, opening fails with -1 and the
// identifier is set to -1. The error text names the kind and the path. Kinds the build does serve
// are skipped, so a build that serves all of them checks only the final counts.
TEST(KorFileIOConstruction, KindsThisBuildCannotServeAreRefusedByName) {
  const FileRoutes built = DefaultFileRoutes();
  KorFileIO io;
  struct Case {
    const wchar_t* path;
    bool served;
    const wchar_t* kind;
  };
  // The record reader counts as serving .qrd only if the factory exists and returns an object for
  // Raw.
  const Case inputs[] = {
      {L"/tmp/x.qrd", built.recordReader && built.recordReader(Raw) != nullptr, L"raw-data (.qrd)"},
      {L"/tmp/x.qcc", static_cast<bool>(built.qccReader), L"QCC (.qcc)"},
      {L"/tmp/x.qsif", static_cast<bool>(built.sessionIndex), L"session-index (.qsif)"},
      {L"/tmp/x.qsub", static_cast<bool>(built.subject), L"subject (.qsub)"},
      {L"/tmp/x.lay", static_cast<bool>(built.persystLayReader), L"Persyst layout (.lay)"},
      {L"/tmp/x.dat", static_cast<bool>(built.persystDatReader), L"Persyst data (.dat)"},
  };
  for (const Case& c : inputs) {
    if (c.served) continue;
    SCOPED_TRACE(Narrow(c.path));
    // The identifier starts at 7 so the test can see the refusal overwrite it with -1.
    int id = 7;
    EXPECT_EQ(io.OpenKorInputFile(c.path, id), -1);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(io.GetLastErrorMessage(),
              std::wstring(L"KorFileIO::OpenKorFile() - Error, ") + c.kind +
                  L" files cannot be opened for reading: this build of the library has no reader "
                  L"for them. FilePath " +
                  c.path);
  }
  struct OutCase {
    const wchar_t* path;
    KorDataType type;
    bool served;
    const wchar_t* kind;
  };
  // Record output kinds are checked by asking the writer factory for that type, and the other
  // kinds by whether their route is set.
  const OutCase outputs[] = {
      {L"/tmp/x.qse", SingleElectrode, built.recordWriter && built.recordWriter(SingleElectrode),
       L"record"},
      {L"/tmp/x.qrd", Raw, built.recordWriter && built.recordWriter(Raw), L"raw-data (.qrd)"},
      {L"/tmp/x.qcc", QCC, static_cast<bool>(built.qccWriter), L"QCC (.qcc)"},
      {L"/tmp/x.qsif", SessionIndex, static_cast<bool>(built.sessionIndex),
       L"session-index (.qsif)"},
      {L"/tmp/x.qsub", Subject, static_cast<bool>(built.subject), L"subject (.qsub)"},
      {L"/tmp/x.lay", PersystLayout, static_cast<bool>(built.persystWriter), L"Persyst"},
  };
  for (const OutCase& c : outputs) {
    if (c.served) continue;
    SCOPED_TRACE(Narrow(c.path));
    int id = 7;
    EXPECT_EQ(io.OpenKorOutputFile(c.path, c.type, id, 0), -1);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(io.GetLastErrorMessage(),
              std::wstring(L"KorFileIO::OpenKorOutputFile() - Error, ") + c.kind +
                  L" files cannot be opened for writing: this build of the library has no writer "
                  L"for them. FilePath " +
                  c.path);
  }
  // Refused opens leave no file counted in either direction.
  EXPECT_EQ(io.GetNumInputFilesOpen(), 0);
  EXPECT_EQ(io.GetNumOutputFilesOpen(), 0);
}

// Input and output files draw from one pool of identifiers, and the lowest free number is handed
// out first. Trace: a, b and c get 0, 1 and 2. Closing 0 lets d take 0, and the two opens of a
// take 3 and 4. Closing 2 lets e take 2. After both close-all calls, f gets 0.
TEST_F(KorFileIOTable, IdentifiersAreSharedAndReusedLowestFirst) {
  enum Action { In, Out, CloseIn, CloseOut, CloseAllIn, CloseAllOut };
  struct Step {
    Action action;
    const wchar_t* path;  // or the identifier to close, as text
    int id;               // identifier expected (opens) or closed
    int inputs;
    int outputs;
  };
  const Step steps[] = {
      {In, L"a.qse", 0, 1, 0},         {In, L"b.qse", 1, 2, 0},  {Out, L"c.qse", 2, 2, 1},
      {CloseIn, nullptr, 0, 1, 1},     {Out, L"d.qse", 0, 1, 2}, {In, L"a.qse", 3, 2, 2},
      {In, L"a.qse", 4, 3, 2},  // one file opened twice for reading: two identifiers
      {CloseOut, nullptr, 2, 3, 1},    {In, L"e.qcs", 2, 4, 1},  {CloseAllIn, nullptr, 0, 0, 1},
      {CloseAllOut, nullptr, 0, 0, 0}, {Out, L"f.qse", 0, 0, 1},
  };
  // The step number labels failures, so a broken expectation names its row in the table.
  int stepNo = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(stepNo++);
    // Each step starts from -5 so that an open which never writes the identifier is caught.
    int id = -5;
    switch (step.action) {
      case In:
        ASSERT_EQ(io.OpenKorInputFile(step.path, id), 0) << Narrow(Error());
        EXPECT_EQ(id, step.id);
        break;
      case Out:
        ASSERT_EQ(io.OpenKorOutputFile(step.path, SingleElectrode, id, 0), 0) << Narrow(Error());
        EXPECT_EQ(id, step.id);
        break;
      case CloseIn: EXPECT_EQ(io.CloseKorInputFile(step.id), 0); break;
      case CloseOut: EXPECT_EQ(io.CloseKorOutputFile(step.id), 0); break;
      case CloseAllIn: EXPECT_EQ(io.CloseAllInputFiles(), 0); break;
      case CloseAllOut: EXPECT_EQ(io.CloseAllOutputFiles(), 0); break;
    }
    EXPECT_EQ(io.GetNumInputFilesOpen(), step.inputs);
    EXPECT_EQ(io.GetNumOutputFilesOpen(), step.outputs);
  }
  // The only file left is f.qse at identifier 0, written as SingleElectrode. Only its writer's
  // fake object should still be alive.
  KorDataType type = Invalid;
  EXPECT_EQ(io.GetFiletype(0, type), 0);
  EXPECT_EQ(type, SingleElectrode);
  EXPECT_EQ(world.alive, 1);
}

// The setup holds identifier 0 for reading held.qse. It then opens s.qsif for writing and for
// reading, and both opens yield identifier 1. Every refusal below must then leave the table as it
// was.
TEST_F(KorFileIOTable, OpenFailuresLeaveTheIdentifierFree) {
  int held = -1;
  ASSERT_EQ(io.OpenKorInputFile(L"/d/held.qse", held), 0);
  int session = -1;
  ASSERT_EQ(io.OpenKorOutputFile(L"/d/s.qsif", SessionIndex, session, 0), 0);
  ASSERT_EQ(io.OpenKorInputFile(L"/d/s.qsif", session), 0);

  struct Case {
    const char* name;
    bool output;
    const wchar_t* path;
    KorDataType type;
    std::wstring text;
  };
  // The cases cover unknown and missing extensions, a path already open for reading, a type that
  // differs from the open output, a second writer on the same session file, and a type that does
  // not match the extension, quoting both numbers.
  const Case cases[] = {
      {"dot-t", false, L"/d/x.t", Invalid,
       L"KorFileIO::OpenKorFile() - File extension did not have a valid type associated with "
       L"it. FilePath /d/x.t was unable to be opened."},
      {"no extension", false, L"/d/noext", Invalid,
       L"KorFileIO::OpenKorFile() - File extension did not have a valid type associated with "
       L"it. FilePath /d/noext was unable to be opened."},
      {"open for reading", true, L"/d/held.qse", SingleElectrode,
       L"KorFileIO::OpenKorOutputFile() - Error opening file: /d/held.qse.  The file has already "
       L"been opened for output."},
      {"session as subject", true, L"/d/s.qsif", Subject,
       L"KorFileIO::OpenKorOutputFile() - Error opening file: /d/s.qsif.  The file type does not "
       L"match existing open output file."},
      {"session written twice", true, L"/d/s.qsif", SessionIndex,
       L"KorFileIO::OpenKorOutputFile() - Cannot open a file for writing more than once at the "
       L"same time. FilePath /d/s.qsif"},
      {"tetrode into .qse", true, L"/d/t.qse", Tetrode,
       L"KorFileIO::OpenKorOutputFile() - Error opening file: /d/t.qse.  The file type requested "
       L"(4) does not match the type of the file extension (1)."},
      {"single electrode into .qrd", true, L"/d/t.qrd", SingleElectrode,
       L"KorFileIO::OpenKorOutputFile() - Error opening file: /d/t.qrd.  The file type requested "
       L"(1) does not match the type of the file extension (8)."},
      // Types outside the table, and table types of other kinds, for a record path.
      {"MClustTS into .qse", true, L"/d/t.qse", MClustTS,
       L"KorFileIO::OpenKorOutputFile() - Error opening file: /d/t.qse.  The file type requested "
       L"(9) does not match the type of the file extension (1)."},
      {"type 16 into .qse", true, L"/d/t.qse", static_cast<KorDataType>(16),
       L"KorFileIO::OpenKorOutputFile() - Error opening file: /d/t.qse.  The file type requested "
       L"(16) does not match the type of the file extension (1)."},
      {"type 200 into .qse", true, L"/d/t.qse", static_cast<KorDataType>(200),
       L"KorFileIO::OpenKorOutputFile() - Error opening file: /d/t.qse.  The file type requested "
       L"(200) does not match the type of the file extension (1)."},
      {"type 255 into .qse", true, L"/d/t.qse", static_cast<KorDataType>(255),
       L"KorFileIO::OpenKorOutputFile() - Error opening file: /d/t.qse.  The file type requested "
       L"(255) does not match the type of the file extension (1)."},
      {"single electrode into .qsif", true, L"/d/t.qsif", SingleElectrode,
       L"KorFileIO::OpenKorOutputFile() - Error opening file: /d/t.qsif.  The file type requested "
       L"(1) does not match the type of the file extension (11)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The identifier starts at 99 so the test can check that each failure resets it to -1.
    int id = 99;
    const int result =
        c.output ? io.OpenKorOutputFile(c.path, c.type, id, 0) : io.OpenKorInputFile(c.path, id);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(Error(), c.text);
  }
  // The reader's and the writer's own refusals come through unchanged, with their code.
  world.record.openResult = -7;
  int id = 99;
  EXPECT_EQ(io.OpenKorInputFile(L"/d/r.qse", id), -7);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(Error(), L"Fake::OpenKorFile() - refused /d/r.qse");
  world.writer.openResult = -1;
  EXPECT_EQ(io.OpenKorOutputFile(L"/d/w.qse", SingleElectrode, id, 0), -1);
  EXPECT_EQ(Error(), L"Fake::OpenKorFile() - refused /d/w.qse");

  // Two files are open for reading (held.qse and s.qsif), and one for writing (s.qsif).
  EXPECT_EQ(io.GetNumInputFilesOpen(), 2);
  EXPECT_EQ(io.GetNumOutputFilesOpen(), 1);
  // Two objects remain alive: the held reader and the single s.qsif object that serves both
  // directions. The refused reader and writer were destroyed.
  EXPECT_EQ(world.alive, 2);  // the refused objects are gone
  // With the fake reader accepting again, the next open gets 2, the lowest free number, which
  // shows that no failed open kept a slot.
  world.record.openResult = 0;
  ASSERT_EQ(io.OpenKorInputFile(L"/d/next.qse", id), 0);
  EXPECT_EQ(id, 2);  // 0 and 1 are taken; nothing leaked into the table
}

// Both record factories throw bad_alloc. KorFileIO turns this into -1 with the null-pointer text,
// without counting a file. The QCC route is left alone, so a .qcc open still succeeds and gets 0.
TEST(KorFileIOOpen, RunningOutOfMemoryForTheObjectIsReported) {
  FakeWorld world;
  FileRoutes routes = world.Routes();
  routes.recordReader = [](KorDataType) -> std::unique_ptr<RecordReaderObject> {
    throw std::bad_alloc();
  };
  routes.recordWriter = [](KorDataType) -> std::unique_ptr<RecordWriterObject> {
    throw std::bad_alloc();
  };
  KorFileIO io{routes};
  int id = 7;
  EXPECT_EQ(io.OpenKorInputFile(L"/d/a.qse", id), -1);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(io.GetLastErrorMessage(),
            L"KorFileIO::OpenKorFile() - Error allocating memory, a null pointer was returned. "
            L"FilePath /d/a.qse was unable to be opened.");
  EXPECT_EQ(io.OpenKorOutputFile(L"/d/a.qse", SingleElectrode, id, 0), -1);
  EXPECT_EQ(io.GetLastErrorMessage(),
            L"KorFileIO::OpenKorOutputFile() - Error allocating memory, a null pointer was "
            L"returned. FilePath /d/a.qse was unable to be opened.");
  EXPECT_EQ(io.GetNumInputFilesOpen(), 0);
  EXPECT_EQ(io.GetNumOutputFilesOpen(), 0);
  ASSERT_EQ(io.OpenKorInputFile(L"/d/a.qcc", id), 0);  // other kinds are unaffected
  EXPECT_EQ(id, 0);
}

// The input file gets 0, the output file gets 1, and 5 is never used. Both -1 and 1200 fall
// outside the table, so valid identifiers run from 0 to 1199.
TEST_F(KorFileIOTable, CloseFailureTexts) {
  int input = -1, output = -1;
  ASSERT_EQ(io.OpenKorInputFile(L"in.qse", input), 0);
  ASSERT_EQ(io.OpenKorOutputFile(L"out.qse", SingleElectrode, output, 0), 0);
  const int freeId = 5;
  struct Case {
    bool input;
    int id;
    const wchar_t* reason;
  };
  const Case cases[] = {
      {true, -1, L"parameter is out of range"},
      {true, 1200, L"parameter is out of range"},
      {true, freeId, L"file identifier does not have a file associated with it"},
      {true, output, L"file identifier is not associated with an input file"},
      {false, -1, L"parameter is out of range"},
      {false, 1200, L"parameter is out of range"},
      {false, freeId, L"file identifier does not have a file associated with it"},
      {false, input, L"file identifier is not associated with an output file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input ? "input " : "output ") + std::to_string(c.id));
    const int result = c.input ? io.CloseKorInputFile(c.id) : io.CloseKorOutputFile(c.id);
    EXPECT_EQ(result, -1);
    const std::wstring label = c.input ? L"CloseKorInputFile" : L"CloseKorOutputFile";
    // All close refusals share one format: the method name, the reason, then the identifier as
    // given.
    EXPECT_EQ(Error(), L"KorFileIO::" + label + L"() - Error, invalid parameter, " + c.reason +
                           L".  File identifier value: " + std::to_wstring(c.id));
  }
  EXPECT_EQ(io.GetNumInputFilesOpen(), 1);
  EXPECT_EQ(io.GetNumOutputFilesOpen(), 1);
}

// When the writer's close fails, its code (-3) and its text come back. The slot is still freed and
// the object destroyed, so asking for the file type of that identifier then fails.
TEST_F(KorFileIOTable, FailedWriterCloseFreesTheIdentifierAndReturnsTheCode) {
  int id = -1;
  ASSERT_EQ(io.OpenKorOutputFile(L"w.qse", SingleElectrode, id, 0), 0);
  world.writer.closeResult = -3;
  EXPECT_EQ(io.CloseKorOutputFile(id), -3);
  EXPECT_EQ(Error(), L"Fake::CloseKorFile() - failed");
  EXPECT_EQ(io.GetNumOutputFilesOpen(), 0);
  EXPECT_EQ(world.alive, 0);
  KorDataType type = Tetrode;
  EXPECT_EQ(io.GetFiletype(id, type), -1);
}

// The reader side behaves differently from the writer side. If ShutDown fails, the file stays open
// with its bytes still counted and remains readable. A later close succeeds once ShutDown reports
// success.
TEST_F(KorFileIOTable, FailedReaderShutDownKeepsTheFileOpen) {
  int id = -1;
  ASSERT_EQ(io.OpenKorInputFile(L"r.qse", id), 0);
  const unsigned int inUse = io.GetNumBytesInUse();
  world.record.shutDownResult = -1;
  EXPECT_EQ(io.CloseKorInputFile(id), -1);
  EXPECT_EQ(Error(), L"Fake::ShutDown() - failed");
  EXPECT_EQ(io.GetNumInputFilesOpen(), 1);
  EXPECT_EQ(io.GetNumBytesInUse(), inUse);
  int count = 0;
  EXPECT_EQ(io.GetNumRecordsInFile(id, count), 0);
  world.record.shutDownResult = 0;
  EXPECT_EQ(io.CloseKorInputFile(id), 0);
  EXPECT_EQ(io.GetNumInputFilesOpen(), 0);
}

// Session-index and subject files keep one identifier and one object for both directions;
// closing a direction that is not open is refused and the counts stay right.
TEST_F(KorFileIOTable, TwoDirectionLifecycle) {
  // Session-index and subject files go through the same lifecycle, each labelled by its type
  // number.
  for (KorDataType type : {SessionIndex, Subject}) {
    SCOPED_TRACE(static_cast<int>(type));
    const std::wstring path = type == SessionIndex ? L"/d/s.qsif" : L"/d/s.qsub";
    const std::wstring notOutput =
        L"KorFileIO::CloseKorOutputFile() - Error, invalid parameter, file identifier is not "
        L"associated with an output file.  File identifier value: 0";
    const std::wstring notInput =
        L"KorFileIO::CloseKorInputFile() - Error, invalid parameter, file identifier is not "
        L"associated with an input file.  File identifier value: 0";

    int written = -1, read = -1, again = -1;
    ASSERT_EQ(io.OpenKorOutputFile(path.c_str(), type, written, 0), 0);
    // This file is open only for writing, so closing it for reading is refused.
    EXPECT_EQ(io.CloseKorInputFile(written), -1);  // open only for writing
    EXPECT_EQ(Error(), notInput);
    ASSERT_EQ(io.OpenKorInputFile(path.c_str(), read), 0);
    EXPECT_EQ(read, written);
    // A second open for reading returns the same identifier and does not raise the input count.
    ASSERT_EQ(io.OpenKorInputFile(path.c_str(), again), 0);  // already reading: same, not counted
    EXPECT_EQ(again, written);
    EXPECT_EQ(io.GetNumInputFilesOpen(), 1);
    EXPECT_EQ(io.GetNumOutputFilesOpen(), 1);

    // Closing the writing side leaves the object alive and readable through the same identifier.
    EXPECT_EQ(io.CloseKorOutputFile(written), 0);
    EXPECT_EQ(io.GetNumOutputFilesOpen(), 0);
    EXPECT_EQ(io.CloseKorOutputFile(written), -1);  // the writing side is closed already
    EXPECT_EQ(Error(), notOutput);
    EXPECT_EQ(io.GetNumOutputFilesOpen(), 0);
    int count = 0;
    EXPECT_EQ(io.GetNumRecordsInFile(read, count), 0);  // still usable for reading

    EXPECT_EQ(io.CloseKorInputFile(read), 0);
    EXPECT_EQ(io.GetNumInputFilesOpen(), 0);
    // The shared object is destroyed only once both directions are closed.
    EXPECT_EQ(world.alive, 0);
    EXPECT_EQ(io.CloseKorInputFile(read), -1);
    EXPECT_EQ(Error(),
              L"KorFileIO::CloseKorInputFile() - Error, invalid parameter, file identifier does "
              L"not have a file associated with it.  File identifier value: 0");

    // Read first, then write: the second open returns the same identifier.
    ASSERT_EQ(io.OpenKorInputFile(path.c_str(), read), 0);
    // When the file is opened for reading first, closing the write side is refused. A later open
    // for writing then reuses the same identifier.
    EXPECT_EQ(io.CloseKorOutputFile(read), -1);
    EXPECT_EQ(Error(), notOutput);
    ASSERT_EQ(io.OpenKorOutputFile(path.c_str(), type, written, 0), 0);
    EXPECT_EQ(written, read);
    // After the read side is closed, only the write side holds the identifier, so a second input
    // close is refused as not an input file.
    EXPECT_EQ(io.CloseKorInputFile(read), 0);
    EXPECT_EQ(io.CloseKorInputFile(read), -1);
    EXPECT_EQ(Error(), notInput);
    EXPECT_EQ(io.GetNumInputFilesOpen(), 0);
    // CloseAllInputFiles succeeds even though the identifier is still held for writing.
    // CloseAllOutputFiles then releases the last side, leaving no objects and no bytes in use.
    EXPECT_EQ(io.CloseAllInputFiles(), 0);  // nothing open for reading: nothing to refuse
    EXPECT_EQ(io.CloseAllOutputFiles(), 0);
    EXPECT_EQ(io.GetNumOutputFilesOpen(), 0);
    EXPECT_EQ(world.alive, 0);
    EXPECT_EQ(io.GetNumBytesInUse(), 0u);
  }
}

// The same path can be opened for reading 1200 times, filling identifiers 0 to 1199 in order.
TEST_F(KorFileIOTable, AllIdentifiersInUse) {
  int id = -1;
  for (int i = 0; i < 1200; ++i) {
    ASSERT_EQ(io.OpenKorInputFile(L"/d/a.qse", id), 0);
    ASSERT_EQ(id, i);
  }
  // With every slot taken, input and output opens fail with different texts.
  EXPECT_EQ(io.OpenKorInputFile(L"/d/b.qse", id), -1);
  EXPECT_EQ(Error(),
            L"KorFileIO::OpenKorFile() - Error opening file: /d/b.qse.  The max number of "
            L"files(1200) have been opened.");
  EXPECT_EQ(io.OpenKorOutputFile(L"/d/b.qse", SingleElectrode, id, 0), -1);
  EXPECT_EQ(Error(),
            L"KorFileIO::OpenKorOutputFile() - Error opening file: /d/b.qse.  An empty spot in "
            L"our file list was not found.  MaxNumFiles: 1200.  NumFilesInUse: 1200");
  // Freeing 17 lets an output take it. The next input open then fails with the empty-spot text
  // rather than the max-files text.
  ASSERT_EQ(io.CloseKorInputFile(17), 0);
  ASSERT_EQ(io.OpenKorOutputFile(L"/d/b.qse", SingleElectrode, id, 0), 0);
  EXPECT_EQ(id, 17);
  EXPECT_EQ(io.OpenKorInputFile(L"/d/c.qse", id), -1);
  EXPECT_EQ(Error(),
            L"KorFileIO::OpenKorFile() - Error opening file: /d/c.qse.  An empty spot in our file "
            L"list was not found.  MaxFileCount: 1200  NumFilesInUse: 1199");
  EXPECT_EQ(io.CloseAllInputFiles(), 0);
  EXPECT_EQ(io.CloseAllOutputFiles(), 0);
  EXPECT_EQ(world.alive, 0);
}

// Destroying a KorFileIO closes all that it holds. The inner Take discards the records of the
// opens, so only the destructor's calls are compared: readers are shut down before writers are
// closed, and the subject object receives both calls.
TEST_F(KorFileIOTable, DestructionClosesEverything) {
  {
    KorFileIO scoped{world.Routes()};
    int id = -1;
    ASSERT_EQ(scoped.OpenKorInputFile(L"a.qse", id), 0);
    ASSERT_EQ(scoped.OpenKorOutputFile(L"b.qse", SingleElectrode, id, 0), 0);
    ASSERT_EQ(scoped.OpenKorOutputFile(L"s.qsub", Subject, id, 0), 0);
    ASSERT_EQ(scoped.OpenKorInputFile(L"s.qsub", id), 0);
    world.Take();
  }
  EXPECT_EQ(world.alive, 0);
  const std::vector<std::string> expected = {"record.ShutDown", "subject.ShutDown",
                                             "writer.CloseKorFile", "subject.CloseKorFile"};
  EXPECT_EQ(world.Take(), expected);
}

// The error text stays in place until another failure replaces it. A success does not clear it.
TEST_F(KorFileIOTable, LastErrorTextIsKeptAndCopiedOut) {
  EXPECT_EQ(Error(), L"No Error Reported");
  EXPECT_EQ(io.CloseKorInputFile(3), -1);
  const std::wstring failure = Error();
  int id = -1;
  ASSERT_EQ(io.OpenKorInputFile(L"a.qse", id), 0);
  EXPECT_EQ(Error(), failure);  // a success does not clear it

  wchar_t* text = nullptr;
  // The internal getter hands back a wide array that must be released with FreeArray. Passing the
  // same pointer back in a second call lets the getter release the earlier array.
  ASSERT_EQ(KorFileIOTestPeer::GetLastErrorMessageInternal(io, text), 0);
  wchar_t* first = text;
  ASSERT_EQ(KorFileIOTestPeer::GetLastErrorMessageInternal(io, text), 0);  // releases `first`
  EXPECT_EQ(std::wstring(text), failure);
  (void)first;
  KorFileIOTestPeer::FreeArray(io, text);
  // FreeArray accepts a null pointer.
  KorFileIOTestPeer::FreeArray(io, nullptr);
}
