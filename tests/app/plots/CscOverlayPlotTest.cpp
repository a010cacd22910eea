// The continuous-channel overlays, live and File: a trace's samples at both window ends and
// around it, the record at the window start, partial records, each record's own period, early
// triggers, the kept traces and their maximum (0 included), the sample limits with their
// warnings, the zoom and the dialog, the setters with their texts, the export, drawing and the
// setup lines.

#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "plots/DisplayPlotCscOverlay.h"
#include "plots/DisplayPlotCscOverlayFile.h"
#include "support/RecordFixtures.h"
#include "support/plots/CscPlotPair.h"
#include "support/plots/PlotTestWorld.h"

namespace {

using KorTest::CscRecord;
using KorTest::PlotTestWorld;
using KorTest::Set;
using KorTest::SetterCase;
using Records = std::vector<KorDataTypes::CRRec>;
using Overlays = KorTest::CscPlotPair<DisplayPlotCscOverlay, DisplayPlotCscOverlayFile>;

// The trigger time most cases use, in microseconds like the record stamps. Every stamp subtracted
// from it here, down to kT - 400000, stays above zero as an unsigned value.
constexpr uint64_t kT = 10000000;
// At 1 MHz sample j of a record stamped ts lies at ts + j exactly.
constexpr uint32_t kMHz = 1000000;

/// 1 MHz records of `valid` samples from `first`, whose sample at time t reads t % 30000.
KorDataTypes::CRRec Clock(uint64_t first, uint32_t valid = 512) {
  // The lambda captures `first`, so sample j reads (first + j) % 30000, the same rule ClockTrace
  // uses. Expected values can therefore be built without the record. The modulo keeps every value
  // below 30000, inside int16_t. Example: Clock(kT - 1000) at j = 3 reads 9999003 % 30000 = 9003.
  return CscRecord(first, kMHz, valid,
                   [first](int j) { return static_cast<int16_t>((first + j) % 30000); });
}

/// Records back to back from `first` until one starts after `last`.
Records ClockRecords(uint64_t first, uint64_t last) {
  Records records;
  // Stamps step by 512 us, one full record at 1 MHz, so the records abut with no gap or overlap.
  // The last one may start at `last` and run 511 us past it. Example: ClockRecords(kT - 1003, kT +
  // 1000) gives stamps kT - 1003, kT - 491, kT + 21 and kT + 533, which cover kT + 1000; the next
  // stamp, kT + 1045, stops the loop.
  for (uint64_t ts = first; ts <= last; ts += 512) records.push_back(Clock(ts));
  return records;
}

/// The trace the 1 MHz samples at times first..last give in a window starting at
/// `windowStart`: offsets t - windowStart, values t % 30000.
std::pair<std::vector<int64_t>, std::vector<int16_t>> ClockTrace(int64_t windowStart,
                                                                 uint64_t first, uint64_t last) {
  std::vector<int64_t> times;
  std::vector<int16_t> values;
  // The loop includes `last`, so the trace has last - first + 1 entries. Offsets can start above
  // zero when `first` lies after `windowStart`, as in the early-trigger case, where they start at
  // 600.
  for (uint64_t t = first; t <= last; ++t) {
    times.push_back(static_cast<int64_t>(t) - windowStart);
    values.push_back(static_cast<int16_t>(t % 30000));
  }
  return {times, values};
}

// The start of the window for trigger kT under the pre-trigger time of 1000 that Window(p, 1000,
// 1000) sets.
constexpr int64_t kWindowStart = static_cast<int64_t>(kT) - 1000;

// Both sides are in microseconds: the default pre-trigger time of 300000 shows as a time axis
// start of -300 ms.
void Window(DisplayPlot& plot, int64_t pre, int64_t post) {
  plot.SetPreTriggerTime(pre);
  plot.SetPostTriggerTime(post);
}

// ---- What a trace holds, live and File alike
// ------------------------------------------------------

struct TraceCase {
  std::string name;
  // Given to both overlays in this order.
  Records records;
  // The stamp of each of the `events` triggers.
  uint64_t trigger;
  std::vector<int64_t> times;  ///< the one trace, offsets from T - pre
  std::vector<int16_t> values;
  bool liveOnly = false;  ///< the File plot times every record at the file's one frequency
  int events = 1;         ///< the trigger's event, this many times: a trace each
};
// Lets a failure print the case by its name instead of dumping its records.
void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.name; }

class CscOverlayTrace : public ::testing::TestWithParam<TraceCase> {};

