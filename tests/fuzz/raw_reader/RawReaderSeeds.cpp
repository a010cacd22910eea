// Seeds of the raw-data cache target: generated raw-data files of one to eight channels across
// sector boundaries (ordered, runs of equal times, unordered, a damaged record), each with a
// list of operations of every kind.

#include <string>

#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/RecordFiles.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::filesystem::path dir = argv[1];
  int n = 0;
  auto seed = [&](uint8_t budget, const KorFuzz::FileRecipe& recipe) {
    std::string bytes{static_cast<char>(budget), 36};
    for (int op = 0; op < 36; ++op) {
      bytes.push_back(static_cast<char>(op));
      const uint64_t arg = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(op + 1);
      for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>(arg >> (8 * i)));
    }
    KorFuzz::WriteFile(dir / ("seed-" + std::to_string(n++)), bytes + KorFuzz::WriteRecipe(recipe));
  };
  KorFuzz::FileRecipe r;
  r.kind = &KorFuzz::KindOf(8);
  const std::string bodies[] = {std::string("\x00\x01\x02\x03\x04\x05\x06\x07", 8),
                                std::string("\x03\x10\x27\x00\x00\x00\x00\x00\x01", 9),
                                std::string("\x07\x00", 2)};
  for (const std::string& body : bodies) {
    r.body = body;
    for (int count : {1, 999, 1001, 2500}) {
      r.generated = count;
      seed(0, r);
      seed(3, r);
    }
  }
  r.generated = 2200;
  r.unordered = true;
  seed(1, r);
  r.unordered = false;
  r.oddEnds = true;  // a damaged record
  seed(1, r);
  return 0;
}
