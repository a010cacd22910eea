// Panes too narrow for their figure, drawn by the canvas through PlotOpenGl on headless Mesa
// and read back: in a column of 261 pixels a plot keeps 111 beside its statistics panel. There
// a File PETH whose counts reach three digits has no pixel a bin at 60 or 120 bins, and a live
// raster whose trigger times fill its left margin has a plot area below 50 pixels. Each still
// shows its background and its panel, and a line in its plot area says why (its text is the
// widgets' tests' concern); 35 bins draw their bars. So do the waveform kinds, live and File,
// in a column of 250 beside the panel and in one of 100 without it.

#include <GL/gl.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ViewOf.h"
#include "container/PlotContainer.h"
#include "render/PlotOpenGl.h"
#include "shell/Canvas.h"
#include "support/RecordFixtures.h"
#include "support/gl/HeadlessGl.h"
#include "support/gl/SaveFrame.h"
#include "support/plots/PlotTestWorld.h"

namespace {

using KorTest::HeadlessGl;
using KorTest::Rgb;

constexpr int kWidth = 400;
constexpr int kHeight = 340;
constexpr int kColumnWidth = 261;
constexpr int kRowHeight = 300;
constexpr Rgb kBackground{2, 0, 0};  // the plots' background 0x000002
constexpr Rgb kGrey{128, 128, 128};  // their axis colour: axes, labels and the note

// Pixels of the one cell at (1, 1), with pane coordinates (origin bottom-left).
struct Cell {
  const HeadlessGl& gl;
  std::vector<uint8_t> pixels;
  int top;  ///< the frame row of the pane's top edge, from the bottom

  /// How many pixels of pane columns [x0, x1) and rows [y0, y1) satisfy `is`.
  template <typename Is>
  int Count(int x0, int x1, int y0, int y1, Is is) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += is(gl.At(pixels, x, top - kRowHeight + y)) ? 1 : 0;
    return n;
  }
  int Count(int x0, int x1, int y0, int y1, Rgb colour) const {
    return Count(x0, x1, y0, y1, [&](Rgb c) { return c == colour; });
  }
};

class NarrowPanes : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(gl.Ok()) << gl.Error();
    ASSERT_EQ(plot.Init(), 0);
    glClearColor(0, 0, 0, 1);
    world.serverObjects.Replace({L"SE1", L"Events"}, {L"SEScAcqEnt", L"EventAcqEnt"});
    ASSERT_EQ(container.SetColumnWidth(1, kColumnWidth), 0);
    ASSERT_EQ(container.SetRowHeight(1, kRowHeight), 0);
  }
  void TearDown() override { KorTest::SaveFrameIfAsked(gl); }

  Cell Frame() {
    canvas.Draw();
    return {gl, gl.ReadPixels(), kHeight - canvas.GetStatusStripHeight()};
  }

  HeadlessGl gl{kWidth, kHeight};
  KorTest::PlotTestWorld world;
  PlotOpenGl plot;
  PlotServices services{world.log, world.fileIO, world.streams,
                        world.ui,  plot,         world.serverObjects};
  PlotContainer container{services};
  ViewState view = KorTest::ViewOf(kWidth, kHeight);
  Canvas canvas{container, plot, world.streams, view};
};

// The widget's part of the pane, left of the 150-pixel panel (and of the panel's divider line,
// drawn in the plot's colour at its left edge); the pane's rows inside the cell's border lines
// (two at the bottom, the strip's at the top); the rows around the middle of the plot area (30
// to 272 with the title band and labels shown), where the note's glyphs lie.
constexpr int kWidgetWidth = kColumnWidth - 150 - 3;
constexpr int kInside0 = 4;
constexpr int kInside1 = kRowHeight - 2;
constexpr int kNoteBand0 = 140;
constexpr int kNoteBand1 = 170;

