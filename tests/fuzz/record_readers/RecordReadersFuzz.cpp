// Every record reader through KorFileIO, on a file built from the input: the record count
// against the examination, every record (or a sample of a large file) against the file's
// bytes, the first and last timestamps, and the three timestamp searches against the brute-
// force model of fuzz/support/RecordFiles.h; then the same searches on a reader of its own
// whose cache is squeezed between them, which must give the same answers.
//
// Input: one byte of options (bit 0: search before reading; bit 1: squeeze), one byte with
// the number of searches (up to 64 times, 16 on files of the large record types), then a
// file recipe (fuzz/support/RecordFiles.h).

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/KorFileIO.h"
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/RecordFiles.h"
#include "readers/FileReader.h"
#include "readers/FileReaderQRD.h"
#include "readers/KorFileAttributes.h"
#include "records/FileTypes.h"
#include "records/RawRecord.h"
#include "text/KorText.h"

namespace {

using namespace KorFuzz;
using namespace KorDataTypes;
using Korvantis::KorFileIO;

// Advances state by a fixed increment and mixes the result with shifts and multiplies. The same
// starting state gives the same sequence, so the chosen times follow from the input alone.
uint64_t SplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Returns 32-bit word number w, that is, bytes 4w to 4w + 3, through memcpy so p does not need to
// be aligned.
uint32_t Word(const uint8_t* p, std::size_t w) {
  uint32_t v;
  std::memcpy(&v, p + 4 * w, 4);
  return v;
}

// Holds what the test knows of the built file. records points into the built bytes just past the
// header, so those bytes must outlive this value.
struct FileUnderTest {
  KorDataType type = Invalid;
  int count = 0;
  int stride = 0;  // bytes per record on disk
  const uint8_t* records = nullptr;
  int channels = 0;             // raw data
  std::vector<bool> badSector;  // raw data: sectors that cannot be read
  SearchModel model;
  bool spikeValid = true;
  uint64_t lead = 0, trail = 0;

