// The three widgets drawn by the OpenGL primitives on headless Mesa, read back pixel by pixel:
// bars, dots and traces land in the right columns and colours, and the depths layer them.

#include <GL/gl.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/RecordingUiServices.h"
#include "render/AxisFrame.h"
#include "render/PlotOpenGl.h"
#include "render/RasterDisplay.h"
#include "render/Tessagram.h"
#include "render/WaveformDisplay.h"
#include "support/gl/HeadlessGl.h"
#include "support/gl/SaveFrame.h"

namespace {

using KorTest::HeadlessGl;
using KorTest::Rgb;

constexpr ColorRef kGreenRef = 0x00FF00;
constexpr ColorRef kRedRef = 0x0000FF;
constexpr ColorRef kBlueRef = 0xFF0000;
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kGrey{128, 128, 128};
constexpr Rgb kBackground{2, 0, 0};  // the widgets' default background 0x000002

class WidgetPixels : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl.Ok()) << gl.Error();
    ASSERT_EQ(plot.Init(), 0);
    glClearColor(0, 0, 0, 1);
    plot.BeginScene();
  }
  void TearDown() override { KorTest::SaveFrameIfAsked(gl); }
  // The colour somewhere in the 2 x 2 pixels around a vertex: which of them a line or point at
  // an integer coordinate lights is the rasteriser's choice.
  bool Near(const std::vector<uint8_t>& pixels, int x, int y, Rgb colour) const {
    for (int dy = -1; dy <= 0; ++dy)
      for (int dx = -1; dx <= 0; ++dx)
        if (gl.At(pixels, x + dx, y + dy) == colour) return true;
    return false;
  }

  HeadlessGl gl{320, 240};
  RecordingUiServices ui;
  PlotOpenGl plot{&ui};
};

TEST_F(WidgetPixels, TessagramBarsFillTheirColumnsAndEmptyBinsShowTheBackground) {
  Tessagram t(plot);
  t.SetSize(34 + 15 + 10 * 10, 200);  // 10 bins of 10 px, left margin 34, bottom 30
  t.SetYRange(0, 40);
  t.SetNumBins(10);
  t.SetForegroundColor(kGreenRef);
  const std::vector<int> counts = {0, 20, 0, 40, 0, 0, 0, 0, 0, 0};
  t.Draw(counts.data(), 10);
  const std::vector<uint8_t> px = gl.ReadPixels();
  const int left = t.GetAxisFrame().mLeftMargin;
  const int bottom = t.GetAxisFrame().mBottomMargin;
  ASSERT_EQ(left, 34);
  EXPECT_EQ(gl.At(px, left + 15, bottom + 30), kGreen);        // bin 1, half height
  EXPECT_EQ(gl.At(px, left + 15, bottom + 100), kBackground);  // above it
  EXPECT_EQ(gl.At(px, left + 25, bottom + 30), kBackground);   // bin 2 is empty
  EXPECT_EQ(gl.At(px, left + 35, bottom + 130), kGreen);       // bin 3, full height
  EXPECT_TRUE(Near(px, left + 10, bottom + 30, kGrey));        // bin 1's outline
  EXPECT_EQ(gl.At(px, 200, 100), (Rgb{0, 0, 0}));              // outside the pane
}

TEST_F(WidgetPixels, TessagramArtifactLineCoversTheTimeAxis) {
  Tessagram t(plot);
  t.SetSize(34 + 15 + 10 * 10, 200);
  t.SetYRange(0, 40);
  t.SetNumBins(10);
  t.SetTimeRange(-5000, 5000);
  t.SetArtifactTime(3000);
  const std::vector<int> counts(10, 0);
  t.Draw(counts.data(), 10);
  const std::vector<uint8_t> px = gl.ReadPixels();
  const int left = t.GetAxisFrame().mLeftMargin;
  const int bottom = t.GetAxisFrame().mBottomMargin;
  EXPECT_TRUE(Near(px, left + 65, bottom, Rgb{255, 255, 0}));  // yellow over the grey axis
  EXPECT_TRUE(Near(px, left + 20, bottom, kGrey));
}

