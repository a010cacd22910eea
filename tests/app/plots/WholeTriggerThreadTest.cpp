// A streaming thread feeds a live plot trigger after trigger while this thread, as the UI
// thread does, exports the plot's numbers, writes its export file and draws it, again and
// again. Every look must show whole triggers, and one moment of the plot: each must be one of
// the figures that a twin plot, fed the same records on one thread, shows between two
// triggers, and none earlier than one seen before. A look caught between two of a trigger's
// additions (some bins with the trigger, the others without; or, cleared before each trigger,
// none) is not, nor an export file whose header names another trigger than its numbers hold.
//
// Each trigger comes after the data of its window: the plot adds it whole in the one call that
// hands it over, under its lock, and writes its time into the panel's lines in the same call
// (the continuously sampled kinds also the sampling frequency). Only that call changes what a
// look shows, once the lines that follow every data record (the data sources' "Last TS", and
// the export's time of writing) are left out; the twin's figures are taken after each trigger.
// The triggers are large (thousands of additions, a trigger's figure unlike its neighbours'),
// so that their adding is wide; they come in bursts, so that a look whose copies lie apart
// meets one trigger between them.
//
// The verdict hangs on no timing: the run goes on until enough looks of every sort were taken
// while a trigger was being added (counted by the adding calls each overlapped), the numbers
// are exported again and again while one is, and where in a look the adding begins is set by
// counted work. The time limit only guards against a hang. Built and run under ThreadSanitizer
// by `make test-tsan`.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <ostream>
#include <sstream>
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

/// Triggers fed at the least, whatever the counts.
constexpr int kMinBlocks = 20;
constexpr auto kHangGuard = std::chrono::seconds(300);
/// A thread that waits for the other works kWaitSteps steps of its own counter between two
/// looks at what it waits for: it neither takes the plot's lock (so as not to keep the other
/// from it) nor yields, so that with one free core the other thread is preempted in the middle
/// of what it does, and may be caught in the middle of a trigger.
constexpr long kWaitSteps = 256;
/// Where in an export file a burst of triggers begins is set by work, not by time: the
/// streaming thread counts the steps it works from the start of one export file to the start
/// of the next look, and in the next export file works a share of them before the burst: 0,
/// 1/kPhases, 2/kPhases ... of them, burst by burst.
constexpr int kPhases = 16;
/// The triggers come in bursts: the data of their windows first, then their events one after
/// the other, each added whole in its own call; between two the streaming thread waits until
/// it sees this thread hold the plot's lock. A look that copies the header's lines and the
/// numbers apart, one before and one after a trigger of the burst, names in its header
/// another trigger than its numbers hold. The plot still holds the data of a burst's first
/// window when its event comes (it keeps a second and more).
constexpr int kTriggersPerBurst = 3;

/// One thread's waiting (kWaitSteps); the time limit only ends a hang.
class Waiter {
 public:
  Waiter(std::chrono::steady_clock::time_point deadline, std::atomic<bool>& hung)
      : mDeadline(deadline), mHung(hung) {}
  /// Works `steps` steps.
  void Work(long steps) {
    for (long i = 0; i < steps; ++i) mSteps.fetch_add(1, std::memory_order_relaxed);
  }
  /// Whether the time is up (then the run has hung).
  bool TimeUp() {
    if (std::chrono::steady_clock::now() > mDeadline) mHung = true;
    return mHung.load();
  }
  /// Works until `done()`, or until the time is up.
  template <typename Done>
  void Until(Done&& done) {
    while (!done() && !TimeUp()) Work(kWaitSteps);
  }

 private:
  const std::chrono::steady_clock::time_point mDeadline;
  std::atomic<bool>& mHung;
  std::atomic<long> mSteps{0};
};

// ---- The plots ---------------------------------------------------------------------------------

/// The streaming thread's view of a plot's lock.
class LockWatch {
 public:
  virtual ~LockWatch() = default;
  /// Whether another thread holds the plot's lock at this moment.
  virtual bool HeldElsewhere() const = 0;
};

