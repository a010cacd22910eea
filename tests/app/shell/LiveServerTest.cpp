// Live plots against the loopback acquisition server as a child process, through the
// program's streaming client and the container's callbacks, on loopback ports the test picks:
// - the server's clock starts again: the server restarted on the same ports (the client
//   finds it again by itself), and a looping replay begun anew from its start when the
//   program reconnects from the Networking menu; the triggered plots count again at once;
// - a server replaying as fast as it can, faster than the program takes records: the
//   client's memory stays bounded, what it drops is counted in its log, frames are drawn;
// - a program that falls behind a paced replay: every raster row holds exactly the spikes the
//   server sent in its window, every trigger the raster was handed is a row or a dropped
//   trigger, and every trigger the server sent was handed on, let go or dropped by the client
//   (save those still on their way when the program disconnected).
//
// Each case needs real time to pass on a real server (a ring must have let records go before
// the clock goes back, a backlog must build up), about 4 s each. Run under ThreadSanitizer by
// make test-tsan.

#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <atomic>
#include <cwctype>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <tuple>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "StrevaClient.h"
#include "commands/SetupServer.h"
#include "container/PlotContainer.h"
#include "plots/DisplayPlotCscAverage.h"
#include "plots/DisplayPlotCscOverlay.h"
#include "plots/DisplayPlotIsi.h"
#include "plots/DisplayPlotPeth.h"
#include "plots/DisplayPlotRaster.h"
#include "records/KorDataTypes.h"
#include "shell/Canvas.h"
#include "shell/ServerCommands.h"
#include "shell/StrevaCallbacks.h"
#include "shell/StrevaStreamingClient.h"
#include "support/StrevaTestSupport.h"
#include "support/plots/PlotTestWorld.h"
#include "text/KorText.h"
#include "ViewOf.h"

#include "LiveServerSupport.h"

namespace {

using namespace LiveTest;

// ---- The clock starts again -------------------------------------------------------------------

TEST(LiveServer, TriggeredPlotsCountAgainAfterTheServersClockStartsAgain) {
  KorTest::TempDir dir;
  const Recordings late(dir.path(), "late", 1000000000);  // a server that has run 1000 s
  const Recordings fresh(dir.path(), "fresh", 5000);      // one just started
  auto server = std::make_unique<ServerProcess>(dir.path(), late.Args());
  ASSERT_TRUE(server->Started());
  const std::uint16_t commandPort = server->CommandPort();
  const std::uint16_t streamPort = server->StreamPort();

  LiveProgram program(dir.file("client.log"));
  ASSERT_TRUE(program.Connect(server->Address()));
  program.AddTriggeredPlots(L"Events");
  ASSERT_TRUE(program.AwaitCountsPast({}, kGuard)) << "the plots count";
  std::this_thread::sleep_for(800ms);  // the rings let their first records go

  // The server is restarted on the same ports; the client finds it again by itself, and its
  // clock is 1000 s behind.
  server->Signal(SIGKILL);
  ASSERT_NE(server->WaitExit(kGuard), -1);
  const LiveProgram::Counted beforeRestart = program.Totals();
  server = std::make_unique<ServerProcess>(dir.path(), fresh.Args(), commandPort, streamPort);
  ASSERT_TRUE(server->Started());
  // How soon is the machine's (printed); that they count again is the code's.
  const auto restarted = program.AwaitCountsPast(beforeRestart, kGuard);
  ASSERT_TRUE(restarted) << "the plots count again without a reconnection";
  std::cout << "counting again " << Seconds(*restarted) << " after the server started again\n";

  // Two seconds later the program reconnects from the menu. The server sees the streams go
  // first, so its replay begins again from its start: the clock goes back 2 s.
  std::this_thread::sleep_for(2s);
  program.streams.DisconnectFromServer();
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::string notes = ReadText(server->ErrorPath());
        return notes.find("stream \"SE1\" closed") != std::string::npos &&
               notes.find("stream \"CSC1\" closed") != std::string::npos &&
               notes.find("stream \"Events\" closed") != std::string::npos;
      },
      kGuard));
  const LiveProgram::Counted beforeReconnect = program.Totals();
  ASSERT_TRUE(program.Connect(server->Address()));
  const auto reconnected = program.AwaitCountsPast(beforeReconnect, kGuard);
  ASSERT_TRUE(reconnected) << "the plots count again after the reconnection";
  std::cout << "counting again " << Seconds(*reconnected) << " after the reconnection\n";
  EXPECT_TRUE(program.world.ErrorMessages().empty());
}

