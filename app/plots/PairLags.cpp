/*
 * Gathers the pair lags from ForEachPairLagWithin into batches of up to 4096 before each AddValues
 * call, reusing the caller's scratch vector from one call to the next.
 */
#include "plots/PairLags.h"

#include "models/HistDataBase.h"

namespace {

constexpr std::size_t kLagBatch = 4096;

}  // namespace

void CountPairLags(std::span<const uint64_t> first, std::span<const uint64_t> second,
                   int64_t halfRange, HistDataBase& histogram, std::vector<int64_t>& scratch) {
  scratch.resize(kLagBatch);
  int64_t* const batch = scratch.data();
  std::size_t used = 0;
  ForEachPairLagWithin(first, second, halfRange, [&](int64_t lag) {
    batch[used++] = lag;
    if (used == kLagBatch) {
      histogram.AddValues(std::span<const int64_t>(batch, used));
      used = 0;
    }
  });
  // Adds the last, partial batch; skipped when no lags were taken or the count ended on a full
  // batch.
  if (used != 0) histogram.AddValues(std::span<const int64_t>(batch, used));
}