/// A live kind whose lock the streaming thread can watch.
template <typename Plot>
class Watched : public Plot, public LockWatch {
 public:
  explicit Watched(const PlotServices& services) : Plot(services) {}
  bool HeldElsewhere() const override {
    if (!this->mLock.try_lock()) return true;
    this->mLock.unlock();
    return false;
  }
};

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

// Window (T - 20 ms, T + 20 ms] in 40 bins of 1 ms.
constexpr int kPethBins = 40;
// Up to 10,000 additions a trigger, one by one.
constexpr int kPethSpikesPerBin = 250;
// The raster's rows are exported whole, value by value: up to 400 a row, three rows.
constexpr int kRasterSpikesPerBin = 10;
constexpr int kRasterRows = 3;

std::unique_ptr<DisplayPlot> MakePeth(const PlotServices& services, bool clearBeforeTrigger) {
  auto plot = std::make_unique<Watched<DisplayPlotPeth>>(services);
  plot->SetPreTriggerTime(20000);
  plot->SetPostTriggerTime(20000);
  plot->SetNumBins(kPethBins);
  plot->SetClearPlotBeforeTrigger(clearBeforeTrigger);
  return plot;
}

std::unique_ptr<DisplayPlot> MakeRaster(const PlotServices& services) {
  auto plot = std::make_unique<Watched<DisplayPlotRaster>>(services);
  plot->SetPreTriggerTime(20000);
  plot->SetPostTriggerTime(20000);
  plot->SetMaxTrials(kRasterRows);
  return plot;
}

// Blocks come in kinds of their own, so that a trigger's figure differs from its neighbours'
// (cleared before each trigger too).
constexpr int kBlockKinds = 3;
int BlockKind(int block) { return block % kBlockKinds; }

// Up to `perBin` spikes in every 1-ms bin of the trigger's window (kBlockKinds - 1 fewer at the
// most), then one past it: the trigger is due when it comes. Within their bins the spikes lie a
// little later from block to block, so that each raster row is a row of its own.
void FeedWindowSpikes(DisplayPlot& plot, int block, int perBin) {
  const uint64_t trigger = SpikeTrigger(block);
  const uint64_t step = 1000 / perBin;
  const uint64_t shift = 1 + static_cast<uint64_t>(block) % (step - 1);
  const auto inBin = static_cast<uint64_t>(perBin - BlockKind(block));
  for (uint64_t bin = 0; bin < kPethBins; ++bin) {
    for (uint64_t j = 0; j < inBin; ++j) {
      Spike(plot, trigger - 20000 + bin * 1000 + j * step + shift, L"SE1");
    }
  }
  Spike(plot, trigger + 30000, L"SE1");
}

// The default 51 lag bins of 1 ms and window [T - 30 ms, T + 40 ms]: source 1 has 20 spikes
// in every lag bin (300 .. 680 us into it), source 2 up to 300 spikes at T, T + 1 us ... (two
// fewer at the most), so every bin gains up to 6000 of the trigger's up to 306,000 lags (in
// the model's batches of 4096). A spike of each source 45 ms after the trigger, outside every
// window, makes the trigger due when it comes.
constexpr int kXcrBins = 51;
constexpr int kXcrFirstPerBin = 20;
constexpr int kXcrSecond = 300;

std::unique_ptr<DisplayPlot> MakeXcr(const PlotServices& services, bool clearBeforeTrigger) {
  auto plot = std::make_unique<Watched<DisplayPlotXcr>>(services);
  plot->SetDataSource2(L"SE2");
  plot->SetClearPlotBeforeTrigger(clearBeforeTrigger);
  return plot;
}

void FeedXcrData(DisplayPlot& plot, int block) {
  const uint64_t trigger = SpikeTrigger(block);
  bool secondDone = false;
  for (uint64_t bin = 0; bin < kXcrBins; ++bin) {
    for (uint64_t j = 0; j < kXcrFirstPerBin; ++j) {
      const uint64_t time = trigger - 25500 + bin * 1000 + 300 + j * 20;
      if (!secondDone && time > trigger) {
        for (int m = 0; m < kXcrSecond - BlockKind(block); ++m) Spike(plot, trigger + m, L"SE2");
        secondDone = true;
      }
      Spike(plot, time, L"SE1");
    }
  }
  Spike(plot, trigger + 45000, L"SE1");
  Spike(plot, trigger + 45000, L"SE2");
}

