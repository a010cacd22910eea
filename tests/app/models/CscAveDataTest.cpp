/*
 * Tests for the binned running average. SetNumBins and SetTimeRange lay out bins over a window
 * around a trigger. AddSample, or the batch form AddSamples, puts each value into the bin of its
 * offset counted from the window start. GetAverages, GetAverageValues, GetSampleCounts and GetData
 * read the result. Setting the range clears the bins, and with no bins nothing is stored. The
 * batch tests run AddSamples and AddSample side by side on random runs and on every integer around
 * each bin edge, and require the same counts.
 */
#include "models/CscAveData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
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
  // Offsets count from the window start, so 10000 opens bin 1 and 99999 closes bin 9. 2^62 lies
  // far past the end and is ignored too.
  const Case cases[] = {
      {0, 0},
      {9999, 0},
      {10000, 1},
      {99999, 9},
      {100000, -1},      // offset pre + post: one past the last bin
      {kUint64Max, -1},  // offset - start is negative as a signed difference
      {uint64_t{1} << 62, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset);
    // Clear empties the bins between cases, so each case checks only its own sample.
    data.Clear();
    data.AddSample(c.offset, 7);
    for (int k = 0; k < 10; ++k) {
      EXPECT_EQ(data.GetSampleCounts()[k], k == c.bin ? 1 : 0) << "bin " << k;
      // GetAverageValues holds the integer mean of each bin: a lone 7 reads 7 and an empty bin
      // reads 0.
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
  // GetData replaces what out held before rather than appending to it.
  std::vector<std::string> out = {"old"};
  ASSERT_EQ(data.GetData(out), 0);
  // GetAverages keeps the exact mean as a double, while GetData writes the integer mean as text:
  // 1.5 becomes 1 and -3.5 becomes -3, cut toward zero rather than down to -4.
  EXPECT_EQ(out, (std::vector<std::string>{"1", "0", "0", "0", "0", "12", "0", "0", "0", "-3"}));
  EXPECT_EQ(data.GetSampleCounts()[5], 3);

  data.SetTimeRange(-20000, 80000);  // same range: still cleared
  EXPECT_EQ(data.GetSampleCounts()[5], 0);
  EXPECT_DOUBLE_EQ(data.GetAverages()[5], 0.0);
}

TEST_F(CscAveDataTest, ZeroWidthWindowIgnoresEverySample) {
  data.SetTimeRange(0, 0);  // pre = post = 0
  // With a window of width 0 there is nowhere to count, so even offset 0 is dropped.
  for (uint64_t offset : {uint64_t{0}, uint64_t{1}, kUint64Max}) data.AddSample(offset, 5);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(data.GetSampleCounts()[k], 0);
}

TEST(CscAveData, BeforeAnyBinsNothingIsAveraged) {
  CscAveData data;
  data.AddSample(0, 5);
  // Without SetNumBins no bins exist. Samples are dropped, and GetData returns -1 and leaves out
  // untouched.
  data.SetTimeRange(0, 100);
  data.AddSample(0, 5);
  std::vector<std::string> out = {"kept"};
  EXPECT_EQ(data.GetData(out), -1);
  EXPECT_EQ(out, std::vector<std::string>{"kept"});
  // A bin count of 0 stays 0 and is not raised to 1.
  data.SetNumBins(0);
  data.AddSample(0, 5);
  EXPECT_EQ(data.GetNumBins(), 0);
  EXPECT_EQ(data.GetData(out), -1);
}

// AddSamples takes the bins AddSample takes, sample for sample, on widths that are not
// whole microseconds and on runs that go back or hold negative and past-the-end offsets.
TEST(CscAveDataBatch, MatchesOneSampleAtATime) {
  struct Case {
    int bins;
    int64_t start, end;
    bool sorted;
  };
  std::mt19937_64 random(17);
  // The bin widths are 700000/400 = 1750, 700002/3 = 233334, 70000/3000 ≈ 23.3, 301999/7 ≈ 43142.7
  // and 1/2999, the last narrower than one offset unit. The final case shuffles its offsets.
  for (const Case& c : {Case{400, -300000, 400000, true}, Case{3, -1, 700001, true},
                        Case{3000, -20000, 50000, true}, Case{7, -300000, 1999, true},
                        Case{2999, -1, 0, true}, Case{400, -300000, 400000, false}}) {
    SCOPED_TRACE(testing::Message() << c.bins << " bins over " << c.start << ".." << c.end);
    CscAveData batch, single;
    for (CscAveData* data : {&batch, &single}) {
      data->SetNumBins(c.bins);
      data->SetTimeRange(c.start, c.end);
    }
    const int64_t span = c.end - c.start;
    std::uniform_int_distribution<int> value(-32768, 32767);
    for (int run = 0; run < 200; ++run) {
      std::vector<int64_t> offsets(512);
      std::vector<int16_t> values(512);
      // Evenly spaced runs (a record's samples), from before the window to past its end.
      const double step = std::uniform_real_distribution<double>(0.5, 40.0)(random);
      const double first = std::uniform_real_distribution<double>(-2000.0, span + 10.0)(random);
      for (int j = 0; j < 512; ++j) {
        // Truncating first + j * step gives evenly spaced, sometimes repeated offsets, which are
        // negative while first is below 0.
        offsets[j] = static_cast<int64_t>(first + j * step);
        values[j] = static_cast<int16_t>(value(random));
      }
      if (!c.sorted) std::shuffle(offsets.begin(), offsets.end(), random);
      batch.AddSamples(offsets.data(), values.data(), 512);
      for (int j = 0; j < 512; ++j) {
        // AddSample takes an unsigned offset, so negative offsets are left out here; AddSamples
        // must drop them on its own.
        if (offsets[j] >= 0) single.AddSample(static_cast<uint64_t>(offsets[j]), values[j]);
      }
    }
    // And the integers around every bin edge, in order.
    std::vector<int64_t> edges;
    const double width = static_cast<double>(span) / c.bins;
    for (int k = 0; k <= c.bins; ++k) {
      // Edge k lies at k * width truncated. The list keeps only increasing values, so narrow bins
      // whose edges share integers add no duplicates.
      const auto edge = static_cast<int64_t>(k * width);
      for (int64_t offset = edge - 1; offset <= edge + 2; ++offset) {
        if (edges.empty() || offset > edges.back()) edges.push_back(offset);
      }
    }
    const std::vector<int16_t> ones(edges.size(), 1);
    batch.AddSamples(edges.data(), ones.data(), static_cast<int>(edges.size()));
    for (int64_t offset : edges) {
      if (offset >= 0) single.AddSample(static_cast<uint64_t>(offset), 1);
    }
    EXPECT_EQ(batch.GetSampleCounts(), single.GetSampleCounts());
    for (int k = 0; k < c.bins; ++k) {
      // Counts must match exactly, while the averages need only agree within 1e-6.
      EXPECT_NEAR(batch.GetAverages()[k], single.GetAverages()[k], 1e-6) << "bin " << k;
    }
  }
}

TEST(CscAveDataBatch, NothingWithoutBinsOrWidth) {
  CscAveData data;
  const int64_t offsets[] = {0, 1};
  const int16_t values[] = {5, 6};
  data.AddSamples(offsets, values, 2);  // one bin, no arrays yet
  data.SetNumBins(2);
  // A zero-width window after SetNumBins(2) still stores nothing, so both counts stay 0.
  data.SetTimeRange(0, 0);
  data.AddSamples(offsets, values, 2);
  EXPECT_EQ(data.GetSampleCounts(), (std::vector<int>{0, 0}));
}

}  // namespace