TEST_F(WidgetPixels, AxisLabelsSitUnderWhatIsDrawnInFrontOfThem) {
  AxisFrame frame;
  frame.mLeftMargin = 100;
  frame.mBottomMargin = 100;
  frame.mAxisColor = kRedRef;
  frame.AddXLabel(plot, 0, L"8888");
  frame.AddXLabel(plot, 100, L"8888");
  // A bar at depth -8 over the second label, drawn before the labels.
  plot.DrawFilledRect(180, 70, 40, 40, -8, kBlueRef, 1.0f);
  DrawAxisLabels(plot, frame);
  const std::vector<uint8_t> px = gl.ReadPixels();
  auto count = [&](int x0, int x1, Rgb c) {
    int n = 0;
    for (int y = 80; y < 100; ++y)
      for (int x = x0; x < x1; ++x) n += gl.At(px, x, y) == c;
    return n;
  };
  EXPECT_GT(count(80, 120, kRed), 10);  // the free label is drawn
  EXPECT_EQ(count(180, 220, kRed), 0);  // the covered one stays under the bar
  EXPECT_EQ(count(180, 220, kBlue), 40 * 20);
}

TEST_F(WidgetPixels, RasterDotsLandAtTheirTimesAndRows) {
  RasterDisplay r(plot);
  r.SetSize(15 + 15 + 6 + 7 + 200, 200);  // plot area 200 px wide
  r.SetTimeRange(-20, 20);                // 5 px a millisecond
  r.SetForegroundColor(kGreenRef);
  r.SetShowTitle(0);
  const std::vector<std::vector<int64_t>> rows = {{-10000, 0, 10000}, {5000}};
  r.Draw(rows, {L"1", L"2"});
  const std::vector<uint8_t> px = gl.ReadPixels();
  const int left = r.GetAxisFrame().mLeftMargin;
  const int bottom = r.GetAxisFrame().mBottomMargin;
  const int rowHeight = r.GetPlotHeight() / 3;
  ASSERT_EQ(r.GetPlotHeight() % 3, 2);  // 155: rows at trunc(51.67) and trunc(103.3)
  EXPECT_TRUE(Near(px, left + 50, bottom + rowHeight, kGreen));
  EXPECT_TRUE(Near(px, left + 100, bottom + rowHeight, kGreen));
  EXPECT_TRUE(Near(px, left + 150, bottom + rowHeight, kGreen));
  EXPECT_TRUE(Near(px, left + 125, bottom + 103, kGreen));
  EXPECT_FALSE(Near(px, left + 125, bottom + rowHeight, kGreen));
}

TEST_F(WidgetPixels, AverageTraceStaysInFrontOfTheAxisDrawnAfterIt) {
  WaveformDisplay w(plot);
  w.SetSize(15 + 15 + 24 + 7 + 200, 200);
  w.SetYRange(-100, 100);
  w.SetForegroundColor(kGreenRef);
  const std::vector<int> below(50, -1000);  // clamped onto the horizontal axis
  w.DrawAverage(below.data(), 50);
  const std::vector<uint8_t> px = gl.ReadPixels();
  const int left = w.GetAxisFrame().mLeftMargin;
  const int bottom = w.GetAxisFrame().mBottomMargin;
  for (int x : {left + 20, left + 100, left + 180}) {
    EXPECT_TRUE(Near(px, x, bottom, kGreen)) << x;
    EXPECT_FALSE(Near(px, x, bottom, kGrey)) << x;
  }
  EXPECT_TRUE(Near(px, left + 100, bottom + w.GetPlotHeight() / 2, kGrey));  // middle line
}