// Continuously sampled kinds: records of 512 samples at 100 kHz (5120 us); block k's trigger
// lies 10 ms into it, and the block runs on past the window by at least one record. Every
// sample of block k is `value(k, j)`.
constexpr uint64_t kCscRecord = 5120;
constexpr uint64_t kCscTriggerOffset = 10000;

struct CscFeed {
  /// Records a block; the window must end before the last one starts.
  int records;
  int16_t (*value)(int block, int j);
  uint64_t BlockStart(int block) const {
    return 1000000 + static_cast<uint64_t>(block) * records * kCscRecord;
  }
  uint64_t Trigger(int block) const { return BlockStart(block) + kCscTriggerOffset; }
  void Data(DisplayPlot& plot, int block) const {
    for (int r = 0; r < records; ++r) {
      const auto record = KorTest::CscRecord(BlockStart(block) + r * kCscRecord, 100000, 512,
                                             [&](int j) { return value(block, j); });
      plot.AddCSCRecord(&record, L"CSC1");
    }
  }
};

// Triggers of alternate sign: a bin with one trigger more than another has another mean.
int16_t AlternatingLevel(int block, int) { return block % 2 == 0 ? 16000 : -16000; }
// A waveform of its own in every block.
int16_t BlockRamp(int block, int j) { return static_cast<int16_t>((j % 16) * (1 + block % 2000)); }

// The average's window [T - 2 ms, T + 300 ms]: 30,200 samples a trigger, added record by
// record (60 of them) into 400 bins; 64 records a block.
constexpr CscFeed kAverageFeed{64, AlternatingLevel};
// The overlay's [T - 2 ms, T + 20 ms], drawn and exported sample by sample, two traces; the
// spectrum's [T - 2 ms, T + 80 ms], one transform a record (17); 20 records a block.
constexpr CscFeed kOverlayFeed{20, BlockRamp};
constexpr CscFeed kSpectrumFeed{20, BlockRamp};

template <typename Plot>
std::unique_ptr<DisplayPlot> MakeCsc(const PlotServices& services, int64_t post) {
  auto plot = std::make_unique<Watched<Plot>>(services);
  plot->SetPreTriggerTime(2000);
  plot->SetPostTriggerTime(post);
  // Two traces are enough to see one come and go.
  if (plot->GetPlotType() == CscOverlay) plot->SetMaxTrials(2);
  return plot;
}

// ---- What a look at the plot shows --------------------------------------------------------------

/// The sorts of look, in the order a look at the plot takes them: the numbers alone (as the
/// export copies them), the export file (header and numbers), the frame.
enum Sort { kNumbers, kExportFile, kFrame, kSorts };
constexpr const char* kSortNames[kSorts] = {"exported numbers", "export files", "frames"};
/// Looks of each sort that must have been taken while a trigger was being added before the
/// run may end. The numbers alone are taken while adding when the machine lets them (with one
/// free core only when the streaming thread is preempted in a trigger); the export files'
/// numbers are copied as they are, and an export file stops on the disk, letting the other
/// thread run. Under ThreadSanitizer, which looks for races and runs many times slower, fewer.
#if defined(__SANITIZE_THREAD__)
constexpr std::array<long, kSorts> kLooksWhileAdding = {0, 8, 4};
#else
constexpr std::array<long, kSorts> kLooksWhileAdding = {0, 30, 15};
#endif
/// The sort of look each burst of triggers is begun in, in turn: every other one an export
/// file, whose copies of the header's lines and of the numbers could lie apart.
constexpr std::array<Sort, 4> kBurstTargets = {kExportFile, kNumbers, kExportFile, kFrame};

constexpr char kTriggerSourceLine[] = "## Trigger Source: ";
constexpr char kLastTimeLine[] = "##   Last TS: ";
constexpr char kTimeCreatedLine[] = "## Time Created: ";
constexpr wchar_t kPanelTriggerSource[] = L"Trigger Source: ";
constexpr wchar_t kPanelLastTime[] = L"  Last TS: ";

