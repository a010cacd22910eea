#pragma once
// Says in the program's log, at most once every 10 s, that the program fell behind the server
// (or missed records while the connection was lost) and how much time of each stream was
// lost, from what the plot container summed (StreamGapTally), and, one line each, every new
// clock of the live streams (the server started again, or its clock went back), as the
// streaming client told it once for every stream. The live plots report what they left out
// themselves; these lines tell the user why, without a box.
//
// UI thread only: the main window asks at every timer tick.

#include <chrono>

#include "container/StreamGapTally.h"

class LogFile;

class StreamGapWatch {
 public:
  static constexpr std::chrono::seconds kInterval{10};

  /// Neither owned; both must outlive the watch.
  StreamGapWatch(StreamGapTally& tally, LogFile& log);

  /// Unless a line went out less than kInterval before `now`, takes what the streams missed
  /// since the last look and logs it at WARNING: one line for what was dropped because the
  /// program fell behind, one for what the connection's loss cost, one for each new clock;
  /// nothing when nothing was missed.
  void Check(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

 private:
  StreamGapTally& mTally;
  LogFile& mLog;
  std::chrono::steady_clock::time_point mLastReport{};
  bool mReported = false;
};
