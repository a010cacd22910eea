/*
 * Counts live inter-spike intervals: each record of data source 1 is measured against the previous
 * one under mLock. A gap of that source breaks the stretch, and ReDraw publishes the last time
 * before drawing.
 */
#include "plots/DisplayPlotIsi.h"

#include "text/KorText.h"

DisplayPlotIsi::DisplayPlotIsi(const PlotServices& services)
    : IsiPlot(services, Isi, true, L"DisplayPlotIsi") {}

std::wstring DisplayPlotIsi::GetSetupCommands() {
  std::lock_guard lock(mLock);
  return WriteSetupLocked().Finish();
}

void DisplayPlotIsi::AddSpikeRecord(uint32_t cell, uint64_t timestamp,
                                    const std::wstring& objectName) {
  std::lock_guard lock(mLock);
  // Records of other objects are ignored entirely and never become the previous record.
  if (objectName != mDataSource1) return;
  if (mHasPrevious) {
    // Once for every entry of the cell list that selects the spike, as from files.
    const auto interval = static_cast<int64_t>(timestamp - mLastDataTimestamp);
    for (int n = CountSelections(mCellNumbers, cell); n > 0; --n) mHistData.AddValue(interval);
  }
  mLastDataTimestamp = timestamp;
  mHasPrevious = true;
}

void DisplayPlotIsi::AddStreamGap(const StreamGap&, const std::wstring& objectName) {
  std::lock_guard lock(mLock);
  if (objectName == mDataSource1) StartAfreshLocked();
}

int DisplayPlotIsi::ReDraw() {
  std::lock_guard lock(mLock);
  SetPropertyLocked(kLastTimestamp1Property,
                    Korvantis::Text::FormatInt(static_cast<int64_t>(mLastDataTimestamp)));
  DrawHistogramLocked();
  return 0;
}
