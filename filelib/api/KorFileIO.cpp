// KorFileIO: the file table, opening and closing, the memory budget and the last error.

#include "api/KorFileIO.h"

#include <sys/resource.h>

#include <new>
#include <type_traits>
#include <utility>

#include "api/FileObjectAdapters.h"
#include "api/KorFileIOState.h"
#include "readers/FileReader.h"

namespace Korvantis {

using namespace KorDataTypes;

namespace {

// The text given by GetLastErrorMessageInternal while no error has been stored since construction.
constexpr wchar_t kNoErrorReported[] = L"No Error Reported";

/// Raises the soft limit of open file descriptors to KorFileIO::kOpenFileLimit, at most to
/// the hard limit; never lowers it. 1200 identifiers need more than Debian's usual 1024.
void RaiseOpenFileLimit() {
  rlimit limit{};
  // If the limits cannot be read, the limit is left as it is.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = KorFileIO::kOpenFileLimit;
  // A finite soft limit that already reaches the wanted value needs no change.
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur >= wanted) return;
  // An unlimited soft limit is never replaced by a finite one.
  if (limit.rlim_cur == RLIM_INFINITY) return;
  rlim_t target = wanted;
  // Clamp to a finite hard limit; only a privileged process may raise the hard limit, so it is not
  // touched.
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < target) target = limit.rlim_max;
  // This happens when the hard limit equals the soft limit already, for example both at 1024 while
  // more is wanted.
  if (target <= limit.rlim_cur) return;
  limit.rlim_cur = target;
  setrlimit(RLIMIT_NOFILE, &limit);  // best effort: a refusal leaves the old limit
}

// The two kinds whose single object serves both directions; their table entries carry kModeBoth.
bool IsDualKind(KorDataType type) { return type == SessionIndex || type == Subject; }

/// The type of the path's extension (1-8 and 10-15); Invalid when it has none the table knows.
KorDataType RecordTypeOfExtension(const std::wstring& path) {
  KorDataType type = Invalid;
  int recordSize = 0, timestampOffset = 0;
  // Record size and timestamp offset are discarded; a non-zero result means the extension is not
  // in the table.
  if (GetAttributesFromFileExtension(path, type, recordSize, timestampOffset) != 0) return Invalid;
  return type;
}

}  // namespace

// ---- State helpers ------------------------------------------------------------------------

RecordReaderSlot& RecordReaderSlot::operator=(std::unique_ptr<RecordReaderObject> object) {
  // Exactly the default adapter around FileReader: the raw-data reader derives from
  // FileReader but overrides its reads, so it stays behind its interface.
  auto* adapter = dynamic_cast<RecordReaderAdapter<FileReader>*>(object.get());
  // The pointer is taken before the move, while `object` still owns the adapter, and stays valid
  // because ownership passes to mObject on the next line. Any other object, the raw-data adapter
  // included, leaves the pointer null.
  mFileReader = adapter != nullptr ? &adapter->Object() : nullptr;
  mObject = std::move(object);
  return *this;
}

// Inputs and outputs share this one table, and a free slot is marked by an Invalid type. The
// lowest free identifier wins; -1 means all kMaxFiles slots are taken.
int KorFileIOState::FindFreeIdentifier() const {
  for (int id = 0; id < kMaxFiles; ++id) {
    if (fileTable[id].type == Invalid) return id;
  }
  return -1;
}

// Paths match as exact strings, so two spellings of one file count as different files. The lowest
// identifier holding the path wins.
int KorFileIOState::FindOpenFile(const std::wstring& path) const {
  for (int id = 0; id < kMaxFiles; ++id) {
    if (fileTable[id].type != Invalid && fileTable[id].path == path) return id;
  }
  return -1;
}

// No range check is made, so fileId must be in range. A read-only entry is always an input. A
// dual-kind entry asks its object, since either direction may be closed while the other stays
// open.
bool KorFileIOState::IsOpenInput(int fileId) const {
  const FileTableEntry& entry = fileTable[fileId];
  if (entry.mode == kModeRead) return true;
  if (entry.mode != kModeBoth) return false;
  if (entry.type == SessionIndex) {
    return sessionIndexFiles[fileId] && sessionIndexFiles[fileId]->IsOpenForReading();
  }
  // A kModeBoth entry that is not a session-index file is a subject file.
  return subjectFiles[fileId] && subjectFiles[fileId]->IsOpenForReading();
}

