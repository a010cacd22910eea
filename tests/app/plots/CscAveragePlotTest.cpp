// The continuous-channel averages, live and File: the bin of a sample's time, the record that
// starts before the window, a record exactly at the window start, partial records and a
// frequency of 0, the release rule, the File frequency and its fallbacks, the zoom from the
// file header and from the server, the setters with their texts, the dialog, the export,
// drawing and the setup lines.

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "plots/DisplayPlotCscAverage.h"
#include "plots/DisplayPlotCscAverageFile.h"
#include "support/RecordFixtures.h"
#include "support/plots/PlotTestWorld.h"
#include "text/KorText.h"

namespace {

using KorTest::PlotTestWorld;
using KorTest::Set;
using KorTest::SetterCase;
using Counts = std::map<int, int>;  // bin -> samples, the bins that are not 0

constexpr uint64_t kT = 10000000;  // a trigger time well after 0
constexpr int64_t kPre = 300000;
constexpr int64_t kPost = 400000;

/// A record whose first `valid` samples are `value`, stamped `timestamp`.
KorDataTypes::CRRec Csc(uint64_t timestamp, uint32_t valid = 512, int16_t value = 100,
                        uint32_t frequency = 32000) {
  KorDataTypes::CRRec record{};
  record.TimeStamp = timestamp;
  record.SamplingFrequency = frequency;
  record.NumValidSamples = valid;
  for (int16_t& sample : record.Samples) sample = value;
  return record;
}

KorDataTypes::EventRec Event(uint64_t timestamp) {
  KorDataTypes::EventRec event{};
  event.TimeStamp = timestamp;
  return event;
}

uint64_t At(int64_t offset) { return static_cast<uint64_t>(static_cast<int64_t>(kT) + offset); }

Counts NonZero(const std::vector<int>& counts) {
  Counts bins;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] != 0) bins[static_cast<int>(i)] = counts[i];
  }
  return bins;
}

int Total(const std::vector<int>& counts) {
  int total = 0;
  for (int count : counts) total += count;
  return total;
}

/// A live and a File average fed the same records (the File one through a CSC file of them)
/// around one trigger (at kT unless given; its event `events` times).
struct BothKinds {
  explicit BothKinds(const std::vector<KorDataTypes::CRRec>& records,
                     uint32_t fileFrequency = 32000, uint64_t trigger = kT, int events = 1)
      : live(world.Services()), file(world.Services()) {
    world.serverObjects.Replace({L"CSC1", L"Events"}, {L"CscAcqEnt", L"EventAcqEnt"});
    live.SetDataSource1(L"CSC1");
    live.SetTriggerSource(L"Events");
    // The stream as read from time 0 (unless the records begin there).
    if (records.empty() || records.front().TimeStamp > 0) KorTest::StartLiveStream(live, L"CSC1");
    const auto event = Event(trigger);
    for (int e = 0; e < events; ++e) live.AddEventRecord(&event);
    KorTest::RecordFileBuilder data(
        KorTest::HeaderBuilder().Key("-SamplingFrequency", std::to_string(fileFrequency)));
    for (const auto& record : records) {
      live.AddCSCRecord(&record, L"CSC1");
      data.Add(KorTest::CRRecord(
          record.TimeStamp, record.SamplingFrequency, record.NumValidSamples,
          std::vector<int16_t>(std::begin(record.Samples), std::end(record.Samples))));
    }
    const auto release = Csc(trigger + kPost + 1);
    live.AddCSCRecord(&release, L"CSC1");
    const auto dataPath = data.Write(world.dir.file("data.qcs"));
    KorTest::RecordFileBuilder triggers;
    for (int e = 0; e < events; ++e) triggers.Add(KorTest::EventRecord(trigger));
    const auto triggerPath = triggers.Write(world.dir.file("t.qev"));
    fileOpened = file.SetDataSource1(dataPath.wstring()) == 0 &&
                 file.SetTriggerSource(triggerPath.wstring()) == 0;
    fileResult = file.CalculateFileData();
  }

  PlotTestWorld world;
  DisplayPlotCscAverage live;
  DisplayPlotCscAverageFile file;
  bool fileOpened = false;
  int fileResult = -1;
};

// ---- A stream out of order ------------------------------------------------------------------

// Records every 16000 us (a whole record of 512 samples at 32 kHz), the one stamped 8000 us
// before the window start reaching 256 samples into it. It comes one record late (after the
// one that follows it), somewhere in the stream: the live average takes what the File
// average of the same records in time order takes.
struct OutOfOrderCase {
  std::string name;
  int before;  ///< the arrival position the record before the window would have in time order
  bool late;   ///< it comes after the record that follows it
};
void PrintTo(const OutOfOrderCase& c, std::ostream* os) { *os << c.name; }

class CscAverageOutOfOrder : public ::testing::TestWithParam<OutOfOrderCase> {};

TEST_P(CscAverageOutOfOrder, TheRecordBeforeTheWindowIsTheLatestBeforeIt) {
  const OutOfOrderCase& c = GetParam();
  constexpr uint64_t kTrigger = 100000000;
  const uint64_t start = kTrigger - static_cast<uint64_t>(kPre);
  std::vector<KorDataTypes::CRRec> records;
  for (int k = 0; k <= c.before + 46; ++k) {
    records.push_back(Csc(start - 8000 + static_cast<uint64_t>(16000 * (k - c.before)), 512,
                          static_cast<int16_t>(k % 50)));
  }
  std::vector<KorDataTypes::CRRec> arrival = records;
  if (c.late)
    std::swap(arrival[static_cast<std::size_t>(c.before)],
              arrival[static_cast<std::size_t>(c.before) + 1]);

  PlotTestWorld world;
  world.serverObjects.Replace({L"CSC1", L"Events"}, {L"CscAcqEnt", L"EventAcqEnt"});
  DisplayPlotCscAverage live(world.Services());
  live.SetDataSource1(L"CSC1");
  live.SetTriggerSource(L"Events");
  const auto event = Event(kTrigger);
  live.AddEventRecord(&event);
  for (const auto& record : arrival) live.AddCSCRecord(&record, L"CSC1");

  KorTest::RecordFileBuilder data(KorTest::HeaderBuilder().Key("-SamplingFrequency", "32000"));
  for (const auto& record : records) {
    data.Add(KorTest::CRRecord(
        record.TimeStamp, record.SamplingFrequency, record.NumValidSamples,
        std::vector<int16_t>(std::begin(record.Samples), std::end(record.Samples))));
  }
  DisplayPlotCscAverageFile file(world.Services());
  ASSERT_EQ(file.SetDataSource1(data.Write(world.dir.file("data.qcs")).wstring()), 0);
  ASSERT_EQ(file.SetTriggerSource(KorTest::RecordFileBuilder()
                                      .Add(KorTest::EventRecord(kTrigger))
                                      .Write(world.dir.file("t.qev"))
                                      .wstring()),
            0);
  ASSERT_EQ(file.CalculateFileData(), 0);

  // 256 samples of the record before the window, 43 whole records, and the 128 of the last
  // before the window end.
  EXPECT_EQ(Total(file.CopySampleCounts()), 256 + 43 * 512 + 128);
  EXPECT_EQ(live.GetQueuedTriggerCount(), 0u);
  EXPECT_EQ(live.CopySampleCounts(), file.CopySampleCounts());
  EXPECT_EQ(live.CopyMeans(), file.CopyMeans());
  EXPECT_TRUE(world.ErrorMessages().empty());
}

