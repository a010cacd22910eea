/*
 * These tests check the Tessagram histogram widget by drawing it into RecordingPrimitives, which
 * records each primitive with its kind, coordinates, colour and depth instead of rasterising it.
 * Each test sets size, time range, count range and bin count, then calls Draw, which lays out the
 * AxisFrame margins and labels before emitting background, bars, outlines, peak text, axes, title,
 * artifact line and markers. Assertions read the layout back through the getters and the
 * AxisFrame, then filter the recorded calls by kind and depth. Parameter tables hold worked
 * layout, peak and too-narrow cases.
 */
#include "render/Tessagram.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "render/RecordingPrimitives.h"

namespace {

using namespace WidgetTest;

// --- Layout and labels: the worked examples ---------------------------------------------------

struct LayoutCase {
  // Used by CaseName to name each instantiated case, so it must be unique within its table.
  const char* name;
  int width, height;
  int64_t timeStart, timeEnd;
  int64_t yMin, yMax;
  int numBins;
  // Passed to SetShowAxisLabels: zero hides the labels but they are still computed into the
  // AxisFrame.
  int showLabels;
  // expected
  int barWidth;
  int left, bottom, top, right;
  // Expected as the pane height minus the 12 px title band, the bottom margin and the top margin,
  // e.g. 300 - 12 - 30 - 16 = 242 in the symmetric case.
  int plotHeight;
  std::vector<std::wstring> xLabels;
  std::vector<int> xPositions;        // empty: not checked
  std::vector<std::wstring> yLabels;  // empty with yPositions empty: not checked
  std::vector<int> yPositions;
};

// Label offsets from the plot's left edge at a fixed pixel step, e.g. Positions(40, 3) gives 0,
// 40, 80.
std::vector<int> Positions(int step, int count) {
  std::vector<int> out;
  for (int i = 0; i < count; ++i) out.push_back(i * step);
  return out;
}

class TessagramLayout : public ::testing::TestWithParam<LayoutCase> {};

// Draw with null counts still runs the full layout, so margins, bar width and label lists can be
// checked without any bars.
TEST_P(TessagramLayout, MarginsBarsAndLabels) {
  const LayoutCase& c = GetParam();
  RecordingPrimitives gl;
  Tessagram t(gl);
  t.SetSize(c.width, c.height);
  t.SetTimeRange(c.timeStart, c.timeEnd);
  t.SetYRange(c.yMin, c.yMax);
  t.SetNumBins(c.numBins);
  t.SetShowAxisLabels(c.showLabels);
  t.Draw(nullptr, 0);

  const AxisFrame& f = t.GetAxisFrame();
  EXPECT_EQ(t.GetBarWidth(), c.barWidth);
  EXPECT_EQ(t.GetPlotWidth(), c.barWidth * c.numBins);
  EXPECT_EQ(t.GetPlotHeight(), c.plotHeight);
  EXPECT_EQ(f.mLeftMargin, c.left);
  EXPECT_EQ(f.mBottomMargin, c.bottom);
  EXPECT_EQ(f.mTopMargin, c.top);
  EXPECT_EQ(f.mRightMargin, c.right);
  if (!c.xLabels.empty()) {
    EXPECT_EQ(f.mXLabels, c.xLabels);
  }
  if (!c.xPositions.empty()) {
    EXPECT_EQ(f.mXLabelPositions, c.xPositions);
  }
  if (!c.yLabels.empty()) {
    EXPECT_EQ(f.mYLabels, c.yLabels);
  }
  if (!c.yPositions.empty()) {
    EXPECT_EQ(f.mYLabelPositions, c.yPositions);
  }
  // Hidden labels are not drawn even though they are computed.
  EXPECT_EQ(CallsAt(gl, Kind::Text, -10).size(),
            c.showLabels ? f.mXLabels.size() + f.mYLabels.size() : 0u);
}

// Expected x labels for the symmetric case: 26 label times in microseconds, converted to whole
// milliseconds by truncation.
std::vector<std::wstring> SymmetricCase() {
  // -25500..25500 in steps of 2000 ms/1000, truncated toward zero: -25, -23, .., -1, 0, 2, .., 24
  std::vector<std::wstring> out;
  for (int i = 0; i <= 25; ++i) {
    // For example i = 12 gives -1500 us, -1.5 ms, printed as "-1"; i = 13 gives 500 us, printed as
    // "0".
    const double ms = (i * 2000.0 - 25500.0) / 1000.0;
    out.push_back(std::to_wstring(static_cast<int>(ms)));
  }
  return out;
}

// The horizontal margins are 15 on the right plus a left margin of 15 + 6 px per character of the
// widest count label + 7; e.g. "100" gives 40 and "7" gives 28. Width left over after whole bars
// is split between left and right.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, TessagramLayout,
    ::testing::Values(
        // 51 bins of 20 px over -25.5..25.5 ms: a label every 2 bins, 26 of them.
        LayoutCase{"symmetric",
                   1075,
                   300,
                   -25500,
                   25500,
                   0,
                   100,
                   51,
                   1,
                   20,
                   40,
                   30,
                   16,
                   15,
                   300 - 12 - 30 - 15 - 1,
                   SymmetricCase(),
                   Positions(40, 26),
                   {},
                   {}},
        // 51 bins of 8 px over -30..40 ms: every 6 bins, 9 labels, the last on bin edge 48.
        LayoutCase{"asymmetric",
                   463,
                   300,
                   -30000,
                   40000,
                   0,
                   100,
                   51,
                   1,
                   8,
                   40,
                   30,
                   16,
                   15,
                   242,
                   Strings({L"-30", L"-21", L"-13", L"-5", L"2", L"11", L"19", L"27", L"35"}),
                   Positions(48, 9),
                   {},
                   {}},
        // A count range of 7 over 100 px: labels 0, 3, 7.
        LayoutCase{"count axis",
                   143,
                   157,
                   0,
                   1000,
                   0,
                   7,
                   100,
                   1,
                   1,
                   28,
                   30,
                   15,
                   15,
                   100,
                   {},
                   {},
                   Strings({L"0", L"3", L"7"}),
                   {0, 42, 100}},
        // The count labels read v + yMin.
        LayoutCase{"count axis offset",
                   149,
                   157,
                   0,
                   1000,
                   5,
                   12,
                   100,
                   1,
                   1,
                   34,
                   30,
                   15,
                   15,
                   100,
                   {},
                   {},
                   Strings({L"5", L"8", L"12"}),
                   {0, 42, 100}},
        // Hidden labels: 15 on all sides; the odd plot height gives its pixel to the top.
        LayoutCase{"labels hidden",
                   300,
                   201,
                   0,
                   1000,
                   0,
                   100,
                   10,
                   0,
                   27,
                   15,
                   15,
                   16,
                   15,
                   201 - 12 - 15 - 15 - 1,
                   {},
                   {},
                   {},
                   {}},
        // Spare pixels are split to centre the plot area: 300 - 40 - 15 = 245 = 7 x 35.
        LayoutCase{
            "centred", 300, 200, 0, 1000, 0, 100, 7, 1, 35, 40, 30, 16, 15, 142, {}, {}, {}, {}},
        LayoutCase{"centred with spare",
                   302,
                   200,
                   0,
                   1000,
                   0,
                   100,
                   7,
                   1,
                   35,
                   41,
                   30,
                   16,
                   16,
                   142,
                   {},
                   {},
                   {},
                   {}}),
    CaseName<LayoutCase>);