TEST_P(CscOverlayTrace, LiveAndFileHoldTheSameSamples) {
  const TraceCase& c = GetParam();
  Overlays plots;
  plots.Configure([](DisplayPlot& p) { Window(p, 1000, 1000); });
  // The trigger time is repeated `events` times, so TwoEventsAtOneTime sends two triggers at kT
  // and expects two identical traces.
  plots.Run(c.records, std::vector<uint64_t>(static_cast<std::size_t>(c.events), c.trigger), kMHz);
  // The File overlay's traces only mean something once it has opened its file and calculated with
  // result 0.
  ASSERT_TRUE(plots.fileOpened);
  EXPECT_EQ(plots.fileResult, 0);
  for (const CscOverlayPlot* plot : {static_cast<const CscOverlayPlot*>(&plots.live),
                                     static_cast<const CscOverlayPlot*>(&plots.file)}) {
    SCOPED_TRACE(plot == &plots.live ? "live" : "File");
    // The File overlay times every record at the file's one frequency, so cases that mix rates are
    // checked on the live overlay alone.
    if (c.liveOnly && plot == &plots.file) continue;
    const auto traces = static_cast<std::size_t>(c.events);
    ASSERT_EQ(plot->CopyTraceTimes().size(), traces);
    for (std::size_t k = 0; k < traces; ++k) {
      EXPECT_EQ(plot->CopyTraceTimes()[k], c.times);
      EXPECT_EQ(plot->CopyTraceValues()[k], c.values);
    }
    // All traces in a case have the same length, so the kept count is traces times length.
    // Example: FullWindow keeps 1 × 2001.
    EXPECT_EQ(plot->GetKeptSampleCount(), traces * c.times.size());
  }
  EXPECT_TRUE(plots.world.ErrorMessages().empty());
}

TraceCase FullWindow() {
  // Records from 3 us before the window to past its end: every microsecond of
  // [T - 1000, T + 1000] once, the ends included.
  auto [times, values] = ClockTrace(kWindowStart, kT - 1000, kT + 1000);
  // The first record starts 3 us before the window, so its samples j = 0..2 fall outside and the
  // trace begins at j = 3. The window [T - 1000, T + 1000] yields 2001 samples, offsets 0..2000.
  return {"BothEndsIncluded", ClockRecords(kT - 1003, kT + 1000), kT, times, values};
}

TraceCase RecordAtTheWindowStart() {
  // The first record starts exactly at T - pre: the ring's strict searches alone would pass
  // it by.
  auto [times, values] = ClockTrace(kWindowStart, kT - 1000, kT - 1000 + 511);
  // One record covering offsets 0..511. The window runs on to offset 2000 with no further data, so
  // the trace simply ends at 511.
  return {"ARecordAtTheWindowStartCounts", {Clock(kT - 1000)}, kT, times, values};
}

TraceCase PartialRecord() {
  auto [times, values] = ClockTrace(kWindowStart, kT - 1000, kT - 1000 + 99);
  // Valid is 100, so only offsets 0..99 appear, not the other 412 slots of the 512-sample record.
  return {"OnlyTheValidSamples", {Clock(kT - 1000, 100)}, kT, times, values};
}

// The first record gives offsets 0..511 with value 1. The second starts at offset 512 at 2 us a
// sample, giving 512 + 2j for j = 0..511. Its last sample, 1534, is still inside the window end at
// 2000, so all 1024 samples are kept.
TraceCase OwnPeriods() {
  // No record before the window; the second record runs at 500 kHz (2 us a sample): each
  // record is timed at its own rate.
  std::vector<int64_t> times(512);
  std::iota(times.begin(), times.end(), 0);
  std::vector<int16_t> values(512, 1);
  for (int j = 0; j < 512; ++j) {
    times.push_back(512 + 2 * j);
    values.push_back(2);
  }
  return {"EachRecordAtItsOwnPeriod",
          {CscRecord(kT - 1000, kMHz, 512, [](int) { return int16_t{1}; }),
           CscRecord(kT - 1000 + 512, 500000, 512, [](int) { return int16_t{2}; })},
          kT,
          times,
          values,
          true};
}

TraceCase FrequencyZero() {
  auto [times, values] = ClockTrace(kWindowStart, kT - 1000 + 512, kT - 1000 + 1023);
  // The frequency-zero record at the window start contributes nothing. The trace holds only the
  // next record's 512 samples at offsets 512..1023.
  return {"ARecordOfFrequencyZeroAddsNothing",
          {CscRecord(kT - 1000, 0, 512, [](int) { return int16_t{5}; }), Clock(kT - 1000 + 512)},
          kT,
          times,
          values,
          true};
}

TraceCase EarlyTrigger() {
  // T = 400 with pre 1000: the window [-600, 1400] holds time 0 on at offset 600.
  auto [times, values] = ClockTrace(-600, 0, 1400);
  // The stamps are 0, 512 and 1024, covering times 0..1535. The window reaches time 1400, so the
  // trace has 1401 samples at offsets 600..2000, each value equal to its time.
  return {"AnEarlyTriggerStartsAtTimeZero", ClockRecords(0, 1400), 400, times, values};
}

TraceCase TwoRecordsAtOneTime() {
  // Records stamped alike each give their samples, in the order they came.
  auto [times, values] = ClockTrace(kWindowStart, kT - 1000, kT - 1000 + 511);
  auto [second, secondValues] = ClockTrace(kWindowStart, kT - 1000, kT - 1000 + 99);
  times.insert(times.end(), second.begin(), second.end());
  values.insert(values.end(), secondValues.begin(), secondValues.end());
  // 512 + 100 = 612 samples in one trace. The samples at equal times are neither merged nor
  // dropped, and the full record's samples come first.
  return {"TwoRecordsAtOneTime", {Clock(kT - 1000), Clock(kT - 1000, 100)}, kT, times, values};
}

