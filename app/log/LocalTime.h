#pragma once
// Local wall-clock time with milliseconds, and the clock type the log takes (injected in tests).

#include <functional>

struct LocalTime {
  int year = 0;         ///< e.g. 2024
  int month = 0;        ///< 1..12
  int day = 0;          ///< 1..31
  int hour = 0;         ///< 0..23
  int minute = 0;       ///< 0..59
  int second = 0;       ///< 0..60
  int millisecond = 0;  ///< 0..999
};

using LocalClock = std::function<LocalTime()>;

/// The current local time from the system clock (time zone as the C library sees it).
LocalTime SystemLocalTime();
