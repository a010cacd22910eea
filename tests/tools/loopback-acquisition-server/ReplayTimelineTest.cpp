// The replay's timeline in process, on server times the test chooses: where a stream opened
// while the replay runs joins it, the unpaced rounds, the slices of a round, records out of
// time order, the clock's steps back, and files that cannot be replayed.

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReplayTimeline.h"
#include "ServerOptions.h"
#include "support/StrevaTestSupport.h"
#include "support/TempDir.h"

namespace {

using namespace KorDataTypes;
using LoopbackServer::ReplayTimeline;

std::string SpikeFile(const std::vector<std::uint64_t>& times) {
  std::vector<SERec> records(times.size());
  for (std::size_t i = 0; i < times.size(); ++i) {
    std::memset(&records[i], 0, sizeof(SERec));
    records[i].TimeStamp = times[i];
  }
  return StrevaTest::Bytes(records);
}

std::vector<std::uint64_t> TimesOf(const std::string& bytes) {
  std::vector<std::uint64_t> times;
  for (std::size_t at = 0; at + sizeof(SERec) <= bytes.size(); at += sizeof(SERec)) {
    std::uint64_t ts = 0;
    std::memcpy(&ts, bytes.data() + at, sizeof ts);
    times.push_back(ts);
  }
  return times;
}

// The dense file A (1000, 2000 .. 10000) and the sparse one B (1500, 4500, 7500), as a.qse and
// b.qse.
void WriteDenseAndSparse(const KorTest::TempDir& dir) {
  StrevaTest::WriteRecordFile(
      dir.file("a.qse"), SpikeFile({1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000}));
  StrevaTest::WriteRecordFile(dir.file("b.qse"), SpikeFile({1500, 4500, 7500}));
}

using Times = std::vector<std::uint64_t>;
struct Round {
  Times a, b;
};

/// The server's slice; the tests' files span less, so each round is one slice.
constexpr std::uint64_t kServerSliceUs = LoopbackServer::kReplaySliceMs * 1000ULL;
/// The server's default time between rounds.
constexpr std::uint64_t kServerRoundUs = 10000;

// A and B (members 0 and 1) both opened at server time 0.
void OpenBoth(ReplayTimeline& timeline, const KorTest::TempDir& dir) {
  std::string error;
  ASSERT_EQ(timeline.Add(dir.file("a.qse").string(), SingleElectrode), 0u);
  ASSERT_EQ(timeline.Add(dir.file("b.qse").string(), SingleElectrode), 1u);
  ASSERT_TRUE(timeline.Open(0, 0, error)) << error;
  ASSERT_TRUE(timeline.Open(1, 0, error)) << error;
}

/// What one slice sent: the members in the order they sent ("AB": A first), and their times.
struct Slice {
  std::string order;
  Times a, b;
};

// The slices of the round at server time `at` (a member that is not open sends none).
std::vector<Slice> PlaySlices(ReplayTimeline& timeline, std::uint64_t at,
                              std::uint32_t maxRecords) {
  std::vector<Slice> slices;
  std::vector<std::size_t> members;
  timeline.BeginRound(at, maxRecords);
  while (timeline.BeginSlice(members)) {
    Slice& slice = slices.emplace_back();
    for (std::size_t member : members) {
      std::string error, bytes;
      timeline.Produce(member, bytes, error);
      EXPECT_TRUE(error.empty()) << error;
      slice.order += static_cast<char>('A' + member);
      Times& times = member == 0 ? slice.a : slice.b;
      times = TimesOf(bytes);
    }
    if (slices.size() > 1000) {
      ADD_FAILURE() << "the round does not end";
      break;
    }
  }
  return slices;
}

// The times A and B (members 0 and 1) send in the round at server time `at`, all its slices
// together.
Round PlayRound(ReplayTimeline& timeline, std::uint64_t at, std::uint32_t maxRecords) {
  Round round;
  for (const Slice& slice : PlaySlices(timeline, at, maxRecords)) {
    round.a.insert(round.a.end(), slice.a.begin(), slice.a.end());
    round.b.insert(round.b.end(), slice.b.begin(), slice.b.end());
  }
  return round;
}

// A and B: the replay starts at 1000 and a pass spans 10000 - 1000 + 1000 = 10000 us. A opens
// at server time 0; at speed 1 the round at server time `roundAt` makes A's records up to 1000 +
// roundAt due; then B opens and joins at the time after that. A round long after shows B's first
// two.
TEST(ReplayTimelineJoin, ALateStreamStartsAtTheFirstRecordAtOrAfterTheReplayTime) {
  KorTest::TempDir dir;
  WriteDenseAndSparse(dir);
  struct Case {
    std::uint64_t roundAt;  ///< B joins at 1000 + roundAt + 1
    bool loop;
    std::vector<std::uint64_t> firstOfB;  ///< its first two records; empty: it has ended
  };
  const Case cases[] = {
      {0, true, {1500, 4500}},        // before B's first record
      {3498, true, {4500, 7500}},     // just before a record
      {3499, true, {4500, 7500}},     // at a record: it is sent
      {3500, true, {7500, 11500}},    // just after one
      {6600, true, {11500, 14500}},   // after B's last: the next pass, shifted
      {9500, true, {11500, 14500}},   // in the gap between two passes
      {25000, true, {27500, 31500}},  // two passes on
      {3500, false, {7500}},          // without --loop: its last record, and the end
      {6600, false, {}},              // after B's last, without --loop: ended
      {25000, false, {}},             // a later pass, without --loop: ended
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "round at " << c.roundAt << (c.loop ? ", loop" : ""));
    ReplayTimeline timeline(1.0, c.loop, 0, kServerSliceUs, kServerRoundUs);
    const std::size_t a = timeline.Add(dir.file("a.qse").string(), SingleElectrode);
    const std::size_t b = timeline.Add(dir.file("b.qse").string(), SingleElectrode);
    std::string error;
    ASSERT_TRUE(timeline.Open(a, 0, error)) << error;
    PlayRound(timeline, c.roundAt, 4096);
    ASSERT_TRUE(timeline.Open(b, c.roundAt, error)) << error;
    std::vector<std::uint64_t> times = PlayRound(timeline, c.roundAt + 100000, 4096).b;
    times.resize(std::min<std::size_t>(times.size(), 2));
    EXPECT_EQ(times, c.firstOfB);
    EXPECT_EQ(timeline.Ended(b), !c.loop) << "without --loop B has sent its file's end";
  }
}