  bool Raw() const { return type == KorDataTypes::Raw; }
  // Raw sectors always hold 1000 records. Other files count the whole file as one sector when it
  // has fewer than 1000 records, otherwise 1000 per sector.
  int PerSector() const { return Raw() ? 1000 : (count < 1000 ? count : 1000); }
  // Exact model answers are expected only with ordered times, a readable spike header for spike
  // types, and no bad sector.
  bool Exact() const {
    if (!model.ordered || (IsSpike(type) && !spikeValid)) return false;
    for (bool bad : badSector) {
      if (bad) return false;
    }
    return true;
  }
  // The timestamp of raw record i: word 3 is the high half and word 4 the low half.
  uint64_t RawTime(int i) const {
    const uint8_t* r = records + static_cast<std::size_t>(i) * static_cast<std::size_t>(stride);
    return (static_cast<uint64_t>(Word(r, 3)) << 32) | Word(r, 4);
  }
};

// The record at `index` as a reader returned it must be the file's.
void CheckRecord(const FileUnderTest& f, int index, const void* data, int numRecords) {
  const std::string where = "record " + std::to_string(index);
  KOR_CHECK(data != nullptr, where);
  // numRecords must reach from the index to the end of its sector. For example, a 600-record
  // non-raw file is one sector, so index 10 gives 590.
  const int sectorEnd = std::min(f.count, (index / f.PerSector() + 1) * f.PerSector());
  KOR_CHECK(numRecords == sectorEnd - index, where + " numRecords " + std::to_string(numRecords));
  const uint8_t* disk =
      f.records + static_cast<std::size_t>(index) * static_cast<std::size_t>(f.stride);
  // Non-raw records must match the disk bytes exactly. Raw records are compared field by field
  // against disk words 5, 6, 7 to 16, 17 onward and the word after the samples.
  if (!f.Raw()) {
    KOR_CHECK(std::memcmp(data, disk, static_cast<std::size_t>(f.stride)) == 0, where);
    return;
  }
  const auto* rec = static_cast<const QRDRec*>(data);
  KOR_CHECK(rec->PacketId == 1 && rec->PacketSize == static_cast<uint32_t>(f.channels + 10), where);
  KOR_CHECK(rec->TimeStamp == f.RawTime(index), where);
  KOR_CHECK(rec->Status == Word(disk, 5) && rec->ParallelInput == Word(disk, 6), where);
  for (std::size_t w = 0; w < 10; ++w) KOR_CHECK(rec->ExtraWords[w] == Word(disk, 7 + w), where);
  for (int c = 0; c < f.channels; ++c) {
    KOR_CHECK(rec->Samples[c] == static_cast<int32_t>(Word(disk, 17 + static_cast<std::size_t>(c))),
              where);
  }
  KOR_CHECK(rec->CheckWord == Word(disk, 17 + static_cast<std::size_t>(f.channels)), where);
}

// Expects an index from 0 to count - 1; only raw files have unreadable records.
bool IndexReadable(const FileUnderTest& f, int index) {
  return !f.Raw() || !f.badSector[static_cast<std::size_t>(index / 1000)];
}

void CheckReads(const FileUnderTest& f, KorFileIO& io, int id) {
  // Every record of a small file, a sample across the sectors of a large one.
  const int step = f.count <= 2500 ? 1 : f.count / 997 + 1;
  for (int i = 0; i < f.count; i += step) {
    for (int k : {i, std::min(f.count - 1, i + 999 - i % 1000)}) {
      void* data = nullptr;
      int numRecords = 0;
      const int rc = io.GetDataFromIndex(id, k, data, numRecords);
      KOR_CHECK((rc == 0) == IndexReadable(f, k), "read " + std::to_string(k));
      if (rc == 0) CheckRecord(f, k, data, numRecords);
    }
  }
  void* data = nullptr;
  int numRecords = 0;
  // Indices just past either end must be refused.
  KOR_CHECK(io.GetDataFromIndex(id, f.count, data, numRecords) != 0, "read past the end");
  KOR_CHECK(io.GetDataFromIndex(id, -1, data, numRecords) != 0, "read before the start");
}

void CheckEnds(const FileUnderTest& f, KorFileIO& io, int id) {
  uint64_t first = 0, last = 0;
  const int rcFirst = io.GetFirstTS(id, first);
  const int rcLast = io.GetLastTS(id, last);
  // A file without records, or a spike file whose header values cannot be read, must fail both
  // ends.
  if (f.count == 0 || (IsSpike(f.type) && !f.spikeValid)) {
    KOR_CHECK(rcFirst != 0 && rcLast != 0, "first/last of a file without times");
    return;
  }
  // Raw ends succeed exactly when their sector is readable, and then give the record's own time.
  if (f.Raw()) {
    KOR_CHECK((rcFirst == 0) == IndexReadable(f, 0), "raw first");
    KOR_CHECK((rcLast == 0) == IndexReadable(f, f.count - 1), "raw last");
    if (rcFirst == 0) KOR_CHECK(first == f.RawTime(0), "raw first value");
    if (rcLast == 0) KOR_CHECK(last == f.RawTime(f.count - 1), "raw last value");
    return;
  }
  KOR_CHECK(rcFirst == 0 && first == f.model.afterKey[0], "first timestamp");
  const uint8_t* lastRec =
      f.records + static_cast<std::size_t>(f.count - 1) * static_cast<std::size_t>(f.stride);
  uint64_t expected = 0;
  bool fails = false;
  // The expected last time depends on the type. Spike types use the last record's before-key, CSC
  // uses its last sample time and must fail when the 32-bit word at byte 12 of the last record is
  // zero, and DataProcessingErrors uses its end. The rest use StampOf, with 6 for Event and Video
  // and 0 otherwise.
  switch (f.type) {
    case SingleElectrode:
    case Stereotrode:
    case Tetrode: expected = f.model.beforeKey.back(); break;
    case CSC: {
      uint32_t frequency;
      std::memcpy(&frequency, lastRec + 12, 4);
      fails = frequency == 0;
      expected = f.model.lastSample.back();
      break;
    }
    case DataProcessingErrors: expected = f.model.end.back(); break;
    default: expected = StampOf(lastRec, f.type == Event || f.type == Video ? 6 : 0); break;
  }
  KOR_CHECK((rcLast == 0) == !fails, "last timestamp fails");
  if (rcLast == 0)
    KOR_CHECK(last == expected,
              "last timestamp " + std::to_string(last) + " expected " + std::to_string(expected));
}

// Return codes and indices of the after, before and with searches, in that order.
struct Answers {
  int rc[3];
  int index[3];
};

// After, before and with for t through the interface, checked against the model.
Answers CheckSearches(const FileUnderTest& f, KorFileIO& io, int id, uint64_t t, int dataFlag) {
  Answers a{};
  a.rc[0] = io.GetRecordIndexAfterTS(id, t, a.index[0]);
  a.rc[1] = io.GetRecordIndexBeforeTS(id, t, a.index[1]);
  a.rc[2] = io.GetRecordIndexFromTS(id, t, a.index[2]);
  const std::string where = "t=" + std::to_string(t);
  const int expected[3] = {f.model.After(t), f.model.Before(t), f.model.With(t)};
  for (int s = 0; s < 3; ++s) {
    const std::string which = where + " search " + std::to_string(s);
    // When the spike header values cannot be read, every search must fail, whatever the model
    // says.
    if (IsSpike(f.type) && !f.spikeValid) {
      KOR_CHECK(a.rc[s] != 0, which + " with invalid spike header values");
      continue;
    }
    if (f.Exact()) {
      KOR_CHECK((a.rc[s] == 0) == (expected[s] >= 0),
                which + " rc " + std::to_string(a.rc[s]) + " model " + std::to_string(expected[s]) +
                    ": " + Korvantis::Text::WideToUtf8(io.GetLastErrorMessage()));
      if (a.rc[s] == 0) {
        KOR_CHECK(a.index[s] == expected[s], which + " gave " + std::to_string(a.index[s]) +
                                                 " model " + std::to_string(expected[s]));
      }
    } else if (a.rc[s] == 0) {
      KOR_CHECK(a.index[s] >= 0 && a.index[s] < f.count, which + " index out of the file");
      const bool ok = s == 0   ? f.model.AfterQualifies(a.index[s], t)
                      : s == 1 ? f.model.BeforeQualifies(a.index[s], t)
                               : f.model.WithQualifies(a.index[s], t);
      KOR_CHECK(ok, which + " gave " + std::to_string(a.index[s]) + ", which does not qualify");
    }
  }
  // The record by timestamp is the record the index search found.
  void* data = nullptr;
  int numRecords = 0, index = -1;
  const int rc = io.GetDataFromTimestamp(id, t, dataFlag, data, numRecords, index);
  // dataFlag 1 pairs with the after search, -1 with before and 0 with with. The record fetched by
  // timestamp must agree with that search's result.
  const int s = dataFlag == 1 ? 0 : dataFlag == -1 ? 1 : 2;
  // Raw files with bad sectors may fail one call and not the other, so only the indices are
  // compared, when both succeed.
  if (!(f.Raw() && !f.Exact())) {
    KOR_CHECK((rc == 0) == (a.rc[s] == 0), where + " GetDataFromTimestamp rc");
  }
  if (rc == 0 && a.rc[s] == 0) {
    KOR_CHECK(index == a.index[s], where + " GetDataFromTimestamp index");
    CheckRecord(f, index, data, numRecords);
  }
  return a;
}

// The same searches on a reader of its own whose cache shrinks and loses sectors between
// them: the answers may not depend on what the cache holds.
void CheckSqueezed(const FileUnderTest& f, const std::wstring& path,
                   const std::vector<uint64_t>& times, const std::vector<Answers>& answers) {
  // Opens the file on a reader of its own, outside KorFileIO: FileReaderQRD for raw data, the
  // general FileReader otherwise.
  std::unique_ptr<Korvantis::FileReader> reader = f.Raw()
                                                      ? std::make_unique<Korvantis::FileReaderQRD>()
                                                      : std::make_unique<Korvantis::FileReader>();
  if (reader->OpenKorFile(path) != 0) Fail("reopen");
  for (std::size_t q = 0; q < times.size(); ++q) {
    int freed = 0, sector = -1, bytes = 0;
    // Before the searches, every third query shrinks the cache, the next one evicts the oldest
    // sector, and the third leaves the cache as it is.
    if (q % 3 == 0) reader->ReduceMemory(freed);
    if (q % 3 == 1) reader->ClearOldestSector(freed, sector);
    Answers a{};
    a.rc[0] = reader->GetRecIndexAfterTS(times[q], a.index[0], bytes);
    a.rc[1] = reader->GetRecIndexBeforeTS(times[q], a.index[1], bytes);
    a.rc[2] = reader->GetRecIndexWithTS(times[q], a.index[2], bytes);
    for (int s = 0; s < 3; ++s) {
      if (f.Raw() && !f.Exact()) continue;  // damaged sectors fail in whatever order they are met
      const std::string which =
          "squeezed t=" + std::to_string(times[q]) + " search " + std::to_string(s);
      // The answers are compared with those of the unsqueezed run, which were themselves checked
      // against the model.
      KOR_CHECK((a.rc[s] == 0) == (answers[q].rc[s] == 0), which);
      if (a.rc[s] == 0) KOR_CHECK(a.index[s] == answers[q].index[s], which);
    }
  }
  int freed = 0;
  reader->ShutDown(freed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t options = in.U8();
  const uint8_t queryByte = in.U8();
  const FileRecipe recipe = ReadRecipe(in.Rest());
  // A CSC or video cache holds one sector: each search may read a megabyte, so fewer.
  const int queries = queryByte % (recipe.kind->size >= 1000 ? 17 : 65);
  const BuiltFile built = BuildFile(recipe);
  const std::filesystem::path path = Scratch().File(std::string("file") + recipe.kind->extension);
  WriteFile(path, built.bytes);
  const std::wstring wpath = path.wstring();

  KorFileIO io;
  int id = -1;
  KOR_CHECK(io.OpenKorInputFile(wpath.c_str(), id) == 0, "open");
  auto attributes = std::make_unique<Korvantis::KorFileAttributes>();
  const bool examined = attributes->InitializeKorFile(wpath) == 0;
  int count = -1;
  const int rcCount = io.GetNumRecordsInFile(id, count);
  // A file the examination refuses must be refused by KorFileIO too. Once the count is refused,
  // neither a read nor a search may succeed.
  if (!examined) KOR_CHECK(rcCount != 0, "a refused file counts no records");
  if (rcCount != 0) {
    void* record = nullptr;
    int n = 0, index = 0;
    KOR_CHECK(io.GetDataFromIndex(id, 0, record, n) != 0, "read of a refused file");
    KOR_CHECK(io.GetRecordIndexAfterTS(id, 0, index) != 0, "search of a refused file");
    return 0;
  }

  FileUnderTest f;
  f.type = recipe.kind->type;
  f.count = count;
  // Records start right after the fixed header in the built bytes.
  f.records = reinterpret_cast<const uint8_t*>(built.bytes.data()) + Korvantis::kHeaderSize;
  const uint64_t dataSize = built.bytes.size() - static_cast<std::size_t>(Korvantis::kHeaderSize);
  if (f.Raw()) {
    f.channels = attributes->mChannelCount;
    f.stride = static_cast<int>(Korvantis::RawRecordBytes(f.channels));
    // Raw data must fill the data area exactly. Other types may leave trailing bytes, so their
    // count only has to fit.
    KOR_CHECK(static_cast<uint64_t>(count) * static_cast<uint64_t>(f.stride) == dataSize,
              "raw count");
    std::vector<uint64_t> times;
    f.badSector.assign(static_cast<std::size_t>((count + 999) / 1000), false);
    for (int i = 0; i < count; ++i) {
      times.push_back(f.RawTime(i));
      const uint8_t* r =
          f.records + static_cast<std::size_t>(i) * static_cast<std::size_t>(f.stride);
      // A sector is bad when any of its records fails the XOR check, or when its first record, its
      // last record or the file's last record lacks the start word.
      const bool endOfSector = i % 1000 == 0 || i % 1000 == 999 || i == count - 1;
      if (Korvantis::RawRecordXor(reinterpret_cast<const uint32_t*>(r), f.channels) != 0 ||
          (endOfSector && Word(r, 0) != Korvantis::kRawStartWord)) {
        f.badSector[static_cast<std::size_t>(i / 1000)] = true;
      }
    }
    f.model = RawModelOf(times);
  } else {
    KOR_CHECK(count == attributes->mRecordCount, "count is the examination's");
    f.stride = attributes->mRecordSize;
    KOR_CHECK(static_cast<uint64_t>(count) * static_cast<uint64_t>(f.stride) <= dataSize,
              "count fits the file");
    Korvantis::FileReader headerValues;
    headerValues.OpenKorFile(wpath);
    int alignment = 0;
    double frequency = 0;
    // Spike searches are valid only when both the alignment point and the sampling frequency can
    // be read. Their extent supplies the lead and trail of the model.
    f.spikeValid = headerValues.GetAlignmentPoint(alignment) == 0 &&
                   headerValues.GetSamplingFrequency(frequency) == 0;
    const Korvantis::SpikeExtent extent =
        f.spikeValid ? Korvantis::GetSpikeExtent(alignment, frequency) : Korvantis::SpikeExtent{};
    f.model = ModelOf(f.type, f.records, count, f.stride, attributes->GetRecordTimeSpan(),
                      extent.lead, extent.trail);
  }

  // The times searched: around records' own times, the ends of the file and the extremes.
  uint64_t state = size;
  // The state hashes the whole input, so every byte can change the chosen times.
  for (std::size_t i = 0; i < size; ++i) state = state * 131 + data[i];
  // The extremes 0 and UINT64_MAX are always searched, even in an empty file.
  std::vector<uint64_t> times = {0, UINT64_MAX};
  for (int q = 0; q < queries && f.count > 0; ++q) {
    const uint64_t v = SplitMix(state);
    const int r = static_cast<int>(v % static_cast<uint64_t>(f.count));
    const uint64_t keys[] = {f.model.afterKey[static_cast<std::size_t>(r)],
                             f.model.beforeKey[static_cast<std::size_t>(r)],
                             f.model.end[static_cast<std::size_t>(r)],
                             f.model.lastSample[static_cast<std::size_t>(r)], SplitMix(state)};
    // Bits 32 and up pick one of four model keys of a random record, or a random value, and bits
    // 40 and up move it by -1, 0 or +1. The addition wraps at both ends of the 64-bit range.
    const uint64_t t = keys[(v >> 32) % 5];
    times.push_back(t + ((v >> 40) % 3) - 1);
  }

  // Options bit 0 decides whether the reads run before or after the searches, so the searches meet
  // both an untouched cache and one filled by reads.
  if ((options & 1) == 0) CheckReads(f, io, id);
  std::vector<Answers> answers;
  for (std::size_t q = 0; q < times.size(); ++q) {
    // dataFlag cycles -1, 0, 1 with q, so query 0 fetches the record before its time.
    answers.push_back(CheckSearches(f, io, id, times[q], static_cast<int>(q % 3) - 1));
  }
  if ((options & 1) != 0) CheckReads(f, io, id);
  CheckEnds(f, io, id);
  if ((options & 2) != 0) CheckSqueezed(f, wpath, times, answers);
  KOR_CHECK(io.CloseKorInputFile(id) == 0, "close");
  return 0;
}
