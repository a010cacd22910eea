#pragma once
// The byte layout of a QCC container, shared by its reader and its writer. All values are
// little-endian and byte-packed.
//
//   header   0     27  FormatTag        "program/vnd.korvantis-qcc", zero-filled
//            27     2  carried bytes    (1, 0 in a default header)
//            29    16  carried
//            45     8  HeaderSize       uint64 = 1915 + 24 x BlockCapacity
//            53  1560  carried          (16, 1024, 512 and 8 bytes)
//          1613     8  SamplingFrequency double
//          1621   280  carried          (128, 8, 4, 128, 8 and 4 bytes)
//          1901     2  MaxBlockDurationMs uint16
//          1903     4  BlockCapacity    int32
//          1907     4  BlockCount       int32, 0 <= BlockCount <= BlockCapacity
//          1911  24 x BlockCapacity     the block table (QCCBlockEntry), unused entries zero
//   HeaderSize - 4  4  HeaderChecksum   word-XOR of bytes 0 .. HeaderSize - 5
//   blocks, back to back from HeaderSize; a block of L bytes:
//            0      2  SyncWord 0xABCD
//            2      4  Length L >= 298
//            6      8  StartTimeStamp, 14: EndTimeStamp, 22: NumSamples (uint32)
//            26   268  carried
//            294  L - 298  payload (opaque)
//            L - 4  4  Checksum         word-XOR of bytes 0 .. L - 5
//
// Files the library writes also keep these rules: EndTimeStamp - StartTimeStamp + P <=
// MaxBlockDurationMs x 1000, with P = QccSamplePeriodUs(SamplingFrequency); NumSamples >= 1;
// only blocks of exactly that maximal duration are entered in the table, while it has room.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

#include "KorExport.h"
#include "records/FileTypes.h"
#include "records/QCCRecords.h"

namespace Korvantis::QccFormat {

// ---- little-endian fields (the library runs on little-endian machines only) -------------

template <class T>
inline T Load(const uint8_t* bytes) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}
template <class T>
inline void Store(uint8_t* bytes, T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(bytes, &value, sizeof value);
}

// ---- the header --------------------------------------------------------------------------

inline constexpr char kFormatTag[] = "program/vnd.korvantis-qcc";

/// Whether a header's FormatTag holds the tag's 25 characters and the zero after them (the
/// byte after that is not looked at).
inline bool HasFormatTag(const char* tag) {
  return std::memcmp(tag, kFormatTag, sizeof kFormatTag) == 0;
}

inline constexpr std::size_t kHeaderSizeOffset = 45;
inline constexpr std::size_t kSamplingFrequencyOffset = 1613;
inline constexpr std::size_t kMaxBlockDurationOffset = 1901;
inline constexpr std::size_t kBlockCapacityOffset = 1903;
inline constexpr std::size_t kBlockCountOffset = 1907;
/// The fields before the block table.
inline constexpr std::size_t kFixedHeaderBytes = 1911;
inline constexpr std::size_t kBlockTableOffset = kFixedHeaderBytes;
inline constexpr std::size_t kBlockEntryBytes = sizeof(QCCBlockEntry);
/// A header without table entries: the fixed fields and the checksum.
inline constexpr uint64_t kMinHeaderBytes = kFixedHeaderBytes + 4;
/// The most table entries the writer accepts: a header of about 240 MB, whose table covers
/// 115 days of 1-second blocks. Readers take any capacity whose table fits the file.
inline constexpr int32_t kMaxBlockCapacity = 10'000'000;

/// 1915 + 24 x capacity, in 64 bits (capacity >= 0).
constexpr uint64_t HeaderBytes(int64_t capacity) {
  return kMinHeaderBytes + kBlockEntryBytes * static_cast<uint64_t>(capacity);
}

/// Writes the fixed fields of `header` (everything before the table) into `bytes`, which
/// holds kFixedHeaderBytes bytes; HeaderSize, BlockCapacity and BlockCount as they stand.
KORFILEIO_API void EncodeFixedHeader(const QCCHeaderRec& header, uint8_t* bytes);
/// Fills the fixed fields of `header` from kFixedHeaderBytes bytes; the table and the
/// checksum are left as they are.
KORFILEIO_API void DecodeFixedHeader(const uint8_t* bytes, QCCHeaderRec& header);
/// The whole header as on disk: the fixed fields, BlockCapacity entries (those `Blocks`
/// lacks are zero) and HeaderChecksum, 1915 + 24 x BlockCapacity bytes. BlockCapacity must
/// be 0 .. kMaxBlockCapacity.
KORFILEIO_API std::vector<uint8_t> EncodeHeader(const QCCHeaderRec& header);
/// The header checksum of a header image: word-XOR of its first size - 4 bytes.
KORFILEIO_API uint32_t HeaderChecksum(const uint8_t* image, uint64_t size);

// ---- blocks ------------------------------------------------------------------------------

/// Bytes of a block head that the reader's walk looks at: sync word, length, start and end.
inline constexpr std::size_t kBlockHeadBytes = 22;

/// The first fields of a block as read from disk.
struct BlockHead {
  uint16_t syncWord = 0;
  uint32_t length = 0;
  uint64_t startTimeStamp = 0;
  uint64_t endTimeStamp = 0;
};
inline BlockHead DecodeBlockHead(const uint8_t* bytes) {
  return {Load<uint16_t>(bytes), Load<uint32_t>(bytes + 2), Load<uint64_t>(bytes + 6),
          Load<uint64_t>(bytes + 14)};
}

/// P, the sample period in whole microseconds: trunc(1 / f x 1 000 000). Nothing when f is
/// not a number above 0 or P does not fit 64 bits.
KORFILEIO_API std::optional<uint64_t> SamplePeriodUs(double samplingFrequency);

/// Most samples a block of the maximal duration may hold: far above any acquisition rate,
/// it keeps the reader's per-block payload slot (4 bytes a sample) within 1 GiB.
inline constexpr uint64_t kMaxBlockSamples = uint64_t{1} << 28;

/// The samples a block of the maximal duration holds: trunc(M x 1000 / P) with the sample
/// period P = 1 / f x 1 000 000 not truncated. Nothing when f is not a finite number above
/// 0, M is 0, or the count is not 1 .. kMaxBlockSamples (a reader cannot size its cache
/// for such a file).
KORFILEIO_API std::optional<uint64_t> MaxBlockSamples(double samplingFrequency,
                                                      uint16_t maxBlockDurationMs);

/// Word-XOR checksum of a block as it lies on disk (its first Length - 4 bytes), from the
/// record's fixed bytes and its payload (Length >= 298; Payload may be null only when the
/// payload is empty).
KORFILEIO_API uint32_t BlockChecksum(const KorDataTypes::QCCRec& block);

}  // namespace Korvantis::QccFormat
