// A streaming thread feeds records while the UI thread changes the sources and the trigger
// filters and reads the panel: every shared string is written and read under the plot lock;
// and while the UI thread draws a live overlay whose traces (with their ids) come and go.
// Built and run under ThreadSanitizer by `make test-tsan`.

#include <atomic>
#include <cstring>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "log/LocalTime.h"
#include "plots/DisplayPlotCscOverlay.h"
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

TEST(PlotThreads, OverlayTracesComeAndGoWhileFramesAreDrawn) {
  KorTest::PlotTestWorld world;
  world.serverObjects.Replace({L"CSC1", L"Events"}, {L"CscAcqEnt", L"EventAcqEnt"});
  DisplayPlotCscOverlay overlay(world.Services());
  overlay.SetDataSource1(L"CSC1");
  overlay.SetTriggerSource(L"Events");
  overlay.SetMaxTrials(3);
  overlay.SetPreTriggerTime(2000);
  overlay.SetPostTriggerTime(2000);
  overlay.SetPaneWidth(400);
  overlay.SetPaneHeight(300);

  std::atomic<bool> stop{false};
  std::atomic<long> fed{0};
  std::thread feeder([&] {
    KorDataTypes::CRRec record{};
    record.SamplingFrequency = 32000;
    record.NumValidSamples = 512;
    KorDataTypes::EventRec event{};
    for (uint64_t n = 0; !stop.load(std::memory_order_relaxed); ++n) {
      record.TimeStamp = 100000 + n * 16000;
      event.TimeStamp = record.TimeStamp + 5000;  // a trigger a record: traces come and go
      overlay.AddEventRecord(&event);
      overlay.AddCSCRecord(&record, L"CSC1");
      fed.fetch_add(1, std::memory_order_relaxed);
    }
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  while (std::chrono::steady_clock::now() < until || fed.load() < 100) {
    world.gl.Clear();
    overlay.ReDraw();
  }
  stop = true;
  feeder.join();
  EXPECT_GT(overlay.GetKeptSampleCount(), 0u);
  EXPECT_LE(overlay.CopyTraceTimes().size(), 3u);
}

}  // namespace
