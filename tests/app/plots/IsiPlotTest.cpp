// The inter-spike-interval histograms, live and File: the bin table in linear and
// logarithmic bins, the any-cell rule on both kinds, the File calculation, the setters with
// their texts, the operations an ISI plot does not support, and the setup lines.

#include <functional>
#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "container/PlotRegistry.h"
#include "plots/DisplayPlotIsi.h"
#include "plots/DisplayPlotIsiFile.h"
#include "support/RecordFixtures.h"
#include "support/plots/PlotTestWorld.h"

namespace {

using KorTest::BinCounts;
using KorTest::NonZeroBins;
using KorTest::PlotTestWorld;
using KorTest::Set;

// Tests the inter-spike-interval histograms in both forms: DisplayPlotIsi, fed spike records one
// by one through AddSERecord from a connected server object, and DisplayPlotIsiFile, which reads a
// written record file when CalculateFileData runs. Each interval is measured from the previous
// spike of the same source, whatever its cell. It is counted only when the new spike's cell is
// selected and the interval falls within the bin table. Parameterised tables cover linear and
// logarithmic bins, spike sequences run through both kinds, and setter limits with their error
// texts. Other tests cover state kept across clearing, cell and source changes and reconnection,
// the defaults, and the setup command lines.
constexpr uint64_t kT = 10000000;  // far beyond any maximum interval: the first one is dropped

template <typename Plot>
using Probe = KorTest::HistogramProbe<Plot>;

// SE1 and SE2 exist on the server as spike objects, and the live plot is connected to SE1 before
// each test.
class LiveIsiTest : public ::testing::Test {
 public:
  LiveIsiTest() {
    world.serverObjects.Replace({L"SE1", L"SE2"}, {L"SEScAcqEnt", L"SEScAcqEnt"});
    isi.SetDataSource1(L"SE1");
  }
  // Delivers one spike record at time ts for cell as if it came from object; cell 0 is counted
  // under the default all-cells selection.
  void Spike(uint64_t ts, uint32_t cell = 0, const wchar_t* object = L"SE1") {
    const auto spike = KorTest::SpikeAt(ts, cell);
    isi.AddSERecord(&spike, object);
  }
  // Lists only the bins that were hit, as (bin, count) pairs.
  BinCounts Counts() const { return NonZeroBins(isi.CopyCounts()); }

