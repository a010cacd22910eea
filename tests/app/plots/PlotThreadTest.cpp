// A streaming thread feeds records while the UI thread changes the sources and the trigger
// filters and reads the panel: every shared string is written and read under the plot lock.
// Built and run under ThreadSanitizer by `make test-tsan`.

#include <atomic>
#include <cstring>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "log/LocalTime.h"
#include "support/plots/PlotTestWorld.h"

namespace {

TEST(PlotThreads, RecordsArriveWhileSourcesAndFiltersChange) {
  KorTest::PlotTestWorld world;
  world.serverObjects.Replace({L"SE1", L"SE2", L"Events"},
                              {L"SEScAcqEnt", L"SEScAcqEnt", L"EventAcqEnt"});
  KorTest::RecordingPlot plot(world.Services(), Peth);
  plot.SetDataSource1(L"SE1");
  plot.SetTriggerSource(L"Events");

  std::atomic<bool> stop{false};
  std::atomic<long> fed{0};
  std::thread feeder([&] {
    const std::wstring names[] = {L"SE1", L"SE2", L"Events"};
    KorDataTypes::SERec spike{};
    KorDataTypes::EventRec event{};
    std::memcpy(event.EventString, "Start", 6);
    for (uint64_t t = 0; !stop.load(std::memory_order_relaxed); ++t) {
      spike.TimeStamp = t;
      spike.CellNumber = static_cast<uint32_t>(t % 4);
      plot.AddSERecord(&spike, names[t % 3]);
      event.TimeStamp = t;
      event.TtlValue = static_cast<uint16_t>(t % 3);
      plot.AddEventRecord(&event);
      fed.fetch_add(1, std::memory_order_relaxed);
    }
  });

  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  for (int i = 0; std::chrono::steady_clock::now() < until || fed.load() < 1000; ++i) {
    // Long strings force reallocations of the compared texts.
    plot.SetTriggerEventString(i % 2 ? L"Start" : std::wstring(200 + i % 50, L'e'));
    plot.SetTriggerUseEventString(i % 3 == 0);
    plot.SetTriggerTTLValue(static_cast<uint16_t>(i % 3));
    plot.SetTriggerUseTTLValue(i % 5 == 0);
    plot.SetTriggerCellNumber(i % 33);
    plot.SetDataSource1(i % 2 ? L"SE1" : L"SE2");
    plot.SetTriggerSource(i % 4 == 0 ? L"SE1" : L"Events");
    if (i % 16 == 0) plot.ConnectDataSources();
    (void)plot.CreateTextFileHeader(KorTest::PlotTestTime());
    (void)plot.GetPropertyValue(kTriggerSourceProperty);
  }
  stop = true;
  feeder.join();

  EXPECT_GT(fed.load(), 0);
  EXPECT_GT(plot.dataRecords.load(), 0);
  EXPECT_GT(plot.spikeTriggers.load() + plot.eventTriggers.load(), 0);
  EXPECT_EQ(world.streams.UnbalancedCloses(), 0);
  plot.DisconnectDataSources();
  EXPECT_TRUE(world.streams.OpenStreams().empty());
}

}  // namespace