// With SetLogXAxis the x labels are powers of ten starting at 1 and stopping at the last one not
// above the time range end.
TEST(TessagramLayout, LogarithmicAxisLabelsDecadesInMicroseconds) {
  RecordingPrimitives gl;
  Tessagram t(gl);
  // 255 - 28 - 15 = 212 px; 100 bins fit at 2 px each, leaving 12 spare pixels for centring.
  t.SetSize(255, 200);  // left margin 28: 212 px hold 100 bins of 2 px
  t.SetYRange(0, 5);
  t.SetNumBins(100);
  t.SetTimeRange(0, 50000);
  t.SetLogXAxis(1);
  t.Draw(nullptr, 0);
  const AxisFrame& f = t.GetAxisFrame();
  // Positions truncate: log10(10) x 200 / 4.699 = 42.56 gives 42, and 4 decades give 170.2, so
  // 170.
  ASSERT_EQ(t.GetPlotWidth(), 200);
  EXPECT_EQ(f.mXLabels, Strings({L"1", L"10", L"100", L"1000", L"10000"}));
  // log10(v) x 200 / log10(50000)
  EXPECT_EQ(f.mXLabelPositions, (std::vector<int>{0, 42, 85, 127, 170}));

  // An axis ending at 1 or below has only the first label.
  t.SetTimeRange(0, 1);
  // Changing the time range alone must trigger a new label layout on the next Draw.
  t.Draw(nullptr, 0);
  EXPECT_EQ(t.GetAxisFrame().mXLabels, Strings({L"1"}));
  EXPECT_EQ(t.GetAxisFrame().mXLabelPositions, (std::vector<int>{0}));
}