// Streams opened while the replay gathers them (here 50 ms from the first) start with it;
// its clock starts when the gathering ends.
TEST(ReplayTimelineJoin, StreamsOpenedWhileTheReplayGathersStartWithIt) {
  KorTest::TempDir dir;
  StrevaTest::WriteRecordFile(dir.file("a.qse"), SpikeFile({1000, 2000, 3000}));
  StrevaTest::WriteRecordFile(dir.file("b.qse"), SpikeFile({1500, 2500}));
  ReplayTimeline timeline(1.0, false, 50000, kServerSliceUs, kServerRoundUs);
  const std::size_t a = timeline.Add(dir.file("a.qse").string(), SingleElectrode);
  const std::size_t b = timeline.Add(dir.file("b.qse").string(), SingleElectrode);
  std::string error;
  ASSERT_TRUE(timeline.Open(a, 0, error)) << error;
  EXPECT_TRUE(PlaySlices(timeline, 40000, 4096).empty()) << "nothing is due while it gathers";
  ASSERT_TRUE(timeline.Open(b, 49999, error)) << error;
  const Round sent = PlayRound(timeline, 50000 + 600, 4096);  // 600 us after the clock started
  EXPECT_EQ(sent.a, (std::vector<std::uint64_t>{1000}));
  EXPECT_EQ(sent.b, (std::vector<std::uint64_t>{1500}));
}

// Unpaced, with batches of 3: each round ends where the first of the two would fill a batch,
// and both send what lies up to there. B's file ends first without --loop, then A's.
TEST(ReplayTimelineRound, UnpacedEachRoundEndsWhereAnObjectFillsABatch) {
  KorTest::TempDir dir;
  WriteDenseAndSparse(dir);
  const std::vector<Round> looping = {
      {{1000, 2000, 3000}, {1500}},     // A fills its batch at 3000, B would at 7500
      {{4000, 5000, 6000}, {4500}},     // B would at 11500 (its next pass)
      {{7000, 8000, 9000}, {7500}},     //
      {{10000, 11000, 12000}, {11500}}  // the next pass, both shifted by 10000
  };
  const std::vector<Round> once = {
      {{1000, 2000, 3000}, {1500}},
      {{4000, 5000, 6000}, {4500}},  // B holds fewer than a batch before its end
      {{7000, 8000, 9000}, {7500}},  // B has ended
      {{10000}, {}},                 // neither fills a batch: each sends what is left
  };
  for (bool loop : {true, false}) {
    SCOPED_TRACE(loop ? "loop" : "once");
    ReplayTimeline timeline(0.0, loop, 0, kServerSliceUs, kServerRoundUs);
    ASSERT_NO_FATAL_FAILURE(OpenBoth(timeline, dir));
    const std::vector<Round>& rounds = loop ? looping : once;
    for (std::size_t r = 0; r < rounds.size(); ++r) {
      SCOPED_TRACE(::testing::Message() << "round " << r);
      // Unpaced: the server time does not count.
      const Round sent = PlayRound(timeline, 10000 * r, 3);
      EXPECT_EQ(sent.a, rounds[r].a);
      EXPECT_EQ(sent.b, rounds[r].b);
    }
    EXPECT_EQ(timeline.Ended(0), !loop);
    EXPECT_EQ(timeline.Ended(1), !loop);
  }
}

