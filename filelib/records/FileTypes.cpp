#include "records/FileTypes.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "text/KorText.h"

namespace Korvantis {

namespace {

using namespace KorDataTypes;

// Types 10, 11, 12, 14 and 15 are not strides of a text-header record file; the numbers are
// what the lookup has always handed its callers.
constexpr std::array<FileTypeInfo, 16> kTable{{
    {Invalid, L".error", false, false, 0, 0},
    {SingleElectrode, L".qse", true, true, 112, 0},
    {Stereotrode, L".qst", true, true, 176, 0},
    {Timestamp, L".qts", true, true, 8, 0},
    {Tetrode, L".qtt", true, true, 304, 0},
    {CSC, L".qcs", true, true, 1044, 0},
    {Event, L".qev", true, true, 184, 6},
    {Video, L".qvt", true, true, 1828, 6},
    {Raw, L".qrd", true, true, 8, 0},
    {MClustTS, L".t", true, false, 0, 0},
    {QCC, L".qcc", true, true, 302, 0},
    {SessionIndex, L".qsif", true, true, 8063, 0},
    {Subject, L".qsub", true, true, 7, 0},
    {DataProcessingErrors, L".qde", false, true, 149, 128},
    {PersystLayout, L".lay", false, true, 9414, 0},
    {PersystData, L".dat", false, true, 8, 0},
}};

static_assert(kTable[SingleElectrode].recordSize == sizeof(SERec));
static_assert(kTable[Stereotrode].recordSize == sizeof(STRec));
static_assert(kTable[Tetrode].recordSize == sizeof(TTRec));
static_assert(kTable[CSC].recordSize == sizeof(CRRec));
static_assert(kTable[Event].recordSize == sizeof(EventRec));
static_assert(kTable[Video].recordSize == sizeof(VideoRec));
static_assert(kTable[Timestamp].recordSize == sizeof(TimestampRec));
static_assert(kTable[DataProcessingErrors].recordSize == sizeof(DataProcessingErrorRec));

// The text from the last '.' of the whole path to its end, dot included; empty when there
// is no dot.
std::wstring_view ExtensionOf(std::wstring_view path) {
  std::size_t dot = path.rfind(L'.');
  if (dot == std::wstring_view::npos) return {};
  return path.substr(dot);
}

}  // namespace

const FileTypeInfo& GetFileTypeInfo(KorDataType type) {
  return static_cast<unsigned>(type) < kTable.size() ? kTable[type] : kTable[Invalid];
}

int GetAttributesFromFileExtension(std::wstring fileName, KorDataType& type, int& recordSize,
                                   int& timestampOffset) {
  type = Invalid;
  recordSize = 0;
  timestampOffset = 0;
  std::wstring_view ext = ExtensionOf(fileName);
  if (ext.empty()) return -1;
  for (const FileTypeInfo& row : kTable) {
    if (!row.hasAttributes) continue;
    if (Text::EqualsNoCase(ext, row.extension)) {
      type = row.type;
      recordSize = row.recordSize;
      timestampOffset = row.timestampOffset;
      return 0;
    }
  }
  return -1;
}

std::wstring GetFileExtensionFromDataType(const KorDataType& type) {
  return GetFileTypeInfo(type).extension;
}

KorDataType GetFileTypeFromFileName(const wchar_t* fileName) {
  if (fileName == nullptr) return Invalid;
  std::wstring_view ext = ExtensionOf(fileName);
  if (ext.empty()) return Invalid;
  for (const FileTypeInfo& row : kTable) {
    if (row.knownByName && Text::EqualsNoCase(ext, row.extension)) return row.type;
  }
  return Invalid;
}

uint32_t ComputeWordXor(const void* data, uint32_t byteCount) {
  if (data == nullptr || byteCount == 0) return 0;
  const auto* bytes = static_cast<const unsigned char*>(data);
  // The XOR of the words does not depend on their order, only on their lanes: 64 bytes a step
  // into four independent 128-bit accumulators (the compiler keeps them in vector registers),
  // then 8 bytes a step; the halves fold together at the end.
  typedef uint64_t Lanes __attribute__((vector_size(16)));
  Lanes a = {0, 0}, b = a, c = a, d = a;
  uint32_t at = 0;
  for (; byteCount - at >= 64; at += 64) {
    Lanes w[4];
    std::memcpy(w, bytes + at, sizeof w);
    a ^= w[0];
    b ^= w[1];
    c ^= w[2];
    d ^= w[3];
  }
  a ^= b ^ c ^ d;
  uint64_t x64 = a[0] ^ a[1];
  for (; byteCount - at >= 8; at += 8) {
    uint64_t pair;
    std::memcpy(&pair, bytes + at, 8);
    x64 ^= pair;
  }
  uint32_t x = static_cast<uint32_t>(x64) ^ static_cast<uint32_t>(x64 >> 32);
  if (byteCount - at >= 4) {
    uint32_t w;
    std::memcpy(&w, bytes + at, 4);
    x ^= w;
    at += 4;
  }
  if (byteCount > at) {
    uint32_t w = 0;
    std::memcpy(&w, bytes + at, byteCount - at);
    x ^= w;
  }
  return x;
}

double RoundHalfAwayFromZero(double x) {
  return x < 0.0 ? std::ceil(x - 0.5) : std::floor(x + 0.5);
}

std::optional<double> ParseSamplingFrequencyText(const std::wstring& text) {
  std::optional<double> v = Text::ParseLeadingDouble(text);
  if (!v) return std::nullopt;
  // As "%f" into a float: beyond the float range the value becomes infinite (a plain
  // conversion of such a double to float is undefined).
  if (std::fabs(*v) > static_cast<double>(std::numeric_limits<float>::max()))
    return std::isnan(*v) ? *v : std::copysign(std::numeric_limits<double>::infinity(), *v);
  return static_cast<double>(static_cast<float>(*v));
}

namespace {

// Truncates a non-negative microsecond count to an unsigned 64-bit value without undefined
// conversions (NaN and negatives give 0, overflow the largest value).
uint64_t TruncToU64(double us) {
  if (!(us > 0.0)) return 0;
  if (us >= 18446744073709551615.0) return UINT64_MAX;
  return static_cast<uint64_t>(us);
}

int64_t TruncToI64(double us) {
  if (std::isnan(us)) return 0;
  if (us >= 9223372036854775807.0) return INT64_MAX;
  if (us <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(us);
}

}  // namespace

int64_t GetRecordTimeSpan(KorDataType type, std::optional<double> frequency) {
  bool valid = frequency.has_value() && *frequency > 0.0;
  switch (type) {
    case SingleElectrode:
    case Stereotrode:
    case Tetrode: return valid ? TruncToI64((1.0 / *frequency) * 31 * 1000000) : 31;
    case CSC: return valid ? TruncToI64((1.0 / *frequency) * 511 * 1000000) : 511;
    case Video: return valid ? TruncToI64((1.0 / *frequency) * 1000000 - 1.0) : 1;
    default: return 0;
  }
}

SpikeExtent GetSpikeExtent(double alignmentPoint, double frequency) {
  SpikeExtent e;
  if (alignmentPoint < 1 || !(frequency > 0.0)) return e;
  e.lead = TruncToU64((alignmentPoint - 1) * (1.0 / frequency) * 1000000);
  e.trail = TruncToU64((31 - alignmentPoint) * (1.0 / frequency) * 1000000);
  return e;
}

uint64_t GetCscLastSampleOffset(uint32_t samplingFrequency, uint32_t numValidSamples) {
  if (samplingFrequency == 0) return 0;
  uint32_t n = numValidSamples < 1 ? 1 : (numValidSamples > 512 ? 512 : numValidSamples);
  double us = (n - 1) * (1.0 / samplingFrequency) * 1000000;
  return TruncToU64(RoundHalfAwayFromZero(us));
}

}  // namespace Korvantis