// --- Bars, outline and peak ------------------------------------------------------------------

struct PeakCase {
  const char* name;
  // Built by Bins(), so every case has exactly 51 entries even when only a few are non-zero.
  std::vector<int> counts;  // 51 bins; only the listed non-zero entries
  int barWidth;
  int expectedPeakIndex;  // -1: no peak text
  // True when the peak text is right-aligned to the bar's centre; the tables show this for peak
  // indices from 25 (half of 51) upward and left-aligned below.
  bool textEndsAtCentre;
};

class TessagramPeak : public ::testing::TestWithParam<PeakCase> {};

// Checks bar count, grey outline count and the single peak label's text and position for each
// count table.
TEST_P(TessagramPeak, PeakTextAndOutlines) {
  const PeakCase& c = GetParam();
  constexpr int kBins = 51;
  RecordingPrimitives gl;
  Tessagram t(gl);
  // left margin 15 + 6 x 2 + 7 = 34; available = barWidth x 51 exactly.
  t.SetSize(34 + 15 + c.barWidth * kBins, 300);
  t.SetYRange(0, 40);
  t.SetNumBins(kBins);
  t.SetTimeRange(-25500, 25500);
  t.Draw(c.counts.data(), static_cast<int>(c.counts.size()));
  ASSERT_EQ(t.GetBarWidth(), c.barWidth);

  const int left = t.GetAxisFrame().mLeftMargin;
  const int bottom = t.GetAxisFrame().mBottomMargin;
  // Pixels per count: the plot height spread over the count range 0..40, used to predict the peak
  // text's height.
  const double ppc = t.GetPlotHeight() / 40.0;
  int bars = 0;
  for (int count : c.counts) bars += count > 0;
  EXPECT_EQ(CallsAt(gl, Kind::FilledRect, -8).size(), static_cast<std::size_t>(bars));
  // Outlines: three grey lines per drawn bar from 3 px up; plus the two axes.
  std::size_t grey = 0;
  for (const DrawCall& line : CallsAt(gl, Kind::Line, -8)) grey += line.color == 0x808080;
  // Two grey lines are the axes; each drawn bar adds three outline lines only when the bar is at
  // least 3 px wide.
  EXPECT_EQ(grey, (c.barWidth >= 3 ? 3u * bars : 0u) + 2u);

  std::vector<DrawCall> peak;
  for (const DrawCall& text : CallsAt(gl, Kind::Text, -8)) peak.push_back(text);
  if (c.expectedPeakIndex < 0) {
    EXPECT_TRUE(peak.empty());
    return;
  }
  ASSERT_EQ(peak.size(), 1u);
  const int count = c.counts[c.expectedPeakIndex];
  EXPECT_EQ(peak[0].text, std::to_wstring(count));
  // For "low half starts at centre": left 34, bar width 8, index 10 gives a centre of 34 + 80 + 4
  // = 118, where the text "30" begins.
  const int centre = left + c.barWidth * c.expectedPeakIndex + c.barWidth / 2;
  const int width = 6 * static_cast<int>(peak[0].text.size());
  // Text width is taken as 6 px per character, so a right-aligned "30" would start 12 px left of
  // the centre.
  EXPECT_EQ(peak[0].xs[0], c.textEndsAtCentre ? centre - width : centre);
  EXPECT_EQ(peak[0].ys[0], bottom + static_cast<int>(count * ppc) + 2);
}

