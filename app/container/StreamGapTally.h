#pragma once
// What the live streams missed (StreamGap), summed per stream and reason between two looks,
// so that the program's log can say at a steady pace that it fell behind and how much time
// was lost, however many gaps came in between; and the new clocks of every stream (NewClock),
// each kept to be told once.
//
// Threads: Add and AddNewClock on the streaming threads (after the container's lock is let
// go), Take on the UI thread; one mutex of its own, taken alone.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/StreamGap.h"

class StreamGapTally {
 public:
  /// One stream's gaps of one reason.
  struct Stream {
    uint64_t gaps = 0;          ///< stretches of lost time
    uint64_t microseconds = 0;  ///< the time they span, summed
    uint64_t droppedRecords = 0;
  };
  /// Per stream (by name), in name order.
  using Streams = std::map<std::wstring, Stream>;
  /// The most new clocks kept between two looks; those past it are only counted.
  static constexpr std::size_t kMaxNewClocks = 16;
  struct Totals {
    Streams fellBehind;
    Streams connectionLost;
    std::vector<NewClock> newClocks;  ///< in the order told
    uint64_t newClocksNotKept = 0;    ///< told past kMaxNewClocks

    bool Empty() const { return fellBehind.empty() && connectionLost.empty() && newClocks.empty(); }
  };

  void Add(const StreamGap& gap, const std::wstring& objectName);
  void AddNewClock(const NewClock& clock);
  /// What was added since the last call.
  Totals Take();

 private:
  std::mutex mMutex;
  Totals mTotals;
};
