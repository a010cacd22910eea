// Frame cost of the three display widgets through PlotOpenGl on Mesa without a display (EGL
// surfaceless, 800x600 framebuffer object), with unchanged data (the frames after the first,
// which the widgets show from their kept pictures), each against a raw block of the same
// primitives (RawGlBlock.h: the calls recorded once and issued straight to OpenGL). The two
// frames run in turn (KorBench::InTurn), and the figures are the median passes:
//   x_raw_block       the raw block's time over the widget's (higher is better; 1: the frame
//                     costs what drawing its calls does);
//   ratio_to_period   the 100 ms redraw period over the frame.
// Each frame is BeginScene, the drawing, glFinish. The overlays are drawn as the plots draw
// them, each trace named by an id (WaveformDisplay::DrawOverlay with ids).
//
// The grid case draws a 4x4 grid of 200x150 panes, each a worst case of its kind, with the
// canvas's per-pane translation; ratio_to_goal is its 20 ms goal over the frame.

#include <GL/gl.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "bench/app/RawGlBlock.h"
#include "render/PlotOpenGl.h"
#include "render/RasterDisplay.h"
#include "render/RecordingPrimitives.h"
#include "render/Tessagram.h"
#include "render/WaveformDisplay.h"
#include "support/gl/HeadlessGl.h"

