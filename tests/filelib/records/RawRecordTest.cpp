/*
 * Tests the raw record: the bytes of a default-constructed record, where the encoder places each
 * field in 32-bit words, the check word that makes the XOR of all words zero, decoding back into a
 * record and caller buffer, and the byte-size formula for very large channel counts.
 */
#include "records/RawRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "records/FileTypes.h"
#include "records/KorDataTypes.h"

namespace {

using KorDataTypes::QRDRec;
using namespace Korvantis;

TEST(QRDRec, ConstructedRecordHasIdOneSizeTenAndZeroElsewhere) {
  QRDRec rec;
  unsigned char bytes[sizeof(QRDRec)];
  std::memcpy(bytes, &rec, sizeof rec);
  uint32_t id, size;
  std::memcpy(&id, bytes, 4);
  std::memcpy(&size, bytes + 4, 4);
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(size, 10u);
  // The whole struct, including any padding, is copied out, so every byte after the first two
  // words must be zero.
  for (size_t i = 8; i < sizeof bytes; ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;
}

// With 4 samples the record is 22 words, 72 + 4 x 4 = 88 bytes: the start word, id, size,
// timestamp high and low words, status, parallel input, ten extra words (7 to 16), samples (17 to
// 20) and the check word (21).
TEST(RawRecord, EncodeLaysOutWordsAndCheckWordMakesXorZero) {
  int32_t samples[4] = {-1, 2, -3, 0x7FFFFFFF};
  QRDRec rec;
  rec.PacketId = 7;  // carried as given
  rec.PacketSize = 14;
  rec.TimeStamp = 0x0000000123456789ull;
  rec.Status = 0xA5A5A5A5;
  rec.ParallelInput = 0x1234;
  for (int i = 0; i < KorDataTypes::kRawExtraWordCount; ++i) rec.ExtraWords[i] = 100 + i;
  rec.Samples = samples;
  rec.CheckWord = 0xDEADBEEF;  // ignored by the encoder

  std::vector<uint32_t> words(4 + kRawFrameWords);
  EncodeRawRecord(rec, 4, words.data());
  EXPECT_EQ(RawRecordBytes(4), 88u);
  EXPECT_EQ(words[0], 0x800u);
  EXPECT_EQ(words[1], 7u);
  EXPECT_EQ(words[2], 14u);
  EXPECT_EQ(words[3], 0x1u);
  EXPECT_EQ(words[4], 0x23456789u);
  EXPECT_EQ(words[5], 0xA5A5A5A5u);
  EXPECT_EQ(words[6], 0x1234u);
  EXPECT_EQ(words[7], 100u);
  EXPECT_EQ(words[16], 109u);
  EXPECT_EQ(static_cast<int32_t>(words[17]), -1);
  EXPECT_EQ(static_cast<int32_t>(words[20]), 0x7FFFFFFF);
  // The encoder computes word 21 so that the XOR of all 22 words is zero, ignoring the CheckWord
  // set above; both XOR helpers must agree.
  EXPECT_EQ(RawRecordXor(words.data(), 4), 0u);
  EXPECT_EQ(ComputeWordXor(words.data(), 88), 0u);

  int32_t back[4] = {};
  QRDRec out;
  DecodeRawRecord(words.data(), 4, out, back);
  // The encoded id was 7, but decoding still gives 1.
  EXPECT_EQ(out.PacketId, 1u);  // a decoded record is always packet 1
  EXPECT_EQ(out.PacketSize, 14u);
  EXPECT_EQ(out.TimeStamp, rec.TimeStamp);
  EXPECT_EQ(out.Status, rec.Status);
  EXPECT_EQ(out.ParallelInput, rec.ParallelInput);
  EXPECT_EQ(out.ExtraWords[9], 109u);
  // Samples is pointed at the caller's buffer `back` and filled there.
  EXPECT_EQ(out.Samples, back);
  EXPECT_EQ(out.CheckWord, words[21]);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(back[i], samples[i]);

  // Flipping one bit of the second sample's word must make the XOR nonzero.
  words[18] ^= 0x10;
  EXPECT_NE(RawRecordXor(words.data(), 4), 0u);
}

TEST(RawRecord, SizeNeverOverflowsForLargeChannelCounts) {
  // 2e9 channels x 4 bytes is 8e9, which exceeds 32 bits, so the size must be computed in 64 bits.
  EXPECT_EQ(RawRecordBytes(2000000000), 72ull + 8000000000ull);
  EXPECT_EQ(RawRecordBytes(kMaxRawChannelCount), 72ull + 4ull * kMaxRawChannelCount);
}

}  // namespace
