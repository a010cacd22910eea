#pragma once
// The state behind KorFileIO and the steps its operations share. Internal to the library.

#include <fmt/xchar.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "api/FileRoutes.h"
#include "api/KorFileIO.h"
#include "text/KorText.h"

namespace Korvantis {

class FileReader;
using KorDataTypes::KorDataType;
using KorDataTypes::KorRetVal;

/// How an identifier is used.
enum FileMode : int {
  kModeFree = 0,
  kModeRead = 1,
  kModeWrite = 2,
  kModeBoth = 3,  ///< session-index or subject file; the object knows which sides are open
};

struct FileTableEntry {
  int mode = kModeFree;
  KorDataType type = KorDataTypes::Invalid;  ///< Invalid marks a free identifier
  std::wstring path;                         ///< as the caller gave it
};

/// A new array of n elements that FreeArray releases.
template <class T>
T* NewArray(std::size_t n) {
  return static_cast<T*>(::operator new[](n * sizeof(T)));
}
inline void DeleteArray(void* p) { ::operator delete[](p); }
/// A zero-terminated copy of `text` in a new array.
inline wchar_t* NewTextCopy(const std::wstring& text) {
  wchar_t* copy = NewArray<wchar_t>(text.size() + 1);
  std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  return copy;
}

/// A record-reader table slot: the object, and the library's own FileReader inside it when
/// the object is the default adapter around one (record reads then call the reader without
/// the virtual hop, KorFileIO::GetDataFromIndex). Any other object (the raw-data reader, a
/// test's stand-in) is reached through its interface only.
class RecordReaderSlot {
 public:
  /// Takes the object; finds the FileReader inside it (KorFileIO.cpp).
  RecordReaderSlot& operator=(std::unique_ptr<RecordReaderObject> object);
  RecordReaderObject* get() const { return mObject.get(); }
  /// The FileReader inside the object, or null; lives as long as the object.
  FileReader* fileReader() const { return mFileReader; }
  void reset() {
    mFileReader = nullptr;
    mObject.reset();
  }
  explicit operator bool() const { return mObject != nullptr; }

 private:
  std::unique_ptr<RecordReaderObject> mObject;
  FileReader* mFileReader = nullptr;
};

class KorFileIOState {
 public:
  static constexpr int kMaxFiles = KorFileIO::kMaxFiles;
  template <class T>
  using Table = std::array<std::unique_ptr<T>, kMaxFiles>;

  KorFileIOState(KorFileIO& owner, const FileRoutes& fileRoutes) : io(owner), routes(fileRoutes) {}

  KorFileIO& io;
  FileRoutes routes;
  std::array<FileTableEntry, kMaxFiles> fileTable;
  // One table per kind of object; at most one of them holds an object for an identifier.
  std::array<RecordReaderSlot, kMaxFiles> recordReaders;
  Table<QccReaderObject> qccReaders;
  Table<PersystLayReaderObject> persystLayReaders;
  Table<PersystDatReaderObject> persystDatReaders;
  Table<SessionIndexObject> sessionIndexFiles;
  Table<SubjectObject> subjectFiles;
  Table<RecordWriterObject> recordWriters;
  Table<QccWriterObject> qccWriters;
  Table<PersystWriterObject> persystWriters;
  int numInputFilesOpen = 0;
  int numOutputFilesOpen = 0;
  uint64_t numBytesInUse = 0;  ///< 64 bits: 1200 raw-data readers pass 4 GiB
  uint32_t maxNumBytesToUse = KorFileIO::kDefaultMaxNumBytesToUse;

  static bool InRange(int fileId) { return fileId >= 0 && fileId < kMaxFiles; }
  /// Open for reading: mode 1, or a session-index or subject file whose reading side is open.
  bool IsOpenInput(int fileId) const;
  /// Open for writing: mode 2, or a session-index or subject file whose writing side is open.
  bool IsOpenOutput(int fileId) const;
  bool OverBudget() const { return numBytesInUse > maxNumBytesToUse; }
  void AddBytes(uint64_t bytes) { numBytesInUse += bytes; }
  /// Never below 0, whatever a reader reports.
  void SubtractBytes(int64_t bytes) {
    if (bytes <= 0) return;
    numBytesInUse = static_cast<uint64_t>(bytes) >= numBytesInUse
                        ? 0
                        : numBytesInUse - static_cast<uint64_t>(bytes);
  }

