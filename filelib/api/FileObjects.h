#pragma once
// What `KorFileIO` needs of each kind of object that can stand behind a file identifier.
// Every kind of reader and writer of the library is reached through one of these
// interfaces. The library's classes implement them directly, except the two record-file
// families, whose own virtual operations keep a fixed order: an adapter
// (FileObjectAdapters.h) serves those. FileRoutes.h says which class serves which kind, and
// is where tests put stand-ins.
//
// Common rules: operations return 0 on success or a non-zero code on failure; a failing
// object keeps a one-line last-error text that GetLastErrorMessage copies out. Pointers
// handed out (records, headers) point into the object and follow the object's own lifetime
// rules. Objects are used from one thread at a time by the interface.

#include <cstdint>
#include <string>
#include <vector>

#include "KorExport.h"
#include "persyst/PersystRecords.h"
#include "records/KorDataTypes.h"
#include "session/SessionIndexRecords.h"
#include "session/SubjectRecords.h"

namespace Korvantis {

using KorDataTypes::KorDataType;

/// What every kind has: the path it was opened with and its last-error text.
class KORFILEIO_API FileObject {
 public:
  virtual ~FileObject() = default;
  virtual std::wstring GetFilePath() const = 0;
  virtual std::wstring GetLastErrorMessage() const = 0;
};

/// What the session-index and subject files share: one object serves reading and writing.
class KORFILEIO_API SessionFileObject : public FileObject {
 public:
  virtual int OpenKorFile(const std::wstring& path, KorDataType type, bool forWriting) = 0;
  /// Finishes the writing side.
  virtual int CloseKorFile() = 0;
  /// Ends the reading side; bytesFreed = the bytes it accounted for.
  virtual int ShutDown(int& bytesFreed) = 0;
  virtual bool IsOpenForReading() const = 0;
  virtual bool IsOpenForWriting() const = 0;
  virtual uint32_t GetMaxNumBytesToUse() = 0;
};

/// Reader of a text-header record file (`FileReader`) or of a raw-data file
/// (`FileReaderQRD`).
class KORFILEIO_API RecordReaderObject : public FileObject {
 public:
  virtual int OpenKorFile(const std::wstring& path) = 0;
  /// Cache bytes the reader may use; added to the interface's bytes in use at open.
  virtual uint32_t GetMaxNumBytesToUse() = 0;
  /// Releases everything; bytesFreed = the bytes the reader accounted for.
  virtual int ShutDown(int& bytesFreed) = 0;
  /// Drops part of the cache (the sectors accessed longest ago); bytesFreed = bytes released.
  virtual int ReduceMemory(int& bytesFreed) = 0;
  virtual int GetFirstTS(uint64_t& timestamp) = 0;
  virtual int GetLastTS(uint64_t& timestamp) = 0;
  /// data points into the cache; numRecords = records from it to the end of its sector.
  virtual int GetDataFromIndex(int recordIndex, void*& data, int& numRecords,
                               int& bytesNewlyCached) = 0;
  virtual int GetDataFromTimestamp(uint64_t timestamp, int searchFlag, void*& data,
                                   int& recordIndex, int& numRecords, int& bytesNewlyCached) = 0;
  virtual int GetRecIndexWithTS(uint64_t timestamp, int& recordIndex, int& bytesNewlyCached) = 0;
  virtual int GetRecIndexBeforeTS(uint64_t timestamp, int& recordIndex, int& bytesNewlyCached) = 0;
  virtual int GetRecIndexAfterTS(uint64_t timestamp, int& recordIndex, int& bytesNewlyCached) = 0;
  virtual int GetNumRecordsInFile(int& count) = 0;
  virtual bool HasHeader() = 0;
  /// The reader's own wide copy of the text header, valid until the reader is deleted; an
  /// empty text when the file could not be examined.
  virtual const wchar_t* GetHeaderText() = 0;
  /// 0 when the file could not be examined.
  virtual int GetSubChannelCount() = 0;
  virtual int GetHeaderMetaData(const std::wstring& key,
                                std::vector<std::vector<std::wstring>>& values) = 0;
};

/// Reader of a QCC container (`FileReaderQCC`).
class KORFILEIO_API QccReaderObject : public FileObject {
 public:
  virtual int OpenKorFile(const std::wstring& path) = 0;
  virtual uint32_t GetMaxNumBytesToUse() = 0;
  virtual int ShutDown(int& bytesFreed) = 0;
  virtual int ReduceMemory(int& bytesFreed) = 0;
  virtual int GetNumRecordsInFile(int& count) = 0;
  virtual int GetFirstTS(uint64_t& timestamp) = 0;
  virtual int GetLastTS(uint64_t& timestamp) = 0;
  virtual int GetHeader(QCCHeaderRec*& header) = 0;
  virtual int GetDataFromIndex(int recordIndex, void*& data, int& numRecords,
                               int& bytesNewlyCached) = 0;
  virtual int GetDataFromTimestamp(uint64_t timestamp, int searchFlag, void*& data,
                                   int& recordIndex, int& numRecords, int& bytesNewlyCached) = 0;
  virtual int GetRecordIndexAfterTS(uint64_t timestamp, int& recordIndex) = 0;
  virtual int GetRecordIndexBeforeTS(uint64_t timestamp, int& recordIndex) = 0;
  virtual int GetRecordIndexFromTS(uint64_t timestamp, int& recordIndex) = 0;
};

/// Reader of a Persyst layout file (`PersystLayFileReader`, ".lay").
class KORFILEIO_API PersystLayReaderObject : public FileObject {
 public:
  virtual int OpenFile(const std::wstring& path) = 0;
  virtual uint32_t GetMaxNumBytesToUse() = 0;
  virtual int ShutDown(int& bytesFreed) = 0;
  /// record points into the reader and lives until the reader is deleted.
  virtual int GetDataRecord(KorDataTypes::PersystLayRec*& record) = 0;
  virtual int GetNumRecordsInFile(int& count) = 0;
};

/// Reader of a Persyst data file (`PersystDatFileReader`, ".dat").
class KORFILEIO_API PersystDatReaderObject : public FileObject {
 public:
  virtual int OpenFile(const std::wstring& path) = 0;
  virtual uint32_t GetMaxNumBytesToUse() = 0;
  virtual int ShutDown(int& bytesFreed) = 0;
  virtual int GetDataFromIndex(int recordIndex, void*& data, int& numRecords,
                               int& bytesNewlyCached) = 0;
  virtual int GetNumRecordsInFile(int& count) = 0;
};

/// Session-index file (`SessionIndexFile`, ".qsif").
class KORFILEIO_API SessionIndexObject : public SessionFileObject {
 public:
  virtual int GetHeader(SessionIndexHeaderRec*& header) = 0;
  virtual int SetHeader(SessionIndexHeaderRec* header) = 0;
  /// The interface refuses negative counts before the call.
  virtual int WriteDataToFile(KorDataTypes::SessionIndexRec* records, unsigned int count) = 0;
  virtual int ReplaceSessionIndexRec(KorDataTypes::SessionIndexRec* record, int recordIndex) = 0;
  virtual int GetNumRecordsInFile(int& count) = 0;
  virtual int GetFirstTS(uint64_t& timestamp) = 0;
  virtual int GetLastTS(uint64_t& timestamp) = 0;
  virtual int GetDataFromIndex(int recordIndex, void*& data, int& numRecords,
                               int& bytesNewlyCached) = 0;
};

/// Subject file (`SubjectFile`, ".qsub").
class KORFILEIO_API SubjectObject : public SessionFileObject {
 public:
  /// true when the password is accepted.
  virtual bool SetPassword(std::string& password) = 0;
  virtual int GetHeader(SubjectHeaderRec*& header) = 0;
  virtual int SetHeader(SubjectHeaderRec* header) = 0;
  /// count >= 0 (the interface refuses negative counts).
  virtual int WriteDataToFile(KorDataTypes::SubjectRec* records, int count) = 0;
  /// Comment and session records together.
  virtual int GetNumRecordsInFile(int& count) = 0;
  /// recordType 0 comments, 1 sessions.
  virtual int GetNumRecordsInFile(int& count, unsigned char recordType) = 0;
  virtual int GetDataFromIndex(int recordIndex, void*& data, int& numRecords, int& bytesNewlyCached,
                               unsigned char recordType) = 0;
};

/// Writer of a text-header record file (`FileWriter`) or of a raw-data file
/// (`FileWriterQRD`).
class KORFILEIO_API RecordWriterObject : public FileObject {
 public:
  /// openMode: standard stream open-mode bits (std::ios_base::openmode values).
  virtual int OpenKorFile(const std::wstring& path, KorDataType type, int openMode) = 0;
  virtual int CloseKorFile() = 0;
  virtual int SetHeader(const std::wstring& text) = 0;
  virtual int AddCommentToHeader(const std::wstring& text) = 0;
  /// Appends byteCount bytes as they are (byteCount >= 0).
  virtual int WriteData(const void* data, int byteCount) = 0;
  /// byteCount: a multiple of sizeof(QRDRec), >= 0.
  virtual int WriteRecords(const KorDataTypes::QRDRec* records, int byteCount) = 0;
};

/// Writer of a QCC container (`FileWriterQCC`).
class KORFILEIO_API QccWriterObject : public FileObject {
 public:
  virtual int OpenKorFile(const std::wstring& path, KorDataType type, int openMode) = 0;
  virtual int CloseKorFile() = 0;
  virtual int SetHeader(QCCHeaderRec* header) = 0;
  virtual int WriteDataToFile(KorDataTypes::QCCRec* blocks, int count) = 0;
};

/// Writer of a Persyst file pair, one object per ".lay" or ".dat" file
/// (`PersystFileWriter`).
class KORFILEIO_API PersystWriterObject : public FileObject {
 public:
  virtual int OpenFile(const std::wstring& path, KorDataType type) = 0;
  virtual int CloseFile() = 0;
  virtual int WriteDataToFile(KorDataTypes::PersystLayRec* layout) = 0;
  virtual int AddCommentsToFile(KorDataTypes::PersystComment* comments, int count) = 0;
  virtual int WriteDataToFile(KorDataTypes::PersystDatRec* buffers, int count) = 0;
};

}  // namespace Korvantis
