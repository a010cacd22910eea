// Seeds of the examination target: header blocks of the fixture builders with the keys the
// examination reads, in the block mode, and a few whole small files.

#include <string>

#include "fuzz/support/FuzzInput.h"
#include "support/RecordFixtures.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::filesystem::path dir = argv[1];
  int n = 0;
  auto seed = [&](uint8_t extension, uint8_t mode, uint64_t dataSize, const std::string& text) {
    std::string bytes{static_cast<char>(extension), static_cast<char>(mode)};
    if (mode != 0) {
      // Low byte first, eight bytes, read by the target as the data size after the mode byte.
      for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>(dataSize >> (8 * i)));
    }
    KorFuzz::WriteFile(dir / ("seed-" + std::to_string(n++)), bytes + text);
  };
  const std::string headers[] = {
      "",
      "-SamplingFrequency 32000\r\n-AlignmentPt 8\r\n",
      "-NumADChannels 4\r\n",
      "-NumADChannels 4\r\n-RecordSize 88\r\n",
      "-NumChannels 2\r\n-RecordSize 0\r\n",
      "-RecordSize 112\r\n-RecordSize 113\r\n",
      "-NumADChannels -3\r\n",
      "-SamplingFrequency 25\r\n",
      "#-NumADChannels 1\r\n -RecordSize \"8\"\r\n",
  };
  for (uint8_t extension = 0; extension < 16; ++extension) {
    for (const std::string& text : headers) {
      // Mode 1 keeps the magic line and pads the block with zeros; 112 * 3 + 5 bytes of data leave
      // 5 bytes past three records of 112.
      seed(extension, 1, 112 * 3 + 5, text);
    }
    // 2^35 bytes of data stay under the target's 2^40 cap and make record counts past 2^31.
    seed(extension, 1, uint64_t{1} << 35, "-NumADChannels 1\r\n");
    // Mode 3 pads with spaces, so the block holds no zero byte.
    seed(extension, 3, 0, "-SamplingFrequency 32000\r\n");
  }
  const std::string file =
      KorTest::RecordFileBuilder(KorTest::HeaderBuilder().Key("-SamplingFrequency", "32000"))
          .Add(KorTest::SERecord(1000))
          .Bytes();
  seed(0, 0, 0, file);
  // Mode 0 makes the text the whole file; here it stops one byte short of the 16384-byte block.
  seed(0, 0, 0, file.substr(0, 16383));
  seed(0, 0, 0, file.substr(0, 30));
  return 0;
}
