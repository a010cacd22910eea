#pragma once
// What a live triggered plot (peri-event histogram, raster, continuous-channel average,
// overlay, spectrum) keeps between record batches: the recent records of data source 1 in a
// ring buffer, the triggers waiting for their window to fill, and the time of the last data
// record. A data record first releases the triggers it makes due (TriggerQueue's rule) and is
// then stored: it lies past every due window, and storing it first could recycle a ring
// chunk those windows still need.
//
// DroppedTriggerReport tells the user, at most once every 10 s, how many triggers the queue
// had to drop.
//
// Threads: LiveTriggerFeed has no lock of its own; the owning plot calls every operation
// under its lock. DroppedTriggerReport runs on the UI thread (the plot's ReDraw) with no lock
// held.

#include <chrono>
#include <cstdint>
#include <string>

#include "models/RecordRingBuffer.h"
#include "plots/TriggerQueue.h"
#include "plots/TriggerWindow.h"

class LogFile;

class LiveTriggerFeed {
 public:
  /// The ring holds records of `recordSize` bytes with the timestamp at byte 0 and keeps
  /// three of `window`'s spans; `log` (not owned) hears of its failures.
  LiveTriggerFeed(LogFile* log, int recordSize, const TriggerWindow& window);

  /// Queues a trigger, unless the plot has no data source (nothing would release it).
  void QueueTrigger(uint64_t trigger, bool hasDataSource);
  /// A record of data source 1 stamped `timestamp` (its bytes at `record`): every trigger
  /// due at the last data time it gives (its own time when `keep`, else the last kept time)
  /// goes to `process(T)`, then the record is stored when `keep`.
  template <typename Process>
  void AddData(const void* record, uint64_t timestamp, bool keep, const TriggerWindow& window,
               Process&& process);

  /// After the window changed: the ring keeps three of its spans.
  void SetWindow(const TriggerWindow& window) { mRing.SetKeepTime(window.KeepTime()); }
  void ClearQueue() { mQueue.Clear(); }
  /// Forgets the stored records and the last data time (after a change of data source).
  void ClearRing();

  const RecordRingBuffer& Ring() const { return mRing; }
  uint64_t LastDataTimestamp() const { return mLastDataTimestamp; }
  std::size_t QueuedCount() const { return mQueue.Size(); }
  /// The triggers dropped since the last call.
  uint64_t TakeDroppedCount() { return mQueue.TakeDroppedCount(); }

 private:
  RecordRingBuffer mRing;
  TriggerQueue mQueue;
  uint64_t mLastDataTimestamp = 0;
};

template <typename Process>
void LiveTriggerFeed::AddData(const void* record, uint64_t timestamp, bool keep,
                              const TriggerWindow& window, Process&& process) {
  mQueue.ReleaseDue(window, keep ? timestamp : mLastDataTimestamp, OldestKeptTime(mRing),
                    process);
  if (!keep) return;
  mLastDataTimestamp = timestamp;
  mRing.AddRecord(record);
}

class DroppedTriggerReport {
 public:
  static constexpr std::chrono::seconds kInterval{10};

  /// Adds `dropped` to the triggers not yet reported and, unless a report went out less than
  /// 10 s ago, logs them at WARNING as "<className>::ReDraw() - Warning, ..." naming the plot.
  void Report(LogFile& log, uint64_t dropped, const wchar_t* className,
              const std::wstring& plotName);

 private:
  uint64_t mUnreported = 0;
  std::chrono::steady_clock::time_point mLastReport{};
  bool mReported = false;
};
