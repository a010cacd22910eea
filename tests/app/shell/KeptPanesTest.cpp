// Kept pictures in the canvas's frames on headless Mesa: the panes whose drawing is kept (a
// live overlay of many traces, a live raster of many dots) are drawn again at the next frame
// after each kind of change (their data, a setting, the size of their cell, their place in
// the grid, their display properties, the scroll position), and each frame holds exactly the
// pixels of the same frame drawn without kept pictures.

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "container/PlotContainer.h"
#include "render/PlotOpenGl.h"
#include "shell/Canvas.h"
#include "support/gl/HeadlessGl.h"
#include "support/gl/SaveFrame.h"
#include "support/plots/PlotTestWorld.h"
#include "ViewOf.h"

namespace {

using KorTest::HeadlessGl;

// The surface and the view share this size: two 315-pixel columns (630) and two 250-pixel rows
// (500) fit inside 640 x 520.
constexpr int kWidth = 640;
constexpr int kHeight = 520;

// A 2 x 2 grid: a live overlay (1, 1), a live raster (1, 2), a live histogram (2, 1), drawn by
// the canvas through PlotOpenGl.
class KeptPanes : public ::testing::Test {
 public:
  // plot.Init runs only once the headless context is confirmed. The opaque black clear colour
  // keeps the background the same in every frame that is compared.
  void SetUp() override {
    ASSERT_TRUE(gl.Ok()) << gl.Error();
    ASSERT_EQ(plot.Init(), 0);
    glClearColor(0, 0, 0, 1);
  }
  void TearDown() override { KorTest::SaveFrameIfAsked(gl); }

  /// The grid anew, 200 trigger windows into it, the view unscrolled.
  void Build() {
    // The canvas holds a reference to *container, so it is destroyed before the container is
    // replaced. The server objects are set before the new container is built on them.
    view = KorTest::ViewOf(kWidth, kHeight);
    canvas.reset();
    container.reset();
    world.serverObjects.Replace({L"CSC1", L"SE1", L"Events"},
                                {L"CscAcqEnt", L"SEScAcqEnt", L"EventAcqEnt"});
    container = std::make_unique<PlotContainer>(services);
    canvas = std::make_unique<Canvas>(*container, plot, world.streams, view);
    ASSERT_EQ(container->SetNumRows(2), 0);
    ASSERT_EQ(container->SetNumColumns(2), 0);
    for (int i = 1; i <= 2; ++i) {
      ASSERT_EQ(container->SetRowHeight(i, 250), 0);
      ASSERT_EQ(container->SetColumnWidth(i, 315), 0);
    }
    ASSERT_EQ(container->AddPlot(L"Overlay", CscOverlay, 1, 1), 0);
    container->SetDataSource1(L"Overlay", L"CSC1");
    container->SetTriggerSource(L"Overlay", L"Events");
    container->SetMaxTrials(L"Overlay", 30);
    container->SetPreTriggerTime(L"Overlay", 50000);
    container->SetPostTriggerTime(L"Overlay", 49969);
    ASSERT_EQ(container->AddPlot(L"Raster", Raster, 1, 2), 0);
    container->SetDataSource1(L"Raster", L"SE1");
    container->SetTriggerSource(L"Raster", L"Events");
    container->SetMaxTrials(L"Raster", 300);
    container->SetPreTriggerTime(L"Raster", 20000);
    container->SetPostTriggerTime(L"Raster", 190000);
    ASSERT_EQ(container->AddPlot(L"Histogram", Peth, 2, 1), 0);
    container->SetDataSource1(L"Histogram", L"SE1");
    container->SetTriggerSource(L"Histogram", L"Events");
    // The data goes in after all three plots exist, so each of them receives it.
    Triggers(200);
  }

  /// `count` trigger windows: each a trigger, 32 kHz records of 100 ms around it and 30
  /// spikes, the last past the window so that the trigger is taken.
  void Triggers(int count) {
    // mTrigger is not reset by Build, so later calls continue the timeline: trigger k lies at
    // 1,000,000 + k * 200,000 us, and the 201st (k = 200) lies at 41,000,000.
    for (int k = 0; k < count; ++k, ++mTrigger) {
      const uint64_t t = 1000000 + mTrigger * 200000;
      KorDataTypes::EventRec event = KorTest::EventAt(t);
      container->AddEventRecords(&event, 1);
      std::vector<KorDataTypes::CRRec> records(7);
      for (std::size_t r = 0; r < records.size(); ++r) {
        KorDataTypes::CRRec& rec = records[r];
        rec = KorDataTypes::CRRec{};
        // Seven records of 512 samples at 32 kHz (16 ms each), spaced 16 ms apart from t - 60 ms,
        // cover t - 60 ms to t + 52 ms with no gap.
        rec.TimeStamp = t - 60000 + r * 16000;
        rec.SamplingFrequency = 32000;
        rec.NumValidSamples = 512;
        for (int j = 0; j < 512; ++j)
          rec.Samples[j] =
              static_cast<int16_t>(9000 * std::sin((r * 512 + j) * 0.013 + mTrigger * 0.4));
      }
      container->AddCSCRecords(records.data(), static_cast<int>(records.size()), L"CSC1");
      std::vector<KorDataTypes::SERec> spikes;
      // The modulo keeps each offset within 0..189,999, so spikes fall between t + 1 ms and t +
      // 191 ms, before the next trigger at t + 200 ms. Their order is scrambled, hence the sort.
      for (int s = 0; s < 30; ++s)
        spikes.push_back(KorTest::SpikeAt(t + 1000 + ((s * 7919 + mTrigger * 31) % 190000)));
      std::sort(spikes.begin(), spikes.end(),
                [](const auto& a, const auto& b) { return a.TimeStamp < b.TimeStamp; });
      // This spike at t + 199 ms lies past the raster's 190 ms post-trigger window but still
      // before the next trigger.
      spikes.push_back(KorTest::SpikeAt(t + 199000));
      container->AddSERecords(spikes.data(), static_cast<int>(spikes.size()), L"SE1");
    }
  }

