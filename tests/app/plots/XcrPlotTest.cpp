// The cross-correlation histograms, live and File: the lag bins with odd and even bin counts,
// the window edges and the artifact rule on both sources, auto-correlation, when live
// triggers are released, the sources and their streams and files, the setters with their
// texts, drawing, the setup lines, and the four new kinds through the plot container.

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "container/PlotContainer.h"
#include "log/LocalTime.h"
#include "container/PlotRegistry.h"
#include "plots/DisplayPlotXcr.h"
#include "plots/DisplayPlotXcrFile.h"
#include "support/RecordFixtures.h"
#include "support/plots/PlotTestWorld.h"

namespace {

using KorTest::BinCounts;
using KorTest::NonZeroBins;
using KorTest::PlotTestWorld;
using KorTest::Set;

// Large enough that times such as kT - 40000 stay above zero in unsigned arithmetic, so every
// window below fits after time 0.
constexpr uint64_t kT = 1000000;  // a trigger time well after 0

// Every test reaches the plots through this alias, naming the plot kind once.
template <typename Plot>
using Probe = KorTest::HistogramProbe<Plot>;

using PlotSetup = std::function<void(DisplayPlot&)>;

/// One live and one File cross-correlation over the same spikes and triggers; the live plot
/// gets the triggers first, then the spikes of both sources in time order, then one spike of
/// each source far past every window. `firstCells` are the cells of the spikes of `first`
/// (empty: cell 0 each).
struct BothKinds {
  // Non-zero bins of the live plot, read after the release spikes have been fed.
  BinCounts live;
  // Non-zero bins of the File plot over the same spikes and triggers, written to record files.
  BinCounts file;
  // Triggers the live plot still holds after the release spikes; zero when every window was passed
  // by both sources.
  std::size_t stillQueued = 0;
};

// Runs one data set through both kinds and returns their bins. Each kind takes the same `setup`
// after its sources are set. In auto-correlation, source 2 is source 1: the same object live and
// the same file path for the File plot. Any error message from either plot fails the caller's
// test.
BothKinds CountBothKinds(const PlotSetup& setup, const std::vector<uint64_t>& triggers,
                         const std::vector<uint64_t>& first, const std::vector<uint64_t>& second,
                         bool autoCorrelation = false,
                         const std::vector<uint32_t>& firstCells = {}) {
  PlotTestWorld world;
  // The three objects the live sources name, each listed with its kind.
  world.serverObjects.Replace({L"SE1", L"SE2", L"Events"},
                              {L"SEScAcqEnt", L"SEScAcqEnt", L"EventAcqEnt"});
  BothKinds result;

  Probe<DisplayPlotXcr> live(world.Services());
  live.SetDataSource1(L"SE1");
  live.SetDataSource2(autoCorrelation ? L"SE1" : L"SE2");
  live.SetTriggerSource(L"Events");
  setup(live);
  // Each stream as read from time 0 (unless its spikes begin there).
  if (first.empty() || first.front() > 0) KorTest::StartLiveStream(live, L"SE1");
  // In auto-correlation only SE1 is read, so SE2 gets no stream start.
  if (!autoCorrelation && (second.empty() || second.front() > 0)) {
    KorTest::StartLiveStream(live, L"SE2");
  }
  // All triggers go in before any spike, so the live plot must hold each one until both sources
  // have passed its window.
  for (uint64_t t : triggers) {
    const auto event = KorTest::EventAt(t);
    live.AddEventRecord(&event);
  }
  // Cell of the i-th spike of `first`; an empty list means cell 0 for every spike.
  auto cellOf = [&firstCells](std::size_t i) { return firstCells.empty() ? 0u : firstCells[i]; };
  std::vector<std::tuple<uint64_t, const wchar_t*, uint32_t>> spikes;
  for (std::size_t i = 0; i < first.size(); ++i) spikes.emplace_back(first[i], L"SE1", cellOf(i));
  if (!autoCorrelation) {
    // Spikes of `second` are always cell 0.
    for (uint64_t ts : second) spikes.emplace_back(ts, L"SE2", 0);
  }
  // A stable sort keeps spikes stamped alike in the order they were added: SE1 before SE2, and
  // SE1's cells in the order `firstCells` gives them.
  std::stable_sort(spikes.begin(), spikes.end(),
                   [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
  // Latest spike time fed; it stays 0 when there are no spikes, and the release spikes then land
  // at 10 s.
  uint64_t last = 0;
  for (const auto& [ts, object, cell] : spikes) {
    const auto spike = KorTest::SpikeAt(ts, cell);
    live.AddSERecord(&spike, object);
    last = std::max(last, ts);
  }
  // One cell-0 spike per object, 10 s past the last spike, far beyond the default 40000 us post
  // window. It moves both sources past every trigger's window without landing in any of them.
  for (const wchar_t* object : {L"SE1", L"SE2"}) {
    const auto release = KorTest::SpikeAt(last + 10000000);
    live.AddSERecord(&release, object);
  }
  // Read before the File plot is built, so the two results do not depend on each other.
  result.live = NonZeroBins(live.CopyCounts());
  result.stillQueued = live.GetQueuedTriggerCount();

  // Writes one spike file into the world's directory and returns its wide path. A missing cell
  // list means cell 0 for every spike.
  auto write = [&](const std::vector<uint64_t>& times, const char* name,
                   const std::vector<uint32_t>& cells = {}) {
    KorTest::RecordFileBuilder file;
    for (std::size_t i = 0; i < times.size(); ++i) {
      file.Add(KorTest::SERecord(times[i], cells.empty() ? 0u : cells[i]));
    }
    return file.Write(world.dir.file(name)).wstring();
  };
  // The File plot's trigger file holds one event per trigger, the same times the live plot was
  // fed.
  KorTest::RecordFileBuilder events;
  for (uint64_t t : triggers) events.Add(KorTest::EventRecord(t));
  Probe<DisplayPlotXcrFile> file(world.Services());
  // Written once, so that in auto-correlation both File sources open the very same file.
  const std::wstring firstPath = write(first, "first.qse", firstCells);
  EXPECT_EQ(file.SetDataSource1(firstPath), 0);
  EXPECT_EQ(file.SetDataSource2(autoCorrelation ? firstPath : write(second, "second.qse")), 0);
  EXPECT_EQ(file.SetTriggerSource(events.Write(world.dir.file("events.qev")).wstring()), 0);
  // Same order as the live plot: sources first, then setup, so the setup values are the ones used
  // for counting.
  setup(file);
  // The File plot counts only when asked; 0 means the calculation succeeded.
  EXPECT_EQ(file.CalculateFileData(), 0);
  result.file = NonZeroBins(file.CopyCounts());
  EXPECT_TRUE(world.ErrorMessages().empty());
  return result;
}

// Keeps the defaults: 51 bins of 1000 us, pre 30000 us, post 40000 us and no artifact time.
void NoSetup(DisplayPlot&) {}

// ---- Lag bins ----------------------------------------------------------------------------------

struct LagCase {
  std::string name;
  int numBins;
  // Width of one bin in microseconds, as given to SetBinTime.
  int64_t binTime;
  int64_t lag;  ///< source-1 spike time minus source-2 spike time
  int bin;      ///< -1: not counted
};
// Lets gtest print the case name instead of the struct's bytes when a case fails.
void PrintTo(const LagCase& c, std::ostream* os) { *os << c.name; }

class XcrLagBins : public ::testing::TestWithParam<LagCase> {};

// One trigger at kT, a source-2 spike at kT and a source-1 spike at kT + lag. Every lag tried lies
// within the default pre and post windows, so only the lag range decides whether the pair is
// counted.
TEST_P(XcrLagBins, ALagLandsInItsBinLiveAndFile) {
  const LagCase& c = GetParam();
  const PlotSetup setup = [&c](DisplayPlot& plot) {
    ASSERT_EQ(plot.SetNumBins(c.numBins), 0);
    ASSERT_EQ(plot.SetBinTime(c.binTime), 0);
  };
  const BothKinds counts =
      CountBothKinds(setup, {kT}, {static_cast<uint64_t>(static_cast<int64_t>(kT) + c.lag)}, {kT});
  // bin -1 expects an empty histogram on both kinds.
  const BinCounts expected = c.bin < 0 ? BinCounts{} : BinCounts{{c.bin, 1}};
  EXPECT_EQ(counts.live, expected);
  EXPECT_EQ(counts.file, expected);
}

// 51 bins of 1000 us: H = 25500, the middle bin 25 holds -500..499. 50 bins of 1000 us: the
// same H in bins of 1020 us, lag 0 on the border of bins 24 and 25.
INSTANTIATE_TEST_SUITE_P(Cases, XcrLagBins,
                         ::testing::Values(LagCase{"SevenHundredAfter", 51, 1000, 700, 26},
                                           LagCase{"ThreeHundredBefore", 51, 1000, -300, 25},
                                           LagCase{"MiddleBinStart", 51, 1000, -500, 25},
                                           LagCase{"MiddleBinEnd", 51, 1000, 499, 25},
                                           LagCase{"AfterTheMiddleBin", 51, 1000, 500, 26},
                                           LagCase{"MinusHIsBin0", 51, 1000, -25500, 0},
                                           LagCase{"PlusHIsNotCounted", 51, 1000, 25500, -1},
                                           LagCase{"JustBelowPlusH", 51, 1000, 25499, 50},
                                           LagCase{"BeyondMinusH", 51, 1000, -25501, -1},
                                           LagCase{"EvenZeroIsOnTheBorder", 50, 1000, 0, 25},
                                           LagCase{"EvenJustBelowZero", 50, 1000, -1, 24},
                                           LagCase{"EvenBinsAre1020Wide", 50, 1000, -25500 + 1020,
                                                   1},
                                           LagCase{"EvenLastOfBin0", 50, 1000, -25500 + 1019, 0},
                                           LagCase{"OneBin", 1, 1000, -500, 0},
                                           LagCase{"TwoSecondBins", 51, 2000000, 700, 25}),
                         KorTest::CaseName());

// The expected values follow H = (n / 2) * binTime + binTime / 2, with integer n / 2. For 50 bins:
// 25 * 1000 + 500 = 25500, the same as for 51. For 3000 bins of 120 s: 1500 * 120000000 + 60000000
// = 180060000000.
TEST(XcrLagRange, ComputedIn64BitsForWideBins) {
  EXPECT_EQ(XcrPlot::LagRange(51, 1000), 25500);
  EXPECT_EQ(XcrPlot::LagRange(50, 1000), 25500);
  EXPECT_EQ(XcrPlot::LagRange(101, 1000), 50500);
  // (n / 2) * binTime passes 2^31 here.
  EXPECT_EQ(XcrPlot::LagRange(3000, 1500000), 2250750000);
  EXPECT_EQ(XcrPlot::LagRange(3000, 120000000), 180060000000);
}

// ---- Windows, artifacts and auto-correlation --------------------------------------------------

struct WindowCase {
  std::string name;
  // Time of the trigger event, fed `events` times.
  uint64_t trigger;
  std::vector<uint64_t> first;
  std::vector<uint64_t> second;
  // Expected non-zero bins of the live plot; they differ from `file` only where the window start
  // matters.
  BinCounts live;
  BinCounts file;
  std::vector<uint32_t> firstCells = {};  // of each spike of `first`; empty: cell 0 each
  int events = 1;                         // the trigger's event, this many times
};
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class XcrWindows : public ::testing::TestWithParam<WindowCase> {};

// Pre 30000 and post 40000 stay at their defaults; only an artifact time of 1000 us is set.
// SetArtifactTime's result is not checked here, but a refusal would show as an error message in
// CountBothKinds.
TEST_P(XcrWindows, LiveAndFileCountTheirWindows) {
  const WindowCase& c = GetParam();
  const BothKinds counts = CountBothKinds([](DisplayPlot& p) { p.SetArtifactTime(1000); },
                                          std::vector<uint64_t>(c.events, c.trigger), c.first,
                                          c.second, false, c.firstCells);
  EXPECT_EQ(counts.live, c.live);
  EXPECT_EQ(counts.file, c.file);
}

// Pre 30000, post 40000, artifact 1000; lag bin = (lag + 25500) / 1000.
INSTANTIATE_TEST_SUITE_P(
    Cases, XcrWindows,
    ::testing::Values(
        // Lags -20001, -20000, -19999: bin 5. The live window leaves out T - pre itself.
        WindowCase{"WindowStart",
                   kT,
                   {kT - 30001, kT - 30000, kT - 29999},
                   {kT - 10000},
                   {{5, 1}},
                   {{5, 2}}},
        // Lags 19999, 20000, 20001: bin 45; T + post is in both windows.
        WindowCase{"WindowEnd",
                   kT,
                   {kT + 39999, kT + 40000, kT + 40001},
                   {kT + 20000},
                   {{45, 2}},
                   {{45, 2}}},
        // Either source's spikes 1..1000 us after T are left out; those at T are kept.
        WindowCase{"ArtifactOnBothSources",
                   kT,
                   {kT, kT + 500},
                   {kT, kT + 1, kT + 1000, kT + 1001},
                   {{24, 1}, {25, 1}},
                   {{24, 1}, {25, 1}}},
        // Spikes stamped alike each pair: lag 2000 is bin 27, lag 0 bin 25.
        WindowCase{"TwoSpikesOfOneCellAtOneTime",
                   kT,
                   {kT - 2000, kT - 2000},
                   {kT - 4000, kT - 2000, kT - 2000},
                   {{25, 4}, {27, 2}},
                   {{25, 4}, {27, 2}}},
        WindowCase{"TwoSpikesOfTwoCellsAtOneTime",
                   kT,
                   {kT - 2000, kT - 2000, kT + 39999, kT + 39999},
                   {kT - 4000},
                   {{27, 2}},
                   {{27, 2}},
                   {1, 2, 2, 1}},
        WindowCase{"TwoEventsAtOneTime",
                   kT,
                   {kT - 2000, kT - 2000},
                   {kT - 4000},
                   {{27, 4}},
                   {{27, 4}},
                   {},
                   2},
        // Lags -5000 and -1000; the window starts at time 0.
        // Both streams from time 0: the live plot counts no window that takes the time of the
        // first record it received (records stamped alike may have come before it).
        WindowCase{"ATriggerEarlierThanPre",
                   5000,
                   {0, 4000},
                   {0, 5000},
                   {},
                   {{20, 1}, {24, 1}, {25, 1}, {29, 1}}},
        WindowCase{"NothingInTheSecondWindow", kT, {kT}, {kT - 40000, kT + 50000}, {}, {}}),
    KorTest::CaseName());

// Five spikes, all inside the window around kT, with no artifact time set.
TEST(XcrAutoCorrelation, EverySpikePairsWithItselfAtLagZero) {
  const std::vector<uint64_t> spikes = {kT - 20000, kT - 10000, kT, kT + 5000, kT + 30000};
  // Pairs whose lags are 30000, 40000 or 50000 fall outside ±25500 and are not counted.
  const BothKinds counts = CountBothKinds(NoSetup, {kT}, spikes, {}, true);
  // Five pairs of a spike with itself at lag 0 (bin 25); the other pairs mirror each other:
  // lags of +-5000, +-10000 (twice), +-15000, +-20000 and +-25000 (twice).
  const BinCounts expected = {{0, 2},  {5, 1},  {10, 1}, {15, 2}, {20, 1}, {25, 5},
                              {30, 1}, {35, 2}, {40, 1}, {45, 1}, {50, 2}};
  EXPECT_EQ(counts.live, expected);
  EXPECT_EQ(counts.file, expected);
}

// 4000 spikes per source at steps of 997 and 1301 us, and triggers every 47000 us from 50000 up to
// 3857000. Both sources run past the last window, which ends at 3897000.
TEST(XcrTriggers, ManyTriggersOverManySectorsMatchADirectCount) {
  std::vector<uint64_t> first, second, triggers;
  for (uint64_t i = 0; i < 4000; ++i) {
    first.push_back(1000 + i * 997);
    second.push_back(1500 + i * 1301);
  }
  for (uint64_t t = 50000; t < 3900000; t += 47000) triggers.push_back(t);
  // NoSetup leaves 51 bins of 1000 us, pre 30000 and post 40000, which the direct count below
  // hard-codes.
  const BothKinds counts = CountBothKinds(NoSetup, triggers, first, second);
  // Every pair of each trigger's windows, the live window leaving out T - pre itself.
  auto expected = [&](bool live) {
    // Written as ts + 30000 against t rather than t - 30000, so no unsigned subtraction can wrap.
    // The live test is strict (ts > t - pre), while the File test takes ts == t - pre; both take t
    // + post.
    auto inWindow = [live](uint64_t ts, uint64_t t) {
      return (live ? ts + 30000 > t : ts + 30000 >= t) && ts <= t + 40000;
    };
    std::vector<int> bins(51, 0);
    for (uint64_t t : triggers) {
      for (uint64_t a : first) {
        for (uint64_t b : second) {
          if (!inWindow(a, t) || !inWindow(b, t)) continue;
          const int64_t lag = static_cast<int64_t>(a) - static_cast<int64_t>(b);
          // Lags count on the half-open range [-25500, 25500), and bin = (lag + 25500) / 1000.
          if (lag >= -25500 && lag < 25500) ++bins[static_cast<std::size_t>((lag + 25500) / 1000)];
        }
      }
    }
    return NonZeroBins(bins);
  };
  EXPECT_EQ(counts.file, expected(false));
  // The live plot must match the count that leaves out T - pre, even with many triggers held at
  // once.
  EXPECT_EQ(counts.live, expected(true));
  // The release spikes of CountBothKinds pass every window, so no trigger is left.
  EXPECT_EQ(counts.stillQueued, 0u);
}

// ---- Live release ------------------------------------------------------------------------------

class LiveXcrTest : public ::testing::Test {
 public:
  // SE3 is listed so that cases can move a source or the trigger onto a third spike object.
  LiveXcrTest() {
    world.serverObjects.Replace({L"SE1", L"SE2", L"SE3", L"Events"},
                                {L"SEScAcqEnt", L"SEScAcqEnt", L"SEScAcqEnt", L"EventAcqEnt"});
    xcr.SetDataSource1(L"SE1");
    xcr.SetDataSource2(L"SE2");
    xcr.SetTriggerSource(L"Events");
    // Both data streams are started as read from time 0 before any record is fed.
    KorTest::StartLiveStream(xcr, L"SE1");
    KorTest::StartLiveStream(xcr, L"SE2");
  }
  // Feeds a source-1 spike; cell 0 unless given.
  void One(uint64_t ts, uint32_t cell = 0) { Feed(ts, cell, L"SE1"); }
  // Feeds a source-2 spike; cell 0 unless given.
  void Two(uint64_t ts, uint32_t cell = 0) { Feed(ts, cell, L"SE2"); }
  void Feed(uint64_t ts, uint32_t cell, const wchar_t* object) {
    const auto spike = KorTest::SpikeAt(ts, cell);
    xcr.AddSERecord(&spike, object);
  }
  void Trigger(uint64_t ts) {
    const auto event = KorTest::EventAt(ts);
    xcr.AddEventRecord(&event);
  }
  // Non-zero bins only, so cases can compare against a short list.
  BinCounts Counts() const { return NonZeroBins(xcr.CopyCounts()); }

  // Declared before `xcr`, so the world exists when the plot is built from its services.
  PlotTestWorld world;
  Probe<DisplayPlotXcr> xcr{world.Services()};
};

struct ReleaseCase {
  std::string name;
  // Drives the fixture through one sequence of sources, triggers and spikes.
  std::function<void(LiveXcrTest&)> run;
  BinCounts bins;
  // Triggers the live plot should still hold after `run`.
  std::size_t queued;
};
void PrintTo(const ReleaseCase& c, std::ostream* os) { *os << c.name; }

class LiveXcrRelease : public LiveXcrTest, public ::testing::WithParamInterface<ReleaseCase> {};

// Every case uses the default 51 bins of 1000 us and the pre and post defaults.
TEST_P(LiveXcrRelease, BinsWhatTheCaseSays) {
  GetParam().run(*this);
  EXPECT_EQ(Counts(), GetParam().bins);
  EXPECT_EQ(xcr.GetQueuedTriggerCount(), GetParam().queued);
}

// A pair of spikes at kT + 700 (source 1) and kT (source 2) counts in bin 26.
INSTANTIATE_TEST_SUITE_P(
    Cases, LiveXcrRelease,
    ::testing::Values(ReleaseCase{"Source2SilentKeepsTheTrigger",
                                  [](LiveXcrTest& f) {
                                    // SE1 passes the window end at kT + 40000, but SE2 sends
                                    // nothing, so the trigger stays queued with nothing counted.
                                    f.Trigger(kT);
                                    f.One(kT + 700);
                                    f.One(kT + 100000);
                                  },
                                  {},
                                  1},
                      ReleaseCase{"BothSourcesPastTheWindowRelease",
                                  [](LiveXcrTest& f) {
                                    f.Trigger(kT);
                                    f.Two(kT);
                                    f.One(kT + 700);
                                    f.One(kT + 100000);
                                    // kT + 40001 is the first SE2 time past the window end. Once
                                    // both sources are past it, the pair (kT + 700, kT) counts:
                                    // lag 700 gives (700 + 25500) / 1000 = bin 26.
                                    f.Two(kT + 40001);
                                  },
                                  {{26, 1}},
                                  0},
                      ReleaseCase{"TheWindowEndItselfDoesNotRelease",
                                  [](LiveXcrTest& f) {
                                    f.Trigger(kT);
                                    f.Two(kT);
                                    f.One(kT + 700);
                                    // Both sources reach exactly kT + 40000, which is still inside
                                    // the window, so the trigger is held and nothing is counted.
                                    f.One(kT + 40000);
                                    f.Two(kT + 40000);
                                  },
                                  {},
                                  1},
                      ReleaseCase{"NoTriggerWaitsWithoutSource2",
                                  [](LiveXcrTest& f) {
                                    // With no source 2 the trigger is not even queued.
                                    f.xcr.SetDataSource2(kNoSelection);
                                    f.Trigger(kT);
                                  },
                                  {},
                                  0},
                      ReleaseCase{"GivingUpASourceForgetsTheWaitingTriggers",
                                  [](LiveXcrTest& f) {
                                    f.Trigger(kT);
                                    // Dropping source 1 empties the trigger queue.
                                    f.xcr.SetDataSource1(kNoSelection);
                                  },
                                  {},
                                  0},
                      ReleaseCase{"ClearDataKeepsTheQueueAndTheRings",
                                  [](LiveXcrTest& f) {
                                    f.Trigger(kT);
                                    f.Two(kT);
                                    f.One(kT + 700);
                                    // Clearing between the spikes and the release still yields the
                                    // pair. The held trigger and the spikes already received
                                    // survive ClearData.
                                    f.xcr.ClearData();
                                    f.One(kT + 100000);
                                    f.Two(kT + 100000);
                                  },
                                  {{26, 1}},
                                  0},
                      ReleaseCase{"ClearBeforeTriggerKeepsOnlyTheLastTrigger",
                                  [](LiveXcrTest& f) {
                                    // The first trigger's pair (bin 26) is counted when both
                                    // sources reach kT + 100000. Those same spikes are the second
                                    // trigger's pair at lag 0, released at kT + 300000. Only bin
                                    // 25 remains, so the first trigger's count is gone.
                                    f.xcr.SetClearPlotBeforeTrigger(true);
                                    f.Trigger(kT);
                                    f.Two(kT);
                                    f.One(kT + 700);
                                    f.Trigger(kT + 100000);
                                    f.One(kT + 100000);
                                    f.Two(kT + 100000);  // releases the first
                                    f.One(kT + 300000);
                                    f.Two(kT + 300000);  // the second: lag 0
                                  },
                                  {{25, 1}},
                                  0},
                      ReleaseCase{"AnUnselectedCellReleasesWithTheLastKeptTime",
                                  [](LiveXcrTest& f) {
                                    // Only cell 1 of source 2 is kept. The stream is started again
                                    // before any SE2 record is fed.
                                    f.xcr.SetDataSource2CellNumbers({1});
                                    KorTest::StartLiveStream(f.xcr, L"SE2");
                                    f.Two(kT, 1);
                                    f.One(kT + 700);
                                    f.One(kT + 100000);
                                    f.Two(kT + 40001, 1);
                                    // Queued after both sources have already moved past kT +
                                    // 40000.
                                    f.Trigger(kT);  // late: both sources have passed its window
                                    // The expected bin 26 and empty queue show that this cell-2
                                    // record, although not kept, lets the late trigger be counted.
                                    f.Two(kT + 50000, 2);  // not kept, but releases
                                  },
                                  {{26, 1}},
                                  0},
                      ReleaseCase{"AnUnselectedCellIsNotPaired",
                                  [](LiveXcrTest& f) {
                                    // Only cell 1 of source 1 is kept.
                                    f.xcr.SetDataSource1CellNumbers({1});
                                    f.Trigger(kT);
                                    f.Two(kT);
                                    // Cell 2 is not kept, so the only spike near kT on source 1 is
                                    // not paired.
                                    f.One(kT + 700, 2);
                                    f.One(kT + 100000, 1);
                                    // The cell-1 spike at kT + 100000 is outside the window, so
                                    // the released trigger counts nothing.
                                    f.Two(kT + 100000);
                                  },
                                  {},
                                  0},
                      ReleaseCase{"ANewSource2ForgetsTheOldSpikes",
                                  [](LiveXcrTest& f) {
                                    // This SE2 spike is forgotten when source 2 moves to SE3, so
                                    // nothing pairs with the source-1 spike at kT + 700.
                                    f.Two(kT);
                                    f.xcr.SetDataSource2(L"SE3");
                                    f.Trigger(kT);
                                    f.One(kT + 700);
                                    f.One(kT + 100000);
                                    // An SE3 record past the window releases the trigger, with no
                                    // source-2 spike left inside it.
                                    f.Feed(kT + 100000, 0, L"SE3");
                                  },
                                  {},
                                  0},
                      ReleaseCase{"SpikeTriggersOfOneCell",
                                  [](LiveXcrTest& f) {
                                    // A spike object is the trigger source here, with trigger cell
                                    // 4.
                                    f.xcr.SetTriggerSource(L"SE3");
                                    f.xcr.SetTriggerCellNumber(4);
                                    // The cell-3 spike is not taken as a trigger; the queue ends
                                    // empty and the bins show one pair only.
                                    f.Feed(kT - 1000, 3, L"SE3");
                                    f.Feed(kT, 4, L"SE3");
                                    // The cell-4 spike at kT is the trigger; it pairs SE2 at kT
                                    // with SE1 at kT + 700 in bin 26.
                                    f.Two(kT);
                                    f.One(kT + 700);
                                    f.One(kT + 100000);
                                    f.Two(kT + 100000);
                                  },
                                  {{26, 1}},
                                  0}),
    KorTest::CaseName());

TEST_F(LiveXcrTest, OneRecordCanBeTriggerAndSpikeOfBothSources) {
  // SE1 is source 1, source 2 and, below, the trigger source.
  xcr.SetDataSource2(L"SE1");
  KorTest::StartLiveStream(xcr, L"SE1");  // data source 2's stream as read from time 0
  xcr.SetTriggerSource(L"SE1");
  xcr.SetTriggerCellNumber(32);
  // The three spikes are 100000 us apart, more than the 40000 us post window. Each window holds
  // only its own trigger's spike, which pairs with itself at lag 0.
  One(kT);
  One(kT + 100000);
  One(kT + 200000);
  // The first two triggers are released, each pairing its own spike with itself.
  EXPECT_EQ(Counts(), (BinCounts{{25, 2}}));
  // The third trigger stays queued, since no later record passes its window.
  EXPECT_EQ(xcr.GetQueuedTriggerCount(), 1u);
  // 1200000 is kT + 200000, the time of the third trigger.
  EXPECT_EQ(xcr.GetPropertyValue(kTriggerLastTimestampProperty), L"1200000");
}

TEST_F(LiveXcrTest, DrawingShowsBothLastTimesAndScalesFromTheSmallestCount) {
  // H = (3 / 2) * 1000 + 500 = 1500, giving bins [-1500, -500), [-500, 500) and [500, 1500).
  xcr.SetNumBins(3);  // H = 1500, bins of 1000
  xcr.SetPostTriggerTime(2000);
  xcr.SetPreTriggerTime(1000);
  // Each round puts source-1 spikes at t, t + 1000 and t + 2000 and a source-2 spike at t + 1000.
  // That gives lags -1000, 0 and 1000, one per bin. Round 2's spikes also release round 1.
  for (int round = 0; round < 2; ++round) {
    const uint64_t t = kT + static_cast<uint64_t>(round) * 100000;
    Trigger(t);
    for (uint64_t a : {t, t + 1000, t + 2000}) One(a);
    Two(t + 1000);
  }
  // These two spikes pass round 2's window; their times show up below as the last timestamps.
  One(kT + 900000);
  Two(kT + 900001);
  // Lags -1000, 0 and 1000 in each round: every bin holds 2.
  EXPECT_EQ(xcr.CopyCounts(), (std::vector<int>{2, 2, 2}));
  xcr.SetPaneWidth(500);
  xcr.SetPaneHeight(300);
  EXPECT_EQ(xcr.ReDraw(), 0);
  // Without auto-scale the Y axis starts at 0.
  EXPECT_EQ(xcr.Display().GetYMin(), 0);
  EXPECT_EQ(xcr.SetAutoScaleYAxis(true), 0);
  EXPECT_EQ(xcr.ReDraw(), 0);
  // With auto-scale the Y axis starts at the smallest count, here 2.
  EXPECT_EQ(xcr.Display().GetYMin(), 2);
  EXPECT_EQ(xcr.Display().GetYMax(), static_cast<int64_t>(xcr.Hist().GetYMax()));
  // 1900000 is kT + 900000; source 2's last time is one microsecond later.
  EXPECT_EQ(xcr.GetPropertyValue(kLastTimestamp1Property), L"1900000");
  EXPECT_EQ(xcr.GetPropertyValue(kLastTimestamp2Property), L"1900001");
  bool autoScale = false;
  EXPECT_EQ(xcr.GetAutoScaleYAxis(autoScale), 0);
  EXPECT_TRUE(autoScale);
}

TEST_F(LiveXcrTest, TriggersWhoseSpikesAreNoLongerKeptAreDroppedAndReported) {
  // Spikes every 100 us far beyond the 210 ms the rings must keep.
  for (uint64_t t = kT; t < kT + 2000000; t += 100) {
    One(t);
    Two(t + 50);
  }
  // Fed only after 2 s of spikes have gone in, so the spikes of its window are no longer held.
  Trigger(kT + 10000);
  One(kT + 2000000);
  Two(kT + 2000000);
  // The trigger is dropped rather than held or counted.
  EXPECT_EQ(xcr.GetQueuedTriggerCount(), 0u);
  EXPECT_TRUE(Counts().empty());
  xcr.SetPaneWidth(500);
  xcr.SetPaneHeight(300);
  // The drop is reported when the plot is drawn, as the last log line.
  xcr.ReDraw();
  const auto lines = world.LogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find(L"DisplayPlotXcr::ReDraw() - Warning, 1 trigger(s) were dropped"),
            std::wstring::npos)
      << lines.back();
}

// ---- Sources -----------------------------------------------------------------------------------

TEST_F(LiveXcrTest, Source2SharesStreamsAndGivesItsOwnBackOnce) {
  // The fixture opened SE2 once, for source 2.
  EXPECT_EQ(world.streams.Users(L"SE2"), 1);
  // Moving source 1 from SE1 to SE2 gives SE1's stream back and adds a second user of SE2.
  xcr.SetDataSource1(L"SE2");  // both sources on one object: two users of its stream
  KorTest::StartLiveStream(xcr, L"SE2");
  EXPECT_EQ(world.streams.Users(L"SE2"), 2);
  EXPECT_EQ(world.streams.Users(L"SE1"), 0);
  // Forgets the calls so far, so the check below sees only what re-setting SE2 does.
  world.streams.ClearCalls();
  // The same object again: the stream stays, the histogram is emptied.
  Trigger(kT);
  Two(kT);
  Two(kT + 100000);
  ASSERT_FALSE(Counts().empty());
  // Setting the current object again opens and closes nothing but empties the counts.
  EXPECT_EQ(xcr.SetDataSource2(L"SE2"), 0);
  EXPECT_TRUE(world.streams.Calls().empty());
  EXPECT_TRUE(Counts().empty());
  // Moving source 2 to SE3 gives back only source 2's use of SE2.
  EXPECT_EQ(xcr.SetDataSource2(L"SE3"), 0);
  EXPECT_EQ(world.streams.Users(L"SE2"), 1);  // data source 1 still reads it
  EXPECT_EQ(world.streams.Users(L"SE3"), 1);
  std::wstring source;
  EXPECT_EQ(xcr.GetDataSource2(source), 0);
  EXPECT_EQ(source, L"SE3");
  EXPECT_EQ(xcr.GetPropertyValue(kDataSource2Property), L"SE3");

  // Disconnecting gives every stream back once and keeps the three sources.
  xcr.DisconnectDataSources();
  EXPECT_TRUE(world.streams.OpenStreams().empty());
  EXPECT_EQ(world.streams.UnbalancedCloses(), 0);
  EXPECT_EQ(xcr.GetPropertyValue(kDataSource2Property), L"SE3");
  std::wstring trigger, type;
  xcr.GetTriggerSource(trigger, type);
  EXPECT_NE(trigger, kNoSelection);
  // Source 1 is still SE2, from the switch at the start.
  EXPECT_EQ(xcr.GetDataSource1(), L"SE2");
  xcr.ConnectDataSources();
  // After reconnecting, SE2 has one user, because only source 1 reads it now.
  EXPECT_EQ(world.streams.Users(L"SE2"), 1);
  EXPECT_EQ(world.streams.Users(L"SE3"), 1);
  EXPECT_EQ(world.streams.Users(trigger), 1);
}

TEST_F(LiveXcrTest, ASource2SetWhileUnlistedGetsItsStreamAtTheNextConnection) {
  // Setting a source that is not listed succeeds but opens no stream.
  EXPECT_EQ(xcr.SetDataSource2(L"Later"), 0);
  EXPECT_EQ(world.streams.Users(L"Later"), 0);
  world.serverObjects.Replace({L"SE1", L"Later"}, {L"SEScAcqEnt", L"SEScAcqEnt"});
  // Once the object is listed, connecting opens its stream.
  EXPECT_EQ(xcr.ConnectDataSources(), 0);
  EXPECT_EQ(world.streams.Users(L"Later"), 1);
  EXPECT_EQ(world.streams.Users(L"SE1"), 1);
  // A second connection does not add another user.
  EXPECT_EQ(xcr.ConnectDataSources(), 0);
  EXPECT_EQ(world.streams.Users(L"Later"), 1);
}

class FileXcrTest : public ::testing::Test {
 protected:
  // Writes spike records with given times and cells and returns the file's wide path.
  std::wstring WriteSpikes(const char* name,
                           const std::vector<std::pair<uint64_t, uint32_t>>& spikes) {
    KorTest::RecordFileBuilder file;
    for (const auto& [ts, cell] : spikes) file.Add(KorTest::SERecord(ts, cell));
    return file.Write(world.dir.file(name)).wstring();
  }
  // Always writes to events.qev, so each test writes one trigger file.
  std::wstring WriteEvents(const std::vector<uint64_t>& times) {
    KorTest::RecordFileBuilder file;
    for (uint64_t ts : times) file.Add(KorTest::EventRecord(ts));
    return file.Write(world.dir.file("events.qev")).wstring();
  }

  PlotTestWorld world;
  Probe<DisplayPlotXcrFile> xcr{world.Services()};
};

TEST_F(FileXcrTest, Source2TakesOnlySpikeFilesWithItsOwnTexts) {
  const std::wstring missing = world.dir.wfile("missing.qse");
  // A file that cannot be opened is refused with -1.
  EXPECT_EQ(xcr.SetDataSource2(missing), -1);
  auto errors = world.ErrorMessages();
  ASSERT_EQ(errors.size(), 1u);
  // rfind at position 0 checks that the message begins with this text. The system's own error text
  // follows it.
  EXPECT_EQ(errors[0].rfind(L"DisplayPlotXcrFile::SetDataSource2() - Error opening file. File: " +
                                missing + L", ErrorMsg: ",
                            0),
            0u)
      << errors[0];

  // A file of another record type, which the plot refuses as a source-2 file.
  const std::wstring csc = KorTest::RecordFileBuilder()
                               .Add(KorTest::CRRecord(1000))
                               .Write(world.dir.file("a.qcs"))
                               .wstring();
  EXPECT_EQ(xcr.SetDataSource2(csc), -1);
  errors = world.ErrorMessages();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1],
            L"DisplayPlotXcrFile::SetDataSource2() - Error, invalid filetype(5), file must be a "
            L"spike data file.");
  std::wstring source;
  xcr.GetDataSource2(source);
  // Both refusals leave source 2 unselected.
  EXPECT_EQ(source, kNoSelection);
  EXPECT_EQ(xcr.GetPropertyValue(kDataSource2Property), kNoSelection);

