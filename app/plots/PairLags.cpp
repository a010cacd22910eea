#include "plots/PairLags.h"

#include "models/HistDataBase.h"

namespace {

constexpr std::size_t kLagBatch = 4096;

}  // namespace

void CountPairLags(std::span<const uint64_t> first, std::span<const uint64_t> second,
                   int64_t halfRange, HistDataBase& histogram, std::vector<int64_t>& scratch) {
  scratch.clear();
  scratch.reserve(kLagBatch);
  ForEachPairLagWithin(first, second, halfRange, [&](int64_t lag) {
    scratch.push_back(lag);
    if (scratch.size() == kLagBatch) {
      histogram.AddValues(scratch);
      scratch.clear();
    }
  });
  if (!scratch.empty()) histogram.AddValues(scratch);
  scratch.clear();
}
