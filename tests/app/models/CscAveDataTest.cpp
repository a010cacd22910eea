#include "models/CscAveData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kUint64Max = std::numeric_limits<uint64_t>::max();

// 10 bins over a window of 20 ms before and 80 ms after the trigger: 10000 us per bin.
struct CscAveDataTest : testing::Test {
  void SetUp() override {
    data.SetNumBins(10);
    data.SetTimeRange(-20000, 80000);
  }
  CscAveData data;
};

TEST_F(CscAveDataTest, SamplesLandInTheBinOfTheirOffset) {
  struct Case {
    uint64_t offset;
    int bin;  // -1: ignored
  };
  const Case cases[] = {
      {0, 0},      {9999, 0},  {10000, 1},       {99999, 9},
      {100000, -1},  // offset pre + post: one past the last bin
      {kUint64Max, -1},  // offset - start is negative as a signed difference
      {uint64_t{1} << 62, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset);
    data.Clear();
    data.AddSample(c.offset, 7);
    for (int k = 0; k < 10; ++k) {
      EXPECT_EQ(data.GetSampleCounts()[k], k == c.bin ? 1 : 0) << "bin " << k;
      EXPECT_EQ(data.GetAverageValues()[k], k == c.bin ? 7 : 0) << "bin " << k;
    }
  }
}

TEST_F(CscAveDataTest, RunningMeanTruncatesTowardZero) {
  data.AddSample(0, 1);
  data.AddSample(1, 2);  // mean 1.5
  data.AddSample(99999, -3);
  data.AddSample(99998, -4);  // mean -3.5
  data.AddSample(50000, 10);
  data.AddSample(50001, 11);
  data.AddSample(50002, 15);  // mean 12
  EXPECT_DOUBLE_EQ(data.GetAverages()[0], 1.5);
  EXPECT_DOUBLE_EQ(data.GetAverages()[9], -3.5);
  EXPECT_DOUBLE_EQ(data.GetAverages()[5], 12.0);
  std::vector<std::string> out = {"old"};
  ASSERT_EQ(data.GetData(out), 0);
  EXPECT_EQ(out, (std::vector<std::string>{"1", "0", "0", "0", "0", "12", "0", "0", "0", "-3"}));
  EXPECT_EQ(data.GetSampleCounts()[5], 3);

  data.SetTimeRange(-20000, 80000);  // same range: still cleared
  EXPECT_EQ(data.GetSampleCounts()[5], 0);
  EXPECT_DOUBLE_EQ(data.GetAverages()[5], 0.0);
}

TEST_F(CscAveDataTest, ZeroWidthWindowIgnoresEverySample) {
  data.SetTimeRange(0, 0);  // pre = post = 0
  for (uint64_t offset : {uint64_t{0}, uint64_t{1}, kUint64Max}) data.AddSample(offset, 5);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(data.GetSampleCounts()[k], 0);
}

TEST(CscAveData, BeforeAnyBinsNothingIsAveraged) {
  CscAveData data;
  data.AddSample(0, 5);
  data.SetTimeRange(0, 100);
  data.AddSample(0, 5);
  std::vector<std::string> out = {"kept"};
  EXPECT_EQ(data.GetData(out), -1);
  EXPECT_EQ(out, std::vector<std::string>{"kept"});
  data.SetNumBins(0);
  data.AddSample(0, 5);
  EXPECT_EQ(data.GetNumBins(), 0);
  EXPECT_EQ(data.GetData(out), -1);
}

}  // namespace
