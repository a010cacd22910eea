#pragma once
// Severity levels of the application log. Callers pass the number; each prints as a
// 14-character tag ending in a space.

#include <string>

struct LogLevel {
  enum : int { FATAL = 0, ERROR = 1, WARNING = 2, NOTICE = 3, DATA = 4, DEBUG = 5 };
};

/// The tag of a level: "-*  ERROR  *- " and so on; "-* UNKNOWN *- " for any other number.
const wchar_t* LogLevelTag(int level);
