/*
 * Checks the record-format helpers. These map a file extension to a type, record size and
 * timestamp offset, map a file name to a type, and map a type back to its extension. They also
 * compute the word XOR check over a byte range and derive record time spans, spike extents and CSC
 * sample times from a sampling frequency. Most tests are tables of inputs with the values each
 * helper must return, including refused names, out-of-range types and frequencies at the limits of
 * float and double.
 */
#include <gtest/gtest.h>
#include <cmath>

#include "records/FileTypes.h"
#include "text/KorText.h"

using namespace Korvantis;
using namespace KorDataTypes;

struct AttributesCase {
  const wchar_t* name;
  int result;
  KorDataType type;
  int recordSize;
  int timestampOffset;
};

TEST(GetAttributesFromFileExtension, Table) {
  // Case does not matter, and only the last dot of the final path component counts. "name." has an
  // empty extension and fails. ".t" is refused here, although GetFileTypeFromFileName accepts it.
  const AttributesCase cases[] = {
      {L"a.qse", 0, SingleElectrode, 112, 0},
      {L"a.qst", 0, Stereotrode, 176, 0},
      {L"a.qts", 0, Timestamp, 8, 0},
      {L"TT1.QTT", 0, Tetrode, 304, 0},
      {L"a.qcs", 0, CSC, 1044, 0},
      {L"a.qev", 0, Event, 184, 6},
      {L"a.qvt", 0, Video, 1828, 6},
      {L"a.qrd", 0, Raw, 8, 0},
      {L"a.qcc", 0, QCC, 302, 0},
      {L"a.qsif", 0, SessionIndex, 8063, 0},
      {L"a.qsub", 0, Subject, 7, 0},
      {L"a.qde", 0, DataProcessingErrors, 149, 128},
      {L"a.lay", 0, PersystLayout, 9414, 0},
      {L"a.dat", 0, PersystData, 8, 0},
      {L"a.t", -1, Invalid, 0, 0},
      {L"run.3/data", -1, Invalid, 0, 0},
      {L"name.", -1, Invalid, 0, 0},
      {L"", -1, Invalid, 0, 0},
      {L"noext", -1, Invalid, 0, 0},
      {L"/x.y/a.Qev", 0, Event, 184, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Text::WideToUtf8(c.name));
    KorDataType type = Tetrode;
    // The outputs start at values that no case expects, so a failure can be seen resetting them to
    // Invalid, 0 and 0.
    int size = 99, offset = 99;
    EXPECT_EQ(GetAttributesFromFileExtension(c.name, type, size, offset), c.result);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, c.recordSize);
    EXPECT_EQ(offset, c.timestampOffset);
  }
}

TEST(GetFileTypeFromFileName, Table) {
  // The name lookup knows ".t" but not ".qde", ".lay" or ".dat", which are all accepted by the
  // attributes table.
  const std::pair<const wchar_t*, KorDataType> cases[] = {
      {L"x.qse", SingleElectrode},
      {L"x.QST", Stereotrode},
      {L"x.t", MClustTS},
      {L"x.qcc", QCC},
      {L"x.qsub", Subject},
      {L"x.qde", Invalid},
      {L"x.lay", Invalid},
      {L"x.dat", Invalid},
      {L"x", Invalid},
      {L"", Invalid},
      {L"run.3/data", Invalid},
  };
  for (const auto& [name, type] : cases) {
    SCOPED_TRACE(Text::WideToUtf8(name));
    EXPECT_EQ(GetFileTypeFromFileName(name), type);
  }
  EXPECT_EQ(GetFileTypeFromFileName(nullptr), Invalid);
}

TEST(GetFileExtensionFromDataType, AllValues) {
  EXPECT_EQ(GetFileExtensionFromDataType(Invalid), L".error");
  // A value outside the enum gives the same ".error" as Invalid.
  EXPECT_EQ(GetFileExtensionFromDataType(static_cast<KorDataType>(200)), L".error");
  EXPECT_EQ(GetFileExtensionFromDataType(MClustTS), L".t");
  EXPECT_EQ(GetFileExtensionFromDataType(PersystData), L".dat");
  // Every type with an extension finds itself again by name where the name lookup knows it.
  for (int t = 1; t <= 12; ++t) {
    auto type = static_cast<KorDataType>(t);
    EXPECT_EQ(GetFileTypeFromFileName((L"f" + GetFileExtensionFromDataType(type)).c_str()), type);
  }
}

