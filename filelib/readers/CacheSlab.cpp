#include "readers/CacheSlab.h"

#include <sys/mman.h>

#include <utility>

namespace Korvantis {

namespace {

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

std::size_t RoundUp(std::size_t bytes, std::size_t to) { return (bytes + to - 1) / to * to; }

}  // namespace

CacheSlab::CacheSlab(CacheSlab&& other) noexcept { *this = std::move(other); }

CacheSlab& CacheSlab::operator=(CacheSlab&& other) noexcept {
  if (this != &other) {
    Release();
    std::swap(mData, other.mData);
    std::swap(mSize, other.mSize);
    std::swap(mMapping, other.mMapping);
    std::swap(mMappingBytes, other.mMappingBytes);
  }
  return *this;
}

bool CacheSlab::Reserve(std::size_t bytes) {
  Release();
  if (bytes == 0) return true;
  // Below one huge page no huge page can be used: a plain mapping of whole pages. From one
  // on, whole huge pages on a huge-page boundary, so that every one of them can be huge.
  const bool huge = bytes >= kHugePageBytes;
  const std::size_t usable = RoundUp(bytes, huge ? kHugePageBytes : 4096);
  const std::size_t mapped = huge ? usable + kHugePageBytes : usable;
  if (usable < bytes || mapped < usable) return false;  // wrapped
  void* mapping = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapping == MAP_FAILED) return false;
  auto* start = static_cast<uint8_t*>(mapping);
  if (huge) {
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    start += RoundUp(address, kHugePageBytes) - address;
    // Only a hint: without huge pages the slab works the same, a page fault per 4 KiB.
    ::madvise(start, usable, MADV_HUGEPAGE);
  }
  mMapping = mapping;
  mMappingBytes = mapped;
  mData = start;
  mSize = bytes;
  return true;
}

void CacheSlab::Discard(void* start, std::size_t bytes) {
  if (mMapping == nullptr || bytes == 0) return;
  const auto first = reinterpret_cast<std::uintptr_t>(start);
  const std::uintptr_t begin = RoundUp(first, 4096);
  const std::uintptr_t end = (first + bytes) / 4096 * 4096;
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

void CacheSlab::Release() {
  if (mMapping != nullptr) ::munmap(mMapping, mMappingBytes);
  mMapping = nullptr;
  mMappingBytes = 0;
  mData = nullptr;
  mSize = 0;
}

}  // namespace Korvantis
