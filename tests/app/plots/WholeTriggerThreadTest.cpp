// A streaming thread feeds a live plot one trigger after another while this thread, as the UI
// thread does, exports the plot's numbers and draws it, again and again. Every export and every
// frame must show whole triggers: each must be one of the figures that a twin plot, fed the same
// records on one thread, shows between two triggers, and none earlier than one seen before. A
// figure caught between two of a trigger's additions (some bins with the trigger, the others
// without; or, cleared before each trigger, none) is not.
//
// Each kind is fed blocks of records, one trigger a block: the block's event, then its data,
// which release the trigger of the block (or of the block before). The twin's figures are taken
// after each block (a block holds no other whole figure). The streaming thread feeds a block
// only after this thread looked at the plot once more, so that on any machine looks and
// triggers interleave throughout; time limits only guard against a hang.
// Built and run under ThreadSanitizer by `make test-tsan`.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "plots/DisplayPlotCscAverage.h"
#include "plots/DisplayPlotCscOverlay.h"
#include "plots/DisplayPlotFft.h"
#include "plots/DisplayPlotPeth.h"
#include "plots/DisplayPlotRaster.h"
#include "plots/DisplayPlotXcr.h"
#include "support/plots/CscPlotPair.h"
#include "support/plots/PlotTestWorld.h"

