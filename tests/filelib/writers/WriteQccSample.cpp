// Writes, through KorFileIO, the container that check_qcc_file.py parses without the
// library: <dir>/sample.qcc at 30000 samples per second with blocks of at most 1 ms and a
// table of 1500 entries, holding 1300 blocks. Block i:
//   StartTimeStamp 1000 i; EndTimeStamp 1000 i + 967 (the maximal duration with P = 33 us),
//   or 1000 i + 500 for every tenth block (i % 10 == 9), which gets no table entry;
//   NumSamples 30; carried byte k = (5 i + k) mod 256; payload of 120 - i % 4 bytes, byte
//   j = (i + 3 j) mod 256.
// The header's carried bytes at 69 .. 1092 are k mod 256 (k counted from 69).
// Exit status 0 when every call succeeded.
#include <cstdio>
#include <string>
#include <vector>

#include "api/KorFileIO.h"
#include "records/KorDataTypes.h"
#include "text/KorText.h"

namespace {

int Fail(const char* step, const std::wstring& error) {
  std::fprintf(stderr, "%s failed: %s\n", step, Korvantis::Text::WideToUtf8(error).c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
    return 2;
  }
  using namespace KorDataTypes;
  const std::wstring path = Korvantis::Text::Utf8ToWide(argv[1]) + L"/sample.qcc";
  Korvantis::KorFileIO io;
  int id = -1;
  if (io.OpenKorOutputFile(path.c_str(), QCC, id, 0) != 0)
    return Fail("open", io.GetLastErrorMessage());
  Korvantis::QCCHeaderRec header;
  header.SamplingFrequency = 30000.0;
  header.MaxBlockDurationMs = 1;
  header.BlockCapacity = 1500;
  for (int k = 0; k < 1024; ++k) header.Carried69[k] = static_cast<uint8_t>(k);
  if (io.SetHeader(id, &header) != 0) return Fail("header", io.GetLastErrorMessage());

  const int count = 1300;
  std::vector<std::vector<uint8_t>> payloads(count);
  std::vector<QCCRec> blocks(count);
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t>& p = payloads[static_cast<size_t>(i)];
    p.resize(static_cast<size_t>(120 - i % 4));
    for (size_t j = 0; j < p.size(); ++j) p[j] = static_cast<uint8_t>(i + 3 * j);
    QCCRec& b = blocks[static_cast<size_t>(i)];
    b.StartTimeStamp = 1000u * static_cast<uint64_t>(i);
    b.EndTimeStamp = b.StartTimeStamp + (i % 10 == 9 ? 500 : 967);
    b.NumSamples = 30;
    b.Length = static_cast<uint32_t>(298 + p.size());
    for (int k = 0; k < 268; ++k) b.Carried26[k] = static_cast<uint8_t>(5 * i + k);
    b.Payload = p.data();
  }
  // In batches of 100 blocks.
  for (int first = 0; first < count; first += 100) {
    if (io.WriteDataToFile(id, blocks.data() + first, 100) != 0)
      return Fail("write", io.GetLastErrorMessage());
  }
  if (io.CloseKorOutputFile(id) != 0) return Fail("close", io.GetLastErrorMessage());
  return 0;
}
