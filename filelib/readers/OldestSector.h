#pragma once
// The eviction choice the sector caches share: of the sectors loaded into cache entries, the
// one accessed longest ago.

namespace Korvantis {

/// The sector held by an entry of `entries` whose access stamp is the smallest, the lowest
/// sector index among equal stamps; -1 when no entry holds one. Entries name their sector in
/// `owner` (-1 when free); sectors carry `accessStamp`.
template <class Entries, class Sectors>
int OldestLoadedSector(const Entries& entries, const Sectors& sectors) {
  int oldest = -1;
  for (const auto& entry : entries) {
    if (entry.owner < 0) continue;
    const auto stamp = sectors[entry.owner].accessStamp;
    if (oldest < 0 || stamp < sectors[oldest].accessStamp ||
        (stamp == sectors[oldest].accessStamp && entry.owner < oldest)) {
      oldest = entry.owner;
    }
  }
  return oldest;
}

}  // namespace Korvantis
