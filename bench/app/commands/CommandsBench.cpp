// Running a saved setup of 200 File plots not yet pointed at data (about 3,000 lines, written
// by WriteSetup from a 20 x 10 grid) into a fresh plot container, with the log writing its
// three NOTICE lines a script line to a file, against reading the same file's lines and
// splitting each into words, in the same run. Items are script lines. The counter
// x_plain_read_and_split is the plain read's time over the run's (the goal is at least 0.1:
// no more than ten times the plain read); run_s is the whole run (the goal is under 0.25 s).
// With log:0 the log is not open, which shows what the log's flushed lines cost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "commands/CommandProcessor.h"
#include "commands/CommandWords.h"
#include "commands/ConfigFileProcessor.h"
#include "commands/SetupServer.h"
#include "container/PlotContainer.h"
#include "support/TempDir.h"
#include "support/plots/PlotFakes.h"
#include "text/KorText.h"

namespace {

using Clock = std::chrono::steady_clock;

// The program's objects as its context holds them, on fakes, with the log in `logPath` (none:
// the log is never opened and drops its entries).
struct World {
  explicit World(const std::wstring& logPath) {
    if (!logPath.empty()) fakes.log.SetLogFilename(logPath);
  }

  KorTest::PlotFakes fakes;
  PlotContainer container{fakes.Services()};
  SetupServer setupServer;
  ConfigFileProcessor scripts{fakes.log, fakes.ui, commands, container, fakes.streams, setupServer};
  CommandProcessor commands{fakes.log,           fakes.ui, container,  fakes.streams,
                            fakes.serverObjects, scripts,  setupServer};
};

struct Setup {
  Setup() {
    World world(dir.wfile("writer.log"));
    std::wstring reply;
    world.commands.ProcessCommandString(L"-SetNumRows 20", reply);
    world.commands.ProcessCommandString(L"-SetNumColumns 10", reply);
    for (int row = 1; row <= 20; ++row) {
      for (int column = 1; column <= 10; ++column) {
        world.commands.ProcessCommandString(
            L"-AddPlot \"\" PethFile " + std::to_wstring(row) + L" " + std::to_wstring(column),
            reply);
      }
    }
    path = dir.wfile("LastTessavue.cfg");
    world.scripts.WriteSetup(path);
    std::ifstream in(Korvantis::Text::PathToNative(path), std::ios::binary);
    for (std::string line; std::getline(in, line);) ++lines;
  }

  KorTest::TempDir dir;
  std::wstring path;
  int lines = 0;
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

double PlainReadAndSplitSeconds(const Setup& setup) {
  double best = 1e30;
  for (int pass = 0; pass < 5; ++pass) {
    const auto t0 = Clock::now();
    std::ifstream in(Korvantis::Text::PathToNative(setup.path), std::ios::binary);
    std::vector<std::wstring> words;
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      SplitCommandWords(Korvantis::Text::Latin1ToWide(line), words);
      count += words.size();
    }
    benchmark::DoNotOptimize(count);
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

void BM_RunSavedSetup(benchmark::State& state) {
  Setup& setup = TheSetup();
  double run = 1e30;
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<World>(state.range(0) != 0 ? setup.dir.wfile("run.log") : L"");
    state.ResumeTiming();
    const auto t0 = Clock::now();
    const int result = world->scripts.ProcessFile(setup.path);
    run = std::min(run, std::chrono::duration<double>(Clock::now() - t0).count());
    if (result != 0 || world->container.GetNumPlots() != 200) {
      state.SkipWithError("the setup did not run");
      return;
    }
    state.PauseTiming();
    world.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * setup.lines);
  state.counters["lines"] = setup.lines;
  state.counters["run_s"] = run;
  state.counters["lines_per_s"] = setup.lines / run;
  state.counters["x_plain_read_and_split"] = PlainReadAndSplitSeconds(setup) / run;
}
BENCHMARK(BM_RunSavedSetup)
    ->ArgName("log")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(KorBench::MinSeconds(2.0));

}  // namespace

KOR_BENCHMARK_MAIN();
