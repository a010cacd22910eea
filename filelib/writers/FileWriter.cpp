/*
 * Writes a Korvantis data file: a text header in a block of kHeaderSize bytes at offset 0,
 * followed by records appended through a BufferedFile. OpenKorFile takes the type from the path's
 * extension and either continues an existing file, keeping its header and data, or creates or
 * empties one and writes a fresh header. WriteDataChecked appends bytes at the end offset, and
 * CloseKorFile stamps the closing time, rewrites the header and closes. Each header write merges
 * comments collected in mCommentBlock into mHeaderText, then FinalizeHeader adds the magic line,
 * the -TimeClosed line and the right -RecordSize.
 */
#include "writers/FileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <ios>
#include <system_error>
#include <vector>

#include "readers/FileHeaderProcessor.h"
#include "readers/KorFileAttributes.h"
#include "records/FileTypes.h"
#include "text/KorText.h"
#include "writers/HeaderLines.h"
#include "writers/WriterSupport.h"

namespace Korvantis {

namespace {

using KorDataTypes::KorDataType;

constexpr std::wstring_view kMagicLine = L"######## Korvantis Data File Header";
// The header text is cut to one character short of the block, so the block, filled with zeros
// first, always ends in at least one zero byte.
static_assert(FileWriter::kMaxHeaderChars == kHeaderSize - 1);

std::wstring ErrnoText(int error) {
  return Text::Utf8ToWide(std::generic_category().message(error));
}

}  // namespace

FileWriter::FileWriter() = default;

FileWriter::~FileWriter() {
  if (mIsOpen) CloseKorFile();  // throws nothing
}

// Records go through WriteDataChecked here; this entry always fails with -1.
int FileWriter::WriteRecords(const KorDataTypes::QRDRec*, int) {
  SetLastError(L"FileWriter::WriteRecords() - Error, this function is not defined for this class.");
  return -1;
}

// Comments collected before this call are dropped; those added afterwards join the new text at the
// next header write.
int FileWriter::SetHeader(const std::wstring& text) {
  mHeaderText = text;
  mCommentBlock.clear();
  return 0;
}

// Each comment becomes one header line, so "gain 5" adds "#gain 5\r\n".
int FileWriter::AddCommentToHeader(std::wstring text) {
  mCommentBlock += L"#";
  mCommentBlock += text;
  mCommentBlock += L"\r\n";
  return 0;
}

int FileWriter::FinalizeHeader(std::wstring& header) {
  try {
    // A header shorter than the magic line also compares unequal, so it gets the line too.
    if (header.compare(0, kMagicLine.size(), kMagicLine) != 0) {
      header.insert(0, std::wstring(kMagicLine) + L"\r\n");
    }
    FileHeaderProcessor processor;
    HeaderLines::ReplaceTimeClosedLines(header,
                                        L"-TimeClosed " + processor.FormatTime(mTimeClosed));
    // A "-RecordSize" that the reader would take must be the type's record size, or the
    // file could not be read back (raw-data files have their own rule, FileWriterQRD).
    const int recordSize = FixedRecordSize();
    int size = 0;
    // The line is rewritten only when the reader finds a size that differs: with 64-byte records
    // and "-RecordSize 32", the line becomes "-RecordSize 64\r\n".
    if (recordSize > 0 && HeaderRecordSize(header, size) && size != recordSize) {
      HeaderLines::SetKeyLine(header, L"-RecordSize",
                              L"-RecordSize " + Text::FormatInt(recordSize) + L"\r\n",
                              kMaxHeaderChars, false);
    }
  } catch (const std::exception&) {
    return -1;  // the text stays as far as it got
  }
  return 0;
}

// Zero means no fixed size, which turns off the -RecordSize checks for invalid and raw types.
int FileWriter::FixedRecordSize() const {
  if (mType == KorDataTypes::Invalid || mType == KorDataTypes::Raw) return 0;
  return GetFileTypeInfo(mType).recordSize;
}

bool FileWriter::HeaderRecordSize(std::wstring_view header, int& size) {
  // As the reader sees the text: what the block keeps, up to its first zero.
  std::wstring_view kept = header.substr(0, std::min(header.size(), kMaxHeaderChars));
  kept = kept.substr(0, std::min(kept.find(L'\0'), kept.size()));
  KorFileAttributes attributes;
  // True only when the reader's parse of the kept text succeeds and yields a size.
  return attributes.GetRecordSizeFromHeader(std::wstring(kept).c_str(), size) == 0;
}

int FileWriter::ContinueExistingFile(const KorFileAttributes& attributes, uint64_t& appendOffset) {
  // The header is taken over as it stands; comments collected before the open are kept.
  mHeaderText.assign(attributes.mHeaderText, wcsnlen(attributes.mHeaderText, kHeaderSize));
  // The data ends after the last whole record, so with 10 records of 64 bytes appends start at
  // kHeaderSize + 640.
  appendOffset =
      static_cast<uint64_t>(kHeaderSize) + static_cast<uint64_t>(attributes.mRecordCount) *
                                               static_cast<uint64_t>(attributes.mRecordSize);
  return 0;
}

int FileWriter::CheckHeaderText(std::wstring_view keptText) {
  const int recordSize = FixedRecordSize();
  int size = 0;
  // The check passes when there is no fixed size, no size is read from the header, or the sizes
  // agree. Otherwise the header still holds a wrong size after FinalizeHeader, which the message
  // describes as a value not on a line of its own.
  if (recordSize <= 0 || !HeaderRecordSize(keptText, size) || size == recordSize) return 0;
  SetLastError(L"FileWriter::WriteHeaderToFile() - Error, the header gives a record size of " +
               Text::FormatInt(size) + L" where the records have " + Text::FormatInt(recordSize) +
               L" bytes, and not on a line of its own.  FilePath: " + mFilePath);
  return -1;
}

int FileWriter::OpenKorFile(std::wstring path, KorDataType type, int openMode) {
  if (mIsOpen) {
    SetLastError(
        L"FileWriter::OpenKorFile() - Error opening file, a file has already been opened. "
        L"FilePath: " +
        path);
    return -1;
  }
  if (type == KorDataTypes::Invalid) {
    SetLastError(
        L"FileWriter::OpenKorFile() - Error opening file, the invalid filetype was requested "
        L"for writing.");
    return -1;
  }
  // The extension decides the file's type; nothing is created for a path that is refused.
  KorDataType extensionType = KorDataTypes::Invalid;
  int extensionRecordSize = 0;
  int timestampOffset = 0;
  if (GetAttributesFromFileExtension(path, extensionType, extensionRecordSize, timestampOffset) !=
      0) {
    SetLastError(L"FileWriter::OpenKorFile() - Error opening file, " + path +
                 L" does not have a valid Korvantis file extension.");
    return -1;
  }
  if (extensionType == KorDataTypes::QCC || extensionType == KorDataTypes::MClustTS) {
    SetLastError(
        L"FileWriter::OpenKorFile() - Error opening file, files of this type have no text "
        L"header and cannot be written by this writer.  FilePath: " +
        path);
    return -1;
  }

  // Only the trunc bit is looked at; it turns off continuing an existing file.
  const auto requested = static_cast<std::ios_base::openmode>(openMode);
  bool continued = false;
  uint64_t appendOffset = kHeaderSize;
  if (!(requested & std::ios_base::trunc)) {
    KorFileAttributes attributes;
    // A file that InitializeKorFile cannot read is not continued: the Open below is then asked to
    // empty it.
    if (attributes.InitializeKorFile(path) == 0) {
      if (ContinueExistingFile(attributes, appendOffset) != 0) return -1;
      continued = true;
    }
  }
  // A continued file keeps its bytes; a new one is created or emptied. The other mode bits
  // (app among them) do not apply: the header is rewritten at offset 0 and records always
  // go to the end of the data.
  if (int error = mFile.Open(Text::PathToNative(path), !continued); error != 0) {
    SetLastError(L"FileWriter::OpenKorFile() - Exception opening file.  Microsoft Error Code: " +
                 ErrnoText(error) + L"  FilePath: " + path);
    return -1;
  }
  if (continued) {
    // A torn last record would put every new record out of step: it is cut off.
    if (int error = mFile.Resize(appendOffset); error != 0) {
      mFile.Close();
      SetLastError(
          L"FileWriter::OpenKorFile() - Error, the partial record at the end of the file could "
          L"not be removed.  Microsoft Error Code: " +
          ErrnoText(error) + L"  FilePath: " + path);
      return -1;
    }
  }

  mTimeCreated = WriterSupport::LocalTimeNow();
  // The closing time stays zeroed until CloseKorFile sets it, so a header written at open carries
  // that zero time.
  mTimeClosed = std::tm{};
  mIsOpen = true;
  mFilePath = path;
  mType = extensionType;
  // A continued file's header is not written here; CloseKorFile rewrites it with any new comments.
  if (continued) return 0;
  return WriteHeaderToFile();
}

int FileWriter::WriteHeaderToFile() {
  if (!mIsOpen) {
    SetLastError(
        L"FileWriter::WriteHeaderToFile() - Error writing header to file, file has not yet "
        L"been opened.");
    return -1;
  }
  std::vector<char> block;
  try {
    if (mHeaderText.empty()) {
      FileHeaderProcessor processor;
      mHeaderText = processor.CreateHeader(mFilePath, mTimeCreated, mTimeClosed);
    }
    // Comments collected since the header was composed or set join it here, so none is
    // lost however late it was added.
    if (!mCommentBlock.empty()) {
      // The separator makes the first comment start on a line of its own.
      if (!mHeaderText.empty() && mHeaderText.back() != L'\n') mHeaderText += L"\r\n";
      mHeaderText += mCommentBlock;
      mCommentBlock.clear();
    }
    FinalizeHeader(mHeaderText);
    // Every byte past the header text stays zero.
    block.assign(kHeaderSize, '\0');
  } catch (const std::bad_alloc&) {
    SetLastError(
        L"FileWriter::WriteHeaderToFile() - Error, unable to allocate memory for file header, "
        L"unable to proceed. FilePath: " +
        mFilePath);
    return -1;
  }
  if (mType == KorDataTypes::QCC || mType == KorDataTypes::MClustTS) {
    SetLastError(
        L"FileWriter::WriteHeaderToFile() - Error, files of this type have no text header.  "
        L"FilePath: " +
        mFilePath);
    return -1;
  }

  std::wstring_view text(mHeaderText);
  // Truncation happens before the check and the conversion, so both see exactly the bytes the
  // block will hold.
  if (text.size() > kMaxHeaderChars) text = text.substr(0, kMaxHeaderChars);
  if (CheckHeaderText(text) != 0) return -1;
  // Conversion fails when any character lies above U+00FF.
  std::optional<std::string> bytes = Text::WideToLatin1(text);
  if (!bytes) {
    SetLastError(
        L"FileWriter::WriteHeaderToFile() - Error, unable to convert wchar string to char "
        L"string. ErrorCode: " +
        Text::FormatInt(EILSEQ) + L"  FilePath: " + mFilePath);
    return -1;
  }
  std::copy(bytes->begin(), bytes->end(), block.begin());

  if (int error = mFile.WriteAt(0, block.data(), block.size()); error != 0) {
    SetLastError(
        L"FileWriter::WriteHeaderToFile() - Exception writing to file.  Microsoft Error Code: " +
        ErrnoText(error) + L"  FilePath: " + mFilePath);
    return -1;
  }
  // After Open the end offset is 0 for a new file, so this moves appends past the header. A
  // continued file's end is already at appendOffset, which is at least kHeaderSize.
  if (mFile.End() < static_cast<uint64_t>(kHeaderSize)) mFile.SetEnd(kHeaderSize);
  return 0;
}

std::wstring FileWriter::FileErrorText(int error) const { return ErrnoText(error); }

int FileWriter::WriteDataChecked(const void* data, int byteCount) {
  if (!mIsOpen) {
    SetLastError(
        L"FileWriter::WriteData() - Error writing data to file, file has not yet been opened.");
    return -1;
  }
  if (byteCount < 0 || (byteCount > 0 && data == nullptr)) {
    SetLastError(L"FileWriter::WriteData() - Error, invalid parameter, byte count (" +
                 Text::FormatInt(byteCount) + L") or data pointer not valid.  FilePath: " +
                 mFilePath);
    return -1;
  }
  if (byteCount == 0) return 0;
  // Small appends only fill the buffer, so a write error can show up on a later append or at close
  // instead.
  if (int error = mFile.Append(data, static_cast<std::size_t>(byteCount)); error != 0) {
    SetLastError(L"FileWriter::WriteData() - Exception writing to file.  Microsoft Error Code: " +
                 ErrnoText(error) + L"  FilePath: " + mFilePath);
    return -1;
  }
  return 0;
}

int FileWriter::CloseKorFile() {
  if (!mIsOpen) {
    SetLastError(
        L"FileWriter::CloseKorFile() - Error closing file, a file has not yet been opened.");
    return -1;
  }
  mTimeClosed = WriterSupport::LocalTimeNow();
  // When the header cannot be written, the file and all state stay as they are, so close can be
  // called again.
  if (WriteHeaderToFile() != 0) return -1;  // the file stays open
  int result = 0;
  // The descriptor is released even when the last flush fails.
  if (int error = mFile.Close(); error != 0) {
    SetLastError(L"FileWriter::CloseKorFile() - Exception closing file.  Microsoft Error Code: " +
                 ErrnoText(error) + L"  FilePath: " + mFilePath);
    result = -1;
  }
  // The writer is reset even when the close failed, because the descriptor is released either way.
  mIsOpen = false;
  mFilePath.clear();
  mType = KorDataTypes::Invalid;
  mHeaderText.clear();
  mCommentBlock.clear();
  return result;
}

}  // namespace Korvantis
