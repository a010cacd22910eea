#pragma once
// The clock behind the readers' cache access stamps.

#include <cstdint>

#include "KorExport.h"

namespace Korvantis {

/// A monotonic count of milliseconds in 64 bits (it never wraps in practice). Readers stamp
/// each cache access with it and evict the sector with the oldest stamp.
class KORFILEIO_API MillisecondClock {
 public:
  virtual ~MillisecondClock();
  /// Milliseconds since an arbitrary fixed start; never decreases. May be called from any
  /// thread.
  virtual uint64_t NowMilliseconds() const = 0;
};

/// The system's monotonic clock at its coarse (tick) resolution: a few nanoseconds a read,
/// which matters on the record-access path. The instance lives for the whole process.
KORFILEIO_API const MillisecondClock& SystemMillisecondClock();

}  // namespace Korvantis
