#pragma once
// The file-type table of the record-file family, the word-XOR checksum and the rules that
// place a record's samples in time. No state, no input or output.

#include <bit>
#include <cstdint>
#include <optional>
#include <string>

#include "KorExport.h"
#include "records/KorDataTypes.h"

static_assert(std::endian::native == std::endian::little,
              "records are stored in the machine's own layout, which must be little-endian");

namespace Korvantis {

using KorDataTypes::KorDataType;

/// Size of the text header that starts every record file of the family.
inline constexpr int kHeaderSize = 16384;

/// One row of the file-type table.
struct FileTypeInfo {
  KorDataType type;
  const wchar_t* extension;  ///< with its dot, lower case
  bool knownByName;          ///< GetFileTypeFromFileName returns the type
  bool hasAttributes;        ///< GetAttributesFromFileExtension knows the type
  int recordSize;
  int timestampOffset;
};

/// The row of `type`; types outside 0..15 give the row of Invalid.
KORFILEIO_API const FileTypeInfo& GetFileTypeInfo(KorDataType type);

/// Sets type, record size and timestamp offset from the extension of `fileName`: the text
/// from its last '.' to the end, compared without regard to case with the extensions of the
/// types 1-8 and 10-15. All three outputs are 0 first. Returns 0, or -1 when there is no dot
/// or no match.
KORFILEIO_API int GetAttributesFromFileExtension(std::wstring fileName, KorDataType& type,
                                                 int& recordSize, int& timestampOffset);

/// The table's extension of `type` (".error" for Invalid and any value outside the table).
KORFILEIO_API std::wstring GetFileExtensionFromDataType(const KorDataType& type);

/// The type of the extension of `fileName` (the same last-dot rule) among the types 1-12;
/// Invalid for no dot, no match or a null name.
KORFILEIO_API KorDataType GetFileTypeFromFileName(const wchar_t* fileName);

/// Exclusive-or of the range as little-endian 32-bit words; the last 1-3 bytes are
/// zero-padded into the low bytes of one more word.
KORFILEIO_API uint32_t ComputeWordXor(const void* data, uint32_t byteCount);

/// Rounds half away from zero: ceil(x - 0.5) for negative x, floor(x + 0.5) otherwise.
/// (So 0.49999999999999994 gives 1, as the library has always done.)
KORFILEIO_API double RoundHalfAwayFromZero(double x);

/// The sampling frequency as a header's "-SamplingFrequency" text gives it ("%f" into a
/// single-precision float, widened); nothing when the text does not start with a number.
KORFILEIO_API std::optional<double> ParseSamplingFrequencyText(const std::wstring& text);

/// Microseconds from a record's timestamp to its last sample, for a file of `type` whose
/// sampling frequency is `frequency` (nothing, or not above 0, selects the fallback).
KORFILEIO_API int64_t GetRecordTimeSpan(KorDataType type, std::optional<double> frequency);

/// Microseconds from a spike's timestamp back to its first sample and on to its last, for a
/// file with alignment point A and sampling frequency f; both 0 when A < 1 or f <= 0.
struct SpikeExtent {
  uint64_t lead = 0;
  uint64_t trail = 0;
};
KORFILEIO_API SpikeExtent GetSpikeExtent(double alignmentPoint, double frequency);

/// Time of a spike's first sample; saturates at 0 when the lead reaches back past time 0.
inline uint64_t SpikeFirstSampleTime(uint64_t timestamp, const SpikeExtent& extent) {
  return timestamp > extent.lead ? timestamp - extent.lead : 0;
}
/// Time of a spike's last sample; saturates at the largest timestamp.
inline uint64_t SpikeLastSampleTime(uint64_t timestamp, const SpikeExtent& extent) {
  return timestamp > UINT64_MAX - extent.trail ? UINT64_MAX : timestamp + extent.trail;
}

/// Microseconds from a CSC record's timestamp to its last valid sample:
/// round((n - 1) * 1e6 / f), half away from zero, with n clamped to 1..512 (a count of 0
/// would otherwise wrap) and 0 when f is 0.
KORFILEIO_API uint64_t GetCscLastSampleOffset(uint32_t samplingFrequency, uint32_t numValidSamples);
inline uint64_t GetCscLastSampleTime(const KorDataTypes::CRRec& rec) {
  uint64_t ts = rec.TimeStamp;
  uint64_t offset = GetCscLastSampleOffset(rec.SamplingFrequency, rec.NumValidSamples);
  return ts > UINT64_MAX - offset ? UINT64_MAX : ts + offset;
}

}  // namespace Korvantis
