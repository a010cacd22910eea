#pragma once
// The converted raw-data record that the library hands to its callers and takes from them.
// It is not the on-disk form (see records/RawRecord.h): the samples live in a separate array
// and the record holds a pointer to it.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace KorDataTypes {

/// Words of hardware data between the parallel input value and the first sample.
inline constexpr int kRawExtraWordCount = 10;

/// One raw acquisition packet in memory: 80 bytes, pointer width notwithstanding.
///
/// N, the number of channels of the record, is PacketSize - 10; `Samples` then points to N
/// signed 32-bit samples, one per channel. The record does not own them: a record from a
/// reader points into that reader's cache (valid until the reader evicts the sector), a
/// record given to a writer points to the caller's array.
class QRDRec {
 public:
  uint32_t PacketId = 1;
  uint32_t PacketSize = 10;  ///< N + 10
  uint64_t TimeStamp = 0;    ///< microseconds
  uint32_t Status = 0;
  uint32_t ParallelInput = 0;  ///< value of the parallel input port
  uint32_t ExtraWords[kRawExtraWordCount] = {};
  int32_t* Samples = nullptr;  ///< N samples, not owned
  uint32_t CheckWord = 0;      ///< the record's check word as read from a file (readers only)
  /// Zero; fills the record to 80 bytes (8 bytes with 4-byte pointers, 4 with 8-byte ones).
  uint8_t Reserved[16 - sizeof(int32_t*) - sizeof(uint32_t)] = {};
};

static_assert(sizeof(QRDRec) == 80);
static_assert(std::is_standard_layout_v<QRDRec> && std::is_trivially_copyable_v<QRDRec>);
static_assert(offsetof(QRDRec, PacketId) == 0 && offsetof(QRDRec, PacketSize) == 4 &&
              offsetof(QRDRec, TimeStamp) == 8 && offsetof(QRDRec, Status) == 16 &&
              offsetof(QRDRec, ParallelInput) == 20 && offsetof(QRDRec, ExtraWords) == 24 &&
              offsetof(QRDRec, Samples) == 64 &&
              offsetof(QRDRec, CheckWord) == 64 + sizeof(int32_t*) &&
              offsetof(QRDRec, Reserved) == 68 + sizeof(int32_t*));

}  // namespace KorDataTypes
