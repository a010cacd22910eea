/*
 * Each adapter holds its reader or writer by value, so one allocation makes both and both die
 * together. Object() hands out the concrete class for code that needs more than the interface:
 * KorFileIO.cpp uses it to keep a direct pointer to a plain `FileReader`. Every override forwards
 * its arguments and returns the wrapped object's result. Out-parameters and pointers into the
 * cache come back exactly as the wrapped class sets them.
 */
#pragma once
// Adapters from the library's two record-file families to the interfaces of FileObjects.h:
// the text-header readers (`FileReader`, `FileReaderQRD`) and writers (`FileWriter`,
// `FileWriterQRD`). Their own virtual operations keep a fixed order, so they do not take an
// interface as a base; each adapter forwards every call unchanged to an object it owns. The
// other kinds implement their interfaces directly.

#include <string>
#include <vector>

#include "api/FileObjects.h"

namespace Korvantis {

// Reader must be default-constructible. It must offer every method below with arguments the calls
// can bind to, and GetFilePath and GetLastErrorMessage must be callable on a const object, because
// those overrides are const.
template <class Reader>
class RecordReaderAdapter final : public RecordReaderObject {
 public:
  // The reference stays valid only while this adapter lives. A pointer kept from it must be
  // dropped when the adapter is deleted or replaced.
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
  std::wstring GetFilePath() const override { return mObject.GetFilePath(); }
  std::wstring GetLastErrorMessage() const override { return mObject.GetLastErrorMessage(); }

 private:
  // Built by default along with the adapter. The adapter makes no call before the caller's
  // OpenKorFile.
  Reader mObject;
};

// Writer must be default-constructible and offer the six writing methods. GetFilePath and
// GetLastErrorMessage must be callable on a const object.
template <class Writer>
class RecordWriterAdapter final : public RecordWriterObject {
 public:
  // Gives the caller the concrete writer; it is valid as long as the adapter lives.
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
  // Forwarded even when the wrapped writer is a text-header writer; the wrapped class's own code
  // decides what that means.
  int WriteRecords(const KorDataTypes::QRDRec* records, int byteCount) override {
    return mObject.WriteRecords(records, byteCount);
  }
  std::wstring GetFilePath() const override { return mObject.GetFilePath(); }
  std::wstring GetLastErrorMessage() const override { return mObject.GetLastErrorMessage(); }

 private:
  // Owned by value, so deleting the adapter through its interface also destroys the writer.
  Writer mObject;
};

}  // namespace Korvantis
