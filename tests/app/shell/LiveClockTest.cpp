// The server's clock against live plots, end to end: the real loopback server as a child
// process, the program's streaming client and container, the real plots.
// - The server started again (killed, then started on the same command port): every plot
//   counts the new run's records at once, whatever its streams did on the old run (a trigger
//   stream with no event, a data stream with no spike), a plot made just after the restart
//   too, and with the streams on another port; the new clock is told once in each log.
// - A recording whose every file steps back halfway: by 1 ms no new clock, by 2 s or 5 s one,
//   told once; every trigger whose window lies wholly on one clock is a row, and no plot drops
//   one.
// - One stream whose clock alone steps back 2 s while the others go on: no new clock, no record
//   of any stream let go; the plots of the other streams count every trigger whose window is
//   whole, and a raster of that stream every one whose window lies wholly after the step.
// - One spike stamped 1000 s ahead of its neighbours: left out, no new clock, no trigger lost.
// - Connect To Server while connected: no lost connection, no new clock.
//
// Each replays a few seconds of recording; run under ThreadSanitizer by make test-tsan.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "LiveServerSupport.h"
#include "protocol/StrevaWire.h"
#include "text/KorText.h"

namespace {

using namespace LiveTest;

constexpr int64_t kHalfWindow = 10000;

/// The offsets from `trigger` of the spikes of `spikes` in the live window (T - pre, T + post].
std::vector<int64_t> Offsets(const std::vector<uint64_t>& spikes, uint64_t trigger,
                             int64_t pre = kHalfWindow, int64_t post = kHalfWindow) {
  std::vector<int64_t> offsets;
  for (uint64_t t : spikes) {
    const int64_t d = static_cast<int64_t>(t) - static_cast<int64_t>(trigger);
    if (d > -pre && d <= post) offsets.push_back(d);
  }
  std::sort(offsets.begin(), offsets.end());
  return offsets;
}

/// The raster's rows as (trigger, spike offsets), the offsets sorted.
struct Row {
  uint64_t trigger;
  std::vector<int64_t> offsets;
};
std::vector<Row> RowsOf(const DisplayPlotRaster& raster) {
  const auto trials = raster.CopyTrials();
  const auto labels = raster.CopyTrialLabels();
  std::vector<Row> rows;
  for (std::size_t r = 0; r < trials.size() && r < labels.size(); ++r) {
    Row row{std::stoull(labels[r]), trials[r]};
    std::sort(row.offsets.begin(), row.offsets.end());
    rows.push_back(std::move(row));
  }
  return rows;
}
std::vector<uint64_t> TriggersOf(const std::vector<Row>& rows) {
  std::vector<uint64_t> triggers;
  for (const Row& row : rows) triggers.push_back(row.trigger);
  return triggers;
}

/// The rows whose triggers are at or after `from`.
std::vector<Row> RowsFrom(const std::vector<Row>& rows, uint64_t from) {
  std::vector<Row> after;
  for (const Row& row : rows) {
    if (row.trigger >= from) after.push_back(row);
  }
  return after;
}

/// Whether `part` is a run of consecutive entries of `whole`; where it begins.
std::optional<std::size_t> RunIn(const std::vector<uint64_t>& whole,
                                 const std::vector<uint64_t>& part) {
  if (part.empty()) return std::nullopt;
  const auto at = std::find(whole.begin(), whole.end(), part.front());
  if (at == whole.end() || static_cast<std::size_t>(whole.end() - at) < part.size()) {
    return std::nullopt;
  }
  if (!std::equal(part.begin(), part.end(), at)) return std::nullopt;
  return static_cast<std::size_t>(at - whole.begin());
}

/// Where `handed` (record times in the order handed on) first goes back by more than a second:
/// what was handed before the step, and from it on.
std::pair<std::vector<uint64_t>, std::vector<uint64_t>> AtStepBack(
    const std::vector<uint64_t>& handed) {
  uint64_t latest = 0;
  for (std::size_t i = 0; i < handed.size(); ++i) {
    if (handed[i] + 1000000 < latest) {
      return {std::vector<uint64_t>(handed.begin(), handed.begin() + static_cast<long>(i)),
              std::vector<uint64_t>(handed.begin() + static_cast<long>(i), handed.end())};
    }
    latest = std::max(latest, handed[i]);
  }
  return {handed, {}};
}

/// The first of `events` that a raster counts on a clock whose records it was handed (`spikes`,
/// `triggers`): the first trigger handed on whose window does not reach back before the first
/// spike handed on (a stream that joined a replay late missed its start, and a plot attached
/// while records flowed the records before).
std::size_t FirstWholeRow(const std::vector<uint64_t>& events, const std::vector<uint64_t>& spikes,
                          const std::vector<uint64_t>& triggers) {
  if (spikes.empty()) return events.size();
  const uint64_t firstSpike = *std::min_element(spikes.begin(), spikes.end());
  for (std::size_t i = 0; i < events.size(); ++i) {
    const bool handed = std::find(triggers.begin(), triggers.end(), events[i]) != triggers.end();
    if (handed && events[i] >= firstSpike + kHalfWindow) return i;
  }
  return events.size();
}

/// The program's log, for a test that failed.
void PrintProgramLog(const LiveProgram& program) {
  for (const std::wstring& line : program.world.LogLines()) {
    std::cout << Korvantis::Text::WideToUtf8(line) << "\n";
  }
}

/// The triggers the raster and the PETH dropped, by the reason their log lines give.
long DroppedFor(const LiveProgram& program, const std::wstring& reason) {
  long dropped = 0;
  for (const std::wstring& line : program.world.LogLines()) {
    if (line.find(reason) != std::wstring::npos) {
      dropped += NumberBefore(line, L"trigger(s) were dropped");
    }
  }
  return dropped;
}

// ---- The server started again -------------------------------------------------------------------

/// What the streams did on the old run, and when the raster is made.
struct RestartCase {
  std::string name;
  bool eventsBefore = true;    ///< the trigger stream had events on the old run
  bool spikesBefore = true;    ///< SE1 spiked on the old run
  bool newStreamPort = false;  ///< the server starts again on another stream port
  /// The raster is made once the client told the new clock, before the new run's first event.
  bool rasterAfter = false;
};
void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }

