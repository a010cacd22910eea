#include "plots/LiveTriggerFeed.h"

#include <algorithm>
#include <cstring>

namespace {

TriggerLoss LossOfGap(const StreamGap& gap) {
  return gap.reason == StreamGapReason::ConnectionLost ? TriggerLoss::ConnectionLost
                                                       : TriggerLoss::FellBehind;
}

// `into` covers `gap` too; a lost connection outweighs falling behind.
void Widen(StreamGap& into, const StreamGap& gap) {
  into.first = std::min(into.first, gap.first);
  into.last = std::max(into.last, gap.last);
  into.droppedRecords += gap.droppedRecords;
  if (gap.reason == StreamGapReason::ConnectionLost) into.reason = gap.reason;
}

}  // namespace

LiveTriggerFeed::LiveTriggerFeed(LogFile* log, int recordSize, const TriggerWindow& window,
                                 Sources sources, WindowRecords windowRecords)
    : mTwoSources(sources == Sources::Two),
      mWindowRecords(windowRecords),
      mRing(log),
      mRing2(log),
      mScratch(static_cast<std::size_t>(recordSize)) {
  mRing.Initialize(recordSize, 0);
  if (mTwoSources) mRing2.Initialize(recordSize, 0);
  SetWindow(window);
}

void LiveTriggerFeed::QueueTrigger(uint64_t trigger, bool hasDataSources) {
  if (WentBack(mLastTrigger, trigger)) RestartAfterClockJump(trigger);
  mLastTrigger = trigger;
  if (hasDataSources) mQueue.Push(trigger);
}

void LiveTriggerFeed::AddDataGap(int source, const StreamGap& gap, const TriggerWindow& window) {
  if (source == 2 && !mTwoSources) return;
  std::vector<StreamGap>& gaps = Gaps(source);
  if (!gaps.empty() && gap.first >= gaps.back().first && gap.first <= gaps.back().last + 1) {
    Widen(gaps.back(), gap);
  } else {
    gaps.push_back(gap);
  }
  if (gaps.size() > kMaxGaps) {
    Widen(gaps[1], gaps[0]);
    gaps.erase(gaps.begin());
  }
  PruneGaps(source);
  // A waiting trigger whose window takes records of the gap never becomes whole. Of the
  // continuously sampled kinds only the window itself is certain now; the record before it
  // is looked at when the trigger is due.
  mQueue.DropIf(LossOfGap(gap), [&](uint64_t trigger) {
    const uint64_t from = mWindowRecords == WindowRecords::InWindow ? window.LiveFrom(trigger)
                                                                    : window.Start(trigger);
    return gap.Overlaps(from, window.End(trigger));
  });
}

void LiveTriggerFeed::TriggerGaps::Add(const TriggerGaps& more) {
  if (more.count == 0) return;
  first = count == 0 ? more.first : std::min(first, more.first);
  last = count == 0 ? more.last : std::max(last, more.last);
  count += more.count;
  droppedRecords += more.droppedRecords;
  fellBehind = fellBehind || more.fellBehind;
  connectionLost = connectionLost || more.connectionLost;
}

void LiveTriggerFeed::TriggerGaps::Add(const StreamGap& gap) {
  const bool lost = gap.reason == StreamGapReason::ConnectionLost;
  Add(TriggerGaps{1, gap.first, gap.last, gap.droppedRecords, !lost, lost});
}

void LiveTriggerFeed::AddTriggerGap(const StreamGap& gap) { mTriggerGaps.Add(gap); }

void LiveTriggerFeed::SetWindow(const TriggerWindow& window) {
  mRing.SetKeepTime(window.KeepTime());
  if (mTwoSources) mRing2.SetKeepTime(window.KeepTime());
}

void LiveTriggerFeed::ClearRing(int source) {
  Gaps(source).clear();
  if (source == 2) {
    mRing2.ClearRingBuffer();
    mLastDataTimestamp2 = 0;
    mHeldFrom2 = 0;
    mRestarted2 = false;
    return;
  }
  mRing.ClearRingBuffer();
  mLastDataTimestamp = 0;
  mHeldFrom = 0;
  mRestarted = false;
}

void LiveTriggerFeed::Restart() {
  mRing.ClearRingBuffer();
  mLastDataTimestamp = 0;
  mRestarted = true;
  if (mTwoSources) {
    mRing2.ClearRingBuffer();
    mLastDataTimestamp2 = 0;
    mRestarted2 = true;
  }
  mQueue.DropAll();
  mLastTrigger = 0;
}

void LiveTriggerFeed::RestartAfterClockJump(uint64_t now) {
  Restart();
  for (std::vector<StreamGap>* gaps : {&mGaps, &mGaps2}) {
    std::erase_if(*gaps, [now](const StreamGap& gap) { return gap.first > now; });
  }
  ++mClockRestarts;
}

LiveTriggerFeed::Report LiveTriggerFeed::TakeReport() {
  Report report{mQueue.TakeDropped(), mClockRestarts, mTriggerGaps};
  mClockRestarts = 0;
  mTriggerGaps = {};
  return report;
}

void LiveTriggerFeed::PruneGaps(int source) {
  const uint64_t recycled = OldestKeptTime(Ring(source));
  std::erase_if(Gaps(source), [recycled](const StreamGap& gap) { return gap.last < recycled; });
}

uint64_t LiveTriggerFeed::NeededFrom(const RecordRingBuffer& ring, const TriggerWindow& window,
                                     uint64_t trigger) {
  if (mWindowRecords == WindowRecords::InWindow) return window.LiveFrom(trigger);
  const uint64_t start = window.Start(trigger);
  if (start == UINT64_MAX || ring.GetRecordBefore(start + 1, mScratch.data()) != 0) return 0;
  uint64_t stamped = 0;
  std::memcpy(&stamped, mScratch.data() + ring.GetTimestampOffset(), sizeof stamped);
  return stamped;
}

TriggerLoss LiveTriggerFeed::LossOf(int source, const TriggerWindow& window, uint64_t trigger) {
  const RecordRingBuffer& ring = Ring(source);
  const uint64_t from = NeededFrom(ring, window, trigger);
  if (from < (source == 2 ? mHeldFrom2 : mHeldFrom)) return TriggerLoss::NotKept;
  // Every record later than the latest one let go is still held.
  if (const uint64_t recycled = OldestKeptTime(ring); recycled != 0) {
    if (window.Start(trigger) < recycled) return TriggerLoss::NotKept;
    // The record reaching into the window from before it must be later than every record let
    // go.
    if (mWindowRecords == WindowRecords::WithRecordBefore && from <= recycled) {
      return TriggerLoss::NotKept;
    }
  }
  const uint64_t end = window.End(trigger);
  for (const StreamGap& gap : Gaps(source)) {
    if (gap.Overlaps(from, end)) return LossOfGap(gap);
  }
  return TriggerLoss::None;
}
