// The replay's timeline in process, on server times the test chooses: where a stream opened
// while the replay runs joins it, the unpaced rounds, and files that cannot be replayed.

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReplayTimeline.h"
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

// A and B (members 0 and 1) both opened at server time 0.
void OpenBoth(ReplayTimeline& timeline, const KorTest::TempDir& dir) {
  std::string error;
  ASSERT_EQ(timeline.Add(dir.file("a.qse").string(), SingleElectrode), 0u);
  ASSERT_EQ(timeline.Add(dir.file("b.qse").string(), SingleElectrode), 1u);
  ASSERT_TRUE(timeline.Open(0, 0, error)) << error;
  ASSERT_TRUE(timeline.Open(1, 0, error)) << error;
}

// The times A and B send in the round at server time `at`.
Round PlayRound(ReplayTimeline& timeline, std::uint64_t at, std::uint32_t maxRecords) {
  timeline.BeginRound(at, maxRecords);
  std::string error, bytesA, bytesB;
  timeline.Produce(0, bytesA, error);
  timeline.Produce(1, bytesB, error);
  EXPECT_TRUE(error.empty()) << error;
  return {TimesOf(bytesA), TimesOf(bytesB)};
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
    ReplayTimeline timeline(1.0, c.loop, 0);
    const std::size_t a = timeline.Add(dir.file("a.qse").string(), SingleElectrode);
    const std::size_t b = timeline.Add(dir.file("b.qse").string(), SingleElectrode);
    std::string error, bytes;
    ASSERT_TRUE(timeline.Open(a, 0, error)) << error;
    timeline.BeginRound(c.roundAt, 4096);
    timeline.Produce(a, bytes, error);
    ASSERT_TRUE(timeline.Open(b, c.roundAt, error)) << error;
    timeline.BeginRound(c.roundAt + 100000, 4096);
    bytes.clear();
    timeline.Produce(b, bytes, error);
    EXPECT_TRUE(error.empty()) << error;
    std::vector<std::uint64_t> times = TimesOf(bytes);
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
  ReplayTimeline timeline(1.0, false, 50000);
  const std::size_t a = timeline.Add(dir.file("a.qse").string(), SingleElectrode);
  const std::size_t b = timeline.Add(dir.file("b.qse").string(), SingleElectrode);
  std::string error, bytesA, bytesB;
  ASSERT_TRUE(timeline.Open(a, 0, error)) << error;
  timeline.BeginRound(40000, 4096);
  EXPECT_EQ(timeline.Produce(a, bytesA, error), 0u) << "nothing is due while it gathers";
  ASSERT_TRUE(timeline.Open(b, 49999, error)) << error;
  timeline.BeginRound(50000 + 600, 4096);  // 600 us after the clock started
  timeline.Produce(a, bytesA, error);
  timeline.Produce(b, bytesB, error);
  EXPECT_EQ(TimesOf(bytesA), (std::vector<std::uint64_t>{1000}));
  EXPECT_EQ(TimesOf(bytesB), (std::vector<std::uint64_t>{1500}));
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
    ReplayTimeline timeline(0.0, loop, 0);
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
  ReplayTimeline timeline(1.0, false, 0);
  ASSERT_NO_FATAL_FAILURE(OpenBoth(timeline, dir));
  for (const Case& round : rounds) {
    SCOPED_TRACE(::testing::Message() << "round at " << round.at);
    const Round sent = PlayRound(timeline, round.at, 3);
    EXPECT_EQ(sent.a, round.sent.a);
    EXPECT_EQ(sent.b, round.sent.b);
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
    ReplayTimeline timeline(0.0, true, 0);
    const std::size_t member = timeline.Add(dir.file(c.file).string(), SingleElectrode);
    std::string error, bytes;
    const bool opened = timeline.Open(member, 0, error);
    if (c.error != nullptr) {
      EXPECT_FALSE(opened);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(opened) << error;
    timeline.BeginRound(0, 4);
    timeline.Produce(member, bytes, error);
    EXPECT_EQ(TimesOf(bytes).size(), c.times.empty() ? 0u : 4u) << "a looping file fills a batch";
    if (!c.times.empty()) {
      EXPECT_EQ(TimesOf(bytes).front(), c.times.front());
    }
    EXPECT_EQ(timeline.Ended(member), c.times.empty());
  }
}

}  // namespace
