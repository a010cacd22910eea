// The File continuous-channel average ("-CalculatePlotData") over an hour of a 32 kHz CSC
// file (225,000 records, 235 MB) with 3,600 event triggers and the largest window (60 s before
// and after each trigger, 400 bins): 13.8e9 samples binned. Counters: seconds and
// samples_per_second of the whole calculation.
//
// Baseline in the same run: numpy computing the same means (/usr/bin/python3: the records read
// as a structured array, per trigger the window's records by searchsorted, the sample times,
// the window mask, bincount of values and of samples; timed inside python) over every 60th
// trigger, as the whole hour would take numpy minutes; the File plot computes the same 60
// triggers, its means must lie within 1 of numpy's, and x_numpy is numpy's seconds over ours
// on that same work (higher is better; the goal is at least 1). The numpy figures are skipped,
// with a note, when python3 or numpy is missing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "NumpyBaseline.h"
#include "plots/DisplayPlotCscAverageFile.h"
#include "support/RecordFixtures.h"
#include "support/TempDir.h"
#include "support/plots/PlotFakes.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRecords = 225000;  // 3600 s at 32000 Hz, 512 samples a record
constexpr int kTriggers = 3600;
constexpr int kSubsetStep = 60;
constexpr int64_t kWindow = 60000000;
constexpr std::size_t kCscSize = 1044;
constexpr std::size_t kEventSize = 184;

void WriteEvents(const std::string& path, const std::vector<uint64_t>& times) {
  const std::string header = KorTest::HeaderBuilder().Bytes();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(header.data(), 1, header.size(), out);
  std::vector<unsigned char> event(kEventSize, 0);
  for (uint64_t t : times) {
    std::memcpy(&event[6], &t, 8);
    std::fwrite(event.data(), 1, event.size(), out);
  }
  std::fclose(out);
}

struct Files {
  Files() {
    const std::string header = KorTest::HeaderBuilder()
                                   .Key("-SamplingFrequency", "32000")
                                   .Key("-ADMaxValue", "32767")
                                   .Bytes();
    std::FILE* out = std::fopen(dir.file("channel.qcs").c_str(), "wb");
    std::fwrite(header.data(), 1, header.size(), out);
    std::vector<unsigned char> records(kCscSize * 1000, 0);
    uint32_t noise = 12345;
    for (int k = 0; k < kRecords; k += 1000) {
      for (int r = 0; r < 1000; ++r) {
        unsigned char* record = &records[static_cast<std::size_t>(r) * kCscSize];
        const uint64_t ts = 1000 + 16000ull * static_cast<uint64_t>(k + r);
        const uint32_t frequency = 32000, valid = 512;
        std::memcpy(record, &ts, 8);
        std::memcpy(record + 12, &frequency, 4);
        std::memcpy(record + 16, &valid, 4);
        for (int j = 0; j < 512; ++j) {
          noise = noise * 1664525u + 1013904223u;
          const auto sample = static_cast<int16_t>(noise >> 16);
          std::memcpy(record + 20 + 2 * j, &sample, 2);
        }
      }
      std::fwrite(records.data(), 1, records.size(), out);
    }
    std::fclose(out);

    std::mt19937_64 random(11);
    std::vector<uint64_t> triggers(kTriggers);
    for (uint64_t& t : triggers) t = 1000 + random() % (16000ull * kRecords);
    std::sort(triggers.begin(), triggers.end());
    WriteEvents(dir.file("events.qev").string(), triggers);
    std::vector<uint64_t> subset;
    for (int i = 0; i < kTriggers; i += kSubsetStep) subset.push_back(triggers[i]);
    WriteEvents(dir.file("subset.qev").string(), subset);
  }
  KorTest::TempDir dir;
  KorTest::PlotFakes fakes;
};

Files& TheFiles() {
  static Files files;
  return files;
}

