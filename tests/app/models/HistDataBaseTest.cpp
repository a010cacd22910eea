#include "models/HistDataBase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

// A histogram set up the way a plot sets it up: bins first, then the range.
void MakeHistogram(HistDataBase& hist, int numBins, int64_t start, int64_t end,
                   bool logBinning = false) {
  hist.SetNumBins(numBins);
  hist.SetRange(start, end);
  if (logBinning) hist.SetLogBinning(true);
}

// The bin a single value lands in, -1 when it is ignored.
int BinOf(const HistDataBase& hist) {
  const auto& counts = hist.GetCounts();
  int bin = -1;
  for (size_t k = 0; k < counts.size(); ++k) {
    if (counts[k] == 0) continue;
    EXPECT_EQ(bin, -1) << "more than one bin counted";
    EXPECT_EQ(counts[k], 1);
    bin = static_cast<int>(k);
  }
  return bin;
}

struct BinCase {
  int numBins;
  int64_t start;
  int64_t end;
  bool log;
  int64_t value;
  int bin;  // -1: ignored
};

TEST(HistDataBaseAddValue, BinTable) {
  const BinCase cases[] = {
      // The plots' default: 50 bins over -20000..50000, width 1400.
      {50, -20000, 50000, false, -20000, 0},
      {50, -20000, 50000, false, -20001, -1},
      {50, -20000, 50000, false, -18601, 0},
      {50, -20000, 50000, false, -18600, 1},
      {50, -20000, 50000, false, 0, 14},
      {50, -20000, 50000, false, 5000, 17},
      {50, -20000, 50000, false, 49999, 49},
      {50, -20000, 50000, false, 50000, -1},  // the range end is outside
      {50, -20000, 50000, false, kInt64Max, -1},
      {50, -20000, 50000, false, kInt64Min, -1},
      // A zero-width range (pre = post = 0 is accepted) counts nothing.
      {50, 0, 0, false, 0, -1},
      {50, 0, 0, false, 1, -1},
      {50, 0, 0, false, kInt64Max, -1},
      {50, 0, 0, true, 0, -1},
      {50, 0, 0, true, 1, -1},
      // A reversed range counts nothing either.
      {10, 100, 0, false, 100, -1},
      // An interval of hours against 1 microsecond bins: the quotient fits no int.
      {3000, 0, 3000, false, int64_t{3600} * 1000000 * 1000000, -1},
      {3000, 0, 3000, false, 2999, 2999},
      {1, kInt64Min, kInt64Max, false, 0, 0},
      // Logarithmic bins over 1..50000: edges grow by 50000^(1/50), about 1.242.
      {50, 1, 50000, true, 0, -1},
      {50, 1, 50000, true, -5, -1},
      {50, 1, 50000, true, 1, 0},
      {50, 1, 50000, true, 2, 3},
      {50, 1, 50000, true, 50000, 49},  // the range end is the last edge and counts
      {50, 1, 50000, true, 50001, -1},
      // Edges that are exact powers of two (1, 2, 4, 8, 16): an inner edge counts low.
      {4, 0, 16, true, 0, -1},
      {4, 0, 16, true, 1, 0},
      {4, 0, 16, true, 2, 0},
      {4, 0, 16, true, 3, 1},
      {4, 0, 16, true, 4, 1},
      {4, 0, 16, true, 5, 2},
      {4, 0, 16, true, 8, 2},
      {4, 0, 16, true, 9, 3},
      {4, 0, 16, true, 16, 3},
      {4, 0, 16, true, 17, -1},
      // The value itself meets the edges, not value - start: 0 is below the first edge.
      {4, -100, 16, true, 0, -1},
      {4, -100, 16, true, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.numBins << " bins over " << c.start << ".." << c.end
                                    << (c.log ? " log" : " linear") << ", value " << c.value);
    HistDataBase hist;
    MakeHistogram(hist, c.numBins, c.start, c.end, c.log);
    hist.AddValue(c.value);
    EXPECT_EQ(BinOf(hist), c.bin);
  }
}

TEST(HistDataBaseAddValue, PowerOfTwoEdgesAreExact) {
  HistDataBase hist;
  MakeHistogram(hist, 4, 0, 16, true);
  EXPECT_EQ(hist.GetBinBounds(), (std::vector<double>{1, 2, 4, 8, 16}));
}