// A ring chunk holds 1000 records: a record at position 999 that comes late is the first of
// the second chunk, behind the one that follows it, the first chunk's last.
INSTANTIATE_TEST_SUITE_P(Cases, CscAverageOutOfOrder,
                         ::testing::Values(OutOfOrderCase{"InTimeOrder", 998, false},
                                           OutOfOrderCase{"LateWithinAChunk", 500, true},
                                           OutOfOrderCase{"LateIntoTheNextChunk", 999, true}),
                         KorTest::CaseName());

// ---- Bins, records around the window, partial records --------------------------------------

struct BinCase {
  std::string name;
  int64_t offset;  ///< of a record with one valid sample, from the trigger
  int bin;         ///< -1: not counted
};
void PrintTo(const BinCase& c, std::ostream* os) { *os << c.name; }

class CscAverageBins : public ::testing::TestWithParam<BinCase> {};

TEST_P(CscAverageBins, ASampleLandsInTheBinOfItsTime) {
  BothKinds plots({Csc(At(GetParam().offset), 1, -7)});
  ASSERT_TRUE(plots.fileOpened);
  EXPECT_EQ(plots.fileResult, 0);
  const Counts expected = GetParam().bin < 0 ? Counts{} : Counts{{GetParam().bin, 1}};
  EXPECT_EQ(NonZero(plots.live.CopySampleCounts()), expected) << "live";
  EXPECT_EQ(NonZero(plots.file.CopySampleCounts()), expected) << "File";
  if (GetParam().bin >= 0) {
    EXPECT_EQ(plots.live.CopyMeans()[static_cast<std::size_t>(GetParam().bin)], -7);
  }
  EXPECT_TRUE(plots.world.ErrorMessages().empty());
}

// 400 bins over 700000 us: 1750 us each; the trigger's own time is bin 300000 / 1750 = 171.4.
INSTANTIATE_TEST_SUITE_P(Cases, CscAverageBins,
                         ::testing::Values(BinCase{"BeforeTheWindow", -kPre - 1, -1},
                                           BinCase{"AtTheWindowStart", -kPre, 0},
                                           BinCase{"LastOfBin0", -kPre + 1749, 0},
                                           BinCase{"FirstOfBin1", -kPre + 1750, 1},
                                           BinCase{"AtTheTrigger", 0, 171},
                                           BinCase{"LastMicrosecond", kPost - 1, 399},
                                           BinCase{"AtTheWindowEnd", kPost, -1}),
                         KorTest::CaseName());

struct RecordCase {
  std::string name;
  std::vector<KorDataTypes::CRRec> records;
  int samples;       ///< in the window, live and File alike
  Counts firstBins;  ///< the counts of bins 0 and 1 (0 left out)
  int events = 1;    ///< the trigger's event, this many times
};
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class CscAverageRecords : public ::testing::TestWithParam<RecordCase> {};

TEST_P(CscAverageRecords, TheWindowTakesWhatLiesInIt) {
  const RecordCase& c = GetParam();
  BothKinds plots(c.records, 32000, kT, c.events);
  ASSERT_TRUE(plots.fileOpened);
  EXPECT_EQ(plots.fileResult, 0);
  EXPECT_EQ(plots.live.CopyMeans(), plots.file.CopyMeans());
  for (const CscAveragePlot* plot : {static_cast<const CscAveragePlot*>(&plots.live),
                                     static_cast<const CscAveragePlot*>(&plots.file)}) {
    SCOPED_TRACE(plot == &plots.live ? "live" : "File");
    const std::vector<int> counts = plot->CopySampleCounts();
    EXPECT_EQ(Total(counts), c.samples);
    Counts first;
    for (int bin : {0, 1}) {
      if (counts[static_cast<std::size_t>(bin)] != 0)
        first[bin] = counts[static_cast<std::size_t>(bin)];
    }
    EXPECT_EQ(first, c.firstBins);
  }
}

// At 32000 Hz a sample every 31.25 us: sample j of a record stamped ts lies at
// trunc(ts + 31.25 j); 1750 us hold 56 samples.
INSTANTIATE_TEST_SUITE_P(
    Cases, CscAverageRecords,
    ::testing::Values(
        // Starts 1000 us before the window: samples 32..511 lie in it (offsets 0..14968).
        RecordCase{"TheRecordBeforeTheWindowReachesIntoIt",
                   {Csc(At(-kPre - 20000)), Csc(At(-kPre - 1000))},
                   480,
                   {{0, 56}, {1, 56}}},
        // The strict "before" and "after" searches of the ring both skip this record.
        RecordCase{"ARecordExactlyAtTheWindowStart", {Csc(At(-kPre))}, 512, {{0, 56}, {1, 56}}},
        RecordCase{"OnlyTheValidSamplesCount", {Csc(At(-kPre), 100)}, 100, {{0, 56}, {1, 44}}},
        RecordCase{"NoValidSample", {Csc(At(-kPre), 0)}, 0, {}},
        RecordCase{"AValidCountAbove512", {Csc(At(-kPre), 9999)}, 512, {{0, 56}, {1, 56}}},
        // The last record reaching past the window end: samples up to T + post - 1 count.
        RecordCase{"TheLastRecordIsCutAtTheWindowEnd", {Csc(At(kPost - 3125))}, 100, {}},
        RecordCase{"ABlockOfRecords",
                   {Csc(At(-kPre)), Csc(At(-kPre + 16000)), Csc(At(-kPre + 32000))},
                   1536,
                   {{0, 56}, {1, 56}}},
        // Records stamped alike each count, in the order they came (their means alike).
        RecordCase{"TwoRecordsAtOneTime",
                   {Csc(At(-kPre), 512, 100), Csc(At(-kPre), 512, -7), Csc(At(kPost - 3125))},
                   1124,
                   {{0, 112}, {1, 112}}},
        // Both records stamped alike before the window reach into it: 480 samples of the
        // first, 68 of the second's 100 valid ones.
        RecordCase{"TwoRecordsAtOneTimeBeforeTheWindow",
                   {Csc(At(-kPre - 1000), 512, 100), Csc(At(-kPre - 1000), 100, -7)},
                   548,
                   {{0, 112}, {1, 68}}},
        RecordCase{"TwoEventsAtOneTime", {Csc(At(-kPre))}, 1024, {{0, 112}, {1, 112}}, 2}),
    KorTest::CaseName());

