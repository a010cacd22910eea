// The live window of a trigger on its own: which records of a ring the walk of a triggered
// kind hands on, at the ends of the timestamps' range (a record or trigger stamped 0, or
// just below 2^64) and where the window reaches back before time 0; and whether a feed takes
// a window of no time for whole.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "models/RecordRingBuffer.h"
#include "platform/StreamGap.h"
#include "plots/LiveTriggerFeed.h"
#include "plots/TriggerWindow.h"

namespace {

constexpr uint64_t kMax = UINT64_MAX;

struct LiveWindowCase {
  std::string name;
  uint64_t trigger;
  int64_t pre;
  int64_t post;
  std::vector<uint64_t> walked;  ///< the times handed on, in order
};
void PrintTo(const LiveWindowCase& c, std::ostream* os) { *os << c.name; }

class LiveTriggerWindow : public testing::TestWithParam<LiveWindowCase> {};

// (T - pre, T + post], from time 0 when T < pre, up to the largest timestamp.
TEST_P(LiveTriggerWindow, HandsOnTheRecordsStampedInIt) {
  const LiveWindowCase& c = GetParam();
  RecordRingBuffer ring;
  ASSERT_EQ(ring.Initialize(sizeof(uint64_t), 0), 0);
  ring.SetKeepTime(INT64_MAX);
  for (uint64_t t : {uint64_t{0}, uint64_t{0}, uint64_t{1}, uint64_t{5}, uint64_t{1} << 63,
                     kMax - 1, kMax, kMax}) {
    ASSERT_EQ(ring.AddRecord(&t), 0);
  }
  const TriggerWindow window{c.pre, c.post, 0};
  std::vector<uint64_t> walked;
  ForEachLiveWindowRecord(ring, window, c.trigger,
                          [&](const void*, uint64_t timestamp) { walked.push_back(timestamp); });
  EXPECT_EQ(walked, c.walked);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveTriggerWindow,
    testing::Values(LiveWindowCase{"ATriggerAtZeroWithoutWindow", 0, 0, 0, {}},
                    LiveWindowCase{"ATriggerAtZero", 0, 0, 5, {1, 5}},
                    LiveWindowCase{"ATriggerEarlierThanPre", 3, 5, 2, {0, 0, 1, 5}},
                    LiveWindowCase{"ATriggerAtPre", 5, 5, 0, {1, 5}},
                    LiveWindowCase{
                        "AWindowEndPastTheLargestTime", kMax - 1, 0, 50000, {kMax, kMax}},
                    LiveWindowCase{"ATriggerAtTheLargestTime", kMax, 1, 50000, {kMax, kMax}},
                    LiveWindowCase{"ATriggerAtTheLargestTimeWithoutPre", kMax, 0, 50000, {}}),
    [](const testing::TestParamInfo<LiveWindowCase>& p) { return p.param.name; });

// A trigger whose live window holds no time (pre and post 0, or a trigger at the largest
// timestamp without pre) needs no record: neither a gap of the data source next to it nor a
// stretch that began after time 0 makes it lose one. It is processed, and hands on nothing.
struct EmptyWindowCase {
  std::string name;
  uint64_t trigger;
  int64_t pre;
  int64_t post;
  std::optional<StreamGap> gap;  ///< told after the trigger came
  uint64_t release;              ///< a record that makes the trigger due
};
void PrintTo(const EmptyWindowCase& c, std::ostream* os) { *os << c.name; }

class LiveEmptyWindow : public testing::TestWithParam<EmptyWindowCase> {};

TEST_P(LiveEmptyWindow, IsProcessedWithoutARecord) {
  const EmptyWindowCase& c = GetParam();
  const TriggerWindow window{c.pre, c.post, 0};
  LiveTriggerFeed feed(nullptr, sizeof(uint64_t), window);
  std::vector<uint64_t> processed;
  int walked = 0;
  auto process = [&](uint64_t trigger) {
    processed.push_back(trigger);
    ForEachLiveWindowRecord(feed.Ring(), window, trigger, [&](const void*, uint64_t) { ++walked; });
  };
  for (uint64_t t : {uint64_t{1000}, uint64_t{2000}}) {
    feed.AddData(&t, t, window, process, LiveTriggerFeed::Take::Kept());
  }
  feed.QueueTrigger(c.trigger, true, window, process);
  if (c.gap) feed.AddDataGap(1, *c.gap, window, process);
  feed.AddData(&c.release, c.release, window, process, LiveTriggerFeed::Take::Kept());
  EXPECT_EQ(processed, std::vector<uint64_t>{c.trigger});
  EXPECT_EQ(walked, 0);
  EXPECT_EQ(feed.TakeReport().dropped.Total(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveEmptyWindow,
    testing::Values(EmptyWindowCase{"NoTimeInAGap", 5000, 0, 0, StreamGap{4000, 6000}, 7000},
                    EmptyWindowCase{"AtTheLargestTimeWithoutPre", kMax, 0, 50000, std::nullopt,
                                    60000},
                    EmptyWindowCase{"AtTheLargestTimeWithoutPreAfterAGap", kMax, 0, 50000,
                                    StreamGap{2500, 3000}, 60000}),
    [](const testing::TestParamInfo<EmptyWindowCase>& p) { return p.param.name; });

}  // namespace
