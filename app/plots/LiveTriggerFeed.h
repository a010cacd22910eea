#pragma once
// What a live triggered plot (peri-event and cross-correlation histograms, raster,
// continuous-channel average, overlay, spectrum) keeps between record batches: the recent
// records of each data source in a ring buffer (one source, or two for the cross-correlation),
// the triggers waiting for their windows to fill, and the time of each source's last kept
// record. A trigger is due once every source has delivered a kept record past T + post. A data
// record first releases the triggers it makes due (TriggerQueue's rule) and is then stored: it
// lies past every due window, and storing it first could recycle a ring chunk those windows
// still need.
//
// Threads: no lock of its own; the owning plot calls every operation under its lock.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "models/RecordRingBuffer.h"
#include "plots/TriggerQueue.h"
#include "plots/TriggerWindow.h"

class LogFile;

class LiveTriggerFeed {
 public:
  /// The data sources a feed takes records of.
  enum class Sources { One, Two };
  /// Each ring holds records of `recordSize` bytes with the timestamp at byte 0 and keeps
  /// three of `window`'s spans; `log` (not owned) hears of its failures.
  LiveTriggerFeed(LogFile* log, int recordSize, const TriggerWindow& window,
                  Sources sources = Sources::One);

  /// Queues a trigger, unless the plot lacks a data source (nothing would release it).
  void QueueTrigger(uint64_t trigger, bool hasDataSources);
  /// A record of a data source stamped `timestamp` (its bytes at `record`), kept by data
  /// source 1 when `keep` and by data source 2 (of a two-source feed) when `keep2`: every
  /// trigger due at the earliest of the sources' last kept times, this record's time counted
  /// for the sources that keep it, goes to `process(T)`; then the record is stored in the
  /// rings that keep it (a record no source keeps releases with the last kept times).
  template <typename Process>
  void AddData(const void* record, uint64_t timestamp, bool keep, const TriggerWindow& window,
               Process&& process, bool keep2 = false);

  /// After the window changed: the rings keep three of its spans.
  void SetWindow(const TriggerWindow& window);
  void ClearQueue() { mQueue.Clear(); }
  /// Forgets the stored records and the last data time of data source `source` (1 or 2),
  /// after a change of that source.
  void ClearRing(int source = 1);

  /// The ring of data source `source` (1 or 2).
  const RecordRingBuffer& Ring(int source = 1) const { return source == 2 ? mRing2 : mRing; }
  uint64_t LastDataTimestamp(int source = 1) const {
    return source == 2 ? mLastDataTimestamp2 : mLastDataTimestamp;
  }
  std::size_t QueuedCount() const { return mQueue.Size(); }
  /// The triggers dropped since the last call.
  uint64_t TakeDroppedCount() { return mQueue.TakeDroppedCount(); }

 private:
  const bool mTwoSources;
  RecordRingBuffer mRing;
  RecordRingBuffer mRing2;  ///< empty for a one-source feed
  TriggerQueue mQueue;
  uint64_t mLastDataTimestamp = 0;
  uint64_t mLastDataTimestamp2 = 0;
};

template <typename Process>
void LiveTriggerFeed::AddData(const void* record, uint64_t timestamp, bool keep,
                              const TriggerWindow& window, Process&& process, bool keep2) {
  uint64_t lastData = keep ? timestamp : mLastDataTimestamp;
  uint64_t keptSince = OldestKeptTime(mRing);
  if (mTwoSources) {
    // Due once T + post lies before both (signed comparisons, as the queue makes them).
    const uint64_t lastData2 = keep2 ? timestamp : mLastDataTimestamp2;
    if (static_cast<int64_t>(lastData2) < static_cast<int64_t>(lastData)) lastData = lastData2;
    keptSince = std::max(keptSince, OldestKeptTime(mRing2));
  }
  mQueue.ReleaseDue(window, lastData, keptSince, process);
  if (keep) {
    mLastDataTimestamp = timestamp;
    mRing.AddRecord(record);
  }
  if (mTwoSources && keep2) {
    mLastDataTimestamp2 = timestamp;
    mRing2.AddRecord(record);
  }
}
