#pragma once
// The samples of continuously sampled channel (CSC) records that fall in a trigger window:
// the one walk the continuous-channel average, overlay and spectrum plots share.
//
// Times: sample j of a record stamped ts lies at trunc(ts + j * period) microseconds (signed
// 64-bit, the product and sum in double precision), period = 1000000 / frequency. Only the
// record's first min(NumValidSamples, 512) samples are valid: the rest repeat older samples
// at times the next record covers. A record whose period is not positive and finite (a
// frequency of 0) has no usable times and gives no samples.
//
// Windows are [start, end], both ends included, in signed microseconds: start = T - pre may
// lie before time 0 for an early trigger. A sample is in the window when its truncated time
// is; the overlays (WindowEnd::Exact) also leave out a sample whose time before truncation
// lies past the end (at 32 kHz, 1000031.25 is past a window ending at 1000031).
//
// Live: the ring's records of the window and those stamped at the latest time before it
// (ForEachLiveWindowRecordWithRecordBefore); File: FileWindow::Walk with
// `withRecordBefore`. Each record then goes through ForEachWindowSample.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "plots/TriggerWindow.h"
#include "records/KorDataTypes.h"

/// Microseconds per sample at `frequency` samples per second; 0 for a frequency of 0 or
/// less (no usable times).
inline double SamplePeriod(int64_t frequency) {
  return frequency > 0 ? 1000000.0 / static_cast<double>(frequency) : 0.0;
}

/// The window [T - pre, T + post] of trigger T in signed microseconds.
struct CscWindow {
  int64_t start = 0;
  int64_t end = 0;

  static CscWindow Around(uint64_t trigger, const TriggerWindow& window) {
    const auto t = static_cast<int64_t>(trigger);
    return CscWindow{t - window.pre, t + window.post};
  }
};

/// How the window's end is compared with a sample's time.
enum class WindowEnd { Truncated, Exact };

/// Hands `take(j, offset, value)` every valid sample j of `record` whose time lies in
/// `window`, offset = time - window.start (0 .. end - start), in sample order (offsets never
/// decrease). Returns the number of samples taken.
template <typename Take>
int ForEachWindowSample(const KorDataTypes::CRRec& record, double period, const CscWindow& window,
                        Take&& take, WindowEnd windowEnd = WindowEnd::Truncated) {
  if (!(period > 0.0) || !std::isfinite(period)) return 0;
  const int valid = static_cast<int>(
      std::min<uint32_t>(record.NumValidSamples, KorDataTypes::kCscSamplesPerRecord));
  const auto first = static_cast<double>(record.TimeStamp);
  const double lastTime = first + (valid - 1) * period;
  // Times a signed 64-bit number cannot hold (a damaged record) are never converted.
  constexpr double kTimeLimit = 9223372036854775808.0;  // 2^63
  // The whole record before the window or after it: nothing to look at (the last sample's
  // time is checked with the same formula as each sample's).
  if (valid == 0 || !(lastTime < kTimeLimit) || static_cast<int64_t>(first) > window.end ||
      static_cast<int64_t>(lastTime) < window.start) {
    return 0;
  }
  const auto end = static_cast<double>(window.end);
  int taken = 0;
  for (int j = 0; j < valid; ++j) {
    const double exact = first + j * period;
    const auto time = static_cast<int64_t>(exact);
    if (time < window.start) continue;
    if (time > window.end || (windowEnd == WindowEnd::Exact && exact > end)) break;
    take(j, time - window.start, record.Samples[j]);
    ++taken;
  }
  return taken;
}