TEST(LiveServer, APacedReplayLosesNoTriggerForTheTimeItsStreamsLagEachOther) {
  // Each stretch of a round goes out in slices, every object in turn, and the live rings keep
  // a second more than a window: whatever the speed, no trigger comes too late for the records
  // of its window (once a round of 500 ms went out one object after the other, and the events
  // came after the spikes of half a second).
  for (const char* speed : {"1", "10", "50"}) {
    SCOPED_TRACE(::testing::Message() << "--speed " << speed);
    KorTest::TempDir dir;
    const Recordings recordings(dir.path(), "rec", 5000);
    ServerProcess server(dir.path(), recordings.Args({"--speed", speed}));
    ASSERT_TRUE(server.Started());
    LiveProgram program(dir.file("client.log"));
    ASSERT_TRUE(program.Connect(server.Address()));
    program.AddTriggeredPlots(L"Events");
    program.container.AddRow();
    ASSERT_NO_FATAL_FAILURE(program.AddRows(2));
    ASSERT_TRUE(WaitFor([&] { return program.raster->CopyTrials().size() >= 60; }, kGuard));
    program.streams.DisconnectFromServer();
    for (const wchar_t* name : {L"Spikes", L"Average", L"Rows"}) program.container.ReDraw(name);
    long dropped = 0;
    for (const std::wstring& line : program.world.LogLines()) {
      EXPECT_EQ(line.find(L"no longer kept"), std::wstring::npos)
          << Korvantis::Text::WideToUtf8(line);
      dropped += NumberBefore(line, L"trigger(s) were dropped");
    }
    std::cout << "--speed " << speed << ": " << program.raster->CopyTrials().size() << " rows; "
              << dropped << " trigger(s) dropped by the three plots, none as no "
              << "longer kept\n";
    EXPECT_GT(program.Totals().spikes, 0);
    EXPECT_GT(program.Totals().samples, 0);
  }
}

TEST(LiveServer, TriggersWaitingWhenTheServerDiedAreDroppedWhenANewServerIsAhead) {
  // Windows of 10 ms before and 500 ms after each trigger: some 25 triggers wait for their
  // windows when the server is killed. A new server on the same ports runs 1000 s ahead; its
  // spikes would release them with windows cut short at the old server's death. It is another
  // run of the server: the streams start again on a new clock, and the triggers waiting are
  // dropped for it.
  constexpr int64_t kPre = 10000;
  constexpr int64_t kPost = 500000;
  KorTest::TempDir dir;
  const Recordings before(dir.path(), "before", 5000);
  const Recordings ahead(dir.path(), "ahead", 1000000000);
  auto server = std::make_unique<ServerProcess>(dir.path(), before.Args());
  ASSERT_TRUE(server->Started());
  const std::uint16_t commandPort = server->CommandPort();
  const std::uint16_t streamPort = server->StreamPort();

  LiveProgram program(dir.file("client.log"));
  ASSERT_NO_FATAL_FAILURE(program.AddRows(1, kPre, kPost));
  ASSERT_TRUE(program.Connect(server->Address()));
  ASSERT_TRUE(WaitFor([&] { return program.raster->CopyTrials().size() >= 5; }, kGuard));

  server->Signal(SIGKILL);
  ASSERT_NE(server->WaitExit(kGuard), -1);
  server = std::make_unique<ServerProcess>(dir.path(), ahead.Args(), commandPort, streamPort);
  ASSERT_TRUE(server->Started());
  // Rows of the new server's triggers come once its spikes pass their windows.
  ASSERT_TRUE(WaitFor(
      [&] {
        const auto labels = program.raster->CopyTrialLabels();
        return !labels.empty() && std::stoull(labels.back()) > 1000000000;
      },
      kGuard));
  program.streams.DisconnectFromServer();

  const auto rows = program.raster->CopyTrials();
  const auto labels = program.raster->CopyTrialLabels();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto trigger = static_cast<int64_t>(std::stoull(labels[r]));
    EXPECT_EQ(rows[r], SpikesSent({5000, 1000000000}, trigger, kPre, kPost))
        << "the row of the trigger at " << trigger;
  }
  program.container.ReDraw(L"Rows");
  long lost = 0;
  for (const std::wstring& line : program.world.LogLines()) {
    if (line.find(L"they were waiting when the live streams started again on a new clock") !=
        std::wstring::npos) {
      lost += NumberBefore(line, L"trigger(s) were dropped");
    }
  }
  std::cout << rows.size() << " rows, " << lost << " triggers dropped for the new server's clock\n";
  EXPECT_GT(lost, 0) << "the triggers waiting at the death";
}

