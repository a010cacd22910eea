#pragma once
// Operations on the text header of the record-file family: the default header that writers
// create, the time format, the key look-up and typed getters over it.
//
// Header text is wide text in memory, one character per header byte, ending at the first
// zero. Key lines read "-Key value value ...", ending in CR LF; a value holding spaces is
// double-quoted; a "#" ends the value text of a line and starts comment lines.

#include <ctime>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "KorExport.h"

class KORFILEIO_API FileHeaderProcessor {
 public:
  FileHeaderProcessor() = default;
  virtual ~FileHeaderProcessor() = default;

  /// The default header: four lines, each ending in CR LF: the magic line
  /// "######## Korvantis Data File Header", "-OriginalFileName" and the name in double
  /// quotes, "-TimeCreated" and "-TimeClosed" with FormatTime of the two times.
  std::wstring CreateHeader(std::wstring originalFileName, struct tm timeCreated,
                            struct tm timeClosed);

  /// "2017/05/03 14:07:09": tm_year + 1900 unpadded, then month (tm_mon + 1), day, hour,
  /// minute and second in two digits each, zero-filled on the left.
  std::wstring FormatTime(struct tm time);

  /// Looks `key` up in `headerText` and returns one inner vector per occurrence, holding
  /// that occurrence's values in order. The rules:
  /// - the key must begin with '-' (otherwise nothing is found) and must follow white
  ///   space, so a key at the very start of the text is not found;
  /// - it matches literally, without regard to ASCII case, and as a prefix: the rest of a
  ///   longer word becomes the first value ("-Time" finds "-TimeCreated ..." as
  ///   ["Created", ...]);
  /// - an occurrence takes the characters after the key up to CR, LF, '#' or the end of the
  ///   text, and needs at least one of them: a key directly followed by the line end is not
  ///   found, "-Key #c" is an occurrence with no values;
  /// - values are runs of non-blanks, or the inside of a double-quoted run (spaces kept,
  ///   quotes dropped) that follows white space;
  /// - occurrences do not overlap: one that lies inside the value text of an earlier one on
  ///   the same line is part of those values; keys inside comment lines are found.
  /// Linear in the length of the text; safe on any text.
  void GetHeaderValues(std::wstring_view headerText, std::wstring_view key,
                       std::vector<std::vector<std::wstring>>& occurrences);

  /// Sets `value` to the single value of `key` and returns true when the key occurs exactly
  /// once with exactly one value; returns false otherwise (`value` untouched).
  bool GetSingleValue(std::wstring_view headerText, std::wstring_view key, std::wstring& value);

  /// Typed getters: a value counts only when its key occurs exactly once with exactly one
  /// value; otherwise, and when the value is not a number, the default (-1, -1.0).
  int GetADMaxValue(std::wstring_view headerText);
  double GetSamplingFrequency(std::wstring_view headerText);
  /// Text getters: the single value, or "Unknown".
  std::wstring GetAcqEntName(std::wstring_view headerText);
  std::wstring GetFalcoraRev(std::wstring_view headerText);
  std::wstring GetHardwareSubSystemName(std::wstring_view headerText);
  std::wstring GetHardwareSubSystemType(std::wstring_view headerText);

 private:
  std::wostringstream mErrorText;  ///< kept for the error model; no operation writes it
};
