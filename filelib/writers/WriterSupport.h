#pragma once
// Small helpers shared by the record-file writers (internal to the library).

#include <ctime>

namespace Korvantis::WriterSupport {

/// The local time now.
inline std::tm LocalTimeNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace Korvantis::WriterSupport