bool KorFileIOState::IsOpenOutput(int fileId) const {
  const FileTableEntry& entry = fileTable[fileId];
  if (entry.mode == kModeWrite) return true;
  if (entry.mode != kModeBoth) return false;
  if (entry.type == SessionIndex) {
    return sessionIndexFiles[fileId] && sessionIndexFiles[fileId]->IsOpenForWriting();
  }
  return subjectFiles[fileId] && subjectFiles[fileId]->IsOpenForWriting();
}

// Asks every cached reader except skipId to drop part of its cache. A slot holding a record reader
// is served by the first branch only, and recordReadersOnly leaves QCC readers alone. With
// stopOnFailure, the first failing reader ends the pass with its code; bytes freed earlier in the
// pass stay subtracted.
int KorFileIOState::ReduceMemory(int skipId, bool recordReadersOnly, bool stopOnFailure,
                                 uint64_t& freed) {
  freed = 0;
  for (int id = 0; id < kMaxFiles; ++id) {
    if (id == skipId) continue;
    int bytesFreed = 0;
    int result = 0;
    std::wstring error;
    if (RecordReaderObject* reader = recordReaders[id].get()) {
      result = reader->ReduceMemory(bytesFreed);
      if (result != 0) error = reader->GetLastErrorMessage();
    } else if (QccReaderObject* qcc = qccReaders[id].get(); qcc && !recordReadersOnly) {
      result = qcc->ReduceMemory(bytesFreed);
      if (result != 0) error = qcc->GetLastErrorMessage();
    } else {
      continue;
    }
    if (result != 0 && stopOnFailure) return FailFrom(error, result);
    // Runs even for a failed reader when the pass continues, so whatever it reports as freed still
    // leaves the budget.
    SubtractBytes(bytesFreed);
    // Only positive amounts are summed; SetMaxNumBytesToUse takes a zero total to mean nothing
    // more can be freed.
    if (bytesFreed > 0) freed += static_cast<uint64_t>(bytesFreed);
  }
  return 0;
}

// Builds "KorFileIO::<label>() - Error, <what>", widening the narrow text as Latin-1 and treating
// a null text as empty. With label OpenKorFile and what "bad file", the text is
// "KorFileIO::OpenKorFile() - Error, bad file". The result is always KorFailure.
KorRetVal KorFileIOState::StoreException(const wchar_t* label, const char* what) noexcept {
  try {
    std::wstring text = fmt::format(L"KorFileIO::{}() - Error, {}", label,
                                    Text::Latin1ToWide(what != nullptr ? what : ""));
    io.SetLastErrorMessage(text.c_str());
  } catch (const std::exception&) {
    // Out of memory while reporting: the previous text stays; the -1 still tells.
  }
  return KorFailure;
}

// ---- Construction -------------------------------------------------------------------------

KorFileIO::KorFileIO() : KorFileIO(DefaultFileRoutes()) {}

// Each instance raises the process-wide descriptor limit again; the call never lowers it.
KorFileIO::KorFileIO(const FileRoutes& routes)
    : mState(std::make_unique<KorFileIOState>(*this, routes)) {
  RaiseOpenFileLimit();
}

// Inputs close first. A session-index or subject object open both ways keeps its object through
// the input close, and the output close then frees it.
KorFileIO::~KorFileIO() {
  CloseAllInputFiles();
  CloseAllOutputFiles();
  // Objects still left in a table (a failed shut-down) are deleted with the state.
}

// ---- Opening ------------------------------------------------------------------------------

