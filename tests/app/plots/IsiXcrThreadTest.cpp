// A streaming thread feeds spike and event records into a live inter-spike-interval and a
// live cross-correlation plot while the UI thread switches logarithmic bins on and off (the
// model frees and remakes its bin edges), changes the cell lists, the bin count and time,
// data source 2, and draws. Built and run under ThreadSanitizer by `make test-tsan`.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "plots/DisplayPlotIsi.h"
#include "plots/DisplayPlotXcr.h"
#include "support/plots/PlotTestWorld.h"

namespace {

TEST(IsiXcrThreads, RecordsArriveWhileBinsCellsAndSourcesChange) {
  KorTest::PlotTestWorld world;
  world.serverObjects.Replace({L"SE1", L"SE2", L"Events"},
                              {L"SEScAcqEnt", L"SEScAcqEnt", L"EventAcqEnt"});
  DisplayPlotIsi isi(world.Services());
  DisplayPlotXcr xcr(world.Services());
  isi.SetDataSource1(L"SE1");
  xcr.SetDataSource1(L"SE1");
  xcr.SetDataSource2(L"SE2");
  xcr.SetTriggerSource(L"Events");
  for (DisplayPlot* plot : {static_cast<DisplayPlot*>(&isi), static_cast<DisplayPlot*>(&xcr)}) {
    plot->SetPaneWidth(400);
    plot->SetPaneHeight(300);
  }

  std::atomic<bool> stop{false};
  std::atomic<long> fed{0};
  std::thread feeder([&] {
    const std::wstring names[] = {L"SE1", L"SE2"};
    for (uint64_t t = 1000; !stop.load(std::memory_order_relaxed); t += 37) {
      const auto spike = KorTest::SpikeAt(t, static_cast<uint32_t>(t % 3));
      isi.AddSERecord(&spike, names[t % 2]);
      xcr.AddSERecord(&spike, names[t % 2]);
      if (t % 5 == 0) {
        const auto event = KorTest::EventAt(t);
        xcr.AddEventRecord(&event);
      }
      fed.fetch_add(1, std::memory_order_relaxed);
    }
  });

  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  for (int i = 0; std::chrono::steady_clock::now() < until || fed.load() < 2000; ++i) {
    isi.SetLogBinning(i % 2 == 0);
    isi.SetNumBins(20 + i % 40);
    isi.SetPostTriggerTime(i % 3 == 0 ? 50000 : 2000);
    isi.SetDataSource1CellNumbers(i % 4 == 0 ? std::vector<int>{} : std::vector<int>{1, 2});
    isi.ReDraw();
    xcr.SetNumBins(11 + i % 50);
    xcr.SetBinTime(100 + i % 900);
    xcr.SetPostTriggerTime(i % 2 ? 500 : 2000);
    xcr.SetDataSource2CellNumbers(i % 3 == 0 ? std::vector<int>{0} : std::vector<int>{});
    if (i % 8 == 0) xcr.SetDataSource2(i % 16 == 0 ? L"SE1" : L"SE2");
    xcr.SetAutoScaleYAxis(i % 2 == 0);
    xcr.ReDraw();
    (void)xcr.CreateTextFileHeader(KorTest::PlotTestTime());
  }
  stop = true;
  feeder.join();

  EXPECT_GT(fed.load(), 0);
  isi.DisconnectDataSources();
  xcr.DisconnectDataSources();
  EXPECT_TRUE(world.streams.OpenStreams().empty());
  EXPECT_EQ(world.streams.UnbalancedCloses(), 0);
  EXPECT_TRUE(world.ErrorMessages().empty());
}

}  // namespace
