/*
 * Throttles the warnings about dropped triggers. Report adds each loss reason's count from a
 * LiveTriggerFeed::Report to that reason's Pending, writes one WARNING only when the reason is
 * due, then zeroes it. Trigger-source gaps are added to mGaps and reported the same way, with
 * their time range, causes and dropped record count. Each Pending keeps its own last report time,
 * so reasons are throttled apart.
 */
#include "plots/DroppedTriggerReport.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "log/LogFile.h"
#include "log/LogLevel.h"

// Counts add up until a report is allowed. The first nonzero count is due at once; later ones are
// due only kInterval after the last report. For example, 3 drops are reported at once, and 2 more
// within kInterval wait to come out later as one line.
bool DroppedTriggerReport::Pending::Due(uint64_t count) {
  unreported += count;
  // With nothing pending this returns before reading the clock, and lastReport keeps its old time.
  if (unreported == 0) return false;
  const auto now = std::chrono::steady_clock::now();
  if (reported && now - lastReport < kInterval) return false;
  lastReport = now;
  reported = true;
  return true;
}

namespace {

/// Why triggers of `loss` were dropped, as the warning says it.
const wchar_t* WhyDropped(TriggerLoss loss) {
  // Report's loop starts after None, so the empty string only serves the fall-through.
  switch (loss) {
    case TriggerLoss::None: break;
    case TriggerLoss::NotKept:
      return L"their records were no longer kept (the triggers came too long after the data of "
             L"their windows)";
    case TriggerLoss::QueueFull: return L"too many triggers were waiting for data";
    case TriggerLoss::NewClock:
      return L"they were waiting when the live streams started again on a new clock";
    case TriggerLoss::BeforeSourceSet:
      return L"their windows began before the first record received since the data source "
             L"was set";
    case TriggerLoss::BeforeConnection:
      return L"their windows began before the first record received since the connection";
    case TriggerLoss::BeforeNewClock:
      return L"their windows began before the first record received since the new clock "
             L"began";
    case TriggerLoss::FellBehind:
      return L"the program fell behind the server, and records of their windows were dropped "
             L"before they reached the plot";
    case TriggerLoss::ConnectionLost:
      return L"the connection to the server was lost or made again while their windows were "
             L"recorded";
  }
  return L"";
}

}  // namespace

void DroppedTriggerReport::Report(LogFile& log, const LiveTriggerFeed::Report& report,
                                  const wchar_t* className, const std::wstring& plotName) {
  // Each reason has its own Pending in mDropped, indexed by the enum value.
  for (std::size_t i = 1; i < kTriggerLossCount; ++i) {
    const auto loss = static_cast<TriggerLoss>(i);
    Pending& pending = mDropped[i];
    // Due is called even with a zero count, so counts held back earlier come out once their
    // interval has passed.
    if (!pending.Due(report.dropped.Count(loss))) continue;
    log.Log(LogLevel::WARNING,
            fmt::format(L"{}::ReDraw() - Warning, {} trigger(s) were dropped: "
                        L"{}.  mPlotName: {}",
                        className, pending.unreported, WhyDropped(loss), plotName));
    pending.unreported = 0;
  }

  // Gaps are added to mGaps before the check, so one warning covers every gap since the last one.
  mGaps.Add(report.triggerGaps);
  if (mTriggerGaps.Due(report.triggerGaps.count)) {
    std::wstring why;
    // why names each cause seen, joined with ", and" when both occur.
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
    // The gaps are reset only after a warning; gaps held back stay in mGaps.
    mGaps = {};
  }
}
