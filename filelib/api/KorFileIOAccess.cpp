// KorFileIO: reading records, counts, timestamps, file type and path, and headers.

#include <exception>
#include <vector>

#include "api/KorFileIO.h"
#include "api/KorFileIOState.h"
#include "readers/FileReader.h"

namespace Korvantis {

using namespace KorDataTypes;

namespace {

/// Calls `call` on `object`; a missing object fails with `missing`, a failing call with the
/// object's own text and code.
template <class Object, class Call>
KorRetVal Forward(KorFileIOState& s, Object* object, int fileId, const wchar_t* label,
                  Call&& call) {
  // A missing object is reported with the short "no file" text for this label and identifier.
  // Readers return an int where 0 means success, so any nonzero result is passed on as the failure
  // code, with the object's own last error text.
  if (object == nullptr) return s.Fail(IoText::NoFileShort(label, fileId));
  const int result = call(*object);
  if (result != 0) return s.FailFrom(object->GetLastErrorMessage(), result);
  return KorSuccess;
}

/// Stores the refusal of a reading operation's identifier checks; kept out of the read path.
[[gnu::cold, gnu::noinline]] KorRetVal RefuseRead(KorFileIOState& s, const wchar_t* label,
                                                  int fileId, bool shortForm) {
  // Two causes are told apart here. An identifier outside the table gets the out-of-range text,
  // short or long as shortForm picks. An identifier inside the table reaches this only when it is
  // not open for input, so it gets the NoInput text.
  if (!KorFileIOState::InRange(fileId)) {
    return s.Fail(shortForm ? IoText::OutOfRangeShort(label, fileId)
                            : IoText::OutOfRange(label, fileId));
  }
  return s.Fail(IoText::NoInput(label));
}

/// The range and direction checks of the reading operations. shortForm: the "(id) is out of
/// range." text, else the "File identifier value: id" one.
inline bool CheckReadable(KorFileIOState& s, const wchar_t* label, int fileId, bool shortForm,
                          KorRetVal& failure) {
  // InRange is tested first so that fileTable is never indexed with a bad identifier. An entry
  // counts as readable when its mode is kModeRead or the state reports it as an open input.
  if (KorFileIOState::InRange(fileId) &&
      (s.fileTable[fileId].mode == kModeRead || s.IsOpenInput(fileId))) {
    return true;
  }
  // The refusal is returned through the out parameter, and the caller returns it unchanged from
  // its Guarded body.
  failure = RefuseRead(s, label, fileId, shortForm);
  return false;
}

// Builds the shared refusal text for file kinds that have no timestamp search, naming the calling
// operation and the kind, for example "Subject" or "Persyst".
std::wstring NoTimestampSearch(const wchar_t* label, const wchar_t* kind) {
  return fmt::format(L"KorFileIO::{}() - Error, {} files cannot retrieve data by timestamp.", label,
                     kind);
}

// A fixed text that SearchRecordIndex returns for Session Index files.
constexpr wchar_t kSessionNoTimestamps[] =
    L"KorFileIO::GetRecordIndexFromTS() - Error, Session Index files cannot retrieve data by "
    L"timestamp.";

}  // namespace

KorRetVal KorFileIO::GetDataFromIndex(int fileId, int recordIndex, void*& data, int& numRecords) {
  KorFileIOState& s = *mState;
  // Record files first: one call per record in the file plots. Only identifiers open for
  // reading hold a record reader, so its presence stands for the identifier checks. The
  // library's own FileReader is called directly, its cached records inline (ReadRecordAt).
  if (KorFileIOState::InRange(fileId)) {
    // fileReader() gives a FileReader only when the record reader is backed by one. When it gives
    // null, the general reader object below is tried.
    if (FileReader* reader = s.recordReaders[fileId].fileReader()) [[likely]] {
      return s.Guarded(L"GetDataFromIndex", [&]() -> KorRetVal {
        int bytesNewlyCached = 0;
        // ReadRecordAt fills data and numRecords and reports how many bytes it newly cached. A
        // failure returns before any bytes are accounted.
        const int result = reader->ReadRecordAt(recordIndex, data, numRecords, bytesNewlyCached);
        if (result != 0) [[unlikely]] {
          return s.FailFrom(reader->GetLastErrorMessage(), result);
        }
        // The bytes newly cached are charged to this identifier, and AccountRead's result becomes
        // the call's result.
        return s.AccountRead(fileId, bytesNewlyCached);
      });
    }
    if (RecordReaderObject* reader = s.recordReaders[fileId].get()) {
      return s.Guarded(L"GetDataFromIndex", [&]() -> KorRetVal {
        int bytesNewlyCached = 0;
        const int result =
            reader->GetDataFromIndex(recordIndex, data, numRecords, bytesNewlyCached);
        if (result != 0) [[unlikely]] {
          return s.FailFrom(reader->GetLastErrorMessage(), result);
        }
        return s.AccountRead(fileId, bytesNewlyCached);
      });
    }
  }
  // The slow path runs for an out-of-range identifier or one with no record reader. CheckReadable
  // then performs the full range and direction checks, and the file type picks the reader table.
  return s.Guarded(L"GetDataFromIndex", [&]() -> KorRetVal {
    constexpr const wchar_t* kLabel = L"GetDataFromIndex";
    KorRetVal failure = KorSuccess;
    if (!CheckReadable(s, kLabel, fileId, true, failure)) return failure;
    int bytesNewlyCached = 0;
    KorRetVal result = KorSuccess;
    switch (s.fileTable[fileId].type) {
      case QCC:
        result = Forward(s, s.qccReaders[fileId].get(), fileId, kLabel, [&](auto& r) {
          return r.GetDataFromIndex(recordIndex, data, numRecords, bytesNewlyCached);
        });
        break;
      case SessionIndex:
        result = Forward(s, s.sessionIndexFiles[fileId].get(), fileId, kLabel, [&](auto& r) {
          return r.GetDataFromIndex(recordIndex, data, numRecords, bytesNewlyCached);
        });
        break;
      // Subject reads need a record type, so they must go through GetSubjectDataFromIndex.
      case Subject:
        return s.Fail(
            L"KorFileIO::GetDataFromIndex() - Error, this function is does not support the "
            L"Subject File type. Use KorFileIO::GetSubjectDataFromIndex()");
      case PersystLayout: {
        // A layout file holds a single record at index 0. For example, recordIndex 1 fails here
        // with the out-of-range text before the reader is asked.
        if (recordIndex != 0) {
          return s.Fail(
              fmt::format(L"KorFileIO::GetDataFromIndex() - Error, invalid parameter, "
                          L"record index ({}) out of range.",
                          recordIndex));
        }
        PersystLayRec* layout = nullptr;
        result = Forward(s, s.persystLayReaders[fileId].get(), fileId, kLabel,
                         [&](auto& r) { return r.GetDataRecord(layout); });
        if (result == KorSuccess) {
          // data is set to the layout record the reader handed back, and no bytes are charged for
          // it.
          data = layout;
          numRecords = 1;  // the one layout record
        }
        break;
      }
      case PersystData:
        result = Forward(s, s.persystDatReaders[fileId].get(), fileId, kLabel, [&](auto& r) {
          return r.GetDataFromIndex(recordIndex, data, numRecords, bytesNewlyCached);
        });
        break;
      default:
        // An in-range identifier reaches this case only when its record reader was found absent
        // above, so Forward reports the short "no file" text.
        result = Forward(s, s.recordReaders[fileId].get(), fileId, kLabel, [&](auto& r) {
          return r.GetDataFromIndex(recordIndex, data, numRecords, bytesNewlyCached);
        });
        break;
    }
    // Bytes are accounted only after a successful read.
    if (result != KorSuccess) return result;
    return s.AccountRead(fileId, bytesNewlyCached);
  });
}

// searchFlag is passed through to the reader without being read here. Note that the readers take
// recordIndex before numRecords, which is the reverse of this method's parameter order.
KorRetVal KorFileIO::GetDataFromTimestamp(int fileId, uint64 timestamp, int searchFlag, void*& data,
                                          int& numRecords, int& recordIndex) {
  KorFileIOState& s = *mState;
  return s.Guarded(L"GetDataFromTimestamp", [&]() -> KorRetVal {
    constexpr const wchar_t* kLabel = L"GetDataFromTimestamp";
    KorRetVal failure = KorSuccess;
    if (!CheckReadable(s, kLabel, fileId, true, failure)) return failure;
    int bytesNewlyCached = 0;
    KorRetVal result = KorSuccess;
    switch (s.fileTable[fileId].type) {
      case QCC:
        result = Forward(s, s.qccReaders[fileId].get(), fileId, kLabel, [&](auto& r) {
          return r.GetDataFromTimestamp(timestamp, searchFlag, data, recordIndex, numRecords,
                                        bytesNewlyCached);
        });
        break;
      // Session Index, Subject and both Persyst kinds refuse timestamp reads before any reader is
      // touched.
      case SessionIndex:
        return s.Fail(
            L"KorFileIO::GetDataFromTimestamp() - Error, Session Index files cannot "
            L"retrieve data by timestamp.");
      case Subject: return s.Fail(NoTimestampSearch(kLabel, L"Subject"));
      case PersystLayout:
      case PersystData: return s.Fail(NoTimestampSearch(kLabel, L"Persyst"));
      default:
        result = Forward(s, s.recordReaders[fileId].get(), fileId, kLabel, [&](auto& r) {
          return r.GetDataFromTimestamp(timestamp, searchFlag, data, recordIndex, numRecords,
                                        bytesNewlyCached);
        });
        break;
    }
    if (result != KorSuccess) return result;
    return s.AccountRead(fileId, bytesNewlyCached);
  });
}

// recordType selects which kind of Subject record is read and counted. Messages and Guarded use
// the GetDataFromIndex label.
KorRetVal KorFileIO::GetSubjectDataFromIndex(int fileId, int recordIndex, void*& data,
                                             int& numRecords, unsigned char recordType) {
  KorFileIOState& s = *mState;
  return s.Guarded(L"GetDataFromIndex", [&]() -> KorRetVal {
    constexpr const wchar_t* kLabel = L"GetDataFromIndex";
    KorRetVal failure = KorSuccess;
    if (!CheckReadable(s, kLabel, fileId, true, failure)) return failure;
    // A readable identifier whose type is not Subject is refused with the same text as a missing
    // Subject object.
    if (s.fileTable[fileId].type != Subject) return s.Fail(IoText::NoFileShort(kLabel, fileId));
    int bytesNewlyCached = 0;
    KorRetVal result = Forward(s, s.subjectFiles[fileId].get(), fileId, kLabel, [&](auto& r) {
      return r.GetDataFromIndex(recordIndex, data, numRecords, bytesNewlyCached, recordType);
    });
    if (result != KorSuccess) return result;
    return s.AccountRead(fileId, bytesNewlyCached);
  });
}

// On success, record points at the layout record held by the reader, not at a copy made here.
KorRetVal KorFileIO::GetDataPersystLayRecord(int fileId, PersystLayRec*& record) {
  KorFileIOState& s = *mState;
  return s.Guarded(L"GetDataPersystLayRecord", [&]() -> KorRetVal {
    constexpr const wchar_t* kLabel = L"GetDataPersystLayRecord";
    KorRetVal failure = KorSuccess;
    if (!CheckReadable(s, kLabel, fileId, true, failure)) return failure;
    if (s.fileTable[fileId].type != PersystLayout) {
      return s.Fail(
          L"KorFileIO::GetDataPersystLayRecord() - File type associated with the file "
          L"ID does not match Persyst LAY.");
    }
    return Forward(s, s.persystLayReaders[fileId].get(), fileId, kLabel,
                   [&](auto& r) { return r.GetDataRecord(record); });
  });
}

KorRetVal KorFileIO::GetNumRecordsInFile(int fileId, int& count) {
  KorFileIOState& s = *mState;
  return s.Guarded(L"GetNumRecordsInFile", [&]() -> KorRetVal {
    constexpr const wchar_t* kLabel = L"GetNumRecordsInFile";
    KorRetVal failure = KorSuccess;
    // Here shortForm is false, so an out-of-range identifier gets the long "File identifier value"
    // text.
    if (!CheckReadable(s, kLabel, fileId, false, failure)) return failure;
    // One generic lambda serves every reader table. Each reader type must offer
    // GetNumRecordsInFile(int&), and count is written by whichever reader the type selects.
    auto call = [&](auto& r) { return r.GetNumRecordsInFile(count); };
    switch (s.fileTable[fileId].type) {
      case QCC: return Forward(s, s.qccReaders[fileId].get(), fileId, kLabel, call);
      case SessionIndex: return Forward(s, s.sessionIndexFiles[fileId].get(), fileId, kLabel, call);
      case Subject: return Forward(s, s.subjectFiles[fileId].get(), fileId, kLabel, call);
      case PersystLayout:
        return Forward(s, s.persystLayReaders[fileId].get(), fileId, kLabel, call);
      case PersystData: return Forward(s, s.persystDatReaders[fileId].get(), fileId, kLabel, call);
      default: return Forward(s, s.recordReaders[fileId].get(), fileId, kLabel, call);
    }
  });
}

KorRetVal KorFileIO::GetSubjectNumRecordsInFile(int fileId, int& count, unsigned char recordType) {
  KorFileIOState& s = *mState;
  return s.Guarded(L"GetSubjectNumRecordsInFile", [&]() -> KorRetVal {
    constexpr const wchar_t* kLabel = L"GetSubjectNumRecordsInFile";
    KorRetVal failure = KorSuccess;
    if (!CheckReadable(s, kLabel, fileId, true, failure)) return failure;
    // Both the type and the Subject object are checked here so that either failure gets this
    // Subject-specific text. Because of this check, Forward's own null check below cannot fire.
    if (s.fileTable[fileId].type != Subject || !s.subjectFiles[fileId]) {
      return s.Fail(
          fmt::format(L"KorFileIO::GetSubjectNumRecordsInFile() - Error, invalid "
                      L"parameter, file identifier ({}) does not have a Subject File "
                      L"associated with it.",
                      fileId));
    }
    return Forward(s, s.subjectFiles[fileId].get(), fileId, kLabel,
                   [&](auto& r) { return r.GetNumRecordsInFile(count, recordType); });
  });
}

namespace {

// Chooses which reader operation SearchRecordIndex performs.
enum class Search { After, Before, From };

}  // namespace

// The three index searches share one routing; only the reader operation differs.
static KorRetVal SearchRecordIndex(KorFileIOState& s, Search search, int fileId, uint64_t timestamp,
                                   int& recordIndex) {
  // The label names the public operation in error texts and in Guarded.
  const wchar_t* label = search == Search::After    ? L"GetRecordIndexAfterTS"
                         : search == Search::Before ? L"GetRecordIndexBeforeTS"
                                                    : L"GetRecordIndexFromTS";
  return s.Guarded(label, [&]() -> KorRetVal {
    KorRetVal failure = KorSuccess;
    if (!CheckReadable(s, label, fileId, true, failure)) return failure;
    int bytesNewlyCached = 0;
    KorRetVal result = KorSuccess;
    switch (s.fileTable[fileId].type) {
      case QCC:
        result = Forward(s, s.qccReaders[fileId].get(), fileId, label, [&](auto& r) {
          // QCC readers search without reporting cached bytes, so bytesNewlyCached stays 0 and
          // AccountRead is charged nothing.
          switch (search) {
            case Search::After: return r.GetRecordIndexAfterTS(timestamp, recordIndex);
            case Search::Before: return r.GetRecordIndexBeforeTS(timestamp, recordIndex);
            default: return r.GetRecordIndexFromTS(timestamp, recordIndex);
          }
        });
        break;
      case SessionIndex: return s.Fail(kSessionNoTimestamps);
      case Subject: return s.Fail(NoTimestampSearch(label, L"Subject"));
      case PersystLayout:
      case PersystData: return s.Fail(NoTimestampSearch(label, L"Persyst"));
      default:
        // Record readers use the GetRecIndex names and report cached bytes. Search::From maps to
        // GetRecIndexWithTS.
        result = Forward(s, s.recordReaders[fileId].get(), fileId, label, [&](auto& r) {
          switch (search) {
            case Search::After:
              return r.GetRecIndexAfterTS(timestamp, recordIndex, bytesNewlyCached);
            case Search::Before:
              return r.GetRecIndexBeforeTS(timestamp, recordIndex, bytesNewlyCached);
            default: return r.GetRecIndexWithTS(timestamp, recordIndex, bytesNewlyCached);
          }
        });
        break;
    }
    if (result != KorSuccess) return result;
    return s.AccountRead(fileId, bytesNewlyCached);
  });
}

// The three public searches differ only in the Search value they pass.
KorRetVal KorFileIO::GetRecordIndexAfterTS(int fileId, uint64 timestamp, int& recordIndex) {
  return SearchRecordIndex(*mState, Search::After, fileId, timestamp, recordIndex);
}
KorRetVal KorFileIO::GetRecordIndexBeforeTS(int fileId, uint64 timestamp, int& recordIndex) {
  return SearchRecordIndex(*mState, Search::Before, fileId, timestamp, recordIndex);
}
KorRetVal KorFileIO::GetRecordIndexFromTS(int fileId, uint64 timestamp, int& recordIndex) {
  return SearchRecordIndex(*mState, Search::From, fileId, timestamp, recordIndex);
}

// First and last timestamps share one routing.
static KorRetVal FileTimestamp(KorFileIOState& s, bool first, int fileId, uint64_t& timestamp) {
  // first picks both the label and which of GetFirstTS and GetLastTS the reader is asked.
  const wchar_t* label = first ? L"GetFirstTS" : L"GetLastTS";
  return s.Guarded(label, [&]() -> KorRetVal {
    KorRetVal failure = KorSuccess;
    if (!CheckReadable(s, label, fileId, false, failure)) return failure;
    // The flag is tested inside the lambda, so the same call works for each reader type that
    // Forward is given.
    auto call = [&](auto& r) { return first ? r.GetFirstTS(timestamp) : r.GetLastTS(timestamp); };
    switch (s.fileTable[fileId].type) {
      case QCC: return Forward(s, s.qccReaders[fileId].get(), fileId, label, call);
      case SessionIndex: return Forward(s, s.sessionIndexFiles[fileId].get(), fileId, label, call);
      // Subject files have no first or last timestamp. They get the long "no file" text rather
      // than a timestamp-specific one.
      case Subject: return s.Fail(IoText::NoFile(label, fileId));
      case PersystLayout:
      case PersystData:
        return s.Fail(
            fmt::format(L"KorFileIO::{}() - Error, Persyst files do not have "
                        L"timestamps.  File identifier value: {}",
                        label, fileId));
      // The remaining types go to the record reader. A missing reader gives Forward's short "no
      // file" text.
      default: return Forward(s, s.recordReaders[fileId].get(), fileId, label, call);
    }
  });
}

KorRetVal KorFileIO::GetFirstTS(int fileId, uint64& timestamp) {
  return FileTimestamp(*mState, true, fileId, timestamp);
}
KorRetVal KorFileIO::GetLastTS(int fileId, uint64& timestamp) {
  return FileTimestamp(*mState, false, fileId, timestamp);
}

KorRetVal KorFileIO::GetSubChannelCount(int fileId, int& count) {
  KorFileIOState& s = *mState;
  return s.Guarded(L"GetSubChannelCount", [&]() -> KorRetVal {
    constexpr const wchar_t* kLabel = L"GetSubChannelCount";
    KorRetVal failure = KorSuccess;
    if (!CheckReadable(s, kLabel, fileId, false, failure)) return failure;
    // Only record readers report subchannels. Every other type, whether missing or not, gets the
    // long "no file" text.
    RecordReaderObject* reader = s.recordReaders[fileId].get();
    if (reader == nullptr) return s.Fail(IoText::NoFile(kLabel, fileId));
    // count is written before it is checked, so on failure the caller's variable still holds the
    // rejected value, for example 0.
    count = reader->GetSubChannelCount();
    if (count < 1) {
      return s.Fail(
          fmt::format(L"KorFileIO::GetSubChannelCount() - Error, subchannel count not "
                      L"valid or undefined in file.  File identifier value: {}",
                      fileId));
    }
    return KorSuccess;
  });
}

// No direction check is made, so the type of an output identifier is reported too. Only an Invalid
// entry counts as no file.
KorRetVal KorFileIO::GetFiletype(int fileId, KorDataType& type) {
  KorFileIOState& s = *mState;
  return s.Guarded(L"GetFiletype", [&]() -> KorRetVal {
    if (!KorFileIOState::InRange(fileId)) {
      return s.Fail(IoText::OutOfRange(L"GetFiletype", fileId));
    }
    if (s.fileTable[fileId].type == Invalid) {
      return s.Fail(IoText::NoFile(L"GetFiletype", fileId));
    }
    type = s.fileTable[fileId].type;
    return KorSuccess;
  });
}

namespace {

/// The path held by the object behind an identifier: the reader of an input, the writer of
/// an output, the one object of a session-index or subject file. Null when none stands.
template <class Out>
bool ObjectPath(KorFileIOState& s, int fileId, Out& path) {
  // Session Index and Subject entries are matched before the mode is looked at, since each uses
  // one object for its identifier whatever the direction.
  const FileTableEntry& entry = s.fileTable[fileId];
  auto take = [&](auto* object) {
    if (object == nullptr) return false;
    // The path is copied into the caller's Out object. A null object leaves it untouched and
    // yields false.
    path = object->GetFilePath();
    return true;
  };
  if (entry.type == SessionIndex) return take(s.sessionIndexFiles[fileId].get());
  if (entry.type == Subject) return take(s.subjectFiles[fileId].get());
  // Inputs take their path from the reader tables. Any other mode falls through to the writer
  // tables.
  if (entry.mode == kModeRead) {
    switch (entry.type) {
      case QCC: return take(s.qccReaders[fileId].get());
      case PersystLayout: return take(s.persystLayReaders[fileId].get());
      case PersystData: return take(s.persystDatReaders[fileId].get());
      default: return take(s.recordReaders[fileId].get());
    }
  }
  switch (entry.type) {
    case QCC: return take(s.qccWriters[fileId].get());
    case PersystLayout:
    // Both Persyst kinds share one writer table.
    case PersystData: return take(s.persystWriters[fileId].get());
    default: return take(s.recordWriters[fileId].get());
  }
}

}  // namespace

KorRetVal KorFileIO::GetFilePathInternal(int fileId, wchar_t*& path) {
  KorFileIOState& s = *mState;
  return s.Guarded(L"GetFilePath", [&]() -> KorRetVal {
    constexpr const wchar_t* kLabel = L"GetFilePath";
    // Like GetFiletype, this needs no input direction. Any identifier with a stored object has a
    // path.
    if (!KorFileIOState::InRange(fileId)) return s.Fail(IoText::OutOfRange(kLabel, fileId));
    std::wstring objectPath;
    if (s.fileTable[fileId].type == Invalid || !ObjectPath(s, fileId, objectPath)) {
      return s.Fail(IoText::NoFile(kLabel, fileId));
    }
    // The copy is made before the old text is released, so if copying throws, path is left
    // untouched.
    wchar_t* copy = NewTextCopy(objectPath);
    // The caller may pass back an earlier result: it is released once the new one exists.
    if (path != nullptr) DeleteArray(path);
    // The caller now owns the new array.
    path = copy;
    return KorSuccess;
  });
}

// ---- Headers ------------------------------------------------------------------------------

namespace {

// Serves the three binary header overloads. Table picks the object kind, and kindText fills the
// "does not have … associated with it" message.
template <class Object, class Header>
KorRetVal GetBinaryHeader(KorFileIOState& s, KorFileIOState::Table<Object>& table, int fileId,
                          const wchar_t* kindText, Header*& header) {
  constexpr const wchar_t* kLabel = L"GetHeader";
  return s.Guarded(kLabel, [&]() -> KorRetVal {
    KorRetVal failure = KorSuccess;
    if (!CheckReadable(s, kLabel, fileId, false, failure)) return failure;
    // The table slot can be empty even when the identifier is readable, for example when the file
    // is of another type.
    Object* object = table[fileId].get();
    if (object == nullptr) {
      return s.Fail(
          fmt::format(L"KorFileIO::GetHeader() - Error, invalid parameter, file "
                      L"identifier does not have {} associated with it.  File "
                      L"identifier value: {}",
                      kindText, fileId));
    }
    // header is set by the object's GetHeader, which points it at that object's header record.
    return Forward(s, object, fileId, kLabel, [&](auto& r) { return r.GetHeader(header); });
  });
}

}  // namespace

KorRetVal KorFileIO::GetHeader(int fileId, QCCHeaderRec*& header) {
  // Each overload passes its own table and message text, and the header type picks the GetHeader
  // overload on the object.
  return GetBinaryHeader(*mState, mState->qccReaders, fileId, L"a QCC file", header);
}
KorRetVal KorFileIO::GetHeader(int fileId, SessionIndexHeaderRec*& header) {
  return GetBinaryHeader(*mState, mState->sessionIndexFiles, fileId, L"a session file", header);
}
KorRetVal KorFileIO::GetHeader(int fileId, SubjectHeaderRec*& header) {
  return GetBinaryHeader(*mState, mState->subjectFiles, fileId, L"a session file", header);
}

KorRetVal KorFileIO::GetHeader(int fileId, wchar_t*& text) {
  KorFileIOState& s = *mState;
  return s.Guarded(L"GetHeader", [&]() -> KorRetVal {
    constexpr const wchar_t* kLabel = L"GetHeader";
    KorRetVal failure = KorSuccess;
    if (!CheckReadable(s, kLabel, fileId, false, failure)) return failure;
    // Only record readers have a text header. Any other readable type gets the "cannot retrieve
    // header in this format" text.
    RecordReaderObject* reader = s.recordReaders[fileId].get();
    if (reader == nullptr) {
      return s.Fail(
          fmt::format(L"KorFileIO::GetHeader() - Error, cannot retrieve header in this "
                      L"format for file identifier: {}",
                      fileId));
    }
    // The no-header text is built once because both the empty-text case and the HasHeader test
    // below use it.
    const std::wstring noHeader = fmt::format(
        L"KorFileIO::GetHeader() - Error, Unable to retrieve header, a header does not exist for "
        L"this file.  File identifier value: {}",
        fileId);
    // The reader owns the text; the caller gets a pointer to it, valid until the close.
    text = const_cast<wchar_t*>(reader->GetHeaderText());
    // For null or empty text, the reader's own last error is preferred, and the generic text is
    // used only when that error is empty.
    if (text == nullptr || text[0] == L'\0') {
      const std::wstring error = reader->GetLastErrorMessage();
      return s.Fail(error.empty() ? noHeader : error);
    }
    // Non-empty text still fails when the reader says it holds no header. text is then already set
    // to the reader's pointer.
    if (!reader->HasHeader()) return s.Fail(noHeader);
    return KorSuccess;
  });
}

KorRetVal KorFileIO::GetHeaderMetaDataInternal(int fileId, const wchar_t* const key,
                                               wchar_t***& values, int& count, int*& valueCounts) {
  KorFileIOState& s = *mState;
  return s.Guarded(L"GetHeaderMetaData", [&]() -> KorRetVal {
    constexpr const wchar_t* kLabel = L"GetHeaderMetaData";
    // No direction check is made, only range and the presence of a record reader.
    if (!KorFileIOState::InRange(fileId)) return s.Fail(IoText::OutOfRange(kLabel, fileId));
    RecordReaderObject* reader = s.recordReaders[fileId].get();
    if (reader == nullptr) return s.Fail(IoText::NoFile(kLabel, fileId));
    std::vector<std::vector<std::wstring>> occurrences;
    // A null key is passed on as an empty string. The reader fills one inner vector for each
    // occurrence it returns.
    const int result = reader->GetHeaderMetaData(key != nullptr ? key : L"", occurrences);
    if (result != 0) return s.FailFrom(reader->GetLastErrorMessage(), result);

    // The result is a ragged array. For example, occurrences {"a","b"} and {"c"} give count 2,
    // valueCounts {2,1} and values[0][1] holding "b".
    const std::size_t n = occurrences.size();
    // This allocation sits outside the try block: if it throws, nothing else has been allocated
    // yet.
    wchar_t*** rows = NewArray<wchar_t**>(n);
    int* counts = nullptr;
    std::size_t built = 0;  // rows[0 .. built-1] are complete
    try {
      counts = NewArray<int>(n);
      for (; built < n; ++built) {
        const std::vector<std::wstring>& tokens = occurrences[built];
        wchar_t** row = NewArray<wchar_t*>(tokens.size());
        std::size_t j = 0;
        try {
          for (; j < tokens.size(); ++j) row[j] = NewTextCopy(tokens[j]);
        } catch (...) {
          // A partly filled row frees the j strings it already holds. The rethrow then lets the
          // outer handler free the complete rows.
          for (std::size_t k = 0; k < j; ++k) DeleteArray(row[k]);
          DeleteArray(row);
          throw;
        }
        rows[built] = row;
        // counts[built] is set only once its row is complete, so the outer cleanup reads counts[i]
        // only for rows it frees.
        counts[built] = static_cast<int>(tokens.size());
      }
    } catch (...) {
      // Nothing is handed out when a copy cannot be made; the exception is reported.
      for (std::size_t i = 0; i < built; ++i) {
        // Each complete row frees its strings first, then the row array itself.
        for (int j = 0; j < counts[i]; ++j) DeleteArray(rows[i][j]);
        DeleteArray(rows[i]);
      }
      DeleteArray(rows);
      DeleteArray(counts);
      throw;
    }
    // The outputs are assigned only after every row exists, so on any failure the caller's values,
    // valueCounts and count keep their old contents.
    values = rows;
    valueCounts = counts;
    count = static_cast<int>(n);
    return KorSuccess;
  });
}

}  // namespace Korvantis
