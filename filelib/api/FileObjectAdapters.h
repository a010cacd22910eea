#pragma once
// Adapters from the library's concrete reader and writer classes to the interfaces of
// FileObjects.h. Each forwards every call unchanged to an object it owns, by the names the
// concrete classes use. They are templates so that a kind's class is needed only where its
// route is wired in (FileRoutes.cpp).

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/FileObjects.h"

namespace Korvantis {

template <class Reader>
class RecordReaderAdapter final : public RecordReaderObject {
 public:
  Reader& Object() { return mObject; }
  int OpenKorFile(const std::wstring& path) override { return mObject.OpenKorFile(path); }
  uint32_t GetMaxNumBytesToUse() override { return mObject.GetMaxNumBytesToUse(); }
  int ShutDown(int& bytesFreed) override { return mObject.ShutDown(bytesFreed); }
  int ReduceMemory(int& bytesFreed) override { return mObject.ReduceMemory(bytesFreed); }
  int GetFirstTS(uint64_t& t) override { return mObject.GetFirstTS(t); }
  int GetLastTS(uint64_t& t) override { return mObject.GetLastTS(t); }
  int GetDataFromIndex(int recordIndex, void*& data, int& numRecords,
                       int& bytesNewlyCached) override {
    return mObject.GetDataFromIndex(recordIndex, data, numRecords, bytesNewlyCached);
  }
  int GetDataFromTimestamp(uint64_t t, int searchFlag, void*& data, int& recordIndex,
                           int& numRecords, int& bytesNewlyCached) override {
    return mObject.GetDataFromTimestamp(t, searchFlag, data, recordIndex, numRecords,
                                        bytesNewlyCached);
  }
  int GetRecIndexWithTS(uint64_t t, int& recordIndex, int& bytesNewlyCached) override {
    return mObject.GetRecIndexWithTS(t, recordIndex, bytesNewlyCached);
  }
  int GetRecIndexBeforeTS(uint64_t t, int& recordIndex, int& bytesNewlyCached) override {
    return mObject.GetRecIndexBeforeTS(t, recordIndex, bytesNewlyCached);
  }
  int GetRecIndexAfterTS(uint64_t t, int& recordIndex, int& bytesNewlyCached) override {
    return mObject.GetRecIndexAfterTS(t, recordIndex, bytesNewlyCached);
  }
  int GetNumRecordsInFile(int& count) override { return mObject.GetNumRecordsInFile(count); }
  bool HasHeader() override { return mObject.HasHeader(); }
  const wchar_t* GetHeaderText() override { return mObject.GetHeaderText(); }
  int GetSubChannelCount() override { return mObject.GetSubChannelCount(); }
  int GetHeaderMetaData(const std::wstring& key,
                        std::vector<std::vector<std::wstring>>& values) override {
    return mObject.GetHeaderMetaData(key, values);
  }
  std::wstring GetFilePath() override { return mObject.GetFilePath(); }
  std::wstring GetLastErrorMessage() override { return mObject.GetLastErrorMessage(); }

 private:
  Reader mObject;
};

template <class Reader>
class QccReaderAdapter final : public QccReaderObject {
 public:
  Reader& Object() { return mObject; }
  int OpenKorFile(const std::wstring& path) override { return mObject.OpenKorFile(path); }
  uint32_t GetMaxNumBytesToUse() override { return mObject.GetMaxNumBytesToUse(); }
  int ShutDown(int& bytesFreed) override { return mObject.ShutDown(bytesFreed); }
  int ReduceMemory(int& bytesFreed) override { return mObject.ReduceMemory(bytesFreed); }
  int GetNumRecordsInFile(int& count) override { return mObject.GetNumRecordsInFile(count); }
  int GetFirstTS(uint64_t& t) override { return mObject.GetFirstTS(t); }
  int GetLastTS(uint64_t& t) override { return mObject.GetLastTS(t); }
  int GetHeader(QCCHeaderRec*& header) override { return mObject.GetHeader(header); }
  int GetDataFromIndex(int recordIndex, void*& data, int& numRecords,
                       int& bytesNewlyCached) override {
    return mObject.GetDataFromIndex(recordIndex, data, numRecords, bytesNewlyCached);
  }
  int GetDataFromTimestamp(uint64_t t, int searchFlag, void*& data, int& recordIndex,
                           int& numRecords, int& bytesNewlyCached) override {
    return mObject.GetDataFromTimestamp(t, searchFlag, data, recordIndex, numRecords,
                                        bytesNewlyCached);
  }
  int GetRecordIndexAfterTS(uint64_t t, int& recordIndex) override {
    return mObject.GetRecordIndexAfterTS(t, recordIndex);
  }
  int GetRecordIndexBeforeTS(uint64_t t, int& recordIndex) override {
    return mObject.GetRecordIndexBeforeTS(t, recordIndex);
  }
  int GetRecordIndexFromTS(uint64_t t, int& recordIndex) override {
    return mObject.GetRecordIndexFromTS(t, recordIndex);
  }
  std::wstring GetFilePath() override { return mObject.GetFilePath(); }
  std::wstring GetLastErrorMessage() override { return mObject.GetLastErrorMessage(); }

