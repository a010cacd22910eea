// The context menu's items for each kind of click, and what each command does to a real
// container: creating each kind, cut and paste (onto an empty cell, a swap, stale cuts), the
// whole-grid commands and the status strip.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProbeGrid.h"
#include "plots/PlotKinds.h"
#include "shell/ContextMenu.h"

namespace {

using namespace ContextCommand;

// Reduces a menu to its command ids in display order, so a whole menu compares as one vector; a
// separator appears as id 0, with empty text in TextsOfTheItems.
std::vector<int> Ids(const std::vector<ContextMenuItem>& items) {
  std::vector<int> ids;
  for (const ContextMenuItem& item : items) ids.push_back(item.id);
  return ids;
}

// One row of the table: the kind of cell clicked, whether a cut is held (paste), whether the
// status strip is shown (strip), and the ids expected; with strip true the last item is 2021 (hide
// the strip), with false it is 2020 (display it).
struct MenuCase {
  const char* name;
  CellContent cell;
  bool paste;
  bool strip;
  std::vector<int> ids;
};

class ContextMenuItemsTest : public ::testing::TestWithParam<MenuCase> {};

TEST_P(ContextMenuItemsTest, ItemsInOrder) {
  const MenuCase& c = GetParam();
  EXPECT_EQ(Ids(ContextMenuItems(c.cell, c.paste, c.strip)), c.ids);
}

// Seven pairs of create ids, 2030 to 2043, each pair a live kind then its File kind and each pair
// followed by a separator: 21 entries, so index 10 is 2037 (Raster - File) and index 19 is 2043.
const std::vector<int> kCreates{2030, 2031, 0,    2032, 2033, 0,    2034, 2035, 0,    2036, 2037,
                                0,    2038, 2039, 0,    2040, 2041, 0,    2042, 2043, 0};

// Takes `a` by value, so the shared kCreates table is copied and never grows.
std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Paste (2004) sits between Cut and Write for a plot and right after the create items for an empty
// cell; the NoCell row is passed paste true yet must get no 2004.
INSTANTIATE_TEST_SUITE_P(
    Table, ContextMenuItemsTest,
    ::testing::Values(
        MenuCase{"Plot",
                 CellContent::Plot,
                 false,
                 true,
                 {2000, 2001, 2006, 2002, 2003, 2005, 0, 2007, 2008, 2009, 2010, 0, 2021}},
        MenuCase{"PlotWithCut",
                 CellContent::Plot,
                 true,
                 false,
                 {2000, 2001, 2006, 2002, 2003, 2004, 2005, 0, 2007, 2008, 2009, 2010, 0, 2020}},
        MenuCase{"Empty", CellContent::Empty, false, true,
                 Join(kCreates, {2007, 2008, 2009, 2010, 0, 2021})},
        MenuCase{"EmptyWithCut", CellContent::Empty, true, true,
                 Join(kCreates, {2004, 2007, 2008, 2009, 2010, 0, 2021})},
        // The gap between columns or outside the grid: the general items only, no paste.
        MenuCase{"NoCell", CellContent::None, true, false, {2007, 2008, 2009, 2010, 0, 2020}}),
    KorTest::CaseName());

// With paste and strip both true the plot menu holds every plot item; Clear Data (2006) shows
// third although its id is above Cut (2003) and Paste (2004).
TEST(ContextMenuItems, TextsOfTheItems) {
  const std::vector<ContextMenuItem> plot = ContextMenuItems(CellContent::Plot, true, true);
  std::vector<std::wstring> texts;
  for (const ContextMenuItem& item : plot) texts.push_back(item.text);
  EXPECT_EQ(texts, (std::vector<std::wstring>{
                       L"Plot Properties", L"Display Properties", L"Clear Data", L"Delete Plot",
                       L"Cut Plot", L"Paste Plot", L"Write Current Data To File", L"",
                       L"Show All Plots Stat Windows", L"Hide All Plots Stat Windows",
                       L"Clear All Data Plots", L"Delete All Data Plots", L"",
                       L"Hide Connection Status Bar"}));
  // An empty cell with no cut and no strip: indexes follow kCreates, separators included.
  const std::vector<ContextMenuItem> empty = ContextMenuItems(CellContent::Empty, false, false);
  EXPECT_EQ(empty[0].text, L"Create Peri Event Time Histogram (PETH) - Real Time");
  EXPECT_EQ(empty[10].text, L"Create Raster - File");
  EXPECT_EQ(empty[19].text, L"Create CSC (EEG) Overlay Display - File");
  EXPECT_EQ(empty.back().text, L"Display Connection Status Bar");
}

// Two rows of 300 and two columns of 500, strip shown, after one frame.
class ContextMenuControllerTest : public ::testing::Test {
 protected:
  // Adds plot A at (1, 1) and B at (1, 2), leaving row 2 empty for the paste and create tests.
  void SetUp() override {
    ASSERT_EQ(grid.container->SetNumRows(2), 0);
    ASSERT_EQ(grid.container->SetNumColumns(2), 0);
    ASSERT_EQ(grid.container->AddPlot(L"A", Peth, 1, 1), 0);
    ASSERT_EQ(grid.container->AddPlot(L"B", Peth, 1, 2), 0);
    grid.Frame();
  }