  // Keeping is switched back on after each draw, so only a Frame(false) call draws without kept
  // pictures.
  std::vector<uint8_t> Frame(bool keep) {
    plot.SetKeepPictures(keep);
    canvas->Draw();
    plot.SetKeepPictures(true);
    return gl.ReadPixels();
  }

  // Counts the pixels whose RGB bytes differ, ignoring alpha, over the shorter of the two buffers
  // at 4 bytes per pixel.
  static int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int n = 0;
    for (std::size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
      n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2] ? 1 : 0;
    return n;
  }

  // Members are built in declaration order and destroyed in reverse, so the GL context exists
  // before plot and outlives canvas and container.
  HeadlessGl gl{kWidth, kHeight};
  KorTest::PlotTestWorld world;
  PlotOpenGl plot;
  // Built from world and plot, which are declared above it and are therefore already constructed.
  PlotServices services{world.log, world.fileIO, world.streams,
                        world.ui,  plot,         world.serverObjects};
  std::unique_ptr<PlotContainer> container;
  ViewState view = KorTest::ViewOf(kWidth, kHeight);
  std::unique_ptr<Canvas> canvas;
  uint64_t mTrigger = 0;
};

TEST_F(KeptPanes, EveryKindOfChangeIsDrawnAtTheNextFrame) {
  struct Case {
    const char* name;
    std::function<void(KeptPanes&)> change;
  };
  // Every case starts from a fresh Build, so no change carries into the next case.
  const std::vector<Case> cases = {
      {"data: a new trace and a new trial", [](KeptPanes& t) { t.Triggers(1); }},
      {"setting: the overlay's vertical zoom",
       [](KeptPanes& t) { t.container->SetVerticalZoom(L"Overlay", -6000, 6000); }},
      {"setting: the raster's most trials",
       [](KeptPanes& t) { t.container->SetMaxTrials(L"Raster", 299); }},
      {"size: column 1 narrower", [](KeptPanes& t) { t.container->SetColumnWidth(1, 290); }},
      {"size: row 1 lower", [](KeptPanes& t) { t.container->SetRowHeight(1, 230); }},
      {"place: the overlay moved to the empty cell",
       [](KeptPanes& t) { t.container->ChangePlotPosition(1, 1, 2, 2); }},
      {"place: the raster and the histogram swapped",
       [](KeptPanes& t) { t.container->ChangePlotPosition(1, 2, 2, 1); }},
      {"display properties: the overlay's colours",
       [](KeptPanes& t) {
         int index = -1;
         // An ASSERT failure here returns only from the lambda; the loop then records the failure
         // for this case.
         ASSERT_TRUE(t.container->FindPlotIndexByName(L"Overlay", index));
         DisplayProperties chosen;
         chosen.mForegroundColor = 0x00FF00;
         chosen.mBackgroundColor = 0x202020;
         chosen.mZoomMin = -32767;
         chosen.mZoomMax = 32767;
         // The answer is queued before ShowDisplayProperties so that the dialog it opens receives
         // these colours.
         t.world.ui.QueueDisplayPropertiesAnswer(chosen);
         t.container->ShowDisplayProperties(L"Overlay");
       }},
      {"display properties: the statistics panels hidden",
       [](KeptPanes& t) { t.container->SetAllStatsVisible(false); }},
      {"scroll: three pixels right and down",
       [](KeptPanes& t) { t.view = KorTest::ViewOf(kWidth, kHeight, 3, -3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build();
    // The first frame makes the kept pictures; the second should show them, which picturesShown
    // counts.
    Frame(true);
    const long shownBefore = plot.GetKeptCounts().picturesShown;
    const std::vector<uint8_t> unchanged = Frame(true);
    // The overlay and the raster are the two panes with kept drawing; the histogram is not
    // counted.
    ASSERT_GE(plot.GetKeptCounts().picturesShown - shownBefore, 2) << "the two panes are kept";
    c.change(*this);
    const std::vector<uint8_t> changed = Frame(true);
    // The frame drawn without kept pictures is the reference that the kept frame must match pixel
    // for pixel.
    const std::vector<uint8_t> direct = Frame(false);
    EXPECT_EQ(Differing(changed, direct), 0);
    EXPECT_GT(Differing(changed, unchanged), 0) << "the change shows";
    // A further kept frame must still match, so the redrawn picture is the one kept.
    EXPECT_EQ(Differing(Frame(true), direct), 0) << "and stays";
  }
}

}  // namespace