 private:
  Reader mObject;
};

template <class Reader>
class PersystLayReaderAdapter final : public PersystLayReaderObject {
 public:
  Reader& Object() { return mObject; }
  int OpenFile(const std::wstring& path) override { return mObject.OpenFile(path); }
  uint32_t GetMaxNumBytesToUse() override { return mObject.GetMaxNumBytesToUse(); }
  int ShutDown(int& bytesFreed) override { return mObject.ShutDown(bytesFreed); }
  int GetDataRecord(KorDataTypes::PersystLayRec*& record) override {
    return mObject.GetDataRecord(record);
  }
  int GetNumRecordsInFile(int& count) override { return mObject.GetNumRecordsInFile(count); }
  std::wstring GetFilePath() override { return mObject.GetFilePath(); }
  std::wstring GetLastErrorMessage() override { return mObject.GetLastErrorMessage(); }

 private:
  Reader mObject;
};

template <class Reader>
class PersystDatReaderAdapter final : public PersystDatReaderObject {
 public:
  Reader& Object() { return mObject; }
  int OpenFile(const std::wstring& path) override { return mObject.OpenFile(path); }
  uint32_t GetMaxNumBytesToUse() override { return mObject.GetMaxNumBytesToUse(); }
  int ShutDown(int& bytesFreed) override { return mObject.ShutDown(bytesFreed); }
  int GetDataFromIndex(int recordIndex, void*& data, int& numRecords,
                       int& bytesNewlyCached) override {
    return mObject.GetDataFromIndex(recordIndex, data, numRecords, bytesNewlyCached);
  }
  int GetNumRecordsInFile(int& count) override { return mObject.GetNumRecordsInFile(count); }
  std::wstring GetFilePath() override { return mObject.GetFilePath(); }
  std::wstring GetLastErrorMessage() override { return mObject.GetLastErrorMessage(); }

 private:
  Reader mObject;
};

template <class File>
class SessionIndexAdapter final : public SessionIndexObject {
 public:
  File& Object() { return mObject; }
  int OpenKorFile(const std::wstring& path, KorDataType type, bool forWriting) override {
    return mObject.OpenKorFile(path, type, forWriting);
  }
  int CloseKorFile() override { return mObject.CloseKorFile(); }
  int ShutDown(int& bytesFreed) override { return mObject.ShutDown(bytesFreed); }
  bool IsOpenForReading() override { return mObject.IsOpenForReading(); }
  bool IsOpenForWriting() override { return mObject.IsOpenForWriting(); }
  uint32_t GetMaxNumBytesToUse() override { return mObject.GetMaxNumBytesToUse(); }
  int GetHeader(SessionIndexHeaderRec*& header) override { return mObject.GetHeader(header); }
  int SetHeader(SessionIndexHeaderRec* header) override { return mObject.SetHeader(header); }
  int WriteDataToFile(KorDataTypes::SessionIndexRec* records, int count) override {
    return mObject.WriteDataToFile(records, static_cast<unsigned int>(count));
  }
  int ReplaceSessionIndexRec(KorDataTypes::SessionIndexRec* record, int recordIndex) override {
    return mObject.ReplaceSessionIndexRec(record, recordIndex);
  }
  int GetNumRecordsInFile(int& count) override { return mObject.GetNumRecordsInFile(count); }
  int GetFirstTS(uint64_t& t) override { return mObject.GetFirstTS(t); }
  int GetLastTS(uint64_t& t) override { return mObject.GetLastTS(t); }
  int GetDataFromIndex(int recordIndex, void*& data, int& numRecords,
                       int& bytesNewlyCached) override {
    return mObject.GetDataFromIndex(recordIndex, data, numRecords, bytesNewlyCached);
  }
  std::wstring GetFilePath() override { return mObject.GetFilePath(); }
  std::wstring GetLastErrorMessage() override { return mObject.GetLastErrorMessage(); }

