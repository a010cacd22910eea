#include "plots/DroppedTriggerReport.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "log/LogFile.h"
#include "log/LogLevel.h"

bool DroppedTriggerReport::Pending::Due(uint64_t count) {
  unreported += count;
  if (unreported == 0) return false;
  const auto now = std::chrono::steady_clock::now();
  if (reported && now - lastReport < kInterval) return false;
  lastReport = now;
  reported = true;
  return true;
}

void DroppedTriggerReport::Report(LogFile& log, uint64_t dropped, const wchar_t* className,
                                  const std::wstring& plotName) {
  if (!mDropped.Due(dropped)) return;
  log.Log(LogLevel::WARNING,
          fmt::format(L"{}::ReDraw() - Warning, {} trigger(s) were dropped: their records were no "
                      L"longer kept, too many triggers were waiting for data, or the record "
                      L"times went back.  mPlotName: {}",
                      className, mDropped.unreported, plotName));
  mDropped.unreported = 0;
}

void DroppedTriggerReport::ReportClockRestarts(LogFile& log, uint64_t restarts,
                                               const wchar_t* className,
                                               const std::wstring& plotName) {
  if (!mRestarts.Due(restarts)) return;
  log.Log(LogLevel::NOTICE,
          fmt::format(L"{}::ReDraw() - Notice, the record times went back {} time(s) (the "
                      L"acquisition's clock started again): the records kept and the triggers "
                      L"waiting were let go, and the plot counts from the new times on.  "
                      L"mPlotName: {}",
                      className, mRestarts.unreported, plotName));
  mRestarts.unreported = 0;
}