/// numpy's best time for the means over the subset's triggers, which it writes as float64.
double NumpySeconds(Files& files, std::vector<double>& means) {
  const std::string code = R"PY(
import sys, timeit
import numpy as np
CSC = np.dtype({"names": ["ts", "valid", "samples"], "formats": ["<u8", "<u4", ("<i2", 512)],
                "offsets": [0, 16, 20], "itemsize": 1044})
EVENT = np.dtype({"names": ["ts"], "formats": ["<u8"], "offsets": [6], "itemsize": 184})
records = np.fromfile(sys.argv[1], CSC, offset=16384)
triggers = np.fromfile(sys.argv[2], EVENT, offset=16384)["ts"].astype(np.int64)
starts = records["ts"].astype(np.int64)
pre = post = 60000000
bins = 400
period = 1e6 / 32000
width = (pre + post) / bins
j = np.arange(512) * period
def run():
    sums = np.zeros(bins)
    counts = np.zeros(bins, np.int64)
    for t in triggers:
        start, end = t - pre, t + post
        low = max(np.searchsorted(starts, max(start, 0), "left") - 1, 0)
        high = np.searchsorted(starts, end, "right")
        times = np.trunc(starts[low:high, None].astype(np.float64) + j).astype(np.int64)
        keep = (times >= start) & (times <= end)
        index = ((times[keep] - start) / width).astype(np.int64)
        values = records["samples"][low:high][keep]
        inside = index < bins
        sums += np.bincount(index[inside], weights=values[inside], minlength=bins)
        counts += np.bincount(index[inside], minlength=bins)
    return sums / np.maximum(counts, 1)
run().astype("<f8").tofile(sys.argv[3])
print("seconds", min(timeit.repeat(run, number=1, repeat=2)))
)PY";
  const auto output = files.dir.file("numpy_means.f64");
  double seconds = RunNumpySeconds(files.dir.file("average.py"), code,
                                   {files.dir.file("channel.qcs").string(),
                                    files.dir.file("subset.qev").string(), output.string()});
  means.assign(400, 0.0);
  if (std::FILE* f = std::fopen(output.c_str(), "rb")) {
    if (std::fread(means.data(), sizeof(double), means.size(), f) != means.size()) seconds = -1;
    std::fclose(f);
  } else {
    seconds = -1;
  }
  return seconds;
}

/// The File average over `triggers`: the best of `passes` calculations, in seconds.
double OurSeconds(DisplayPlotCscAverageFile& plot, const std::wstring& triggers, int passes) {
  if (plot.SetTriggerSource(triggers) != 0) return -1;
  double best = 1e30;
  for (int pass = 0; pass < passes; ++pass) {
    const auto t0 = Clock::now();
    if (plot.CalculateFileData() != 0) return -1;
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

void BM_FileCscAverageHour(benchmark::State& state) {
  Files& files = TheFiles();
  DisplayPlotCscAverageFile plot(files.fakes.Services());
  if (plot.SetDataSource1(files.dir.wfile("channel.qcs")) != 0 ||
      plot.SetPostTriggerTime(kWindow) != 0 || plot.SetPreTriggerTime(kWindow) != 0) {
    state.SkipWithError("the data file could not be opened");
    return;
  }
  double seconds = 0;
  for (auto _ : state) {
    seconds = OurSeconds(plot, files.dir.wfile("events.qev"), 1);
    if (seconds < 0) {
      state.SkipWithError("the calculation failed");
      return;
    }
  }
  double samples = 0;
  for (int count : plot.CopySampleCounts()) samples += count;
  state.counters["seconds"] = seconds;
  state.counters["samples"] = samples;
  state.counters["samples_per_second"] = samples / seconds;

  const double subset = OurSeconds(plot, files.dir.wfile("subset.qev"), 2);
  const std::vector<int> ours = plot.CopyMeans();
  std::vector<double> theirs;
  const double numpy = NumpySeconds(files, theirs);
  if (numpy < 0) {
    state.SetLabel("numpy baseline unavailable");
    return;
  }
  double worst = 0;
  for (std::size_t k = 0; k < ours.size(); ++k) {
    worst = std::max(worst, std::abs(ours[k] - theirs[k]));
  }
  if (worst > 1.0) {
    state.SkipWithError("the means differ from numpy's by more than 1");
    return;
  }
  state.counters["subset_seconds"] = subset;
  state.counters["numpy_subset_seconds"] = numpy;
  state.counters["x_numpy"] = numpy / subset;
}
BENCHMARK(BM_FileCscAverageHour)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
