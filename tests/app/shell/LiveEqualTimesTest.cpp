// Records stamped alike, live from the loopback acquisition server (a child process) against
// the File plots of the same files: a recording with a second spike on top of a spike at every
// 10th trigger (of the same cell, or at every 20th of another cell: two units firing at one
// sample) is replayed once into live peri-event, raster and inter-spike-interval plots, and
// each must hold what the File plot of its kind computes from the files, bin by bin and row by
// row. The recording starts well before its first window and ends well after its last, so no
// live rule of a stretch's start or end leaves anything out.
//
// The verdict is what the plots counted once every record the server sent was handed on; the
// waits are guards against a hang only. Run under ThreadSanitizer by make test-tsan.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "container/PlotContainer.h"
#include "container/PlotRegistry.h"
#include "plots/DisplayPlotIsi.h"
#include "plots/DisplayPlotIsiFile.h"
#include "plots/DisplayPlotPethFile.h"
#include "plots/DisplayPlotRasterFile.h"
#include "support/RecordFixtures.h"
#include "support/TempDir.h"

#include "LiveServerSupport.h"

namespace {

using namespace LiveTest;

constexpr uint64_t kStart = 1000000;  // the lead spike; the ISI File plot's first interval
constexpr uint64_t kFirstTrigger = kStart + 100000;
constexpr uint64_t kTriggerStep = 25000;
constexpr std::size_t kTriggers = 1000;
constexpr int kSpikesPerWindow = 20;  // at T - 9500 + 1000 k, within the windows of 10 ms
constexpr int64_t kWindow = 10000;    // pre and post of the triggered plots

/// The recording: a lead spike, each trigger's 20 spikes (a second one on top of the spike at
/// T + 500 at every 10th trigger: of cell 2 at every 20th, else of cell 1) and a last spike
/// past the last window.
struct EqualTimesRecording {
  std::vector<uint64_t> spikes;
  std::vector<uint32_t> cells;
  std::vector<uint64_t> triggers;

  EqualTimesRecording() {
    Add(kStart, 1);
    for (std::size_t i = 0; i < kTriggers; ++i) {
      const uint64_t trigger = kFirstTrigger + kTriggerStep * i;
      triggers.push_back(trigger);
      for (int k = 0; k < kSpikesPerWindow; ++k) {
        const uint64_t ts = trigger - 9500 + 1000 * static_cast<uint64_t>(k);
        Add(ts, 1);
        if (i % 10 == 0 && ts == trigger + 500) Add(ts, i % 20 == 0 ? 2 : 1);
      }
    }
    Add(triggers.back() + 100000, 1);
  }
  void Add(uint64_t ts, uint32_t cell) {
    spikes.push_back(ts);
    cells.push_back(cell);
  }
};

/// The plots of the test, kept as the registry makes them.
struct Plots {
  DisplayPlotPethFile* filePeth = nullptr;
  DisplayPlotRasterFile* fileRaster = nullptr;
  DisplayPlotIsi* isi = nullptr;
  DisplayPlotIsiFile* fileIsi = nullptr;