class LiveRestart : public ::testing::TestWithParam<RestartCase> {};

TEST_P(LiveRestart, EveryPlotCountsTheNewRunAtOnceWhateverItsStreamsDidBefore) {
  // A PETH of SE1 and an average of CSC1, triggered by Events, and a raster of SE1 by Events.
  // The server runs 1 s of recording, looping, and is killed and started again on the same
  // command port with recordings 2000 s ahead (only its run tells the new clock). Once, a
  // stream that had received nothing on the old run (no event yet, a silent electrode) never
  // told the new run, and the plots left out every record of it for good; a plot made between
  // the streams' tellings never heard the earlier ones and counted nothing.
  const RestartCase& c = GetParam();
  KorTest::TempDir dir;
  constexpr uint64_t kBefore = 5000;
  constexpr uint64_t kAhead = 2000000000;
  const Recordings before(
      dir.path(), "before",
      c.spikesBefore ? Times(kBefore + 100, 256, 3906) : std::vector<uint64_t>{},
      c.eventsBefore ? Times(kBefore + 10000, 20000, 50) : std::vector<uint64_t>{},
      Times(kBefore, 256, 3906));
  // A raster made after the restart meets sparse events: the first 600 ms into the new run.
  const std::vector<uint64_t> newEvents =
      c.rasterAfter ? Times(kAhead + 600000, 20000, 20) : Times(kAhead + 10000, 20000, 50);
  const std::vector<uint64_t> newSpikes = Times(kAhead + 100, 256, 3906);
  const Recordings after(dir.path(), "after", newSpikes, newEvents, Times(kAhead, 256, 3906));
  auto server = std::make_unique<ServerProcess>(dir.path(), before.Args());
  ASSERT_TRUE(server->Started());
  const std::uint16_t commandPort = server->CommandPort();
  const std::uint16_t streamPort = server->StreamPort();

  LiveProgram program(dir.file("client.log"));
  program.CountRecords();
  program.AddTriggeredPlots(L"Events");
  if (!c.rasterAfter) {
    program.container.AddRow();
    ASSERT_NO_FATAL_FAILURE(program.AddRows(2));
  }
  ASSERT_TRUE(program.Connect(server->Address()));
  ASSERT_TRUE(WaitFor([&] { return program.Handed(L"CSC1") > 1000; }, kGuard))
      << "the old run streams";

  server->Signal(SIGKILL);
  ASSERT_NE(server->WaitExit(kGuard), -1);
  const LiveProgram::Counted beforeRestart = program.Totals();
  server = std::make_unique<ServerProcess>(dir.path(), after.Args(), commandPort,
                                           c.newStreamPort ? 0 : streamPort);
  ASSERT_TRUE(server->Started());
  const auto started = Clock::now();
  if (c.rasterAfter) {
    ASSERT_TRUE(WaitFor([&] { return ClientNewClocks(dir.file("client.log")) > 0; }, kGuard))
        << "the client tells the new run";
    program.container.AddRow();
    ASSERT_NO_FATAL_FAILURE(program.AddRows(2));
  }
  // The rows of the new run's first pass (the replay loops).
  auto newRows = [&] {
    std::vector<Row> rows = RowsFrom(RowsOf(*program.raster), kAhead);
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const Row& row) { return row.trigger > newEvents.back(); }),
               rows.end());
    return rows;
  };
  const std::size_t wanted = c.rasterAfter ? 15 : 30;
  ASSERT_TRUE(WaitFor([&] { return newRows().size() >= wanted; }, kGuard))
      << "the raster counts the new run: " << newRows().size() << " row(s)";
  const auto counting = program.AwaitCountsPast(beforeRestart, kGuard);
  ASSERT_TRUE(counting) << "the PETH and the average count the new run";
  std::cout << c.name << ": the PETH and the average count again "
            << Seconds(Clock::now() - started) << " after the server started again\n";
  program.streams.DisconnectFromServer();

  // Every event of the new run is a row from the raster's first whole window on: of a raster
  // that counted through the restart, the second event (the first's window reaches back
  // before the first spike of the new run), or a later one where a stream joined the new
  // replay late.
  const std::vector<Row> rows = newRows();
  const std::optional<std::size_t> first = RunIn(newEvents, TriggersOf(rows));
  ASSERT_TRUE(first) << "the rows are consecutive events of the new run";
  if (!c.rasterAfter) {
    auto ofNewRun = [&](std::vector<uint64_t> times) {
      times.erase(std::remove_if(times.begin(), times.end(), [](uint64_t t) { return t < kAhead; }),
                  times.end());
      return times;
    };
    EXPECT_EQ(*first, FirstWholeRow(newEvents, ofNewRun(program.raster->SpikeTimes()),
                                    ofNewRun(program.raster->EventTimes())));
  }
  for (const Row& row : rows) {
    EXPECT_EQ(row.offsets, Offsets(newSpikes, row.trigger)) << "the row of " << row.trigger;
  }
  for (const wchar_t* name : {L"Spikes", L"Average", L"Rows"}) program.container.ReDraw(name);
  program.LogWhatTheStreamsMissed();
  EXPECT_EQ(ProgramNewClocks(program), 1) << "the program's log tells the new clock once";
  EXPECT_EQ(ClientNewClocks(dir.file("client.log")), 1) << ReadText(dir.file("client.log"));
  std::cout << c.name << ": " << rows.size() << " rows of the new run from its event " << *first + 1
            << " on\n";
  EXPECT_TRUE(program.world.ErrorMessages().empty());
  if (::testing::Test::HasFailure()) PrintProgramLog(program);
}