namespace {

/// Opens a session-index or subject file for reading (table: its kind's table).
template <class Object, class Factory>
KorRetVal OpenDualForReading(KorFileIOState& s, KorFileIOState::Table<Object>& table,
                             const Factory& factory, const wchar_t* kindName, KorDataType type,
                             const std::wstring& path, int newId, int& fileId) {
  // The path may be held by another kind. That kind's slot in this table is empty, so a second
  // object is made at newId.
  int found = s.FindOpenFile(path);
  if (found >= 0 && table[found]) {
    Object& object = *table[found];
    // Already being read: the same identifier comes back with no new count and no second budget
    // share.
    if (object.IsOpenForReading()) {
      fileId = found;
      return KorSuccess;
    }
    // The object is only being written: its reading side opens on the same object and identifier,
    // and only then is its share added.
    int result = object.OpenKorFile(path, type, false);
    if (result != 0) return s.FailFrom(object.GetLastErrorMessage(), result);
    s.AddBytes(object.GetMaxNumBytesToUse());
    ++s.numInputFilesOpen;
    fileId = found;
    return KorSuccess;
  }
  // An empty factory is not called, which avoids std::bad_function_call; a factory that returns
  // null is treated the same way.
  std::unique_ptr<Object> object = factory ? factory() : nullptr;
  if (!object) {
    return s.Fail(IoText::KindNotBuilt(L"OpenKorFile", kindName, L"reading", path));
  }
  int result = object->OpenKorFile(path, type, false);
  if (result != 0) return s.FailFrom(object->GetLastErrorMessage(), result);
  s.AddBytes(object->GetMaxNumBytesToUse());  // these two kinds get no budget check
  table[newId] = std::move(object);
  // The mode is kModeBoth even for one direction; IsOpenInput and IsOpenOutput then ask the object
  // which sides are open.
  s.fileTable[newId] = FileTableEntry{kModeBoth, type, path};
  ++s.numInputFilesOpen;
  fileId = newId;
  return KorSuccess;
}

/// Creates and opens a reader into its table slot; on failure the slot is empty again.
template <class Object, class Table, class Open>
KorRetVal CreateReader(KorFileIOState& s, std::unique_ptr<Object> object, Table& table, int id,
                       const wchar_t* kindName, const std::wstring& path, const Open& open,
                       uint64_t& bytes) {
  // A failed open returns while `object` still owns the reader, so the reader is destroyed and the
  // slot is never filled.
  if (!object) return s.Fail(IoText::KindNotBuilt(L"OpenKorFile", kindName, L"reading", path));
  int result = open(*object);
  if (result != 0) return s.FailFrom(object->GetLastErrorMessage(), result);
  // Read after a successful open and before the move, while `object` is still usable.
  bytes = object->GetMaxNumBytesToUse();
  table[id] = std::move(object);
  return KorSuccess;
}

// Kind names used in the texts that KindNotBuilt builds; every type without its own case, other
// than raw-data, is named "record".
const wchar_t* ReaderKindName(KorDataType type) {
  switch (type) {
    case QCC: return L"QCC (.qcc)";
    case SessionIndex: return L"session-index (.qsif)";
    case Subject: return L"subject (.qsub)";
    case PersystLayout: return L"Persyst layout (.lay)";
    case PersystData: return L"Persyst data (.dat)";
    case Raw: return L"raw-data (.qrd)";
    default: return L"record";
  }
}

/// Creates and opens the reader of a one-direction kind at `id`; bytes = its budget share.
KorRetVal OpenReader(KorFileIOState& s, KorDataType type, int id, const std::wstring& thePath,
                     uint64_t& bytes) {
  const wchar_t* kind = ReaderKindName(type);
  // Session-index and subject files never arrive here; the caller handles them before calling.
  switch (type) {
    case QCC:
      return CreateReader(
          s, s.routes.qccReader ? s.routes.qccReader() : nullptr, s.qccReaders, id, kind, thePath,
          [&](QccReaderObject& r) { return r.OpenKorFile(thePath); }, bytes);
    case PersystLayout:
      return CreateReader(
          s, s.routes.persystLayReader ? s.routes.persystLayReader() : nullptr, s.persystLayReaders,
          id, kind, thePath, [&](PersystLayReaderObject& r) { return r.OpenFile(thePath); }, bytes);
    case PersystData:
      return CreateReader(
          s, s.routes.persystDatReader ? s.routes.persystDatReader() : nullptr, s.persystDatReaders,
          id, kind, thePath, [&](PersystDatReaderObject& r) { return r.OpenFile(thePath); }, bytes);
    default:
      // The type goes to the factory, so its route can pick the raw-data reader for `Raw`.
      return CreateReader(
          s, s.routes.recordReader ? s.routes.recordReader(type) : nullptr, s.recordReaders, id,
          kind, thePath, [&](RecordReaderObject& r) { return r.OpenKorFile(thePath); }, bytes);
  }
}

}  // namespace

