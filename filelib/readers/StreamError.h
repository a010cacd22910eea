#pragma once
// The system's error text for a failed stream operation: the text of errno when the
// operation set it, else the exception's own text, else "Unknown exception". Used after
// "Microsoft Error Code: " and " Error: " in the library's error lines.

#include <cerrno>
#include <exception>
#include <string>
#include <system_error>

#include "text/KorText.h"

namespace Korvantis {

/// `savedErrno`: errno as it stood right after the failed call (set errno to 0 before it).
inline std::wstring StreamErrorText(const std::exception& e, int savedErrno) {
  if (savedErrno != 0) return Text::Utf8ToWide(std::generic_category().message(savedErrno));
  const char* what = e.what();
  if (what == nullptr || *what == '\0') return L"Unknown exception";
  return Text::Utf8ToWide(what);
}

}  // namespace Korvantis
