#include "readers/FileHeaderProcessor.h"

#include <limits>

#include "text/KorText.h"

namespace {

using Korvantis::Text::FoldAscii;

// White space as the header format knows it (ASCII only: the text is Latin-1).
bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f' || c == L'\v';
}

bool EndsValueText(wchar_t c) { return c == L'\r' || c == L'\n' || c == L'#'; }

bool KeyMatchesAt(std::wstring_view text, std::size_t pos, std::wstring_view key) {
  if (text.size() - pos < key.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i)
    if (FoldAscii(text[pos + i]) != FoldAscii(key[i])) return false;
  return true;
}

// Splits the value text of one occurrence: a double-quoted run after white space gives its
// inside, any other run of non-blanks is taken whole (quotes included).
std::vector<std::wstring> SplitValues(std::wstring_view values) {
  std::vector<std::wstring> out;
  std::size_t i = 0;
  const std::size_t n = values.size();
  while (i < n) {
    if (IsBlank(values[i])) {
      std::size_t r = i;
      while (r < n && IsBlank(values[r])) ++r;
      if (r < n && values[r] == L'"') {
        std::size_t close = values.find(L'"', r + 1);
        if (close != std::wstring_view::npos && close > r + 1) {
          out.emplace_back(values.substr(r + 1, close - r - 1));
          i = close + 1;
          continue;
        }
      }
      i = r;  // an unquoted run (or a quote without its pair) starts at r
    } else {
      std::size_t j = i;
      while (j < n && !IsBlank(values[j])) ++j;
      out.emplace_back(values.substr(i, j - i));
      i = j;
    }
  }
  return out;
}

std::wstring TwoDigits(int v) {
  std::wstring s = Korvantis::Text::FormatInt(v);
  if (v >= 0 && v < 10) s.insert(s.begin(), L'0');
  return s;
}

}  // namespace

std::wstring FileHeaderProcessor::CreateHeader(std::wstring originalFileName, struct tm timeCreated,
                                               struct tm timeClosed) {
  std::wstring h = L"######## Korvantis Data File Header\r\n";
  h += L"-OriginalFileName \"" + originalFileName + L"\"\r\n";
  h += L"-TimeCreated " + FormatTime(timeCreated) + L"\r\n";
  h += L"-TimeClosed " + FormatTime(timeClosed) + L"\r\n";
  return h;
}

std::wstring FileHeaderProcessor::FormatTime(struct tm time) {
  using Korvantis::Text::FormatInt;
  return FormatInt(static_cast<int64_t>(time.tm_year) + 1900) + L"/" + TwoDigits(time.tm_mon + 1) +
         L"/" + TwoDigits(time.tm_mday) + L" " + TwoDigits(time.tm_hour) + L":" +
         TwoDigits(time.tm_min) + L":" + TwoDigits(time.tm_sec);
}

void FileHeaderProcessor::GetHeaderValues(std::wstring_view headerText, std::wstring_view key,
                                          std::vector<std::vector<std::wstring>>& occurrences) {
  occurrences.clear();
  if (key.empty() || key.front() != L'-') return;
  const std::size_t n = headerText.size();
  std::size_t pos = 0;
  while (pos < n) {
    // The next key candidate is the first character after a run of white space; since the
    // key begins with '-', it can only start where such a run ends.
    while (pos < n && !IsBlank(headerText[pos])) ++pos;
    while (pos < n && IsBlank(headerText[pos])) ++pos;
    if (pos >= n) break;
    if (!KeyMatchesAt(headerText, pos, key)) continue;
    std::size_t valueStart = pos + key.size();
    std::size_t valueEnd = valueStart;
    while (valueEnd < n && !EndsValueText(headerText[valueEnd])) ++valueEnd;
    // No value text (the key is followed by CR, LF, '#' or the end): not an occurrence.
    // The search goes on from the key itself, since a key may hold white space.
    if (valueEnd == valueStart) continue;
    occurrences.push_back(SplitValues(headerText.substr(valueStart, valueEnd - valueStart)));
    pos = valueEnd;
  }
}

bool FileHeaderProcessor::GetSingleValue(std::wstring_view headerText, std::wstring_view key,
                                         std::wstring& value) {
  std::vector<std::vector<std::wstring>> occurrences;
  GetHeaderValues(headerText, key, occurrences);
  if (occurrences.size() != 1 || occurrences[0].size() != 1) return false;
  value = occurrences[0][0];
  return true;
}

int FileHeaderProcessor::GetADMaxValue(std::wstring_view headerText) {
  std::wstring text;
  if (!GetSingleValue(headerText, L"-ADMaxValue", text)) return -1;
  std::optional<int64_t> v = Korvantis::Text::ParseLeadingInt(text);
  if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) return -1;
  return static_cast<int>(*v);
}

double FileHeaderProcessor::GetSamplingFrequency(std::wstring_view headerText) {
  std::wstring text;
  if (!GetSingleValue(headerText, L"-SamplingFrequency", text)) return -1.0;
  std::optional<double> v = Korvantis::Text::ParseLeadingDouble(text);
  return v ? *v : -1.0;
}

std::wstring FileHeaderProcessor::GetAcqEntName(std::wstring_view headerText) {
  std::wstring text;
  return GetSingleValue(headerText, L"-AcqEntName", text) ? text : L"Unknown";
}

std::wstring FileHeaderProcessor::GetFalcoraRev(std::wstring_view headerText) {
  std::wstring text;
  return GetSingleValue(headerText, L"-FalcoraRev", text) ? text : L"Unknown";
}

std::wstring FileHeaderProcessor::GetHardwareSubSystemName(std::wstring_view headerText) {
  std::wstring text;
  return GetSingleValue(headerText, L"-HardwareSubSystemName", text) ? text : L"Unknown";
}

std::wstring FileHeaderProcessor::GetHardwareSubSystemType(std::wstring_view headerText) {
  std::wstring text;
  return GetSingleValue(headerText, L"-HardwareSubSystemType", text) ? text : L"Unknown";
}
