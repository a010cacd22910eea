// The canvas over the recording drawing primitives: the grid's geometry and the cursor tests,
// which cells a frame translates and draws, its borders, and the connection-status strip.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "container/PlotContainer.h"
#include "shell/Canvas.h"
#include "shell/GridGeometry.h"
#include "shell/ViewState.h"
#include "support/plots/PlotTestWorld.h"
#include "ViewOf.h"

namespace {

using Kind = DrawCall::Kind;

// A plot that notes each ReDraw by name and draws one marker line at its pane's origin.
class MarkerPlot : public DisplayPlot {
 public:
  MarkerPlot(const PlotServices& services, std::vector<std::wstring>& redraws)
      : DisplayPlot(services, Peth, true, L"Marker"), mRedraws(redraws), mGl(services.gl) {}

  int ReDraw() override {
    mRedraws.push_back(GetPlotName());
    mGl.DrawLine(0, 0, 1, 1, 0x123456, 1.0f, -3, 1.0f);
    return 0;
  }

 private:
  std::vector<std::wstring>& mRedraws;
  DrawingPrimitives& mGl;
};

// A world with a container of marker plots and a canvas over the world's recording primitives;
// the view is 799 x 599, unscrolled, as after a resize to 815 x 615.
class CanvasFixture : public ::testing::Test {
 protected:
  CanvasFixture() {
    PlotRegistry registry;
    registry.Register(Peth, [this](const PlotServices& services) -> std::unique_ptr<DisplayPlot> {
      return std::make_unique<MarkerPlot>(services, redraws);
    });
    container = std::make_unique<PlotContainer>(world.Services(), std::move(registry));
    canvas = std::make_unique<Canvas>(*container, world.gl, world.streams, view);
    SetView(0, 0);
  }

  void SetView(int left, int top) { view = KorTest::ViewOf(799, 599, left, top); }

  /// rows x columns of the given sizes; a plot "P<r><c>" in every cell when `fill`.
  void MakeGrid(const std::vector<int>& heights, const std::vector<int>& widths, bool fill) {
    ASSERT_EQ(container->SetNumRows(static_cast<int>(heights.size())), 0);
    ASSERT_EQ(container->SetNumColumns(static_cast<int>(widths.size())), 0);
    for (std::size_t r = 0; r < heights.size(); ++r) {
      ASSERT_EQ(container->SetRowHeight(static_cast<int>(r) + 1, heights[r]), 0);
    }
    for (std::size_t c = 0; c < widths.size(); ++c) {
      ASSERT_EQ(container->SetColumnWidth(static_cast<int>(c) + 1, widths[c]), 0);
    }
    if (!fill) return;
    for (std::size_t r = 1; r <= heights.size(); ++r) {
      for (std::size_t c = 1; c <= widths.size(); ++c) {
        ASSERT_EQ(container->AddPlot(L"P" + std::to_wstring(r) + std::to_wstring(c), Peth,
                                     static_cast<int>(r), static_cast<int>(c)),
                  0);
      }
    }
  }

  /// The translations of the frame's cells (the forward ones; each is undone right after).
  std::vector<std::pair<int, int>> CellTranslations() const {
    std::vector<std::pair<int, int>> moves;
    const std::vector<DrawCall> calls = world.gl.CallsOf(Kind::Translate);
    for (std::size_t i = 0; i < calls.size(); i += 2) {
      moves.emplace_back(calls[i].xs[0], calls[i].ys[0]);
      EXPECT_EQ(calls[i + 1].xs[0], -calls[i].xs[0]);
      EXPECT_EQ(calls[i + 1].ys[0], -calls[i].ys[0]);
    }
    return moves;
  }