TEST(LiveServer, AServerStartedAgainIsOneNewClockAndEveryWholeWindowOfItsClockIsARow) {
  // A raster and a PETH on SE1 and an average on CSC1, all triggered by Events, while the
  // server is killed and started again on the same ports with recordings 2000 s ahead: only
  // its run tells the new clock (its times do not go back). Each stream tells it apart, with
  // records of the others between; once, the second telling started the plots afresh again
  // and dropped the new clock's first triggers. Every event of the new run whose window the
  // plots received whole is a row, and the new clock is told once.
  KorTest::TempDir dir;
  const Recordings before(dir.path(), "before", 5000);
  constexpr uint64_t kAhead = 2000000000;
  const Recordings after(dir.path(), "after", kAhead);
  auto server = std::make_unique<ServerProcess>(dir.path(), before.Args());
  ASSERT_TRUE(server->Started());
  const std::uint16_t commandPort = server->CommandPort();
  const std::uint16_t streamPort = server->StreamPort();
  LiveProgram program(dir.file("client.log"));
  program.AddTriggeredPlots(L"Events");
  program.container.AddRow();
  ASSERT_NO_FATAL_FAILURE(program.AddRows(2));
  ASSERT_TRUE(program.Connect(server->Address()));
  ASSERT_TRUE(WaitFor([&] { return program.raster->CopyTrials().size() >= 5; }, kGuard));

  server->Signal(SIGKILL);
  ASSERT_NE(server->WaitExit(kGuard), -1);
  server = std::make_unique<ServerProcess>(dir.path(), after.Args(), commandPort, streamPort);
  ASSERT_TRUE(server->Started());
  const LiveProgram::Counted beforeRestart = program.Totals();
  auto rowsOfTheNewClock = [&] {
    std::vector<uint64_t> labels;
    for (const std::wstring& label : program.raster->CopyTrialLabels()) {
      if (std::stoull(label) >= kAhead) labels.push_back(std::stoull(label));
    }
    return labels;
  };
  ASSERT_TRUE(WaitFor([&] { return rowsOfTheNewClock().size() >= 30; }, kGuard));
  ASSERT_TRUE(program.AwaitCountsPast(beforeRestart, kGuard)) << "the PETH and the average";
  program.streams.DisconnectFromServer();

  // The first event's window reaches back before the new run's first spike; every one after
  // it is a row, up to the last one released.
  const std::vector<uint64_t> rows = rowsOfTheNewClock();
  const std::vector<uint64_t> events = EventTimes(kAhead);
  ASSERT_FALSE(rows.empty());
  ASSERT_LE(rows.size(), events.size() - 1);
  EXPECT_EQ(rows, std::vector<uint64_t>(events.begin() + 1, events.begin() + 1 + rows.size()))
      << "the rows of the new clock, from its second event on";
  const auto spikeRows = program.raster->CopyTrials();
  const auto labels = program.raster->CopyTrialLabels();
  for (std::size_t r = 0; r < spikeRows.size(); ++r) {
    const auto trigger = static_cast<int64_t>(std::stoull(labels[r]));
    EXPECT_EQ(spikeRows[r], SpikesSent({5000, kAhead}, trigger, 10000, 10000))
        << "the row of the trigger at " << trigger;
  }
  for (const wchar_t* name : {L"Spikes", L"Average", L"Rows"}) program.container.ReDraw(name);
  program.LogWhatTheStreamsMissed();
  EXPECT_EQ(ProgramNewClocks(program), 1) << "the program's log says one new clock";
  const long told = ClientNewClocks(dir.file("client.log"));
  EXPECT_EQ(told, 1) << "the client's log says one new clock";
  std::cout << rows.size() << " rows of the new clock (its events 2 to " << rows.size() + 1
            << " of " << events.size() << "); new clocks told: the program's log "
            << ProgramNewClocks(program) << ", the client's " << told << "\n";
}

