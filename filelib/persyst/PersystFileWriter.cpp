/*
 * Implements the writer of Persyst layout (".lay") and data (".dat") files. OpenFile checks the
 * type and its matching extension, then opens the file. The layout overload of WriteDataToFile
 * renders the layout through PersystLayoutText and rewrites the file from byte 0.
 * AddCommentsToFile appends comment lines after that text, and the data overload appends raw
 * buffers. Each public call takes mLock and reports failure as -1 with mLastError set; the
 * destructor closes a file left open.
 */
#include "persyst/PersystFileWriter.h"

#include <fmt/xchar.h>

#include <new>
#include <system_error>

#include "persyst/PersystLayoutText.h"
#include "text/KorText.h"

namespace Korvantis {

namespace {

using KorDataTypes::PersystComment;
using KorDataTypes::PersystDatRec;
using KorDataTypes::PersystLayRec;

// The data overload also uses kWriteLayout, because both overloads share the WriteDataToFile name.
constexpr const wchar_t* kWriteLayout = L"PersystFileWriter::WriteDataToFile() - ";
constexpr const wchar_t* kAddComments = L"PersystFileWriter::AddCommentsToFile() - ";

}  // namespace

PersystFileWriter::PersystFileWriter() = default;

PersystFileWriter::~PersystFileWriter() {
  // Any error from CloseFile here is dropped.
  if (mIsOpen) CloseFile();
}

int PersystFileWriter::Fail(std::wstring text) {
  mLastError = std::move(text);
  return -1;
}

std::wstring PersystFileWriter::ErrnoText(int error) {
  return Text::Utf8ToWide(std::generic_category().message(error));
}

std::wstring PersystFileWriter::GetFilePath() const {
  std::lock_guard lock(mLock);
  return mFilePath;
}

std::wstring PersystFileWriter::GetLastErrorMessage() const {
  std::lock_guard lock(mLock);
  return mLastError;
}

int PersystFileWriter::OpenFile(const std::wstring& path, KorDataTypes::KorDataType type) {
  std::lock_guard lock(mLock);
  // A writer holds one file at a time; CloseFile must come before the next OpenFile.
  if (mIsOpen) {
    return Fail(
        L"PersystFileWriter::OpenFile() - Error opening file, a file has already been "
        L"opened. FilePath: " +
        path);
  }
  if (type == KorDataTypes::Invalid) {
    return Fail(
        L"PersystFileWriter::OpenFile() - Error opening file, the invalid filetype was "
        L"requested for writing.");
  }
  if (type != KorDataTypes::PersystLayout && type != KorDataTypes::PersystData) {
    return Fail(
        L"PersystFileWriter::OpenFile() - Error opening file, the filetype requested "
        L"for writing was invalid.");
  }
  const std::size_t dot = path.rfind(L'.');
  const std::wstring_view extension =
      dot == std::wstring::npos ? std::wstring_view() : std::wstring_view(path).substr(dot);
  // The comparison is exact and case-sensitive: "x.LAY" fails, and so does a path with no dot. The
  // layout type needs ".lay" and the data type needs ".dat".
  if (extension != (type == KorDataTypes::PersystLayout ? L".lay" : L".dat")) {
    return Fail(L"PersystFileWriter::OpenFile() - Error, " + path +
                L" does not have a valid Persyst file extension.");
  }
  if (int error = mFile.Open(Text::PathToNative(path), true); error != 0) {
    return Fail(
        L"PersystFileWriter::OpenFile() - Exception opening file.  Microsoft Error "
        L"Code: " +
        ErrnoText(error) + L"  FilePath: " + path);
  }
  mIsOpen = true;
  mFilePath = path;
  return 0;
}

int PersystFileWriter::SyncFileLength(uint64_t length) {
  // This takes no lock itself; its caller holds mLock. It returns -1 without setting text when no
  // file is open.
  if (!mIsOpen) return -1;
  // The file stays open and usable whatever happens: there is nothing to reopen.
  if (int error = mFile.Resize(length); error != 0) {
    return Fail(
        L"PersystFileWriter::SyncFileLength() - Exception modifying file.  Microsoft "
        L"Error Code: " +
        ErrnoText(error) + L"  FilePath: " + mFilePath);
  }
  return 0;
}

int PersystFileWriter::WriteDataToFile(PersystLayRec* layout) {
  std::lock_guard lock(mLock);
  if (!mIsOpen) {
    return Fail(std::wstring(kWriteLayout) + L"Error, the file must be open for writing.");
  }
  if (layout == nullptr) {
    return Fail(std::wstring(kWriteLayout) + L"Error, no layout record was given.  FilePath: " +
                mFilePath);
  }
  // The old end is read before writing so the new text's size can be compared against it.
  const uint64_t previousLength = mFile.End();
  std::string text;
  try {
    // A non-empty reason means the layout could not be rendered, and that reason goes into the
    // message.
    if (std::wstring reason = PersystLayoutText::AppendLayout(*layout, text); !reason.empty()) {
      return Fail(std::wstring(kWriteLayout) + L"Error, " + reason +
                  L", cannot write to file.  FilePath: " + mFilePath);
    }
  } catch (const std::bad_alloc&) {
    return Fail(std::wstring(kWriteLayout) +
                L"Error allocating memory for the layout text.  FilePath: " + mFilePath);
  }
  int error = mFile.Flush();
  if (error == 0) error = mFile.WriteAt(0, text.data(), text.size());
  if (error != 0) {
    return Fail(std::wstring(kWriteLayout) + L"Exception writing to file.  Microsoft Error Code: " +
                ErrnoText(error) + L"  FilePath: " + mFilePath);
  }
  // A shorter rewrite must not leave the end of the earlier text behind.
  if (text.size() < previousLength) return SyncFileLength(text.size());
  mFile.SetEnd(text.size());
  return 0;
}

int PersystFileWriter::AddCommentsToFile(PersystComment* comments, int count) {
  std::lock_guard lock(mLock);
  if (!mIsOpen) {
    return Fail(std::wstring(kAddComments) + L"Error, the file must be open for writing.");
  }
  // An end of 0 means no layout text has been written yet, and comments are added after it.
  if (mFile.End() == 0) {
    return Fail(std::wstring(kAddComments) +
                L"Error, file does not contain record information. Cannot add comments to "
                L"incomplete records.  FilePath: " +
                mFilePath);
  }
  // A count of 0 with null comments passes this check and appends nothing.
  if (count < 0 || (count > 0 && comments == nullptr)) {
    return Fail(fmt::format(L"{}Error, invalid comment list ({} comments at {}).  FilePath: {}",
                            kAddComments, count, comments == nullptr ? L"null" : L"an address",
                            mFilePath));
  }
  std::string lines;
  try {
    // Every line is rendered in memory first, so an empty comment or one holding a line break
    // fails the whole call before any byte is appended. Example: with three comments where the
    // second is empty, nothing is written and the message names index 1.
    for (int i = 0; i < count; ++i) {
      const PersystLayoutText::CommentStatus status =
          PersystLayoutText::AppendCommentLine(comments[i], lines);
      if (status == PersystLayoutText::CommentStatus::kWritten) continue;
      return Fail(fmt::format(
          L"{}Comment at index {} {}, cannot write to file.  FilePath: {}", kAddComments, i,
          status == PersystLayoutText::CommentStatus::kEmpty ? L"is empty" : L"holds a line break",
          mFilePath));
    }
  } catch (const std::bad_alloc&) {
    return Fail(std::wstring(kAddComments) +
                L"Error allocating memory for the comment lines.  FilePath: " + mFilePath);
  }
  int error = mFile.Append(lines.data(), lines.size());
  if (error == 0) error = mFile.Flush();
  if (error != 0) {
    return Fail(std::wstring(kAddComments) + L"Exception writing to file.  Microsoft Error Code: " +
                ErrnoText(error) + L"  FilePath: " + mFilePath);
  }
  return 0;
}

int PersystFileWriter::WriteDataToFile(PersystDatRec* buffers, int count) {
  std::lock_guard lock(mLock);
  if (!mIsOpen) {
    return Fail(std::wstring(kWriteLayout) + L"Error, the file must be open for writing.");
  }
  if (count < 0 || (count > 0 && buffers == nullptr)) {
    return Fail(fmt::format(L"{}Error, invalid buffer list ({} buffers at {}).  FilePath: {}",
                            kWriteLayout, count, buffers == nullptr ? L"null" : L"an address",
                            mFilePath));
  }
  // Every entry is checked before any append, so a bad entry writes nothing. An entry of zero
  // bytes may have null Data and is skipped.
  for (int i = 0; i < count; ++i) {
    if (buffers[i].Data == nullptr && buffers[i].NumBytes > 0) {
      return Fail(fmt::format(L"{}Error, the buffer at index {} has no data.  FilePath: {}",
                              kWriteLayout, i, mFilePath));
    }
  }
  int error = 0;
  // Appending stops at the first error, and the buffers appended before it stay in the file.
  for (int i = 0; i < count && error == 0; ++i) {
    if (buffers[i].NumBytes > 0) error = mFile.Append(buffers[i].Data, buffers[i].NumBytes);
  }
  if (error == 0) error = mFile.Flush();
  if (error != 0) {
    return Fail(std::wstring(kWriteLayout) + L"Exception writing to file.  Microsoft Error Code: " +
                ErrnoText(error) + L"  FilePath: " + mFilePath);
  }
  return 0;
}

int PersystFileWriter::CloseFile() {
  std::lock_guard lock(mLock);
  if (!mIsOpen) {
    return Fail(L"PersystFileWriter::CloseFile() - Error closing file, a file is not open.");
  }
  // The state is cleared even when Close fails, so the writer can open another file. The path is
  // copied first for the message.
  const int error = mFile.Close();
  const std::wstring path = mFilePath;
  mIsOpen = false;
  mFilePath.clear();
  if (error != 0) {
    return Fail(
        L"PersystFileWriter::CloseFile() - Exception closing file.  Microsoft Error "
        L"Code: " +
        ErrnoText(error) + L"  FilePath: " + path);
  }
  return 0;
}

}  // namespace Korvantis
