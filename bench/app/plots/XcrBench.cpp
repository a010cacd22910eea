// Cross-correlation costs, each against a baseline measured in the same run:
//
// BM_FileXcr: DisplayPlotXcrFile::CalculateFileData over two spike files of 1,000,000 spikes
//   each (1 kHz for 1000 s, random times) and 10,000 event triggers with a 100 ms window
//   (pre = post = 50 ms, 51 bins of 1000 us), reading through the data-file interface.
//   Baseline: numpy computing the same counts from the same files (/usr/bin/python3; its
//   files are read before its clock starts, so only its counting is timed; best of 3). Both
//   are timed in thread processor time, so that a loaded machine does not decide the ratio.
//   x_numpy = numpy's time over ours (the goal is at least 1); counts_equal says whether
//   numpy's counts are ours. Skipped, with a note, when python3 or numpy is missing.
//
// BM_LiveXcrWorstTrigger: one live trigger at the largest window (pre = post = 60 s), both
//   sources at 100 Hz, so 12,000 spikes in each window. Items are the lags counted.
//   Baseline: the loop over all |S1| x |S2| pairs of the same two windows, keeping the lags
//   within the lag range, into the same histogram. x_all_pairs = its time over ours (which
//   includes both ring walks). range:0 is the default lag range (25.5 ms), range:1 a lag
//   range beyond the window, where every pair counts and both do the same additions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "models/HistDataBase.h"
#include "platform/ServerObjectLists.h"
#include "plots/DisplayPlotXcr.h"
#include "plots/DisplayPlotXcrFile.h"
#include "support/RecordFixtures.h"
#include "support/TempDir.h"
#include "support/plots/PlotFakes.h"

namespace {

// This thread's processor time: on a machine shared with other work, the time a calculation
// needs, not the time it waited to be scheduled. numpy is timed the same way.
double ThreadSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// ---- File: against numpy ---------------------------------------------------------------------

constexpr int kSpikes = 1000000;
constexpr int kTriggers = 10000;
constexpr uint64_t kSpan = 1000000000;  // 1000 s

std::vector<uint64_t> RandomTimes(std::mt19937_64& random, int count, uint64_t span) {
  std::uniform_int_distribution<uint64_t> time(0, span);
  std::vector<uint64_t> times(static_cast<std::size_t>(count));
  for (auto& t : times) t = time(random);
  std::sort(times.begin(), times.end());
  return times;
}

struct FileWorld {
  FileWorld() {
    std::mt19937_64 random(9);
    for (const char* name : {"first.qse", "second.qse"}) {
      KorTest::RecordFileStream file(dir.file(name), KorTest::HeaderBuilder().Bytes());
      for (uint64_t ts : RandomTimes(random, kSpikes, kSpan)) file.Append(KorTest::SERecord(ts));
      file.Close();
    }
    KorTest::RecordFileStream events(dir.file("stim.qev"), KorTest::HeaderBuilder().Bytes());
    for (uint64_t ts : RandomTimes(random, kTriggers, kSpan)) {
      events.Append(KorTest::EventRecord(ts, 1, "Stim"));
    }
    events.Close();
    plot = std::make_unique<DisplayPlotXcrFile>(services.Services());
    plot->SetDataSource1(dir.wfile("first.qse"));
    plot->SetDataSource2(dir.wfile("second.qse"));
    plot->SetTriggerSource(dir.wfile("stim.qev"));
    plot->SetPreTriggerTime(50000);
    plot->SetPostTriggerTime(50000);
  }

