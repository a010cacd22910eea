#include "render/WaveformDisplay.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "render/AxisFrame.h"
#include "render/RecordingPrimitives.h"

namespace {

using namespace WidgetTest;

TEST(DrawAxisLabels, TicksAndTextsAroundTheAxes) {
  RecordingPrimitives gl;
  AxisFrame frame;
  frame.mLeftMargin = 40;
  frame.mBottomMargin = 30;
  frame.mAxisColor = 0x123456;
  frame.AddXLabel(gl, 0, L"-25");
  frame.AddXLabel(gl, 40, L"0");
  frame.AddYLabel(gl, 100, L"1000");
  DrawAxisLabels(gl, frame);
  const std::vector<DrawCall>& calls = gl.Calls();
  ASSERT_EQ(calls.size(), 6u);
  for (const DrawCall& c : calls) {
    EXPECT_EQ(c.depth, -10);
    EXPECT_EQ(c.color, 0x123456u);
  }
  EXPECT_EQ(calls[0].xs, (std::vector<int>{40, 40}));
  EXPECT_EQ(calls[0].ys, (std::vector<int>{30, 23}));
  EXPECT_EQ(calls[1].text, L"-25");
  EXPECT_EQ(calls[1].xs[0], 40 - 9);
  EXPECT_EQ(calls[1].ys[0], 15);
  EXPECT_EQ(calls[3].xs[0], 80 - 3);
  EXPECT_EQ(calls[4].xs, (std::vector<int>{40, 33}));
  EXPECT_EQ(calls[4].ys, (std::vector<int>{130, 130}));
  EXPECT_EQ(calls[5].xs[0], 40 - 24 - 7);
  EXPECT_EQ(calls[5].ys[0], 126);
}

class WaveformDisplayTest : public ::testing::Test {
 protected:
  // A pane whose plot area is `plotWidth` x `plotHeight` with labels for -32767..32767.
  void Frame(int plotWidth, int plotHeight) {
    w.SetYRange(-32767, 32767);
    w.SetSize(plotWidth + 58 + 15, plotHeight + 12 + 30 + 15);
  }
  int Left() const { return w.GetAxisFrame().mLeftMargin; }
  int Bottom() const { return w.GetAxisFrame().mBottomMargin; }
  const DrawCall& OnlyStrip() {
    strips = gl.CallsOf(Kind::LineStrip);
    EXPECT_EQ(strips.size(), 1u);
    if (strips.empty()) strips.emplace_back();
    return strips[0];
  }

  RecordingPrimitives gl;
  WaveformDisplay w{gl};
  std::vector<DrawCall> strips;
};

TEST_F(WaveformDisplayTest, FullScaleLabelsGiveMargin58AndSixVerticalLabels) {
  Frame(400, 250);
  w.DrawAverage(nullptr, 0);
  EXPECT_EQ(Left(), 58);
  EXPECT_EQ(w.GetPlotHeight(), 250);
  EXPECT_EQ(w.GetAxisFrame().mYLabels,
            Strings({L"-32767", L"-19661", L"-6554", L"6553", L"19660", L"32767"}));
  EXPECT_EQ(w.GetAxisFrame().mYLabelPositions, (std::vector<int>{0, 50, 100, 150, 200, 250}));
}

TEST_F(WaveformDisplayTest, PlotAreaBelow50HighHasNoVerticalLabels) {
  Frame(400, 49);
  w.SetTimeRange(-100, 100);
  w.DrawAverage(nullptr, 0);
  EXPECT_TRUE(w.GetAxisFrame().mYLabels.empty());
  EXPECT_EQ(w.GetAxisFrame().mXLabels.size(), 9u);
}

TEST_F(WaveformDisplayTest, AverageSpansThePlotAreaAndIsClamped) {
  Frame(400, 200);
  w.SetYRange(-100, 100);
  std::vector<int> values(400, 0);
  values[10] = 500;   // above the range: on the top edge
  values[20] = -500;  // below: on the bottom edge
  values[30] = 50;
  w.DrawAverage(values.data(), 400);
  const DrawCall& strip = OnlyStrip();
  ASSERT_EQ(strip.xs.size(), 400u);
  EXPECT_EQ(strip.xs.front(), Left());
  EXPECT_EQ(strip.xs.back(), Left() + w.GetPlotWidth());
  EXPECT_EQ(strip.depth, 0);
  EXPECT_EQ(strip.ys[0], Bottom() + 100);
  EXPECT_EQ(strip.ys[10], Bottom() + 200);
  EXPECT_EQ(strip.ys[20], Bottom());
  EXPECT_EQ(strip.ys[30], Bottom() + 150);
  // Horizontal axis, middle line, vertical axis.
  const std::vector<DrawCall> axes = CallsAt(gl, Kind::Line, -8);
  ASSERT_EQ(axes.size(), 3u);
  EXPECT_EQ(axes[1].ys, (std::vector<int>{Bottom() + 100, Bottom() + 100}));
}

TEST_F(WaveformDisplayTest, CountsOfZeroAndOneAndZeroRangeAreDrawnSafely) {
  Frame(400, 200);
  const int one = 7;
  w.DrawAverage(&one, 1);
  const std::vector<DrawCall> points = gl.CallsOf(Kind::Points);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].xs, (std::vector<int>{Left()}));
  EXPECT_TRUE(gl.CallsOf(Kind::LineStrip).empty());

  gl.Clear();
  w.DrawAverage(&one, 0);  // no trace and no axes
  EXPECT_TRUE(gl.CallsOf(Kind::LineStrip).empty());
  EXPECT_TRUE(CallsAt(gl, Kind::Line, -8).empty());

  gl.Clear();
  w.SetYRange(0, 0);  // an all-zero spectrum: drawn as a range of 1
  const std::vector<int> zeros(256, 0);
  w.DrawSpectrum(zeros.data(), 256);
  const DrawCall& strip = OnlyStrip();
  for (int y : strip.ys) EXPECT_EQ(y, Bottom());
}

