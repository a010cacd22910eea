/*
 * Keeps one trace per trigger. An OverlayTrace collects a trigger's windowed samples under its own
 * per-trace cap, then KeepTraceLocked moves it into three parallel lists (times, values, ids)
 * bounded by a trace count and a total sample budget. mKeptSamples equals the summed sizes of the
 * kept traces, and each limit or memory warning is logged once until ClearData resets its flag.
 */
#include "plots/CscOverlayPlot.h"

#include <algorithm>
#include <new>
#include <utility>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "log/LogFile.h"
#include "log/LogLevel.h"

// ---- OverlayTrace ------------------------------------------------------------------------------

void OverlayTrace::MakeRoom(double period) {
  // The whole window at this record's rate, then a record more at a time should the rate
  // change; never past the limit.
  const double window = static_cast<double>(mWindow.end - mWindow.start);
  // A window 700000 wide at a period of 1000 asks for 702 samples; comparing as double avoids
  // converting a value larger than the limit.
  const double expected = window / period + 2.0;
  std::size_t room =
      expected < static_cast<double>(mLimit) ? static_cast<std::size_t>(expected) : mLimit;
  // The callback calls this only below the limit, so room is above the current size and the push
  // that follows fits in the reservation.
  room = std::min(std::max(room, times.size() + KorDataTypes::kCscSamplesPerRecord), mLimit);
  times.reserve(room);
  values.reserve(room);
}

void OverlayTrace::AddRecord(const KorDataTypes::CRRec& record, double period) {
  // After a failed allocation the trace takes no more samples; KeepTraceLocked then refuses it
  // with a warning.
  if (mOutOfMemory) return;
  try {
    ForEachWindowSample(
        record, period, mWindow,
        [&](int, int64_t offset, int16_t value) {
          // Past the cap a sample is marked as cut and skipped, while the walk goes on over the
          // rest of the record.
          if (times.size() >= mLimit) {
            mCut = true;
            return;
          }
          // Growth goes through MakeRoom rather than the vector's own doubling, so the capacity
          // requested never passes the limit.
          if (times.size() == times.capacity()) MakeRoom(period);
          times.push_back(offset);
          values.push_back(value);
        },
        WindowEnd::Exact);
  } catch (const std::bad_alloc&) {
    mOutOfMemory = true;
  }
}

// ---- CscOverlayPlot ----------------------------------------------------------------------------

CscOverlayPlot::CscOverlayPlot(const PlotServices& services, int plotType, bool isLive,
                               const wchar_t* className)
    : WaveformPlot(services, plotType, isLive,
                   Kind{className, kForegroundColor, 300000, 400000,
                        isLive ? ZoomUse::FromDialog : ZoomUse::Setting}) {
  std::lock_guard lock(mLock);
  SetPropertyLocked(kXAxisUnitsProperty, L"Milliseconds");
  SetPropertyLocked(kYAxisUnitsProperty, isLive ? L"Counts" : L"AD Counts");
  CscOverlayPlot::OnWindowChangedLocked();
  SetVerticalZoomLocked(-kDefaultZoom, kDefaultZoom);
}

void CscOverlayPlot::OnWindowChangedLocked() {
  mDisplay.SetTimeRange(-mWindow.pre / 1000, mWindow.post / 1000);
}

// mNextTraceId is left as it is, so trace ids keep rising across clears.
int CscOverlayPlot::ClearData() {
  std::lock_guard lock(mLock);
  mTraceTimes.clear();
  mTraceValues.clear();
  mTraceIds.clear();
  mKeptSamples = 0;
  mTraceCutReported = mTotalCutReported = mMemoryReported = false;
  return 0;
}

OverlayTrace CscOverlayPlot::NewTraceLocked(uint64_t trigger) const {
  // The per-trace cap is taken from mLimits now, so a later SetSampleLimits affects only later
  // traces.
  return OverlayTrace(CscWindow::Around(trigger, mWindow), mLimits.perTrace);
}

void CscOverlayPlot::DropOldestLocked() {
  mKeptSamples -= mTraceTimes.front().size();
  mTraceTimes.erase(mTraceTimes.begin());
  mTraceValues.erase(mTraceValues.begin());
  mTraceIds.erase(mTraceIds.begin());
}

void CscOverlayPlot::WarnOnceLocked(bool& reported, const std::wstring& message) {
  if (reported) return;
  reported = true;
  mLog.Log(LogLevel::WARNING, message);
}

