#include "commands/CommandWords.h"

namespace {

// A word ends at a space; tab, CR and LF have become spaces before the split.
constexpr bool IsSeparator(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}
// What is trimmed from both ends of the remaining text before each word.
constexpr bool IsTrimmed(wchar_t c) { return IsSeparator(c) || c == L'\v' || c == L'\f'; }

// [first, last) of `text` without the trimmed characters at either end.
void Trim(std::wstring_view text, std::size_t& first, std::size_t& last) {
  while (first < last && IsTrimmed(text[first])) ++first;
  while (last > first && IsTrimmed(text[last - 1])) --last;
}

}  // namespace

CommandSplit SplitCommandWords(std::wstring_view original, std::vector<std::wstring>& words) {
  words.clear();
  CommandSplit result;
  std::wstring line(original);
  for (wchar_t& c : line) {
    if (c == L'\t' || c == L'\r' || c == L'\n') c = L' ';
  }
  std::size_t first = 0;
  std::size_t last = line.size();
  while (first < last) {
    Trim(line, first, last);
    if (first < last && line[first] == L'"') {
      ++first;
      std::size_t close = first;
      while (close < last && line[close] != L'"') ++close;
      if (close == last) {
        result.ok = false;
        result.unmatchedText = line.substr(first, last - first);
        return result;
      }
      words.emplace_back(line.substr(first, close - first));
      first = close + 1;
      continue;
    }
    std::size_t space = first;
    while (space < last && !IsSeparator(line[space])) ++space;
    // Without a space (an empty trimmed text too) the word is all that remains.
    words.emplace_back(line.substr(first, space - first));
    first = space;
    if (first == last) break;
  }
  return result;
}

std::size_t FindCommentStart(std::wstring_view line) {
  std::size_t first = 0;
  std::size_t last = line.size();
  Trim(line, first, last);
  while (first < last) {
    while (first < last && IsTrimmed(line[first])) ++first;
    if (first == last) break;
    if (line[first] == L'"') {
      const std::size_t close = line.find(L'"', first + 1);
      if (close == std::wstring_view::npos || close >= last) return std::wstring_view::npos;
      first = close + 1;
      continue;
    }
    for (; first < last && !IsSeparator(line[first]); ++first) {
      if (line[first] == L'#') return first;
      if (line[first] == L'/' && first + 1 < last && line[first + 1] == L'/') return first;
    }
  }
  return std::wstring_view::npos;
}

bool CanBeQuotedInScript(std::wstring_view value) {
  return value.find(L'"') == std::wstring_view::npos;
}