TEST_F(WidgetPixels, OverlayAndSpectrumTracesFollowTheirValues) {
  WaveformDisplay w(plot);
  w.SetSize(15 + 15 + 24 + 7 + 200, 200);
  w.SetYRange(-100, 100);
  w.SetTimeRange(0, 10);  // 20 px a millisecond
  w.SetForegroundColor(kRedRef);
  w.DrawOverlay({{0, 5000, 10000}}, {{50, 50, 50}});
  const std::vector<uint8_t> px = gl.ReadPixels();
  const int left = w.GetAxisFrame().mLeftMargin;
  const int bottom = w.GetAxisFrame().mBottomMargin;
  const int quarter = bottom + w.GetPlotHeight() * 3 / 4;
  EXPECT_TRUE(Near(px, left + 100, quarter, kRed));
  EXPECT_FALSE(Near(px, left + 100, quarter - 20, kRed));

  plot.BeginScene();
  w.SetYRange(0, 1000);
  std::vector<int> spectrum(256, 500);
  w.DrawSpectrum(spectrum.data(), 256);
  const std::vector<uint8_t> px2 = gl.ReadPixels();
  const int half = bottom + w.GetPlotHeight() / 2;
  for (int x : {left + 2, left + 100, left + 198}) EXPECT_TRUE(Near(px2, x, half, kRed)) << x;
}

// A column of 250 pixels leaves a waveform widget 97 beside its 150-pixel statistics panel:
// with a channel's full range labelled, its plot area is below 50. An average, an overlay and a
// spectrum with data there show their background and a grey line across the middle of the plot
// area, and no trace, axis or label; with a plot area of 50 they draw their trace.
TEST_F(WidgetPixels, WaveformsInA250PixelColumnSayWhyInsteadOfTheirTraces) {
  const std::vector<int> average = {-20000, 20000, -20000, 20000};
  const std::vector<int> spectrum(256, 20000);
  const struct {
    const char* kind;
    std::function<void(WaveformDisplay&)> draw;
  } kinds[] = {
      {"average", [&](WaveformDisplay& w) { w.DrawAverage(average.data(), 4); }},
      {"overlay",
       [](WaveformDisplay& w) {
         w.DrawOverlay({{0, 350000, 700000}, {0, 700000}}, {{-20000, 20000, -20000}, {9000, 9000}});
       }},
      {"spectrum", [&](WaveformDisplay& w) { w.DrawSpectrum(spectrum.data(), 256); }},
  };
  constexpr int kNarrow = 250 - 150 - 3;
  constexpr int kHeight = 200;
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    WaveformDisplay w(plot);
    w.SetYRange(-32767, 32767);
    w.SetTimeRange(-300, 400);
    w.SetTitle(L"Csc");
    w.SetForegroundColor(kGreenRef);
    plot.BeginScene();
    w.SetSize(kNarrow, kHeight);
    k.draw(w);
    std::vector<uint8_t> px = gl.ReadPixels();
    const auto count = [&](int y0, int y1, Rgb c) {
      int n = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = 0; x < kNarrow; ++x) n += gl.At(px, x, y) == c;
      return n;
    };
    ASSERT_LT(w.GetPlotWidth(), WaveformDisplay::kMinPlotWidth);
    const int middle = w.GetAxisFrame().mBottomMargin + w.GetPlotHeight() / 2;
    EXPECT_GT(count(0, kHeight, kBackground), kNarrow * kHeight * 9 / 10);
    EXPECT_GT(count(middle - 5, middle + 15, kGrey), 30);  // the line's glyphs
    EXPECT_EQ(count(0, middle - 5, kGrey), 0);             // no axis, tick or label
    EXPECT_EQ(count(middle + 15, kHeight, kGrey), 0);
    EXPECT_EQ(count(0, kHeight - 14, kGreen), 0);         // no trace below the title band
    EXPECT_GT(count(kHeight - 14, kHeight, kGreen), 10);  // the title fits

    plot.BeginScene();
    w.SetSize(58 + 15 + WaveformDisplay::kMinPlotWidth, kHeight);
    k.draw(w);
    px = gl.ReadPixels();
    EXPECT_GT(count(0, kHeight - 14, kGreen), 20);
  }
}

}  // namespace
