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
      mSources{{Source(log), Source(log)}},
      mScratch(static_cast<std::size_t>(recordSize)) {
  for (int i = 0; i < SourceCount(); ++i) mSources[i].ring.Initialize(recordSize, 0);
  SetWindow(window);
}

void LiveTriggerFeed::KeepDataGap(int source, const StreamGap& gap, const TriggerWindow& window) {
  std::vector<StreamGap>& gaps = SourceAt(source).gaps;
  if (!gaps.empty() && gap.first >= gaps.back().first && gap.first <= gaps.back().last + 1) {
    Widen(gaps.back(), gap);
  } else {
    gaps.push_back(gap);
  }
  if (gaps.size() > kMaxGaps) {
    Widen(gaps[1], gaps[0]);
    gaps.erase(gaps.begin());
  }
  PruneGaps(SourceAt(source));
  // A waiting trigger whose window takes records of the gap never becomes whole.
  mQueue.DropIf(LossOfGap(gap), [&](uint64_t trigger) { return GapReaches(gap, window, trigger); });
}

bool LiveTriggerFeed::GapReaches(const StreamGap& gap, const TriggerWindow& window,
                                 uint64_t trigger) const {
  // Of the continuously sampled kinds only the window itself is certain before the trigger
  // is due; the record before it is looked at then.
  if (mWindowRecords == WindowRecords::InWindow && window.IsLiveEmpty(trigger)) return false;
  const uint64_t from =
      mWindowRecords == WindowRecords::InWindow ? window.LiveFrom(trigger) : window.Start(trigger);
  return gap.Overlaps(from, window.End(trigger));
}

TriggerLoss LiveTriggerFeed::GapLossOf(const TriggerWindow& window, uint64_t trigger) const {
  for (int i = 0; i < SourceCount(); ++i) {
    for (const StreamGap& gap : mSources[i].gaps) {
      if (GapReaches(gap, window, trigger)) return LossOfGap(gap);
    }
  }
  return TriggerLoss::None;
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
  for (int i = 0; i < SourceCount(); ++i) mSources[i].ring.SetKeepTime(window.KeepTime());
}

void LiveTriggerFeed::StartAfresh(int source, FreshStart why) {
  if (source == 2 && !mTwoSources) return;
  Source& s = SourceAt(source);
  s.ring.ClearRingBuffer();
  s.last = 0;
  s.gaps.clear();
  s.passedByGap = 0;
  s.received = false;
  s.firstReceived = 0;
  s.startedBy = why;
}

void LiveTriggerFeed::StartAllAfresh(FreshStart why) {
  for (int i = 1; i <= SourceCount(); ++i) StartAfresh(i, why);
  // The windows of the triggers waiting cannot be completed by the new stretch.
  mQueue.DropAll(why == FreshStart::NewClock ? TriggerLoss::NewClock : TriggerLoss::ConnectionLost);
}

void LiveTriggerFeed::NoteReceived(Source& source, uint64_t timestamp) {
  if (source.received) return;
  source.received = true;
  source.firstReceived = timestamp;
}

LiveTriggerFeed::Report LiveTriggerFeed::TakeReport() {
  Report report{mQueue.TakeDropped(), mTriggerGaps};
  mTriggerGaps = {};
  return report;
}

void LiveTriggerFeed::PruneGaps(Source& source) {
  const uint64_t recycled = OldestKeptTime(source.ring);
  std::erase_if(source.gaps, [recycled](const StreamGap& gap) { return gap.last < recycled; });
}

uint64_t LiveTriggerFeed::NeededFrom(const RecordRingBuffer& ring, const TriggerWindow& window,
                                     uint64_t trigger) {
  if (mWindowRecords == WindowRecords::InWindow) return window.LiveFrom(trigger);
  // The records the walk takes first: those stamped at the latest time before T - pre (none
  // for a window from time 0). A record at T - pre itself lies in the window.
  if (trigger <= static_cast<uint64_t>(window.pre)) return 0;
  if (ring.GetRecordBefore(window.Start(trigger), mScratch.data()) != 0) return 0;
  uint64_t stamped = 0;
  std::memcpy(&stamped, mScratch.data() + ring.GetTimestampOffset(), sizeof stamped);
  return stamped;
}

TriggerLoss LiveTriggerFeed::LossOf(int source, const TriggerWindow& window, uint64_t trigger) {
  // A window of no time needs no record.
  if (mWindowRecords == WindowRecords::InWindow && window.IsLiveEmpty(trigger)) {
    return TriggerLoss::None;
  }
  const Source& s = SourceAt(source);
  const uint64_t from = NeededFrom(s.ring, window, trigger);
  // Records stamped like the stretch's first may have come before it (a plot made between
  // two batches): a spike window that takes records of that time is not whole.
  const bool beforeStretch =
      mWindowRecords == WindowRecords::InWindow ? from <= s.firstReceived : from < s.firstReceived;
  if (!s.received || beforeStretch) {
    switch (s.startedBy) {
      case FreshStart::SourceSet: return TriggerLoss::BeforeSourceSet;
      case FreshStart::Connection: return TriggerLoss::BeforeConnection;
      case FreshStart::NewClock: return TriggerLoss::BeforeNewClock;
    }
  }
  // Every record later than the latest one let go is still held.
  if (const uint64_t recycled = OldestKeptTime(s.ring); recycled != 0) {
    if (window.Start(trigger) < recycled) return TriggerLoss::NotKept;
    // The record reaching into the window from before it must be later than every record let
    // go.
    if (mWindowRecords == WindowRecords::WithRecordBefore && from <= recycled) {
      return TriggerLoss::NotKept;
    }
  }
  const uint64_t end = window.End(trigger);
  for (const StreamGap& gap : s.gaps) {
    if (gap.Overlaps(from, end)) return LossOfGap(gap);
  }
  return TriggerLoss::None;
}
