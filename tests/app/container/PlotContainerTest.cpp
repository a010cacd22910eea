// The plot container: AddPlot's checks in their order with their texts, generated names,
// the 200-slot table, the grid and its sizes, moving and deleting plots (streams closed with
// no lock held), the setup lines, the dispatch of record batches, and the access by name.

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "container/PlotContainer.h"
#include "plots/DisplayPlotPeth.h"
#include "plots/DisplayPlotPethFile.h"
#include "support/plots/PlotTestWorld.h"

namespace {

using KorTest::PlotTestWorld;

/// One record operation a probe plot received.
struct Delivery {
  // Records are compared by address, so a delivery matches only the very object the container
  // passed on. The defaulted == compares all three fields, so comparing vectors checks the
  // receiving probe, the record, the name and the order of every call.
  const DisplayPlot* plot;
  const void* record;
  std::wstring objectName;
  bool operator==(const Delivery&) const = default;
};

/// Records what the container asks of it; its drawing fails (the container must not care).
class ContainerProbe : public DisplayPlot {
 public:
  // The third base argument is true for every kind numbered below PethFile. mDeliveries refers to
  // the fixture's vector, which is declared before the container and so outlives every probe the
  // container owns.
  ContainerProbe(const PlotServices& services, int type, std::vector<Delivery>& deliveries)
      : DisplayPlot(services, type, type < PethFile, L"Probe"), mDeliveries(deliveries) {}

  // Each probe writes one line holding its own name. The container's setup text then shows the
  // order in which it visits its plots.
  std::wstring GetSetupCommands() override { return L"#" + GetPlotName() + L"\r\n"; }
  // Each record hook stores the pointer and stream name it was given, with no look at the record's
  // contents.
  void AddSERecord(const KorDataTypes::SERec* r, const std::wstring& name) override {
    Note(r, name);
  }
  void AddSTRecord(const KorDataTypes::STRec* r, const std::wstring& name) override {
    Note(r, name);
  }
  void AddTTRecord(const KorDataTypes::TTRec* r, const std::wstring& name) override {
    Note(r, name);
  }
  void AddCSCRecord(const KorDataTypes::CRRec* r, const std::wstring& name) override {
    Note(r, name);
  }
  // Events arrive without a stream name, so a fixed marker stands in for one in the delivery.
  void AddEventRecord(const KorDataTypes::EventRec* r) override { Note(r, L"(event)"); }
  // The gap's address is kept and its stream name is wrapped, so a gap delivery cannot be mistaken
  // for a record of that stream.
  void AddStreamGap(const StreamGap& gap, const std::wstring& name) override {
    Note(&gap, L"(gap of " + name + L")");
  }
  // Passes the request to the base class and returns its result. The event-routing test relies on
  // this to give each probe a real trigger object.
  int SetTriggerSource(std::wstring source) override { return SetStrevaTriggerSource(source); }
  // Redrawing counts the call and reports failure. A later test uses this to show that the
  // container's ReDraw still answers 0.
  int ReDraw() override {
    ++redraws;
    return -1;
  }
  // These counters are public so tests can read them through the pointers kept in made.
  int ClearData() override {
    ++clears;
    return 0;
  }
  int ConnectDataSources() override {
    ++connects;
    return 0;
  }
  void DisconnectDataSources() override { ++disconnects; }

  int redraws = 0;
  int clears = 0;
  int connects = 0;
  int disconnects = 0;

 private:
  // Appends in call order, so one shared vector holds the order of calls across all probes.
  void Note(const void* record, const std::wstring& name) {
    mDeliveries.push_back({this, record, name});
  }
  std::vector<Delivery>& mDeliveries;
};

// Every kind is built as a ContainerProbe, so a test sees each factory call and each record
// hand-off.
class PlotContainerTest : public ::testing::Test {
 protected:
  // Registers one factory per kind number from 0 to kNumPlotTypes - 1. Each lambda captures this,
  // so it writes into this fixture's deliveries and made. The type is captured by value, so each
  // factory builds its own kind. The registry is built in container's member initializer, after
  // deliveries and made already exist.
  PlotRegistry ProbeRegistry() {
    PlotRegistry registry;
    for (int type = 0; type < kNumPlotTypes; ++type) {
      registry.Register(type, [this, type](const PlotServices& services) {
        auto plot = std::make_unique<ContainerProbe>(services, type, deliveries);
        // The raw pointer is kept even after the container deletes that plot. Tests that delete
        // plots use such entries only as addresses and never dereference them.
        made.push_back(plot.get());
        return std::unique_ptr<DisplayPlot>(std::move(plot));
      });
    }
    return registry;
  }
  // GetPlotName's return code is ignored. A failed lookup shows as whatever the call leaves in the
  // string, which starts empty.
  std::wstring NameAt(int row, int column) const {
    std::wstring name;
    container.GetPlotName(row, column, name);
    return name;
  }
  // Starts at -1. If the lookup does not write the index, the answer stays -1.
  int SlotOf(const std::wstring& name) const {
    int index = -1;
    container.FindPlotIndexByName(name, index);
    return index;
  }