TraceCase TwoRecordsAtOneTimeBeforeTheWindow() {
  // Records stamped alike 3 us before the window each give their samples in it, in the order
  // they came.
  auto [times, values] = ClockTrace(kWindowStart, kT - 1000, kT - 1003 + 511);
  auto [second, secondValues] = ClockTrace(kWindowStart, kT - 1000, kT - 1003 + 99);
  times.insert(times.end(), second.begin(), second.end());
  values.insert(values.end(), secondValues.begin(), secondValues.end());
  return {"TwoRecordsAtOneTimeBeforeTheWindow",
          {Clock(kT - 1003), Clock(kT - 1003, 100)},
          kT,
          times,
          values};
}

TraceCase TwoEventsAtOneTime() {
  auto [times, values] = ClockTrace(kWindowStart, kT - 1000, kT - 1000 + 511);
  // Not live-only, with two events at kT: each event gets its own 512-sample trace from the one
  // record, so the kept count is 1024.
  return {"TwoEventsAtOneTime", {Clock(kT - 1000)}, kT, times, values, false, 2};
}

INSTANTIATE_TEST_SUITE_P(Cases, CscOverlayTrace,
                         ::testing::Values(FullWindow(), RecordAtTheWindowStart(), PartialRecord(),
                                           OwnPeriods(), FrequencyZero(), EarlyTrigger(),
                                           TwoRecordsAtOneTime(),
                                           TwoRecordsAtOneTimeBeforeTheWindow(),
                                           TwoEventsAtOneTime()),
                         KorTest::CaseName());

// With no window set, the defaults apply: pre 300000 and post 400000. Records of 512 samples at 32
// kHz last 16000 us, so they abut. The record stamped kT - 304000 has sample 128 exactly at the
// window start. The record stamped kT + 400000 has sample 0 exactly at the window end.
TEST(CscOverlayTraceAt32kHz, TheDefaultWindowHoldsAbout22400Samples) {
  Overlays plots;
  Records records;
  for (uint64_t ts = kT - 400000; ts < kT + 420000; ts += 16000) {
    records.push_back(CscRecord(ts, 32000, 512, [](int j) { return static_cast<int16_t>(j); }));
  }
  plots.Run(records, {kT});
  for (const CscOverlayPlot* plot : {static_cast<const CscOverlayPlot*>(&plots.live),
                                     static_cast<const CscOverlayPlot*>(&plots.file)}) {
    const auto times = plot->CopyTraceTimes();
    ASSERT_EQ(times.size(), 1u);
    // 700000 us at 31.25 us a sample, both ends included.
    EXPECT_EQ(times[0].size(), 22401u);
    EXPECT_EQ(times[0].front(), 0);
    EXPECT_EQ(times[0].back(), 700000);
  }
  // The live panel reports the rate the records carry.
  EXPECT_EQ(plots.live.GetPropertyValue(kSamplingFrequencyProperty), L"32000");
}

TEST(CscOverlayTraceAt32kHz, ASampleJustPastTheWindowEndIsLeftOut) {
  // The window [T - 1000, T + 31] from a record at its start: sample 33 lies at T + 31.25,
  // past the end, though its truncated time is the end itself.
  Overlays plots;
  plots.Configure([](DisplayPlot& p) { Window(p, 1000, 31); });
  plots.Run({CscRecord(kT - 1000, 32000, 512, [](int j) { return static_cast<int16_t>(j); })},
            {kT});
  std::vector<int64_t> times;
  // The cast truncates: j = 1 gives 31 and j = 32 gives 1000. The loop stops at 32 because sample
  // 33, at 1031.25, lies past the end offset of 1031.
  for (int j = 0; j <= 32; ++j) times.push_back(static_cast<int64_t>(j * 31.25));
  for (const CscOverlayPlot* plot : {static_cast<const CscOverlayPlot*>(&plots.live),
                                     static_cast<const CscOverlayPlot*>(&plots.file)}) {
    SCOPED_TRACE(plot == &plots.live ? "live" : "File");
    ASSERT_EQ(plot->CopyTraceTimes().size(), 1u);
    EXPECT_EQ(plot->CopyTraceTimes()[0], times);
  }
}

// ---- The kept traces
// ------------------------------------------------------------------------------