// Writes the listed (index, value) pairs into 51 zeroed bins; a later pair for the same index
// overwrites an earlier one.
std::vector<int> Bins(std::initializer_list<std::pair<int, int>> set) {
  std::vector<int> counts(51, 0);
  for (auto [index, value] : set) counts[index] = value;
  return counts;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TessagramPeak,
    ::testing::Values(PeakCase{"low half starts at centre", Bins({{10, 30}, {3, 5}}), 8, 10, false},
                      PeakCase{"middle ends at centre", Bins({{25, 30}, {3, 5}}), 8, 25, true},
                      PeakCase{"tie labels the lower index", Bins({{30, 20}, {40, 20}}), 8, 30,
                               true},
                      PeakCase{"tie in the low half", Bins({{5, 20}, {40, 20}}), 8, 5, false},
                      PeakCase{"all zero", Bins({}), 8, -1, false},
                      PeakCase{"width 2 has no outline", Bins({{10, 30}}), 2, 10, false},
                      PeakCase{"width 3 is outlined", Bins({{10, 30}}), 3, 10, false}),
    CaseName<PeakCase>);

// Shared pane of 149 x 200: left margin 34, 100 px of plot for 10 bins, and a 10 ms time range so
// each bin and each millisecond spans 10 px.
class TessagramDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    t.SetSize(34 + 15 + 10 * 10, 200);  // 10 bins of 10 px
    t.SetYRange(0, 40);
    t.SetNumBins(10);
    t.SetTimeRange(-5000, 5000);
  }
  RecordingPrimitives gl;
  Tessagram t{gl};
};

// Only positive counts produce a rectangle, and skipped bins still advance the x position, so bin
// 3 starts at left + 30.
TEST_F(TessagramDraw, BarsAdvanceOverEmptyBinsAndCapAtThePlotHeight) {
  const std::vector<int> counts = {0, 10, -3, 100, 20, 0, 0, 0, 0, 0};
  t.Draw(counts.data(), 10);
  const std::vector<DrawCall> bars = CallsAt(gl, Kind::FilledRect, -8);
  ASSERT_EQ(bars.size(), 3u);
  const int left = t.GetAxisFrame().mLeftMargin;
  const int bottom = t.GetAxisFrame().mBottomMargin;
  EXPECT_EQ(bars[0].xs, (std::vector<int>{left + 10, left + 20, left + 20, left + 10}));
  EXPECT_EQ(bars[1].xs[0], left + 30);
  // Bar heights are clamped to the plot height when the count exceeds the range maximum.
  EXPECT_EQ(bars[1].ys[2], bottom + t.GetPlotHeight());  // 100 > 40: capped
  EXPECT_EQ(bars[2].xs[0], left + 40);
  EXPECT_EQ(bars[0].color, t.GetForegroundColor());
}

// With the range starting at 10, only counts above 10 (11 and 40) give bars; 10 and 9 give none.
TEST_F(TessagramDraw, CountsBelowTheRangeStartDrawNoBar) {
  t.SetYRange(10, 40);
  const std::vector<int> counts = {10, 11, 9, 40, 10, 10, 10, 10, 10, 10};
  t.Draw(counts.data(), 10);
  EXPECT_EQ(CallsAt(gl, Kind::FilledRect, -8).size(), 2u);
}

