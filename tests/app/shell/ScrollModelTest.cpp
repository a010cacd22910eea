// The main window's resize and scroll arithmetic over the view state.

#include <gtest/gtest.h>

#include <string>

#include "shell/ScrollModel.h"
#include "shell/ViewState.h"
#include "support/plots/PlotTestWorld.h"
#include "ViewOf.h"

namespace {

using KorTest::ViewOf;
using ScrollModel::ScrollBarSetting;
using ScrollModel::ScrollCode;

struct SizeCase {
  std::string name;
  int clientWidth;
  int clientHeight;
  bool accepted;
  int width;
  int height;
};

class ApplyClientSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ApplyClientSizeTest, DrawingArea) {
  const SizeCase& c = GetParam();
  ViewState view = ViewOf(11, 13, 40, -60);
  const bool accepted = ScrollModel::ApplyClientSize(view, c.clientWidth, c.clientHeight);
  EXPECT_EQ(accepted, c.accepted);
  EXPECT_EQ(view.width, c.width);
  EXPECT_EQ(view.height, c.height);
  EXPECT_EQ(view.right, 40 + view.width);
  EXPECT_EQ(view.bottom, -60 - view.height);
  EXPECT_EQ(view.ready, accepted ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ApplyClientSizeTest,
    ::testing::Values(SizeCase{"Odd", 815, 615, true, 799, 599},
                      SizeCase{"EvenMadeOdd", 816, 616, true, 801, 601},
                      // A client narrower than the bar's band still gives one pixel.
                      SizeCase{"NarrowerThanTheBand", 10, 600, true, 1, 585},
                      SizeCase{"OnePixelWide", 1, 600, true, 1, 585},
                      SizeCase{"BandPlusOne", 16, 16, true, 1, 1},
                      SizeCase{"Minimised", 800, 15, false, 11, 13},
                      SizeCase{"NoWidth", 0, 600, false, 11, 13},
                      SizeCase{"TooWide", 10001, 600, false, 11, 13},
                      SizeCase{"Largest", 10000, 10000, true, 9985, 9985}),
    KorTest::CaseName());

struct BarCase {
  std::string name;
  int visible;     ///< width, or height (of the plot area when the strip is 0)
  int strip;       ///< vertical only
  int64_t extent;  ///< the grid's extent
  int offset;      ///< left, or -top
  ScrollBarSetting expected;
  int offsetAfter;  ///< left or -top after the update
};

class ScrollBarUpdateTest : public ::testing::TestWithParam<BarCase> {};

TEST_P(ScrollBarUpdateTest, HorizontalAndVertical) {
  const BarCase& c = GetParam();
  if (c.strip == 0) {
    ViewState horizontal = ViewOf(c.visible, 599, c.offset, 0);
    EXPECT_EQ(ScrollModel::UpdateHorizontal(horizontal, c.extent), c.expected);
    EXPECT_EQ(horizontal.left, c.offsetAfter);
    EXPECT_EQ(horizontal.right, c.offsetAfter + c.visible);
  }
  ViewState vertical = ViewOf(799, c.visible + c.strip, 0, -c.offset);
  EXPECT_EQ(ScrollModel::UpdateVertical(vertical, c.extent, c.strip), c.expected);
  EXPECT_EQ(vertical.top, -c.offsetAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScrollBarUpdateTest,
    ::testing::Values(
        // The whole grid fits: one whole page, the view back at its start.
        BarCase{"GridFits", 799, 0, 500, 30, {32766, 0}, 0},
        // 799 of 3000: a page of trunc(799 / 3000 * 32766) = 8726.
        BarCase{"Start", 799, 0, 3000, 0, {8726, 0}, 0},
        BarCase{"End", 799, 0, 3000, 2201, {8726, 24039}, 2201},
        // The strip takes 20 pixels of the height: 579 of 3000 are seen.
        BarCase{"PlotAreaStart", 579, 20, 3000, 0, {6323, 0}, 0},
        BarCase{"PlotAreaEnd", 579, 20, 3000, 2421, {6323, 26442}, 2421},
        // A grid 10 pixels higher than the plot area (but lower than the drawing area)
        // still scrolls.
        BarCase{"BetweenPlotAreaAndDrawingArea", 579, 20, 589, 10, {32209, 556}, 10},
        // Beyond 65,537 pixels a 32-bit product would overflow.
        BarCase{"Overflow", 799, 0, 100000, 99201, {261, 32504}, 99201},
        // Scrolled past the end by lines: the position stops at the range's end.
        BarCase{"PastTheEnd", 799, 0, 3000, 40000, {8726, 32766}, 40000}),
    KorTest::CaseName());

TEST(ScrollModel, AnEmptyGridOnlyReturnsToTheTop) {
  ViewState view = ViewOf(799, 599, 0, -50);
  EXPECT_EQ(ScrollModel::UpdateVertical(view, 0, 20), ScrollBarSetting{});
  EXPECT_EQ(view.top, 0);
  EXPECT_EQ(view.bottom, -599);
}

TEST(ScrollModel, MaxThumbPositionLeavesRoomForThePage) {
  EXPECT_EQ(ScrollModel::MaxThumbPosition(32766), 0);
  EXPECT_EQ(ScrollModel::MaxThumbPosition(8726), 24041);
  EXPECT_EQ(ScrollModel::MaxThumbPosition(0), 32767);
}

struct ScrollCase {
  std::string name;
  bool horizontal;
  ScrollCode code;
  int thumb;
  int offsetBefore;  ///< left, or -top
  int64_t extent;
  bool moved;  ///< the handler's answer
  int offsetAfter;
};

class ScrollActionTest : public ::testing::TestWithParam<ScrollCase> {};

// A drawing area of 799 x 599 with the strip shown (a plot area 579 high).
TEST_P(ScrollActionTest, Offset) {
  const ScrollCase& c = GetParam();
  if (c.horizontal) {
    ViewState view = ViewOf(799, 599, c.offsetBefore, 0);
    EXPECT_EQ(ScrollModel::ScrollHorizontally(view, c.code, c.thumb, c.extent), c.moved);
    EXPECT_EQ(view.left, c.offsetAfter);
    EXPECT_EQ(view.right, view.left + 799);
  } else {
    ViewState view = ViewOf(799, 599, 0, -c.offsetBefore);
    EXPECT_EQ(ScrollModel::ScrollVertically(view, c.code, c.thumb, c.extent, 20), c.moved);
    EXPECT_EQ(view.top, -c.offsetAfter);
    EXPECT_EQ(view.bottom, view.top - 599);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScrollActionTest,
    ::testing::Values(
        ScrollCase{"LineLeftAtTheEdge", true, ScrollCode::LineBack, 0, 0, 3000, false, 0},
        ScrollCase{"LineLeft", true, ScrollCode::LineBack, 0, 5, 3000, true, 4},
        ScrollCase{"LineRight", true, ScrollCode::LineForward, 0, 5, 3000, true, 6},
        ScrollCase{"PageLeftStopsAtZero", true, ScrollCode::PageBack, 0, 100, 3000, true, 0},
        ScrollCase{"PageLeft", true, ScrollCode::PageBack, 0, 1000, 3000, true, 601},
        // Half of 799, truncated; past the end is not limited.
        ScrollCase{"PageRight", true, ScrollCode::PageForward, 0, 2800, 3000, true, 3199},
        ScrollCase{"Thumb", true, ScrollCode::ThumbTrack, 16383, 0, 3000, true, 1499},
        ScrollCase{"ThumbOverflow", true, ScrollCode::ThumbPosition, 32000, 0, 100000, true, 97659},
        ScrollCase{"LeftEdge", true, ScrollCode::ToStart, 0, 700, 3000, true, 0},
        ScrollCase{"RightEdge", true, ScrollCode::ToEnd, 0, 0, 3000, true, 2201},
        ScrollCase{"RightEdgeOfANarrowGrid", true, ScrollCode::ToEnd, 0, 0, 500, true, 0},
        ScrollCase{"RightEdgeOverflow", true, ScrollCode::ToEnd, 0, 0, 100000, true, 99201},
        ScrollCase{"EndScroll", true, ScrollCode::EndScroll, 0, 42, 3000, true, 42},
        // Vertically a line up at the top still answers true (an update and a redraw follow).
        ScrollCase{"LineUpAtTheTop", false, ScrollCode::LineBack, 0, 0, 3000, true, 0},
        ScrollCase{"LineUp", false, ScrollCode::LineBack, 0, 5, 3000, true, 4},
        ScrollCase{"LineDown", false, ScrollCode::LineForward, 0, 5, 3000, true, 6},
        ScrollCase{"PageUpStopsAtTheTop", false, ScrollCode::PageBack, 0, 100, 3000, true, 0},
        ScrollCase{"PageDown", false, ScrollCode::PageForward, 0, 2800, 3000, true, 3099},
        ScrollCase{"ThumbDown", false, ScrollCode::ThumbTrack, 16383, 0, 3000, true, 1499},
        ScrollCase{"ThumbOverflowDown", false, ScrollCode::ThumbPosition, 32000, 0, 100000, true,
                   97659},
        ScrollCase{"Top", false, ScrollCode::ToStart, 0, 900, 3000, true, 0},
        // The bottom brings the last row to the bottom of the plot area (579 high).
        ScrollCase{"Bottom", false, ScrollCode::ToEnd, 0, 0, 3000, true, 2421},
        ScrollCase{"BottomOfAShortGrid", false, ScrollCode::ToEnd, 0, 0, 300, true, 0},
        ScrollCase{"BottomJustTaller", false, ScrollCode::ToEnd, 0, 0, 589, true, 10}),
    KorTest::CaseName());

// A line right at the far right end of the int range keeps right = left + width in range.
TEST(ScrollModel, OffsetsSaturate) {
  ViewState view = ViewOf(799, 599, 2147483647 - 799, 0);
  ScrollModel::ScrollHorizontally(view, ScrollCode::LineForward, 0, 3000);
  EXPECT_EQ(view.right, 2147483647);
  ViewState low = ViewOf(799, 599, 0, -2147483647 + 599);
  ScrollModel::ScrollVertically(low, ScrollCode::LineForward, 0, 3000, 20);
  EXPECT_EQ(low.bottom, -2147483647 - 1);
}

}  // namespace