KorRetVal KorFileIO::OpenKorInputFile(const wchar_t* const path, int& fileId) {
  // Set before any check, so every failure leaves the caller with -1.
  fileId = -1;
  KorFileIOState& s = *mState;
  return s.Guarded(L"OpenKorFile", [&]() -> KorRetVal {
    const std::wstring thePath = path != nullptr ? path : L"";
    // Only inputs are counted here. Outputs take identifiers from the same table, which the
    // free-slot search below accounts for.
    if (s.numInputFilesOpen >= kMaxFiles) {
      return s.Fail(
          fmt::format(L"KorFileIO::OpenKorFile() - Error opening file: {}.  The max "
                      L"number of files({}) have been opened.",
                      thePath, kMaxFiles));
    }
    // Taken before the type is known. A dual-kind file already in the table reuses its old
    // identifier and leaves this one free.
    const int id = s.FindFreeIdentifier();
    if (id < 0) {
      return s.Fail(
          fmt::format(L"KorFileIO::OpenKorFile() - Error opening file: {}.  An empty "
                      L"spot in our file list was not found.  MaxFileCount: {}  "
                      L"NumFilesInUse: {}",
                      thePath, kMaxFiles, s.numInputFilesOpen));
    }
    KorDataType type = Invalid;
    int recordSize = 0, timestampOffset = 0;
    // The kind is decided by the path's extension alone.
    if (GetAttributesFromFileExtension(thePath, type, recordSize, timestampOffset) != 0) {
      return s.Fail(
          fmt::format(L"KorFileIO::OpenKorFile() - File extension did not have a "
                      L"valid type associated with it. FilePath {} was unable to be "
                      L"opened.",
                      thePath));
    }

    // Creating the object is the one step that allocates much; running out of memory there
    // is reported as such, with nothing left behind (the object is not in its table yet).
    uint64_t bytes = 0;
    KorRetVal opened = KorSuccess;
    try {
      // Dual kinds return from inside the try block with their bookkeeping done, so they skip the
      // registration and budget check below.
      if (type == SessionIndex) {
        return OpenDualForReading(s, s.sessionIndexFiles, s.routes.sessionIndex,
                                  ReaderKindName(type), type, thePath, id, fileId);
      }
      if (type == Subject) {
        return OpenDualForReading(s, s.subjectFiles, s.routes.subject, ReaderKindName(type), type,
                                  thePath, id, fileId);
      }
      opened = OpenReader(s, type, id, thePath, bytes);
    } catch (const std::bad_alloc&) {
      return s.Fail(
          fmt::format(L"KorFileIO::OpenKorFile() - Error allocating memory, a null "
                      L"pointer was returned. FilePath {} was unable to be opened.",
                      thePath));
    }
    if (opened != KorSuccess) return opened;

    // Register first, so that a refusal below closes the file through the ordinary path.
    s.fileTable[id] = FileTableEntry{kModeRead, type, thePath};
    ++s.numInputFilesOpen;
    s.AddBytes(bytes);
    // The new file's share is already counted. Caches of other files are shrunk first, and when a
    // Persyst file is opening only record readers are asked.
    if (s.OverBudget()) {
      const bool persyst = type == PersystLayout || type == PersystData;
      uint64_t freed = 0;
      s.ReduceMemory(id, persyst, false, freed);  // a failing reader does not stop the pass
      if (s.OverBudget()) {
        // Closing through the ordinary path removes the share, the count and the entry. The Fail
        // call comes after it, so its text is the last error.
        CloseKorInputFile(id);
        return s.Fail(
            fmt::format(L"KorFileIO::OpenKorInputFile() - Memory limit reached; could "
                        L"not open requested file: {}",
                        thePath));
      }
    }
    fileId = id;
    return KorSuccess;
  });
}

