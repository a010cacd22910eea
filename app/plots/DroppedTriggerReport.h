#pragma once
// Tells the user how many triggers a live plot's queue had to drop (TriggerQueue: windows
// whose records were no longer kept, or a full queue), at most once every 10 s, as a WARNING
// of the log.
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

 private:
  uint64_t mUnreported = 0;
  std::chrono::steady_clock::time_point mLastReport{};
  bool mReported = false;
};
