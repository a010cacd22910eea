#pragma once
// Says in the program's log, at most once every 10 s, that the program fell behind the server
// (or missed records while the connection was lost) and how much time of each stream was
// lost, from what the plot container summed (StreamGapTally); streams that started again on a
// new clock are named on a line of their own, with no time lost (none is known). A server's
// start reaches each stream apart, with the mark of its run: streams that come onto a clock
// whose mark an earlier line named already (their tellings straddled two lines) are named on
// a line that says they joined it, so one start of the server never reads as several. The
// live plots report what they left out themselves; these lines tell the user why, without a
// box.
//
// UI thread only: the main window asks at every timer tick.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "container/StreamGapTally.h"

class LogFile;

class StreamGapWatch {
 public:
  static constexpr std::chrono::seconds kInterval{10};

  /// Neither owned; both must outlive the watch.
  StreamGapWatch(StreamGapTally& tally, LogFile& log);

  /// Unless a line went out less than kInterval before `now`, takes what the streams missed
  /// since the last look and logs it at WARNING: one line for what was dropped because the
  /// program fell behind, one for what the connection's loss cost, one naming the streams that
  /// started again on a new clock, one naming those that came onto a clock named before;
  /// nothing when nothing was missed.
  void Check(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

 private:
  /// The most marks of new clocks remembered as named.
  static constexpr std::size_t kMaxNamedClocks = 16;

  /// The streams of `totals` that started again: into `started` those of a new clock (or one
  /// not marked), into `followed` those whose every start is onto a clock named before.
  void SortRestarts(const StreamGapTally::Totals& totals, std::set<std::wstring>& started,
                    std::set<std::wstring>& followed) const;
  /// Remembers the marks of the clocks `totals` names.
  void NoteClocks(const StreamGapTally::Totals& totals);

  StreamGapTally& mTally;
  LogFile& mLog;
  std::vector<uint64_t> mNamedClocks;  ///< the latest last
  std::chrono::steady_clock::time_point mLastReport{};
  bool mReported = false;
};