class LiveOverlayTest : public ::testing::Test {
 public:
  LiveOverlayTest() {
    // Registers the two names that SetDataSource1 and SetTriggerSource pick below, each with its
    // object type.
    world.serverObjects.Replace({L"CSC1", L"Events"}, {L"CscAcqEnt", L"EventAcqEnt"});
    // The queued answer to the -GetADRange query that choosing CSC1 sends. The CscOverlayZoom test
    // shows its two numbers becoming the live zoom.
    world.streams.QueueCommandReply(L"CSC1 -2048 2047");
    plot.SetDataSource1(L"CSC1");
    plot.SetTriggerSource(L"Events");
    // The window is set before the stream starts, so every trial sees pre 1000 and post 1000.
    Window(plot, 1000, 1000);
    // The stream as read from time 0: each trial's window has the record before it.
    KorTest::StartLiveStream(plot, L"CSC1");
  }
  /// Trigger n at kT + n * 10000 over a record of `valid` samples of `value` starting at its
  /// window.
  void Trial(int n) { Trial(n, 512, static_cast<int16_t>(n)); }
  void Trial(int n, uint32_t valid, int16_t value) {
    // Trials are 10000 us apart, so their 2001 us windows never overlap.
    const uint64_t t = kT + static_cast<uint64_t>(n) * 10000;
    KorDataTypes::EventRec event{};
    event.TimeStamp = t;
    plot.AddEventRecord(&event);
    // The record starts exactly at the window start t - 1000, so a full trial gives offsets
    // 0..511.
    const auto record = CscRecord(t - 1000, kMHz, valid, [value](int) { return value; });
    plot.AddCSCRecord(&record, L"CSC1");
    // A record stamped one microsecond past the window end t + 1000. Without a later record, the
    // trigger stays queued and adds no trace, as the ClearData test shows.
    const auto release = CscRecord(t + 1001, kMHz, 1, [](int) { return int16_t{0}; });
    plot.AddCSCRecord(&release, L"CSC1");
  }
  std::vector<int16_t> FirstValues() const {
    std::vector<int16_t> first;
    // -1 marks an empty trace.
    for (const auto& trace : plot.CopyTraceValues()) first.push_back(trace.empty() ? -1 : trace[0]);
    return first;
  }
  std::vector<std::wstring> Warnings() const {
    std::vector<std::wstring> warnings;
    for (const std::wstring& line : world.LogLines()) {
      // rfind at position 0 is a prefix test. The text kept is what follows the first " - ", after
      // the method name.
      if (line.rfind(L"-* WARNING *- ", 0) == 0)
        warnings.push_back(line.substr(line.find(L" - ") + 3));
    }
    return warnings;
  }

  // Declared before `plot`, so the world is built before the plot takes its services and outlives
  // it.
  PlotTestWorld world;
  DisplayPlotCscOverlay plot{world.Services()};
};

// 25 is the live maximum by default (see the defaults test), so the 26th trial drops trial 1. That
// leaves trials 2..26 and 25 × 512 samples.
TEST_F(LiveOverlayTest, The26thTraceDropsTheOldestFirst) {
  for (int n = 1; n <= 25; ++n) Trial(n);
  ASSERT_EQ(plot.CopyTraceValues().size(), 25u);
  EXPECT_EQ(FirstValues().front(), 1);
  Trial(26);
  const std::vector<int16_t> first = FirstValues();
  ASSERT_EQ(first.size(), 25u);
  EXPECT_EQ(first.front(), 2);
  EXPECT_EQ(first.back(), 26);
  EXPECT_EQ(plot.GetKeptSampleCount(), 25u * 512);
}

TEST_F(LiveOverlayTest, AMaximumOfZeroKeepsNoTraceAndALowerOneDropsOnTheNextTrace) {
  // A maximum of 0 is accepted, and every trace is then dropped as it comes.
  EXPECT_EQ(plot.SetMaxTrials(0), 0);
  for (int n = 1; n <= 3; ++n) Trial(n);
  EXPECT_TRUE(plot.CopyTraceValues().empty());
  EXPECT_EQ(plot.GetKeptSampleCount(), 0u);
  EXPECT_EQ(plot.SetMaxTrials(3), 0);
  EXPECT_EQ(plot.GetPropertyValue(kMaxTrialsProperty), L"3");
  for (int n = 4; n <= 8; ++n) Trial(n);
  // Trials 4..8 are five traces against a maximum of 3, so only the last three remain.
  EXPECT_EQ(FirstValues(), (std::vector<int16_t>{6, 7, 8}));
  int maxTrials = 0;
  EXPECT_EQ(plot.GetMaxTrials(maxTrials), 0);
  EXPECT_EQ(maxTrials, 3);
  // An unchanged maximum keeps the traces, a changed one clears them.
  EXPECT_EQ(plot.SetMaxTrials(3), 0);
  EXPECT_EQ(plot.CopyTraceValues().size(), 3u);
  EXPECT_EQ(plot.SetMaxTrials(2), 0);
  EXPECT_TRUE(plot.CopyTraceValues().empty());
}

TEST_F(LiveOverlayTest, ClearDataDropsTracesAndQueueButKeepsTheRing) {
  Trial(1);
  KorDataTypes::EventRec event{};
  event.TimeStamp = kT + 500000;
  plot.AddEventRecord(&event);
  // No record has yet arrived past this trigger's window end, so it waits in the queue.
  EXPECT_EQ(plot.GetQueuedTriggerCount(), 1u);
  plot.ClearData();
  EXPECT_TRUE(plot.CopyTraceValues().empty());
  EXPECT_EQ(plot.GetQueuedTriggerCount(), 0u);
  // Trial 1's record is still in the ring for a trigger queued after the clear.
  event.TimeStamp = kT + 10000;
  plot.AddEventRecord(&event);
  const auto release = CscRecord(kT + 20000, kMHz, 1, [](int) { return int16_t{0}; });
  plot.AddCSCRecord(&release, L"CSC1");
  EXPECT_EQ(FirstValues(), std::vector<int16_t>{1});
}

