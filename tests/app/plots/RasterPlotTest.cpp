// The rasters, live and File: the window edges and the two artifact rules on a spike file
// with a lead and a trail, the release rule, the kept rows and their maximum, the export in
// both orientations, the setters with their texts, drawing, and the setup lines.

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "plots/DisplayPlotRaster.h"
#include "plots/DisplayPlotRasterFile.h"
#include "support/RecordFixtures.h"
#include "support/plots/PlotTestWorld.h"

namespace {

using KorTest::PlotTestWorld;
using KorTest::Set;
using KorTest::SetterCase;
using Row = std::vector<int64_t>;
using Rows = std::vector<Row>;

// Far enough after 0 that a 20000 us pre-trigger window never reaches time 0.
constexpr uint64_t kT = 1000000;  // a trigger time well after 0

// Other record fields are zeroed. The cell defaults to 0.
KorDataTypes::SERec Spike(uint64_t timestamp, uint32_t cell = 0) {
  KorDataTypes::SERec spike{};
  spike.TimeStamp = timestamp;
  spike.CellNumber = cell;
  return spike;
}

KorDataTypes::EventRec Event(uint64_t timestamp) {
  KorDataTypes::EventRec event{};
  event.TimeStamp = timestamp;
  return event;
}

// Applies a signed offset to an unsigned time through int64_t, so At(1000000, -300) gives 999700.
uint64_t At(uint64_t trigger, int64_t offset) {
  return static_cast<uint64_t>(static_cast<int64_t>(trigger) + offset);
}

class LiveRasterTest : public ::testing::Test {
 public:
  // StartLiveStream opens SE1 after both sources are set. Its first spike is stamped 0, as the
  // edge cases below rely on.
  LiveRasterTest() {
    world.serverObjects.Replace({L"SE1", L"SE2", L"Events"},
                                {L"SEScAcqEnt", L"SEScAcqEnt", L"EventAcqEnt"});
    raster.SetDataSource1(L"SE1");
    raster.SetTriggerSource(L"Events");
    KorTest::StartLiveStream(raster, L"SE1");
  }
  void Data(uint64_t ts, uint32_t cell = 0) {
    const auto spike = Spike(ts, cell);
    raster.AddSERecord(&spike, L"SE1");
  }
  void Trigger(uint64_t ts) {
    const auto event = Event(ts);
    raster.AddEventRecord(&event);
  }
  /// One trigger at `trigger` with one spike `offset` after it, then a spike that releases it.
  void OneRow(uint64_t trigger, int64_t offset = 100) {
    Trigger(trigger);
    Data(At(trigger, offset));
    // The release spike at trigger + 60000 lies past the default post time of 50000.
    Data(trigger + 60000);
  }
  std::vector<std::wstring> Labels() const { return raster.CopyTrialLabels(); }