INSTANTIATE_TEST_SUITE_P(Cases, LiveRestart,
                         ::testing::Values(RestartCase{"EveryStreamBusyBefore"},
                                           RestartCase{"NoEventBefore", false, true},
                                           RestartCase{"NoSpikeBefore", true, false},
                                           RestartCase{"NothingButSamplesBefore", false, false},
                                           RestartCase{"StreamsOnANewPort", true, true, true},
                                           RestartCase{"ARasterMadeJustAfter", true, true, false,
                                                       true}),
                         KorTest::CaseName());

// ---- Record times that go back within one run ---------------------------------------------------

/// A recording whose every file steps back by `stepUs` halfway, replayed at `speed`.
struct StepCase {
  std::string name;
  uint64_t stepUs;
  const char* speed;
};
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class LiveTimesBack : public ::testing::TestWithParam<StepCase> {};

TEST_P(LiveTimesBack,
       EveryTriggerWhoseWindowLiesOnOneClockIsARowAndOnlyAStepOfMoreThanASecondANewClock) {
  // Two stretches of 15.05 s, about 1,500 triggers: spikes every 256 us, events every 20 ms
  // and CSC records every 16 ms (each stretch's last event released by the spikes and records
  // of its last 10 ms); the second stretch begins `stepUs` before the first one's end, in
  // every file. Once,
  // the server sent the records after a step of more than a second at the time of the record
  // before them, the events of the second stretch before the first one's last spikes, and the
  // client told the new clock from record times: the first stretch's last triggers, still
  // waiting for those spikes, were dropped.
  const StepCase& c = GetParam();
  KorTest::TempDir dir;
  constexpr uint64_t kStart = 5000;
  constexpr uint64_t kStretch = 15050000;
  const uint64_t second = kStart + kStretch - c.stepUs;
  std::vector<uint64_t> spikes[2], events[2], csc[2];
  for (int k = 0; k < 2; ++k) {
    const uint64_t from = k == 0 ? kStart : second;
    spikes[k] = Times(from + 100, 256, 58789);
    events[k] = Times(from + 10000, 20000, 752);
    csc[k] = Times(from, 16000, 942);
  }
  auto both = [](const std::vector<uint64_t>* stretches) {
    std::vector<uint64_t> all = stretches[0];
    all.insert(all.end(), stretches[1].begin(), stretches[1].end());
    return all;
  };
  const std::vector<uint64_t> allSpikes = both(spikes);
  const std::vector<uint64_t> allEvents = both(events);
  const Recordings recording(dir.path(), "steps", allSpikes, allEvents, both(csc), 32000);
  ServerProcess server(dir.path(), recording.OnePass({"--speed", c.speed}));
  ASSERT_TRUE(server.Started());
  LiveProgram program(dir.file("client.log"));
  // The raster first, so that the connection opens its streams first, before the replay
  // starts (a plot attached while records flow counts from where it joined them).
  ASSERT_EQ(program.container.SetNumColumns(2), 0);
  program.container.AddRow();
  ASSERT_NO_FATAL_FAILURE(program.AddRows(2));
  ASSERT_EQ(program.container.SetMaxTrials(L"Rows", 1000), 0);
  program.AddTriggeredPlots(L"Events");
  ASSERT_TRUE(program.Connect(server.Address()));
  auto rowsMade = [&] {
    std::vector<Row> rows;
    for (auto& [trigger, offsets] : program.raster->RowsMade()) {
      std::sort(offsets.begin(), offsets.end());
      rows.push_back(Row{trigger, std::move(offsets)});
    }
    return rows;
  };
  // The second stretch's last event is released by the spikes after its window.
  ASSERT_TRUE(WaitFor(
      [&] {
        const auto rows = rowsMade();
        return !rows.empty() && rows.back().trigger == events[1].back();
      },
      kGuard))
      << rowsMade().size() << " row(s)";
  program.streams.DisconnectFromServer();
  for (const wchar_t* name : {L"Spikes", L"Average", L"Rows"}) program.container.ReDraw(name);
  program.LogWhatTheStreamsMissed();

  // The triggers whose window lies wholly on one clock: on each clock, every event from the
  // first one handed whose window does not reach back before the clock's first spike handed
  // (where the first stretch's begin depends on when the connection attached the raster).
  const bool newClock = c.stepUs > KorStreva::Wire::kOutOfOrderUs;
  std::vector<Row> whole;
  auto wholeFrom =
      [&](const std::vector<uint64_t>& stretchEvents, const std::vector<uint64_t>& stretchSpikes,
          const std::vector<uint64_t>& handedSpikes, const std::vector<uint64_t>& handedEvents) {
        for (std::size_t i = FirstWholeRow(stretchEvents, handedSpikes, handedEvents);
             i < stretchEvents.size(); ++i) {
          whole.push_back(Row{stretchEvents[i], Offsets(stretchSpikes, stretchEvents[i])});
        }
      };
  if (newClock) {
    const auto [spikesBefore, spikesAfter] = AtStepBack(program.raster->SpikeTimes());
    const auto [eventsBefore, eventsAfter] = AtStepBack(program.raster->EventTimes());
    wholeFrom(events[0], spikes[0], spikesBefore, eventsBefore);
    wholeFrom(events[1], spikes[1], spikesAfter, eventsAfter);
  } else {
    wholeFrom(allEvents, allSpikes, program.raster->SpikeTimes(), program.raster->EventTimes());
  }
  // The raster counts from its first row on: its first whole window (or a later one, should
  // the replay have begun before the connection attached it), and every one after.
  const std::vector<Row> rows = rowsMade();
  ASSERT_FALSE(rows.empty());
  const auto firstRow = std::find_if(
      whole.begin(), whole.end(), [&](const Row& row) { return row.trigger == rows[0].trigger; });
  ASSERT_NE(firstRow, whole.end()) << "the first row is a trigger whose window is whole";
  const auto beforeFirstRow = static_cast<std::size_t>(firstRow - whole.begin());
  EXPECT_LT(rows[0].trigger, events[0].back()) << "from before the step on";
  EXPECT_EQ(TriggersOf(rows), TriggersOf(std::vector<Row>(firstRow, whole.end())))
      << "a row for every trigger whose window lies wholly on one clock, and no other";
  // With one clock, a store keeps a stream's records as they came, so a window that reaches
  // into the last `stepUs` of the first stretch may miss spikes of the second stamped before
  // those of the first; it counts nothing twice and nothing from outside, and every spike
  // after that overlap.
  const uint64_t overlapEnd = spikes[0].back();
  auto reachesOverlap = [&](uint64_t trigger) {
    return !newClock &&
           static_cast<int64_t>(trigger) - kHalfWindow < static_cast<int64_t>(overlapEnd) &&
           trigger + kHalfWindow >= second;
  };
  std::map<uint64_t, const Row*> rowOf;
  for (const Row& row : rows) rowOf.emplace(row.trigger, &row);
  std::size_t counted = 0;
  for (const Row& wanted : whole) {
    if (rowOf.count(wanted.trigger) == 0) continue;
    const Row& row = *rowOf.at(wanted.trigger);
    const std::vector<int64_t>& all = wanted.offsets;
    if (!reachesOverlap(row.trigger)) {
      EXPECT_EQ(row.offsets, all) << "the row of " << row.trigger;
      counted += row.offsets == all;
      continue;
    }
    std::vector<int64_t> missed;
    std::set_difference(all.begin(), all.end(), row.offsets.begin(), row.offsets.end(),
                        std::back_inserter(missed));
    const bool within =
        std::includes(all.begin(), all.end(), row.offsets.begin(), row.offsets.end()) &&
        std::all_of(missed.begin(), missed.end(),
                    [&](int64_t d) { return row.trigger + d <= overlapEnd; });
    EXPECT_TRUE(within) << "the row of " << row.trigger;
    counted += within;
  }
  // Beside the first trigger of each clock (its window reaches back before the clock's first
  // spike), no plot dropped a trigger.
  constexpr wchar_t kBeforeFirst[] = L"before the first record received since";
  const long dropped =
      DroppedFor(program, L"trigger(s) were dropped") - DroppedFor(program, kBeforeFirst);
  EXPECT_EQ(dropped, 0) << "triggers of whole windows dropped by the plots";
  std::cout << c.name << ": " << counted << " of " << whole.size()
            << " triggers whose window lies wholly on one clock are rows (" << beforeFirstRow
            << " before the raster's first); the plots dropped " << dropped
            << " other trigger(s); new clocks told: the client's log "
            << ClientNewClocks(dir.file("client.log")) << ", the program's "
            << ProgramNewClocks(program) << "\n";
  EXPECT_EQ(ClientNewClocks(dir.file("client.log")), newClock ? 1 : 0)
      << ReadText(dir.file("client.log"));
  EXPECT_EQ(ProgramNewClocks(program), newClock ? 1 : 0);
  EXPECT_TRUE(program.world.ErrorMessages().empty());
  if (::testing::Test::HasFailure()) PrintProgramLog(program);
}

