#pragma once
// The records of a QCC container (".qcc", type 10): one continuously sampled channel stored
// as variable-length blocks behind a binary header and a table of block-index entries.
// records/QccFormat.h has the byte layout on disk and the code that reads and writes it.
//
// Timestamps are unsigned 64-bit counts of microseconds. Bytes named Carried* are not
// interpreted anywhere: readers return them unchanged, writers store what the caller passed.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace KorDataTypes {

/// The word every block starts with.
inline constexpr uint16_t kQccSyncWord = 0xABCD;
/// Bytes of a block besides its payload: 294 fixed bytes before it, the checksum after it.
inline constexpr uint32_t kQccBlockFrameBytes = 298;

#pragma pack(push, 1)

/// One block. Bytes 0..293 are the block's first 294 bytes on disk; the payload is not part
/// of the record: `Payload` points to its Length - 298 bytes, which the record does not own
/// (a record from a reader points into that reader's cache, a record given to a writer to
/// the caller's buffer). Byte-packed: the 64-bit fields are unaligned, so read them by value
/// or with memcpy, never through a reference or pointer.
struct QCCRec {
  uint16_t SyncWord = kQccSyncWord;
  uint32_t Length = kQccBlockFrameBytes;  ///< bytes of the whole block on disk, >= 298
  uint64_t StartTimeStamp = 0;            ///< time of the first sample (us)
  uint64_t EndTimeStamp = 0;              ///< time of the last sample (us)
  uint32_t NumSamples = 0;                ///< samples in the block, at least 1
  uint8_t Carried26[268] = {};
  uint8_t* Payload = nullptr;  ///< Length - 298 opaque bytes, not owned
  uint32_t Checksum = 0;       ///< word-XOR of the block's first Length - 4 bytes on disk
};

#pragma pack(pop)

/// Bytes of a block that a QCCRec holds as they are on disk.
inline constexpr uint32_t kQccBlockFixedBytes = 294;

static_assert(std::is_standard_layout_v<QCCRec> && std::is_trivially_copyable_v<QCCRec>);
static_assert(offsetof(QCCRec, SyncWord) == 0 && offsetof(QCCRec, Length) == 2 &&
              offsetof(QCCRec, StartTimeStamp) == 6 && offsetof(QCCRec, EndTimeStamp) == 14 &&
              offsetof(QCCRec, NumSamples) == 22 && offsetof(QCCRec, Carried26) == 26 &&
              offsetof(QCCRec, Payload) == kQccBlockFixedBytes &&
              offsetof(QCCRec, Checksum) == kQccBlockFixedBytes + sizeof(uint8_t*));
// 302 bytes where pointers are 4 bytes wide, 306 where they are 8: always use sizeof.
static_assert(sizeof(QCCRec) == kQccBlockFixedBytes + sizeof(uint8_t*) + 4);

}  // namespace KorDataTypes

namespace Korvantis {

/// One entry of the block table: block `BlockNumber` (0 for the first block written,
/// counting every block) starts at byte `FileOffset`. 24 bytes, on disk as in memory.
struct QCCBlockEntry {
  uint64_t StartTimeStamp = 0;  ///< start time of the indexed block (us)
  uint64_t BlockNumber = 0;
  uint64_t FileOffset = 0;
};

static_assert(sizeof(QCCBlockEntry) == 24 && std::is_trivially_copyable_v<QCCBlockEntry>);
static_assert(offsetof(QCCBlockEntry, BlockNumber) == 8 &&
              offsetof(QCCBlockEntry, FileOffset) == 16);

/// The header of a container. An ordinary aligned structure, not a byte image: it is read
/// and written field by field (records/QccFormat.h), in the order of its members. A default
/// header is what a new container starts from; copying one copies the block table too.
struct QCCHeaderRec {
  /// "program/vnd.korvantis-qcc" (25 characters), zero-filled.
  char FormatTag[27] = "program/vnd.korvantis-qcc";
  uint8_t Carried27 = 1;
  uint8_t Carried28 = 0;
  uint8_t Carried29[16] = {};
  /// Bytes of the whole header: 1915 + 24 x BlockCapacity (the table and the checksum
  /// included); the first block starts here. The writer computes it.
  uint64_t HeaderSize = 1915;
  uint8_t Carried53[16] = {};
  uint8_t Carried69[1024] = {};
  uint8_t Carried1093[512] = {};
  uint8_t Carried1605[8] = {};
  double SamplingFrequency = 0;  ///< samples per second
  uint8_t Carried1621[128] = {};
  uint8_t Carried1749[8] = {};
  uint8_t Carried1757[4] = {};
  uint8_t Carried1761[128] = {};
  uint8_t Carried1889[8] = {};
  uint8_t Carried1897[4] = {};
  uint16_t MaxBlockDurationMs = 0;  ///< the longest time one block may span (ms)
  int32_t BlockCapacity = 100;      ///< table entries reserved
  int32_t BlockCount = 0;           ///< entries in use, 0 <= BlockCount <= BlockCapacity
  /// The table: BlockCapacity entries once read or written, the first BlockCount in use.
  std::vector<QCCBlockEntry> Blocks;
  uint32_t HeaderChecksum = 0;  ///< word-XOR of the HeaderSize - 4 bytes before it
};

}  // namespace Korvantis
