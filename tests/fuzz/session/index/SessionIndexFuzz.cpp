// SessionIndexFile over any file image, opened in both directions, then driven by the input's
// operation bytes: reads by index (each record handed out is read whole, and the last byte of
// the run it starts), first and last times, header reads and writes, appends and
// replacements while reading, and restarts of the reading side. Every call must return, and
// a header handed out carries the session-index type tag.

#include <cstdint>
#include <cstring>

#include "../FuzzInput.h"
#include "session/SessionIndexFile.h"

using KorDataTypes::SessionIndexRec;
using Korvantis::SessionIndexFile;

namespace {

/// Appended records at most per input: enough for several sectors of 20 or more records,
/// few enough that an input stays well under a megabyte.
constexpr int kMaxAppended = 64;

void ReadAt(SessionIndexFile& file, int index) {
  void* data = nullptr;
  int numRecords = 0, newlyCached = 0;
  if (file.GetDataFromIndex(index, data, numRecords, newlyCached) != 0) return;
  if (data == nullptr || numRecords < 1) __builtin_trap();
  SessionFuzz::Touch(data, sizeof(SessionIndexRec));
  SessionFuzz::Touch(static_cast<const uint8_t*>(data) +
                         static_cast<std::size_t>(numRecords) * sizeof(SessionIndexRec) - 1,
                     1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const SessionFuzz::Input in = SessionFuzz::Split(data, size);
  const std::string& path = SessionFuzz::ScratchPath(".qsif");
  if (!SessionFuzz::WriteImage(path, in)) return 0;
  const std::wstring wpath(path.begin(), path.end());

  SessionIndexFile file;
  if (file.OpenKorFile(wpath, KorDataTypes::SessionIndex, false) != 0) return 0;
  if (file.OpenKorFile(wpath, KorDataTypes::SessionIndex, true) != 0) return 0;
  file.GetMaxNumBytesToUse();
  int appended = 0;
  for (std::size_t k = 0; k < in.opCount; ++k) {
    const uint8_t op = in.ops[k];
    const int arg = op >> 3;  // 0..31
    int count = 0;
    file.GetNumRecordsInFile(count);
    switch (op & 7) {
      case 0:
        ReadAt(file, count > 0 ? static_cast<int>(static_cast<int64_t>(count) * arg / 32) : arg);
        break;
      case 1: {
        uint64_t first = 0, last = 0;
        file.GetFirstTS(first);
        file.GetLastTS(last);
        break;
      }
      case 2: {
        Korvantis::SessionIndexHeaderRec* header = nullptr;
        // A header handed out is a session index's: the file's own, or the defaults.
        if (file.GetHeader(header) == 0 &&
            (header == nullptr ||
             std::memcmp(header->TypeTag, "program/vnd.korvantis-session-index", 36) != 0)) {
          __builtin_trap();
        }
        break;
      }
      case 3: {
        const int n = std::min(arg + 1, kMaxAppended - appended);
        if (n <= 0) break;
        std::vector<SessionIndexRec> records(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
          std::memset(&records[i], op, sizeof records[i]);
          records[i].StartTimeStamp = static_cast<uint64_t>(op) * 1000 + i;
        }
        if (file.WriteDataToFile(records.data(), static_cast<unsigned>(n)) == 0) appended += n;
        break;
      }
      case 4: {
        SessionIndexRec record;
        std::memset(&record, arg, sizeof record);
        file.ReplaceSessionIndexRec(&record, count > 0 ? arg % count : arg);
        break;
      }
      case 5: {
        int freed = 0;
        file.ShutDown(freed);
        file.OpenKorFile(wpath, KorDataTypes::SessionIndex, false);
        break;
      }
      case 6: {
        Korvantis::SessionIndexHeaderRec header;
        header.Carried37 = static_cast<uint8_t>(arg);
        file.SetHeader(&header);
        break;
      }
      default: ReadAt(file, arg - 1); break;
    }
  }
  // Every sector once, from its first record.
  int count = 0;
  if (file.GetNumRecordsInFile(count) == 0) {
    for (int i = 0; i < count;) {
      void* record = nullptr;
      int numRecords = 0, newlyCached = 0;
      if (file.GetDataFromIndex(i, record, numRecords, newlyCached) != 0 || numRecords < 1) break;
      ReadAt(file, i);
      i += numRecords;
    }
  }
  file.CloseKorFile();
  return 0;
}
