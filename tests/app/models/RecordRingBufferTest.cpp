#include "models/RecordRingBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <cstddef>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "log/LogFile.h"
#include "platform/RecordingUiServices.h"
#include "support/TempDir.h"

// Test-only view of the chunks (a friend of the buffer).
struct RecordRingBufferProbe {
  static int ChunkCount(const RecordRingBuffer& b) { return static_cast<int>(b.mRings.size()); }
  static int CurrentChunk(const RecordRingBuffer& b) { return b.mCurrentRing; }
  static int RecordsIn(const RecordRingBuffer& b, int chunk) { return b.mRings[chunk].count; }
  static bool HasRoom(const RecordRingBuffer& b, int chunk) {
    return b.mRings[chunk].data != nullptr;
  }
  // Every stored record, chunk by chunk in list order, oldest first within a chunk.
  template <typename Record>
  static std::vector<Record> Dump(const RecordRingBuffer& b) {
    std::vector<Record> out;
    for (const auto& ring : b.mRings) {
      for (int i = 0; i < ring.count; ++i) {
        Record r;
        std::memcpy(&r, ring.data.get() + static_cast<size_t>(i) * sizeof(Record), sizeof(r));
        out.push_back(r);
      }
    }
    return out;
  }
};

namespace {

using Probe = RecordRingBufferProbe;
constexpr uint64_t kUint64Max = std::numeric_limits<uint64_t>::max();

// A record with its timestamp behind another field, so the offset matters.
struct Record {
  uint64_t sequence;   // arrival number
  uint64_t timestamp;  // at offset 8
};
static_assert(sizeof(Record) == 16 && offsetof(Record, timestamp) == 8);

struct Found {
  int result;
  Record record;
};

Found After(const RecordRingBuffer& b, uint64_t t) {
  Found f{0, {~0ull, ~0ull}};
  f.result = b.GetRecordAfter(t, &f.record);
  return f;
}

Found Before(const RecordRingBuffer& b, uint64_t t) {
  Found f{0, {~0ull, ~0ull}};
  f.result = b.GetRecordBefore(t, &f.record);
  return f;
}

// Timestamp-only records, as the histogram plots store them.
void AddTimestamp(RecordRingBuffer& b, uint64_t t) { ASSERT_EQ(b.AddRecord(&t), 0); }

TEST(RecordRingBufferInitialize, ChecksTheRecordLayout) {
  struct Case {
    int size, offset, result;
  };
  const Case cases[] = {{8, 0, 0},   {16, 8, 0}, {184, 6, 0}, {0, 0, -1}, {-8, 0, -1},
                        {8, -1, -1}, {8, 1, -1}, {7, 0, -1},  {16, 9, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " offset " << c.offset);
    RecordRingBuffer b;
    EXPECT_EQ(b.Initialize(c.size, c.offset), c.result);
    EXPECT_EQ(Probe::ChunkCount(b), c.result == 0 ? 1 : 0);
    EXPECT_EQ(Probe::CurrentChunk(b), c.result == 0 ? 0 : -1);
  }
}

TEST(RecordRingBufferAddRecord, BeforeInitializeStoresNothing) {
  RecordRingBuffer b;
  uint64_t t = 5;
  EXPECT_EQ(b.AddRecord(&t), -1);
  EXPECT_EQ(b.AddRecord(&t), -1);
  EXPECT_EQ(After(b, 0).result, -1);
  EXPECT_EQ(Before(b, 10).result, -1);
}

TEST(RecordRingBufferAddRecord, FifteenHundredRecordsFillTwoChunks) {
  RecordRingBuffer b;
  ASSERT_EQ(b.Initialize(8, 0), 0);
  b.SetKeepTime(1000000);
  for (uint64_t t = 1; t <= 1500; ++t) AddTimestamp(b, t * 10);
  EXPECT_EQ(Probe::ChunkCount(b), 2);
  EXPECT_EQ(Probe::CurrentChunk(b), 1);
  EXPECT_EQ(Probe::RecordsIn(b, 0), 1000);
  EXPECT_EQ(Probe::RecordsIn(b, 1), 500);
  EXPECT_EQ(b.GetLastTimestamp(), 15000u);
}

TEST(RecordRingBufferAddRecord, RecycledUntilIsTheLatestTimeLetGo) {
  RecordRingBuffer b;
  ASSERT_EQ(b.Initialize(8, 0), 0);
  b.SetKeepTime(100);
  // Chunk 0 holds 10..10000; it is still held after a jump far ahead (a chunk is reused only
  // once full), and let go of once chunk 1 fills.
  for (uint64_t t = 1; t <= 1000; ++t) AddTimestamp(b, t * 10);
  AddTimestamp(b, 50000000);
  EXPECT_EQ(b.GetRecycledUntil(), 0u);
  uint64_t found = 0;
  ASSERT_EQ(b.GetRecordAfter(0, &found), 0);
  EXPECT_EQ(found, 10u);
  for (uint64_t t = 1; t <= 999; ++t) AddTimestamp(b, 50000000 + t);
  AddTimestamp(b, 60000000);
  EXPECT_EQ(b.GetRecycledUntil(), 10000u);
  // Out of order inside a chunk: the latest time counts, not the last one added.
  RecordRingBuffer unsorted;
  ASSERT_EQ(unsorted.Initialize(8, 0), 0);
  unsorted.SetKeepTime(100);
  for (uint64_t t = 1; t <= 1000; ++t) AddTimestamp(unsorted, t == 500 ? 90000 : t * 10);
  for (uint64_t t = 1; t <= 1000; ++t) AddTimestamp(unsorted, 1000000 + t);
  AddTimestamp(unsorted, 2000000);
  EXPECT_EQ(unsorted.GetRecycledUntil(), 90000u);
  unsorted.ClearRingBuffer();
  EXPECT_EQ(unsorted.GetRecycledUntil(), 0u);
}

TEST(RecordRingBufferAddRecord, SteadyStreamReachesASteadyChunkCount) {
  RecordRingBuffer b;
  ASSERT_EQ(b.Initialize(8, 0), 0);
  // 1 record per 10 us and 5 ms to keep: 500 records must stay, so two chunks suffice.
  b.SetKeepTime(5000);
  int most = 0;
  for (uint64_t i = 1; i <= 200000; ++i) {
    AddTimestamp(b, i * 10);
    most = std::max(most, Probe::ChunkCount(b));
  }
  EXPECT_EQ(most, 2);
  // What the keep time promises is still there.
  uint64_t found = 0;
  ASSERT_EQ(b.GetRecordAfter(200000 * 10 - 5000, &found), 0);
  EXPECT_EQ(found, 200000u * 10 - 4990);
}

// A stream that starts afresh again and again (a replay whose times go back: each new clock
// empties the buffer) keeps the chunks one stretch needs, within the bound: the emptied chunks
// take the next records before a chunk is made, and only the last stretch's records are held.
TEST(RecordRingBufferClear, StretchesAfterClearsReuseTheEmptiedChunks) {
  struct Row {
    const char* what;
    size_t maxBytes;
    int64_t keepTime;
    uint64_t records;  // per stretch, 10 us apart, each stretch from the same time
    int most;          // chunks
  };
  const Row rows[] = {
      {"keep time of 500 records", RecordRingBuffer::kMaxBytes, 5000, 3500, 2},
      {"keep time of 2500 records", RecordRingBuffer::kMaxBytes, 25000, 9000, 4},
      {"keep time past the bound", 4 * 1000 * sizeof(Record), 1000000000, 10000, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RecordRingBuffer b(nullptr, row.maxBytes);
    ASSERT_EQ(b.Initialize(sizeof(Record), offsetof(Record, timestamp)), 0);
    b.SetKeepTime(row.keepTime);
    uint64_t sequence = 0;
    int most = 0;
    for (int stretch = 0; stretch < 50; ++stretch) {
      if (stretch > 0) {
        ASSERT_EQ(b.ClearRingBuffer(), 0);
      }
      for (uint64_t i = 1; i <= row.records; ++i) {
        const Record r{++sequence, 1000000 + i * 10};
        ASSERT_EQ(b.AddRecord(&r), 0);
        most = std::max(most, Probe::ChunkCount(b));
      }
    }
    EXPECT_EQ(most, row.most);
    const uint64_t lastStretch = sequence - row.records;
    for (const Record& r : Probe::Dump<Record>(b)) ASSERT_GT(r.sequence, lastStretch);
    // What the keep time promises of the last stretch is still there.
    const uint64_t last = 1000000 + row.records * 10;
    const auto from = static_cast<uint64_t>(std::min<int64_t>(row.keepTime, 5000));
    const Found found = After(b, last - from);
    ASSERT_EQ(found.result, 0);
    EXPECT_EQ(found.record.timestamp, last - from + 10);
  }
}

// The answer the chunked search must give, from every stored record put in time order.
struct Oracle {
  explicit Oracle(std::vector<Record> stored) : records(std::move(stored)) {
    for (const Record& r : records) times.push_back(r.timestamp);
    std::sort(times.begin(), times.end());
    for (const Record& r : records) held.insert({r.sequence, r.timestamp});
  }
  std::optional<uint64_t> After(uint64_t t) const {
    const auto it = std::upper_bound(times.begin(), times.end(), t);
    return it == times.end() ? std::nullopt : std::optional(*it);
  }
  std::optional<uint64_t> Before(uint64_t t) const {
    const auto it = std::lower_bound(times.begin(), times.end(), t);
    return it == times.begin() ? std::nullopt : std::optional(*(it - 1));
  }
  bool Holds(const Record& r) const { return held.count({r.sequence, r.timestamp}) == 1; }

  std::vector<Record> records;
  std::vector<uint64_t> times;
  std::set<std::pair<uint64_t, uint64_t>> held;
};

void CheckAgainstOracle(const RecordRingBuffer& b, std::mt19937_64& random) {
  Oracle oracle{Probe::Dump<Record>(b)};
  ASSERT_FALSE(oracle.records.empty());
  uint64_t low = kUint64Max, high = 0;
  for (const Record& r : oracle.records) {
    low = std::min(low, r.timestamp);
    high = std::max(high, r.timestamp);
  }
  std::vector<uint64_t> times = {0,    1,        low - 1,          low, low + 1, high - 1,
                                 high, high + 1, uint64_t{1} << 62};
  std::uniform_int_distribution<size_t> pick(0, oracle.records.size() - 1);
  std::uniform_int_distribution<uint64_t> around(low > 100 ? low - 100 : 0, high + 100);
  for (int i = 0; i < 300; ++i) {
    const uint64_t stored = oracle.records[pick(random)].timestamp;
    times.insert(times.end(), {stored - 1, stored, stored + 1, around(random)});
  }
  // Walks as the plots do them, forward through every timestamp and back again: each step
  // passes the timestamp just found back in.
  std::vector<uint64_t> distinct = oracle.times;
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::vector<uint64_t> walked;
  // A faulty search could walk in circles: never more steps than timestamps.
  for (Found f = After(b, low - 1); f.result == 0 && walked.size() <= distinct.size();
       f = After(b, f.record.timestamp)) {
    walked.push_back(f.record.timestamp);
  }
  EXPECT_EQ(walked, distinct);
  walked.clear();
  for (Found f = Before(b, high + 1); f.result == 0 && walked.size() <= distinct.size();
       f = Before(b, f.record.timestamp)) {
    walked.push_back(f.record.timestamp);
  }
  std::reverse(walked.begin(), walked.end());
  EXPECT_EQ(walked, distinct);

  for (uint64_t t : times) {
    SCOPED_TRACE(testing::Message() << "t = " << t);
    const Found after = After(b, t);
    const auto expectedAfter = oracle.After(t);
    ASSERT_EQ(after.result, expectedAfter ? 0 : -1);
    if (expectedAfter) {
      EXPECT_EQ(after.record.timestamp, *expectedAfter);
      EXPECT_TRUE(oracle.Holds(after.record));
    }
    const Found before = Before(b, t);
    const auto expectedBefore = oracle.Before(t);
    ASSERT_EQ(before.result, expectedBefore ? 0 : -1);
    if (expectedBefore) {
      EXPECT_EQ(before.record.timestamp, *expectedBefore);
      EXPECT_TRUE(oracle.Holds(before.record));
    }
  }
}

// Non-decreasing timestamps with many duplicates and a short keep time, so that chunks are
// reused and their list order stops being their time order.
TEST(RecordRingBufferSearch, MatchesABruteForceSearch) {
  for (const int64_t keepTime : {0, 700, 3000}) {
    SCOPED_TRACE(testing::Message() << "keep time " << keepTime);
    RecordRingBuffer b;
    ASSERT_EQ(b.Initialize(sizeof(Record), offsetof(Record, timestamp)), 0);
    b.SetKeepTime(keepTime);
    std::mt19937_64 random(static_cast<uint64_t>(keepTime) + 1);
    std::discrete_distribution<int> step({40, 20, 10, 10, 5, 5, 5, 5});  // 0..7 us, often 0
    uint64_t t = 1000;
    bool sawListOutOfTimeOrder = false;
    for (uint64_t i = 0; i < 12000; ++i) {
      t += static_cast<uint64_t>(step(random));
      // Bursts of one timestamp longer than a chunk, now and then.
      if (i % 4000 == 3999) {
        for (int k = 0; k < 1200; ++k) {
          const Record same{i, t};
          ASSERT_EQ(b.AddRecord(&same), 0);
        }
      }
      const Record r{i, t};
      ASSERT_EQ(b.AddRecord(&r), 0);
      if (i % 997 == 0 || i % 1000 == 999 || i % 1000 == 0) {
        CheckAgainstOracle(b, random);
        const auto dump = Probe::Dump<Record>(b);
        sawListOutOfTimeOrder |= !std::is_sorted(
            dump.begin(), dump.end(),
            [](const Record& x, const Record& y) { return x.timestamp < y.timestamp; });
      }
    }
    EXPECT_TRUE(sawListOutOfTimeOrder);
    EXPECT_LE(Probe::ChunkCount(b), 6);
  }
}

TEST(RecordRingBufferSearch, EqualTimestampsAreSkipped) {
  RecordRingBuffer b;
  ASSERT_EQ(b.Initialize(sizeof(Record), offsetof(Record, timestamp)), 0);
  const uint64_t times[] = {10, 20, 20, 20, 30};
  for (uint64_t i = 0; i < std::size(times); ++i) {
    const Record r{i, times[i]};
    ASSERT_EQ(b.AddRecord(&r), 0);
  }
  // A walk from before the first record meets each timestamp once, the first of equal ones.
  std::vector<uint64_t> walked;
  for (Found f = After(b, 0); f.result == 0 && walked.size() < 10;
       f = After(b, f.record.timestamp)) {
    walked.push_back(f.record.sequence);
  }
  EXPECT_EQ(walked, (std::vector<uint64_t>{0, 1, 4}));
  EXPECT_EQ(Before(b, 30).record.sequence, 3u);  // the newest of the equal ones
  EXPECT_EQ(Before(b, 10).result, -1);
  EXPECT_EQ(After(b, 30).result, -1);
}

// A window start before time 0 wraps to just below 2^64; it still lies before every record.
TEST(RecordRingBufferSearch, WrappedWindowStartFindsTheOldestRecord) {
  RecordRingBuffer b;
  ASSERT_EQ(b.Initialize(8, 0), 0);
  for (uint64_t t : {5, 6, 7}) AddTimestamp(b, t);
  uint64_t found = 0;
  ASSERT_EQ(b.GetRecordAfter(uint64_t{0} - 20000, &found), 0);
  EXPECT_EQ(found, 5u);
}

// Where a chunk's timestamps go backward, the search scans it from the oldest record.
TEST(RecordRingBufferSearch, UnsortedChunkIsScannedInArrivalOrder) {
  RecordRingBuffer b;
  ASSERT_EQ(b.Initialize(8, 0), 0);
  for (uint64_t t : {10, 50, 20, 30, 40}) AddTimestamp(b, t);
  uint64_t found = 0;
  ASSERT_EQ(b.GetRecordAfter(25, &found), 0);
  EXPECT_EQ(found, 50u);
  ASSERT_EQ(b.GetRecordBefore(35, &found), 0);
  EXPECT_EQ(found, 30u);
}

// The chunk that was just reset for reuse holds no record; its timestamps are 0.
TEST(RecordRingBufferSearch, JustResetChunkIsNeverChosen) {
  RecordRingBuffer b;
  ASSERT_EQ(b.Initialize(8, 0), 0);
  b.SetKeepTime(100);
  for (uint64_t i = 0; i < 2000; ++i) AddTimestamp(b, 1000 + i);
  // Chunk 1 (2000..2999) filled up and chunk 0 (1000..1999) was reset to take the next record.
  ASSERT_EQ(Probe::ChunkCount(b), 2);
  ASSERT_EQ(Probe::CurrentChunk(b), 0);
  ASSERT_EQ(Probe::RecordsIn(b, 0), 0);
  uint64_t found = 12345;
  EXPECT_EQ(b.GetRecordBefore(500, &found), -1);   // the empty chunk's last (0) is below 500
  EXPECT_EQ(b.GetRecordBefore(1001, &found), -1);  // chunk 0 held 1000..1999 and was reset
  EXPECT_EQ(found, 12345u);
  EXPECT_EQ(b.GetRecordBefore(2500, &found), 0);
  EXPECT_EQ(found, 2499u);
  EXPECT_EQ(b.GetRecordAfter(kUint64Max - 5, &found), 0);  // wrapped: the oldest record
  EXPECT_EQ(found, 2000u);

  RecordRingBuffer empty;
  ASSERT_EQ(empty.Initialize(8, 0), 0);
  for (uint64_t t : {uint64_t{0}, uint64_t{1}, uint64_t{5000}, kUint64Max - 5, kUint64Max}) {
    EXPECT_EQ(empty.GetRecordAfter(t, &found), -1);
    EXPECT_EQ(empty.GetRecordBefore(t, &found), -1);
  }
}

// ---- Every record of a time range ------------------------------------------------------------

/// The arrival numbers of the records ForEachRecordIn hands on for [from, to], in its order.
std::vector<uint64_t> Walked(const RecordRingBuffer& b, uint64_t from, uint64_t to) {
  std::vector<uint64_t> sequences;
  b.ForEachRecordIn(from, to, [&](const void* record, uint64_t timestamp) {
    Record r;
    std::memcpy(&r, record, sizeof r);
    EXPECT_EQ(r.timestamp, timestamp);
    sequences.push_back(r.sequence);
  });
  return sequences;
}

/// What the walk must hand on: every record the chunks hold stamped in [from, to], in arrival
/// order.
std::vector<uint64_t> Held(const RecordRingBuffer& b, uint64_t from, uint64_t to) {
  std::vector<uint64_t> sequences;
  for (const Record& r : Probe::Dump<Record>(b)) {
    if (r.timestamp >= from && r.timestamp <= to) sequences.push_back(r.sequence);
  }
  std::sort(sequences.begin(), sequences.end());
  return sequences;
}

struct RangeCase {
  std::string name;
  std::vector<uint64_t> times;  // in arrival order; record i has sequence i
  uint64_t from;
  uint64_t to;
  std::vector<uint64_t> walked;
};
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class RecordRingBufferRange : public testing::TestWithParam<RangeCase> {};

TEST_P(RecordRingBufferRange, HandsOnEveryRecordStampedInItAsTheyCame) {
  const RangeCase& c = GetParam();
  RecordRingBuffer b;
  ASSERT_EQ(b.Initialize(sizeof(Record), offsetof(Record, timestamp)), 0);
  for (uint64_t i = 0; i < c.times.size(); ++i) {
    const Record r{i, c.times[i]};
    ASSERT_EQ(b.AddRecord(&r), 0);
  }
  EXPECT_EQ(Walked(b, c.from, c.to), c.walked);
}

const std::vector<uint64_t> kEqualTimes = {10, 20, 20, 20, 30};
const std::vector<uint64_t> kOutOfOrder = {10, 50, 20, 30, 40};

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordRingBufferRange,
    testing::Values(RangeCase{"EqualTimesAtOneTime", kEqualTimes, 20, 20, {1, 2, 3}},
                    RangeCase{"EqualTimesAtTheStart", kEqualTimes, 20, 30, {1, 2, 3, 4}},
                    RangeCase{"EqualTimesAtTheEnd", kEqualTimes, 0, 20, {0, 1, 2, 3}},
                    RangeCase{"BetweenTwoTimes", kEqualTimes, 21, 29, {}},
                    RangeCase{"AfterTheLast", kEqualTimes, 31, kUint64Max, {}},
                    RangeCase{"AnEmptyRange", kEqualTimes, 30, 20, {}},
                    RangeCase{"EveryRecord", kEqualTimes, 0, kUint64Max, {0, 1, 2, 3, 4}},
                    RangeCase{"OutOfOrderAsTheyCame", kOutOfOrder, 15, 45, {2, 3, 4}},
                    RangeCase{"OutOfOrderAll", kOutOfOrder, 0, 50, {0, 1, 2, 3, 4}},
                    RangeCase{"OneStampedZero", {0, 0, 5}, 0, 0, {0, 1}}),
    [](const testing::TestParamInfo<RangeCase>& p) { return p.param.name; });

// The record before a time: the latest stamped earlier than it, of those stamped alike the
// last to come, whatever order the records came in.
struct BeforeCase {
  std::string name;
  std::vector<uint64_t> times;  // in arrival order; record i has sequence i
  uint64_t t;
  int64_t sequence;  // of the record found; -1: none
};
void PrintTo(const BeforeCase& c, std::ostream* os) { *os << c.name; }

class RecordRingBufferBefore : public testing::TestWithParam<BeforeCase> {};

TEST_P(RecordRingBufferBefore, FindsTheLatestStampedEarlierThanTheTime) {
  const BeforeCase& c = GetParam();
  RecordRingBuffer b;
  ASSERT_EQ(b.Initialize(sizeof(Record), offsetof(Record, timestamp)), 0);
  b.SetKeepTime(1000000000);
  for (uint64_t i = 0; i < c.times.size(); ++i) {
    const Record r{i, c.times[i]};
    ASSERT_EQ(b.AddRecord(&r), 0);
  }
  const Found f = Before(b, c.t);
  if (c.sequence < 0) {
    EXPECT_EQ(f.result, -1);
    return;
  }
  ASSERT_EQ(f.result, 0);
  EXPECT_EQ(f.record.sequence, static_cast<uint64_t>(c.sequence));
  EXPECT_EQ(f.record.timestamp, c.times[static_cast<std::size_t>(c.sequence)]);
}

// Every 10 us over two chunks, the last record of the first chunk coming after the first of
// the second.
std::vector<uint64_t> LateIntoTheNextChunk() {
  std::vector<uint64_t> times;
  for (uint64_t i = 1; i <= 1002; ++i) times.push_back(10 * i);
  std::swap(times[999], times[1000]);
  return times;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordRingBufferBefore,
    testing::Values(BeforeCase{"InTimeOrder", {10, 20, 20, 30}, 25, 2},
                    BeforeCase{"InTimeOrderAtAStamp", {10, 20, 30}, 30, 1},
                    BeforeCase{"InTimeOrderNoneBefore", {10, 20}, 10, -1},
                    BeforeCase{"OutOfOrderTheLatestNotTheLastToCome", kOutOfOrder, 55, 1},
                    BeforeCase{"OutOfOrderBetweenTwoTimes", kOutOfOrder, 45, 4},
                    BeforeCase{"OutOfOrderStampedAlike", {30, 10, 30, 20}, 35, 2},
                    BeforeCase{"OutOfOrderNoneBefore", {20, 10, 30}, 10, -1},
                    BeforeCase{"LateIntoTheNextChunk", LateIntoTheNextChunk(), 10005, 1000},
                    BeforeCase{"LateIntoTheNextChunkPastIt", LateIntoTheNextChunk(), 10015, 999}),
    [](const testing::TestParamInfo<BeforeCase>& p) { return p.param.name; });

// Streams of many records, against what the chunks hold: chunks reused (their list order is
// then no longer time order), let go early at the bound, emptied for a fresh start, runs of
// one time longer than a chunk, records out of order.
struct StreamCase {
  std::string name;
  int64_t keepTime;
  size_t maxBytes;
  /// The step from one record's time to the next's (may wrap below: a step back).
  std::function<uint64_t(std::mt19937_64&, uint64_t index)> step;
  uint64_t clearEvery;  ///< 0: never; else a fresh start (from time 1000) every this many
};
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class RecordRingBufferStream : public testing::TestWithParam<StreamCase> {};

uint64_t OftenEqual(std::mt19937_64& random, uint64_t) {
  std::discrete_distribution<int> step({40, 20, 10, 10, 5, 5, 5, 5});  // 0..7 us, often 0
  return static_cast<uint64_t>(step(random));
}

TEST_P(RecordRingBufferStream, TheWalkHandsOnWhatTheChunksHoldAsItCame) {
  const StreamCase& c = GetParam();
  RecordRingBuffer b(nullptr, c.maxBytes);
  ASSERT_EQ(b.Initialize(sizeof(Record), offsetof(Record, timestamp)), 0);
  b.SetKeepTime(c.keepTime);
  std::mt19937_64 random(7);
  uint64_t t = 1000;
  for (uint64_t i = 0; i < 12000; ++i) {
    if (c.clearEvery != 0 && i % c.clearEvery == 0 && i > 0) {
      ASSERT_EQ(b.ClearRingBuffer(), 0);
      t = 1000;
    }
    t += c.step(random, i);
    const Record r{i, t};
    ASSERT_EQ(b.AddRecord(&r), 0);
    if (i % 997 != 0 && i % 1000 != 999) continue;
    const std::vector<Record> stored = Probe::Dump<Record>(b);
    std::uniform_int_distribution<size_t> pick(0, stored.size() - 1);
    std::vector<std::pair<uint64_t, uint64_t>> ranges = {{0, kUint64Max}, {t, t}, {t + 1, t + 5}};
    for (int k = 0; k < 40; ++k) {
      const uint64_t a = stored[pick(random)].timestamp;
      const uint64_t z = stored[pick(random)].timestamp;
      ranges.insert(ranges.end(), {{a, a}, {std::min(a, z), std::max(a, z)}, {a + 1, a + 40}});
    }
    for (const auto& [from, to] : ranges) {
      SCOPED_TRACE(testing::Message() << "record " << i << ", [" << from << ", " << to << "]");
      ASSERT_EQ(Walked(b, from, to), Held(b, from, to));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordRingBufferStream,
    testing::Values(
        StreamCase{"InTimeOrderOftenEqual", 700, RecordRingBuffer::kMaxBytes, OftenEqual, 0},
        StreamCase{"RunsOfOneTimeLongerThanAChunk", 3000, RecordRingBuffer::kMaxBytes,
                   [](std::mt19937_64& random, uint64_t i) {
                     return i % 4000 < 1200 ? 0 : OftenEqual(random, i);
                   },
                   0},
        StreamCase{"OutOfOrderNowAndThen", 700, RecordRingBuffer::kMaxBytes,
                   [](std::mt19937_64& random, uint64_t i) {
                     return i % 50 == 49 ? uint64_t{0} - 30 : OftenEqual(random, i) + 2;
                   },
                   0},
        StreamCase{"AtTheBound", int64_t{1} << 40, 4 * 1000 * sizeof(Record), OftenEqual, 0},
        StreamCase{"StartedAfreshNowAndThen", 2000, RecordRingBuffer::kMaxBytes, OftenEqual, 2500}),
    [](const testing::TestParamInfo<StreamCase>& p) { return p.param.name; });

// Allocation fails on demand.
class StarvedRingBuffer : public RecordRingBuffer {
 public:
  using RecordRingBuffer::RecordRingBuffer;
  bool fail = false;
  int attempts = 0;

 protected:
  std::unique_ptr<std::byte[]> AllocateChunkData(size_t bytes) override {
    ++attempts;
    return fail ? nullptr : RecordRingBuffer::AllocateChunkData(bytes);
  }
};

// A log in a temporary directory whose boxes are recorded.
struct RecordedLog {
  RecordedLog() { EXPECT_EQ(log.SetLogFilename(dir.wfile("models.txt")), 0); }
  // The ERROR lines written so far, message part only.
  std::vector<std::string> ErrorLines() const {
    std::ifstream in(dir.file("models.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("-*  ERROR  *- ", 0) != 0) continue;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line.substr(line.find(" - ") + 3));
    }
    return lines;
  }
  KorTest::TempDir dir;
  RecordingUiServices ui;
  LogFile log{&ui};
};

constexpr wchar_t kNoChunk[] =
    L"Error allocating memory in RecordRingBuffer::AddRecord(), cannot create ring buffers";

TEST(RecordRingBufferBound, PastItsBytesTheOldestChunkGoesEarlyWithOneWarning) {
  RecordedLog recorded;
  // Room for four chunks of 8-byte records, and a keep time no stream here gets past.
  RecordRingBuffer b(&recorded.log, 4 * 1000 * 8);
  ASSERT_EQ(b.Initialize(8, 0), 0);
  b.SetKeepTime(1000000000);
  for (uint64_t t = 1; t <= 10000; ++t) AddTimestamp(b, t);
  EXPECT_EQ(Probe::ChunkCount(b), 4);
  // Chunks went oldest first: 1..7000 are gone, and the buffer says so.
  EXPECT_EQ(b.GetRecycledUntil(), 7000u);
  uint64_t oldest = 0;
  ASSERT_EQ(b.GetRecordAfter(0, &oldest), 0);
  EXPECT_EQ(oldest, 7001u);
  // Times that stand still (a clock that stopped) are bounded the same way.
  for (int i = 0; i < 10000; ++i) AddTimestamp(b, 20000);
  EXPECT_EQ(Probe::ChunkCount(b), 4);
  std::ifstream in(recorded.dir.file("models.txt"));
  int warnings = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("RecordRingBuffer::AddRecord() - Warning") != std::string::npos) ++warnings;
  }
  EXPECT_EQ(warnings, 1);
  EXPECT_TRUE(recorded.ui.MessageTexts().empty()) << "a WARNING shows no box";
}

TEST(RecordRingBufferReports, RecordsBeforeInitializeAreReportedOnce) {
  RecordedLog recorded;
  RecordRingBuffer b(&recorded.log);
  uint64_t t = 5;
  for (int i = 0; i < 100; ++i) EXPECT_EQ(b.AddRecord(&t), -1);
  const char text[] = "Error adding record to ring buffer, current ring is negative";
  EXPECT_EQ(recorded.ui.MessageTexts(),
            std::vector<std::wstring>{std::wstring(text, text + sizeof(text) - 1)});
  EXPECT_EQ(recorded.ErrorLines(), std::vector<std::string>{text});
}

TEST(RecordRingBufferReports, AChunkThatCannotBeMadeIsReportedOncePerShortage) {
  RecordedLog recorded;
  StarvedRingBuffer b(&recorded.log);
  ASSERT_EQ(b.Initialize(8, 0), 0);
  b.SetKeepTime(1000000000);
  uint64_t t = 0;
  auto add = [&](int n) {
    for (int i = 0; i < n; ++i) {
      ++t;
      b.AddRecord(&t);
    }
  };
  add(999);
  b.fail = true;
  add(5000);  // one failure, then tries after every 1000 dropped records
  EXPECT_EQ(b.attempts, 1 + 5);
  EXPECT_EQ(recorded.ui.MessageTexts(), std::vector<std::wstring>{kNoChunk});
  b.fail = false;
  add(1000);  // a chunk is made: the shortage is over
  b.fail = true;
  add(2000);  // chunk 1 fills up and no chunk 2 can be made: a second shortage
  EXPECT_EQ(recorded.ui.MessageTexts(), (std::vector<std::wstring>{kNoChunk, kNoChunk}));
  EXPECT_EQ(recorded.ErrorLines().size(), 2u);
}

TEST(RecordRingBufferOutOfMemory, InitializeWithoutAChunkLeavesNothingCurrent) {
  StarvedRingBuffer b;
  b.fail = true;
  EXPECT_EQ(b.Initialize(8, 0), -1);
  EXPECT_EQ(Probe::CurrentChunk(b), -1);
  uint64_t t = 5;
  EXPECT_EQ(b.AddRecord(&t), -1);  // no chunk to write into
  b.fail = false;
  ASSERT_EQ(b.Initialize(8, 0), 0);
  AddTimestamp(b, 5);
  EXPECT_EQ(Before(b, 6).result, 0);
}

TEST(RecordRingBufferOutOfMemory, RecordsAreDroppedAndAChunkIsTriedOncePerChunkOfThem) {
  StarvedRingBuffer b;
  ASSERT_EQ(b.Initialize(8, 0), 0);
  b.SetKeepTime(1000000000);  // nothing may be reused
  for (uint64_t t = 1; t < 1000; ++t) AddTimestamp(b, t);
  b.fail = true;
  b.attempts = 0;
  uint64_t t = 1000;
  EXPECT_EQ(b.AddRecord(&t), -1);  // stored, but no next chunk
  EXPECT_EQ(b.attempts, 1);
  for (int i = 0; i < 2500; ++i) {
    ++t;
    EXPECT_EQ(b.AddRecord(&t), -1);
  }
  EXPECT_EQ(b.attempts, 1 + 2);  // after 1000 and 2000 dropped records
  b.fail = false;
  for (int i = 0; i < 500; ++i) {
    ++t;
    EXPECT_EQ(b.AddRecord(&t), -1);
  }
  EXPECT_EQ(b.attempts, 3);
  ++t;  // 1000 records dropped since the last attempt: a chunk is made, this one is stored
  EXPECT_EQ(b.AddRecord(&t), 0);
  EXPECT_EQ(b.attempts, 4);
  EXPECT_EQ(Probe::ChunkCount(b), 2);
  EXPECT_EQ(Probe::RecordsIn(b, 1), 1);
  EXPECT_EQ(Probe::RecordsIn(b, 0), 1000);
  uint64_t found = 0;
  ASSERT_EQ(b.GetRecordBefore(t, &found), 0);
  EXPECT_EQ(found, 1000u);  // the dropped ones are not there
}

TEST(RecordRingBufferOutOfMemory, AnOldFullChunkIsReusedWithoutAllocating) {
  StarvedRingBuffer b;
  ASSERT_EQ(b.Initialize(8, 0), 0);
  b.SetKeepTime(100);
  b.fail = true;
  uint64_t t = 0;
  for (int i = 0; i < 1000; ++i) {
    t += 1;
    b.AddRecord(&t);  // the 1000th finds no next chunk
  }
  t += 50;
  EXPECT_EQ(b.AddRecord(&t), -1);  // chunk 0 is still within the keep time
  t += 100;
  EXPECT_EQ(b.AddRecord(&t), 0);  // now it is not: reset and refilled
  EXPECT_EQ(Probe::ChunkCount(b), 1);
  EXPECT_EQ(Probe::RecordsIn(b, 0), 1);
}

TEST(RecordRingBufferOutOfMemory, ChunkWithoutRoomAfterAClearIsGivenRoomLater) {
  StarvedRingBuffer b;
  ASSERT_EQ(b.Initialize(8, 0), 0);
  b.fail = true;
  EXPECT_EQ(b.ClearRingBuffer(), -1);
  EXPECT_FALSE(Probe::HasRoom(b, 0));
  b.fail = false;
  uint64_t t = 1;
  int stored = 0;
  for (int i = 0; i < 1001; ++i, ++t) stored += b.AddRecord(&t) == 0 ? 1 : 0;
  EXPECT_EQ(stored, 1);  // tried again after a chunk's worth of dropped records
  EXPECT_TRUE(Probe::HasRoom(b, 0));
  EXPECT_EQ(Probe::ChunkCount(b), 1);
}

}  // namespace

namespace {

// Allocation fails for the `failing`-th attempt alone (counted from 1).
class OnceStarvedRingBuffer : public RecordRingBuffer {
 public:
  using RecordRingBuffer::RecordRingBuffer;
  int failing = 0;
  int attempts = 0;