  // Declaration order matters: world and the two vectors are built before container needs them,
  // and container is destroyed first.
  PlotTestWorld world;
  std::vector<Delivery> deliveries;
  std::vector<ContainerProbe*> made;  // every probe ever made, in order
  PlotContainer container{world.Services(), ProbeRegistry()};
};

// ---- AddPlot ---------------------------------------------------------------------------------

struct AddCase {
  // Used only as the printed case name and the instance suffix.
  std::string name;
  std::wstring plotName;
  int type;
  int row;
  int column;
  // The one error text expected from the failing call.
  std::wstring message;
};
// Makes gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const AddCase& c, std::ostream* os) { *os << c.name; }

class AddPlotChecks : public PlotContainerTest, public ::testing::WithParamInterface<AddCase> {};

// AddRow and AddColumn grow the default one-by-one grid to two by two, with Peth1 at (1, 1). Each
// case must fail with exactly one message. The plot count must stay at 1, and made must stay at
// one probe, so every check runs before any factory is called.
TEST_P(AddPlotChecks, OnlyTheFirstFailingCheckIsReportedAndNothingChanges) {
  container.AddRow();
  container.AddColumn();
  ASSERT_EQ(container.AddPlot(L"Peth1", Peth, 1, 1), 0);
  const AddCase& c = GetParam();
  EXPECT_EQ(container.AddPlot(c.plotName, c.type, c.row, c.column), -1);
  EXPECT_EQ(world.ErrorMessages(), std::vector<std::wstring>{c.message});
  EXPECT_EQ(container.GetNumPlots(), 1);
  EXPECT_EQ(made.size(), 1u);
}

// The offending value is appended to this text, for example "Row: -1" for the negative case.
const std::wstring kRowText =
    L"PlotContainer::AddPlot() - Error, Invalid Parameter, the value of row is out of "
    L"range(0..2). ";
const std::wstring kColumnText =
    L"PlotContainer::AddPlot() - Error, Invalid Parameter, the value of column is out of "
    L"range(0..2). ";
const std::wstring kTypeText =
    L"PlotContainer::AddPlot() - Error, invalid parameter.  Unable to add plot, the plot type was "
    L"invalid.";
// The row and column are fixed at 1 here because every case that reaches this check aims at (1,
// 1).
const std::wstring kPositionText =
    L"PlotContainer::AddPlot() - Error, unable to add plot to the specified location.  The "
    L"location is already in use. Row: 1, Column: 1";

// The cases pin the order of checks. The name is checked before the row: PETH1 at row 9 reports
// the name. The column is checked before the type: type 14 at column 3 reports the column. The
// position is checked before the type: type 14 at (1, 1) reports the position. Names compare
// without regard to case, while an empty name skips the name check. Types -1 and 14 are both
// refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddPlotChecks,
    ::testing::Values(
        AddCase{"NameInUseInAnotherCase", L"peth1", Isi, 2, 2,
                L"PlotContainer::AddPlot() - Error, Invalid Parameter, the plot name specified is "
                L"already in use. plotName: peth1"},
        AddCase{"NameInUseBeforeABadRow", L"PETH1", Peth, 9, 1,
                L"PlotContainer::AddPlot() - Error, Invalid Parameter, the plot name specified is "
                L"already in use. plotName: PETH1"},
        AddCase{"RowZero", L"", Peth, 0, 1, kRowText + L"Row: 0"},
        AddCase{"RowNegative", L"", Peth, -1, 1, kRowText + L"Row: -1"},
        AddCase{"RowPastTheGrid", L"", Peth, 3, 1, kRowText + L"Row: 3"},
        AddCase{"ColumnZero", L"", Peth, 1, 0, kColumnText + L"Column: 0"},
        AddCase{"ColumnPastTheGridBeforeABadType", L"", 14, 1, 3, kColumnText + L"Column: 3"},
        AddCase{"PositionInUse", L"X", Isi, 1, 1, kPositionText},
        AddCase{"BadTypeAtAnOccupiedPosition", L"", 14, 1, 1, kPositionText},
        AddCase{"TypeNegative", L"", -1, 2, 1, kTypeText},
        AddCase{"Type14", L"", 14, 2, 1, kTypeText}),
    KorTest::CaseName());

// The refusal comes after the grid checks pass, since column 2 is added first. Its message names
// the kind's keyword and number. A registered kind then fills the same position.
TEST(PlotContainerKinds, AKindNotYetBuiltIsRefusedWithItsKeyword) {
  PlotTestWorld world;
  // A registry of its own, so the test does not depend on which kinds the program has.
  PlotRegistry registry;
  // The template form registers a real plot class for one kind number.
  registry.Register<DisplayPlotPeth>(Peth);
  registry.Register<DisplayPlotPethFile>(PethFile);
  PlotContainer container(world.Services(), std::move(registry));
  EXPECT_EQ(container.AddPlot(L"", Peth, 1, 1), 0);
  container.AddColumn();
  EXPECT_EQ(container.AddPlot(L"", Xcr, 1, 2), -1);
  EXPECT_EQ(world.ErrorMessages(),
            std::vector<std::wstring>{L"PlotContainer::AddPlot() - Error, Unable to add plot, "
                                      L"plots of type Xcr (2) are not available in this version."});
  EXPECT_EQ(container.AddPlot(L"", PethFile, 1, 2), 0);
  EXPECT_EQ(container.GetNumPlots(), 2);
}

TEST(PlotContainerKinds, KeywordsMatchWithoutRegardToCase) {
  // Matching ignores case, but the whole keyword must match.
  EXPECT_EQ(FindPlotTypeByKeyword(L"peth"), Peth);
  EXPECT_EQ(FindPlotTypeByKeyword(L"CSCAVERAGEFILE"), CscAverageFile);
  // "CscAve" is the stem of that kind's generated names, not a keyword, so it finds nothing, just
  // as the empty string does.
  EXPECT_EQ(FindPlotTypeByKeyword(L"CscAve"), -1);
  EXPECT_EQ(FindPlotTypeByKeyword(L""), -1);
  // Every keyword in kPlotKinds maps back to its own type.
  for (const PlotKindInfo& kind : kPlotKinds) {
    EXPECT_EQ(FindPlotTypeByKeyword(kind.keyword), kind.type);
  }
}

// Fifteen columns hold one plot per kind, each at column type + 1, plus a spare. Each kind has its
// own counter starting at 1. The second Peth in the spare column therefore becomes Peth2, while
// every other kind is still at 1. made[0] is the first probe built, the Peth in column 1.
TEST_F(PlotContainerTest, AGeneratedNameForEveryKind) {
  ASSERT_EQ(container.SetNumColumns(kNumPlotTypes + 1), 0);
  for (int type = 0; type < kNumPlotTypes; ++type) {
    ASSERT_EQ(container.AddPlot(L"", type, 1, type + 1), 0);
  }
  std::vector<std::wstring> names;
  for (int column = 1; column <= kNumPlotTypes; ++column) names.push_back(NameAt(1, column));
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Peth1", L"Isi1", L"Xcr1", L"Raster1", L"Fft1",
                                              L"CscAve1", L"CscOverlay1", L"PethFile1", L"IsiFile1",
                                              L"XcrFile1", L"RasterFile1", L"FftFile1",
                                              L"CscAveFile1", L"CscOverlayFile1"}));
  ASSERT_EQ(container.AddPlot(L"", Peth, 1, kNumPlotTypes + 1), 0);
  EXPECT_EQ(NameAt(1, kNumPlotTypes + 1), L"Peth2");
  EXPECT_EQ(made[0]->GetPlotName(), L"Peth1");
}

