// The plot data models on the paths the live plots take. Every figure carries its ratio to a
// baseline measured in the same run, as a counter (x_<baseline>: above 1 is faster than it):
//   AddValue           linear bins against log bins (3000 bins); log bins also against the
//                      walk over the edges from the first one (the search the bisection
//                      replaces, same answers);
//   GetRecordAfter     the bisection within a chunk of non-decreasing timestamps, against the
//                      scan from the oldest record that chunks out of time order keep;
//   BinTriggerWindow   one trigger window binned from the ring buffer as a live peri-event
//                      plot does it (the walk over the window's records, ForEachRecordIn, +
//                      AddValue per spike, 100 to 100 000 spikes in a ring of three windows),
//                      against the same records in one array walked from the window's first
//                      (found by bisection) with the same AddValue (x_array: 1 when the ring's
//                      chunks cost the walk nothing an array would not). Also against AddValue
//                      of the same offsets alone (x_addvalue_alone: the binning's share) and
//                      the walk over a ring whose stream came out of time order
//                      (x_out_of_order: every chunk that meets the window looked through whole;
//                      per spike, as a few spikes of its window differ). Each the best of five
//                      passes of the same number of windows, the four taking turns in a pass;
//   Spectrum512        ComputeMagnitudeSpectrum(512) with the calculator's cached plan, against
//                      numpy.abs(numpy.fft.rfft(x)) on the same samples (/usr/bin/python3,
//                      timed inside python, best of 5), and against planning on every call.
// The numpy figure is skipped, with a note, when python3 or numpy is missing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "models/HistDataBase.h"
#include "models/RecordRingBuffer.h"
#include "models/SpectrumCalculator.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// ---- AddValue ------------------------------------------------------------------------------

constexpr int kBins = 3000;
constexpr int64_t kRangeEnd = 60000000;  // 60 s, the longest interval a plot allows
constexpr int kValues = 100000;

std::vector<int64_t> HistogramValues() {
  std::mt19937_64 random(3);
  // Log-uniform, as inter-spike intervals spread over decades.
  std::uniform_real_distribution<double> exponent(0.0, std::log(static_cast<double>(kRangeEnd)));
  std::vector<int64_t> values(kValues);
  for (auto& v : values) v = static_cast<int64_t>(std::exp(exponent(random)));
  return values;
}

// Seconds per value of `add` over the values, best of three passes.
template <typename Add>
double SecondsPerValue(const std::vector<int64_t>& values, Add add) {
  double best = 1e30;
  for (int pass = 0; pass < 3; ++pass) {
    const auto t0 = Clock::now();
    for (int64_t v : values) add(v);
    best = std::min(best, Seconds(t0) / static_cast<double>(values.size()));
  }
  return best;
}

double LinearAddValueSeconds(const std::vector<int64_t>& values) {
  HistDataBase hist;
  hist.SetNumBins(kBins);
  hist.SetRange(0, kRangeEnd);
  const double s = SecondsPerValue(values, [&](int64_t v) { hist.AddValue(v); });
  benchmark::DoNotOptimize(hist.GetCounts().data());
  return s;
}

void BM_AddValueLinear(benchmark::State& state) {
  const auto values = HistogramValues();
  HistDataBase hist;
  hist.SetNumBins(kBins);
  hist.SetRange(0, kRangeEnd);
  for (auto _ : state) {
    for (int64_t v : values) hist.AddValue(v);
    benchmark::DoNotOptimize(hist.GetCounts().data());
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_AddValueLog(benchmark::State& state) {
  const auto values = HistogramValues();
  HistDataBase hist;
  hist.SetNumBins(kBins);
  hist.SetRange(0, kRangeEnd);
  hist.SetLogBinning(true);
  double ours = 0.0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int64_t v : values) hist.AddValue(v);
    benchmark::DoNotOptimize(hist.GetCounts().data());
    ours += Seconds(t0);
  }
  ours /= static_cast<double>(state.iterations()) * kValues;

  // The walk over the edges from the first one, on the same edges, into counts of its own.
  const std::vector<double> bounds = hist.GetBinBounds();
  std::vector<int> counts(kBins, 0);
  const double walk = SecondsPerValue(values, [&](int64_t v) {
    const double x = static_cast<double>(v);
    for (int k = 0; k < kBins; ++k) {
      if (bounds[k] <= x && x <= bounds[k + 1]) {
        ++counts[k];
        break;
      }
    }
  });
  benchmark::DoNotOptimize(counts.data());
  state.SetItemsProcessed(state.iterations() * kValues);
  state.counters["x_edge_walk"] = walk / ours;
  state.counters["x_linear_bins"] = LinearAddValueSeconds(values) / ours;
}

