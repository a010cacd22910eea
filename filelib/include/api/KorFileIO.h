#pragma once
// KorFileIO: the one entry into the data-file library. Callers open files by path, get a
// file identifier back, and read, write and close through that identifier.
//
// Error model: every operation returns a KorRetVal, 0 on success and -1 (or the failing
// reader's or writer's own non-zero code) on failure; each failure first stores one line as
// the last-error text, which GetLastErrorMessage() returns. No exception leaves an operation.
//
// Lifetimes: record pointers point into the reader's cache and stay valid until the next
// read or open on any identifier, SetMaxNumBytesToUse, or the close of that file. Header
// records and header text live until their file is closed. Arrays that the ...Internal
// operations allocate for the caller are released only through FreeArray (the inline helpers
// below do that).
//
// Threads: one caller thread at a time; only the last-error text is locked.
//
// Every record and header type an operation takes or hands back is defined by the headers
// included here: the record-file family with the raw-data and QCC records
// (records/KorDataTypes.h), session-index and subject files (session/), Persyst files
// (persyst/).

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "KorExport.h"
#include "persyst/PersystRecords.h"
// The free functions of the interface: round, GetFileTypeFromFileName and
// GetFileExtensionFromDataType.
#include "readers/KorRound.h"
#include "records/FileTypes.h"
#include "records/KorDataTypes.h"
#include "session/SessionIndexRecords.h"
#include "session/SubjectRecords.h"

namespace KorDataTypes {
/// Result of the interface's operations. Values other than these two are codes handed on
/// from the reader or writer that failed.
enum KorRetVal : int { KorSuccess = 0, KorFailure = -1 };
}  // namespace KorDataTypes

namespace Korvantis {

struct FileRoutes;
class KorFileIOState;

class KORFILEIO_API KorFileIO {
 public:
  using KorRetVal = KorDataTypes::KorRetVal;
  using uint64 = uint64_t;

  /// Identifiers are 0 .. kMaxFiles - 1, shared by inputs and outputs.
  static constexpr int kMaxFiles = 1200;
  static constexpr unsigned int kDefaultMaxNumBytesToUse = 524288000;
  static constexpr unsigned int kMinMaxNumBytesToUse = 52428800;
  /// The soft limit of open file descriptors is raised to this (at most the hard limit).
  static constexpr int kOpenFileLimit = 2048;

  KorFileIO();
  /// The same over another set of readers and writers (tests substitute their own).
  explicit KorFileIO(const FileRoutes& routes);
  virtual ~KorFileIO();
  KorFileIO(const KorFileIO&) = delete;
  KorFileIO& operator=(const KorFileIO&) = delete;

  // ---- Opening and closing -------------------------------------------------------------
  /// The type comes from the extension. fileId = -1 on failure.
  KorRetVal OpenKorInputFile(const wchar_t* const path, int& fileId);
  /// openMode: std::ios_base::openmode bits for record-file writers. A record-file path
  /// (".qse" ... ".qrd", ".qde") takes only its extension's type; any other is refused.
  KorRetVal OpenKorOutputFile(const wchar_t* const path, KorDataTypes::KorDataType type,
                              int& fileId, int openMode);
  KorRetVal CloseKorInputFile(int fileId);
  /// A failing writer close returns its code; the identifier is freed all the same.
  KorRetVal CloseKorOutputFile(int fileId);
  KorRetVal CloseAllInputFiles();
  KorRetVal CloseAllOutputFiles();

  // ---- Memory budget (bytes) -----------------------------------------------------------
  unsigned int GetMaxNumBytesToUse();
  /// At least kMinMaxNumBytesToUse. Reduces the readers' caches until the use fits or
  /// nothing more can be freed.
  KorRetVal SetMaxNumBytesToUse(unsigned int maxBytes);
  /// Bytes the open readers account for (saturates at 0xFFFFFFFF).
  unsigned int GetNumBytesInUse();
  int GetNumInputFilesOpen();
  int GetNumOutputFilesOpen();