  PlotTestWorld world;
  Probe<DisplayPlotIsi> isi{world.Services()};
};

// ---- The bin table -----------------------------------------------------------------------------

struct BinCase {
  std::string name;
  bool logBinning;
  int numBins;
  // Passed to SetPostTriggerTime, which sets the largest interval an ISI plot bins.
  int64_t maxInterval;
  // Gap between the two spikes; the first spike at kT yields no counted interval, so this gap is
  // the only candidate.
  uint64_t interval;
  int bin;  ///< -1: not counted
};
void PrintTo(const BinCase& c, std::ostream* os) { *os << c.name; }

class IsiBins : public LiveIsiTest, public ::testing::WithParamInterface<BinCase> {};

// Linear bins include their lower edge and exclude the upper one, so 999 stays in bin 0, 1000
// starts bin 1, and 50000 is dropped. Log bins give an inner edge to the lower bin and include the
// maximum: with edges 1, 2, 4, ..., 1024, the value 2 is in bin 0, 64 is in bin 5 and 1024 is in
// bin 9, while 0 lies below the first edge. With 50 bins over 50000, the edges run 1, 1.242,
// 1.542, 1.914, 2.376, so 2 falls in bin 3.
TEST_P(IsiBins, AnIntervalLandsInItsBin) {
  const BinCase& c = GetParam();
  ASSERT_EQ(isi.SetNumBins(c.numBins), 0);
  ASSERT_EQ(isi.SetPostTriggerTime(c.maxInterval), 0);
  ASSERT_EQ(isi.SetLogBinning(c.logBinning), 0);
  Spike(kT);
  Spike(kT + c.interval);
  EXPECT_EQ(Counts(), (c.bin < 0 ? BinCounts{} : BinCounts{{c.bin, 1}}));
}

// Linear: 50 bins of 1000 us over 0..50000. Logarithmic over 1..1024 in 10 bins: edges 1, 2,
// 4, ..., 1024, so whole-number intervals fall on the inner edges.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsiBins,
    ::testing::Values(BinCase{"LinearZero", false, 50, 50000, 0, 0},
                      BinCase{"LinearOne", false, 50, 50000, 1, 0},
                      BinCase{"LinearLastOfBin0", false, 50, 50000, 999, 0},
                      BinCase{"LinearFirstOfBin1", false, 50, 50000, 1000, 1},
                      BinCase{"LinearTwoAndAHalfMilliseconds", false, 50, 50000, 2500, 2},
                      BinCase{"LinearLastMicrosecond", false, 50, 50000, 49999, 49},
                      BinCase{"LinearMaximum", false, 50, 50000, 50000, -1},
                      BinCase{"LogZero", true, 10, 1024, 0, -1},
                      BinCase{"LogOne", true, 10, 1024, 1, 0},
                      BinCase{"LogInnerEdgeGoesToTheLowerBin", true, 10, 1024, 2, 0},
                      BinCase{"LogInsideBin1", true, 10, 1024, 3, 1},
                      BinCase{"LogEdgeOfBins5And6", true, 10, 1024, 64, 5},
                      BinCase{"LogMaximumIsTheLastBin", true, 10, 1024, 1024, 9},
                      BinCase{"LogBeyondTheMaximum", true, 10, 1024, 1025, -1},
                      BinCase{"LogDefaultMaximumFirstEdge", true, 50, 50000, 1, 0},
                      BinCase{"LogDefaultMaximum1242", true, 50, 50000, 2, 3}),
    KorTest::CaseName());

// Log edges are max^(k/n) for k = 0..n, so 50 bins over 50000 have 51 edges from 1 to 50000.
// Switching to log bins also relabels the axis as Logarithmic, in Microseconds, and turns on the
// display's log axis.
TEST_F(LiveIsiTest, LogarithmicEdgesStartAtOneAndGrowByMaxToTheOneOverN) {
  ASSERT_EQ(isi.SetLogBinning(true), 0);
  const auto& edges = isi.Hist().GetBinBounds();
  ASSERT_EQ(edges.size(), 51u);
  EXPECT_DOUBLE_EQ(edges[0], 1.0);
  EXPECT_NEAR(edges[1], 1.24159, 1e-5);  // 50000^(1/50)
  EXPECT_NEAR(edges[2], 1.54155, 1e-5);
  EXPECT_DOUBLE_EQ(edges[50], 50000.0);
  EXPECT_EQ(isi.GetPropertyValue(kXAxisTypeProperty), L"Logarithmic");
  EXPECT_EQ(isi.GetPropertyValue(kXAxisUnitsProperty), L"Microseconds");
  EXPECT_EQ(isi.Display().GetLogXAxis(), 1);
  bool logBinning = false;
  EXPECT_EQ(isi.GetLogBinning(logBinning), 0);
  EXPECT_TRUE(logBinning);
}

// SetLogBinning clears the counts even when the value is unchanged, and the linear axis is
// labelled in Milliseconds.
TEST_F(LiveIsiTest, LogBinningClearsTheCountsEvenWhenUnchanged) {
  Spike(kT);
  Spike(kT + 2500);
  ASSERT_FALSE(Counts().empty());
  EXPECT_EQ(isi.SetLogBinning(false), 0);
  EXPECT_TRUE(Counts().empty());
  EXPECT_EQ(isi.GetPropertyValue(kXAxisTypeProperty), L"Linear");
  EXPECT_EQ(isi.GetPropertyValue(kXAxisUnitsProperty), L"Milliseconds");
}

