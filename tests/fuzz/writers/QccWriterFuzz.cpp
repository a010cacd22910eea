// The QCC writer's part of the writers target: a container written from a header (a new
// one, or one taken from an existing container, as its reader hands it out or as a copy,
// with any block count), set once or twice, blocks in batches (some refused), closed; a
// close that returns 0 must leave a file that reads back with every block written, whole,
// and a table of the blocks of the maximal duration.
//
// Input (after the selector): flags (bit 0 take the header of an existing container, bit 1
// as the reader's own header rather than a copy, bit 2 set a first header of another
// capacity before, bit 3 put the next field into BlockCount, bit 4 change the format tag);
// the block count field (int32); the sampling frequency (an index into kFrequencies); the
// maximal block duration (ms, uint16); the capacity (uint16, 0 .. 2047); the blocks of the
// existing container (0 .. 7); the batch size (1 .. 8); then per block: a kind byte (bit 0
// shorter than the maximal duration, bit 1 longer, bit 2 no sync word, bit 3 no sample, bit 4
// a length below 298), the payload length (uint16, 0 .. 699) and the gap to the next (uint8,
// ms).

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/support/FuzzInput.h"
#include "readers/FileReaderQCC.h"
#include "records/QccFormat.h"
#include "text/KorText.h"
#include "writers/FileWriterQCC.h"
#include "fuzz/writers/QccWriterFuzz.h"

namespace {

using KorDataTypes::QCCRec;
using Korvantis::FileReaderQCC;
using Korvantis::FileWriterQCC;
using Korvantis::QCCHeaderRec;

constexpr int kMaxBlocks = 48;
const double kFrequencies[] = {32000.0, 30000.0, 1000.0,
                               44100.5, 1e6,     0.5,
                               3e9,     -1.0,    std::numeric_limits<double>::quiet_NaN(),
                               0.0};

std::string Text(const std::wstring& text) { return Korvantis::Text::WideToUtf8(text); }

struct Blocks {
  std::vector<std::vector<uint8_t>> payloads;
  std::vector<QCCRec> records;
};

/// Blocks from `start` on, each `durationUs` apart (plus the gaps of the input when it gives
/// them); kinds and payload lengths from the input.
void MakeBlocks(KorFuzz::FuzzInput& in, int count, uint64_t period, uint64_t maxDurationUs,
                bool fromInput, Blocks& out) {
  out.payloads.resize(static_cast<std::size_t>(count));
  out.records.resize(static_cast<std::size_t>(count));
  uint64_t start = 1000;
  for (int i = 0; i < count; ++i) {
    const uint8_t kind = fromInput ? in.U8() : 0;
    const std::size_t payload = fromInput ? in.U16() % 700 : 16;
    const uint64_t gap = fromInput ? in.U8() * uint64_t{1000} : 0;
    std::vector<uint8_t>& bytes = out.payloads[static_cast<std::size_t>(i)];
    bytes.resize(payload);
    for (std::size_t j = 0; j < payload; ++j) bytes[j] = static_cast<uint8_t>(i * 31 + j * 7);
    QCCRec& b = out.records[static_cast<std::size_t>(i)];
    const uint64_t maximal = maxDurationUs >= period ? maxDurationUs - period : 0;
    b.StartTimeStamp = start;
    b.EndTimeStamp = start + (kind & 1 ? maximal / 2 : (kind & 2 ? maximal + 1 : maximal));
    if (kind & 2 && kind & 1) b.EndTimeStamp = start - 1;  // ends before it starts
    b.NumSamples = kind & 8 ? 0 : 1 + static_cast<uint32_t>(payload / 4);
    b.SyncWord = kind & 4 ? 0x1234 : KorDataTypes::kQccSyncWord;
    b.Length = static_cast<uint32_t>(kind & 16 ? 200 : 298 + payload);
    b.Carried26[0] = static_cast<uint8_t>(i);
    b.Payload = bytes.empty() ? nullptr : bytes.data();
    start += maxDurationUs + gap;
  }
}

}  // namespace