  PlotTestWorld world;
  DisplayPlotRaster raster{world.Services()};
};

// ---- The window edges and the artifact rules, live against File -----------------------------

struct EdgeCase {
  std::string name;
  uint64_t trigger;
  int64_t artifact;
  std::vector<uint64_t> spikes;  // absolute, in time order
  // Offsets from the trigger that the live row must hold.
  Row live;
  // Offsets that the File row must hold.
  Row file;
  std::vector<uint32_t> cells = {};  // of each spike; empty: cell 1 each
  int events = 1;                    // the trigger's event, this many times: a row each
  bool liveDropped = false;          // the live plot drops the trigger(s): no row
};
// Names each instance after its case.
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class RasterWindowEdges : public ::testing::TestWithParam<EdgeCase> {};

// Both plots get the same trigger and spikes. For EveryEdgeWithAnArtifact, live keeps (T - 20000,
// T + 50000] minus offsets 0 to 999, giving -19999, 1000, 1001, 50000. File keeps [T - 20000, T +
// 50000] minus offsets 1 to 1000, giving -20000, -19999, 0, 1001, 50000.
TEST_P(RasterWindowEdges, LiveAndFileRowsHoldTheirWindows) {
  const EdgeCase& c = GetParam();
  PlotTestWorld world;
  world.serverObjects.Replace({L"SE1", L"Events"}, {L"SEScAcqEnt", L"EventAcqEnt"});

  DisplayPlotRaster live(world.Services());
  live.SetDataSource1(L"SE1");
  live.SetTriggerSource(L"Events");
  live.SetArtifactTime(c.artifact);
  KorTest::StartLiveStream(live, L"SE1");
  const auto event = Event(c.trigger);
  for (int e = 0; e < c.events; ++e) live.AddEventRecord(&event);
  // Without listed cells every spike is cell 1. The release spike below keeps Spike's default cell
  // 0.
  auto cellOf = [&c](std::size_t i) { return c.cells.empty() ? 1u : c.cells[i]; };
  for (std::size_t i = 0; i < c.spikes.size(); ++i) {
    const auto spike = Spike(c.spikes[i], cellOf(i));
    live.AddSERecord(&spike, L"SE1");
  }
  // One second after the trigger is past any post time a case uses, so this spike releases every
  // queued trigger.
  const auto release = Spike(c.trigger + 1000000);
  live.AddSERecord(&release, L"SE1");
  const auto events = static_cast<std::size_t>(c.events);
  const std::size_t liveRows = c.liveDropped ? 0 : events;
  // One identical row per event, or none when the live plot drops the trigger.
  EXPECT_EQ(live.CopyTrials(), Rows(liveRows, c.live)) << "live";

  // Lead 218 us and trail 718 us around each stored time: the File window must not shrink.
  KorTest::RecordFileBuilder spikes(
      KorTest::HeaderBuilder().Key("-AlignmentPt", "8").Key("-SamplingFrequency", "32000"));
  for (std::size_t i = 0; i < c.spikes.size(); ++i) {
    spikes.Add(KorTest::SERecord(c.spikes[i], cellOf(i)));
  }
  const auto dataPath = spikes.Write(world.dir.file("data.qse"));
  KorTest::RecordFileBuilder triggers;
  for (int e = 0; e < c.events; ++e) triggers.Add(KorTest::EventRecord(c.trigger));
  const auto triggerPath = triggers.Write(world.dir.file("triggers.qev"));
  DisplayPlotRasterFile file(world.Services());
  ASSERT_EQ(file.SetDataSource1(dataPath.wstring()), 0);
  ASSERT_EQ(file.SetTriggerSource(triggerPath.wstring()), 0);
  file.SetArtifactTime(c.artifact);
  EXPECT_EQ(file.CalculateFileData(), 0);
  EXPECT_EQ(file.CopyTrials(), Rows(events, c.file)) << "File";
  // Labels are the trigger time in decimal.
  EXPECT_EQ(file.CopyTrialLabels(), std::vector<std::wstring>(events, std::to_wstring(c.trigger)));
  EXPECT_EQ(live.CopyTrialLabels(),
            std::vector<std::wstring>(liveRows, std::to_wstring(c.trigger)));
  EXPECT_TRUE(world.ErrorMessages().empty());
}

// Pre 20000, post 50000. Live: (T - pre, T + post], drops 0 <= d < artifact; File:
// [T - pre, T + post], drops 0 < d <= artifact.
INSTANTIATE_TEST_SUITE_P(
    Cases, RasterWindowEdges,
    ::testing::Values(EdgeCase{"EveryEdgeWithAnArtifact",
                               kT,
                               1000,
                               {kT - 20001, kT - 20000, kT - 19999, kT, kT + 1, kT + 999, kT + 1000,
                                kT + 1001, kT + 50000, kT + 50001},
                               {-19999, 1000, 1001, 50000},
                               {-20000, -19999, 0, 1001, 50000}},
                      EdgeCase{"WithoutAnArtifactTheTriggerTimeCounts",
                               kT,
                               0,
                               {kT - 5, kT, kT + 1},
                               {-5, 0, 1},
                               {-5, 0, 1}},
                      EdgeCase{"SpikesCloserThanTheLeadAtBothEnds",
                               kT,
                               0,
                               {kT - 20000, kT - 19900, kT + 49800, kT + 49999, kT + 50000},
                               {-19900, 49800, 49999, 50000},
                               {-20000, -19900, 49800, 49999, 50000}},
                      // Spikes stamped alike are a dot each, in the order they came.
                      EdgeCase{"TwoSpikesOfOneCellAtOneTime",
                               kT,
                               0,
                               {kT - 19999, kT - 19999, kT + 10, kT + 10, kT + 50000, kT + 50000},
                               {-19999, -19999, 10, 10, 50000, 50000},
                               {-19999, -19999, 10, 10, 50000, 50000}},
                      EdgeCase{"TwoSpikesOfTwoCellsAtOneTime",
                               kT,
                               0,
                               {kT, kT, kT + 10, kT + 10},
                               {0, 0, 10, 10},
                               {0, 0, 10, 10},
                               {2, 1, 1, 2}},
                      EdgeCase{"TwoEventsAtOneTime",
                               kT,
                               0,
                               {kT - 5, kT + 10, kT + 10},
                               {-5, 10, 10},
                               {-5, 10, 10},
                               {},
                               2},
                      // Live, the stream's first spike (StartLiveStream) is stamped 0 too: a
                      // window from time 0 takes its time, which spikes stamped alike may have
                      // come before, and is dropped.
                      EdgeCase{"ATriggerEarlierThanPreStartsAtTimeZero",
                               5000,
                               0,
                               {0, 1, 4999, 5000, 55000, 55001},
                               {},
                               {-5000, -4999, -1, 0, 50000},
                               {},
                               1,
                               true},
                      EdgeCase{
                          "AnEmptyWindowIsAnEmptyRow", kT, 0, {kT - 30000, kT + 60000}, {}, {}}),
    KorTest::CaseName());

// ---- The release rule and the rows kept -------------------------------------------------------

TEST_F(LiveRasterTest, ASpikeAtTheWindowEndDoesNotReleaseOneLaterDoes) {
  // The live window's end is inclusive, so the spike at T + 50000 joins the row but does not
  // release it. Only a spike after T + 50000 does.
  Trigger(kT);
  Data(kT + 10);
  Data(kT + 50000);
  EXPECT_TRUE(raster.CopyTrials().empty());
  EXPECT_EQ(raster.GetQueuedTriggerCount(), 1u);
  Data(kT + 50001);
  EXPECT_EQ(raster.CopyTrials(), (Rows{{10, 50000}}));
  EXPECT_EQ(Labels(), std::vector<std::wstring>{L"1000000"});
  EXPECT_EQ(raster.GetQueuedTriggerCount(), 0u);
  // The widget's range follows the newest row's trigger time.
  EXPECT_EQ(raster.Display().GetYMin(), 1000000);
  EXPECT_EQ(raster.Display().GetYMax(), 1000000);
}

// Only cell 2 is selected, so the cell-1 spike at +5 is left out. Cell 2's spike at +6 gives two
// dots because 2 is listed twice.
TEST_F(LiveRasterTest, SelectedCellsAndTheTriggerObject) {
  raster.SetTriggerSource(L"SE2");
  raster.SetTriggerCellNumber(32);
  raster.SetDataSource1CellNumbers({2, 2});
  KorTest::StartLiveStream(raster, L"SE1");
  const auto trigger = Spike(kT, 7);
  raster.AddSERecord(&trigger, L"SE2");
  Data(kT + 5, 1);
  Data(kT + 6, 2);  // listed twice: two dots, as a cell listed twice doubles its dots
  Data(kT + 60000, 2);
  EXPECT_EQ(raster.CopyTrials(), (Rows{{6, 6}}));
  // Each listed number is followed by a blank.
  EXPECT_EQ(raster.GetPropertyValue(kCellNumbers1Property), L"2 2 ");
}

struct MaxTrialsCase {
  std::string name;
  int maxTrials;
  int triggers;
  int firstKept;  ///< index of the oldest kept trigger
  int rows;
};
void PrintTo(const MaxTrialsCase& c, std::ostream* os) { *os << c.name; }

class RasterMaxTrials : public LiveRasterTest,
                        public ::testing::WithParamInterface<MaxTrialsCase> {};

// Trigger i lies 100000 us after trigger i - 1 and gets one spike at offset i, so row i is {i}.
// Its release spike at +60000 comes before the next trigger. For "Three", five triggers with a
// maximum of 3 leave rows 2, 3 and 4.
TEST_P(RasterMaxTrials, TheNewestRowsAreKept) {
  const MaxTrialsCase& c = GetParam();
  // The default needs no call.
  if (c.maxTrials != DisplayPlotRaster::kDefaultMaxTrials) {
    ASSERT_EQ(raster.SetMaxTrials(c.maxTrials), 0);
  }
  for (int i = 0; i < c.triggers; ++i) OneRow(kT + 100000u * static_cast<uint64_t>(i), i);
  const Rows rows = raster.CopyTrials();
  const auto labels = Labels();
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.rows));
  ASSERT_EQ(labels.size(), rows.size());
  for (int k = 0; k < c.rows; ++k) {
    const int i = c.firstKept + k;
    EXPECT_EQ(rows[k], Row{i}) << "row " << k;
    EXPECT_EQ(labels[k], std::to_wstring(kT + 100000u * static_cast<uint64_t>(i)));
  }
  EXPECT_EQ(raster.GetQueuedTriggerCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RasterMaxTrials,
                         ::testing::Values(MaxTrialsCase{"TwentyOfTwenty", 20, 20, 0, 20},
                                           MaxTrialsCase{"TheTwentyFirstDropsTheOldest", 20, 21, 1,
                                                         20},
                                           MaxTrialsCase{"Three", 3, 5, 2, 3},
                                           MaxTrialsCase{"OneThousand", 1000, 3, 0, 3},
                                           MaxTrialsCase{"ZeroKeepsNone", 0, 2, 0, 0}),
                         KorTest::CaseName());

