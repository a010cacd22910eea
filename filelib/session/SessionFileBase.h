#pragma once
// What the session-index and subject files share: one object serves both directions of one
// file, through one read-write descriptor; opening checks type, extension (exactly, case
// counting) and existence; closing the writing side stores the header checksum.
//
// The base takes the kind's interface (FileObjects.h) as its own base and implements the
// part that both kinds share; the two instantiations are made in SessionFileBase.cpp.
//
// Errors: every operation returns 0 or -1 and keeps one line naming the class, operation,
// reason and path as the last-error text. No exception leaves a call.
// Threads: one recursive mutex guards every public operation of the object.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "KorExport.h"
#include "api/FileObjects.h"
#include "records/KorDataTypes.h"
#include "session/ReadWriteFile.h"

namespace Korvantis {

template <class Object>
class KORFILEIO_API SessionFileBase : public Object {
 public:
  SessionFileBase(const SessionFileBase&) = delete;
  SessionFileBase& operator=(const SessionFileBase&) = delete;

  /// Opens one direction. The type must be the kind's and the extension exactly the kind's
  /// (case counting). Once the object is open, only the direction is taken from the call: a
  /// second writing side is refused, a second reading side is accepted. A missing file is
  /// refused for reading and created empty for writing; a file that may not be written is
  /// still opened for reading.
  int OpenKorFile(const std::wstring& path, KorDataTypes::KorDataType type,
                  bool forWriting) override;
  /// Ends the writing side: computes the header checksum (word-XOR of the bytes before it)
  /// from the file, writes it and keeps it in the object's header. Without a writing side it
  /// does nothing.
  int CloseKorFile() override;

  bool IsOpenForReading() const override;
  bool IsOpenForWriting() const override;
  std::wstring GetFilePath() const override;
  std::wstring GetLastErrorMessage() const override;

 protected:
  /// The fixed facts of one kind of file.
  struct Kind {
    const wchar_t* className;  ///< as failure lines name it, e.g. L"SubjectFile"
    const wchar_t* extension;  ///< with its dot
    KorDataTypes::KorDataType type;
    uint32_t checksumOffset;  ///< header checksum: the word-XOR of the bytes before it
    /// The type tag a file begins with: text, then zero bytes up to typeTagBytes.
    const char* typeTag;
    std::size_t typeTagBytes;
  };

  /// headerChecksum: the checksum field of the derived object's header, which CloseKorFile
  /// updates.
  SessionFileBase(const Kind& kind, uint32_t* headerChecksum)
      : mKind(kind), mHeaderChecksum(headerChecksum) {}
  ~SessionFileBase() override = default;

  /// Stores `text` as the last error; returns -1.
  int Fail(std::wstring text);
  /// "<Class>::<operation>() - " followed by `what`.
  std::wstring Line(const wchar_t* operation, const std::wstring& what) const;
  /// A failed file operation: "<Class>::<operation>() - <what>.  Microsoft Error Code:
  /// <system text>  FilePath: <path>".
  std::wstring SystemFailure(const wchar_t* operation, const wchar_t* what, int error) const;
  /// The file's size, or -1 with the errno in `error`.
  int64_t FileSize(int& error) const { return mFile.Size(error); }

  /// Whether a header's type tag field (typeTagBytes) holds the kind's tag.
  bool IsTypeTag(const char* field) const;
  /// A file that holds a whole header must begin with the kind's type tag; one too short to
  /// hold a header passes. Once seen, the tag is not read again while the object is open.
  /// -1 with the text set (naming `operation`) for a file of another kind.
  int CheckFileTypeTag(const wchar_t* operation);
  /// The header just read from the file or written to it has the tag (see CheckFileTypeTag).
  void TypeTagSeen() { mTypeTagSeen = true; }
  /// The line of a file whose type tag is not the kind's.
  std::wstring WrongTypeTagText(const wchar_t* operation) const;

  const Kind mKind;
  uint32_t* const mHeaderChecksum;
  mutable std::recursive_mutex mLock;
  ReadWriteFile mFile;
  std::wstring mPath;
  std::wstring mLastError;
  bool mOpen = false;
  bool mOpenForReading = false;
  bool mOpenForWriting = false;
  bool mTypeTagSeen = false;
};

extern template class SessionFileBase<SessionIndexObject>;
extern template class SessionFileBase<SubjectObject>;

}  // namespace Korvantis