int FuzzQccWriter(KorFuzz::FuzzInput& in) {
  const uint8_t flags = in.U8();
  const int32_t countField = static_cast<int32_t>(in.U32());
  const double frequency = kFrequencies[in.U8() % std::size(kFrequencies)];
  const uint16_t durationMs = in.U16();
  const int32_t capacity = in.U16() % 2048;
  const int sourceBlocks = in.U8() % 8;
  const int batch = 1 + in.U8() % 8;

  const std::filesystem::path source = KorFuzz::Scratch().File("source.qcc");
  const std::filesystem::path path = KorFuzz::Scratch().File("written.qcc");
  std::error_code ec;
  std::filesystem::remove(source, ec);
  std::filesystem::remove(path, ec);

  QCCHeaderRec fresh;
  fresh.SamplingFrequency = frequency;
  fresh.MaxBlockDurationMs = durationMs;
  fresh.BlockCapacity = capacity;
  const uint64_t period = Korvantis::QccFormat::SamplePeriodUs(frequency).value_or(0);
  const uint64_t maxDurationUs = uint64_t{durationMs} * 1000;

  // The existing container whose header the new one may start from.
  FileReaderQCC sourceReader;
  QCCHeaderRec* taken = nullptr;
  if (flags & 1) {
    FileWriterQCC writer;
    Blocks blocks;
    MakeBlocks(in, sourceBlocks, period, maxDurationUs, false, blocks);
    if (writer.OpenKorFile(source.wstring(), KorDataTypes::QCC, 0) != 0 ||
        writer.SetHeader(&fresh) != 0 ||
        (sourceBlocks > 0 && writer.WriteDataToFile(blocks.records.data(), sourceBlocks) != 0) ||
        writer.CloseKorFile() != 0) {
      return 0;  // a header the writer refuses has no container to take from
    }
    if (sourceReader.OpenKorFile(source.wstring()) != 0 || sourceReader.GetHeader(taken) != 0) {
      KorFuzz::Fail("the source container reads back: " + Text(sourceReader.GetLastErrorMessage()));
    }
  }
  QCCHeaderRec copy = taken != nullptr ? *taken : fresh;
  QCCHeaderRec* header = taken != nullptr && (flags & 2) ? taken : &copy;
  if (flags & 8) header->BlockCount = countField;
  if (flags & 16) header->FormatTag[countField & 15] ^= 0x20;

  FileWriterQCC writer;
  if (writer.OpenKorFile(path.wstring(), KorDataTypes::QCC, 0) != 0) {
    KorFuzz::Fail("open: " + Text(writer.GetLastErrorMessage()));
  }
  // The capacity of the header that counts: the last one set.
  int32_t capacitySet = -1;
  if (flags & 4) {
    QCCHeaderRec first = *header;
    first.BlockCapacity = (capacity + 700) % 2048;
    first.BlockCount = 0;
    if (writer.SetHeader(&first) == 0) capacitySet = first.BlockCapacity;
  }
  if (writer.SetHeader(header) == 0) capacitySet = header->BlockCapacity;

  Blocks blocks;
  const int count = static_cast<int>(in.Left() / 4 < kMaxBlocks ? in.Left() / 4 : kMaxBlocks);
  MakeBlocks(in, count, period, maxDurationUs, true, blocks);
  std::vector<int> written;  // the blocks in the file, in order
  for (int first = 0; first < count; first += batch) {
    const int n = first + batch <= count ? batch : count - first;
    const uint64_t before = writer.GetBlockCount();
    const int rc = writer.WriteDataToFile(blocks.records.data() + first, n);
    const uint64_t accepted = writer.GetBlockCount() - before;
    KOR_CHECK(
        rc == 0 ? accepted == static_cast<uint64_t>(n) : accepted < static_cast<uint64_t>(n),
        "a refused block ends the call: " + std::to_string(accepted) + " of " + std::to_string(n));
    for (int i = 0; i < static_cast<int>(accepted); ++i) written.push_back(first + i);
  }
  KOR_CHECK(capacitySet >= 0 || written.empty(), "no block without a header");
  if (writer.CloseKorFile() != 0) return 0;  // a failed close promises nothing
  KOR_CHECK(capacitySet >= 0, "a close succeeds only after a header");

  // Every block written reads back whole, in order.
  FileReaderQCC reader;
  int back = -1;
  KOR_CHECK(reader.OpenKorFile(path.wstring()) == 0 && reader.GetNumRecordsInFile(back) == 0,
            "a closed container reads back: " + Text(reader.GetLastErrorMessage()));
  KOR_CHECK(
      back == static_cast<int>(written.size()),
      "blocks read back " + std::to_string(back) + ", written " + std::to_string(written.size()));
  int maximal = 0;
  for (int i = 0; i < back; ++i) {
    const QCCRec& sent =
        blocks.records[static_cast<std::size_t>(written[static_cast<std::size_t>(i)])];
    void* data = nullptr;
    int n = 0, cached = 0;
    KOR_CHECK(reader.GetDataFromIndex(i, data, n, cached) == 0,
              "block " + std::to_string(i) + ": " + Text(reader.GetLastErrorMessage()));
    const QCCRec& got = *static_cast<const QCCRec*>(data);
    KOR_CHECK(std::memcmp(&got, &sent, KorDataTypes::kQccBlockFixedBytes) == 0 &&
                  (sent.Length == 298 ||
                   std::memcmp(got.Payload, sent.Payload, sent.Length - 298) == 0) &&
                  uint32_t{got.Checksum} == uint32_t{sent.Checksum},
              "block " + std::to_string(i) + " as written");
    if (sent.EndTimeStamp - sent.StartTimeStamp + period == maxDurationUs) ++maximal;
  }
  QCCHeaderRec* readBack = nullptr;
  KOR_CHECK(reader.GetHeader(readBack) == 0, "header");
  const int indexed = maximal < capacitySet ? maximal : capacitySet;
  KOR_CHECK(readBack->BlockCount == indexed, "table entries " +
                                                 std::to_string(readBack->BlockCount) +
                                                 ", blocks of the maximal "
                                                 "duration " +
                                                 std::to_string(indexed));
  return 0;
}
