// The server-reply tokenizer over any text. The first byte picks how the rest becomes wide
// text (Latin-1 bytes, or little-endian 16-bit units, which reach every character the
// server's replies can carry). Checked on every input: the scan finishes, a reply without
// double quotes splits exactly at blanks (one empty token for blanks only), and a failure
// gives no tokens and one log line.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "plots/CommandParsing.h"

namespace {

class CountingLog : public KorLogging::ILogFile {
 public:
  int Log(int, const std::wstring&) override {
    ++lines;
    return 0;
  }
  int lines = 0;
};

bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

// The tokens of a text without double quotes.
std::vector<std::wstring> SplitAtBlanks(const std::wstring& text) {
  std::vector<std::wstring> tokens;
  std::wstring token;
  for (wchar_t c : text) {
    if (IsBlank(c)) {
      if (!token.empty()) tokens.push_back(token);
      token.clear();
    } else {
      token.push_back(c);
    }
  }
  if (!token.empty()) tokens.push_back(token);
  if (tokens.empty() && !text.empty()) tokens.emplace_back();
  return tokens;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::wstring text;
  if (data[0] & 1) {
    for (size_t i = 1; i + 1 < size; i += 2) {
      text.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
    }
  } else {
    for (size_t i = 1; i < size; ++i) text.push_back(static_cast<wchar_t>(data[i]));
  }
  CountingLog log;
  const std::vector<std::wstring> tokens = CommandParsing::ParseCommandLine(text, &log);
  if (text.find(L'"') == std::wstring::npos) {
    if (tokens != SplitAtBlanks(text) || log.lines != 0) std::abort();
  } else if (log.lines != 0 && !tokens.empty()) {
    std::abort();
  }
  if (log.lines > 1) std::abort();
  return 0;
}
