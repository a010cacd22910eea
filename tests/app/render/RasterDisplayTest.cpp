/*
 * Tests RasterDisplay against RecordingPrimitives, which records each draw call's kind,
 * coordinates, depth, colour and text instead of drawing pixels. Each test sets the pane size,
 * ranges and markers, then calls Draw with rows of times and one label per row. It then reads the
 * axis frame (margins, labels, label positions) or the recorded calls. Row times are in
 * microseconds and are cut to whole milliseconds before placement. Text is measured at 6 px a
 * character.
 */
#include "render/RasterDisplay.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "log/LogFile.h"
#include "platform/RecordingUiServices.h"
#include "render/RecordingPrimitives.h"
#include "support/TempDir.h"

namespace {

using namespace WidgetTest;
using Rows = std::vector<std::vector<int64_t>>;

// With labels shown and labels of `labelChars` characters the left margin is 15 + 6 n + 7;
// this gives the pane width for a plot area `plotWidth` wide.
int PaneWidthFor(int plotWidth, int labelChars) { return plotWidth + 15 + 15 + 6 * labelChars + 7; }

// Every test in this fixture draws into gl, so its recorded calls are the raster's output.
class RasterDisplayTest : public ::testing::Test {
 protected:
  RecordingPrimitives gl;
  RasterDisplay raster{gl};
};

// 400 px gives 8 steps of 50 px over 70 ms, i.e. 8.75 ms each. The label values are rounded down:
// -11.25 shows as "-12" and 6.25 as "6".
TEST_F(RasterDisplayTest, TimeLabelsEvery50PixelsOverTheRange) {
  // The worked example: a 400 px plot area over -20..50 ms.
  raster.SetSize(PaneWidthFor(400, 0), 300);
  raster.SetTimeRange(-20, 50);
  // With no rows and no labels the axes and time labels are still laid out.
  raster.Draw({}, {});
  ASSERT_EQ(raster.GetPlotWidth(), 400);
  EXPECT_EQ(raster.GetAxisFrame().mXLabels,
            Strings({L"-20", L"-12", L"-3", L"6", L"15", L"23", L"32", L"41", L"50"}));
  EXPECT_EQ(raster.GetAxisFrame().mXLabelPositions,
            (std::vector<int>{0, 50, 100, 150, 200, 250, 300, 350, 400}));
}

TEST_F(RasterDisplayTest, RowLabelsAtLeast20PixelsApartFromTheLowestRow) {
  // 100 rows over 200 px: row height 1.98, a label every 10 rows.
  std::vector<std::wstring> labels;
  for (int i = 0; i < 100; ++i) labels.push_back(std::to_wstring(1000 + i));
  // The 15 px top and 30 px bottom margins, plus 12 more, leave a 200 px plot area.
  raster.SetSize(PaneWidthFor(400, 4), 200 + 12 + 30 + 15);
  raster.Draw(Rows(100), labels);
  ASSERT_EQ(raster.GetPlotHeight(), 200);
  std::vector<std::wstring> texts;
  std::vector<int> positions;
  for (int i = 0; i < 100; i += 10) {
    texts.push_back(labels[i]);
    // Row i sits at (i + 1) * 200 / 101, truncated; for example, row 10 is at 11 * 1.98 = 21.78,
    // which gives 21.
    positions.push_back(static_cast<int>((i + 1) * (200 / 101.0)));
  }
  EXPECT_EQ(raster.GetAxisFrame().mYLabels, texts);
  EXPECT_EQ(raster.GetAxisFrame().mYLabelPositions, positions);
}

// With labels shown, the left margin is 15 + 6 px per character of the last label + 7. With labels
// hidden it is 15, and the bottom margin drops from 30 to 15.
TEST_F(RasterDisplayTest, LeftMarginFollowsTheLastRowLabel) {
  struct Case {
    std::vector<std::wstring> labels;
    int rows;
    int showLabels;
    int left, bottom;
  };
  const std::vector<Case> cases = {
      {Strings({L"1", L"123456789012"}), 2, 1, 15 + 72 + 7, 30},
      {Strings({L"123456789012", L"1"}), 2, 1, 15 + 6 + 7, 30},  // the last one counts
      {{}, 0, 1, 15 + 7, 30},
      {{}, 3, 1, 15 + 7, 30},  // rows without labels: no label read
      {Strings({L"123456789012"}), 1, 0, 15, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "rows " << c.rows << " labels " << c.labels.size()
                                      << " shown " << c.showLabels);
    RecordingPrimitives g;
    RasterDisplay r(g);
    r.SetSize(500, 300);
    r.SetShowAxisLabels(c.showLabels);
    r.Draw(Rows(static_cast<std::size_t>(c.rows), std::vector<int64_t>{0}), c.labels);
    EXPECT_EQ(r.GetAxisFrame().mLeftMargin, c.left);
    EXPECT_EQ(r.GetAxisFrame().mBottomMargin, c.bottom);
    EXPECT_EQ(r.GetAxisFrame().mTopMargin, 15);
    EXPECT_EQ(r.GetAxisFrame().mRightMargin, 15);
    EXPECT_EQ(r.GetPlotWidth(), 500 - 15 - c.left);
  }
}

// The first Draw sets a 28 px margin. A longer last label changes nothing until SetYRange is
// called. Then "123456" gives 15 + 36 + 7.
TEST_F(RasterDisplayTest, NewTrialRecomputesTheMarginOnlyThroughTheYRange) {
  raster.SetSize(500, 300);
  raster.Draw(Rows(1), Strings({L"1"}));
  EXPECT_EQ(raster.GetAxisFrame().mLeftMargin, 15 + 6 + 7);
  raster.Draw(Rows(2), Strings({L"1", L"123456"}));
  EXPECT_EQ(raster.GetAxisFrame().mLeftMargin, 15 + 6 + 7);  // no setting changed
  raster.SetYRange(123456, 123456);
  raster.Draw(Rows(2), Strings({L"1", L"123456"}));
  EXPECT_EQ(raster.GetAxisFrame().mLeftMargin, 15 + 36 + 7);
}

TEST_F(RasterDisplayTest, DotsPerRowAtTheirTimeAndRowHeight) {
  raster.SetSize(PaneWidthFor(400, 1), 200 + 12 + 30 + 15);
  // The pane leaves a 400 px area, and the range spans 40 ms.
  raster.SetTimeRange(-20, 20);  // 10 px a millisecond
  // -999 us truncates to 0 ms and lands at left+200, not left+190. 19999 us truncates to 19 ms, 39
  // ms past the start, which is 390 px. Row 1 is empty and adds no dots.
  const Rows rows = {{-20000, 0, 19999}, {}, {5500, -999}};
  raster.Draw(rows, Strings({L"1", L"2", L"3"}));
  const std::vector<DrawCall> dots = gl.CallsOf(Kind::Points);
  ASSERT_EQ(dots.size(), 1u);  // one call for the whole frame
  const int left = raster.GetAxisFrame().mLeftMargin;
  const int bottom = raster.GetAxisFrame().mBottomMargin;
  // Offsets are whole milliseconds (truncated toward zero) before they are placed.
  EXPECT_EQ(dots[0].xs, (std::vector<int>{left, left + 200, left + 390, left + 250, left + 200}));
  // Three rows plus one share the 200 px, so row r sits at (r + 1) * 50 above the bottom.
  const int row0 = bottom + 50, row2 = bottom + 150;  // 200 / 4 per row
  EXPECT_EQ(dots[0].ys, (std::vector<int>{row0, row0, row0, row2, row2}));
  EXPECT_EQ(dots[0].depth, -8);
  EXPECT_EQ(dots[0].color, raster.GetForegroundColor());
  EXPECT_EQ(dots[0].size, 1.0f);
}

TEST_F(RasterDisplayTest, OffsetsBeforeTheRangeAreLeftOutAndLoggedOnceWithoutABox) {
  KorTest::TempDir dir;
  RecordingUiServices ui;
  LogFile log(&ui);
  ASSERT_EQ(log.SetLogFilename(dir.wfile("raster.txt")), 0);
  RecordingPrimitives g;
  RasterDisplay r(g, &log);
  r.SetSize(500, 300);
  r.SetTimeRange(-20, 50);
  // -30 ms lies 10 ms before the range starts, hence the logged offset -10. Only the dot at 0 ms
  // survives.
  const Rows rows = {{-30000, 0}, {-25000}};
  r.Draw(rows, Strings({L"1", L"2"}));
  r.Draw(rows, Strings({L"1", L"2"}));
  const std::vector<DrawCall> dots = g.CallsOf(Kind::Points);
  ASSERT_EQ(dots.size(), 2u);
  EXPECT_EQ(dots[0].xs.size(), 1u);                  // only the dot at 0 ms
  EXPECT_EQ(CallsAt(g, Kind::Line, -8).size(), 4u);  // the axes are still drawn
  // The bad offset produced no message box; only the log records it.
  EXPECT_TRUE(ui.Messages().empty());
  log.CloseLogFile();
  std::ifstream in(dir.file("raster.txt"));
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  const std::string needle = "Invalid value calculated GetPixelForTime(), timeOffset = -10";
  ASSERT_NE(s.find(needle), std::string::npos) << s;
  // Searching again from past the first match finds nothing, so the message was written once
  // across both Draws.
  EXPECT_EQ(s.find(needle, s.find(needle) + 1), std::string::npos);
}

TEST_F(RasterDisplayTest, MarkersRunFullHeightAndTheArtifactLineIsCut) {
  raster.SetSize(PaneWidthFor(400, 0), 300);
  raster.SetTimeRange(-20, 20);
  raster.SetMarkerTimes({0});
  raster.SetArtifactTime(100);
  raster.Draw({}, {});
  const int left = raster.GetAxisFrame().mLeftMargin;
  const int bottom = raster.GetAxisFrame().mBottomMargin;
  // Depth -1 holds exactly the artifact line and the marker.
  const std::vector<DrawCall> lines = CallsAt(gl, Kind::Line, -1);
  ASSERT_EQ(lines.size(), 2u);
  // The artifact line runs from 0 ms toward 100 ms and stops at the end of the range (20 ms),
  // which is x = left+400.
  EXPECT_EQ(lines[0].xs, (std::vector<int>{left + 200, left + 400}));  // artifact, cut
  EXPECT_EQ(lines[0].color, 0x00FFFFu);
  EXPECT_EQ(lines[1].xs, (std::vector<int>{left + 200, left + 200}));
  // The marker starts 3 px below the plot's bottom and reaches its top.
  EXPECT_EQ(lines[1].ys, (std::vector<int>{bottom - 3, bottom + raster.GetPlotHeight()}));
  EXPECT_EQ(lines[1].color, 0x0000FFu);
}

// A plot area below 50 px draws no dots, axes or labels: the pane shows its background, its
// title and one line that says why (shorter forms when the whole line is wider than the pane,
// none when even the shortest is); at 50 px the raster is drawn.
TEST_F(RasterDisplayTest, NarrowPlotAreaSaysWhyInsteadOfTheRows) {
  struct Case {
    int plotWidth;
    int labelChars;
    bool rows;          ///< the raster is drawn
    std::wstring note;  ///< empty: none
  };
  // A character is 6 px wide. At 49 px with 1-char labels the pane is 92 px: the full note (198
  // px) is too wide, but "Rows need 50 px" (90 px) fits. With 20-char labels the pane is 206 px,
  // so the full note fits. At -10 px the pane is 69 px, so only "Too narrow" (60 px) fits. At 0 px
  // the pane is 55 px and no note fits.
  const Case cases[] = {{49, 1, false, L"Rows need 50 px"},
                        {49, 20, false, L"Rows need 50 px: widen the column"},
                        {-10, 7, false, L"Too narrow"},
                        {0, 3, false, L""},
                        {50, 0, true, L""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "plot area " << c.plotWidth << ", labels of " << c.labelChars);
    RecordingPrimitives calls;
    RasterDisplay r(calls);
    const int width = PaneWidthFor(c.plotWidth, c.labelChars);
    r.SetSize(width, 300);
    r.SetTitle(L"Raster");
    r.SetTimeRange(-20, 50);
    r.SetMarkerTimes({0});
    r.SetArtifactTime(10);
    r.Draw(Rows(3, {0, 5000}), std::vector<std::wstring>(3, std::wstring(c.labelChars, L'7')));
    if (c.rows) {
      EXPECT_EQ(CallsAt(calls, Kind::Points, -8).size(), 1u);
      EXPECT_EQ(CallsAt(calls, Kind::Text, -3).size(), 1u);  // the title only
      continue;
    }
    // The calls are the background rectangle and the title, plus the note when there is one.
    ASSERT_EQ(calls.Calls().size(), c.note.empty() ? 2u : 3u);
    EXPECT_EQ(calls.Calls()[0].kind, Kind::FilledRect);
    EXPECT_EQ(calls.Calls()[0].depth, -19);
    EXPECT_NE(FindText(calls, L"Raster"), nullptr);
    EXPECT_TRUE(r.GetAxisFrame().mXLabels.empty());
    if (c.note.empty()) continue;
    const DrawCall& note = calls.Calls()[2];
    EXPECT_EQ(note.text, c.note);
    EXPECT_EQ(note.depth, -3);
    EXPECT_EQ(note.color, r.GetAxisColor());
    // The note is centred: half the pane minus half its 6 px-a-character width.
    EXPECT_EQ(note.xs[0], width / 2 - 3 * static_cast<int>(c.note.size()));
    // The note sits at the bottom margin plus half of the 243 px left after the 12, 30 and 15 px
    // bands.
    EXPECT_EQ(note.ys[0], 30 + (300 - 12 - 30 - 15) / 2);
  }
}

TEST_F(RasterDisplayTest, TitleIsCentredAndNeverLeftOfThePane) {
  raster.SetSize(100, 300);
  raster.SetTitle(std::wstring(16, L'x'));  // 96 px
  raster.Draw({}, {});
  const std::vector<DrawCall> title = CallsAt(gl, Kind::Text, -3);
  ASSERT_EQ(title.size(), 1u);
  // 96 px centred in a 100 px pane starts at x = 2.
  EXPECT_EQ(title[0].xs[0], 50 - 48);
  gl.Clear();
  raster.SetTitle(std::wstring(17, L'x'));  // 102 px: wider than the pane
  raster.Draw({}, {});
  // At 102 px the title would start left of the pane, so it is not drawn.
  EXPECT_TRUE(CallsAt(gl, Kind::Text, -3).empty());
}

}  // namespace
