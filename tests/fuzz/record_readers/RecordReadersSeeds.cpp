// Seeds of the record-reader target: small files of every record type built with the fixture
// builders, generated files across sector boundaries (ordered, with runs of equal times,
// unordered), and the header cases the readers must handle (spike corrections, odd values,
// no zero byte, short files, partial records). Writes one file per seed into argv[1].

#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/RecordFiles.h"
#include "support/RecordFixtures.h"

using namespace KorFuzz;

namespace {

std::string Options(uint8_t options, uint8_t queries, const FileRecipe& recipe) {
  return std::string{static_cast<char>(options), static_cast<char>(queries)} + WriteRecipe(recipe);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::filesystem::path dir = argv[1];
  int n = 0;
  auto seed = [&](const std::string& bytes) {
    WriteFile(dir / ("seed-" + std::to_string(n++)), bytes);
  };
  const std::string spikeHeader = "-AlignmentPt 8\r\n-SamplingFrequency 32000\r\n";
  for (uint8_t kind = 0; kind < 9; ++kind) {
    FileRecipe r;
    r.kind = &KindOf(kind);
    r.headerText = spikeHeader;
    // Three records of the type, built byte by byte.
    if (r.kind->type == KorDataTypes::Raw) {
      r.headerText = "-NumADChannels 2\r\n";
      for (uint64_t t : {1000, 2000, 3000})
        r.body += KorTest::RawRecord({.timestamp = t, .samples = {1, -2}});
    } else {
      for (uint64_t t : {1000, 2000, 3000})
        r.body += KorTest::RecordForExtension(r.kind->extension, t);
    }
    seed(Options(0, 16, r));
    // Generated across sectors: steps of the template's bytes, some of them 0.
    r.body = std::string("\x10\x27\x00\x00\x05\x00\x40\x01\x00\xff\x20\x00", 12);
    for (int count : {999, 1001, 2500}) {
      r.generated = count;
      seed(Options(0, 40, r));
      seed(Options(3, 40, r));
    }
    r.generated = 2100;
    r.unordered = true;
    seed(Options(2, 40, r));
    r.unordered = false;
    r.oddEnds = true;  // data-processing errors ending before they start; a damaged raw record
    seed(Options(2, 40, r));
    r.oddEnds = false;
    r.body = std::string(8, '\0');  // every record at one time
    r.generated = 1500;
    seed(Options(0, 20, r));
  }
  // Header cases on a spike file.
  const char* headers[] = {"-AlignmentPt 40\r\n",
                           "-SamplingFrequency 0\r\n",
                           "-AlignmentPt 0\r\n-SamplingFrequency 1\r\n",
                           "-RecordSize 113\r\n",
                           "-RecordSize 112\r\n-RecordSize 112\r\n",
                           "-SamplingFrequency 1e300\r\n"};
  for (const char* header : headers) {
    FileRecipe r;
    r.kind = &KindOf(0);
    r.headerText = header;
    r.body = "\x01\x02\x03\x04\x05";
    r.generated = 1200;
    seed(Options(0, 10, r));
  }
  FileRecipe odd;
  odd.kind = &KindOf(3);  // CSC
  odd.noZeroByte = true;
  odd.partialRecord = true;
  odd.body = "\xe8\x03\x00\x00\xf0\x00\xee\xff";
  odd.generated = 1300;
  seed(Options(2, 30, odd));
  odd.shortFile = true;
  seed(Options(0, 4, odd));
  odd.shortFile = false;
  odd.noMagic = true;
  seed(Options(0, 4, odd));
  std::printf("record reader seeds: %d\n", n);
  return 0;
}
