#include "writers/HeaderLines.h"

#include <cwctype>
#include <vector>

namespace Korvantis::HeaderLines {

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\v' || c == L'\f'; }

constexpr std::wstring_view kTimeClosedKey = L"-TimeClosed";
constexpr std::wstring_view kChannelKey = L"-NumADChannels ";

// Length of the channel-line run starting at `pos`, or 0 when there is none.
size_t ChannelRunLength(const std::wstring& text, size_t pos) {
  if (text.compare(pos, kChannelKey.size(), kChannelKey) != 0) return 0;
  size_t k = pos + kChannelKey.size();
  size_t digitsStart = k;
  while (k < text.size() && text[k] >= L'0' && text[k] <= L'9') ++k;
  if (k == digitsStart) return 0;
  if (text.compare(k, 2, L"\r\n") != 0) return 0;
  return k + 2 - pos;
}

}  // namespace

void ReplaceTimeClosedLines(std::wstring& header, const std::wstring& replacement) {
  size_t lineStart = 0;
  for (;;) {
    size_t k = lineStart;
    while (k < header.size() && IsBlank(header[k])) ++k;
    size_t next = lineStart;
    if (header.compare(k, kTimeClosedKey.size(), kTimeClosedKey) == 0) {
      size_t end = header.find_first_of(L"\r\n", k);
      if (end == std::wstring::npos) end = header.size();
      header.replace(lineStart, end - lineStart, replacement);
      next = lineStart + replacement.size();
    }
    size_t lf = header.find(L'\n', next);
    if (lf == std::wstring::npos) return;
    lineStart = lf + 1;
  }
}

void ReplaceOrAppendChannelLine(std::wstring& header, const std::wstring& line) {
  std::vector<std::pair<size_t, size_t>> runs;  // position, length
  for (size_t pos = header.find(kChannelKey); pos != std::wstring::npos;) {
    size_t len = ChannelRunLength(header, pos);
    if (len == 0) {
      pos = header.find(kChannelKey, pos + 1);
    } else {
      runs.emplace_back(pos, len);
      pos = header.find(kChannelKey, pos + len);
    }
  }
  if (runs.empty()) {
    if (!header.empty() && header.back() != L'\n') header += L"\r\n";
    header += line;
    return;
  }
  if (header.compare(runs.front().first, runs.front().second, line) == 0) return;
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) header.replace(it->first, it->second, line);
}

}  // namespace Korvantis::HeaderLines