TEST(LiveServer, AOnePassReplayHandsOnEveryRecordAndCountsItsLastTrigger) {
  // Spikes to the end of a second, events every 20 ms and a last one 15 ms before the last
  // spike: every event's window lies within the spikes. Replayed once at speed 1, 10 and 50:
  // once, when the last slice held the last event and the spikes after its window, it sent
  // the spikes first (their first record is earlier), the event came after every record of
  // its window, and it waited for a record that never came.
  for (const char* speed : {"1", "10", "50"}) {
    SCOPED_TRACE(::testing::Message() << "--speed " << speed);
    KorTest::TempDir dir;
    const Recordings recordings(dir.path(), "once", 5000);
    std::vector<uint64_t> events = EventTimes(5000, 49);
    events.push_back(5000 + 100 + 256 * 3905 - 15000);
    std::vector<EventRec> ev(events.size());
    for (std::size_t i = 0; i < ev.size(); ++i) {
      std::memset(&ev[i], 0, sizeof(EventRec));
      ev[i].TimeStamp = events[i];
    }
    StrevaTest::WriteRecordFile(recordings.events, StrevaTest::Bytes(ev));
    ServerProcess server(dir.path(), {"--replay", "SE1:" + recordings.spikes.string(), "--replay",
                                      "Events:" + recordings.events.string(), "--replay",
                                      "CSC1:" + recordings.csc.string(), "--speed", speed});
    ASSERT_TRUE(server.Started());
    LiveProgram program(dir.file("client.log"));
    program.CountRecords();
    ASSERT_NO_FATAL_FAILURE(program.AddRows(1));
    // Every object of the replay through a plot of its own, so that the connection opens the
    // three streams together and they join the replay as it starts. A stream opened once the
    // connection was made came after the replay had gathered its first streams, and so joined
    // at the replay's time then: on a loaded machine, well into the file.
    ASSERT_EQ(program.container.SetNumColumns(2), 0);
    ASSERT_EQ(program.container.AddPlot(L"Samples", CscAverage, 1, 2), 0);
    ASSERT_EQ(program.container.SetDataSource1(L"Samples", L"CSC1"), 0);
    ASSERT_EQ(program.container.SetTriggerSource(L"Samples", L"Events"), 0);
    ASSERT_TRUE(program.Connect(server.Address()));
    ASSERT_TRUE(WaitFor(
        [&] {
          return program.Handed(L"SE1") == 3906 && program.Handed(L"Events") == 50 &&
                 program.Handed(L"CSC1") == 3906;
        },
        kGuard))
        << "every record of every object: " << program.Handed(L"SE1") << " spikes, "
        << program.Handed(L"Events") << " events, " << program.Handed(L"CSC1") << " CSC records";
    program.streams.DisconnectFromServer();
    std::vector<uint64_t> rows;
    for (const std::wstring& label : program.raster->CopyTrialLabels()) {
      rows.push_back(std::stoull(label));
    }
    // The first event's window reaches back before the first spike received.
    EXPECT_EQ(rows, std::vector<uint64_t>(events.begin() + 1, events.end()));
    EXPECT_EQ(program.raster->GetQueuedTriggerCount(), 0u) << "no trigger left waiting";
  }
}

// ---- A server faster than the program ---------------------------------------------------------

/// A live overlay that takes 100 us over each record: a program slower than the server
/// whatever the machine (also under the sanitizers, whose receive path is slow too).
class SlowOverlay : public DisplayPlotCscOverlay {
 public:
  using DisplayPlotCscOverlay::DisplayPlotCscOverlay;
  void AddCSCRecord(const CRRec* record, const std::wstring& objectName) override {
    DisplayPlotCscOverlay::AddCSCRecord(record, objectName);
    if (objectName == L"CSC1") std::this_thread::sleep_for(100us);
  }
};

/// Resident and peak resident memory of this process, bytes.
struct Resident {
  long long now = 0;
  long long peak = 0;
};
Resident ReadResident() {
  Resident r;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) r.now = std::stoll(line.substr(6)) * 1024;
    if (line.rfind("VmHWM:", 0) == 0) r.peak = std::stoll(line.substr(6)) * 1024;
  }
  return r;
}

