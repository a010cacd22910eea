// The frame of a busy grid on software OpenGL (Mesa llvmpipe, EGL without a display, the
// drawing area of a 1280 x 1024 client: 1265 x 1009 pixels): a 4 x 4 grid of File peri-event
// time histograms computed from the demo recordings, with their axis labels, titles and
// statistics panels, drawn by Canvas::Draw through PlotOpenGl and finished (glFinish). Two
// bin counts: 100, as many as a pane can show at one pixel a bar, and 1000, which a pane of
// this size cannot show (the widget then draws its frame, labels and panel but no bars).
// Two figures, both higher-is-better:
//   ratio_to_goal            the 20 ms goal (a fifth of the 100 ms redraw) over the frame;
//   ratio_to_plots_alone     the same sixteen plots drawn in the same run without the canvas
//                            (each translated to its cell and drawn by name, nothing else)
//                            over the canvas's frame: 1 means the strip, the borders and the
//                            lookups cost nothing.
#include <GL/gl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DemoRecordings.h"
#include "platform/RecordingUiServices.h"
#include "shell/GridGeometry.h"
#include "shell/TessavueContext.h"
#include "support/gl/HeadlessGl.h"
#include "text/KorText.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1265;
constexpr int kHeight = 1009;

struct BusyGrid {
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("tessavue-shell-bench-" + std::to_string(getpid()));
  KorTest::HeadlessGl gl{kWidth, kHeight};
  RecordingUiServices ui;
  std::unique_ptr<TessavueContext> context;
  std::vector<std::wstring> names;
  std::string error;

  explicit BusyGrid(int bins) {
    if (!gl.Ok()) {
      error = gl.Error();
      return;
    }
    std::filesystem::create_directories(dir);
    const std::wstring recordings = dir.wstring();
    if (!Demo::WriteDemoRecordings(recordings, 180).empty()) {
      error = "the demo recordings could not be written";
      return;
    }
    context = std::make_unique<TessavueContext>(ui);
    context->plotOpenGl.Init();
    std::vector<std::wstring> script{L"-SetNumRows 4", L"-SetNumColumns 4",
                                     L"-SetRowHeight 4 248", L"-SetColumnWidth 4 316"};
    for (int i = 1; i <= 3; ++i) {
      script.push_back(L"-SetRowHeight " + std::to_wstring(i) + L" 247");
      script.push_back(L"-SetColumnWidth " + std::to_wstring(i) + L" 315");
    }
    for (int r = 1; r <= 4; ++r) {
      for (int c = 1; c <= 4; ++c) {
        const std::wstring name = L"Busy" + std::to_wstring(r) + std::to_wstring(c);
        names.push_back(name);
        const std::wstring q = L" \"" + name + L"\" ";
        script.push_back(L"-AddPlot" + q + L"PethFile " + std::to_wstring(r) + L" " +
                         std::to_wstring(c));
        script.push_back(L"-SetDataSource1" + q + L"\"" + recordings + L"/" + Demo::kSpikeFileName + L"\"");
        script.push_back(L"-SetTriggerSource" + q + L"\"" + recordings + L"/" + Demo::kEventFileName + L"\"");
        script.push_back(L"-SetNumBins" + q + std::to_wstring(bins));
        script.push_back(L"-SetPreTriggerTime" + q + L"200000");
        script.push_back(L"-SetPostTriggerTime" + q + L"500000");
        script.push_back(L"-CalculatePlotData" + q);
      }
    }
    std::wstring reply;
    for (const std::wstring& line : script) {
      if (context->commandProcessor.ProcessCommandString(line, reply) != 0) {
        error = "the grid could not be built: " + Korvantis::Text::WideToUtf8(line);
        return;
      }
    }
    ViewState& view = context->viewState;
    view.width = kWidth;
    view.height = kHeight;
    view.right = kWidth;
    view.bottom = -kHeight;
  }

  ~BusyGrid() {
    context.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // The same plots without the canvas: each translated to its cell and drawn by name.
  void DrawPlotsAlone() {
    DrawingPrimitives& primitives = context->plotOpenGl;
    const GridGeometry grid = GridGeometry::FromContainer(context->plotContainer);
    const int area = kHeight - Canvas::kStatusStripHeight;
    primitives.BeginScene();
    primitives.SetViewport(0, 0, kWidth, area);
    primitives.SetOrthoProjection(0, kWidth, 0, area);
    for (int r = 1; r <= 4; ++r) {
      for (int c = 1; c <= 4; ++c) {
        const int dx = static_cast<int>(grid.Left(c));
        const int dy = static_cast<int>(area + grid.Bottom(r));
        primitives.Translate(dx, dy);
        context->plotContainer.ReDraw(names[static_cast<std::size_t>((r - 1) * 4 + c - 1)]);
        primitives.Translate(-dx, -dy);
      }
    }
  }
};

void BM_BusyPethGrid4x4(benchmark::State& state) {
  BusyGrid grid(static_cast<int>(state.range(0)));
  if (!grid.error.empty()) {
    state.SkipWithError(grid.error.c_str());
    return;
  }
  double canvasSeconds = 0;
  double aloneSeconds = 0;
  const auto timed = [](auto&& draw) {
    const auto t0 = Clock::now();
    draw();
    glFinish();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  bool canvasFirst = true;
  for (auto _ : state) {
    // The frame drawn first in a pair pays for waking the rasteriser's threads: the order
    // alternates, so both figures carry the same share of it.
    double frame = 0;
    double alone = 0;
    if (canvasFirst) {
      frame = timed([&] { grid.context->canvas.Draw(); });
      alone = timed([&] { grid.DrawPlotsAlone(); });
    } else {
      alone = timed([&] { grid.DrawPlotsAlone(); });
      frame = timed([&] { grid.context->canvas.Draw(); });
    }
    canvasFirst = !canvasFirst;
    canvasSeconds += frame;
    aloneSeconds += alone;
    state.SetIterationTime(frame);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["frame_ms"] = 1000 * canvasSeconds / iterations;
  state.counters["ratio_to_goal"] = 0.020 * iterations / canvasSeconds;
  state.counters["ratio_to_plots_alone"] = aloneSeconds / canvasSeconds;
  if (const char* save = std::getenv("KOR_SAVE_FRAMES")) {
    grid.context->canvas.Draw();
    grid.gl.SavePng(std::string(save) + "/BusyPethGrid4x4-" + std::to_string(state.range(0)) +
                    "bins.png");
  }
}

BENCHMARK(BM_BusyPethGrid4x4)
    ->Arg(100)
    ->Arg(1000)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