TEST_F(LiveOverlayTest, TheSampleLimitsCutWithOneWarningEach) {
  // The first number limits each trace; the second limits all kept traces together.
  plot.SetSampleLimits({300, 1000});
  Trial(1);  // 512 samples, cut to 300
  Trial(2);
  Trial(3);
  EXPECT_EQ(FirstValues(), (std::vector<int16_t>{1, 2, 3}));
  EXPECT_EQ(plot.CopyTraceValues()[0].size(), 300u);
  // The first 300 samples are kept, so the offsets run 0..299.
  EXPECT_EQ(plot.CopyTraceTimes()[0].back(), 299);
  // After trial 4, trials 2..4 remain, 900 samples. Trial 5 would make 1200, so trial 2 goes,
  // leaving 3, 4 and 5.
  Trial(4);  // 1200 samples would pass 1000: the oldest goes
  Trial(5);
  EXPECT_EQ(FirstValues(), (std::vector<int16_t>{3, 4, 5}));
  EXPECT_EQ(plot.GetKeptSampleCount(), 900u);
  // Each limit is warned about once, however many traces it cuts. The plot name is empty because
  // none was set.
  EXPECT_EQ(Warnings(),
            (std::vector<std::wstring>{
                L"DisplayPlotCscOverlay::ProcessTrigger() - Warning, a trace would hold more than "
                L"300 samples; each trace keeps its first 300.  mPlotName: ",
                L"DisplayPlotCscOverlay::ProcessTrigger() - Warning, the traces would hold more "
                L"than 1000 samples together; the oldest traces are dropped to make room.  "
                L"mPlotName: "}));
  // After a clear the next cut is told again.
  plot.ClearData();
  // Trial 6 warns again about the per-trace cut, and trial 9 warns about the total (4 × 300 =
  // 1200), making four warnings.
  for (int n = 6; n <= 9; ++n) Trial(n);
  EXPECT_EQ(Warnings().size(), 4u);
}

TEST(CscOverlayFileLimits, TracesPastTheTotalAreNotKept) {
  Overlays plots;
  // Set only on the File overlay, so the live one keeps its own limits.
  plots.file.SetSampleLimits({1000, 2500});
  Records records = ClockRecords(kT - 2000, kT + 60000);
  // Pre 500 and post 499 give exactly 1000 samples, offsets 0..999, per trigger.
  plots.Configure([](DisplayPlot& p) { Window(p, 500, 499); });
  // Ten triggers of 1000 samples each: the first two are kept.
  std::vector<uint64_t> triggers;
  for (int n = 0; n < 10; ++n) triggers.push_back(kT + static_cast<uint64_t>(n) * 5000);
  plots.Run(records, triggers, kMHz);
  EXPECT_EQ(plots.fileResult, 0);
  const auto values = plots.file.CopyTraceValues();
  ASSERT_EQ(values.size(), 2u);
  // Unlike the live overlay, the File overlay keeps the earliest traces. The second trace starts
  // at kT + 4500, reading (10000000 + 4500) % 30000 = 14500.
  EXPECT_EQ(values[1][0], static_cast<int16_t>((kT + 5000 - 500) % 30000));
  EXPECT_EQ(plots.file.GetKeptSampleCount(), 2000u);
  int warnings = 0;
  for (const std::wstring& line : plots.world.LogLines()) {
    if (line.find(L"DisplayPlotCscOverlayFile::ProcessFileTrigger() - Warning, the traces would "
                  L"hold more than 2500 samples together; the traces of the later triggers are "
                  L"not kept.") != std::wstring::npos) {
      ++warnings;
    }
  }
  EXPECT_EQ(warnings, 1);
  // The live overlay, with its own limits, kept its 10 traces.
  EXPECT_EQ(plots.live.CopyTraceValues().size(), 10u);
}

TEST(CscOverlayFile, OneTracePerAcceptedTriggerAndTheSameAfterASecondCalculation) {
  Overlays plots;
  plots.Configure([](DisplayPlot& p) { Window(p, 100, 100); });
  // The middle trigger's window has no record in it: its trace is empty.
  Records records = ClockRecords(kT - 200, kT + 600);
  // The records end at kT + 823, then jump to this record covering kT + 100000..kT + 100511.
  records.push_back(Clock(kT + 100000));
  // Windows of 201 us: the first is covered by the back-to-back records, the second (kT +
  // 49900..kT + 50100) by none, and the third starts exactly at the far record's stamp.
  plots.Run(records, {kT, kT + 50000, kT + 100100}, kMHz);
  ASSERT_EQ(plots.fileResult, 0);
  const auto first = plots.file.CopyTraceTimes();
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].size(), 201u);
  EXPECT_TRUE(first[1].empty());
  EXPECT_EQ(first[2].size(), 201u);
  EXPECT_EQ(plots.live.CopyTraceTimes(), first);
  // Recalculating replaces the traces rather than adding a second set.
  EXPECT_EQ(plots.file.CalculateFileData(), 0);
  EXPECT_EQ(plots.file.CopyTraceTimes(), first);
}

