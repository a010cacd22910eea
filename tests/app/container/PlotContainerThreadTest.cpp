// Three streaming threads push batches of every record type while the UI thread adds, moves
// and deletes plots, changes live sources and draws: every plot sees whole batches, each in
// order, and nothing races. Built and run under ThreadSanitizer by `make test-tsan`.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "container/PlotContainer.h"
#include "plots/DisplayPlotPeth.h"
#include "plots/DisplayPlotPethFile.h"
#include "support/plots/PlotTestWorld.h"

namespace {

// Feeder thread f sends under the name "F<f>"; FeederOf reads back one digit only, so this count
// must stay at 10 or below.
constexpr int kFeeders = 3;
// Sizes the second dimension of each plot's Stream table and picks the record type of a batch
// through batch % kTypes.
constexpr int kTypes = 5;  // SE, ST, TT, CSC, events

// Shared by every plot and written from the feeder threads, so they are atomics; the test reads
// them only after the feeders are joined.
std::atomic<long> gViolations{0};
std::atomic<long> gRecordsSeen{0};

/// Each record carries (batch, index, count) and its feeder; a plot must see every batch it
/// sees whole, in batch order, per feeder and type.
class OrderCheckingPlot : public DisplayPlot {
 public:
  OrderCheckingPlot(const PlotServices& services, int type)
      : DisplayPlot(services, type, type < PethFile, L"Order check") {}

  void AddSERecord(const KorDataTypes::SERec* r, const std::wstring& name) override {
    // TimeStamp, CellNumber and Carried8 carry batch, index and count, as Stamp writes them.
    See(FeederOf(name), 0, r->TimeStamp, r->CellNumber, r->Carried8);
  }
  void AddSTRecord(const KorDataTypes::STRec* r, const std::wstring& name) override {
    See(FeederOf(name), 1, r->TimeStamp, r->CellNumber, r->Carried8);
  }
  void AddTTRecord(const KorDataTypes::TTRec* r, const std::wstring& name) override {
    See(FeederOf(name), 2, r->TimeStamp, r->CellNumber, r->Carried8);
  }
  void AddCSCRecord(const KorDataTypes::CRRec* r, const std::wstring& name) override {
    // CSC records have no CellNumber or Carried8, so the feeders put index and count in
    // SamplingFrequency and NumValidSamples.
    See(FeederOf(name), 3, r->TimeStamp, r->SamplingFrequency, r->NumValidSamples);
  }
  void AddEventRecord(const KorDataTypes::EventRec* r) override {
    // Event records come without a source name: the feeder number travels in EventString[0], the
    // index in TtlValue and the count (1 to 50) in EventString[1], read as unsigned char so none
    // turns negative.
    See(static_cast<unsigned char>(r->EventString[0]), 4, r->TimeStamp, r->TtlValue,
        static_cast<unsigned char>(r->EventString[1]));
  }
  int ReDraw() override {
    // Takes the same lock as See, so a draw on the UI thread is ordered against records arriving
    // on feeder threads.
    std::lock_guard lock(mLock);
    return 0;
  }
  // Leaves mStreams as it is; the next batch still starts at index 0 with a higher batch number,
  // so the check holds across a clear.
  int ClearData() override { return 0; }