namespace {

/// Opens a session-index or subject file for writing; `found` is the identifier that
/// already holds the path, or -1.
template <class Object, class Factory>
KorRetVal OpenDualForWriting(KorFileIOState& s, KorFileIOState::Table<Object>& table,
                             const Factory& factory, const wchar_t* kindName, KorDataType type,
                             const std::wstring& path, int found, int newId, int& fileId) {
  // The caller has already checked that a found entry is of this same dual kind.
  if (found >= 0) {
    if (!table[found]) {
      return s.Fail(
          fmt::format(L"KorFileIO::OpenKorOutputFile() - Error opening file: {}.  The "
                      L"file has already been opened for output.",
                      path));
    }
    Object& object = *table[found];
    // One object has one writing side, so a second writer is refused.
    if (object.IsOpenForWriting()) {
      return s.Fail(
          fmt::format(L"KorFileIO::OpenKorOutputFile() - Cannot open a file for "
                      L"writing more than once at the same time. FilePath {}",
                      path));
    }
    // Opens the writing side on the existing object and identifier; writers take no budget share.
    int result = object.OpenKorFile(path, type, true);
    if (result != 0) return s.FailFrom(object.GetLastErrorMessage(), result);
    ++s.numOutputFilesOpen;
    fileId = found;
    return KorSuccess;
  }
  std::unique_ptr<Object> object = factory ? factory() : nullptr;
  if (!object) {
    return s.Fail(IoText::KindNotBuilt(L"OpenKorOutputFile", kindName, L"writing", path));
  }
  int result = object->OpenKorFile(path, type, true);
  if (result != 0) return s.FailFrom(object->GetLastErrorMessage(), result);
  table[newId] = std::move(object);
  s.fileTable[newId] = FileTableEntry{kModeBoth, type, path};
  ++s.numOutputFilesOpen;
  fileId = newId;
  return KorSuccess;
}

// Works like CreateReader, but with no budget share: a failed open destroys the writer and leaves
// the slot empty.
template <class Object, class Open>
KorRetVal CreateWriter(KorFileIOState& s, std::unique_ptr<Object> object,
                       KorFileIOState::Table<Object>& table, int id, const wchar_t* kindName,
                       const std::wstring& path, const Open& open) {
  if (!object) {
    return s.Fail(IoText::KindNotBuilt(L"OpenKorOutputFile", kindName, L"writing", path));
  }
  int result = open(*object);
  if (result != 0) return s.FailFrom(object->GetLastErrorMessage(), result);
  table[id] = std::move(object);
  return KorSuccess;
}

// Both Persyst types share one name because one writer class serves the ".lay" and ".dat" files.
const wchar_t* WriterKindName(KorDataType type) {
  switch (type) {
    case Raw: return L"raw-data (.qrd)";
    case PersystLayout:
    case PersystData: return L"Persyst";
    default: return ReaderKindName(type);
  }
}

}  // namespace