  // An empty spike file is accepted.
  const std::wstring spikes = WriteSpikes("second.qtt", {});
  EXPECT_EQ(xcr.SetDataSource2(spikes), 0);
  xcr.GetDataSource2(source);
  EXPECT_EQ(source, spikes);
  // The property shows only the file name, while the getter returns the full path.
  EXPECT_EQ(xcr.GetPropertyValue(kDataSource2Property), L"second.qtt");
  EXPECT_EQ(xcr.SetDataSource2(kNoSelection), 0);
  EXPECT_EQ(xcr.GetPropertyValue(kDataSource2Property), kNoSelection);
}

// Three triggers, but the missing source 2 stops the calculation with a single error.
TEST_F(FileXcrTest, WithoutSource2OneReportNotOnePerTrigger) {
  ASSERT_EQ(xcr.SetDataSource1(WriteSpikes("first.qse", {{kT, 0}})), 0);
  ASSERT_EQ(xcr.SetTriggerSource(WriteEvents({kT, kT + 1, kT + 2})), 0);
  EXPECT_EQ(xcr.CalculateFileData(), -1);
  const auto errors = world.ErrorMessages();
  ASSERT_EQ(errors.size(), 1u);
  // The plot was never named, so the text ends with an empty mPlotName.
  EXPECT_EQ(errors[0],
            L"DisplayPlotXcrFile::CalculateFileData() - Error, data source 2 has no data file "
            L"open.  mPlotName: ");
}