// ---- Ring buffer ---------------------------------------------------------------------------

// Timestamps every `spacing` us from 1 s on. With `unsorted`, the last record of every chunk is
// stamped one below its predecessor, so each chunk is searched by the scan.
void Fill(RecordRingBuffer& buffer, int records, uint64_t spacing, bool unsorted) {
  buffer.Initialize(8, 0);
  buffer.SetKeepTime(int64_t{1} << 62);  // keep everything
  uint64_t t = 1000000;
  for (int i = 0; i < records; ++i) {
    t += spacing;
    uint64_t stamp = t;
    if (unsorted &&
        i % RecordRingBuffer::kRecordsPerChunk == RecordRingBuffer::kRecordsPerChunk - 1) {
      stamp = t - spacing - 1;
    }
    buffer.AddRecord(&stamp);
  }
}

constexpr int kQueries = 10000;

// Seconds per GetRecordAfter of random times within one chunk of 1000 records.
double SecondsPerSearch(const RecordRingBuffer& buffer, const std::vector<uint64_t>& queries) {
  double best = 1e30;
  for (int pass = 0; pass < 3; ++pass) {
    uint64_t sum = 0, found = 0;
    const auto t0 = Clock::now();
    for (uint64_t q : queries) {
      buffer.GetRecordAfter(q, &found);
      sum += found;
    }
    best = std::min(best, Seconds(t0) / static_cast<double>(queries.size()));
    benchmark::DoNotOptimize(sum);
  }
  return best;
}

void BM_GetRecordAfterInChunk(benchmark::State& state) {
  RecordRingBuffer sorted, unsorted;
  Fill(sorted, RecordRingBuffer::kRecordsPerChunk, 10, false);
  Fill(unsorted, RecordRingBuffer::kRecordsPerChunk, 10, true);
  std::mt19937_64 random(5);
  std::uniform_int_distribution<uint64_t> within(1000010, 1000010 + 10 * 997);
  std::vector<uint64_t> queries(kQueries);
  for (auto& q : queries) q = within(random);

  double ours = 0.0;
  uint64_t found = 0, sum = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (uint64_t q : queries) {
      sorted.GetRecordAfter(q, &found);
      sum += found;
    }
    ours += Seconds(t0);
  }
  benchmark::DoNotOptimize(sum);
  ours /= static_cast<double>(state.iterations()) * kQueries;
  state.SetItemsProcessed(state.iterations() * kQueries);
  state.counters["x_scan"] = SecondsPerSearch(unsorted, queries) / ours;
}

// What a live peri-event plot does for one trigger: walk the stored spikes of its window
// (T - pre, T + post] and count each offset. Spikes every 10 us; the window holds `spikes` of
// them; the buffer keeps three windows, as the plots set the keep time to 3 x (pre + post).
struct TriggerWindow {
  explicit TriggerWindow(int spikes, bool scan) : spikesInWindow(spikes) {
    const int64_t window = int64_t{10} * spikes;
    pre = window / 4;
    post = window - pre;
    Fill(buffer, 3 * spikes, 10, scan);
    trigger = 1000000 + static_cast<uint64_t>(window) + static_cast<uint64_t>(pre);
    hist.SetNumBins(kBins);
    hist.SetRange(-pre, post);
  }
  int Bin() {
    int counted = 0;
    buffer.ForEachRecordIn(trigger - static_cast<uint64_t>(pre) + 1,
                           trigger + static_cast<uint64_t>(post), [&](const void*, uint64_t ts) {
                             hist.AddValue(static_cast<int64_t>(ts - trigger));
                             ++counted;
                           });
    return counted;
  }
  int spikesInWindow;
  int64_t pre = 0, post = 0;
  uint64_t trigger = 0;
  RecordRingBuffer buffer;
  HistDataBase hist;
};

// One way of binning a trigger window: returns the spikes it binned.
using WindowBinning = std::function<int()>;

// Seconds per window of each binning, the best of five passes of `calls` windows each; the
// binnings take turns within every pass, so a change of the machine's load meets them alike.
std::vector<double> SecondsPerWindow(const std::vector<WindowBinning>& binnings, int calls) {
  std::vector<double> best(binnings.size(), 1e30);
  for (int pass = 0; pass < 5; ++pass) {
    for (std::size_t b = 0; b < binnings.size(); ++b) {
      const auto t0 = Clock::now();
      for (int i = 0; i < calls; ++i) benchmark::DoNotOptimize(binnings[b]());
      best[b] = std::min(best[b], Seconds(t0) / calls);
    }
  }
  return best;
}

