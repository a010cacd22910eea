#pragma once
// Tells the user how many triggers a live plot's queue had to drop (TriggerQueue: windows
// whose records were no longer kept, a full queue, or the triggers waiting when the record
// times went back), at most once every 10 s, as a WARNING of the log; and, as a NOTICE at most
// as often, that the record times went back (LiveTriggerFeed: the acquisition's clock
// restarted) and the plot's live state started afresh.
//
// Threads: the UI thread (the plot's ReDraw), with no lock held.

#include <chrono>
#include <cstdint>
#include <string>

class LogFile;

class DroppedTriggerReport {
 public:
  static constexpr std::chrono::seconds kInterval{10};

  /// Adds `dropped` to the triggers not yet reported and, unless a report went out less than
  /// 10 s ago, logs them at WARNING as "<className>::ReDraw() - Warning, ..." naming the plot.
  void Report(LogFile& log, uint64_t dropped, const wchar_t* className,
              const std::wstring& plotName);
  /// The same for `restarts` clock restarts: "<className>::ReDraw() - Notice, ...".
  void ReportClockRestarts(LogFile& log, uint64_t restarts, const wchar_t* className,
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

  Pending mDropped;
  Pending mRestarts;
};
