#pragma once
// Records of the record-file family. Each is byte-packed and little-endian, and its layout in
// memory is its layout in a file and on the wire: record i of a file starts at
// 16384 + i * sizeof(record). Bytes named Carried* are not interpreted anywhere: readers
// return them unchanged, writers store what the caller passed.
//
// Timestamps are unsigned 64-bit counts of microseconds. In EventRec and VideoRec the
// timestamp lies at offset 6 and is unaligned: read it by value (or with memcpy), never bind
// a reference or pointer to it.

#include <cstddef>
#include <cstdint>

namespace KorDataTypes {

/// The one-byte type of a data file or record.
enum KorDataType : uint8_t {
  Invalid = 0,
  SingleElectrode = 1,
  Stereotrode = 2,
  Timestamp = 3,
  Tetrode = 4,
  CSC = 5,
  Event = 6,
  Video = 7,
  Raw = 8,
  MClustTS = 9,
  QCC = 10,
  SessionIndex = 11,
  Subject = 12,
  DataProcessingErrors = 13,
  PersystLayout = 14,
  PersystData = 15,
};

/// Samples per channel in a spike waveform.
inline constexpr int kSpikeSamplesPerChannel = 32;
/// Sample slots in a CSC record.
inline constexpr int kCscSamplesPerRecord = 512;
/// Bytes of an event record's zero-terminated text.
inline constexpr int kEventStringLength = 128;

#pragma pack(push, 1)

/// Spike record of a single electrode (1 channel).
struct SERec {
  uint64_t TimeStamp;  ///< time of the alignment sample
  uint32_t Carried8;
  uint32_t CellNumber;  ///< cluster the spike was assigned to
  uint8_t Carried16[32];
  int16_t Waveform[kSpikeSamplesPerChannel * 1];
};

/// Spike record of a stereotrode (2 channels).
struct STRec {
  uint64_t TimeStamp;
  uint32_t Carried8;
  uint32_t CellNumber;
  uint8_t Carried16[32];
  int16_t Waveform[kSpikeSamplesPerChannel * 2];
};

/// Spike record of a tetrode (4 channels).
struct TTRec {
  uint64_t TimeStamp;
  uint32_t Carried8;
  uint32_t CellNumber;
  uint8_t Carried16[32];
  int16_t Waveform[kSpikeSamplesPerChannel * 4];
};

/// One block of a continuously sampled channel.
struct CRRec {
  uint64_t TimeStamp;  ///< time of the first sample
  uint32_t Carried8;
  uint32_t SamplingFrequency;  ///< samples per second of this block
  uint32_t NumValidSamples;    ///< valid samples at the start of Samples
  int16_t Samples[kCscSamplesPerRecord];
};

/// An event (TTL change or text).
struct EventRec {
  uint8_t Carried0[6];
  uint64_t TimeStamp;  ///< unaligned (offset 6)
  uint8_t Carried14[2];
  uint16_t TtlValue;  ///< compared for equality only
  uint8_t Carried18[38];
  char EventString[kEventStringLength];  ///< zero-terminated 8-bit text
};

/// A video tracker record.
struct VideoRec {
  uint8_t Carried0[6];
  uint64_t TimeStamp;  ///< unaligned (offset 6)
  uint8_t Carried14[1814];
};

/// Record of a timestamp file: nothing but the time.
struct TimestampRec {
  uint64_t TimeStamp;
};

/// Record of a data-processing-error file.
struct DataProcessingErrorRec {
  uint8_t Carried0[128];
  uint64_t StartTimeStamp;  ///< the record's timestamp
  uint64_t EndTimeStamp;    ///< when the span the record reports ends
  uint8_t Carried144[5];
};

#pragma pack(pop)

static_assert(sizeof(SERec) == 112);
static_assert(sizeof(STRec) == 176);
static_assert(sizeof(TTRec) == 304);
static_assert(offsetof(SERec, TimeStamp) == 0 && offsetof(SERec, CellNumber) == 12 &&
              offsetof(SERec, Carried16) == 16 && offsetof(SERec, Waveform) == 48);
static_assert(offsetof(STRec, CellNumber) == 12 && offsetof(STRec, Waveform) == 48);
static_assert(offsetof(TTRec, CellNumber) == 12 && offsetof(TTRec, Waveform) == 48);

static_assert(sizeof(CRRec) == 1044);
static_assert(offsetof(CRRec, TimeStamp) == 0 && offsetof(CRRec, Carried8) == 8 &&
              offsetof(CRRec, SamplingFrequency) == 12 && offsetof(CRRec, NumValidSamples) == 16 &&
              offsetof(CRRec, Samples) == 20);

static_assert(sizeof(EventRec) == 184);
static_assert(offsetof(EventRec, TimeStamp) == 6 && offsetof(EventRec, Carried14) == 14 &&
              offsetof(EventRec, TtlValue) == 16 && offsetof(EventRec, Carried18) == 18 &&
              offsetof(EventRec, EventString) == 56);

static_assert(sizeof(VideoRec) == 1828);
static_assert(offsetof(VideoRec, TimeStamp) == 6 && offsetof(VideoRec, Carried14) == 14);

static_assert(sizeof(TimestampRec) == 8);

static_assert(sizeof(DataProcessingErrorRec) == 149);
static_assert(offsetof(DataProcessingErrorRec, StartTimeStamp) == 128 &&
              offsetof(DataProcessingErrorRec, EndTimeStamp) == 136 &&
              offsetof(DataProcessingErrorRec, Carried144) == 144);

}  // namespace KorDataTypes

// The converted raw-data record and the QCC container's records belong to the same family.
#include "records/QCCRecords.h"
#include "records/QRDRec.h"
