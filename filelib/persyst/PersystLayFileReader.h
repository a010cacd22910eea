#pragma once
// PersystLayFileReader: reads a layout file (".lay") whole into one layout record with its
// three lists (channels, sample times, comments), through PersystLayoutParser.
//
// The record and its lists belong to the reader: valid until the next GetDataRecord or the
// reader's destruction (ShutDown keeps them). Every parse starts from the default record,
// so nothing of an earlier parse stays behind. The file is read in 64 KiB pieces; memory
// follows the longest line and the lists.
//
// Errors: every operation returns 0 or -1 and keeps one line naming the class, operation,
// reason and path as the last-error text. No exception leaves a call.
// Threads: a recursive mutex guards every operation.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "KorExport.h"
#include "api/FileObjects.h"
#include "persyst/PersystLayoutParser.h"
#include "persyst/PersystRecords.h"
#include "readers/ReadOnlyFile.h"

namespace KorDataTypes {
/// Bytes a layout record accounts for in the library's memory budget (its size with 4-byte
/// pointers, as the file-type table gives it).
inline constexpr uint32_t kPersystLayRecBudgetBytes = 9414;
static_assert(sizeof(PersystLayRec) == kPersystLayRecBudgetBytes + 3 * (sizeof(void*) - 4));
}  // namespace KorDataTypes

namespace Korvantis {

class KORFILEIO_API PersystLayFileReader final : public PersystLayReaderObject {
 public:
  PersystLayFileReader();
  ~PersystLayFileReader() override;
  PersystLayFileReader(const PersystLayFileReader&) = delete;
  PersystLayFileReader& operator=(const PersystLayFileReader&) = delete;

  /// Opens `path` for reading (extension exactly ".lay"); reads nothing yet.
  int OpenFile(const std::wstring& path) override;
  /// Parses the whole file; record = the reader's record (null on failure, when the lists
  /// are empty).
  int GetDataRecord(KorDataTypes::PersystLayRec*& record) override;
  /// 1 when the file is not empty, else 0.
  int GetNumRecordsInFile(int& count) override;
  /// Always kPersystLayRecBudgetBytes (one layout record).
  uint32_t GetMaxNumBytesToUse() override;
  /// Closes the file; later reads fail. bytesFreed = kPersystLayRecBudgetBytes.
  int ShutDown(int& bytesFreed) override;

  std::wstring GetFilePath() const override;
  std::wstring GetLastErrorMessage() const override;

 private:
  /// Takes the file's length, once.
  int InitFileReader();
  int Fail(std::wstring text);

  mutable std::recursive_mutex mLock;
  ReadOnlyFile mFile;
  std::wstring mFilePath;
  std::wstring mLastError;
  uint64_t mFileLength = 0;
  bool mInitialised = false;
  bool mShutDown = false;
  ParsedPersystLayout mLayout;
  std::vector<char> mChunk;  ///< one piece of the file as read
};

}  // namespace Korvantis