void CscOverlayPlot::ReportTotalCutLocked(WhenFull whenFull) {
  WarnOnceLocked(
      mTotalCutReported,
      fmt::format(L"{}::{}() - Warning, the traces would hold more than {} samples together; {}.  "
                  L"mPlotName: {}",
                  mClassName, Operation(), mLimits.total,
                  whenFull == WhenFull::DropOldest
                      ? L"the oldest traces are dropped to make room"
                      : L"the traces of the later triggers are not kept",
                  mPlotName));
}

void CscOverlayPlot::KeepTraceLocked(OverlayTrace&& trace, std::size_t maxTraces,
                                     WhenFull whenFull) {
  if (maxTraces == 0) return;
  const std::size_t size = trace.Size();
  if (!trace.OutOfMemory()) {
    while (mTraceTimes.size() >= maxTraces) DropOldestLocked();
    // Example: a total of 1000 with 900 kept and a new trace of 300. DropOldest removes old traces
    // until 700 or fewer remain, while RefuseNew keeps the old traces and discards the new one.
    if (mKeptSamples + size > mLimits.total) {
      ReportTotalCutLocked(whenFull);
      if (whenFull == WhenFull::RefuseNew) return;
      while (!mTraceTimes.empty() && mKeptSamples + size > mLimits.total) DropOldestLocked();
    }
    if (trace.Cut()) {
      WarnOnceLocked(
          mTraceCutReported,
          fmt::format(L"{}::{}() - Warning, a trace would hold more than {} samples; "
                      L"each trace keeps its first {}.  mPlotName: {}",
                      mClassName, Operation(), mLimits.perTrace, mLimits.perTrace, mPlotName));
    }
    try {
      // The id slot is reserved first, and a failed values push takes the times back out, so a
      // failure leaves the three lists the same length.
      mTraceIds.reserve(mTraceIds.size() + 1);
      mTraceTimes.push_back(std::move(trace.times));
      try {
        mTraceValues.push_back(std::move(trace.values));
      } catch (const std::bad_alloc&) {
        mTraceTimes.pop_back();
        throw;
      }
      mTraceIds.push_back(mNextTraceId++);  // room was reserved: does not throw
      mKeptSamples += size;
      return;
    } catch (const std::bad_alloc&) {
    }
  }
  // Reached for a trace that ran out of memory while filling, or whose push failed above.
  WarnOnceLocked(mMemoryReported,
                 fmt::format(L"{}::{}() - Warning, out of memory for a trace of {} samples; it is "
                             L"not kept.  mPlotName: {}",
                             mClassName, Operation(), size, mPlotName));
}

int CscOverlayPlot::ReDraw() {
  std::lock_guard lock(mLock);
  mDisplay.SetSize(DrawPanelLocked(mDisplay), mPaneHeight);
  mDisplay.DrawOverlay(mTraceTimes, mTraceValues, mTraceIds);
  return 0;
}

// Only the values are exported; the times are not.
int CscOverlayPlot::GetDataAsText(std::wstring& text) {
  // The values are copied under the lock; the question is asked with no lock held.
  return AppendExportRows(text, CopyForExport([this] { return mTraceValues; }));
}

std::vector<std::vector<int64_t>> CscOverlayPlot::CopyTraceTimes() const {
  std::lock_guard lock(mLock);
  return mTraceTimes;
}

std::vector<std::vector<int16_t>> CscOverlayPlot::CopyTraceValues() const {
  std::lock_guard lock(mLock);
  return mTraceValues;
}

std::size_t CscOverlayPlot::GetKeptSampleCount() const {
  std::lock_guard lock(mLock);
  return mKeptSamples;
}

void CscOverlayPlot::SetSampleLimits(SampleLimits limits) {
  std::lock_guard lock(mLock);
  // perTrace is capped at total, so {5000, 2000} becomes {2000, 2000} and one full trace can fit
  // once older ones are dropped.
  mLimits = SampleLimits{std::min(limits.perTrace, limits.total), limits.total};
}

std::wstring CscOverlayPlot::SetupCommandsLocked(std::optional<int> maxTrials) const {
  SetupWriter writer = BeginSetupLocked({});
  writer.Window(mWindow, false);
  // -SetMaxTrials is written only when the caller passes a count.
  if (maxTrials) writer.Int(L"-SetMaxTrials", *maxTrials);
  writer.IntPair(L"-SetVerticalZoom", mDisplayProperties.mZoomMin, mDisplayProperties.mZoomMax);
  if (!mIsLive) writer.Command(L"-CalculatePlotData");
  return writer.Finish();
}