// ---- The any-cell rule, live and File ----------------------------------------------------------

struct SequenceCase {
  std::string name;
  // Selected cells; an empty list counts every cell.
  std::vector<int> cells;
  std::vector<std::pair<uint64_t, uint32_t>> spikes;  // (time, cell) in order
  BinCounts bins;
  /// The live plot's, where they differ from the File plot's `bins`.
  std::optional<BinCounts> liveBins = std::nullopt;
};
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class IsiSequences : public ::testing::TestWithParam<SequenceCase> {};

// The same spikes go to the live plot as records and into a file for the File plot, so both kinds
// face the same selection rules. Calculating twice checks that each calculation starts from an
// empty histogram rather than adding to the previous one.
TEST_P(IsiSequences, LiveAndFileCountTheSameIntervals) {
  const SequenceCase& c = GetParam();
  PlotTestWorld world;
  world.serverObjects.Replace({L"SE1"}, {L"SEScAcqEnt"});
  Probe<DisplayPlotIsi> live(world.Services());
  live.SetDataSource1(L"SE1");
  live.SetDataSource1CellNumbers(c.cells);
  KorTest::RecordFileBuilder file;
  for (const auto& [ts, cell] : c.spikes) {
    const auto spike = KorTest::SpikeAt(ts, cell);
    live.AddSERecord(&spike, L"SE1");
    file.Add(KorTest::SERecord(ts, cell));
  }
  EXPECT_EQ(NonZeroBins(live.CopyCounts()), c.liveBins.value_or(c.bins)) << "live";

  Probe<DisplayPlotIsiFile> filePlot(world.Services());
  ASSERT_EQ(filePlot.SetDataSource1(file.Write(world.dir.file("data.qse")).wstring()), 0);
  filePlot.SetDataSource1CellNumbers(c.cells);
  EXPECT_EQ(filePlot.CalculateFileData(), 0);
  EXPECT_EQ(NonZeroBins(filePlot.CopyCounts()), c.bins) << "File";
  // Calculating again starts from an empty histogram.
  EXPECT_EQ(filePlot.CalculateFileData(), 0);
  EXPECT_EQ(NonZeroBins(filePlot.CopyCounts()), c.bins) << "File, twice";
  EXPECT_TRUE(world.ErrorMessages().empty());
}

// In AllCells the gaps are 500 and 2500, giving bins 0 and 2; selecting only cell 1 skips the 500
// gap, which ends on a cell-2 spike. In the two-cells-at-one-time rows the gaps are 2500, 0 and
// 2500, and selecting cell 2 keeps the 0 and the last 2500. In the first-interval row the File
// plot also bins 30000 from time 0, into bin 30.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsiSequences,
    ::testing::Values(
        // Cell 1 at 1000, cell 2 at 1500, cell 1 at 4000: 2500 since cell 2's spike, not 3000.
        SequenceCase{"IntervalFromThePreviousSpikeOfAnyCell",
                     {1},
                     {{kT + 1000, 1}, {kT + 1500, 2}, {kT + 4000, 1}},
                     {{2, 1}}},
        SequenceCase{
            "AllCells", {}, {{kT + 1000, 1}, {kT + 1500, 2}, {kT + 4000, 1}}, {{0, 1}, {2, 1}}},
        // The File plot takes its file's first interval from time 0; the live plot counts no
        // interval for the first spike it received (the record before it is not known).
        SequenceCase{"TheFirstIntervalIsTheSpikesOwnTime",
                     {},
                     {{30000, 0}, {31000, 0}},
                     {{1, 1}, {30, 1}},
                     BinCounts{{1, 1}}},
        // Spikes stamped alike: an interval of 0 each, whatever their cells.
        SequenceCase{"TwoSpikesOfOneCellAtOneTime", {}, {{kT, 0}, {kT, 0}, {kT + 10, 0}}, {{0, 2}}},
        SequenceCase{"TwoSpikesOfTwoCellsAtOneTime",
                     {},
                     {{kT, 1}, {kT + 2500, 1}, {kT + 2500, 2}, {kT + 5000, 2}},
                     {{0, 1}, {2, 2}}},
        SequenceCase{"TwoSpikesOfTwoCellsAtOneTimeOneSelected",
                     {2},
                     {{kT, 1}, {kT + 2500, 1}, {kT + 2500, 2}, {kT + 5000, 2}},
                     {{0, 1}, {2, 1}}},
        SequenceCase{
            "AnUnlistedCellIsNeverCounted", {3}, {{kT, 1}, {kT + 100, 2}, {kT + 200, 1}}, {}}),
    KorTest::CaseName());

