// Writes, through KorFileIO, the sample files that check_written_files.py parses without
// the library:
//   <dir>/sample.qse  3 single-electrode records, record i with timestamp 1000 * (i + 1) and
//                     cell number i, and the header comment "outside check";
//   <dir>/sample.qrd  2500 raw records of 5 channels, record i with timestamp
//                     2^32 + 10 * i, status i and sample c = 1000 * i - c.
// Exit status 0 when every call succeeded.
#include <algorithm>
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
  const std::wstring dir = Korvantis::Text::Utf8ToWide(argv[1]);
  using namespace KorDataTypes;

  Korvantis::KorFileIO io;
  int se = -1;
  const std::wstring sePath = dir + L"/sample.qse";
  if (io.OpenKorOutputFile(sePath.c_str(), SingleElectrode, se, 0) != 0)
    return Fail("open qse", io.GetLastErrorMessage());
  if (io.AddCommentToHeader(se, L"outside check") != 0)
    return Fail("comment", io.GetLastErrorMessage());
  SERec records[3] = {};
  for (int i = 0; i < 3; ++i) {
    records[i].TimeStamp = 1000u * static_cast<uint64_t>(i + 1);
    records[i].CellNumber = static_cast<uint32_t>(i);
  }
  if (io.WriteDataToFile(se, records, sizeof records) != 0)
    return Fail("write qse", io.GetLastErrorMessage());
  if (io.CloseKorOutputFile(se) != 0) return Fail("close qse", io.GetLastErrorMessage());

  const int channels = 5, count = 2500;
  std::vector<int32_t> samples(static_cast<size_t>(channels) * count);
  std::vector<QRDRec> raw(count);
  for (int i = 0; i < count; ++i) {
    for (int c = 0; c < channels; ++c)
      samples[static_cast<size_t>(i) * channels + c] = 1000 * i - c;
    raw[i].PacketSize = channels + 10;
    raw[i].TimeStamp = (uint64_t{1} << 32) + 10u * static_cast<uint64_t>(i);
    raw[i].Status = static_cast<uint32_t>(i);
    raw[i].Samples = samples.data() + static_cast<size_t>(i) * channels;
  }
  int qrd = -1;
  const std::wstring qrdPath = dir + L"/sample.qrd";
  if (io.OpenKorOutputFile(qrdPath.c_str(), Raw, qrd, 0) != 0)
    return Fail("open qrd", io.GetLastErrorMessage());
  for (int first = 0; first < count; first += 1000) {
    int n = std::min(1000, count - first);
    if (io.WriteDataToFile(qrd, raw.data() + first, n * static_cast<int>(sizeof(QRDRec))) != 0)
      return Fail("write qrd", io.GetLastErrorMessage());
  }
  if (io.CloseKorOutputFile(qrd) != 0) return Fail("close qrd", io.GetLastErrorMessage());
  return 0;
}