namespace {

using KorBench::PrepareRawBlock;
using KorBench::RawCall;
using KorBench::ReplayRawBlock;

constexpr int kWidth = 800;
constexpr int kHeight = 600;

using Clock = std::chrono::steady_clock;

struct GlScene {
  KorTest::HeadlessGl gl{kWidth, kHeight};
  PlotOpenGl plot;
  GlScene() {
    if (gl.Ok()) plot.Init();
  }
};

GlScene& Scene() {
  static GlScene scene;
  return scene;
}

// --- The three worst cases --------------------------------------------------------------------

struct HistogramCase {
  static constexpr int kBins = 3000;
  std::vector<int> counts;
  HistogramCase() {
    counts.resize(kBins);
    for (int i = 0; i < kBins; ++i) counts[i] = 50 + static_cast<int>(45 * std::sin(i * 0.01));
  }
  // 3000 one-pixel bins need a pane 3000 pixels wide: the part beyond the 800 pixel target is
  // clipped by OpenGL in both frames alike.
  void Setup(Tessagram& t, int width, int height) const {
    t.SetSize(width, height);
    t.SetNumBins(kBins);
    t.SetTimeRange(-1500000, 1500000);
    t.SetYRange(0, 100);
    t.AddMarker(0);
    t.SetArtifactTime(2000);
  }
  void Draw(Tessagram& t) const { t.Draw(counts.data(), kBins); }
};

struct RasterCase {
  static constexpr int kRows = 1000;
  static constexpr int kTicks = 200;
  std::vector<std::vector<int64_t>> rows;
  std::vector<std::wstring> labels;
  RasterCase() {
    rows.resize(kRows);
    for (int r = 0; r < kRows; ++r) {
      for (int t = 0; t < kTicks; ++t) rows[r].push_back(-20000 + (t * 350 + r * 7) % 70000);
      labels.push_back(std::to_wstring(1000000000LL + r * 100000LL));
    }
  }
  void Setup(RasterDisplay& d, int width, int height) const {
    d.SetSize(width, height);
    d.SetTimeRange(-20, 50);
    d.SetMarkerTimes({0});
    d.SetYRange(1, 1);
  }
  void Draw(RasterDisplay& d) const { d.Draw(rows, labels); }
};

struct OverlayCase {
  static constexpr int kTraces = 1000;
  static constexpr int kSamples = 3200;  // 100 ms at 32 kHz
  std::vector<std::vector<int64_t>> times;
  std::vector<std::vector<int16_t>> values;
  std::vector<uint64_t> ids;
  OverlayCase() {
    times.resize(kTraces);
    values.resize(kTraces);
    for (int k = 0; k < kTraces; ++k) {
      ids.push_back(static_cast<uint64_t>(k + 1));
      times[k].resize(kSamples);
      values[k].resize(kSamples);
      for (int j = 0; j < kSamples; ++j) {
        times[k][j] = j * 100000LL / kSamples;
        values[k][j] = static_cast<int16_t>(12000 * std::sin(j * 0.02 + k * 0.1));
      }
    }
  }
  void Setup(WaveformDisplay& w, int width, int height) const {
    w.SetSize(width, height);
    w.SetTimeRange(-50, 50);
    w.SetYRange(-32767, 32767);
  }
  void Draw(WaveformDisplay& w) const { w.DrawOverlay(times, values, ids); }
};

const HistogramCase& Histograms() {
  static HistogramCase c;
  return c;
}
const RasterCase& Rasters() {
  static RasterCase c;
  return c;
}
const OverlayCase& Overlays() {
  static OverlayCase c;
  return c;
}

template <typename Widget, typename Case>
void WidgetAgainstRawBlock(benchmark::State& state, const Case& data, int paneWidth) {
  GlScene& s = Scene();
  if (!s.gl.Ok()) {
    state.SkipWithError(s.gl.Error().c_str());
    return;
  }
  RecordingPrimitives recorder;
  Widget recorded(recorder);
  data.Setup(recorded, paneWidth, kHeight);
  data.Draw(recorded);
  const std::vector<RawCall> raw = PrepareRawBlock(recorder.Calls());

  Widget widget(s.plot);
  data.Setup(widget, paneWidth, kHeight);
  s.plot.BeginScene();
  data.Draw(widget);  // the first frame: the layout and the kept pictures
  glFinish();
  KorBench::MedianTimes times;
  int pass = 0;
  for (auto _ : state) {
    double w = 0;
    KorBench::InTurn(
        pass++,
        [&] {
          const auto t0 = Clock::now();
          s.plot.BeginScene();
          ReplayRawBlock(raw, s.plot.GetListBase());
          glFinish();
          times.baseline.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        },
        [&] {
          const auto t0 = Clock::now();
          s.plot.BeginScene();
          data.Draw(widget);
          glFinish();
          w = std::chrono::duration<double>(Clock::now() - t0).count();
          times.ours.push_back(w);
        });
    state.SetIterationTime(w);
  }
  state.counters["frame_ms"] = 1000 * times.Ours();
  state.counters["raw_block_ms"] = 1000 * times.Baseline();
  state.counters["x_raw_block"] = times.Ratio();
  state.counters["ratio_to_period"] = 0.1 / times.Ours();
}

void BM_Histogram3000Bins(benchmark::State& state) {
  WidgetAgainstRawBlock<Tessagram>(state, Histograms(), 3000 + 60);
}
void BM_Raster1000x200(benchmark::State& state) {
  WidgetAgainstRawBlock<RasterDisplay>(state, Rasters(), kWidth);
}
void BM_Overlay1000x3200(benchmark::State& state) {
  WidgetAgainstRawBlock<WaveformDisplay>(state, Overlays(), kWidth);
}

// The overlay's raw block once more in immediate mode, one vertex call a sample: what the
// vertex arrays of the line strips save.
void BM_Overlay1000x3200_ImmediateMode(benchmark::State& state) {
  GlScene& s = Scene();
  if (!s.gl.Ok()) {
    state.SkipWithError(s.gl.Error().c_str());
    return;
  }
  RecordingPrimitives recorder;
  WaveformDisplay recorded(recorder);
  Overlays().Setup(recorded, kWidth, kHeight);
  Overlays().Draw(recorded);
  const std::vector<RawCall> raw = PrepareRawBlock(recorder.Calls());
  WaveformDisplay widget(s.plot);
  Overlays().Setup(widget, kWidth, kHeight);
  s.plot.SetKeepPictures(false);  // both sides draw every trace
  double immediateSeconds = 0, widgetSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    s.plot.BeginScene();
    for (const RawCall& c : raw) {
      if (c.kind != DrawCall::Kind::LineStrip) continue;
      glColor4f(c.r, c.g, c.b, c.alpha);
      glBegin(GL_LINE_STRIP);
      for (std::size_t i = 0; i + 1 < c.xy.size(); i += 2)
        glVertex3i(c.xy[i], c.xy[i + 1], c.depth);
      glEnd();
    }
    glFinish();
    auto t1 = Clock::now();
    s.plot.BeginScene();
    Overlays().Draw(widget);
    glFinish();
    auto t2 = Clock::now();
    immediateSeconds += std::chrono::duration<double>(t1 - t0).count();
    widgetSeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
  }
  s.plot.SetKeepPictures(true);
  state.counters["immediate_ms"] = 1000 * immediateSeconds / state.iterations();
  state.counters["x_immediate_mode"] = immediateSeconds / widgetSeconds;
}