TEST(CscOverlayFile, OnlyCscFilesAreTaken) {
  PlotTestWorld world;
  const auto spikes =
      KorTest::RecordFileBuilder().Add(KorTest::SERecord(kT)).Write(world.dir.file("data.qse"));
  DisplayPlotCscOverlayFile plot(world.Services());
  EXPECT_EQ(plot.SetDataSource1(spikes.wstring()), -1);
  // The refused path leaves the source unselected and logs one error.
  EXPECT_EQ(plot.GetDataSource1(), kNoSelection);
  EXPECT_EQ(world.ErrorMessages().size(), 1u);
}

// ---- Zoom and dialog --------------------------------------------------------------------------

TEST(CscOverlayZoom, LiveTakesTheServersRangeFileKeepsItsZoom) {
  Overlays plots;
  // No records and no triggers: only the setup traffic, the single range query, is sent.
  plots.Run({}, {});
  int low = 0, high = 0;
  plots.live.GetVerticalZoom(low, high);
  EXPECT_EQ(low, -2048);
  EXPECT_EQ(high, 2047);
  EXPECT_EQ(plots.world.streams.Commands(), std::vector<std::wstring>{L"-GetADRange CSC1"});
  // The File overlay's data file has no say in the zoom.
  const auto path = KorTest::RecordFileBuilder(KorTest::HeaderBuilder().Key("-ADMaxValue", "100"))
                        .Add(KorTest::CRRecord(kT))
                        .Write(plots.world.dir.file("zoom.qcs"));
  ASSERT_EQ(plots.file.SetDataSource1(path.wstring()), 0);
  plots.file.GetVerticalZoom(low, high);
  EXPECT_EQ(low, -32767);
  EXPECT_EQ(high, 32767);
  // The File plot reports 32000 for this file.
  EXPECT_EQ(plots.file.GetPropertyValue(kSamplingFrequencyProperty), L"32000");
  // An explicit zoom on the File overlay does reach its display.
  EXPECT_EQ(plots.file.SetVerticalZoom(-10, 20), 0);
  EXPECT_EQ(plots.file.Display().GetYMin(), -10);
  EXPECT_EQ(plots.file.Display().GetYMax(), 20);
}

TEST(CscOverlayDisplayProperties, LiveAppliesTheDialogsZoomFileDoesNot) {
  PlotTestWorld world;
  DisplayPlotCscOverlay live(world.Services());
  DisplayPlotCscOverlayFile file(world.Services());
  for (CscOverlayPlot* plot :
       {static_cast<CscOverlayPlot*>(&live), static_cast<CscOverlayPlot*>(&file)}) {
    SCOPED_TRACE(plot == &live ? "live" : "File");
    DisplayProperties chosen = plot->GetDisplayProperties();
    EXPECT_TRUE(chosen.mZoomEnabled);
    chosen.mZoomMin = -500;
    chosen.mZoomMax = 900;
    // The colour and title flags are applied by both kinds; only the zoom is not.
    chosen.mForegroundColor = 0x123456;
    chosen.mShowTitle = 0;
    world.ui.QueueDisplayPropertiesAnswer(chosen);
    EXPECT_EQ(plot->ShowDisplayProperties(), 0);
    EXPECT_EQ(plot->Display().GetForegroundColor(), 0x123456u);
    EXPECT_EQ(plot->Display().GetShowTitle(), 0);
    const bool applied = plot == &live;
    // The File overlay keeps its full range of ±32767.
    EXPECT_EQ(plot->Display().GetYMin(), applied ? -500 : -32767);
    EXPECT_EQ(plot->Display().GetYMax(), applied ? 900 : 32767);
  }
}

// ---- Setters ----------------------------------------------------------------------------------

