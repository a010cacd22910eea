// KorFileIO: header setters, comments, session-index replacement, the subject password, and
// writing records by type.

#include <optional>
#include <utility>

#include "api/KorFileIO.h"
#include "api/KorFileIOState.h"

namespace Korvantis {

using namespace KorDataTypes;

namespace {

// Error texts from WriteDataToFile and from AddCommentsToFile and ReplaceSessionIndexRec use this
// name, so those texts name WriteDataToFile.
constexpr const wchar_t* kWriteLabel = L"WriteDataToFile";

/// Calls `call` on the object of `table` at fileId after the range and presence checks
/// (label: the texts' operation name) and after `check`, which either gives the result at
/// once (having stored any text itself) or nothing to go on. A failing call stores the
/// object's text.
template <class Object, class Check, class Call>
KorRetVal ForwardToWriter(KorFileIOState& s, KorFileIOState::Table<Object>& table, int fileId,
                          const wchar_t* label, Check&& check, Call&& call) {
  // The steps run in a fixed order: range, presence, the caller's check, then the call. Guarded
  // turns an exception from any of them into a failure. The range test must come before the table
  // is indexed, because indexing a std::array past its end is undefined.
  return s.Guarded(label, [&]() -> KorRetVal {
    if (!KorFileIOState::InRange(fileId)) return s.Fail(IoText::OutOfRange(label, fileId));
    Object* object = table[fileId].get();
    if (object == nullptr) return s.Fail(IoText::NoFile(label, fileId));
    // An engaged optional ends the operation with that value. Fail has already stored the text. An
    // empty optional lets the call go ahead.
    if (std::optional<KorRetVal> early = check()) return *early;
    const int result = call(*object);
    // A writer's non-zero code is handed back as it is, with the writer's own text. For example, 3
    // returns 3.
    if (result != 0) return s.FailFrom(object->GetLastErrorMessage(), result);
    return KorSuccess;
  });
}

// This overload has no extra check: its check always gives an empty optional, so only the range
// and presence tests guard the call.
template <class Object, class Call>
KorRetVal ForwardToWriter(KorFileIOState& s, KorFileIOState::Table<Object>& table, int fileId,
                          const wchar_t* label, Call&& call) {
  return ForwardToWriter(
      s, table, fileId, label, []() { return std::optional<KorRetVal>(); },
      std::forward<Call>(call));
}

/// The checks of a counted write: the writer's type must be `required` (Invalid: any), the
/// count not negative. A count of 0 goes on to the writer, which answers it as its own rules
/// say (the QCC writer refuses it, a file open only for reading is refused as such).
std::optional<KorRetVal> CheckCount(KorFileIOState& s, int fileId, int count, KorDataType required);

// Used when the identifier's type in fileTable differs from the type the overload requires.
std::wstring WrongFormatText(int fileId) {
  return fmt::format(
      L"KorFileIO::WriteDataToFile() - Error, invalid parameter, this data format "
      L"is not valid for the filetype associated with the fileID value.  File "
      L"identifier value: {}",
      fileId);
}

std::wstring NegativeCountText(int count, int fileId) {
  return fmt::format(
      L"KorFileIO::WriteDataToFile() - Error, invalid parameter, the count ({}) "
      L"is negative.  File identifier value: {}",
      count, fileId);
}

/// The fixed-size record writes: byteCount must be a whole multiple of recordSize (checked
/// first, before the identifier), not negative, and the writer's type must be `required`.
/// 0 bytes write nothing.
KorRetVal WriteFixedSize(KorFileIOState& s, int fileId, const void* records, int byteCount,
                         int recordSize, KorDataType required) {
  return s.Guarded(kWriteLabel, [&]() -> KorRetVal {
    // The partial-record test runs first, even before the identifier is checked. C++ modulo
    // truncates, so -7 % 4 is -3 and a count of -7 reports a partial record. A count of -8 gives 0
    // here and is then refused as negative. recordSize is always a sizeof, so it is never zero.
    if (byteCount % recordSize != 0) {
      return s.Fail(
          fmt::format(L"KorFileIO::WriteDataToFile - Error, partial record being "
                      L"requested to write to file, unable to process. outputFileID: {}",
                      fileId));
    }
    if (byteCount < 0) return s.Fail(NegativeCountText(byteCount, fileId));
    if (!KorFileIOState::InRange(fileId)) return s.Fail(IoText::OutOfRange(kWriteLabel, fileId));
    RecordWriterObject* writer = s.recordWriters[fileId].get();
    if (writer == nullptr) return s.Fail(IoText::NoFile(kWriteLabel, fileId));
    // The type comes from fileTable, not from the writer. For example, EventRec data sent to an
    // identifier opened as CSC fails here.
    if (s.fileTable[fileId].type != required) return s.Fail(WrongFormatText(fileId));
    // A count of 0 succeeds without calling the writer, but only after every check. So 0 bytes to
    // a wrong-typed or missing identifier still fails.
    if (byteCount == 0) return KorSuccess;
    // Raw records go through WriteRecords as QRDRec; every other type goes through WriteData as
    // untyped bytes. Both receive the byte count, not a record count.
    const int result = required == Raw
                           ? writer->WriteRecords(static_cast<const QRDRec*>(records), byteCount)
                           : writer->WriteData(records, byteCount);
    if (result != 0) return s.FailFrom(writer->GetLastErrorMessage(), result);
    return KorSuccess;
  });
}

std::optional<KorRetVal> CheckCount(KorFileIOState& s, int fileId, int count,
                                    KorDataType required) {
  // Invalid means any type is accepted. The type is tested before the count, so a wrong type with
  // a negative count reports the wrong format. fileId is already range-checked by ForwardToWriter
  // before this runs.
  if (required != Invalid && s.fileTable[fileId].type != required) {
    return s.Fail(WrongFormatText(fileId));
  }
  if (count < 0) return s.Fail(NegativeCountText(count, fileId));
  return std::nullopt;
}

}  // namespace

// ---- Headers and comments -----------------------------------------------------------------

KorRetVal KorFileIO::SetHeader(int fileId, QCCHeaderRec* header) {
  // Each SetHeader overload looks only in its own table. An identifier open as another kind fails
  // with the no-file text.
  return ForwardToWriter(*mState, mState->qccWriters, fileId, L"SetHeader",
                         [&](QccWriterObject& w) { return w.SetHeader(header); });
}

KorRetVal KorFileIO::SetHeader(int fileId, SessionIndexHeaderRec* header) {
  return ForwardToWriter(*mState, mState->sessionIndexFiles, fileId, L"SetHeader",
                         [&](SessionIndexObject& f) { return f.SetHeader(header); });
}

KorRetVal KorFileIO::SetHeader(int fileId, SubjectHeaderRec* header) {
  return ForwardToWriter(*mState, mState->subjectFiles, fileId, L"SetHeader",
                         [&](SubjectObject& f) { return f.SetHeader(header); });
}

// A null text is sent to the writer as an empty string.
KorRetVal KorFileIO::SetHeader(int fileId, const wchar_t* const text) {
  return ForwardToWriter(
      *mState, mState->recordWriters, fileId, L"SetHeader",
      [&](RecordWriterObject& w) { return w.SetHeader(text != nullptr ? text : L""); });
}

// The texts of this operation name SetHeader, because the label passed is SetHeader.
KorRetVal KorFileIO::AddCommentToHeader(int fileId, const wchar_t* const text) {
  return ForwardToWriter(
      *mState, mState->recordWriters, fileId, L"SetHeader",
      [&](RecordWriterObject& w) { return w.AddCommentToHeader(text != nullptr ? text : L""); });
}

// The identifier must be a Persyst layout file; a Persyst data identifier fails the type check
// before the count is looked at.
KorRetVal KorFileIO::AddCommentsToFile(int fileId, PersystComment* comments, int count) {
  KorFileIOState& s = *mState;
  // Comments belong in the layout file, never among the samples.
  return ForwardToWriter(
      s, s.persystWriters, fileId, kWriteLabel,
      [&]() { return CheckCount(s, fileId, count, PersystLayout); },
      [&](PersystWriterObject& w) { return w.AddCommentsToFile(comments, count); });
}

// recordIndex goes to the session-index object unchecked; that object decides what range it
// accepts.
KorRetVal KorFileIO::ReplaceSessionIndexRec(int fileId, SessionIndexRec* record, int recordIndex) {
  return ForwardToWriter(
      *mState, mState->sessionIndexFiles, fileId, kWriteLabel,
      [&](SessionIndexObject& f) { return f.ReplaceSessionIndexRec(record, recordIndex); });
}

KorRetVal KorFileIO::SetPassword(int fileId, std::string& password) {
  KorFileIOState& s = *mState;
  // SetPassword does not use ForwardToWriter, because the subject call answers with a bool and not
  // a code.
  return s.Guarded(L"SetPassword", [&]() -> KorRetVal {
    constexpr const wchar_t* kLabel = L"SetPassword";
    if (!KorFileIOState::InRange(fileId)) return s.Fail(IoText::OutOfRange(kLabel, fileId));
    // A free identifier gets the general no-file text. An open identifier of another type, or one
    // with no subject object, gets the subject-specific text below.
    if (s.fileTable[fileId].type == Invalid) return s.Fail(IoText::NoFile(kLabel, fileId));
    SubjectObject* subject = s.subjectFiles[fileId].get();
    if (s.fileTable[fileId].type != Subject || subject == nullptr) {
      return s.Fail(
          fmt::format(L"KorFileIO::SetPassword() - Error, invalid parameter, file "
                      L"identifier does not have a SubjectFile associated with it.  "
                      L"File identifier value: {}",
                      fileId));
    }
    // The subject file answers true for an accepted password.
    if (subject->SetPassword(password)) return KorSuccess;
    // The object's own text is preferred. When it is empty, a generic text is stored instead, so
    // the last error is never blank.
    std::wstring error = subject->GetLastErrorMessage();
    if (error.empty()) {
      error = fmt::format(
          L"KorFileIO::SetPassword() - Error, the password was not accepted.  "
          L"File identifier value: {}",
          fileId);
    }
    return s.Fail(error);
  });
}

// ---- Writing records ----------------------------------------------------------------------

KorRetVal KorFileIO::WriteDataToFile(int fileId, CRRec* records, int byteCount) {
  // Each fixed-size overload pairs its record size with the one type the identifier must have.
  return WriteFixedSize(*mState, fileId, records, byteCount, sizeof(CRRec), CSC);
}
KorRetVal KorFileIO::WriteDataToFile(int fileId, EventRec* records, int byteCount) {
  return WriteFixedSize(*mState, fileId, records, byteCount, sizeof(EventRec), Event);
}
KorRetVal KorFileIO::WriteDataToFile(int fileId, SERec* records, int byteCount) {
  return WriteFixedSize(*mState, fileId, records, byteCount, sizeof(SERec), SingleElectrode);
}
KorRetVal KorFileIO::WriteDataToFile(int fileId, STRec* records, int byteCount) {
  return WriteFixedSize(*mState, fileId, records, byteCount, sizeof(STRec), Stereotrode);
}
KorRetVal KorFileIO::WriteDataToFile(int fileId, TTRec* records, int byteCount) {
  return WriteFixedSize(*mState, fileId, records, byteCount, sizeof(TTRec), Tetrode);
}
KorRetVal KorFileIO::WriteDataToFile(int fileId, VideoRec* records, int byteCount) {
  return WriteFixedSize(*mState, fileId, records, byteCount, sizeof(VideoRec), Video);
}
// Timestamps are 8 bytes each, so a byteCount of 24 writes three and 20 is refused as a partial
// record.
KorRetVal KorFileIO::WriteDataToFile(int fileId, uint64* timestamps, int byteCount) {
  return WriteFixedSize(*mState, fileId, timestamps, byteCount, sizeof(uint64), Timestamp);
}
KorRetVal KorFileIO::WriteDataToFile(int fileId, QRDRec* records, int byteCount) {
  return WriteFixedSize(*mState, fileId, records, byteCount, sizeof(QRDRec), Raw);
}

// Any record-file writer type is accepted. A count of 0 is not short-circuited here; it goes to
// the writer.
KorRetVal KorFileIO::WriteDataToFile(int fileId, void* data, int byteCount) {
  KorFileIOState& s = *mState;
  return ForwardToWriter(
      s, s.recordWriters, fileId, kWriteLabel,
      [&]() { return CheckCount(s, fileId, byteCount, Invalid); },
      [&](RecordWriterObject& w) { return w.WriteData(data, byteCount); });
}

// count is the number of blocks. 0 passes the checks and the QCC writer answers it itself.
KorRetVal KorFileIO::WriteDataToFile(int fileId, QCCRec* blocks, int count) {
  KorFileIOState& s = *mState;
  return ForwardToWriter(
      s, s.qccWriters, fileId, kWriteLabel, [&]() { return CheckCount(s, fileId, count, Invalid); },
      [&](QccWriterObject& w) { return w.WriteDataToFile(blocks, count); });
}

KorRetVal KorFileIO::WriteDataToFile(int fileId, SessionIndexRec* records, int count) {
  KorFileIOState& s = *mState;
  return ForwardToWriter(
      s, s.sessionIndexFiles, fileId, kWriteLabel,
      [&]() { return CheckCount(s, fileId, count, Invalid); },
      [&](SessionIndexObject& f) {
        // The unsigned cast is safe from sign change only because CheckCount has already refused
        // negative counts.
        return f.WriteDataToFile(records, static_cast<unsigned int>(count));
      });
}

KorRetVal KorFileIO::WriteDataToFile(int fileId, SubjectRec* records, int count) {
  KorFileIOState& s = *mState;
  return ForwardToWriter(
      s, s.subjectFiles, fileId, kWriteLabel,
      [&]() { return CheckCount(s, fileId, count, Invalid); },
      [&](SubjectObject& f) { return f.WriteDataToFile(records, count); });
}

// Only an identifier typed as Persyst data passes; the layout side of the same writer is refused
// with the wrong-format text.
KorRetVal KorFileIO::WriteDataToFile(int fileId, PersystDatRec* buffers, int count) {
  KorFileIOState& s = *mState;
  // Samples go into the ".dat" file only.
  return ForwardToWriter(
      s, s.persystWriters, fileId, kWriteLabel,
      [&]() { return CheckCount(s, fileId, count, PersystData); },
      [&](PersystWriterObject& w) { return w.WriteDataToFile(buffers, count); });
}

KorRetVal KorFileIO::WriteDataToFile(int fileId, PersystLayRec* layout) {
  KorFileIOState& s = *mState;
  // The layout goes into the ".lay" file only.
  return ForwardToWriter(
      s, s.persystWriters, fileId, kWriteLabel,
      [&]() -> std::optional<KorRetVal> {
        // Only the type is checked, since the layout write takes no count.
        if (s.fileTable[fileId].type != PersystLayout) return s.Fail(WrongFormatText(fileId));
        return std::nullopt;
      },
      [&](PersystWriterObject& w) { return w.WriteDataToFile(layout); });
}

}  // namespace Korvantis