TEST_F(FileXcrTest, CellListsOfBothSourcesAndACellListedTwice) {
  // Only the cell-2 spike at kT + 1700 of source 1 and the cell-3 spike at kT of source 2 are
  // kept. That gives one pair at lag 1700, bin (1700 + 25500) / 1000 = 27.
  ASSERT_EQ(xcr.SetDataSource1(WriteSpikes("first.qse", {{kT + 700, 1}, {kT + 1700, 2}})), 0);
  ASSERT_EQ(xcr.SetDataSource2(WriteSpikes("second.qse", {{kT, 3}, {kT + 3000, 4}})), 0);
  ASSERT_EQ(xcr.SetTriggerSource(WriteEvents({kT})), 0);
  // Cell 2 is listed twice; the expected count of 2 for the single pair shows it is counted once
  // per listing.
  xcr.SetDataSource1CellNumbers({2, 2});
  xcr.SetDataSource2CellNumbers({3});
  // Each listed cell is followed by a space, including the last.
  EXPECT_EQ(xcr.GetPropertyValue(kCellNumbers2Property), L"3 ");
  std::vector<int> cells;
  EXPECT_EQ(xcr.GetDataSource2CellNumbers(cells), 0);
  EXPECT_EQ(cells, std::vector<int>{3});
  EXPECT_EQ(xcr.CalculateFileData(), 0);
  EXPECT_EQ(NonZeroBins(xcr.CopyCounts()), (BinCounts{{27, 2}}));  // lag 1700
}