TEST_F(WaveformDisplayTest, OverlayEndsLieOnTheEdgesOfTheTimeRange) {
  // pre 20 ms, post 30 ms: range (-20, 30) ms, samples from 0 to 50000 us after the start.
  Frame(500, 200);
  w.SetTimeRange(-20, 30);
  const std::vector<std::vector<int64_t>> times = {{0, 25000, 50000}};
  const std::vector<std::vector<int16_t>> values = {{0, 32767, -32767}};
  w.DrawOverlay(times, values);
  const DrawCall& strip = OnlyStrip();
  EXPECT_EQ(strip.xs, (std::vector<int>{Left(), Left() + 250, Left() + 500}));
  EXPECT_EQ(strip.ys, (std::vector<int>{Bottom() + 100, Bottom() + 200, Bottom()}));
  EXPECT_EQ(strip.depth, -8);
}

TEST_F(WaveformDisplayTest, OverlayFollowsAnAsymmetricZoomAndClampsBeforeNarrowing) {
  struct Case {
    int64_t yMin, yMax;
    int16_t sample;
    int expectedAboveBottom;
  };
  const std::vector<Case> cases = {
      {0, 4095, 0, 0},                              // the labels start at 0: so does the trace
      {0, 4095, 4095, 200},                         // top of the labels, top of the trace
      {0, 4095, 2048, 100}, {-10, 10, 30000, 200},  // a tight zoom clamps a large sample
      {-10, 10, -30000, 0}, {-10, 10, 5, 150},
      {100, 100, 100, 0},  // zoom min = max: a range of 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.yMin << ".." << c.yMax << " sample " << c.sample);
    RecordingPrimitives g;
    WaveformDisplay d(g);
    d.SetShowAxisLabels(0);
    d.SetSize(500 + 30, 200 + 12 + 30);
    d.SetYRange(c.yMin, c.yMax);
    d.DrawOverlay({{0}}, {{c.sample}});
    const std::vector<DrawCall> s = g.CallsOf(Kind::LineStrip);
    ASSERT_EQ(s.size(), 1u);
    ASSERT_EQ(d.GetPlotHeight(), 200);
    EXPECT_EQ(s[0].ys, (std::vector<int>{15 + c.expectedAboveBottom}));
  }
}

TEST_F(WaveformDisplayTest, OverlayTracesWithMismatchedVectorsDrawWhatBothHold) {
  Frame(500, 200);
  w.SetTimeRange(0, 10);
  w.DrawOverlay({{0, 1000, 2000}, {0, 1000}, {5000}}, {{1, 2}, {1, 2, 3}});
  const std::vector<DrawCall> s = gl.CallsOf(Kind::LineStrip);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].xs.size(), 2u);
  EXPECT_EQ(s[1].xs.size(), 2u);
  EXPECT_EQ(s[2].xs.size(), 0u);
}

