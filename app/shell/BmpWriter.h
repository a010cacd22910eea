#pragma once
// The Windows bitmap file the "Save Display To Bitmap" command writes: a 14-byte file header,
// a 40-byte information header, a colour table below 24 bits per pixel, then the pixel rows
// bottom-up, each padded to a multiple of 4 bytes. Little-endian throughout.
//
// Pure: no toolkit and no file system; the shell grabs the pixels and saves the bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

/// What a bitmap of some size and format takes in its file.
struct BitmapInfo {
  int width = 0;   ///< pixels
  int height = 0;  ///< pixels; rows are stored bottom-up
  int planes = 1;
  int bitsPerPixel = 32;  ///< as the bitmap has it
  /// planes x bits per pixel, rounded up to 1, 4, 8, 16, 24 or 32.
  int depth = 32;
  /// Entries of the colour table: 2 to the power of the depth below 24 bits, else 0.
  uint32_t colors = 0;
  uint32_t rowBytes = 0;     ///< ((depth x width + 31) rounded down to a multiple of 32) / 8
  uint32_t imageSize = 0;    ///< rowBytes x height
  uint32_t pixelOffset = 0;  ///< 14 + 40 + 4 x colors
  uint32_t fileSize = 0;     ///< pixelOffset + imageSize
};

/// The description of a width x height bitmap of `planes` planes at `bitsPerPixel`; nothing
/// for a size of 0 or less, a depth above 32, or a file that would not fit 32-bit sizes.
std::optional<BitmapInfo> CreateBitmapInfo(int width, int height, int planes, int bitsPerPixel);

/// The whole file for a bitmap of 24 or 32 bits per pixel (one plane), from `pixels`: the
/// rows top-down, `width` pixels each, as 0x00RRGGBB (the byte above red is ignored). Each
/// pixel is stored as blue, green, red, and at 32 bits a zero byte. Empty for another depth,
/// or when `pixels` holds fewer than width x height values.
std::vector<uint8_t> EncodeBitmapFile(const BitmapInfo& info, std::span<const uint32_t> pixels);
