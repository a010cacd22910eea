// The peri-event time histograms, live and File: when live triggers are released and what
// their windows hold, the window edges live against File on a spike file with a lead and a
// trail, the bin edges, the setters with their texts, and the setup lines.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "plots/DisplayPlotPeth.h"
#include "plots/DisplayPlotPethFile.h"
#include "support/RecordFixtures.h"
#include "support/plots/PlotTestWorld.h"
#include "text/KorText.h"

namespace {

using KorTest::PlotTestWorld;
using KorTest::Set;
using KorTest::SetterCase;
using Bins = KorTest::BinCounts;

// With the default pre-trigger time of 20000 us, a window around kT starts at kT - 19999 (live) or
// kT - 20000 (File), far above 0. So the unsigned sums in the cases never wrap, and the window is
// never cut at time 0 as it is in the early-trigger cases.
constexpr uint64_t kT = 1000000;  // a trigger time well after 0

// Tests need a plot's histogram through Hist() and its display through Display(), so they build
// the plots as this probe rather than as the bare plot type.
template <typename Plot>
using Probe = KorTest::HistogramProbe<Plot>;

// A live PETH on SE1, with SE2 as a second spike source for spike triggers and Events as an event
// source. The helpers feed one record each through the plot's own AddSERecord and AddEventRecord.
class LivePethTest : public ::testing::Test {
 public:
  LivePethTest() {
    // Objects must be listed with their kinds before a plot selects them. The events case
    // "NotListed" picks "Other", which is absent here, and then triggers nothing.
    world.serverObjects.Replace({L"SE1", L"SE2", L"SE3", L"Events"},
                                {L"SEScAcqEnt", L"SEScAcqEnt", L"SEScAcqEnt", L"EventAcqEnt"});
    peth.SetDataSource1(L"SE1");
    // A new data source counts no window that starts before its first record (see
    // ANewDataSourceCountsNoWindowBeforeItsFirstRecord). The stream is therefore started with an
    // early spike, so that windows around kT are whole.
    KorTest::StartLiveStream(peth, L"SE1");
  }
  // Data spikes default to cell 0 on SE1. Cases that change the data source pass L"SE3" here.
  void Data(uint64_t ts, uint32_t cell = 0, const wchar_t* object = L"SE1") {
    const auto spike = KorTest::SpikeAt(ts, cell);
    peth.AddSERecord(&spike, object);
  }
  // These spikes go to SE2, which the release and bin-edge tests make the trigger source. Their
  // cell matters only when a trigger cell other than 32 is set.
  void Trigger(uint64_t ts, uint32_t cell = 0) {
    const auto spike = KorTest::SpikeAt(ts, cell);
    peth.AddSERecord(&spike, L"SE2");
  }
  void EventTrigger(uint64_t ts, uint16_t ttl = 0, const char* text = "") {
    const auto event = KorTest::EventAt(ts, ttl, text);
    peth.AddEventRecord(&event);
  }
  // Only non-zero bins are kept, as (bin, count) pairs, so each expectation lists just the filled
  // bins and {} means nothing was counted.
  Bins Counts() const { return KorTest::NonZeroBins(peth.CopyCounts()); }