// ---- Setters -----------------------------------------------------------------------------------

TEST(XcrFreshPlot, RangeBinsPanelAndColourAreTheDefaults) {
  // The same defaults are checked on a live and a File plot, neither of them given sources.
  PlotTestWorld world;
  Probe<DisplayPlotXcr> live(world.Services());
  Probe<DisplayPlotXcrFile> file(world.Services());
  for (const auto* plot :
       {static_cast<const HistogramPlot*>(&live), static_cast<const HistogramPlot*>(&file)}) {
    EXPECT_EQ(plot->GetPropertyValue(kCellNumbers1Property), L"All Cells");
    EXPECT_EQ(plot->GetPropertyValue(kCellNumbers2Property), L"All Cells");
    EXPECT_EQ(plot->GetPropertyValue(kPreTriggerTimeProperty), L"30000");
    EXPECT_EQ(plot->GetPropertyValue(kPostTriggerTimeProperty), L"40000");
    EXPECT_EQ(plot->GetPropertyValue(kArtifactTimeProperty), L"N/A");
    EXPECT_EQ(plot->GetPropertyValue(kBinTimeProperty), L"1000");
    EXPECT_EQ(plot->GetPropertyValue(kBinCountProperty), L"51");
    EXPECT_EQ(plot->GetPropertyValue(kXAxisUnitsProperty), L"Milliseconds");
    EXPECT_EQ(plot->GetPropertyValue(kYAxisUnitsProperty), L"Counts");
    // Both the plot's display properties and the display itself carry this colour.
    EXPECT_EQ(plot->GetDisplayProperties().mForegroundColor, 0xEE687Bu);
  }
  EXPECT_EQ(live.GetPropertyValue(kDataSource2Property), kNoSelection);
  // An unset source 2 shows differently on the two kinds.
  EXPECT_EQ(file.GetPropertyValue(kDataSource2Property), L"N/A");
  for (const auto* display : {&live.Display(), &file.Display()}) {
    EXPECT_EQ(display->GetForegroundColor(), 0xEE687Bu);
    // The display spans ±H, the 25500 us range of 51 bins of 1000 us.
    EXPECT_EQ(display->GetTimeStart(), -25500);
    EXPECT_EQ(display->GetTimeEnd(), 25500);
    EXPECT_EQ(display->GetNumBins(), 51);
    EXPECT_TRUE(display->GetMarkers().empty());
    // The display's artifact time is 0 while the property text reads N/A.
    EXPECT_EQ(display->GetArtifactTime(), 0);
  }
  for (const HistDataBase* hist : {&live.Hist(), &file.Hist()}) {
    EXPECT_EQ(hist->GetNumBins(), 51);
    EXPECT_DOUBLE_EQ(hist->GetBinWidth(), 1000.0);
  }
  int64_t binTime = 0;
  EXPECT_EQ(file.GetBinTime(binTime), 0);
  EXPECT_EQ(binTime, 1000);
  EXPECT_EQ(live.GetDisplayTitle(), L"Cross Correlation (XCR) Histogram - Real Time");
  EXPECT_EQ(file.GetDisplayTitle(), L"Cross Correlation (XCR) Histogram - File");
}

