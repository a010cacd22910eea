// The record-file writers through KorFileIO: write, close, read back. A file of any record
// type (raw data included) is opened for writing, new or continuing a file made from the
// input, given the input's header text and comment, written in batches, and closed; a
// close that returns 0 must leave a file that reads back with every record: those of the
// file it continued, then those written. Refused opens must leave an existing file as it was.
//
// A selector of 0xC0 or more runs the QCC writer instead (QccWriterFuzz.cpp), under the same
// rule: a successful close leaves a file that reads back with every block written.
//
// Input: kind selector; flags (bit 0 set the header, bit 1 add a comment, bit 2 continue an
// existing file, bit 3 open with the truncate bit, bit 4 a batch of a partial record, bit 5
// a raw batch of another channel count, bit 6 header text of wide characters); the raw
// channel count; the batch count; the header text length and text; the length of a recipe
// for the existing file and that recipe (fuzz/support/RecordFiles.h); then the record bytes.

#include <cstdint>
#include <cstring>
#include <ios>
#include <memory>
#include <string>
#include <vector>

#include "api/KorFileIO.h"
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/RecordFiles.h"
#include "fuzz/writers/QccWriterFuzz.h"
#include "readers/KorFileAttributes.h"
#include "records/RawRecord.h"
#include "text/KorText.h"

