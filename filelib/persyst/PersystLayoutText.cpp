/*
 * Composes a layout file's text into a caller's std::string. AppendLayout writes the [FileInfo]
 * lines itself, then passes the string in turn to the channel, sample-time and patient helpers and
 * to AppendCommentLine for each comment. Each helper checks a value before appending it and
 * returns a non-empty wide reason at the first value that would break the key-and-line structure.
 * AppendLayout stops there and passes that reason up, leaving whatever was already appended.
 * Numbers go through std::to_chars, so the text does not change with the locale.
 */
#include "persyst/PersystLayoutText.h"

#include <fmt/xchar.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "persyst/PersystKeys.h"

namespace Korvantis::PersystLayoutText {

namespace {

using KorDataTypes::PersystComment;
using KorDataTypes::PersystLayRec;
using PersystKeys::kLineEnd;

// Fixes the record's field sizes. If any of them changes, the build stops here, so the widths used
// for the [Patient] lines are looked at again together with the record.
static_assert(sizeof(PersystLayRec::First) == 80 && sizeof(PersystLayRec::Last) == 80 &&
                  sizeof(PersystLayRec::BirthDate) == 10 && sizeof(PersystLayRec::ID) == 200 &&
                  sizeof(PersystLayRec::TestDate) == 10 && sizeof(PersystLayRec::TestTime) == 12 &&
                  sizeof(PersystLayRec::Physician) == 80 &&
                  sizeof(PersystLayRec::Technician) == 80 &&
                  sizeof(PersystLayRec::Medications) == 400 &&
                  sizeof(PersystLayRec::Comments1) == 200 &&
                  sizeof(PersystLayRec::Comments2) == 200,
              "the [Patient] table's widths follow the record");

/// A char field's text: up to its first zero byte, at most its width.
std::string_view FieldText(const char* field, std::size_t width) {
  // strnlen stops at the width, so a field filled to its last byte with no zero yields all of it.
  // A BirthDate of ten digits gives ten characters; "AB" followed by zeros gives "AB".
  return {field, strnlen(field, width)};
}

bool HasLineBreak(std::string_view text) {
  // A lone CR or a lone LF counts as a break, as well as the pair.
  return text.find_first_of("\r\n") != std::string_view::npos;
}

void AppendInt(std::string& out, int64_t value) {
  // 24 bytes hold any int64_t (at most 19 digits plus a sign), so to_chars always has room and
  // r.ptr marks the end of the digits.
  char buffer[24];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, r.ptr);
}

// to_chars writes what printf writes in the "C" locale ("nan", "inf" included); a fixed
// double needs at most 309 digits before the point.
void AppendFormatted(std::string& out, double value, std::chars_format format, int precision) {
  char buffer[400];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
  out.append(buffer, r.ptr);
}

void AppendFixed3(std::string& out, double value) {
  AppendFormatted(out, value, std::chars_format::fixed, 3);
}

void AppendLine(std::string& out, std::string_view text) {
  out.append(text);
  out.append(kLineEnd);
}

void AppendKeyLine(std::string& out, std::string_view key, std::string_view value) {
  out.append(key);
  out.push_back('=');
  out.append(value);
  out.append(kLineEnd);
}

// Copies each byte into one wchar_t. It is only used to put the ASCII keys into messages.
std::wstring Widen(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

std::wstring AppendChannels(const PersystLayRec& layout, std::string& out) {
  const uint32_t count = layout.NumChannels;
  const KorDataTypes::PersystChannelEntry* channels = layout.ChannelMap;
  if (count > 0 && channels == nullptr) {
    return fmt::format(L"the record lists {} channels but has no channel map", count);
  }
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t length = channels[i].NameLength;
    const char* name = channels[i].Name;
    if (length <= 0) {
      return fmt::format(L"the name of the channel at index {} has the length {}", i, length);
    }
    if (name == nullptr) return fmt::format(L"the channel at index {} has no name", i);
    // NameLength alone bounds the name; the name is not cut at a zero byte.
    const std::string_view text(name, static_cast<std::size_t>(length));
    if (HasLineBreak(text)) {
      return fmt::format(L"the name of the channel at index {} holds a line break", i);
    }
    if (text.find('=') != std::string_view::npos) {
      return fmt::format(L"the name of the channel at index {} holds \"=\"", i);
    }
    // The reader takes digits only: a negative number would lose the channel.
    const int32_t number = channels[i].ChannelNumber;
    if (number < 0) {
      return fmt::format(L"the channel at index {} has the negative number {}", i, number);
    }
    out.append(text);
    out.push_back('=');
    AppendInt(out, number);
    out.append(kLineEnd);
  }
  return {};
}

std::wstring AppendSampleTimes(const PersystLayRec& layout, std::string& out) {
  const uint32_t count = layout.NumSampleTimes;
  const KorDataTypes::PersystSampleTimeEntry* times = layout.SampleTimes;
  if (count > 0 && times == nullptr) {
    return fmt::format(L"the record lists {} sample times but has no sample-time list", count);
  }
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t sample = times[i].SampleNumber;
    // The check below treats NaN as well as negatives as not finite, because !(time >= 0) is true
    // for both. A time of -0.0 passes the check and is then set to 0, so -0.0 prints as "0.000",
    // while 12.3456 prints as "12.346".
    double time = times[i].Time;
    // A line the reader would not take back (it reads digits only) is refused, not lost.
    if (sample < 0 || !(time >= 0) || std::isinf(time)) {
      return fmt::format(L"the sample time at index {} ({}={}) is negative or not finite", i,
                         sample, time);
    }
    if (time == 0) time = 0;  // no "-0.000"
    AppendInt(out, sample);
    out.push_back('=');
    AppendFixed3(out, time);
    out.append(kLineEnd);
  }
  return {};
}

