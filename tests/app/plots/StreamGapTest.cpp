// What the live plots do with stretches of a stream that never reached them (StreamGap): every
// triggered kind leaves out, and counts, each trigger whose window a gap of a data source
// reaches (told while the trigger waits, or before it comes), tells once of a gap of its
// trigger source, and says why in its log lines; the inter-spike-interval plot counts no
// interval across a gap; two event objects of different clocks do not disturb each other.
//
// And what belongs to one unbroken stretch of a stream ends with it: after a reconnection, a
// new clock the client told (the server started again, or its clock went back) or a change of
// source, no gap, interval or last time of before carries over, and a window reaching back
// before the first record received since is left out and counted with its reason. A trigger
// that comes up to a second after the data of its window still counts.
//
// Each case's figure is held against the same kind fed everything, with only the triggers
// whose windows the gaps leave whole.

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "container/PlotContainer.h"
#include "plots/DisplayPlotCscAverage.h"
#include "plots/DisplayPlotCscOverlay.h"
#include "plots/DisplayPlotFft.h"
#include "plots/DisplayPlotIsi.h"
#include "plots/DisplayPlotPeth.h"
#include "plots/DisplayPlotRaster.h"
#include "plots/DisplayPlotXcr.h"
#include "support/plots/CscPlotPair.h"
#include "support/plots/PlotTestWorld.h"
#include "text/KorText.h"

namespace {

using KorTest::PlotTestWorld;
using KorTest::SpikeAt;

constexpr uint64_t kMs = 1000;
/// Spikes come every 500 us; 1 MHz CSC records of 512 samples every 512 us.
constexpr uint64_t kSpikeStep = 500;
constexpr uint64_t kCscStep = 512;

// ---- The kinds ----------------------------------------------------------------------------------

template <typename Value>
std::string Join(const std::vector<Value>& values) {
  std::string text;
  for (const Value& v : values) text += std::to_string(v) + " ";
  return text;
}

/// A live triggered kind, its data and how its figure reads.
struct LiveKind {
  std::string name;
  std::function<std::unique_ptr<DisplayPlot>(const PlotServices&)> make;
  bool csc = false;         ///< data source 1 is "CSC1"; else spikes of "SE1"
  bool twoSources = false;  ///< data source 2 is "SE2"
  std::function<std::string(DisplayPlot&)> figure;
  std::function<std::size_t(DisplayPlot&)> queued;  ///< the triggers waiting
};
void PrintTo(const LiveKind& kind, std::ostream* os) { *os << kind.name; }

template <typename Plot>
std::function<std::unique_ptr<DisplayPlot>(const PlotServices&)> Maker() {
  return [](const PlotServices& services) { return std::make_unique<Plot>(services); };
}

template <typename Plot>
std::function<std::size_t(DisplayPlot&)> Queued() {
  return [](DisplayPlot& plot) { return dynamic_cast<Plot&>(plot).GetQueuedTriggerCount(); };
}

/// Rows (raster trials, overlay traces) as "[a b ][c ]".
template <typename Value>
std::string Bracketed(const std::vector<std::vector<Value>>& rows) {
  std::string text;
  for (const auto& row : rows) text += "[" + Join(row) + "]";
  return text;
}

std::string HistogramFigure(DisplayPlot& plot) {
  return Join(dynamic_cast<HistogramPlot&>(plot).CopyCounts());
}

const std::vector<LiveKind>& Kinds() {
  static const std::vector<LiveKind> kinds = {
      {"Peth", Maker<DisplayPlotPeth>(), false, false, HistogramFigure, Queued<DisplayPlotPeth>()},
      {"Xcr", Maker<DisplayPlotXcr>(), false, true, HistogramFigure, Queued<DisplayPlotXcr>()},
      {"Raster", Maker<DisplayPlotRaster>(), false, false,
       [](DisplayPlot& plot) {
         return Bracketed(dynamic_cast<DisplayPlotRaster&>(plot).CopyTrials());
       },
       Queued<DisplayPlotRaster>()},
      {"CscAverage", Maker<DisplayPlotCscAverage>(), true, false,
       [](DisplayPlot& plot) {
         auto& average = dynamic_cast<DisplayPlotCscAverage&>(plot);
         return Join(average.CopySampleCounts()) + "| " + Join(average.CopyMeans());
       },
       Queued<DisplayPlotCscAverage>()},
      {"CscOverlay", Maker<DisplayPlotCscOverlay>(), true, false,
       [](DisplayPlot& plot) {
         return Bracketed(dynamic_cast<DisplayPlotCscOverlay&>(plot).CopyTraceValues());
       },
       Queued<DisplayPlotCscOverlay>()},
      {"Fft", Maker<DisplayPlotFft>(), true, false,
       [](DisplayPlot& plot) {
         const auto spectrum = dynamic_cast<DisplayPlotFft&>(plot).CopySpectrum();
         return Join(std::vector<int64_t>(spectrum.begin(), spectrum.end()));
       },
       Queued<DisplayPlotFft>()},
  };
  return kinds;
}

/// A test world whose server offers the objects the kinds read.
struct LiveWorld : PlotTestWorld {
  LiveWorld() {
    serverObjects.Replace(
        {L"SE1", L"SE2", L"SE3", L"CSC1", L"CSC2", L"Events"},
        {L"SEScAcqEnt", L"SEScAcqEnt", L"SEScAcqEnt", L"CscAcqEnt", L"CscAcqEnt", L"EventAcqEnt"});
  }
};

/// One plot of a kind with its sources set (triggers: events of "Events"), windows of 10 ms
/// before and after the trigger.
class LivePlot {
 public:
  LivePlot(PlotTestWorld& world, const LiveKind& kind)
      : mWorld(world), mKind(kind), mSource1(kind.csc ? L"CSC1" : L"SE1") {
    world.streams.QueueCommandReply(L"CSC1 -2048 2047");
    plot = kind.make(world.Services());
    plot->SetPlotName(L"Live");
    plot->SetDataSource1(mSource1);
    if (kind.twoSources) plot->SetDataSource2(L"SE2");
    plot->SetTriggerSource(L"Events");
    plot->SetPreTriggerTime(10 * kMs);
    plot->SetPostTriggerTime(10 * kMs);
    plot->SetPaneWidth(500);
    plot->SetPaneHeight(300);
  }