KorRetVal KorFileIO::OpenKorOutputFile(const wchar_t* const path, KorDataType type, int& fileId,
                                       int openMode) {
  fileId = -1;
  KorFileIOState& s = *mState;
  return s.Guarded(L"OpenKorOutputFile", [&]() -> KorRetVal {
    const std::wstring thePath = path != nullptr ? path : L"";
    // Only outputs are counted here; inputs share the identifier table that the free-slot search
    // checks.
    if (s.numOutputFilesOpen >= kMaxFiles) {
      return s.Fail(
          fmt::format(L"KorFileIO::OpenKorOutputFile() - Error opening file: {}.  The "
                      L"max number of files have been opened.  MaxNumFiles: {}",
                      thePath, kMaxFiles));
    }
    // An open file of any kind other than session-index or subject is refused, whatever direction
    // it was opened in.
    const int found = s.FindOpenFile(thePath);
    if (found >= 0) {
      const KorDataType foundType = s.fileTable[found].type;
      if (!IsDualKind(foundType)) {
        return s.Fail(
            fmt::format(L"KorFileIO::OpenKorOutputFile() - Error opening file: {}.  "
                        L"The file has already been opened for output.",
                        thePath));
      }
      // A session-index path cannot be written as a subject file, nor the other way round.
      if (foundType != type) {
        return s.Fail(
            fmt::format(L"KorFileIO::OpenKorOutputFile() - Error opening file: {}.  "
                        L"The file type does not match existing open output file.",
                        thePath));
      }
    }
    // Taken even when `found` is set; in that case OpenDualForWriting reuses `found` and this slot
    // stays free.
    const int id = s.FindFreeIdentifier();
    if (id < 0) {
      return s.Fail(
          fmt::format(L"KorFileIO::OpenKorOutputFile() - Error opening file: {}.  An "
                      L"empty spot in our file list was not found.  MaxNumFiles: {}.  "
                      L"NumFilesInUse: {}",
                      thePath, kMaxFiles, s.numInputFilesOpen));
    }

    // As for inputs: running out of memory while creating the writer is reported as such.
    KorRetVal opened = KorSuccess;
    try {
      if (type == SessionIndex) {
        return OpenDualForWriting(s, s.sessionIndexFiles, s.routes.sessionIndex,
                                  WriterKindName(type), type, thePath, found, id, fileId);
      }
      if (type == Subject) {
        return OpenDualForWriting(s, s.subjectFiles, s.routes.subject, WriterKindName(type), type,
                                  thePath, found, id, fileId);
      }

      const wchar_t* kind = WriterKindName(type);
      switch (type) {
        case QCC:
          opened = CreateWriter(
              s, s.routes.qccWriter ? s.routes.qccWriter() : nullptr, s.qccWriters, id, kind,
              thePath, [&](QccWriterObject& w) { return w.OpenKorFile(thePath, type, openMode); });
          break;
        case PersystLayout:
        case PersystData:
          opened = CreateWriter(s, s.routes.persystWriter ? s.routes.persystWriter() : nullptr,
                                s.persystWriters, id, kind, thePath,
                                [&](PersystWriterObject& w) { return w.OpenFile(thePath, type); });
          break;
        default: {
          // The record writer takes its type from the extension: any other type asked for
          // here (one outside the table among them) would put records of one size into a
          // file of another. Invalid is left to the writer, which refuses it with its own text.
          const KorDataType extensionType = RecordTypeOfExtension(thePath);
          // For example, a path whose extension gives `Raw`, opened with any other valid type, is
          // refused here before a writer is made.
          if (type != Invalid && extensionType != Invalid && extensionType != type) {
            return s.Fail(fmt::format(
                L"KorFileIO::OpenKorOutputFile() - Error opening file: {}.  The file type "
                L"requested ({}) does not match the type of the file extension ({}).",
                thePath, static_cast<int>(type), static_cast<int>(extensionType)));
          }
          // Only raw-data writers get their own kind name in the error text.
          opened = CreateWriter(
              s, s.routes.recordWriter ? s.routes.recordWriter(type) : nullptr, s.recordWriters, id,
              type == Raw ? WriterKindName(type) : L"record", thePath,
              [&](RecordWriterObject& w) { return w.OpenKorFile(thePath, type, openMode); });
          break;
        }
      }
    } catch (const std::bad_alloc&) {
      return s.Fail(
          fmt::format(L"KorFileIO::OpenKorOutputFile() - Error allocating memory, a "
                      L"null pointer was returned. FilePath {} was unable to be "
                      L"opened.",
                      thePath));
    }
    if (opened != KorSuccess) return opened;
    // Writers add nothing to the memory budget, so there is no budget check here.
    s.fileTable[id] = FileTableEntry{kModeWrite, type, thePath};
    ++s.numOutputFilesOpen;
    fileId = id;
    return KorSuccess;
  });
}

// ---- Closing ------------------------------------------------------------------------------

namespace {

// With label CloseKorOutputFile, a reason text and id 7, this gives
// "KorFileIO::CloseKorOutputFile() - Error, invalid parameter, <reason>.  File identifier value:
// 7".
std::wstring CloseText(const wchar_t* label, const wchar_t* reason, int id) {
  return fmt::format(L"KorFileIO::{}() - Error, invalid parameter, {}.  File identifier value: {}",
                     label, reason, id);
}

/// A close's identifier checks, in their order: in range, a file behind it, open in the
/// close's direction. notOpen = the last check's text, which the close also gives when no
/// object stands behind the identifier.
bool CheckClosable(KorFileIOState& s, const wchar_t* label, int fileId, bool output,
                   std::wstring& notOpen, KorRetVal& failure) {
  // The range check comes first, because the table lookups below index the table with fileId.
  if (!KorFileIOState::InRange(fileId)) {
    failure = s.Fail(CloseText(label, L"parameter is out of range", fileId));
    return false;
  }
  if (s.fileTable[fileId].type == Invalid) {
    failure = s.Fail(
        CloseText(label, L"file identifier does not have a file associated with it", fileId));
    return false;
  }
  // Built before the direction check, so the close can give the same text when the slot turns out
  // to be empty.
  notOpen = CloseText(label,
                      output ? L"file identifier is not associated with an output file"
                             : L"file identifier is not associated with an input file",
                      fileId);
  if (output ? s.IsOpenOutput(fileId) : s.IsOpenInput(fileId)) return true;
  failure = s.Fail(notOpen);
  return false;
}

/// Whether the object behind a table slot is a session-index or subject file, which serves
/// both directions: a close ends one of them and keeps the object while the other is open.
template <class Table>
constexpr bool kHoldsBothDirections =
    std::is_base_of_v<SessionFileObject,
                      std::remove_pointer_t<decltype(std::declval<Table&>()[0].get())>>;

}  // namespace

