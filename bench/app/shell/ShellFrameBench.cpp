// The frame of a busy grid on software OpenGL (Mesa llvmpipe, EGL without a display, the
// drawing area of a 1280 x 1024 client: 1265 x 1009 pixels): a 4 x 4 grid of live peri-event
// time histograms whose bins all change between two frames (one trigger's window of spikes
// reaches every plot between frames, as the streaming client's batches would bring it, and
// with it each panel's last timestamps), with their axis labels, titles and statistics
// panels, drawn by Canvas::Draw through PlotOpenGl and finished (glFinish). Two bin counts:
// 100, as many as a pane can show at one pixel a bar, and 1000, which a pane of this size
// cannot show (the widget then draws nothing of its own, only the panel is drawn).
// The records are fed before each pass, untimed. Figures from the median passes, taken in
// turn with their baselines, higher is better:
//   ratio_to_goal            the 20 ms goal (a fifth of the 100 ms redraw) over the frame;
//   ratio_to_period          the 100 ms redraw period over the frame;
//   x_raw_block              the same grid's calls (the same plots over the recording
//                            primitives, fed the same records) issued as one raw OpenGL
//                            block (RawGlBlock.h) over the frame;
//   ratio_to_plots_alone     the same sixteen plots drawn without the canvas (each translated
//                            to its cell and drawn by name, nothing else) over the canvas's
//                            frame: 1 means the strip, the borders and the lookups cost
//                            nothing.
// The first frame (layouts, text measurement, llvmpipe compiling the state it meets first)
// costs several times a later one: it is drawn once before the passes.
#include <GL/gl.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/app/RawGlBlock.h"
#include "platform/RecordingUiServices.h"
#include "shell/GridGeometry.h"
#include "shell/TessavueContext.h"
#include "support/gl/HeadlessGl.h"
#include "support/plots/PlotFakes.h"
#include "text/KorText.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1265;
constexpr int kHeight = 1009;
constexpr int64_t kPre = 200000;
constexpr int64_t kPost = 500000;

void BuildGrid(PlotContainer& container, ServerObjectLists& objects, int bins) {
  objects.Replace({L"Events"}, {L"EventAcqEnt"});
  container.SetNumRows(4);
  container.SetNumColumns(4);
  for (int i = 1; i <= 4; ++i) {
    container.SetRowHeight(i, i == 4 ? 248 : 247);
    container.SetColumnWidth(i, i == 4 ? 316 : 315);
  }
  for (int r = 1; r <= 4; ++r) {
    for (int c = 1; c <= 4; ++c) {
      const std::wstring name = L"Busy" + std::to_wstring(r) + std::to_wstring(c);
      container.AddPlot(name, Peth, r, c);
      container.SetDataSource1(name, L"SE1");
      container.SetTriggerSource(name, L"Events");
      container.SetNumBins(name, bins);
      container.SetPreTriggerTime(name, kPre);
      container.SetPostTriggerTime(name, kPost);
    }
  }
}

/// One trigger's window of spikes for every plot: spikes before, the trigger, spikes after,
/// and the spike past the window that releases the trigger.
class Feed {
 public:
  void Trigger(PlotContainer& container) {
    const uint64_t t = 1000000 + mTriggers++ * 1000000;
    std::vector<KorDataTypes::SERec> before, after;
    for (int i = 0; i < 90; ++i) {
      const uint64_t offset = static_cast<uint64_t>((i * 7919 + mTriggers * 104729) % 700000);
      KorDataTypes::SERec spike{};
      spike.CellNumber = 1;
      spike.TimeStamp = t - kPre + offset;
      (spike.TimeStamp < t ? before : after).push_back(spike);
    }
    for (auto* spikes : {&before, &after}) {
      std::sort(spikes->begin(), spikes->end(),
                [](const auto& a, const auto& b) { return a.TimeStamp < b.TimeStamp; });
    }
    KorDataTypes::SERec release{};
    release.CellNumber = 1;
    release.TimeStamp = t + kPost + 1;
    after.push_back(release);
    KorDataTypes::EventRec event{};
    event.TimeStamp = t;
    container.AddSERecords(before.data(), static_cast<int>(before.size()), L"SE1");
    container.AddEventRecords(&event, 1);
    container.AddSERecords(after.data(), static_cast<int>(after.size()), L"SE1");
  }

