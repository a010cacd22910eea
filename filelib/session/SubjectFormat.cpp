/*
 * Converts a subject file's header and its comment and session records between memory and disk
 * bytes, and lists the records of a file without decoding them. ForEachField walks the header
 * fields in disk order, so EncodeHeader and DecodeHeaderFields share one layout. AppendComment and
 * AppendSession frame each record as marker, type, body and a ComputeWordXor checksum over every
 * byte of the record before it. DecodeComment and DecodeSession check the marker, the type and,
 * for comments, the length, then copy the stored checksum into the record. ScanRecords reads
 * through a ScanWindow, so each 64 KiB piece is read once, and notes each record's position and
 * size for later decoding.
 */
#include "session/SubjectFormat.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "records/FileTypes.h"
#include "session/ReadWriteFile.h"
#include "text/KorText.h"

namespace Korvantis::SubjectFormat {

using KorDataTypes::kSubjectCommentType;
using KorDataTypes::kSubjectRecordMarker;
using KorDataTypes::kSubjectSessionType;
using KorDataTypes::SubjectCommentRec;
using KorDataTypes::SubjectSessionRec;

namespace {

/// Calls field(address, bytes) for every header field in disk order (3275 bytes in all); the
/// subject block comes as field(nullptr, kSubjectBlockBytes).
template <class Header, class Field>
void ForEachField(Header& h, Field&& field) {
  // The order and sizes here are the disk layout: the subject block must land at
  // kSubjectBlockOffset and Checksum at kSubjectChecksumOffset, so reordering or resizing a field
  // moves those offsets too.
  field(h.TypeTag, sizeof h.TypeTag);
  field(&h.Carried30, 1);
  field(&h.Carried31, 1);
  field(h.Carried32, sizeof h.Carried32);
  field(h.Carried48, sizeof h.Carried48);
  field(&h.EncryptionType, 1);
  // The block has no address in the struct: EncodeHeader copies it from its own argument, and
  // DecodeHeaderFields steps over it and leaves it to the caller.
  field(nullptr, kSubjectBlockBytes);
  field(&h.Carried3249, 2);
  field(&h.Carried3251, 1);
  field(&h.Carried3252, 1);
  field(&h.GenderCode, 1);
  field(&h.HandednessCode, 1);
  field(h.Carried3255, sizeof h.Carried3255);
  field(&h.Checksum, 4);
}

// Copies the bytes as they lie in memory, so multi-byte values go out in host byte order, as with
// every memcpy in this file.
void AppendBytes(std::vector<uint8_t>& out, const void* data, std::size_t n) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  out.insert(out.end(), bytes, bytes + n);
}

/// Writes the record's head (marker and type) and, after `body`, its checksum.
template <class Body>
uint32_t AppendFramed(std::vector<uint8_t>& out, uint8_t type, Body&& body) {
  // start marks where this record begins, so the checksum covers only this record's head and body
  // even when out already holds earlier records.
  const std::size_t start = out.size();
  const uint16_t marker = kSubjectRecordMarker;
  AppendBytes(out, &marker, 2);
  AppendBytes(out, &type, 1);
  body();
  const uint32_t checksum =
      ComputeWordXor(out.data() + start, static_cast<uint32_t>(out.size() - start));
  AppendBytes(out, &checksum, 4);
  return checksum;
}

// The marker is read with memcpy because disk need not be aligned for a uint16_t; the caller must
// supply at least 3 bytes.
bool HeadIs(const uint8_t* disk, uint8_t type) {
  uint16_t marker;
  std::memcpy(&marker, disk, 2);
  return marker == kSubjectRecordMarker && disk[2] == type;
}

}  // namespace

// out advances inside the lambda, so each field lands right after the one before it; out must have
// room for kSubjectHeaderBytes.
void EncodeHeader(const SubjectHeaderRec& h, const uint8_t* block, uint8_t* out) {
  ForEachField(h, [&out, block](const void* field, std::size_t n) {
    std::memcpy(out, field != nullptr ? field : block, n);
    out += n;
  });
}

