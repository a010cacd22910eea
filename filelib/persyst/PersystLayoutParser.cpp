#include "persyst/PersystLayoutParser.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>

#include "persyst/PersystKeys.h"
#include "text/KorText.h"

namespace Korvantis {

namespace {

using KorDataTypes::PersystComment;
using KorDataTypes::PersystLayRec;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool HasCr(std::string_view text) { return text.find('\r') != std::string_view::npos; }

/// Accumulates the run of digits of `text` from `pos` on into `value` (carrying on from
/// the value passed in); returns where the run ends. Sets `overflow` once the value would
/// pass 64 bits (it then stops growing).
std::size_t ScanDigits(std::string_view text, std::size_t pos, uint64_t& value, bool& overflow) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  // While the value is below 10^18 no digit can overflow it: the common case runs without
  // a check per digit.
  constexpr uint64_t kSafe = 1000000000000000000u;
  while (pos < text.size()) {
    const unsigned digit = bytes[pos] - unsigned{'0'};
    if (digit > 9) break;
    if (value >= kSafe) {
      if (value > (std::numeric_limits<uint64_t>::max() - 9) / 10) {
        overflow = true;
        ++pos;
        continue;
      }
    }
    value = value * 10 + digit;
    ++pos;
  }
  return pos;
}

bool FitsInt32(uint64_t value, bool overflow) {
  return !overflow && value <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
}

// Powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

/// The leading integer of `text` as the C conversion reads it (blanks, a sign, digits; the
/// rest ignored); nothing when no digit starts it or it does not fit 32 bits.
std::optional<int32_t> LeadingInt32(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t first = i;
  int64_t magnitude = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
  }
  if (i == first) return std::nullopt;
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(value);
}

/// The leading floating-point number of `text` as the standard conversion reads it in the
/// "C" locale (decimal and hexadecimal, "inf" and "nan"); nothing when none starts it or the
/// conversion reports a range error (an overflow, or an underflow to 0 or a subnormal).
std::optional<double> LeadingDouble(std::string_view text) {
  const std::optional<Text::StandardDouble> converted = Text::StandardToDouble(text);
  if (!converted || converted->rangeError) return std::nullopt;
  return converted->value;
}

/// Copies `value` into a char field of `width` bytes, cut to the width, the rest zeroed
/// (so no byte of an earlier, longer value stays behind).
void CopyField(char* field, std::size_t width, std::string_view value) {
  const std::size_t n = std::min(width, value.size());
  std::memcpy(field, value.data(), n);
  std::memset(field + n, 0, width - n);
}

/// Splits "key=value" at the first "="; false when there is none or the key is empty.
bool SplitKeyValue(std::string_view line, std::string_view& key, std::string_view& value) {
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos || eq == 0) return false;
  key = line.substr(0, eq);
  value = line.substr(eq + 1);
  return true;
}

std::wstring Widen(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

}  // namespace

void ParsedPersystLayout::Reset() {
  record = PersystLayRec{};
  channels.clear();
  channelNames.clear();
  nameOffsets.clear();
  sampleTimes.clear();
  comments.clear();
}

void ParsedPersystLayout::Link() {
  for (std::size_t i = 0; i < channels.size(); ++i) {
    channels[i].Name = channelNames.data() + nameOffsets[i];
  }
  record.ChannelMap = channels.empty() ? nullptr : channels.data();
  record.NumChannels = static_cast<uint32_t>(channels.size());
  record.SampleTimes = sampleTimes.empty() ? nullptr : sampleTimes.data();
  record.NumSampleTimes = static_cast<uint32_t>(sampleTimes.size());
  record.Comments = comments.empty() ? nullptr : comments.data();
  record.NumComments = static_cast<uint32_t>(comments.size());
}

PersystLayoutParser::PersystLayoutParser(ParsedPersystLayout& layout, uint64_t sizeHint)
    : mLayout(layout), mSizeHint(sizeHint) {
  mLayout.Reset();
}

PersystLayoutParser::Status PersystLayoutParser::ParseText(std::string_view text,
                                                           ParsedPersystLayout& layout,
                                                           std::wstring* failure) {
  PersystLayoutParser parser(layout);
  Status status = parser.Feed(text);
  if (status == Status::kOk) status = parser.Finish();
  if (failure != nullptr) *failure = parser.FailureText();
  return status;
}