// Draw reads at most the given count of entries; a negative count draws no bars at all.
TEST_F(TessagramDraw, ShortArraysAreNeverOverRead) {
  const std::vector<int> counts = {5, 5, 5};
  t.Draw(counts.data(), 3);
  EXPECT_EQ(CallsAt(gl, Kind::FilledRect, -8).size(), 3u);
  gl.Clear();
  t.Draw(counts.data(), -4);
  EXPECT_TRUE(CallsAt(gl, Kind::FilledRect, -8).empty());
}

// Null counts draw no bars, peak, axes or outlines (nothing at depth -8), yet the background, the
// default "No Title" text and the marker still appear.
TEST_F(TessagramDraw, NullCountsLeaveOutBarsPeakAndAxesOnly) {
  t.AddMarker(0);
  t.Draw(nullptr, 10);
  EXPECT_TRUE(CallsAt(gl, Kind::FilledRect, -8).empty());
  EXPECT_TRUE(CallsAt(gl, Kind::Line, -8).empty());
  EXPECT_EQ(CallsAt(gl, Kind::FilledRect, -19).size(), 1u);  // background
  EXPECT_NE(FindText(gl, L"No Title"), nullptr);
  EXPECT_EQ(CallsAt(gl, Kind::Line, -1).size(), 1u);  // the marker
}

TEST_F(TessagramDraw, TitleCentredAboveOrLeftOutWhenTooWide) {
  t.SetTitle(L"Peth");
  t.Draw(nullptr, 0);
  const DrawCall* title = FindText(gl, L"Peth");
  ASSERT_NE(title, nullptr);
  // Title x is half the pane width minus half its text width: 74 - 24 / 2 = 62; its baseline sits
  // 12 px below the top.
  EXPECT_EQ(title->xs[0], 149 / 2 - 12);
  EXPECT_EQ(title->ys[0], 200 - 12);
  EXPECT_EQ(title->depth, -3);

  gl.Clear();
  // At 6 px per character the 25-character title needs 150 px, one more than the pane.
  t.SetTitle(std::wstring(25, L'x'));  // 150 px, the pane is 149
  t.Draw(nullptr, 0);
  EXPECT_EQ(CallsAt(gl, Kind::Text, -3).size(), 0u);

  gl.Clear();
  t.SetTitle(L"Peth");
  t.SetShowTitle(0);
  t.Draw(nullptr, 0);
  EXPECT_EQ(CallsAt(gl, Kind::Text, -3).size(), 0u);
  // Hiding the title returns its 12 px band to the plot: 200 - 30 - 16 = 154.
  EXPECT_EQ(t.GetPlotHeight(), 200 - 30 - 15 - 1);  // the title band is given back
}

// The artifact line is drawn at depth -1 from time zero to the artifact time, clipped at the
// plot's right edge.
TEST_F(TessagramDraw, ArtifactLineStartsAtTimeZeroAndStopsAtTheRightEnd) {
  t.Draw(nullptr, 0);
  // Time zero lies in the middle of -5..5 ms, 50 of the 100 plot pixels from the left margin.
  const int zero = t.GetAxisFrame().mLeftMargin + 50;
  t.SetArtifactTime(2000);  // 2 ms of 10 ms over 100 px
  gl.Clear();
  t.Draw(nullptr, 0);
  std::vector<DrawCall> lines = CallsAt(gl, Kind::Line, -1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].xs, (std::vector<int>{zero, zero + 20}));
  EXPECT_EQ(lines[0].color, 0x00FFFFu);

  // 60 ms is past the 5 ms range end, so the line ends at the right edge of the plot instead.
  t.SetArtifactTime(60000);
  gl.Clear();
  t.Draw(nullptr, 0);
  lines = CallsAt(gl, Kind::Line, -1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].xs[1], t.GetAxisFrame().mLeftMargin + t.GetPlotWidth());
}