class XcrSetters : public KorTest::KindSetterTest<DisplayPlotXcr, DisplayPlotXcrFile> {};

// Runs one setter row against the plot named Xcr1.
TEST_P(XcrSetters, BoundariesAndTexts) { RunRow(L"Xcr1"); }

std::vector<KorTest::SetterCase> XcrSetterCases() {
  // Shared starts of the error texts; each row adds its value and its range.
  const std::wstring binsText = L"SetNumBins() - Error, invalid parameter, numBins(";
  const std::wstring timeText = L"() - Error, invalid parameter, time(";
  // Each row gives a name, a setter, the return code it should give and the error text expected,
  // empty when there is none. The ranges are: bins 1..3000, pre and post 0..60000000, artifact
  // 0..10000000 and bin time 1..120000000.
  return {
      {"Bins1", Set::NumBins(1), 0, L""},
      {"Bins3000", Set::NumBins(3000), 0, L""},
      {"Bins0", Set::NumBins(0), -1, binsText + L"0) was out of range(1..3000)"},
      {"Bins3001", Set::NumBins(3001), -1, binsText + L"3001) was out of range(1..3000)"},
      {"Pre60s", Set::PreTriggerTime(60000000), 0, L""},
      {"PreNegative", Set::PreTriggerTime(-1), -1,
       L"SetPreTriggerTime" + timeText + L"-1) was out of range(0..60000000)"},
      {"PostTooLong", Set::PostTriggerTime(60000001), -1,
       L"SetPostTriggerTime" + timeText + L"60000001) was out of range(0..60000000)"},
      {"PreAndPostBothZero", Set::PreThenPost(0, 0), 0, L""},
      {"Artifact10s", Set::ArtifactTime(10000000), 0, L""},
      {"ArtifactTooLong", Set::ArtifactTime(10000001), -1,
       L"SetArtifactTime" + timeText + L"10000001) was out of range(0..10000000)"},
      {"BinTime1", Set::BinTime(1), 0, L""},
      {"BinTime120s", Set::BinTime(120000000), 0, L""},
      {"BinTimeZero", Set::BinTime(0), -1,
       L"SetBinTime" + timeText + L"0) was out of range(1..120000000)"},
      {"BinTimeNegative", Set::BinTime(-1000), -1,
       L"SetBinTime" + timeText + L"-1000) was out of range(1..120000000)"},
      {"BinTimeTooLong", Set::BinTime(120000001), -1,
       L"SetBinTime" + timeText + L"120000001) was out of range(1..120000000)"},
      // The low 32 bits of 2^32 + 1000 are 1000: the whole value is refused.
      {"BinTimeBeyond32Bits", Set::BinTime(4294968296), -1,
       L"SetBinTime" + timeText + L"4294968296) was out of range(1..120000000)"},
  };
}

