// FileReaderQCC over any bytes, as the file's content: the header, the walk, reads by index
// (every payload byte touched), the three searches and the memory operations must finish on
// every input without reading or writing outside what they own, and a header the reader
// takes must be a container's (its format tag, and the header size its capacity gives).

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "readers/FileReaderQCC.h"
#include "records/QccFormat.h"

namespace {

// One file per fuzzing process, rewritten for every input.
struct InputFile {
  InputFile()
      : path(std::filesystem::temp_directory_path() /
             ("kor-qcc-fuzz-" + std::to_string(static_cast<long>(::getpid())) + ".qcc")) {}
  ~InputFile() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
  bool Write(const uint8_t* data, size_t size) const {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(fd, data + done, size - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fd);
    return done == size;
  }
  std::filesystem::path path;
};

volatile uint32_t gSink;

void Touch(const void* data) {
  if (data == nullptr) return;
  const auto& block = *static_cast<const KorDataTypes::QCCRec*>(data);
  gSink = gSink ^ Korvantis::QccFormat::BlockChecksum(block) ^ block.Checksum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const InputFile file;
  if (!file.Write(data, size)) return 0;

  Korvantis::FileReaderQCC reader;
  if (reader.OpenKorFile(file.path.wstring()) != 0) return 0;
  reader.GetMaxNumBytesToUse();
  Korvantis::QCCHeaderRec* header = nullptr;
  if (reader.GetHeader(header) == 0) {
    // A header the reader takes is a container's: it begins with the format tag, and its
    // blocks start where 1915 + 24 x BlockCapacity bytes end (read here from the input).
    uint64_t headerSize = 0;
    int32_t capacity = 0;
    if (size < 1915) std::abort();
    std::memcpy(&headerSize, data + 45, sizeof headerSize);
    std::memcpy(&capacity, data + 1903, sizeof capacity);
    if (std::memcmp(data, "program/vnd.korvantis-qcc", 26) != 0 || capacity < 0 ||
        headerSize != 1915 + 24 * static_cast<uint64_t>(capacity)) {
      std::abort();
    }
  }
  int count = 0;
  if (reader.GetNumRecordsInFile(count) == 0 && count > 0) {
    void* record = nullptr;
    int numRecords = 0, cached = 0, index = 0;
    // The first blocks, the last ones, and a stride through the rest.
    for (int i = 0; i < count; i += (i < 64 || i >= count - 4) ? 1 : 1 + count / 16) {
      if (reader.GetDataFromIndex(i, record, numRecords, cached) == 0) Touch(record);
    }
    uint64_t first = 0, last = 0;
    reader.GetFirstTS(first);
    reader.GetLastTS(last);
    const uint64_t times[] = {first - 1, first, first + 1, first / 2 + last / 2,
                              last - 1,  last,  last + 1};
    for (uint64_t t : times) {
      reader.GetRecordIndexAfterTS(t, index);
      reader.GetRecordIndexBeforeTS(t, index);
      reader.GetRecordIndexFromTS(t, index);
      for (int flag = -1; flag <= 1; ++flag) {
        if (reader.GetDataFromTimestamp(t, flag, record, index, numRecords, cached) == 0) {
          Touch(record);
        }
      }
    }
    int freed = 0;
    reader.ReduceMemory(freed);
    if (reader.GetDataFromIndex(count - 1, record, numRecords, cached) == 0) Touch(record);
  }
  int freed = 0;
  reader.ShutDown(freed);
  return 0;
}
