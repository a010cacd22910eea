/*
 * Splits a reply into tokens in one pass over a copy with every blank turned into a space. Before
 * each token it trims both ends of the unread text, and it gives up on any quote problem with an
 * ERROR line.
 */
#include "plots/CommandParsing.h"

#include <algorithm>

#include "log/LogLevel.h"

namespace CommandParsing {

namespace {

constexpr bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

void Report(KorLogging::ILogFile* log, const wchar_t* reason, const std::wstring& command) {
  if (log == nullptr) return;
  log->Log(LogLevel::ERROR,
           std::wstring(L"CommandParsing::ParseCommandLine() - Error Processing command string, ") +
               reason + L" command string: " + command);
}

}  // namespace

std::vector<std::wstring> ParseCommandLine(const std::wstring& command, KorLogging::ILogFile* log) {
  // An even count is not enough: a quote inside an unquoted token stays in it, so a"b "c passes
  // here yet leaves its second quote unclosed below.
  if (std::count(command.begin(), command.end(), L'"') % 2 != 0) {
    Report(log, L"found mismatched quotes.", command);
    return {};
  }
  // Tokens are taken from the text with every blank made a space (a quoted tab included).
  std::wstring text = command;
  std::replace_if(text.begin(), text.end(), IsBlank, L' ');
  std::vector<std::wstring> tokens;
  std::size_t first = 0;
  std::size_t last = text.size();
  // For '  -x "a b"  ' this gives -x, which ends at the next space, then a b, taken from quote to
  // quote, after which first reaches the trimmed end and the loop stops.
  while (first < last) {
    while (first < last && text[first] == L' ') ++first;
    while (last > first && text[last - 1] == L' ') --last;
    if (first < last && text[first] == L'"') {
      const std::size_t close = text.find(L'"', first + 1);
      if (close == std::wstring::npos) {
        Report(log, L"unable to find matching  double quotes.", command);
        return {};
      }
      tokens.emplace_back(text, first + 1, close - first - 1);
      first = close + 1;
      continue;
    }
    // Capped at last so the final token stops at the trimmed end rather than at a trailing blank.
    const std::size_t space = std::min(text.find(L' ', first), last);
    // Blanks only leave nothing here: the one empty token.
    tokens.emplace_back(text, first, space - first);
    first = space + 1;
  }
  return tokens;
}

}  // namespace CommandParsing
