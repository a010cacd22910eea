#pragma once
// The disk forms of a subject file's header and records (layouts in session/SubjectRecords.h):
// encoding and decoding them, and the scan that lists the records of a file. No state.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "KorExport.h"
#include "session/SubjectRecords.h"

namespace Korvantis {

/// Bytes of the header on disk; the first record starts here.
inline constexpr uint32_t kSubjectHeaderBytes = 3275;
/// Offset of the header checksum, which covers the bytes before it.
inline constexpr uint32_t kSubjectChecksumOffset = 3271;
/// Offset and size of the subject block.
inline constexpr uint32_t kSubjectBlockOffset = 1073;
inline constexpr uint32_t kSubjectBlockBytes = 2176;
static_assert(kSubjectCheckAreaBytes + kSubjectFieldCount * kSubjectFieldBytes ==
              kSubjectBlockBytes);
/// The highest gender and handedness codes.
inline constexpr uint8_t kSubjectMaxCode = 3;

/// The type tag a subject file begins with (zero-terminated in its 30 bytes).
inline constexpr char kSubjectTypeTag[] = "program/vnd.korvantis-subject";
static_assert(sizeof kSubjectTypeTag <= sizeof SubjectHeaderRec::TypeTag);

}  // namespace Korvantis

namespace Korvantis::SubjectFormat {

/// Bytes of a comment before its text (marker, type, 8 bytes, length) and in all but text.
inline constexpr uint64_t kCommentHeadBytes = 19;
inline constexpr uint64_t kCommentFixedBytes = kCommentHeadBytes + 4;
/// Bytes of a session record.
inline constexpr uint64_t kSessionBytes = 8023;
/// What one record counts towards the byte limit of a sector, whatever its text length.
inline constexpr uint32_t kCommentAccountingBytes = 27;
inline constexpr uint32_t kSessionAccountingBytes = 8023;

/// A record found in the file: where it starts and how many bytes it spans.
struct ListedRecord {
  uint64_t position = 0;
  uint64_t diskBytes = 0;
};

/// Reads up to `count` bytes at `offset`; returns the bytes read (fewer only at the end of
/// the file) or -1 with the errno in `error`.
using ReadFunction =
    std::function<int64_t(uint64_t offset, void* buffer, std::size_t count, int& error)>;

/// The header's 3275 disk bytes: every field of `header` but the subject block, which is
/// `block` (kSubjectBlockBytes, already encrypted when it is to be).
KORFILEIO_API void EncodeHeader(const SubjectHeaderRec& header, const uint8_t* block, uint8_t* out);
/// Every field of the header but the subject block from its 3275 disk bytes; the block's
/// bytes are at in + kSubjectBlockOffset.
KORFILEIO_API void DecodeHeaderFields(const uint8_t* in, SubjectHeaderRec& header);

/// Appends the disk bytes of one record to `out` and stores the record's checksum in it.
/// The marker and type written are 0xABCD and the form's type, whatever the record holds.
KORFILEIO_API void AppendComment(KorDataTypes::SubjectCommentRec& record,
                                 std::vector<uint8_t>& out);
KORFILEIO_API void AppendSession(KorDataTypes::SubjectSessionRec& record,
                                 std::vector<uint8_t>& out);

/// Decodes a comment of `diskBytes` (23 + L) bytes at `disk`: its text goes to `text`, which
/// holds L + 1 bytes and gets a terminating zero. False when the bytes are not a comment of
/// that length.
KORFILEIO_API bool DecodeComment(const uint8_t* disk, uint64_t diskBytes,
                                 KorDataTypes::SubjectCommentRec& record, char* text);
/// Decodes a session of kSessionBytes at `disk`; false when they are not a session.
KORFILEIO_API bool DecodeSession(const uint8_t* disk, KorDataTypes::SubjectSessionRec& record);

/// The outcome of a scan.
struct ScanResult {
  std::vector<ListedRecord> comments;
  std::vector<ListedRecord> sessions;
  /// Where the records found end: the end of the file, or the start of a last record that
  /// the file holds only in part (such a record is not listed).
  uint64_t scannedTo = 0;
  /// Empty on success, else why the scan stopped, without the class and operation.
  std::wstring error;
};

/// Lists the records from `from` to the end of the file, `fileSize` bytes. Every record must
/// start with the marker and a known type (else the scan fails naming its number, counted
/// from `firstNumber`), a comment's length must keep it inside the file (else the scan fails
/// at once, without allocating for it), and the lists stay within int. Reads the file in
/// pieces of 64 KiB.
KORFILEIO_API ScanResult ScanRecords(const ReadFunction& read, uint64_t from, uint64_t fileSize,
                                     int64_t firstNumber, const std::wstring& path);

}  // namespace Korvantis::SubjectFormat
