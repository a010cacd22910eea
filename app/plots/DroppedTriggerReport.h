#pragma once
// Tells the user what a live triggered plot could not count, at most once every 10 s for each
// kind of loss, in the log:
// - WARNING, triggers the plot had to drop, each reason (TriggerLoss) on a line of its own:
//   windows whose records were no longer kept, a full queue, triggers waiting when a new clock
//   began, windows that began before the first record received since the data source was
//   set, the connection was made or the new clock began, windows whose records never reached
//   the plot because the program fell behind the server, windows recorded while the
//   connection to the server was lost;
// - WARNING, that triggers may be missing: the trigger source had gaps (its records did not all
//   reach the plot), each told once, with the stretch of time they span.
// A new clock of the live streams is the program's to tell once (StreamGapWatch), not each
// plot's.
//
// Threads: the UI thread (the plot's ReDraw), with no lock held.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "plots/LiveTriggerFeed.h"

class LogFile;

class DroppedTriggerReport {
 public:
  static constexpr std::chrono::seconds kInterval{10};

  /// Adds what `report` holds to what is not yet reported and logs each kind whose last line
  /// went out 10 s ago or more (or never), as "<className>::ReDraw() - Warning, ..." (or
  /// "- Notice, ...") naming the plot.
  void Report(LogFile& log, const LiveTriggerFeed::Report& report, const wchar_t* className,
              const std::wstring& plotName);

 private:
  /// Counts waiting to be reported, and when the last report went out.
  struct Pending {
    uint64_t unreported = 0;
    std::chrono::steady_clock::time_point lastReport{};
    bool reported = false;

    /// Adds `count`; true when a report is due now (which is then taken as made).
    bool Due(uint64_t count);
  };

  /// By TriggerLoss.
  std::array<Pending, kTriggerLossCount> mDropped;
  Pending mTriggerGaps;
  /// The trigger-source gaps not yet reported, joined.
  LiveTriggerFeed::TriggerGaps mGaps;
};
