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

#include <cstdint>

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

/// The XOR of a record's N + 18 words: 0 for an intact record.
KORFILEIO_API uint32_t RawRecordXor(const uint32_t* words, int channelCount);

/// Fills `record` from the N + 18 words at `words`: a freshly constructed record (packet id
/// 1) with packet size N + 10, the timestamp, status, parallel input, extra words and check
/// word from the file, and Samples = `samples`, into which the N samples are copied.
KORFILEIO_API void DecodeRawRecord(const uint32_t* words, int channelCount,
                                   KorDataTypes::QRDRec& record, int32_t* samples);

}  // namespace Korvantis