// OneRow(kT) makes one row. The spike at kT + 200010 is stored before its trigger arrives, and
// ClearData then discards both the row and that queued trigger.
TEST_F(LiveRasterTest, ClearDataDropsRowsAndQueueButKeepsTheRing) {
  OneRow(kT);
  Data(kT + 200000 + 10);
  Trigger(kT + 200000);
  raster.ClearData();
  EXPECT_TRUE(raster.CopyTrials().empty());
  EXPECT_EQ(raster.GetQueuedTriggerCount(), 0u);
  // With no rows, the widget's maximum falls back to 1.
  EXPECT_EQ(raster.Display().GetYMax(), 1);
  // A trigger after the clear still finds the spike stored before it.
  Trigger(kT + 200000);
  Data(kT + 300000);
  EXPECT_EQ(raster.CopyTrials(), (Rows{{10}}));
}

// ---- Export ----------------------------------------------------------------------------------

struct ExportCase {
  std::string name;
  bool horizontal;
  bool withRows;
  std::wstring text;
};
void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.name; }

class RasterExport : public LiveRasterTest, public ::testing::WithParamInterface<ExportCase> {};

// The first row is {-300, 42}. The second trigger's window (T + 180000, T + 250000] holds no
// spike, so it is an empty row, released by the spike at T + 300000.
TEST_P(RasterExport, RowsInTheChosenOrientation) {
  const ExportCase& c = GetParam();
  if (c.withRows) {
    Trigger(kT);
    Data(kT - 300);
    Data(kT + 42);
    Data(kT + 60000);  // releases the first trigger and lies in no window
    Trigger(kT + 200000);
    Data(kT + 300000);
  }
  world.ui.QueueYesNoAnswer(c.horizontal);
  // The export appends to the text it is given, so each expected text begins with this CR LF.
  std::wstring text = L"\r\n";
  EXPECT_EQ(raster.GetDataAsText(text), 0);
  EXPECT_EQ(text, c.text);
  // The orientation question is asked once, even when there are no rows.
  EXPECT_EQ(world.ui.Questions(),
            std::vector<std::wstring>{L"Would you like to Write data out horizontally?  Answering "
                                      L"NO will result in data written out vertically to file"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RasterExport,
    ::testing::Values(ExportCase{"Horizontal", true, true, L"\r\n-300 42 \r\n\r\n"},
                      ExportCase{"Vertical", false, true, L"\r\n-300\r\n42\r\n\r\n\r\n\r\n\r\n"},
                      ExportCase{"NoRows", true, false, L"\r\n"}),
    KorTest::CaseName());

// ---- Setters ---------------------------------------------------------------------------------

TEST(RasterFreshPlot, DefaultsOfBothKinds) {
  // Both kinds are checked through their RasterPlot base. The widget's -20 and 50 are the pre and
  // post times of 20000 and 50000 us in milliseconds.
  PlotTestWorld world;
  DisplayPlotRaster live(world.Services());
  DisplayPlotRasterFile file(world.Services());
  for (const RasterPlot* plot :
       {static_cast<const RasterPlot*>(&live), static_cast<const RasterPlot*>(&file)}) {
    EXPECT_EQ(plot->GetPropertyValue(kCellNumbers1Property), L"All Cells");
    EXPECT_EQ(plot->GetPropertyValue(kPreTriggerTimeProperty), L"20000");
    EXPECT_EQ(plot->GetPropertyValue(kPostTriggerTimeProperty), L"50000");
    EXPECT_EQ(plot->GetPropertyValue(kArtifactTimeProperty), L"N/A");
    EXPECT_EQ(plot->GetPropertyValue(kXAxisUnitsProperty), L"Milliseconds");
    EXPECT_EQ(plot->GetPropertyValue(kYAxisUnitsProperty), L"Microseconds");
    EXPECT_EQ(plot->Display().GetTimeStart(), -20);
    EXPECT_EQ(plot->Display().GetTimeEnd(), 50);
    EXPECT_EQ(plot->Display().GetForegroundColor(), 0xFF00FFu);
    EXPECT_EQ(plot->GetDisplayProperties().mForegroundColor, 0xFF00FFu);
    EXPECT_FALSE(plot->GetDisplayProperties().mZoomEnabled);
    EXPECT_EQ(plot->Display().GetMarkers(), std::vector<int>{0});
    EXPECT_EQ(plot->Display().GetTitle(), plot->GetDisplayTitle());
  }
  EXPECT_EQ(live.GetDisplayTitle(), L"Raster Display - Real Time");
  EXPECT_EQ(file.GetDisplayTitle(), L"Raster Display - File");
  EXPECT_EQ(live.GetPropertyValue(kMaxTrialsProperty), L"20");
  EXPECT_EQ(file.GetPropertyValue(kMaxTrialsProperty), L"N/A");
  int maxTrials = 0;
  EXPECT_EQ(live.GetMaxTrials(maxTrials), 0);
  EXPECT_EQ(maxTrials, 20);
  EXPECT_EQ(file.GetMaxTrials(maxTrials), -1);  // the File raster keeps every row
  // A raster has no bins.
  EXPECT_EQ(file.SetNumBins(10), -1);
}

// Each instance pairs a plot kind with one setter case.
class RasterSetters : public KorTest::KindSetterTest<DisplayPlotRaster, DisplayPlotRasterFile> {};

TEST_P(RasterSetters, BoundariesAndTexts) { RunRow(); }

// The pre and post times accept 0 to 60000000 us and the artifact time 0 to 10000000 us. Each
// rejected value returns -1 with a message naming the setter, the value and the range.
std::vector<SetterCase> WindowCases() {
  const std::wstring timeText = L"() - Error, invalid parameter, time(";
  return {
      {"Pre60s", Set::PreTriggerTime(60000000), 0, L""},
      {"PreTooLong", Set::PreTriggerTime(60000001), -1,
       L"SetPreTriggerTime" + timeText + L"60000001) was out of range(0..60000000)"},
      {"PreNegative", Set::PreTriggerTime(-1), -1,
       L"SetPreTriggerTime" + timeText + L"-1) was out of range(0..60000000)"},
      {"PostNegative", Set::PostTriggerTime(-5), -1,
       L"SetPostTriggerTime" + timeText + L"-5) was out of range(0..60000000)"},
      // A window of the trigger time alone: a raster divides nothing by its length.
      {"PreAndPostZero", Set::PreThenPost(0, 0), 0, L""},
      {"Artifact10s", Set::ArtifactTime(10000000), 0, L""},
      {"ArtifactTooLong", Set::ArtifactTime(10000001), -1,
       L"SetArtifactTime" + timeText + L"10000001) was out of range(0..10000000)"},
  };
}

INSTANTIATE_TEST_SUITE_P(Window, RasterSetters,
                         ::testing::Combine(::testing::Values(Raster, RasterFile),
                                            ::testing::ValuesIn(WindowCases())),
                         KorTest::KindAndCaseName());
// The maximum is checked on the live kind only, since the File raster returns -1 from
// GetMaxTrials.
INSTANTIATE_TEST_SUITE_P(MaxTrials, RasterSetters,
                         ::testing::Combine(::testing::Values(Raster),
                                            ::testing::ValuesIn(KorTest::MaxTrialsCases())),
                         KorTest::KindAndCaseName());

// Setting the values a fresh plot already holds (20000, 50000, 0, 20) leaves the row, while each
// real change clears the rows.
TEST_F(LiveRasterTest, AnUnchangedValueKeepsTheRowsAndAChangedOneClearsThem) {
  OneRow(kT);
  ASSERT_EQ(raster.CopyTrials().size(), 1u);
  EXPECT_EQ(raster.SetPreTriggerTime(20000), 0);
  EXPECT_EQ(raster.SetPostTriggerTime(50000), 0);
  EXPECT_EQ(raster.SetArtifactTime(0), 0);
  EXPECT_EQ(raster.SetMaxTrials(20), 0);
  EXPECT_EQ(raster.CopyTrials().size(), 1u);

  EXPECT_EQ(raster.SetArtifactTime(2500), 0);
  EXPECT_TRUE(raster.CopyTrials().empty());
  EXPECT_EQ(raster.Display().GetArtifactTime(), 2);  // milliseconds, truncated
  EXPECT_EQ(raster.GetPropertyValue(kArtifactTimeProperty), L"2500");

  OneRow(kT + 1000000, 3000);
  // 1999 us truncates to -1 ms in the widget.
  EXPECT_EQ(raster.SetPreTriggerTime(1999), 0);
  EXPECT_TRUE(raster.CopyTrials().empty());
  EXPECT_EQ(raster.Display().GetTimeStart(), -1);
  EXPECT_EQ(raster.GetPropertyValue(kPreTriggerTimeProperty), L"1999");
  EXPECT_EQ(raster.SetPostTriggerTime(60000000), 0);
  EXPECT_EQ(raster.Display().GetTimeEnd(), 60000);

  OneRow(kT + 70000000);
  EXPECT_EQ(raster.SetMaxTrials(7), 0);
  EXPECT_TRUE(raster.CopyTrials().empty());
  EXPECT_EQ(raster.GetPropertyValue(kMaxTrialsProperty), L"7");
  int maxTrials = 0;
  raster.GetMaxTrials(maxTrials);
  EXPECT_EQ(maxTrials, 7);
  // 1001 is refused and the maximum of 7 stays.
  EXPECT_EQ(raster.SetMaxTrials(1001), -1);
  raster.GetMaxTrials(maxTrials);
  EXPECT_EQ(maxTrials, 7);
}

// ---- Drawing -----------------------------------------------------------------------------------

TEST_F(LiveRasterTest, ReDrawShowsTheLastDataTimeThePanelAndTheRows) {
  // The last data time is the release spike at kT + 60000. The plot's width, its two margins and
  // the statistics width add up to the pane width of 500.
  raster.SetPaneWidth(500);
  raster.SetPaneHeight(300);
  OneRow(kT);
  world.gl.Clear();
  EXPECT_EQ(raster.ReDraw(), 0);
  EXPECT_EQ(raster.GetPropertyValue(kLastTimestamp1Property), L"1060000");
  const AxisFrame& axes = raster.Display().GetAxisFrame();
  EXPECT_EQ(raster.Display().GetPlotWidth() + axes.mLeftMargin + axes.mRightMargin +
                raster.GetStatsWidth(),
            500);
  const auto dots = world.gl.CallsOf(DrawCall::Kind::Points);
  ASSERT_EQ(dots.size(), 1u);
  // The release spike lies outside the window, so only the spike at +100 is drawn.
  EXPECT_EQ(dots[0].xs.size(), 1u);  // the one spike of the one row
  EXPECT_EQ(dots[0].color, 0xFF00FFu);
  const auto texts = world.gl.Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"1000000"), texts.end());  // the row label
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"Data Source 1: "), texts.end());
}