INSTANTIATE_TEST_SUITE_P(Cases, LiveTimesBack,
                         ::testing::Values(StepCase{"OneMsBackPaced", 1000, "10"},
                                           StepCase{"OneMsBackUnpaced", 1000, "0"},
                                           StepCase{"TwoSecondsBackPaced", 2000000, "10"},
                                           StepCase{"TwoSecondsBackUnpaced", 2000000, "0"},
                                           StepCase{"FiveSecondsBackPaced", 5000000, "10"},
                                           StepCase{"FiveSecondsBackUnpaced", 5000000, "0"}),
                         KorTest::CaseName());

// ---- One stream alone steps back ---------------------------------------------------------------

/// A recording where the clock of `stepper` alone steps back 2 s, replayed at `speed`.
struct OneStreamCase {
  std::string name;
  std::wstring stepper;  ///< "SE1" or "CSC1"
  const char* speed;
};
void PrintTo(const OneStreamCase& c, std::ostream* os) { *os << c.name; }

/// The triggers plot `plot` dropped, by the log lines that name it.
long DroppedBy(const LiveProgram& program, const std::wstring& plot) {
  long dropped = 0;
  for (const std::wstring& line : program.world.LogLines()) {
    if (line.ends_with(L"mPlotName: " + plot)) {
      dropped += NumberBefore(line, L"trigger(s) were dropped");
    }
  }
  return dropped;
}

