#pragma once
// The time bounds of a record file's sectors and the sector searches over them.
//
// A sector's bounds are firstTS, the first sample of its first record (RecordTimeRules::
// AfterKey), and lastTS, the last sample of its last record (RecordTimeRules::LastSample).
// They are read from the file by Walk, one read a sector: the last record of one sector and
// the first record of the next lie side by side. The searches look at the bounds in memory
// only, bisecting where the bounds never decrease and scanning in index order otherwise,
// with the same answers.
//
// Two more bounds say which sectors can hold an answer:
// - the after-bound, the larger of lastTS and the last record's AfterKey (they differ only
//   for a data-processing error whose end stamp lies before its start);
// - the with-bound, the end of the sector's with-ranges: for spikes the larger of lastTS and
//   the last record's range end (its first sample plus 31 periods, one period past lastTS),
//   which is the largest end when the sector's records are in time order; for CSC and
//   data-processing-error records, whose ends are their own, the largest end of the
//   sector's records once the reader has looked at them (SetExactWithEnd), lastTS until
//   then; for every other type lastTS.
//
// Memory: 16 bytes a sector, 24 for spike files, 25 for CSC and data-processing-error
// files (34 MB for a file of 2^31 records). FileReader owns one and calls it under its
// lock; the class takes no lock.

#include <cstdint>
#include <string>
#include <vector>

#include "KorExport.h"
#include "readers/RecordSectorCache.h"
#include "readers/RecordTimes.h"

namespace Korvantis {

class KORFILEIO_API SectorBounds {
 public:
  /// Reads the bounds of every sector of `layout`. Returns 0, or -1 with the failure line
  /// (naming FileReader::InitializeRecordStorage) when a read fails or comes up short; the
  /// bounds are then empty.
  int Walk(const SectorLayout& layout, const RecordTimeRules& rules,
           const RecordSectorCache::ReadFunction& read, const std::wstring& path);
  void Release();

  bool IsWalked() const { return mWalked; }
  int32_t SectorCount() const { return static_cast<int32_t>(mFirst.size()); }
  uint64_t FirstTS(int32_t sector) const { return mFirst[static_cast<std::size_t>(sector)]; }
  uint64_t LastTS(int32_t sector) const { return mLast[static_cast<std::size_t>(sector)]; }
  uint64_t AfterBound(int32_t sector) const {
    return mAfterBound.empty() ? LastTS(sector) : mAfterBound[static_cast<std::size_t>(sector)];
  }
  uint64_t WithBound(int32_t sector) const {
    return mWithBound.empty() ? LastTS(sector) : mWithBound[static_cast<std::size_t>(sector)];
  }
  /// The with-bound is the sector's largest with-range end (or lastTS, when larger), not
  /// only lastTS standing in for it.
  bool WithBoundExact(int32_t sector) const {
    return mWithExact.empty() || mWithExact[static_cast<std::size_t>(sector)] != 0;
  }
  /// Records the largest with-range end of the sector's records.
  void SetExactWithEnd(int32_t sector, uint64_t end);

  /// The first sector whose after-bound is after t; -1 when none.
  int32_t FirstEndingAfter(uint64_t t) const;
  /// The last sector whose firstTS is before t; -1 when none.
  int32_t LastStartingBefore(uint64_t t) const;
  /// Where a with-search may start scanning the sectors: every sector before it has a with-
  /// bound before t (0 unless the bounds allow a bisection).
  int32_t FirstWithCandidate(uint64_t t) const;

  const std::wstring& LastError() const { return mLastError; }

 private:
  std::vector<uint64_t> mFirst;
  std::vector<uint64_t> mLast;
  std::vector<uint64_t> mAfterBound;  ///< empty: lastTS (every type but data-processing errors)
  std::vector<uint64_t> mWithBound;   ///< empty: lastTS (types whose ranges end at lastTS)
  std::vector<uint8_t> mWithExact;    ///< empty: every with-bound is exact
  bool mWalked = false;
  bool mFirstsAscending = false;
  bool mAfterAscending = false;
  bool mWithAscending = false;
  std::wstring mLastError;
};

/// First index in [lo, hi) where `pred` is false, for a predicate that is true on a prefix.
template <typename Pred>
int32_t PartitionPoint(int32_t lo, int32_t hi, Pred pred) {
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (pred(mid)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

}  // namespace Korvantis
