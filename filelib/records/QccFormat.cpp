/*
 * Converts QCC header records to and from their on-disk byte image and derives the format's counts
 * and checksums. A table of field sizes is checked at compile time against the header's named
 * offsets and against each member's size. That way the one copy routine, used in both directions,
 * cannot drift from the layout. EncodeHeader lays out the whole image: the fixed fields, up to
 * BlockCapacity table entries, then the checksum in the last four bytes. The sample helpers turn
 * the sampling frequency into whole counts and return nothing where the value cannot be
 * represented.
 */
#include "records/QccFormat.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>

namespace Korvantis::QccFormat {

namespace {

// The fixed header fields in disk order, with their sizes; the named offsets above must be
// the running sums of these.
constexpr std::size_t kFieldBytes[] = {27,  1, 1, 16,  8, 16, 1024, 512, 8, 8,
                                       128, 8, 4, 128, 8, 4,  2,    4,   4};
// Sums the sizes of the fields before `field`, so field 4 gives 27 + 1 + 1 + 16 = 45, the
// HeaderSize offset; being constexpr, the static_asserts below evaluate it at compile time.
constexpr std::size_t OffsetOfField(std::size_t field) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < field; ++i) at += kFieldBytes[i];
  return at;
}
static_assert(OffsetOfField(4) == kHeaderSizeOffset);
static_assert(OffsetOfField(9) == kSamplingFrequencyOffset);
static_assert(OffsetOfField(16) == kMaxBlockDurationOffset);
static_assert(OffsetOfField(17) == kBlockCapacityOffset);
static_assert(OffsetOfField(18) == kBlockCountOffset);
// Field 19 is one past the last, so this checks that the 19 sizes add up to the whole fixed header
// of 1911 bytes with no gap.
static_assert(OffsetOfField(19) == kFixedHeaderBytes);

// Copies every fixed field between `header` and `bytes`, in disk order, checking each
// member's size against the table above.
template <bool kToBytes, class Header>
void TransferFixedFields(Header& h, uint8_t* bytes) {
  std::size_t at = 0;
  std::size_t field = 0;
  // Each call copies one member at `at` and advances by its size, so the order of the calls below
  // is the disk order and must follow kFieldBytes.
  auto move = [&](auto& member) {
    if constexpr (kToBytes) {
      std::memcpy(bytes + at, &member, sizeof member);
    } else {
      std::memcpy(&member, bytes + at, sizeof member);
    }
    at += sizeof member;
    ++field;
  };
  move(h.FormatTag);
  move(h.Carried27);
  move(h.Carried28);
  move(h.Carried29);
  move(h.HeaderSize);
  move(h.Carried53);
  move(h.Carried69);
  move(h.Carried1093);
  move(h.Carried1605);
  move(h.SamplingFrequency);
  move(h.Carried1621);
  move(h.Carried1749);
  move(h.Carried1757);
  move(h.Carried1761);
  move(h.Carried1889);
  move(h.Carried1897);
  move(h.MaxBlockDurationMs);
  move(h.BlockCapacity);
  move(h.BlockCount);
}

#define KOR_QCC_FIELD_SIZE(member, index) \
  static_assert(sizeof(QCCHeaderRec::member) == kFieldBytes[index], #member)
KOR_QCC_FIELD_SIZE(FormatTag, 0);
KOR_QCC_FIELD_SIZE(Carried27, 1);
KOR_QCC_FIELD_SIZE(Carried28, 2);
KOR_QCC_FIELD_SIZE(Carried29, 3);
KOR_QCC_FIELD_SIZE(HeaderSize, 4);
KOR_QCC_FIELD_SIZE(Carried53, 5);
KOR_QCC_FIELD_SIZE(Carried69, 6);
KOR_QCC_FIELD_SIZE(Carried1093, 7);
KOR_QCC_FIELD_SIZE(Carried1605, 8);
KOR_QCC_FIELD_SIZE(SamplingFrequency, 9);
KOR_QCC_FIELD_SIZE(Carried1621, 10);
KOR_QCC_FIELD_SIZE(Carried1749, 11);
KOR_QCC_FIELD_SIZE(Carried1757, 12);
KOR_QCC_FIELD_SIZE(Carried1761, 13);
KOR_QCC_FIELD_SIZE(Carried1889, 14);
KOR_QCC_FIELD_SIZE(Carried1897, 15);
KOR_QCC_FIELD_SIZE(MaxBlockDurationMs, 16);
KOR_QCC_FIELD_SIZE(BlockCapacity, 17);
KOR_QCC_FIELD_SIZE(BlockCount, 18);
#undef KOR_QCC_FIELD_SIZE
// SamplingFrequency is copied as its raw 8 bytes, which carry the same value only where doubles
// are IEEE 754.
static_assert(std::is_same_v<decltype(QCCHeaderRec::SamplingFrequency), double> &&
              std::numeric_limits<double>::is_iec559);

}  // namespace