// Markers are emitted at depth -1 in the order they were added, each a vertical tick 3 px either
// side of the time axis.
TEST_F(TessagramDraw, MarkersAreShortRedTicksOnTheTimeAxis) {
  t.AddMarker(0);
  t.AddMarker(-5000);
  t.Draw(nullptr, 0);
  const int left = t.GetAxisFrame().mLeftMargin;
  const int bottom = t.GetAxisFrame().mBottomMargin;
  const std::vector<DrawCall> ticks = CallsAt(gl, Kind::Line, -1);
  ASSERT_EQ(ticks.size(), 2u);
  EXPECT_EQ(ticks[0].xs, (std::vector<int>{left + 50, left + 50}));
  EXPECT_EQ(ticks[0].ys, (std::vector<int>{bottom - 3, bottom + 3}));
  EXPECT_EQ(ticks[0].color, 0x0000FFu);
  EXPECT_EQ(ticks[1].xs[0], left);
}

// More bins than pixels: no bar can be drawn, so the pane shows its background, its title and
// one line that says why (shorter forms when the whole line is wider than the pane, none when
// even the shortest is), and nothing else; a layout with room draws the histogram again.
struct TooNarrowCase {
  // Used by CaseName; must be unique among the cases.
  std::string name;
  int width;  ///< of the pane; the plot area is 49 px narrower (labels of "40", margins)
  int bins;
  std::wstring note;
};

class TessagramTooNarrow : public ::testing::TestWithParam<TooNarrowCase> {};

TEST_P(TessagramTooNarrow, DrawsTheBackgroundTitleAndWhy) {
  const TooNarrowCase& c = GetParam();
  RecordingPrimitives gl;
  Tessagram t(gl);
  t.SetSize(c.width, 200);
  t.SetYRange(0, 40);
  t.SetNumBins(c.bins);
  t.SetTimeRange(-5000, 5000);
  t.SetTitle(L"Peth");
  t.AddMarker(0);
  t.SetArtifactTime(1000);
  t.SetAxisColor(0x123456);
  const std::vector<int> counts(c.bins, 20);
  t.Draw(counts.data(), c.bins);
  // Only the background and title are recorded, plus the note when one fits; bars, axes, labels,
  // marker and artifact line are all left out.
  ASSERT_EQ(gl.Calls().size(), c.note.empty() ? 2u : 3u);
  const DrawCall& background = gl.Calls()[0];
  EXPECT_EQ(background.kind, Kind::FilledRect);
  EXPECT_EQ(background.depth, -19);
  EXPECT_EQ(background.xs, (std::vector<int>{0, c.width, c.width, 0}));
  ASSERT_NE(FindText(gl, L"Peth"), nullptr);
  EXPECT_TRUE(t.GetAxisFrame().mXLabels.empty());
  if (!c.note.empty()) {
    const DrawCall& note = gl.Calls()[2];
    EXPECT_EQ(note.kind, Kind::Text);
    EXPECT_EQ(note.text, c.note);
    EXPECT_EQ(note.color, 0x123456u);
    EXPECT_EQ(note.depth, -3);
    // The note is centred by half its width at 6 px per character, e.g. a 22-character note starts
    // 66 px left of the pane's centre.
    EXPECT_EQ(note.xs[0], c.width / 2 - 3 * static_cast<int>(c.note.size()));
    // With the default layout the plot height is 142, so the note sits 71 px above the 30 px
    // bottom margin.
    EXPECT_EQ(note.ys[0], 30 + (200 - 12 - 30 - 15 - 1) / 2);  // the plot area's middle
  }

  gl.Clear();
  // Ten bins fit the same pane again, so the next Draw must drop the note and restore bars and
  // labels.
  t.SetNumBins(10);
  t.Draw(counts.data(), 10);
  EXPECT_EQ(FindText(gl, c.note), nullptr);
  EXPECT_EQ(CallsAt(gl, Kind::FilledRect, -8).size(), 10u);
  EXPECT_FALSE(t.GetAxisFrame().mXLabels.empty());
}

