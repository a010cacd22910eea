// Writes the small bitmaps that check_bmp_file.py reads back with Python's struct module:
//   bmp_sample <directory>
// "3x2x24.bmp": 3 x 2 pixels at 24 bits; top row red, green, blue; bottom row white, black,
// 0x123456 (as 0x00RRGGBB). "2x2x32.bmp": the same left two columns at 32 bits.

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "shell/BmpWriter.h"

namespace {

bool Write(const std::string& path, int width, int height, int bits,
           const std::vector<uint32_t>& pixels) {
  const std::optional<BitmapInfo> info = CreateBitmapInfo(width, height, 1, bits);
  if (!info) return false;
  const std::vector<uint8_t> file = EncodeBitmapFile(*info, pixels);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return !file.empty() && static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bmp_sample <directory>\n");
    return 2;
  }
  const std::string dir = argv[1];
  const bool ok = Write(dir + "/3x2x24.bmp", 3, 2, 24,
                        {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x123456}) &&
                  Write(dir + "/2x2x32.bmp", 2, 2, 32, {0xFF0000, 0x00FF00, 0xFFFFFF, 0x000000});
  return ok ? 0 : 1;
}
