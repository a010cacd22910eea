#pragma once
// Record files for the fuzz targets of the readers and writers: the record types by a
// selector byte, files built from a compact input (a header text and records, literal or
// generated from a template, so that small inputs reach across sectors), and a brute-force
// model of the timestamp searches, computed from the record bytes by the rules of the file
// format, not by the library's code.
//
// The model is exact on files whose record times never decrease (what acquisition writes):
//   after(t)  the first record whose time is after t;
//   before(t) the last record whose time (a spike's last sample) is before t;
//   with(t)   the first record whose range holds t;
// each within the file's range checks. On other files a target checks only that what a
// search returns qualifies.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/KorDataTypes.h"

namespace KorFuzz {

struct RecordKind {
  KorDataTypes::KorDataType type;
  const char* extension;
  int size;             ///< record bytes (80 for raw data: the converted record)
  int timestampOffset;  ///< of the on-disk record
};

/// One of the readable record types (every fixed-size type, raw data, data-processing
/// errors) by `selector`.
const RecordKind& KindOf(uint8_t selector);
bool IsSpike(KorDataTypes::KorDataType type);

/// How a target builds a file from its input.
struct FileRecipe {
  const RecordKind* kind = nullptr;
  std::string headerText;  ///< after the magic line (or instead of it, see noMagic)
  bool noMagic = false;
  bool noZeroByte = false;     ///< pad the header block with spaces
  bool shortFile = false;      ///< cut the block: a file under 16384 bytes
  bool partialRecord = false;  ///< half a record after the last
  /// Generated records: this many (0: `body` holds the records as they stand); at most 4000,
  /// and of the types of 1044 bytes or more about 1100.
  int generated = 0;
  bool unordered = false;  ///< generated times may go back
  bool oddEnds =
      false;  ///< data-processing errors may end before they start; raw data: a damaged record
  std::string body;
};

/// Reads a recipe from the front of `input` (see the targets' notes); the rest is the body.
FileRecipe ReadRecipe(std::string_view input);
/// The recipe as input bytes again (the seed generators write their seeds this way).
std::string WriteRecipe(const FileRecipe& recipe);

/// The file's bytes. For raw data the channel count N and the framed records; `damaged`
/// gets the indices of records whose check word was broken.
struct BuiltFile {
  std::string bytes;
  int rawChannels = 0;
  std::vector<int> damaged;
};
BuiltFile BuildFile(const FileRecipe& recipe);

/// The searches' model over a file's records.
struct SearchModel {
  std::vector<uint64_t> afterKey, beforeKey, start, end, lastSample;
  bool ordered = true;  ///< the records' times never decrease
  bool raw = false;     ///< raw data: with(t) is the first record with exactly t, no range checks

  int Count() const { return static_cast<int>(afterKey.size()); }
  /// -1 for a search that must fail.
  int After(uint64_t t) const;
  int Before(uint64_t t) const;
  int With(uint64_t t) const;
  bool AfterQualifies(int i, uint64_t t) const { return afterKey[static_cast<std::size_t>(i)] > t; }
  bool BeforeQualifies(int i, uint64_t t) const {
    return beforeKey[static_cast<std::size_t>(i)] < t;
  }
  bool WithQualifies(int i, uint64_t t) const {
    return start[static_cast<std::size_t>(i)] <= t && t <= end[static_cast<std::size_t>(i)];
  }
};

/// The model of `count` records of `type`, `stride` bytes apart from `records`: span is
/// the examination's record time span; lead and trail the spike corrections.
SearchModel ModelOf(KorDataTypes::KorDataType type, const uint8_t* records, int count, int stride,
                    int64_t span, uint64_t lead, uint64_t trail);
/// The model of raw-data records (times only).
SearchModel RawModelOf(const std::vector<uint64_t>& times);

/// A record's time by its type's offset.
uint64_t StampOf(const uint8_t* record, int timestampOffset);

}  // namespace KorFuzz
