// The live continuous-channel overlay's frame with 1,000 traces of 3,200 samples (100 ms at
// 32 kHz each, gathered through the plot's own record handlers) through ReDraw on Mesa without
// a display (EGL surfaceless, an 800x600 pane with its properties panel), against two figures
// of the same run: the widget's DrawOverlay of copies of the same traces (what the plot adds:
// the panel and the lock; counter ratio_to_widget, widget time over plot time) and the goal of
// 20 ms a frame (counter ratio_to_goal, 20 ms over the plot's frame time). Higher is better;
// above 1 meets the goal. Each frame is BeginScene, the drawing, glFinish.

#include <GL/gl.h>

#include <chrono>
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "plots/DisplayPlotCscOverlay.h"
#include "render/PlotOpenGl.h"
#include "render/WaveformDisplay.h"
#include "support/gl/HeadlessGl.h"
#include "support/plots/PlotFakes.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kTraces = 1000;

struct Scene {
  KorTest::HeadlessGl gl{kWidth, kHeight};
  PlotOpenGl plot;
  Scene() {
    if (gl.Ok()) plot.Init();
  }
};

/// A live overlay that has gathered 1000 traces of 3200 samples: triggers 150 ms apart over
/// back-to-back 32 kHz records of a sine.
void Fill(DisplayPlotCscOverlay& overlay, KorTest::PlotFakes& fakes) {
  fakes.serverObjects.Replace({L"CSC1", L"Events"}, {L"CscAcqEnt", L"EventAcqEnt"});
  fakes.streams.QueueCommandReply(L"CSC1 -16000 16000");
  overlay.SetDataSource1(L"CSC1");
  overlay.SetTriggerSource(L"Events");
  overlay.SetMaxTrials(kTraces);
  overlay.SetPreTriggerTime(50000);
  overlay.SetPostTriggerTime(49969);  // samples 0..3199 at 31.25 us
  overlay.SetPaneWidth(kWidth);
  overlay.SetPaneHeight(kHeight);
  KorDataTypes::CRRec record{};
  record.SamplingFrequency = 32000;
  record.NumValidSamples = 512;
  KorDataTypes::EventRec event{};
  uint64_t nextTrigger = 1000000;
  for (uint64_t n = 0; overlay.GetKeptSampleCount() < std::size_t{kTraces} * 3200; ++n) {
    record.TimeStamp = 900000 + n * 16000;
    while (nextTrigger < record.TimeStamp + 16000) {
      event.TimeStamp = nextTrigger;
      overlay.AddEventRecord(&event);
      nextTrigger += 150000;
    }
    for (int j = 0; j < 512; ++j) {
      record.Samples[j] = static_cast<int16_t>(12000 * std::sin((n * 512 + j) * 0.02));
    }
    overlay.AddCSCRecord(&record, L"CSC1");
  }
}

void BM_OverlayReDraw1000x3200(benchmark::State& state) {
  static Scene scene;
  if (!scene.gl.Ok()) {
    state.SkipWithError(scene.gl.Error().c_str());
    return;
  }
  KorTest::PlotFakes fakes;
  DisplayPlotCscOverlay overlay(PlotServices{fakes.log, fakes.fileIO, fakes.streams, fakes.ui,
                                             scene.plot, fakes.serverObjects});
  Fill(overlay, fakes);
  const auto times = overlay.CopyTraceTimes();
  const auto values = overlay.CopyTraceValues();
  if (times.size() != kTraces || times.front().size() != 3200 || times.back().size() != 3200) {
    state.SkipWithError("the traces are not 1000 x 3200");
    return;
  }
  WaveformDisplay widget(scene.plot);
  widget.SetSize(kWidth - overlay.GetStatsWidth(), kHeight);
  widget.SetTimeRange(-50, 49);
  widget.SetYRange(-16000, 16000);
  overlay.ReDraw();  // the layouts, as after the first frame
  widget.DrawOverlay(times, values);
  glFinish();
  double plotSeconds = 0, widgetSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    scene.plot.BeginScene();
    widget.DrawOverlay(times, values);
    glFinish();
    auto t1 = Clock::now();
    scene.plot.BeginScene();
    overlay.ReDraw();
    glFinish();
    auto t2 = Clock::now();
    widgetSeconds += std::chrono::duration<double>(t1 - t0).count();
    const double frame = std::chrono::duration<double>(t2 - t1).count();
    plotSeconds += frame;
    state.SetIterationTime(frame);
  }
  const double perFrame = plotSeconds / static_cast<double>(state.iterations());
  state.counters["frame_ms"] = 1000 * perFrame;
  state.counters["widget_ms"] = 1000 * widgetSeconds / static_cast<double>(state.iterations());
  state.counters["ratio_to_widget"] = widgetSeconds / plotSeconds;
  state.counters["ratio_to_goal"] = 0.020 / perFrame;
}
BENCHMARK(BM_OverlayReDraw1000x3200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