  PlotRegistry Registry() {
    PlotRegistry registry = DefaultPlotRegistry();
    Keep<DisplayPlotPethFile>(registry, PethFile, filePeth);
    Keep<DisplayPlotRasterFile>(registry, RasterFile, fileRaster);
    Keep<DisplayPlotIsi>(registry, Isi, isi);
    Keep<DisplayPlotIsiFile>(registry, IsiFile, fileIsi);
    return registry;
  }
  template <typename Plot>
  static void Keep(PlotRegistry& registry, int type, Plot*& kept) {
    registry.Register(type, [&kept](const PlotServices& services) -> std::unique_ptr<DisplayPlot> {
      auto plot = std::make_unique<Plot>(services);
      kept = plot.get();
      return plot;
    });
  }
};

long CountOf(const std::vector<int>& counts) {
  long total = 0;
  for (int count : counts) total += count;
  return total;
}

TEST(LiveEqualTimes, SpikesOnTopOfSpikesCountLiveAsInTheFilePlotsOfTheSameFiles) {
  KorTest::TempDir dir;
  const EqualTimesRecording recording;
  // The files as the File plots read them, with the header of a recording.
  KorTest::RecordFileBuilder spikeFile(
      KorTest::HeaderBuilder().Key("-AlignmentPt", "8").Key("-SamplingFrequency", "32000"));
  for (std::size_t i = 0; i < recording.spikes.size(); ++i) {
    spikeFile.Add(KorTest::SERecord(recording.spikes[i], recording.cells[i]));
  }
  KorTest::RecordFileBuilder eventFile;
  for (uint64_t t : recording.triggers) eventFile.Add(KorTest::EventRecord(t));
  const std::filesystem::path spikePath = spikeFile.Write(dir.file("equal.qse"));
  const std::filesystem::path eventPath = eventFile.Write(dir.file("equal.qev"));
  ServerProcess server(dir.path(), {"--replay", "SE1:" + spikePath.string(), "--replay",
                                    "Events:" + eventPath.string(), "--speed", "20"});
  ASSERT_TRUE(server.Started());

  Plots plots;
  LiveProgram program(dir.file("client.log"), plots.Registry());
  program.CountRecords();
  PlotContainer& c = program.container;
  ASSERT_EQ(c.SetNumRows(2), 0);
  ASSERT_EQ(c.SetNumColumns(3), 0);
  ASSERT_NO_FATAL_FAILURE(program.AddRows(1, kWindow, kWindow));
  ASSERT_EQ(c.AddPlot(L"Spikes", Peth, 1, 2), 0);
  ASSERT_EQ(c.AddPlot(L"Intervals", Isi, 1, 3), 0);
  ASSERT_EQ(c.AddPlot(L"FileRows", RasterFile, 2, 1), 0);
  ASSERT_EQ(c.AddPlot(L"FileSpikes", PethFile, 2, 2), 0);
  ASSERT_EQ(c.AddPlot(L"FileIntervals", IsiFile, 2, 3), 0);
  for (const wchar_t* name : {L"Spikes", L"FileSpikes", L"FileRows"}) {
    ASSERT_EQ(c.SetPreTriggerTime(name, kWindow), 0);
    ASSERT_EQ(c.SetPostTriggerTime(name, kWindow), 0);
  }
  ASSERT_EQ(c.SetDataSource1(L"Spikes", L"SE1"), 0);
  ASSERT_EQ(c.SetTriggerSource(L"Spikes", L"Events"), 0);
  ASSERT_EQ(c.SetDataSource1(L"Intervals", L"SE1"), 0);
  for (const wchar_t* name : {L"FileRows", L"FileSpikes", L"FileIntervals"}) {
    ASSERT_EQ(c.SetDataSource1(name, spikePath.wstring()), 0);
  }
  for (const wchar_t* name : {L"FileRows", L"FileSpikes"}) {
    ASSERT_EQ(c.SetTriggerSource(name, eventPath.wstring()), 0);
  }

  // The live plots' streams open together as the connection is made, and join the replay as
  // it starts.
  ASSERT_TRUE(program.Connect(server.Address()));
  const long spikes = static_cast<long>(recording.spikes.size());
  const long triggers = static_cast<long>(recording.triggers.size());
  ASSERT_TRUE(WaitFor(
      [&] { return program.Handed(L"SE1") == spikes && program.Handed(L"Events") == triggers; },
      kGuard))
      << "every record: " << program.Handed(L"SE1") << " of " << spikes << " spikes, "
      << program.Handed(L"Events") << " of " << triggers << " events";
  // The last batch is through the plots once the connection has ended.
  program.streams.DisconnectFromServer();
  // (A connection reloads the File plots' files: they are calculated after it.)
  for (const wchar_t* name : {L"FileRows", L"FileSpikes", L"FileIntervals"}) {
    ASSERT_EQ(c.CalculateData(name), 0);
  }

  // Raster: a row per trigger, every 10th with 21 spikes.
  const auto rows = program.raster->CopyTrials();
  ASSERT_EQ(rows.size(), kTriggers);
  EXPECT_EQ(rows, plots.fileRaster->CopyTrials());
  EXPECT_EQ(program.raster->CopyTrialLabels(), plots.fileRaster->CopyTrialLabels());
  std::size_t withTheSecondSpike = 0;
  for (const auto& row : rows) withTheSecondSpike += row.size() == kSpikesPerWindow + 1;
  EXPECT_EQ(withTheSecondSpike, kTriggers / 10);

  // Peri-event histogram: bin by bin.
  const std::vector<int> counts = program.peth->CopyCounts();
  EXPECT_EQ(counts, plots.filePeth->CopyCounts());
  EXPECT_EQ(CountOf(counts), static_cast<long>(kTriggers * kSpikesPerWindow + kTriggers / 10));

  // Intervals: one of 0 for each second spike.
  const std::vector<int> intervals = plots.isi->CopyCounts();
  EXPECT_EQ(intervals, plots.fileIsi->CopyCounts());
  ASSERT_FALSE(intervals.empty());
  EXPECT_EQ(intervals[0], static_cast<int>(kTriggers / 10));

  EXPECT_EQ(program.raster->GetQueuedTriggerCount(), 0u);
  EXPECT_TRUE(program.world.ErrorMessages().empty());
}

}  // namespace
