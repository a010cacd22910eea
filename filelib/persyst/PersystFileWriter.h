#pragma once
// PersystFileWriter: writes one file of a Persyst pair, either the layout (".lay", a CR LF
// text composed by PersystLayoutText) or the data (".dat", raw sample bytes appended as
// they come; interleaving the channels' 16-bit samples is the caller's business).
//
// Errors: every operation returns 0 or -1 and keeps one line naming the class, operation,
// reason and path as the last-error text. No exception leaves a call.
// Threads: a recursive mutex guards every operation.

#include <cstdint>
#include <mutex>
#include <string>

#include "KorExport.h"
#include "api/FileObjects.h"
#include "persyst/PersystRecords.h"
#include "records/KorDataTypes.h"
#include "writers/BufferedFile.h"

namespace Korvantis {

class KORFILEIO_API PersystFileWriter final : public PersystWriterObject {
 public:
  PersystFileWriter();
  /// Closes the file when it is still open.
  ~PersystFileWriter() override;
  PersystFileWriter(const PersystFileWriter&) = delete;
  PersystFileWriter& operator=(const PersystFileWriter&) = delete;

  /// Creates or empties `path`. `type` PersystLayout needs the extension ".lay", PersystData
  /// ".dat", exactly (case counts).
  int OpenFile(const std::wstring& path, KorDataTypes::KorDataType type) override;
  /// Writes the whole layout text at the start of the file and cuts the file to it; may run
  /// again on the same file. A record that cannot be written (see PersystLayoutText) writes
  /// nothing.
  int WriteDataToFile(KorDataTypes::PersystLayRec* layout) override;
  /// Appends one [Comments] line per comment to a written layout, the times with 3
  /// decimals. An empty comment or one holding a line break refuses the whole call before
  /// anything is written, naming the comment's index.
  int AddCommentsToFile(KorDataTypes::PersystComment* comments, int count) override;
  /// Appends each buffer's bytes in order (count >= 0), then flushes.
  int WriteDataToFile(KorDataTypes::PersystDatRec* buffers, int count) override;
  int CloseFile() override;

  std::wstring GetFilePath() const override;
  std::wstring GetLastErrorMessage() const override;

 private:
  /// Cuts (or extends) the open file to `length` bytes.
  int SyncFileLength(uint64_t length);
  int Fail(std::wstring text);
  /// " Microsoft Error Code: " text of an errno value.
  static std::wstring ErrnoText(int error);

  mutable std::recursive_mutex mLock;
  BufferedFile mFile;
  bool mIsOpen = false;
  std::wstring mFilePath;
  std::wstring mLastError;
};

}  // namespace Korvantis
