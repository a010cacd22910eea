// Seeds of the session-index fuzz target, written into the folder given (argv[1]): small valid
// files through the library's own writer, each followed by a few operation bytes and their
// count (see ../FuzzInput.h).

#include <cstring>
#include <string>
#include <vector>

#include "../FuzzInput.h"
#include "session/SessionIndexFile.h"

namespace {

using SessionFuzz::Bytes;
using SessionFuzz::WriteSeed;

Bytes WrittenFile(const std::string& scratch, int records, bool header) {
  return SessionFuzz::WrittenImage(scratch, [&](const std::wstring& path) {
    Korvantis::SessionIndexFile file;
    file.OpenKorFile(path, KorDataTypes::SessionIndex, true);
    Korvantis::SessionIndexHeaderRec h;
    if (header) file.SetHeader(&h);
    std::vector<KorDataTypes::SessionIndexRec> recs(static_cast<std::size_t>(records));
    for (int i = 0; i < records; ++i) {
      std::memset(&recs[i], i, sizeof recs[i]);
      recs[i].StartTimeStamp = 100 + 10 * static_cast<uint64_t>(i);
      recs[i].LastTimeStamp = 105 + 10 * static_cast<uint64_t>(i);
    }
    if (records > 0) file.WriteDataToFile(recs.data(), static_cast<unsigned>(records));
    file.CloseKorFile();
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  const std::string scratch = dir + "/scratch.qsif";
  // op & 7: 0 read, 1 times, 2 header, 3 append (op >> 3) + 1, 4 replace, 5 restart reading,
  // 6 set header, 7 read (op >> 3) - 1.
  WriteSeed(dir, "empty", {}, {});
  WriteSeed(dir, "header", WrittenFile(scratch, 0, true), {0x02, 0x01, 0x00});
  WriteSeed(dir, "three", WrittenFile(scratch, 3, true), {0x00, 0x81, 0x01, 0x0C, 0x00, 0xF8});
  WriteSeed(dir, "append_while_reading", WrittenFile(scratch, 2, true),
            {0x00, 0xBB, 0x00, 0xFF, 0x05, 0x00, 0x24, 0x01, 0xF8});
  WriteSeed(dir, "grow_past_twenty", WrittenFile(scratch, 1, true), {0xCB, 0x00, 0x03, 0x00, 0x01});
  WriteSeed(dir, "no_header", WrittenFile(scratch, 0, false), {0x03, 0x06, 0x03, 0x00});
  Bytes ragged = WrittenFile(scratch, 2, true);
  ragged.resize(ragged.size() - 17);
  WriteSeed(dir, "ragged", ragged, {0x00, 0x01, 0x03});
  return 0;
}