  // world is declared before the plot, so it is built first and destroyed last; the plot is made
  // from world.Services().
  PlotTestWorld world;
  Probe<DisplayPlotPeth> peth{world.Services()};
};

// ---- The live release rule and the live window -----------------------------------------------

struct ReleaseCase {
  std::string name;
  // Feeds the fixture in time order. Each case ends with whatever spike is meant to release the
  // trigger, or with none when the trigger should stay queued.
  std::function<void(LivePethTest&)> run;
  Bins bins;
  // Triggers still waiting for a spike past their window when the case ends.
  std::size_t queued;
};
// Lets gtest print a case by its name instead of dumping the std::function.
void PrintTo(const ReleaseCase& c, std::ostream* os) { *os << c.name; }

class LivePethRelease : public LivePethTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(LivePethRelease, BinsWhatTheCaseSays) {
  peth.SetTriggerSource(L"SE2");
  // With trigger cell 32, spikes of cells 0, 3 and 4 all trigger in the cases below; only
  // TheTriggerCellFilter narrows it, to cell 3.
  peth.SetTriggerCellNumber(32);
  GetParam().run(*this);
  EXPECT_EQ(Counts(), GetParam().bins);
  EXPECT_EQ(peth.GetQueuedTriggerCount(), GetParam().queued);
}

// Defaults: 50 bins of 1400 us over -20000..50000; d = 10000 is bin 21, d = 0 bin 14.
INSTANTIATE_TEST_SUITE_P(
    Cases, LivePethRelease,
    ::testing::Values(ReleaseCase{"SpikeAtTheWindowEndDoesNotRelease",
                                  [](LivePethTest& f) {
                                    f.Trigger(kT);
                                    f.Data(kT + 10000);
                                    // A spike at exactly T + post does not release the trigger, so
                                    // the spike at kT + 10000 stays unbinned and the trigger stays
                                    // queued.
                                    f.Data(kT + 50000);
                                  },
                                  {},
                                  1},
                      ReleaseCase{"OneMicrosecondLaterReleases",
                                  [](LivePethTest& f) {
                                    f.Trigger(kT);
                                    f.Data(kT + 10000);
                                    f.Data(kT + 50000);  // d = post: past the last bin
                                    // The first spike later than T + post releases the trigger and
                                    // bins d = 10000: (10000 + 20000) / 1400 = 21.4, so bin 21.
                                    f.Data(kT + 50001);
                                  },
                                  {{21, 1}},
                                  0},
                      ReleaseCase{"TwoDueTriggersAreBothReleasedByOneSpike",
                                  [](LivePethTest& f) {
                                    f.Trigger(kT);
                                    f.Trigger(kT + 1400);
                                    // For the second trigger d = 8600, and (8600 + 20000) / 1400 =
                                    // 20.4 gives bin 20.
                                    f.Data(kT +
                                           10000);  // bin 21 of the first, bin 20 of the second
                                    // Past both window ends (kT + 50000 and kT + 51400), so one
                                    // spike releases both queued triggers.
                                    f.Data(kT + 90000);
                                  },
                                  {{20, 1}, {21, 1}},
                                  0},
                      ReleaseCase{"AnUnselectedCellReleasesWithTheLastKeptTime",
                                  [](LivePethTest& f) {
                                    f.peth.SetDataSource1CellNumbers({1});
                                    // Restarted after the new cell list because a new list empties
                                    // the ring, and the window needs a record before its start.
                                    KorTest::StartLiveStream(f.peth, L"SE1");
                                    f.Data(kT + 10000, 1);
                                    f.Data(kT + 50001, 1);
                                    f.Trigger(kT);          // arrives late: already due
                                    // Release is judged by the last kept time: kT + 50001 is later
                                    // than kT + 50000, so the late trigger at kT is due. It bins
                                    // the kept cell-1 spike at kT + 10000 into bin 21.
                                    f.Data(kT + 60000, 2);  // not kept, but releases
                                    f.Trigger(kT +
                                              50000);  // would count the cell-2 spike at d = 10000
                                    f.Data(kT + 100001, 2);  // last kept is kT + 50001: not due
                                  },
                                  {{21, 1}},
                                  1},
                      ReleaseCase{"ASelfTriggeringSourceCountsEachTriggerAtZero",
                                  [](LivePethTest& f) {
                                    // Data and triggers come from one source, so each spike
                                    // triggers and is also counted at d = 0 of its own window, bin
                                    // 14. The trigger at kT + 200000 has no later spike and stays
                                    // queued.
                                    f.peth.SetTriggerSource(L"SE1");
                                    f.Data(kT);
                                    f.Data(kT + 100000);
                                    f.Data(kT + 200000);
                                  },
                                  {{14, 2}},
                                  1},
                      ReleaseCase{"TheArtifactTimeDropsOneToArtifactAfterTheTrigger",
                                  [](LivePethTest& f) {
                                    // An artifact time of 1000 drops d = 1 and d = 1000 but keeps
                                    // d = 0 (bin 14) and d = 1001: (1001 + 20000) / 1400 = 15.0,
                                    // so bin 15.
                                    f.peth.SetArtifactTime(1000);
                                    f.Trigger(kT);
                                    for (uint64_t d : {0, 1, 1000, 1001}) f.Data(kT + d);
                                    f.Data(kT + 60000);
                                  },
                                  {{14, 1}, {15, 1}},
                                  0},
                      ReleaseCase{"ClearBeforeTriggerKeepsOnlyTheLastWindow",
                                  [](LivePethTest& f) {
                                    // The spike at kT + 100000 first releases the trigger at kT,
                                    // binning d = 10000 into bin 21. The spike at kT + 200000
                                    // releases the second trigger. Only bin 14 is left, so the
                                    // counts are cleared when the second window is binned.
                                    f.peth.SetClearPlotBeforeTrigger(true);
                                    f.Trigger(kT);
                                    f.Data(kT + 10000);
                                    f.Trigger(kT + 100000);
                                    f.Data(kT + 100000);
                                    f.Data(kT + 200000);
                                  },
                                  {{14, 1}},
                                  0},
                      ReleaseCase{"ClearDataKeepsTheRing",
                                  [](LivePethTest& f) {
                                    f.Data(kT + 10000);
                                    // The counts and the queue are cleared but the kept spikes are
                                    // not: the trigger given afterwards still finds kT + 10000 and
                                    // bins it at 21.
                                    f.peth.ClearData();
                                    f.Trigger(kT);
                                    f.Data(kT + 60000);
                                  },
                                  {{21, 1}},
                                  0},
                      ReleaseCase{"ClearDataEmptiesTheQueue",
                                  [](LivePethTest& f) {
                                    f.Trigger(kT);
                                    // The queued trigger is discarded, so the later spike releases
                                    // nothing and queued is 0.
                                    f.peth.ClearData();
                                    f.Data(kT + 60000);
                                  },
                                  {},
                                  0},
                      ReleaseCase{"ANewDataSourceEmptiesTheRing",
                                  [](LivePethTest& f) {
                                    f.Data(kT + 10000);
                                    f.peth.SetDataSource1(L"SE3");
                                    // SE3's first record lies before the window start kT - 19999,
                                    // so the window is whole. The SE1 spike at kT + 10000 is gone,
                                    // and only d = 20000 counts: 40000 / 1400 = 28.6, so bin 28.
                                    f.Data(kT - 30000, 0, L"SE3");  // before the window
                                    f.Trigger(kT);
                                    f.Data(kT + 20000, 0, L"SE3");
                                    f.Data(kT + 60000, 0, L"SE3");
                                  },
                                  {{28, 1}},
                                  0},
                      ReleaseCase{"ANewDataSourceCountsNoWindowBeforeItsFirstRecord",
                                  [](LivePethTest& f) {
                                    f.peth.SetDataSource1(L"SE3");
                                    f.Trigger(kT);
                                    // SE3's first record comes after the window start, so spikes
                                    // of SE3 before it cannot be ruled out, and the window is not
                                    // counted.
                                    f.Data(kT + 20000, 0, L"SE3");  // SE3's spikes before it?
                                    f.Data(kT + 60000, 0, L"SE3");
                                  },
                                  {},
                                  0},
                      ReleaseCase{"ANewCellListEmptiesTheRing",
                                  [](LivePethTest& f) {
                                    f.Data(kT + 10000, 1);
                                    // The cell-1 spike at kT + 10000 would fall in bin 21, but the
                                    // new list empties the ring and nothing is counted.
                                    f.peth.SetDataSource1CellNumbers({1});
                                    f.Trigger(kT);
                                    f.Data(kT + 60000, 1);
                                  },
                                  {},
                                  0},
                      ReleaseCase{"NoTriggerWaitsWithoutADataSource",
                                  [](LivePethTest& f) {
                                    // Without a data source the trigger is not queued at all, so
                                    // queued is 0 though no spike releases it.
                                    f.peth.SetDataSource1(kNoSelection);
                                    f.Trigger(kT);
                                  },
                                  {},
                                  0},
                      ReleaseCase{"TheTriggerCellFilter",
                                  [](LivePethTest& f) {
                                    // The cell-2 trigger is ignored. The cell-3 trigger at kT +
                                    // 1400 sees d = 8600, which is bin 20.
                                    f.peth.SetTriggerCellNumber(3);
                                    f.Trigger(kT, 2);
                                    f.Trigger(kT + 1400, 3);
                                    f.Data(kT + 10000);
                                    f.Data(kT + 90000);
                                  },
                                  {{20, 1}},
                                  0},
                      // Spikes stamped alike: each trigger counts, each data spike counts.
                      ReleaseCase{"TwoTriggerSpikesOfOneCellAtOneTime",
                                  [](LivePethTest& f) {
                                    f.Trigger(kT, 3);
                                    f.Trigger(kT, 3);
                                    f.Data(kT + 10000);
                                    f.Data(kT + 60000);
                                  },
                                  {{21, 2}},
                                  0},
                      ReleaseCase{"TwoTriggerSpikesOfTwoCellsAtOneTime",
                                  [](LivePethTest& f) {
                                    f.Trigger(kT, 3);
                                    f.Trigger(kT, 4);
                                    f.Data(kT + 10000);
                                    f.Data(kT + 60000);
                                  },
                                  {{21, 2}},
                                  0},
                      ReleaseCase{"TwoDataSpikesOfTwoCellsAtOneTime",
                                  [](LivePethTest& f) {
                                    f.Trigger(kT);
                                    f.Data(kT + 10000, 1);
                                    f.Data(kT + 10000, 2);
                                    f.Data(kT + 60000);
                                  },
                                  {{21, 2}},
                                  0},
                      // Its window starts at time 0, the time of the stream's first spike
                      // (StartLiveStream stamps it 0): a spike stamped so may have come before
                      // that one, so the window is not whole; it is dropped, not counted.
                      ReleaseCase{"ATriggerBeforePreTakesTheFirstSpikesTimeAndIsDropped",
                                  [](LivePethTest& f) {
                                    // 5000 - 20000 + 1 is negative, so the live window starts at
                                    // 0. The spike at 60000 is later than 5000 + 50000 and
                                    // releases it; it is then dropped, leaving no bins and an
                                    // empty queue.
                                    f.Data(0);
                                    f.Data(4999);
                                    f.Trigger(5000);
                                    f.Data(54999);
                                    f.Data(60000);
                                  },
                                  {},
                                  0}),
    KorTest::CaseName());

struct EventCase {
  std::string name;
  // The source a case selects: Events is an event source, SE2 a spike source, and Other is not
  // listed at all.
  const wchar_t* triggerSource;
  bool useText;
  bool useTtl;
  int triggers;  ///< of the three events below (Go/5, Stop/5, Go/6), those that count
};
void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

class LivePethEvents : public LivePethTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(LivePethEvents, OnlyEventsPassingTheFiltersTrigger) {
  // The string and TTL values are set in every case; only the two Use flags decide whether they
  // filter.
  peth.SetTriggerSource(GetParam().triggerSource);
  peth.SetTriggerEventString(L"Go");
  peth.SetTriggerUseEventString(GetParam().useText);
  peth.SetTriggerTTLValue(5);
  peth.SetTriggerUseTTLValue(GetParam().useTtl);
  EventTrigger(kT, 5, "Go");
  EventTrigger(kT, 5, "Stop");
  EventTrigger(kT, 6, "Go");
  // d = 0 for each passing event, so all passing triggers land in bin 14. The spike at kT + 60000
  // releases them.
  Data(kT);
  Data(kT + 60000);
  const Bins expected = GetParam().triggers ? Bins{{14, GetParam().triggers}} : Bins{};
  EXPECT_EQ(Counts(), expected);
  // Reads the timestamp of the last trigger that passed, as decimal microseconds, or "N/A" when
  // none passed.
  EXPECT_EQ(peth.GetPropertyValue(kTriggerLastTimestampProperty),
            GetParam().triggers ? L"1000000" : L"N/A");
}

// Of Go/5, Stop/5 and Go/6: the string filter passes the two Go events, the TTL filter passes the
// two 5s, and both filters pass only Go/5.
INSTANTIATE_TEST_SUITE_P(Cases, LivePethEvents,
                         ::testing::Values(EventCase{"NoFilter", L"Events", false, false, 3},
                                           EventCase{"EventString", L"Events", true, false, 2},
                                           EventCase{"TtlValue", L"Events", false, true, 2},
                                           EventCase{"Both", L"Events", true, true, 1},
                                           EventCase{"NotAnEventSource", L"SE2", false, false, 0},
                                           EventCase{"NotListed", L"Other", false, false, 0}),
                         KorTest::CaseName());

// ---- The backlog and dropped triggers --------------------------------------------------------

TEST_F(LivePethTest, EveryDueTriggerIsReleasedSoTheQueueStaysShort) {
  peth.SetTriggerSource(L"Events");
  // Ten events a millisecond, one data spike every 10 ms.
  uint64_t t = kT;
  for (int i = 0; i < 2000; ++i, t += 100) {
    // Events run from kT to kT + 199900 in steps of 100. Data spikes fall at every hundredth step,
    // the last at kT + 190000 (i = 1900).
    EventTrigger(t);
    if (i % 100 == 0) Data(t);
  }
  // Only the triggers of the last window (50 ms) still wait.
  EXPECT_LE(peth.GetQueuedTriggerCount(), 600u);
  int total = 0;
  for (int count : peth.CopyCounts()) total += count;
  EXPECT_GT(total, 0);
}

TEST_F(LivePethTest, TriggersWhoseSpikesAreNoLongerKeptAreDroppedAndReported) {
  peth.SetTriggerSource(L"Events");
  // Spikes every 100 us far beyond the 210 ms the ring must keep.
  for (uint64_t t = kT; t < kT + 2000000; t += 100) Data(t);
  // Arrives after kT + 1999900 has been kept, so it is already due. Its window's spikes have left
  // the ring, so it is dropped.
  EventTrigger(kT + 10000);  // its window is long gone
  // Its window kT + 1880001 .. kT + 1949999 holds the spikes kT + 1880100 .. kT + 1949900, 700 of
  // them; the last has d = 49900.
  EventTrigger(kT + 1900000);
  Data(kT + 2000000);
  Data(kT + 2000100);
  Data(kT + 2000200);
  // The second window counts 700 spikes in 70 ms; the first is dropped, not binned against
  // recycled chunks.
  int total = 0;
  for (int count : peth.CopyCounts()) total += count;
  EXPECT_EQ(total, 699);  // d = post itself is past the last bin
  EXPECT_EQ(peth.GetQueuedTriggerCount(), 0u);
  // The dropped-trigger warning is reported when the plot is drawn, so the test sizes the pane,
  // redraws, and reads the last log line.
  peth.SetPaneWidth(500);
  peth.SetPaneHeight(300);
  peth.ReDraw();
  const auto lines = world.LogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find(L"DisplayPlotPeth::ReDraw() - Warning, 1 trigger(s) were dropped"),
            std::wstring::npos)
      << lines.back();
  EXPECT_TRUE(world.ErrorMessages().empty());
}