// Paced at speed 1, with batches of 3: a round on time sends what is due; a round so late
// that A would send more than a batch stops where A's batch fills, and B, sparse, does not
// run ahead of it. The rounds after catch up a batch at a time.
TEST(ReplayTimelineRound, APacedRoundLateForAWholeBatchEndsWhereTheBatchFills) {
  KorTest::TempDir dir;
  WriteDenseAndSparse(dir);
  struct Case {
    std::uint64_t at;  ///< server time; the paced replay time is 1000 + at
    Round sent;
  };
  const Case rounds[] = {
      {500, {{1000}, {1500}}},                // on time
      {9000, {{2000, 3000, 4000}, {}}},       // late: A fills its batch at 4000
      {9000, {{5000, 6000, 7000}, {4500}}},   //
      {9100, {{8000, 9000, 10000}, {7500}}},  // caught up
      {20000, {{}, {}}},                      // both ended
  };
  ReplayTimeline timeline(1.0, false, 0, kServerSliceUs, kServerRoundUs);
  ASSERT_NO_FATAL_FAILURE(OpenBoth(timeline, dir));
  for (const Case& round : rounds) {
    SCOPED_TRACE(::testing::Message() << "round at " << round.at);
    const Round sent = PlayRound(timeline, round.at, 3);
    EXPECT_EQ(sent.a, round.sent.a);
    EXPECT_EQ(sent.b, round.sent.b);
  }
}

// A round sends its stretch in slices of record time, each from the earliest record not yet
// sent: every object its records of a slice (one batch, the object whose first record there
// is earliest first), then the next slice. So A, dense, never runs more than a slice ahead of
// B, sparse, however much a round covers.
TEST(ReplayTimelineRound, ARoundSendsItsStretchSliceBySliceAcrossTheObjects) {
  KorTest::TempDir dir;
  WriteDenseAndSparse(dir);
  struct PlayedRound {
    std::uint64_t at;  ///< server time
    std::vector<Slice> slices;
  };
  struct Case {
    const char* what;
    double speed;
    std::uint64_t sliceUs;  ///< the shortest
    std::uint32_t maxRecords;
    std::vector<PlayedRound> rounds;
    std::uint64_t roundUs = kServerRoundUs;  ///< between rounds on time
  };
  const Case cases[] = {
      {"unpaced: the whole files in one round",
       0.0,
       2500,
       4096,
       {{0,
         {{"AB", {1000, 2000, 3000}, {1500}},
          {"AB", {4000, 5000, 6000}, {4500}},  // from A's 4000: no slice without records
          {"AB", {7000, 8000, 9000}, {7500}},
          {"A", {10000}, {}}}}}},
      {"paced at speed 1: each round up to its replay time",
       1.0,
       2500,
       4096,
       {{3200, {{"AB", {1000, 2000, 3000}, {1500}}, {"A", {4000}, {}}}},  // up to 4200
        {5000, {{"BA", {5000, 6000}, {4500}}}},                           // B's record first
        {9000, {{"AB", {7000, 8000, 9000}, {7500}}, {"A", {10000}, {}}}}}},
      {"unpaced: each round ends where A fills a batch of 3",
       0.0,
       1500,
       3,
       {{0, {{"AB", {1000, 2000}, {1500}}, {"A", {3000}, {}}}},
        {0, {{"AB", {4000, 5000}, {4500}}, {"A", {6000}, {}}}}}},
      // The round covers 1000..10000: a tenth is 900 us.
      {"unpaced: slices of a tenth of the round",
       0.0,
       500,
       4096,
       {{0,
         {{"AB", {1000}, {1500}},
          {"A", {2000}, {}},
          {"A", {3000}, {}},
          {"AB", {4000}, {4500}},
          {"A", {5000}, {}},
          {"A", {6000}, {}},
          {"AB", {7000}, {7500}},
          {"A", {8000}, {}},
          {"A", {9000}, {}},
          {"A", {10000}, {}}}}}},
      // At speed 1 with 5 ms between rounds, a round on time covers 5 ms: slices of 500 us. A
      // round 9 ms late covers 1000..10000, and goes out in slices of 500 us, not of its tenth
      // (900 us, which once took B's 1500 into A's slice from 1000).
      {"paced: a late round in slices of the length a round on time has",
       1.0,
       100,
       4096,
       {{9000,
         {{"A", {1000}, {}},
          {"B", {}, {1500}},
          {"A", {2000}, {}},
          {"A", {3000}, {}},
          {"A", {4000}, {}},
          {"B", {}, {4500}},
          {"A", {5000}, {}},
          {"A", {6000}, {}},
          {"A", {7000}, {}},
          {"B", {}, {7500}},
          {"A", {8000}, {}},
          {"A", {9000}, {}},
          {"A", {10000}, {}}}}},
       5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReplayTimeline timeline(c.speed, false, 0, c.sliceUs, c.roundUs);
    ASSERT_NO_FATAL_FAILURE(OpenBoth(timeline, dir));
    for (const PlayedRound& round : c.rounds) {
      SCOPED_TRACE(::testing::Message() << "round at " << round.at);
      const std::vector<Slice> slices = PlaySlices(timeline, round.at, c.maxRecords);
      ASSERT_EQ(slices.size(), round.slices.size());
      for (std::size_t i = 0; i < slices.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "slice " << i);
        EXPECT_EQ(slices[i].order, round.slices[i].order);
        EXPECT_EQ(slices[i].a, round.slices[i].a);
        EXPECT_EQ(slices[i].b, round.slices[i].b);
      }
    }
  }
}