 private:
  File mObject;
};

template <class File>
class SubjectAdapter final : public SubjectObject {
 public:
  File& Object() { return mObject; }
  int OpenKorFile(const std::wstring& path, KorDataType type, bool forWriting) override {
    return mObject.OpenKorFile(path, type, forWriting);
  }
  int CloseKorFile() override { return mObject.CloseKorFile(); }
  int ShutDown(int& bytesFreed) override { return mObject.ShutDown(bytesFreed); }
  bool IsOpenForReading() override { return mObject.IsOpenForReading(); }
  bool IsOpenForWriting() override { return mObject.IsOpenForWriting(); }
  uint32_t GetMaxNumBytesToUse() override { return mObject.GetMaxNumBytesToUse(); }
  bool SetPassword(std::string& password) override { return mObject.SetPassword(password); }
  int GetHeader(SubjectHeaderRec*& header) override { return mObject.GetHeader(header); }
  int SetHeader(SubjectHeaderRec* header) override { return mObject.SetHeader(header); }
  int WriteDataToFile(KorDataTypes::SubjectRec* records, int count) override {
    return mObject.WriteDataToFile(records, count);
  }
  int GetNumRecordsInFile(int& count) override { return mObject.GetNumRecordsInFile(count); }
  int GetNumRecordsInFile(int& count, unsigned char recordType) override {
    return mObject.GetNumRecordsInFile(count, recordType);
  }
  int GetDataFromIndex(int recordIndex, void*& data, int& numRecords, int& bytesNewlyCached,
                       unsigned char recordType) override {
    return mObject.GetDataFromIndex(recordIndex, data, numRecords, bytesNewlyCached, recordType);
  }
  std::wstring GetFilePath() override { return mObject.GetFilePath(); }
  std::wstring GetLastErrorMessage() override { return mObject.GetLastErrorMessage(); }

 private:
  File mObject;
};

template <class Writer>
class RecordWriterAdapter final : public RecordWriterObject {
 public:
  Writer& Object() { return mObject; }
  int OpenKorFile(const std::wstring& path, KorDataType type, int openMode) override {
    return mObject.OpenKorFile(path, type, openMode);
  }
  int CloseKorFile() override { return mObject.CloseKorFile(); }
  int SetHeader(const std::wstring& text) override { return mObject.SetHeader(text); }
  int AddCommentToHeader(const std::wstring& text) override {
    return mObject.AddCommentToHeader(text);
  }
  int WriteData(const void* data, int byteCount) override {
    return mObject.WriteData(data, byteCount);
  }
  int WriteRecords(const KorDataTypes::QRDRec* records, int byteCount) override {
    return mObject.WriteRecords(records, byteCount);
  }
  std::wstring GetFilePath() override { return mObject.GetFilePath(); }
  std::wstring GetLastErrorMessage() override { return mObject.GetLastErrorMessage(); }

 private:
  Writer mObject;
};

template <class Writer>
class QccWriterAdapter final : public QccWriterObject {
 public:
  Writer& Object() { return mObject; }
  int OpenKorFile(const std::wstring& path, KorDataType type, int openMode) override {
    return mObject.OpenKorFile(path, type, openMode);
  }
  int CloseKorFile() override { return mObject.CloseKorFile(); }
  int SetHeader(QCCHeaderRec* header) override { return mObject.SetHeader(header); }
  int WriteDataToFile(KorDataTypes::QCCRec* blocks, int count) override {
    return mObject.WriteDataToFile(blocks, count);
  }
  std::wstring GetFilePath() override { return mObject.GetFilePath(); }
  std::wstring GetLastErrorMessage() override { return mObject.GetLastErrorMessage(); }

 private:
  Writer mObject;
};

template <class Writer>
class PersystWriterAdapter final : public PersystWriterObject {
 public:
  Writer& Object() { return mObject; }
  int OpenFile(const std::wstring& path, KorDataType type) override {
    return mObject.OpenFile(path, type);
  }
  int CloseFile() override { return mObject.CloseFile(); }
  int WriteDataToFile(KorDataTypes::PersystLayRec* layout) override {
    return mObject.WriteDataToFile(layout);
  }
  int AddCommentsToFile(KorDataTypes::PersystComment* comments, int count) override {
    return mObject.AddCommentsToFile(comments, count);
  }
  int WriteDataToFile(KorDataTypes::PersystDatRec* buffers, int count) override {
    return mObject.WriteDataToFile(buffers, count);
  }
  std::wstring GetFilePath() override { return mObject.GetFilePath(); }
  std::wstring GetLastErrorMessage() override { return mObject.GetLastErrorMessage(); }

 private:
  Writer mObject;
};

/// A new adapter around a default-constructed `Concrete`, as the interface type `Object`.
template <template <class> class Adapter, class Concrete>
auto MakeAdapted() {
  return std::make_unique<Adapter<Concrete>>();
}

}  // namespace Korvantis
