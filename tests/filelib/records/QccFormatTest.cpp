// The QCC container layout: the header serialiser against independently built bytes, the
// checksums with their zero padding, and the sample-period and slot arithmetic.
#include "records/QccFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/QccFixtures.h"
#include "support/RecordFixtures.h"

namespace {

using namespace Korvantis;
using KorDataTypes::QCCRec;

// A header with every field set: capacity 3 of which 2 entries in use, the carried ranges
// filled with the fixtures' pattern.
QCCHeaderRec PatternHeader() {
  // A capacity of 3 gives HeaderBytes(3) = 1915 + 24 x 3 = 1987, which is also the third value of
  // the first entry.
  QCCHeaderRec h;
  h.SamplingFrequency = 30000.0;
  h.MaxBlockDurationMs = 250;
  h.BlockCapacity = 3;
  h.BlockCount = 2;
  h.HeaderSize = QccFormat::HeaderBytes(3);
  h.Blocks = {{1000, 0, 1987}, {251000, 4, 9000}};
  // Writes the fixture's byte for file offset `offset + i` into byte i of the member, so each
  // CarriedN member holds the same bytes that the fixture places at offset N.
  auto fill = [](auto& member, std::size_t offset) {
    auto* bytes = reinterpret_cast<uint8_t*>(&member);
    for (std::size_t i = 0; i < sizeof member; ++i) {
      bytes[i] = KorTest::QccHeaderCarriedByte(offset + i);
    }
  };
  fill(h.Carried27, 27);
  fill(h.Carried28, 28);
  fill(h.Carried29, 29);
  fill(h.Carried53, 53);
  fill(h.Carried69, 69);
  fill(h.Carried1093, 1093);
  fill(h.Carried1605, 1605);
  fill(h.Carried1621, 1621);
  fill(h.Carried1749, 1749);
  fill(h.Carried1757, 1757);
  fill(h.Carried1761, 1761);
  fill(h.Carried1889, 1889);
  fill(h.Carried1897, 1897);
  return h;
}

// A default-constructed header is what a new container starts with: a tag padded with zeros to 27
// bytes, capacity for 100 block entries, none in use, and an unset rate, duration and checksum.
TEST(QccHeaderRec, DefaultIsANewContainersHeader) {
  const QCCHeaderRec h;
  EXPECT_EQ(std::string(h.FormatTag, 27), std::string("program/vnd.korvantis-qcc\0\0", 27));
  EXPECT_EQ(h.Carried27, 1);
  EXPECT_EQ(h.Carried28, 0);
  EXPECT_EQ(h.HeaderSize, 1915u);
  EXPECT_EQ(h.BlockCapacity, 100);
  EXPECT_EQ(h.BlockCount, 0);
  EXPECT_TRUE(h.Blocks.empty());
  EXPECT_EQ(h.SamplingFrequency, 0.0);
  EXPECT_EQ(h.MaxBlockDurationMs, 0);
  EXPECT_EQ(h.HeaderChecksum, 0u);
  // 1915 + 24 x 100: the first block of a default container starts at 4315.
  EXPECT_EQ(QccFormat::HeaderBytes(h.BlockCapacity), 4315u);
}

// The serialiser's image is compared byte by byte with the fixture's independently built header
// for the same fields, and then a few fields are read back at fixed offsets.
TEST(QccFormatHeader, EncodesEveryFieldAtItsOffset) {
  QCCHeaderRec h = PatternHeader();
  std::vector<uint8_t> image = QccFormat::EncodeHeader(h);
  ASSERT_EQ(image.size(), 1915u + 3 * 24);

  KorTest::QccHeaderSpec layout{.samplingFrequency = 30000.0,
                                .maxBlockDurationMs = 250,
                                .capacity = 3,
                                .entries = {{1000, 0, 1987}, {251000, 4, 9000}}};
  std::string expected = KorTest::QccHeader(layout);
  // The serialiser writes the record's checksum field as it stands (0 here); the fixture
  // computes it.
  KorTest::PutU32(expected, expected.size() - 4, 0);
  ASSERT_EQ(expected.size(), image.size());
  for (std::size_t i = 0; i < image.size(); ++i) {
    // ASSERT stops at the first differing byte and reports its offset, rather than flooding the
    // output with later mismatches.
    ASSERT_EQ(image[i], static_cast<uint8_t>(expected[i])) << "offset " << i;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(image.data()), image.size());
  // The 64-bit header size at offset 45 is 1915 + 24 x 3 = 1987.
  EXPECT_EQ(KorTest::GetU64(bytes, 45), 1915u + 72);
  EXPECT_EQ(KorTest::GetU16(bytes, 1901), 250);
  EXPECT_EQ(KorTest::GetU32(bytes, 1903), 3u);
  EXPECT_EQ(KorTest::GetU32(bytes, 1907), 2u);
  // The entry table starts at 1911 with 24-byte entries, so the second entry's third field lies at
  // 1911 + 24 + 16.
  EXPECT_EQ(KorTest::GetU64(bytes, 1911 + 24 + 16), 9000u);
  // The third slot lies within capacity 3 but beyond the count of 2, so it is written as zeros.
  EXPECT_EQ(std::string(bytes.substr(1911 + 48, 24)), std::string(24, '\0'));  // unused entry
}

TEST(QccFormatHeader, DecodesWhatItEncodes) {
  const QCCHeaderRec h = PatternHeader();
  std::vector<uint8_t> image = QccFormat::EncodeHeader(h);
  QCCHeaderRec back;
  QccFormat::DecodeFixedHeader(image.data(), back);
  // Only the first kFixedHeaderBytes are re-encoded and compared, so this covers the fixed part of
  // the header and not the entry table.
  std::vector<uint8_t> again(QccFormat::kFixedHeaderBytes);
  QccFormat::EncodeFixedHeader(back, again.data());
  EXPECT_TRUE(std::equal(again.begin(), again.end(), image.begin()));
  EXPECT_EQ(back.SamplingFrequency, 30000.0);
  EXPECT_EQ(back.HeaderSize, h.HeaderSize);
  EXPECT_EQ(back.BlockCapacity, 3);
  EXPECT_EQ(back.BlockCount, 2);
  EXPECT_EQ(back.Carried1897[3], KorTest::QccHeaderCarriedByte(1900));
}

// For every capacity tested, the header checksum that HeaderChecksum computes over the full header
// size must equal the one the fixture stored in the last four bytes.
TEST(QccFormatChecksum, HeaderChecksumPadsItsLastThreeBytes) {
  // HeaderSize - 4 = 1911 + 24 x capacity bytes: always three more than a multiple of 4.
  for (int capacity : {0, 1, 3, 100}) {
    SCOPED_TRACE(capacity);
    KorTest::QccHeaderSpec layout{.capacity = capacity};
    const std::string bytes = KorTest::QccHeader(layout);
    const uint64_t size = bytes.size();
    // 1911 = 4 x 477 + 3, and 24 x capacity is a multiple of 4, so the checksummed span always
    // ends three bytes into a word.
    ASSERT_EQ((size - 4) % 4, 3u);
    EXPECT_EQ(QccFormat::HeaderChecksum(reinterpret_cast<const uint8_t*>(bytes.data()), size),
              KorTest::GetU32(bytes, size - 4));
  }
}

// Payload lengths 0 to 9 bring the block's end to every remainder modulo 4, so each zero-padding
// case occurs at least twice.
TEST(QccFormatChecksum, BlockChecksumMatchesTheBlockOnDisk) {
  // Payload lengths around every alignment of the block's end.
  for (uint32_t payload = 0; payload <= 9; ++payload) {
    SCOPED_TRACE(payload);
    std::string bytes(payload, '\0');
    for (uint32_t i = 0; i < payload; ++i) bytes[i] = static_cast<char>(0xA0 + 17 * i);
    const std::string block =
        KorTest::QccBlock({.start = 77, .end = 99, .samples = 3, .payload = bytes});
    QCCRec record;
    // Only the fixed part is copied into the record; the payload is reached through the Payload
    // pointer, which is set to a separate copy.
    std::memcpy(static_cast<void*>(&record), block.data(), KorDataTypes::kQccBlockFixedBytes);
    std::string payloadCopy = bytes;
    record.Payload = reinterpret_cast<uint8_t*>(payloadCopy.data());
    EXPECT_EQ(QccFormat::BlockChecksum(record), KorTest::GetU32(block, block.size() - 4));
  }
}

// The period in microseconds is 1e6 / f, truncated: 32000 Hz gives 31.25, so 31, and 2 MHz gives
// 0.5, so 0; a zero, negative or NaN rate, or one whose period overflows (1e-300 Hz), yields no
// value.
TEST(QccFormatArithmetic, SamplePeriodIsTruncatedAndRefusedWhenItCannotExist) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double f;
    std::optional<uint64_t> period;
  } cases[] = {
      {32000.0, 31}, {30000.0, 33}, {1000000.0, 1}, {2e6, 0},  {1.0, 1000000},
      {inf, 0},      {0.0, {}},     {-32000.0, {}}, {nan, {}}, {1e-300, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.f);
    EXPECT_EQ(QccFormat::SamplePeriodUs(c.f), c.period);
  }
}

// The count uses the exact period rather than the truncated one: 32000 Hz over 1000 ms is 1e6 /
// 31.25 = 32000, and 48000 Hz over 65535 ms is 3145680.
TEST(QccFormatArithmetic, MaxBlockSamplesFollowTheUntruncatedPeriod) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double f;
    uint16_t durationMs;
    std::optional<uint64_t> samples;
  } cases[] = {
      // 1000 / 33.333... is 29.999999999999996: the slot holds 29 samples while a block of
      // that duration holds 30. Readers must not rely on the slot.
      {30000.0, 1, 29},          {32000.0, 1000, 32000},
      {48000.0, 65535, 3145680}, {10.0, 50, {}},  // half a sample
      {32000.0, 0, {}},          {0.0, 1000, {}},
      {nan, 1000, {}},           {std::numeric_limits<double>::infinity(), 1000, {}},
      {1e9, 65535, {}},  // beyond the cap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.f << " Hz, " << c.durationMs << " ms");
    EXPECT_EQ(QccFormat::MaxBlockSamples(c.f, c.durationMs), c.samples);
  }
}

}  // namespace
