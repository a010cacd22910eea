// The plot base: the defaulted operations, the trigger setters, the cell list, the grid cell,
// the stats bar and the dialogs it opens.

#include "plots/DisplayPlot.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/plots/PlotTestWorld.h"
#include "text/KorText.h"

namespace {

using KorTest::PlotTestWorld;
using KorTest::ProbePlot;
using KorTest::RecordingPlot;

// ---- The defaulted operations ----------------------------------------------------------------

struct DefaultCase {
  // Names the test instance and is the method name the expected error text must carry.
  const char* operation;
  /// Calls the operation with outputs primed to sentinels; false when an output changed.
  std::function<bool(DisplayPlot&, int& result)> call;
};

// Primes the output with a sentinel and reports whether it survived the call. T is deduced from
// both the member pointer and the sentinel. That is why the cases spell sentinels as int64_t{-5}
// or std::wstring(L"untouched"); a mismatched type would not deduce.
template <typename T>
std::function<bool(DisplayPlot&, int&)> Getter(int (DisplayPlot::*get)(T&), T sentinel) {
  return [get, sentinel](DisplayPlot& plot, int& result) {
    T out = sentinel;
    result = (plot.*get)(out);
    return out == sentinel;
  };
}

template <typename F>
std::function<bool(DisplayPlot&, int&)> Setter(F set) {
  return [set](DisplayPlot& plot, int& result) {
    result = set(plot);
    return true;
  };
}

const std::vector<DefaultCase>& DefaultCases() {
  using P = DisplayPlot;
  // Built once in a function-local static and handed to ValuesIn.
  static const std::vector<DefaultCase> cases = {
      {"SetDataSource1", Setter([](P& p) { return p.SetDataSource1(L"SE1"); })},
      {"SetDataSource1CellNumbers", Setter([](P& p) {
         return p.SetDataSource1CellNumbers({1, 2});
       })},
      {"GetDataSource1CellNumbers", Getter(&P::GetDataSource1CellNumbers, std::vector<int>{9})},
      {"SetDataSource2", Setter([](P& p) { return p.SetDataSource2(L"SE2"); })},
      {"SetDataSource2CellNumbers", Setter([](P& p) { return p.SetDataSource2CellNumbers({3}); })},
      {"GetDataSource2CellNumbers", Getter(&P::GetDataSource2CellNumbers, std::vector<int>{9})},
      {"GetDataSource2", Getter(&P::GetDataSource2, std::wstring(L"untouched"))},
      {"SetTriggerSource", Setter([](P& p) { return p.SetTriggerSource(L"Events"); })},
      {"SetClearPlotBeforeTrigger", Setter([](P& p) { return p.SetClearPlotBeforeTrigger(true); })},
      {"GetClearPlotBeforeTrigger", Getter(&P::GetClearPlotBeforeTrigger, true)},
      {"SetNumBins", Setter([](P& p) { return p.SetNumBins(50); })},
      {"GetNumBins", Getter(&P::GetNumBins, 77)},
      {"SetPreTriggerTime", Setter([](P& p) { return p.SetPreTriggerTime(20000); })},
      {"GetPreTriggerTime", Getter(&P::GetPreTriggerTime, int64_t{-5})},
      {"SetPostTriggerTime", Setter([](P& p) { return p.SetPostTriggerTime(50000); })},
      {"GetPostTriggerTime", Getter(&P::GetPostTriggerTime, int64_t{-5})},
      {"SetArtifactTime", Setter([](P& p) { return p.SetArtifactTime(1000); })},
      {"GetArtifactTime", Getter(&P::GetArtifactTime, int64_t{-5})},
      {"SetBinTime", Setter([](P& p) { return p.SetBinTime(1000); })},
      {"GetBinTime", Getter(&P::GetBinTime, int64_t{-5})},
      {"SetMaxTrials", Setter([](P& p) { return p.SetMaxTrials(10); })},
      {"GetMaxTrials", Getter(&P::GetMaxTrials, 77)},
      {"SetVerticalZoom", Setter([](P& p) { return p.SetVerticalZoom(-100, 100); })},
      {"GetVerticalZoom",
       [](P& p, int& result) {
         // GetVerticalZoom has two outputs, so it gets its own check instead of Getter.
         int low = 11, high = 22;
         result = p.GetVerticalZoom(low, high);
         return low == 11 && high == 22;
       }},
      {"SetLogBinning", Setter([](P& p) { return p.SetLogBinning(true); })},
      {"GetLogBinning", Getter(&P::GetLogBinning, true)},
      {"SetAutoScaleYAxis", Setter([](P& p) { return p.SetAutoScaleYAxis(true); })},
      {"GetAutoScaleYAxis", Getter(&P::GetAutoScaleYAxis, true)},
      {"ClearData", Setter([](P& p) { return p.ClearData(); })},
      {"ShowDisplayProperties", Setter([](P& p) { return p.ShowDisplayProperties(); })},
      {"CalculateFileData", Setter([](P& p) { return p.CalculateFileData(); })},
      {"ProcessFileTrigger", Setter([](P& p) { return p.ProcessFileTrigger(1000); })},
  };
  return cases;
}

struct OperationName {
  // Operation names are plain identifiers, which gtest accepts as test names.
  std::string operator()(const ::testing::TestParamInfo<DefaultCase>& caseInfo) const {
    return caseInfo.param.operation;
  }
};

class DisplayPlotDefaults : public ::testing::TestWithParam<DefaultCase> {
 protected:
  // Declared before the plot so the plot can take the world's services when it is built.
  PlotTestWorld world;
  ProbePlot plot{world.Services()};
};

TEST_P(DisplayPlotDefaults, AnswersNotSupportedOnceAndChangesNothing) {
  plot.SetPlotName(L"Probe1");
  // Captured before the call, to show that a refused operation leaves the panel as it was.
  const std::wstring panelBefore = plot.GetPropertyValue(kDataSource1Property);
  int result = 0;
  const bool outputsUntouched = GetParam().call(plot, result);
  // Widened so the method name can be placed into the expected message.
  const std::wstring op = Korvantis::Text::Utf8ToWide(GetParam().operation);
  const std::wstring expected = L"DisplayPlot::" + op +
                                L"() - Error, this function is not supported by the current "
                                L"display plot.  mPlotName: Probe1";
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(outputsUntouched);
  // Exactly one error, naming both the method and the plot. An error also shows a message box, so
  // the same text appears in the UI.
  EXPECT_EQ(world.ErrorMessages(), std::vector<std::wstring>{expected});
  EXPECT_EQ(world.LogLines().size(), 1u);
  EXPECT_EQ(world.ui.MessageTexts(), std::vector<std::wstring>{expected});  // ERROR shows a box
  EXPECT_EQ(plot.GetErrorText(), expected);
  EXPECT_EQ(plot.GetDataSource1(), kNoSelection);
  EXPECT_EQ(plot.GetPropertyValue(kDataSource1Property), panelBefore);
  // A refused operation sends nothing to the server.
  EXPECT_TRUE(world.streams.Calls().empty());
}

INSTANTIATE_TEST_SUITE_P(EveryDefaultedOperation, DisplayPlotDefaults,
                         ::testing::ValuesIn(DefaultCases()), OperationName());

TEST(DisplayPlot, TheOtherDefaultsDoNothingQuietly) {
  PlotTestWorld world;
  ProbePlot plot(world.Services());
  // Unlike the operations above, these defaults succeed or are ignored with no log line and no
  // drawing.
  EXPECT_EQ(plot.GetSetupCommands(), L"");
  EXPECT_EQ(plot.ReDraw(), 0);
  KorDataTypes::SERec spike{};
  KorDataTypes::EventRec event{};
  KorDataTypes::CRRec csc{};
  plot.AddSERecord(&spike, L"SE1");
  plot.AddCSCRecord(&csc, L"CSC1");
  plot.AddEventRecord(&event);
  EXPECT_TRUE(world.LogLines().empty());
  EXPECT_TRUE(world.gl.Calls().empty());

  std::wstring text = L"\r\n";
  // Export answers -1 and leaves the text exactly as given, showing a message box instead of
  // logging.
  EXPECT_EQ(plot.GetDataAsText(text), -1);
  EXPECT_EQ(text, L"\r\n");
  EXPECT_EQ(world.ui.MessageTexts(),
            std::vector<std::wstring>{L"File Writing Not Implemented For This Plot"});
}

TEST(DisplayPlot, AFreshPlotHasNoSourcesNoFiltersAndCellZero) {
  PlotTestWorld world;
  // The constructor's arguments set the plot type, whether it is live, and its title.
  ProbePlot plot(world.Services(), PethFile, false, L"Peri Event Time Histogram (PETH) - File");
  EXPECT_EQ(plot.GetPlotType(), PethFile);
  EXPECT_FALSE(plot.IsLive());
  EXPECT_EQ(plot.GetDataSource1(), kNoSelection);
  std::wstring source, type;
  EXPECT_EQ(plot.GetTriggerSource(source, type), 0);
  EXPECT_EQ(source, kNoSelection);
  EXPECT_EQ(type, kNoSelection);
  EXPECT_EQ(plot.GetTriggerCellNumber(), 0);
  EXPECT_FALSE(plot.GetTriggerUseEventString());
  EXPECT_FALSE(plot.GetTriggerUseTTLValue());
  EXPECT_EQ(plot.GetTriggerTTLValue(), 0);
  // The stats bar starts visible at 150 pixels.
  EXPECT_EQ(plot.GetStatsWidth(), 150);
  EXPECT_EQ(plot.GetShowStats(), 1);
  EXPECT_EQ(plot.GetPropertyLabel(1), L"  Cell Number(s): ");
  EXPECT_EQ(plot.GetPropertyLabel(20), L"Y Axis Units: ");
  EXPECT_EQ(plot.GetPropertyValue(kDataSource1Property), kNoSelection);
  // Every property index from 1 up reads N/A on a fresh plot; the message names the failing index.
  for (int i = 1; i < kNumProperties; ++i) EXPECT_EQ(plot.GetPropertyValue(i), kNotAvailable) << i;
}

// ---- The trigger setters ---------------------------------------------------------------------

// A live plot whose trigger source is a spike object ("spike") or the event object ("event").
class TriggerSetters : public ::testing::Test {
 protected:
  void SetUp() override {
    // SE1 is a spike object and Events the event object, which decides which filter lines the
    // panel shows.
    world.serverObjects.Replace({L"SE1", L"Events"}, {L"SEScAcqEnt", L"EventAcqEnt"});
  }
  // Setting the source clears the plot, so the counter is reset to count only the setter under
  // test.
  void Trigger(const std::wstring& source) {
    ASSERT_EQ(plot.SetTriggerSource(source), 0);
    plot.clears = 0;
  }