// An explicit Peth1 makes the first generated name skip to Peth2. The explicit "peth2" for an Isi
// is then refused as a duplicate, ignoring case. DeleteAllPlots empties the table but does not
// reset the counter, so the next generated Peth name is Peth4.
TEST_F(PlotContainerTest, GeneratedNamesSkipNamesInUseAndSurviveDeleteAllPlots) {
  container.SetNumRows(4);
  ASSERT_EQ(container.AddPlot(L"Peth1", Peth, 1, 1), 0);
  ASSERT_EQ(container.AddPlot(L"", Peth, 2, 1), 0);
  EXPECT_EQ(NameAt(2, 1), L"Peth2");
  EXPECT_EQ(container.AddPlot(L"peth2", Isi, 3, 1), -1);
  ASSERT_EQ(container.AddPlot(L"", Peth, 3, 1), 0);
  EXPECT_EQ(NameAt(3, 1), L"Peth3");  // the counter stood at 3
  // DeleteAllPlots also drops the four rows and any extra columns, returning the grid to one by
  // one.
  EXPECT_EQ(container.DeleteAllPlots(), 0);
  EXPECT_EQ(container.GetNumPlots(), 0);
  ASSERT_EQ(container.AddPlot(L"", Peth, 1, 1), 0);
  EXPECT_EQ(NameAt(1, 1), L"Peth4");
  // A name freed by a deletion is free at once.
  ASSERT_EQ(container.AddPlot(L"Peth2", Peth, 1, 2), -1);  // column 2 is gone with the grid
  container.AddColumn();
  EXPECT_EQ(container.AddPlot(L"Peth2", Peth, 1, 2), 0);
}

// The loop fills columns 1 to 10 of rows 1 to 20: i / 10 + 1 runs from 1 to 20 and i % 10 + 1 from
// 1 to 10, giving kMaxPlots plots. Column 11 of row 1 stays empty, so the refusal there comes from
// the full table and not from the position. Plot i takes slot i, so Peth6 (i = 5) sits in slot 5.
TEST_F(PlotContainerTest, TheTableHolds200PlotsAndAFreedSlotIsTakenFirst) {
  container.SetNumRows(20);
  container.SetNumColumns(11);
  for (int i = 0; i < PlotContainer::kMaxPlots; ++i) {
    ASSERT_EQ(container.AddPlot(L"", Peth, i / 10 + 1, i % 10 + 1), 0) << i;
  }
  EXPECT_EQ(container.AddPlot(L"", Peth, 1, 11), -1);
  EXPECT_EQ(world.ErrorMessages().back(),
            L"PlotContainer::AddPlot() - Error, unable to add plot to the specified location.  The "
            L"maximum amount of plots has been reached. Max Number of Plots: 200");
  // Slot 5 holds the plot at row 1, column 6.
  EXPECT_EQ(SlotOf(L"Peth6"), 5);
  ASSERT_EQ(container.DeletePlot(1, 6), 0);
  // The new plot goes to slot 5, the freed slot, and not to the end of the table. The lookup that
  // follows also shows names are found without regard to case.
  ASSERT_EQ(container.AddPlot(L"Late", Isi, 1, 11), 0);
  EXPECT_EQ(SlotOf(L"late"), 5);
  // The setup lines follow the slots, not the grid.
  const std::wstring text = container.GetSetupCommands();
  // find returns npos, which is larger than any size, when the text is absent, so this asserts the
  // three lines appear together. Late sits between slots 4 and 6.
  EXPECT_LT(text.find(L"#Peth5\r\n#Late\r\n#Peth7\r\n"), text.size());
}

// ---- Grid ------------------------------------------------------------------------------------

TEST_F(PlotContainerTest, SetupLinesOfATwoByOneGrid) {
  // With no plots, the text holds only the grid: two rows at the default height of 300 and one
  // column at the default width of 500, followed by a blank line.
  container.AddRow();
  EXPECT_EQ(container.GetSetupCommands(),
            L"#Plot creation and setup.\r\n"
            L"-SetNumRows 2\r\n"
            L"-SetRowHeight 1 300\r\n"
            L"-SetRowHeight 2 300\r\n"
            L"-SetNumColumns 1\r\n"
            L"-SetColumnWidth 1 500\r\n"
            L"\r\n");
}

// The constructor without a registry builds real plots. The Peth is added first, so its block
// comes first even though it sits in row 2. Only the Peth block's first line is pinned, because
// the rest of the block is the plot's own setup text.
TEST(PlotContainerSetup, AGridOfRealPlotsWritesTheGridThenEachPlot) {
  PlotTestWorld world;
  PlotContainer container(world.Services());
  container.AddRow();
  container.SetRowHeight(2, 250);
  ASSERT_EQ(container.AddPlot(L"", Peth, 2, 1), 0);
  ASSERT_EQ(container.AddPlot(L"Sums", PethFile, 1, 1), 0);
  const std::wstring text = container.GetSetupCommands();
  const std::wstring grid =
      L"#Plot creation and setup.\r\n-SetNumRows 2\r\n-SetRowHeight 1 300\r\n"
      L"-SetRowHeight 2 250\r\n-SetNumColumns 1\r\n-SetColumnWidth 1 500\r\n\r\n"
      L"-AddPlot \"Peth1\" Peth 2 1\r\n";
  EXPECT_EQ(text.substr(0, grid.size()), grid);
  // The leading line breaks require the file plot's -AddPlot line to follow an empty line. Its
  // block is the last one, ending with its -CalculatePlotData line.
  const std::wstring fileStart = L"\r\n\r\n-AddPlot \"Sums\" PethFile 1 1\r\n";
  EXPECT_NE(text.find(fileStart), std::wstring::npos);
  EXPECT_TRUE(text.ends_with(L"-CalculatePlotData \"Sums\"\r\n\r\n"));
}

