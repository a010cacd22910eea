// Live spectra transformed on a streaming thread while a File spectrum calculates on this
// thread (and this thread also draws and reads the live one): the transforms' plans and
// buffers are each calculator's own, and planning takes the one planner lock. Built and run
// under ThreadSanitizer by `make test-tsan`.

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "plots/DisplayPlotFft.h"
#include "plots/DisplayPlotFftFile.h"
#include "support/RecordFixtures.h"
#include "support/plots/CscPlotPair.h"
#include "support/plots/PlotTestWorld.h"

namespace {

TEST(SpectrumThreads, LiveTransformsWhileTheFileSpectrumCalculates) {
  KorTest::PlotTestWorld world;
  world.serverObjects.Replace({L"CSC1", L"Events"}, {L"CscAcqEnt", L"EventAcqEnt"});
  DisplayPlotFft live(world.Services());
  live.SetDataSource1(L"CSC1");
  live.SetTriggerSource(L"Events");
  DisplayPlotFft second(world.Services());  // a second calculator on the same thread
  second.SetDataSource1(L"CSC1");
  second.SetTriggerSource(L"Events");

  // A File spectrum of 200 triggers over 2 s of 32 kHz samples.
  auto sample = [](int j) { return static_cast<int16_t>((j * 37) % 2000 - 1000); };
  KorTest::RecordFileBuilder data(KorTest::HeaderBuilder().Key("-SamplingFrequency", "32000"));
  for (uint64_t ts = 1000000; ts < 3000000; ts += 16000) {
    data.Add(KorTest::CRRecord(ts, 32000, 512,
                               std::vector<int16_t>(512, sample(static_cast<int>(ts / 16000)))));
  }
  KorTest::RecordFileBuilder triggers;
  for (uint64_t t = 1020000; t < 2900000; t += 10000) triggers.Add(KorTest::EventRecord(t));
  DisplayPlotFftFile file(world.Services());
  ASSERT_EQ(file.SetDataSource1(data.Write(world.dir.file("data.qcs")).wstring()), 0);
  ASSERT_EQ(file.SetTriggerSource(triggers.Write(world.dir.file("t.qev")).wstring()), 0);
  live.SetPaneWidth(400);
  live.SetPaneHeight(200);

  std::atomic<bool> stop{false};
  std::atomic<long> fed{0};
  std::thread streaming([&] {
    KorDataTypes::EventRec event{};
    uint64_t ts = 1000000;
    for (int n = 0; !stop.load(std::memory_order_relaxed); ++n, ts += 16000) {
      if (n % 10 == 0) {
        event.TimeStamp = ts;
        live.AddEventRecord(&event);
        second.AddEventRecord(&event);
      }
      const auto record = KorTest::CscRecord(ts, 32000, 512, sample);
      live.AddCSCRecord(&record, L"CSC1");
      second.AddCSCRecord(&record, L"CSC1");
      fed.fetch_add(1, std::memory_order_relaxed);
    }
  });

  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  int calculations = 0;
  SpectrumPlot::Spectrum first{};
  while (std::chrono::steady_clock::now() < until || fed.load() < 2000) {
    ASSERT_EQ(file.CalculateFileData(), 0);
    if (calculations++ == 0) first = file.CopySpectrum();
    EXPECT_EQ(file.CopySpectrum(), first);
    live.ReDraw();
    (void)live.CopySpectrum();
  }
  stop = true;
  streaming.join();

  EXPECT_GT(calculations, 1);
  EXPECT_GT(first[0], 0);
  EXPECT_GT(live.CopySpectrum()[0] + live.CopySpectrum()[1], 0);
  EXPECT_EQ(live.CopySpectrum(), second.CopySpectrum());
}

}  // namespace