// Every setter row runs on both kinds.
INSTANTIATE_TEST_SUITE_P(Cases, XcrSetters,
                         ::testing::Combine(::testing::Values(Xcr, XcrFile),
                                            ::testing::ValuesIn(XcrSetterCases())),
                         KorTest::KindAndCaseName());

class XcrBinSettings : public ::testing::TestWithParam<int> {};

// Both kinds recompute the lag range from the bin count: 101 bins of 1000 us, not 101 bins
// of about 505 us under a header that says "Bin Time: 1000".
TEST_P(XcrBinSettings, TheLagRangeFollowsTheBinCountAndTheBinTime) {
  // Builds either kind, keeping pointers to its display and histogram before ownership moves. The
  // object itself does not move, so the pointers stay valid.
  PlotTestWorld world;
  std::unique_ptr<HistogramPlot> plot;
  const Tessagram* display = nullptr;
  const HistDataBase* hist = nullptr;
  if (GetParam() == Xcr) {
    auto live = std::make_unique<Probe<DisplayPlotXcr>>(world.Services());
    display = &live->Display();
    hist = &live->Hist();
    plot = std::move(live);
  } else {
    auto file = std::make_unique<Probe<DisplayPlotXcrFile>>(world.Services());
    display = &file->Display();
    hist = &file->Hist();
    plot = std::move(file);
  }
  // 101 bins: H = 50 * 1000 + 500 = 50500, so the bin width stays 1000.
  EXPECT_EQ(plot->SetNumBins(101), 0);
  EXPECT_EQ(display->GetTimeStart(), -50500);
  EXPECT_EQ(display->GetTimeEnd(), 50500);
  EXPECT_DOUBLE_EQ(hist->GetBinWidth(), 1000.0);
  const std::wstring header = plot->CreateTextFileHeader(KorTest::PlotTestTime());
  EXPECT_NE(header.find(L"\r\n## Bin Time: 1000\r\n"), std::wstring::npos);
  EXPECT_NE(header.find(L"\r\n## Bin Count: 101\r\n"), std::wstring::npos);

  // H = 50 * 2000000 + 1000000 = 101000000.
  EXPECT_EQ(plot->SetBinTime(2000000), 0);
  EXPECT_EQ(display->GetTimeStart(), -101000000);
  EXPECT_EQ(display->GetTimeEnd(), 101000000);
  EXPECT_DOUBLE_EQ(hist->GetBinWidth(), 2000000.0);
  EXPECT_EQ(plot->GetPropertyValue(kBinTimeProperty), L"2000000");
  int64_t binTime = 0;
  EXPECT_EQ(plot->GetBinTime(binTime), 0);
  EXPECT_EQ(binTime, 2000000);

  // The window times leave the lag range alone.
  EXPECT_EQ(plot->SetPreTriggerTime(5000), 0);
  EXPECT_EQ(display->GetTimeStart(), -101000000);
  EXPECT_EQ(plot->GetPropertyValue(kPreTriggerTimeProperty), L"5000");
}