TEST_F(WaveformDisplayTest, OverlayPointsInOnePixelColumnAreReducedToTheirExtremes) {
  w.SetShowAxisLabels(0);
  w.SetSize(100 + 30, 200 + 12 + 30);  // 100 x 200 plot area, 15 px margins
  w.SetTimeRange(0, 1);                // 10 us a pixel
  w.SetYRange(0, 200);                 // 1 px a value
  // Column 0: 10 samples from 50 down to 20, up to 180, back to 60; column 1: one sample;
  // column 2: two equal samples.
  std::vector<int64_t> t;
  std::vector<int16_t> v;
  const int16_t column0[] = {50, 40, 20, 30, 100, 180, 170, 90, 70, 60};
  for (int j = 0; j < 10; ++j) t.push_back(j), v.push_back(column0[j]);
  t.push_back(10), v.push_back(75);
  t.push_back(20), v.push_back(80);
  t.push_back(25), v.push_back(80);
  w.DrawOverlay({t}, {v});
  const DrawCall& strip = OnlyStrip();
  EXPECT_EQ(strip.xs, (std::vector<int>{15, 15, 15, 15, 16, 17}));
  EXPECT_EQ(strip.ys, (std::vector<int>{65, 35, 195, 75, 90, 95}));

  // Falling through the column: the highest comes before the lowest.
  gl.Clear();
  w.DrawOverlay({{0, 1, 2, 3}}, {{100, 150, 10, 40}});
  const DrawCall& falling = OnlyStrip();
  EXPECT_EQ(falling.ys, (std::vector<int>{115, 165, 25, 55}));
}

TEST_F(WaveformDisplayTest, SpectrumBinsSpanTheWholeWidthWhateverTheFrequencyRange) {
  struct Case {
    int64_t xEnd;  // hertz: 1 for a new plot before its first trigger, 500 for 1 kHz
  };
  for (const Case& c : {Case{1}, Case{500}, Case{16000}}) {
    SCOPED_TRACE(c.xEnd);
    RecordingPrimitives g;
    WaveformDisplay d(g);
    d.SetTimeRange(0, c.xEnd);
    d.SetYRange(0, 1000);
    d.SetSize(300, 200);
    std::vector<int64_t> values(256);
    for (int i = 0; i < 256; ++i) values[i] = i * 4;
    d.DrawSpectrumFile(values.data(), 256);
    const std::vector<DrawCall> s = g.CallsOf(Kind::LineStrip);
    ASSERT_EQ(s.size(), 1u);
    ASSERT_EQ(s[0].xs.size(), 256u);
    const int left = d.GetAxisFrame().mLeftMargin;
    EXPECT_EQ(s[0].xs.front(), left);
    EXPECT_EQ(s[0].xs.back(), left + d.GetPlotWidth());
    EXPECT_EQ(s[0].depth, -8);
    // Two axes, no middle line.
    EXPECT_EQ(CallsAt(g, Kind::Line, -8).size(), 2u);
  }
}

// A plot area below 50 px draws no trace, axes or labels: the pane shows its background, its
// title and one line that says what the figure needs (its part before the colon when the whole
// line is wider than the pane, "Too narrow" when that is too, none when even that is), for
// every kind; widened to 50 px it draws its figure.
struct TooNarrowCase {
  std::string name;
  int64_t yMax;  ///< the range is -yMax..yMax: its labels' width widens the left margin
  int showLabels;
  int plotWidth;
  bool notes;  ///< the kinds' own notes fit, before their colon (else "Too narrow" or none)
  std::wstring note = L"";  ///< the note when not the kind's own; empty: none
};

class WaveformTooNarrow : public ::testing::TestWithParam<TooNarrowCase> {};