void BM_BinTriggerWindow(benchmark::State& state) {
  const int spikes = static_cast<int>(state.range(0));
  TriggerWindow sorted(spikes, false);
  int counted = 0;
  for (auto _ : state) counted = sorted.Bin();
  state.SetItemsProcessed(state.iterations() * counted);
  state.counters["spikes"] = counted;
  state.counters["chunks"] = std::ceil(3.0 * spikes / RecordRingBuffer::kRecordsPerChunk);

  // The same timestamps in one array, as the ring holds them, and the window's offsets.
  std::vector<uint64_t> stamps;
  sorted.buffer.ForEachRecordIn(0, UINT64_MAX,
                                [&](const void*, uint64_t ts) { stamps.push_back(ts); });
  const uint64_t from = sorted.trigger - static_cast<uint64_t>(sorted.pre) + 1;
  const uint64_t to = sorted.trigger + static_cast<uint64_t>(sorted.post);
  std::vector<int64_t> offsets;
  for (uint64_t ts : stamps) {
    if (ts >= from && ts <= to) offsets.push_back(static_cast<int64_t>(ts - sorted.trigger));
  }
  TriggerWindow scanned(spikes, true);
  const int scannedSpikes = scanned.Bin();

  // About a million spikes a pass, at least one window.
  const int calls = std::max(1, 1000000 / spikes);
  const std::vector<double> seconds =
      SecondsPerWindow({[&] { return sorted.Bin(); },
                        [&] {
                          int n = 0;
                          for (auto it = std::lower_bound(stamps.begin(), stamps.end(), from);
                               it != stamps.end() && *it <= to; ++it, ++n) {
                            sorted.hist.AddValue(static_cast<int64_t>(*it - sorted.trigger));
                          }
                          return n;
                        },
                        [&] {
                          for (int64_t v : offsets) sorted.hist.AddValue(v);
                          return static_cast<int>(offsets.size());
                        },
                        [&] { return scanned.Bin(); }},
                       calls);
  const double ours = seconds[0];
  state.counters["x_array"] = seconds[1] / ours;
  state.counters["x_addvalue_alone"] = seconds[2] / ours;
  // Per spike: a few spikes of its window differ.
  state.counters["x_out_of_order"] = seconds[3] / scannedSpikes * counted / ours;
  benchmark::DoNotOptimize(sorted.hist.GetCounts().data());
  benchmark::DoNotOptimize(scanned.hist.GetCounts().data());
}

// ---- Spectrum ------------------------------------------------------------------------------

constexpr int kSpectrumLength = 512;

std::vector<double> ChannelBlock() {
  std::mt19937 random(9);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  std::vector<double> x(kSpectrumLength);
  for (auto& v : x) v = sample(random);
  return x;
}

struct NumpyBaseline {
  std::map<std::string, double> secondsPerCall;  // empty when unavailable
  double maxRelativeDifference = -1.0;           // numpy's magnitudes against ours
};

