// Seeds of the writer target: records of every type from the fixture builders, new files and
// continued ones, with the header texts that once broke a raw-data close (a channel line of
// its own, a header past the block, a continued header without a zero byte).

#include <string>

#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/RecordFiles.h"
#include "support/RecordFixtures.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::filesystem::path dir = argv[1];
  int n = 0;
  auto seed = [&](uint8_t kind, uint8_t flags, uint8_t channels, uint8_t batches,
                  const std::string& header, const std::string& existing,
                  const std::string& payload) {
    std::string bytes{static_cast<char>(kind), static_cast<char>(flags),
                      static_cast<char>(channels), static_cast<char>(batches)};
    for (std::size_t length : {header.size(), existing.size()}) {
      bytes.push_back(static_cast<char>(length));
      bytes.push_back(static_cast<char>(length >> 8));
    }
    bytes.insert(6, header);
    bytes += existing + payload;
    KorFuzz::WriteFile(dir / ("seed-" + std::to_string(n++)), bytes);
  };
  const std::string headers[] = {"", "-SamplingFrequency 32000\r\n", "-NumADChannels 7",
                                 "-RecordSize 999\r\n",
                                 std::string(300, 'y') + "\r\n-NumADChannels 3\r\n"};
  for (uint8_t kind = 0; kind < 9; ++kind) {
    const KorFuzz::RecordKind& k = KorFuzz::KindOf(kind);
    std::string payload;
    if (k.type == KorDataTypes::Raw) {
      for (int i = 0; i < 40; ++i) payload += std::string(12, static_cast<char>(i));
    } else {
      for (uint64_t t = 1000; t < 9000; t += 1000)
        payload += KorTest::RecordForExtension(k.extension, t);
    }
    KorFuzz::FileRecipe existing;
    existing.kind = &k;
    existing.headerText = k.type == KorDataTypes::Raw ? "-NumADChannels 3\r\n" : "";
    existing.body = "\x05\x06\x07";
    existing.generated = 5;
    for (const std::string& header : headers) {
      seed(kind, 1, 2, 3, header, "", payload);
      seed(kind, 1 | 2 | 4, 2, 2, header, KorFuzz::WriteRecipe(existing), payload);
    }
    seed(kind, 4 | 8, 2, 1, "", KorFuzz::WriteRecipe(existing), payload);
    seed(kind, 16 | 32, 4, 3, "", "", payload);
    // A continued header without a zero byte, its last line cut where the block ends.
    existing.noZeroByte = true;
    existing.headerText =
        "-RecordSize 8\r\n# comment -NumADChanne-TimeClosed\r\n-NumChannels -17834665873\r\n";
    seed(kind, 4, 2, 1, "", KorFuzz::WriteRecipe(existing), payload);
  }
  // QCC containers (selector 0xC0): a new header, one taken from an existing container (as
  // a copy, as the reader's own, with its count replaced), two headers, a changed tag; the
  // blocks of every kind, refused ones among them.
  auto qcc = [&](uint8_t flags, int32_t count, uint8_t frequency, uint16_t durationMs,
                 uint16_t capacity, uint8_t sourceBlocks, uint8_t batch,
                 const std::string& blocks) {
    std::string bytes{'\xC0', static_cast<char>(flags)};
    for (int i = 0; i < 4; ++i)
      bytes.push_back(static_cast<char>(static_cast<uint32_t>(count) >> (8 * i)));
    bytes += {static_cast<char>(frequency),
              static_cast<char>(durationMs),
              static_cast<char>(durationMs >> 8),
              static_cast<char>(capacity),
              static_cast<char>(capacity >> 8),
              static_cast<char>(sourceBlocks),
              static_cast<char>(batch)};
    KorFuzz::WriteFile(dir / ("seed-" + std::to_string(n++)), bytes + blocks);
  };
  std::string blocks;
  for (uint8_t kind : {0, 0, 1, 0, 2, 0, 4, 0, 8, 16, 3, 0}) {
    blocks +=
        {static_cast<char>(kind), static_cast<char>(40 + kind), '\0', static_cast<char>(kind % 3)};
  }
  qcc(0, 0, 0, 10, 8, 0, 3, blocks);
  qcc(1, 0, 0, 10, 8, 3, 2, blocks);
  qcc(1 | 2, 0, 1, 1, 4, 5, 1, blocks);
  qcc(1 | 8, 2, 2, 100, 3, 2, 4, blocks);
  qcc(4, 0, 4, 1, 700, 0, 8, blocks);
  qcc(16, 3, 0, 10, 8, 0, 1, blocks);
  return 0;
}
