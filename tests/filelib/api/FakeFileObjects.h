#pragma once
// Stand-ins for every kind of object KorFileIO routes to. One class plays all kinds: each
// call is written to a shared journal as "<kind>.<Operation>", so a test sees which object
// an operation reached. Records are four 8-byte words 10, 20, 30, 40 held by the fake.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/FileObjects.h"
#include "api/FileRoutes.h"

namespace KorTest {

using Korvantis::KorDataType;

/// What the fakes of one kind do; tests change it before or between calls.
struct FakeBehaviour {
  int openResult = 0;
  int shutDownResult = 0;
  int closeResult = 0;
  int reduceResult = 0;
  uint32_t maxBytes = 4096;  ///< reported at open and freed at shut-down
  uint32_t reduceStep = 0;   ///< freed by each ReduceMemory while above reduceFloor
  uint32_t reduceFloor = 0;
  int bytesNewlyCached = 0;  ///< reported by every read
  int subChannels = 1;
  bool passwordAccepted = true;
  std::wstring headerText = L"######## Korvantis Data File Header\r\n-Key a b\r\n";
};

struct FakeWorld;

class FakeFileObject final : public Korvantis::RecordReaderObject,
                             public Korvantis::QccReaderObject,
                             public Korvantis::PersystLayReaderObject,
                             public Korvantis::PersystDatReaderObject,
                             public Korvantis::SessionIndexObject,
                             public Korvantis::SubjectObject,
                             public Korvantis::RecordWriterObject,
                             public Korvantis::QccWriterObject,
                             public Korvantis::PersystWriterObject {
 public:
  FakeFileObject(FakeWorld& world, std::string kind);
  ~FakeFileObject() override;

  // Opening and closing.
  int OpenKorFile(const std::wstring& path) override;
  int OpenFile(const std::wstring& path) override;
  int OpenKorFile(const std::wstring& path, KorDataType type, bool forWriting) override;
  int OpenKorFile(const std::wstring& path, KorDataType type, int openMode) override;
  int OpenFile(const std::wstring& path, KorDataType type) override;
  int CloseKorFile() override;
  int CloseFile() override;
  int ShutDown(int& bytesFreed) override;
  bool IsOpenForReading() const override { return mReading; }
  bool IsOpenForWriting() const override { return mWriting; }

  // Budget.
  uint32_t GetMaxNumBytesToUse() override;
  int ReduceMemory(int& bytesFreed) override;

  // Reading.
  int GetFirstTS(uint64_t& t) override;
  int GetLastTS(uint64_t& t) override;
  int GetDataFromIndex(int recordIndex, void*& data, int& numRecords,
                       int& bytesNewlyCached) override;
  int GetDataFromIndex(int recordIndex, void*& data, int& numRecords, int& bytesNewlyCached,
                       unsigned char recordType) override;
  int GetDataFromTimestamp(uint64_t t, int searchFlag, void*& data, int& recordIndex,
                           int& numRecords, int& bytesNewlyCached) override;
  int GetRecIndexWithTS(uint64_t t, int& recordIndex, int& bytesNewlyCached) override;
  int GetRecIndexBeforeTS(uint64_t t, int& recordIndex, int& bytesNewlyCached) override;
  int GetRecIndexAfterTS(uint64_t t, int& recordIndex, int& bytesNewlyCached) override;
  int GetRecordIndexAfterTS(uint64_t t, int& recordIndex) override;
  int GetRecordIndexBeforeTS(uint64_t t, int& recordIndex) override;
  int GetRecordIndexFromTS(uint64_t t, int& recordIndex) override;
  int GetNumRecordsInFile(int& count) override;
  int GetNumRecordsInFile(int& count, unsigned char recordType) override;
  int GetDataRecord(KorDataTypes::PersystLayRec*& record) override;
  bool HasHeader() override;
  const wchar_t* GetHeaderText() override;
  int GetSubChannelCount() override;
  int GetHeaderMetaData(const std::wstring& key,
                        std::vector<std::vector<std::wstring>>& values) override;

  // Headers.
  int GetHeader(Korvantis::QCCHeaderRec*& header) override;
  int GetHeader(Korvantis::SessionIndexHeaderRec*& header) override;
  int GetHeader(Korvantis::SubjectHeaderRec*& header) override;
  int SetHeader(Korvantis::QCCHeaderRec* header) override;
  int SetHeader(Korvantis::SessionIndexHeaderRec* header) override;
  int SetHeader(Korvantis::SubjectHeaderRec* header) override;
  int SetHeader(const std::wstring& text) override;

  // Writing.
  int AddCommentToHeader(const std::wstring& text) override;
  int WriteData(const void* data, int byteCount) override;
  int WriteRecords(const KorDataTypes::QRDRec* records, int byteCount) override;
  int WriteDataToFile(KorDataTypes::QCCRec* blocks, int count) override;
  int WriteDataToFile(KorDataTypes::SessionIndexRec* records, unsigned int count) override;
  int WriteDataToFile(KorDataTypes::SubjectRec* records, int count) override;
  int WriteDataToFile(KorDataTypes::PersystLayRec* layout) override;
  int WriteDataToFile(KorDataTypes::PersystDatRec* buffers, int count) override;
  int AddCommentsToFile(KorDataTypes::PersystComment* comments, int count) override;
  int ReplaceSessionIndexRec(KorDataTypes::SessionIndexRec* record, int recordIndex) override;
  bool SetPassword(std::string& password) override;

  std::wstring GetFilePath() const override { return mPath; }
  std::wstring GetLastErrorMessage() const override { return mError; }

  /// The records handed out (four uint64 words).
  const uint64_t* Records() const { return mRecords; }

 private:
  int Note(const char* operation);
  int Refuse(const char* operation);
  int Read(const char* operation, int recordIndex, void*& data, int& numRecords,
           int& bytesNewlyCached);
  const FakeBehaviour& Behaviour() const;

  FakeWorld& mWorld;
  std::string mKind;
  std::wstring mPath;
  std::wstring mError;
  bool mReading = false;
  bool mWriting = false;
  uint32_t mBytesHeld = 0;  ///< what the budget counts for this object
  uint64_t mRecords[4] = {10, 20, 30, 40};
  std::wstring mHeaderText;
};

/// The fakes' shared world: the journal, each kind's behaviour, the objects alive.
struct FakeWorld {
  std::vector<std::string> journal;
  FakeBehaviour record, raw, qcc, lay, dat, session, subject, writer, rawWriter, qccWriter,
      persystWriter;
  int alive = 0;
  /// The most recently created object of each kind's factory (for tests that peek).
  FakeFileObject* last = nullptr;

  FakeBehaviour& For(const std::string& kind);
  /// Routes whose every kind is served by a fake of this world.
  Korvantis::FileRoutes Routes();
  /// The journal's entries since the last call, then cleared.
  std::vector<std::string> Take();
};

}  // namespace KorTest
