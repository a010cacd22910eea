#include "plots/LiveTriggerFeed.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "log/LogFile.h"
#include "log/LogLevel.h"

LiveTriggerFeed::LiveTriggerFeed(LogFile* log, int recordSize, const TriggerWindow& window)
    : mRing(log) {
  mRing.Initialize(recordSize, 0);
  SetWindow(window);
}

void LiveTriggerFeed::QueueTrigger(uint64_t trigger, bool hasDataSource) {
  if (hasDataSource) mQueue.Push(trigger);
}

void LiveTriggerFeed::ClearRing() {
  mRing.ClearRingBuffer();
  mLastDataTimestamp = 0;
}

void DroppedTriggerReport::Report(LogFile& log, uint64_t dropped, const wchar_t* className,
                                  const std::wstring& plotName) {
  mUnreported += dropped;
  if (mUnreported == 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (mReported && now - mLastReport < kInterval) return;
  log.Log(LogLevel::WARNING,
          fmt::format(L"{}::ReDraw() - Warning, {} trigger(s) were dropped: their records were "
                      L"no longer kept, or too many triggers were waiting for data.  "
                      L"mPlotName: {}",
                      className, mUnreported, plotName));
  mUnreported = 0;
  mLastReport = now;
  mReported = true;
}
