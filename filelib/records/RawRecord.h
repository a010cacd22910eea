#pragma once
// The on-disk raw-data record: N + 18 little-endian 32-bit words (72 + 4N bytes).
//
//   word 0          start word 0x800
//   word 1          packet id
//   word 2          packet size, N + 10
//   words 3, 4      timestamp, high 32 bits first
//   word 5          status
//   word 6          parallel input value
//   words 7..16     ten extra words
//   words 17..16+N  N signed samples
//   word 17+N       check word: the XOR of words 0..16+N, so all N + 18 words XOR to 0
//
// Records follow the 16384-byte text header without gaps.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "KorExport.h"
#include "records/QRDRec.h"

namespace Korvantis {

inline constexpr uint32_t kRawStartWord = 0x800;
/// Words before the first sample.
inline constexpr int kRawLeadWords = 17;
/// Words of a record besides its samples (the lead words and the check word).
inline constexpr int kRawFrameWords = 18;
/// Bytes of a record besides its samples.
inline constexpr int kRawFrameBytes = 4 * kRawFrameWords;
/// Largest channel count the library writes or reads. Far above any acquisition system's;
/// it keeps one cache entry of 1000 records within about 64 MiB and every size computation
/// inside 32 bits.
inline constexpr int kMaxRawChannelCount = 16384;

/// 72 + 4N in 64 bits, so that no channel count can overflow it.
constexpr uint64_t RawRecordBytes(int64_t channelCount) {
  return static_cast<uint64_t>(kRawFrameBytes) + 4u * static_cast<uint64_t>(channelCount);
}

/// Writes the N + 18 words of `record` to `words` (which holds at least N + 18 words), the
/// samples taken from record.Samples and the check word computed; the record's own check
/// word and reserved bytes are not used. `channelCount` is N (record.PacketSize is written
/// as it stands).
KORFILEIO_API void EncodeRawRecord(const KorDataTypes::QRDRec& record, int channelCount,
                                   uint32_t* words);

/// The same as EncodeRawRecord, inline, for the writer's loop.
inline void FrameRawRecord(const KorDataTypes::QRDRec& record, int channelCount, uint32_t* words) {
  // One pass: the lead words are stored and XOR-ed straight from the record's fields (no
  // staging copy, whose store-then-load costs more than the rest), the samples are copied
  // 32 bytes a round with a running XOR of what is copied, and nothing is read back from
  // the output.
  const uint32_t high = static_cast<uint32_t>(record.TimeStamp >> 32);
  const uint32_t low = static_cast<uint32_t>(record.TimeStamp);
  words[0] = kRawStartWord;
  words[1] = record.PacketId;
  words[2] = record.PacketSize;
  words[3] = high;
  words[4] = low;
  words[5] = record.Status;
  words[6] = record.ParallelInput;
  std::memcpy(words + 7, record.ExtraWords, sizeof(record.ExtraWords));
  uint32_t x = kRawStartWord ^ record.PacketId ^ record.PacketSize ^ high ^ low ^ record.Status ^
               record.ParallelInput;
  for (uint32_t w : record.ExtraWords) x ^= w;

  const auto* src = reinterpret_cast<const unsigned char*>(record.Samples);
  auto* dst = reinterpret_cast<unsigned char*>(words + kRawLeadWords);
  const std::size_t bytes = channelCount > 0 ? 4 * static_cast<std::size_t>(channelCount) : 0;
  // Two 16-byte lanes (the compilers' vector types, held in registers), then words.
  typedef uint64_t Lane __attribute__((vector_size(16)));
  Lane lane0 = {0, 0}, lane1 = {0, 0};
  std::size_t i = 0;
  for (; i + 32 <= bytes; i += 32) {
    Lane v0, v1;
    std::memcpy(&v0, src + i, sizeof v0);
    std::memcpy(&v1, src + i + 16, sizeof v1);
    std::memcpy(dst + i, &v0, sizeof v0);
    std::memcpy(dst + i + 16, &v1, sizeof v1);
    lane0 ^= v0;
    lane1 ^= v1;
  }
  lane0 ^= lane1;
  uint64_t a = lane0[0] ^ lane0[1];
  for (; i + 8 <= bytes; i += 8) {
    uint64_t v;
    std::memcpy(&v, src + i, sizeof v);
    std::memcpy(dst + i, &v, sizeof v);
    a ^= v;
  }
  if (i < bytes) {  // one word left: an odd channel count
    uint32_t v;
    std::memcpy(&v, src + i, sizeof v);
    std::memcpy(dst + i, &v, sizeof v);
    x ^= v;
  }
  x ^= static_cast<uint32_t>(a) ^ static_cast<uint32_t>(a >> 32);
  words[kRawLeadWords + channelCount] = x;
}

/// The XOR of a record's N + 18 words: 0 for an intact record.
KORFILEIO_API uint32_t RawRecordXor(const uint32_t* words, int channelCount);

/// Fills `record` from the N + 18 words at `words`: a freshly constructed record (packet id
/// 1) with packet size N + 10, the timestamp, status, parallel input, extra words and check
/// word from the file, and Samples = `samples`, into which the N samples are copied.
KORFILEIO_API void DecodeRawRecord(const uint32_t* words, int channelCount,
                                   KorDataTypes::QRDRec& record, int32_t* samples);

/// DecodeRawRecord and RawRecordXor in one pass over the words, inline, for the reader's
/// loop: returns the XOR of the N + 18 words (0 for an intact record). `record` and
/// `samples` are filled whatever the result; the caller drops a record that fails.
inline uint32_t DecodeCheckedRawRecord(const uint32_t* words, int channelCount,
                                       KorDataTypes::QRDRec& record, int32_t* samples) {
  record = KorDataTypes::QRDRec{};
  record.PacketSize = static_cast<uint32_t>(channelCount + 10);
  record.TimeStamp = (static_cast<uint64_t>(words[3]) << 32) | words[4];
  record.Status = words[5];
  record.ParallelInput = words[6];
  std::memcpy(record.ExtraWords, words + 7, sizeof(record.ExtraWords));
  record.Samples = samples;
  record.CheckWord = words[kRawLeadWords + channelCount];
  uint32_t x = record.CheckWord;
  for (int w = 0; w < kRawLeadWords; ++w) x ^= words[w];
  // The samples are copied 32 bytes a round with a running XOR of what is copied: each word
  // is read once.
  const auto* src = reinterpret_cast<const unsigned char*>(words + kRawLeadWords);
  auto* dst = reinterpret_cast<unsigned char*>(samples);
  const std::size_t bytes = channelCount > 0 ? 4 * static_cast<std::size_t>(channelCount) : 0;
  typedef uint64_t Lane __attribute__((vector_size(16)));
  Lane lane0 = {0, 0}, lane1 = {0, 0};
  std::size_t i = 0;
  for (; i + 32 <= bytes; i += 32) {
    Lane v0, v1;
    std::memcpy(&v0, src + i, sizeof v0);
    std::memcpy(&v1, src + i + 16, sizeof v1);
    std::memcpy(dst + i, &v0, sizeof v0);
    std::memcpy(dst + i + 16, &v1, sizeof v1);
    lane0 ^= v0;
    lane1 ^= v1;
  }
  lane0 ^= lane1;
  uint64_t a = lane0[0] ^ lane0[1];
  for (; i + 8 <= bytes; i += 8) {
    uint64_t v;
    std::memcpy(&v, src + i, sizeof v);
    std::memcpy(dst + i, &v, sizeof v);
    a ^= v;
  }
  if (i < bytes) {  // one word left: an odd channel count
    uint32_t v;
    std::memcpy(&v, src + i, sizeof v);
    std::memcpy(dst + i, &v, sizeof v);
    x ^= v;
  }
  return x ^ static_cast<uint32_t>(a) ^ static_cast<uint32_t>(a >> 32);
}

}  // namespace Korvantis