  void Trigger(uint64_t t) {
    const auto event = KorTest::EventAt(t);
    plot->AddEventRecord(&event);
  }
  /// Every record of the data sources stamped in [from, to]; the records of `skipped` (a
  /// data source's name) in [skipFrom, skipTo] are left out.
  void Data(uint64_t from, uint64_t to, const std::wstring& skipped = L"", uint64_t skipFrom = 1,
            uint64_t skipTo = 0) {
    const uint64_t step = mKind.csc ? kCscStep : kSpikeStep;
    for (uint64_t t = (from + step - 1) / step * step; t <= to; t += step) {
      auto skip = [&](const wchar_t* source) {
        return skipped == source && t >= skipFrom && t <= skipTo;
      };
      if (mKind.csc) {
        if (skip(mSource1.c_str())) continue;
        const auto record = KorTest::CscRecord(
            t, 1000000, 512, [t](int j) { return static_cast<int16_t>((t + j) % 3000); });
        plot->AddCSCRecord(&record, mSource1);
        continue;
      }
      const auto spike = SpikeAt(t);
      if (!skip(mSource1.c_str())) plot->AddSERecord(&spike, mSource1);
      if (mKind.twoSources && !skip(L"SE2")) plot->AddSERecord(&spike, L"SE2");
    }
  }
  /// The records of data stream `object` alone (data source 1, or "SE2") stamped in [from,
  /// to].
  void DataOf(const std::wstring& object, uint64_t from, uint64_t to) {
    const std::wstring other = !mKind.twoSources ? L"" : object == mSource1 ? L"SE2" : mSource1;
    Data(from, to, other, from, to);
  }
  /// The data streams: data source 1's object, and "SE2" for a kind of two sources.
  std::vector<std::wstring> DataStreams() const {
    if (mKind.twoSources) return {mSource1, L"SE2"};
    return {mSource1};
  }
  std::size_t Queued() { return mKind.queued(*plot); }
  /// The first and last record times of the data in [from, to].
  std::pair<uint64_t, uint64_t> Stamps(uint64_t from, uint64_t to) const {
    const uint64_t step = mKind.csc ? kCscStep : kSpikeStep;
    return {(from + step - 1) / step * step, to / step * step};
  }
  void Gap(const std::wstring& object, uint64_t first, uint64_t last,
           StreamGapReason reason = StreamGapReason::FellBehind) {
    plot->AddStreamGap({first, last, 0, reason}, object);
  }
  /// The streams closed and opened again: Disconnect, then Connect.
  void Reconnect() {
    plot->DisconnectDataSources();
    mWorld.streams.QueueCommandReply(mSource1 + L" -2048 2047");
    ASSERT_EQ(plot->ConnectDataSources(), 0);
  }
  /// The client tells that every stream starts again on a new clock.
  void NewClock() { plot->StartOnNewClock(); }
  /// Data source 1 becomes the kind's other object ("SE3", "CSC2").
  void ChangeDataSource1() {
    mSource1 = mKind.csc ? L"CSC2" : L"SE3";
    mWorld.streams.QueueCommandReply(mSource1 + L" -2048 2047");
    plot->SetDataSource1(mSource1);
  }
  const std::wstring& Source1() const { return mSource1; }
  std::string Figure() { return mKind.figure(*plot); }