namespace {

using namespace KorFuzz;
using namespace KorDataTypes;
using Korvantis::KorFileIO;

constexpr uint8_t kQccSelector = 0xC0;

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Word(const std::string& bytes, std::size_t offset) {
  uint32_t v;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}

// One raw record as the reader returns it: the fields a writer writes.
struct RawFields {
  uint64_t timestamp;
  uint32_t status, parallelInput;
  uint32_t extra[10];
  std::vector<int32_t> samples;
};

KorRetVal WriteTyped(KorFileIO& io, int id, KorDataType type, const std::string& bytes,
                     int byteCount) {
  void* data = const_cast<char*>(bytes.data());
  switch (type) {
    case SingleElectrode: return io.WriteDataToFile(id, static_cast<SERec*>(data), byteCount);
    case Stereotrode: return io.WriteDataToFile(id, static_cast<STRec*>(data), byteCount);
    case Tetrode: return io.WriteDataToFile(id, static_cast<TTRec*>(data), byteCount);
    case CSC: return io.WriteDataToFile(id, static_cast<CRRec*>(data), byteCount);
    case Event: return io.WriteDataToFile(id, static_cast<EventRec*>(data), byteCount);
    case Video: return io.WriteDataToFile(id, static_cast<VideoRec*>(data), byteCount);
    case Timestamp: return io.WriteDataToFile(id, static_cast<uint64_t*>(data), byteCount);
    default: return io.WriteDataToFile(id, data, byteCount);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t selector = in.U8();
  if (selector >= kQccSelector) return FuzzQccWriter(in);
  const RecordKind& kind = KindOf(selector);
  const uint8_t flags = in.U8();
  const int channels = 1 + in.U8() % 16;
  const int batches = 1 + in.U8() % 6;
  const std::string_view headerBytes = in.Bytes(in.U16() % 20000);
  const std::string_view existingRecipe = in.Bytes(in.U16());
  const std::string_view payload = in.Rest();
  const bool raw = kind.type == Raw;

  std::wstring headerText;
  if (flags & 64) {
    for (std::size_t i = 0; i + 1 < headerBytes.size(); i += 2) {
      headerText.push_back(static_cast<wchar_t>(static_cast<uint8_t>(headerBytes[i]) |
                                                (static_cast<uint8_t>(headerBytes[i + 1]) << 8)));
    }
  } else {
    for (char c : headerBytes)
      headerText.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  }

  const std::filesystem::path path = Scratch().File(std::string("written") + kind.extension);
  std::error_code ec;
  std::filesystem::remove(path, ec);

  // The records already in the file when it is continued.
  std::vector<std::string> expectedFixed;
  std::vector<RawFields> expectedRaw;
  std::string before;
  bool existingFramed = true;  // a continued raw-data file's records are whole raw records
  if (flags & 4) {
    std::string recipeBytes(existingRecipe);
    if (recipeBytes.empty()) recipeBytes.push_back('\0');
    FileRecipe recipe = ReadRecipe(recipeBytes);
    recipe.kind = &kind;
    before = BuildFile(recipe).bytes;
    WriteFile(path, before);
    auto attributes = std::make_unique<Korvantis::KorFileAttributes>();
    if ((flags & 8) == 0 && attributes->InitializeKorFile(path.wstring()) == 0) {
      if (!raw) {
        for (int i = 0; i < attributes->mRecordCount; ++i) {
          expectedFixed.push_back(before.substr(
              16384 + static_cast<std::size_t>(i) * static_cast<std::size_t>(kind.size),
              static_cast<std::size_t>(kind.size)));
        }
      } else if (attributes->mChannelCount > 0) {
        const int n = attributes->mChannelCount;
        const uint64_t stride = Korvantis::RawRecordBytes(n);
        for (uint64_t i = 0; i < attributes->mDataSize / stride; ++i) {
          const std::size_t at = 16384 + static_cast<std::size_t>(i * stride);
          RawFields f{};
          f.timestamp =
              (static_cast<uint64_t>(Word(before, at + 12)) << 32) | Word(before, at + 16);
          f.status = Word(before, at + 20);
          f.parallelInput = Word(before, at + 24);
          for (int w = 0; w < 10; ++w)
            f.extra[w] = Word(before, at + 28 + 4 * static_cast<std::size_t>(w));
          for (int c = 0; c < n; ++c)
            f.samples.push_back(
                static_cast<int32_t>(Word(before, at + 68 + 4 * static_cast<std::size_t>(c))));
          expectedRaw.push_back(f);
          if (Word(before, at) != Korvantis::kRawStartWord ||
              Korvantis::RawRecordXor(reinterpret_cast<const uint32_t*>(before.data() + at), n) !=
                  0) {
            existingFramed = false;
          }
        }
      }
    }
  }

  KorFileIO io;
  int id = -1;
  const int openMode = (flags & 8) ? static_cast<int>(std::ios::trunc) : 0;
  if (io.OpenKorOutputFile(path.wstring().c_str(), kind.type, id, openMode) != 0) {
    if (flags & 4) KOR_CHECK(ReadAll(path) == before, "a refused open left the file as it was");
    return 0;
  }
  if (flags & 1) io.SetHeader(id, headerText.c_str());
  if (flags & 2) io.AddCommentToHeader(id, headerText.substr(0, 100).c_str());

  // Batches: the payload in pieces, as whole records of the type.
  const std::size_t piece = payload.size() / static_cast<std::size_t>(batches);
  std::vector<int32_t> samples;
  for (int b = 0; b < batches; ++b) {
    const std::string bytes(payload.substr(static_cast<std::size_t>(b) * piece, piece));
    if (!raw) {
      const int whole =
          static_cast<int>(bytes.size() / static_cast<std::size_t>(kind.size)) * kind.size;
      // (Data-processing errors have no record overload: the byte overload writes any count.)
      const bool partial = (flags & 16) && b == 0 && kind.type != DataProcessingErrors;
      const int byteCount = partial ? whole + 1 : whole;
      const KorRetVal rc = WriteTyped(io, id, kind.type, bytes + std::string(8, '\0'), byteCount);
      if (byteCount % kind.size != 0) {
        KOR_CHECK(rc != 0, "a partial record is refused");
        continue;
      }
      KOR_CHECK(rc == 0, "write: " + Korvantis::Text::WideToUtf8(io.GetLastErrorMessage()));
      for (int i = 0; i < whole / kind.size; ++i) {
        expectedFixed.push_back(
            bytes.substr(static_cast<std::size_t>(i) * static_cast<std::size_t>(kind.size),
                         static_cast<std::size_t>(kind.size)));
      }
      continue;
    }
    // Raw data: a record per 12 bytes of the piece (timestamp and status), samples from it.
    const int n = (flags & 32) && b == 1 ? channels + 1 : channels;
    const int records = static_cast<int>(bytes.size() / 12);
    if (records == 0) continue;
    samples.assign(static_cast<std::size_t>(records) * static_cast<std::size_t>(n), 0);
    std::vector<QRDRec> recs(static_cast<std::size_t>(records));
    for (int i = 0; i < records; ++i) {
      QRDRec& r = recs[static_cast<std::size_t>(i)];
      std::memcpy(&r.TimeStamp, bytes.data() + 12 * static_cast<std::size_t>(i), 8);
      std::memcpy(&r.Status, bytes.data() + 12 * static_cast<std::size_t>(i) + 8, 4);
      r.PacketSize = static_cast<uint32_t>(n + 10);
      r.ParallelInput = static_cast<uint32_t>(i);
      for (int w = 0; w < 10; ++w) r.ExtraWords[w] = static_cast<uint32_t>(w * i);
      for (int c = 0; c < n; ++c) {
        samples[static_cast<std::size_t>(i * n + c)] = static_cast<int32_t>(
            static_cast<uint32_t>(r.TimeStamp >> c) - static_cast<uint32_t>(c));
      }
      r.Samples = samples.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(n);
    }
    const KorRetVal rc =
        io.WriteDataToFile(id, recs.data(), records * static_cast<int>(sizeof(QRDRec)));
    if (rc != 0) continue;  // another channel count than the file's: refused whole
    for (const QRDRec& r : recs) {
      RawFields f{};
      f.timestamp = r.TimeStamp;
      f.status = r.Status;
      f.parallelInput = r.ParallelInput;
      std::memcpy(f.extra, r.ExtraWords, sizeof f.extra);
      f.samples.assign(r.Samples, r.Samples + n);
      expectedRaw.push_back(f);
    }
  }
  if (io.CloseKorOutputFile(id) != 0) return 0;  // a failed close promises nothing
  // A raw-data file that never got a record has no channel count, and no reader takes it.
  if (raw && expectedRaw.empty()) return 0;

  // Read back through the interface: every record, in order.
  int rid = -1;
  KOR_CHECK(io.OpenKorInputFile(path.wstring().c_str(), rid) == 0, "reopen");
  int count = -1;
  KOR_CHECK(io.GetNumRecordsInFile(rid, count) == 0,
            "a closed file reads back: " + Korvantis::Text::WideToUtf8(io.GetLastErrorMessage()));
  const std::size_t expected = raw ? expectedRaw.size() : expectedFixed.size();
  KOR_CHECK(count == static_cast<int>(expected),
            "records read back " + std::to_string(count) + ", written " + std::to_string(expected));
  // The records of a continued file that were damaged already cannot be read: their
  // sectors fail as a whole.
  for (int i = 0; i < count && existingFramed; ++i) {
    void* record = nullptr;
    int numRecords = 0;
    KOR_CHECK(io.GetDataFromIndex(rid, i, record, numRecords) == 0,
              "record " + std::to_string(i) + ": " +
                  Korvantis::Text::WideToUtf8(io.GetLastErrorMessage()));
    if (!raw) {
      KOR_CHECK(std::memcmp(record, expectedFixed[static_cast<std::size_t>(i)].data(),
                            static_cast<std::size_t>(kind.size)) == 0,
                "record " + std::to_string(i) + " bytes");
      continue;
    }
    const auto* r = static_cast<const QRDRec*>(record);
    const RawFields& f = expectedRaw[static_cast<std::size_t>(i)];
    KOR_CHECK(r->TimeStamp == f.timestamp && r->Status == f.status &&
                  r->ParallelInput == f.parallelInput &&
                  std::memcmp(r->ExtraWords, f.extra, sizeof f.extra) == 0 &&
                  r->PacketSize == static_cast<uint32_t>(f.samples.size() + 10) &&
                  std::memcmp(r->Samples, f.samples.data(), 4 * f.samples.size()) == 0,
              "raw record " + std::to_string(i));
  }
  io.CloseKorInputFile(rid);
  return 0;
}