PersystLayoutParser::Status PersystLayoutParser::Feed(std::string_view bytes) {
  if (mStatus != Status::kOk) return mStatus;
  mBytesFed += bytes.size();
  const char* next = bytes.data();
  const char* const end = bytes.data() + bytes.size();
  if (!mCarry.empty()) {
    const void* lf = std::memchr(next, '\n', bytes.size());
    if (lf == nullptr) {
      mCarry.append(bytes);
      return mStatus;
    }
    mCarry.append(next, static_cast<const char*>(lf));
    if (!Line(mCarry)) return mStatus;
    mCarry.clear();
    next = static_cast<const char*>(lf) + 1;
  }
  while (next < end) {
    const void* lf = std::memchr(next, '\n', static_cast<std::size_t>(end - next));
    if (lf == nullptr) {
      mCarry.assign(next, end);
      break;
    }
    if (!Line(std::string_view(next,
                               static_cast<std::size_t>(static_cast<const char*>(lf) - next)))) {
      return mStatus;
    }
    next = static_cast<const char*>(lf) + 1;
  }
  return mStatus;
}

PersystLayoutParser::Status PersystLayoutParser::Finish() {
  if (mStatus != Status::kOk) return mStatus;
  if (!mCarry.empty()) {
    const bool ok = Line(mCarry);
    mCarry.clear();
    if (!ok) return mStatus;
  }
  std::vector<KorDataTypes::PersystSampleTimeEntry>& times = mLayout.sampleTimes;
  // The estimate never exceeds 12 bytes of list per 9 bytes of file; it is given back only
  // when most of it went unused (a file that is mostly other sections).
  if (times.size() < times.capacity() / 4) times.shrink_to_fit();
  mLayout.Link();
  return mStatus;
}

void PersystLayoutParser::ReserveSampleTimes() {
  if (mSampleTimesReserved || mSizeHint <= mBytesFed) return;
  mSampleTimesReserved = true;
  // The shortest usual line is "0=0.000" and CR LF: at most one entry per 9 bytes left
  // (the bytes of the piece being parsed are not counted, so small files reserve nothing).
  constexpr uint64_t kShortestLine = 9;
  const uint64_t entries = (mSizeHint - mBytesFed) / kShortestLine;
  if (entries > mLayout.sampleTimes.max_size()) return;
  mLayout.sampleTimes.reserve(mLayout.sampleTimes.size() + static_cast<std::size_t>(entries));
}

bool PersystLayoutParser::BadNumber(std::string_view what) {
  mStatus = Status::kBadNumber;
  mFailure =
      fmt::format(L"the {} on line {} does not convert to a number", Widen(what), mLineNumber);
  return false;
}

bool PersystLayoutParser::Line(std::string_view line) {
  ++mLineNumber;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty()) return true;
  if (line.front() == '[') {
    static constexpr std::pair<std::string_view, Section> kSections[] = {
        {PersystKeys::kFileInfo, Section::kFileInfo},
        {PersystKeys::kChannelMap, Section::kChannelMap},
        {PersystKeys::kSampleTimes, Section::kSampleTimes},
        {PersystKeys::kPatient, Section::kPatient},
        {PersystKeys::kComments, Section::kComments},
    };
    for (const auto& [name, section] : kSections) {
      if (line == name) {
        mSection = section;
        if (section == Section::kSampleTimes) ReserveSampleTimes();
        return true;
      }
    }
  }
  switch (mSection) {
    case Section::kNone: mStatus = Status::kLineBeforeSection; return false;
    case Section::kFileInfo: return FileInfoLine(line);
    case Section::kChannelMap: return ChannelMapLine(line);
    case Section::kSampleTimes: return SampleTimesLine(line);
    case Section::kPatient: PatientLine(line); return true;
    case Section::kComments: return CommentsLine(line);
  }
  return true;
}

bool PersystLayoutParser::FileInfoLine(std::string_view line) {
  std::string_view key, value;
  if (!SplitKeyValue(line, key, value) || value.empty() || HasCr(value)) return true;
  PersystLayRec& rec = mLayout.record;
  if (key == "File") {
    CopyField(rec.FileName, sizeof rec.FileName, value);
  } else if (key == "FileType") {
    CopyField(rec.FileType, sizeof rec.FileType, value);
  } else if (key == "Calibration") {
    std::optional<double> v = LeadingDouble(value);
    if (!v) return BadNumber("value of Calibration");
    rec.Calibration = *v;
  } else if (key == "SamplingRate" || key == "HeaderLength" || key == "WaveformCount" ||
             key == "DataType") {
    std::optional<int32_t> v = LeadingInt32(value);
    if (!v) return BadNumber("value of " + std::string(key));
    // Packed fields: assigned by name, never through a reference.
    if (key == "SamplingRate")
      rec.SamplingRate = *v;
    else if (key == "HeaderLength")
      rec.HeaderLength = *v;
    else if (key == "WaveformCount")
      rec.WaveformCount = *v;
    else
      rec.DataType = *v;
  }
  return true;
}