void EncodeFixedHeader(const QCCHeaderRec& header, uint8_t* bytes) {
  TransferFixedFields<true>(header, bytes);
}

void DecodeFixedHeader(const uint8_t* bytes, QCCHeaderRec& header) {
  // With kToBytes false the routine only reads from `bytes`, so nothing is written through the
  // cast-away const.
  TransferFixedFields<false>(header, const_cast<uint8_t*>(bytes));
}

std::vector<uint8_t> EncodeHeader(const QCCHeaderRec& header) {
  const int32_t capacity = header.BlockCapacity;
  // Zero-filled so that table entries `Blocks` lacks stay zero; a capacity of 2 gives 1915 + 48 =
  // 1963 bytes.
  std::vector<uint8_t> image(static_cast<std::size_t>(HeaderBytes(capacity)), 0);
  EncodeFixedHeader(header, image.data());
  // Clamped to the capacity so that surplus entries in `Blocks` never overwrite the checksum.
  const std::size_t entries =
      std::min<std::size_t>(header.Blocks.size(), static_cast<std::size_t>(capacity));
  if (entries > 0) {
    std::memcpy(image.data() + kBlockTableOffset, header.Blocks.data(), entries * kBlockEntryBytes);
  }
  // The checksum is taken from the record as it stands and is not computed here; HeaderChecksum
  // below derives it from an image.
  Store(image.data() + image.size() - 4, header.HeaderChecksum);
  return image;
}

uint32_t HeaderChecksum(const uint8_t* image, uint64_t size) {
  // Images shorter than the checksum itself give 0.
  return size < 4 ? 0 : ComputeWordXor(image, static_cast<uint32_t>(size - 4));
}

std::optional<uint64_t> SamplePeriodUs(double samplingFrequency) {
  if (!(samplingFrequency > 0.0)) return std::nullopt;  // also NaN
  // For 1000 Hz the period is exactly 1000 microseconds.
  const double period = 1.0 / samplingFrequency * 1000000.0;
  // 2^64 is exactly representable; anything from there on (or infinite) does not fit.
  if (!(period < 18446744073709551616.0)) return std::nullopt;
  // The cast truncates toward zero: 3 Hz gives 333333.33 and returns 333333, and any frequency
  // above 1 MHz gives a period below 1 and returns 0.
  return static_cast<uint64_t>(period);
}

std::optional<uint64_t> MaxBlockSamples(double samplingFrequency, uint16_t maxBlockDurationMs) {
  if (!std::isfinite(samplingFrequency) || !(samplingFrequency > 0.0)) return std::nullopt;
  if (maxBlockDurationMs == 0) return std::nullopt;
  const double period = 1.0 / samplingFrequency * 1000000.0;
  // The untruncated period is used; for 500 Hz and M = 1000 the period is 2000 and the count is 1
  // 000 000 / 2000 = 500.
  const double samples = std::trunc(maxBlockDurationMs * 1000.0 / period);
  // Rejects a block shorter than one sample period and one above 2^28 samples; the negated test
  // also rejects NaN.
  if (!(samples >= 1.0) || samples > static_cast<double>(kMaxBlockSamples)) return std::nullopt;
  return static_cast<uint64_t>(samples);
}

uint32_t BlockChecksum(const KorDataTypes::QCCRec& block) {
  const uint32_t fixed = ComputeWordXor(&block, KorDataTypes::kQccBlockFixedBytes);
  // An empty payload or a null pointer leaves only the fixed bytes to sum.
  if (block.Length <= KorDataTypes::kQccBlockFrameBytes || block.Payload == nullptr) return fixed;
  // The payload starts 294 bytes in, two bytes into a word: each of its bytes lands two
  // lanes further than it would from a word boundary, which rotates the XOR by 16 bits.
  const uint32_t payload =
      ComputeWordXor(block.Payload, block.Length - KorDataTypes::kQccBlockFrameBytes);
  // XOR is order-independent, so the two partial sums combine into the checksum of the whole block
  // once the payload's lane shift is undone.
  return fixed ^ std::rotl(payload, 16);
}

}  // namespace Korvantis::QccFormat