// A plot takes its pane size from its row and column when added, and follows every later change to
// them. Totals sum the grid: 300 + 100 = 400 high, and one column of 120 wide.
TEST_F(PlotContainerTest, SizesGoToThePlotsOfTheirRowAndColumn) {
  container.AddRow();
  ASSERT_EQ(container.AddPlot(L"A", Peth, 2, 1), 0);
  EXPECT_EQ(made[0]->GetPaneHeight(), 300);
  EXPECT_EQ(made[0]->GetPaneWidth(), 500);
  EXPECT_EQ(container.SetRowHeight(2, 100), 0);
  EXPECT_EQ(made[0]->GetPaneHeight(), 100);
  EXPECT_EQ(container.SetColumnWidth(1, 120), 0);
  EXPECT_EQ(made[0]->GetPaneWidth(), 120);
  EXPECT_EQ(made[0]->GetStatsWidth(), 95);  // pulled back into the narrower pane
  EXPECT_EQ(container.GetTotalHeight(), 400);
  EXPECT_EQ(container.GetTotalWidth(), 120);
  EXPECT_TRUE(world.ErrorMessages().empty());

  // A height of 100 was accepted above, while 99 is refused. Row numbers run from 1 to the row
  // count. Each refusal writes one error and leaves the stored size unchanged, so row 1 still
  // reads 300.
  EXPECT_EQ(container.SetRowHeight(1, 99), -1);
  EXPECT_EQ(container.SetRowHeight(0, 300), -1);
  EXPECT_EQ(container.SetRowHeight(3, 300), -1);
  EXPECT_EQ(container.SetColumnWidth(1, 99), -1);
  EXPECT_EQ(container.SetColumnWidth(2, 300), -1);
  EXPECT_EQ(world.ErrorMessages(),
            (std::vector<std::wstring>{
                L"PlotContainer::SetRowHeight() - Error, invalid parameter, the row height(99) "
                L"must be greater than 100.",
                L"PlotContainer::SetRowHeight() - Error, invalid parameter, the row number(0) is "
                L"out of range(1..2).",
                L"PlotContainer::SetRowHeight() - Error, invalid parameter, the row number(3) is "
                L"out of range(1..2).",
                L"PlotContainer::SetColumnWidth() - Error, invalid parameter, the column "
                L"width(99) must be greater than 100.",
                L"PlotContainer::SetColumnWidth() - Error, invalid parameter, the column "
                L"number(2) is out of range(1..1)."}));
  EXPECT_EQ(container.GetRowHeight(1), 300);
  // Getters answer -1 for a row or column outside the grid, including 0.
  EXPECT_EQ(container.GetRowHeight(3), -1);
  EXPECT_EQ(container.GetColumnWidth(0), -1);
}

// A pane as large as the drawing's 16-bit coordinates is taken; one larger is held at that
// size, with a WARNING line (a setup of an earlier version may hold one, and still starts).
// Once any size up to 2147483647 was taken, and drawing such a pane overflowed int in its
// statistics panel and asked a raster for a mask of its every pixel.
TEST_F(PlotContainerTest, APaneSizeBeyondTheLargestIsHeldAtIt) {
  ASSERT_EQ(container.AddPlot(L"A", Peth, 1, 1), 0);
  // Exactly 32767 is taken silently.
  EXPECT_EQ(container.SetRowHeight(1, 32767), 0);
  EXPECT_EQ(container.SetColumnWidth(1, 32767), 0);
  EXPECT_EQ(made[0]->GetPaneHeight(), 32767);
  EXPECT_EQ(made[0]->GetPaneWidth(), 32767);
  // The sizes are first set back to ordinary values, so the clamp is seen to raise them back to
  // 32767.
  EXPECT_EQ(container.SetRowHeight(1, 300), 0);
  EXPECT_EQ(container.SetColumnWidth(1, 400), 0);
  // Oversized values still return 0 and write no error; only a log line marked WARNING notes the
  // clamp.
  EXPECT_EQ(container.SetRowHeight(1, 32768), 0);
  EXPECT_EQ(container.SetColumnWidth(1, INT_MAX), 0);
  EXPECT_TRUE(world.ErrorMessages().empty());
  std::vector<std::wstring> warnings;
  for (const std::wstring& line : world.LogLines()) {
    // Each line is cut from "PlotContainer" on, dropping whatever prefix the log adds.
    if (line.find(L"WARNING") != std::wstring::npos)
      warnings.push_back(line.substr(line.find(L"PlotContainer")));
  }
  EXPECT_EQ(warnings,
            (std::vector<std::wstring>{
                L"PlotContainer::SetRowHeight() - The row height(32768) is greater than 32767; "
                L"32767 is used.",
                L"PlotContainer::SetColumnWidth() - The column width(2147483647) is greater than "
                L"32767; 32767 is used."}));
  EXPECT_EQ(container.GetRowHeight(1), 32767);
  EXPECT_EQ(container.GetColumnWidth(1), 32767);
  EXPECT_EQ(made[0]->GetPaneHeight(), 32767);
  EXPECT_EQ(made[0]->GetPaneWidth(), 32767);
}