// A 4x4 grid of 200x150 panes, each with a worst case of its kind: the first `overlays`
// panes hold overlays of 1000 x 3200 samples, the others histograms with a bin a pixel and
// rasters of 1000 x 200 dots in turn. The canvas moves the origin to each pane's corner
// before the plot draws. The raw block replays the calls of the same grid drawn over the
// recording primitives.
struct Grid {
  std::vector<std::unique_ptr<Tessagram>> histograms;
  std::vector<std::unique_ptr<RasterDisplay>> rasters;
  std::vector<std::unique_ptr<WaveformDisplay>> overlays;
  std::vector<int> kinds;
  std::vector<int> counts = std::vector<int>(160, 30);
  static constexpr int kPaneW = kWidth / 4, kPaneH = kHeight / 4;

  Grid(DrawingPrimitives& gl, int overlayPanes) {
    for (int i = 0; i < 16; ++i) {
      kinds.push_back(i < overlayPanes ? 2 : i % 2);
      if (kinds.back() == 0) {
        histograms.push_back(std::make_unique<Tessagram>(gl));
        histograms.back()->SetSize(kPaneW, kPaneH);
        histograms.back()->SetNumBins(160);
        histograms.back()->SetYRange(0, 60);
      } else if (kinds.back() == 1) {
        rasters.push_back(std::make_unique<RasterDisplay>(gl));
        Rasters().Setup(*rasters.back(), kPaneW, kPaneH);
      } else {
        overlays.push_back(std::make_unique<WaveformDisplay>(gl));
        Overlays().Setup(*overlays.back(), kPaneW, kPaneH);
      }
    }
  }
  void Draw(DrawingPrimitives& gl) {
    gl.BeginScene();
    std::size_t h = 0, r = 0, o = 0;
    for (int i = 0; i < 16; ++i) {
      const int dx = (i % 4) * kPaneW, dy = (i / 4) * kPaneH;
      gl.Translate(dx, dy);
      if (kinds[i] == 0) histograms[h++]->Draw(counts.data(), 160);
      if (kinds[i] == 1) Rasters().Draw(*rasters[r++]);
      if (kinds[i] == 2) Overlays().Draw(*overlays[o++]);
      gl.Translate(-dx, -dy);
    }
  }
};

void BM_Grid4x4(benchmark::State& state) {
  const int overlayPanes = static_cast<int>(state.range(0));
  GlScene& s = Scene();
  if (!s.gl.Ok()) {
    state.SkipWithError(s.gl.Error().c_str());
    return;
  }
  RecordingPrimitives recorder;
  Grid recorded(recorder, overlayPanes);
  recorded.Draw(recorder);
  const std::vector<RawCall> raw = PrepareRawBlock(recorder.Calls());
  Grid grid(s.plot, overlayPanes);
  grid.Draw(s.plot);  // the first frame: the layouts and the kept pictures
  glFinish();
  KorBench::MedianTimes times;
  int pass = 0;
  for (auto _ : state) {
    double f = 0;
    KorBench::InTurn(
        pass++,
        [&] {
          const auto t0 = Clock::now();
          ReplayRawBlock(raw, s.plot.GetListBase());
          glFinish();
          times.baseline.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        },
        [&] {
          const auto t0 = Clock::now();
          grid.Draw(s.plot);
          glFinish();
          f = std::chrono::duration<double>(Clock::now() - t0).count();
          times.ours.push_back(f);
        });
    state.SetIterationTime(f);
  }
  state.counters["frame_ms"] = 1000 * times.Ours();
  state.counters["raw_block_ms"] = 1000 * times.Baseline();
  state.counters["x_raw_block"] = times.Ratio();
  state.counters["ratio_to_period"] = 0.1 / times.Ours();
  state.counters["ratio_to_goal"] = 0.020 / times.Ours();
}

BENCHMARK(BM_Histogram3000Bins)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(KorBench::Passes(10));
BENCHMARK(BM_Raster1000x200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(KorBench::Passes(10));
BENCHMARK(BM_Overlay1000x3200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(KorBench::Passes(6));
BENCHMARK(BM_Overlay1000x3200_ImmediateMode)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(KorBench::Passes(3));
BENCHMARK(BM_Grid4x4)
    ->ArgName("overlay_panes")
    ->Arg(0)
    ->Arg(1)
    ->Arg(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(KorBench::Passes(6));

}  // namespace

KOR_BENCHMARK_MAIN();
