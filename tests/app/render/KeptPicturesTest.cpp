// Kept pictures and line coverages on headless Mesa: a frame that shows a widget from its kept
// picture, or an overlay from its kept coverage, must hold exactly the pixels of the frame that
// draws the same calls directly, also where drawing before the widget lies under it (a
// border across its top, a neighbour's shape reaching into it) and where drawing after it
// lies over it, and at another place.

#include <GL/gl.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/PlotOpenGl.h"
#include "render/RasterDisplay.h"
#include "render/Tessagram.h"
#include "render/WaveformDisplay.h"
#include "support/gl/HeadlessGl.h"
#include "support/gl/SaveFrame.h"

namespace {

using KorTest::HeadlessGl;

constexpr int kWidth = 420;
constexpr int kHeight = 320;
constexpr int kArea = kHeight - 20;  // the plot area below a strip, as the canvas's
constexpr int kPaneWidth = 300;
constexpr int kPaneHeight = 220;

class KeptPicturesBase : public ::testing::Test {
 protected:
  explicit KeptPicturesBase(unsigned depthFormat) : gl(kWidth, kHeight, depthFormat) {}
  void SetUp() override {
    ASSERT_TRUE(gl.Ok()) << gl.Error();
    ASSERT_EQ(plot.Init(), 0);
    glClearColor(0, 0, 0, 1);
  }
  void TearDown() override { KorTest::SaveFrameIfAsked(gl); }

  /// One frame as the canvas draws one: a strip's line, the cell above's border and a
  /// neighbour reaching into the pane, the pane at (dx, dy), then the pane's own borders.
  std::vector<uint8_t> Frame(bool keep, int dx, int dy, const std::function<void()>& drawPane) {
    plot.SetKeepPictures(keep);
    plot.BeginScene();
    plot.SetViewport(0, kArea, kWidth, 20);
    plot.SetOrthoProjection(0, kWidth, 0, 20);
    plot.DrawLine(0, 0, kWidth, 0, 0xEEEEEE, 1.0f, -8, 1.0f);
    plot.SetViewport(0, 0, kWidth, kArea);
    plot.SetOrthoProjection(0, kWidth, 0, kArea);
    plot.Translate(dx, dy + kPaneHeight);
    plot.DrawLine(0, 0, kPaneWidth, 0, 0xEEEEEE, 1.0f, 0, 1.0f);
    plot.DrawLine(0, 1, kPaneWidth, 1, 0xEEEEEE, 1.0f, 0, 1.0f);
    plot.DrawText(L"descending gjpq", 150, 1, -8, 0x00FF00);
    plot.Translate(-dx, -dy - kPaneHeight);
    plot.Translate(dx - 40, dy);
    plot.DrawFilledRect(0, 20, 60, 30, -10, 0xFF00FF, 1.0f);
    plot.DrawText(L"-32767", 30, 100, -10, 0x00FFFF);
    plot.Translate(40 - dx, -dy);
    plot.Translate(dx, dy);
    drawPane();
    plot.DrawLine(0, 0, kPaneWidth, 0, 0xEEEEEE, 1.0f, 0, 1.0f);
    plot.DrawLine(kPaneWidth - 1, 0, kPaneWidth - 1, kPaneHeight, 0xEEEEEE, 1.0f, 0, 1.0f);
    plot.Translate(-dx, -dy);
    return gl.ReadPixels();
  }

  static int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int n = 0;
    for (std::size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
      n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2] ? 1 : 0;
    return n;
  }

  HeadlessGl gl;
  PlotOpenGl plot;
};

class KeptPictures : public KeptPicturesBase {
 protected:
  KeptPictures() : KeptPicturesBase(HeadlessGl::kDepth16) {}
};

// On each depth buffer the program meets: 16 bits (these tests' framebuffers), 24 with 8 of
// stencil (Qt's framebuffers) and 32 (a software OpenGL window's).
class KeptPicturesOnDepth : public KeptPicturesBase,
                            public ::testing::WithParamInterface<unsigned> {
 protected:
  KeptPicturesOnDepth() : KeptPicturesBase(GetParam()) {}
};

std::vector<std::vector<int64_t>> Times(int traces, int samples) {
  std::vector<std::vector<int64_t>> times(static_cast<std::size_t>(traces));
  for (auto& t : times)
    for (int j = 0; j < samples; ++j) t.push_back(j * 100000LL / samples);
  return times;
}

std::vector<int16_t> Sine(int samples, double phase) {
  std::vector<int16_t> v;
  for (int j = 0; j < samples; ++j)
    v.push_back(static_cast<int16_t>(20000 * std::sin(j * 0.05 + phase)));
  return v;
}

