/*
 * Out-of-line forms of the raw-record framing: encoding delegates to the inline FrameRawRecord,
 * the checksum XORs all N + 18 words, and decoding unpacks the words without checking them.
 */
#include "records/RawRecord.h"

#include <cstddef>
#include <cstring>

#include "records/FileTypes.h"

namespace Korvantis {

void EncodeRawRecord(const KorDataTypes::QRDRec& record, int channelCount, uint32_t* words) {
  FrameRawRecord(record, channelCount, words);
}

uint32_t RawRecordXor(const uint32_t* words, int channelCount) {
  // RawRecordBytes gives 72 + 4N bytes, 104 for N = 8; an intact record sums to 0.
  return ComputeWordXor(words, static_cast<uint32_t>(RawRecordBytes(channelCount)));
}

void DecodeRawRecord(const uint32_t* words, int channelCount, KorDataTypes::QRDRec& record,
                     int32_t* samples) {
  record = KorDataTypes::QRDRec{};
  record.PacketSize = static_cast<uint32_t>(channelCount + 10);
  // Word 3 holds the high half of the timestamp.
  record.TimeStamp = (static_cast<uint64_t>(words[3]) << 32) | words[4];
  record.Status = words[5];
  record.ParallelInput = words[6];
  std::memcpy(record.ExtraWords, words + 7, sizeof(record.ExtraWords));
  // With no channels nothing is copied.
  if (channelCount > 0) {
    std::memcpy(samples, words + kRawLeadWords, 4 * static_cast<size_t>(channelCount));
  }
  record.Samples = samples;
  record.CheckWord = words[kRawLeadWords + channelCount];
}

}  // namespace Korvantis