// Records stamped before the window whose samples reach into it: the samples in the window
// count whatever records share their stamp, as records stamped alike in the window each count.
struct BeforeTheWindowCase {
  std::string name;
  std::vector<KorDataTypes::CRRec> records;
  int samples;  ///< in the window
};
void PrintTo(const BeforeTheWindowCase& c, std::ostream* os) { *os << c.name; }

class CscAverageRecordsBeforeTheWindow : public ::testing::TestWithParam<BeforeTheWindowCase> {};

TEST_P(CscAverageRecordsBeforeTheWindow, EverySampleInTheWindowCounts) {
  const BeforeTheWindowCase& c = GetParam();
  BothKinds plots(c.records);
  ASSERT_TRUE(plots.fileOpened);
  EXPECT_EQ(plots.fileResult, 0);
  EXPECT_EQ(Total(plots.live.CopySampleCounts()), c.samples) << "live";
  EXPECT_EQ(Total(plots.file.CopySampleCounts()), c.samples) << "File";
}

// A record stamped 1000 us before the window holds 480 samples in it; one stamped 20000 us
// before it none.
INSTANTIATE_TEST_SUITE_P(
    Cases, CscAverageRecordsBeforeTheWindow,
    ::testing::Values(
        BeforeTheWindowCase{"OneRecord", {Csc(At(-kPre - 1000))}, 480},
        BeforeTheWindowCase{"TwoRecordsStampedAlike",
                            {Csc(At(-kPre - 1000), 512, 100), Csc(At(-kPre - 1000), 512, -7)},
                            960},
        BeforeTheWindowCase{"TwoRecordsStampedAlikeThenOneMore",
                            {Csc(At(-kPre - 20000)), Csc(At(-kPre - 20000)), Csc(At(-kPre - 1000))},
                            480}),
    KorTest::CaseName());

// ---- A plot made while the records flow ------------------------------------------------------

// Records every 16000 us, and one stamped 15960 us before the window start whose last sample
// lies 8 us inside the window (the stamps of a source's clock jitter): the record after it is
// stamped at the window start itself. A plot made before that first record counts what the
// File plot counts; one made after it cannot have the record before the window, so the window
// is not whole for it: it is left out and counted, not counted short of that sample.
struct MadeLateCase {
  std::string name;
  std::size_t firstReceived;  ///< of the records below, the first the later plot receives
  bool whole;
};
void PrintTo(const MadeLateCase& c, std::ostream* os) { *os << c.name; }

class CscAverageMadeWhileRecordsFlow : public ::testing::TestWithParam<MadeLateCase> {};