// The chosen colour, title and statistics flags reach the widget. A second call with no queued
// answer changes nothing.
TEST(RasterDisplayProperties, AcceptedPropertiesGoToTheWidgetButNotTheZoom) {
  PlotTestWorld world;
  DisplayPlotRasterFile raster(world.Services());
  DisplayProperties chosen = raster.GetDisplayProperties();
  chosen.mForegroundColor = 0x123456;
  chosen.mShowTitle = 0;
  chosen.mShowStatistics = 0;
  world.ui.QueueDisplayPropertiesAnswer(chosen);
  EXPECT_EQ(raster.ShowDisplayProperties(), 0);
  EXPECT_EQ(raster.Display().GetForegroundColor(), 0x123456u);
  EXPECT_EQ(raster.Display().GetShowTitle(), 0);
  EXPECT_EQ(raster.GetShowStats(), 0);
  EXPECT_EQ(raster.ShowDisplayProperties(), 0);  // Cancel
  EXPECT_EQ(raster.Display().GetForegroundColor(), 0x123456u);
}

// ---- File rows ---------------------------------------------------------------------------------

class FileRasterTest : public ::testing::Test {
 protected:
  // Each helper writes to a fixed name in the test directory, so a second call overwrites the
  // first file.
  PlotTestWorld world;
  DisplayPlotRasterFile raster{world.Services()};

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

// Spikes at kT + 1, + 2 and + 3 are cells 1, 2 and 3. Cells {2, 3, 2} drop cell 1 and draw cell 2
// twice. Row 0 (trigger kT) is {2, 2, 3}, and row 29 (trigger kT + 29) is {-27, -27, -26}.
TEST_F(FileRasterTest, EveryTriggerIsARowAndACellListedTwiceGivesTwoDots) {
  ASSERT_EQ(raster.SetDataSource1(WriteSpikes({{kT + 1, 1}, {kT + 2, 2}, {kT + 3, 3}})), 0);
  std::vector<uint64_t> triggers;
  for (int i = 0; i < 30; ++i) triggers.push_back(kT + static_cast<uint64_t>(i));
  ASSERT_EQ(raster.SetTriggerSource(WriteEvents(triggers)), 0);
  raster.SetDataSource1CellNumbers({2, 3, 2});
  EXPECT_EQ(raster.CalculateFileData(), 0);
  const Rows rows = raster.CopyTrials();
  ASSERT_EQ(rows.size(), 30u);  // no maximum
  EXPECT_EQ(rows[0], (Row{2, 2, 3}));
  EXPECT_EQ(rows[29], (Row{-27, -27, -26}));
  EXPECT_EQ(raster.CopyTrialLabels().back(), L"1000029");
  // Calculating again starts from no rows.
  EXPECT_EQ(raster.CalculateFileData(), 0);
  EXPECT_EQ(raster.CopyTrials().size(), 30u);
}

// A rejected file leaves the source at kNoSelection and reports exactly one error.
TEST_F(FileRasterTest, TheDataFileMustBeASpikeFile) {
  const auto csc =
      KorTest::RecordFileBuilder().Add(KorTest::CRRecord(kT)).Write(world.dir.file("data.qcs"));
  EXPECT_EQ(raster.SetDataSource1(csc.wstring()), -1);
  EXPECT_EQ(raster.GetDataSource1(), kNoSelection);
  ASSERT_EQ(world.ErrorMessages().size(), 1u);
  EXPECT_EQ(world.ErrorMessages()[0],
            L"DisplayPlot::SetFileDataSource1() - Error, invalid filetype(5), file must be a "
            L"spike data file.");
}

// ---- Setup lines -----------------------------------------------------------------------------

TEST(RasterSetupLines, LivePlotWithCellsFiltersAndMaximum) {
  PlotTestWorld world;
  world.serverObjects.Replace({L"SE1", L"Events"}, {L"SEScAcqEnt", L"EventAcqEnt"});
  DisplayPlotRaster raster(world.Services());
  raster.SetPlotName(L"Raster1");
  raster.SetGridPosition(2, 1);
  raster.SetDataSource1(L"SE1");
  raster.SetDataSource1CellNumbers({3});
  raster.SetTriggerSource(L"Events");
  raster.SetTriggerUseTTLValue(true);
  raster.SetTriggerTTLValue(4);
  raster.SetPreTriggerTime(1000);
  raster.SetArtifactTime(250);
  raster.SetMaxTrials(0);
  // Trigger settings appear even when unset. Numbers are followed by a blank, and a blank line
  // ends the block. A maximum of 0 is still written.
  EXPECT_EQ(raster.GetSetupCommands(),
            L"-AddPlot \"Raster1\" Raster 2 1\r\n"
            L"-SetDataSource1 \"Raster1\" \"SE1\"\r\n"
            L"-SetDataSource1CellNumbers \"Raster1\" 3 \r\n"
            L"-SetTriggerSource \"Raster1\" \"Events\"\r\n"
            L"-SetTriggerCellNumber \"Raster1\" 0 \r\n"
            L"-SetTriggerUseEventString \"Raster1\" False\r\n"
            L"-SetTriggerEventString \"Raster1\" \"\"\r\n"
            L"-SetTriggerUseTTLValue \"Raster1\" True\r\n"
            L"-SetTriggerTTLValue \"Raster1\" 4 \r\n"
            L"-SetPreTriggerTime \"Raster1\" 1000 \r\n"
            L"-SetPostTriggerTime \"Raster1\" 50000 \r\n"
            L"-SetArtifactTime \"Raster1\" 250 \r\n"
            L"-SetMaxTrials \"Raster1\" 0 \r\n"
            L"\r\n");
}

TEST(RasterSetupLines, FilePlotOfAFreshPlot) {
  PlotTestWorld world;
  DisplayPlotRasterFile raster(world.Services());
  raster.SetPlotName(L"RasterFile1");
  raster.SetGridPosition(1, 2);
  // The File plot writes no -SetMaxTrials line but ends with -CalculatePlotData. Unset sources are
  // written as "No Selection".
  EXPECT_EQ(raster.GetSetupCommands(),
            L"-AddPlot \"RasterFile1\" RasterFile 1 2\r\n"
            L"-SetDataSource1 \"RasterFile1\" \"No Selection\"\r\n"
            L"-SetTriggerSource \"RasterFile1\" \"No Selection\"\r\n"
            L"-SetTriggerCellNumber \"RasterFile1\" 0 \r\n"
            L"-SetTriggerUseEventString \"RasterFile1\" False\r\n"
            L"-SetTriggerEventString \"RasterFile1\" \"\"\r\n"
            L"-SetTriggerUseTTLValue \"RasterFile1\" False\r\n"
            L"-SetTriggerTTLValue \"RasterFile1\" 0 \r\n"
            L"-SetPreTriggerTime \"RasterFile1\" 20000 \r\n"
            L"-SetPostTriggerTime \"RasterFile1\" 50000 \r\n"
            L"-SetArtifactTime \"RasterFile1\" 0 \r\n"
            L"-CalculatePlotData \"RasterFile1\"\r\n"
            L"\r\n");
}

}  // namespace
