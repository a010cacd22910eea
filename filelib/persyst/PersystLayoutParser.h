#pragma once
// The hand-written parser of a layout file (".lay"): lines split at LF with one trailing CR
// removed, empty lines skipped, the section names "[FileInfo]", "[ChannelMap]",
// "[SampleTimes]", "[Patient]" and "[Comments]" matched exactly, every other line parsed by
// the rule of its section:
//
//   [FileInfo]     key=value: the key up to the first "=", the value not empty.
//   [ChannelMap]   name=digits.
//   [SampleTimes]  digits=time, the time digits with at most one ".", ending in a digit.
//   [Patient]      key=value, the value may be empty.
//   [Comments]     four fields, none empty, at the first four commas, then the text (may be
//                  empty; it keeps any further commas).
//
// A value (or comment text) that holds a CR makes its line not match. A line that does not
// match is ignored, as is an unknown key. A line before the first section fails the parse,
// as does a number that does not convert (numbers are read as the standard C conversions
// read them in the "C" locale: leading blanks skipped, trailing text ignored, hexadecimal
// floating-point numbers taken; a floating-point range error fails, and integers must fit
// 32 bits). Lines of any length are handled; memory follows the longest line and the lists.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "KorExport.h"
#include "persyst/PersystRecords.h"

namespace Korvantis {

/// A parsed layout: the record and the lists behind its three pointers, which point into
/// this object once Link() has run and stay valid until the lists next change.
struct KORFILEIO_API ParsedPersystLayout {
  KorDataTypes::PersystLayRec record;
  std::vector<KorDataTypes::PersystChannelEntry> channels;  ///< Name null until Link()
  std::string channelNames;                                 ///< the names back to back
  std::vector<std::size_t> nameOffsets;  ///< where each channel's name starts in it
  std::vector<KorDataTypes::PersystSampleTimeEntry> sampleTimes;
  std::vector<KorDataTypes::PersystComment> comments;

  ParsedPersystLayout() = default;
  ParsedPersystLayout(const ParsedPersystLayout&) = delete;
  ParsedPersystLayout& operator=(const ParsedPersystLayout&) = delete;

  /// The default record (all zeros but the file type), no lists.
  void Reset();
  /// Points the record at the lists, with their counts (null and 0 for an empty list).
  void Link();
};

class KORFILEIO_API PersystLayoutParser {
 public:
  enum class Status {
    kOk,
    kLineBeforeSection,  ///< FailedLine() is the line's number, counted from 1
    kBadNumber,          ///< FailureText() says which value of which line
  };

  /// Resets `layout` and fills it as lines arrive; `layout` must outlive the parser.
  /// `sizeHint`: the file's length when known (0 if not); it lets the sample-time list be
  /// allocated once instead of growing line by line.
  explicit PersystLayoutParser(ParsedPersystLayout& layout, uint64_t sizeHint = 0);

  /// Takes the next bytes of the file; a line may span calls. After a failure every later
  /// call returns that failure again and parses nothing.
  Status Feed(std::string_view bytes);
  /// Parses the last line when the file does not end with LF, then links the record.
  Status Finish();

  int FailedLine() const { return mLineNumber; }
  const std::wstring& FailureText() const { return mFailure; }

  /// Parses a whole file's text in one go (Feed, then Finish).
  static Status ParseText(std::string_view text, ParsedPersystLayout& layout,
                          std::wstring* failure);

 private:
  enum class Section { kNone, kFileInfo, kChannelMap, kSampleTimes, kPatient, kComments };

  bool Line(std::string_view line);
  bool FileInfoLine(std::string_view line);
  bool ChannelMapLine(std::string_view line);
  bool SampleTimesLine(std::string_view line);
  void PatientLine(std::string_view line);
  bool CommentsLine(std::string_view line);
  bool BadNumber(std::string_view what);
  void ReserveSampleTimes();

  ParsedPersystLayout& mLayout;
  Section mSection = Section::kNone;
  Status mStatus = Status::kOk;
  int mLineNumber = 0;
  uint64_t mSizeHint = 0;
  uint64_t mBytesFed = 0;  ///< including the current Feed's
  bool mSampleTimesReserved = false;
  std::string mCarry;  ///< the start of a line whose LF has not arrived yet
  std::wstring mFailure;
};

}  // namespace Korvantis
