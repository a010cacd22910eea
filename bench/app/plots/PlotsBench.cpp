// The walk over a trigger file (DisplayPlot::ProcessFileData) of 1,000,000 event records,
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

#include "api/KorFileIO.h"
#include "log/LogFile.h"
#include "platform/CountingStreamingClient.h"
#include "platform/RecordingUiServices.h"
#include "platform/ServerObjectLists.h"
#include "plots/DisplayPlot.h"
#include "render/RecordingPrimitives.h"
#include "support/RecordFixtures.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kEvents = 1000000;

// A File plot whose triggers only add up their times.
class WalkPlot : public DisplayPlot {
 public:
  explicit WalkPlot(const PlotServices& services) : DisplayPlot(services, PethFile, false, L"Walk") {}
  int SetDataSource1(std::wstring source) override {
    return SetFileDataSource1(source, mDataFileId, mDataFileType);
  }
  int SetTriggerSource(std::wstring source) override {
    return SetFileTriggerSource(source, mTriggerFileId);
  }
  int ClearData() override { return 0; }
  int CalculateFileData() override { return ProcessFileData(mTriggerFileId); }
  int ProcessFileTrigger(uint64_t triggerTime) override {
    sum += triggerTime;
    ++count;
    return 0;
  }
  int TriggerFileId() const { return mTriggerFileId; }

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
    plot = std::make_unique<WalkPlot>(
        PlotServices{log, fileIO, streams, ui, gl, serverObjects});
    plot->SetDataSource1(dir.wfile("data.qse"));
    plot->SetTriggerSource(dir.wfile("triggers.qev"));
  }

  KorTest::TempDir dir;
  RecordingUiServices ui;
  LogFile log{&ui};
  Korvantis::KorFileIO fileIO;
  CountingStreamingClient streams;
  RecordingPrimitives gl;
  ServerObjectLists serverObjects;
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
      if (world.fileIO.GetDataFromIndex(world.plot->TriggerFileId(), i, data) != 0) break;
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