TEST(LiveServer, AnUnpacedReplayKeepsMemoryBoundedCountsWhatIsDroppedAndFramesGoOn) {
  KorTest::TempDir dir;
  const Recordings recordings(dir.path(), "fast", 5000);
  ServerProcess server(dir.path(), recordings.Args({"--speed", "0", "--quiet"}));
  ASSERT_TRUE(server.Started());

  PlotRegistry registry = DefaultPlotRegistry();
  registry.Register<SlowOverlay>(CscOverlay);
  LiveProgram program(dir.file("client.log"), std::move(registry));
  ViewState view = KorTest::ViewOf(799, 599);
  Canvas canvas(program.container, program.world.gl, program.streams, view);
  const Resident atStart = ReadResident();
  ASSERT_TRUE(program.Connect(server.Address()));
  const auto connected = Clock::now();
  // Triggers of the spike stream, of the same stream as the data.
  program.AddTriggeredPlots(L"SE1", 2);
  program.container.AddRow();
  ASSERT_EQ(program.container.AddPlot(L"Slow", CscOverlay, 2, 1), 0);
  ASSERT_EQ(program.container.SetDataSource1(L"Slow", L"CSC1"), 0);

  // Frames as the shell's timer draws them, for 3 s, while the backlog builds up.
  Clock::duration longest{};
  int frames = 0;
  for (const auto end = Clock::now() + 3s; Clock::now() < end; ++frames) {
    const auto before = Clock::now();
    program.world.gl.Clear();
    canvas.Draw();
    longest = std::max(longest, Clock::now() - before);
    std::this_thread::sleep_for(100ms);
  }
  // Frames go on while the backlog builds: none waits for it (a guard against a frame held up
  // by the streams, not a measure of the machine; the time is printed).
  EXPECT_LT(longest, kGuard) << "the longest of " << frames << " frames";
  const Resident atEnd = ReadResident();
  std::cout << "longest frame " << Seconds(longest) << " of " << frames << "; memory "
            << atStart.now / (1 << 20) << " MB at the start, at most " << atEnd.peak / (1 << 20)
            << " MB\n";
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // Without the bound the client grew by about 150 MB a second here; the sanitizers keep
  // memory of their own.
  EXPECT_LT(atEnd.peak - atStart.now, 400LL << 20);
#endif

  // The PETH, whose triggers and data are one stream, counts whatever was dropped; the
  // average's windows may find their CSC batches among those dropped.
  EXPECT_GT(program.Totals().spikes, 0);
  // On a loaded machine (the sanitizers, 2 cores) the server may take longer than the frames
  // to run 32 MB ahead: the replay goes on until the client's log, written every 10 s while
  // streaming, reports drops, for at most 40 s from the connection.
  const std::string dropped = "dropped: the program fell behind the server";
  for (const auto end = connected + kGuard;
       Clock::now() < end && ReadText(dir.file("client.log")).find(dropped) == std::string::npos;)
    std::this_thread::sleep_for(200ms);
  program.streams.DisconnectFromServer();  // logs the drops not yet reported
  const std::string log = ReadText(dir.file("client.log"));
  // Every stream loses its share of the oldest batches, the CSC records among them.
  EXPECT_NE(log.find("STREAM \"CSC1\": "), std::string::npos) << log;
  EXPECT_NE(log.find(dropped), std::string::npos) << log;
}