bool PersystLayoutParser::ChannelMapLine(std::string_view line) {
  std::string_view name, number;
  if (!SplitKeyValue(line, name, number) || number.empty()) return true;
  uint64_t channel = 0;
  bool overflow = false;
  if (ScanDigits(number, 0, channel, overflow) != number.size()) return true;
  if (name.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return true;
  if (!FitsInt32(channel, overflow)) return BadNumber("channel number");
  mLayout.nameOffsets.push_back(mLayout.channelNames.size());
  mLayout.channelNames.append(name);
  KorDataTypes::PersystChannelEntry entry;
  entry.NameLength = static_cast<int32_t>(name.size());
  entry.ChannelNumber = static_cast<int32_t>(channel);
  mLayout.channels.push_back(entry);
  return true;
}

// The hot path of a long recording's layout: one pass over "digits=time", the time digits
// with at most one ".", ending in a digit.
bool PersystLayoutParser::SampleTimesLine(std::string_view line) {
  uint64_t sample = 0;
  bool sampleOverflow = false;
  const std::size_t eq = ScanDigits(line, 0, sample, sampleOverflow);
  if (eq == 0 || eq == line.size() || line[eq] != '=') return true;
  const std::size_t timeStart = eq + 1;
  uint64_t mantissa = 0;  // every digit of the time, the point left out
  bool inexact = false;
  std::size_t pos = ScanDigits(line, timeStart, mantissa, inexact);
  std::size_t decimals = 0;
  if (pos < line.size() && line[pos] == '.') {
    const std::size_t end = ScanDigits(line, pos + 1, mantissa, inexact);
    decimals = end - (pos + 1);
    if (decimals == 0) return true;  // "5." and "." do not match
    pos = end;
  } else if (pos == timeStart) {
    return true;
  }
  if (pos != line.size()) return true;
  if (!FitsInt32(sample, sampleOverflow)) return BadNumber("sample number");

  double seconds = 0;
  if (!inexact && mantissa <= (uint64_t{1} << 53) && decimals < std::size(kExactPowersOfTen)) {
    // Both operands exact: the one rounding of the division gives the nearest double.
    seconds = static_cast<double>(mantissa) / kExactPowersOfTen[decimals];
  } else {
    const std::optional<double> converted = LeadingDouble(line.substr(timeStart));
    if (!converted) return BadNumber("time");
    seconds = *converted;
  }
  mLayout.sampleTimes.push_back(
      KorDataTypes::PersystSampleTimeEntry{static_cast<int32_t>(sample), seconds});
  return true;
}

void PersystLayoutParser::PatientLine(std::string_view line) {
  std::string_view key, value;
  if (!SplitKeyValue(line, key, value) || HasCr(value)) return;
  for (const PersystKeys::PatientField& field : PersystKeys::kPatientFields) {
    if (key != field.key) continue;
    char* bytes = PersystKeys::FieldBytes(mLayout.record, field);
    if (field.single) {
      *bytes = value.empty() ? '\0' : value.front();
    } else if (!value.empty()) {  // an empty value leaves the field as it is
      CopyField(bytes, field.width, value);
    }
    return;
  }
}

bool PersystLayoutParser::CommentsLine(std::string_view line) {
  std::string_view fields[4];
  std::size_t start = 0;
  for (std::string_view& field : fields) {
    const std::size_t comma = line.find(',', start);
    if (comma == std::string_view::npos || comma == start) return true;
    field = line.substr(start, comma - start);
    start = comma + 1;
  }
  const std::string_view text = line.substr(start);
  if (HasCr(text)) return true;
  PersystComment comment;
  std::optional<double> onset = LeadingDouble(fields[0]);
  if (!onset) return BadNumber("onset");
  std::optional<double> duration = LeadingDouble(fields[1]);
  if (!duration) return BadNumber("duration");
  std::optional<int32_t> third = LeadingInt32(fields[2]);
  if (!third) return BadNumber("third field");
  std::optional<int32_t> fourth = LeadingInt32(fields[3]);
  if (!fourth) return BadNumber("fourth field");
  comment.Onset = *onset;
  comment.Duration = *duration;
  comment.Field3 = *third;
  comment.Field4 = *fourth;
  CopyField(comment.Text, sizeof comment.Text, text);
  mLayout.comments.push_back(comment);
  return true;
}

}  // namespace Korvantis