TEST(HistDataBaseAddValue, YMaxGrowsWithTheCounts) {
  HistDataBase hist;
  MakeHistogram(hist, 50, -20000, 50000);
  const double expected[] = {2.0, 3.0, 4.0, 5.32, 5.32, 5.32 * 1.33, 5.32 * 1.33};
  EXPECT_DOUBLE_EQ(hist.GetYMax(), 1.0);
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(testing::Message() << "count " << i + 1);
    hist.AddValue(0);
    EXPECT_DOUBLE_EQ(hist.GetYMax(), expected[i]);
  }
  // A count in another bin below the maximum leaves it alone.
  hist.AddValue(-20000);
  EXPECT_DOUBLE_EQ(hist.GetYMax(), expected[std::size(expected) - 1]);
  hist.ClearBins();
  EXPECT_DOUBLE_EQ(hist.GetYMax(), 1.0);
  EXPECT_EQ(hist.GetMinCount(), 0);
  EXPECT_EQ(hist.GetCounts()[14], 0);
}

// The bisection over the edges must find what a walk over them from the first edge finds.
TEST(HistDataBaseAddValue, LogBinsMatchALinearWalkOverTheEdges) {
  for (const auto& [numBins, end] :
       {std::pair{3000, int64_t{60000000}}, std::pair{50, int64_t{50000}}, std::pair{7, int64_t{3}},
        std::pair{1, int64_t{1}}}) {
    SCOPED_TRACE(testing::Message() << numBins << " bins up to " << end);
    HistDataBase hist;
    MakeHistogram(hist, numBins, 0, end, true);
    const std::vector<double> bounds = hist.GetBinBounds();
    ASSERT_EQ(bounds.size(), static_cast<size_t>(numBins) + 1);
    auto walk = [&](int64_t v) {
      const double x = static_cast<double>(v);
      for (int k = 0; k < numBins; ++k) {
        if (bounds[k] <= x && x <= bounds[k + 1]) return k;
      }
      return -1;
    };
    std::vector<int64_t> values = {-1, 0, 1, 2, end - 1, end, end + 1};
    for (double b : bounds) {
      const auto v = static_cast<int64_t>(b);
      values.insert(values.end(), {v - 1, v, v + 1});
    }
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int64_t> any(0, end + 10);
    for (int i = 0; i < 2000; ++i) values.push_back(any(random));

    std::vector<int> expected(static_cast<size_t>(numBins), 0);
    for (int64_t v : values) {
      const int k = walk(v);
      if (k >= 0) ++expected[static_cast<size_t>(k)];
      hist.AddValue(v);
    }
    EXPECT_EQ(hist.GetCounts(), expected);
  }
}

struct Layout {
  int numBins;
  int64_t start;
  int64_t end;
  bool logBinning;
};

// Batches count exactly as one value at a time: bins whose widths are not whole numbers (and
// narrower than 1), the lag layouts of the cross-correlation, logarithmic bins; values in
// descending runs (a trigger's lags), ascending, at random and far outside the range.
TEST(HistDataBaseAddValues, CountsAsAddValueOneAtATime) {
  const Layout layouts[] = {{51, -25500, 25500, false},
                            {50, -25500, 25500, false},
                            {7, 0, 1000, false},
                            {3000, 0, 1000, false},
                            {3000, -180060000000, 180060000000, false},
                            {1, -5, 5, false},
                            {50, 0, 50000, true},
                            {13, 3, 3, false}};
  std::mt19937_64 random(11);
  for (const Layout& layout : layouts) {
    HistDataBase batched;
    HistDataBase single;
    for (HistDataBase* hist : {&batched, &single}) {
      hist->SetNumBins(layout.numBins);
      hist->SetRange(layout.start, layout.end);
      hist->SetLogBinning(layout.logBinning);
    }
    const int64_t span = layout.end - layout.start + 2;
    std::uniform_int_distribution<int64_t> value(layout.start - span / 10 - 1,
                                                 layout.end + span / 10 + 1);
    std::vector<int64_t> values;
    for (int run = 0; run < 300; ++run) {
      const int64_t first = value(random);
      const int64_t step = static_cast<int64_t>(random() % 97) - 60;  // mostly descending
      for (int i = 0; i < 40; ++i) values.push_back(first + step * i);
      values.push_back(value(random));
    }
    for (int64_t edge : {layout.start, layout.end, layout.end - 1, layout.start - 1}) {
      values.push_back(edge);
    }
    values.push_back(std::numeric_limits<int64_t>::max());
    values.push_back(std::numeric_limits<int64_t>::min());
    batched.AddValues(values);
    for (int64_t v : values) single.AddValue(v);
    SCOPED_TRACE(::testing::Message() << layout.numBins << " bins over " << layout.start << ".."
                                      << layout.end << (layout.logBinning ? " log" : ""));
    EXPECT_EQ(batched.GetCounts(), single.GetCounts());
    EXPECT_DOUBLE_EQ(batched.GetYMax(), single.GetYMax());
  }
}

