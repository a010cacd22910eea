/*
 * Writes each entry to standard output as one UTF-8 line, flushed at once, and returns 0 even when
 * the write fails.
 */
#include "log/KorLogging.h"

#include <cstdio>

#include "log/LogLevel.h"
#include "text/KorText.h"

namespace KorLogging {

int ConsoleLogger::Log(int level, const std::wstring& text) {
  std::string line = Korvantis::Text::WideToUtf8(std::wstring(LogLevelTag(level)) + text + L"\r\n");
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  return 0;
}

}  // namespace KorLogging
