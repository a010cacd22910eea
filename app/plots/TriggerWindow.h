#pragma once
// The time window around a trigger that the triggered plot kinds (peri-event histograms,
// rasters, cross-correlations, continuous-channel averages, overlays and spectra) gather
// records in, and the artifact rule.
//
// Times: settings are signed 64-bit microseconds (never negative: the setters refuse that),
// record and trigger times unsigned 64-bit. A trigger T earlier than `pre` never wraps: its
// window starts at time 0.
//
// Live windows are (T - pre, T + post] (the continuously sampled kinds: [T - pre, T + post]
// after the records stamped at the latest time before it). File windows are [T - pre, T + post] on
// the stored timestamps. Both hold every record stamped in them, records stamped alike each, in the
// order they came.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "models/RecordRingBuffer.h"

struct TriggerWindow {
  int64_t pre = 20000;
  int64_t post = 50000;
  /// Records later than the trigger by 1..artifact microseconds are left out (0: none).
  int64_t artifact = 0;

  /// max(T - pre, 0).
  uint64_t Start(uint64_t trigger) const {
    const uint64_t before = static_cast<uint64_t>(pre);
    return trigger > before ? trigger - before : 0;
  }
  /// Whether the live window (T - pre, T + post] holds no time at all: T - pre is at or after
  /// T + post (pre and post both 0, or a trigger at the largest timestamp without pre).
  bool IsLiveEmpty(uint64_t trigger) const {
    return trigger >= static_cast<uint64_t>(pre) && Start(trigger) >= End(trigger);
  }
  /// The earliest record time of the live window (T - pre, T + post]: T - pre + 1, or 0 when
  /// the window reaches back to time 0 (T < pre). Only of a window that is not empty
  /// (IsLiveEmpty): T - pre + 1 would wrap past the largest timestamp.
  uint64_t LiveFrom(uint64_t trigger) const {
    const uint64_t before = static_cast<uint64_t>(pre);
    return trigger >= before ? trigger - before + 1 : 0;
  }
  /// T + post, at most the largest timestamp.
  uint64_t End(uint64_t trigger) const {
    const uint64_t after = static_cast<uint64_t>(post);
    return trigger > UINT64_MAX - after ? UINT64_MAX : trigger + after;
  }
  /// Whether a trigger is due once data has reached `lastData`: T + post < lastData, compared
  /// as signed 64-bit numbers.
  bool IsDue(uint64_t trigger, uint64_t lastData) const {
    return static_cast<int64_t>(trigger + static_cast<uint64_t>(post)) <
           static_cast<int64_t>(lastData);
  }
  /// Whether the record `offset` = ts - T microseconds after the trigger is an artifact.
  bool IsArtifact(int64_t offset) const { return offset > 0 && offset <= artifact; }
  /// The live raster's artifact rule, which counts from the trigger itself: 0 <= offset <
  /// artifact.
  bool IsArtifactFromZero(int64_t offset) const { return offset >= 0 && offset < artifact; }
  /// How long after the data of its window a live trigger may come and still be counted:
  /// streams batched apart lag each other, and a server sends a stretch of one object's
  /// records before the same stretch of another's.
  static constexpr int64_t kLateTriggerTime = 1000000;
  /// How long the ring buffer of a live plot keeps its records: three windows, and at least a
  /// window and kLateTriggerTime.
  int64_t KeepTime() const { return std::max(3 * (pre + post), pre + post + kLateTriggerTime); }
};

/// Hands `take(record, timestamp)` every record of the ring in the live window (T - pre,
/// T + post] of `window`, in the order the records came; records stamped alike each count. A
/// trigger earlier than `pre` takes every record up to T + post, one stamped 0 included; an
/// empty window (TriggerWindow::IsLiveEmpty) none. `record` points into the ring
/// (RecordRingBuffer::ForEachRecordIn), valid until `take` returns.
template <typename Take>
void ForEachLiveWindowRecord(const RecordRingBuffer& ring, const TriggerWindow& window,
                             uint64_t trigger, Take&& take) {
  if (window.IsLiveEmpty(trigger)) return;
  ring.ForEachRecordIn(window.LiveFrom(trigger), window.End(trigger), take);
}

/// The window of the continuously sampled kinds, [T - pre, T + post], after the records
/// stamped at the latest time before T - pre, each in the order they came: a block of samples
/// that starts before the window may reach into it. `scratch` has room for one record of the
/// ring (it receives the last of those, RecordRingBuffer::GetRecordBefore). A trigger earlier
/// than `pre` has no record before its window, which starts at time 0. `record` points into
/// the ring, valid until `take` returns.
template <typename Take>
void ForEachLiveWindowRecordWithRecordBefore(const RecordRingBuffer& ring,
                                             const TriggerWindow& window, uint64_t trigger,
                                             void* scratch, Take&& take) {
  const uint64_t start = window.Start(trigger);
  if (trigger >= static_cast<uint64_t>(window.pre) && ring.GetRecordBefore(start, scratch) == 0) {
    uint64_t before = 0;
    std::memcpy(&before, static_cast<const unsigned char*>(scratch) + ring.GetTimestampOffset(),
                sizeof before);
    ring.ForEachRecordIn(before, before, take);
  }
  ring.ForEachRecordIn(start, window.End(trigger), take);
}

/// The earliest time from which the ring surely still holds every record it was given: the
/// latest time of the records it let go of (0 while it has let go of none). A window starting
/// there or later is whole, however far the newest record (of this ring or of another
/// source's) has run ahead.
inline uint64_t OldestKeptTime(const RecordRingBuffer& ring) { return ring.GetRecycledUntil(); }