  PlotTestWorld world;
  // A live PETH plot that counts its clears.
  RecordingPlot plot{world.Services(), Peth};
};

struct SetterCase {
  const char* name;
  const wchar_t* trigger;                    ///< trigger source first set
  std::function<void(DisplayPlot&)> before;  ///< set-up whose clears are not counted
  std::function<int(DisplayPlot&)> set;
  // The value the setter must return.
  int result;
  // How many times the setter must clear the plot.
  int clears;
  // The panel texts expected afterwards for the trigger cell, event string and TTL value.
  const wchar_t* cellLine;
  const wchar_t* stringLine;
  const wchar_t* ttlLine;
};

class TriggerSetterTable : public TriggerSetters,
                           public ::testing::WithParamInterface<SetterCase> {};

TEST_P(TriggerSetterTable, StoresUpdatesThePanelAndClears) {
  const SetterCase& c = GetParam();
  Trigger(c.trigger);
  // Set-up whose clears are then reset, so an unchanged value can be shown to clear nothing.
  if (c.before) c.before(plot);
  plot.clears = 0;
  EXPECT_EQ(c.set(plot), c.result);
  EXPECT_EQ(plot.clears, c.clears);
  EXPECT_EQ(plot.GetPropertyValue(kTriggerCellProperty), c.cellLine);
  EXPECT_EQ(plot.GetPropertyValue(kEventStringProperty), c.stringLine);
  EXPECT_EQ(plot.GetPropertyValue(kTtlValueProperty), c.ttlLine);
  // Only a refusal logs, and says why.
  EXPECT_EQ(world.LogLines().empty(), c.result == 0);
}

const SetterCase kSetterCases[] = {
    {"CellAccepted", L"SE1", nullptr, [](DisplayPlot& p) { return p.SetTriggerCellNumber(5); }, 0,
     1, L"5", L"N/A", L"N/A"},
    {"CellUnchanged", L"SE1", [](DisplayPlot& p) { p.SetTriggerCellNumber(5); },
     [](DisplayPlot& p) { return p.SetTriggerCellNumber(5); }, 0, 0, L"5", L"N/A", L"N/A"},
    {"Cell32IsAllCells", L"SE1", nullptr, [](DisplayPlot& p) { return p.SetTriggerCellNumber(32); },
     0, 1, L"All Cells", L"N/A", L"N/A"},
    {"Cell33Refused", L"SE1", nullptr, [](DisplayPlot& p) { return p.SetTriggerCellNumber(33); },
     -1, 0, L"0", L"N/A", L"N/A"},
    {"CellNegativeRefused", L"SE1", nullptr,
     [](DisplayPlot& p) { return p.SetTriggerCellNumber(-1); }, -1, 0, L"0", L"N/A", L"N/A"},
    {"CellUnderEventTriggerHidden", L"Events", nullptr,
     [](DisplayPlot& p) { return p.SetTriggerCellNumber(7); }, 0, 1, L"N/A", L"N/A", L"N/A"},
    {"StringShownWhenUsed", L"Events", [](DisplayPlot& p) { p.SetTriggerEventString(L"Start"); },
     [](DisplayPlot& p) { return p.SetTriggerUseEventString(true); }, 0, 1, L"N/A", L"Start",
     L"N/A"},
    {"StringUnchanged", L"Events", [](DisplayPlot& p) { p.SetTriggerEventString(L"Start"); },
     [](DisplayPlot& p) { return p.SetTriggerEventString(L"Start"); }, 0, 0, L"N/A", L"N/A",
     L"N/A"},
    {"StringChangedWhileUnused", L"Events", nullptr,
     [](DisplayPlot& p) { return p.SetTriggerEventString(L"Stop"); }, 0, 1, L"N/A", L"N/A", L"N/A"},
    {"Ttl255", L"Events", [](DisplayPlot& p) { p.SetTriggerUseTTLValue(true); },
     [](DisplayPlot& p) { return p.SetTriggerTTLValue(255); }, 0, 1, L"N/A", L"N/A",
     L"255 (0x00FF)"},
    {"TtlUseUnchanged", L"Events", [](DisplayPlot& p) { p.SetTriggerUseTTLValue(true); },
     [](DisplayPlot& p) { return p.SetTriggerUseTTLValue(true); }, 0, 0, L"N/A", L"N/A",
     L"0 (0x0000)"},
    {"TtlHighestValue", L"Events", [](DisplayPlot& p) { p.SetTriggerUseTTLValue(true); },
     [](DisplayPlot& p) { return p.SetTriggerTTLValue(0xFFFF); }, 0, 1, L"N/A", L"N/A",
     L"65535 (0xFFFF)"},
    {"FiltersHiddenUnderSpikeTrigger", L"SE1",
     [](DisplayPlot& p) { p.SetTriggerEventString(L"x"); },
     [](DisplayPlot& p) { return p.SetTriggerUseEventString(true); }, 0, 1, L"0", L"N/A", L"N/A"},
    {"NoTriggerHidesAll", L"No Selection", nullptr,
     [](DisplayPlot& p) { return p.SetTriggerCellNumber(4); }, 0, 1, L"N/A", L"N/A", L"N/A"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TriggerSetterTable, ::testing::ValuesIn(kSetterCases),
                         KorTest::CaseName());

// A refused cell says why where every refusal does, in the log (and so in a box): a script it
// stops says "See the logfile", which once held no line for it.
TEST_F(TriggerSetters, ARefusedCellIsLoggedWithItsNumberAndKeepsTheOldOne) {
  Trigger(L"SE1");
  ASSERT_EQ(plot.SetTriggerCellNumber(12), 0);
  // The refused value appears in the text, and the previous cell, 12, stays.
  EXPECT_EQ(plot.SetTriggerCellNumber(-7), -1);
  const std::wstring why =
      L"DisplayPlot::SetTriggerCellNumber() - Error, invalid parameter.  The cell number was out "
      L"of range(0..32).  Cell Number: -7";
  EXPECT_EQ(plot.GetErrorText(), why);
  EXPECT_EQ(plot.GetTriggerCellNumber(), 12);
  EXPECT_EQ(world.ErrorMessages(), std::vector<std::wstring>{why});
}

// ---- Cell lists, grid cell, stats bar, dialogs
// ---------------------------------------------------

TEST(DisplayPlotCellNumbers, EachNumberFollowedByASpaceAndEmptyMeansAllCells) {
  PlotTestWorld world;
  RecordingPlot plot(world.Services(), Peth);
  // Each number is followed by a space on the panel, and a changed list clears the plot once.
  ASSERT_EQ(plot.SetDataSource1CellNumbers({3, 7}), 0);
  EXPECT_EQ(plot.GetPropertyValue(kCellNumbers1Property), L"3 7 ");
  EXPECT_EQ(plot.clears, 1);
  std::vector<int> cells;
  ASSERT_EQ(plot.GetDataSource1CellNumbers(cells), 0);
  EXPECT_EQ(cells, (std::vector<int>{3, 7}));
  ASSERT_EQ(plot.SetDataSource1CellNumbers({3, 7}), 0);
  EXPECT_EQ(plot.clears, 1);  // unchanged
  // An empty list means all cells and is a change from {3, 7}.
  ASSERT_EQ(plot.SetDataSource1CellNumbers({}), 0);
  EXPECT_EQ(plot.GetPropertyValue(kCellNumbers1Property), L"All Cells");
  EXPECT_EQ(plot.clears, 2);
}

TEST(DisplayPlotGrid, StoredOnlyWhenBothAreAboveZero) {
  PlotTestWorld world;
  ProbePlot plot(world.Services());
  // Only this call is stored: the next two have a zero or a negative and are ignored.
  plot.SetGridPosition(2, 3);
  plot.SetGridPosition(0, 5);
  plot.SetGridPosition(4, -1);
  EXPECT_EQ(plot.GetGridRow(), 2);
  EXPECT_EQ(plot.GetGridColumn(), 3);
}

struct StatsCase {
  // Pane width, current stats width, drag distance and the width expected.
  int pane, stats, delta, expected;
};

class StatsBarDrag : public ::testing::TestWithParam<StatsCase> {};

TEST_P(StatsBarDrag, StopsTwentyFivePixelsFromEitherEdgeAndNeverBelowZero) {
  const StatsCase& c = GetParam();
  // The result is kept at least 25 pixels from each edge: 150 + 10 = 160; 150 - 200 clamps up to
  // 25; 150 + 1000 clamps down to 500 - 25 = 475. When the pane is too narrow, the upper limit
  // wins (pane 40 gives 15). It never goes below 0 (panes 0 and 10 give 0). The extreme deltas
  // must still land on an edge.
  EXPECT_EQ(DraggedStatsWidth(c.stats, c.delta, c.pane), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatsBarDrag,
    ::testing::Values(StatsCase{500, 150, 10, 160}, StatsCase{500, 150, -200, 25},
                      StatsCase{500, 150, 1000, 475}, StatsCase{120, 150, 0, 95},
                      StatsCase{40, 150, 0, 15}, StatsCase{0, 150, 0, 0}, StatsCase{10, 25, -5, 0},
                      StatsCase{500, 150, 2147483647, 475}, StatsCase{500, 150, -2147483647, 25}));

TEST(DisplayPlotStatsBar, AdjustAndDragOnThePlot) {
  PlotTestWorld world;
  ProbePlot plot(world.Services());
  plot.SetPaneWidth(500);
  // The argument is a drag distance, so -1000 clamps to 25 and then +125 brings it to 150.
  EXPECT_EQ(plot.AdjustStatsBarPosition(-1000), 0);
  EXPECT_EQ(plot.GetStatsWidth(), 25);
  EXPECT_EQ(plot.AdjustStatsBarPosition(125), 0);
  EXPECT_EQ(plot.GetStatsWidth(), 150);
  // With pane 500 and stats 150, the bar's edge is at x = 350, and it can be grabbed within one
  // pixel either side.
  for (int x : {349, 350, 351}) EXPECT_TRUE(plot.CanDragStatsBar(x)) << x;
  for (int x : {348, 352}) EXPECT_FALSE(plot.CanDragStatsBar(x)) << x;
  plot.SetStatsVisible(false);
  // A hidden bar cannot be dragged, and the dialog properties follow the visibility.
  EXPECT_FALSE(plot.CanDragStatsBar(350));
  EXPECT_EQ(plot.GetDisplayProperties().mShowStatistics, 0);
  plot.SetStatsVisible(true);
  EXPECT_EQ(plot.GetShowStats(), 1);
  EXPECT_EQ(plot.GetDisplayProperties().mShowStatistics, 1);

  ProbePlot unsized(world.Services());  // a plot the container never sized
  // Pane width 0 leaves no room between the edges, so the width floors at 0.
  unsized.AdjustStatsBarPosition(0);
  EXPECT_EQ(unsized.GetStatsWidth(), 0);
}

TEST(DisplayPlotDialogs, PropertiesOpenForThePlotByName) {
  PlotTestWorld world;
  ProbePlot plot(world.Services(), XcrFile, false);
  plot.SetPlotName(L"XcrFile3");
  // The request carries the plot's name, live flag and type for the properties dialog.
  EXPECT_EQ(plot.ShowProperties(), 0);
  const auto requests = world.ui.PlotPropertiesRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].plotName, L"XcrFile3");
  EXPECT_FALSE(requests[0].isLive);
  EXPECT_EQ(requests[0].plotType, XcrFile);
}

}  // namespace