TEST(ComputeWordXor, Cases) {
  EXPECT_EQ(ComputeWordXor("", 0), 0u);
  // Bytes form little-endian 32-bit words, and a trailing partial word is padded with zeros: "abc"
  // gives 0x00636261.
  EXPECT_EQ(ComputeWordXor("abc", 3), 0x00636261u);
  const unsigned char five[5] = {1, 2, 3, 4, 9};
  EXPECT_EQ(ComputeWordXor(five, 5), 0x04030201u ^ 9u);
  // A range followed by its own checksum XORs to 0, whatever its length in words.
  for (uint32_t words = 1; words < 20; ++words) {
    std::vector<uint32_t> data(words + 1);
    for (uint32_t i = 0; i < words; ++i) data[i] = 0x9E3779B9u * (i + 1);
    data[words] = ComputeWordXor(data.data(), words * 4);
    EXPECT_EQ(ComputeWordXor(data.data(), (words + 1) * 4), 0u) << words;
  }
}

TEST(RecordTime, SpanAndExtentRules) {
  EXPECT_EQ(GetRecordTimeSpan(SingleElectrode, 32000.0), 968);
  EXPECT_EQ(GetRecordTimeSpan(Tetrode, std::nullopt), 31);
  EXPECT_EQ(GetRecordTimeSpan(CSC, 32000.0), 15968);
  EXPECT_EQ(GetRecordTimeSpan(CSC, 0.0), 511);
  EXPECT_EQ(GetRecordTimeSpan(Video, 30.0), 33332);
  EXPECT_EQ(GetRecordTimeSpan(Video, -1.0), 1);
  EXPECT_EQ(GetRecordTimeSpan(Event, 32000.0), 0);

  SpikeExtent e = GetSpikeExtent(8, 32000.0);
  EXPECT_EQ(e.lead, 218u);
  EXPECT_EQ(e.trail, 718u);
  EXPECT_EQ(SpikeFirstSampleTime(100, e), 0u);  // saturates near time 0
  EXPECT_EQ(SpikeFirstSampleTime(1000, e), 782u);
  SpikeExtent none = GetSpikeExtent(0, 32000.0);
  EXPECT_EQ(none.lead, 0u);
  EXPECT_EQ(none.trail, 0u);

  // The valid-sample count is clamped to 512, so 9999 gives the same offset as 512. A zero count
  // or a zero frequency gives 0.
  EXPECT_EQ(GetCscLastSampleOffset(32000, 512), 15969u);
  EXPECT_EQ(GetCscLastSampleOffset(32000, 0), 0u);  // clamped, no wrap
  EXPECT_EQ(GetCscLastSampleOffset(32000, 9999), 15969u);
  EXPECT_EQ(GetCscLastSampleOffset(0, 512), 0u);
  EXPECT_EQ(RoundHalfAwayFromZero(0.49999999999999994), 1.0);
  EXPECT_EQ(RoundHalfAwayFromZero(-2.5), -3.0);
  // The text is parsed through float, so the result is 32000.1f widened, not the double 32000.1.
  EXPECT_EQ(ParseSamplingFrequencyText(L"32000.1").value(), static_cast<double>(32000.1f));
}

TEST(RecordTime, OutOfRangeInputsStayDefined) {
  // A frequency beyond the float range reads as infinity, as "%f" gives it; the spans stay 0.
  EXPECT_EQ(ParseSamplingFrequencyText(L"1e300").value(), INFINITY);
  EXPECT_EQ(ParseSamplingFrequencyText(L"-1e300").value(), -INFINITY);
  EXPECT_EQ(GetRecordTimeSpan(SingleElectrode, ParseSamplingFrequencyText(L"1e300")), 0);
  EXPECT_EQ(GetRecordTimeSpan(CSC, ParseSamplingFrequencyText(L"-1e300")), 511);
  EXPECT_FALSE(ParseSamplingFrequencyText(L"Hz").has_value());
  // An alignment point past the last sample gives no trail instead of a wrapped one.
  SpikeExtent late = GetSpikeExtent(40, 32000.0);
  EXPECT_EQ(late.lead, 1218u);
  EXPECT_EQ(late.trail, 0u);
  // A tiny frequency saturates instead of overflowing the conversion.
  EXPECT_EQ(GetRecordTimeSpan(CSC, 1e-300), INT64_MAX);
  EXPECT_EQ(GetSpikeExtent(8, 1e-300).trail, UINT64_MAX);
  // Adding the last-sample offset to a timestamp near the top stops at UINT64_MAX instead of
  // wrapping.
  EXPECT_EQ(GetCscLastSampleTime([] {
              CRRec r{};
              r.TimeStamp = UINT64_MAX - 5;
              r.SamplingFrequency = 32000;
              r.NumValidSamples = 512;
              return r;
            }()),
            UINT64_MAX);
}
