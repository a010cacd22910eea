#include "plots/DroppedTriggerReport.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "log/LogFile.h"
#include "log/LogLevel.h"

void DroppedTriggerReport::Report(LogFile& log, uint64_t dropped, const wchar_t* className,
                                  const std::wstring& plotName) {
  mUnreported += dropped;
  if (mUnreported == 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (mReported && now - mLastReport < kInterval) return;
  log.Log(LogLevel::WARNING,
          fmt::format(L"{}::ReDraw() - Warning, {} trigger(s) were dropped: their spikes were no "
                      L"longer kept, or too many triggers were waiting for data.  mPlotName: {}",
                      className, mUnreported, plotName));
  mUnreported = 0;
  mLastReport = now;
  mReported = true;
}
