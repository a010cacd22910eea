/*
 * Provides the process-wide clock, reading the coarse monotonic clock and converting it to whole
 * milliseconds, held as one function-local static instance.
 */
#include "readers/MillisecondClock.h"

#include <time.h>

namespace Korvantis {

MillisecondClock::~MillisecondClock() = default;

namespace {

class CoarseMonotonicClock final : public MillisecondClock {
 public:
  uint64_t NowMilliseconds() const override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    // For example, 5 s and 2,500,000 ns give 5002 ms.
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  }
};

}  // namespace

const MillisecondClock& SystemMillisecondClock() {
  static const CoarseMonotonicClock clock;
  return clock;
}

}  // namespace Korvantis