  KorTest::TempDir dir;
  KorTest::PlotFakes services;
  std::unique_ptr<DisplayPlotXcrFile> plot;
};

struct NumpyResult {
  double seconds = 0;  // 0: unavailable
  std::vector<int> counts;
};

NumpyResult MeasureNumpy(const FileWorld& world) {
  const std::string code = R"PY(
import sys, time
import numpy as np
rec = np.dtype([("ts", "<u8"), ("pad", "V104")])
ev = np.dtype([("pad0", "V6"), ("ts", "<u8"), ("pad1", "V170")])
a_all = np.fromfile(sys.argv[1], dtype=rec, offset=16384)["ts"].astype(np.int64)
b_all = np.fromfile(sys.argv[2], dtype=rec, offset=16384)["ts"].astype(np.int64)
triggers = np.fromfile(sys.argv[3], dtype=ev, offset=16384)["ts"].astype(np.int64)
pre, post, n, bin_time = 50000, 50000, 51, 1000
half = (n // 2) * bin_time + bin_time // 2
width = 2.0 * half / n
def count():
    counts = np.zeros(n, dtype=np.int64)
    lo_a = np.searchsorted(a_all, np.maximum(triggers - pre, 0), side="left")
    hi_a = np.searchsorted(a_all, triggers + post, side="right")
    lo_b = np.searchsorted(b_all, np.maximum(triggers - pre, 0), side="left")
    hi_b = np.searchsorted(b_all, triggers + post, side="right")
    for i in range(len(triggers)):
        lags = np.subtract.outer(a_all[lo_a[i]:hi_a[i]], b_all[lo_b[i]:hi_b[i]]).ravel()
        lags = lags[(lags >= -half) & (lags < half)]
        counts += np.bincount(((lags + half) / width).astype(np.int64), minlength=n)
    return counts
best = 1e30
for _ in range(3):
    t0 = time.thread_time()
    counts = count()
    best = min(best, time.thread_time() - t0)
print("seconds", best)
print("counts", " ".join(str(c) for c in counts))
)PY";
  NumpyResult result;
  const std::filesystem::path script = world.dir.path() / "xcr.py";
  if (std::FILE* f = std::fopen(script.c_str(), "w")) {
    std::fputs(code.c_str(), f);
    std::fclose(f);
  }
  // OPENBLAS_CORETYPE / OPENBLAS_L2_SIZE may be set on this machine; unset for this command only.
  const std::string command = "env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE /usr/bin/python3 '" +
                              script.string() + "' '" + world.dir.file("first.qse").string() +
                              "' '" + world.dir.file("second.qse").string() + "' '" +
                              world.dir.file("stim.qev").string() + "' 2>&1";
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::string output;
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) output += buffer;
    ::pclose(p);
    std::size_t at = output.find("seconds ");
    if (at != std::string::npos) result.seconds = std::stod(output.substr(at + 8));
    at = output.find("counts ");
    if (at != std::string::npos) {
      std::size_t pos = at + 7;
      while (pos < output.size() && output[pos] != '\n') {
        std::size_t used = 0;
        result.counts.push_back(std::stoi(output.substr(pos), &used));
        pos += used;
        while (pos < output.size() && output[pos] == ' ') ++pos;
      }
    }
    if (result.seconds <= 0) std::fprintf(stderr, "numpy baseline: %s", output.c_str());
  }
  return result;
}

void BM_FileXcr(benchmark::State& state) {
  static FileWorld world;
  double ours = 1e30;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    if (world.plot->CalculateFileData() != 0) {
      state.SkipWithError("the calculation failed");
      return;
    }
    ours = std::min(ours, ThreadSeconds() - t0);
  }
  state.SetItemsProcessed(state.iterations() * kTriggers);
  state.counters["triggers_per_s"] = kTriggers / ours;
  const NumpyResult numpy = MeasureNumpy(world);
  if (numpy.seconds > 0) {
    state.counters["x_numpy"] = numpy.seconds / ours;
    state.counters["counts_equal"] = numpy.counts == world.plot->CopyCounts() ? 1 : 0;
  } else {
    state.SetLabel("numpy baseline unavailable (/usr/bin/python3 with numpy not found)");
  }
}
BENCHMARK(BM_FileXcr)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- Live: the worst trigger ----------------------------------------------------------------

constexpr int64_t kLongestWindow = 60000000;  // pre and post, each

