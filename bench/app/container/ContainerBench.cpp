// Live dispatch through the plot container: 20 peri-event histograms (16 live on tetrode
// sources, triggered by events or by other tetrodes, some with cell lists; 4 File plots that
// only receive) fed the records of a large rig - 128 tetrode objects at 50 spikes/s, 64
// continuously sampled channels at 62.5 records/s and events at 10 Hz, in the batches the
// server sends every 100 ms - as fast as one streaming thread can hand them on, while a
// second thread draws every plot by name every 100 ms.
//
// Counters: records_per_s, and x_rig_rate = records per second over the rig's own rate
// (10,410 records/s; higher is better, the goal is at least 20); max_batch_us, the longest a
// batch held the container's lock (its whole call), p999_batch_us the 99.9th percentile of
// those, and max_redraw_us, the longest drawing of all plots.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "container/PlotContainer.h"
#include "support/plots/PlotFakes.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTetrodes = 128;
constexpr int kChannels = 64;
const int kSeconds = KorBench::Sized(20, 2);  // of rig time fed per iteration
constexpr double kRigRate = kTetrodes * 50.0 + kChannels * 62.5 + 10.0;

enum class Kind { Tetrode, Csc, Event };
struct Batch {
  Kind kind;
  std::wstring object;
  std::size_t first;  // into the record arrays
  int count;
};

struct Rig {
  Rig() {
    for (int s = 0; s < kSeconds * 10; ++s) {  // one round of batches every 100 ms
      const uint64_t start = 1000000 + static_cast<uint64_t>(s) * 100000;
      for (int o = 0; o < kTetrodes; ++o) {
        const std::size_t first = tetrodes.size();
        for (int k = 0; k < 5; ++k) {
          KorDataTypes::TTRec spike{};
          spike.TimeStamp = start + static_cast<uint64_t>((o * 7919 + k * 20000) % 100000);
          spike.CellNumber = static_cast<uint32_t>((o + k) % 4);
          tetrodes.push_back(spike);
        }
        std::sort(tetrodes.begin() + static_cast<std::ptrdiff_t>(first), tetrodes.end(),
                  [](const auto& a, const auto& b) { return a.TimeStamp < b.TimeStamp; });
        batches.push_back({Kind::Tetrode, L"TT" + std::to_wstring(o + 1), first, 5});
      }
      for (int c = 0; c < kChannels; ++c) {
        const std::size_t first = csc.size();
        const int count = 6 + (s % 4 == 0 ? 1 : 0);  // 62.5 a second
        for (int k = 0; k < count; ++k) {
          KorDataTypes::CRRec record{};
          record.TimeStamp = start + static_cast<uint64_t>(k) * 16000;
          record.SamplingFrequency = 32000;
          record.NumValidSamples = 512;
          csc.push_back(record);
        }
        batches.push_back({Kind::Csc, L"CSC" + std::to_wstring(c + 1), first, count});
      }
      KorDataTypes::EventRec event{};
      event.TimeStamp = start + 50000;
      batches.push_back({Kind::Event, L"Events", events.size(), 1});
      events.push_back(event);
    }
    records = tetrodes.size() + csc.size() + events.size();
  }
  std::vector<KorDataTypes::TTRec> tetrodes;
  std::vector<KorDataTypes::CRRec> csc;
  std::vector<KorDataTypes::EventRec> events;
  std::vector<Batch> batches;
  std::size_t records = 0;
};

