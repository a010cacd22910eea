// The raster plot's frame: ReDraw of a raster of 1,000 rows of 200 dots (the widgets' worst
// raster case) through PlotOpenGl on Mesa without a display (EGL surfaceless, 800x600), the
// panel hidden. Baselines in the same run, each frame BeginScene, the drawing, glFinish, the
// three one after the other in every iteration:
//   ratio_to_widget  the widget drawing the same rows straight from its own vectors, over the
//                    plot's frame (1: ReDraw adds nothing, no copy of the rows);
//   x_with_copies    the widget drawing copies of the rows and labels made for the frame, as
//                    handing copies to the widget would, over the plot's frame.
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "plots/DisplayPlotRasterFile.h"
#include "render/PlotOpenGl.h"
#include "render/RasterDisplay.h"
#include "support/gl/HeadlessGl.h"
#include "support/plots/PlotFakes.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kRows = 1000;
constexpr int kDots = 200;
using Clock = std::chrono::steady_clock;

/// A File raster whose rows the benchmark puts in place.
class BenchRaster : public DisplayPlotRasterFile {
 public:
  using DisplayPlotRasterFile::DisplayPlotRasterFile;
  void AddRow(uint64_t trigger, std::vector<int64_t> offsets) {
    std::lock_guard lock(mLock);
    AppendTrialLocked(trigger, std::move(offsets));
  }
};

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

void BM_RasterReDraw1000x200(benchmark::State& state) {
  KorTest::HeadlessGl context(kWidth, kHeight);
  if (!context.Ok()) {
    state.SkipWithError(context.Error().c_str());
    return;
  }
  PlotOpenGl gl;
  gl.Init();
  KorTest::PlotFakes fakes;
  BenchRaster plot(
      PlotServices{fakes.log, fakes.fileIO, fakes.streams, fakes.ui, gl, fakes.serverObjects});
  plot.SetPaneWidth(kWidth);
  plot.SetPaneHeight(kHeight);
  plot.SetStatsVisible(false);
  std::vector<std::vector<int64_t>> rows(kRows);
  std::vector<std::wstring> labels;
  for (int r = 0; r < kRows; ++r) {
    for (int t = 0; t < kDots; ++t) rows[r].push_back(-20000 + (t * 350 + r * 7) % 70000);
    std::sort(rows[r].begin(), rows[r].end());
    const uint64_t trigger = 1000000000ull + 100000ull * static_cast<uint64_t>(r);
    labels.push_back(std::to_wstring(trigger));
    plot.AddRow(trigger, rows[r]);
  }
  // The same widget state as the plot's: its time range, markers and last row's range.
  RasterDisplay widget(gl);
  widget.SetTitle(plot.GetDisplayTitle());
  widget.SetForegroundColor(plot.Display().GetForegroundColor());
  widget.SetSize(kWidth, kHeight);
  widget.SetTimeRange(-20, 50);
  widget.SetMarkerTimes({0});
  widget.SetYRange(static_cast<int64_t>(1000000000ull + 100000ull * (kRows - 1)),
                   static_cast<int64_t>(1000000000ull + 100000ull * (kRows - 1)));
  plot.ReDraw();  // the layouts, as after the first frame
  widget.Draw(rows, labels);
  glFinish();

  double plotSeconds = 0, widgetSeconds = 0, copySeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    gl.BeginScene();
    plot.ReDraw();
    glFinish();
    const double p = Seconds(t0);
    t0 = Clock::now();
    gl.BeginScene();
    widget.Draw(rows, labels);
    glFinish();
    widgetSeconds += Seconds(t0);
    t0 = Clock::now();
    gl.BeginScene();
    {
      const std::vector<std::vector<int64_t>> rowCopies = rows;
      const std::vector<std::wstring> labelCopies = labels;
      widget.Draw(rowCopies, labelCopies);
    }
    glFinish();
    copySeconds += Seconds(t0);
    plotSeconds += p;
    state.SetIterationTime(p);
  }
  state.counters["ratio_to_widget"] = widgetSeconds / plotSeconds;
  state.counters["x_with_copies"] = copySeconds / plotSeconds;
}
BENCHMARK(BM_RasterReDraw1000x200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