/// The background fills the widget's part, `width` columns; the only grey is the note's line
/// across the middle of the plot area (no axes, no labels under them).
void ExpectOnlyTheNote(const Cell& cell, int width) {
  EXPECT_GT(cell.Count(0, width, kInside0, kInside1, kBackground),
            width * (kInside1 - kInside0) * 9 / 10);
  EXPECT_GT(cell.Count(0, width, kNoteBand0, kNoteBand1, kGrey), 30);
  EXPECT_EQ(cell.Count(0, width, kInside0, kNoteBand0, kGrey), 0);
  EXPECT_EQ(cell.Count(0, width, kNoteBand1, kInside1, kGrey), 0);
}

TEST_F(NarrowPanes, AFilePethWithMoreBinsThanPixelsSaysSo) {
  // 150 triggers 100 ms apart, a spike 1 ms after each: one bin counts 150.
  KorTest::RecordFileBuilder spikes(
      KorTest::HeaderBuilder().Key("-AlignmentPt", "8").Key("-SamplingFrequency", "32000"));
  KorTest::RecordFileBuilder events;
  for (uint64_t k = 0; k < 150; ++k) {
    const uint64_t t = 1000000 + k * 100000;
    events.Add(KorTest::EventRecord(t));
    spikes.Add(KorTest::SERecord(t + 1000));
  }
  const std::wstring data = spikes.Write(world.dir.file("spikes.qse")).wstring();
  const std::wstring triggers = events.Write(world.dir.file("events.qev")).wstring();
  ASSERT_EQ(container.AddPlot(L"Peth", PethFile, 1, 1), 0);
  ASSERT_EQ(container.SetDataSource1(L"Peth", data), 0);
  ASSERT_EQ(container.SetTriggerSource(L"Peth", triggers), 0);

  for (const int bins : {35, 60, 120}) {
    SCOPED_TRACE(std::to_string(bins) + " bins");
    ASSERT_EQ(container.SetNumBins(L"Peth", bins), 0);
    ASSERT_EQ(container.CalculateData(L"Peth"), 0);
    const Cell cell = Frame();
    const auto lit = [](Rgb c) { return c != Rgb{0, 0, 0}; };
    EXPECT_GT(cell.Count(kWidgetWidth + 3, kColumnWidth - 2, kInside0, kInside1, lit),
              200);  // panel
    const int bars =
        cell.Count(0, kWidgetWidth, kInside0, kInside1, [](Rgb c) { return c.g > 200; });
    if (bins == 35) {
      EXPECT_GT(bars, 100);
      continue;
    }
    EXPECT_EQ(bars, 0);
    ExpectOnlyTheNote(cell, kWidgetWidth);
  }
  EXPECT_TRUE(world.ErrorMessages().empty());
}

TEST_F(NarrowPanes, ALiveRasterWhoseRowsHaveNoRoomSaysSo) {
  ASSERT_EQ(container.AddPlot(L"Raster", Raster, 1, 1), 0);
  ASSERT_EQ(container.SetDataSource1(L"Raster", L"SE1"), 0);
  ASSERT_EQ(container.SetTriggerSource(L"Raster", L"Events"), 0);
  // Ten trials: the trigger times' seven digits take 49 of the 111 pixels.
  for (uint64_t k = 0; k < 10; ++k) {
    const uint64_t t = 1000000 + k * 200000;
    KorDataTypes::EventRec event = KorTest::EventAt(t);
    container.AddEventRecords(&event, 1);
    const std::vector<KorDataTypes::SERec> records = {KorTest::SpikeAt(t + 5000),
                                                      KorTest::SpikeAt(t + 150000)};
    container.AddSERecords(records.data(), static_cast<int>(records.size()), L"SE1");
  }
  const Cell cell = Frame();
  ExpectOnlyTheNote(cell, kWidgetWidth);
  // No dot: the raster's colour shows only in its title, above the plot area.
  const Rgb dots{255, 0, 255};
  EXPECT_EQ(cell.Count(0, kWidgetWidth, kInside0, kRowHeight - 15, dots), 0);
  EXPECT_TRUE(world.ErrorMessages().empty());
}

