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

/// Why every live stream starts again on a new clock.
enum class NewClockReason {
  ServerStarted,  ///< the server started again (another run)
  TimesWentBack,  ///< the server's record times went back within its run
};

/// Every live stream starts again on a new clock, as the streaming client tells it once, before
/// any record of the new clock: what the plots hold belongs to another stretch of time.
struct NewClock {
  NewClockReason reason = NewClockReason::ServerStarted;
  uint64_t run = 0;  ///< the server's run now; 0 when it tells none
  /// Of times that went back: the first record time of the new clock; 0 otherwise.
  uint64_t firstTimestamp = 0;
};
