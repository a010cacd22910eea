#pragma once
// The memory of a reader's cache entries, taken from the system as one mapping: its pages
// are given to the process only when first touched, in huge pages (2 MiB) where the system
// offers them on request. A fresh cache then costs one page fault per 2 MiB of it instead
// of one per 4 KiB, which is most of what reading a file through a new reader costs beyond
// the copies on a machine with expensive page faults. Nothing is zeroed by the slab itself:
// pages arrive zero from the system, and entries are written before they are read.

#include <cstddef>
#include <cstdint>

#include "KorExport.h"

namespace Korvantis {

/// Owns one mapping; movable, not copyable. Not thread-safe (the owning cache is used under
/// its reader's lock).
class KORFILEIO_API CacheSlab {
 public:
  CacheSlab() = default;
  ~CacheSlab() { Release(); }
  CacheSlab(const CacheSlab&) = delete;
  CacheSlab& operator=(const CacheSlab&) = delete;
  CacheSlab(CacheSlab&& other) noexcept;
  CacheSlab& operator=(CacheSlab&& other) noexcept;

  /// Maps at least `bytes` (any previous mapping is released first). False, with nothing
  /// mapped, when the system refuses; bytes of 0 map nothing and succeed.
  bool Reserve(std::size_t bytes);
  void Release();
  /// Gives the pages wholly inside [start, start + bytes) back to the system (they read as
  /// zero when touched again): for an entry the cache no longer has.
  void Discard(void* start, std::size_t bytes);

  /// The first byte, aligned to 64 bytes at least; null when nothing is mapped.
  uint8_t* Data() const { return mData; }
  std::size_t Size() const { return mSize; }

 private:
  uint8_t* mData = nullptr;
  std::size_t mSize = 0;     ///< what was asked for
  void* mMapping = nullptr;  ///< the whole mapping, alignment slack included
  std::size_t mMappingBytes = 0;
};

}  // namespace Korvantis
