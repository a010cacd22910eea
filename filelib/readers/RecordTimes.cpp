/*
 * Turns a fixed-size record's raw bytes into the times the sector bounds and the timestamp
 * searches compare. Every time starts from the 64-bit stamp at the type's offset. Spike types move
 * it by the lead or trail of their extent. CSC records add an offset worked out from their own
 * frequency and valid-sample count. Data-processing errors read their end stamp at byte 136.
 * OrderOf checks whether a run of records keeps these keys in order, so callers can tell when a
 * bisection is allowed.
 */
#include "readers/RecordTimes.h"

#include <cstring>

namespace Korvantis {

using namespace KorDataTypes;

namespace {

// memcpy rather than a pointer cast: a field can sit at any byte of a record buffer (records of
// 149 or 1044 bytes, for example), so the load must not assume alignment.
uint64_t LoadU64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint32_t LoadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Saturates instead of wrapping: a = UINT64_MAX - 5 and b = 10 give UINT64_MAX.
uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

constexpr std::size_t kCscFrequencyOffset = offsetof(CRRec, SamplingFrequency);
constexpr std::size_t kCscValidSamplesOffset = offsetof(CRRec, NumValidSamples);
constexpr std::size_t kDpeEndOffset = offsetof(DataProcessingErrorRec, EndTimeStamp);
// Ties the offsets the loads use to the record structs, so a layout change stops the build.
static_assert(kCscFrequencyOffset == 12 && kCscValidSamplesOffset == 16 && kDpeEndOffset == 136);

}  // namespace

uint64_t CscWithRangeOffset(uint32_t f, uint32_t n) {
  if (f == 0) return 0;
  uint32_t clamped = n < 1 ? 1 : (n > kCscSamplesPerRecord ? kCscSamplesPerRecord : n);
  // Truncated, while GetCscLastSampleOffset rounds. With f = 32000 and n = 512, this gives 15968
  // µs (from 15968.75) and the last sample gives 15969.
  double us = (clamped - 1) * (1.0 / f) * 1000000;
  return us > 0.0 ? static_cast<uint64_t>(us) : 0u;
}

// A negative span becomes 0, and non-spike types get a zero extent, so no later sum can go below
// zero.
RecordTimeRules::RecordTimeRules(KorDataType type, int32_t timestampOffset, int64_t span,
                                 SpikeExtent extent)
    : mType(type),
      mSpike(type == SingleElectrode || type == Stereotrode || type == Tetrode),
      mTimestampOffset(timestampOffset),
      mSpan(span > 0 ? static_cast<uint64_t>(span) : 0u),
      mExtent(mSpike ? extent : SpikeExtent{}) {}

uint32_t RecordTimeRules::CscFrequency(const uint8_t* record) {
  return LoadU32(record + kCscFrequencyOffset);
}

uint64_t RecordTimeRules::Stamp(const uint8_t* record) const {
  return LoadU64(record + mTimestampOffset);
}

uint64_t RecordTimeRules::AfterKey(const uint8_t* record) const {
  uint64_t ts = Stamp(record);
  return mSpike ? SpikeFirstSampleTime(ts, mExtent) : ts;
}

uint64_t RecordTimeRules::BeforeKey(const uint8_t* record) const {
  uint64_t ts = Stamp(record);
  return mSpike ? SpikeLastSampleTime(ts, mExtent) : ts;
}

uint64_t RecordTimeRules::WithEnd(const uint8_t* record) const {
  switch (mType) {
    case CSC:
      return SaturatingAdd(Stamp(record),
                           CscWithRangeOffset(LoadU32(record + kCscFrequencyOffset),
                                              LoadU32(record + kCscValidSamplesOffset)));
    case DataProcessingErrors: return LoadU64(record + kDpeEndOffset);
    // For spikes this is the first sample plus the span (31 periods).
    default: return SaturatingAdd(AfterKey(record), mSpan);
  }
}

uint64_t RecordTimeRules::LastSample(const uint8_t* record) const {
  uint64_t ts = Stamp(record);
  switch (mType) {
    case CSC:
      return SaturatingAdd(ts, GetCscLastSampleOffset(LoadU32(record + kCscFrequencyOffset),
                                                      LoadU32(record + kCscValidSamplesOffset)));
    case DataProcessingErrors: return LoadU64(record + kDpeEndOffset);
    default: return mSpike ? SpikeLastSampleTime(ts, mExtent) : SaturatingAdd(ts, mSpan);
  }
}

// Each pass stops at the first decrease. For stamps 5, 7, 7, 6, the drop at i = 3 clears
// kStartsAscending. With count 0 both passes are skipped, and all three bits are set.
uint8_t RecordTimeRules::OrderOf(const uint8_t* records, int count, std::size_t stride) const {
  bool startsAscending = true;
  if (count > 0) {
    uint64_t previous = Stamp(records);
    for (int i = 1; i < count && startsAscending; ++i) {
      uint64_t ts = Stamp(records + stride * static_cast<std::size_t>(i));
      if (ts < previous) startsAscending = false;
      previous = ts;
    }
  }
  // The range ends are a non-decreasing function of the time except where a record's own
  // fields set its end (CSC sample counts, data-processing-error end stamps).
  bool endsAscending = startsAscending;
  // When ends are AfterKey plus a constant, they keep the starts' order, so the records are not
  // read again.
  if (!EndsFollowStarts() && count > 0) {
    endsAscending = true;
    uint64_t previousEnd = WithEnd(records);
    for (int i = 1; i < count && endsAscending; ++i) {
      uint64_t end = WithEnd(records + stride * static_cast<std::size_t>(i));
      if (end < previousEnd) endsAscending = false;
      previousEnd = end;
    }
  }
  return static_cast<uint8_t>(kOrderKnown | (startsAscending ? kStartsAscending : 0) |
                              (endsAscending ? kEndsAscending : 0));
}

}  // namespace Korvantis
