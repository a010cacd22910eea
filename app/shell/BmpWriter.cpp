/*
 * Builds a bitmap file in memory in two steps. CreateBitmapInfo checks the size and depth, derives
 * the row stride, pixel offset and file size, and refuses anything past 32-bit sizes.
 * EncodeBitmapFile then copies the two packed headers and writes the rows bottom-up as blue, green
 * and red bytes. Only 24-bit and 32-bit pictures without a palette are encoded; anything else
 * gives an empty vector.
 */
#include "shell/BmpWriter.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>

namespace {

static_assert(std::endian::native == std::endian::little, "the headers are copied as they lie");

#pragma pack(push, 1)
struct BitmapFileHeader {
  char signature[2];
  uint32_t fileSize;
  uint32_t reserved;
  uint32_t pixelOffset;
};

struct BitmapInfoHeader {
  uint32_t headerSize;
  int32_t width;
  int32_t height;
  uint16_t planes;
  uint16_t bitsPerPixel;
  uint32_t compression;
  uint32_t imageSize;
  int32_t xPixelsPerMeter;
  int32_t yPixelsPerMeter;
  uint32_t colorsUsed;
  uint32_t colorsImportant;
};
#pragma pack(pop)

// These assertions fix the packed layout the headers are copied in with memcpy: 14 and 40 bytes.
static_assert(sizeof(BitmapFileHeader) == 14);
static_assert(offsetof(BitmapFileHeader, fileSize) == 2);
static_assert(offsetof(BitmapFileHeader, pixelOffset) == 10);
static_assert(sizeof(BitmapInfoHeader) == 40);
static_assert(offsetof(BitmapInfoHeader, width) == 4);
static_assert(offsetof(BitmapInfoHeader, planes) == 12);
static_assert(offsetof(BitmapInfoHeader, bitsPerPixel) == 14);
static_assert(offsetof(BitmapInfoHeader, imageSize) == 20);
static_assert(offsetof(BitmapInfoHeader, colorsUsed) == 32);

constexpr uint32_t kHeadersSize = sizeof(BitmapFileHeader) + sizeof(BitmapInfoHeader);

// Rounds up to the next allowed depth, so 5 becomes 8 and 17 becomes 24. Anything above 32 gives
// 0, which CreateBitmapInfo refuses.
int RoundDepth(int depth) {
  for (const int allowed : {1, 4, 8, 16, 24, 32}) {
    if (depth <= allowed) return allowed;
  }
  return 0;
}

}  // namespace

std::optional<BitmapInfo> CreateBitmapInfo(int width, int height, int planes, int bitsPerPixel) {
  if (width <= 0 || height <= 0 || planes <= 0 || bitsPerPixel <= 0) return std::nullopt;
  // In 64 bits, the product of two large ints cannot overflow.
  const int64_t rawDepth = int64_t{planes} * bitsPerPixel;
  const int depth = rawDepth > 32 ? 0 : RoundDepth(static_cast<int>(rawDepth));
  if (depth == 0) return std::nullopt;

  BitmapInfo info;
  info.width = width;
  info.height = height;
  info.planes = planes;
  info.bitsPerPixel = bitsPerPixel;
  info.depth = depth;
  // Only depths below 24 have a palette: 8 bits give 256 colours, which take 1024 bytes before the
  // pixels.
  info.colors = depth < 24 ? (uint32_t{1} << depth) : 0;
  // Rows are padded to 4 bytes. For example, 10 pixels at 24 bits are 240 bits, rounded up to 256
  // bits, which is 32 bytes.
  const uint64_t rowBytes =
      ((uint64_t{static_cast<uint32_t>(depth)} * width + 31) & ~uint64_t{31}) / 8;
  const uint64_t imageSize = rowBytes * static_cast<uint64_t>(height);
  const uint64_t pixelOffset = kHeadersSize + 4 * uint64_t{info.colors};
  // Example: 1000 x 800 at 32 bits gives rows of 4000 bytes, an image of 3,200,000, offset 54 and
  // a file of 3,200,054. Any total past the 32-bit range is refused.
  if (pixelOffset + imageSize > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  info.rowBytes = static_cast<uint32_t>(rowBytes);
  info.imageSize = static_cast<uint32_t>(imageSize);
  info.pixelOffset = static_cast<uint32_t>(pixelOffset);
  info.fileSize = static_cast<uint32_t>(pixelOffset + imageSize);
  return info;
}

std::vector<uint8_t> EncodeBitmapFile(const BitmapInfo& info, std::span<const uint32_t> pixels) {
  if ((info.depth != 24 && info.depth != 32) || info.colors != 0) return {};
  const std::size_t width = static_cast<std::size_t>(info.width);
  const std::size_t height = static_cast<std::size_t>(info.height);
  // The span must hold the whole picture, row-major from the top.
  if (pixels.size() < width * height) return {};

  std::vector<uint8_t> file(info.fileSize, 0);
  // The sizes go in as CreateBitmapInfo computed them, with compression and resolution left at 0.
  const BitmapFileHeader fileHeader{{'B', 'M'}, info.fileSize, 0, info.pixelOffset};
  const BitmapInfoHeader infoHeader{sizeof(BitmapInfoHeader),
                                    info.width,
                                    info.height,
                                    static_cast<uint16_t>(info.planes),
                                    static_cast<uint16_t>(info.bitsPerPixel),
                                    0,
                                    info.imageSize,
                                    0,
                                    0,
                                    info.colors,
                                    0};
  std::memcpy(file.data(), &fileHeader, sizeof fileHeader);
  std::memcpy(file.data() + sizeof fileHeader, &infoHeader, sizeof infoHeader);

  // The value is 3 or 4, the only depths that pass the check above.
  const std::size_t bytesPerPixel = static_cast<std::size_t>(info.depth) / 8;
  for (std::size_t y = 0; y < height; ++y) {
    // The file's first row is the picture's bottom one.
    const uint32_t* source = pixels.data() + (height - 1 - y) * width;
    uint8_t* row = file.data() + info.pixelOffset + y * info.rowBytes;
    for (std::size_t x = 0; x < width; ++x) {
      const uint32_t pixel = source[x];
      uint8_t* out = row + x * bytesPerPixel;
      out[0] = static_cast<uint8_t>(pixel);        // blue
      out[1] = static_cast<uint8_t>(pixel >> 8);   // green
      out[2] = static_cast<uint8_t>(pixel >> 16);  // red
      // At 32 bits the fourth byte stays 0, as do the padding bytes.
    }
  }
  return file;
}
