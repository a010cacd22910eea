// Where a plot's records come from: live sources against the counting streaming client,
// File sources and their type rules, and the walk over a trigger file.

#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/RecordFixtures.h"
#include "support/plots/PlotTestWorld.h"
#include "text/KorText.h"

namespace {

using KorTest::PlotTestWorld;
using KorTest::RecordingPlot;
using Streams = std::map<std::wstring, int>;
using Calls = std::vector<std::wstring>;

// ---- Live sources ---------------------------------------------------------------------------

// Two live plots on one client: A (a Peth) and B (a Raster).
struct LiveWorld {
  PlotTestWorld world;
  // A is held by unique_ptr so that a case can reset it and check what deleting a plot gives back.
  std::unique_ptr<RecordingPlot> a = std::make_unique<RecordingPlot>(world.Services(), Peth);
  std::unique_ptr<RecordingPlot> b = std::make_unique<RecordingPlot>(world.Services(), Raster);

  void List(std::vector<std::wstring> names, std::vector<std::wstring> types) {
    world.serverObjects.Replace(names, types);
  }
  // SE1 and SE2 listed as SEScAcqEnt and Events as EventAcqEnt, the listing most cases start from.
  void ListRig() {
    List({L"SE1", L"SE2", L"Events"}, {L"SEScAcqEnt", L"SEScAcqEnt", L"EventAcqEnt"});
  }
};

// steps drive the plots; streams and calls are then compared with the client's record; check, when
// not null, runs last for anything else the case needs.
struct LiveCase {
  const char* name;
  std::function<void(LiveWorld&)> steps;
  Streams streams;  ///< users of each stream afterwards
  Calls calls;      ///< every client call, in order
  std::function<void(LiveWorld&)> check;
};

// Each case runs from a fresh LiveWorld in the parameterised test below.
const LiveCase kLiveCases[] = {
    {"UnchangedNameDoesNothing",
     [](LiveWorld& w) {
       w.ListRig();
       w.a->SetDataSource1(L"SE1");
       // Reset so that only the second, unchanged set is counted.
       w.a->clears = 0;
       w.a->SetDataSource1(L"SE1");
     },
     {{L"SE1", 1}},
     {L"open SE1"},
     [](LiveWorld& w) { EXPECT_EQ(w.a->clears, 0); }},
    {"NameNotListedIsStoredWithoutAStream",
     [](LiveWorld& w) {
       w.ListRig();
       // SE9 is absent from the listing: the name is kept and shown, and the display is cleared
       // once, but no open call is made.
       w.a->SetDataSource1(L"SE9");
     },
     {},
     {},
     [](LiveWorld& w) {
       EXPECT_EQ(w.a->GetDataSource1(), L"SE9");
       EXPECT_EQ(w.a->GetPropertyValue(kDataSource1Property), L"SE9");
       EXPECT_EQ(w.a->clears, 1);
     }},
    {"ListedLaterOpensOnceSetAgainAfterAnother",
     [](LiveWorld& w) {
       // Set before anything is listed, so no stream is taken.
       w.a->SetDataSource1(L"SE2");
       w.ListRig();
       w.a->SetDataSource1(L"SE2");  // unchanged: still nothing
       // A different name forces a new lookup, which now finds SE1 and then SE2 in the listing:
       // open SE1, close SE1, open SE2.
       w.a->SetDataSource1(L"SE1");
       w.a->SetDataSource1(L"SE2");
     },
     {{L"SE2", 1}},
     {L"open SE1", L"close SE1", L"open SE2"},
     nullptr},
    {"TwoPlotsShareAnObject",
     [](LiveWorld& w) {
       w.ListRig();
       // Each plot's use is its own open call, so SE1 is opened twice; when A switches away one
       // use is closed and B keeps SE1 at one user.
       w.a->SetDataSource1(L"SE1");
       w.b->SetDataSource1(L"SE1");
       w.a->SetDataSource1(L"SE2");
     },
     {{L"SE1", 1}, {L"SE2", 1}},
     {L"open SE1", L"open SE1", L"close SE1", L"open SE2"},
     nullptr},
    {"DataAndTriggerOnOneObjectHoldTwoUses",
     [](LiveWorld& w) {
       w.ListRig();
       w.a->SetDataSource1(L"SE1");
       // The trigger on SE1 is a second use of the same object and a second open; moving it to
       // Events closes only that use.
       w.a->SetTriggerSource(L"SE1");
       w.a->SetTriggerSource(L"Events");
     },
     {{L"SE1", 1}, {L"Events", 1}},
     {L"open SE1", L"open SE1", L"close SE1", L"open Events"},
     [](LiveWorld& w) {
       std::wstring source, type;
       w.a->GetTriggerSource(source, type);
       // The trigger type comes from the listing, where Events is an EventAcqEnt.
       EXPECT_EQ(type, kEventAcqEnt);
     }},
    {"ConnectAfterSetOpensAndTakesTheType",
     [](LiveWorld& w) {
       w.a->SetDataSource1(L"SE1");
       w.a->SetTriggerSource(L"Events");
       // Sources set before the listing hold no streams until ConnectDataSources looks them up
       // again.
       w.ListRig();
       w.a->ConnectDataSources();
       w.a->ConnectDataSources();  // already held: nothing more
     },
     {{L"SE1", 1}, {L"Events", 1}},
     {L"open SE1", L"open Events"},
     [](LiveWorld& w) {
       std::wstring source, type;
       w.a->GetTriggerSource(source, type);
       EXPECT_EQ(type, kEventAcqEnt);
     }},
    {"ConnectToAServerWithoutTheObjectGivesItsStreamUp",
     [](LiveWorld& w) {
       w.ListRig();
       w.a->SetDataSource1(L"SE1");
       w.a->SetTriggerSource(L"Events");
       // The new listing holds neither SE1 nor Events, so connecting closes both streams, keeps
       // both names and resets only the trigger type.
       w.List({L"TT1"}, {L"TTScAcqEnt"});
       w.a->ConnectDataSources();
     },
     {},
     {L"open SE1", L"open Events", L"close SE1", L"close Events"},
     [](LiveWorld& w) {
       std::wstring source, type;
       w.a->GetTriggerSource(source, type);
       EXPECT_EQ(source, L"Events");
       EXPECT_EQ(type, kNoSelection);
       EXPECT_EQ(w.a->GetDataSource1(), L"SE1");
     }},
    // Disconnecting closes the streams and keeps the sources, their panel lines and the
    // figure; the next connection opens the same streams again.
    {"DisconnectClosesTheStreamsAndKeepsTheSources",
     [](LiveWorld& w) {
       w.ListRig();
       w.a->SetDataSource1(L"SE1");
       w.a->SetTriggerSource(L"Events");
       w.b->SetDataSource1(L"SE1");
       w.a->clears = 0;
       // B still holds SE1, so after A lets go SE1 keeps one user.
       w.a->DisconnectDataSources();
       w.a->DisconnectDataSources();  // nothing held any more: no call
     },
     {{L"SE1", 1}},
     {L"open SE1", L"open Events", L"open SE1", L"close SE1", L"close Events"},
     [](LiveWorld& w) {
       EXPECT_EQ(w.a->GetDataSource1(), L"SE1");
       EXPECT_EQ(w.a->GetPropertyValue(kDataSource1Property), L"SE1");
       std::wstring source, type;
       w.a->GetTriggerSource(source, type);
       EXPECT_EQ(source, L"Events");
       EXPECT_EQ(type, kEventAcqEnt);
       EXPECT_EQ(w.a->GetPropertyValue(kTriggerSourceProperty), L"Events");
       EXPECT_EQ(w.a->clears, 0);
       // Reconnecting opens the same two streams again: SE1 now has two users, A and B.
       w.a->ConnectDataSources();
       EXPECT_EQ(w.world.streams.OpenStreams(), (Streams{{L"SE1", 2}, {L"Events", 1}}));
     }},
    {"DeletingAPlotGivesItsStreamsBack",
     [](LiveWorld& w) {
       w.ListRig();
       w.a->SetDataSource1(L"SE1");
       w.a->SetTriggerSource(L"Events");
       w.b->SetTriggerSource(L"Events");
       // Destroying A closes its SE1 and Events uses; B's use of Events remains.
       w.a.reset();
     },
     {{L"Events", 1}},
     {L"open SE1", L"open Events", L"open Events", L"close SE1", L"close Events"},
     nullptr},
    {"DuplicateListEntriesOpenAndCloseOnce",
     [](LiveWorld& w) {
       // SE1 is listed twice but opened once and closed once; setting kNoSelection gives the
       // stream up.
       w.List({L"SE1", L"SE1"}, {L"SEScAcqEnt", L"SEScAcqEnt"});
       w.a->SetDataSource1(L"SE1");
       w.a->SetDataSource1(kNoSelection);
     },
     {},
     {L"open SE1", L"close SE1"},
     nullptr},
};

class LiveSources : public ::testing::TestWithParam<LiveCase> {};

// Besides the case's own expectations, every close must match an earlier open and no case may
// write a log line.
TEST_P(LiveSources, OpenOncePerSourceTakenAndCloseOncePerSourceGivenUp) {
  LiveWorld w;
  GetParam().steps(w);
  EXPECT_EQ(w.world.streams.OpenStreams(), GetParam().streams);
  EXPECT_EQ(w.world.streams.Calls(), GetParam().calls);
  EXPECT_EQ(w.world.streams.UnbalancedCloses(), 0);
  EXPECT_TRUE(w.world.LogLines().empty());
  if (GetParam().check) GetParam().check(w);
}

INSTANTIATE_TEST_SUITE_P(Sequences, LiveSources, ::testing::ValuesIn(kLiveCases),
                         KorTest::CaseName());

// A batch in delivery holds the plot's lock: no client call may be made while it is held.
TEST(LiveSources, NoPlotLockIsHeldAcrossAClientCall) {
  LiveWorld w;
  w.ListRig();
  int calls = 0;
  // On each client call a second thread tries the plot's lock; try_to_lock fails if any thread
  // holds it. launch::async forces a new thread, so the probe does not run on the thread making
  // the call.
  w.world.streams.SetOnCall([&](const std::wstring&, const std::wstring&) {
    ++calls;
    auto free = std::async(std::launch::async, [&] {
      std::unique_lock lock(w.a->Lock(), std::try_to_lock);
      return lock.owns_lock();
    });
    EXPECT_TRUE(free.get());
  });
  w.a->SetDataSource1(L"SE1");
  w.a->SetTriggerSource(L"Events");
  w.a->SetTriggerSource(L"SE2");
  w.world.serverObjects.Clear();
  w.a->ConnectDataSources();
  w.ListRig();
  w.a->ConnectDataSources();
  w.a->DisconnectDataSources();
  // Ten calls: open SE1, open Events, close Events and open SE2, close both against the empty
  // listing, open both again, and close both on disconnect.
  EXPECT_EQ(calls, 10);
}

// ---- File sources ---------------------------------------------------------------------------

std::string OneRecordOf(const std::string& extension) {
  return KorTest::RecordForExtension(extension, 1000);
}

struct FileCase {
  const char* name;
  int plotType;
  bool trigger;           ///< the file is set as trigger source, else as data source 1
  const char* extension;  ///< of a one-record file; "" for a path that does not exist
  // Expected return of the Set call: 0 when the file is taken, -1 when it is refused.
  int result;
  const wchar_t* error;  ///< expected ERROR line, the path written as %s
  // Expected trigger type afterwards; null stands for kNoSelection.
  const wchar_t* triggerType;
  const char* notRecords = nullptr;  ///< the file's whole content instead of one record
};

// Refusals give the file type by number and say which kinds the plot reads; only the message
// prefix is compared.
const FileCase kFileCases[] = {
    {"SpikeFileIntoPethFile", PethFile, false, ".qtt", 0, nullptr, nullptr},
    {"CscIntoPethFileRefused", PethFile, false, ".qcs", -1,
     L"DisplayPlot::SetFileDataSource1() - Error, invalid filetype(5), file must be a spike data "
     L"file.",
     nullptr},
    {"EventFileIntoRasterFileRefused", RasterFile, false, ".qev", -1,
     L"DisplayPlot::SetFileDataSource1() - Error, invalid filetype(6), file must be a spike data "
     L"file.",
     nullptr},
    {"CscIntoCscAverageFile", CscAverageFile, false, ".qcs", 0, nullptr, nullptr},
    {"SpikeFileIntoCscAverageFileRefused", CscAverageFile, false, ".qse", -1,
     L"DisplayPlot::SetFileDataSource1() - Error, invalid filetype(1), file must be a CSC data "
     L"file.",
     nullptr},
    {"EventFileIntoFftFileRefused", FftFile, false, ".qev", -1,
     L"DisplayPlot::SetFileDataSource1() - Error, invalid filetype(6), file must be a CSC data "
     L"file.",
     nullptr},
    {"MissingDataFile", PethFile, false, "", -1,
     L"DisplayPlot::SetFileDataSource1() - Error opening file. File: %s, ErrorMsg: ", nullptr},
    {"EventTriggerFile", PethFile, true, ".qev", 0, nullptr, L"EventAcqEnt"},
    {"SingleElectrodeTriggerFile", CscOverlayFile, true, ".qse", 0, nullptr, L"SEScAcqEnt"},
    {"StereotrodeTriggerFile", XcrFile, true, ".qst", 0, nullptr, L"STScAcqEnt"},
    {"TetrodeTriggerFile", RasterFile, true, ".qtt", 0, nullptr, L"TTScAcqEnt"},
    {"TimestampTriggerFileRefused", PethFile, true, ".qts", -1,
     L"DisplayPlot::SetFileTriggerSource() - Error, invalid filetype(3), file must be a spike or "
     L"event data file.",
     nullptr},
    {"CscTriggerFileRefused", PethFile, true, ".qcs", -1,
     L"DisplayPlot::SetFileTriggerSource() - Error, invalid filetype(5), file must be a spike or "
     L"event data file.",
     nullptr},
    {"MissingTriggerFile", PethFile, true, "", -1,
     L"DisplayPlot::SetFileTriggerSource() - Error opening file. File: %s, ErrorMsg: ", nullptr},
    // A file named like a record file but holding none is refused when it is chosen.
    {"NotesNamedAsSpikesRefused", PethFile, false, ".qse", -1,
     L"DisplayPlot::SetFileDataSource1() - Error, the file is not a readable data file. File: "
     L"%s, FileID: ",
     nullptr, "notes of the session\n"},
    {"EmptyCscFileRefused", FftFile, false, ".qcs", -1,
     L"DisplayPlot::SetFileDataSource1() - Error, the file is not a readable data file. File: "
     L"%s, FileID: ",
     nullptr, ""},
    {"NotesNamedAsEventsRefusedAsTrigger", PethFile, true, ".qev", -1,
     L"DisplayPlot::SetFileTriggerSource() - Error, the file is not a readable data file. File: "
     L"%s, FileID: ",
     nullptr, "notes of the session\n"},
};

class FileSources : public ::testing::TestWithParam<FileCase> {};

TEST_P(FileSources, TakeOnlyTheTypesTheKindReads) {
  const FileCase& c = GetParam();
  PlotTestWorld world;
  RecordingPlot plot(world.Services(), c.plotType);
  // With no extension the name still ends in .qse, but neither branch below writes it, so the path
  // does not exist.
  const std::string name = std::string("source") + (*c.extension ? c.extension : ".qse");
  std::wstring path = world.dir.wfile(name);
  if (c.notRecords != nullptr) {
    // Written raw, so an empty string gives an empty file.
    std::ofstream(world.dir.file(name), std::ios::binary) << c.notRecords;
  } else if (*c.extension) {
    KorTest::RecordFileBuilder().Add(OneRecordOf(c.extension)).Write(world.dir.file(name));
  }

  const int result = c.trigger ? plot.SetTriggerSource(path) : plot.SetDataSource1(path);
  EXPECT_EQ(result, c.result);
  std::wstring trigger, type;
  plot.GetTriggerSource(trigger, type);
  // Each case reads back only the side it set: the trigger source or data source 1.
  const std::wstring source = c.trigger ? trigger : plot.GetDataSource1();
  const int id = c.trigger ? plot.TriggerFileId() : plot.DataFileId();
  const int panelLine = c.trigger ? kTriggerSourceProperty : kDataSource1Property;
  // A taken file keeps the full path as its source while the panel line shows only the file name;
  // exactly one input file stays open.
  if (c.result == 0) {
    EXPECT_EQ(source, path);
    EXPECT_EQ(plot.GetPropertyValue(panelLine), Korvantis::Text::Utf8ToWide(name));
    EXPECT_NE(id, -1);
    EXPECT_TRUE(world.LogLines().empty());
    EXPECT_EQ(world.fileIO.GetNumInputFilesOpen(), 1);
    if (!c.trigger) {
      EXPECT_NE(plot.DataFileType(), KorDataTypes::Invalid);
    }
  } else {
    // A refused file leaves source, panel line and id at no selection, and the file is closed
    // again.
    EXPECT_EQ(source, kNoSelection);
    EXPECT_EQ(plot.GetPropertyValue(panelLine), kNoSelection);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(plot.DataFileType(), KorDataTypes::Invalid);
    EXPECT_EQ(world.fileIO.GetNumInputFilesOpen(), 0);  // a refused file is closed again
    const auto errors = world.ErrorMessages();
    ASSERT_EQ(errors.size(), 1u);
    std::wstring expected = c.error;
    // Only the prefix is compared, so the text after "ErrorMsg: " or "FileID: " is left free.
    if (auto at = expected.find(L"%s"); at != std::wstring::npos) expected.replace(at, 2, path);
    EXPECT_EQ(errors[0].substr(0, expected.size()), expected);
  }
  // Data-source cases never set a trigger, so their expected type is kNoSelection.
  EXPECT_EQ(type, c.triggerType ? std::wstring(c.triggerType) : std::wstring(kNoSelection));
}

INSTANTIATE_TEST_SUITE_P(Cases, FileSources, ::testing::ValuesIn(kFileCases), KorTest::CaseName());

TEST(FileSources, ReplacingOrDeletingClosesTheOldFiles) {
  PlotTestWorld world;
  const auto spikes =
      KorTest::RecordFileBuilder().Add(KorTest::SERecord(1000)).Write(world.dir.file("a.qse"));
  const auto events =
      KorTest::RecordFileBuilder().Add(KorTest::EventRecord(1000)).Write(world.dir.file("e.qev"));
  {
    RecordingPlot plot(world.Services(), PethFile);
    ASSERT_EQ(plot.SetDataSource1(spikes.wstring()), 0);
    ASSERT_EQ(plot.SetTriggerSource(events.wstring()), 0);
    // Setting the same file again does not add a handle: two files stay open.
    ASSERT_EQ(plot.SetDataSource1(spikes.wstring()), 0);  // reopened, not leaked
    EXPECT_EQ(world.fileIO.GetNumInputFilesOpen(), 2);
    plot.clears = 0;
    EXPECT_EQ(plot.ConnectDataSources(), 0);  // a File plot reopens its data file and clears
    EXPECT_EQ(plot.clears, 1);
    EXPECT_EQ(world.fileIO.GetNumInputFilesOpen(), 2);
    // Clearing the trigger closes the event file, leaving one open.
    ASSERT_EQ(plot.SetTriggerSource(kNoSelection), 0);
    EXPECT_EQ(world.fileIO.GetNumInputFilesOpen(), 1);
    plot.DisconnectDataSources();  // nothing for a File plot
    EXPECT_EQ(plot.GetDataSource1(), spikes.wstring());
  }
  // Leaving the scope destroys the plot, which closes its data file as well.
  EXPECT_EQ(world.fileIO.GetNumInputFilesOpen(), 0);
  EXPECT_TRUE(world.LogLines().empty());
}

// ---- The trigger-file walk ---------------------------------------------------------------------

class TriggerWalk : public ::testing::Test {
 protected:
  // Every walk has a one-record data file; each test sets its own trigger file.
  void SetUp() override {
    auto data =
        KorTest::RecordFileBuilder().Add(KorTest::SERecord(500)).Write(world.dir.file("d.qse"));
    ASSERT_EQ(plot.SetDataSource1(data.wstring()), 0);
  }
  void TriggerFile(const KorTest::RecordFileBuilder& file, const std::string& name) {
    ASSERT_EQ(plot.SetTriggerSource(file.Write(world.dir.file(name)).wstring()), 0);
  }
  // Five events at 100 to 500; the second argument is what the TTL filter matches and the third
  // what the string filter matches, with 128 'x' at 500.
  void EventFile() {
    TriggerFile(KorTest::RecordFileBuilder()
                    .Add(KorTest::EventRecord(100, 1, "Start"))
                    .Add(KorTest::EventRecord(200, 2, "start"))
                    .Add(KorTest::EventRecord(300, 1, "Start"))
                    .Add(KorTest::EventRecord(400, 255, "Stop"))
                    .Add(KorTest::EventRecord(500, 1, std::string(128, 'x'))),
                "t.qev");
  }