// SetNumRows only ever adds rows, so asking for 2 of 3 succeeds and keeps 3. Columns are bounded
// by kMaxGridLines, which is 1000 in the message. A refused count leaves the grid as it was.
TEST_F(PlotContainerTest, TheGridGrowsToABoundAndDeleteAllPlotsResetsIt) {
  EXPECT_EQ(container.SetNumRows(3), 0);
  EXPECT_EQ(container.SetNumRows(2), 0);  // never removes rows
  EXPECT_EQ(container.GetNumRows(), 3);
  EXPECT_EQ(container.SetNumColumns(PlotContainer::kMaxGridLines + 1), -1);
  EXPECT_EQ(container.GetNumColumns(), 1);
  EXPECT_EQ(world.ErrorMessages(),
            std::vector<std::wstring>{L"PlotContainer::SetNumColumns() - Error, invalid "
                                      L"parameter, the number of columns(1001) is out of "
                                      L"range(1..1000)."});
  container.SetRowHeight(2, 700);
  // Besides removing plots, DeleteAllPlots resets the grid to one row and one column at the
  // default sizes. The 700-high row is dropped with it.
  container.DeleteAllPlots();
  EXPECT_EQ(container.GetNumRows(), 1);
  EXPECT_EQ(container.GetNumColumns(), 1);
  EXPECT_EQ(container.GetTotalHeight(), 300);
  EXPECT_EQ(container.GetTotalWidth(), 500);
}

// (-1, -1) acts as a parking place. A is parked to free (1, 1), B moves there, then A leaves the
// parking place for (1, 2). Each moved plot takes the size of its new column: A becomes 200 wide
// and B 500.
TEST_F(PlotContainerTest, TwoPlotsChangePlacesThroughTheParkingPosition) {
  container.AddColumn();
  container.SetColumnWidth(2, 200);
  ASSERT_EQ(container.AddPlot(L"A", Peth, 1, 1), 0);
  ASSERT_EQ(container.AddPlot(L"B", Isi, 1, 2), 0);
  EXPECT_EQ(container.ChangePlotPosition(1, 1, -1, -1), 0);
  EXPECT_EQ(container.ChangePlotPosition(1, 2, 1, 1), 0);
  EXPECT_EQ(container.ChangePlotPosition(-1, -1, 1, 2), 0);
  EXPECT_TRUE(world.ErrorMessages().empty());
  EXPECT_EQ(NameAt(1, 1), L"B");
  EXPECT_EQ(NameAt(1, 2), L"A");
  EXPECT_EQ(made[0]->GetPaneWidth(), 200);
  EXPECT_EQ(made[1]->GetPaneWidth(), 500);
  EXPECT_EQ(made[0]->GetGridColumn(), 2);
  // (2, 2) is outside the grid and holds no plot. Both calls fail with a "not found" message, not
  // a range message.
  EXPECT_EQ(container.ChangePlotPosition(2, 2, 1, 1), -1);
  EXPECT_EQ(container.DeletePlot(2, 2), -1);
  EXPECT_EQ(world.ErrorMessages(),
            (std::vector<std::wstring>{
                L"PlotContainer::ChangePlotPosition() - Error, Unable to change plot position, "
                L"the row and column combination were not found.  Row: 2, Column: 2",
                L"PlotContainer::DeletePlot() - Error, Unable to delete plot, the row and column "
                L"combination were not found.  Row: 2, Column: 2"}));
}

// Each call reaches both plots exactly once. Hiding the statistics sets both the plot's flag and
// its display property to 0.
TEST_F(PlotContainerTest, WholeTableOperationsReachEveryPlot) {
  container.AddColumn();
  container.AddPlot(L"", Peth, 1, 1);
  container.AddPlot(L"", PethFile, 1, 2);
  container.ConnectDataSources();
  container.DisconnectDataSources();
  container.ClearAllData();
  container.SetAllStatsVisible(false);
  for (ContainerProbe* plot : made) {
    EXPECT_EQ(plot->connects, 1);
    EXPECT_EQ(plot->disconnects, 1);
    EXPECT_EQ(plot->clears, 1);
    EXPECT_EQ(plot->GetShowStats(), 0);
    EXPECT_EQ(plot->GetDisplayProperties().mShowStatistics, 0);
  }
}

// ---- Record dispatch -------------------------------------------------------------------------

TEST_F(PlotContainerTest, EveryRecordOfABatchGoesToEveryPlotBySlotByAddress) {
  // Deleting the plot at (1, 2) frees slot 1, which the Raster (made[3]) then takes. Slot order is
  // Peth, Raster, Isi, which is why second refers to made[3].
  container.SetNumColumns(3);
  container.AddPlot(L"", Peth, 1, 1);
  container.AddPlot(L"", PethFile, 1, 2);
  container.AddPlot(L"", Isi, 1, 3);
  container.DeletePlot(1, 2);
  container.AddPlot(L"", Raster, 1, 2);  // takes slot 1
  const ContainerProbe* first = made[0];
  const ContainerProbe* second = made[3];
  const ContainerProbe* third = made[2];

  KorDataTypes::SERec spikes[2]{};
  KorDataTypes::TTRec tetrodes[1]{};
  KorDataTypes::EventRec events[2]{};
  // For each batch, the container visits plots in slot order and hands each plot every record of
  // the batch in array order, as the expected list shows.
  container.AddSERecords(spikes, 2, L"SE1");
  container.AddTTRecords(tetrodes, 1, L"TT1");
  container.AddEventRecords(events, 2);
  // A null batch, or a count of 0 or below, delivers nothing, even with a count of 3.
  container.AddSTRecords(nullptr, 3, L"ST1");
  container.AddCSCRecords(nullptr, 0, L"CSC1");
  container.AddSERecords(spikes, 0, L"SE1");
  container.AddSERecords(spikes, -1, L"SE1");
  const std::vector<Delivery> expected = {
      {first, &spikes[0], L"SE1"},      {first, &spikes[1], L"SE1"},
      {second, &spikes[0], L"SE1"},     {second, &spikes[1], L"SE1"},
      {third, &spikes[0], L"SE1"},      {third, &spikes[1], L"SE1"},
      {first, &tetrodes[0], L"TT1"},    {second, &tetrodes[0], L"TT1"},
      {third, &tetrodes[0], L"TT1"},    {first, &events[0], L"(event)"},
      {first, &events[1], L"(event)"},  {second, &events[0], L"(event)"},
      {second, &events[1], L"(event)"}, {third, &events[0], L"(event)"},
      {third, &events[1], L"(event)"}};
  EXPECT_EQ(deliveries, expected);
}

