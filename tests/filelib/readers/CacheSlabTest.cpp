// CacheSlab: the mapping a cache's entries live in: aligned, as large as asked, zero on first
// touch, and zero again after a discard (the pages the cache no longer has go back to the
// system), for slabs below and above one huge page.
#include "readers/CacheSlab.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace {

using Korvantis::CacheSlab;

TEST(CacheSlab, MapsZeroedAlignedMemoryAndDiscardsWholePagesOnly) {
  for (std::size_t bytes : {std::size_t{1}, std::size_t{300000}, std::size_t{5} << 20}) {
    SCOPED_TRACE(bytes);
    CacheSlab slab;
    ASSERT_TRUE(slab.Reserve(bytes));
    ASSERT_NE(slab.Data(), nullptr);
    EXPECT_EQ(slab.Size(), bytes);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(slab.Data()) % 64, 0u);
    uint8_t* data = slab.Data();
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(data[bytes - 1], 0);
    std::memset(data, 0x5A, bytes);
    // A discard takes the pages wholly inside the range: a byte before its first whole page
    // and after its last one keeps its value.
    slab.Discard(data + 1, bytes - 1);
    EXPECT_EQ(data[0], 0x5A);
    if (bytes > 3 * 4096) {
      EXPECT_EQ(data[4096], 0);
      EXPECT_EQ(data[bytes / 2], 0);
    }
  }
}

TEST(CacheSlab, AMovedSlabKeepsItsMemoryAndAnEmptyOneMapsNothing) {
  CacheSlab slab;
  ASSERT_TRUE(slab.Reserve(0));
  EXPECT_EQ(slab.Data(), nullptr);
  ASSERT_TRUE(slab.Reserve(8192));
  slab.Data()[8191] = 7;
  CacheSlab moved(std::move(slab));
  EXPECT_EQ(slab.Data(), nullptr);
  ASSERT_NE(moved.Data(), nullptr);
  EXPECT_EQ(moved.Data()[8191], 7);
  moved.Release();
  EXPECT_EQ(moved.Data(), nullptr);
  EXPECT_EQ(moved.Size(), 0u);
}

}  // namespace
