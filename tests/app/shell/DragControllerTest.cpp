// Mouse editing of the grid over a real container and canvas: which press starts which drag,
// the sizes applied at the release (clamped at the container's minimum without a box), the
// divider's move, and the cursor shapes.

#include <gtest/gtest.h>

#include "ProbeGrid.h"
#include "shell/DragController.h"

namespace {

// Two rows of 300 and two columns of 500, strip shown: column 1's right border shows at client
// x 498 and 499 (the dark gap pixel 500 is no border), row 1's bottom border at client y 335
// and 334 (the drawing area starts 15 pixels down, the grid 20 below that). A plot at (1, 1)
// shows its 150-pixel statistics panel, whose divider lies at pane x 350.
class DragControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(grid.container->SetNumRows(2), 0);
    ASSERT_EQ(grid.container->SetNumColumns(2), 0);
    ASSERT_EQ(grid.container->AddPlot(L"Corner", Peth, 1, 1), 0);
    grid.Frame();
  }

  KorTest::ProbeGrid grid;
  DragController drag{*grid.canvas, *grid.container};
};

TEST_F(DragControllerTest, ColumnBorderDraggedRightWidensTheColumnAtTheRelease) {
  EXPECT_EQ(drag.Press(499, 100), CursorShape::SizeWestEast);
  EXPECT_EQ(drag.Current(), DragController::Drag::Column);
  EXPECT_EQ(drag.Column(), 1);
  EXPECT_EQ(drag.CursorAt(560, 100), CursorShape::SizeWestEast);  // anywhere while dragging
  EXPECT_EQ(grid.container->GetColumnWidth(1), 500);              // nothing before the release
  const DragController::Release release = drag.Finish(549, 120);
  EXPECT_EQ(grid.container->GetColumnWidth(1), 550);
  EXPECT_TRUE(release.updateHorizontalBar);
  EXPECT_FALSE(release.updateVerticalBar);
  EXPECT_TRUE(release.redraw);
  EXPECT_EQ(drag.Current(), DragController::Drag::None);
  EXPECT_EQ(grid.container->GetRowHeight(1), 300);
}

TEST_F(DragControllerTest, DragsFarPastTheMinimumStopAtItWithoutABox) {
  ASSERT_TRUE(drag.Press(498, 100));
  drag.Finish(-5000, 100);
  EXPECT_EQ(grid.container->GetColumnWidth(1), PlotContainer::kMinPaneSize);

  ASSERT_EQ(drag.Press(10, 335), CursorShape::SizeNorthSouth);
  EXPECT_EQ(drag.Current(), DragController::Drag::Row);
  EXPECT_EQ(drag.Row(), 1);
  const DragController::Release release = drag.Finish(10, -100000);
  EXPECT_EQ(grid.container->GetRowHeight(1), PlotContainer::kMinPaneSize);
  EXPECT_TRUE(release.updateVerticalBar);
  EXPECT_FALSE(release.updateHorizontalBar);
  EXPECT_TRUE(grid.world.ui.Messages().empty());
  EXPECT_TRUE(grid.world.ErrorMessages().empty());
}

TEST_F(DragControllerTest, DragsFarPastTheMaximumStopAtItWithoutABox) {
  ASSERT_TRUE(drag.Press(498, 100));
  drag.Finish(100000, 100);
  EXPECT_EQ(grid.container->GetColumnWidth(1), 32767);
  ASSERT_TRUE(drag.Press(10, 335));
  drag.Finish(10, 100000);
  EXPECT_EQ(grid.container->GetRowHeight(1), 32767);
  EXPECT_TRUE(grid.world.ui.Messages().empty());
  EXPECT_TRUE(grid.world.ErrorMessages().empty());
}

TEST_F(DragControllerTest, RowBorderDraggedDownGrowsTheRowBy50) {
  ASSERT_TRUE(drag.Press(700, 334));
  EXPECT_EQ(drag.CursorAt(0, 0), CursorShape::SizeNorthSouth);
  drag.Finish(0, 384);
  EXPECT_EQ(grid.container->GetRowHeight(1), 350);
}

TEST_F(DragControllerTest, DividerDraggedLeftWidensTheStatisticsPanel) {
  int width = 0;
  ASSERT_EQ(grid.container->GetStatsWidth(L"Corner", width), 0);
  ASSERT_EQ(width, 150);
  EXPECT_EQ(drag.Press(350, 100), CursorShape::SizeWestEast);
  EXPECT_EQ(drag.Current(), DragController::Drag::Divider);
  EXPECT_EQ(drag.Row(), 1);
  EXPECT_EQ(drag.Column(), 1);
  const DragController::Release release = drag.Finish(300, 100);
  ASSERT_EQ(grid.container->GetStatsWidth(L"Corner", width), 0);
  EXPECT_EQ(width, 200);
  EXPECT_TRUE(release.updateHorizontalBar);
  EXPECT_EQ(grid.container->GetColumnWidth(1), 500);
}

TEST_F(DragControllerTest, ADividerWhosePlotWentMeanwhileMovesNothing) {
  ASSERT_TRUE(drag.Press(350, 100));
  ASSERT_EQ(grid.container->DeletePlot(1, 1), 0);
  EXPECT_TRUE(drag.Finish(300, 100).redraw);
  EXPECT_TRUE(grid.world.ErrorMessages().empty());
}

TEST_F(DragControllerTest, APressOnNothingStartsNoDragAndAReleaseDoesNothing) {
  EXPECT_FALSE(drag.Press(200, 100));
  EXPECT_EQ(drag.Current(), DragController::Drag::None);
  const DragController::Release release = drag.Finish(400, 100);
  EXPECT_FALSE(release.redraw);
  EXPECT_FALSE(release.updateHorizontalBar);
  EXPECT_EQ(grid.container->GetColumnWidth(1), 500);
}

struct CursorCase {
  const char* name;
  int x, y;
  CursorShape shape;
};

class DragCursorTest : public DragControllerTest,
                       public ::testing::WithParamInterface<CursorCase> {};

TEST_P(DragCursorTest, ShapeUnderTheMouseWithoutADrag) {
  EXPECT_EQ(drag.CursorAt(GetParam().x, GetParam().y), GetParam().shape);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DragCursorTest,
    ::testing::Values(CursorCase{"InsideAPlot", 200, 100, CursorShape::Arrow},
                      CursorCase{"ColumnBorder", 499, 100, CursorShape::SizeWestEast},
                      CursorCase{"ColumnBorderFirstLine", 498, 100, CursorShape::SizeWestEast},
                      CursorCase{"GapRightOfTheBorder", 500, 100, CursorShape::Arrow},
                      CursorCase{"LeftOfTheBorder", 497, 100, CursorShape::Arrow},
                      CursorCase{"RowBorder", 200, 335, CursorShape::SizeNorthSouth},
                      // Where a row and a column border cross, the row wins.
                      CursorCase{"Crossing", 499, 335, CursorShape::SizeNorthSouth},
                      CursorCase{"Divider", 351, 100, CursorShape::SizeWestEast},
                      CursorCase{"EmptyCellsHaveNoDivider", 851, 100, CursorShape::Arrow},
                      CursorCase{"Strip", 200, 20, CursorShape::Arrow}),
    KorTest::CaseName());

}  // namespace