TEST_P(WaveformTooNarrow, DrawsTheBackgroundTitleAndWhy) {
  const TooNarrowCase& c = GetParam();
  const int values[] = {0, 5, 0};
  const int64_t wide[] = {0, 5, 0};
  const struct {
    const char* kind;
    std::function<void(WaveformDisplay&)> draw;
    std::wstring note;
  } kinds[] = {
      {"average", [&](WaveformDisplay& d) { d.DrawAverage(values, 3); }, L"Trace needs 50 px"},
      {"overlay",
       [](WaveformDisplay& d) {
         d.DrawOverlay({{0, 5000}}, {{1, 2}});
       },
       L"Traces need 50 px"},
      {"overlay by ids",
       [](WaveformDisplay& d) {
         d.DrawOverlay({{0, 5000}}, {{1, 2}}, {7});
       },
       L"Traces need 50 px"},
      {"spectrum", [&](WaveformDisplay& d) { d.DrawSpectrum(values, 3); }, L"Spectrum needs 50 px"},
      {"File spectrum", [&](WaveformDisplay& d) { d.DrawSpectrumFile(wide, 3); },
       L"Spectrum needs 50 px"},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    RecordingPrimitives calls;
    WaveformDisplay d(calls);
    d.SetShowAxisLabels(c.showLabels);
    d.SetYRange(-c.yMax, c.yMax);
    d.SetTimeRange(-10, 10);
    d.SetTitle(L"Csc");
    d.SetAxisColor(0x123456);
    // Margins of 15, the left one widened by the labels (6 px a character, and 7).
    const int labels = 6 * static_cast<int>(std::to_string(-c.yMax).size()) + 7;
    const int margins = 30 + (c.showLabels != 0 ? labels : 0);
    const int width = c.plotWidth + margins;
    d.SetSize(width, 300);
    k.draw(d);
    ASSERT_EQ(d.GetPlotWidth(), c.plotWidth);
    if (c.plotWidth >= WaveformDisplay::kMinPlotWidth) {
      EXPECT_EQ(calls.CallsOf(Kind::Text).size(),
                1u + d.GetAxisFrame().mXLabels.size() + d.GetAxisFrame().mYLabels.size());
      EXPECT_FALSE(calls.CallsOf(Kind::LineStrip).empty());
      continue;
    }
    const std::wstring note = c.notes ? k.note : c.note;
    ASSERT_EQ(calls.Calls().size(), note.empty() ? 2u : 3u);
    EXPECT_EQ(calls.Calls()[0].kind, Kind::FilledRect);
    EXPECT_EQ(calls.Calls()[0].depth, -19);
    EXPECT_EQ(calls.Calls()[0].xs, (std::vector<int>{0, width, width, 0}));
    EXPECT_NE(FindText(calls, L"Csc"), nullptr);
    EXPECT_TRUE(d.GetAxisFrame().mXLabels.empty());
    if (!note.empty()) {
      const DrawCall& line = calls.Calls()[2];
      EXPECT_EQ(line.text, note);
      EXPECT_EQ(line.depth, -3);
      EXPECT_EQ(line.color, 0x123456u);
      EXPECT_EQ(line.xs[0], width / 2 - 3 * static_cast<int>(note.size()));
      EXPECT_EQ(line.ys[0], d.GetAxisFrame().mBottomMargin + d.GetPlotHeight() / 2);
    }

    // Widened to 50 px, the figure is drawn and the note is gone.
    calls.Clear();
    d.SetSize(WaveformDisplay::kMinPlotWidth + margins, 300);
    k.draw(d);
    EXPECT_EQ(FindText(calls, note), nullptr);
    EXPECT_FALSE(calls.CallsOf(Kind::LineStrip).empty());
    EXPECT_FALSE(CallsAt(calls, Kind::Line, -8).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaveformTooNarrow,
    ::testing::Values(
        // Labels of 11 characters: a left margin of 88, a pane of 152.
        TooNarrowCase{"PartBeforeTheColon", 1000000000, 1, 49, true},
        // Labels of 6 characters (a channel's full range): a pane of 93, as beside a panel.
        TooNarrowCase{"ShortestNote", 32767, 1, 20, false, L"Too narrow"},
        TooNarrowCase{"NoNoteFits", 32767, 0, 20, false},
        TooNarrowCase{"WideEnough", 32767, 1, 50, false}),
    CaseName<TooNarrowCase>);

TEST_F(WaveformDisplayTest, NewXRangeRecomputesOnlyTheLabels) {
  Frame(400, 200);
  w.SetTimeRange(0, 100);
  w.DrawAverage(nullptr, 0);
  const int left = Left();
  w.SetTimeRange(-1000000, 1000000);
  w.DrawAverage(nullptr, 0);
  EXPECT_EQ(Left(), left);
  EXPECT_EQ(w.GetAxisFrame().mXLabels.front(), L"-1000000");
  EXPECT_EQ(w.GetAxisFrame().mXLabels.back(), L"1000000");
}

}  // namespace
