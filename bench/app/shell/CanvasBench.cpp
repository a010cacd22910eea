// The shell's own cost of a frame: Canvas::Draw over the recording drawing primitives for a
// grid of 1, 16, 64 and 200 plots that draw nothing themselves, so what is measured is the
// canvas's work (the grid's edges, culling, two lookups by name per plot, the strip and the
// borders) plus the recording of its calls. The baseline, in the same run, replays the very
// calls that frame recorded into a second recording implementation: ratio_to_replayed_calls
// is the replay's time over the frame's (higher is better; 1 would mean the canvas costs
// nothing beyond its drawing calls). frame_us is the frame's time in microseconds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "container/PlotContainer.h"
#include "shell/Canvas.h"
#include "shell/ViewState.h"
#include "support/plots/PlotFakes.h"

namespace {

using Clock = std::chrono::steady_clock;

// A plot that draws nothing: the frame is the shell's alone.
class QuietPlot : public DisplayPlot {
 public:
  explicit QuietPlot(const PlotServices& services) : DisplayPlot(services, Peth, true, L"Quiet") {}
};

struct Grid {
  KorTest::PlotFakes fakes;
  CountingStreamingClient& streams = fakes.streams;
  RecordingPrimitives& gl = fakes.gl;
  ViewState view;
  std::unique_ptr<PlotContainer> container;
  std::unique_ptr<Canvas> canvas;

  // `plots` plots in rows of up to 20 cells of 100 x 100, all in view.
  explicit Grid(int plots) {
    PlotRegistry registry;
    registry.Register<QuietPlot>(Peth);
    container = std::make_unique<PlotContainer>(fakes.Services(), std::move(registry));
    const int columns = std::min(plots, 20);
    const int rows = (plots + columns - 1) / columns;
    container->SetNumRows(rows);
    container->SetNumColumns(columns);
    for (int r = 1; r <= rows; ++r) container->SetRowHeight(r, 100);
    for (int c = 1; c <= columns; ++c) container->SetColumnWidth(c, 100);
    for (int i = 0; i < plots; ++i) {
      container->AddPlot(L"", Peth, i / columns + 1, i % columns + 1);
    }
    streams.SetConnected(true);
    streams.SetServerTexts(L"Loopback Acquisition Server", L"rig-pc");
    streams.SetServerIPAddress(L"127.0.0.1:26090");
    view.width = columns * 101;
    view.height = rows * 100 + Canvas::kStatusStripHeight;
    view.right = view.width;
    view.bottom = -view.height;
    canvas = std::make_unique<Canvas>(*container, gl, streams, view);
  }
};

void Replay(const std::vector<DrawCall>& calls, RecordingPrimitives& into) {
  for (const DrawCall& c : calls) {
    switch (c.kind) {
      case DrawCall::Kind::BeginScene: into.BeginScene(); break;
      case DrawCall::Kind::Viewport: into.SetViewport(c.xs[0], c.ys[0], c.xs[1], c.ys[1]); break;
      case DrawCall::Kind::Ortho:
        into.SetOrthoProjection(c.xs[0], c.xs[1], c.ys[0], c.ys[1]);
        break;
      case DrawCall::Kind::Translate: into.Translate(c.xs[0], c.ys[0]); break;
      case DrawCall::Kind::Line:
        into.DrawLine(c.xs[0], c.ys[0], c.xs[1], c.ys[1], c.color, c.size, c.depth, c.alpha);
        break;
      case DrawCall::Kind::Text:
        into.DrawText(c.text, c.xs[0], c.ys[0], c.depth, c.color);
        into.GetTextWidth(c.text);
        break;
      default: break;
    }
  }
}

void BM_CanvasDraw(benchmark::State& state) {
  Grid grid(static_cast<int>(state.range(0)));
  grid.canvas->Draw();
  const std::vector<DrawCall> calls = grid.gl.Calls();
  RecordingPrimitives replay;
  double frameSeconds = 0;
  double replaySeconds = 0;
  for (auto _ : state) {
    grid.gl.Clear();
    replay.Clear();
    const auto t0 = Clock::now();
    grid.canvas->Draw();
    const auto t1 = Clock::now();
    Replay(calls, replay);
    const auto t2 = Clock::now();
    frameSeconds += std::chrono::duration<double>(t1 - t0).count();
    replaySeconds += std::chrono::duration<double>(t2 - t1).count();
    benchmark::DoNotOptimize(replay.Calls().data());
  }
  state.counters["frame_us"] = 1e6 * frameSeconds / static_cast<double>(state.iterations());
  state.counters["ratio_to_replayed_calls"] = replaySeconds / frameSeconds;
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CanvasDraw)->Arg(1)->Arg(16)->Arg(64)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

KOR_BENCHMARK_MAIN();