// ---- A clock that starts again, and a new connection ------------------------------------------

/// Spikes every 100 us over [from, to) and an event every 100 ms from from + 100 ms, in time
/// order; the sum of the counts after them.
int FeedSecondOf(LivePethTest& f, uint64_t from, uint64_t to) {
  for (uint64_t t = from; t < to; t += 100) {
    // Events fall at from + 100000, from + 200000 and so on, strictly before to.
    if (t >= from + 100000 && (t - from) % 100000 == 0) f.EventTrigger(t);
    f.Data(t);
  }
  int total = 0;
  for (int count : f.peth.CopyCounts()) total += count;
  return total;
}

TEST_F(LivePethTest, AfterTheClockStartsAgainTheTriggersCountAgain) {
  peth.SetTriggerSource(L"Events");
  // Two seconds on the old clock: enough for the ring to have let chunks go.
  const int before = FeedSecondOf(*this, 100000000, 102000000);
  ASSERT_GT(before, 0);
  // The client tells that the server started again, at 5 ms: each of the nine windows that
  // close within the second counts its 699 spikes (d = post is past the last bin).
  peth.StartOnNewClock();
  // Events fall at 105000 through 905000, nine in all. Each window starts at T - 19999, after the
  // first spike at 5000, and the last spike at 1004900 is later than 905000 + 50000, so all nine
  // are released.
  const int after = FeedSecondOf(*this, 5000, 1005000);
  EXPECT_EQ(after - before, 9 * 699);
  peth.SetPaneWidth(500);
  peth.SetPaneHeight(300);
  peth.ReDraw();
  // Each log line is checked, not only the last, so a notice logged at any point fails the test.
  for (const std::wstring& line : world.LogLines()) {
    EXPECT_EQ(line.find(L"Notice"), std::wstring::npos)
        << "the program tells a new clock once, not each plot: "
        << Korvantis::Text::WideToUtf8(line);
  }
  EXPECT_TRUE(world.ErrorMessages().empty());
}

