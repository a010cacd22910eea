/*
 * A fake that stands in for every file reader and writer the file routes hand out. Each call
 * appends "kind.operation" to the shared FakeWorld journal and takes its result from the
 * FakeBehaviour the world keeps for that kind. FakeWorld::Routes builds factories that create a
 * fake of the kind picked by route and data type. The world counts live fakes and remembers the
 * newest one. Reads hand back pointers into the fake's own four-record array, and a test collects
 * the journal with Take.
 */
#include "FakeFileObjects.h"

#include <utility>

#include "text/KorText.h"

namespace KorTest {

// Registers with the world: it bumps the live count and becomes the newest fake. The header text
// is copied once here, so changing the kind's headerText afterwards does not reach an existing
// fake.
FakeFileObject::FakeFileObject(FakeWorld& world, std::string kind)
    : mWorld(world), mKind(std::move(kind)) {
  ++mWorld.alive;
  mWorld.last = this;
  mHeaderText = Behaviour().headerText;
}

// Clears the world's newest pointer only when it still names this fake, so destroying an older
// fake leaves a newer one registered.
FakeFileObject::~FakeFileObject() {
  --mWorld.alive;
  if (mWorld.last == this) mWorld.last = nullptr;
}

// Looked up on every call, so a test can change a kind's results while its fakes are alive.
const FakeBehaviour& FakeFileObject::Behaviour() const { return mWorld.For(mKind); }

// Always returns 0, which lets the getters below journal and report success in one statement.
int FakeFileObject::Note(const char* operation) {
  mWorld.journal.push_back(mKind + "." + operation);
  return 0;
}

// Journals the operation, then sets an error naming it and fails with -1.
int FakeFileObject::Refuse(const char* operation) {
  Note(operation);
  mError = Korvantis::Text::Utf8ToWide("Fake::" + std::string(operation) + "() - refused");
  return -1;
}

// The path is kept even when opening is refused. A nonzero openResult is returned as it stands and
// leaves the reading flag unset.
int FakeFileObject::OpenKorFile(const std::wstring& path) {
  Note("OpenKorFile");
  mPath = path;
  if (Behaviour().openResult != 0) {
    mError = L"Fake::OpenKorFile() - refused " + path;
    return Behaviour().openResult;
  }
  mReading = true;
  return 0;
}

int FakeFileObject::OpenFile(const std::wstring& path) {
  Note("OpenFile");
  mPath = path;
  if (Behaviour().openResult != 0) {
    mError = L"Fake::OpenFile() - refused " + path;
    return Behaviour().openResult;
  }
  mReading = true;
  return 0;
}

// forWriting picks both the journal entry and which flag is set. The other open overloads fix
// reading or writing by their signature.
int FakeFileObject::OpenKorFile(const std::wstring& path, KorDataType, bool forWriting) {
  Note(forWriting ? "OpenKorFile(write)" : "OpenKorFile(read)");
  mPath = path;
  if (Behaviour().openResult != 0) {
    mError = L"Fake::OpenKorFile() - refused " + path;
    return Behaviour().openResult;
  }
  (forWriting ? mWriting : mReading) = true;
  return 0;
}

int FakeFileObject::OpenKorFile(const std::wstring& path, KorDataType, int) {
  Note("OpenKorFile");
  mPath = path;
  if (Behaviour().openResult != 0) {
    mError = L"Fake::OpenKorFile() - refused " + path;
    return Behaviour().openResult;
  }
  mWriting = true;
  return 0;
}

int FakeFileObject::OpenFile(const std::wstring& path, KorDataType) {
  Note("OpenFile");
  mPath = path;
  if (Behaviour().openResult != 0) {
    mError = L"Fake::OpenFile() - refused " + path;
    return Behaviour().openResult;
  }
  mWriting = true;
  return 0;
}

// Writing is cleared before the result is checked, so even a failing close leaves the fake not
// writing. The reading flag is not touched here.
int FakeFileObject::CloseKorFile() {
  Note("CloseKorFile");
  mWriting = false;
  if (Behaviour().closeResult != 0) {
    mError = L"Fake::CloseKorFile() - failed";
    return Behaviour().closeResult;
  }
  return 0;
}

int FakeFileObject::CloseFile() {
  Note("CloseFile");
  mWriting = false;
  if (Behaviour().closeResult != 0) {
    mError = L"Fake::CloseFile() - failed";
    return Behaviour().closeResult;
  }
  return 0;
}

// bytesFreed stays 0 on failure. On success it reports every byte held, then the fake holds
// nothing and stops reading.
int FakeFileObject::ShutDown(int& bytesFreed) {
  Note("ShutDown");
  bytesFreed = 0;
  if (Behaviour().shutDownResult != 0) {
    mError = L"Fake::ShutDown() - failed";
    return Behaviour().shutDownResult;
  }
  bytesFreed = static_cast<int>(mBytesHeld);
  mBytesHeld = 0;
  mReading = false;
  return 0;
}

// Overwrites whatever reads have added with the kind's maxBytes. This call is not journaled.
uint32_t FakeFileObject::GetMaxNumBytesToUse() {
  mBytesHeld = Behaviour().maxBytes;
  return mBytesHeld;
}

// Frees one step only if at least reduceFloor bytes stay held. With floor 100 and step 50, holding
// 160 becomes 110 and frees 50, while holding 140 frees nothing. A step of 0 never frees anything.
int FakeFileObject::ReduceMemory(int& bytesFreed) {
  Note("ReduceMemory");
  bytesFreed = 0;
  if (Behaviour().reduceResult != 0) {
    mError = L"Fake::ReduceMemory() - failed";
    return Behaviour().reduceResult;
  }
  const uint32_t step = Behaviour().reduceStep;
  if (step > 0 && mBytesHeld >= Behaviour().reduceFloor + step) {
    mBytesHeld -= step;
    bytesFreed = static_cast<int>(step);
  }
  return 0;
}

// Valid indexes are 0 to 3. data points at that record and numRecords counts the records from
// there to the end, so index 1 gives 3. A refused read leaves data and numRecords as they were and
// journals the operation twice, once here and once in Refuse. Each successful read adds the kind's
// bytesNewlyCached to the bytes held, when that value is positive.
int FakeFileObject::Read(const char* operation, int recordIndex, void*& data, int& numRecords,
                         int& bytesNewlyCached) {
  Note(operation);
  bytesNewlyCached = 0;
  if (recordIndex < 0 || recordIndex > 3) return Refuse(operation);
  data = &mRecords[recordIndex];
  numRecords = 4 - recordIndex;
  bytesNewlyCached = Behaviour().bytesNewlyCached;
  if (bytesNewlyCached > 0) mBytesHeld += static_cast<uint32_t>(bytesNewlyCached);
  return 0;
}

// The first and last timestamps are the first and last of the four stored records.
int FakeFileObject::GetFirstTS(uint64_t& t) {
  t = mRecords[0];
  return Note("GetFirstTS");
}
int FakeFileObject::GetLastTS(uint64_t& t) {
  t = mRecords[3];
  return Note("GetLastTS");
}

// Both GetDataFromIndex overloads share Read and differ only in the journal entry.
int FakeFileObject::GetDataFromIndex(int recordIndex, void*& data, int& numRecords,
                                     int& bytesNewlyCached) {
  return Read("GetDataFromIndex", recordIndex, data, numRecords, bytesNewlyCached);
}

int FakeFileObject::GetDataFromIndex(int recordIndex, void*& data, int& numRecords,
                                     int& bytesNewlyCached, unsigned char) {
  return Read("GetDataFromIndex(subject)", recordIndex, data, numRecords, bytesNewlyCached);
}

// Maps timestamp to index as t / 10 - 1. For example, t = 20 gives index 1 and 3 records. Any t
// below 10 gives -1, and any t of 50 or more gives 4 or more, and both are refused.
int FakeFileObject::GetDataFromTimestamp(uint64_t t, int, void*& data, int& recordIndex,
                                         int& numRecords, int& bytesNewlyCached) {
  recordIndex = static_cast<int>(t / 10) - 1;
  return Read("GetDataFromTimestamp", recordIndex, data, numRecords, bytesNewlyCached);
}

// The index lookups ignore the timestamp and answer with fixed indexes: 1 for "with/from", 0 for
// "before" and 2 for "after". They never add cached bytes.
int FakeFileObject::GetRecIndexWithTS(uint64_t, int& recordIndex, int& bytesNewlyCached) {
  recordIndex = 1;
  bytesNewlyCached = 0;
  return Note("GetRecIndexWithTS");
}
int FakeFileObject::GetRecIndexBeforeTS(uint64_t, int& recordIndex, int& bytesNewlyCached) {
  recordIndex = 0;
  bytesNewlyCached = 0;
  return Note("GetRecIndexBeforeTS");
}
int FakeFileObject::GetRecIndexAfterTS(uint64_t, int& recordIndex, int& bytesNewlyCached) {
  recordIndex = 2;
  bytesNewlyCached = 0;
  return Note("GetRecIndexAfterTS");
}
int FakeFileObject::GetRecordIndexAfterTS(uint64_t, int& recordIndex) {
  recordIndex = 2;
  return Note("GetRecordIndexAfterTS");
}
int FakeFileObject::GetRecordIndexBeforeTS(uint64_t, int& recordIndex) {
  recordIndex = 0;
  return Note("GetRecordIndexBeforeTS");
}
int FakeFileObject::GetRecordIndexFromTS(uint64_t, int& recordIndex) {
  recordIndex = 1;
  return Note("GetRecordIndexFromTS");
}

int FakeFileObject::GetNumRecordsInFile(int& count) {
  count = 4;
  return Note("GetNumRecordsInFile");
}
// The count echoes the record type passed in, so a test can see which type reached the reader.
int FakeFileObject::GetNumRecordsInFile(int& count, unsigned char recordType) {
  count = recordType;
  return Note("GetNumRecordsInFile(subject)");
}

int FakeFileObject::GetDataRecord(KorDataTypes::PersystLayRec*& record) {
  record = reinterpret_cast<KorDataTypes::PersystLayRec*>(mRecords);
  return Note("GetDataRecord");
}

// True when the header text copied at construction is non-empty.
bool FakeFileObject::HasHeader() {
  Note("HasHeader");
  return !mHeaderText.empty();
}
const wchar_t* FakeFileObject::GetHeaderText() {
  Note("GetHeaderText");
  return mHeaderText.c_str();
}
int FakeFileObject::GetSubChannelCount() {
  Note("GetSubChannelCount");
  return Behaviour().subChannels;
}

// Only two keys are answered: "-Twice" gives two rows of two values, and "-Empty" gives one empty
// row. Any other key leaves values empty, sets a not-found error and returns -1.
int FakeFileObject::GetHeaderMetaData(const std::wstring& key,
                                      std::vector<std::vector<std::wstring>>& values) {
  Note("GetHeaderMetaData");
  values.clear();
  if (key == L"-Twice") {
    values = {{L"a", L"b"}, {L"c", L"d"}};
    return 0;
  }
  if (key == L"-Empty") {
    values = {{}};
    return 0;
  }
  mError = L"Fake::GetHeaderMetaData() - metaString (" + key + L") not found in header.";
  return -1;
}

int FakeFileObject::GetHeader(Korvantis::QCCHeaderRec*& header) {
  header = reinterpret_cast<Korvantis::QCCHeaderRec*>(mRecords);
  return Note("GetHeader(qcc)");
}
int FakeFileObject::GetHeader(Korvantis::SessionIndexHeaderRec*& header) {
  header = reinterpret_cast<Korvantis::SessionIndexHeaderRec*>(mRecords);
  return Note("GetHeader(session)");
}
int FakeFileObject::GetHeader(Korvantis::SubjectHeaderRec*& header) {
  header = reinterpret_cast<Korvantis::SubjectHeaderRec*>(mRecords);
  return Note("GetHeader(subject)");
}
int FakeFileObject::SetHeader(Korvantis::QCCHeaderRec*) { return Note("SetHeader(qcc)"); }
int FakeFileObject::SetHeader(Korvantis::SessionIndexHeaderRec*) {
  return Note("SetHeader(session)");
}
int FakeFileObject::SetHeader(Korvantis::SubjectHeaderRec*) { return Note("SetHeader(subject)"); }
int FakeFileObject::SetHeader(const std::wstring&) { return Note("SetHeader(text)"); }

int FakeFileObject::AddCommentToHeader(const std::wstring&) { return Note("AddCommentToHeader"); }
// Writes keep no data. They journal the byte or record count they were given and always succeed.
int FakeFileObject::WriteData(const void*, int byteCount) {
  mWorld.journal.push_back(mKind + ".WriteData(" + std::to_string(byteCount) + ")");
  return 0;
}
int FakeFileObject::WriteRecords(const KorDataTypes::QRDRec*, int byteCount) {
  mWorld.journal.push_back(mKind + ".WriteRecords(" + std::to_string(byteCount) + ")");
  return 0;
}
int FakeFileObject::WriteDataToFile(KorDataTypes::QCCRec*, int count) {
  mWorld.journal.push_back(mKind + ".WriteDataToFile(qcc," + std::to_string(count) + ")");
  return 0;
}
int FakeFileObject::WriteDataToFile(KorDataTypes::SessionIndexRec*, unsigned int count) {
  mWorld.journal.push_back(mKind + ".WriteDataToFile(session," + std::to_string(count) + ")");
  return 0;
}
int FakeFileObject::WriteDataToFile(KorDataTypes::SubjectRec*, int count) {
  mWorld.journal.push_back(mKind + ".WriteDataToFile(subject," + std::to_string(count) + ")");
  return 0;
}
int FakeFileObject::WriteDataToFile(KorDataTypes::PersystLayRec*) {
  return Note("WriteDataToFile(lay)");
}
int FakeFileObject::WriteDataToFile(KorDataTypes::PersystDatRec*, int count) {
  mWorld.journal.push_back(mKind + ".WriteDataToFile(dat," + std::to_string(count) + ")");
  return 0;
}
int FakeFileObject::AddCommentsToFile(KorDataTypes::PersystComment*, int count) {
  mWorld.journal.push_back(mKind + ".AddCommentsToFile(" + std::to_string(count) + ")");
  return 0;
}
int FakeFileObject::ReplaceSessionIndexRec(KorDataTypes::SessionIndexRec*, int) {
  return Note("ReplaceSessionIndexRec");
}
// The refusal text copies the subject file's own message, so callers that show the reader's error
// see it unchanged.
bool FakeFileObject::SetPassword(std::string&) {
  Note("SetPassword");
  if (Behaviour().passwordAccepted) return true;
  mError = L"SubjectFile::SetPassword() - Error, the password is not correct.";
  return false;
}

// Maps each kind name to its behaviour. Any name not listed falls back to persystWriter.
FakeBehaviour& FakeWorld::For(const std::string& kind) {
  if (kind == "record") return record;
  if (kind == "raw") return raw;
  if (kind == "qcc") return qcc;
  if (kind == "lay") return lay;
  if (kind == "dat") return dat;
  if (kind == "session") return session;
  if (kind == "subject") return subject;
  if (kind == "writer") return writer;
  if (kind == "rawWriter") return rawWriter;
  if (kind == "qccWriter") return qccWriter;
  return persystWriter;
}

// Every factory captures this world, and every fake keeps a reference to it and updates its live
// count when destroyed. The world must therefore outlive both the routes and every fake they
// create. A Raw data type selects the raw reader or raw writer; any other type selects the plain
// record kinds.
Korvantis::FileRoutes FakeWorld::Routes() {
  Korvantis::FileRoutes routes;
  routes.recordReader = [this](KorDataType type) -> std::unique_ptr<Korvantis::RecordReaderObject> {
    return std::make_unique<FakeFileObject>(*this, type == KorDataTypes::Raw ? "raw" : "record");
  };
  routes.qccReader = [this] { return std::make_unique<FakeFileObject>(*this, "qcc"); };
  routes.persystLayReader = [this] { return std::make_unique<FakeFileObject>(*this, "lay"); };
  routes.persystDatReader = [this] { return std::make_unique<FakeFileObject>(*this, "dat"); };
  routes.sessionIndex = [this] { return std::make_unique<FakeFileObject>(*this, "session"); };
  routes.subject = [this] { return std::make_unique<FakeFileObject>(*this, "subject"); };
  routes.recordWriter = [this](KorDataType type) -> std::unique_ptr<Korvantis::RecordWriterObject> {
    return std::make_unique<FakeFileObject>(*this,
                                            type == KorDataTypes::Raw ? "rawWriter" : "writer");
  };
  routes.qccWriter = [this] { return std::make_unique<FakeFileObject>(*this, "qccWriter"); };
  routes.persystWriter = [this] {
    return std::make_unique<FakeFileObject>(*this, "persystWriter");
  };
  return routes;
}

// Swaps the journal out, leaving it empty, so each Take returns only the entries made since the
// previous one.
std::vector<std::string> FakeWorld::Take() {
  std::vector<std::string> taken;
  taken.swap(journal);
  return taken;
}

}  // namespace KorTest