  /// Lowest free identifier, or -1.
  int FindFreeIdentifier() const;
  /// Lowest identifier whose path equals `path` exactly (case counts), or -1.
  int FindOpenFile(const std::wstring& path) const;
  void FreeEntry(int fileId) { fileTable[fileId] = FileTableEntry{}; }

  /// One reduction pass over the record-file readers and (unless recordReadersOnly) the QCC
  /// readers, skipping `skipId` (-1: none). Each freed amount leaves the bytes in use;
  /// freed = their total. With stopOnFailure the first failing reader ends the pass: its
  /// text is stored and its code returned. Otherwise failures are passed over and 0 returned.
  int ReduceMemory(int skipId, bool recordReadersOnly, bool stopOnFailure, uint64_t& freed);

  /// Stores `text` as the last error; returns -1.
  KorRetVal Fail(const std::wstring& text) {
    io.SetLastErrorMessage(text.c_str());
    return KorDataTypes::KorFailure;
  }
  /// Stores an object's own text; returns its code (-1 if it reported 0).
  KorRetVal FailFrom(const std::wstring& objectError, int code) {
    io.SetLastErrorMessage(objectError.c_str());
    return static_cast<KorRetVal>(code != 0 ? code : -1);
  }
  /// After a read: the bytes it newly cached count in; when that pushes the use over the
  /// budget, one reduction pass runs over every other reader. The identifier just read is
  /// never reduced, so the record just handed out stays valid.
  KorRetVal AccountRead(int fileId, int bytesNewlyCached) {
    if (bytesNewlyCached <= 0) return KorDataTypes::KorSuccess;
    AddBytes(static_cast<uint64_t>(bytesNewlyCached));
    if (!OverBudget()) return KorDataTypes::KorSuccess;
    uint64_t freed = 0;
    return static_cast<KorRetVal>(ReduceMemory(fileId, false, true, freed));
  }

  /// Runs `body`; an exception becomes a failure with the text "KorFileIO::<label>() - " and
  /// the exception's text.
  template <class Body>
  KorRetVal Guarded(const wchar_t* label, Body&& body) noexcept {
    try {
      return body();
    } catch (const std::exception& e) {
      return StoreException(label, e.what());
    } catch (...) {
      return StoreException(label, "Unknown exception");
    }
  }
  KorRetVal StoreException(const wchar_t* label, const char* what) noexcept;
};

// Texts shared by many operations; label = the operation's name as its texts give it.
namespace IoText {
/// "... parameter is out of range.  File identifier value: <id>"
inline std::wstring OutOfRange(const wchar_t* label, int id) {
  return fmt::format(
      L"KorFileIO::{}() - Error, invalid parameter, parameter is out of range.  File "
      L"identifier value: {}",
      label, id);
}
/// "... file identifier (<id>) is out of range."
inline std::wstring OutOfRangeShort(const wchar_t* label, int id) {
  return fmt::format(
      L"KorFileIO::{}() - Error, invalid parameter, file identifier ({}) is out "
      L"of range.",
      label, id);
}
inline std::wstring NoInput(const wchar_t* label) {
  return fmt::format(L"KorFileIO::{}() - No input file associated with the file ID.", label);
}
/// "... does not have a file associated with it.  File identifier value: <id>"
inline std::wstring NoFile(const wchar_t* label, int id) {
  return fmt::format(
      L"KorFileIO::{}() - Error, invalid parameter, file identifier does not have a file "
      L"associated with it.  File identifier value: {}",
      label, id);
}
/// "... file identifier (<id>) does not have a file associated with it."
inline std::wstring NoFileShort(const wchar_t* label, int id) {
  return fmt::format(
      L"KorFileIO::{}() - Error, invalid parameter, file identifier ({}) does "
      L"not have a file associated with it.",
      label, id);
}
/// A kind that this build of the library has no object for.
inline std::wstring KindNotBuilt(const wchar_t* operation, const wchar_t* kind,
                                 const wchar_t* direction, const std::wstring& path) {
  return fmt::format(
      L"KorFileIO::{}() - Error, {} files cannot be opened for {}: this build of "
      L"the library has no {} for them. FilePath {}",
      operation, kind, direction, std::wstring(direction) == L"reading" ? L"reader" : L"writer",
      path);
}
}  // namespace IoText

}  // namespace Korvantis