TEST(CscOverlayFreshPlot, DefaultsOfBothKinds) {
  PlotTestWorld world;
  DisplayPlotCscOverlay live(world.Services());
  DisplayPlotCscOverlayFile file(world.Services());
  for (const CscOverlayPlot* plot :
       {static_cast<const CscOverlayPlot*>(&live), static_cast<const CscOverlayPlot*>(&file)}) {
    EXPECT_EQ(plot->GetPropertyValue(kPreTriggerTimeProperty), L"300000");
    EXPECT_EQ(plot->GetPropertyValue(kPostTriggerTimeProperty), L"400000");
    EXPECT_EQ(plot->GetPropertyValue(kXAxisUnitsProperty), L"Milliseconds");
    // The pre and post times of 300000 and 400000 us show as a -300..400 ms axis.
    EXPECT_EQ(plot->Display().GetTimeStart(), -300);
    EXPECT_EQ(plot->Display().GetTimeEnd(), 400);
    EXPECT_EQ(plot->Display().GetYMin(), -32767);
    EXPECT_EQ(plot->Display().GetYMax(), 32767);
    EXPECT_EQ(plot->Display().GetForegroundColor(), 0x20A5DAu);
    EXPECT_EQ(plot->GetDisplayProperties().mForegroundColor, 0x20A5DAu);
    EXPECT_EQ(plot->Display().GetTitle(), plot->GetDisplayTitle());
  }
  EXPECT_EQ(live.GetDisplayTitle(), L"Csc Overlay Display - Real Time");
  EXPECT_EQ(file.GetDisplayTitle(), L"Csc Overlay Display - File");
  EXPECT_EQ(live.GetPropertyValue(kYAxisUnitsProperty), L"Counts");
  EXPECT_EQ(file.GetPropertyValue(kYAxisUnitsProperty), L"AD Counts");
  EXPECT_EQ(live.GetPropertyValue(kMaxTrialsProperty), L"25");
  // The File overlay has no maximum, so the panel reads N/A and GetMaxTrials below answers -1.
  EXPECT_EQ(file.GetPropertyValue(kMaxTrialsProperty), L"N/A");
  int value = 0;
  EXPECT_EQ(file.GetMaxTrials(value), -1);
  EXPECT_EQ(live.SetNumBins(3), -1);  // no bins, cells or artifact time
  EXPECT_EQ(file.SetDataSource1CellNumbers({1}), -1);
}

class CscOverlaySetters
    : public KorTest::KindSetterTest<DisplayPlotCscOverlay, DisplayPlotCscOverlayFile> {};

TEST_P(CscOverlaySetters, BoundariesAndTexts) { RunRow(); }

std::vector<SetterCase> WindowCases() {
  // The shared middle of both refusal texts. The range 0..60000000 is checked on each side on its
  // own.
  const std::wstring timeText = L"() - Error, invalid parameter, time(";
  return {
      {"Pre0", Set::PreTriggerTime(0), 0, L""},
      {"Post60s", Set::PostTriggerTime(60000000), 0, L""},
      {"PreTooLong", Set::PreTriggerTime(60000001), -1,
       L"SetPreTriggerTime" + timeText + L"60000001) was out of range(0..60000000)"},
      {"PostNegative", Set::PostTriggerTime(-1), -1,
       L"SetPostTriggerTime" + timeText + L"-1) was out of range(0..60000000)"},
      // A window of the trigger time alone: an overlay divides nothing by its length.
      {"PreAndPostZero", Set::PreThenPost(0, 0), 0, L""},
  };
}

// The window cases run against both kinds.
INSTANTIATE_TEST_SUITE_P(Window, CscOverlaySetters,
                         ::testing::Combine(::testing::Values(CscOverlay, CscOverlayFile),
                                            ::testing::ValuesIn(WindowCases())),
                         KorTest::KindAndCaseName());
// The File overlay keeps every trace: only the live one has a maximum.
INSTANTIATE_TEST_SUITE_P(MaxTrials, CscOverlaySetters,
                         ::testing::Combine(::testing::Values(CscOverlay),
                                            ::testing::ValuesIn(KorTest::MaxTrialsCases())),
                         KorTest::KindAndCaseName());

TEST_F(LiveOverlayTest, AChangedWindowClearsTheTracesAndMovesTheTimeAxis) {
  Trial(1);
  // Setting the same value is not a change, so trial 1's trace stays.
  EXPECT_EQ(plot.SetPreTriggerTime(1000), 0);  // unchanged
  EXPECT_EQ(plot.CopyTraceValues().size(), 1u);
  EXPECT_EQ(plot.SetPreTriggerTime(2999), 0);
  EXPECT_TRUE(plot.CopyTraceValues().empty());
  // 2999 us is 2.999 ms, and the axis start -2.999 truncates toward zero to -2.
  EXPECT_EQ(plot.Display().GetTimeStart(), -2);  // milliseconds, truncated
  EXPECT_EQ(plot.GetPropertyValue(kPreTriggerTimeProperty), L"2999");
  int64_t time = 0;
  EXPECT_EQ(plot.GetPreTriggerTime(time), 0);
  EXPECT_EQ(time, 2999);
}

// ---- Export and drawing -------------------------------------------------------------------------

TEST_F(LiveOverlayTest, ExportWritesTheValuesOneTraceARow) {
  // Trial 1 holds three samples of 1 and trial 2 two samples of -2.
  Trial(1, 3, 1);
  Trial(2, 2, -2);
  for (bool horizontal : {true, false}) {
    // The yes/no answer picks the layout: yes writes a trace per row, no writes a value per line.
    world.ui.QueueYesNoAnswer(horizontal);
    // The text is appended to, so the leading line break is kept in both layouts.
    std::wstring text = L"\r\n";
    EXPECT_EQ(plot.GetDataAsText(text), 0);
    // In rows, each value is followed by a space. In columns, each trace's values end with two
    // extra line breaks.
    EXPECT_EQ(text, horizontal ? L"\r\n1 1 1 \r\n-2 -2 \r\n"
                               : L"\r\n1\r\n1\r\n1\r\n\r\n\r\n-2\r\n-2\r\n\r\n\r\n");
  }
}

