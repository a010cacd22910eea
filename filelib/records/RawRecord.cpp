#include "records/RawRecord.h"

#include <cstring>

#include "records/FileTypes.h"

namespace Korvantis {

void EncodeRawRecord(const KorDataTypes::QRDRec& record, int channelCount, uint32_t* words) {
  words[0] = kRawStartWord;
  words[1] = record.PacketId;
  words[2] = record.PacketSize;
  words[3] = static_cast<uint32_t>(record.TimeStamp >> 32);
  words[4] = static_cast<uint32_t>(record.TimeStamp);
  words[5] = record.Status;
  words[6] = record.ParallelInput;
  std::memcpy(words + 7, record.ExtraWords, sizeof(record.ExtraWords));
  if (channelCount > 0) {
    std::memcpy(words + kRawLeadWords, record.Samples, 4 * static_cast<size_t>(channelCount));
  }
  // 18 + N words are XOR-ed as 64-bit pairs (the compiler vectorises this loop); an odd word
  // count leaves the check word's slot, which is zero-initialised first, in the last pair.
  const int bodyWords = kRawLeadWords + channelCount;
  words[bodyWords] = 0;
  const int pairs = (bodyWords + 1) / 2;
  uint64_t x = 0;
  for (int i = 0; i < pairs; ++i) {
    uint64_t pair;
    std::memcpy(&pair, words + 2 * i, sizeof pair);
    x ^= pair;
  }
  words[bodyWords] = static_cast<uint32_t>(x) ^ static_cast<uint32_t>(x >> 32);
}

uint32_t RawRecordXor(const uint32_t* words, int channelCount) {
  return ComputeWordXor(words, static_cast<uint32_t>(RawRecordBytes(channelCount)));
}

void DecodeRawRecord(const uint32_t* words, int channelCount, KorDataTypes::QRDRec& record,
                     int32_t* samples) {
  record = KorDataTypes::QRDRec{};
  record.PacketSize = static_cast<uint32_t>(channelCount + 10);
  record.TimeStamp = (static_cast<uint64_t>(words[3]) << 32) | words[4];
  record.Status = words[5];
  record.ParallelInput = words[6];
  std::memcpy(record.ExtraWords, words + 7, sizeof(record.ExtraWords));
  if (channelCount > 0) {
    std::memcpy(samples, words + kRawLeadWords, 4 * static_cast<size_t>(channelCount));
  }
  record.Samples = samples;
  record.CheckWord = words[kRawLeadWords + channelCount];
}

}  // namespace Korvantis
