// The live continuous-channel overlay's pane with 1,000 traces of 3,200 samples (100 ms at
// 32 kHz each, gathered through the plot's own record handlers) through ReDraw on Mesa
// without a display (EGL surfaceless, an 800x600 pane with its properties panel), in two
// cases: no new data since the last frame, and one trace more since the last frame (one
// trigger's window completed, so the oldest of the 1,000 traces went). Each frame is
// BeginScene, ReDraw, glFinish; the records are fed between frames, untimed. Figures, from the
// median passes, higher is better:
//   x_raw_block       the same calls (the pane drawn directly: the panel and all 1,000
//                     traces), recorded once and issued as one raw OpenGL block (RawGlBlock.h)
//                     in turn with the frames, over the frame;
//   ratio_to_period   the 100 ms redraw period over the frame;
//   ratio_to_goal     the goal (5 ms unchanged, 20 ms with a trace added) over the frame.

#include <GL/gl.h>

#include <chrono>
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "bench/app/RawGlBlock.h"
#include "plots/DisplayPlotCscOverlay.h"
#include "render/PlotOpenGl.h"
#include "support/gl/HeadlessGl.h"
#include "support/plots/PlotFakes.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kTraces = 1000;
constexpr uint64_t kTriggerPeriodUs = 150000;

struct Scene {
  KorTest::HeadlessGl gl{kWidth, kHeight};
  PlotOpenGl plot;
  Scene() {
    if (gl.Ok()) plot.Init();
  }
};

/// A live overlay fed as the loopback server would: back-to-back 32 kHz records of a sine, a
/// trigger every 150 ms.
class Feed {
 public:
  explicit Feed(DisplayPlotCscOverlay& overlay, KorTest::PlotFakes& fakes) : mOverlay(overlay) {
    fakes.serverObjects.Replace({L"CSC1", L"Events"}, {L"CscAcqEnt", L"EventAcqEnt"});
    fakes.streams.QueueCommandReply(L"CSC1 -16000 16000");
    overlay.SetDataSource1(L"CSC1");
    overlay.SetTriggerSource(L"Events");
    overlay.SetMaxTrials(kTraces);
    overlay.SetPreTriggerTime(50000);
    overlay.SetPostTriggerTime(49969);  // samples 0..3199 at 31.25 us
    overlay.SetPaneWidth(kWidth);
    overlay.SetPaneHeight(kHeight);
    mRecord.SamplingFrequency = 32000;
    mRecord.NumValidSamples = 512;
  }

  /// Records and triggers until `traces` more triggers' windows have completed.
  void Traces(int traces) {
    for (int done = 0; done < traces; ++done) {
      KorDataTypes::EventRec event{};
      event.TimeStamp = mNextTrigger;
      mOverlay.AddEventRecord(&event);
      const uint64_t due = mNextTrigger + 49969;
      mNextTrigger += kTriggerPeriodUs;
      while (mRecord.TimeStamp <= due) NextRecord();
    }
  }

 private:
  void NextRecord() {
    mRecord.TimeStamp = 900000 + mRecords * 16000;
    for (int j = 0; j < 512; ++j)
      mRecord.Samples[j] = static_cast<int16_t>(12000 * std::sin((mRecords * 512 + j) * 0.02));
    ++mRecords;
    mOverlay.AddCSCRecord(&mRecord, L"CSC1");
  }

  DisplayPlotCscOverlay& mOverlay;
  KorDataTypes::CRRec mRecord{};
  uint64_t mRecords = 0;
  uint64_t mNextTrigger = 1000000;
};

void OverlayPane(benchmark::State& state, int tracesPerFrame, double goalSeconds) {
  static Scene scene;
  if (!scene.gl.Ok()) {
    state.SkipWithError(scene.gl.Error().c_str());
    return;
  }
  KorTest::PlotFakes fakes;
  DisplayPlotCscOverlay overlay(PlotServices{fakes.log, fakes.fileIO, fakes.streams, fakes.ui,
                                             scene.plot, fakes.serverObjects});
  Feed feed(overlay, fakes);
  feed.Traces(kTraces);
  const auto times = overlay.CopyTraceTimes();
  if (times.size() != kTraces || times.front().size() != 3200 || times.back().size() != 3200) {
    state.SkipWithError("the traces are not 1000 x 3200");
    return;
  }
  // The baseline: the same pane drawn over the recording primitives, as one raw block.
  KorTest::PlotFakes recordingFakes;
  DisplayPlotCscOverlay recorded(recordingFakes.Services());
  Feed recordedFeed(recorded, recordingFakes);
  recordedFeed.Traces(kTraces);
  recordingFakes.gl.BeginScene();
  recorded.ReDraw();
  const std::vector<KorBench::RawCall> raw = KorBench::PrepareRawBlock(recordingFakes.gl.Calls());

  scene.plot.BeginScene();
  overlay.ReDraw();  // the first frame: every trace counted into the kept coverage
  glFinish();
  KorBench::MedianTimes medians;
  int pass = 0;
  for (auto _ : state) {
    feed.Traces(tracesPerFrame);
    double frame = 0;
    KorBench::InTurn(
        pass++,
        [&] {
          const auto t0 = Clock::now();
          KorBench::ReplayRawBlock(raw, scene.plot.GetListBase());
          glFinish();
          medians.baseline.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        },
        [&] {
          const auto t0 = Clock::now();
          scene.plot.BeginScene();
          overlay.ReDraw();
          glFinish();
          frame = std::chrono::duration<double>(Clock::now() - t0).count();
          medians.ours.push_back(frame);
        });
    state.SetIterationTime(frame);
  }
  state.counters["frame_ms"] = 1000 * medians.Ours();
  state.counters["raw_block_ms"] = 1000 * medians.Baseline();
  state.counters["x_raw_block"] = medians.Ratio();
  state.counters["ratio_to_period"] = 0.1 / medians.Ours();
  state.counters["ratio_to_goal"] = goalSeconds / medians.Ours();
}

void BM_OverlayPane1000Unchanged(benchmark::State& state) { OverlayPane(state, 0, 0.005); }
void BM_OverlayPane1000OneTraceAdded(benchmark::State& state) { OverlayPane(state, 1, 0.020); }

BENCHMARK(BM_OverlayPane1000Unchanged)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_OverlayPane1000OneTraceAdded)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