// Each widget kind whose drawing is heavy enough to keep, drawn as its plots draw it: from its
// picture at the second frame, and drawn again when the pane moves.
TEST_P(KeptPicturesOnDepth, EveryKeptWidgetShowsWhatDrawingItDirectlyShows) {
  std::vector<std::vector<int64_t>> rows;
  std::vector<std::wstring> rowLabels;
  for (int r = 0; r < 300; ++r) {
    rows.emplace_back();
    for (int t = 0; t < 25; ++t) rows.back().push_back(-20000 + (t * 2900 + r * 310) % 75000);
    rowLabels.push_back(std::to_wstring(1000000 + r * 700000LL));
  }
  std::vector<int> average;
  for (int i = 0; i < 5000; ++i) average.push_back(static_cast<int>(9000 * std::sin(i * 0.03)));
  std::vector<int64_t> spectrum;
  for (int i = 0; i < 5000; ++i) spectrum.push_back(400 + (i * 37) % 900);
  const auto times = Times(20, 800);
  std::vector<std::vector<int16_t>> values;
  std::vector<uint64_t> ids;
  for (int k = 0; k < 20; ++k) {
    values.push_back(Sine(800, k * 0.3));
    ids.push_back(static_cast<uint64_t>(k + 1));
  }

  RasterDisplay raster(plot);
  raster.SetSize(kPaneWidth, kPaneHeight);
  raster.SetTimeRange(-20, 50);
  raster.SetMarkerTimes({0, 25});
  raster.SetArtifactTime(5);
  WaveformDisplay averageWidget(plot);
  averageWidget.SetSize(kPaneWidth, kPaneHeight);
  averageWidget.SetTimeRange(-100, 200);
  averageWidget.SetYRange(-10000, 10000);
  WaveformDisplay spectrumWidget(plot);
  spectrumWidget.SetSize(kPaneWidth, kPaneHeight);
  spectrumWidget.SetTimeRange(0, 5000);
  spectrumWidget.SetYRange(0, 1000);
  WaveformDisplay overlay(plot);
  overlay.SetSize(kPaneWidth, kPaneHeight);
  overlay.SetTimeRange(-50, 50);
  overlay.SetYRange(-32767, 32767);
  WaveformDisplay overlayWithIds(plot);
  overlayWithIds.SetSize(kPaneWidth, kPaneHeight);
  overlayWithIds.SetTimeRange(-50, 50);
  overlayWithIds.SetYRange(-32767, 32767);

  struct Case {
    const char* label;
    std::function<void()> draw;
  };
  const std::vector<Case> cases = {
      {"raster", [&] { raster.Draw(rows, rowLabels); }},
      {"average", [&] { averageWidget.DrawAverage(average.data(), 5000); }},
      {"spectrum", [&] { spectrumWidget.DrawSpectrumFile(spectrum.data(), 5000); }},
      {"overlay", [&] { overlay.DrawOverlay(times, values); }},
      {"overlay with ids", [&] { overlayWithIds.DrawOverlay(times, values, ids); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<uint8_t> direct = Frame(false, 50, 40, c.draw);
    const PlotOpenGl::KeptCounts before = plot.GetKeptCounts();
    const std::vector<uint8_t> drawn = Frame(true, 50, 40, c.draw);
    const PlotOpenGl::KeptCounts afterDrawn = plot.GetKeptCounts();
    const std::vector<uint8_t> shown = Frame(true, 50, 40, c.draw);
    const PlotOpenGl::KeptCounts afterShown = plot.GetKeptCounts();
    EXPECT_EQ(Differing(direct, drawn), 0);
    EXPECT_EQ(Differing(direct, shown), 0);
    EXPECT_GT(afterDrawn.picturesDrawn, before.picturesDrawn);
    EXPECT_EQ(afterShown.picturesDrawn, afterDrawn.picturesDrawn);
    EXPECT_GT(afterShown.picturesShown, afterDrawn.picturesShown);
    EXPECT_EQ(afterShown.picturesRefused, before.picturesRefused);

    const std::vector<uint8_t> movedDirect = Frame(false, 83, 11, c.draw);
    Frame(true, 50, 40, c.draw);
    const std::vector<uint8_t> moved = Frame(true, 83, 11, c.draw);
    EXPECT_EQ(Differing(movedDirect, moved), 0);
    EXPECT_GT(Differing(direct, moved), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(DepthBuffers, KeptPicturesOnDepth,
                         ::testing::Values(HeadlessGl::kDepth16, 0x88F0u /* GL_DEPTH24_STENCIL8 */,
                                           0x81A7u /* GL_DEPTH_COMPONENT32 */),
                         [](const ::testing::TestParamInfo<unsigned>& depth) {
                           return depth.param == HeadlessGl::kDepth16 ? std::string("Depth16")
                                  : depth.param == 0x88F0u ? std::string("Depth24Stencil8")
                                                           : std::string("Depth32");
                         });

// Light drawings (a histogram's bars and texts, a short trace) are drawn directly at every
// frame: nothing is kept, and nothing changes.
TEST_F(KeptPictures, LightDrawingsAreDrawnDirectly) {
  std::vector<int> counts;
  for (int i = 0; i < 40; ++i) counts.push_back(10 + (i * 7) % 31);
  Tessagram histogram(plot);
  histogram.SetSize(kPaneWidth - 20, kPaneHeight);
  histogram.SetNumBins(40);
  histogram.SetTimeRange(-200000, 600000);
  histogram.SetYRange(0, 45);
  histogram.AddMarker(0);
  histogram.SetArtifactTime(30000);
  std::vector<int> average;
  for (int i = 0; i < 300; ++i) average.push_back(static_cast<int>(9000 * std::sin(i * 0.03)));
  WaveformDisplay averageWidget(plot);
  averageWidget.SetSize(kPaneWidth, kPaneHeight);
  averageWidget.SetYRange(-10000, 10000);
  const auto draw = [&] {
    histogram.Draw(counts.data(), 40);
    plot.Translate(0, -100);
    averageWidget.DrawAverage(average.data(), 300);
    plot.Translate(0, 100);
  };
  const std::vector<uint8_t> direct = Frame(false, 50, 40, draw);
  const PlotOpenGl::KeptCounts before = plot.GetKeptCounts();
  EXPECT_EQ(Differing(direct, Frame(true, 50, 40, draw)), 0);
  EXPECT_EQ(Differing(direct, Frame(true, 50, 40, draw)), 0);
  EXPECT_EQ(plot.GetKeptCounts().picturesDrawn, before.picturesDrawn);
  EXPECT_EQ(plot.GetKeptCounts().picturesShown, before.picturesShown);
}

// An overlay of up to 12 traces, one new trace a frame and the oldest dropped once it is
// full: every frame as drawing all its traces shows it, the coverage counted once at the
// start and then changed by the traces that came and went.
TEST_F(KeptPictures, OverlayTracesComeAndGoThroughTheCoverage) {
  constexpr int kSamples = 600;
  WaveformDisplay overlay(plot);
  overlay.SetSize(kPaneWidth, kPaneHeight);
  overlay.SetTimeRange(-50, 50);
  overlay.SetYRange(-32767, 32767);
  std::vector<std::vector<int64_t>> times;
  std::vector<std::vector<int16_t>> values;
  std::vector<uint64_t> ids;
  const auto draw = [&] { overlay.DrawOverlay(times, values, ids); };
  long resets = -1;
  const long changesBefore = plot.GetKeptCounts().coverageChanges;
  for (uint64_t id = 1; id <= 20; ++id) {
    SCOPED_TRACE(testing::Message() << "frame with trace " << id);
    if (ids.size() == 12) {
      times.erase(times.begin());
      values.erase(values.begin());
      ids.erase(ids.begin());
    }
    times.push_back(Times(1, kSamples).front());
    values.push_back(Sine(kSamples, static_cast<double>(id) * 0.7));
    ids.push_back(id);
    const std::vector<uint8_t> direct = Frame(false, 50, 40, draw);
    const std::vector<uint8_t> kept = Frame(true, 50, 40, draw);
    ASSERT_EQ(Differing(direct, kept), 0);
    if (resets < 0) resets = plot.GetKeptCounts().coverageResets;
  }
  // Switching pictures off and on again forgets nothing but the picture; the coverage stays,
  // changed once a frame (the first counts its one trace in).
  EXPECT_EQ(plot.GetKeptCounts().coverageResets, resets);
  EXPECT_EQ(plot.GetKeptCounts().coverageChanges - changesBefore, 20);
}

// A picture whose drawing reaches far beyond its pane is not kept: drawn directly, frame
// after frame, and still right.
TEST_F(KeptPictures, DrawingBeyondThePaneIsDrawnDirectly) {
  RasterDisplay raster(plot);
  raster.SetSize(kPaneWidth, kPaneHeight);
  raster.SetTimeRange(-20, 50);
  std::vector<std::vector<int64_t>> rows(200);
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (int t = 0; t < 25; ++t) rows[r].push_back(t * 2000 + static_cast<int64_t>(r) * 100);
  rows[100].push_back(900000);  // 900 ms, the range ending at 50: far to the right
  const std::vector<std::wstring> labels(rows.size(), L"1");
  const auto draw = [&] { raster.Draw(rows, labels); };
  const std::vector<uint8_t> direct = Frame(false, 50, 40, draw);
  const long refused = plot.GetKeptCounts().picturesRefused;
  EXPECT_EQ(Differing(direct, Frame(true, 50, 40, draw)), 0);
  EXPECT_EQ(Differing(direct, Frame(true, 50, 40, draw)), 0);
  EXPECT_EQ(plot.GetKeptCounts().picturesRefused, refused + 1);
}

}  // namespace