TEST_F(LivePethTest, TimesAStepBackWithinASecondDoNotRestart) {
  peth.SetTriggerSource(L"Events");
  // Events of two objects interleave: a step back of 0.61 s is no restart.
  Data(kT);
  // The event at kT + 10000 comes after the one at kT + 620000, a step back of 610000 us.
  EventTrigger(kT + 620000);
  EventTrigger(kT + 10000);
  // The window of kT + 620000 holds no spike. The window of kT + 10000 holds kT at d = -10000:
  // 10000 / 1400 = 7.1, so bin 7.
  Data(kT + 900000);  // releases both: only the second window holds kT
  EventTrigger(kT + 880000);
  // Releases the trigger at kT + 880000, whose window holds kT + 900000 at d = 20000, bin 28.
  Data(kT + 1000000);  // the ring still holds kT + 900000
  EXPECT_EQ(Counts(), (Bins{{7, 1}, {28, 1}}));
  peth.SetPaneWidth(500);
  peth.SetPaneHeight(300);
  peth.ReDraw();
  for (const std::wstring& line : world.LogLines()) {
    EXPECT_EQ(line.find(L"went back"), std::wstring::npos) << Korvantis::Text::WideToUtf8(line);
  }
}

TEST_F(LivePethTest, AConnectionStartsTheLiveStateAfreshAndCountsTheTriggersLetGo) {
  peth.SetTriggerSource(L"Events");
  Data(kT);
  EventTrigger(kT + 10000);  // waits for a spike past kT + 60000
  // The connection empties the queue, and this let-go trigger is logged at the next redraw.
  peth.ConnectDataSources();
  EXPECT_EQ(peth.GetQueuedTriggerCount(), 0u);
  // The spike before the connection is gone: a new trigger whose window reaches back before the
  // first spike since is not counted; one whose window lies after it is.
  EventTrigger(kT + 10000);
  Data(kT + 30000);
  EventTrigger(kT + 60000);
  Data(kT + 100000);
  Data(kT + 200000);
  EXPECT_EQ(Counts(), (Bins{{42, 1}}));  // d = 40000: (40000 + 20000) / 1400 = 42.9
  peth.SetPaneWidth(500);
  peth.SetPaneHeight(300);
  peth.ReDraw();
  // Each reason on a line of its own.
  const auto lines = world.LogLines();
  // The two warnings are expected as the last two log lines: the window-before-first-record reason
  // first, the connection reason last.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[lines.size() - 2].find(L"DisplayPlotPeth::ReDraw() - Warning, 1 trigger(s) were "
                                         L"dropped: their windows began before the first record "
                                         L"received since the connection."),
            std::wstring::npos)
      << Korvantis::Text::WideToUtf8(lines[lines.size() - 2]);
  EXPECT_NE(lines.back().find(L"DisplayPlotPeth::ReDraw() - Warning, 1 trigger(s) were dropped: "
                              L"the connection to the server was lost or made again while their "
                              L"windows were recorded."),
            std::wstring::npos)
      << Korvantis::Text::WideToUtf8(lines.back());
}

// ---- A plot made while the records flow ------------------------------------------------------

// Two spikes of SE1 at one time F come in two batches, and a plot is made between them: it
// receives the second one first. The plot made before them counts both in a window from F on;
// the one made after cannot know that a spike at F came before its first, so such a window
// is not whole for it: it is left out and counted, as one reaching back before F is.
struct StretchStartCase {
  std::string name;
  int64_t windowFromF;  ///< the live window's earliest time, T - pre + 1, minus F
  bool whole;           ///< whether the plot made later counts it (as the earlier one does)
};
void PrintTo(const StretchStartCase& c, std::ostream* os) { *os << c.name; }

class PethMadeBetweenTwoBatches : public ::testing::TestWithParam<StretchStartCase> {};

