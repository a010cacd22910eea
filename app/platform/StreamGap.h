#pragma once
// A stretch of one live stream whose records may not all have reached the plots, as the
// streaming client tells it: in order with the stream's records (every record handed on before
// the gap came before it, every one after it after). And a new clock of every stream.

#include <cstdint>

/// Why records of a live stream did not reach the plots.
enum class StreamGapReason {
  /// The program fell behind the server: records were dropped to keep memory bounded, or lost
  /// on the way.
  FellBehind,
  /// The connection to the server was lost and came back.
  ConnectionLost,
};

struct StreamGap {
  /// Records stamped from `first` to `last` (microseconds, both included) may be missing.
  uint64_t first = 0;
  uint64_t last = 0;
  /// Records known to be missing; 0 when not known.
  uint64_t droppedRecords = 0;
  StreamGapReason reason = StreamGapReason::FellBehind;

  /// Whether some record stamped in [from, to] may be missing.
  bool Overlaps(uint64_t from, uint64_t to) const { return first <= to && last >= from; }
};

/// Every live stream starts again on a new clock, as the streaming client tells it once, before
/// any record of the new clock: the server told another run (it started again, or its clock
/// went back), and what the plots hold belongs to another stretch of time.
struct NewClock {
  uint64_t run = 0;  ///< the server's run now
};