struct World {
  World() {
    std::vector<std::wstring> names, types;
    for (int o = 1; o <= kTetrodes; ++o) {
      names.push_back(L"TT" + std::to_wstring(o));
      types.push_back(L"TTScAcqEnt");
    }
    for (int c = 1; c <= kChannels; ++c) {
      names.push_back(L"CSC" + std::to_wstring(c));
      types.push_back(L"CscAcqEnt");
    }
    names.push_back(L"Events");
    types.push_back(L"EventAcqEnt");
    fakes.serverObjects.Replace(names, types);
    container.SetNumRows(5);
    container.SetNumColumns(4);
    for (int i = 0; i < 20; ++i) {
      const bool live = i < 16;
      container.AddPlot(L"", live ? Peth : PethFile, i / 4 + 1, i % 4 + 1);
      std::wstring name;
      container.GetPlotName(i / 4 + 1, i % 4 + 1, name);
      names_.push_back(name);
      if (!live) continue;
      container.SetDataSource1(name, L"TT" + std::to_wstring(i * 8 + 1));
      if (i % 2 == 0) {
        container.SetTriggerSource(name, L"Events");
      } else {
        container.SetTriggerSource(name, L"TT" + std::to_wstring(i * 8 + 2));
        container.SetTriggerCellNumber(name, 32);
      }
      if (i % 3 == 0) container.SetDataSource1CellNumbers(name, {1, 2});
    }
  }
  KorTest::PlotFakes fakes;
  PlotContainer container{fakes.Services()};
  std::vector<std::wstring> names_;
};

void BM_LiveDispatch(benchmark::State& state) {
  static const Rig rig;
  World world;
  std::atomic<bool> stop{false};
  double maxRedraw = 0;
  std::thread drawer([&] {
    while (!stop.load()) {
      const auto t0 = Clock::now();
      for (const std::wstring& name : world.names_) world.container.ReDraw(name);
      world.fakes.gl.Clear();
      maxRedraw = std::max(maxRedraw, std::chrono::duration<double>(Clock::now() - t0).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  double maxBatch = 0;
  std::vector<float> batchTimes;
  batchTimes.reserve(rig.batches.size() * 64);
  double total = 0;
  uint64_t timeShift = 0;
  std::vector<KorDataTypes::TTRec> tetrodes = rig.tetrodes;
  std::vector<KorDataTypes::CRRec> csc = rig.csc;
  std::vector<KorDataTypes::EventRec> events = rig.events;
  for (auto _ : state) {
    // Each pass continues the rig's clock where the last one ended.
    for (auto& r : tetrodes) r.TimeStamp += timeShift;
    for (auto& r : csc) r.TimeStamp += timeShift;
    for (auto& r : events) r.TimeStamp += timeShift;
    timeShift = static_cast<uint64_t>(kSeconds) * 1000000;
    const auto start = Clock::now();
    for (const Batch& batch : rig.batches) {
      const auto t0 = Clock::now();
      switch (batch.kind) {
        case Kind::Tetrode:
          world.container.AddTTRecords(&tetrodes[batch.first], batch.count, batch.object);
          break;
        case Kind::Csc:
          world.container.AddCSCRecords(&csc[batch.first], batch.count, batch.object);
          break;
        case Kind::Event: world.container.AddEventRecords(&events[batch.first], batch.count); break;
      }
      const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      maxBatch = std::max(maxBatch, seconds);
      batchTimes.push_back(static_cast<float>(seconds));
    }
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  stop = true;
  drawer.join();
  const double perSecond = static_cast<double>(rig.records) * state.iterations() / total;
  state.SetItemsProcessed(static_cast<int64_t>(rig.records) * state.iterations());
  state.counters["records_per_s"] = perSecond;
  state.counters["x_rig_rate"] = perSecond / kRigRate;
  state.counters["max_batch_us"] = maxBatch * 1e6;
  std::nth_element(batchTimes.begin(), batchTimes.begin() + batchTimes.size() * 999 / 1000,
                   batchTimes.end());
  state.counters["p999_batch_us"] = batchTimes[batchTimes.size() * 999 / 1000] * 1e6;
  state.counters["max_redraw_us"] = maxRedraw * 1e6;
  int64_t counted = 0;
  for (const std::wstring& name : world.names_) {
    int bins = 0;
    world.container.GetNumBins(name, bins);
    counted += bins;
  }
  benchmark::DoNotOptimize(counted);
}
BENCHMARK(BM_LiveDispatch)->Unit(benchmark::kMillisecond)->MinTime(KorBench::MinSeconds(2.0));

}  // namespace

KOR_BENCHMARK_MAIN();