class LiveOneStreamBack : public ::testing::TestWithParam<OneStreamCase> {};

TEST_P(LiveOneStreamBack, IsNoNewClockAndThePlotsOfTheOtherStreamsCountEveryWholeWindow) {
  // Six seconds: spikes every 256 us, events every 20 ms (the last 60 ms before the end), CSC
  // records every 16 ms; 3.005 s in, the clock of one stream alone steps back 2 s (its records
  // from then on are stamped 2 s early) while the others go on. Once, the client took the step
  // for a new clock of every stream: it let go of the other streams' records as of the old
  // clock, and the plots of the streams that never went back lost dozens of triggers.
  const OneStreamCase& c = GetParam();
  KorTest::TempDir dir;
  constexpr uint64_t kStart = 5000;
  constexpr uint64_t kStep = kStart + 3005000;  // its records from here on are stamped 2 s early
  constexpr uint64_t kBack = 2000000;
  const std::vector<uint64_t> events = Times(kStart + 10000, 20000, 297);
  std::map<std::wstring, std::vector<uint64_t>> sent{{L"SE1", Times(kStart + 100, 256, 23437)},
                                                     {L"Events", events},
                                                     {L"CSC1", Times(kStart, 16000, 375)}};
  for (uint64_t& t : sent[c.stepper]) {
    if (t >= kStep) t -= kBack;
  }
  const Recordings recording(dir.path(), "one", sent[L"SE1"], events, sent[L"CSC1"], 32000);
  ServerProcess server(dir.path(), recording.OnePass({"--speed", c.speed}));
  ASSERT_TRUE(server.Started());
  LiveProgram program(dir.file("client.log"));
  program.CountRecords();
  program.AddTriggeredPlots(L"Events");
  program.container.AddRow();
  ASSERT_NO_FATAL_FAILURE(program.AddRows(2));
  ASSERT_TRUE(program.Connect(server.Address()));
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const auto& [name, times] : sent) {
          const std::vector<uint64_t> handed = program.HandedTimes(name);
          if (handed.empty() || handed.back() != times.back()) return false;
        }
        return true;
      },
      kGuard))
      << "every stream's last record is handed on";
  program.streams.DisconnectFromServer();
  for (const wchar_t* name : {L"Spikes", L"Average", L"Rows"}) program.container.ReDraw(name);
  program.LogWhatTheStreamsMissed();

  // The client hands on every record of every stream, in the order sent, from the first it
  // received on (on a loaded machine a stream may join the replay late).
  // What was sent of `times` from the first of `handed` on.
  auto sentFrom = [](const std::vector<uint64_t>& times, const std::vector<uint64_t>& handed) {
    return std::vector<uint64_t>(std::find(times.begin(), times.end(), handed.front()),
                                 times.end());
  };
  for (const auto& [name, times] : sent) {
    const std::vector<uint64_t> handed = program.HandedTimes(name);
    ASSERT_FALSE(handed.empty());
    const std::vector<uint64_t> fromFirst = sentFrom(times, handed);
    EXPECT_EQ(handed, fromFirst) << Korvantis::Text::WideToUtf8(name) << ": " << handed.size()
                                 << " of " << fromFirst.size() << " record(s) handed on";
  }
  const std::string log = ReadText(dir.file("client.log"));
  EXPECT_EQ(log.find("of the clock before the new one were let go"), std::string::npos) << log;
  EXPECT_EQ(log.find("left out"), std::string::npos) << log;
  EXPECT_EQ(ClientNewClocks(dir.file("client.log")), 0) << log;
  EXPECT_EQ(ProgramNewClocks(program), 0);
  EXPECT_EQ(DroppedFor(program, L"new clock"), 0);

  // Per plot, from the first event and the first record of its data source it was handed on
  // (a plot attached while the records flow takes none before): the triggers sent whose window
  // the records sent cover whole, and of those the ones whose window lies wholly on one side of
  // the step. A plot of a stream that never went back counts every trigger whose window is
  // whole: the raster as rows of exactly the spikes sent in the window, the PETH those spikes,
  // the average 640 samples each (20 ms at 32 kHz).
  struct Plot {
    std::wstring name;
    std::wstring source;
    std::vector<uint64_t> events, data;  // the times it was handed while live
  };
  const std::vector<Plot> plots{
      {L"Rows", L"SE1", program.raster->EventTimes(), program.raster->SpikeTimes()},
      {L"Spikes", L"SE1", program.peth->EventTimes(), program.peth->DataTimes()},
      {L"Average", L"CSC1", program.average->EventTimes(), program.average->DataTimes()}};
  for (const Plot& plot : plots) {
    ASSERT_FALSE(plot.events.empty() || plot.data.empty())
        << Korvantis::Text::WideToUtf8(plot.name);
    const std::vector<uint64_t> data = sentFrom(sent[plot.source], plot.data);
    const uint64_t firstData = *std::min_element(data.begin(), data.end());
    const uint64_t lastData = *std::max_element(data.begin(), data.end());
    std::vector<uint64_t> whole;
    std::size_t oneSide = 0;
    // A spike window (T - pre, T + post] is whole from the first record's time on; a sampled
    // one [T - pre, T + post] needs a record stamped before T - pre, whose samples may reach it.
    const uint64_t firstWhole = firstData + kHalfWindow + (plot.source == L"CSC1" ? 1 : 0);
    for (uint64_t t : sentFrom(events, plot.events)) {
      if (t < firstWhole || t + kHalfWindow >= lastData) continue;
      whole.push_back(t);
      oneSide += t + kHalfWindow < kStep || t - kHalfWindow >= kStep;
    }
    const bool stepped = plot.source == c.stepper;
    std::size_t counted = 0;
    std::size_t countedOnOneSide = 0;
    if (plot.name == L"Rows") {
      const std::vector<Row> rows = RowsOf(*program.raster);
      counted = rows.size();
      for (const Row& row : rows) {
        countedOnOneSide += row.trigger + kHalfWindow < kStep || row.trigger - kHalfWindow >= kStep;
      }
      if (stepped) {
        // The stream's records from the step on are taken as they come: every trigger whose
        // window lies wholly after the step (and before its data's end) is a row of them.
        std::vector<uint64_t> after;
        for (uint64_t t : whole) {
          if (t - kHalfWindow >= kStep) after.push_back(t);
        }
        const std::vector<Row> rowsAfter = RowsFrom(rows, kStep + kHalfWindow);
        EXPECT_EQ(TriggersOf(rowsAfter), after) << "every trigger after the step is a row";
        for (const Row& row : rowsAfter) {
          EXPECT_EQ(row.offsets, Offsets(sent[L"SE1"], row.trigger))
              << "the row of " << row.trigger;
        }
      } else {
        EXPECT_EQ(TriggersOf(rows), whole) << "every trigger whose window is whole is a row";
        for (const Row& row : rows) {
          EXPECT_EQ(row.offsets, Offsets(sent[L"SE1"], row.trigger))
              << "the row of " << row.trigger;
        }
      }
    } else {
      const std::size_t queued = plot.source == L"SE1" ? program.peth->GetQueuedTriggerCount()
                                                       : program.average->GetQueuedTriggerCount();
      counted =
          plot.events.size() - static_cast<std::size_t>(DroppedBy(program, plot.name)) - queued;
      if (!stepped) {
        EXPECT_EQ(counted, whole.size()) << Korvantis::Text::WideToUtf8(plot.name);
        const LiveProgram::Counted totals = program.Totals();
        if (plot.source == L"SE1") {
          std::size_t spikes = 0;
          for (uint64_t t : whole) spikes += Offsets(sent[L"SE1"], t).size();
          EXPECT_EQ(static_cast<std::size_t>(totals.spikes), spikes) << "the PETH's spikes";
        } else {
          EXPECT_EQ(static_cast<std::size_t>(totals.samples), 640 * whole.size())
              << "the average's samples";
        }
      }
    }
    std::cout << c.name << ": " << Korvantis::Text::WideToUtf8(plot.name) << " ("
              << Korvantis::Text::WideToUtf8(plot.source)
              << (stepped ? ", the stream that stepped back" : ", never went back") << ") counted "
              << counted << " trigger(s); " << whole.size() << " windows whole, " << oneSide
              << " of them wholly on one side of the step";
    if (plot.name == L"Rows") {
      std::cout << " (" << countedOnOneSide << " of those counted)";
    }
    std::cout << "\n";
  }
  EXPECT_TRUE(program.world.ErrorMessages().empty());
  if (::testing::Test::HasFailure()) PrintProgramLog(program);
}

