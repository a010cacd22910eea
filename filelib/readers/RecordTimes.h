#pragma once
// Where a fixed-size record lies in time, as the record-file reader's sector bounds and
// timestamp searches see it, by record type. Pure functions of a record's bytes; no state
// beyond the file's constants, no input or output.
//
// Times are microseconds. For a record r with timestamp ts (the field at the type's offset):
//   AfterKey   the time the after-search compares: the first sample (spikes: ts - lead;
//              data-processing errors: the start stamp; every other type: ts);
//   BeforeKey  the time the before-search compares: the last sample of a spike (ts + trail),
//              ts for every other type;
//   [WithStart, WithEnd]  the range (both ends included) the with-search looks for a time
//              in: [AfterKey, AfterKey + span] with the CSC and data-processing-error
//              exceptions below;
//   LastSample the end of the record as the sector bounds count it: spikes ts + trail, CSC
//              the rounded time of its last valid sample, data-processing errors the end
//              stamp, every other type ts + span.
// Every sum saturates at the largest timestamp and every difference at 0.

#include <cstddef>
#include <cstdint>

#include "KorExport.h"
#include "records/FileTypes.h"
#include "records/KorDataTypes.h"

namespace Korvantis {

class KORFILEIO_API RecordTimeRules {
 public:
  /// What is known of the order of a run of records (bits).
  enum Order : uint8_t {
    kOrderKnown = 1,       ///< the bits below have been computed
    kStartsAscending = 2,  ///< AfterKey (= WithStart) never decreases
    kEndsAscending = 4,    ///< WithEnd never decreases
  };

  RecordTimeRules() = default;
  /// `span` is the examination's record time span (microseconds, negative taken as 0);
  /// `extent` the spike corrections (ignored for other types).
  RecordTimeRules(KorDataTypes::KorDataType type, int32_t timestampOffset, int64_t span,
                  SpikeExtent extent);

  KorDataTypes::KorDataType Type() const { return mType; }
  bool IsSpike() const { return mSpike; }
  /// The with-range end is AfterKey plus a constant span (every type but CSC and data-
  /// processing errors, whose records carry their own end): ends follow the starts' order.
  bool EndsFollowStarts() const {
    return mType != KorDataTypes::CSC && mType != KorDataTypes::DataProcessingErrors;
  }

  uint64_t Stamp(const uint8_t* record) const;
  uint64_t AfterKey(const uint8_t* record) const;
  uint64_t BeforeKey(const uint8_t* record) const;
  uint64_t WithStart(const uint8_t* record) const { return AfterKey(record); }
  uint64_t WithEnd(const uint8_t* record) const;
  uint64_t LastSample(const uint8_t* record) const;

  /// A CSC record's SamplingFrequency field.
  static uint32_t CscFrequency(const uint8_t* record);

  /// The order bits of `count` records `stride` bytes apart (kOrderKnown always set).
  uint8_t OrderOf(const uint8_t* records, int count, std::size_t stride) const;

 private:
  KorDataTypes::KorDataType mType = KorDataTypes::Invalid;
  bool mSpike = false;
  int32_t mTimestampOffset = 0;
  uint64_t mSpan = 0;
  SpikeExtent mExtent;
};

/// Microseconds from a CSC record's timestamp to the end of its with-search range:
/// trunc((n - 1) * 1e6 / f) with n clamped to 1..512 as for the last sample, 0 when f is 0.
KORFILEIO_API uint64_t CscWithRangeOffset(uint32_t samplingFrequency, uint32_t numValidSamples);

}  // namespace Korvantis
