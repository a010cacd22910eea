// Drawing cost of one frame's worth of primitives for a 4x4 grid, through PlotOpenGl, on
// Mesa without a display (EGL surfaceless, 800x600 framebuffer object). Each figure is a
// whole frame: BeginScene, the primitives, glFinish. Baselines in the same run, a frame of
// each in turn with ours, the shortest of each counted: the same segments in one raw
// glBegin/glEnd block, and the strings' OpenGL calls made directly on bytes converted
// beforehand; x_raw_gl = the raw frame's time over ours. The frame budget is 100 ms (10 Hz
// redraw): x_budget = 100 ms over the whole frame's time.

#include <GL/gl.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "render/PlotOpenGl.h"
#include "support/gl/HeadlessGl.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kSegments = 100000;
constexpr int kTexts = 10000;

struct Scene {
  KorTest::HeadlessGl gl{kWidth, kHeight};
  PlotOpenGl plot;
  std::vector<std::wstring> texts;
  Scene() {
    if (gl.Ok()) plot.Init();
    const wchar_t* samples[] = {L"12.5",     L"-250",  L"Peth 1",
                                L"Spikes/s", L"0.000", L"Trigger: EventAcqEnt",
                                L"SE1",      L"1000"};
    for (int i = 0; i < kTexts; ++i) texts.push_back(samples[i % 8]);
    if (gl.Ok()) WarmUp();
  }
  // One frame of every kind first, so that no figure pays for the driver's first-use work
  // (shader variants are compiled on first use).
  void WarmUp() {
    plot.BeginScene();
    for (int i = 0; i < 1000; ++i)
      plot.DrawLine(i % kWidth, 0, i % kWidth, 10, 0x00FF00, 1.0f, -8, 1.0f);
    for (int i = 0; i < 1000; ++i) plot.DrawText(texts[i], 10, i % kHeight, -5, 0xFFFFFF);
    glFinish();
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

int SegX(int i) { return (i * 37) % kWidth; }
int SegY(int i) { return (i * 53) % kHeight; }

bool Ready(benchmark::State& state) {
  if (!TheScene().gl.Ok()) {
    state.SkipWithError(TheScene().gl.Error().c_str());
    return false;
  }
  return true;
}

void RawLinesFrame(Scene& s) {
  s.plot.BeginScene();
  glColor4f(0, 1, 0, 1);
  glLineWidth(1);
  glBegin(GL_LINES);
  for (int i = 0; i < kSegments; ++i) {
    glVertex3i(SegX(i), SegY(i), -8);
    glVertex3i(SegX(i) + 5, SegY(i) + 3, -8);
  }
  glEnd();
  glFinish();
}

void LinesFrame(Scene& s) {
  s.plot.BeginScene();
  for (int i = 0; i < kSegments; ++i) {
    s.plot.DrawLine(SegX(i), SegY(i), SegX(i) + 5, SegY(i) + 3, 0x00FF00, 1.0f, -8, 1.0f);
  }
  glFinish();
}

// The same OpenGL calls DrawText makes, on bytes converted beforehand.
void RawTextFrame(Scene& s, const std::vector<std::string>& bytes) {
  s.plot.BeginScene();
  for (int i = 0; i < kTexts; ++i) {
    glColor3f(1, 1, 1);
    glRasterPos3i(SegX(i) % (kWidth - 150), SegY(i), -5);
    glPushAttrib(GL_LIST_BIT);
    glListBase(s.plot.GetListBase());
    glCallLists(static_cast<GLsizei>(bytes[i].size()), GL_UNSIGNED_BYTE, bytes[i].data());
    glPopAttrib();
  }
  glFinish();
}

void TextFrame(Scene& s) {
  s.plot.BeginScene();
  for (int i = 0; i < kTexts; ++i) {
    s.plot.DrawText(s.texts[i], SegX(i) % (kWidth - 150), SegY(i), -5, 0xFFFFFF);
  }
  glFinish();
}

// A raw frame and one of ours in turn; the shortest of each gives the figures.
template <class Raw, class Ours>
void CompareFrames(benchmark::State& state, int items, Raw raw, Ours ours) {
  KorBench::BestTimes best;
  for (auto _ : state) {
    auto t0 = KorBench::Clock::now();
    raw();
    best.Baseline(KorBench::SecondsSince(t0));
    t0 = KorBench::Clock::now();
    ours();
    best.Ours(KorBench::SecondsSince(t0));
  }
  state.SetItemsProcessed(state.iterations() * items);
  state.counters["ms_raw_gl"] = 1e3 * best.baseline;
  state.counters["ms_ours"] = 1e3 * best.ours;
  state.counters["x_raw_gl"] = best.Ratio();
}

void BM_Lines_PlotOpenGl(benchmark::State& state) {
  if (!Ready(state)) return;
  Scene& s = TheScene();
  CompareFrames(
      state, kSegments, [&] { RawLinesFrame(s); }, [&] { LinesFrame(s); });
}

void BM_Text_PlotOpenGl(benchmark::State& state) {
  if (!Ready(state)) return;
  Scene& s = TheScene();
  std::vector<std::string> bytes;
  for (const std::wstring& t : s.texts) bytes.push_back(ToGlyphCodes(t));
  CompareFrames(
      state, kTexts, [&] { RawTextFrame(s, bytes); }, [&] { TextFrame(s); });
}

// Layout measures most strings it draws, every frame.
void BM_TextWidth(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    int total = 0;
    for (int i = 0; i < kTexts; ++i) total += s.plot.GetTextWidth(s.texts[i]);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kTexts);
}

void BM_Frame_PlotOpenGl(benchmark::State& state) {
  if (!Ready(state)) return;
  Scene& s = TheScene();
  KorBench::BestTimes best;
  best.Baseline(0.1);  // the budget of a frame at the 10 Hz redraw
  for (auto _ : state) {
    auto t0 = KorBench::Clock::now();
    s.plot.BeginScene();
    for (int i = 0; i < kSegments; ++i) {
      s.plot.DrawLine(SegX(i), SegY(i), SegX(i) + 5, SegY(i) + 3, 0x00FF00, 1.0f, -8, 1.0f);
    }
    for (int i = 0; i < kTexts; ++i) {
      s.plot.DrawText(s.texts[i], SegX(i) % (kWidth - 150), SegY(i), -5, 0xFFFFFF);
    }
    glFinish();
    best.Ours(KorBench::SecondsSince(t0));
  }
  state.counters["x_budget"] = best.Ratio();
}

BENCHMARK(BM_Lines_PlotOpenGl)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(KorBench::Passes(5));
BENCHMARK(BM_Text_PlotOpenGl)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(KorBench::Passes(5));
BENCHMARK(BM_TextWidth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame_PlotOpenGl)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(KorBench::Passes(3));

}  // namespace

KOR_BENCHMARK_MAIN();
