#pragma once
// Identification and validation of a file of the record-file family before a reader or
// writer uses it: the type by extension, the 16384-byte text header, channel count, record
// size, record count and the time one record covers.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "KorExport.h"
#include "records/FileTypes.h"
#include "records/KorDataTypes.h"

namespace Korvantis {

/// Built on the stack by the readers, the writer and the interface. After a successful
/// InitializeKorFile the results are in the public fields; the file is closed again before
/// that call returns. Not thread-safe: one object per examination.
///
/// Failures return -1 and replace the last-error text with one line naming the class and
/// the operation. Some failures are not fatal: a missing or ambiguous "-RecordSize", or a
/// missing channel count in a spike file, leaves its line although InitializeKorFile
/// succeeds.
class KORFILEIO_API KorFileAttributes {
 public:
  KorFileAttributes();
  virtual ~KorFileAttributes();
  KorFileAttributes(const KorFileAttributes&) = delete;
  KorFileAttributes& operator=(const KorFileAttributes&) = delete;

  /// Examines the file at `path` (UTF-8 on disk) and fills the fields, checking in this
  /// order: extension, open, size (at least 16384 bytes), magic (the first 18 bytes are
  /// "######## Korvantis", case counting), channel count (raw-data files must have one),
  /// record size ("-RecordSize" must match the extension's size; a raw-data file's header
  /// size wins but must be above 0), record count (whole records only, at most 2^31 - 1).
  /// Returns 0 or -1. channelCount is not reset: it keeps its value for types other than
  /// the spike and raw-data types (1 after construction).
  int InitializeKorFile(std::wstring path);

  /// Opens `path` for binary input into the object's stream, with stream exceptions on.
  int OpenKorFile(std::wstring path);

  /// Reads the magic from the open stream and, when it is there, the whole 16384-byte
  /// block into `header` (zero-filled first).
  int CheckForHeader(bool& hasHeader, char header[kHeaderSize]);

  /// The channel count: the first of "-NumADChannels" and "-NumChannels" with exactly one
  /// occurrence of exactly one value, read as "%d" (0 when it is not a number). Fails when
  /// neither key qualifies or the text is null.
  int GetChannelCountFromHeader(const wchar_t* headerText, int& count);

  /// The header's "-RecordSize" read as "%d" (0 when it is not a number); fails unless the
  /// key occurs exactly once with exactly one value, or when the text is null.
  int GetRecordSizeFromHeader(const wchar_t* headerText, int& size);

  /// Microseconds from a record's timestamp to its last sample, from the type and the
  /// first "-SamplingFrequency" value of the header.
  int64_t GetRecordTimeSpan();

  std::wstring GetLastErrorMessage();

  /// The header text as a view (up to its first zero).
  std::wstring_view HeaderText() const;

  // Results; valid after a successful InitializeKorFile.
  std::wostringstream mErrorText;                           ///< last failure line
  std::ifstream mFile;                                      ///< open only during the examination
  uint64_t mFileSize = 0;                                   ///< bytes
  uint64_t mDataSize = 0;                                   ///< mFileSize - 16384
  std::wstring mFilePath;                                   ///< as given
  KorDataTypes::KorDataType mType = KorDataTypes::Invalid;  ///< from the extension
  bool mHasHeader = false;                                  ///< the magic was found
  wchar_t mHeaderText[kHeaderSize] = {};  ///< header bytes widened, zero-terminated
  int32_t mRecordCount = 0;               ///< whole records after the header
  int32_t mRecordSize = 0;       ///< bytes per record (8 for raw data without "-RecordSize")
  int32_t mTimestampOffset = 0;  ///< offset of the timestamp within a record
  int32_t mChannelCount = 1;

 private:
  int Examine(const std::wstring& path);
  void SetError(const std::wstring& line);
};

}  // namespace Korvantis