// The static callbacks take the container as their context pointer and pass their batch on. A null
// stream name for CSC arrives as an empty name. The named event batch reaches Peth1 because that
// name is its trigger object.
TEST_F(PlotContainerTest, TheStreamingCallbacksHandTheirBatchesOn) {
  container.AddPlot(L"", Peth, 1, 1);
  ASSERT_EQ(container.SetTriggerSource(L"Peth1", L"Events"), 0);
  KorDataTypes::STRec stereo[1]{};
  KorDataTypes::CRRec csc[1]{};
  KorDataTypes::EventRec events[1]{};
  PlotContainer::StrevaCallbackST(&container, stereo, 1, L"ST1");
  PlotContainer::StrevaCallbackCSC(&container, csc, 1, nullptr);
  PlotContainer::StrevaCallbackEV(&container, events, 1, L"Events");
  const std::vector<Delivery> expected = {
      {made[0], &stereo[0], L"ST1"}, {made[0], &csc[0], L""}, {made[0], &events[0], L"(event)"}};
  EXPECT_EQ(deliveries, expected);
}

TEST_F(PlotContainerTest, EventsGoToThePlotsTheirObjectTriggersAndGapsToEveryPlot) {
  // Two event objects of different clocks: each plot sees the events of its own trigger
  // object only (events carry no object name of their own).
  container.AddColumn();
  container.AddPlot(L"A", Peth, 1, 1);
  container.AddPlot(L"B", Peth, 1, 2);
  ASSERT_EQ(container.SetTriggerSource(L"A", L"Events"), 0);
  ASSERT_EQ(container.SetTriggerSource(L"B", L"Events2"), 0);
  KorDataTypes::EventRec events[2]{};
  container.AddEventRecords(&events[0], 1, L"Events");
  container.AddEventRecords(&events[1], 1, L"Events2");
  // An object that no plot uses as its trigger reaches no plot.
  container.AddEventRecords(&events[0], 1, L"Other");
  container.AddEventRecords(&events[1], 1);  // no name: to every plot
  // The gap is tallied under its stream and reason: the tally below records 100 microseconds and 7
  // dropped records for SE1.
  const StreamGap gap{100, 200, 7, StreamGapReason::FellBehind};
  container.AddStreamGap(gap, L"SE1");
  const std::vector<Delivery> expected = {
      {made[0], &events[0], L"(event)"}, {made[1], &events[1], L"(event)"},
      {made[0], &events[1], L"(event)"}, {made[1], &events[1], L"(event)"},
      {made[0], &gap, L"(gap of SE1)"},  {made[1], &gap, L"(gap of SE1)"}};
  EXPECT_EQ(deliveries, expected);

  // Take hands over the totals and empties the tally, so a second Take is empty.
  const StreamGapTally::Totals totals = container.GapTally().Take();
  ASSERT_EQ(totals.fellBehind.count(L"SE1"), 1u);
  EXPECT_EQ(totals.fellBehind.at(L"SE1").microseconds, 100u);
  EXPECT_EQ(totals.fellBehind.at(L"SE1").droppedRecords, 7u);
  EXPECT_TRUE(totals.connectionLost.empty());
  EXPECT_TRUE(container.GapTally().Take().Empty());
}

// ---- Streams and locks when plots go -----------------------------------------------------------

TEST(PlotContainerStreams, DeletingALivePlotClosesItsStreamsWithNoLockHeld) {
  PlotTestWorld world;
  // Publishes SE1 and Events on the fake server with their types, so plots can open streams on
  // them.
  world.serverObjects.Replace({L"SE1", L"Events"}, {L"SEScAcqEnt", L"EventAcqEnt"});
  PlotContainer container(world.Services());
  container.AddColumn();
  ASSERT_EQ(container.AddPlot(L"A", Peth, 1, 1), 0);
  ASSERT_EQ(container.AddPlot(L"B", Peth, 1, 2), 0);
  for (const wchar_t* name : {L"A", L"B"}) {
    container.SetDataSource1(name, L"SE1");
    container.SetTriggerSource(name, L"Events");
  }
  // Two plots share one SE1 stream, counted by its users.
  EXPECT_EQ(world.streams.Users(L"SE1"), 2);

  // Every close must leave a batch free to run: a batch on another thread takes the
  // container's lock.
  int closes = 0;
  bool batchBlocked = false;
  // The hook runs inside each stream call. On every close, it runs a batch on another thread and
  // waits up to five seconds for it. A batch that cannot finish in that time sets batchBlocked.
  world.streams.SetOnCall([&](const std::wstring& call, const std::wstring&) {
    if (call != L"close") return;
    ++closes;
    auto batch = std::async(std::launch::async, [&] {
      KorDataTypes::SERec spike{};
      container.AddSERecords(&spike, 1, L"SE1");
    });
    if (batch.wait_for(std::chrono::seconds(5)) != std::future_status::ready) batchBlocked = true;
  });
  // Deleting A closes its two streams, SE1 and Events, which leaves one user on each.
  EXPECT_EQ(container.DeletePlot(1, 1), 0);
  EXPECT_EQ(world.streams.Users(L"SE1"), 1);
  EXPECT_EQ(world.streams.Users(L"Events"), 1);
  container.DeleteAllPlots();
  EXPECT_TRUE(world.streams.OpenStreams().empty());
  EXPECT_EQ(world.streams.UnbalancedCloses(), 0);
  // Four closes in all: two for A on DeletePlot and two for B on DeleteAllPlots.
  EXPECT_EQ(closes, 4);
  EXPECT_FALSE(batchBlocked);
}

// ---- Access by name --------------------------------------------------------------------------

struct ForwarderCase {
  std::string name;
  /// Calls the forwarder; `untouched` says whether its outputs kept their first values.
  std::function<int(PlotContainer&, const std::wstring&, bool& untouched)> call;
};
void PrintTo(const ForwarderCase& c, std::ostream* os) { *os << c.name; }

/// A forwarder without outputs.
ForwarderCase Plain(std::string name, std::function<int(PlotContainer&, const std::wstring&)> f) {
  // A forwarder with no outputs cannot write one, so it counts as untouched.
  return {std::move(name), [f](PlotContainer& c, const std::wstring& n, bool& untouched) {
            untouched = true;
            return f(c, n);
          }};
}