TEST(HistDataBase, BeforeAnyBinsNothingIsCounted) {
  HistDataBase hist;
  hist.AddValue(0);
  hist.AddValue(1);
  hist.SetRange(0, 100);
  hist.AddValue(5);
  hist.SetLogBinning(true);
  hist.AddValue(5);
  std::vector<std::string> out = {"kept"};
  EXPECT_EQ(hist.GetBinsAsStrings(out), -1);
  EXPECT_EQ(out, std::vector<std::string>{"kept"});
  EXPECT_EQ(hist.GetMinCount(), 0);
  EXPECT_TRUE(hist.GetCounts().empty());
}

TEST(HistDataBase, NoBinsAfterABinCountBelowOne) {
  HistDataBase hist;
  MakeHistogram(hist, 10, 0, 100);
  hist.SetNumBins(0);
  EXPECT_EQ(hist.GetNumBins(), 0);
  hist.AddValue(5);
  std::vector<std::string> out;
  EXPECT_EQ(hist.GetBinsAsStrings(out), -1);
  hist.SetLogBinning(true);  // bounds for no bins: none
  hist.AddValue(5);
  EXPECT_TRUE(hist.GetBinBounds().empty());
}

TEST(HistDataBase, SettersClearTheCounts) {
  HistDataBase hist;
  MakeHistogram(hist, 10, 0, 100);
  auto fill = [&] {
    hist.AddValue(5);
    hist.AddValue(5);
    ASSERT_EQ(hist.GetCounts()[0], 2);
    ASSERT_DOUBLE_EQ(hist.GetYMax(), 3.0);
  };
  fill();
  hist.SetRange(0, 200);
  EXPECT_EQ(hist.GetCounts()[0], 0);
  EXPECT_DOUBLE_EQ(hist.GetYMax(), 1.0);
  EXPECT_DOUBLE_EQ(hist.GetBinWidth(), 20.0);
  fill();
  hist.SetLogBinning(true);
  EXPECT_EQ(hist.GetCounts()[0], 0);
  EXPECT_EQ(hist.GetBinBounds().size(), 11u);
  EXPECT_DOUBLE_EQ(hist.GetYMax(), 1.0);
  hist.SetNumBins(20);  // bounds made anew for the new bin count
  EXPECT_EQ(hist.GetBinBounds().size(), 21u);
  EXPECT_DOUBLE_EQ(hist.GetBinBounds().back(), 200.0);
  hist.SetLogBinning(false);
  EXPECT_TRUE(hist.GetBinBounds().empty());
  EXPECT_DOUBLE_EQ(hist.GetBinWidth(), 10.0);
}

TEST(HistDataBase, BinsAsStrings) {
  HistDataBase hist;
  MakeHistogram(hist, 4, 0, 4);
  for (int64_t v : {0, 2, 2, 3, 3, 3}) hist.AddValue(v);
  std::vector<std::string> out = {"old"};
  ASSERT_EQ(hist.GetBinsAsStrings(out), 0);
  EXPECT_EQ(out, (std::vector<std::string>{"1", "0", "2", "3"}));
  EXPECT_EQ(hist.GetMinCount(), 0);
  hist.AddValue(1);
  EXPECT_EQ(hist.GetMinCount(), 1);
}

}  // namespace