// An SE2 record is neither counted nor taken as the previous spike: the interval of 2500 runs back
// to the SE1 spike at kT.
TEST_F(LiveIsiTest, OtherObjectsAreNotIntervals) {
  Spike(kT);
  Spike(kT + 1000, 0, L"SE2");
  Spike(kT + 2500);
  EXPECT_EQ(Counts(), (BinCounts{{2, 1}}));
}

// ClearData empties the bins but keeps the last spike time, so the next spike still yields a 2500
// interval.
TEST_F(LiveIsiTest, ClearDataKeepsThePreviousTime) {
  Spike(kT);
  isi.ClearData();
  Spike(kT + 2500);
  EXPECT_EQ(Counts(), (BinCounts{{2, 1}}));
}

// A new cell list keeps the last spike time, so the spike after the change measures from the one
// before it.
TEST_F(LiveIsiTest, ACellListChangeKeepsThePreviousTime) {
  Spike(kT, 1);
  Spike(kT + 1500, 2);
  isi.SetDataSource1CellNumbers({2});
  Spike(kT + 4000, 2);
  EXPECT_EQ(Counts(), (BinCounts{{2, 1}}));  // 2500 since the cell-2 spike
}

// After the switch the first SE2 spike counts nothing; measuring from kT would add a second count
// in bin 2 beside the 2000 gap between the SE2 spikes.
TEST_F(LiveIsiTest, ANewSourceDoesNotCountAnIntervalFromTheOldOne) {
  Spike(kT);
  isi.SetDataSource1(L"SE2");
  Spike(kT + 2500, 0, L"SE2");
  Spike(kT + 4500, 0, L"SE2");
  EXPECT_EQ(Counts(), (BinCounts{{2, 1}}));
}

// After a redraw the panel's last-timestamp property shows the raw time.
TEST_F(LiveIsiTest, DrawingShowsTheLastRecordTime) {
  Spike(kT + 7);
  isi.SetPaneWidth(400);
  isi.SetPaneHeight(300);
  EXPECT_EQ(isi.ReDraw(), 0);
  EXPECT_EQ(isi.GetPropertyValue(kLastTimestamp1Property), L"10000007");
}

// DisconnectDataSources releases the stream but keeps the source name, so ConnectDataSources
// reopens it with one user.
TEST_F(LiveIsiTest, DisconnectingClosesTheStreamAndKeepsTheSource) {
  EXPECT_EQ(world.streams.Users(L"SE1"), 1);
  isi.DisconnectDataSources();
  EXPECT_EQ(isi.GetDataSource1(), L"SE1");
  EXPECT_TRUE(world.streams.OpenStreams().empty());
  // No trigger setter is called: an ISI plot has none, and would report it.
  EXPECT_TRUE(world.ErrorMessages().empty());
  isi.ConnectDataSources();
  EXPECT_EQ(world.streams.Users(L"SE1"), 1);
}

// ---- File calculation --------------------------------------------------------------------------

class FileIsiTest : public ::testing::Test {
 protected:
  // Writes the (time, cell) pairs as spike records to data.qse and returns the path for
  // SetDataSource1.
  std::wstring WriteSpikes(const std::vector<std::pair<uint64_t, uint32_t>>& spikes) {
    KorTest::RecordFileBuilder file;
    for (const auto& [ts, cell] : spikes) file.Add(KorTest::SERecord(ts, cell));
    return file.Write(world.dir.file("data.qse")).wstring();
  }