  std::unique_ptr<DisplayPlot> plot;

 private:
  PlotTestWorld& mWorld;
  const LiveKind& mKind;
  std::wstring mSource1;
};

/// The lines of `world`'s log that contain `text`.
std::vector<std::wstring> LinesWith(const PlotTestWorld& world, const std::wstring& text) {
  std::vector<std::wstring> found;
  for (const std::wstring& line : world.LogLines()) {
    if (line.find(text) != std::wstring::npos) found.push_back(line);
  }
  return found;
}

const std::wstring kFellBehind = L"the program fell behind the server, and records of their";
const std::wstring kConnectionLost =
    L"the connection to the server was lost or made again while their windows";

// ---- A data stretch that never arrives
// -----------------------------------------------------------

/// Triggers at 50 ms (whole) and 95 ms (its window (85, 105] reaches the stretch 100..200 ms
/// that a data source never delivers).
struct HoleCase {
  std::string name;
  std::wstring skipped;            ///< the data source that misses 100..200 ms
  bool gapBeforeTriggers = false;  ///< the gap is told before the triggers come
  StreamGapReason reason = StreamGapReason::FellBehind;
  bool twoSourcesOnly = false;
};
void PrintTo(const HoleCase& c, std::ostream* os) { *os << c.name; }

class LiveWindowHoles : public ::testing::TestWithParam<std::tuple<LiveKind, HoleCase>> {};

TEST_P(LiveWindowHoles, AWindowAGapReachesIsDroppedAndCountedTheOthersCount) {
  const auto& [kind, hole] = GetParam();
  if (hole.twoSourcesOnly && !kind.twoSources) return;  // the case needs data source 2
  const std::wstring skipped = hole.skipped.empty() ? (kind.csc ? L"CSC1" : L"SE1") : hole.skipped;

  LiveWorld reference;
  LivePlot whole(reference, kind);
  whole.Trigger(50 * kMs);
  whole.Data(0, 300 * kMs);

  LiveWorld world;
  LivePlot live(world, kind);
  const auto [first, last] = live.Stamps(100 * kMs, 200 * kMs - 1);
  if (!hole.gapBeforeTriggers) {
    live.Trigger(50 * kMs);
    live.Trigger(95 * kMs);
  }
  live.Data(0, 100 * kMs - 1);
  live.Gap(skipped, first, last, hole.reason);
  live.Data(200 * kMs, 300 * kMs);
  if (hole.gapBeforeTriggers) {
    live.Trigger(50 * kMs);
    live.Trigger(95 * kMs);
    live.Data(300 * kMs + 1, 301 * kMs);  // releases them
  }

  EXPECT_FALSE(whole.Figure().empty());
  EXPECT_EQ(live.Figure(), whole.Figure()) << "only the whole window counts";
  ASSERT_EQ(live.plot->ReDraw(), 0);
  const auto lines =
      LinesWith(world, hole.reason == StreamGapReason::FellBehind ? kFellBehind : kConnectionLost);
  ASSERT_EQ(lines.size(), 1u) << "the dropped trigger is reported with its reason";
  EXPECT_NE(lines[0].find(L"1 trigger(s) were dropped"), std::wstring::npos) << lines[0];
  EXPECT_NE(lines[0].find(L"mPlotName: Live"), std::wstring::npos) << lines[0];
  EXPECT_TRUE(LinesWith(world, L"no longer kept").empty()) << "not the reasons that were before";
  EXPECT_TRUE(world.ErrorMessages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LiveWindowHoles,
    ::testing::Combine(::testing::ValuesIn(Kinds()),
                       ::testing::Values(HoleCase{"ToldWhileTheTriggerWaits", L""},
                                         HoleCase{"ToldBeforeTheTriggerCame", L"", true},
                                         HoleCase{"TheConnectionWasLost", L"", false,
                                                  StreamGapReason::ConnectionLost},
                                         HoleCase{"DataSource2MissesIt", L"SE2", false,
                                                  StreamGapReason::FellBehind, true})),
    [](const auto& test) {
      return std::get<0>(test.param).name + "_" + std::get<1>(test.param).name;
    });

// ---- A trigger stretch that never arrives
// --------------------------------------------------------

class LiveTriggerHoles : public ::testing::TestWithParam<LiveKind> {};

TEST_P(LiveTriggerHoles, AGapOfTheTriggerSourceIsToldOnceAndChangesNoFigure) {
  const LiveKind& kind = GetParam();
  LiveWorld reference;
  LivePlot whole(reference, kind);
  whole.Trigger(50 * kMs);
  whole.Trigger(95 * kMs);
  whole.Data(0, 300 * kMs);

  LiveWorld world;
  LivePlot live(world, kind);
  live.Trigger(50 * kMs);
  live.Gap(L"Events", 60 * kMs, 90 * kMs);  // the events of 60..90 ms never came
  live.Gap(L"Other", 1, 2);                 // another object's: not this plot's
  live.Trigger(95 * kMs);
  live.Data(0, 300 * kMs);
  EXPECT_EQ(live.Figure(), whole.Figure());

  ASSERT_EQ(live.plot->ReDraw(), 0);
  ASSERT_EQ(live.plot->ReDraw(), 0);
  const auto lines = LinesWith(world, L"triggers may be missing");
  ASSERT_EQ(lines.size(), 1u) << "told once";
  EXPECT_NE(lines[0].find(L"between 60000 and 90000 microseconds (1 gap(s) of the trigger source: "
                          L"the program fell behind the server)"),
            std::wstring::npos)
      << lines[0];
  EXPECT_TRUE(LinesWith(world, L"were dropped").empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, LiveTriggerHoles, ::testing::ValuesIn(Kinds()),
                         [](const auto& test) { return test.param.name; });

// ---- A new connection --------------------------------------------------------------------------

class LiveReconnection : public ::testing::TestWithParam<LiveKind> {};

TEST_P(LiveReconnection, AWindowReachingBackBeforeTheConnectionIsNotCounted) {
  // The connection starts the live state afresh at 50 ms, while records flow: the window of
  // the trigger at 55 ms reaches back to records the restart let go.
  const LiveKind& kind = GetParam();
  LiveWorld reference;
  LivePlot whole(reference, kind);
  whole.Data(0, 50 * kMs);
  whole.Trigger(100 * kMs);
  whole.Data(50 * kMs + 1, 200 * kMs);

  LiveWorld world;
  LivePlot live(world, kind);
  live.Data(0, 50 * kMs);
  world.streams.QueueCommandReply(L"CSC1 -2048 2047");
  ASSERT_EQ(live.plot->ConnectDataSources(), 0);
  live.Trigger(55 * kMs);
  live.Trigger(100 * kMs);
  live.Data(50 * kMs + 1, 200 * kMs);
  EXPECT_EQ(live.Figure(), whole.Figure());
  ASSERT_EQ(live.plot->ReDraw(), 0);
  EXPECT_EQ(LinesWith(world,
                      L"1 trigger(s) were dropped: their windows began before the first record "
                      L"received since the connection")
                .size(),
            1u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LiveReconnection, ::testing::ValuesIn(Kinds()),
                         [](const auto& test) { return test.param.name; });

// ---- A stretch that starts afresh ---------------------------------------------------------------

/// What ends a stretch of data source 1's stream, and where the next one begins.
struct BreakCase {
  std::string name;
  std::function<void(LivePlot&)> breakStretch;
  uint64_t nextFrom;        ///< the next stretch's first record time
  std::wstring dropReason;  ///< of the trigger whose window reaches back before that record
};
void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

constexpr uint64_t kFirstFrom = 3000 * kMs;

class LiveStretches : public ::testing::TestWithParam<std::tuple<LiveKind, BreakCase>> {};

TEST_P(LiveStretches, NothingOfTheStretchBeforeCarriesOverAndTheFirstWindowIsNotWhole) {
  // The first stretch, kFirstFrom .. + 300 ms, lost 100..200 ms of data source 1 (told as a
  // gap): of its triggers at 50, 150 and 250 ms, 150 is dropped. After the break the next
  // stretch arrives whole, from its first record on: its trigger 5 ms after that record
  // reaches back before it (not whole), those at 50, 150 and 250 ms count, even where the
  // times are those of the old gap.
  const auto& [kind, c] = GetParam();
  const uint64_t b = kFirstFrom;
  const uint64_t n = c.nextFrom;

  LiveWorld reference;
  LivePlot whole(reference, kind);
  for (uint64_t t : {b + 50 * kMs, b + 250 * kMs}) whole.Trigger(t);
  whole.Data(b, b + 300 * kMs);
  c.breakStretch(whole);
  for (uint64_t t : {n + 50 * kMs, n + 150 * kMs, n + 250 * kMs}) whole.Trigger(t);
  whole.Data(n, n + 300 * kMs);

  LiveWorld world;
  LivePlot live(world, kind);
  for (uint64_t t : {b + 50 * kMs, b + 150 * kMs, b + 250 * kMs}) live.Trigger(t);
  const auto [first, last] = live.Stamps(b + 100 * kMs, b + 200 * kMs - 1);
  live.Data(b, b + 100 * kMs - 1);
  live.Gap(live.Source1(), first, last);
  live.Data(b + 200 * kMs, b + 300 * kMs);
  c.breakStretch(live);
  for (uint64_t t : {n + 5 * kMs, n + 50 * kMs, n + 150 * kMs, n + 250 * kMs}) live.Trigger(t);
  live.Data(n, n + 300 * kMs);

  EXPECT_FALSE(whole.Figure().empty());
  EXPECT_EQ(live.Figure(), whole.Figure());
  ASSERT_EQ(live.plot->ReDraw(), 0);
  const auto fellBehind = LinesWith(world, kFellBehind);
  ASSERT_EQ(fellBehind.size(), 1u) << "the first stretch's trigger in its gap";
  EXPECT_NE(fellBehind[0].find(L"1 trigger(s) were dropped"), std::wstring::npos);
  const auto before = LinesWith(world, c.dropReason);
  ASSERT_EQ(before.size(), 1u) << "the window reaching back before the stretch";
  EXPECT_NE(before[0].find(L"1 trigger(s) were dropped"), std::wstring::npos);
  EXPECT_EQ(LinesWith(world, L"were dropped").size(), 2u) << "no other drop";
  EXPECT_TRUE(LinesWith(world, L"Notice").empty()) << "a new clock is the program's to tell";
  EXPECT_TRUE(world.ErrorMessages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LiveStretches,
    ::testing::Combine(
        ::testing::ValuesIn(Kinds()),
        ::testing::Values(
            // The server replays the same times again after Disconnect and Connect.
            BreakCase{"Reconnection", [](LivePlot& p) { p.Reconnect(); }, kFirstFrom,
                      L"began before the first record received since the connection"},
            // The client tells of a server started again, its times those of the last one.
            BreakCase{"TheServerStartedAgain", [](LivePlot& p) { p.NewClock(); }, kFirstFrom,
                      L"began before the first record received since the new clock began"},
            // The next stretch of the new object follows on (data source 2, if any, reads on).
            BreakCase{"TheDataSourceChanged", [](LivePlot& p) { p.ChangeDataSource1(); },
                      kFirstFrom + 1000 * kMs,
                      L"began before the first record received since the data source was set"},
            // The client tells of a server whose clock went back (another run).
            BreakCase{"TheClockWentBack", [](LivePlot& p) { p.NewClock(); },
                      kFirstFrom - 2000 * kMs,
                      L"began before the first record received since the new clock began"})),
    [](const auto& test) {
      return std::get<0>(test.param).name + "_" + std::get<1>(test.param).name;
    });

class LiveLateTriggers : public ::testing::TestWithParam<LiveKind> {};

TEST_P(LiveLateTriggers, ATriggerASecondAfterItsWindowsDataStillCounts) {
  // The triggers' stream lags the data's (batched apart): each trigger comes when the data
  // has run 950 ms past it.
  const LiveKind& kind = GetParam();
  LiveWorld reference;
  LivePlot whole(reference, kind);
  LiveWorld world;
  LivePlot late(world, kind);
  for (LivePlot* plot : {&whole, &late}) plot->Data(0, 50 * kMs);
  whole.Trigger(100 * kMs);
  whole.Trigger(600 * kMs);
  whole.Data(50 * kMs + 1, 1600 * kMs);
  late.Data(50 * kMs + 1, 1050 * kMs);
  late.Trigger(100 * kMs);
  late.Data(1050 * kMs + 1, 1550 * kMs);
  late.Trigger(600 * kMs);
  late.Data(1550 * kMs + 1, 1600 * kMs);
  EXPECT_FALSE(whole.Figure().empty());
  EXPECT_EQ(late.Figure(), whole.Figure());
  ASSERT_EQ(late.plot->ReDraw(), 0);
  EXPECT_TRUE(LinesWith(world, L"were dropped").empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, LiveLateTriggers, ::testing::ValuesIn(Kinds()),
                         [](const auto& test) { return test.param.name; });

// ---- A trigger after the data of its window
// ------------------------------------------------------

class LiveTriggersAfterTheirData : public ::testing::TestWithParam<LiveKind> {};

TEST_P(LiveTriggersAfterTheirData, ATriggerWhoseWindowHasArrivedCountsAtOnce) {
  // The last slice of a replay sends its records before its last events, and no record comes
  // after them: the triggers whose windows every data source has passed count when they come;
  // one whose window is not passed yet waits. Data source 2, when the kind has one, lags at
  // first: the trigger at 100 ms waits for it.
  const LiveKind& kind = GetParam();
  LiveWorld reference;
  LivePlot whole(reference, kind);
  for (uint64_t t : {100 * kMs, 250 * kMs, 295 * kMs}) whole.Trigger(t);
  whole.Data(0, 300 * kMs);

  LiveWorld world;
  LivePlot late(world, kind);
  late.DataOf(late.Source1(), 0, 300 * kMs);
  if (kind.twoSources) {
    late.DataOf(L"SE2", 0, 105 * kMs);
    late.Trigger(100 * kMs);
    EXPECT_EQ(late.Queued(), 1u) << "data source 2 has not passed it";
    late.DataOf(L"SE2", 105 * kMs + 1, 300 * kMs);
  } else {
    late.Trigger(100 * kMs);
  }
  EXPECT_EQ(late.Queued(), 0u);
  for (uint64_t t : {250 * kMs, 295 * kMs}) late.Trigger(t);
  EXPECT_EQ(late.Queued(), 1u) << "the window of 295 ms is not passed";
  EXPECT_EQ(whole.Queued(), 1u);
  EXPECT_FALSE(whole.Figure().empty());
  EXPECT_EQ(late.Figure(), whole.Figure());
  ASSERT_EQ(late.plot->ReDraw(), 0);
  EXPECT_TRUE(LinesWith(world, L"were dropped").empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, LiveTriggersAfterTheirData, ::testing::ValuesIn(Kinds()),
                         [](const auto& test) { return test.param.name; });

// ---- A data stream that only tells gaps
// ----------------------------------------------------------

class LiveStarvedStream : public ::testing::TestWithParam<LiveKind> {};

TEST_P(LiveStarvedStream, HoldsNoTriggerBackAndItsTriggersCountAsFellBehind) {
  // Data source 1 delivers its first second whole, then for 10 s nothing but a gap each
  // second (told before the triggers of that second come), then whole again; the triggers come
  // every 10 ms throughout, from the first whose window lies after the stream's first record. A
  // trigger whose window a gap reaches is dropped when it comes, or when the gap comes; the last
  // window before the first gap, which no record passed, is due when that gap tells the stream
  // moved on. Nothing waits for the starved stream: the queue stays small. Data source 2, when the
  // kind has one, is whole throughout.
  const LiveKind& kind = GetParam();
  LiveWorld reference;
  LivePlot whole(reference, kind);
  LiveWorld world;
  LivePlot live(world, kind);
  const std::wstring& starved = live.Source1();
  constexpr uint64_t kSecond = 1000 * kMs;
  const uint64_t gapFrom = live.Stamps(kSecond, kSecond).first;  // the first record missed
  const uint64_t resume = live.Stamps(11 * kSecond, 11 * kSecond).first;
  // Its window ends a microsecond before the first gap, after the last record delivered.
  const uint64_t lastWhole = gapFrom - 10 * kMs - 1;
  auto triggers = [](LivePlot& p, uint64_t from, uint64_t to, uint64_t* count = nullptr) {
    for (uint64_t t = from + 5 * kMs; t <= to; t += 10 * kMs) {
      p.Trigger(t);
      if (count != nullptr) ++*count;
    }
  };

  uint64_t counted = 0;
  uint64_t sent = 0;
  for (LivePlot* p : {&whole, &live}) {
    triggers(*p, 10 * kMs, gapFrom - 10 * kMs, p == &whole ? &counted : &sent);
    p->Trigger(lastWhole);
  }
  ++counted;
  ++sent;
  whole.Data(0, gapFrom);  // one record more: it passes every window of the first second
  live.DataOf(starved, 0, gapFrom - 1);
  if (kind.twoSources) live.DataOf(L"SE2", 0, gapFrom);
  EXPECT_EQ(live.Queued(), 1u) << "no record of the starved stream passed the last window";
  for (uint64_t second = 1; second <= 10; ++second) {
    const uint64_t from = gapFrom + (second - 1) * kSecond;
    const uint64_t to = second == 10 ? resume - 1 : from + kSecond - 1;
    live.Gap(starved, from, to);
    if (second == 1) {
      EXPECT_EQ(live.Queued(), 0u) << "the gap passed the last window";
    }
    triggers(live, from, to, &sent);
    if (kind.twoSources) {
      const uint64_t next = second == 1 ? from + 1 : from;  // both have the record at gapFrom
      live.DataOf(L"SE2", next, to);
      whole.DataOf(L"SE2", next, to);
    }
    EXPECT_LE(live.Queued(), 2u) << "second " << second;
  }
  const uint64_t firstWhole = resume + 10 * kMs;  // the first window the last gap leaves whole
  triggers(whole, firstWhole, 12 * kSecond, &counted);
  triggers(live, resume, 12 * kSecond, &sent);
  whole.Data(resume, 12 * kSecond + 20 * kMs);
  live.Data(resume, 12 * kSecond + 20 * kMs);

  EXPECT_FALSE(whole.Figure().empty());
  EXPECT_EQ(live.Figure(), whole.Figure());
  EXPECT_EQ(live.Queued(), 0u);
  ASSERT_EQ(live.plot->ReDraw(), 0);
  const auto fellBehind = LinesWith(world, kFellBehind);
  ASSERT_EQ(fellBehind.size(), 1u);
  EXPECT_NE(fellBehind[0].find(std::to_wstring(sent - counted) + L" trigger(s) were dropped"),
            std::wstring::npos)
      << Korvantis::Text::WideToUtf8(fellBehind[0]);
  EXPECT_EQ(LinesWith(world, L"were dropped").size(), 1u) << "none for a full queue";
  EXPECT_TRUE(world.ErrorMessages().empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, LiveStarvedStream, ::testing::ValuesIn(Kinds()),
                         [](const auto& test) { return test.param.name; });

// ---- The inter-spike-interval plot --------------------------------------------------------------

TEST(LiveIsiHoles, NoIntervalSpansAGap) {
  PlotTestWorld world;
  world.serverObjects.Replace({L"SE1"}, {L"SEScAcqEnt"});
  KorTest::HistogramProbe<DisplayPlotIsi> isi(world.Services());
  isi.SetDataSource1(L"SE1");
  isi.SetPostTriggerTime(200 * kMs);  // intervals up to 200 ms
  auto spike = [&](uint64_t t) {
    const auto record = SpikeAt(t);
    isi.AddSERecord(&record, L"SE1");
  };
  spike(10 * kMs);
  spike(11 * kMs);  // 1 ms
  isi.AddStreamGap({12 * kMs, 100 * kMs, 5, StreamGapReason::FellBehind}, L"SE1");
  spike(150 * kMs);  // would be 139 ms across the gap
  spike(152 * kMs);  // 2 ms
  isi.AddStreamGap({153 * kMs, 154 * kMs, 0, StreamGapReason::FellBehind}, L"SE2");  // not its
  spike(155 * kMs);                                                                  // 3 ms
  // 50 bins of 4 ms: 1, 2 and 3 ms in bin 0; nothing for the first spike received (no record
  // before it), nor for the 139 ms across the gap (bin 34).
  EXPECT_EQ(KorTest::NonZeroBins(isi.CopyCounts()), (KorTest::BinCounts{{0, 3}}));
}

struct IsiBreakCase {
  std::string name;
  std::function<void(DisplayPlot&)> breakStretch;
  const wchar_t* next;        ///< the object of the next stretch
  KorTest::BinCounts counts;  ///< 50 bins of 4 ms
  /// Data source 1 before the break ("No Selection": the plot is added at the break).
  const wchar_t* before = L"SE1";
};
void PrintTo(const IsiBreakCase& c, std::ostream* os) { *os << c.name; }

class LiveIsiStretches : public ::testing::TestWithParam<IsiBreakCase> {};

TEST_P(LiveIsiStretches, NoIntervalSpansTheBreak) {
  // Spikes at 10 and 11 ms, the break, spikes at 150 and 152 ms: no interval of 139 ms (bin
  // 34), which no two records of one stretch had, and none of 150 ms (bin 37) from time 0 for
  // the first spike of a stretch: no two records of the server are that far apart.
  const IsiBreakCase& c = GetParam();
  PlotTestWorld world;
  world.serverObjects.Replace({L"SE1", L"SE2"}, {L"SEScAcqEnt", L"SEScAcqEnt"});
  KorTest::HistogramProbe<DisplayPlotIsi> isi(world.Services());
  isi.SetDataSource1(c.before);
  isi.SetPostTriggerTime(200 * kMs);
  auto spike = [&](uint64_t t, const wchar_t* object) {
    const auto record = SpikeAt(t);
    isi.AddSERecord(&record, object);
  };
  spike(10 * kMs, L"SE1");  // the first since the source was set: no interval
  spike(11 * kMs, L"SE1");  // 1 ms: bin 0
  c.breakStretch(isi);
  spike(150 * kMs, c.next);
  spike(152 * kMs, c.next);  // 2 ms: bin 0
  EXPECT_EQ(KorTest::NonZeroBins(isi.CopyCounts()), c.counts);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveIsiStretches,
    ::testing::Values(IsiBreakCase{"Reconnection",
                                   [](DisplayPlot& p) {
                                     p.DisconnectDataSources();
                                     p.ConnectDataSources();
                                   },
                                   L"SE1", KorTest::BinCounts{{0, 2}}},
                      IsiBreakCase{"ANewClock", [](DisplayPlot& p) { p.StartOnNewClock(); }, L"SE1",
                                   KorTest::BinCounts{{0, 2}}},
                      // The change while live clears the counts; the new object's first spike
                      // counts no interval.
                      IsiBreakCase{"TheDataSourceChanged",
                                   [](DisplayPlot& p) { p.SetDataSource1(L"SE2"); }, L"SE2",
                                   KorTest::BinCounts{{0, 1}}},
                      // A plot added while the records flow: its source is set at the break.
                      IsiBreakCase{"ThePlotAddedWhileLive",
                                   [](DisplayPlot& p) { p.SetDataSource1(L"SE1"); }, L"SE1",
                                   KorTest::BinCounts{{0, 1}}, kNoSelection}),
    KorTest::CaseName());

// ---- Two event objects ------------------------------------------------------------------------

TEST(LiveEventObjects, TwoEventObjectsOfClocksFarApartDoNotRestartEachOther) {
  // "Events" runs at about 10 s, "Events2" 5 s ahead; their batches alternate. Each PETH
  // triggers on its own object and counts all of its triggers, with no clock restart.
  PlotTestWorld world;
  world.serverObjects.Replace({L"SE1", L"Events", L"Events2"},
                              {L"SEScAcqEnt", L"EventAcqEnt", L"EventAcqEnt"});
  std::vector<HistogramPlot*> made;
  PlotRegistry registry = DefaultPlotRegistry();
  registry.Register(Peth, [&made](const PlotServices& services) -> std::unique_ptr<DisplayPlot> {
    auto plot = std::make_unique<DisplayPlotPeth>(services);
    made.push_back(plot.get());
    return plot;
  });
  PlotContainer container(world.Services(), std::move(registry));
  container.AddColumn();
  ASSERT_EQ(container.AddPlot(L"A", Peth, 1, 1), 0);
  ASSERT_EQ(container.AddPlot(L"B", Peth, 1, 2), 0);
  for (const wchar_t* name : {L"A", L"B"}) {
    container.SetDataSource1(name, L"SE1");
    container.SetPreTriggerTime(name, 10 * kMs);
    container.SetPostTriggerTime(name, 10 * kMs);
  }
  container.SetTriggerSource(L"A", L"Events");
  container.SetTriggerSource(L"B", L"Events2");
  constexpr uint64_t kStart = 10000 * kMs;
  constexpr uint64_t kAhead = 5000 * kMs;
  for (int i = 0; i < 10; ++i) {
    const uint64_t t = kStart + 100 * kMs * static_cast<uint64_t>(i);
    auto own = KorTest::EventAt(t + 50 * kMs);
    auto ahead = KorTest::EventAt(t + 50 * kMs + kAhead);
    // As the streaming client delivers them, each batch with its object's name.
    PlotContainer::StrevaCallbackEV(&container, &own, 1, L"Events");
    PlotContainer::StrevaCallbackEV(&container, &ahead, 1, L"Events2");
    std::vector<KorDataTypes::SERec> spikes;
    for (uint64_t s = t; s < t + 100 * kMs; s += kMs) spikes.push_back(SpikeAt(s));
    PlotContainer::StrevaCallbackSE(&container, spikes.data(), static_cast<int>(spikes.size()),
                                    L"SE1");
  }
  // A: 10 triggers of 19 spikes each, -9..+9 ms (the spike at T + 10 ms lies past the last
  // bin); B's run 5 s ahead of the spikes and wait.
  ASSERT_EQ(made.size(), 2u);
  int a = 0;
  for (int count : made[0]->CopyCounts()) a += count;

  EXPECT_EQ(a, 10 * 19);
  container.ReDraw(L"A");
  EXPECT_TRUE(LinesWith(world, L"went back").empty()) << "no clock restart";
  EXPECT_TRUE(LinesWith(world, L"were dropped").empty());
}

}  // namespace