TEST_F(LiveOverlayTest, ReDrawDrawsThePanelAndOneStripATrace) {
  plot.SetPaneWidth(600);
  plot.SetPaneHeight(300);
  for (int n = 1; n <= 3; ++n) Trial(n);
  // Drops the calls made while the trials came in, so only ReDraw's calls are counted.
  world.gl.Clear();
  EXPECT_EQ(plot.ReDraw(), 0);
  const auto texts = world.gl.Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"Data Source 1: "), texts.end());
  int traces = 0;
  for (const DrawCall& call : world.gl.CallsOf(DrawCall::Kind::LineStrip)) {
    // Line strips in the foreground colour are the traces, one for each of the three trials.
    if (call.color == 0x20A5DAu) ++traces;
  }
  EXPECT_EQ(traces, 3);
  // The last record seen is trial 3's release record at t + 1001.
  EXPECT_EQ(plot.GetPropertyValue(kLastTimestamp1Property), std::to_wstring(kT + 30000 + 1001));
}

// ---- Setup lines -------------------------------------------------------------------------------

TEST(CscOverlaySetupLines, LivePlot) {
  PlotTestWorld world;
  world.serverObjects.Replace({L"CSC 1", L"SE2"}, {L"CscAcqEnt", L"SEScAcqEnt"});
  DisplayPlotCscOverlay plot(world.Services());
  plot.SetPlotName(L"Overlay 1");
  plot.SetGridPosition(2, 3);
  // The two numbers of this reply become the -SetVerticalZoom line.
  world.streams.QueueCommandReply(L"x -100 100");
  plot.SetDataSource1(L"CSC 1");
  plot.SetTriggerSource(L"SE2");
  plot.SetTriggerCellNumber(4);
  // A maximum of 0 still gets its own line.
  plot.SetMaxTrials(0);
  // Only the post time is set, so the pre time line shows the default 300000.
  plot.SetPostTriggerTime(123456);
  EXPECT_EQ(plot.GetSetupCommands(),
            L"-AddPlot \"Overlay 1\" CscOverlay 2 3\r\n"
            L"-SetDataSource1 \"Overlay 1\" \"CSC 1\"\r\n"
            L"-SetTriggerSource \"Overlay 1\" \"SE2\"\r\n"
            L"-SetTriggerCellNumber \"Overlay 1\" 4 \r\n"
            L"-SetTriggerUseEventString \"Overlay 1\" False\r\n"
            L"-SetTriggerEventString \"Overlay 1\" \"\"\r\n"
            L"-SetTriggerUseTTLValue \"Overlay 1\" False\r\n"
            L"-SetTriggerTTLValue \"Overlay 1\" 0 \r\n"
            L"-SetPreTriggerTime \"Overlay 1\" 300000 \r\n"
            L"-SetPostTriggerTime \"Overlay 1\" 123456 \r\n"
            L"-SetMaxTrials \"Overlay 1\" 0 \r\n"
            L"-SetVerticalZoom \"Overlay 1\" -100 100 \r\n"
            L"\r\n");
}

TEST(CscOverlaySetupLines, FilePlot) {
  PlotTestWorld world;
  DisplayPlotCscOverlayFile plot(world.Services());
  plot.SetPlotName(L"CscOverlayFile1");
  plot.SetGridPosition(1, 1);
  // The TTL filter is written as True with its value, while the unused event string stays empty.
  plot.SetTriggerUseTTLValue(true);
  plot.SetTriggerTTLValue(7);
  // No sources have been chosen, so both read "No Selection". There is no -SetMaxTrials line, and
  // the File plot ends with -CalculatePlotData.
  EXPECT_EQ(plot.GetSetupCommands(),
            L"-AddPlot \"CscOverlayFile1\" CscOverlayFile 1 1\r\n"
            L"-SetDataSource1 \"CscOverlayFile1\" \"No Selection\"\r\n"
            L"-SetTriggerSource \"CscOverlayFile1\" \"No Selection\"\r\n"
            L"-SetTriggerCellNumber \"CscOverlayFile1\" 0 \r\n"
            L"-SetTriggerUseEventString \"CscOverlayFile1\" False\r\n"
            L"-SetTriggerEventString \"CscOverlayFile1\" \"\"\r\n"
            L"-SetTriggerUseTTLValue \"CscOverlayFile1\" True\r\n"
            L"-SetTriggerTTLValue \"CscOverlayFile1\" 7 \r\n"
            L"-SetPreTriggerTime \"CscOverlayFile1\" 300000 \r\n"
            L"-SetPostTriggerTime \"CscOverlayFile1\" 400000 \r\n"
            L"-SetVerticalZoom \"CscOverlayFile1\" -32767 32767 \r\n"
            L"-CalculatePlotData \"CscOverlayFile1\"\r\n"
            L"\r\n");
}

}  // namespace
