#pragma once
// Records of a subject file (".qsub"): a 3275-byte header whose subject block may be
// encrypted, then comment and session records of variable length, little-endian.
//
//   header    0   30   type tag, zero-terminated ("program/vnd.korvantis-subject")
//            30    1   byte, default 1
//            31    1   byte, default 0
//            32   16   bytes
//            48 1024   bytes
//          1072    1   encryption type: 0 none, 1 subject block encrypted
//          1073 2176   subject block: 128-byte check area, then four 512-byte texts
//          3249    2   uint16
//          3251    1   byte
//          3252    1   byte
//          3253    1   gender code 0..3
//          3254    1   handedness code 0..3
//          3255   16   bytes
//          3271    4   uint32 checksum: word-XOR of bytes 0..3270
//   records from 3275, in the order they were written:
//     comment   uint16 0xABCD, uint8 0, 8 bytes, uint64 text length L, L bytes of text,
//               uint32 checksum of the 19 + L bytes before it (23 + L bytes in all)
//     session   uint16 0xABCD, uint8 1, 8000 bytes, 16 bytes, uint32 checksum of the 8019
//               bytes before it (8023 bytes in all)
//
// In memory a record starts with the head SubjectRec; the checksum follows the type there,
// while on disk it comes last. Arrays of records have the stride of their form
// (SubjectCommentRec or SubjectSessionRec); calls take a pointer to the first record's head.

#include <cstddef>
#include <cstdint>

namespace KorDataTypes {

/// The marker that starts every record on disk.
inline constexpr uint16_t kSubjectRecordMarker = 0xABCD;
inline constexpr uint8_t kSubjectCommentType = 0;
inline constexpr uint8_t kSubjectSessionType = 1;

#pragma pack(push, 1)

/// The head of both forms of subject record.
struct SubjectRec {
  uint16_t Marker = kSubjectRecordMarker;
  uint8_t RecordType = kSubjectCommentType;  ///< 0 comment, 1 session
  /// Word-XOR of the record's disk bytes before its checksum; computed by the library into
  /// the caller's record when it writes the record.
  uint32_t Checksum = 0;
};

/// A comment record. A record the library hands out owns its text, which is TextLength
/// bytes followed by one zero byte and lives as long as the record; a record a caller
/// writes points to TextLength bytes of its own.
struct SubjectCommentRec {
  SubjectRec Head{kSubjectRecordMarker, kSubjectCommentType, 0};
  uint8_t Carried7[8] = {};
  uint64_t TextLength = 0;  ///< bytes of Text
  char* Text = nullptr;     ///< 8-bit text (UTF-8), not necessarily zero-terminated on disk
};

/// A session record.
struct SubjectSessionRec {
  SubjectRec Head{kSubjectRecordMarker, kSubjectSessionType, 0};
  uint8_t SessionData[8000] = {};
  uint8_t Carried8007[16] = {};
};

#pragma pack(pop)

static_assert(sizeof(SubjectRec) == 7);
static_assert(offsetof(SubjectRec, RecordType) == 2 && offsetof(SubjectRec, Checksum) == 3);
static_assert(sizeof(SubjectCommentRec) == 23 + sizeof(char*));
static_assert(offsetof(SubjectCommentRec, Carried7) == 7 &&
              offsetof(SubjectCommentRec, TextLength) == 15 &&
              offsetof(SubjectCommentRec, Text) == 23);
static_assert(sizeof(SubjectSessionRec) == 8023);
static_assert(offsetof(SubjectSessionRec, SessionData) == 7 &&
              offsetof(SubjectSessionRec, Carried8007) == 8007);

}  // namespace KorDataTypes

namespace Korvantis {

/// The subject block: a check area, then the subject's texts.
inline constexpr uint32_t kSubjectCheckAreaBytes = 128;
inline constexpr int kSubjectFieldCount = 4;
inline constexpr uint32_t kSubjectFieldBytes = 512;

/// The header as callers see it: the disk fields in their order, naturally aligned (the
/// library reads and writes it field by field). A default-constructed header holds the
/// defaults a new file gets.
struct SubjectHeaderRec {
  char TypeTag[30] = "program/vnd.korvantis-subject";  ///< SetHeader takes no other
  uint8_t Carried30 = 1;
  uint8_t Carried31 = 0;
  uint8_t Carried32[16] = {};
  uint8_t Carried48[1024] = {};
  uint8_t EncryptionType = 0;  ///< 0 none, 1 subject block encrypted under the password
  /// The subject block's check area. Written as it stands in a plain block; an encrypted
  /// block holds the library's check phrase instead.
  char CheckArea[kSubjectCheckAreaBytes] = {};
  /// Four zero-terminated 8-bit texts (UTF-8); the library gives them no names. An empty
  /// one is stored as "Not Specified".
  char SubjectFields[kSubjectFieldCount][kSubjectFieldBytes] = {};
  uint16_t Carried3249 = 0;
  uint8_t Carried3251 = 0;
  uint8_t Carried3252 = 0;
  uint8_t GenderCode = 0;      ///< 0..3
  uint8_t HandednessCode = 0;  ///< 0..3
  uint8_t Carried3255[16] = {};
  /// 0 after SetHeader; the word-XOR of the header's first 3271 bytes once the writing side
  /// is closed.
  uint32_t Checksum = 0;
};

static_assert(sizeof(SubjectHeaderRec::TypeTag) == 30);

}  // namespace Korvantis
