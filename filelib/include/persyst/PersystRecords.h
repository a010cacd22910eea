#pragma once
// The records that callers exchange with the library for Persyst files: the contents of a
// layout file (".lay") with its three lists, and the descriptor of a piece of a data file
// (".dat"). None of them is stored in a file as it stands: the layout is a text, the data
// file holds raw sample bytes.
//
// Every char[n] field is 8-bit (Latin-1) text, zero-padded; a text of n characters fills
// its field with no terminator, so readers of a field must respect its width. The records
// are byte-packed: read their numbers by value, never bind a reference to one.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace KorDataTypes {

#pragma pack(push, 1)

/// One line of the layout's [ChannelMap]: "name=number".
struct PersystChannelEntry {
  char* Name = nullptr;  ///< NameLength bytes, not zero-terminated; not owned
  int32_t NameLength = 0;
  int32_t ChannelNumber = 0;
};

/// One line of the layout's [SampleTimes]: "sample=time".
struct PersystSampleTimeEntry {
  int32_t SampleNumber = 0;
  double Time = 0;  ///< seconds; written and read with 3 decimals
};

/// One line of the layout's [Comments]: "onset,duration,a,b,text".
struct PersystComment {
  double Onset = 0;     ///< seconds
  double Duration = 0;  ///< seconds
  int32_t Field3 = 0;   ///< third number of the line as read; the writer writes 0
  int32_t Field4 = 0;   ///< fourth number of the line as read; the writer writes 100
  char Text[1023] = {};
};

/// The contents of a layout file. The default record is all zeros except the file type.
/// The three lists are not owned: a record from a reader points into that reader, a record
/// given to the writer points at the caller's arrays.
struct PersystLayRec {
  // [FileInfo]
  char FileName[8000] = {};  ///< "File": the data file's name
  char FileType[11] = {'I', 'n', 't', 'e', 'r', 'l', 'e', 'a', 'v', 'e', 'd'};
  int32_t SamplingRate = 0;   ///< samples per second and channel
  int32_t HeaderLength = 0;   ///< written as 0
  double Calibration = 0;     ///< microvolts per sample unit; written with 6 significant digits
  int32_t WaveformCount = 0;  ///< channels interleaved in the data file
  int32_t DataType = 0;       ///< written as 0 (16-bit signed samples)
  // [ChannelMap], [SampleTimes]
  PersystChannelEntry* ChannelMap = nullptr;
  uint32_t NumChannels = 0;
  PersystSampleTimeEntry* SampleTimes = nullptr;
  uint32_t NumSampleTimes = 0;
  // [Patient]
  char First[80] = {};
  char MI = 0;  ///< 0 when unset
  char Last[80] = {};
  char Sex = 0;
  char Hand = 0;
  char BirthDate[10] = {};
  char ID[200] = {};
  char TestDate[10] = {};
  char TestTime[12] = {};
  char Physician[80] = {};
  char Technician[80] = {};
  char Medications[400] = {};  ///< only the first 200 bytes are written and read
  char Comments1[200] = {};
  char Comments2[200] = {};
  // [Comments]
  PersystComment* Comments = nullptr;
  uint32_t NumComments = 0;
};

/// A piece of a data file: raw bytes, not interpreted. From a reader: a record of its cache,
/// valid until the reader next loads or evicts that sector. To the writer: the caller's
/// bytes, appended as they are.
struct PersystDatRec {
  void* Data = nullptr;
  uint32_t NumBytes = 0;
};

#pragma pack(pop)

static_assert(sizeof(PersystChannelEntry) == 8 + sizeof(char*));
static_assert(offsetof(PersystChannelEntry, NameLength) == sizeof(char*));
static_assert(sizeof(PersystSampleTimeEntry) == 12 && offsetof(PersystSampleTimeEntry, Time) == 4);
static_assert(sizeof(PersystComment) == 1047 && offsetof(PersystComment, Duration) == 8 &&
              offsetof(PersystComment, Field3) == 16 && offsetof(PersystComment, Field4) == 20 &&
              offsetof(PersystComment, Text) == 24);
static_assert(sizeof(PersystDatRec) == 4 + sizeof(void*) &&
              offsetof(PersystDatRec, NumBytes) == sizeof(void*));
// 9414 bytes with 4-byte pointers; each of the three pointers adds its extra width.
static_assert(sizeof(PersystLayRec) == 9414 + 3 * (sizeof(void*) - 4));
static_assert(offsetof(PersystLayRec, FileType) == 8000 &&
              offsetof(PersystLayRec, SamplingRate) == 8011 &&
              offsetof(PersystLayRec, HeaderLength) == 8015 &&
              offsetof(PersystLayRec, Calibration) == 8019 &&
              offsetof(PersystLayRec, WaveformCount) == 8027 &&
              offsetof(PersystLayRec, DataType) == 8031 &&
              offsetof(PersystLayRec, ChannelMap) == 8035 &&
              offsetof(PersystLayRec, NumChannels) == 8035 + sizeof(void*));
static_assert(offsetof(PersystLayRec, First) == 8043 + 2 * sizeof(void*) &&
              offsetof(PersystLayRec, Comments2) - offsetof(PersystLayRec, First) == 1155 &&
              offsetof(PersystLayRec, Comments) == offsetof(PersystLayRec, Comments2) + 200);
static_assert(std::is_standard_layout_v<PersystLayRec> &&
              std::is_trivially_copyable_v<PersystLayRec>);

}  // namespace KorDataTypes