TEST_P(PethMadeBetweenTwoBatches, CountsAWindowOnlyWhenItHeldAllOfIt) {
  const StretchStartCase& c = GetParam();
  // With pre 20000, trigger = F + windowFromF + 19999, so T - pre + 1 = F + windowFromF. For
  // example, windowFromF = 0 gives trigger F + 19999 and a window from F.
  constexpr uint64_t kF = kT;
  constexpr int64_t kPre = 20000;
  const uint64_t trigger = static_cast<uint64_t>(static_cast<int64_t>(kF) + c.windowFromF) +
                           static_cast<uint64_t>(kPre) - 1;
  PlotTestWorld world;
  world.serverObjects.Replace({L"SE1", L"Events"}, {L"SEScAcqEnt", L"EventAcqEnt"});
  Probe<DisplayPlotPeth> early(world.Services());
  Probe<DisplayPlotPeth> late(world.Services());
  for (DisplayPlot* plot : {static_cast<DisplayPlot*>(&early), static_cast<DisplayPlot*>(&late)}) {
    plot->SetDataSource1(L"SE1");
    plot->SetTriggerSource(L"Events");
  }
  auto spike = [](DisplayPlot& plot, uint64_t ts) {
    const auto record = KorTest::SpikeAt(ts, 1);
    plot.AddSERecord(&record, L"SE1");
  };
  // The first batch: spikes up to the first one at F.
  for (uint64_t ts : {kF - 30000, kF - 10000, kF}) spike(early, ts);
  // The second batch: the second spike at F, later ones, the trigger, and a spike past its
  // window.
  for (DisplayPlot* plot : {static_cast<DisplayPlot*>(&early), static_cast<DisplayPlot*>(&late)}) {
    // For the later plot this second spike at F is its first record. A spike of the same time may
    // have come before it.
    spike(*plot, kF);
    spike(*plot, kF + 3000);
    const auto event = KorTest::EventAt(trigger);
    plot->AddEventRecord(&event);
    // Later than trigger + post, so it releases the trigger in both plots.
    spike(*plot, trigger + 1000000);
  }
  const Bins counted = KorTest::NonZeroBins(early.CopyCounts());
  // The early plot's counts are the reference, so they must hold something. With windowFromF = 1
  // they hold only the spike at F + 3000.
  ASSERT_FALSE(counted.empty());
  late.SetPaneWidth(500);
  late.SetPaneHeight(300);
  late.ReDraw();
  int dropped = 0;
  // Counts matching warning lines across the whole log, so exactly one drop shows for an
  // incomplete window and none for a whole one.
  for (const std::wstring& line : world.LogLines()) {
    if (line.find(L"1 trigger(s) were dropped: their windows began before the first record "
                  L"received since the data source was set") != std::wstring::npos) {
      ++dropped;
    }
  }
  EXPECT_EQ(KorTest::NonZeroBins(late.CopyCounts()), c.whole ? counted : Bins{})
      << "the plot made before the first spike at F counts " << ::testing::PrintToString(counted);
  EXPECT_EQ(dropped, c.whole ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, PethMadeBetweenTwoBatches,
                         ::testing::Values(StretchStartCase{"AWindowFromBeforeF", -1, false},
                                           StretchStartCase{"AWindowFromF", 0, false},
                                           StretchStartCase{"AWindowFromAfterF", 1, true}),
                         KorTest::CaseName());

// ---- The window edges, live against File ---------------------------------------------------

struct EdgeCase {
  std::string name;
  uint64_t trigger;
  std::vector<uint64_t> spikes;  // absolute, in time order
  Bins live;
  Bins file;
  // Empty puts every spike on cell 1; otherwise one cell per spike, in the same order.
  std::vector<uint32_t> cells = {};  // of each spike; empty: cell 1 each
  // The same trigger event is fed, or written, this many times, and each copy bins its window.
  int events = 1;                    // the trigger's event, this many times
};
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class PethWindowEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(PethWindowEdges, LiveAndFileCountTheirWindows) {
  const EdgeCase& c = GetParam();
  PlotTestWorld world;
  world.serverObjects.Replace({L"SE1", L"Events"}, {L"SEScAcqEnt", L"EventAcqEnt"});

  Probe<DisplayPlotPeth> live(world.Services());
  live.SetDataSource1(L"SE1");
  live.SetTriggerSource(L"Events");
  // Both plots use the same artifact time, so differences between live and File come only from the
  // window edges.
  live.SetArtifactTime(1000);
  const auto event = KorTest::EventAt(c.trigger);
  // The events go in before any spike, so the trigger waits until the release spike at trigger +
  // 1000000.
  for (int e = 0; e < c.events; ++e) live.AddEventRecord(&event);
  auto cellOf = [&c](std::size_t i) { return c.cells.empty() ? 1u : c.cells[i]; };
  for (std::size_t i = 0; i < c.spikes.size(); ++i) {
    const auto spike = KorTest::SpikeAt(c.spikes[i], cellOf(i));
    live.AddSERecord(&spike, L"SE1");
  }
  const auto release = KorTest::SpikeAt(c.trigger + 1000000);
  live.AddSERecord(&release, L"SE1");
  EXPECT_EQ(KorTest::NonZeroBins(live.CopyCounts()), c.live) << "live";

  // Lead 218 us and trail 718 us around each stored time.
  KorTest::RecordFileBuilder spikes(
      KorTest::HeaderBuilder().Key("-AlignmentPt", "8").Key("-SamplingFrequency", "32000"));
  for (std::size_t i = 0; i < c.spikes.size(); ++i) {
    spikes.Add(KorTest::SERecord(c.spikes[i], cellOf(i)));
  }
  const auto dataPath = spikes.Write(world.dir.file("data.qse"));
  KorTest::RecordFileBuilder triggers;
  for (int e = 0; e < c.events; ++e) triggers.Add(KorTest::EventRecord(c.trigger));
  const auto triggerPath = triggers.Write(world.dir.file("triggers.qev"));
  Probe<DisplayPlotPethFile> file(world.Services());
  ASSERT_EQ(file.SetDataSource1(dataPath.wstring()), 0);
  ASSERT_EQ(file.SetTriggerSource(triggerPath.wstring()), 0);
  file.SetArtifactTime(1000);
  // File counts d = -20000 where live does not: the File window reaches back to T - pre itself.
  EXPECT_EQ(file.CalculateFileData(), 0);
  EXPECT_EQ(KorTest::NonZeroBins(file.CopyCounts()), c.file) << "File";
  EXPECT_TRUE(world.ErrorMessages().empty());
}

// Artifact 1000: d in 1..1000 is not counted. d = -19999 and -20000 are bin 0, d = 0 bin 14,
// d = 1001 bin 15, d = 50000 past the last bin.
INSTANTIATE_TEST_SUITE_P(
    Cases, PethWindowEdges,
    ::testing::Values(
        EdgeCase{
            "EveryEdge",
            kT,
            {kT - 20001, kT - 20000, kT - 19999, kT, kT + 1000, kT + 1001, kT + 50000, kT + 50001},
            {{0, 1}, {14, 1}, {15, 1}},
            {{0, 2}, {14, 1}, {15, 1}}},
        EdgeCase{"SpikesCloserThanTheLeadAtBothEnds",
                 kT,
                 {kT - 20000, kT - 19900, kT - 19800, kT + 49800, kT + 49999},
                 {{0, 2}, {49, 2}},
                 {{0, 3}, {49, 2}}},
        // The window starts at time 0 in both; live it takes the time of the stream's first
        // spike, which spikes stamped alike may have come before: dropped.
        EdgeCase{"ATriggerEarlierThanPre",
                 5000,
                 {0, 1, 4999, 5000, 54999, 55000},
                 {},
                 {{10, 2}, {14, 2}, {49, 1}}},
        EdgeCase{"ATriggerAtPre", 20000, {0, 1, 20000}, {{0, 1}, {14, 1}}, {{0, 2}, {14, 1}}},
        EdgeCase{"NoSpikeAfterTheWindowStart", kT, {kT - 30000, kT - 25000}, {}, {}},
        EdgeCase{"NoSpikeAtAll", kT, {}, {}, {}},
        // Records stamped alike each count: d = 5000 is bin 17, d = 0 bin 14. The stream's
        // first spike comes before the window.
        EdgeCase{"TwoSpikesOfOneCellAtOneTime",
                 kT,
                 {kT - 30000, kT - 19999, kT - 19999, kT + 5000, kT + 5000, kT + 5000},
                 {{0, 2}, {17, 3}},
                 {{0, 2}, {17, 3}}},
        EdgeCase{"TwoSpikesOfTwoCellsAtOneTime",
                 kT,
                 {kT - 30000, kT, kT, kT + 5000, kT + 5000, kT + 50000, kT + 50000},
                 {{14, 2}, {17, 2}},
                 {{14, 2}, {17, 2}},
                 {1, 1, 2, 2, 1, 1, 2}},
        EdgeCase{"TwoEventsAtOneTime",
                 kT,
                 {kT - 30000, kT - 10000, kT + 5000, kT + 5000},
                 {{7, 2}, {17, 4}},
                 {{7, 2}, {17, 4}},
                 {},
                 2}),
    KorTest::CaseName());

// ---- Bin edges -------------------------------------------------------------------------------

struct BinCase {
  std::string name;
  // The data spike's time minus the trigger time, in microseconds.
  int64_t offset;
  int bin;  ///< -1: not counted
};
void PrintTo(const BinCase& c, std::ostream* os) { *os << c.name; }

class PethBinEdges : public LivePethTest, public ::testing::WithParamInterface<BinCase> {};

TEST_P(PethBinEdges, AnOffsetLandsInItsBin) {
  peth.SetTriggerSource(L"SE2");
  Trigger(kT);
  // Offset turned signed before adding, so negative offsets subtract from kT.
  Data(static_cast<uint64_t>(static_cast<int64_t>(kT) + GetParam().offset));
  // Past every window end, so it releases the trigger. It is not counted, being far beyond post.
  Data(kT + 100000);
  const Bins expected = GetParam().bin < 0 ? Bins{} : Bins{{GetParam().bin, 1}};
  EXPECT_EQ(Counts(), expected);
}

// Bin = (d + 20000) / 1400. -18601 gives 1399, bin 0; -18600 gives 1400, bin 1; 5000 gives 17.9,
// bin 17; 49999 gives 49.99, bin 49; 50000 gives 50, which is past the last bin.
INSTANTIATE_TEST_SUITE_P(
    Cases, PethBinEdges,
    ::testing::Values(BinCase{"FirstMicrosecond", -19999, 0}, BinCase{"LastOfBin0", -18601, 0},
                      BinCase{"FirstOfBin1", -18600, 1}, BinCase{"Zero", 0, 14},
                      BinCase{"FiveMilliseconds", 5000, 17}, BinCase{"LastMicrosecond", 49999, 49},
                      BinCase{"Post", 50000, -1}),
    KorTest::CaseName());

// ---- Setters ---------------------------------------------------------------------------------

TEST(PethFreshPlot, RangeBinsAndPanelAreTheDefaults) {
  PlotTestWorld world;
  Probe<DisplayPlotPeth> live(world.Services());
  Probe<DisplayPlotPethFile> file(world.Services());
  for (const auto* plot :
       {static_cast<const HistogramPlot*>(&live), static_cast<const HistogramPlot*>(&file)}) {
    EXPECT_EQ(plot->GetPropertyValue(kCellNumbers1Property), L"All Cells");
    EXPECT_EQ(plot->GetPropertyValue(kPreTriggerTimeProperty), L"20000");
    EXPECT_EQ(plot->GetPropertyValue(kPostTriggerTimeProperty), L"50000");
    EXPECT_EQ(plot->GetPropertyValue(kBinCountProperty), L"50");
    // An artifact time of 0 reads "N/A" here, while the File setup line writes it as 0.
    EXPECT_EQ(plot->GetPropertyValue(kArtifactTimeProperty), L"N/A");
    EXPECT_EQ(plot->GetPropertyValue(kXAxisUnitsProperty), L"Milliseconds");
    EXPECT_EQ(plot->GetPropertyValue(kYAxisUnitsProperty), L"Counts");
  }
  // A fresh live plot shows no selection for its trigger source, while the File plot's property
  // reads "N/A".
  EXPECT_EQ(live.GetPropertyValue(kTriggerSourceProperty), kNoSelection);
  EXPECT_EQ(file.GetPropertyValue(kTriggerSourceProperty), L"N/A");
  for (const HistDataBase* hist : {&live.Hist(), &file.Hist()}) {
    EXPECT_EQ(hist->GetNumBins(), 50);
    // (20000 + 50000) / 50 bins = 1400 us a bin.
    EXPECT_DOUBLE_EQ(hist->GetBinWidth(), 1400.0);
  }
  EXPECT_EQ(live.Display().GetTimeStart(), -20000);
  EXPECT_EQ(live.Display().GetTimeEnd(), 50000);
  EXPECT_EQ(live.Display().GetForegroundColor(), 0x00FF00u);
  EXPECT_EQ(live.GetDisplayProperties().mForegroundColor, 0x00FF00u);
  // A single marker at time 0, the trigger.
  EXPECT_EQ(live.Display().GetMarkers(), std::vector<int>{0});
  EXPECT_EQ(live.GetDisplayTitle(), L"Peri Event Time Histogram (PETH) - Real Time");
  EXPECT_EQ(file.GetDisplayTitle(), L"Peri Event Time Histogram (PETH) - File");
}

class PethSetters : public KorTest::KindSetterTest<DisplayPlotPeth, DisplayPlotPethFile> {};

// Each row runs on both kinds, live and File, through the Combine below.
TEST_P(PethSetters, BoundariesAndTexts) { RunRow(); }

std::vector<SetterCase> SetterCases() {
  const std::wstring binsText = L"SetNumBins() - Error, invalid parameter, numBins(";
  const std::wstring timeText = L"() - Error, invalid parameter, time(";
  return {
      {"Bins1", Set::NumBins(1), 0, L""},
      {"Bins3000", Set::NumBins(3000), 0, L""},
      {"Bins0", Set::NumBins(0), -1, binsText + L"0) was out of range(1..3000)"},
      {"Bins3001", Set::NumBins(3001), -1, binsText + L"3001) was out of range(1..3000)"},
      {"Pre0", Set::PreTriggerTime(0), 0, L""},
      {"Pre60s", Set::PreTriggerTime(60000000), 0, L""},
      {"PreNegative", Set::PreTriggerTime(-1), -1,
       L"SetPreTriggerTime" + timeText + L"-1) was out of range(0..60000000)"},
      {"PreTooLong", Set::PreTriggerTime(60000001), -1,
       L"SetPreTriggerTime" + timeText + L"60000001) was out of range(0..60000000)"},
      {"Post60s", Set::PostTriggerTime(60000000), 0, L""},
      {"PostNegative", Set::PostTriggerTime(-5), -1,
       L"SetPostTriggerTime" + timeText + L"-5) was out of range(0..60000000)"},
      {"PostAndPreZero", Set::PreThenPost(0, 0), -1,
       L"SetPostTriggerTime" + timeText + L"0) was out of range(1..60000000)"},
      {"PreAndPostZero", Set::PostThenPre(0, 0), -1,
       L"SetPreTriggerTime" + timeText + L"0) was out of range(1..60000000)"},
      {"Artifact10s", Set::ArtifactTime(10000000), 0, L""},
      {"ArtifactNegative", Set::ArtifactTime(-1), -1,
       L"SetArtifactTime" + timeText + L"-1) was out of range(0..10000000)"},
      {"ArtifactTooLong", Set::ArtifactTime(10000001), -1,
       L"SetArtifactTime" + timeText + L"10000001) was out of range(0..10000000)"},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, PethSetters,
                         ::testing::Combine(::testing::Values(Peth, PethFile),
                                            ::testing::ValuesIn(SetterCases())),
                         KorTest::KindAndCaseName());

TEST_F(LivePethTest, AnUnchangedValueKeepsTheCountsAndAChangedOneClearsThem) {
  peth.SetTriggerSource(L"SE2");
  auto countOne = [&] {
    Trigger(kT);
    Data(kT);
    Data(kT + 100000);
  };
  countOne();
  ASSERT_FALSE(Counts().empty());
  // Values equal to the current ones leave the counts alone. An artifact time of 0 is the default,
  // so it is unchanged too.
  EXPECT_EQ(peth.SetPreTriggerTime(20000), 0);
  EXPECT_EQ(peth.SetPostTriggerTime(50000), 0);
  EXPECT_EQ(peth.SetNumBins(50), 0);
  EXPECT_EQ(peth.SetArtifactTime(0), 0);
  EXPECT_FALSE(Counts().empty());
  // Any real change clears the counts and updates the property and the display together.
  EXPECT_EQ(peth.SetArtifactTime(5), 0);
  EXPECT_TRUE(Counts().empty());
  EXPECT_EQ(peth.GetPropertyValue(kArtifactTimeProperty), L"5");
  EXPECT_EQ(peth.Display().GetArtifactTime(), 5);

  countOne();
  EXPECT_EQ(peth.SetPreTriggerTime(30000), 0);
  EXPECT_TRUE(Counts().empty());
  // (30000 + 50000) / 50 = 1600 us a bin.
  EXPECT_EQ(peth.Hist().GetBinWidth(), 1600.0);
  EXPECT_EQ(peth.Display().GetTimeStart(), -30000);
  EXPECT_EQ(peth.GetPropertyValue(kPreTriggerTimeProperty), L"30000");
  EXPECT_EQ(peth.SetNumBins(80), 0);
  EXPECT_EQ(peth.Hist().GetNumBins(), 80);
  EXPECT_EQ(peth.Display().GetNumBins(), 80);
  EXPECT_EQ(peth.GetPropertyValue(kBinCountProperty), L"80");
  int64_t time = 0;
  EXPECT_EQ(peth.GetPreTriggerTime(time), 0);
  EXPECT_EQ(time, 30000);
  // A refused value changes nothing.
  EXPECT_EQ(peth.SetPostTriggerTime(-1), -1);
  EXPECT_EQ(peth.GetPostTriggerTime(time), 0);
  EXPECT_EQ(time, 50000);
}

// ---- Setup lines -----------------------------------------------------------------------------

TEST(PethSetupLines, LivePlotWithCellsAndEventFilters) {
  PlotTestWorld world;
  world.serverObjects.Replace({L"SE1", L"Events"}, {L"SEScAcqEnt", L"EventAcqEnt"});
  DisplayPlotPeth peth(world.Services());
  peth.SetPlotName(L"Peth1");
  peth.SetGridPosition(2, 3);
  peth.SetDataSource1(L"SE1");
  peth.SetDataSource1CellNumbers({1, 4});
  peth.SetTriggerSource(L"Events");
  peth.SetTriggerCellNumber(32);
  peth.SetTriggerUseEventString(true);
  peth.SetTriggerEventString(L"Go on");
  peth.SetTriggerTTLValue(255);
  peth.SetClearPlotBeforeTrigger(true);
  peth.SetNumBins(70);
  peth.SetArtifactTime(500);
  // Lines come in a fixed order, each ending in \r\n, with a blank line closing the block. Number
  // lists end with a space. Defaults such as pre and post are written too, and the TTL flag is
  // written False although a value was set.
  EXPECT_EQ(peth.GetSetupCommands(),
            L"-AddPlot \"Peth1\" Peth 2 3\r\n"
            L"-SetDataSource1 \"Peth1\" \"SE1\"\r\n"
            L"-SetDataSource1CellNumbers \"Peth1\" 1 4 \r\n"
            L"-SetTriggerSource \"Peth1\" \"Events\"\r\n"
            L"-SetTriggerCellNumber \"Peth1\" 32 \r\n"
            L"-SetTriggerUseEventString \"Peth1\" True\r\n"
            L"-SetTriggerEventString \"Peth1\" \"Go on\"\r\n"
            L"-SetTriggerUseTTLValue \"Peth1\" False\r\n"
            L"-SetTriggerTTLValue \"Peth1\" 255 \r\n"
            L"-SetClearPlotBeforeTrigger \"Peth1\" True\r\n"
            L"-SetNumBins \"Peth1\" 70 \r\n"
            L"-SetPreTriggerTime \"Peth1\" 20000 \r\n"
            L"-SetPostTriggerTime \"Peth1\" 50000 \r\n"
            L"-SetArtifactTime \"Peth1\" 500 \r\n"
            L"\r\n");
}

TEST(PethSetupLines, FilePlotOfAFreshPlot) {
  PlotTestWorld world;
  DisplayPlotPethFile peth(world.Services());
  peth.SetPlotName(L"PethFile1");
  peth.SetGridPosition(1, 1);
  // Unlike the live plot, the File plot writes no cell list for an empty one and ends with
  // -CalculatePlotData.
  EXPECT_EQ(peth.GetSetupCommands(),
            L"-AddPlot \"PethFile1\" PethFile 1 1\r\n"
            L"-SetDataSource1 \"PethFile1\" \"No Selection\"\r\n"
            L"-SetTriggerSource \"PethFile1\" \"No Selection\"\r\n"
            L"-SetTriggerCellNumber \"PethFile1\" 0 \r\n"
            L"-SetTriggerUseEventString \"PethFile1\" False\r\n"
            L"-SetTriggerEventString \"PethFile1\" \"\"\r\n"
            L"-SetTriggerUseTTLValue \"PethFile1\" False\r\n"
            L"-SetTriggerTTLValue \"PethFile1\" 0 \r\n"
            L"-SetNumBins \"PethFile1\" 50 \r\n"
            L"-SetPreTriggerTime \"PethFile1\" 20000 \r\n"
            L"-SetPostTriggerTime \"PethFile1\" 50000 \r\n"
            L"-SetArtifactTime \"PethFile1\" 0 \r\n"
            L"-CalculatePlotData \"PethFile1\"\r\n"
            L"\r\n");
}

// ---- File calculation ------------------------------------------------------------------------

class FilePethTest : public ::testing::Test {
 protected:
  PlotTestWorld world;
  Probe<DisplayPlotPethFile> peth{world.Services()};

  // Each call writes the same data.qse in the test's directory, so a second call replaces the
  // first file.
  std::wstring WriteSpikes(const std::vector<std::pair<uint64_t, uint32_t>>& spikes) {
    KorTest::RecordFileBuilder file;
    for (const auto& [ts, cell] : spikes) file.Add(KorTest::SERecord(ts, cell));
    return file.Write(world.dir.file("data.qse")).wstring();
  }
  std::wstring WriteEvents(const std::vector<uint64_t>& times) {
    KorTest::RecordFileBuilder file;
    for (uint64_t ts : times) file.Add(KorTest::EventRecord(ts));
    return file.Write(world.dir.file("events.qev")).wstring();
  }
};

// Cell 2 is listed twice: its spike at d = 1400 gives 21400 / 1400 = 15.3, bin 15, counted twice.
// Cell 3 at d = 2800 lands in bin 16, and cell 1 is not listed.
TEST_F(FilePethTest, ACellListedTwiceCountsTwice) {
  ASSERT_EQ(peth.SetDataSource1(WriteSpikes({{kT, 1}, {kT + 1400, 2}, {kT + 2800, 3}})), 0);
  ASSERT_EQ(peth.SetTriggerSource(WriteEvents({kT})), 0);
  peth.SetDataSource1CellNumbers({2, 3, 2});
  EXPECT_EQ(peth.CalculateFileData(), 0);
  EXPECT_EQ(KorTest::NonZeroBins(peth.CopyCounts()), (Bins{{15, 2}, {16, 1}}));
}

TEST_F(FilePethTest, ManyTriggersOverManySectorsMatchADirectCount) {
  // 5000 spikes every 1000 us (several cache sectors), triggers every 37 ms.
  std::vector<std::pair<uint64_t, uint32_t>> spikes;
  for (uint64_t i = 0; i < 5000; ++i) spikes.emplace_back(500 + i * 1000, 0);
  std::vector<uint64_t> triggers;
  // Triggers 0, 37000, ..., 5180000: 141 of them. The first reaches back before time 0, and the
  // last lies after the final spike at 4999500.
  for (uint64_t t = 0; t < 5200000; t += 37000) triggers.push_back(t);
  ASSERT_EQ(peth.SetDataSource1(WriteSpikes(spikes)), 0);
  ASSERT_EQ(peth.SetTriggerSource(WriteEvents(triggers)), 0);
  EXPECT_EQ(peth.CalculateFileData(), 0);
  std::vector<int> expected(50, 0);
  for (uint64_t t : triggers) {
    for (const auto& [ts, cell] : spikes) {
      const int64_t d = static_cast<int64_t>(ts) - static_cast<int64_t>(t);
      // The reference keeps d from -20000 up to 49999, matching the File window edges, with no
      // artifact time.
      if (ts + 20000 < t || d >= 50000) continue;
      ++expected[static_cast<std::size_t>((d + 20000) / 1400)];
    }
  }
  EXPECT_EQ(peth.CopyCounts(), expected);
}

TEST_F(FilePethTest, WithoutADataFileTheWalkReportsOnce) {
  ASSERT_EQ(peth.SetTriggerSource(WriteEvents({kT, kT + 1, kT + 2})), 0);
  // Three triggers but one error message: the missing data file is reported once, not once per
  // trigger.
  EXPECT_EQ(peth.CalculateFileData(), -1);
  EXPECT_EQ(world.ErrorMessages().size(), 1u);
}

TEST_F(FilePethTest, TriggersAfterTheDataEndGiveEmptyWindows) {
  ASSERT_EQ(peth.SetDataSource1(WriteSpikes({{kT, 0}})), 0);
  // Triggers at 5kT and 6kT lie past the only spike. Their windows are empty and raise no error;
  // only d = 0 of the first counts, in bin 14.
  ASSERT_EQ(peth.SetTriggerSource(WriteEvents({kT, kT * 5, kT * 6})), 0);
  EXPECT_EQ(peth.CalculateFileData(), 0);
  EXPECT_EQ(KorTest::NonZeroBins(peth.CopyCounts()), (Bins{{14, 1}}));
  EXPECT_TRUE(world.ErrorMessages().empty());
}

}  // namespace