namespace {

using KorTest::PlotTestWorld;

constexpr int kBlocks = 300;
constexpr auto kHangGuard = std::chrono::seconds(300);

// ---- The feeds ----------------------------------------------------------------------------------

// Spike kinds: block k spans 100 ms from 1 s + k x 100 ms, its trigger in the middle.
constexpr uint64_t kSpikeBlock = 100000;
uint64_t SpikeTrigger(int block) { return 1000000 + block * kSpikeBlock + kSpikeBlock / 2; }

void Event(DisplayPlot& plot, uint64_t time) {
  const auto event = KorTest::EventAt(time);
  plot.AddEventRecord(&event);
}

void Spike(DisplayPlot& plot, uint64_t time, const wchar_t* object) {
  const auto spike = KorTest::SpikeAt(time);
  plot.AddSERecord(&spike, object);
}

// Window (T - 20 ms, T + 20 ms] in 40 bins of 1 ms: three spikes in every bin, 120 additions a
// trigger.
std::unique_ptr<DisplayPlot> MakePeth(const PlotServices& services, bool clearBeforeTrigger) {
  auto plot = std::make_unique<DisplayPlotPeth>(services);
  plot->SetPreTriggerTime(20000);
  plot->SetPostTriggerTime(20000);
  plot->SetNumBins(40);
  plot->SetClearPlotBeforeTrigger(clearBeforeTrigger);
  return plot;
}

void FeedPethBlock(DisplayPlot& plot, int block) {
  const uint64_t trigger = SpikeTrigger(block);
  Event(plot, trigger);
  for (uint64_t bin = 0; bin < 40; ++bin) {
    for (uint64_t j = 0; j < 3; ++j) {
      Spike(plot, trigger - 20000 + bin * 1000 + 100 + j * 300, L"SE1");
    }
  }
}

// The default 51 lag bins of 1 ms: source 1 has 20 spikes in every lag bin, source 2 20 spikes
// at T .. T + 19 us, so every bin gains 400 of the trigger's 20400 lags (several batches of the
// model's). A spike of source 2 at the block's start, outside every window, lets the first
// spike of source 1 release the trigger before, as in the other spike kinds.
std::unique_ptr<DisplayPlot> MakeXcr(const PlotServices& services, bool clearBeforeTrigger) {
  auto plot = std::make_unique<DisplayPlotXcr>(services);
  plot->SetDataSource2(L"SE2");
  plot->SetClearPlotBeforeTrigger(clearBeforeTrigger);
  return plot;
}

void FeedXcrBlock(DisplayPlot& plot, int block) {
  const uint64_t trigger = SpikeTrigger(block);
  Event(plot, trigger);
  Spike(plot, trigger - kSpikeBlock / 2, L"SE2");
  bool secondDone = false;
  for (uint64_t bin = 0; bin < 51; ++bin) {
    for (uint64_t j = 0; j < 20; ++j) {
      const uint64_t time = trigger - 25500 + bin * 1000 + 100 + j * 40;
      if (!secondDone && time > trigger) {
        for (uint64_t m = 0; m < 20; ++m) Spike(plot, trigger + m, L"SE2");
        secondDone = true;
      }
      Spike(plot, time, L"SE1");
    }
  }
}

std::unique_ptr<DisplayPlot> MakeRaster(const PlotServices& services) {
  auto plot = std::make_unique<DisplayPlotRaster>(services);
  plot->SetPreTriggerTime(20000);
  plot->SetPostTriggerTime(20000);
  return plot;
}

// Continuously sampled kinds: records of 512 samples at 100 kHz (5120 us), 20 to a block; the
// window [T - 2 ms, T + 80 ms] takes 17 of them (the overlay's [T - 2 ms, T + 10 ms], whose
// traces are drawn and exported sample by sample, 3). Every sample of block k is
// `value(k, j)`.
constexpr uint64_t kCscRecord = 5120;
constexpr int kCscRecordsPerBlock = 20;
uint64_t CscBlockStart(int block) {
  return 1000000 + static_cast<uint64_t>(block) * kCscRecordsPerBlock * kCscRecord;
}

template <typename Plot>
std::unique_ptr<DisplayPlot> MakeCsc(const PlotServices& services) {
  auto plot = std::make_unique<Plot>(services);
  const bool overlay = plot->GetPlotType() == CscOverlay;
  plot->SetPreTriggerTime(2000);
  plot->SetPostTriggerTime(overlay ? 10000 : 80000);
  // Two traces are enough to see one come and go.
  if (overlay) plot->SetMaxTrials(2);
  return plot;
}

void FeedCscBlock(DisplayPlot& plot, int block, int16_t (*value)(int block, int j)) {
  Event(plot, CscBlockStart(block) + 10000);
  for (int r = 0; r < kCscRecordsPerBlock; ++r) {
    const auto record = KorTest::CscRecord(CscBlockStart(block) + r * kCscRecord, 100000, 512,
                                           [&](int j) { return value(block, j); });
    plot.AddCSCRecord(&record, L"CSC1");
  }
}

// Triggers of alternate sign: a bin with one trigger more than another has another mean.
int16_t AlternatingLevel(int block, int) { return block % 2 == 0 ? 16000 : -16000; }
// A waveform of its own in every block.
int16_t BlockRamp(int block, int j) { return static_cast<int16_t>((j % 16) * (1 + block % 2000)); }

// ---- What a look at the plot shows --------------------------------------------------------------

std::size_t ExportHash(DisplayPlot& plot) {
  std::wstring text;
  plot.GetDataAsText(text);
  return std::hash<std::wstring>{}(text);
}

void Mix(std::size_t& hash, std::size_t value) {
  hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
}

std::size_t FrameHash(PlotTestWorld& world, DisplayPlot& plot) {
  world.gl.Clear();
  plot.ReDraw();
  std::size_t hash = 0;
  for (const DrawCall& call : world.gl.Calls()) {
    Mix(hash, static_cast<std::size_t>(call.kind));
    for (int x : call.xs) Mix(hash, static_cast<std::size_t>(x));
    for (int y : call.ys) Mix(hash, static_cast<std::size_t>(y));
    Mix(hash, static_cast<std::size_t>(call.depth));
    Mix(hash, call.color);
    Mix(hash, std::hash<std::wstring>{}(call.text));
  }
  return hash;
}

/// The figures of a twin plot after each block, in order (the same figure may come again), and
/// the check that a look shows one of them, none earlier than the one the look before showed.
class WholeFigures {
 public:
  void Add(std::size_t figure) {
    mIndices[figure].push_back(static_cast<int>(mCount++));
    mLast = figure;
  }
  std::size_t Count() const { return mIndices.size(); }
  std::size_t Last() const { return mLast; }
  /// Whether `figure` is whole and not earlier than the figure seen before.
  bool Look(std::size_t figure) {
    const auto found = mIndices.find(figure);
    if (found == mIndices.end()) return false;
    const auto at = std::lower_bound(found->second.begin(), found->second.end(), mSeen);
    if (at == found->second.end()) return false;
    mSeen = *at;
    return true;
  }

 private:
  std::unordered_map<std::size_t, std::vector<int>> mIndices;
  std::size_t mCount = 0;
  std::size_t mLast = 0;
  int mSeen = 0;
};

// ---- The table ----------------------------------------------------------------------------------

struct WholeTriggerCase {
  std::string name;
  /// The plot with its window and settings; the sources are set by the test.
  std::function<std::unique_ptr<DisplayPlot>(const PlotServices&)> make;
  /// Data source 1 ("SE1" or "CSC1"); the triggers are events.
  const wchar_t* data;
  /// Block `block`'s records, in time order.
  std::function<void(DisplayPlot&, int block)> feed;
  /// Data source 2, when the kind has one.
  const wchar_t* data2 = nullptr;
};
void PrintTo(const WholeTriggerCase& c, std::ostream* os) { *os << c.name; }

class WholeTriggers : public ::testing::TestWithParam<WholeTriggerCase> {
 protected:
  WholeTriggers() {
    world.serverObjects.Replace({L"SE1", L"SE2", L"CSC1", L"Events"},
                                {L"SEScAcqEnt", L"SEScAcqEnt", L"CscAcqEnt", L"EventAcqEnt"});
  }

