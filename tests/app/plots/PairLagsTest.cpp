// The pair lags of two windows: the two-index walk gives exactly the lags (and their order)
// of the loop over all pairs that keeps those within the lag range, on random windows with
// repeated times, empty windows and ranges from 0 to beyond every lag; counted in batches,
// the histogram ends as counting them one by one leaves it.

#include "plots/PairLags.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "models/HistDataBase.h"

namespace {

std::vector<int64_t> AllPairsWithin(const std::vector<uint64_t>& first,
                                    const std::vector<uint64_t>& second, int64_t halfRange) {
  std::vector<int64_t> lags;
  for (uint64_t a : first) {
    for (uint64_t b : second) {
      const auto lag = static_cast<int64_t>(a - b);
      if (lag >= -halfRange && lag <= halfRange) lags.push_back(lag);
    }
  }
  return lags;
}

std::vector<uint64_t> RandomWindow(std::mt19937_64& random, std::size_t count, uint64_t start,
                                   uint64_t span) {
  std::uniform_int_distribution<uint64_t> time(start, start + span);
  std::vector<uint64_t> window(count);
  for (auto& ts : window) ts = time(random);
  // Coarse times so that equal ones occur.
  if (count % 3 == 0) {
    for (auto& ts : window) ts -= ts % 50;
  }
  std::sort(window.begin(), window.end());
  return window;
}

TEST(PairLags, TheTwoIndexWalkGivesTheLagsOfAllPairsWithinTheRange) {
  std::mt19937_64 random(16);
  std::uniform_int_distribution<std::size_t> count(0, 60);
  std::uniform_int_distribution<int64_t> range(0, 90000);
  for (int round = 0; round < 2000; ++round) {
    const uint64_t start = round % 2 ? 5 : 1000000;  // windows near time 0 too
    const auto first = RandomWindow(random, count(random), start, 70000);
    const auto second = RandomWindow(random, count(random), start + 1000, 70000);
    const int64_t halfRange = round % 10 == 0 ? 0 : range(random);
    std::vector<int64_t> lags;
    ForEachPairLagWithin(first, second, halfRange, [&](int64_t lag) { lags.push_back(lag); });
    ASSERT_EQ(lags, AllPairsWithin(first, second, halfRange))
        << "round " << round << ", H " << halfRange << ", |first| " << first.size() << ", |second| "
        << second.size();
  }
}

TEST(PairLags, CountedInBatchesTheHistogramEndsAsCountedOneByOne) {
  std::mt19937_64 random(3);
  const auto first = RandomWindow(random, 3000, 1000000, 70000);
  const auto second = RandomWindow(random, 2000, 1000000, 70000);
  const int64_t halfRange = 25500;
  HistDataBase batched;
  HistDataBase single;
  for (HistDataBase* hist : {&batched, &single}) {
    hist->SetNumBins(51);
    hist->SetRange(-halfRange, halfRange);
  }
  std::vector<int64_t> scratch;
  CountPairLags(first, second, halfRange, batched, scratch);
  for (int64_t lag : AllPairsWithin(first, second, halfRange)) single.AddValue(lag);
  EXPECT_EQ(batched.GetCounts(), single.GetCounts());
  EXPECT_DOUBLE_EQ(batched.GetYMax(), single.GetYMax());
  // Lags of exactly +H were handed on and dropped by the histogram, not counted.
  int total = 0;
  for (int c : batched.GetCounts()) total += c;
  EXPECT_GT(total, 4096);  // more than one batch
}

}  // namespace
