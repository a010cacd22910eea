// The live window of a trigger on its own: which records of a ring the walk of a triggered
// kind hands on, at the ends of the timestamps' range (a record or trigger stamped 0, or
// just below 2^64) and where the window reaches back before time 0.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "models/RecordRingBuffer.h"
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

}  // namespace