TEST(LiveServer, AnUnpacedReplayBesideADenseChannelCountsTheTriggersWhoseDataArrived) {
  // Five minutes: CSC1 at 32 kHz (a record every 16 ms), a sparse unit (SE1 spikes 1 ms after
  // each event) and an event every 50 ms, replayed unpaced into a program whose client keeps
  // 2 MB a stream and whose overlay takes 200 us over each CSC record: most CSC batches are
  // dropped. Every event whose spike arrived is a trigger the PETH counts (its window holds
  // that one spike), and the average counts those whose samples arrived. Once, the events and
  // the unit, light beside CSC1 but holding more and more of the time waiting, lost batches by
  // the fair share while CSC1 lost its oldest: the PETH counted 3,247 of the 5,344 triggers
  // whose spike arrived, the average about 0.92 of those whose samples did.
  constexpr uint64_t kStart = 5000;
  constexpr std::size_t kEvents = 6000;
  KorTest::TempDir dir;
  const std::vector<uint64_t> events = Times(kStart + 20000, 50000, kEvents);
  // A spike 20 ms after the last event too, past its window: it tells the window is whole.
  std::vector<uint64_t> spikes = events;
  for (uint64_t& t : spikes) t += 1000;
  spikes.push_back(events.back() + 20000);
  const std::vector<uint64_t> csc = Times(kStart, 16000, 18751);
  const Recordings recordings(dir.path(), "sparse", spikes, events, csc, 32000);
  ServerProcess server(dir.path(), recordings.OnePass({"--speed", "0", "--quiet"}));
  ASSERT_TRUE(server.Started());

  PlotRegistry registry = DefaultPlotRegistry();
  registry.Register<SlowOverlay>(CscOverlay);
  LiveProgram program(dir.file("client.log"), std::move(registry), 2u << 20);
  program.CountRecords();
  program.AddTriggeredPlots(L"Events");
  program.container.AddRow();
  ASSERT_EQ(program.container.AddPlot(L"Slow", CscOverlay, 2, 1), 0);
  ASSERT_EQ(program.container.SetDataSource1(L"Slow", L"CSC1"), 0);
  ASSERT_EQ(program.container.SetTriggerSource(L"Slow", L"Events"), 0);
  ASSERT_TRUE(program.Connect(server.Address()));
  // The light streams lose nothing here (they hold less than their bound): all of them arrive.
  EXPECT_TRUE(WaitFor(
      [&] {
        return program.Handed(L"Events") >= static_cast<long>(events.size()) &&
               program.Handed(L"SE1") >= static_cast<long>(spikes.size());
      },
      kGuard))
      << program.Handed(L"Events") << " of " << events.size() << " events and "
      << program.Handed(L"SE1") << " of " << spikes.size() << " spikes handed on";
  program.streams.DisconnectFromServer();
  const long cscHanded = program.Handed(L"CSC1");

  // The triggers whose data arrived: of the PETH, those whose spike was handed on (but the
  // first, whose window reaches back before the first spike); of the average, those whose
  // window's records (and the record before it) were.
  const std::vector<uint64_t> handedEvents = program.HandedTimes(L"Events");
  const std::set<uint64_t> handedSpikes = [&] {
    const std::vector<uint64_t> times = program.HandedTimes(L"SE1");
    return std::set<uint64_t>(times.begin(), times.end());
  }();
  const std::set<uint64_t> handedCsc = [&] {
    const std::vector<uint64_t> times = program.HandedTimes(L"CSC1");
    return std::set<uint64_t>(times.begin(), times.end());
  }();
  long spikeWindows = 0;
  long cscWindows = 0;
  long spikesWithoutTheirEvent = 0;
  const std::set<uint64_t> eventsHanded(handedEvents.begin(), handedEvents.end());
  for (std::size_t i = 1; i < kEvents; ++i) {
    const uint64_t t = events[i];
    if (handedSpikes.count(t + 1000) != 0) {
      ++spikeWindows;
      spikesWithoutTheirEvent += eventsHanded.count(t) == 0 ? 1 : 0;
    }
    // The records from the one before the window's first to the window's last.
    bool whole = true;
    const uint64_t from = t - 10000 < kStart + 32000 ? 0 : (t - 10000 - kStart - 32000) / 16000 + 1;
    for (uint64_t k = from; k <= (t + 10000 - kStart) / 16000 && k < csc.size(); ++k) {
      whole = whole && handedCsc.count(csc[k]) != 0;
    }
    cscWindows += whole ? 1 : 0;
  }
  long pethTriggers = 0;
  for (int count : program.peth->CopyCounts()) pethTriggers += count;
  long averageSamples = 0;
  for (int count : program.average->CopySampleCounts()) averageSamples += count;
  const double averageTriggers = static_cast<double>(averageSamples) / 640;  // 20 ms at 32 kHz
  std::cout << "CSC1 handed on " << cscHanded << " of " << csc.size()
            << " records; the PETH counted " << pethTriggers << " of the " << spikeWindows
            << " triggers whose spike arrived (" << static_cast<double>(pethTriggers) / spikeWindows
            << "), the average about " << averageTriggers << " of the " << cscWindows
            << " whose samples arrived (" << averageTriggers / std::max<long>(cscWindows, 1)
            << ")\n";
  EXPECT_LT(cscHanded, static_cast<long>(csc.size())) << "the program fell behind";
  EXPECT_EQ(spikesWithoutTheirEvent, 0);
  EXPECT_EQ(pethTriggers, spikeWindows);
  EXPECT_TRUE(program.world.ErrorMessages().empty());
}

// ---- A program behind a paced replay ---------------------------------------------------------

/// An inter-spike-interval plot that takes 50 us over each spike of SE1: a program slower than
/// the server. Counts the spikes it was handed.
class SlowIsi : public DisplayPlotIsi {
 public:
  using DisplayPlotIsi::DisplayPlotIsi;
  void AddSERecord(const SERec* record, const std::wstring& objectName) override {
    DisplayPlotIsi::AddSERecord(record, objectName);
    if (objectName == L"SE1") {
      handed.fetch_add(1);
      std::this_thread::sleep_for(50us);
    }
  }
  static inline std::atomic<long> handed{0};
};

/// The sum of the numbers in `text` just after each `before` and before the next `after`.
long SumBetween(const std::string& text, const std::string& before, const std::string& after) {
  long sum = 0;
  for (std::size_t at = text.find(before); at != std::string::npos;
       at = text.find(before, at + 1)) {
    const std::size_t from = at + before.size();
    const std::size_t to = text.find(after, from);
    if (to != std::string::npos) sum += std::stol(text.substr(from, to - from));
  }
  return sum;
}

/// What the client's log says one stream lost in one connection.
struct StreamLosses {
  long letGo = 0;    ///< records waiting when the stream was closed
  long dropped = 0;  ///< records dropped for the bound
  long skipped = 0;  ///< batches lost on the way (their records are not known)
};