// Width 149 leaves 100 px of plot. The 22-character note needs 132 px: it fits 149 but not 120,
// where "Too narrow" (60 px) is used; at 60 px no note is drawn; 500 px holds the full
// 64-character line.
INSTANTIATE_TEST_SUITE_P(
    Cases, TessagramTooNarrow,
    ::testing::Values(TooNarrowCase{"OneBinTooMany", 149, 101, L"101 bins need 101 px"},
                      TooNarrowCase{"ThousandBins", 149, 1000, L"1000 bins need 1000 px"},
                      TooNarrowCase{"ShortestNote", 120, 1000, L"Too narrow"},
                      TooNarrowCase{"NoNoteFits", 60, 1000, L""},
                      TooNarrowCase{
                          "WholeLineWhereItFits", 500, 1000,
                          L"1000 bins need 1000 px: widen the column or lower the bin count"}),
    CaseName<TooNarrowCase>);

// 100 bins in exactly 100 px give 1 px bars, still drawn; any peak text is at depth -8, so depth
// -3 holds only the title.
TEST_F(TessagramDraw, OnePixelABinStillDrawsBars) {
  t.SetNumBins(100);  // the plot area is 100 px wide
  const std::vector<int> counts(100, 20);
  t.Draw(counts.data(), 100);
  EXPECT_EQ(t.GetBarWidth(), 1);
  EXPECT_EQ(CallsAt(gl, Kind::FilledRect, -8).size(), 100u);
  EXPECT_EQ(CallsAt(gl, Kind::Text, -3).size(), 1u);  // the title only
}

// The first Draw measures every label; later Draws measure only the title and the peak text, two
// queries per frame.
TEST_F(TessagramDraw, LabelsAreMeasuredOnlyWhenASettingChanges) {
  std::vector<int> counts(10, 7);
  // Index 7 is in the upper half of the 10 bins, so its peak text must be measured to right-align
  // it.
  counts[7] = 9;  // in the upper half: its text is measured to end at the bar's centre
  t.Draw(counts.data(), 10);
  const int first = gl.TextWidthQueries();
  for (int i = 0; i < 5; ++i) t.Draw(counts.data(), 10);
  // Each later frame measures only the title and the peak text.
  EXPECT_EQ(gl.TextWidthQueries() - first, 5 * 2);
  // Setting the same size and range must not force a new layout or label measurement.
  t.SetSize(149, 200);  // unchanged: no new layout
  t.SetYRange(0, 40);
  t.Draw(counts.data(), 10);
  EXPECT_EQ(gl.TextWidthQueries() - first, 6 * 2);
}

// Each primitive kind may appear only at its listed depths: -1 markers and artifact, -3 title, -8
// bars, outlines, peak and axes, -10 labels, -19 background.
TEST_F(TessagramDraw, DepthsPutMarkersOverTitleOverBarsOverLabelsOverBackground) {
  t.AddMarker(0);
  t.SetArtifactTime(1000);
  const std::vector<int> counts(10, 20);
  t.Draw(counts.data(), 10);
  for (const DrawCall& c : gl.Calls()) {
    switch (c.kind) {
      case Kind::FilledRect: EXPECT_TRUE(c.depth == -8 || c.depth == -19); break;
      case Kind::Text:
        EXPECT_TRUE(c.depth == -3 || c.depth == -8 || c.depth == -10) << c.depth;
        break;
      case Kind::Line:
        EXPECT_TRUE(c.depth == -1 || c.depth == -8 || c.depth == -10) << c.depth;
        break;
      default: ADD_FAILURE() << "unexpected primitive";
    }
  }
}

}  // namespace