INSTANTIATE_TEST_SUITE_P(Kinds, XcrBinSettings, ::testing::Values(Xcr, XcrFile),
                         [](const auto& caseInfo) {
                           return caseInfo.param == Xcr ? "Live" : "File";
                         });

TEST_F(FileXcrTest, TheBinTimeSetAgainClearsTheCounts) {
  ASSERT_EQ(xcr.SetDataSource1(WriteSpikes("first.qse", {{kT, 0}})), 0);
  ASSERT_EQ(xcr.SetDataSource2(WriteSpikes("second.qse", {{kT, 0}})), 0);
  ASSERT_EQ(xcr.SetTriggerSource(WriteEvents({kT})), 0);
  ASSERT_EQ(xcr.CalculateFileData(), 0);
  ASSERT_FALSE(NonZeroBins(xcr.CopyCounts()).empty());
  // Setting the bin count the plot already has keeps the counts.
  EXPECT_EQ(xcr.SetNumBins(51), 0);
  EXPECT_FALSE(NonZeroBins(xcr.CopyCounts()).empty());
  // Setting the bin time the plot already has clears the File plot's counts.
  EXPECT_EQ(xcr.SetBinTime(1000), 0);
  EXPECT_TRUE(NonZeroBins(xcr.CopyCounts()).empty());
}

TEST_F(LiveXcrTest, TheBinTimeSetAgainKeepsTheCounts) {
  // A pair at lag 0, released by both sources at kT + 100000.
  Trigger(kT);
  Two(kT);
  One(kT);
  One(kT + 100000);
  Two(kT + 100000);
  ASSERT_FALSE(Counts().empty());
  // Unlike the File plot, the live plot keeps its counts when the same bin time is set again.
  EXPECT_EQ(xcr.SetBinTime(1000), 0);
  EXPECT_FALSE(Counts().empty());
}

// ---- Setup lines -------------------------------------------------------------------------------

