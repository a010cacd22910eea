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

void DroppedTriggerReport::Report(LogFile& log, const LiveTriggerFeed::Report& report,
                                  const wchar_t* className, const std::wstring& plotName) {
  auto warn = [&](Pending& pending, uint64_t count, const wchar_t* why) {
    if (!pending.Due(count)) return;
    log.Log(LogLevel::WARNING, fmt::format(L"{}::ReDraw() - Warning, {} trigger(s) were dropped: "
                                           L"{}.  mPlotName: {}",
                                           className, pending.unreported, why, plotName));
    pending.unreported = 0;
  };
  warn(mNotKept, report.dropped.notKept,
       L"their records were no longer kept, too many triggers were waiting for data, or the "
       L"record times went back");
  warn(mFellBehind, report.dropped.fellBehind,
       L"the program fell behind the server, and records of their windows were dropped before "
       L"they reached the plot");
  warn(mConnectionLost, report.dropped.connectionLost,
       L"the connection to the server was lost while their windows were recorded");

  mGaps.Add(report.triggerGaps);
  if (mTriggerGaps.Due(report.triggerGaps.count)) {
    std::wstring why;
    if (mGaps.fellBehind) why = L"the program fell behind the server";
    if (mGaps.connectionLost) {
      why += why.empty() ? L"the connection to the server was lost"
                         : L", and the connection to the server was lost";
    }
    const std::wstring records =
        mGaps.droppedRecords > 0
            ? fmt::format(L", {} record(s) of the trigger source dropped", mGaps.droppedRecords)
            : std::wstring();
    log.Log(LogLevel::WARNING,
            fmt::format(L"{}::ReDraw() - Warning, triggers may be missing between {} and {} "
                        L"microseconds ({} gap(s) of the trigger source: {}{}).  mPlotName: {}",
                        className, mGaps.first, mGaps.last, mGaps.count, why, records, plotName));
    mTriggerGaps.unreported = 0;
    mGaps = {};
  }

  if (mRestarts.Due(report.clockRestarts)) {
    log.Log(LogLevel::NOTICE,
            fmt::format(L"{}::ReDraw() - Notice, the record times went back {} time(s) (the "
                        L"acquisition's clock started again): the records kept and the triggers "
                        L"waiting were let go, and the plot counts from the new times on.  "
                        L"mPlotName: {}",
                        className, mRestarts.unreported, plotName));
    mRestarts.unreported = 0;
  }
}
