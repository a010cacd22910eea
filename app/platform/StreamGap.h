#pragma once
// A stretch of one live stream whose records may not all have reached the plots, as the
// streaming client tells it: in order with the stream's records (every record handed on before
// the gap came before it, every one after it after).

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
  /// The stream started again on a new clock (a server started again): what came before
  /// belongs to another stretch, and how much was missed is not known; `first` and `last`
  /// then tell no stretch of lost time.
  bool restarted = false;
  /// With `restarted` for a server that started again: the mark of its new run, the same for
  /// every stream told of that restart (each in order with its own records), so that the plots
  /// start afresh once for it. 0 when not known: a server that tells no run, or times that
  /// went back within one run (each such telling is taken as it comes).
  uint64_t clock = 0;

  /// Whether some record stamped in [from, to] may be missing.
  bool Overlaps(uint64_t from, uint64_t to) const { return first <= to && last >= from; }
};