  // ---- Reading (identifiers open for reading) ------------------------------------------
  /// numRecords = records that follow contiguously from data (the requested one included).
  /// data points to the file's record type: the record of its extension for the record-file
  /// family (SERec ... VideoRec, TimestampRec, DataProcessingErrorRec), QRDRec for raw
  /// data, QCCRec for a QCC container, SessionIndexRec for a session-index file,
  /// PersystDatRec for a Persyst data file; record 0 of a Persyst layout file is its
  /// PersystLayRec (numRecords 1).
  KorRetVal GetDataFromIndex(int fileId, int recordIndex, void*& data, int& numRecords);
  /// searchFlag -1: last record before the time, 0: the record containing it, 1: the first
  /// record after it. data as for GetDataFromIndex.
  KorRetVal GetDataFromTimestamp(int fileId, uint64 timestamp, int searchFlag, void*& data,
                                 int& numRecords, int& recordIndex);
  /// recordType 0 comments, 1 sessions (kSubjectCommentType, kSubjectSessionType); data
  /// points to a SubjectCommentRec or a SubjectSessionRec, numRecords of them in a row.
  KorRetVal GetSubjectDataFromIndex(int fileId, int recordIndex, void*& data, int& numRecords,
                                    unsigned char recordType);
  KorRetVal GetDataPersystLayRecord(int fileId, KorDataTypes::PersystLayRec*& record);
  KorRetVal GetNumRecordsInFile(int fileId, int& count);
  KorRetVal GetSubjectNumRecordsInFile(int fileId, int& count, unsigned char recordType);
  /// Strict: the first record whose time is greater than the timestamp.
  KorRetVal GetRecordIndexAfterTS(int fileId, uint64 timestamp, int& recordIndex);
  /// Strict: the last record whose time is less than the timestamp.
  KorRetVal GetRecordIndexBeforeTS(int fileId, uint64 timestamp, int& recordIndex);
  /// The record whose time span contains the timestamp (both ends included).
  KorRetVal GetRecordIndexFromTS(int fileId, uint64 timestamp, int& recordIndex);
  KorRetVal GetFirstTS(int fileId, uint64& timestamp);
  KorRetVal GetLastTS(int fileId, uint64& timestamp);
  KorRetVal GetSubChannelCount(int fileId, int& count);
  /// Any open identifier, input or output.
  KorRetVal GetFiletype(int fileId, KorDataTypes::KorDataType& type);

  // ---- Headers -------------------------------------------------------------------------
  KorRetVal GetHeader(int fileId, QCCHeaderRec*& header);
  KorRetVal GetHeader(int fileId, SessionIndexHeaderRec*& header);
  KorRetVal GetHeader(int fileId, SubjectHeaderRec*& header);
  /// text: the reader's wide copy of the text header, valid until the file is closed.
  KorRetVal GetHeader(int fileId, wchar_t*& text);
  KorRetVal SetHeader(int fileId, QCCHeaderRec* header);
  KorRetVal SetHeader(int fileId, SessionIndexHeaderRec* header);
  KorRetVal SetHeader(int fileId, SubjectHeaderRec* header);
  KorRetVal SetHeader(int fileId, const wchar_t* const text);

  // ---- Writing (identifiers open for writing) ------------------------------------------
  KorRetVal AddCommentToHeader(int fileId, const wchar_t* const text);
  KorRetVal AddCommentsToFile(int fileId, KorDataTypes::PersystComment* comments, int count);
  KorRetVal ReplaceSessionIndexRec(int fileId, KorDataTypes::SessionIndexRec* record,
                                   int recordIndex);
  KorRetVal SetPassword(int fileId, std::string& password);
  // Fixed-size records take a byte count, a whole multiple of the record size; a negative
  // count is refused and 0 writes nothing.
  KorRetVal WriteDataToFile(int fileId, KorDataTypes::CRRec* records, int byteCount);
  KorRetVal WriteDataToFile(int fileId, KorDataTypes::EventRec* records, int byteCount);
  KorRetVal WriteDataToFile(int fileId, KorDataTypes::SERec* records, int byteCount);
  KorRetVal WriteDataToFile(int fileId, KorDataTypes::STRec* records, int byteCount);
  KorRetVal WriteDataToFile(int fileId, KorDataTypes::TTRec* records, int byteCount);
  KorRetVal WriteDataToFile(int fileId, KorDataTypes::VideoRec* records, int byteCount);
  KorRetVal WriteDataToFile(int fileId, uint64* timestamps, int byteCount);
  KorRetVal WriteDataToFile(int fileId, KorDataTypes::QRDRec* records, int byteCount);
  /// Appends the bytes as they are to any record-file writer.
  KorRetVal WriteDataToFile(int fileId, void* data, int byteCount);
  // Counts of the following (and of AddCommentsToFile and the void* overload) are the
  // callee's (records, blocks or buffers): a negative count is refused, any other, 0
  // included, goes to the writer as it is.
  KorRetVal WriteDataToFile(int fileId, KorDataTypes::QCCRec* blocks, int count);
  KorRetVal WriteDataToFile(int fileId, KorDataTypes::SessionIndexRec* records, int count);
  KorRetVal WriteDataToFile(int fileId, KorDataTypes::SubjectRec* records, int count);
  KorRetVal WriteDataToFile(int fileId, KorDataTypes::PersystDatRec* buffers, int count);
  KorRetVal WriteDataToFile(int fileId, KorDataTypes::PersystLayRec* layout);