// Records out of time order in A (B is in order): each counts at the time of the record before
// it (a first record far ahead: at the time of the one after it), so it goes out right after
// that one with its own timestamp and holds back neither A's records after it nor B. A record
// alone far ahead once stopped A for good (the round's reach, the time of a record a batch
// ahead, never passed it) and B with it; times that go back once shortened the span of a pass.
TEST(ReplayTimelineOrder, RecordsOutOfTimeOrderGoOutInFileOrderAtTheTimeOfTheRecordBefore) {
  struct PlayedRound {
    std::uint64_t at;  ///< server time
    Round sent;
  };
  struct Case {
    const char* what;
    Times a, b;
    double speed;
    bool loop;
    std::uint32_t maxRecords;
    std::uint64_t outOfOrder;  ///< of A
    std::vector<PlayedRound> rounds;
  };
  const Times ahead = {1000, 2000, 3000, 4000, 900000, 6000, 7000, 8000, 9000};
  const Case cases[] = {
      {"a record far ahead, unpaced, batches of 3",
       ahead,
       {1500, 4500, 7500},
       0.0,
       false,
       3,
       1,
       {{0, {{1000, 2000, 3000}, {1500}}},
        {0, {{4000, 900000, 6000}, {4500}}},  // 900000 counts at 4000; the round ends at 6000
        {0, {{7000, 8000, 9000}, {7500}}},
        {0, {{}, {}}}}},
      {"a record far ahead, paced at speed 1",
       ahead,
       {1500, 4500, 7500},
       1.0,
       false,
       4096,
       1,
       {{3500, {{1000, 2000, 3000, 4000, 900000}, {1500, 4500}}},  // up to 4500
        {5500, {{6000}, {}}},  // the records after it at their own times
        {8500, {{7000, 8000, 9000}, {7500}}}}},
      // A pass spans 3000 - 1000 + 1000 us; each round reaches to where A's batch fills, in the
      // pass after.
      {"a record far ahead, unpaced, looping, batches of 3",
       {1000, 900000, 3000},
       {1500},
       0.0,
       true,
       3,
       1,
       {{0, {{1000, 900000, 3000}, {1500}}},
        {0, {{4000, 903000, 6000}, {4500}}},
        {0, {{7000, 906000, 9000}, {7500}}}}},
      // The second round reaches to 6000, where A's batch of 3 fills, and sends 2500, 3500
      // and 4500 with it: they count at 6000.
      {"times that go back, unpaced, batches of 3",
       {1000, 2000, 3000, 4000, 5000, 6000, 2500, 3500, 4500},
       {1500, 4500},
       0.0,
       false,
       3,
       3,
       {{0, {{1000, 2000, 3000}, {1500}}},
        {0, {{4000, 5000, 6000, 2500, 3500, 4500}, {4500}}},
        {0, {{}, {}}}}},
      // 2500, 3500 and 4500 count at 6000, the latest time of A: a pass spans 6000 - 1000 +
      // 1000 us, and A's pass 1 starts at 7000.
      {"times that go back, paced at speed 1, looping",
       {1000, 2000, 3000, 4000, 5000, 6000, 2500, 3500, 4500},
       {1500, 4500},
       1.0,
       true,
       4096,
       3,
       {{5500, {{1000, 2000, 3000, 4000, 5000, 6000, 2500, 3500, 4500}, {1500, 4500}}},
        {6500, {{7000}, {7500}}}}},
      // The replay starts at B's 1500: A's first counts at 2000, its 10 at 3000.
      {"the first record far ahead and one far behind, unpaced, batches of 2",
       {900000, 2000, 3000, 10, 5000},
       {1500, 4500},
       0.0,
       false,
       2,
       2,
       {{0, {{900000, 2000}, {1500}}},
        {0, {{3000, 10}, {}}},
        {0, {{5000}, {4500}}},
        {0, {{}, {}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KorTest::TempDir dir;
    StrevaTest::WriteRecordFile(dir.file("a.qse"), SpikeFile(c.a));
    StrevaTest::WriteRecordFile(dir.file("b.qse"), SpikeFile(c.b));
    ReplayTimeline timeline(c.speed, c.loop, 0, kServerSliceUs, kServerRoundUs);
    ASSERT_NO_FATAL_FAILURE(OpenBoth(timeline, dir));
    EXPECT_EQ(timeline.OutOfOrder(0), c.outOfOrder);
    EXPECT_EQ(timeline.Records(0), c.a.size());
    EXPECT_EQ(timeline.OutOfOrder(1), 0u);
    for (std::size_t r = 0; r < c.rounds.size(); ++r) {
      SCOPED_TRACE(::testing::Message() << "round " << r << " at " << c.rounds[r].at);
      const Round sent = PlayRound(timeline, c.rounds[r].at, c.maxRecords);
      EXPECT_EQ(sent.a, c.rounds[r].sent.a);
      EXPECT_EQ(sent.b, c.rounds[r].sent.b);
    }
    EXPECT_EQ(timeline.Ended(0), !c.loop);
    EXPECT_EQ(timeline.Ended(1), !c.loop);
  }
}

// A stream opened while the replay runs, of a file out of time order, starts at its first record
// that counts at or after the replay time: B's times go back after 4500, and its 2000 and 3000
// count at 4500 and come with it.
TEST(ReplayTimelineOrder, ALateStreamOfAFileOutOfOrderJoinsAtTheFirstRecordCountingThen) {
  KorTest::TempDir dir;
  WriteDenseAndSparse(dir);
  StrevaTest::WriteRecordFile(dir.file("b.qse"), SpikeFile({1500, 3500, 4500, 2000, 3000, 7500}));
  struct Case {
    std::uint64_t roundAt;  ///< B joins at 1000 + roundAt + 1
    Times sentOfB;
  };
  const Case cases[] = {
      {0, {1500, 3500, 4500, 2000, 3000, 7500}},
      {3000, {4500, 2000, 3000, 7500}},  // after 2000 and 3000, before the time they count at
      {4000, {7500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "round at " << c.roundAt);
    ReplayTimeline timeline(1.0, false, 0, kServerSliceUs, kServerRoundUs);
    const std::size_t a = timeline.Add(dir.file("a.qse").string(), SingleElectrode);
    const std::size_t b = timeline.Add(dir.file("b.qse").string(), SingleElectrode);
    std::string error;
    ASSERT_TRUE(timeline.Open(a, 0, error)) << error;
    PlayRound(timeline, c.roundAt, 4096);
    ASSERT_TRUE(timeline.Open(b, c.roundAt, error)) << error;
    EXPECT_EQ(timeline.OutOfOrder(b), 2u);
    EXPECT_EQ(PlayRound(timeline, c.roundAt + 100000, 4096).b, c.sentOfB);
  }
}

// ---- The clock's steps back ---------------------------------------------------------------

/// Milliseconds, as the step tables write times.
constexpr std::uint64_t kMs = 1000;

/// One slice as sent: the members in the order they sent ("BA": B first), the times each sent
/// (milliseconds, by member), whether it is the first after a clock step, and then the time
/// its stretch begins at (milliseconds).
struct StepSlice {
  std::string order;
  std::vector<Times> times;
  bool stepsBack = false;
  std::uint64_t stretchStartMs = 0;
};
std::ostream& operator<<(std::ostream& os, const StepSlice& slice) {
  os << slice.order << (slice.stepsBack ? " (steps back)" : "");
  for (const Times& times : slice.times) {
    os << " {";
    for (std::uint64_t t : times) os << " " << t;
    os << " }";
  }
  return os;
}

struct StepCase {
  const char* what;
  std::vector<Times> files;  ///< milliseconds; member i replays file i
  std::uint64_t clockSteps;  ///< of a pass
  std::vector<std::uint64_t> outOfOrder;
  /// Of each file, the indices of the records its clock steps at (the first of each stretch
  /// after the first).
  std::vector<std::vector<std::size_t>> stepsAt;
  std::vector<StepSlice> slices;  ///< every slice of every round, in order
  double speed = 0.0;
  bool loop = false;
  std::uint32_t maxRecords = 4096;
  std::vector<std::uint64_t> roundsAtMs = {0};  ///< server times
  std::uint64_t passShiftMs = 0;                ///< with loop: of the record times of a pass
  /// A member opened after the round at `lateAfterMs` (the others open at 0), and the index
  /// of its first record sent.
  std::size_t late = std::numeric_limits<std::size_t>::max();
  std::uint64_t lateAfterMs = 0;
  std::size_t lateFirst = 0;
};

// Files of two (or three) members whose times step back by more than the tolerance (1 s),
// played in rounds at chosen server times. Beside the slices themselves, checked for each:
// every member sends its file in order (each pass shifted by the span of all times); every
// slice, so every batch, holds records of one clock (stretch of a pass); the clocks of the
// slices never go back, and a slice is told as stepping back exactly where its clock is a
// later one. Slices are at least 300 ms long. Once, the step's records counted at the time of
// the record before them and went out with the records before the step.
TEST(ReplayTimelineSteps, EachStretchGoesOutWholeBeforeTheNextAndTheSliceAfterAStepSaysSo) {
  // A dense file and a sparse one, both back by 1.5 s and more after 2000 ms: stretch 0 lies
  // on the replay time at 1000..2000, stretch 1 from 2001 (their times + 1701).
  const Times dense = {1000, 1200, 1400, 1600, 1800, 2000, 300, 500, 700, 900};
  const Times sparse = {1100, 1900, 400, 800};
  // Back by 2.2 s, twice.
  const Times thrice = {5000, 5100, 5200, 3000, 3100, 3200, 1000, 1100};
  const StepCase cases[] = {
      {.what = "every file steps back once, unpaced",
       .files = {dense, sparse},
       .clockSteps = 1,
       .outOfOrder = {0, 0},
       .stepsAt = {{6}, {2}},
       .slices = {{"AB", {{1000, 1200}, {1100}}},
                  {"A", {{1400, 1600}, {}}},
                  // up to the stretch's end, not the slice's (2099)
                  {"AB", {{1800, 2000}, {1900}}},
                  {"AB", {{300, 500}, {400}}, true, 300},
                  {"AB", {{700, 900}, {800}}}}},
      {.what = "every file steps back once, paced at speed 1",
       .files = {dense, sparse},
       .clockSteps = 1,
       .outOfOrder = {0, 0},
       .stepsAt = {{6}, {2}},
       .slices = {{"AB", {{1000, 1200}, {1100}}},  // the round at 500: up to 1500
                  {"A", {{1400}, {}}},
                  {"A", {{1600, 1800}, {}}},  // the round at 1100: up to 2100
                  {"BA", {{2000}, {1900}}},
                  {"A", {{300}, {}}, true, 300},
                  {"BA", {{500}, {400}}},  // the round at 2000
                  {"AB", {{700, 900}, {800}}}},
       .speed = 1.0,
       .roundsAtMs = {500, 1100, 2000}},
      // 900000 counts at 2000, as a record alone far ahead: the step after it is no reason to
      // take it for the clock (which once held the second stretch back by 898 s).
      {.what = "a record far ahead right before every file steps back, paced at speed 1",
       .files = {{1000, 1200, 1400, 1600, 1800, 2000, 900000, 300, 500, 700, 900}, sparse},
       .clockSteps = 1,
       .outOfOrder = {1, 0},
       .stepsAt = {{7}, {2}},
       .slices = {{"AB", {{1000, 1200}, {1100}}},
                  {"A", {{1400}, {}}},
                  {"A", {{1600, 1800}, {}}},
                  {"BA", {{2000, 900000}, {1900}}},
                  {"A", {{300}, {}}, true, 300},
                  {"BA", {{500}, {400}}},
                  {"AB", {{700, 900}, {800}}}},
       .speed = 1.0,
       .roundsAtMs = {500, 1100, 2000}},
      {.what = "every file steps back twice",
       .files = {thrice, {5050, 5150, 3050, 3150, 1050, 1150}},
       .clockSteps = 2,
       .outOfOrder = {0, 0},
       .stepsAt = {{3, 6}, {2, 4}},
       .slices = {{"AB", {{5000, 5100, 5200}, {5050, 5150}}},
                  {"AB", {{3000, 3100, 3200}, {3050, 3150}}, true, 3000},
                  {"AB", {{1000, 1100}, {1050, 1150}}, true, 1000}}},
      // A's records after its step count at 2000, as records out of order.
      {.what = "one file alone steps back",
       .files = {dense, {1100, 1900, 2100, 2300}},
       .clockSteps = 0,
       .outOfOrder = {4, 0},
       .stepsAt = {{}, {}},
       .slices = {{"AB", {{1000, 1200}, {1100}}},
                  {"A", {{1400, 1600}, {}}},
                  {"AB", {{1800, 2000, 300, 500, 700, 900}, {1900}}},
                  {"B", {{}, {2100, 2300}}}}},
      // 100 and 50 lie more than a second back, but the records after them do not.
      {.what = "a lone record behind in every file",
       .files = {{1000, 1200, 1400, 100, 1600, 1800}, {1100, 1300, 50, 1500, 1700}},
       .clockSteps = 0,
       .outOfOrder = {1, 1},
       .stepsAt = {{}, {}},
       .slices = {{"AB", {{1000, 1200}, {1100}}},
                  {"BA", {{1400, 100}, {1300, 50, 1500}}},
                  {"AB", {{1600, 1800}, {1700}}}}},
      // A's second step is records out of order in its second stretch (they count at 3200).
      {.what = "one file steps back once more than the other",
       .files = {thrice, {5050, 5150, 3050, 3150, 3250}},
       .clockSteps = 1,
       .outOfOrder = {2, 0},
       .stepsAt = {{3}, {2}},
       .slices = {{"AB", {{5000, 5100, 5200}, {5050, 5150}}},
                  {"AB", {{3000, 3100, 3200, 1000, 1100}, {3050, 3150, 3250}}, true, 3000}}},
      // B's step is its last record.
      {.what = "a sparse file of a record a stretch",
       .files = {dense, {1100, 1700, 400}},
       .clockSteps = 1,
       .outOfOrder = {0, 0},
       .stepsAt = {{6}, {2}},
       .slices = {{"AB", {{1000, 1200}, {1100}}},
                  {"A", {{1400, 1600}, {}}},
                  {"BA", {{1800}, {1700}}},
                  {"A", {{2000}, {}}},
                  {"AB", {{300, 500}, {400}}, true, 300},
                  {"A", {{700, 900}, {}}}}},
      // Batches of 4: each round ends where A's would fill. Pass 1 lies 1602 ms after pass 0
      // on the replay time, and its records go out 1701 ms later than their own times (the
      // span of all times: 300..2000, plus 1): its start is no clock step.
      {.what = "every file steps back once, unpaced, looping",
       .files = {dense, sparse},
       .clockSteps = 1,
       .outOfOrder = {0, 0},
       .stepsAt = {{6}, {2}},
       .slices = {{"AB", {{1000, 1200}, {1100}}},
                  {"A", {{1400, 1600}, {}}},
                  {"AB", {{1800, 2000}, {1900}}},
                  {"AB", {{300, 500}, {400}}, true, 300},
                  {"AB", {{700, 900}, {800}}},
                  {"AB", {{2701, 2901}, {2801}}},
                  {"A", {{3101, 3301}, {}}},
                  {"AB", {{3501, 3701}, {3601}}},
                  {"AB", {{2001, 2201}, {2101}}, true, 2001},
                  {"AB", {{2401, 2601}, {2501}}}},
       .loop = true,
       .maxRecords = 4,
       .roundsAtMs = {0, 0, 0, 0, 0},
       .passShiftMs = 1701},
      // A alone up to 2100: the step went out with A's 300; B opens then and joins at its
      // first record after it, in the second stretch.
      {.what = "a stream that joins late, in the second stretch",
       .files = {dense, sparse},
       .clockSteps = 1,
       .outOfOrder = {0, 0},
       .stepsAt = {{6}, {2}},
       .slices = {{"A", {{1000, 1200}, {}}},
                  {"A", {{1400}, {}}},
                  {"A", {{1600, 1800}, {}}},
                  {"A", {{2000}, {}}},
                  {"A", {{300}, {}}, true, 300},
                  {"BA", {{500}, {400}}},
                  {"AB", {{700, 900}, {800}}}},
       .speed = 1.0,
       .roundsAtMs = {500, 1100, 2000},
       .late = 1,
       .lateAfterMs = 1100,
       .lateFirst = 2},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.what);
    KorTest::TempDir dir;
    ReplayTimeline timeline(c.speed, c.loop, 0, 300 * kMs, kServerRoundUs);
    const std::size_t n = c.files.size();
    for (std::size_t i = 0; i < n; ++i) {
      Times us;
      for (std::uint64_t t : c.files[i]) us.push_back(t * kMs);
      const std::string name = std::string(1, static_cast<char>('a' + i)) + ".qse";
      StrevaTest::WriteRecordFile(dir.file(name), SpikeFile(us));
      ASSERT_EQ(timeline.Add(dir.file(name).string(), SingleElectrode), i);
    }
    std::string error;
    for (std::size_t i = 0; i < n; ++i) {
      if (i != c.late) {
        ASSERT_TRUE(timeline.Open(i, 0, error)) << error;
      }
    }
    EXPECT_EQ(timeline.ClockSteps(), c.clockSteps);
    std::vector<StepSlice> slices;
    for (std::uint64_t at : c.roundsAtMs) {
      std::vector<std::size_t> members;
      timeline.BeginRound(at * kMs, c.maxRecords);
      while (timeline.BeginSlice(members) && slices.size() < 1000) {
        StepSlice& slice = slices.emplace_back();
        slice.times.resize(n);
        slice.stepsBack = timeline.SliceStepsBack();
        if (slice.stepsBack) slice.stretchStartMs = timeline.SliceStretchStartUs() / kMs;
        for (std::size_t member : members) {
          std::string bytes;
          timeline.Produce(member, bytes, error);
          EXPECT_TRUE(error.empty()) << error;
          slice.order += static_cast<char>('A' + member);
          for (std::uint64_t t : TimesOf(bytes)) slice.times[member].push_back(t / kMs);
        }
      }
      if (at == c.lateAfterMs && c.late < n) {
        ASSERT_TRUE(timeline.Open(c.late, at * kMs, error)) << error;
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_EQ(timeline.OutOfOrder(i), c.outOfOrder[i]) << "file " << i;
    }
    ASSERT_EQ(slices.size(), c.slices.size());
    for (std::size_t s = 0; s < slices.size(); ++s) {
      SCOPED_TRACE(::testing::Message() << "slice " << s << ": " << slices[s]);
      const StepSlice& want = c.slices[s];
      EXPECT_EQ(slices[s].order, want.order);
      for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(slices[s].times[i], i < want.times.size() ? want.times[i] : Times{});
      }
      EXPECT_EQ(slices[s].stepsBack, want.stepsBack);
      if (want.stepsBack) {
        EXPECT_EQ(slices[s].stretchStartMs, want.stretchStartMs);
      }
    }
    // Each member in file order, pass after pass; the clock of each record (pass x clock
    // steps + its stretch), one for each slice, never going back.
    std::vector<std::size_t> sent(n);
    for (std::size_t i = 0; i < n; ++i) sent[i] = i == c.late ? c.lateFirst : 0;
    std::uint64_t clock = 0;
    for (std::size_t s = 0; s < slices.size(); ++s) {
      SCOPED_TRACE(::testing::Message() << "slice " << s << ": " << slices[s]);
      std::optional<std::uint64_t> sliceClock;
      for (std::size_t i = 0; i < n; ++i) {
        const Times& file = c.files[i];
        for (std::uint64_t t : slices[s].times[i]) {
          const std::size_t pass = sent[i] / file.size();
          const std::size_t index = sent[i] % file.size();
          ++sent[i];
          ASSERT_EQ(t, file[index] + pass * c.passShiftMs) << "record " << index << " of " << i;
          const auto& steps = c.stepsAt[i];
          const std::uint64_t at =
              pass * c.clockSteps +
              static_cast<std::uint64_t>(std::upper_bound(steps.begin(), steps.end(), index) -
                                         steps.begin());
          if (!sliceClock) sliceClock = at;
          EXPECT_EQ(at, *sliceClock) << "a slice of two clocks, at record " << index << " of " << i;
        }
      }
      ASSERT_TRUE(sliceClock) << "a slice without records";
      EXPECT_GE(*sliceClock, clock) << "a record of an earlier clock after a later one";
      EXPECT_EQ(slices[s].stepsBack, *sliceClock > clock);
      clock = std::max(clock, *sliceClock);
    }
  }
}

TEST(ReplayTimelineOpen, RefusesFilesItCannotReplayAndEndsAnEmptyOneAtOnce) {
  KorTest::TempDir dir;
  StrevaTest::WriteRecordFile(dir.file("empty.qse"), "");
  StrevaTest::WriteRecordFile(dir.file("partial.qse"), SpikeFile({5000}) + std::string(50, '\0'));
  {
    std::ofstream(dir.file("short.qse"), std::ios::binary) << "######## Korvantis Data";
    std::ofstream(dir.file("alien.qse"), std::ios::binary) << std::string(20000, 'x');
  }
  struct Case {
    const char* file;
    const char* error;  ///< in the refusal; null: opens
    std::vector<std::uint64_t> times;
  };
  const Case cases[] = {
      {"missing.qse", "cannot be read or has no record-file header", {}},
      {"alien.qse", "cannot be read or has no record-file header", {}},
      {"short.qse", "is shorter than its header", {}},
      {"empty.qse", nullptr, {}},
      {"partial.qse", nullptr, {5000}},  // the partial record after it is left out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ReplayTimeline timeline(0.0, true, 0, kServerSliceUs, kServerRoundUs);
    const std::size_t member = timeline.Add(dir.file(c.file).string(), SingleElectrode);
    std::string error;
    const bool opened = timeline.Open(member, 0, error);
    if (c.error != nullptr) {
      EXPECT_FALSE(opened);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(opened) << error;
    const Times times = PlayRound(timeline, 0, 4).a;
    EXPECT_EQ(times.size(), c.times.empty() ? 0u : 4u) << "a looping file fills a batch";
    if (!c.times.empty()) {
      EXPECT_EQ(times.front(), c.times.front());
    }
    EXPECT_EQ(timeline.Ended(member), c.times.empty());
  }
}

}  // namespace