  PlotTestWorld world;
  RecordingPlot plot{world.Services(), PethFile};
};

struct EventFilterCase {
  const char* name;
  bool useString;
  std::wstring text;
  bool useTtl;
  uint16_t ttl;
  std::vector<uint64_t> triggers;
};

class TriggerWalkEvents : public TriggerWalk,
                          public ::testing::WithParamInterface<EventFilterCase> {};

TEST_P(TriggerWalkEvents, HandsOnTheEventsThatPassTheFilters) {
  const EventFilterCase& c = GetParam();
  EventFile();
  plot.SetTriggerEventString(c.text);
  plot.SetTriggerUseEventString(c.useString);
  plot.SetTriggerTTLValue(c.ttl);
  plot.SetTriggerUseTTLValue(c.useTtl);
  // Reset so the walk's single clear is what gets counted.
  plot.clears = 0;
  EXPECT_EQ(plot.CalculateFileData(), 0);
  EXPECT_EQ(plot.triggers, c.triggers);
  EXPECT_EQ(plot.clears, 1);
  EXPECT_TRUE(world.LogLines().empty());
}

// BothMustMatch passes nothing: the "Start" events carry 1 and the one carrying 2 is "start". A
// 128-'x' filter matches the event at 500, but one a character longer matches none, so the compare
// stops at the stored text.
INSTANTIATE_TEST_SUITE_P(
    Filters, TriggerWalkEvents,
    ::testing::Values(
        EventFilterCase{"NoFilter", false, L"", false, 0, {100, 200, 300, 400, 500}},
        EventFilterCase{"StringCaseCounts", true, L"Start", false, 0, {100, 300}},
        EventFilterCase{"LowerCaseString", true, L"start", false, 0, {200}},
        EventFilterCase{"UnusedStringIgnored", false, L"Stop", false, 0, {100, 200, 300, 400, 500}},
        EventFilterCase{"Ttl", false, L"", true, 1, {100, 300, 500}},
        EventFilterCase{"Ttl255", false, L"", true, 255, {400}},
        EventFilterCase{"BothMustMatch", true, L"Start", true, 2, {}},
        EventFilterCase{"UnterminatedFullField", true, std::wstring(128, L'x'), false, 0, {500}},
        EventFilterCase{"NoReadPastTheField", true, std::wstring(129, L'x'), false, 0, {}}),
    KorTest::CaseName());

TEST_F(TriggerWalk, SpikeTriggersByCellOrEveryCell) {
  // Records at 10, 20, 30 and 40 from cells 5, 7, 5 and 32.
  TriggerFile(KorTest::RecordFileBuilder()
                  .Add(KorTest::TTRecord(10, 5))
                  .Add(KorTest::TTRecord(20, 7))
                  .Add(KorTest::TTRecord(30, 5))
                  .Add(KorTest::TTRecord(40, 32)),
              "t.qtt");
  ASSERT_EQ(plot.SetTriggerCellNumber(5), 0);
  EXPECT_EQ(plot.CalculateFileData(), 0);
  EXPECT_EQ(plot.triggers, (std::vector<uint64_t>{10, 30}));
  plot.triggers.clear();
  // 32 takes every record, the cell-7 one at 20 included; the 0 set below takes none.
  ASSERT_EQ(plot.SetTriggerCellNumber(32), 0);
  EXPECT_EQ(plot.CalculateFileData(), 0);
  EXPECT_EQ(plot.triggers, (std::vector<uint64_t>{10, 20, 30, 40}));
  plot.triggers.clear();
  ASSERT_EQ(plot.SetTriggerCellNumber(0), 0);
  EXPECT_EQ(plot.CalculateFileData(), 0);
  EXPECT_TRUE(plot.triggers.empty());
}

TEST_F(TriggerWalk, StopsAtTheFirstFailingTriggerWithOneReport) {
  EventFile();
  // The second trigger (200) is handed on and fails; the walk stops there with one error and one
  // UI message.
  plot.failAtTrigger = 2;
  EXPECT_EQ(plot.CalculateFileData(), -1);
  EXPECT_EQ(plot.triggers, (std::vector<uint64_t>{100, 200}));
  EXPECT_EQ(
      world.ErrorMessages(),
      std::vector<std::wstring>{L"RecordingPlot::ProcessFileTrigger() - Error, refused as asked."});
  EXPECT_EQ(world.ui.Messages().size(), 1u);
}

TEST_F(TriggerWalk, RefusedWithoutADataFileBeforeAnyTrigger) {
  EventFile();
  // Clearing data source 1 leaves no data file, so the walk is refused before any trigger and the
  // error names the plot.
  ASSERT_EQ(plot.SetDataSource1(kNoSelection), 0);
  plot.SetPlotName(L"PethFile1");
  EXPECT_EQ(plot.CalculateFileData(), -1);
  EXPECT_TRUE(plot.triggers.empty());
  EXPECT_EQ(world.ErrorMessages(),
            std::vector<std::wstring>{L"DisplayPlot::ProcessFileData() - Error, data source 1 has "
                                      L"no data file open.  mPlotName: PethFile1"});
}

TEST_F(TriggerWalk, WithoutATriggerFileOneReport) {
  // SetUp set no trigger file, so the walk is refused with one error.
  EXPECT_EQ(plot.CalculateFileData(), -1);
  EXPECT_TRUE(plot.triggers.empty());
  EXPECT_EQ(world.ErrorMessages().size(), 1u);
}

}  // namespace