// The waveform kinds, live and File: in a column of 250 pixels (three in an 800-pixel window)
// the widget keeps 97 beside the panel, and as many in one of 100 with the panel hidden; its
// plot area (the labels of a channel's full range take 58) is then below 50 pixels. Each shows
// its background (and its panel), no trace, axis or label, and a grey line across the middle of
// its plot area that says why (its text is the widget's tests' concern).
struct WaveformPaneCase {
  std::string name;
  int kind;
  ColorRef colour;  ///< the trace's
  int column;
  bool panel;
};

class NarrowWaveformPanes : public NarrowPanes,
                            public ::testing::WithParamInterface<WaveformPaneCase> {};

TEST_P(NarrowWaveformPanes, SayWhyInsteadOfTheirTraces) {
  const WaveformPaneCase& c = GetParam();
  ASSERT_EQ(container.SetColumnWidth(1, c.column), 0);
  ASSERT_EQ(container.AddPlot(L"Wave", c.kind, 1, 1), 0);
  container.SetAllStatsVisible(c.panel);
  const Cell cell = Frame();
  const int widget = c.column - 3 - (c.panel ? 150 : 0);
  ASSERT_EQ(widget, 97);
  ExpectOnlyTheNote(cell, widget);
  const Rgb trace{static_cast<uint8_t>(c.colour & 0xFF),
                  static_cast<uint8_t>((c.colour >> 8) & 0xFF),
                  static_cast<uint8_t>((c.colour >> 16) & 0xFF)};
  EXPECT_EQ(cell.Count(0, widget, kInside0, kInside1, trace), 0);
  const auto lit = [](Rgb px) { return px != Rgb{0, 0, 0}; };
  if (c.panel) {
    EXPECT_GT(cell.Count(widget + 3, c.column - 2, kInside0, kInside1, lit), 200);
  }
  EXPECT_TRUE(world.ErrorMessages().empty());
}

constexpr ColorRef kOrange = 0x008CFF;     // the averages
constexpr ColorRef kGoldenrod = 0x20A5DA;  // the overlays
constexpr ColorRef kCrimson = 0x3C14DC;    // the spectra

INSTANTIATE_TEST_SUITE_P(
    Kinds, NarrowWaveformPanes,
    ::testing::Values(
        WaveformPaneCase{"LiveAverageBesideThePanel", CscAverage, kOrange, 250, true},
        WaveformPaneCase{"FileAverageBesideThePanel", CscAverageFile, kOrange, 250, true},
        WaveformPaneCase{"LiveOverlayBesideThePanel", CscOverlay, kGoldenrod, 250, true},
        WaveformPaneCase{"FileOverlayBesideThePanel", CscOverlayFile, kGoldenrod, 250, true},
        WaveformPaneCase{"LiveSpectrumBesideThePanel", Fft, kCrimson, 250, true},
        WaveformPaneCase{"FileSpectrumBesideThePanel", FftFile, kCrimson, 250, true},
        WaveformPaneCase{"LiveAverageWithoutPanel", CscAverage, kOrange, 100, false},
        WaveformPaneCase{"FileAverageWithoutPanel", CscAverageFile, kOrange, 100, false},
        WaveformPaneCase{"LiveOverlayWithoutPanel", CscOverlay, kGoldenrod, 100, false},
        WaveformPaneCase{"FileOverlayWithoutPanel", CscOverlayFile, kGoldenrod, 100, false},
        WaveformPaneCase{"LiveSpectrumWithoutPanel", Fft, kCrimson, 100, false},
        WaveformPaneCase{"FileSpectrumWithoutPanel", FftFile, kCrimson, 100, false}),
    [](const ::testing::TestParamInfo<WaveformPaneCase>& c) { return c.param.name; });

}  // namespace
