// The File amplitude spectrum ("-CalculatePlotData") over an hour of a 32 kHz CSC file
// (225,000 records, 235 MB) with 3,600 event triggers and the default window (-10 ms..+90 ms),
// against numpy in the same run: its rfft of the same windowed records (the rows, 512 samples
// each with those outside the window zero, prepared before the clock starts), the magnitudes
// truncated and summed, timed inside python, best of 3. Counters: records_per_second (ours),
// x_numpy = numpy's seconds over ours for the whole calculation, reading included (higher is
// better; the goal is at least 1). The sums must agree within the number of records
// transformed, or the benchmark fails. The numpy figure is skipped, with a note, when python3
// or numpy is missing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "NumpyBaseline.h"
#include "plots/DisplayPlotFftFile.h"
#include "support/RecordFixtures.h"
#include "support/TempDir.h"
#include "support/plots/PlotFakes.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint64_t kRecords = 225000;  // 3600 s at 32 kHz, 512 samples a record
constexpr uint64_t kTriggers = 3600;
constexpr std::size_t kCscSize = 1044;
constexpr std::size_t kEventSize = 184;

struct Files {
  Files() {
    std::mt19937_64 random(11);
    std::normal_distribution<double> noise(0.0, 400.0);
    const std::string header = KorTest::HeaderBuilder().Key("-SamplingFrequency", "32000").Bytes();
    std::FILE* out = std::fopen(dir.file("data.qcs").c_str(), "wb");
    std::fwrite(header.data(), 1, header.size(), out);
    std::vector<unsigned char> block(kCscSize * 1000, 0);
    for (uint64_t i = 0; i < kRecords; i += 1000) {
      for (std::size_t k = 0; k < 1000; ++k) {
        unsigned char* record = &block[k * kCscSize];
        const uint64_t ts = 1000000 + (i + k) * 16000;
        const uint32_t frequency = 32000, valid = 512;
        std::memcpy(record, &ts, 8);
        std::memcpy(record + 12, &frequency, 4);
        std::memcpy(record + 16, &valid, 4);
        for (int j = 0; j < 512; ++j) {
          const double t = static_cast<double>((i + k) * 512 + j) / 32000.0;
          const auto sample = static_cast<int16_t>(
              std::lround(3000 * std::sin(2 * M_PI * 440 * t) + noise(random)));
          std::memcpy(record + 20 + 2 * j, &sample, 2);
        }
      }
      std::fwrite(block.data(), 1, block.size(), out);
    }
    std::fclose(out);

    const std::string eventHeader = KorTest::HeaderBuilder().Bytes();
    out = std::fopen(dir.file("events.qev").c_str(), "wb");
    std::fwrite(eventHeader.data(), 1, eventHeader.size(), out);
    std::vector<unsigned char> event(kEventSize, 0);
    for (uint64_t n = 0; n < kTriggers; ++n) {
      const uint64_t trigger = 1500000 + n * 1000000 + random() % 500000;
      std::memcpy(&event[6], &trigger, 8);
      std::fwrite(event.data(), 1, event.size(), out);
    }
    std::fclose(out);
  }
  KorTest::TempDir dir;
};

Files& TheFiles() {
  static Files files;
  return files;
}

/// numpy's best time for the rfft, magnitudes and sums of the windowed records, which it
/// writes as int64 next to the files after their count; < 0 when it could not run.
double NumpySeconds(const Files& files, std::vector<int64_t>& sums, int64_t& transformed) {
  const auto output = files.dir.file("numpy_sums.i64");
  const std::string code = R"PY(
import sys, timeit
import numpy as np
CSC = np.dtype({"names": ["ts", "valid", "samples"], "formats": ["<u8", "<u4", ("<i2", 512)],
                "offsets": [0, 16, 20], "itemsize": 1044})
EVENT = np.dtype({"names": ["ts"], "formats": ["<u8"], "offsets": [6], "itemsize": 184})
records = np.memmap(sys.argv[1], CSC, "r", offset=16384)
ts = records["ts"].astype(np.int64)
triggers = np.fromfile(sys.argv[2], EVENT, offset=16384)["ts"].astype(np.int64)
pre, post, period = 10000, 90000, 1e6 / 32000
rows = []
for t in triggers:
    start, end = t - pre, t + post
    first = max(np.searchsorted(ts, max(start, 0), "left") - 1, 0)
    last = np.searchsorted(ts, end, "right")
    for i in range(first, last):
        valid = min(int(records["valid"][i]), 512)
        times = np.trunc(float(ts[i]) + np.arange(valid) * period)
        kept = (times >= start) & (times <= end)
        if kept.any():
            row = np.zeros(512)
            row[:valid][kept] = records["samples"][i][:valid][kept]
            rows.append(row)
rows = np.array(rows)
def run():
    return np.trunc(np.abs(np.fft.rfft(rows, axis=1))[:, :256]).astype(np.int64).sum(axis=0)
sums = run()
np.concatenate([[rows.shape[0]], sums]).astype("<i8").tofile(sys.argv[3])
print("seconds", min(timeit.repeat(run, number=1, repeat=3)))
)PY";
  const double seconds = RunNumpySeconds(files.dir.file("spectrum.py"), code,
                                         {files.dir.file("data.qcs").string(),
                                          files.dir.file("events.qev").string(), output.string()});
  std::vector<int64_t> values(257);
  bool complete = false;
  if (std::FILE* f = std::fopen(output.c_str(), "rb")) {
    complete = std::fread(values.data(), sizeof(int64_t), values.size(), f) == values.size();
    std::fclose(f);
  }
  if (seconds < 0 || !complete) return -1.0;
  transformed = values[0];
  sums.assign(values.begin() + 1, values.end());
  return seconds;
}

void BM_FileSpectrum(benchmark::State& state) {
  Files& files = TheFiles();
  KorTest::PlotFakes fakes;
  DisplayPlotFftFile fft(fakes.Services());
  if (fft.SetDataSource1(files.dir.wfile("data.qcs")) != 0 ||
      fft.SetTriggerSource(files.dir.wfile("events.qev")) != 0) {
    state.SkipWithError("the files could not be opened");
    return;
  }
  double best = 1e30;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (fft.CalculateFileData() != 0) {
      state.SkipWithError("the calculation failed");
      return;
    }
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  const SpectrumPlot::Spectrum ours = fft.CopySpectrum();

  std::vector<int64_t> theirs;
  int64_t transformed = 0;
  const double numpy = NumpySeconds(files, theirs, transformed);
  if (numpy < 0) {
    state.SetLabel("numpy baseline unavailable");
    return;
  }
  for (std::size_t k = 0; k < ours.size(); ++k) {
    if (std::llabs(ours[k] - theirs[k]) > transformed) {
      state.SkipWithError("the sums differ from numpy's");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * transformed);
  state.counters["seconds"] = best;
  state.counters["records_transformed"] = static_cast<double>(transformed);
  state.counters["records_per_second"] = static_cast<double>(transformed) / best;
  state.counters["numpy_seconds"] = numpy;
  state.counters["x_numpy"] = numpy / best;
}
BENCHMARK(BM_FileSpectrum)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