KorRetVal KorFileIO::CloseKorInputFile(int fileId) {
  KorFileIOState& s = *mState;
  return s.Guarded(L"CloseKorInputFile", [&]() -> KorRetVal {
    std::wstring notInput;
    KorRetVal failure = KorSuccess;
    if (!CheckClosable(s, L"CloseKorInputFile", fileId, false, notInput, failure)) return failure;

    int bytesFreed = 0;
    bool keepObject = false;
    // One generic body serves every table. The shut-down's byte count and whether to keep the
    // object go out through the captures.
    auto shutDown = [&](auto& table) -> KorRetVal {
      auto* object = table[fileId].get();
      if (object == nullptr) return s.Fail(notInput);
      int result = object->ShutDown(bytesFreed);
      // A failed shut-down returns before any count, entry or budget changes, so the object and
      // its identifier stay.
      if (result != 0) return s.FailFrom(object->GetLastErrorMessage(), result);
      if constexpr (kHoldsBothDirections<decltype(table)>) {
        // Only for session-index and subject objects: a writing side still open keeps the object
        // and its table entry.
        keepObject = object->IsOpenForWriting();
      }
      if (!keepObject) table[fileId].reset();
      return KorSuccess;
    };

    KorRetVal result = KorSuccess;
    switch (s.fileTable[fileId].type) {
      case QCC: result = shutDown(s.qccReaders); break;
      case SessionIndex: result = shutDown(s.sessionIndexFiles); break;
      case Subject: result = shutDown(s.subjectFiles); break;
      case PersystLayout: result = shutDown(s.persystLayReaders); break;
      case PersystData: result = shutDown(s.persystDatReaders); break;
      default: result = shutDown(s.recordReaders); break;
    }
    if (result != KorSuccess) return result;
    // Never goes below zero.
    if (s.numInputFilesOpen > 0) --s.numInputFilesOpen;
    if (!keepObject) s.FreeEntry(fileId);
    // Subtracted only after a successful shut-down, using the bytes the object reported.
    s.SubtractBytes(bytesFreed);
    return KorSuccess;
  });
}

KorRetVal KorFileIO::CloseKorOutputFile(int fileId) {
  KorFileIOState& s = *mState;
  return s.Guarded(L"CloseKorOutputFile", [&]() -> KorRetVal {
    std::wstring notOutput;
    KorRetVal failure = KorSuccess;
    if (!CheckClosable(s, L"CloseKorOutputFile", fileId, true, notOutput, failure)) {
      return failure;
    }

    int closeResult = 0;
    bool keepObject = false;
    // A failed close still releases the writer and the identifier: its code is returned.
    auto close = [&](auto& table, auto closeCall) -> KorRetVal {
      auto* object = table[fileId].get();
      if (object == nullptr) return s.Fail(notOutput);
      closeResult = closeCall(*object);
      // The failure text is stored, but the close goes on, so the writer and identifier are
      // released anyway.
      if (closeResult != 0) s.FailFrom(object->GetLastErrorMessage(), closeResult);
      if constexpr (kHoldsBothDirections<decltype(table)>) {
        // A dual object still open for reading keeps its object and entry.
        keepObject = object->IsOpenForReading();
      }
      if (!keepObject) table[fileId].reset();
      return KorSuccess;
    };
    auto closeKorFile = [](auto& object) { return object.CloseKorFile(); };

    KorRetVal result = KorSuccess;
    switch (s.fileTable[fileId].type) {
      case QCC: result = close(s.qccWriters, closeKorFile); break;
      case SessionIndex: result = close(s.sessionIndexFiles, closeKorFile); break;
      case Subject: result = close(s.subjectFiles, closeKorFile); break;
      case PersystLayout:
      case PersystData:
        // The Persyst writer's interface names its close CloseFile.
        result = close(s.persystWriters, [](PersystWriterObject& w) { return w.CloseFile(); });
        break;
      default: result = close(s.recordWriters, closeKorFile); break;
    }
    if (result != KorSuccess) return result;
    if (s.numOutputFilesOpen > 0) --s.numOutputFilesOpen;
    if (!keepObject) s.FreeEntry(fileId);
    // The entry is already freed, so a failing close code still comes back after the identifier
    // has been released.
    return closeResult == 0 ? KorSuccess : static_cast<KorRetVal>(closeResult);
  });
}