/// What the client's log `log` says the stream `name` lost, for each connection in turn.
std::vector<StreamLosses> LossesByConnection(const std::string& log, const std::string& name) {
  std::vector<StreamLosses> losses;
  std::istringstream lines(log);
  const std::string ofStream = "STREAM \"" + name + "\": ";
  for (std::string line; std::getline(lines, line);) {
    if (line.find("CONNECTION connected to ") != std::string::npos) losses.emplace_back();
    if (losses.empty() || line.find(ofStream) == std::string::npos) continue;
    const long records = SumBetween(line, " batch(es) of ", " record(s)");
    if (line.find("waiting were let go") != std::string::npos) losses.back().letGo += records;
    if (line.find("dropped: the program fell behind") != std::string::npos) {
      losses.back().dropped += records;
    }
    if (line.find("lost before they arrived") != std::string::npos) {
      losses.back().skipped += SumBetween(line, ofStream, " batch(es)");
    }
  }
  return losses;
}

TEST(LiveServer, APlotBehindItsServerShowsOnlyWholeWindowsAndAccountsForEveryTrigger) {
  // 18 s of recording: SE1 a spike every 256 us, an event every 20 ms; replayed 50 times as
  // fast as recorded (0.36 s) into a program whose client keeps 1 MB a stream and takes 50 us
  // over each spike: most of it is dropped. (1 MB holds two of the server's largest spike
  // batches, 4096 records, which it sends when it runs late: a machine under load.) While the
  // program still hands on the first replay, Disconnect and Connect: the server replays the
  // same times again from their start, and the plots count the second stretch afresh.
  constexpr uint64_t kStart = 5000;
  constexpr std::size_t kSpikes = 70312;
  constexpr std::size_t kEvents = 899;
  constexpr int64_t kHalfWindow = 10000;
  KorTest::TempDir dir;
  std::vector<SERec> se(kSpikes);
  for (std::size_t i = 0; i < se.size(); ++i) {
    std::memset(&se[i], 0, sizeof(SERec));
    se[i].TimeStamp = kStart + 100 + 256 * i;
  }
  std::vector<EventRec> ev(kEvents);
  for (std::size_t i = 0; i < ev.size(); ++i) {
    std::memset(&ev[i], 0, sizeof(EventRec));
    ev[i].TimeStamp = kStart + 10000 + 20000 * i;
  }
  StrevaTest::WriteRecordFile(dir.file("spikes.qse"), StrevaTest::Bytes(se));
  StrevaTest::WriteRecordFile(dir.file("events.qev"), StrevaTest::Bytes(ev));
  ServerProcess server(dir.path(),
                       {"--replay", "SE1:" + dir.file("spikes.qse").string(), "--replay",
                        "Events:" + dir.file("events.qev").string(), "--speed", "50"});
  ASSERT_TRUE(server.Started());

  PlotRegistry registry = DefaultPlotRegistry();
  registry.Register<SlowIsi>(Isi);
  SlowIsi::handed = 0;
  LiveProgram program(dir.file("client.log"), std::move(registry), 1u << 20);
  program.container.SetNumColumns(3);
  for (auto [name, type, column] : {std::tuple{L"Raster", Raster, 1}, std::tuple{L"Peth", Peth, 2},
                                    std::tuple{L"Slow", Isi, 3}}) {
    ASSERT_EQ(program.container.AddPlot(name, type, 1, column), 0);
    ASSERT_EQ(program.container.SetDataSource1(name, L"SE1"), 0);
    if (type == Isi) continue;
    ASSERT_EQ(program.container.SetPreTriggerTime(name, kHalfWindow), 0);
    ASSERT_EQ(program.container.SetPostTriggerTime(name, kHalfWindow), 0);
    ASSERT_EQ(program.container.SetTriggerSource(name, L"Events"), 0);
  }
  ASSERT_EQ(program.container.SetMaxTrials(L"Raster", 1000), 0);
  ASSERT_TRUE(program.Connect(server.Address()));

  // The whole replay is sent, then the client hands on what it kept until it has nothing left.
  auto replaysEnded = [&](std::size_t times) {
    return WaitFor(
        [&] {
          const std::string notes = ReadText(server.ErrorPath());
          return SumBetween(notes, "replay \"SE1\" ended after ", " records") >=
                     static_cast<long>(times * kSpikes) &&
                 SumBetween(notes, "replay \"Events\" ended after ", " records") >=
                     static_cast<long>(times * kEvents);
        },
        kGuard);
  };
  ASSERT_TRUE(replaysEnded(1));
  ASSERT_TRUE(WaitFor([&] { return SlowIsi::handed.load() > 0; }, kGuard));
  program.Disconnect();  // what the client still keeps is let go, and its log counts it
  const long handedFirst = program.raster->handedEvents.load();
  ASSERT_TRUE(WaitFor(
      [&] {
        return ReadText(server.ErrorPath()).find("stream \"Events\" closed") != std::string::npos;
      },
      kGuard));
  ASSERT_TRUE(program.Connect(server.Address()));
  ASSERT_TRUE(replaysEnded(2));
  for (long last = -1; SlowIsi::handed.load() != last;) {
    last = SlowIsi::handed.load();
    std::this_thread::sleep_for(1s);
  }
  program.streams.DisconnectFromServer();

  // Rows exactly as the server sent the spikes of their windows (T - 10 ms, T + 10 ms].
  ASSERT_NE(program.raster, nullptr);
  const std::vector<std::vector<int64_t>> rows = program.raster->CopyTrials();
  const std::vector<std::wstring> labels = program.raster->CopyTrialLabels();
  ASSERT_EQ(rows.size(), labels.size());
  long pethExpected = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto trigger = static_cast<int64_t>(std::stoull(labels[r]));
    std::vector<int64_t> sent;
    for (const SERec& spike : se) {
      const auto d = static_cast<int64_t>(spike.TimeStamp) - trigger;
      if (d > -kHalfWindow && d <= kHalfWindow) sent.push_back(d);
    }
    EXPECT_EQ(rows[r], sent) << "the row of the trigger at " << trigger;
    // The histogram's last bin ends before d = post.
    pethExpected +=
        std::count_if(sent.begin(), sent.end(), [](int64_t d) { return d < kHalfWindow; });
  }
  long pethTotal = 0;
  for (int count : program.peth->CopyCounts()) pethTotal += count;
  EXPECT_EQ(pethTotal, pethExpected) << "the PETH counts the windows the raster shows";

  // Every trigger the raster was handed is a row, a trigger dropped (said in its log lines) or
  // one still waiting.
  program.container.ReDraw(L"Raster");
  long dropped = 0;
  long missing = 0;
  for (const std::wstring& line : program.world.LogLines()) {
    if (line.find(L"DisplayPlotRaster::ReDraw()") == std::wstring::npos) continue;
    dropped += NumberBefore(line, L"trigger(s) were dropped");
    missing += NumberBefore(line, L"record(s) of the trigger source dropped");
  }
  const long queued = static_cast<long>(program.raster->GetQueuedTriggerCount());
  const long handed = program.raster->handedEvents.load();
  EXPECT_EQ(static_cast<long>(rows.size()) + dropped + queued, handed);

  // Every trigger the server sent was handed to the raster, let go when its stream was closed
  // at the Disconnect, or dropped by the client (each said in the client's log). Only at the
  // Disconnect may some still have been on their way, never received (on a loaded machine the
  // client takes messages off the network late); the second replay was all received.
  const std::vector<StreamLosses> losses =
      LossesByConnection(ReadText(dir.file("client.log")), "Events");
  ASSERT_EQ(losses.size(), 2u);
  const long handedSecond = handed - handedFirst;
  const long accountedFirst = handedFirst + losses[0].letGo + losses[0].dropped;
  const long accountedSecond = handedSecond + losses[1].letGo + losses[1].dropped;
  std::cout << rows.size() << " rows, " << dropped << " triggers dropped, " << queued
            << " waiting, of " << handed << " handed to the raster; of " << kEvents
            << " sent each time, first " << handedFirst << " handed, " << losses[0].letGo
            << " let go at the Disconnect, " << losses[0].dropped << " dropped by the client, "
            << kEvents - accountedFirst << " on their way; then " << handedSecond << " handed, "
            << losses[1].dropped << " dropped by the client (" << missing
            << " told to the raster in all); " << SlowIsi::handed.load() << " of " << 2 * kSpikes
            << " spikes handed on\n";
  EXPECT_LE(accountedFirst, static_cast<long>(kEvents));
  EXPECT_EQ(accountedSecond, static_cast<long>(kEvents))
      << losses[1].skipped << " batch(es) of Events lost on the way";
  EXPECT_GT(rows.size(), 0u);
  EXPECT_GT(dropped + missing, 0) << "the program fell behind";
  const std::string log = ReadText(dir.file("client.log"));
  EXPECT_NE(log.find("dropped: the program fell behind the server"), std::string::npos);
  EXPECT_TRUE(program.world.ErrorMessages().empty());
}

}  // namespace
