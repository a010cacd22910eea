#pragma once
// Records of a session-index file (".qsif"): a 1098-byte header, then fixed-size session
// records of 8063 bytes, little-endian.
//
//   header  0  36    type tag, zero-terminated ("program/vnd.korvantis-session-index")
//          36   1    byte, default 1
//          37   1    byte, default 0
//          38  16    bytes
//          54  16    bytes
//          70 1024   bytes
//        1094   4    uint32 checksum: word-XOR of bytes 0..1093
//   record i starts at 1098 + i * 8063 (its layout is SessionIndexRec's)
//
// The library gives every byte but the tag, the two record timestamps and the checksums no
// meaning: it stores what the caller set and returns what the file holds.

#include <cstddef>
#include <cstdint>

namespace KorDataTypes {

#pragma pack(push, 1)

/// One session record; its memory layout is its disk layout.
struct SessionIndexRec {
  uint8_t SessionData[8035];  ///< defined by the writer of the session data
  uint64_t StartTimeStamp;    ///< microseconds
  uint64_t LastTimeStamp;     ///< microseconds
  uint8_t Carried8051[8];
  /// Word-XOR of bytes 0..8058; the library computes it into the caller's record when it
  /// writes the record.
  uint32_t Checksum;
};

#pragma pack(pop)

static_assert(sizeof(SessionIndexRec) == 8063);
static_assert(offsetof(SessionIndexRec, StartTimeStamp) == 8035 &&
              offsetof(SessionIndexRec, LastTimeStamp) == 8043 &&
              offsetof(SessionIndexRec, Carried8051) == 8051 &&
              offsetof(SessionIndexRec, Checksum) == 8059);

}  // namespace KorDataTypes

namespace Korvantis {

/// The header as callers see it: the disk fields in their order, naturally aligned (the
/// library reads and writes it field by field). A default-constructed header holds the
/// defaults a new file gets.
struct SessionIndexHeaderRec {
  char TypeTag[36] = "program/vnd.korvantis-session-index";  ///< SetHeader takes no other
  uint8_t Carried36 = 1;
  uint8_t Carried37 = 0;
  uint8_t Carried38[16] = {};
  uint8_t Carried54[16] = {};
  uint8_t Carried70[1024] = {};
  /// 0 after SetHeader; the word-XOR of the header's first 1094 bytes once the writing side
  /// is closed.
  uint32_t Checksum = 0;
};

static_assert(sizeof(SessionIndexHeaderRec::TypeTag) == 36);

}  // namespace Korvantis