std::wstring AppendPatient(const PersystLayRec& layout, std::string& out) {
  for (const PersystKeys::PatientField& field : PersystKeys::kPatientFields) {
    const std::string_view value = FieldText(PersystKeys::FieldBytes(layout, field), field.width);
    if (HasLineBreak(value)) {
      return fmt::format(L"the patient field {} holds a line break", Widen(field.key));
    }
    AppendKeyLine(out, field.key, value);  // an unset single character gives an empty value
  }
  return {};
}

}  // namespace

std::string FormatCalibration(double value) {
  std::string out;
  // General format with precision 6 drops trailing zeros and switches to exponent form for large
  // or small values: 0.5 gives "0.5", and 1234567 gives "1.23457e+06".
  AppendFormatted(out, value, std::chars_format::general, 6);
  return out;
}

CommentStatus AppendCommentLine(const PersystComment& comment, std::string& out) {
  const std::string_view text = FieldText(comment.Text, sizeof comment.Text);
  // The empty check comes before the line-break check, so a text whose first byte is zero is
  // skipped whatever the rest of the field holds.
  if (text.empty()) return CommentStatus::kEmpty;
  if (HasLineBreak(text)) return CommentStatus::kLineBreak;
  // An onset of 1.5 and a duration of 2 give "1.500,2.000,0,100," followed by the text.
  AppendFixed3(out, comment.Onset);
  out.push_back(',');
  AppendFixed3(out, comment.Duration);
  out.append(",0,100,");
  out.append(text);
  out.append(kLineEnd);
  return CommentStatus::kWritten;
}

std::wstring AppendLayout(const PersystLayRec& layout, std::string& out) {
  const std::string_view fileName = FieldText(layout.FileName, sizeof layout.FileName);
  // This check runs before anything is appended, so this refusal leaves `out` as it was.
  if (HasLineBreak(fileName)) return L"the file name holds a line break";

  AppendLine(out, PersystKeys::kFileInfo);
  AppendKeyLine(out, "File", fileName);
  AppendLine(out, "FileType=Interleaved");
  out.append("SamplingRate=");
  AppendInt(out, layout.SamplingRate);
  out.append(kLineEnd);
  AppendLine(out, "HeaderLength=0");
  AppendKeyLine(out, "Calibration", FormatCalibration(layout.Calibration));
  out.append("WaveformCount=");
  AppendInt(out, layout.WaveformCount);
  out.append(kLineEnd);
  AppendLine(out, "DataType=0");

  // The sections follow in a fixed order. Each helper appends its body directly after the section
  // line written just before it.
  AppendLine(out, PersystKeys::kChannelMap);
  if (std::wstring reason = AppendChannels(layout, out); !reason.empty()) return reason;
  AppendLine(out, PersystKeys::kSampleTimes);
  if (std::wstring reason = AppendSampleTimes(layout, out); !reason.empty()) return reason;
  AppendLine(out, PersystKeys::kPatient);
  if (std::wstring reason = AppendPatient(layout, out); !reason.empty()) return reason;

  AppendLine(out, PersystKeys::kComments);
  const uint32_t count = layout.NumComments;
  if (count > 0 && layout.Comments == nullptr) {
    return fmt::format(L"the record lists {} comments but has no comment list", count);
  }
  for (uint32_t i = 0; i < count; ++i) {
    // Only kLineBreak stops the layout. A kEmpty comment is left out and the loop goes on with the
    // next one.
    if (AppendCommentLine(layout.Comments[i], out) == CommentStatus::kLineBreak) {
      return fmt::format(L"the text of the comment at index {} holds a line break", i);
    }
  }
  return {};
}

}  // namespace Korvantis::PersystLayoutText