  std::unique_ptr<DisplayPlot> MakePlot() {
    std::unique_ptr<DisplayPlot> plot = GetParam().make(world.Services());
    plot->SetDataSource1(GetParam().data);
    plot->SetTriggerSource(L"Events");
    // No panel: its last-record lines change with every record, not with the figure.
    plot->SetStatsVisible(false);
    plot->SetPaneWidth(400);
    plot->SetPaneHeight(300);
    KorTest::StartLiveStream(*plot, GetParam().data);
    if (GetParam().data2 != nullptr) KorTest::StartLiveStream(*plot, GetParam().data2);
    return plot;
  }

  PlotTestWorld world;
};

TEST_P(WholeTriggers, EveryExportAndFrameShowsWholeTriggers) {
  // The whole figures: the twin's before the first block and after each, fed on this thread.
  WholeFigures wholeExports;
  WholeFigures wholeFrames;
  {
    std::unique_ptr<DisplayPlot> twin = MakePlot();
    for (int block = -1; block < kBlocks; ++block) {
      if (block >= 0) GetParam().feed(*twin, block);
      wholeExports.Add(ExportHash(*twin));
      wholeFrames.Add(FrameHash(world, *twin));
    }
  }
  ASSERT_GT(wholeExports.Count(), 1u) << "the feed released no trigger";

  std::unique_ptr<DisplayPlot> plot = MakePlot();
  const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
  std::atomic<long> looks{0};
  std::atomic<bool> fed{false};
  std::atomic<bool> hung{false};
  std::thread streaming([&] {
    for (int block = 0; block < kBlocks && !hung; ++block) {
      const long before = looks.load();
      GetParam().feed(*plot, block);
      while (looks.load() <= before && !hung) {
        if (std::chrono::steady_clock::now() > deadline) hung = true;
        std::this_thread::yield();
      }
    }
    fed = true;
  });

  long exports = 0, partialExports = 0, frames = 0, partialFrames = 0;
  while (!fed) {
    ++exports;
    if (!wholeExports.Look(ExportHash(*plot))) ++partialExports;
    ++frames;
    if (!wholeFrames.Look(FrameHash(world, *plot))) ++partialFrames;
    world.ui.Clear();  // the export's questions
    looks.fetch_add(1);
    // The next look comes at another moment of the block's feed each time (0..63 us later): a
    // shift of phase only, the verdict does not hang on it.
    const auto next = std::chrono::steady_clock::now() + std::chrono::microseconds(exports % 64);
    while (std::chrono::steady_clock::now() < next) {
    }
    if (std::chrono::steady_clock::now() > deadline) hung = true;
  }
  streaming.join();

  ASSERT_FALSE(hung) << "the feed did not end";
  EXPECT_GE(exports, kBlocks);
  EXPECT_EQ(partialExports, 0) << "of " << exports << " exports";
  EXPECT_EQ(partialFrames, 0) << "of " << frames << " frames";
  // Every trigger was processed on the streaming thread as on this one.
  EXPECT_EQ(ExportHash(*plot), wholeExports.Last());
  EXPECT_EQ(FrameHash(world, *plot), wholeFrames.Last());
  EXPECT_TRUE(world.ErrorMessages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WholeTriggers,
    ::testing::Values(
        WholeTriggerCase{"Peth", [](const PlotServices& s) { return MakePeth(s, false); }, L"SE1",
                         FeedPethBlock},
        WholeTriggerCase{"PethClearedBeforeEachTrigger",
                         [](const PlotServices& s) { return MakePeth(s, true); }, L"SE1",
                         FeedPethBlock},
        WholeTriggerCase{"Xcr", [](const PlotServices& s) { return MakeXcr(s, false); }, L"SE1",
                         FeedXcrBlock, L"SE2"},
        WholeTriggerCase{"XcrClearedBeforeEachTrigger",
                         [](const PlotServices& s) { return MakeXcr(s, true); }, L"SE1",
                         FeedXcrBlock, L"SE2"},
        WholeTriggerCase{"Raster", MakeRaster, L"SE1", FeedPethBlock},
        WholeTriggerCase{"CscAverage", MakeCsc<DisplayPlotCscAverage>, L"CSC1",
                         [](DisplayPlot& p, int b) { FeedCscBlock(p, b, AlternatingLevel); }},
        WholeTriggerCase{"CscOverlay", MakeCsc<DisplayPlotCscOverlay>, L"CSC1",
                         [](DisplayPlot& p, int b) { FeedCscBlock(p, b, BlockRamp); }},
        WholeTriggerCase{"Spectrum", MakeCsc<DisplayPlotFft>, L"CSC1",
                         [](DisplayPlot& p, int b) { FeedCscBlock(p, b, BlockRamp); }}),
    KorTest::CaseName());

}  // namespace
