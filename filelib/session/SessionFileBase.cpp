/*
 * Shared open, type-check and close logic for the session-index and subject files, driven by a
 * kind description holding the class name, type tag, extension and checksum offset. Every public
 * method takes mLock; the helpers Fail, Line, SystemFailure and CheckFileTypeTag take no lock
 * themselves. OpenKorFile either opens a file or extends an already open one to reading or
 * writing. CloseKorFile writes the word-XOR of the header bytes before checksumOffset into the
 * four bytes at that offset; it leaves the descriptor open. The two instantiations at the end are
 * the only types compiled.
 */
#include "session/SessionFileBase.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "records/FileTypes.h"
#include "text/KorText.h"

namespace Korvantis {

template <class Object>
bool SessionFileBase<Object>::IsOpenForReading() const {
  std::lock_guard lock(mLock);
  return mOpenForReading;
}

template <class Object>
bool SessionFileBase<Object>::IsOpenForWriting() const {
  std::lock_guard lock(mLock);
  return mOpenForWriting;
}

template <class Object>
std::wstring SessionFileBase<Object>::GetFilePath() const {
  std::lock_guard lock(mLock);
  return mPath;
}

template <class Object>
std::wstring SessionFileBase<Object>::GetLastErrorMessage() const {
  std::lock_guard lock(mLock);
  return mLastError;
}

// Returns -1 so that callers can store the message and fail in one statement.
template <class Object>
int SessionFileBase<Object>::Fail(std::wstring text) {
  mLastError = std::move(text);
  return -1;
}

template <class Object>
std::wstring SessionFileBase<Object>::Line(const wchar_t* operation,
                                           const std::wstring& what) const {
  // Messages read "<className>::<operation>() - <what>".
  return std::wstring(mKind.className) + L"::" + operation + L"() - " + what;
}

template <class Object>
std::wstring SessionFileBase<Object>::SystemFailure(const wchar_t* operation, const wchar_t* what,
                                                    int error) const {
  return Line(operation, std::wstring(what) + L".  Microsoft Error Code: " +
                             ReadWriteFile::ErrorText(error) + L"  FilePath: " + mPath);
}

template <class Object>
bool SessionFileBase<Object>::IsTypeTag(const char* field) const {
  // The text, then zeros to the end of the field.
  const std::size_t length = std::strlen(mKind.typeTag);
  // The tag text must be followed only by zeros up to typeTagBytes; a 5-character tag in an 8-byte
  // field needs bytes 5 to 7 to be zero.
  if (std::memcmp(field, mKind.typeTag, length) != 0) return false;
  for (std::size_t i = length; i < mKind.typeTagBytes; ++i) {
    if (field[i] != '\0') return false;
  }
  return true;
}

template <class Object>
std::wstring SessionFileBase<Object>::WrongTypeTagText(const wchar_t* operation) const {
  return Line(operation, L"Error, the file's type tag is not \"" +
                             Text::Latin1ToWide(std::string_view(mKind.typeTag)) +
                             L"\"; it is not a " + mKind.extension + L" file.  FilePath: " + mPath);
}

template <class Object>
int SessionFileBase<Object>::CheckFileTypeTag(const wchar_t* operation) {
  // The tag is read once per open; OpenKorFile clears the flag.
  if (mTypeTagSeen) return 0;
  int error = 0;
  const int64_t size = mFile.Size(error);
  if (size < 0) return Fail(SystemFailure(operation, L"Exception seeking in file", error));
  // A file still too short to hold a header passes unchecked and without setting the flag, so a
  // later call checks it once the header exists.
  if (size < static_cast<int64_t>(mKind.checksumOffset) + 4) return 0;
  std::vector<char> tag(mKind.typeTagBytes);
  const int64_t got = mFile.ReadAt(0, tag.data(), tag.size(), error);
  if (got != static_cast<int64_t>(tag.size())) {
    // A short read has no errno of its own, so EIO stands for it.
    return Fail(SystemFailure(operation, L"Exception reading file", got < 0 ? error : EIO));
  }
  if (!IsTypeTag(tag.data())) return Fail(WrongTypeTagText(operation));
  mTypeTagSeen = true;
  return 0;
}

template <class Object>
int SessionFileBase<Object>::OpenKorFile(const std::wstring& path, KorDataTypes::KorDataType type,
                                         bool forWriting) {
  std::lock_guard lock(mLock);
  constexpr const wchar_t* kOp = L"OpenKorFile";
  // An already open file gains the requested direction: reading only sets the flag, while writing
  // may need a new descriptor.
  if (mOpen) {
    if (!forWriting) {
      mOpenForReading = true;
      return 0;
    }
    if (mOpenForWriting) {
      return Fail(Line(kOp,
                       L"Error opening file, the file has already been opened for "
                       L"writing."));
    }
    if (!mFile.IsWritable()) {
      // Opened for reading only (the file was not writable then): writing needs a new
      // descriptor, and the old one stays when that fails.
      ReadWriteFile writable;
      if (int error = writable.Open(Text::PathToNative(mPath), false, false); error != 0) {
        return Fail(SystemFailure(kOp, L"Exception opening file", error));
      }
      // The move assignment closes the read-only descriptor only after the writable one has
      // opened.
      mFile = std::move(writable);
    }
    mOpenForWriting = true;
    return 0;
  }
  if (type != mKind.type) {
    return Fail(Line(kOp,
                     L"Error opening file, the filetype requested for writing was "
                     L"invalid."));
  }
  const std::wstring::size_type dot = path.rfind(L'.');
  // The comparison runs from the last dot to the end, exactly and case-sensitively, so
  // mKind.extension includes the dot; "a.b.ext" is checked against ".ext".
  if (dot == std::wstring::npos || path.compare(dot, std::wstring::npos, mKind.extension) != 0) {
    return Fail(Line(kOp, L"Error, " + path +
                              L" does not have a valid Korvantis file "
                              L"extension."));
  }
  const std::string native = Text::PathToNative(path);
  // A missing file is created only when writing, and the read-only fallback applies only when
  // reading.
  const bool exists = ReadWriteFile::IsRegularFile(native);
  if (!exists && !forWriting) {
    return Fail(Line(kOp,
                     L"Error, cannot open input file that has not been created.  "
                     L"FilePath: " +
                         path));
  }
  // Set before opening so that the error text names the file; it stays set even when the open
  // fails.
  mPath = path;
  if (int error = mFile.Open(native, !exists, !forWriting); error != 0) {
    return Fail(SystemFailure(kOp, L"Exception opening file", error));
  }
  if (!mFile.IsOpen()) return Fail(Line(kOp, L"Error opening file.  FilePath: " + path));
  mOpen = true;
  mTypeTagSeen = false;
  (forWriting ? mOpenForWriting : mOpenForReading) = true;
  return 0;
}

template <class Object>
int SessionFileBase<Object>::CloseKorFile() {
  std::lock_guard lock(mLock);
  // Only a file opened for writing gets a checksum, and the flag is cleared first, so a second
  // call returns 0 without writing.
  if (!mOpenForWriting) return 0;
  mOpenForWriting = false;
  constexpr const wchar_t* kOp = L"CloseKorFile";
  const uint32_t headerBytes = mKind.checksumOffset + 4;
  int error = 0;
  const int64_t size = mFile.Size(error);
  // A failed size lookup falls through to the combined failure below.
  if (size >= 0 && size < static_cast<int64_t>(headerBytes)) {
    return Fail(Line(kOp,
                     L"File does not contain a complete header; CRC could not be "
                     L"generated.  FilePath: " +
                         mPath));
  }
  std::vector<unsigned char> header(mKind.checksumOffset);
  if (size < 0 ||
      mFile.ReadAt(0, header.data(), header.size(), error) != static_cast<int64_t>(header.size())) {
    return Fail(Line(kOp, L"Failed to generate File Header CRC.  FilePath: " + mPath));
  }
  // The checksum covers every byte before checksumOffset and is written at that offset, in the
  // machine's byte order.
  const uint32_t sum = ComputeWordXor(header.data(), mKind.checksumOffset);
  if (mFile.WriteAt(mKind.checksumOffset, &sum, sizeof sum) != 0) {
    return Fail(Line(kOp, L"Failed to generate File Header CRC.  FilePath: " + mPath));
  }
  *mHeaderChecksum = sum;
  return 0;
}

template class SessionFileBase<SessionIndexObject>;
template class SessionFileBase<SubjectObject>;

}  // namespace Korvantis