/// Looks at one plot: first the plot's own work of a look (Take: the export, the drawing),
/// then, apart from it, what the look showed (Figure), as a hash of all of it but the lines
/// that follow every data record, not the triggers: the data sources' "Last TS" (the
/// trigger's is kept), and the export file's time of writing.
class Viewer {
 public:
  /// The export files are named `file` and a number.
  Viewer(PlotTestWorld& world, DisplayPlot& plot, const std::string& file)
      : mWorld(world), mPlot(plot), mFile(file) {}

  void Take(Sort sort) {
    switch (sort) {
      case kNumbers:
        mNumbers = L"";
        mPlot.GetDataAsText(mNumbers);
        return;
      case kExportFile:
        // A new file each time: a file written again from its start is flushed to the disk.
        mFileName = mFile + std::to_string(mFiles++) + ".txt";
        mWorld.ui.QueueFileAnswer(mWorld.dir.wfile(mFileName));
        mWritten = mPlot.WriteDataFile() == 0;
        return;
      case kFrame:
      case kSorts:
        mWorld.gl.Clear();
        mPlot.ReDraw();
        return;
    }
  }

  /// After Figure: of an export file, the hash of its numbers alone (0 for the other sorts).
  std::size_t NumbersPart(Sort sort) const { return sort == kExportFile ? mNumbersPart : 0; }

  std::size_t Figure(Sort sort) const {
    switch (sort) {
      case kNumbers: return std::hash<std::wstring>{}(mNumbers);
      case kExportFile: return mWritten ? ExportFileHash() : 0;
      case kFrame:
      case kSorts: break;
    }
    return FrameHash();
  }

 private:
  static void Mix(std::size_t& hash, std::size_t value) {
    hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
  }

  std::size_t ExportFileHash() const {
    std::ostringstream bytes;
    {
      std::ifstream in(mWorld.dir.file(mFileName), std::ios::binary);
      bytes << in.rdbuf();
    }
    std::filesystem::remove(mWorld.dir.file(mFileName));
    const std::string file = bytes.str();
    if (file.size() < DisplayPlot::kExportHeaderBlockSize) return 0;
    const std::string header = file.substr(0, file.find('\0'));
    std::size_t hash = 0;
    std::string previous;
    for (std::size_t at = 0; at <= header.size();) {
      std::size_t end = header.find("\r\n", at);
      if (end == std::string::npos) end = header.size();
      const std::string line = header.substr(at, end - at);
      const bool dataLastTime =
          line.starts_with(kLastTimeLine) && !previous.starts_with(kTriggerSourceLine);
      if (!dataLastTime && !line.starts_with(kTimeCreatedLine)) {
        Mix(hash, std::hash<std::string>{}(line));
      }
      previous = line;
      at = end + 2;
    }
    mNumbersPart = std::hash<std::string>{}(file.substr(DisplayPlot::kExportHeaderBlockSize));
    Mix(hash, mNumbersPart);
    return hash;
  }

  std::size_t FrameHash() const {
    std::size_t hash = 0;
    // The panel's texts come label, value, label, value: the trigger's "Last TS" label follows
    // the trigger source's label and value.
    std::vector<const std::wstring*> texts;
    bool skipValue = false;
    for (const DrawCall& call : mWorld.gl.Calls()) {
      if (call.kind == DrawCall::Kind::Text) {
        const bool skip = skipValue;
        skipValue = call.text == kPanelLastTime &&
                    !(texts.size() >= 2 && *texts[texts.size() - 2] == kPanelTriggerSource);
        texts.push_back(&call.text);
        if (skip) continue;
      }
      Mix(hash, static_cast<std::size_t>(call.kind));
      for (int x : call.xs) Mix(hash, static_cast<std::size_t>(x));
      for (int y : call.ys) Mix(hash, static_cast<std::size_t>(y));
      Mix(hash, static_cast<std::size_t>(call.depth));
      Mix(hash, call.color);
      Mix(hash, std::hash<std::wstring>{}(call.text));
    }
    return hash;
  }

