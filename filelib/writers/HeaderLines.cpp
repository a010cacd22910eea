#include "writers/HeaderLines.h"

#include <cwctype>
#include <vector>

namespace Korvantis::HeaderLines {

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\v' || c == L'\f'; }
constexpr std::wstring_view kTimeClosedKey = L"-TimeClosed";

bool IsLineBreak(wchar_t c) { return c == L'\r' || c == L'\n'; }

wchar_t FoldAscii(wchar_t c) {
  return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool StartsWithNoCase(std::wstring_view text, std::size_t pos, std::wstring_view key) {
  if (text.size() - pos < key.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (FoldAscii(text[pos + i]) != FoldAscii(key[i])) return false;
  }
  return true;
}

// End of the line starting at `pos`, its line end included (CR LF, LF or CR).
std::size_t LineEnd(const std::wstring& text, std::size_t pos) {
  std::size_t end = text.find_first_of(L"\r\n", pos);
  if (end == std::wstring::npos) return text.size();
  if (text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n') return end + 2;
  return end + 1;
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

void SetKeyLine(std::wstring& header, std::wstring_view key, const std::wstring& line,
                std::size_t keptChars, bool appendWhenMissing) {
  // Lines start at the start of the text and after every CR or LF: the reader takes a key
  // after any white space, a lone CR included.
  std::size_t insertAt = std::wstring::npos;
  std::wstring kept;
  kept.reserve(header.size() + line.size());
  for (std::size_t start = 0; start < header.size();) {
    std::size_t k = start;
    while (k < header.size() && IsBlank(header[k])) ++k;
    const std::size_t end = LineEnd(header, start);
    if (StartsWithNoCase(header, k, key)) {
      if (insertAt == std::wstring::npos) insertAt = kept.size();
    } else {
      kept.append(header, start, end - start);
    }
    start = end;
  }
  if (insertAt == std::wstring::npos) {
    if (!appendWhenMissing) return;
    if (!kept.empty() && !IsLineBreak(kept.back())) kept += L"\r\n";
    insertAt = kept.size();
  }
  if (insertAt + line.size() > keptChars) {
    // After the first line (the magic line), where no cut can reach it.
    const std::size_t firstLineEnd = kept.empty() ? 0 : LineEnd(kept, 0);
    insertAt = firstLineEnd;
    if (insertAt > 0 && !IsLineBreak(kept[insertAt - 1])) {
      kept.insert(insertAt, L"\r\n");
      insertAt += 2;
    }
  }
  kept.insert(insertAt, line);
  header.swap(kept);
}

}  // namespace Korvantis::HeaderLines