TEST_P(CscAverageMadeWhileRecordsFlow, CountsAWindowOnlyWithTheRecordBeforeIt) {
  const MadeLateCase& c = GetParam();
  const uint64_t start = kT - static_cast<uint64_t>(kPre);
  std::vector<KorDataTypes::CRRec> records = {Csc(start - 32000), Csc(start - 15960)};
  for (uint64_t ts = start; ts <= kT + static_cast<uint64_t>(kPost); ts += 16000) {
    records.push_back(Csc(ts));
  }
  BothKinds plots(records);
  ASSERT_TRUE(plots.fileOpened);
  ASSERT_EQ(plots.fileResult, 0);
  // One sample of the record before the window, 43 whole records and 384 samples of the last
  // (its sample at T + post lies past the last bin).
  ASSERT_EQ(Total(plots.file.CopySampleCounts()), 1 + 43 * 512 + 384);
  EXPECT_EQ(plots.live.CopySampleCounts(), plots.file.CopySampleCounts());

  DisplayPlotCscAverage late(plots.world.Services());
  late.SetDataSource1(L"CSC1");
  late.SetTriggerSource(L"Events");
  for (std::size_t i = c.firstReceived; i < records.size(); ++i) {
    late.AddCSCRecord(&records[i], L"CSC1");
  }
  const auto event = Event(kT);
  late.AddEventRecord(&event);
  const auto release = Csc(kT + kPost + 1);
  late.AddCSCRecord(&release, L"CSC1");
  EXPECT_EQ(late.GetQueuedTriggerCount(), 0u);
  late.SetPaneWidth(500);
  late.SetPaneHeight(300);
  late.ReDraw();
  int dropped = 0;
  for (const std::wstring& line : plots.world.LogLines()) {
    if (line.find(L"1 trigger(s) were dropped: their windows began before the first record "
                  L"received since the data source was set") != std::wstring::npos) {
      ++dropped;
    }
  }
  EXPECT_EQ(late.CopySampleCounts(), c.whole
                                         ? plots.file.CopySampleCounts()
                                         : std::vector<int>(plots.file.CopySampleCounts().size()));
  EXPECT_EQ(dropped, c.whole ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, CscAverageMadeWhileRecordsFlow,
                         ::testing::Values(MadeLateCase{"FromTheRecordBeforeTheWindow", 1, true},
                                           MadeLateCase{"FromTheWindowStart", 2, false}),
                         KorTest::CaseName());

// A trigger earlier than the pre-trigger time: its window starts before time 0, so a record
// stamped 0 is in it whole and time 0 falls in bin trunc(200000 / 1750) = 114, live and File.
TEST(CscAverageEarlyTrigger, TheWindowReachesBackBeforeTimeZero) {
  constexpr uint64_t kEarly = 100000;
  BothKinds plots({Csc(0), Csc(16000)}, 32000, kEarly);
  ASSERT_TRUE(plots.fileOpened);
  EXPECT_EQ(plots.fileResult, 0);
  for (const CscAveragePlot* plot : {static_cast<const CscAveragePlot*>(&plots.live),
                                     static_cast<const CscAveragePlot*>(&plots.file)}) {
    SCOPED_TRACE(plot == &plots.live ? "live" : "File");
    const Counts bins = NonZero(plot->CopySampleCounts());
    EXPECT_EQ(Total(plot->CopySampleCounts()), 1024);
    ASSERT_FALSE(bins.empty());
    EXPECT_EQ(bins.begin()->first, 114);
  }
}

TEST(CscAverageLive, ARecordWithFrequencyZeroAddsNothing) {
  PlotTestWorld world;
  world.serverObjects.Replace({L"CSC1", L"Events"}, {L"CscAcqEnt", L"EventAcqEnt"});
  DisplayPlotCscAverage plot(world.Services());
  plot.SetDataSource1(L"CSC1");
  plot.SetTriggerSource(L"Events");
  KorTest::StartLiveStream(plot, L"CSC1");
  const auto event = Event(kT);
  plot.AddEventRecord(&event);
  const auto silent = Csc(At(-1000), 512, 5, 0);
  const auto good = Csc(At(1000));
  const auto release = Csc(At(kPost + 1));
  plot.AddCSCRecord(&silent, L"CSC1");
  plot.AddCSCRecord(&good, L"CSC1");
  plot.AddCSCRecord(&release, L"CSC1");
  EXPECT_EQ(Total(plot.CopySampleCounts()), 512);
  EXPECT_EQ(plot.GetPropertyValue(kSamplingFrequencyProperty), L"32000");
  EXPECT_EQ(plot.GetPropertyValue(kLastTimestamp1Property), std::to_wstring(At(kPost + 1)));
}

// ---- The live release rule ----------------------------------------------------------------------

class LiveCscTest : public ::testing::Test {
 public:
  LiveCscTest() {
    world.serverObjects.Replace({L"CSC1", L"SE2", L"Events"},
                                {L"CscAcqEnt", L"SEScAcqEnt", L"EventAcqEnt"});
    plot.SetDataSource1(L"CSC1");
    plot.SetTriggerSource(L"SE2");
    plot.SetTriggerCellNumber(32);
    KorTest::StartLiveStream(plot, L"CSC1");
  }
  void Data(uint64_t ts, int16_t value = 100, const wchar_t* object = L"CSC1") {
    const auto record = Csc(ts, 512, value);
    plot.AddCSCRecord(&record, object);
  }
  void Trigger(uint64_t ts, uint32_t cell = 0) {
    KorDataTypes::SERec spike{};
    spike.TimeStamp = ts;
    spike.CellNumber = cell;
    plot.AddSERecord(&spike, L"SE2");
  }

  PlotTestWorld world;
  DisplayPlotCscAverage plot{world.Services()};
};

// Two trigger spikes at one time (every cell triggers) are two triggers, of one cell or of two.
struct TwoTriggersCase {
  std::string name;
  uint32_t first;
  uint32_t second;
};
void PrintTo(const TwoTriggersCase& c, std::ostream* os) { *os << c.name; }

class LiveCscTwoTriggers : public LiveCscTest,
                           public ::testing::WithParamInterface<TwoTriggersCase> {};

TEST_P(LiveCscTwoTriggers, EachAveragesItsWindow) {
  Trigger(kT, GetParam().first);
  Trigger(kT, GetParam().second);
  Data(kT, 100);
  Data(kT + kPost + 1);
  EXPECT_EQ(Total(plot.CopySampleCounts()), 2 * 512);
  EXPECT_EQ(plot.CopyMeans()[171], 100);
  EXPECT_EQ(plot.GetQueuedTriggerCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, LiveCscTwoTriggers,
                         ::testing::Values(TwoTriggersCase{"OfOneCell", 3, 3},
                                           TwoTriggersCase{"OfTwoCells", 3, 4}),
                         KorTest::CaseName());

TEST_F(LiveCscTest, ARecordAtTheWindowEndDoesNotReleaseOneLaterDoes) {
  Trigger(kT);
  Data(kT);
  Data(kT + kPost);  // contributes its first sample, at T + post: past the last bin
  EXPECT_EQ(Total(plot.CopySampleCounts()), 0);
  EXPECT_EQ(plot.GetQueuedTriggerCount(), 1u);
  Data(kT + kPost + 1);
  EXPECT_EQ(Total(plot.CopySampleCounts()), 512);
  EXPECT_EQ(plot.GetQueuedTriggerCount(), 0u);
}

TEST_F(LiveCscTest, SpikesOfTheDataSourceAreNoDataAndOtherObjectsAreIgnored) {
  Trigger(kT);
  Data(kT, 100);
  Data(kT + 16000, 50, L"CSC2");
  KorDataTypes::SERec spike{};
  spike.TimeStamp = kT + kPost + 5;
  plot.AddSERecord(&spike, L"CSC1");  // no release: not a CSC record
  EXPECT_EQ(plot.GetQueuedTriggerCount(), 1u);
  Data(kT + kPost + 1);
  EXPECT_EQ(Total(plot.CopySampleCounts()), 512);
  EXPECT_EQ(plot.CopyMeans()[171], 100);
}

TEST_F(LiveCscTest, MeansAverageOverTriggersAndClearDataKeepsTheRing) {
  Trigger(kT);
  Data(kT, 100);
  Trigger(kT + 1000000);
  Data(kT + 1000000, -51);
  Data(kT + 2000000);                               // releases both
  EXPECT_EQ(plot.CopySampleCounts()[171], 2 * 32);  // bin 171 starts 750 us before T
  EXPECT_EQ(plot.CopyMeans()[171], 24);             // (100 - 51) / 2, truncated
  plot.ClearData();
  EXPECT_EQ(Total(plot.CopySampleCounts()), 0);
  // A trigger after the clear still finds the records stored before it.
  Trigger(kT + 1000000);
  Data(kT + 2100000);
  EXPECT_EQ(plot.CopyMeans()[171], -51);
}

TEST_F(LiveCscTest, ALateTriggerWhoseRecordBeforeTheWindowIsGoneIsDroppedAndReported) {
  // Records of 16 ms back to back after the stream's first record (stamped 0); a ring chunk
  // holds 1000 records. Once the second chunk is full the first is let go: the first record
  // and records 0..998, the last of which covers [ts(998), ts(998) + 16 ms).
  auto ts = [](uint64_t i) { return kT + 16000 * i; };
  for (uint64_t i = 0; i < 2000; ++i) Data(ts(i));
  // Two triggers arrive late (after the data passed them): the first window starts inside
  // record 998, the second inside record 999, which the ring still holds.
  Trigger(ts(998) + 8000 + kPre);
  Trigger(ts(999) + 8000 + kPre);
  Data(ts(2000));
  // The second window alone: 700 ms of 31.25 us samples from a sample at its start (a
  // sample at T + post is past the last bin). The first is not binned without its head.
  EXPECT_EQ(Total(plot.CopySampleCounts()), 22400);
  EXPECT_EQ(plot.GetQueuedTriggerCount(), 0u);
  plot.SetPaneWidth(500);
  plot.SetPaneHeight(300);
  plot.ReDraw();
  const auto lines = world.LogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find(L"DisplayPlotCscAverage::ReDraw() - Warning, 1 trigger(s) were "
                              L"dropped"),
            std::wstring::npos)
      << Korvantis::Text::WideToUtf8(lines.back());
}

TEST_F(LiveCscTest, ANewDataSourceEmptiesTheRing) {
  Data(kT, 100);
  world.streams.QueueCommandReply(L"CSC2 -1 1");
  plot.SetDataSource1(L"CSC2");
  Trigger(kT);
  Data(kT + kPost + 1, 100, L"CSC2");
  EXPECT_EQ(Total(plot.CopySampleCounts()), 0);
}

// ---- File frequency and zoom --------------------------------------------------------------------

struct FrequencyCase {
  std::string name;
  std::vector<std::pair<std::string, std::string>> header;
  std::vector<uint32_t> recordFrequencies;
  int frequency;
  bool fallback;  ///< the plot's error line was logged
};
void PrintTo(const FrequencyCase& c, std::ostream* os) { *os << c.name; }

class CscAverageFileFrequency : public ::testing::TestWithParam<FrequencyCase> {};

TEST_P(CscAverageFileFrequency, FromTheHeaderThenRecordZeroThenTheFallback) {
  const FrequencyCase& c = GetParam();
  PlotTestWorld world;
  KorTest::HeaderBuilder header;
  for (const auto& [key, value] : c.header) header.Key(key, value);
  KorTest::RecordFileBuilder data(header);
  uint64_t ts = kT;
  for (uint32_t frequency : c.recordFrequencies)
    data.Add(KorTest::CRRecord(ts += 16000, frequency));
  const auto path = data.Write(world.dir.file("data.qcs")).wstring();
  DisplayPlotCscAverageFile plot(world.Services());
  EXPECT_EQ(plot.SetDataSource1(path), 0);
  EXPECT_EQ(plot.GetDataSource1(), path);
  EXPECT_EQ(plot.GetPropertyValue(kSamplingFrequencyProperty), std::to_wstring(c.frequency));
  const std::vector<std::wstring> expected =
      c.fallback ? std::vector<std::wstring>{L"DisplayPlotCscAverageFile::SetDataSource1() - "
                                             L"Error, unable to retrieve sample frequency from "
                                             L"data source(" + path +
                                             L"), setting sample frequency to 32767."}
                 : std::vector<std::wstring>{};
  EXPECT_EQ(world.ErrorMessages(), expected);
  if (c.fallback) {
    EXPECT_EQ(plot.GetErrorText(), expected[0]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CscAverageFileFrequency,
    ::testing::Values(
        FrequencyCase{"FromTheHeader", {{"-SamplingFrequency", "30303"}}, {16000}, 30303, false},
        FrequencyCase{"FromRecordZero", {}, {16000, 8000}, 16000, false},
        FrequencyCase{
            "AHeaderValueThatDoesNotRead", {{"-SamplingFrequency", "fast"}}, {16000}, 32767, true},
        FrequencyCase{"ANegativeHeaderValue", {{"-SamplingFrequency", "-5"}}, {16000}, 32767, true},
        FrequencyCase{"RecordZeroSaysZero", {}, {0, 16000}, 32767, true},
        FrequencyCase{"NoRecords", {}, {}, 32767, true}),
    KorTest::CaseName());

TEST(CscAverageFileSource, TheZoomComesFromADMaxValue) {
  struct Case {
    const char* name;
    std::optional<std::string> maxValue;
    int low, high;
    bool warning;
  };
  for (const Case& c :
       {Case{"Key", "2047", -2047, 2047, false}, Case{"NoKey", std::nullopt, -32767, 32767, false},
        Case{"Zero", "0", -32767, 32767, true}, Case{"NotANumber", "big", -32767, 32767, true}}) {
    SCOPED_TRACE(c.name);
    PlotTestWorld world;
    KorTest::HeaderBuilder header;
    if (c.maxValue) header.Key("-ADMaxValue", *c.maxValue);
    const auto path = KorTest::RecordFileBuilder(header.Key("-SamplingFrequency", "32000"))
                          .Add(KorTest::CRRecord(kT))
                          .Write(world.dir.file("data.qcs"));
    DisplayPlotCscAverageFile plot(world.Services());
    ASSERT_EQ(plot.SetDataSource1(path.wstring()), 0);
    int low = 0, high = 0;
    EXPECT_EQ(plot.GetVerticalZoom(low, high), 0);
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
    EXPECT_EQ(plot.Display().GetYMin(), c.low);
    EXPECT_EQ(plot.Display().GetYMax(), c.high);
    const auto lines = world.LogLines();
    const bool warned = !lines.empty() && lines.back().find(L"WARNING") != std::wstring::npos;
    EXPECT_EQ(warned, c.warning);
    EXPECT_TRUE(world.ErrorMessages().empty());
  }
}

TEST(CscAverageFileSource, OnlyCscFilesAreTaken) {
  PlotTestWorld world;
  const auto spikes =
      KorTest::RecordFileBuilder().Add(KorTest::SERecord(kT)).Write(world.dir.file("data.qse"));
  DisplayPlotCscAverageFile plot(world.Services());
  EXPECT_EQ(plot.SetDataSource1(spikes.wstring()), -1);
  EXPECT_EQ(plot.GetDataSource1(), kNoSelection);
  EXPECT_EQ(world.ErrorMessages(),
            std::vector<std::wstring>{L"DisplayPlot::SetFileDataSource1() - Error, invalid "
                                      L"filetype(1), file must be a CSC data file."});
  // "No Selection" closes the source without asking for a frequency.
  EXPECT_EQ(plot.SetDataSource1(kNoSelection), 0);
  EXPECT_EQ(world.ErrorMessages().size(), 1u);
  EXPECT_EQ(plot.GetPropertyValue(kSamplingFrequencyProperty), L"N/A");
}

TEST(CscAverageFileSource, AReadFailureStopsTheCalculationWithOneReport) {
  PlotTestWorld world;
  const auto data =
      KorTest::RecordFileBuilder(KorTest::HeaderBuilder().Key("-SamplingFrequency", "32000"))
          .Add(KorTest::CRRecord(kT))
          .Write(world.dir.file("data.qcs"));
  const auto triggers = KorTest::RecordFileBuilder()
                            .Add(KorTest::EventRecord(kT))
                            .Add(KorTest::EventRecord(kT + 10))
                            .Write(world.dir.file("t.qev"));
  DisplayPlotCscAverageFile plot(world.Services());
  ASSERT_EQ(plot.SetDataSource1(data.wstring()), 0);
  ASSERT_EQ(plot.SetTriggerSource(triggers.wstring()), 0);
  EXPECT_EQ(plot.CalculateFileData(), 0);
  EXPECT_EQ(Total(plot.CopySampleCounts()), 2 * 512);
  // Without a data file the walk says so once.
  ASSERT_EQ(plot.SetDataSource1(kNoSelection), 0);
  EXPECT_EQ(plot.CalculateFileData(), -1);
  EXPECT_EQ(world.ErrorMessages().size(), 1u);
  EXPECT_EQ(Total(plot.CopySampleCounts()), 0);
}

// ---- The zoom from the server
// ---------------------------------------------------------------------

struct ServerZoomCase {
  std::string name;
  std::optional<std::wstring> reply;  ///< nothing: the send fails
  int low, high;                      ///< the zoom afterwards
  bool warning;
};
void PrintTo(const ServerZoomCase& c, std::ostream* os) { *os << c.name; }

class CscAverageServerZoom : public ::testing::TestWithParam<ServerZoomCase> {};

TEST_P(CscAverageServerZoom, TheReplySetsTheZoomOrTheZoomIsKept) {
  const ServerZoomCase& c = GetParam();
  PlotTestWorld world;
  world.serverObjects.Replace({L"CSC1"}, {L"CscAcqEnt"});
  DisplayPlotCscAverage plot(world.Services());
  world.streams.QueueCommandReply(c.reply);
  EXPECT_EQ(plot.SetDataSource1(L"CSC1"), 0);  // a setup script goes on either way
  EXPECT_EQ(plot.GetDataSource1(), L"CSC1");
  EXPECT_EQ(world.streams.Commands(), std::vector<std::wstring>{L"-GetADRange CSC1"});
  int low = 0, high = 0;
  plot.GetVerticalZoom(low, high);
  EXPECT_EQ(low, c.low);
  EXPECT_EQ(high, c.high);
  EXPECT_EQ(plot.Display().GetYMin(), c.low);
  EXPECT_EQ(plot.Display().GetYMax(), c.high);
  const auto lines = world.LogLines();
  if (c.warning) {
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(L"-* WARNING *- ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(L"DisplayPlotCscAverage::SetDataSource1() - Warning, "),
              std::wstring::npos);
  } else {
    EXPECT_TRUE(lines.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CscAverageServerZoom,
    ::testing::Values(ServerZoomCase{"Answered", L"CSC1 -2048 2047", -2048, 2047, false},
                      ServerZoomCase{"QuotedTokens", L"\"CSC 1\" \"-5\" 5", -5, 5, false},
                      ServerZoomCase{"ABoundThatDoesNotReadIsZero", L"CSC1 low 10", 0, 10, false},
                      ServerZoomCase{"Refused", std::nullopt, -32767, 32767, true},
                      ServerZoomCase{"TwoTokens", L"CSC1 -2048", -32767, 32767, true},
                      ServerZoomCase{"LowNotBelowHigh", L"CSC1 7 7", -32767, 32767, true},
                      ServerZoomCase{"MismatchedQuotes", L"\"CSC1 -1 1", -32767, 32767, true}),
    KorTest::CaseName());

TEST(CscAverageServerZoomWhen, NoSelectionAsksNothingAndAConnectionAsksAgain) {
  PlotTestWorld world;
  world.serverObjects.Replace({L"CSC1"}, {L"CscAcqEnt"});
  DisplayPlotCscAverage plot(world.Services());
  EXPECT_EQ(plot.SetDataSource1(kNoSelection), 0);
  EXPECT_TRUE(world.streams.Commands().empty());
  world.streams.QueueCommandReply(std::nullopt);  // set while disconnected
  plot.SetDataSource1(L"CSC1");
  world.streams.QueueCommandReply(L"CSC1 -100 100");
  EXPECT_EQ(plot.ConnectDataSources(), 0);
  EXPECT_EQ(world.streams.Commands(),
            (std::vector<std::wstring>{L"-GetADRange CSC1", L"-GetADRange CSC1"}));
  int low = 0, high = 0;
  plot.GetVerticalZoom(low, high);
  EXPECT_EQ(low, -100);
  EXPECT_EQ(high, 100);
  plot.DisconnectDataSources();
  EXPECT_EQ(world.streams.Commands().size(), 2u);
  EXPECT_EQ(plot.GetDataSource1(), L"CSC1");
}

// ---- Setters ---------------------------------------------------------------------------------

TEST(CscAverageFreshPlot, DefaultsOfBothKinds) {
  PlotTestWorld world;
  DisplayPlotCscAverage live(world.Services());
  DisplayPlotCscAverageFile file(world.Services());
  for (const CscAveragePlot* plot :
       {static_cast<const CscAveragePlot*>(&live), static_cast<const CscAveragePlot*>(&file)}) {
    EXPECT_EQ(plot->GetPropertyValue(kPreTriggerTimeProperty), L"300000");
    EXPECT_EQ(plot->GetPropertyValue(kPostTriggerTimeProperty), L"400000");
    EXPECT_EQ(plot->GetPropertyValue(kBinCountProperty), L"400");
    EXPECT_EQ(plot->GetPropertyValue(kYAxisUnitsProperty), L"AD Counts");
    EXPECT_EQ(plot->GetPropertyValue(kCellNumbers1Property), L"N/A");
    EXPECT_EQ(plot->CopyMeans().size(), 400u);
    EXPECT_EQ(plot->Display().GetTimeStart(), -300);
    EXPECT_EQ(plot->Display().GetTimeEnd(), 400);
    EXPECT_EQ(plot->Display().GetYMin(), -32767);
    EXPECT_EQ(plot->Display().GetYMax(), 32767);
    EXPECT_EQ(plot->Display().GetForegroundColor(), 0x008CFFu);
    EXPECT_TRUE(plot->GetDisplayProperties().mZoomEnabled);
    EXPECT_EQ(plot->GetDisplayProperties().mZoomMin, -32767);
    EXPECT_EQ(plot->GetDisplayProperties().mZoomMax, 32767);
    EXPECT_EQ(plot->Display().GetTitle(), plot->GetDisplayTitle());
  }
  EXPECT_EQ(live.GetDisplayTitle(), L"Csc Average Display - Real Time");
  EXPECT_EQ(file.GetDisplayTitle(), L"Csc Average Display - File");
  EXPECT_EQ(live.GetPropertyValue(kXAxisUnitsProperty), L"Milliseconds");
  EXPECT_EQ(file.GetPropertyValue(kXAxisUnitsProperty), L"milliseconds");
  EXPECT_EQ(live.GetDisplayProperties().mForegroundColor, 0x008CFFu);
  EXPECT_EQ(file.GetDisplayProperties().mForegroundColor, 0x20A5DAu);
  int64_t time = 0;
  EXPECT_EQ(live.GetArtifactTime(time), -1);  // no artifact time, cells or trials
  EXPECT_EQ(file.SetDataSource1CellNumbers({1}), -1);
  EXPECT_EQ(live.SetMaxTrials(3), -1);
}

class CscAverageSetters
    : public KorTest::KindSetterTest<DisplayPlotCscAverage, DisplayPlotCscAverageFile> {};

TEST_P(CscAverageSetters, BoundariesAndTexts) { RunRow(); }

std::vector<SetterCase> SetterCases() {
  const std::wstring binsText = L"SetNumBins() - Error, invalid parameter, numBins(";
  const std::wstring timeText = L"() - Error, invalid parameter, time(";
  return {
      {"Bins1", Set::NumBins(1), 0, L""},
      {"Bins3000", Set::NumBins(3000), 0, L""},
      {"Bins0", Set::NumBins(0), -1, binsText + L"0) was out of range(1..3000)"},
      {"BinsNegative", Set::NumBins(-4), -1, binsText + L"-4) was out of range(1..3000)"},
      {"Bins3001", Set::NumBins(3001), -1, binsText + L"3001) was out of range(1..3000)"},
      {"Pre60s", Set::PreTriggerTime(60000000), 0, L""},
      {"PreTooLong", Set::PreTriggerTime(60000001), -1,
       L"SetPreTriggerTime" + timeText + L"60000001) was out of range(0..60000000)"},
      {"PostNegative", Set::PostTriggerTime(-1), -1,
       L"SetPostTriggerTime" + timeText + L"-1) was out of range(0..60000000)"},
      {"PreAndPostZero", Set::PostThenPre(0, 0), -1,
       L"SetPreTriggerTime" + timeText + L"0) was out of range(1..60000000)"},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, CscAverageSetters,
                         ::testing::Combine(::testing::Values(CscAverage, CscAverageFile),
                                            ::testing::ValuesIn(SetterCases())),
                         KorTest::KindAndCaseName());

TEST_F(LiveCscTest, AnUnchangedValueKeepsTheMeansAndAChangedOneClearsThem) {
  // Each window on records of its own, later than those before.
  uint64_t trigger = kT;
  auto averageOne = [&] {
    Trigger(trigger);
    Data(trigger);
    Data(trigger + 1000000);
    trigger += 2000000;
  };
  averageOne();
  ASSERT_GT(Total(plot.CopySampleCounts()), 0);
  EXPECT_EQ(plot.SetNumBins(400), 0);
  EXPECT_EQ(plot.SetPreTriggerTime(kPre), 0);
  EXPECT_EQ(plot.SetPostTriggerTime(kPost), 0);
  EXPECT_GT(Total(plot.CopySampleCounts()), 0);

  EXPECT_EQ(plot.SetNumBins(7), 0);
  EXPECT_EQ(plot.CopyMeans().size(), 7u);
  EXPECT_EQ(Total(plot.CopySampleCounts()), 0);
  EXPECT_EQ(plot.GetPropertyValue(kBinCountProperty), L"7");
  int bins = 0;
  EXPECT_EQ(plot.GetNumBins(bins), 0);
  EXPECT_EQ(bins, 7);

  averageOne();
  EXPECT_EQ(plot.SetPostTriggerTime(1999), 0);
  EXPECT_EQ(Total(plot.CopySampleCounts()), 0);
  EXPECT_EQ(plot.Display().GetTimeEnd(), 1);  // milliseconds, truncated
  EXPECT_EQ(plot.GetPropertyValue(kPostTriggerTimeProperty), L"1999");
  int64_t time = 0;
  EXPECT_EQ(plot.GetPostTriggerTime(time), 0);
  EXPECT_EQ(time, 1999);
  // The new window is averaged: 7 bins over -300000..1999.
  Trigger(trigger);
  Data(trigger);
  Data(trigger + 20000);
  const std::vector<int> counts = plot.CopySampleCounts();
  EXPECT_EQ(Total(counts), 64);  // the samples at T .. T + 1999
  EXPECT_EQ(counts[6], 64);
}

// ---- Dialog, export, drawing -------------------------------------------------------------------

TEST(CscAverageDisplayProperties, OkAppliesColoursFlagsAndTheZoom) {
  PlotTestWorld world;
  DisplayPlotCscAverageFile plot(world.Services());
  EXPECT_EQ(plot.ShowDisplayProperties(), 0);  // Cancel: the trace stays Dark Orange
  EXPECT_EQ(plot.Display().GetForegroundColor(), 0x008CFFu);
  DisplayProperties chosen = plot.GetDisplayProperties();
  chosen.mZoomMin = -500;
  chosen.mZoomMax = 900;
  chosen.mShowAxisLabels = 0;
  world.ui.QueueDisplayPropertiesAnswer(chosen);
  EXPECT_EQ(plot.ShowDisplayProperties(), 0);
  EXPECT_EQ(plot.Display().GetForegroundColor(), 0x20A5DAu);  // the dialog's Goldenrod
  EXPECT_EQ(plot.Display().GetShowAxisLabels(), 0);
  EXPECT_EQ(plot.Display().GetYMin(), -500);
  EXPECT_EQ(plot.Display().GetYMax(), 900);
  int low = 0, high = 0;
  plot.GetVerticalZoom(low, high);
  EXPECT_EQ(low, -500);
  EXPECT_EQ(high, 900);
}

TEST_F(LiveCscTest, ExportWritesTheMeansInEitherOrientation) {
  plot.SetNumBins(3);
  plot.SetPreTriggerTime(300);
  plot.SetPostTriggerTime(600);  // 3 bins of 300 us
  Trigger(kT);
  // Samples every 31.25 us from the window start: 0..9 in bin 0, 10..19 in bin 1, 20..28 in
  // bin 2. Bin 0 averages five -3 and five -4: -3.5, exported truncated.
  KorDataTypes::CRRec record = Csc(kT - 300, 512, 7);
  for (int j = 0; j < 10; ++j) record.Samples[j] = static_cast<int16_t>(j < 5 ? -3 : -4);
  plot.AddCSCRecord(&record, L"CSC1");
  Data(kT + 1000);
  for (bool horizontal : {true, false}) {
    world.ui.QueueYesNoAnswer(horizontal);
    std::wstring text = L"\r\n";
    EXPECT_EQ(plot.GetDataAsText(text), 0);
    EXPECT_EQ(text, horizontal ? L"\r\n-3 7 7 " : L"\r\n-3\r\n7\r\n7\r\n");
  }
  EXPECT_EQ(plot.CopySampleCounts(), (std::vector<int>{10, 10, 9}));
}

TEST_F(LiveCscTest, ReDrawDrawsThePanelAndOneTraceOfTheMeans) {
  plot.SetPaneWidth(600);
  plot.SetPaneHeight(300);
  Trigger(kT);
  Data(kT, 1000);
  Data(kT + 1000000);
  world.gl.Clear();
  EXPECT_EQ(plot.ReDraw(), 0);
  const auto texts = world.gl.Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"Data Source 1: "), texts.end());
  std::size_t traceVertices = 0;
  for (const DrawCall& call : world.gl.CallsOf(DrawCall::Kind::LineStrip)) {
    if (call.color == 0x008CFFu) traceVertices += call.xs.size();
  }
  EXPECT_GT(traceVertices, 0u);
}

// ---- Setup lines -----------------------------------------------------------------------------

TEST(CscAverageSetupLines, LivePlotReplaysTheZoomAfterItsSource) {
  PlotTestWorld world;
  world.serverObjects.Replace({L"CSC1", L"Events"}, {L"CscAcqEnt", L"EventAcqEnt"});
  DisplayPlotCscAverage plot(world.Services());
  plot.SetPlotName(L"CscAve1");
  plot.SetGridPosition(1, 2);
  world.streams.QueueCommandReply(L"CSC1 -2048 2047");
  plot.SetDataSource1(L"CSC1");
  plot.SetTriggerSource(L"Events");
  plot.SetTriggerUseEventString(true);
  plot.SetTriggerEventString(L"Light on");
  plot.SetNumBins(350);
  plot.SetVerticalZoom(-1000, 1500);
  EXPECT_EQ(plot.GetSetupCommands(),
            L"-AddPlot \"CscAve1\" CscAverage 1 2\r\n"
            L"-SetDataSource1 \"CscAve1\" \"CSC1\"\r\n"
            L"-SetTriggerSource \"CscAve1\" \"Events\"\r\n"
            L"-SetTriggerCellNumber \"CscAve1\" 0 \r\n"
            L"-SetTriggerUseEventString \"CscAve1\" True\r\n"
            L"-SetTriggerEventString \"CscAve1\" \"Light on\"\r\n"
            L"-SetTriggerUseTTLValue \"CscAve1\" False\r\n"
            L"-SetTriggerTTLValue \"CscAve1\" 0 \r\n"
            L"-SetNumBins \"CscAve1\" 350 \r\n"
            L"-SetPreTriggerTime \"CscAve1\" 300000 \r\n"
            L"-SetPostTriggerTime \"CscAve1\" 400000 \r\n"
            L"-SetVerticalZoom \"CscAve1\" -1000 1500 \r\n"
            L"\r\n");
}

TEST(CscAverageSetupLines, FilePlotOfAFreshPlot) {
  PlotTestWorld world;
  DisplayPlotCscAverageFile plot(world.Services());
  plot.SetPlotName(L"CscAveFile1");
  plot.SetGridPosition(3, 1);
  EXPECT_EQ(plot.GetSetupCommands(),
            L"-AddPlot \"CscAveFile1\" CscAverageFile 3 1\r\n"
            L"-SetDataSource1 \"CscAveFile1\" \"No Selection\"\r\n"
            L"-SetTriggerSource \"CscAveFile1\" \"No Selection\"\r\n"
            L"-SetTriggerCellNumber \"CscAveFile1\" 0 \r\n"
            L"-SetTriggerUseEventString \"CscAveFile1\" False\r\n"
            L"-SetTriggerEventString \"CscAveFile1\" \"\"\r\n"
            L"-SetTriggerUseTTLValue \"CscAveFile1\" False\r\n"
            L"-SetTriggerTTLValue \"CscAveFile1\" 0 \r\n"
            L"-SetNumBins \"CscAveFile1\" 400 \r\n"
            L"-SetPreTriggerTime \"CscAveFile1\" 300000 \r\n"
            L"-SetPostTriggerTime \"CscAveFile1\" 400000 \r\n"
            L"-SetVerticalZoom \"CscAveFile1\" -32767 32767 \r\n"
            L"-CalculatePlotData \"CscAveFile1\"\r\n"
            L"\r\n");
}

}  // namespace
