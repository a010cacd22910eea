// The bodies the histogram kinds share: drawing with and without the properties panel, the
// display-properties round trip, the exported counts, clearing and the bin count.

#include "plots/HistogramPlot.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/RecordFixtures.h"
#include "support/plots/PlotTestWorld.h"

namespace {

using KorTest::PlotTestWorld;

// Checks the behaviour all histogram kinds share, through TestHistogram, which sets both the
// counts model and the Tessagram display to 4 bins over 0..4000 and exposes both. Each bin
// therefore spans 1000, which makes values easy to place. Each test builds the plot inside a
// PlotTestWorld, whose recording graphics, UI, stream and file services keep what the plot asked
// of them. The tests then drive the plot's public calls and compare those records: draw calls,
// texts, questions, dialog requests and open streams or files.
class TestHistogram : public HistogramPlot {
 public:
  TestHistogram(const PlotServices& services, int plotType)
      : HistogramPlot(services, plotType, plotType < PethFile, L"Test Histogram") {
    mHistData.SetNumBins(4);
    mHistData.SetRange(0, 4000);
    mDisplay.SetNumBins(4);
    mDisplay.SetTimeRange(0, 4000);
  }
  HistDataBase& Hist() { return mHistData; }
  const Tessagram& Display() const { return mDisplay; }
};

class HistogramPlotTest : public ::testing::Test {
 protected:
  PlotTestWorld world;
  // Built as the PethFile kind, which the data-source test gives a written record file.
  TestHistogram plot{world.Services(), PethFile};

  // Keeps only the filled rectangles at depth -19, in drawing order, which the tests take as the
  // background layer of the histogram and the panel.
  std::vector<DrawCall> BackgroundRects() const {
    std::vector<DrawCall> rects;
    for (const DrawCall& call : world.gl.CallsOf(DrawCall::Kind::FilledRect)) {
      if (call.depth == -19) rects.push_back(call);
    }
    return rects;
  }
};

// In a 500-wide pane the panel takes the right 150 pixels (350..500) and is painted before the
// histogram background over 0..350. The panel's first text is the data-source label.
TEST_F(HistogramPlotTest, DrawsThePanelAtTheRightAndTheHistogramInTheRest) {
  plot.SetPaneWidth(500);
  plot.SetPaneHeight(300);
  plot.Hist().AddValue(1500);
  EXPECT_EQ(plot.ReDraw(), 0);
  const auto rects = BackgroundRects();
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].xs, (std::vector<int>{350, 500, 500, 350}));  // the panel first
  EXPECT_EQ(rects[1].xs, (std::vector<int>{0, 350, 350, 0}));
  EXPECT_EQ(rects[1].color, plot.Display().GetBackgroundColor());
  const auto texts = world.gl.Texts();
  EXPECT_EQ(texts.at(0), L"Data Source 1: ");
}

// With the panel hidden there is one background over 0..500 and no data-source label.
TEST_F(HistogramPlotTest, WithThePanelHiddenTheHistogramTakesTheWholePane) {
  plot.SetPaneWidth(500);
  plot.SetPaneHeight(300);
  plot.SetStatsVisible(false);
  EXPECT_EQ(plot.ReDraw(), 0);
  const auto rects = BackgroundRects();
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].xs, (std::vector<int>{0, 500, 500, 0}));
  for (const std::wstring& text : world.gl.Texts()) EXPECT_NE(text, L"Data Source 1: ");
}

// With no answer queued the recording UI acts as Cancel: the dialog is still requested once,
// seeded with the current properties, and nothing changes.
TEST_F(HistogramPlotTest, CancelledDisplayPropertiesChangeNothing) {
  const DisplayProperties before = plot.GetDisplayProperties();
  const ColorRef foreground = plot.Display().GetForegroundColor();
  EXPECT_EQ(plot.ShowDisplayProperties(), 0);  // nothing queued: Cancel
  EXPECT_EQ(world.ui.DisplayPropertiesRequests(), std::vector<DisplayProperties>{before});
  EXPECT_EQ(plot.GetDisplayProperties(), before);
  EXPECT_EQ(plot.Display().GetForegroundColor(), foreground);
  EXPECT_EQ(plot.GetShowStats(), 1);
}

