// The File peri-event time histogram ("-CalculatePlotData") over a spike file of 10^7
// single-electrode records (1.1 GB, a spike every 300 us on average) with 10^5 event
// triggers, against numpy computing the same counts from the same files in the same run
// (/usr/bin/python3: the timestamp column read from the file, searchsorted for each window,
// one bincount over all windows; timed inside python, best of 3). Counter x_numpy is numpy's
// seconds over ours (higher is better; the goal is at least 1); the counts must agree, or the
// benchmark fails. The numpy figure is skipped, with a note, when python3 or numpy is missing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "plots/DisplayPlotPethFile.h"
#include "support/RecordFixtures.h"
#include "support/TempDir.h"
#include "support/plots/PlotFakes.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint64_t kSpikes = 10000000;
constexpr uint64_t kTriggers = 100000;
constexpr std::size_t kSpikeSize = 112;
constexpr std::size_t kEventSize = 184;

struct Files {
  Files() {
    std::mt19937_64 random(7);
    std::exponential_distribution<double> gap(1.0 / 300.0);
    const std::string header = KorTest::HeaderBuilder()
                                   .Key("-AlignmentPt", "8")
                                   .Key("-SamplingFrequency", "32000")
                                   .Bytes();
    std::FILE* out = std::fopen(dir.file("spikes.qse").c_str(), "wb");
    std::fwrite(header.data(), 1, header.size(), out);
    std::vector<unsigned char> records(kSpikeSize * 100000, 0);
    double t = 1000;
    for (uint64_t i = 0; i < kSpikes; i += 100000) {
      for (std::size_t k = 0; k < 100000; ++k) {
        t += gap(random);
        const auto ts = static_cast<uint64_t>(t);
        const auto cell = static_cast<uint32_t>(random() % 4);
        std::memcpy(&records[k * kSpikeSize], &ts, 8);
        std::memcpy(&records[k * kSpikeSize + 12], &cell, 4);
      }
      std::fwrite(records.data(), 1, records.size(), out);
    }
    std::fclose(out);
    lastSpike = static_cast<uint64_t>(t);

    std::vector<uint64_t> triggers(kTriggers);
    for (uint64_t& trigger : triggers) trigger = 1000 + random() % lastSpike;
    std::sort(triggers.begin(), triggers.end());
    const std::string eventHeader = KorTest::HeaderBuilder().Bytes();
    out = std::fopen(dir.file("events.qev").c_str(), "wb");
    std::fwrite(eventHeader.data(), 1, eventHeader.size(), out);
    std::vector<unsigned char> event(kEventSize, 0);
    for (uint64_t trigger : triggers) {
      std::memcpy(&event[6], &trigger, 8);
      std::fwrite(event.data(), 1, event.size(), out);
    }
    std::fclose(out);
  }
  KorTest::TempDir dir;
  uint64_t lastSpike = 0;
};

Files& TheFiles() {
  static Files files;
  return files;
}

/// numpy's best time for the counts of the default window (pre 20000, post 50000, 50 bins),
/// which it writes as int64 next to the files; < 0 when it could not run.
double NumpySeconds(const Files& files, std::vector<int64_t>& counts) {
  const auto script = files.dir.file("peth.py");
  const auto output = files.dir.file("numpy_counts.i64");
  const std::string code = R"PY(
import sys, timeit
import numpy as np
SPIKE = np.dtype({"names": ["ts"], "formats": ["<u8"], "offsets": [0], "itemsize": 112})
EVENT = np.dtype({"names": ["ts"], "formats": ["<u8"], "offsets": [6], "itemsize": 184})
def run():
    ts = np.fromfile(sys.argv[1], SPIKE, offset=16384)["ts"].astype(np.int64)
    t = np.fromfile(sys.argv[2], EVENT, offset=16384)["ts"].astype(np.int64)
    pre, post, bins = 20000, 50000, 50
    low = np.searchsorted(ts, np.maximum(t - pre, 0), "left")
    high = np.searchsorted(ts, t + post, "right")
    lengths = high - low
    starts = np.repeat(low - np.cumsum(lengths) + lengths, lengths)
    index = np.arange(lengths.sum()) + starts
    d = ts[index] - np.repeat(t, lengths)
    b = np.trunc((d + pre).astype(np.float64) / ((post + pre) / bins)).astype(np.int64)
    return np.bincount(b[b < bins], minlength=bins)
counts = run()
counts.astype("<i8").tofile(sys.argv[3])
print("seconds", min(timeit.repeat(run, number=1, repeat=3)))
)PY";
  if (std::FILE* f = std::fopen(script.c_str(), "w")) {
    std::fputs(code.c_str(), f);
    std::fclose(f);
  }
  const std::string command = "env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE /usr/bin/python3 '" +
                              script.string() + "' '" + files.dir.file("spikes.qse").string() +
                              "' '" + files.dir.file("events.qev").string() + "' '" +
                              output.string() + "' 2>&1";
  double seconds = -1.0;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, p) != nullptr) {
      double value = 0;
      if (std::sscanf(line, "seconds %lf", &value) == 1 && value > 0) {
        seconds = value;
      } else {
        std::fprintf(stderr, "numpy baseline: %s", line);
      }
    }
    ::pclose(p);
  }
  counts.assign(50, -1);
  if (std::FILE* f = std::fopen(output.c_str(), "rb")) {
    if (std::fread(counts.data(), sizeof(int64_t), counts.size(), f) != counts.size()) {
      seconds = -1.0;
    }
    std::fclose(f);
  }
  return seconds;
}

void BM_FilePeth(benchmark::State& state) {
  Files& files = TheFiles();
  KorTest::PlotFakes fakes;
  DisplayPlotPethFile peth(fakes.Services());
  if (peth.SetDataSource1(files.dir.wfile("spikes.qse")) != 0 ||
      peth.SetTriggerSource(files.dir.wfile("events.qev")) != 0) {
    state.SkipWithError("the files could not be opened");
    return;
  }
  double best = 1e30;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (peth.CalculateFileData() != 0) {
      state.SkipWithError("the calculation failed");
      return;
    }
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  const std::vector<int> ours = peth.CopyCounts();
  int64_t total = 0;
  for (int count : ours) total += count;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kTriggers));
  state.counters["seconds"] = best;
  state.counters["spikes_counted"] = static_cast<double>(total);

  std::vector<int64_t> theirs;
  const double numpy = NumpySeconds(files, theirs);
  if (numpy < 0) {
    state.SetLabel("numpy baseline unavailable");
    return;
  }
  if (!std::equal(ours.begin(), ours.end(), theirs.begin(), theirs.end())) {
    state.SkipWithError("the counts differ from numpy's");
    return;
  }
  state.counters["numpy_seconds"] = numpy;
  state.counters["x_numpy"] = numpy / best;
}
BENCHMARK(BM_FilePeth)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