INSTANTIATE_TEST_SUITE_P(Cases, LiveOneStreamBack,
                         ::testing::Values(OneStreamCase{"ContinuousUnpaced", L"CSC1", "0"},
                                           OneStreamCase{"ContinuousPaced", L"CSC1", "10"},
                                           OneStreamCase{"SpikesUnpaced", L"SE1", "0"},
                                           OneStreamCase{"SpikesPaced", L"SE1", "10"}),
                         KorTest::CaseName());

// ---- One stray timestamp ------------------------------------------------------------------------

class LiveStray : public ::testing::TestWithParam<const char*> {};

TEST_P(LiveStray, ASpikeFarAheadOfItsNeighboursIsLeftOutAndNoTriggerIsLost) {
  // Two seconds of spikes every 256 us and events every 20 ms; spike 6000 is stamped 1000 s
  // ahead. Once, the plots took it for a new clock and dropped the triggers waiting.
  KorTest::TempDir dir;
  std::vector<uint64_t> spikes = Times(5100, 256, 7812);
  constexpr std::size_t kStray = 6000;
  spikes[kStray] += 1000000000;
  const std::vector<uint64_t> events = Times(15000, 20000, 99);
  const Recordings recording(dir.path(), "stray", spikes, events, Times(5000, 16000, 126), 32000);
  ServerProcess server(dir.path(), recording.OnePass({"--speed", GetParam()}));
  ASSERT_TRUE(server.Started());
  LiveProgram program(dir.file("client.log"));
  program.AddTriggeredPlots(L"Events");
  program.container.AddRow();
  ASSERT_NO_FATAL_FAILURE(program.AddRows(2));
  ASSERT_TRUE(program.Connect(server.Address()));
  ASSERT_TRUE(WaitFor(
      [&] {
        const auto rows = RowsOf(*program.raster);
        return !rows.empty() && rows.back().trigger == events.back();
      },
      kGuard))
      << RowsOf(*program.raster).size() << " row(s)";
  program.streams.DisconnectFromServer();
  for (const wchar_t* name : {L"Spikes", L"Average", L"Rows"}) program.container.ReDraw(name);
  program.LogWhatTheStreamsMissed();

  std::vector<uint64_t> sent = spikes;
  sent.erase(sent.begin() + kStray);
  const std::vector<Row> rows = RowsOf(*program.raster);
  // Every event from the raster's first row on (where it begins depends on when the connection
  // attached the raster), from before the stray on.
  const std::optional<std::size_t> first = RunIn(events, TriggersOf(rows));
  ASSERT_TRUE(first) << "the rows are consecutive events";
  EXPECT_EQ(*first + rows.size(), events.size()) << "up to the last event";
  EXPECT_LT(events[*first] + kHalfWindow, spikes[kStray] - 1000000000) << "from before the stray";
  for (const Row& row : rows) {
    EXPECT_EQ(row.offsets, Offsets(sent, row.trigger)) << "the row of " << row.trigger;
  }
  const std::string log = ReadText(dir.file("client.log"));
  EXPECT_EQ(ClientNewClocks(dir.file("client.log")), 0) << log;
  EXPECT_EQ(ProgramNewClocks(program), 0);
  EXPECT_NE(log.find("\"SE1\": 1 record(s) left out"), std::string::npos) << log;
  EXPECT_EQ(DroppedFor(program, L"new clock"), 0);
  EXPECT_TRUE(program.world.ErrorMessages().empty());
  if (::testing::Test::HasFailure()) PrintProgramLog(program);
}

