/*
 * Sums the live streams' gaps per reason and stream name and keeps new clocks, all under one
 * mutex; Take hands the totals over and resets them.
 */
#include "container/StreamGapTally.h"

#include <utility>

void StreamGapTally::Add(const StreamGap& gap, const std::wstring& objectName) {
  std::lock_guard lock(mMutex);
  Streams& streams =
      gap.reason == StreamGapReason::ConnectionLost ? mTotals.connectionLost : mTotals.fellBehind;
  Stream& stream = streams[objectName];
  stream.droppedRecords += gap.droppedRecords;
  stream.gaps += 1;
  // A gap whose last time lies before its first adds no time, instead of a negative span.
  stream.microseconds += gap.last >= gap.first ? gap.last - gap.first : 0;
}

void StreamGapTally::AddNewClock(const NewClock& clock) {
  std::lock_guard lock(mMutex);
  if (mTotals.newClocks.size() < kMaxNewClocks) {
    mTotals.newClocks.push_back(clock);
  } else {
    ++mTotals.newClocksNotKept;
  }
}

StreamGapTally::Totals StreamGapTally::Take() {
  std::lock_guard lock(mMutex);
  return std::exchange(mTotals, {});
}