  PlotTestWorld world;
  Probe<DisplayPlotIsiFile> isi{world.Services()};
};

// Each cell-2 interval counts twice: 1500 back to the cell-1 spike (bin 1) and 2000 (bin 2). The
// first interval, kT from time 0, exceeds the maximum.
TEST_F(FileIsiTest, ACellListedTwiceCountsTwice) {
  ASSERT_EQ(isi.SetDataSource1(WriteSpikes({{kT, 1}, {kT + 1500, 2}, {kT + 3500, 2}})), 0);
  isi.SetDataSource1CellNumbers({2, 2});
  EXPECT_EQ(isi.CalculateFileData(), 0);
  EXPECT_EQ(NonZeroBins(isi.CopyCounts()), (BinCounts{{1, 2}, {2, 2}}));
}

// Steps are 17 + (i*7919) mod 60000, between 17 and 60016 us. Those under 50000 are tallied into
// 1000-us bins directly; for example, i = 1 gives 7936, in bin 7. The File plot must match all 50
// counts over the 5000 records.
TEST_F(FileIsiTest, ManySectorsMatchADirectCount) {
  std::vector<std::pair<uint64_t, uint32_t>> spikes;
  uint64_t t = 0;  // the first interval is the first spike's time, from 0
  std::vector<int> expected(50, 0);
  for (int i = 0; i < 5000; ++i) {
    const uint64_t step = 17 + static_cast<uint64_t>(i * 7919) % 60000;
    if (step < 50000) ++expected[step / 1000];
    t += step;
    spikes.emplace_back(t, 0);
  }
  ASSERT_EQ(isi.SetDataSource1(WriteSpikes(spikes)), 0);
  EXPECT_EQ(isi.CalculateFileData(), 0);
  EXPECT_EQ(isi.CopyCounts(), expected);
}

// Calculating with no file selected returns -1 and reports exactly one error; the name in it is
// empty because none was set.
TEST_F(FileIsiTest, WithoutADataFileOneReport) {
  EXPECT_EQ(isi.CalculateFileData(), -1);
  const auto errors = world.ErrorMessages();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0],
            L"DisplayPlotIsiFile::CalculateFileData() - Error, data source 1 has no data file "
            L"open.  mPlotName: ");
}

// ---- Defaults and setters ----------------------------------------------------------------------

TEST(IsiFreshPlot, RangeBinsPanelAndColourAreTheDefaults) {
  // Both kinds start with all cells, a 50000 maximum over 50 bins of 1000 on a linear millisecond
  // axis, N/A for the trigger properties, and the same foreground colour in the properties and on
  // the display.
  PlotTestWorld world;
  Probe<DisplayPlotIsi> live(world.Services());
  Probe<DisplayPlotIsiFile> file(world.Services());
  for (const auto* plot :
       {static_cast<const HistogramPlot*>(&live), static_cast<const HistogramPlot*>(&file)}) {
    EXPECT_EQ(plot->GetPropertyValue(kCellNumbers1Property), L"All Cells");
    EXPECT_EQ(plot->GetPropertyValue(kPostTriggerTimeProperty), L"50000");
    EXPECT_EQ(plot->GetPropertyValue(kBinCountProperty), L"50");
    EXPECT_EQ(plot->GetPropertyValue(kXAxisTypeProperty), L"Linear");
    EXPECT_EQ(plot->GetPropertyValue(kXAxisUnitsProperty), L"Milliseconds");
    EXPECT_EQ(plot->GetPropertyValue(kYAxisUnitsProperty), L"Counts");
    EXPECT_EQ(plot->GetPropertyValue(kPreTriggerTimeProperty), L"N/A");
    EXPECT_EQ(plot->GetPropertyValue(kTriggerSourceProperty), L"N/A");
    EXPECT_EQ(plot->GetDisplayProperties().mForegroundColor, 0xFF901Eu);
  }
  for (const auto* display : {&live.Display(), &file.Display()}) {
    EXPECT_EQ(display->GetForegroundColor(), 0xFF901Eu);
    EXPECT_EQ(display->GetTimeStart(), 0);
    EXPECT_EQ(display->GetTimeEnd(), 50000);
    EXPECT_EQ(display->GetLogXAxis(), 0);
    EXPECT_TRUE(display->GetMarkers().empty());
  }
  for (const HistDataBase* hist : {&live.Hist(), &file.Hist()}) {
    EXPECT_EQ(hist->GetNumBins(), 50);
    EXPECT_DOUBLE_EQ(hist->GetBinWidth(), 1000.0);
    EXPECT_FALSE(hist->GetLogBinning());
  }
  EXPECT_EQ(live.GetDisplayTitle(), L"Inter Spike Interval (ISI) Histogram - Real Time");
  EXPECT_EQ(file.GetDisplayTitle(), L"Inter Spike Interval (ISI) Histogram - File");
  EXPECT_EQ(live.GetPlotType(), Isi);
  EXPECT_EQ(file.GetPlotType(), IsiFile);
}

