// The amplitude spectra, live and File: a cosine and DC in their bins, the record before the
// window (transformed only with a sample inside), partial records, truncation per record,
// 64-bit sums over a long DC window, the live spectrum replaced per trigger against the File
// one summed, the frequency axis and its source, the setters with their texts, no zoom, the
// dialog, the export, drawing and the setup lines.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "plots/DisplayPlotFft.h"
#include "plots/DisplayPlotFftFile.h"
#include "support/RecordFixtures.h"
#include "support/plots/CscPlotPair.h"
#include "support/plots/PlotTestWorld.h"

namespace {

using KorTest::CscRecord;
using KorTest::PlotTestWorld;
using KorTest::Set;
using KorTest::SetterCase;
using Records = std::vector<KorDataTypes::CRRec>;
using Spectra = KorTest::CscPlotPair<DisplayPlotFft, DisplayPlotFftFile>;
using Spectrum = SpectrumPlot::Spectrum;

constexpr uint64_t kT = 10000000;
constexpr int64_t kPre = 10000;
constexpr int64_t kPost = 90000;
constexpr uint64_t kStart = kT - kPre;  // the default window's start
constexpr uint64_t kEnd = kT + kPost;

/// 32 kHz samples: a cosine of `cycles` periods over the 512 samples of a record.
KorDataTypes::CRRec Cosine(uint64_t ts, int cycles, double amplitude) {
  return CscRecord(ts, 32000, 512, [=](int j) {
    return static_cast<int16_t>(
        std::lround(amplitude * std::cos(2 * std::numbers::pi * cycles * j / 512)));
  });
}

KorDataTypes::CRRec Dc(uint64_t ts, int16_t value, uint32_t valid = 512,
                       uint32_t frequency = 32000) {
  return CscRecord(ts, frequency, valid, [value](int) { return value; });
}

int PeakBin(const Spectrum& s) {
  return static_cast<int>(std::max_element(s.begin(), s.end()) - s.begin());
}

// ---- What the sums hold, live and File alike ---------------------------------------------------

struct SpectrumCase {
  std::string name;
  Records records;
  std::function<void(const Spectrum&)> check;
};
void PrintTo(const SpectrumCase& c, std::ostream* os) { *os << c.name; }

class SpectrumSums : public ::testing::TestWithParam<SpectrumCase> {};

TEST_P(SpectrumSums, LiveAndFileAgree) {
  Spectra plots;
  plots.Run(GetParam().records, {kT});
  ASSERT_TRUE(plots.fileOpened);
  EXPECT_EQ(plots.fileResult, 0);
  {
    SCOPED_TRACE("live");
    GetParam().check(plots.live.CopySpectrum());
  }
  {
    SCOPED_TRACE("File");
    GetParam().check(plots.file.CopySpectrum());
  }
  EXPECT_TRUE(plots.world.ErrorMessages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpectrumSums,
    ::testing::Values(
        // 8 periods over 512 samples: bin 8 (500 Hz at 32 kHz) holds 512 x 10000 / 2. The
        // samples' rounding to integers (at most 0.5 each) leaves at most 256 anywhere.
        SpectrumCase{"ACosinePeaksInItsBin",
                     {Cosine(kT, 8, 10000.0)},
                     [](const Spectrum& s) {
                       EXPECT_EQ(PeakBin(s), 8);
                       EXPECT_NEAR(static_cast<double>(s[8]), 2560000.0, 256.0);
                       for (int k = 0; k < SpectrumPlot::kNumBins; ++k) {
                         if (k != 8) {
                           EXPECT_LE(s[k], 256) << "bin " << k;
                         }
                       }
                     }},
        SpectrumCase{"DcLandsInBin0",
                     {Dc(kT, 100)},
                     [](const Spectrum& s) {
                       Spectrum expected{};
                       expected[0] = 51200;
                       EXPECT_EQ(s, expected);
                     }},
        // Records stamped alike are each transformed.
        SpectrumCase{"TwoRecordsAtOneTime",
                     {Dc(kT, 100), Dc(kT, 20, 100)},
                     [](const Spectrum& s) { EXPECT_EQ(s[0], 51200 + 2000); }},
        // A record whose last sample (511 x 31.25 = 15968.75 us in) is the window's first:
        // one sample of 7 alone gives 7 in every bin (6 where rounding lands just below).
        SpectrumCase{"TheRecordBeforeTheWindowWithOneSampleInside",
                     {Dc(kStart - 15968, 7)},
                     [](const Spectrum& s) {
                       EXPECT_EQ(s[0], 7);
                       for (int64_t bin : s) EXPECT_TRUE(bin == 7 || bin == 6) << bin;
                     }},
        // Records stamped alike before the window are each transformed: 7 + 5 in bin 0.
        SpectrumCase{"TwoRecordsAtOneTimeBeforeTheWindow",
                     {Dc(kStart - 15968, 7), Dc(kStart - 15968, 5)},
                     [](const Spectrum& s) { EXPECT_EQ(s[0], 12); }},
        SpectrumCase{"TheRecordBeforeTheWindowWithNoSampleInside",
                     {Dc(kStart - 15969, 7)},
                     [](const Spectrum& s) { EXPECT_EQ(s, Spectrum{}); }},
        SpectrumCase{"ARecordAtTheWindowStart",
                     {Dc(kStart, 1)},
                     [](const Spectrum& s) { EXPECT_EQ(s[0], 512); }},
        SpectrumCase{"OnlyTheValidSamples",
                     {Dc(kT, 3, 100)},
                     [](const Spectrum& s) { EXPECT_EQ(s[0], 300); }},
        // The last record's samples past T + post are left out: the 321 samples of its first
        // 10000 us (the one at T + post included) count.
        SpectrumCase{"TheLastRecordIsCutAtTheWindowEnd",
                     {Dc(kEnd - 10000, 2)},
                     [](const Spectrum& s) { EXPECT_EQ(s[0], 2 * 321); }},
        // Samples 1 and 1 at j = 0, 1: |X[k]| = 2 cos(pi k / 512), 1.64 at k = 100. Two such
        // records add 1 + 1 = 2 there, not trunc(3.28) = 3.
        SpectrumCase{"EachRecordIsTruncatedBeforeTheSum",
                     {Dc(kT, 1, 2), Dc(kT + 20000, 1, 2)},
                     [](const Spectrum& s) {
                       EXPECT_EQ(s[0], 4);
                       EXPECT_EQ(s[100], 2);
                     }}),
    KorTest::CaseName());

// ---- Live against File ----------------------------------------------------------------------

TEST(SpectrumTriggers, LiveShowsTheLastTriggerFileSumsThemAll) {
  Spectra plots;
  // Two triggers 1 s apart, each window holding one record of its own level.
  plots.Run({Dc(kT, 10), Dc(kT + 1000000, 30)}, {kT, kT + 1000000});
  EXPECT_EQ(plots.live.CopySpectrum()[0], 30 * 512);
  EXPECT_EQ(plots.file.CopySpectrum()[0], 40 * 512);
  EXPECT_EQ(plots.live.Display().GetYMax(), 30 * 512);
  EXPECT_EQ(plots.file.Display().GetYMax(), 40 * 512);
  // A second calculation gives the same sums.
  EXPECT_EQ(plots.file.CalculateFileData(), 0);
  EXPECT_EQ(plots.file.CopySpectrum()[0], 40 * 512);
  // Clear Data empties both.
  plots.live.ClearData();
  plots.file.ClearData();
  EXPECT_EQ(plots.live.CopySpectrum(), Spectrum{});
  EXPECT_EQ(plots.file.CopySpectrum(), Spectrum{});
}

// Two events at one time are two triggers: the File plot sums both windows, the live plot
// shows the last one.
TEST(SpectrumTriggers, TwoEventsAtOneTimeAreTwoTriggers) {
  Spectra plots;
  plots.Run({Dc(kT, 10)}, {kT, kT});
  EXPECT_EQ(plots.live.CopySpectrum()[0], 10 * 512);
  EXPECT_EQ(plots.file.CopySpectrum()[0], 20 * 512);
  EXPECT_EQ(plots.live.GetQueuedTriggerCount(), 0u);
}

TEST(SpectrumTriggers, ALongDcWindowSumsPast32Bits) {
  Spectra plots;
  plots.Configure([](DisplayPlot& p) {
    p.SetPreTriggerTime(0);
    p.SetPostTriggerTime(6000000);
  });
  // 6 s of full-scale DC: 375 records of 512 x 32767 in bin 0.
  Records records;
  for (uint64_t ts = kT; ts + 16000 <= kT + 6000000; ts += 16000) records.push_back(Dc(ts, 32767));
  ASSERT_EQ(records.size(), 375u);
  plots.Run(records, {kT});
  const int64_t expected = 375LL * 512 * 32767;
  ASSERT_GT(expected, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(plots.live.CopySpectrum()[0], expected);
  EXPECT_EQ(plots.file.CopySpectrum()[0], expected);
  EXPECT_EQ(plots.live.Display().GetYMax(), expected);
}

// ---- The frequency axis -------------------------------------------------------------------------

TEST(SpectrumFrequency, LiveTakesTheLastRecordsRate) {
  Spectra plots;
  plots.Run({Dc(kT, 1, 512, 16000), Dc(kT + 40000, 1)}, {kT});
  EXPECT_EQ(plots.live.Display().GetTimeStart(), 0);
  EXPECT_EQ(plots.live.Display().GetTimeEnd(), 16000);
  EXPECT_EQ(plots.live.GetPropertyValue(kSamplingFrequencyProperty), L"32000");
  EXPECT_EQ(plots.live.GetPropertyValue(kLastTimestamp1Property), std::to_wstring(kEnd + 1));
}

TEST(SpectrumFrequency, LiveWithoutARecordInTheWindowShowsZero) {
  Spectra plots;
  plots.Run({Dc(kEnd + 50000, 1)}, {kT});
  EXPECT_EQ(plots.live.CopySpectrum(), Spectrum{});
  EXPECT_EQ(plots.live.Display().GetTimeEnd(), 0);
  EXPECT_EQ(plots.live.Display().GetYMax(), 0);
  EXPECT_EQ(plots.live.GetPropertyValue(kSamplingFrequencyProperty), L"0");
}

TEST(SpectrumFrequency, LiveSkipsARecordOfFrequencyZero) {
  Spectra plots;
  plots.Run({Dc(kT, 50, 512, 0), Dc(kT + 20000, 1)}, {kT});
  EXPECT_EQ(plots.live.CopySpectrum()[0], 512);
}

struct FileFrequencyCase {
  std::string name;
  std::vector<std::pair<std::string, std::string>> header;
  int frequency;    ///< the plot's
  int64_t timeEnd;  ///< of the axis after the calculation
  int64_t bin0;     ///< of a DC record of 1 at T - 20000 (16000 us long at 32 kHz)
  bool fallback;
};
void PrintTo(const FileFrequencyCase& c, std::ostream* os) { *os << c.name; }

class SpectrumFileFrequency : public ::testing::TestWithParam<FileFrequencyCase> {};

// The records say 32000 Hz; the header's rate times them and labels the axis alike.
TEST_P(SpectrumFileFrequency, TheAxisAndTheTimesComeFromOneFrequency) {
  const FileFrequencyCase& c = GetParam();
  PlotTestWorld world;
  KorTest::HeaderBuilder header;
  for (const auto& [key, value] : c.header) header.Key(key, value);
  const auto data =
      KorTest::RecordFileBuilder(header)
          .Add(KorTest::CRRecord(kT - 20000, 32000, 512, std::vector<int16_t>(512, 1)))
          .Write(world.dir.file("data.qcs"));
  const auto triggers =
      KorTest::RecordFileBuilder().Add(KorTest::EventRecord(kT)).Write(world.dir.file("t.qev"));
  DisplayPlotFftFile plot(world.Services());
  ASSERT_EQ(plot.SetDataSource1(data.wstring()), 0);
  ASSERT_EQ(plot.SetTriggerSource(triggers.wstring()), 0);
  EXPECT_EQ(plot.GetPropertyValue(kSamplingFrequencyProperty), std::to_wstring(c.frequency));
  EXPECT_EQ(plot.Display().GetTimeEnd(), 1);  // until a record is read
  EXPECT_EQ(plot.CalculateFileData(), 0);
  EXPECT_EQ(plot.Display().GetTimeEnd(), c.timeEnd);
  EXPECT_EQ(plot.CopySpectrum()[0], c.bin0);
  EXPECT_EQ(world.ErrorMessages().size(), c.fallback ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpectrumFileFrequency,
    ::testing::Values(
        // At 8000 Hz the record lasts 64 ms: its samples 80..511 (125 us each) lie in the
        // window. At 32000 Hz samples 320..511; at 32767 Hz samples 328..511.
        FileFrequencyCase{
            "FromTheHeader", {{"-SamplingFrequency", "8000"}}, 8000, 4000, 432, false},
        FileFrequencyCase{"FromRecordZero", {}, 32000, 16000, 192, false},
        FileFrequencyCase{"TheFallback", {{"-SamplingFrequency", "0"}}, 32767, 16383, 184, true}),
    KorTest::CaseName());

TEST(SpectrumFile, OnlyCscFilesAreTaken) {
  PlotTestWorld world;
  const auto events =
      KorTest::RecordFileBuilder().Add(KorTest::EventRecord(kT)).Write(world.dir.file("data.qev"));
  DisplayPlotFftFile plot(world.Services());
  EXPECT_EQ(plot.SetDataSource1(events.wstring()), -1);
  EXPECT_EQ(plot.GetDataSource1(), kNoSelection);
  EXPECT_EQ(plot.CalculateFileData(), -1);  // no data file: said once
  EXPECT_EQ(world.ErrorMessages().size(), 2u);
}

// ---- Setters, zoom, dialog ---------------------------------------------------------------------

TEST(SpectrumFreshPlot, DefaultsOfBothKinds) {
  PlotTestWorld world;
  DisplayPlotFft live(world.Services());
  DisplayPlotFftFile file(world.Services());
  for (SpectrumPlot* plot :
       {static_cast<SpectrumPlot*>(&live), static_cast<SpectrumPlot*>(&file)}) {
    SCOPED_TRACE(plot == &live ? "live" : "File");
    EXPECT_EQ(plot->GetPropertyValue(kPreTriggerTimeProperty), L"10000");
    EXPECT_EQ(plot->GetPropertyValue(kPostTriggerTimeProperty), L"90000");
    EXPECT_EQ(plot->GetPropertyValue(kXAxisUnitsProperty), L"Hertz");
    EXPECT_EQ(plot->GetPropertyValue(kYAxisUnitsProperty), L"Counts");
    EXPECT_EQ(plot->Display().GetYMin(), 0);
    EXPECT_EQ(plot->Display().GetYMax(), 1000);
    EXPECT_EQ(plot->Display().GetTimeStart(), 0);
    EXPECT_EQ(plot->Display().GetTimeEnd(), 1);
    EXPECT_EQ(plot->Display().GetForegroundColor(), 0x3C14DCu);
    EXPECT_EQ(plot->GetDisplayProperties().mForegroundColor, 0x3C14DCu);
    EXPECT_FALSE(plot->GetDisplayProperties().mZoomEnabled);
    EXPECT_EQ(plot->Display().GetTitle(), plot->GetDisplayTitle());
    // No zoom, bins, cells, artifact or trials.
    int low = 0, high = 0;
    EXPECT_EQ(plot->SetVerticalZoom(-5, 5), -1);
    EXPECT_EQ(plot->GetVerticalZoom(low, high), -1);
    EXPECT_EQ(plot->SetNumBins(5), -1);
    EXPECT_EQ(plot->SetMaxTrials(5), -1);
    EXPECT_EQ(plot->Display().GetYMax(), 1000);
    // The time setters leave the axes alone.
    EXPECT_EQ(plot->SetPostTriggerTime(5000), 0);
    EXPECT_EQ(plot->Display().GetTimeEnd(), 1);
  }
  EXPECT_EQ(live.GetDisplayTitle(), L"FFT Display - Real Time");
  EXPECT_EQ(file.GetDisplayTitle(), L"FFT Display - File");
  EXPECT_EQ(world.ErrorMessages().front(),
            L"DisplayPlot::SetVerticalZoom() - Error, this function is not supported by the "
            L"current display plot.  mPlotName: ");
}

class SpectrumSetters : public KorTest::KindSetterTest<DisplayPlotFft, DisplayPlotFftFile> {};

TEST_P(SpectrumSetters, BoundariesAndTexts) { RunRow(); }

std::vector<SetterCase> SetterCases() {
  const std::wstring timeText = L"() - Error, invalid parameter, time(";
  return {
      {"Pre60s", Set::PreTriggerTime(60000000), 0, L""},
      {"Post1", Set::PostTriggerTime(1), 0, L""},
      // A window of the trigger time alone: a spectrum divides nothing by its length.
      {"PreAndPostZero", Set::PreThenPost(0, 0), 0, L""},
      {"PreTooLong", Set::PreTriggerTime(60000001), -1,
       L"SetPreTriggerTime" + timeText + L"60000001) was out of range(0..60000000)"},
      {"PostNegative", Set::PostTriggerTime(-90000), -1,
       L"SetPostTriggerTime" + timeText + L"-90000) was out of range(0..60000000)"},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, SpectrumSetters,
                         ::testing::Combine(::testing::Values(Fft, FftFile),
                                            ::testing::ValuesIn(SetterCases())),
                         KorTest::KindAndCaseName());

TEST(SpectrumDisplayProperties, OkAppliesColoursAndFlagsOnly) {
  PlotTestWorld world;
  DisplayPlotFftFile plot(world.Services());
  DisplayProperties chosen = plot.GetDisplayProperties();
  chosen.mForegroundColor = 0x00FF00;
  chosen.mShowStatistics = 0;
  chosen.mZoomMin = -7;
  chosen.mZoomMax = 7;
  world.ui.QueueDisplayPropertiesAnswer(chosen);
  EXPECT_EQ(plot.ShowDisplayProperties(), 0);
  EXPECT_EQ(plot.Display().GetForegroundColor(), 0x00FF00u);
  EXPECT_EQ(plot.GetShowStats(), 0);
  EXPECT_EQ(plot.Display().GetYMin(), 0);
  EXPECT_EQ(plot.Display().GetYMax(), 1000);
}

// ---- Export, drawing, setup lines --------------------------------------------------------------

TEST(SpectrumExport, TheSumsInEitherOrientation) {
  Spectra plots;
  plots.Configure([](DisplayPlot& p) {
    p.SetPreTriggerTime(0);
    p.SetPostTriggerTime(6000000);
  });
  Records records;
  for (uint64_t ts = kT; ts + 16000 <= kT + 6000000; ts += 16000) records.push_back(Dc(ts, 32767));
  plots.Run(records, {kT});
  const std::wstring first = std::to_wstring(375LL * 512 * 32767);
  std::wstring horizontal = L"\r\n" + first + L" ";
  std::wstring vertical = L"\r\n" + first + L"\r\n";
  for (int k = 1; k < 256; ++k) {
    horizontal += L"0 ";
    vertical += L"0\r\n";
  }
  plots.world.ui.QueueYesNoAnswer(true);
  std::wstring text = L"\r\n";
  EXPECT_EQ(plots.live.GetDataAsText(text), 0);
  EXPECT_EQ(text, horizontal);
  plots.world.ui.QueueYesNoAnswer(false);
  text = L"\r\n";
  EXPECT_EQ(plots.file.GetDataAsText(text), 0);
  EXPECT_EQ(text, vertical);
}

TEST(SpectrumDrawing, ReDrawDrawsThePanelAndOneTrace) {
  Spectra plots;
  plots.Run({Cosine(kT, 8, 1000.0)}, {kT});
  for (SpectrumPlot* plot :
       {static_cast<SpectrumPlot*>(&plots.live), static_cast<SpectrumPlot*>(&plots.file)}) {
    plot->SetPaneWidth(600);
    plot->SetPaneHeight(300);
    plots.world.gl.Clear();
    EXPECT_EQ(plot->ReDraw(), 0);
    const auto texts = plots.world.gl.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), L"Data Source 1: "), texts.end());
    int traces = 0;
    for (const DrawCall& call : plots.world.gl.CallsOf(DrawCall::Kind::LineStrip)) {
      if (call.color == 0x3C14DCu) {
        ++traces;
        EXPECT_EQ(call.xs.size(), 256u);
        // The peak reaches the top of the plot area.
        EXPECT_EQ(*std::max_element(call.ys.begin(), call.ys.end()), call.ys[8]);
      }
    }
    EXPECT_EQ(traces, 1);
  }
}

TEST(SpectrumSetupLines, LivePlot) {
  PlotTestWorld world;
  world.serverObjects.Replace({L"CSC1", L"Events"}, {L"CscAcqEnt", L"EventAcqEnt"});
  DisplayPlotFft plot(world.Services());
  plot.SetPlotName(L"Fft1");
  plot.SetGridPosition(4, 2);
  plot.SetDataSource1(L"CSC1");
  plot.SetTriggerSource(L"Events");
  plot.SetTriggerUseEventString(true);
  plot.SetTriggerEventString(L"Tone");
  plot.SetPreTriggerTime(0);
  EXPECT_TRUE(world.streams.Commands().empty());  // no zoom to ask for
  EXPECT_EQ(plot.GetSetupCommands(),
            L"-AddPlot \"Fft1\" Fft 4 2\r\n"
            L"-SetDataSource1 \"Fft1\" \"CSC1\"\r\n"
            L"-SetTriggerSource \"Fft1\" \"Events\"\r\n"
            L"-SetTriggerCellNumber \"Fft1\" 0 \r\n"
            L"-SetTriggerUseEventString \"Fft1\" True\r\n"
            L"-SetTriggerEventString \"Fft1\" \"Tone\"\r\n"
            L"-SetTriggerUseTTLValue \"Fft1\" False\r\n"
            L"-SetTriggerTTLValue \"Fft1\" 0 \r\n"
            L"-SetPreTriggerTime \"Fft1\" 0 \r\n"
            L"-SetPostTriggerTime \"Fft1\" 90000 \r\n"
            L"\r\n");
}

TEST(SpectrumSetupLines, FilePlot) {
  PlotTestWorld world;
  DisplayPlotFftFile plot(world.Services());
  plot.SetPlotName(L"FftFile1");
  plot.SetGridPosition(1, 5);
  EXPECT_EQ(plot.GetSetupCommands(),
            L"-AddPlot \"FftFile1\" FftFile 1 5\r\n"
            L"-SetDataSource1 \"FftFile1\" \"No Selection\"\r\n"
            L"-SetTriggerSource \"FftFile1\" \"No Selection\"\r\n"
            L"-SetTriggerCellNumber \"FftFile1\" 0 \r\n"
            L"-SetTriggerUseEventString \"FftFile1\" False\r\n"
            L"-SetTriggerEventString \"FftFile1\" \"\"\r\n"
            L"-SetTriggerUseTTLValue \"FftFile1\" False\r\n"
            L"-SetTriggerTTLValue \"FftFile1\" 0 \r\n"
            L"-SetPreTriggerTime \"FftFile1\" 10000 \r\n"
            L"-SetPostTriggerTime \"FftFile1\" 90000 \r\n"
            L"-CalculatePlotData \"FftFile1\"\r\n"
            L"\r\n");
}

}  // namespace