TEST(XcrSetupLines, LivePlotWithBothCellListsAndATtlAbove32767) {
  PlotTestWorld world;
  world.serverObjects.Replace({L"SE1", L"SE2", L"Events"},
                              {L"SEScAcqEnt", L"SEScAcqEnt", L"EventAcqEnt"});
  DisplayPlotXcr xcr(world.Services());
  xcr.SetPlotName(L"Xcr1");
  xcr.SetGridPosition(1, 2);
  xcr.SetDataSource1(L"SE1");
  xcr.SetDataSource1CellNumbers({1, 4});
  xcr.SetDataSource2(L"SE2");
  xcr.SetDataSource2CellNumbers({7});
  xcr.SetTriggerSource(L"Events");
  xcr.SetTriggerCellNumber(32);
  xcr.SetTriggerUseTTLValue(true);
  // 0xFFFE appears as -2 in the setup lines, read as a signed 16-bit value.
  xcr.SetTriggerTTLValue(0xFFFE);
  xcr.SetClearPlotBeforeTrigger(true);
  xcr.SetNumBins(101);
  xcr.SetArtifactTime(500);
  xcr.SetBinTime(500);
  xcr.SetAutoScaleYAxis(true);
  // The lines come in a fixed order. Pre and post times appear even at their defaults, and the
  // event-string lines appear though that option was never set.
  EXPECT_EQ(xcr.GetSetupCommands(),
            L"-AddPlot \"Xcr1\" Xcr 1 2\r\n"
            L"-SetDataSource1 \"Xcr1\" \"SE1\"\r\n"
            L"-SetDataSource1CellNumbers \"Xcr1\" 1 4 \r\n"
            L"-SetDataSource2 \"Xcr1\" \"SE2\"\r\n"
            L"-SetDataSource2CellNumbers \"Xcr1\" 7 \r\n"
            L"-SetTriggerSource \"Xcr1\" \"Events\"\r\n"
            L"-SetTriggerCellNumber \"Xcr1\" 32 \r\n"
            L"-SetTriggerUseEventString \"Xcr1\" False\r\n"
            L"-SetTriggerEventString \"Xcr1\" \"\"\r\n"
            L"-SetTriggerUseTTLValue \"Xcr1\" True\r\n"
            L"-SetTriggerTTLValue \"Xcr1\" -2 \r\n"
            L"-SetClearPlotBeforeTrigger \"Xcr1\" True\r\n"
            L"-SetNumBins \"Xcr1\" 101 \r\n"
            L"-SetPreTriggerTime \"Xcr1\" 30000 \r\n"
            L"-SetPostTriggerTime \"Xcr1\" 40000 \r\n"
            L"-SetArtifactTime \"Xcr1\" 500 \r\n"
            L"-SetBinTime \"Xcr1\" 500 \r\n"
            L"-SetAutoScaleYAxis \"Xcr1\" True \r\n"
            L"\r\n");
}

TEST(XcrSetupLines, FilePlotOfAFreshPlot) {
  PlotTestWorld world;
  DisplayPlotXcrFile xcr(world.Services());
  xcr.SetPlotName(L"XcrFile1");
  xcr.SetGridPosition(3, 1);
  // A fresh File plot writes no cell-number lines, no clear-before-trigger line and no auto-scale
  // line. It ends with -CalculatePlotData.
  EXPECT_EQ(xcr.GetSetupCommands(),
            L"-AddPlot \"XcrFile1\" XcrFile 3 1\r\n"
            L"-SetDataSource1 \"XcrFile1\" \"No Selection\"\r\n"
            L"-SetDataSource2 \"XcrFile1\" \"No Selection\"\r\n"
            L"-SetTriggerSource \"XcrFile1\" \"No Selection\"\r\n"
            L"-SetTriggerCellNumber \"XcrFile1\" 0 \r\n"
            L"-SetTriggerUseEventString \"XcrFile1\" False\r\n"
            L"-SetTriggerEventString \"XcrFile1\" \"\"\r\n"
            L"-SetTriggerUseTTLValue \"XcrFile1\" False\r\n"
            L"-SetTriggerTTLValue \"XcrFile1\" 0 \r\n"
            L"-SetNumBins \"XcrFile1\" 51 \r\n"
            L"-SetPreTriggerTime \"XcrFile1\" 30000 \r\n"
            L"-SetPostTriggerTime \"XcrFile1\" 40000 \r\n"
            L"-SetArtifactTime \"XcrFile1\" 0 \r\n"
            L"-SetBinTime \"XcrFile1\" 1000 \r\n"
            L"-CalculatePlotData \"XcrFile1\"\r\n"
            L"\r\n");
}

// ---- Through the plot container ----------------------------------------------------------------

TEST(IsiXcrInTheContainer, TheFourKindsAreMadeByKeywordAndFedByBatches) {
  PlotTestWorld world;
  world.serverObjects.Replace({L"SE1", L"SE2", L"Events"},
                              {L"SEScAcqEnt", L"SEScAcqEnt", L"EventAcqEnt"});
  PlotContainer container(world.Services());
  // Four columns, one for each kind added below in row 1.
  container.SetNumColumns(4);
  const std::vector<std::pair<const wchar_t*, int>> kinds = {
      {L"Isi", 1}, {L"IsiFile", 2}, {L"Xcr", 3}, {L"XcrFile", 4}};
  for (const auto& [keyword, column] : kinds) {
    // An empty name lets the container name each plot itself; the check below expects Xcr1 for the
    // Xcr kind.
    ASSERT_EQ(container.AddPlot(L"", FindPlotTypeByKeyword(keyword), 1, column), 0) << keyword;
  }
  std::wstring name;
  ASSERT_EQ(container.GetPlotName(1, 3, name), 0);
  EXPECT_EQ(name, L"Xcr1");
  EXPECT_EQ(container.SetDataSource1(L"Isi1", L"SE1"), 0);
  EXPECT_EQ(container.SetDataSource1(L"Xcr1", L"SE1"), 0);
  EXPECT_EQ(container.SetDataSource2(L"Xcr1", L"SE2"), 0);
  EXPECT_EQ(container.SetTriggerSource(L"Xcr1", L"Events"), 0);
  EXPECT_EQ(container.SetLogBinning(L"Isi1", false), 0);
  EXPECT_EQ(container.SetBinTime(L"XcrFile1", 2000), 0);
  // The Isi kind has no source 2, so the container returns -1.
  EXPECT_EQ(container.SetDataSource2(L"Isi1", L"SE2"), -1);  // not supported
  std::wstring source;
  EXPECT_EQ(container.GetDataSource2(L"Xcr1", source), 0);
  EXPECT_EQ(source, L"SE2");

  const auto event = KorTest::EventAt(kT);
  // The event and the spikes go in through the container's batch calls; the bins are not checked
  // here.
  container.AddEventRecords(&event, 1);
  const std::vector<KorDataTypes::SERec> first = {
      KorTest::SpikeAt(kT + 700), KorTest::SpikeAt(kT + 3200), KorTest::SpikeAt(kT + 100000)};
  const std::vector<KorDataTypes::SERec> second = {KorTest::SpikeAt(kT),
                                                   KorTest::SpikeAt(kT + 100000)};
  container.AddSERecords(first.data(), static_cast<int>(first.size()), L"SE1");
  container.AddSERecords(second.data(), static_cast<int>(second.size()), L"SE2");

  int numBins = 0;
  EXPECT_EQ(container.GetNumBins(L"Xcr1", numBins), 0);
  EXPECT_EQ(numBins, 51);
  int64_t binTime = 0;
  EXPECT_EQ(container.GetBinTime(L"XcrFile1", binTime), 0);
  EXPECT_EQ(binTime, 2000);
  const std::wstring setup = container.GetSetupCommands();
  for (const wchar_t* line :
       {L"-AddPlot \"Isi1\" Isi 1 1\r\n", L"-AddPlot \"IsiFile1\" IsiFile 1 2\r\n",
        L"-AddPlot \"Xcr1\" Xcr 1 3\r\n", L"-AddPlot \"XcrFile1\" XcrFile 1 4\r\n",
        L"-SetBinTime \"XcrFile1\" 2000 \r\n", L"-SetDataSource2 \"Xcr1\" \"SE2\"\r\n"}) {
    EXPECT_NE(setup.find(line), std::wstring::npos) << line;
  }
  // Disconnecting every plot must close each stream it opened, and none twice.
  container.DisconnectDataSources();
  EXPECT_TRUE(world.streams.OpenStreams().empty());
  EXPECT_EQ(world.streams.UnbalancedCloses(), 0);
}

}  // namespace