// Only identifiers open for input are tried, and every one is tried even after a failure. The
// result is KorFailure if any close failed, and the last error holds the latest failure's text.
KorRetVal KorFileIO::CloseAllInputFiles() {
  KorRetVal result = KorSuccess;
  for (int id = 0; id < kMaxFiles; ++id) {
    if (mState->IsOpenInput(id) && CloseKorInputFile(id) != KorSuccess) result = KorFailure;
  }
  return result;
}

// Works like CloseAllInputFiles for outputs: every open output is tried, and any failure makes the
// result KorFailure.
KorRetVal KorFileIO::CloseAllOutputFiles() {
  KorRetVal result = KorSuccess;
  for (int id = 0; id < kMaxFiles; ++id) {
    if (mState->IsOpenOutput(id) && CloseKorOutputFile(id) != KorSuccess) result = KorFailure;
  }
  return result;
}

// ---- Memory budget ------------------------------------------------------------------------

unsigned int KorFileIO::GetMaxNumBytesToUse() { return mState->maxNumBytesToUse; }

// The internal count is wider than the return type, so larger values are clamped to UINT32_MAX
// rather than wrapped.
unsigned int KorFileIO::GetNumBytesInUse() {
  return mState->numBytesInUse > UINT32_MAX ? UINT32_MAX
                                            : static_cast<unsigned int>(mState->numBytesInUse);
}

KorRetVal KorFileIO::SetMaxNumBytesToUse(unsigned int maxBytes) {
  KorFileIOState& s = *mState;
  return s.Guarded(L"SetMaxNumBytesToUse", [&]() -> KorRetVal {
    // A value below the minimum leaves the earlier budget in place.
    if (maxBytes < kMinMaxNumBytesToUse) {
      return s.Fail(
          fmt::format(L"KorFileIO::SetMaxNumBytesToUse() - Error, invalid parameter, "
                      L"parameter is out of range.  MinBytesToUse: {}, "
                      L"maxNumBytesToUse requested: %d{}",
                      kMinMaxNumBytesToUse, maxBytes));
    }
    // Set before any reduction, so the new limit holds even if a reader fails below.
    s.maxNumBytesToUse = maxBytes;
    // Stops once a pass frees nothing: what is left cannot be reduced (session-index, subject
    // and Persyst caches, or readers down to their last cache entry). The budget stays set.
    while (s.OverBudget()) {
      uint64_t freed = 0;
      // Passes are repeated while over budget; the first reader that fails ends the loop with its
      // code.
      int result = s.ReduceMemory(-1, false, true, freed);
      if (result != 0) return static_cast<KorRetVal>(result);
      if (freed == 0) break;
    }
    return KorSuccess;
  });
}

int KorFileIO::GetNumInputFilesOpen() { return mState->numInputFilesOpen; }
int KorFileIO::GetNumOutputFilesOpen() { return mState->numOutputFilesOpen; }

// ---- Last error and library-allocated arrays ---------------------------------------------

void KorFileIO::SetLastErrorMessage(const wchar_t* const text) {
  try {
    // The copy, which may allocate, is made before the lock; the swap under the lock does not
    // allocate. A null text stores an empty text.
    std::wstring copy = text != nullptr ? text : L"";
    std::lock_guard<std::mutex> lock(mLastErrorLock);
    mLastError.swap(copy);
    mHasLastError = true;
  } catch (const std::exception&) {
    // Out of memory: the previous text stays.
  }
}

KorRetVal KorFileIO::GetLastErrorMessageInternal(wchar_t*& text) {
  try {
    std::lock_guard<std::mutex> lock(mLastErrorLock);
    // A non-null array passed in is freed first, so it must come from this library or be null.
    if (text != nullptr) {
      DeleteArray(text);
      text = nullptr;
    }
    // Always a fresh array; the caller releases it through FreeArray.
    text = NewTextCopy(mHasLastError ? mLastError : std::wstring(kNoErrorReported));
    return KorSuccess;
  } catch (const std::exception&) {
    // An allocation failure ends here; by then a passed-in array may already be freed and set to
    // null.
    return KorFailure;
  }
}

void KorFileIO::FreeArray(void* p) { DeleteArray(p); }

}  // namespace Korvantis