// Each row runs on both kinds; the name passed to RunRow is the one that appears in the expected
// error texts.
class IsiSetters : public KorTest::KindSetterTest<DisplayPlotIsi, DisplayPlotIsiFile> {};

TEST_P(IsiSetters, BoundariesAndTexts) { RunRow(L"Isi1"); }

// Bins are accepted in 1..3000 and the maximum in 1..60000000; values outside these ranges return
// -1 with a text giving the value and the range. The trigger source, pre-trigger time and second
// source give DisplayPlot's not-supported error.
std::vector<KorTest::SetterCase> IsiSetterCases() {
  const std::wstring binsText = L"SetNumBins() - Error, invalid parameter, numBins(";
  const std::wstring maxText = L"SetPostTriggerTime() - Error, invalid parameter, time(";
  const std::wstring notSupported =
      L"() - Error, this function is not supported by the current display plot.  mPlotName: "
      L"Isi1";
  return {
      {"Bins1", Set::NumBins(1), 0, L""},
      {"Bins3000", Set::NumBins(3000), 0, L""},
      {"Bins0", Set::NumBins(0), -1, binsText + L"0) was out of range(1..3000)"},
      {"Bins3001", Set::NumBins(3001), -1, binsText + L"3001) was out of range(1..3000)"},
      {"Max1", Set::PostTriggerTime(1), 0, L""},
      {"Max60s", Set::PostTriggerTime(60000000), 0, L""},
      {"MaxZeroWouldMakeBinsOfNoWidth", Set::PostTriggerTime(0), -1,
       maxText + L"0) was out of range(1..60000000)"},
      {"MaxNegative", Set::PostTriggerTime(-1), -1, maxText + L"-1) was out of range(1..60000000)"},
      {"MaxTooLong", Set::PostTriggerTime(60000001), -1,
       maxText + L"60000001) was out of range(1..60000000)"},
      {"NoTriggerSource", [](DisplayPlot& p) { return p.SetTriggerSource(L"SE1"); }, -1,
       L"DisplayPlot::SetTriggerSource" + notSupported},
      {"NoPreTriggerTime", [](DisplayPlot& p) { return p.SetPreTriggerTime(1000); }, -1,
       L"DisplayPlot::SetPreTriggerTime" + notSupported},
      {"NoDataSource2", [](DisplayPlot& p) { return p.SetDataSource2(L"SE1"); }, -1,
       L"DisplayPlot::SetDataSource2" + notSupported},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, IsiSetters,
                         ::testing::Combine(::testing::Values(Isi, IsiFile),
                                            ::testing::ValuesIn(IsiSetterCases())),
                         KorTest::KindAndCaseName());

// Setting a value equal to the current one keeps the counts. A new maximum of 100000 clears them,
// moves the display end and widens the bins to 100000 / 50 = 2000. A new bin count also clears
// them.
TEST_F(LiveIsiTest, AnUnchangedValueKeepsTheCountsAndAChangedOneClearsThem) {
  auto countOne = [&] {
    Spike(kT);
    Spike(kT + 2500);
  };
  countOne();
  EXPECT_EQ(isi.SetNumBins(50), 0);
  EXPECT_EQ(isi.SetPostTriggerTime(50000), 0);
  EXPECT_FALSE(Counts().empty());
  EXPECT_EQ(isi.SetPostTriggerTime(100000), 0);
  EXPECT_TRUE(Counts().empty());
  EXPECT_EQ(isi.Display().GetTimeEnd(), 100000);
  EXPECT_DOUBLE_EQ(isi.Hist().GetBinWidth(), 2000.0);
  EXPECT_EQ(isi.GetPropertyValue(kPostTriggerTimeProperty), L"100000");
  int64_t time = 0;
  EXPECT_EQ(isi.GetPostTriggerTime(time), 0);
  EXPECT_EQ(time, 100000);
  countOne();
  EXPECT_EQ(isi.SetNumBins(10), 0);
  EXPECT_TRUE(Counts().empty());
  EXPECT_EQ(isi.Display().GetNumBins(), 10);
  EXPECT_EQ(isi.GetPropertyValue(kBinCountProperty), L"10");
  // A refused value changes nothing.
  EXPECT_EQ(isi.SetPostTriggerTime(0), -1);
  EXPECT_EQ(isi.GetPostTriggerTime(time), 0);
  EXPECT_EQ(time, 100000);
}

// ---- Setup lines -------------------------------------------------------------------------------

TEST(IsiSetupLines, LivePlotWithCellsAndLogBins) {
  // Lines come in the order plot, source, cells, bins, maximum and log binning, with the cells in
  // the order given and a blank line at the end.
  PlotTestWorld world;
  DisplayPlotIsi isi(world.Services());
  isi.SetPlotName(L"Isi1");
  isi.SetGridPosition(2, 1);
  isi.SetDataSource1(L"SE1");
  isi.SetDataSource1CellNumbers({3, 1});
  isi.SetNumBins(200);
  isi.SetPostTriggerTime(1000000);
  isi.SetLogBinning(true);
  EXPECT_EQ(isi.GetSetupCommands(),
            L"-AddPlot \"Isi1\" Isi 2 1\r\n"
            L"-SetDataSource1 \"Isi1\" \"SE1\"\r\n"
            L"-SetDataSource1CellNumbers \"Isi1\" 3 1 \r\n"
            L"-SetNumBins \"Isi1\" 200 \r\n"
            L"-SetPostTriggerTime \"Isi1\" 1000000 \r\n"
            L"-SetLogBinning \"Isi1\" True\r\n"
            L"\r\n");
}

// An unset source is written as No Selection, the default all cells adds no cell line, and the
// File kind ends with CalculatePlotData.
TEST(IsiSetupLines, FilePlotOfAFreshPlot) {
  PlotTestWorld world;
  DisplayPlotIsiFile isi(world.Services());
  isi.SetPlotName(L"IsiFile1");
  isi.SetGridPosition(1, 3);
  EXPECT_EQ(isi.GetSetupCommands(),
            L"-AddPlot \"IsiFile1\" IsiFile 1 3\r\n"
            L"-SetDataSource1 \"IsiFile1\" \"No Selection\"\r\n"
            L"-SetNumBins \"IsiFile1\" 50 \r\n"
            L"-SetPostTriggerTime \"IsiFile1\" 50000 \r\n"
            L"-SetLogBinning \"IsiFile1\" False\r\n"
            L"-CalculatePlotData \"IsiFile1\"\r\n"
            L"\r\n");
}

}  // namespace