  PlotTestWorld& mWorld;
  DisplayPlot& mPlot;
  const std::string mFile;
  long mFiles = 0;
  std::string mFileName;
  std::wstring mNumbers;
  bool mWritten = false;
  mutable std::size_t mNumbersPart = 0;
};

/// The figures of a twin plot after each trigger, in order (the same figure may come again), and
/// the check that a look shows one of them, none earlier than the one the look before showed.
class WholeFigures {
 public:
  void Add(std::size_t figure) {
    mIndices[figure].push_back(static_cast<int>(mCount++));
    mLast = figure;
  }
  std::size_t Count() const { return mIndices.size(); }
  std::size_t Last() const { return mLast; }
  /// Whether `figure` is one of them, whenever.
  bool Holds(std::size_t figure) const { return mIndices.contains(figure); }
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

/// One look of one sort: what it showed, and whether a trigger was being added meanwhile.
struct Look {
  std::size_t figure = 0;
  bool whileAdding = false;
  /// Of an export file: its numbers alone.
  std::size_t numbers = 0;
};

/// The looks of one sort, in order, and their verdict against the twin's figures.
struct Looks {
  std::vector<Look> taken;
  long whileAdding = 0;
  void Add(Look look) {
    taken.push_back(look);
    if (look.whileAdding) ++whileAdding;
  }
  /// "n of m looks (k of them taken while adding) were not whole"; empty when all were. Of
  /// export files, also how many of them had numbers that are no whole figure (`numbers`: the
  /// whole ones), the others a header of another moment than their numbers.
  std::string Verdict(WholeFigures whole, const WholeFigures* numbers = nullptr) const {
    long broken = 0, brokenWhileAdding = 0, partNumbers = 0;
    for (const Look& look : taken) {
      if (whole.Look(look.figure)) continue;
      ++broken;
      if (look.whileAdding) ++brokenWhileAdding;
      if (numbers != nullptr && !numbers->Holds(look.numbers)) ++partNumbers;
    }
    if (broken == 0) return {};
    std::string verdict = std::to_string(broken) + " of " + std::to_string(taken.size()) + " (" +
                          std::to_string(brokenWhileAdding) + " of the " +
                          std::to_string(whileAdding) +
                          " taken while a trigger was being added) were not whole";
    if (numbers != nullptr) {
      verdict += "; " + std::to_string(partNumbers) + " held numbers of no whole figure, " +
                 std::to_string(broken - partNumbers) + " a header of another figure";
    }
    return verdict;
  }
};

// ---- The table ----------------------------------------------------------------------------------

struct WholeTriggerCase {
  std::string name;
  /// The plot with its window and settings; the sources are set by the test.
  std::function<std::unique_ptr<DisplayPlot>(const PlotServices&)> make;
  /// Data source 1 ("SE1" or "CSC1"); the triggers are events.
  const wchar_t* data;
  /// Block `block`'s data records, in time order: its trigger's window and past it.
  std::function<void(DisplayPlot&, int block)> feed;
  /// Block `block`'s trigger time.
  std::function<uint64_t(int block)> trigger;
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
    plot->SetPaneWidth(400);
    plot->SetPaneHeight(300);
    KorTest::StartLiveStream(*plot, GetParam().data);
    if (GetParam().data2 != nullptr) KorTest::StartLiveStream(*plot, GetParam().data2);
    return plot;
  }

  PlotTestWorld world;
};

