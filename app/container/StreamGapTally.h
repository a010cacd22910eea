#pragma once
// What the live streams missed (StreamGap), summed per stream and reason between two looks,
// so that the program's log can say at a steady pace that it fell behind and how much time
// was lost, however many gaps came in between.
//
// Threads: Add on the streaming threads (inside the container's lock), Take on the UI thread;
// one mutex of its own, taken last (after every other lock).

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/StreamGap.h"

class StreamGapTally {
 public:
  /// One stream's gaps of one reason.
  struct Stream {
    uint64_t gaps = 0;          ///< stretches of lost time
    uint64_t microseconds = 0;  ///< the time they span, summed
    uint64_t droppedRecords = 0;
    /// Starts on a new clock: no stretch of lost time is known of them.
    uint64_t restarts = 0;
    /// The marks of the server runs they started on (StreamGap::clock; 0 for a start the
    /// server did not mark).
    std::set<uint64_t> clocks;
  };
  /// Per stream (by name), in name order.
  using Streams = std::map<std::wstring, Stream>;
  struct Totals {
    Streams fellBehind;
    Streams connectionLost;

    bool Empty() const { return fellBehind.empty() && connectionLost.empty(); }
  };

  void Add(const StreamGap& gap, const std::wstring& objectName);
  /// What was added since the last call.
  Totals Take();

 private:
  std::mutex mMutex;
  Totals mTotals;
};
