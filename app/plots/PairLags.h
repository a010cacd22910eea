#pragma once
// The lags between the spikes of two sources around one trigger, as the cross-correlation
// histograms count them: every pair (a, b) with a from the first window and b from the
// second whose lag d = a - b (signed 64-bit microseconds) lies in [-H, H] for the lag range
// H. Both windows are in ascending time order; equal times may repeat (the File kinds list a
// spike once for every selection of its cell).
//
// Two indices walk the second window along the first, so a trigger costs
// O(|first| + |second| + pairs within H), not |first| x |second|: the same lags, in the same
// order (by a, then by b), as the loop over all pairs that keeps those within H.

#include <cstdint>
#include <span>
#include <vector>

class HistDataBase;

/// Hands every lag a - b within [-halfRange, halfRange] to `take(lag)`, a in order, b in
/// order for each a. Timestamps are taken to differ by less than 2^63.
template <typename Take>
void ForEachPairLagWithin(std::span<const uint64_t> first, std::span<const uint64_t> second,
                          int64_t halfRange, Take&& take) {
  const std::size_t count = second.size();
  std::size_t low = 0;   // first b with a - b <= H
  std::size_t high = 0;  // first b with a - b < -H
  for (const uint64_t a : first) {
    while (low < count && halfRange < static_cast<int64_t>(a - second[low])) ++low;
    if (high < low) high = low;
    while (high < count && static_cast<int64_t>(a - second[high]) >= -halfRange) ++high;
    for (std::size_t j = low; j < high; ++j) take(static_cast<int64_t>(a - second[j]));
  }
}

/// Counts those lags into `histogram` (which drops the lag +H itself: its range is [-H, H)),
/// in batches gathered in `scratch` so that the model's lock is taken once a batch.
void CountPairLags(std::span<const uint64_t> first, std::span<const uint64_t> second,
                   int64_t halfRange, HistDataBase& histogram, std::vector<int64_t>& scratch);