/// A getter: its output starts as `sentinel` and must keep it.
template <typename T>
ForwarderCase Getter(std::string name, T sentinel,
                     std::function<int(PlotContainer&, const std::wstring&, T&)> f) {
  // The output starts at the sentinel. The case counts as untouched only if the value still equals
  // the sentinel after the call.
  return {std::move(name), [f, sentinel](PlotContainer& c, const std::wstring& n, bool& untouched) {
            T value = sentinel;
            const int result = f(c, n, value);
            untouched = value == sentinel;
            return result;
          }};
}

using Cells = std::vector<int>;
using PC = PlotContainer;
using Name = const std::wstring&;

std::vector<ForwarderCase> Forwarders() {
  // Getter copies each sentinel into its lambda, so these locals need not outlive the returned
  // cases.
  const std::wstring text = L"untouched";
  const Cells cells = {7, 8};
  return {
      Plain("SetDataSource1", [](PC& c, Name n) { return c.SetDataSource1(n, L"SE1"); }),
      Getter<std::wstring>("GetDataSource1", text,
                           [](PC& c, Name n, std::wstring& v) { return c.GetDataSource1(n, v); }),
      Plain("SetDataSource1CellNumbers",
            [](PC& c, Name n) { return c.SetDataSource1CellNumbers(n, {1}); }),
      Getter<Cells>("GetDataSource1CellNumbers", cells,
                    [](PC& c, Name n, Cells& v) { return c.GetDataSource1CellNumbers(n, v); }),
      Plain("SetDataSource2", [](PC& c, Name n) { return c.SetDataSource2(n, L"SE2"); }),
      Getter<std::wstring>("GetDataSource2", text,
                           [](PC& c, Name n, std::wstring& v) { return c.GetDataSource2(n, v); }),
      Plain("SetDataSource2CellNumbers",
            [](PC& c, Name n) { return c.SetDataSource2CellNumbers(n, {1}); }),
      Getter<Cells>("GetDataSource2CellNumbers", cells,
                    [](PC& c, Name n, Cells& v) { return c.GetDataSource2CellNumbers(n, v); }),
      Plain("SetTriggerSource", [](PC& c, Name n) { return c.SetTriggerSource(n, L"Events"); }),
      Getter<std::wstring>("GetTriggerSource", text,
                           [](PC& c, Name n, std::wstring& v) {
                             // GetTriggerSource has a second output. If that output is written, v
                             // is changed so the case fails even when v itself was left alone.
                             std::wstring type = L"untouched";
                             const int result = c.GetTriggerSource(n, v, type);
                             if (type != L"untouched") v = L"type written";
                             return result;
                           }),
      Plain("SetTriggerCellNumber", [](PC& c, Name n) { return c.SetTriggerCellNumber(n, 3); }),
      Getter<int>("GetTriggerCellNumber", 77,
                  [](PC& c, Name n, int& v) { return c.GetTriggerCellNumber(n, v); }),
      Plain("SetTriggerUseEventString",
            [](PC& c, Name n) { return c.SetTriggerUseEventString(n, true); }),
      Getter<bool>("GetTriggerUseEventString", true,
                   [](PC& c, Name n, bool& v) { return c.GetTriggerUseEventString(n, v); }),
      Plain("SetTriggerEventString",
            [](PC& c, Name n) { return c.SetTriggerEventString(n, L"Go"); }),
      Getter<std::wstring>(
          "GetTriggerEventString", text,
          [](PC& c, Name n, std::wstring& v) { return c.GetTriggerEventString(n, v); }),
      Plain("SetTriggerUseTTLValue",
            [](PC& c, Name n) { return c.SetTriggerUseTTLValue(n, true); }),
      Getter<bool>("GetTriggerUseTTLValue", true,
                   [](PC& c, Name n, bool& v) { return c.GetTriggerUseTTLValue(n, v); }),
      Plain("SetTriggerTTLValue", [](PC& c, Name n) { return c.SetTriggerTTLValue(n, 5); }),
      Getter<uint16_t>("GetTriggerTTLValue", 777,
                       [](PC& c, Name n, uint16_t& v) { return c.GetTriggerTTLValue(n, v); }),
      Plain("SetClearPlotBeforeTrigger",
            [](PC& c, Name n) { return c.SetClearPlotBeforeTrigger(n, true); }),
      Getter<bool>("GetClearPlotBeforeTrigger", true,
                   [](PC& c, Name n, bool& v) { return c.GetClearPlotBeforeTrigger(n, v); }),
      Plain("SetNumBins", [](PC& c, Name n) { return c.SetNumBins(n, 10); }),
      Getter<int>("GetNumBins", 77, [](PC& c, Name n, int& v) { return c.GetNumBins(n, v); }),
      Plain("SetPreTriggerTime", [](PC& c, Name n) { return c.SetPreTriggerTime(n, 10); }),
      Getter<int64_t>("GetPreTriggerTime", 77,
                      [](PC& c, Name n, int64_t& v) { return c.GetPreTriggerTime(n, v); }),
      Plain("SetPostTriggerTime", [](PC& c, Name n) { return c.SetPostTriggerTime(n, 10); }),
      Getter<int64_t>("GetPostTriggerTime", 77,
                      [](PC& c, Name n, int64_t& v) { return c.GetPostTriggerTime(n, v); }),
      Plain("SetArtifactTime", [](PC& c, Name n) { return c.SetArtifactTime(n, 10); }),
      Getter<int64_t>("GetArtifactTime", 77,
                      [](PC& c, Name n, int64_t& v) { return c.GetArtifactTime(n, v); }),
      Plain("SetBinTime", [](PC& c, Name n) { return c.SetBinTime(n, 10); }),
      Getter<int64_t>("GetBinTime", 77,
                      [](PC& c, Name n, int64_t& v) { return c.GetBinTime(n, v); }),
      Plain("SetMaxTrials", [](PC& c, Name n) { return c.SetMaxTrials(n, 10); }),
      Getter<int>("GetMaxTrials", 77, [](PC& c, Name n, int& v) { return c.GetMaxTrials(n, v); }),
      Plain("SetVerticalZoom", [](PC& c, Name n) { return c.SetVerticalZoom(n, -5, 5); }),
      Plain("SetLogBinning", [](PC& c, Name n) { return c.SetLogBinning(n, true); }),
      Getter<bool>("GetLogBinning", true,
                   [](PC& c, Name n, bool& v) { return c.GetLogBinning(n, v); }),
      Plain("SetAutoScaleYAxis", [](PC& c, Name n) { return c.SetAutoScaleYAxis(n, true); }),
      Getter<bool>("GetAutoScaleYAxis", true,
                   [](PC& c, Name n, bool& v) { return c.GetAutoScaleYAxis(n, v); }),
      Plain("CalculateData", [](PC& c, Name n) { return c.CalculateData(n); }),
      Plain("ClearData", [](PC& c, Name n) { return c.ClearData(n); }),
      Plain("ReDraw", [](PC& c, Name n) { return c.ReDraw(n); }),
      Plain("ShowDisplayProperties", [](PC& c, Name n) { return c.ShowDisplayProperties(n); }),
      Plain("ShowProperties", [](PC& c, Name n) { return c.ShowProperties(n); }),
      Plain("WriteDataFile", [](PC& c, Name n) { return c.WriteDataFile(n); }),
      Getter<int>("GetStatsWidth", 77, [](PC& c, Name n, int& v) { return c.GetStatsWidth(n, v); }),
      Getter<int>("CanDragStatsBar", 77,
                  [](PC& c, Name n, int& v) { return c.CanDragStatsBar(n, 10, v); }),
      Plain("AdjustStatsBarPosition",
            [](PC& c, Name n) { return c.AdjustStatsBarPosition(n, 10); }),
  };
}

