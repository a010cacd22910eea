// The walk over a trigger file (FileSources::WalkTriggerFile) of 1,000,000 event records,
// read through the data-file interface by index, against a plain loop of the same one-record
// GetDataFromIndex calls reading each record's timestamp, in the same run. Items are
// triggers; the counter x_plain_index_reads is the plain loop's time over the walk's (1 is
// "costs nothing beyond the reads"; the goal is at least 0.8). The walk runs with no filter
// and with the event-string and TTL filters on (every record passes both, so both walks hand
// on the same triggers).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "plots/DisplayPlot.h"
#include "support/RecordFixtures.h"
#include "support/TempDir.h"
#include "support/plots/PlotFakes.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kEvents = 1000000;

// A File plot whose triggers only add up their times.
class WalkPlot : public DisplayPlot {
 public:
  explicit WalkPlot(const PlotServices& services)
      : DisplayPlot(services, PethFile, false, L"Walk") {}
  int SetDataSource1(std::wstring source) override { return mFileSources.SetDataSource1(source); }
  int SetTriggerSource(std::wstring source) override {
    return mFileSources.SetTriggerSource(source);
  }
  int ClearData() override { return 0; }
  int CalculateFileData() override { return mFileSources.WalkTriggerFile(); }
  int ProcessFileTrigger(uint64_t triggerTime) override {
    sum += triggerTime;
    ++count;
    return 0;
  }
  int TriggerFileId() const { return mFileSources.TriggerFileId(); }

  uint64_t sum = 0;
  int count = 0;
};

struct World {
  World() {
    KorTest::RecordFileStream events(dir.file("triggers.qev"), KorTest::HeaderBuilder().Bytes());
    for (int i = 0; i < kEvents; ++i) {
      events.Append(KorTest::EventRecord(1000 + 1000ull * i, 1, "Stim"));
    }
    events.Close();
    KorTest::RecordFileBuilder().Add(KorTest::SERecord(500)).Write(dir.file("data.qse"));
    plot = std::make_unique<WalkPlot>(fakes.Services());
    plot->SetDataSource1(dir.wfile("data.qse"));
    plot->SetTriggerSource(dir.wfile("triggers.qev"));
  }

  KorTest::TempDir dir;
  KorTest::PlotFakes fakes;
  std::unique_ptr<WalkPlot> plot;
};

World& TheWorld() {
  static World world;
  return world;
}

double PlainIndexReadSeconds(World& world) {
  double best = 1e30;
  for (int pass = 0; pass < 3; ++pass) {
    const auto t0 = Clock::now();
    uint64_t sum = 0;
    for (int i = 0; i < kEvents; ++i) {
      void* data = nullptr;
      if (world.fakes.fileIO.GetDataFromIndex(world.plot->TriggerFileId(), i, data) != 0) break;
      sum += static_cast<const KorDataTypes::EventRec*>(data)->TimeStamp;
    }
    benchmark::DoNotOptimize(sum);
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

void BM_TriggerWalk(benchmark::State& state) {
  World& world = TheWorld();
  WalkPlot& plot = *world.plot;
  const bool filters = state.range(0) != 0;
  plot.SetTriggerEventString(L"Stim");
  plot.SetTriggerUseEventString(filters);
  plot.SetTriggerTTLValue(1);
  plot.SetTriggerUseTTLValue(filters);
  double walk = 1e30;
  for (auto _ : state) {
    plot.count = 0;
    const auto t0 = Clock::now();
    if (plot.CalculateFileData() != 0 || plot.count != kEvents) {
      state.SkipWithError("the walk failed");
      return;
    }
    walk = std::min(walk, std::chrono::duration<double>(Clock::now() - t0).count());
    benchmark::DoNotOptimize(plot.sum);
  }
  state.SetItemsProcessed(state.iterations() * kEvents);
  state.counters["triggers_per_s"] = kEvents / walk;
  state.counters["x_plain_index_reads"] = PlainIndexReadSeconds(world) / walk;
}
BENCHMARK(BM_TriggerWalk)->ArgName("filters")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