struct LiveWorld {
  explicit LiveWorld(bool wholeWindowRange) {
    services.serverObjects.Replace({L"SE1", L"SE2", L"Events"},
                                   {L"SEScAcqEnt", L"SEScAcqEnt", L"EventAcqEnt"});
    plot = std::make_unique<DisplayPlotXcr>(services.Services());
    plot->SetDataSource1(L"SE1");
    plot->SetDataSource2(L"SE2");
    plot->SetTriggerSource(L"Events");
    plot->SetPreTriggerTime(kLongestWindow);
    plot->SetPostTriggerTime(kLongestWindow);
    if (wholeWindowRange) {
      plot->SetNumBins(3000);
      plot->SetBinTime(80000);  // H = 120.04 s: every pair of a 120 s window
    }
    // 100 Hz each over the 360 s the rings keep, the trigger in the middle.
    std::mt19937_64 random(5);
    for (int source = 0; source < 2; ++source) {
      times[source] = RandomTimes(random, 36000, 360000000);
      for (uint64_t ts : times[source]) {
        const KorDataTypes::SERec spike{ts, 0, 0, {}, {}};
        plot->AddSERecord(&spike, source == 0 ? L"SE1" : L"SE2");
      }
    }
    for (int source = 0; source < 2; ++source) {
      for (uint64_t ts : times[source]) {
        if (ts > kTrigger - kLongestWindow && ts <= kTrigger + kLongestWindow) {
          windows[source].push_back(ts);
        }
      }
    }
  }

  static constexpr uint64_t kTrigger = 180000000;
  KorTest::PlotFakes services;
  std::unique_ptr<DisplayPlotXcr> plot;
  std::vector<uint64_t> times[2];
  std::vector<uint64_t> windows[2];
};

void BM_LiveXcrWorstTrigger(benchmark::State& state) {
  LiveWorld world(state.range(0) != 0);
  int numBins = 0;
  int64_t binTime = 0;
  world.plot->GetNumBins(numBins);
  world.plot->GetBinTime(binTime);
  const int64_t range = XcrPlot::LagRange(numBins, binTime);
  KorDataTypes::EventRec event{};
  event.TimeStamp = LiveWorld::kTrigger;
  const KorDataTypes::SERec release{LiveWorld::kTrigger + kLongestWindow + 1, 0, 0, {}, {}};

  double ours = 1e30;
  for (auto _ : state) {
    world.plot->ClearData();
    world.plot->AddEventRecord(&event);
    const double t0 = ThreadSeconds();
    world.plot->AddSERecord(&release, L"SE1");
    world.plot->AddSERecord(&release, L"SE2");  // both past the window: released here
    ours = std::min(ours, ThreadSeconds() - t0);
  }
  const std::vector<int> counts = world.plot->CopyCounts();
  long lags = 0;
  for (int c : counts) lags += c;

  // The same windows, every pair.
  HistDataBase baseline;
  baseline.SetNumBins(numBins);
  baseline.SetRange(-range, range);
  double allPairs = 1e30;
  std::vector<int64_t> batch;
  for (int pass = 0; pass < 3; ++pass) {
    baseline.ClearBins();
    const double t0 = ThreadSeconds();
    for (uint64_t a : world.windows[0]) {
      for (uint64_t b : world.windows[1]) {
        const auto lag = static_cast<int64_t>(a - b);
        if (lag < -range || lag > range) continue;
        batch.push_back(lag);
        if (batch.size() == 4096) {
          baseline.AddValues(batch);
          batch.clear();
        }
      }
    }
    baseline.AddValues(batch);
    batch.clear();
    allPairs = std::min(allPairs, ThreadSeconds() - t0);
  }
  state.SetItemsProcessed(state.iterations() * lags);
  state.counters["lags_per_s"] = static_cast<double>(lags) / ours;
  state.counters["pairs"] = static_cast<double>(world.windows[0].size() * world.windows[1].size());
  state.counters["x_all_pairs"] = allPairs / ours;
  state.counters["counts_equal"] = baseline.GetCounts() == counts ? 1 : 0;
}
BENCHMARK(BM_LiveXcrWorstTrigger)->ArgName("range")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