  // Any error recorded by the grid's world fails the test and prints the first one.
  void TearDown() override {
    EXPECT_TRUE(grid.world.ErrorMessages().empty())
        << Korvantis::Text::WideToUtf8(grid.world.ErrorMessages().front());
  }

  // Asks for the menu at a client point and reports whether Paste Plot is in it; the row and
  // column it finds are discarded.
  bool PasteOffered(int x, int y) {
    int row = 0;
    int column = 0;
    const std::vector<int> ids = Ids(menu.MenuAt(x, y, row, column));
    return std::find(ids.begin(), ids.end(), kPastePlot) != ids.end();
  }

  KorTest::ProbeGrid grid;
  // Declared after grid, so it is built once grid's container and canvas exist.
  ContextMenuController menu{*grid.container, *grid.canvas};
};

// (100, 100) falls in cell (1, 1) holding A, (100, 400) in the empty cell (2, 1), and x 501 in no
// cell, which reports row and column -1 and a menu that opens with the whole-grid items.
TEST_F(ContextMenuControllerTest, TheClickFindsTheCellAndItsMenu) {
  int row = 0;
  int column = 0;
  EXPECT_EQ(Ids(menu.MenuAt(100, 100, row, column)).front(), kPlotProperties);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(Ids(menu.MenuAt(100, 400, row, column)).front(), kCreateFirst);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(column, 1);
  // The one-pixel gap between the columns.
  EXPECT_EQ(Ids(menu.MenuAt(501, 100, row, column)).front(), kShowAllStats);
  EXPECT_EQ(row, -1);
  EXPECT_EQ(column, -1);
}

// Fourteen columns give each create id its own cell in row 1: id 2030 goes to column 1, 2043 to
// column 14, and each new plot is expected to be named its kind's word followed by 1.
TEST_F(ContextMenuControllerTest, EachCreateItemAddsItsKindWithADefaultName) {
  ASSERT_EQ(grid.container->DeleteAllPlots(), 0);
  ASSERT_EQ(grid.container->SetNumColumns(14), 0);
  for (int id = kCreateFirst; id <= kCreateLast; ++id) {
    const int column = id - kCreateFirst + 1;
    menu.Execute(id, 1, column);
    const int type = PlotTypeOfCreateCommand(id);
    EXPECT_EQ(grid.NameAt(1, column), std::wstring(GetPlotKind(type).nameWord) + L"1") << id;
  }
  EXPECT_EQ(PlotTypeOfCreateCommand(2031), PethFile);
  EXPECT_EQ(PlotTypeOfCreateCommand(2036), Raster);
  EXPECT_EQ(PlotTypeOfCreateCommand(2037), RasterFile);
  EXPECT_EQ(PlotTypeOfCreateCommand(2043), CscOverlayFile);
  // 2044 lies just past the last create id and 2010 is a whole-grid command, so neither maps to a
  // plot type.
  EXPECT_EQ(PlotTypeOfCreateCommand(2044), -1);
  EXPECT_EQ(PlotTypeOfCreateCommand(2010), -1);
}

// The cut only marks A. Paste is then offered on an empty cell and on A's own cell, never in the
// gap, and the paste itself moves A and ends the cut.
TEST_F(ContextMenuControllerTest, CutAndPasteOntoAnEmptyCellMovesThePlot) {
  EXPECT_FALSE(PasteOffered(100, 100));
  menu.Execute(kCutPlot, 1, 1);
  EXPECT_EQ(grid.NameAt(1, 1), L"A");  // stays until the paste
  EXPECT_TRUE(PasteOffered(100, 400));
  EXPECT_TRUE(PasteOffered(100, 100));
  EXPECT_FALSE(PasteOffered(501, 100));
  menu.Execute(kPastePlot, 2, 2);
  EXPECT_EQ(grid.NameAt(2, 2), L"A");
  EXPECT_EQ(grid.NameAt(1, 1), L"");
  EXPECT_FALSE(menu.HoldsCut());
  EXPECT_FALSE(PasteOffered(100, 400));
}

// Both plots stay, so the count is still 2 after the swap.
TEST_F(ContextMenuControllerTest, PasteOntoAPlotSwapsTheTwo) {
  menu.Execute(kCutPlot, 1, 1);
  menu.Execute(kPastePlot, 1, 2);
  EXPECT_EQ(grid.NameAt(1, 2), L"A");
  EXPECT_EQ(grid.NameAt(1, 1), L"B");
  EXPECT_EQ(grid.container->GetNumPlots(), 2);
  // Pasting onto the cut cell itself changes nothing.
  menu.Execute(kCutPlot, 1, 2);
  menu.Execute(kPastePlot, 1, 2);
  EXPECT_EQ(grid.NameAt(1, 2), L"A");
  EXPECT_FALSE(menu.HoldsCut());
}

// The new B has the cut plot's name and cell, yet the paste is neither offered nor carried out;
// Delete All also asks for the scroll bars to be updated because the grid shrinks to one row.
TEST_F(ContextMenuControllerTest, ACutIsDroppedByDeleteAllAndNeverPastesAStrangerOutOfTheGrid) {
  menu.Execute(kCutPlot, 1, 2);
  const ContextMenuController::Effects effects = menu.Execute(kDeleteAllPlots, 1, 1);
  EXPECT_TRUE(effects.updateScrollBars);
  EXPECT_EQ(grid.container->GetNumRows(), 1);
  EXPECT_FALSE(menu.HoldsCut());
  // A new plot where the cut one stood, and one in the only cell: a paste moves neither.
  ASSERT_EQ(grid.container->SetNumColumns(2), 0);
  ASSERT_EQ(grid.container->AddPlot(L"B", Peth, 1, 2), 0);
  ASSERT_EQ(grid.container->AddPlot(L"C", Peth, 1, 1), 0);
  grid.Frame();
  EXPECT_FALSE(PasteOffered(100, 100));
  menu.Execute(kPastePlot, 1, 1);
  EXPECT_EQ(grid.NameAt(1, 1), L"C");
  EXPECT_EQ(grid.NameAt(1, 2), L"B");
}

// Only the cut plot's own deletion ends the cut. A move made through the container, not the menu,
// ends it too, so the later paste onto (1, 1) leaves A at (2, 1).
TEST_F(ContextMenuControllerTest, ACutGoesWithItsPlotOrWhenItMovesAway) {
  menu.Execute(kCutPlot, 1, 1);
  menu.Execute(kDeletePlot, 1, 2);  // another plot: the cut stays
  EXPECT_TRUE(menu.HoldsCut());
  menu.Execute(kDeletePlot, 1, 1);
  EXPECT_FALSE(menu.HoldsCut());
  ASSERT_EQ(grid.container->AddPlot(L"A", Peth, 2, 2), 0);
  menu.Execute(kCutPlot, 2, 2);
  ASSERT_EQ(grid.container->ChangePlotPosition(2, 2, 2, 1), 0);  // a script moved it
  EXPECT_FALSE(menu.HoldsCut());
  menu.Execute(kPastePlot, 1, 1);
  EXPECT_EQ(grid.NameAt(2, 1), L"A");
  EXPECT_EQ(grid.NameAt(1, 1), L"");
}

// (2, 1) is empty, so there is nothing to hold.
TEST_F(ContextMenuControllerTest, CuttingAnEmptyCellHoldsNothing) {
  menu.Execute(kCutPlot, 2, 1);
  EXPECT_FALSE(menu.HoldsCut());
}

// Whole-grid commands are given row and column -1. CanDragStatsBar at x 350 on A reports 0 while
// the statistics windows are hidden and 1 once they are shown again. Hiding the strip changes the
// plot area's height, so it asks for scroll bar updates, and the gap's menu then ends with Show;
// Clear All Data asks for none.
TEST_F(ContextMenuControllerTest, WholeGridCommandsAndTheStrip) {
  menu.Execute(kHideAllStats, -1, -1);
  int onBar = 1;
  ASSERT_EQ(grid.container->CanDragStatsBar(L"A", 350, onBar), 0);
  EXPECT_EQ(onBar, 0);
  menu.Execute(kShowAllStats, -1, -1);
  ASSERT_EQ(grid.container->CanDragStatsBar(L"A", 350, onBar), 0);
  EXPECT_EQ(onBar, 1);
  EXPECT_TRUE(menu.Execute(kHideStatusStrip, -1, -1).updateScrollBars);
  EXPECT_FALSE(grid.canvas->GetShowConnectionStatus());
  int row = 0;
  int column = 0;
  EXPECT_EQ(Ids(menu.MenuAt(501, 100, row, column)).back(), kShowStatusStrip);
  menu.Execute(kShowStatusStrip, -1, -1);
  EXPECT_TRUE(grid.canvas->GetShowConnectionStatus());
  EXPECT_FALSE(menu.Execute(kClearAllData, -1, -1).updateScrollBars);
}

// The request carries B's name, its live flag and its type. Clear Data at (1, 1) reaches made[0],
// the plot of A, which SetUp added first.
TEST_F(ContextMenuControllerTest, PlotItemsReachThePlotByName) {
  menu.Execute(kPlotProperties, 1, 2);
  const auto requests = grid.world.ui.PlotPropertiesRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].plotName, L"B");
  EXPECT_TRUE(requests[0].isLive);
  EXPECT_EQ(requests[0].plotType, Peth);
  ASSERT_EQ(grid.made.size(), 2u);
  const int clears = grid.made[0]->clears;
  menu.Execute(kClearData, 1, 1);
  EXPECT_EQ(grid.made[0]->clears, clears + 1);
}

}  // namespace
