#pragma once
// A minimal logging interface with a console implementation, for tools that have no log file.

#include <string>

namespace KorLogging {

class ILogFile {
 public:
  virtual ~ILogFile() = default;
  /// Writes one entry; 0 on success.
  virtual int Log(int level, const std::wstring& text) = 0;
};

/// Writes the level tag, the text and "\r\n" to standard output (UTF-8).
class ConsoleLogger : public ILogFile {
 public:
  int Log(int level, const std::wstring& text) override;
};

}  // namespace KorLogging