  // ---- Inline helpers (compiled into the caller) ---------------------------------------
  /// The last failure's text, or "No Error Reported".
  std::wstring GetLastErrorMessage() {
    wchar_t* text = nullptr;
    std::wstring result;
    if (GetLastErrorMessageInternal(text) == 0 && text != nullptr) result = text;
    FreeArray(text);
    return result;
  }

  /// One record: fails when the read hands back no record.
  KorRetVal GetDataFromIndex(int fileId, int recordIndex, void*& data) {
    void* record = nullptr;
    int count = 0;
    KorRetVal result = GetDataFromIndex(fileId, recordIndex, record, count);
    if (result != 0) return result;
    if (count <= 0 || record == nullptr) {
      SetLastErrorMessage((L"KorFileIO::GetDataFromIndex() - Error, no record was returned for "
                           L"record index (" +
                           std::to_wstring(recordIndex) + L").  File identifier value: " +
                           std::to_wstring(fileId))
                              .c_str());
      return KorDataTypes::KorFailure;
    }
    data = record;
    return KorDataTypes::KorSuccess;
  }

  /// The values of a header key: one vector of tokens per occurrence, in header order.
  KorRetVal GetHeaderMetaData(int fileId, const std::wstring& key,
                              std::vector<std::vector<std::wstring>>& values) {
    values.clear();
    wchar_t*** rows = nullptr;
    int count = 0;
    int* counts = nullptr;
    KorRetVal result = GetHeaderMetaDataInternal(fileId, key.c_str(), rows, count, counts);
    if (result != 0) return result;
    for (int i = 0; i < count; ++i) {
      std::vector<std::wstring> tokens;
      for (int j = 0; j < counts[i]; ++j) {
        tokens.emplace_back(rows[i][j]);
        FreeArray(rows[i][j]);
      }
      FreeArray(rows[i]);
      values.push_back(std::move(tokens));
    }
    FreeArray(rows);
    FreeArray(counts);
    return KorDataTypes::KorSuccess;
  }

 private:
  friend class KorFileIOState;     // the operations' shared steps store the last error
  friend class KorFileIOTestPeer;  // tests reach the private exports through it

  /// text: a new array (release through FreeArray); a non-null text passed in is released
  /// first.
  KorRetVal GetLastErrorMessageInternal(wchar_t*& text);
  void SetLastErrorMessage(const wchar_t* const text);
  /// Releases an array the library allocated; null is accepted.
  void FreeArray(void* p);
  /// path: a new array (release through FreeArray); a non-null path passed in is released
  /// first.
  KorRetVal GetFilePathInternal(int fileId, wchar_t*& path);
  /// values[i][j]: token j of occurrence i, valueCounts[i] tokens; all new arrays.
  KorRetVal GetHeaderMetaDataInternal(int fileId, const wchar_t* const key, wchar_t***& values,
                                      int& count, int*& valueCounts);

  std::mutex mLastErrorLock;
  bool mHasLastError = false;
  std::wstring mLastError;  ///< guarded by mLastErrorLock
  std::unique_ptr<KorFileIOState> mState;
};

}  // namespace Korvantis
