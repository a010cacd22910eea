// Writes the seed inputs of the qcc_reader fuzz target into the folder given (argv[1]):
// small valid containers written by the library's writer, with and without a block table,
// several sectors, the 30 kHz blocks longer than their payload slot, and a header alone.
#include <cstdio>
#include <string>
#include <vector>

#include "records/KorDataTypes.h"
#include "text/KorText.h"
#include "writers/FileWriterQCC.h"

namespace {

struct Seed {
  const char* name;
  double frequency;
  uint16_t durationMs;
  int capacity;
  int blocks;
  uint64_t spacing;  // between block starts (us)
  uint64_t span;     // end - start of a maximal block
  uint32_t samples;
  size_t payload;  // bytes
};

// A block of every third is shorter than the maximum (no table entry).
bool WriteSeed(const std::string& dir, const Seed& s) {
  Korvantis::FileWriterQCC writer;
  const std::wstring path = Korvantis::Text::Utf8ToWide(dir + "/" + s.name);
  if (writer.OpenKorFile(path, KorDataTypes::QCC, 0) != 0) return false;
  Korvantis::QCCHeaderRec header;
  header.SamplingFrequency = s.frequency;
  header.MaxBlockDurationMs = s.durationMs;
  header.BlockCapacity = s.capacity;
  if (writer.SetHeader(&header) != 0) return false;
  std::vector<uint8_t> payload(s.payload);
  for (int i = 0; i < s.blocks; ++i) {
    for (size_t j = 0; j < payload.size(); ++j) payload[j] = static_cast<uint8_t>(i * 7 + j);
    KorDataTypes::QCCRec block;
    block.StartTimeStamp = 1000 + s.spacing * static_cast<uint64_t>(i);
    block.EndTimeStamp = block.StartTimeStamp + (i % 3 == 2 ? s.span / 2 : s.span);
    block.NumSamples = s.samples;
    block.Length = static_cast<uint32_t>(298 + payload.size());
    block.Carried26[0] = static_cast<uint8_t>(i);
    block.Payload = payload.data();
    if (writer.WriteDataToFile(&block, 1) != 0) return false;
  }
  return writer.CloseKorFile() == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
    return 2;
  }
  const Seed seeds[] = {
      {"table.qcc", 32000.0, 1, 8, 12, 1000, 969, 32, 8},
      {"no_table.qcc", 32000.0, 1, 0, 10, 1000, 969, 32, 5},
      // 1 sample a maximal block: sectors of 20 blocks of 100 payload bytes.
      {"sectors.qcc", 1000.0, 1, 50, 50, 1000, 0, 1, 100},
      {"slot_30khz.qcc", 30000.0, 1, 5, 5, 1000, 967, 30, 120},
      {"header_only.qcc", 32000.0, 1000, 2, 0, 0, 0, 1, 0},
  };
  for (const Seed& s : seeds) {
    if (!WriteSeed(argv[1], s)) {
      std::fprintf(stderr, "seed %s failed\n", s.name);
      return 1;
    }
  }
  return 0;
}