 private:
  // The last record this plot saw from one feeder and type.
  struct Stream {
    uint64_t batch = 0;
    uint32_t index = 0;
    uint32_t count = 0;
    bool inBatch = false;
  };
  static int FeederOf(const std::wstring& name) {
    // L"F2" gives 2; any other name, such as L"F10", gives -1.
    return name.size() == 2 && name[0] == L'F' ? name[1] - L'0' : -1;
  }
  // A batch of count 3 must arrive as indices 0, 1, 2 with equal batch and count. After index 2,
  // inBatch is false (3 < 3 fails), so the next record must have index 0 and a higher batch.
  // s.count is 0 only before the first record, since every batch has a count of at least 1.
  void See(int feeder, int type, uint64_t batch, uint32_t index, uint32_t count) {
    std::lock_guard lock(mLock);
    gRecordsSeen.fetch_add(1, std::memory_order_relaxed);
    // A bad feeder is counted and returns before it could index past the table.
    if (feeder < 0 || feeder >= kFeeders) {
      ++gViolations;
      return;
    }
    Stream& s = mStreams[feeder][type];
    const bool ok = s.inBatch ? (batch == s.batch && index == s.index + 1 && count == s.count)
                              : (index == 0 && (s.count == 0 || batch > s.batch));
    if (!ok) ++gViolations;
    s.batch = batch;
    s.index = index;
    s.count = count;
    s.inBatch = index + 1 < count;
  }
  std::array<std::array<Stream, kTypes>, kFeeders> mStreams{};
};

// SE, ST and TT records share the three field names, so one template stamps all of them.
template <typename Rec>
void Stamp(Rec& r, uint64_t batch, uint32_t index, uint32_t count) {
  r.TimeStamp = batch;
  r.CellNumber = index;
  r.Carried8 = count;
}

TEST(PlotContainerThreads, BatchesArriveWhilePlotsComeAndGo) {
  KorTest::PlotTestWorld world;
  PlotRegistry registry;
  for (int type = 0; type < kNumPlotTypes; ++type) {
    // Every plot type first gets an order-checking plot.
    registry.Register(type, [type](const PlotServices& services) -> std::unique_ptr<DisplayPlot> {
      return std::make_unique<OrderCheckingPlot>(services, type);
    });
  }
  // Real peri-event histograms take part too.
  registry.Register<DisplayPlotPeth>(Peth);
  registry.Register<DisplayPlotPethFile>(PethFile);
  PlotContainer container(world.Services(), std::move(registry));
  // A 4 by 4 grid matches the rows and columns 1 to 4 that the UI loop picks.
  container.SetNumRows(4);
  container.SetNumColumns(4);

  std::atomic<bool> stop{false};
  std::atomic<long> batches{0};
  std::vector<std::thread> feeders;
  for (int f = 0; f < kFeeders; ++f) {
    // The lambda holds container, stop and batches by reference; every thread is joined before
    // they go out of scope.
    feeders.emplace_back([&, f] {
      const std::wstring name = L"F" + std::to_wstring(f);
      // Each feeder has its own fixed seed, so its batch sizes repeat from run to run; only the
      // interleaving varies.
      std::mt19937 random(static_cast<unsigned>(f + 1));
      // 64 slots hold the largest batch of 50.
      std::vector<KorDataTypes::SERec> se(64);
      std::vector<KorDataTypes::STRec> st(64);
      std::vector<KorDataTypes::TTRec> tt(64);
      std::vector<KorDataTypes::CRRec> csc(64);
      std::vector<KorDataTypes::EventRec> ev(64);
      for (uint64_t batch = 1; !stop.load(std::memory_order_relaxed); ++batch) {
        // Between 1 and 50 records.
        const uint32_t count = 1 + random() % 50;
        // The batch number is the timestamp too, so the histograms see time run forward.
        for (uint32_t i = 0; i < count; ++i) {
          Stamp(se[i], batch, i, count);
          Stamp(st[i], batch, i, count);
          Stamp(tt[i], batch, i, count);
          csc[i].TimeStamp = batch;
          csc[i].SamplingFrequency = i;
          csc[i].NumValidSamples = count;
          ev[i].TimeStamp = batch;
          ev[i].TtlValue = static_cast<uint16_t>(i);
          ev[i].EventString[0] = static_cast<char>(f);
          ev[i].EventString[1] = static_cast<char>(count);
        }
        // Batch 1 goes out as ST, batch 5 as SE. Each type gets every fifth batch of a feeder, so
        // its batch numbers rise without being consecutive, which See allows.
        switch (batch % kTypes) {
          case 0: container.AddSERecords(se.data(), static_cast<int>(count), name); break;
          case 1: container.AddSTRecords(st.data(), static_cast<int>(count), name); break;
          case 2: container.AddTTRecords(tt.data(), static_cast<int>(count), name); break;
          case 3: container.AddCSCRecords(csc.data(), static_cast<int>(count), name); break;
          default: container.AddEventRecords(ev.data(), static_cast<int>(count)); break;
        }
        batches.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }

  // A fixed seed gives the same sequence of UI operations on each run.
  std::mt19937 random(99);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  int operations = 0;
  // At least 1.5 s, 300 batches and 200 operations, however fast the machine runs them.
  while (std::chrono::steady_clock::now() < until || batches.load() < 300 || operations < 200) {
    const int row = 1 + static_cast<int>(random() % 4);
    const int column = 1 + static_cast<int>(random() % 4);
    // Cases 0 and 1 add a plot (2 in 8), and cases 6 and 7 fall to default and redraw (2 in 8).
    switch (random() % 8) {
      case 0:
      case 1:
        container.AddPlot(L"", static_cast<int>(random() % kNumPlotTypes), row, column);
        break;
      case 2: container.DeletePlot(row, column); break;
      case 3:
        container.ChangePlotPosition(row, column, 1 + static_cast<int>(random() % 4),
                                     1 + static_cast<int>(random() % 4));
        break;
      case 4: {
        std::wstring name;
        // A result of 0 means a plot sits at that cell; only then are its sources changed.
        if (container.GetPlotName(row, column, name) == 0) {
          // The live source switches between F0 and F1 while those feeders keep pushing.
          container.SetDataSource1(name, random() % 2 ? L"F0" : L"F1");
          container.SetTriggerSource(name, L"F2");
          container.SetTriggerCellNumber(name, 32);
          container.SetPostTriggerTime(name, 1000 + random() % 5000);
        }
        break;
      }
      case 5:
        if (random() % 20 == 0) {
          // Happens on about 1 pick in 160; the grid is set back to 4 by 4 before the next
          // operation.
          container.DeleteAllPlots();
          container.SetNumRows(4);
          container.SetNumColumns(4);
        }
        break;
      default:
        for (int r = 1; r <= 4; ++r) {
          for (int c = 1; c <= 4; ++c) {
            std::wstring name;
            if (container.GetPlotName(r, c, name) == 0) container.ReDraw(name);
          }
        }
        (void)container.GetSetupCommands();
    }
    ++operations;
  }
  // Stopping and joining come before DeleteAllPlots and the checks, so no feeder reaches the
  // container after it is emptied and the counters are final.
  stop = true;
  for (std::thread& feeder : feeders) feeder.join();
  container.DeleteAllPlots();

  EXPECT_EQ(gViolations.load(), 0);
  EXPECT_GT(gRecordsSeen.load(), 0);
  // The loop itself runs at least 200 operations.
  EXPECT_GT(operations, 100);
}

}  // namespace
