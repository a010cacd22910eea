#pragma once
// A live and a File plot of one continuous-channel kind fed the same CSC records around the
// same triggers, for the tests that hold the two against each other: the live plot through its
// record operations (data source "CSC1", event triggers from "Events"), the File plot through a
// CSC file of the records and an event file of the triggers, built byte by byte.
//
//   KorTest::CscPlotPair<DisplayPlotFft, DisplayPlotFftFile> plots;
//   plots.Run({KorTest::CscRecord(1000, 32000, 512, [](int j) { return j; })}, {5000});
//   EXPECT_EQ(plots.live.CopySpectrum(), plots.file.CopySpectrum());

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "records/KorDataTypes.h"
#include "support/RecordFixtures.h"
#include "support/plots/PlotTestWorld.h"

namespace KorTest {

/// A CSC record stamped `timestamp` whose sample j is `sample(j)`.
inline KorDataTypes::CRRec CscRecord(uint64_t timestamp, uint32_t frequency, uint32_t valid,
                                     const std::function<int16_t(int)>& sample) {
  KorDataTypes::CRRec record{};
  record.TimeStamp = timestamp;
  record.SamplingFrequency = frequency;
  record.NumValidSamples = valid;
  for (int j = 0; j < KorDataTypes::kCscSamplesPerRecord; ++j) record.Samples[j] = sample(j);
  return record;
}

template <typename Live, typename File>
struct CscPlotPair {
  CscPlotPair() : live(world.Services()), file(world.Services()) {
    world.serverObjects.Replace({L"CSC1", L"Events"}, {L"CscAcqEnt", L"EventAcqEnt"});
    world.streams.QueueCommandReply(L"CSC1 -2048 2047");
    live.SetDataSource1(L"CSC1");
    live.SetTriggerSource(L"Events");
  }

  /// Both plots: `set` applied to each (the window, say) before any record.
  void Configure(const std::function<void(DisplayPlot&)>& set) {
    set(live);
    set(file);
  }

  /// Queues `triggers` in the live plot, feeds it `records` (in time order, after a first
  /// record stamped 0 when they begin later: StartLiveStream) and then one
  /// record past every window, which releases the triggers; writes the files (the header's
  /// "-SamplingFrequency" is `fileFrequency`) and calculates the File plot.
  void Run(const std::vector<KorDataTypes::CRRec>& records, const std::vector<uint64_t>& triggers,
           uint32_t fileFrequency = 32000) {
    // The stream as read from time 0 (unless the records begin there).
    if (records.empty() || records.front().TimeStamp > 0) StartLiveStream(live, L"CSC1");
    int64_t post = 0;
    live.GetPostTriggerTime(post);
    uint64_t release = 0;
    for (uint64_t trigger : triggers) {
      KorDataTypes::EventRec event{};
      event.TimeStamp = trigger;
      live.AddEventRecord(&event);
      release = std::max(release, trigger + static_cast<uint64_t>(post) + 1);
    }
    RecordFileBuilder data(
        HeaderBuilder().Key("-SamplingFrequency", std::to_string(fileFrequency)));
    for (const KorDataTypes::CRRec& record : records) {
      live.AddCSCRecord(&record, L"CSC1");
      data.Add(
          CRRecord(record.TimeStamp, record.SamplingFrequency, record.NumValidSamples,
                   std::vector<int16_t>(std::begin(record.Samples), std::end(record.Samples))));
      release = std::max(release, record.TimeStamp + 1);
    }
    const KorDataTypes::CRRec last = CscRecord(release, 32000, 512, [](int) { return 0; });
    live.AddCSCRecord(&last, L"CSC1");

    RecordFileBuilder events;
    for (uint64_t trigger : triggers) events.Add(EventRecord(trigger));
    const std::wstring dataPath = data.Write(world.dir.file("data.qcs")).wstring();
    const std::wstring triggerPath = events.Write(world.dir.file("triggers.qev")).wstring();
    fileOpened = file.SetDataSource1(dataPath) == 0 && file.SetTriggerSource(triggerPath) == 0;
    fileResult = file.CalculateFileData();
  }

  PlotTestWorld world;
  Live live;
  File file;
  bool fileOpened = false;
  int fileResult = -1;
};

}  // namespace KorTest
