#pragma once
// The two choices every sector cache makes over its entries (each entry names the sector it
// holds in `owner`, -1 when free): which free entry a load takes, and which loaded sector
// eviction takes. Shared by the raw-data and QCC sector caches; internal to the library.

#include <cstddef>
#include <cstdint>

namespace Korvantis::SectorEntryChoice {

/// The first free entry whose buffers exist (hasBuffers(entry)), else the first free one
/// still without them: a load allocates only when no allocated entry is free. -1 when no
/// entry is free.
template <class Entries, class HasBuffers>
int FreeEntry(const Entries& entries, HasBuffers hasBuffers) {
  int unallocated = -1;
  for (std::size_t e = 0; e < entries.size(); ++e) {
    if (entries[e].owner >= 0) continue;
    if (hasBuffers(entries[e])) return static_cast<int>(e);
    if (unallocated < 0) unallocated = static_cast<int>(e);
  }
  return unallocated;
}

/// The sector, among those the entries hold, with the smallest stampOf(sector): used longest
/// ago; the lowest sector index on a tie. -1 when no entry holds a sector.
template <class Entries, class StampOf>
int OldestOwner(const Entries& entries, StampOf stampOf) {
  int oldest = -1;
  uint64_t oldestStamp = 0;
  for (const auto& entry : entries) {
    if (entry.owner < 0) continue;
    const uint64_t stamp = stampOf(entry.owner);
    if (oldest < 0 || stamp < oldestStamp || (stamp == oldestStamp && entry.owner < oldest)) {
      oldest = entry.owner;
      oldestStamp = stamp;
    }
  }
  return oldest;
}

}  // namespace Korvantis::SectorEntryChoice