// Runs numpy on the same samples; it prints "name seconds-per-call" lines and writes its
// magnitudes next to the input.
NumpyBaseline MeasureNumpy(const std::vector<double>& x, const std::vector<double>& ours) {
  NumpyBaseline result;
  char dirTemplate[] = "/tmp/models_bench_XXXXXX";
  if (::mkdtemp(dirTemplate) == nullptr) return result;
  const std::filesystem::path dir = dirTemplate;
  const auto input = dir / "x.f64", output = dir / "magnitudes.f64", script = dir / "rfft.py";
  const std::string code = R"PY(
import sys, timeit
import numpy as np
x = np.fromfile(sys.argv[1], dtype='<f8')
np.abs(np.fft.rfft(x)).astype('<f8').tofile(sys.argv[2])
for name, stmt in (("rfft_abs", lambda: np.abs(np.fft.rfft(x))), ("rfft", lambda: np.fft.rfft(x))):
    n = 20000
    print(name, min(timeit.repeat(stmt, number=n, repeat=5)) / n)
)PY";
  if (std::FILE* f = std::fopen(input.c_str(), "wb")) {
    std::fwrite(x.data(), sizeof(double), x.size(), f);
    std::fclose(f);
  }
  if (std::FILE* f = std::fopen(script.c_str(), "w")) {
    std::fputs(code.c_str(), f);
    std::fclose(f);
  }
  // OPENBLAS_CORETYPE / OPENBLAS_L2_SIZE may be set on this machine; unset for this command only.
  const std::string command = "env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE /usr/bin/python3 '" +
                              script.string() + "' '" + input.string() + "' '" + output.string() +
                              "' 2>&1";
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, p) != nullptr) {
      char name[64];
      double value = 0;
      if (std::sscanf(line, "%63s %lf", name, &value) == 2 && value > 0) {
        result.secondsPerCall[name] = value;
      } else {
        std::fprintf(stderr, "numpy baseline: %s", line);
      }
    }
    ::pclose(p);
  }
  if (std::FILE* f = std::fopen(output.c_str(), "rb")) {
    std::vector<double> theirs(ours.size());
    if (std::fread(theirs.data(), sizeof(double), theirs.size(), f) == theirs.size()) {
      double worst = 0.0, scale = 0.0;
      for (size_t k = 0; k < ours.size(); ++k) {
        worst = std::max(worst, std::abs(theirs[k] - ours[k]));
        scale = std::max(scale, std::abs(theirs[k]));
      }
      result.maxRelativeDifference = worst / scale;
    }
    std::fclose(f);
  }
  std::filesystem::remove_all(dir);
  return result;
}

void BM_Spectrum512(benchmark::State& state) {
  const std::vector<double> x = ChannelBlock();
  std::vector<double> out(kSpectrumLength / 2 + 1);
  SpectrumCalculator calculator;
  calculator.ComputeMagnitudeSpectrum(x.data(), out.data(), kSpectrumLength);  // plan once
  for (auto _ : state) {
    calculator.ComputeMagnitudeSpectrum(x.data(), out.data(), kSpectrumLength);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// Our time per call, measured outside the framework for the ratios (best of 5 x 20000 calls,
// as numpy is timed).
double OurSecondsPerCall(const std::vector<double>& x, bool planPerCall) {
  std::vector<double> out(kSpectrumLength / 2 + 1);
  SpectrumCalculator cached;
  cached.ComputeMagnitudeSpectrum(x.data(), out.data(), kSpectrumLength);
  const int calls = planPerCall ? 2000 : 20000;
  double best = 1e30;
  for (int pass = 0; pass < 5; ++pass) {
    const auto t0 = Clock::now();
    for (int i = 0; i < calls; ++i) {
      if (planPerCall) {
        SpectrumCalculator fresh;
        fresh.ComputeMagnitudeSpectrum(x.data(), out.data(), kSpectrumLength);
      } else {
        cached.ComputeMagnitudeSpectrum(x.data(), out.data(), kSpectrumLength);
      }
      benchmark::DoNotOptimize(out.data());
    }
    best = std::min(best, Seconds(t0) / calls);
  }
  return best;
}

void BM_Spectrum512Ratios(benchmark::State& state) {
  const std::vector<double> x = ChannelBlock();
  std::vector<double> ours(kSpectrumLength / 2 + 1);
  SpectrumCalculator calculator;
  calculator.ComputeMagnitudeSpectrum(x.data(), ours.data(), kSpectrumLength);
  NumpyBaseline numpy;
  double cached = 0.0, planPerCall = 0.0;
  for (auto _ : state) {
    numpy = MeasureNumpy(x, ours);
    cached = OurSecondsPerCall(x, false);
    planPerCall = OurSecondsPerCall(x, true);
  }
  state.counters["ns_per_call"] = cached * 1e9;
  state.counters["x_plan_per_call"] = planPerCall / cached;
  if (numpy.secondsPerCall.count("rfft_abs")) {
    state.counters["x_numpy_rfft_abs"] = numpy.secondsPerCall["rfft_abs"] / cached;
    state.counters["x_numpy_rfft"] = numpy.secondsPerCall["rfft"] / cached;
    state.counters["numpy_max_rel_diff"] = numpy.maxRelativeDifference;
  } else {
    state.SetLabel("numpy baseline unavailable (/usr/bin/python3 with numpy not found)");
  }
}

}  // namespace

BENCHMARK(BM_AddValueLinear)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddValueLog)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetRecordAfterInChunk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BinTriggerWindow)
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Spectrum512)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Spectrum512Ratios)->Iterations(1)->Unit(benchmark::kMillisecond);

KOR_BENCHMARK_MAIN();
