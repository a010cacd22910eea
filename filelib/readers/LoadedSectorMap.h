#pragma once
// Which cache entry holds which sector, for the sector caches of the readers: a hash map of
// the loaded sectors only (so a reader's memory follows the entries it has, not the file's
// length), with the last look-up remembered, so that a run of reads in one sector costs no
// hashing. Not thread-safe: the owning cache is used under its reader's lock.

#include <cstdint>
#include <unordered_map>

namespace Korvantis {

class LoadedSectorMap {
 public:
  /// The entry holding `sector`, or -1 when it is not loaded.
  int32_t Find(int32_t sector) const {
    if (sector == mLastSector) return mLastEntry;
    auto it = mEntries.find(sector);
    const int32_t entry = it == mEntries.end() ? -1 : it->second;
    mLastSector = sector;
    mLastEntry = entry;
    return entry;
  }
  void Set(int32_t sector, int32_t entry) {
    mEntries[sector] = entry;
    if (sector == mLastSector) mLastEntry = entry;
  }
  void Erase(int32_t sector) {
    mEntries.erase(sector);
    if (sector == mLastSector) mLastEntry = -1;
  }
  void Clear() {
    mEntries = {};
    mLastSector = -1;
    mLastEntry = -1;
  }
  std::size_t Size() const { return mEntries.size(); }
  /// Each loaded sector with its entry, in no particular order.
  const std::unordered_map<int32_t, int32_t>& Entries() const { return mEntries; }

 private:
  std::unordered_map<int32_t, int32_t> mEntries;
  mutable int32_t mLastSector = -1;
  mutable int32_t mLastEntry = -1;
};

}  // namespace Korvantis
