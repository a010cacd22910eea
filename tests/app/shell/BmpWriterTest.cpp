// The bitmap file's sizes and headers, byte by byte; the pixels of a small picture are read
// back by an outside parser (check_bmp_file.py, Python's struct) in the bmp_struct_check test.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "shell/BmpWriter.h"
#include "support/plots/PlotTestWorld.h"

namespace {

// Copies four bytes in host byte order; the bitmap fields are little-endian, so these checks read
// them correctly only on a little-endian host.
uint32_t U32(const std::vector<uint8_t>& bytes, std::size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

uint16_t U16(const std::vector<uint8_t>& bytes, std::size_t at) {
  uint16_t value = 0;
  std::memcpy(&value, bytes.data() + at, 2);
  return value;
}

// 799 pixels × 4 bytes is 3196, already a multiple of 4, so rows carry no padding. The 54-byte
// offset is the 14-byte file header plus the 40-byte info header. The total is 54 + 3196 × 599 =
// 1914458.
TEST(BmpWriter, DrawingAreaOf799x599At32BitsHasTheWindowsLayout) {
  const std::optional<BitmapInfo> info = CreateBitmapInfo(799, 599, 1, 32);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->rowBytes, 3196u);
  EXPECT_EQ(info->colors, 0u);
  EXPECT_EQ(info->pixelOffset, 54u);
  EXPECT_EQ(info->fileSize, 54u + 3196u * 599u);

  const std::vector<uint32_t> pixels(799 * 599, 0x00FF8040);
  const std::vector<uint8_t> file = EncodeBitmapFile(*info, pixels);
  ASSERT_EQ(file.size(), 1914458u);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(U32(file, 2), 1914458u);  // file size
  EXPECT_EQ(U32(file, 6), 0u);        // reserved
  EXPECT_EQ(U32(file, 10), 54u);      // pixel offset
  EXPECT_EQ(U32(file, 14), 40u);      // header size
  EXPECT_EQ(U32(file, 18), 799u);
  EXPECT_EQ(U32(file, 22), 599u);  // positive: bottom-up
  EXPECT_EQ(U16(file, 26), 1u);    // planes
  EXPECT_EQ(U16(file, 28), 32u);   // bits per pixel
  EXPECT_EQ(U32(file, 30), 0u);    // uncompressed
  EXPECT_EQ(U32(file, 34), 3196u * 599u);
  EXPECT_EQ(U32(file, 38), 0u);
  EXPECT_EQ(U32(file, 42), 0u);
  EXPECT_EQ(U32(file, 46), 0u);  // colours used
  EXPECT_EQ(U32(file, 50), 0u);
  // Blue, green, red, then the zero byte.
  EXPECT_EQ(U32(file, 54), 0x00FF8040u);
  // The last pixel is checked as well, so all 599 rows are present and the file is not cut short.
  EXPECT_EQ(U32(file, file.size() - 4), 0x00FF8040u);
}

TEST(BmpWriter, TheByteAboveRedIsNotWritten) {
  const std::optional<BitmapInfo> info = CreateBitmapInfo(1, 1, 1, 32);
  ASSERT_TRUE(info);
  // The top byte is dropped. The remaining 0x102030 is written blue first: 0x30, 0x20, 0x10, then
  // a zero byte, giving 54 + 4 = 58 bytes.
  const std::vector<uint32_t> pixel{0xFF102030};  // as a grabbed frame holds it
  const std::vector<uint8_t> file = EncodeBitmapFile(*info, pixel);
  ASSERT_EQ(file.size(), 58u);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 54, file.end()),
            (std::vector<uint8_t>{0x30, 0x20, 0x10, 0x00}));
}

// depth is planes × bitsPerPixel rounded up to a supported depth; colors is the colour-table entry
// count; rowBytes is the row length padded to a multiple of 4.
struct DepthCase {
  const char* name;
  int width, planes, bitsPerPixel;
  int depth;
  uint32_t colors, rowBytes;
};

class BmpWriterDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(BmpWriterDepth, RoundsTheDepthAndSizesTheRowsAndColourTable) {
  const DepthCase& c = GetParam();
  const std::optional<BitmapInfo> info = CreateBitmapInfo(c.width, 2, c.planes, c.bitsPerPixel);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->depth, c.depth);
  EXPECT_EQ(info->colors, c.colors);
  EXPECT_EQ(info->rowBytes, c.rowBytes);
  EXPECT_EQ(info->imageSize, 2 * c.rowBytes);
  // Each colour entry takes 4 bytes, so "Eight" puts its pixels at 54 + 4 × 256 = 1078.
  EXPECT_EQ(info->pixelOffset, 54 + 4 * c.colors);
  EXPECT_EQ(info->fileSize, info->pixelOffset + info->imageSize);
}

// Mono: 9 pixels at 1 bit is 2 bytes, padded to 4. Two: 2 bits round up to 4, so 3 pixels take 12
// bits (2 bytes), padded to 4. FifteenTo16: 3 × 2 = 6 bytes, padded to 8. TwoPlanesOf12: 2 × 12 =
// 24 bits, so 3 pixels take 9 bytes, padded to 12.
INSTANTIATE_TEST_SUITE_P(Depths, BmpWriterDepth,
                         ::testing::Values(DepthCase{"Mono", 9, 1, 1, 1, 2, 4},
                                           DepthCase{"Two", 3, 1, 2, 4, 16, 4},
                                           DepthCase{"Eight", 5, 1, 8, 8, 256, 8},
                                           DepthCase{"FifteenTo16", 3, 1, 15, 16, 0x10000, 8},
                                           DepthCase{"TwoPlanesOf12", 3, 2, 12, 24, 0, 12},
                                           DepthCase{"TrueColour", 3, 1, 24, 24, 0, 12},
                                           DepthCase{"ThirtyTwo", 3, 1, 32, 32, 0, 12}),
                         KorTest::CaseName());

TEST(BmpWriter, RefusesWhatItCannotDescribeOrEncode) {
  EXPECT_FALSE(CreateBitmapInfo(0, 10, 1, 32));
  EXPECT_FALSE(CreateBitmapInfo(10, -1, 1, 32));
  EXPECT_FALSE(CreateBitmapInfo(10, 10, 2, 32));        // 64 bits a pixel
  // 40000 × 40000 × 4 bytes is 6.4 × 10^9, above the 4294967296 that a 32-bit size field can hold.
  EXPECT_FALSE(CreateBitmapInfo(40000, 40000, 1, 32));  // beyond 4 GiB
  // A colour table is the system's to fill: only 24 and 32 bits are encoded.
  const std::optional<BitmapInfo> eight = CreateBitmapInfo(2, 2, 1, 8);
  ASSERT_TRUE(eight);
  EXPECT_TRUE(EncodeBitmapFile(*eight, std::vector<uint32_t>(4)).empty());
  // Too few pixels.
  const std::optional<BitmapInfo> small = CreateBitmapInfo(2, 2, 1, 24);
  ASSERT_TRUE(small);
  // A 2 × 2 picture needs 4 pixels; with 3, the encoder returns an empty file instead of reading
  // past the vector.
  EXPECT_TRUE(EncodeBitmapFile(*small, std::vector<uint32_t>(3)).empty());
}

}  // namespace