// Colours and title and label flags land on the display, while mShowStatistics decides whether the
// panel shows, as GetShowStats reports.
TEST_F(HistogramPlotTest, AcceptedDisplayPropertiesGoToTheWidgetAndThePanel) {
  DisplayProperties chosen = plot.GetDisplayProperties();
  chosen.mForegroundColor = 0x0000FF;
  chosen.mBackgroundColor = 0x111111;
  chosen.mAxisColor = 0x222222;
  chosen.mShowTitle = 0;
  chosen.mShowAxisLabels = 0;
  chosen.mShowStatistics = 0;
  world.ui.QueueDisplayPropertiesAnswer(chosen);
  EXPECT_EQ(plot.ShowDisplayProperties(), 0);
  EXPECT_EQ(plot.Display().GetForegroundColor(), 0x0000FFu);
  EXPECT_EQ(plot.Display().GetBackgroundColor(), 0x111111u);
  EXPECT_EQ(plot.Display().GetAxisColor(), 0x222222u);
  EXPECT_EQ(plot.Display().GetShowTitle(), 0);
  EXPECT_EQ(plot.Display().GetShowAxisLabels(), 0);
  EXPECT_EQ(plot.GetShowStats(), 0);
  // The next showing starts from what was accepted.
  plot.ShowDisplayProperties();
  EXPECT_EQ(world.ui.DisplayPropertiesRequests().back(), chosen);
}

// One export row: whether the plot has counts, the Yes/No answer (Yes means horizontal), and the
// full expected text.
struct ExportCase {
  const char* name;
  bool withCounts;
  bool horizontal;
  std::wstring text;
};

class HistogramExport : public HistogramPlotTest,
                        public ::testing::WithParamInterface<ExportCase> {};

// The export appends after the CRLF already in the text. With 4 bins of 1000, the values 1500 and
// 1600 fall in bin 1 and 3999 falls in bin 3, giving 0 2 0 1. These are separated by spaces when
// horizontal and followed by CRLF when vertical. The no-counts row uses its own world, so its
// question is recorded there; the question is still asked although nothing is appended.
TEST_P(HistogramExport, OneCountPerBinWithTheChosenSeparator) {
  const ExportCase& c = GetParam();
  PlotTestWorld other;
  TestHistogram empty(other.Services(), Peth);
  HistogramPlot& target = c.withCounts ? static_cast<HistogramPlot&>(plot) : empty;
  RecordingUiServices& ui = c.withCounts ? world.ui : other.ui;
  if (c.withCounts) {
    plot.Hist().AddValue(1500);
    plot.Hist().AddValue(1600);
    plot.Hist().AddValue(3999);
  } else {
    empty.Hist().SetNumBins(0);  // a failed allocation leaves no counts
  }
  ui.QueueYesNoAnswer(c.horizontal);
  std::wstring text = L"\r\n";
  EXPECT_EQ(target.GetDataAsText(text), 0);
  EXPECT_EQ(text, c.text);
  EXPECT_EQ(ui.Questions(),
            std::vector<std::wstring>{L"Would you like to Write data out horizontally?  Answering "
                                      L"NO will result in data written out vertically to file"});
}

INSTANTIATE_TEST_SUITE_P(Cases, HistogramExport,
                         ::testing::Values(ExportCase{"Horizontal", true, true, L"\r\n0 2 0 1 "},
                                           ExportCase{"Vertical", true, false,
                                                      L"\r\n0\r\n2\r\n0\r\n1\r\n"},
                                           ExportCase{"NoCountsArray", false, true, L"\r\n"}),
                         KorTest::CaseName());

// ClearData zeroes every bin but keeps the model's 4 bins, which GetNumBins reports; no log line
// is written.
TEST_F(HistogramPlotTest, ClearEmptiesTheBinsAndTheBinCountIsTheModels) {
  plot.Hist().AddValue(100);
  EXPECT_EQ(plot.ClearData(), 0);
  EXPECT_EQ(plot.Hist().GetCounts(), (std::vector<int>{0, 0, 0, 0}));
  int bins = 0;
  EXPECT_EQ(plot.GetNumBins(bins), 0);
  EXPECT_EQ(bins, 4);
  EXPECT_TRUE(world.LogLines().empty());
}

// A live Isi plot given a server object of type TTScAcqEnt opens one stream user for it. The
// PethFile plot given a written file opens it as an input and reports its path back.
TEST_F(HistogramPlotTest, DataSourceFromTheServerLiveAndFromAFileOtherwise) {
  world.serverObjects.Replace({L"TT1"}, {L"TTScAcqEnt"});
  TestHistogram live(world.Services(), Isi);
  EXPECT_EQ(live.SetDataSource1(L"TT1"), 0);
  EXPECT_EQ(world.streams.Users(L"TT1"), 1);
  const auto file =
      KorTest::RecordFileBuilder().Add(KorTest::TTRecord(10)).Write(world.dir.file("a.qtt"));
  EXPECT_EQ(plot.SetDataSource1(file.wstring()), 0);
  EXPECT_EQ(plot.GetDataSource1(), file.wstring());
  EXPECT_EQ(world.fileIO.GetNumInputFilesOpen(), 1);
}

}  // namespace
