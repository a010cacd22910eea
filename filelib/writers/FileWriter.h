#pragma once
// Writer of one file of the text-header family: a 16384-byte text header followed by the
// caller's records.

#include <ctime>
#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>

#include "KorExport.h"
#include "records/KorDataTypes.h"
#include "writers/BufferedFile.h"

namespace Korvantis {

class KorFileAttributes;

/// Writes or continues one record file. A new file gets its header when it is opened and
/// again, with the real close time, when it is closed; records are appended after it.
///
/// Every operation returns 0 or -1; a failure replaces the one-line last-error text. Not
/// thread-safe: the library interface calls a writer from one thread at a time.
class KORFILEIO_API FileWriter {
 public:
  /// Characters of header text a file keeps: the block is 16384 bytes with a zero at its end.
  static constexpr std::size_t kMaxHeaderChars = 16383;

  FileWriter();
  virtual ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  /// Converted raw-data records; this writer refuses them (see FileWriterQRD).
  virtual int WriteRecords(const KorDataTypes::QRDRec* records, int byteCount);
  /// Replaces the header text written at close and empties the comment block.
  virtual int SetHeader(const std::wstring& text);
  /// Completes `header` before it is written: the magic line in front, every "-TimeClosed"
  /// line carrying the close time (all zero until the file is closed), and a "-RecordSize"
  /// that the reader would take given the type's record size.
  virtual int FinalizeHeader(std::wstring& header);

  /// Opens `path` for writing. `openMode` holds std::ios_base open-mode bits; the writer adds
  /// out and binary, drops app (the header is rewritten at offset 0), and continues a valid
  /// existing file unless trunc is set. The file's type is its extension's type, whatever
  /// `type` says, except that `type` must not be Invalid.
  int OpenKorFile(std::wstring path, KorDataTypes::KorDataType type, int openMode);
  /// Appends "#", `text` and CR LF to the comment block, which goes into the header written
  /// at close (or into the header composed at open when none was set).
  int AddCommentToHeader(std::wstring text);
  /// Appends `byteCount` bytes at the end of the file.
  int WriteData(const void* data, int byteCount) {
    // The common case inline: an open writer and a small run of records (one a call, many
    // calls a second) that goes into the write buffer.
    if (mIsOpen && byteCount > 0 && data != nullptr &&
        mFile.AppendToBuffer(data, static_cast<std::size_t>(byteCount))) {
      return 0;
    }
    return WriteDataChecked(data, byteCount);
  }
  /// Writes the final header (with the close time) and closes the file.
  int CloseKorFile();
  /// Writes the 16384-byte header block at offset 0.
  int WriteHeaderToFile();

  std::wstring GetFilePath() const { return mFilePath; }
  std::wstring GetLastErrorMessage() const { return mLastError; }
  /// Type of the open file (its extension's); Invalid while closed.
  KorDataTypes::KorDataType GetType() const { return mType; }
  bool IsOpen() const { return mIsOpen; }

 protected:
  /// Called while an existing valid file is being continued, before the stream is opened:
  /// takes over what the writer needs from the examined file and sets `appendOffset`, the
  /// offset where new records go (16384 + whole records). Returns 0 or -1 (text set).
  virtual int ContinueExistingFile(const KorFileAttributes& attributes, uint64_t& appendOffset);
  /// Called with the header text as the file will keep it (completed, cut to
  /// kMaxHeaderChars) before it is written: a writer whose files need more of their header
  /// than the base rules give checks it here. Returns 0, or -1 (text set) to refuse the write.
  virtual int CheckHeaderText(std::wstring_view keptText);

  void SetLastError(std::wstring text) { mLastError = std::move(text); }
  /// WriteData with every check and failure line.
  int WriteDataChecked(const void* data, int byteCount);
  /// The record size of the open file's type; 0 for raw data (and while closed).
  int FixedRecordSize() const;
  /// The "-RecordSize" value the reader would take from `header` (as the file keeps it:
  /// cut to kMaxHeaderChars, up to its first zero); false when it would take none.
  static bool HeaderRecordSize(std::wstring_view header, int& size);
  /// The failure line of a file operation that failed with `error` (an errno value).
  std::wstring FileErrorText(int error) const;

  std::wstring mHeaderText;
  BufferedFile mFile;
  std::wstring mLastError;
  bool mIsOpen = false;
  std::wstring mFilePath;
  KorDataTypes::KorDataType mType = KorDataTypes::Invalid;
  std::wstring mCommentBlock;
  std::tm mTimeCreated{};
  std::tm mTimeClosed{};
};

}  // namespace Korvantis