TEST_P(WholeTriggers, EveryExportAndFrameShowsWholeTriggers) {
  std::unique_ptr<DisplayPlot> plot = MakePlot();
  const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
  // Odd while the streaming thread adds a trigger: one more at its start and at its end.
  std::atomic<uint64_t> adding{0};
  // One more as the plot's own work of each look begins and as it ends.
  std::atomic<long> stage{0};
  // The sort of look the streaming thread waits for (-1: none), and the stage at which the
  // last one it waited for began.
  std::atomic<int> wanted{-1};
  std::atomic<long> began{0};
  std::atomic<bool> enough{false};
  std::atomic<bool> fed{false};
  std::atomic<bool> hung{false};
  std::atomic<int> blocks{0};
  std::thread streaming([&] {
    Waiter waiter(deadline, hung);
    // Waits for the next look of `sort` to begin; its stage.
    const auto nextLookOf = [&](int sort) {
      const long before = began.load();
      wanted = sort;
      waiter.Until([&] { return began.load() != before; });
      return began.load();
    };
    const auto& watch = dynamic_cast<const LockWatch&>(*plot);
    long exportBursts = 0;
    for (int burst = 0; !enough && !hung; ++burst) {
      const int first = burst * kTriggersPerBurst;
      for (int block = first; block < first + kTriggersPerBurst; ++block) {
        GetParam().feed(*plot, block);
      }
      // Burst by burst the adding begins in another sort of look. An export file's copies
      // could lie anywhere in it: the burst begins at another phase of one each time. The
      // numbers and the frame wait for the burst.
      const int sort = kBurstTargets[burst % kBurstTargets.size()];
      long fill = 0;
      if (sort == kExportFile) {
        const long measured = nextLookOf(sort);
        long span = 0;
        while (stage.load() < measured + 2 && !waiter.TimeUp()) {
          waiter.Work(kWaitSteps);
          ++span;
        }
        fill = (exportBursts++ % kPhases) * span / kPhases;
      }
      nextLookOf(sort);
      waiter.Work(fill * kWaitSteps);
      for (int block = first; block < first + kTriggersPerBurst; ++block) {
        // Between two, until this thread is seen holding the plot's lock, or has begun its
        // next look.
        if (block > first) {
          const long after = stage.load();
          waiter.Until([&] { return watch.HeldElsewhere() || stage.load() >= after + 2; });
        }
        adding.fetch_add(1);
        Event(*plot, GetParam().trigger(block));
        adding.fetch_add(1);
      }
      blocks = first + kTriggersPerBurst;
    }
    fed = true;
  });

  // A look overlapped an adding when one ran as it began or one began or ended before it ended.
  Viewer viewer(world, *plot, "live");
  const auto& watch = dynamic_cast<const LockWatch&>(*plot);
  Waiter waiter(deadline, hung);
  std::array<Looks, kSorts> looks;
  while (!fed) {
    for (int sort = 0; sort < kSorts; ++sort) {
      const long now = stage.fetch_add(1) + 1;
      if (wanted.load() == sort) {
        wanted = -1;
        const uint64_t idle = adding.load();
        began = now;
        // The numbers and the frame are taken once the burst has begun.
        if (sort != kExportFile) waiter.Until([&] { return adding.load() != idle; });
      }
      // The numbers are exported again and again while a trigger is being added; while the
      // streaming thread waits for the lock to add one, this thread lets it have it (taking
      // the lock again and again, it could keep the other from it for long).
      std::vector<Look> taken;
      const auto addingWaitsNot = [&] { return adding.load() % 2 == 0 || watch.HeldElsewhere(); };
      do {
        const uint64_t before = adding.load();
        viewer.Take(static_cast<Sort>(sort));
        const uint64_t after = adding.load();
        const std::size_t figure = viewer.Figure(static_cast<Sort>(sort));
        taken.push_back(Look{figure, before % 2 == 1 || after != before,
                             viewer.NumbersPart(static_cast<Sort>(sort))});
        if (sort == kNumbers) waiter.Until(addingWaitsNot);
      } while (sort == kNumbers && adding.load() % 2 == 1);
      stage.fetch_add(1);
      for (const Look& l : taken) looks[sort].Add(l);
    }
    world.ui.Clear();  // the export's dialogs, questions and boxes
    bool allSorts = true;
    for (int sort = 0; sort < kSorts; ++sort) {
      allSorts = allSorts && looks[sort].whileAdding >= kLooksWhileAdding[sort];
    }
    if (allSorts && blocks.load() >= kMinBlocks) enough = true;
    waiter.TimeUp();
  }
  streaming.join();
  ASSERT_FALSE(hung) << "the feed did not end";

  // The whole figures: the twin's before the first block and after each, fed on this thread.
  std::array<WholeFigures, kSorts> whole;
  WholeFigures wholeExportNumbers;
  std::unique_ptr<DisplayPlot> twin = MakePlot();
  Viewer twinViewer(world, *twin, "twin");
  const auto addWholeFigures = [&] {
    for (int sort = 0; sort < kSorts; ++sort) {
      twinViewer.Take(static_cast<Sort>(sort));
      whole[sort].Add(twinViewer.Figure(static_cast<Sort>(sort)));
      if (sort == kExportFile) wholeExportNumbers.Add(twinViewer.NumbersPart(kExportFile));
    }
    world.ui.Clear();
  };
  addWholeFigures();
  for (int first = 0; first < blocks.load(); first += kTriggersPerBurst) {
    for (int block = first; block < first + kTriggersPerBurst; ++block) {
      GetParam().feed(*twin, block);
    }
    for (int block = first; block < first + kTriggersPerBurst; ++block) {
      Event(*twin, GetParam().trigger(block));
      addWholeFigures();
    }
  }
  ASSERT_GT(whole[kExportFile].Count(), 1u) << "the feed released no trigger";

  for (int sort = 0; sort < kSorts; ++sort) {
    SCOPED_TRACE(kSortNames[sort]);
    EXPECT_EQ(looks[sort].Verdict(whole[sort], sort == kExportFile ? &wholeExportNumbers : nullptr),
              "");
    // Every trigger was processed on the streaming thread as on this one.
    viewer.Take(static_cast<Sort>(sort));
    EXPECT_EQ(viewer.Figure(static_cast<Sort>(sort)), whole[sort].Last());
  }
  EXPECT_TRUE(world.ErrorMessages().empty());
  std::cout << "[ looks    ] " << blocks.load() << " triggers; " << looks[kExportFile].taken.size()
            << " looks of each sort, taken while adding: " << looks[kNumbers].whileAdding << " "
            << looks[kExportFile].whileAdding << " " << looks[kFrame].whileAdding << "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WholeTriggers,
    ::testing::Values(
        WholeTriggerCase{"Peth", [](const PlotServices& s) { return MakePeth(s, false); }, L"SE1",
                         [](DisplayPlot& p, int b) { FeedWindowSpikes(p, b, kPethSpikesPerBin); },
                         SpikeTrigger},
        WholeTriggerCase{"PethClearedBeforeEachTrigger",
                         [](const PlotServices& s) { return MakePeth(s, true); }, L"SE1",
                         [](DisplayPlot& p, int b) { FeedWindowSpikes(p, b, kPethSpikesPerBin); },
                         SpikeTrigger},
        WholeTriggerCase{"Xcr", [](const PlotServices& s) { return MakeXcr(s, false); }, L"SE1",
                         FeedXcrData, SpikeTrigger, L"SE2"},
        WholeTriggerCase{"XcrClearedBeforeEachTrigger",
                         [](const PlotServices& s) { return MakeXcr(s, true); }, L"SE1",
                         FeedXcrData, SpikeTrigger, L"SE2"},
        WholeTriggerCase{"Raster", MakeRaster, L"SE1",
                         [](DisplayPlot& p, int b) { FeedWindowSpikes(p, b, kRasterSpikesPerBin); },
                         SpikeTrigger},
        WholeTriggerCase{
            "CscAverage",
            [](const PlotServices& s) { return MakeCsc<DisplayPlotCscAverage>(s, 300000); },
            L"CSC1", [](DisplayPlot& p, int b) { kAverageFeed.Data(p, b); },
            [](int b) { return kAverageFeed.Trigger(b); }},
        WholeTriggerCase{
            "CscOverlay",
            [](const PlotServices& s) { return MakeCsc<DisplayPlotCscOverlay>(s, 20000); }, L"CSC1",
            [](DisplayPlot& p, int b) { kOverlayFeed.Data(p, b); },
            [](int b) { return kOverlayFeed.Trigger(b); }},
        WholeTriggerCase{"Spectrum",
                         [](const PlotServices& s) { return MakeCsc<DisplayPlotFft>(s, 80000); },
                         L"CSC1", [](DisplayPlot& p, int b) { kSpectrumFeed.Data(p, b); },
                         [](int b) { return kSpectrumFeed.Trigger(b); }}),
    KorTest::CaseName());

}  // namespace