 private:
  uint64_t mTriggers = 0;
};

void SetView(ViewState& view) {
  view.width = kWidth;
  view.height = kHeight;
  view.right = kWidth;
  view.bottom = -kHeight;
}

struct BusyGrid {
  KorTest::HeadlessGl gl{kWidth, kHeight};
  RecordingUiServices ui;
  std::unique_ptr<TessavueContext> context;
  Feed feed;
  std::string error;

  explicit BusyGrid(int bins) {
    if (!gl.Ok()) {
      error = gl.Error();
      return;
    }
    context = std::make_unique<TessavueContext>(ui);
    context->plotOpenGl.Init();
    BuildGrid(context->plotContainer, context->serverObjects, bins);
    SetView(context->viewState);
    if (!ui.Messages().empty()) error = "the grid could not be built without a message";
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
        context->plotContainer.ReDraw(L"Busy" + std::to_wstring(r) + std::to_wstring(c));
        primitives.Translate(-dx, -dy);
      }
    }
  }
};

/// The same grid over the recording primitives: the calls of one of its frames.
std::vector<KorBench::RawCall> RecordedFrame(int bins) {
  KorTest::PlotFakes fakes;
  PlotContainer container(fakes.Services());
  BuildGrid(container, fakes.serverObjects, bins);
  ViewState view;
  SetView(view);
  Canvas canvas(container, fakes.gl, fakes.streams, view);
  Feed feed;
  feed.Trigger(container);
  canvas.Draw();
  return KorBench::PrepareRawBlock(fakes.gl.Calls());
}

double Timed(const std::function<void()>& draw) {
  const auto t0 = Clock::now();
  draw();
  glFinish();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_BusyPethGrid4x4(benchmark::State& state) {
  const int bins = static_cast<int>(state.range(0));
  BusyGrid grid(bins);
  if (!grid.error.empty()) {
    state.SkipWithError(grid.error.c_str());
    return;
  }
  const std::vector<KorBench::RawCall> raw = RecordedFrame(bins);
  PlotContainer& container = grid.context->plotContainer;
  Canvas& canvas = grid.context->canvas;
  grid.feed.Trigger(container);
  Timed([&] { canvas.Draw(); });  // the first frame
  KorBench::MedianTimes toRaw, toAlone;
  int pass = 0;
  for (auto _ : state) {
    double frame = 0;
    const auto canvasFrame = [&] {
      grid.feed.Trigger(container);
      frame = Timed([&] { canvas.Draw(); });
    };
    KorBench::InTurn(
        pass,
        [&] {
          toRaw.baseline.push_back(Timed(
              [&] { KorBench::ReplayRawBlock(raw, grid.context->plotOpenGl.GetListBase()); }));
        },
        canvasFrame);
    toRaw.ours.push_back(frame);
    KorBench::InTurn(
        pass++,
        [&] {
          grid.feed.Trigger(container);
          toAlone.baseline.push_back(Timed([&] { grid.DrawPlotsAlone(); }));
        },
        canvasFrame);
    toAlone.ours.push_back(frame);
    state.SetIterationTime(frame);
  }
  const double frame = KorBench::MedianTimes::Median([&] {
    std::vector<double> all = toRaw.ours;
    all.insert(all.end(), toAlone.ours.begin(), toAlone.ours.end());
    return all;
  }());
  state.counters["frame_ms"] = 1000 * frame;
  state.counters["ratio_to_goal"] = 0.020 / frame;
  state.counters["ratio_to_period"] = 0.1 / frame;
  state.counters["raw_block_ms"] = 1000 * toRaw.Baseline();
  state.counters["x_raw_block"] = toRaw.Ratio();
  state.counters["ratio_to_plots_alone"] = toAlone.Ratio();
  if (const char* save = std::getenv("KOR_SAVE_FRAMES")) {
    canvas.Draw();
    grid.gl.SavePng(std::string(save) + "/BusyPethGrid4x4-" + std::to_string(bins) + "bins.png");
  }
}

BENCHMARK(BM_BusyPethGrid4x4)
    ->Arg(100)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(KorBench::Passes(15));

}  // namespace

KOR_BENCHMARK_MAIN();