// Each field is overwritten in place, and the block's bytes are still counted so that in stays in
// step with the disk offsets.
void DecodeHeaderFields(const uint8_t* in, SubjectHeaderRec& h) {
  ForEachField(h, [&in](void* field, std::size_t n) {
    if (field != nullptr) std::memcpy(field, in, n);
    in += n;
  });
}

// Text is read only when the length is positive, so an empty comment encodes in 23 bytes; a 5-byte
// text gives 19 + 5 + 4 = 28.
void AppendComment(SubjectCommentRec& record, std::vector<uint8_t>& out) {
  const uint64_t length = record.TextLength;
  // The record is updated too, so the caller's copy ends up with the marker and checksum that were
  // actually written.
  record.Head.Marker = kSubjectRecordMarker;
  record.Head.Checksum = AppendFramed(out, kSubjectCommentType, [&] {
    AppendBytes(out, record.Carried7, sizeof record.Carried7);
    AppendBytes(out, &length, 8);
    if (length > 0) AppendBytes(out, record.Text, static_cast<std::size_t>(length));
  });
}

void AppendSession(SubjectSessionRec& record, std::vector<uint8_t>& out) {
  record.Head.Marker = kSubjectRecordMarker;
  record.Head.Checksum = AppendFramed(out, kSubjectSessionType, [&] {
    AppendBytes(out, record.SessionData, sizeof record.SessionData);
    AppendBytes(out, record.Carried8007, sizeof record.Carried8007);
  });
}

// The length sits at offset 11, after marker, type and the 8 carried bytes, and must equal
// diskBytes - 23 exactly. With diskBytes 28 it must be 5: the text fills bytes 19..23 and the
// checksum bytes 24..27.
bool DecodeComment(const uint8_t* disk, uint64_t diskBytes, SubjectCommentRec& record, char* text) {
  if (diskBytes < kCommentFixedBytes || !HeadIs(disk, kSubjectCommentType)) return false;
  uint64_t length;
  std::memcpy(&length, disk + 11, 8);
  if (length != diskBytes - kCommentFixedBytes) return false;
  record.Head.Marker = kSubjectRecordMarker;
  record.Head.RecordType = kSubjectCommentType;
  std::memcpy(record.Carried7, disk + 3, 8);
  record.TextLength = length;
  std::memcpy(text, disk + kCommentHeadBytes, static_cast<std::size_t>(length));
  // text must hold length + 1 bytes for this terminating zero.
  text[length] = '\0';
  record.Text = text;
  uint32_t checksum;
  std::memcpy(&checksum, disk + kCommentHeadBytes + length, 4);
  record.Head.Checksum = checksum;
  return true;
}

// Takes no size: the caller must supply kSessionBytes at disk, and the checksum is read from the
// last 4 of them.
bool DecodeSession(const uint8_t* disk, SubjectSessionRec& record) {
  if (!HeadIs(disk, kSubjectSessionType)) return false;
  record.Head.Marker = kSubjectRecordMarker;
  record.Head.RecordType = kSubjectSessionType;
  std::memcpy(record.SessionData, disk + 3, sizeof record.SessionData);
  std::memcpy(record.Carried8007, disk + 3 + sizeof record.SessionData, sizeof record.Carried8007);
  uint32_t checksum;
  std::memcpy(&checksum, disk + kSessionBytes - 4, 4);
  record.Head.Checksum = checksum;
  return true;
}

namespace {

/// A window of the file, refilled by whole pieces, so that the scan makes one read per
/// piece rather than one per record.
class ScanWindow {
 public:
  static constexpr std::size_t kPieceBytes = 64 * 1024;

  explicit ScanWindow(const ReadFunction& read) : mRead(read), mBytes(kPieceBytes) {}