class Forwarder : public ::testing::TestWithParam<ForwarderCase> {};

// "Peth 1", with its space, matches no plot. Each forwarder must fail, leave its outputs untouched
// and write one error naming itself. The case name is widened char by char into the expected text.
TEST_P(Forwarder, AnUnknownNameIsReportedWithTheForwardersOwnName) {
  PlotTestWorld world;
  PlotContainer container(world.Services());
  ASSERT_EQ(container.AddPlot(L"Peth1", Peth, 1, 1), 0);
  bool untouched = false;
  EXPECT_EQ(GetParam().call(container, L"Peth 1", untouched), -1);
  EXPECT_TRUE(untouched);
  EXPECT_EQ(world.ErrorMessages(),
            std::vector<std::wstring>{L"PlotContainer::" +
                                      std::wstring(GetParam().name.begin(), GetParam().name.end()) +
                                      L"() - Error, invalid parameter, the plot name(Peth 1) was "
                                      L"not found in our list."});
}

// One instance per forwarder, each named by CaseName.
INSTANTIATE_TEST_SUITE_P(Every, Forwarder, ::testing::ValuesIn(Forwarders()), KorTest::CaseName());

TEST(ForwarderHits, ANameInAnotherCaseReachesThePlotAndADeletedOneNoLonger) {
  PlotTestWorld world;
  PlotContainer container(world.Services());
  ASSERT_EQ(container.AddPlot(L"Peth1", Peth, 1, 1), 0);
  // The lookup ignores case, so PETH1 and peth1 both reach the plot named Peth1.
  EXPECT_EQ(container.SetNumBins(L"PETH1", 70), 0);
  int bins = 0;
  EXPECT_EQ(container.GetNumBins(L"peth1", bins), 0);
  EXPECT_EQ(bins, 70);
  // The container passes on the plot's own answer and error text unchanged.
  EXPECT_EQ(container.SetNumBins(L"PETH1", 0), -1);  // the plot's own refusal, passed on
  EXPECT_EQ(world.ErrorMessages().back(),
            L"DisplayPlotPeth::SetNumBins() - Error, invalid parameter, numBins(0) was out of "
            L"range(1..3000)");
  EXPECT_EQ(container.SetBinTime(L"Peth1", 5), -1);  // not supported by this kind
  ASSERT_EQ(container.DeletePlot(1, 1), 0);
  // After the delete, the name is no longer found, and the error names the forwarder.
  EXPECT_EQ(container.GetNumBins(L"Peth1", bins), -1);
  EXPECT_EQ(world.ErrorMessages().back(),
            L"PlotContainer::GetNumBins() - Error, invalid parameter, the plot name(Peth1) was "
            L"not found in our list.");
}

TEST_F(PlotContainerTest, ReDrawAnswers0WhateverThePlotSays) {
  container.AddPlot(L"A", Peth, 1, 1);
  // The probe's ReDraw returns -1, but the container still answers 0, after the probe has been
  // called once.
  EXPECT_EQ(container.ReDraw(L"a"), 0);
  EXPECT_EQ(made[0]->redraws, 1);
}

TEST_F(PlotContainerTest, CanDragStatsBarAnswersOneOnlyOnTheShownDivider) {
  container.AddPlot(L"A", Peth, 1, 1);  // pane 500 wide, panel 150: divider at 350
  int onBar = -1;
  // With the divider at 350, 351 counts as on it and 352 does not.
  EXPECT_EQ(container.CanDragStatsBar(L"A", 351, onBar), 0);
  EXPECT_EQ(onBar, 1);
  EXPECT_EQ(container.CanDragStatsBar(L"A", 352, onBar), 0);
  EXPECT_EQ(onBar, 0);
  container.SetAllStatsVisible(false);
  // With the statistics hidden, no position is on the divider.
  EXPECT_EQ(container.CanDragStatsBar(L"A", 350, onBar), 0);
  EXPECT_EQ(onBar, 0);
  int width = 0;
  // Moving the bar by 10 takes the panel width from 150 to 160.
  EXPECT_EQ(container.AdjustStatsBarPosition(L"A", 10), 0);
  EXPECT_EQ(container.GetStatsWidth(L"A", width), 0);
  EXPECT_EQ(width, 160);
}

}  // namespace