INSTANTIATE_TEST_SUITE_P(Speeds, LiveStray, ::testing::Values("10", "0"), [](const auto& test) {
  return std::string(test.param) == "0" ? "Unpaced" : "Paced";
});

// ---- Connect To Server while connected ----------------------------------------------------------

TEST(LiveConnectAgain, ConnectingAgainWhileConnectedIsNoLostConnectionAndNoNewClock) {
  // Connect To Server chosen while connected to a looping replay: the connection ends and is
  // made anew, as Disconnect and Connect do. Once, the client said each stream's records may
  // be missing because the connection was lost, and called the replay begun anew a new clock
  // of each stream.
  KorTest::TempDir dir;
  const Recordings recordings(dir.path(), "loop", 5000);
  ServerProcess server(dir.path(), recordings.Args());
  ASSERT_TRUE(server.Started());
  LiveProgram program(dir.file("client.log"));
  program.AddTriggeredPlots(L"Events");
  program.container.AddRow();
  ASSERT_NO_FATAL_FAILURE(program.AddRows(2));
  ASSERT_TRUE(program.Connect(server.Address()));
  ASSERT_TRUE(WaitFor([&] { return RowsOf(*program.raster).size() >= 5; }, kGuard));
  for (int again = 0; again < 3; ++again) {
    const LiveProgram::Counted before = program.Totals();
    const std::size_t rowsBefore = RowsOf(*program.raster).size();
    ASSERT_TRUE(program.Connect(server.Address())) << "connected again";
    ASSERT_TRUE(program.AwaitCountsPast(before, kGuard)) << "the plots count again";
    ASSERT_TRUE(WaitFor([&] { return RowsOf(*program.raster).size() >= rowsBefore + 5; }, kGuard));
  }
  program.streams.DisconnectFromServer();
  for (const wchar_t* name : {L"Spikes", L"Average", L"Rows"}) program.container.ReDraw(name);
  program.LogWhatTheStreamsMissed();
  const std::string log = ReadText(dir.file("client.log"));
  EXPECT_EQ(ClientNewClocks(dir.file("client.log")), 0) << log;
  EXPECT_EQ(log.find("connection was lost"), std::string::npos) << log;
  EXPECT_EQ(ProgramNewClocks(program), 0);
  EXPECT_EQ(DroppedFor(program, L"new clock"), 0);
  for (const std::wstring& line : program.world.LogLines()) {
    EXPECT_EQ(line.find(L"while the connection to the server was lost"), std::wstring::npos)
        << Korvantis::Text::WideToUtf8(line);
  }
  EXPECT_TRUE(program.world.ErrorMessages().empty());
  if (::testing::Test::HasFailure()) PrintProgramLog(program);
}

}  // namespace