  /// Points `at` to `n` (<= kPieceBytes) bytes at `offset`, which the caller knows the file
  /// holds. Returns 0 or the errno of the failed read (EIO for one that came back short).
  int Look(uint64_t offset, std::size_t n, const uint8_t*& at) {
    // Refills only when the requested bytes are not all inside the current window. The refill
    // starts at offset itself, so the window slides forward with the scan. A read near the end of
    // the file may return less than a piece, which is accepted as long as at least n bytes came
    // back.
    if (offset < mStart || offset + n > mStart + mFilled) {
      int error = 0;
      const int64_t got = mRead(offset, mBytes.data(), mBytes.size(), error);
      if (got < 0) return error != 0 ? error : EIO;
      mStart = offset;
      mFilled = static_cast<std::size_t>(got);
      if (mFilled < n) return EIO;
    }
    at = mBytes.data() + (offset - mStart);
    return 0;
  }

 private:
  // A reference only: the ReadFunction must outlive the window, as it does inside ScanRecords.
  const ReadFunction& mRead;
  std::vector<uint8_t> mBytes;
  uint64_t mStart = 0;
  std::size_t mFilled = 0;
};

}  // namespace

ScanResult ScanRecords(const ReadFunction& read, uint64_t from, uint64_t fileSize,
                       int64_t firstNumber, const std::wstring& path) {
  ScanResult result;
  ScanWindow window(read);
  uint64_t at = from;
  int64_t number = firstNumber;
  // Every failure discards the partial lists and reports scannedTo as from, so a caller gets
  // either every record this scan found or none.
  auto fail = [&](std::wstring why) {
    result.comments.clear();
    result.sessions.clear();
    result.scannedTo = from;
    result.error = std::move(why);
    return result;
  };
  while (at < fileSize) {
    const uint64_t left = fileSize - at;
    if (left < 3) break;  // a last record cut short in its head
    const uint8_t* head = nullptr;
    // Asks for up to 19 bytes, enough to reach a comment's length field; a session needs only its
    // 3-byte head here, since its size is fixed.
    const std::size_t look = static_cast<std::size_t>(std::min<uint64_t>(left, kCommentHeadBytes));
    if (int error = window.Look(at, look, head); error != 0) {
      return fail(L"Error indexing records. FilePath: " + path + L" (" +
                  ReadWriteFile::ErrorText(error) + L")");
    }
    uint16_t marker;
    std::memcpy(&marker, head, 2);
    const uint8_t type = head[2];
    if (marker != kSubjectRecordMarker ||
        (type != kSubjectCommentType && type != kSubjectSessionType)) {
      return fail(L"Failed to locate start of record:" + Text::FormatInt(number) + L"  FilePath: " +
                  path);
    }
    ListedRecord record{at, 0};
    if (type == kSubjectCommentType) {
      if (left < kCommentHeadBytes) break;  // cut short before its length
      uint64_t length;
      std::memcpy(&length, head + 11, 8);
      // left is checked first so that left - 23 cannot wrap, and length is compared with the room
      // left instead of being added, so a huge stored length cannot overflow. With left 100,
      // lengths up to 77 pass.
      if (left < kCommentFixedBytes || length > left - kCommentFixedBytes) {
        return fail(L"Error, the text length of record " + Text::FormatInt(number) + L" (" +
                    Text::FormatUInt(length) +
                    L" bytes) runs past the end of the file.  "
                    L"FilePath: " +
                    path);
      }
      record.diskBytes = kCommentFixedBytes + length;
    } else {
      if (left < kSessionBytes) break;  // cut short
      record.diskBytes = kSessionBytes;
    }
    auto& list = type == kSubjectCommentType ? result.comments : result.sessions;
    // Keeps each list's size within int, since the sector cache indexes records with int.
    if (list.size() >= static_cast<std::size_t>(INT_MAX)) {
      return fail(L"Error, the file holds more than " + Text::FormatInt(INT_MAX) +
                  L" records of one kind.  FilePath: " + path);
    }
    list.push_back(record);
    at += record.diskBytes;
    ++number;
  }
  // After a break for a cut-short last record, at still holds that record's start, which is what
  // scannedTo reports.
  result.scannedTo = at;
  return result;
}

}  // namespace Korvantis::SubjectFormat