 protected:
  std::unique_ptr<std::byte[]> AllocateChunkData(size_t bytes) override {
    return ++attempts == failing ? nullptr : RecordRingBuffer::AllocateChunkData(bytes);
  }
};

struct AfterFailedClearCase {
  std::string name;
  uint64_t from;
  uint64_t to;
};
void PrintTo(const AfterFailedClearCase& c, std::ostream* os) { *os << c.name; }

class RecordRingBufferAfterAFailedClear : public testing::TestWithParam<AfterFailedClearCase> {};

// A clear that could not give the chunk being filled its room leaves that chunk empty; the
// next stretch fills another chunk. The walk must still hand on every record of the new
// stretch, whatever time the range starts at (a trigger earlier than its pre-trigger time
// walks from time 0).
TEST_P(RecordRingBufferAfterAFailedClear, TheWalkHandsOnEveryRecordOfTheNextStretch) {
  const AfterFailedClearCase& c = GetParam();
  OnceStarvedRingBuffer b;
  ASSERT_EQ(b.Initialize(sizeof(Record), offsetof(Record, timestamp)), 0);
  b.SetKeepTime(1000000000);
  uint64_t sequence = 0;
  for (uint64_t t = 1; t <= 1500; ++t) {
    const Record r{sequence++, 1000 + t};
    ASSERT_EQ(b.AddRecord(&r), 0);
  }
  ASSERT_EQ(Probe::CurrentChunk(b), 1);
  // The clear gives chunk 0 its room, then fails for chunk 1, the one being filled.
  b.failing = b.attempts + 2;
  EXPECT_EQ(b.ClearRingBuffer(), -1);
  ASSERT_FALSE(Probe::HasRoom(b, 1));
  for (uint64_t t : {0, 0, 3, 7}) {
    const Record r{sequence++, t};
    ASSERT_EQ(b.AddRecord(&r), 0);
  }
  EXPECT_EQ(Walked(b, c.from, c.to), Held(b, c.from, c.to));
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordRingBufferAfterAFailedClear,
                         testing::Values(AfterFailedClearCase{"FromTimeZero", 0, kUint64Max},
                                         AfterFailedClearCase{"AtTimeZeroAlone", 0, 0},
                                         AfterFailedClearCase{"FromTimeOne", 1, kUint64Max},
                                         AfterFailedClearCase{"ALaterStretch", 3, 7}),
                         [](const testing::TestParamInfo<AfterFailedClearCase>& p) {
                           return p.param.name;
                         });

}  // namespace