  KorTest::PlotTestWorld world;
  std::vector<std::wstring> redraws;
  std::unique_ptr<PlotContainer> container;
  ViewState view;
  std::unique_ptr<Canvas> canvas;
};

// ---- Geometry --------------------------------------------------------------------------------

TEST(GridGeometry, EdgesWithGapsBetweenColumnsAndAdjoiningRows) {
  const GridGeometry grid({500, 400, 100}, {300, 200});
  EXPECT_EQ(grid.Left(1), 0);
  EXPECT_EQ(grid.Right(1), 500);
  EXPECT_EQ(grid.Left(2), 501);
  EXPECT_EQ(grid.Right(2), 901);
  EXPECT_EQ(grid.Left(3), 902);
  EXPECT_EQ(grid.Right(3), 1002);
  EXPECT_EQ(grid.ExtentX(), 1002);
  EXPECT_EQ(grid.Top(1), 0);
  EXPECT_EQ(grid.Bottom(1), -300);
  EXPECT_EQ(grid.Top(2), -300);
  EXPECT_EQ(grid.Bottom(2), -500);
  EXPECT_EQ(grid.ExtentY(), 500);
}

TEST(GridGeometry, EdgesStayExactBeyondTheIntRange) {
  const std::vector<int> widths(1000, 2'000'000'000);
  const GridGeometry grid(widths, {100});
  EXPECT_EQ(grid.Right(1000), int64_t{2'000'000'000} * 1000 + 999);
  int row = 0;
  int column = 0;
  ASSERT_TRUE(grid.CellAt(grid.Right(1000), -1, row, column));
  EXPECT_EQ(column, 1000);
}

struct HitCase {
  std::string name;
  std::vector<int> widths;
  std::vector<int> heights;
  bool strip;
  int left;
  int top;
  int x;
  int y;
  int row;     ///< GetCellAtPoint's row (-1: no cell)
  int column;  ///< GetCellAtPoint's column
};

class CanvasHitTest : public CanvasFixture, public ::testing::WithParamInterface<HitCase> {};

TEST_P(CanvasHitTest, CellUnderTheCursor) {
  const HitCase& c = GetParam();
  MakeGrid(c.heights, c.widths, false);
  ASSERT_EQ(container->AddPlot(L"Corner", Peth, 1, 1), 0);
  canvas->SetShowConnectionStatus(c.strip);
  SetView(c.left, c.top);
  int row = 99;
  int column = 99;
  const bool plot = canvas->GetCellAtPoint(c.x, c.y, row, column);
  EXPECT_EQ(row, c.row);
  EXPECT_EQ(column, c.column);
  EXPECT_EQ(plot, c.row == 1 && c.column == 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CanvasHitTest,
    ::testing::Values(
        // Two columns of 500: column 2 spans grid x 501..1001, 501 itself is the gap.
        HitCase{"RightEdgeOfColumn1", {500, 500}, {300}, true, 0, 0, 500, 100, 1, 1},
        HitCase{"GapBetweenColumns", {500, 500}, {300}, true, 0, 0, 501, 100, -1, -1},
        HitCase{"FirstPixelOfColumn2", {500, 500}, {300}, true, 0, 0, 502, 100, 1, 2},
        HitCase{"LeftEdgeOfColumn1", {500, 500}, {300}, true, 0, 0, 0, 100, -1, -1},
        HitCase{"RightOfTheGrid", {500, 500}, {300}, true, 0, 0, 1002, 100, -1, -1},
        // Strip shown: client y 36 is grid y -1, 335 is -300 (row 1's bottom), 336 row 2.
        HitCase{"TopRowOfRow1", {500}, {300, 300}, true, 0, 0, 10, 36, 1, 1},
        HitCase{"StripAboveRow1", {500}, {300, 300}, true, 0, 0, 10, 35, -1, -1},
        HitCase{"BottomOfRow1", {500}, {300, 300}, true, 0, 0, 10, 335, 1, 1},
        HitCase{"TopOfRow2", {500}, {300, 300}, true, 0, 0, 10, 336, 2, 1},
        HitCase{"BelowTheGrid", {500}, {300, 300}, true, 0, 0, 10, 636, -1, -1},
        // Strip hidden: every y 20 higher.
        HitCase{"HiddenStripTopOfRow1", {500}, {300, 300}, false, 0, 0, 10, 16, 1, 1},
        HitCase{"HiddenStripBottomOfRow1", {500}, {300, 300}, false, 0, 0, 10, 315, 1, 1},
        HitCase{"HiddenStripTopOfRow2", {500}, {300, 300}, false, 0, 0, 10, 316, 2, 1},
        // Scrolled right by 300 and down by 250.
        HitCase{"ScrolledGap", {500, 500}, {300, 300}, true, 300, -250, 201, 40, -1, -1},
        HitCase{"ScrolledColumn2", {500, 500}, {300, 300}, true, 300, -250, 202, 40, 1, 2},
        HitCase{"ScrolledBottomOfRow1", {500, 500}, {300, 300}, true, 300, -250, 10, 85, 1, 1},
        HitCase{"ScrolledTopOfRow2", {500, 500}, {300, 300}, true, 300, -250, 10, 86, 2, 1}),
    KorTest::CaseName());

struct BorderCase {
  std::string name;
  bool strip;
  int point;  ///< x for a column, y for a row
  bool isColumn;
  int expected;  ///< the column or row; -1 none
};

class CanvasBorderTest : public CanvasFixture, public ::testing::WithParamInterface<BorderCase> {};

// Columns of 500 and 400, rows of 300 and 200, no scroll.
TEST_P(CanvasBorderTest, RowOrColumnAtTheBorder) {
  const BorderCase& c = GetParam();
  MakeGrid({300, 200}, {500, 400}, false);
  canvas->SetShowConnectionStatus(c.strip);
  int found = 77;
  const int result = c.isColumn ? canvas->GetColumnAtBorder(c.point, 0, found)
                                : canvas->GetRowAtBorder(0, c.point, found);
  EXPECT_EQ(result, c.expected == -1 ? -1 : 0);
  // A miss leaves the column as it was and sets the row to -1.
  EXPECT_EQ(found, c.expected != -1 ? c.expected : (c.isColumn ? 77 : -1));
}

INSTANTIATE_TEST_SUITE_P(Table, CanvasBorderTest,
                         // Column 1's right edge R(1) is 500, column 2's 901: each border shows
                         // (and is found) at R - 2 and R - 1, not in the gap pixel R.
                         ::testing::Values(BorderCase{"Column1AtItsFirstLine", true, 498, true, 1},
                                           BorderCase{"Column1AtItsSecondLine", true, 499, true, 1},
                                           BorderCase{"Column2AtItsFirstLine", true, 899, true, 2},
                                           BorderCase{"Column2AtItsSecondLine", true, 900, true, 2},
                                           BorderCase{"NoColumnInside", true, 497, true, -1},
                                           BorderCase{"NoColumnInTheGap", true, 500, true, -1},
                                           BorderCase{"NoColumnPastTheLastGap", true, 901, true,
                                                      -1},
                                           BorderCase{"Row1AtItsBottom", true, 335, false, 1},
                                           BorderCase{"Row1OneAbove", true, 334, false, 1},
                                           BorderCase{"Row2AtItsBottom", true, 535, false, 2},
                                           BorderCase{"Row2OneAbove", true, 534, false, 2},
                                           BorderCase{"NoRowInside", true, 333, false, -1},
                                           BorderCase{"HiddenStripRow1", false, 315, false, 1}),
                         KorTest::CaseName());

// ---- Frames ------------------------------------------------------------------------------

// One row of 300 and one column of 500, no plot, strip shown, no scrolling.
TEST_F(CanvasFixture, SingleEmptyCell) {
  view.ready = 1;
  EXPECT_EQ(canvas->Draw(), 0);
  EXPECT_EQ(view.ready, 0);
  EXPECT_EQ(CellTranslations(), (std::vector<std::pair<int, int>>{{0, 279}}));
  std::vector<DrawCall> texts;
  for (const DrawCall& call : world.gl.CallsOf(Kind::Text)) {
    if (call.text == L"Empty Plot") texts.push_back(call);
  }
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].xs[0], 10);
  EXPECT_EQ(texts[0].ys[0], 10);
  EXPECT_EQ(texts[0].color, 0x808080u);
  EXPECT_EQ(texts[0].depth, 0);
  EXPECT_EQ(canvas->GetRowBorders(), (std::vector<int64_t>{-300, -299}));
  // The right border's lines on the edges 499 and 500 light the pixel columns left of them,
  // which the cursor sees at grid x 498 and 499.
  EXPECT_EQ(canvas->GetColumnBorders(), (std::vector<int64_t>{498, 499}));

  // The cell's border lines (after the strip's one), in the cell's coordinates.
  std::vector<DrawCall> lines = world.gl.CallsOf(Kind::Line);
  ASSERT_EQ(lines.size(), 5u);
  const std::vector<std::vector<int>> expected{
      {0, 500, 0, 0}, {0, 500, 1, 1}, {500, 500, 0, 300}, {499, 499, 0, 300}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const DrawCall& line = lines[i + 1];
    EXPECT_EQ((std::vector<int>{line.xs[0], line.xs[1], line.ys[0], line.ys[1]}), expected[i]);
    EXPECT_EQ(line.color, 0xEEEEEEu);
    EXPECT_EQ(line.depth, 0);
    EXPECT_FLOAT_EQ(line.size, 1.0f);
  }

  // The plot area, then the whole area again at the end.
  const std::vector<DrawCall> viewports = world.gl.CallsOf(Kind::Viewport);
  ASSERT_EQ(viewports.size(), 3u);
  EXPECT_EQ(viewports[1].ys, (std::vector<int>{0, 579}));
  EXPECT_EQ(viewports[2].xs, (std::vector<int>{0, 799}));
  EXPECT_EQ(viewports[2].ys, (std::vector<int>{0, 599}));
  EXPECT_EQ(world.gl.Calls().front().kind, Kind::BeginScene);

  // The border hit tests use what was drawn.
  EXPECT_TRUE(canvas->IsOverColumnBorder(498, 0));
  EXPECT_TRUE(canvas->IsOverColumnBorder(499, 0));
  EXPECT_FALSE(canvas->IsOverColumnBorder(497, 0));
  EXPECT_FALSE(canvas->IsOverColumnBorder(500, 0));
  EXPECT_TRUE(canvas->IsOverRowBorder(0, 335));
  EXPECT_TRUE(canvas->IsOverRowBorder(0, 334));
  EXPECT_FALSE(canvas->IsOverRowBorder(0, 336));
}

TEST_F(CanvasFixture, NoBorderIsFoundBeforeTheFirstFrame) {
  EXPECT_FALSE(canvas->IsOverColumnBorder(499, 0));
  EXPECT_FALSE(canvas->IsOverRowBorder(0, 335));
}

struct CullCase {
  std::string name;
  bool statsShown;
  std::vector<std::wstring> redrawn;
};

class CanvasCullTest : public CanvasFixture, public ::testing::WithParamInterface<CullCase> {};

// A 3 x 3 grid of 500 x 300 cells scrolled right by 900 and down by 350: row 1 and column 1
// are out of view, column 2 shows only its rightmost 101 pixels (less than its 150-pixel
// statistics panel), so its plots draw only while their panels are hidden.
TEST_P(CanvasCullTest, OnlyVisibleCellsAreTranslatedAndDrawn) {
  MakeGrid({300, 300, 300}, {500, 500, 500}, true);
  container->SetAllStatsVisible(GetParam().statsShown);
  SetView(900, -350);
  canvas->Draw();

  EXPECT_EQ(CellTranslations(),
            (std::vector<std::pair<int, int>>{{-399, 329}, {102, 329}, {-399, 29}, {102, 29}}));
  EXPECT_EQ(redraws, GetParam().redrawn);
  EXPECT_EQ(canvas->GetRowBorders(),
            (std::vector<int64_t>{-600, -599, -600, -599, -900, -899, -900, -899}));
  EXPECT_EQ(canvas->GetColumnBorders(),
            (std::vector<int64_t>{999, 1000, 1500, 1501, 999, 1000, 1500, 1501}));
  EXPECT_TRUE(world.ErrorMessages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, CanvasCullTest,
    ::testing::Values(CullCase{"StatsShown", true, {L"P23", L"P33"}},
                      CullCase{"StatsHidden", false, {L"P22", L"P23", L"P32", L"P33"}}),
    KorTest::CaseName());

TEST_F(CanvasFixture, ThePlotDrawsInsideItsCellBeforeTheBorders) {
  MakeGrid({300}, {500}, true);
  canvas->Draw();
  const std::vector<DrawCall>& calls = world.gl.Calls();
  std::size_t marker = 0;
  std::size_t firstBorder = 0;
  std::size_t translate = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].kind == Kind::Translate && translate == 0) translate = i;
    if (calls[i].kind == Kind::Line && calls[i].color == 0x123456) marker = i;
    if (calls[i].kind == Kind::Line && calls[i].color == 0xEEEEEE && calls[i].depth == 0 &&
        firstBorder == 0) {
      firstBorder = i;
    }
  }
  EXPECT_LT(translate, marker);
  EXPECT_LT(marker, firstBorder);
  EXPECT_EQ(redraws, std::vector<std::wstring>{L"P11"});
}

TEST_F(CanvasFixture, RowAndColumnSizesAreReadEveryFrame) {
  MakeGrid({300}, {500}, false);
  canvas->Draw();
  ASSERT_EQ(container->SetColumnWidth(1, 200), 0);
  canvas->Draw();
  EXPECT_EQ(canvas->GetColumnBorders(), (std::vector<int64_t>{198, 199}));
}

TEST_F(CanvasFixture, ThePlotUnderTheCursorIsTheOneWhoseDividerItIsOn) {
  MakeGrid({300}, {500, 500}, false);
  ASSERT_EQ(container->AddPlot(L"Left", Peth, 1, 1), 0);
  int row = -7;
  int column = -7;
  // The 150-pixel panel's divider is at pane x 350.
  EXPECT_TRUE(canvas->GetPlotUnderCursor(350, 100, row, column));
  EXPECT_EQ(row, 1);
  EXPECT_EQ(column, 1);
  row = column = -7;
  EXPECT_FALSE(canvas->GetPlotUnderCursor(300, 100, row, column));
  EXPECT_FALSE(canvas->GetPlotUnderCursor(851, 100, row, column));  // the empty cell
  container->SetAllStatsVisible(false);
  EXPECT_FALSE(canvas->GetPlotUnderCursor(350, 100, row, column));
  EXPECT_EQ(row, -7);
  EXPECT_EQ(column, -7);
}

// ---- The status strip ------------------------------------------------------------------------

struct StripCase {
  std::string name;
  bool connected;
  ColorRef status;
  std::wstring statusText;
};

class CanvasStripTest : public CanvasFixture, public ::testing::WithParamInterface<StripCase> {};

TEST_P(CanvasStripTest, TextsAndColours) {
  const StripCase& c = GetParam();
  world.streams.SetConnected(c.connected);
  world.streams.SetServerTexts(L"Loopback", L"rig-pc");
  world.streams.SetServerIPAddress(L"127.0.0.1:5000");
  canvas->Draw();

  std::vector<DrawCall> strip;
  for (const DrawCall& call : world.gl.CallsOf(Kind::Text)) {
    if (call.depth == -8) strip.push_back(call);
  }
  const std::vector<std::pair<std::wstring, ColorRef>> expected{
      {L"Connection Status: ", 0x808080},       {c.statusText, c.status},
      {L"     Server Application: ", 0x808080}, {L"Loopback", c.status},
      {L"     Server PC Name: ", 0x808080},     {L"rig-pc", c.status},
      {L"     Server IP Address: ", 0x808080},  {L"127.0.0.1:5000", c.status}};
  ASSERT_EQ(strip.size(), expected.size());
  int x = 2;
  for (std::size_t i = 0; i < strip.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(strip[i].text, expected[i].first);
    EXPECT_EQ(strip[i].color, expected[i].second);
    EXPECT_EQ(strip[i].xs[0], x);
    EXPECT_EQ(strip[i].ys[0], 6);
    x += RecordingPrimitives::kCharWidth * static_cast<int>(expected[i].first.size());
  }
  const std::vector<DrawCall> viewports = world.gl.CallsOf(Kind::Viewport);
  EXPECT_EQ(viewports[0].xs, (std::vector<int>{0, 799}));
  EXPECT_EQ(viewports[0].ys, (std::vector<int>{579, 20}));
  const std::vector<DrawCall> orthos = world.gl.CallsOf(Kind::Ortho);
  EXPECT_EQ(orthos[0].xs, (std::vector<int>{0, 799}));
  EXPECT_EQ(orthos[0].ys, (std::vector<int>{0, 20}));
  const DrawCall line = world.gl.CallsOf(Kind::Line).front();
  EXPECT_EQ((std::vector<int>{line.xs[0], line.ys[0], line.xs[1], line.ys[1]}),
            (std::vector<int>{0, 0, 799, 0}));
  EXPECT_EQ(line.color, 0xEEEEEEu);
  EXPECT_EQ(line.depth, -8);
}

INSTANTIATE_TEST_SUITE_P(Table, CanvasStripTest,
                         ::testing::Values(StripCase{"Connected", true, 0x00FF00, L"Connected"},
                                           StripCase{"Disconnected", false, 0x0000FF,
                                                     L"Disconnected"}),
                         KorTest::CaseName());

TEST_F(CanvasFixture, AHiddenStripGivesItsPixelsToThePlots) {
  canvas->SetShowConnectionStatus(false);
  EXPECT_EQ(canvas->GetStatusStripHeight(), 0);
  canvas->Draw();
  for (const DrawCall& call : world.gl.CallsOf(Kind::Text)) EXPECT_EQ(call.text, L"Empty Plot");
  const std::vector<DrawCall> viewports = world.gl.CallsOf(Kind::Viewport);
  ASSERT_EQ(viewports.size(), 2u);
  EXPECT_EQ(viewports[0].ys, (std::vector<int>{0, 599}));
  EXPECT_EQ(CellTranslations(), (std::vector<std::pair<int, int>>{{0, 299}}));

  world.gl.Clear();
  canvas->SetShowConnectionStatus(true);
  EXPECT_EQ(canvas->GetStatusStripHeight(), 20);
  canvas->Draw();
  EXPECT_EQ(world.gl.CallsOf(Kind::Viewport).size(), 3u);
  EXPECT_EQ(CellTranslations(), (std::vector<std::pair<int, int>>{{0, 279}}));
}

}  // namespace
