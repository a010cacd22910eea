// A cell listed twice in a data source's cell list, live against File: every spike kind
// (peri-event histogram, raster, cross-correlation with either source's list, inter-spike
// interval) shows the same figure live as from the files of the same recording.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "plots/DisplayPlotIsi.h"
#include "plots/DisplayPlotIsiFile.h"
#include "plots/DisplayPlotPeth.h"
#include "plots/DisplayPlotPethFile.h"
#include "plots/DisplayPlotRaster.h"
#include "plots/DisplayPlotRasterFile.h"
#include "plots/DisplayPlotXcr.h"
#include "plots/DisplayPlotXcrFile.h"
#include "support/RecordFixtures.h"
#include "support/plots/PlotTestWorld.h"

namespace {

using KorTest::PlotTestWorld;

// The trigger time. The source-1 spikes sit 5000 before and 5000 and 7000 after it, and the
// source-2 spike 1000 before it.
constexpr uint64_t kT = 1000000;

/// A spike kind, live and File, and how its figure reads.
struct CellListCase {
  std::string name;
  // These are factories rather than plots, so each run builds fresh live and File plots on its own
  // world's services.
  std::function<std::unique_ptr<DisplayPlot>(const PlotServices&)> live;
  std::function<std::unique_ptr<DisplayPlot>(const PlotServices&)> file;
  // Renders a figure as text, so live and File compare with one EXPECT_EQ and a mismatch prints
  // readably.
  std::function<std::string(DisplayPlot&)> figure;
  bool twoSources = false;
  bool triggered = true;               ///< the kind has a trigger source
  std::vector<int> source2Cells = {};  ///< data source 2's cell list (empty: every cell)
};
// Lets gtest print a failing case by its name.
void PrintTo(const CellListCase& c, std::ostream* os) { *os << c.name; }

template <typename Plot>
std::function<std::unique_ptr<DisplayPlot>(const PlotServices&)> Maker() {
  return [](const PlotServices& services) { return std::make_unique<Plot>(services); };
}

// Lists non-zero histogram bins as bin:count pairs. A dynamic_cast on a reference throws
// std::bad_cast when the plot is not a HistogramPlot, which fails the test.
std::string Counts(DisplayPlot& plot) {
  std::string text;
  for (const auto& [bin, count] :
       KorTest::NonZeroBins(dynamic_cast<HistogramPlot&>(plot).CopyCounts())) {
    text += std::to_string(bin) + ":" + std::to_string(count) + " ";
  }
  return text;
}

// Writes each trial's values in brackets, in the order CopyTrials returns them.
std::string Trials(DisplayPlot& plot) {
  std::string text;
  for (const auto& row : dynamic_cast<RasterPlot&>(plot).CopyTrials()) {
    text += "[";
    for (int64_t d : row) text += std::to_string(d) + " ";
    text += "]";
  }
  return text;
}

class CellListedTwice : public testing::TestWithParam<CellListCase> {};

TEST_P(CellListedTwice, LiveShowsWhatTheFilesShow) {
  const CellListCase& c = GetParam();
  PlotTestWorld world;
  world.serverObjects.Replace({L"SE1", L"SE2", L"Events"},
                              {L"SEScAcqEnt", L"SEScAcqEnt", L"EventAcqEnt"});
  // Cell 2 is listed twice; cell 1 is not selected.
  const std::vector<uint64_t> times = {kT - 5000, kT + 5000, kT + 7000};
  // Paired with times: the spike at kT + 7000 belongs to cell 1, which the source-1 list below
  // does not select.
  const std::vector<uint32_t> cells = {2, 2, 1};
  const std::vector<uint64_t> second = {kT - 1000};

  std::unique_ptr<DisplayPlot> live = c.live(world.Services());
  live->SetDataSource1(L"SE1");
  // Cell 2 is listed twice. The check is that live and File treat the duplicate alike, whatever it
  // does to the counts.
  live->SetDataSource1CellNumbers({2, 2});
  if (c.twoSources) {
    live->SetDataSource2(L"SE2");
    live->SetDataSource2CellNumbers(c.source2Cells);
  }
  // Isi has no trigger source, so neither side sets one.
  if (c.triggered) live->SetTriggerSource(L"Events");
  KorTest::StartLiveStream(*live, L"SE1");
  if (c.twoSources) KorTest::StartLiveStream(*live, L"SE2");
  const auto event = KorTest::EventAt(kT);
  live->AddEventRecord(&event);
  for (std::size_t i = 0; i < times.size(); ++i) {
    const auto spike = KorTest::SpikeAt(times[i], cells[i]);
    live->AddSERecord(&spike, L"SE1");
  }
  for (uint64_t t : second) {
    const auto spike = KorTest::SpikeAt(t, 1);
    live->AddSERecord(&spike, L"SE2");
  }
  // A spike of a selected cell of each source, past the window.
  for (const auto& [object, cell] : {std::pair{L"SE1", 2u}, std::pair{L"SE2", 1u}}) {
    const auto release = KorTest::SpikeAt(kT + 1000000, cell);
    live->AddSERecord(&release, object);
  }

  // The File side gets the same spikes and event but not the release spikes, which lie past the
  // window and so must leave the figure unchanged.
  KorTest::RecordFileBuilder spikes;
  for (std::size_t i = 0; i < times.size(); ++i) spikes.Add(KorTest::SERecord(times[i], cells[i]));
  const auto dataPath = spikes.Write(world.dir.file("data.qse"));
  KorTest::RecordFileBuilder secondSpikes;
  for (uint64_t t : second) secondSpikes.Add(KorTest::SERecord(t, 1));
  const auto secondPath = secondSpikes.Write(world.dir.file("second.qse"));
  const auto triggerPath =
      KorTest::RecordFileBuilder().Add(KorTest::EventRecord(kT)).Write(world.dir.file("t.qev"));
  std::unique_ptr<DisplayPlot> file = c.file(world.Services());
  // Each open must succeed, or the comparison below would test nothing.
  ASSERT_EQ(file->SetDataSource1(dataPath.wstring()), 0);
  file->SetDataSource1CellNumbers({2, 2});
  if (c.twoSources) {
    ASSERT_EQ(file->SetDataSource2(secondPath.wstring()), 0);
    file->SetDataSource2CellNumbers(c.source2Cells);
  }
  if (c.triggered) {
    ASSERT_EQ(file->SetTriggerSource(triggerPath.wstring()), 0);
  }
  ASSERT_EQ(file->CalculateFileData(), 0);

  // A non-empty File figure rules out both sides agreeing only because both are empty.
  EXPECT_FALSE(c.figure(*file).empty());
  EXPECT_EQ(c.figure(*live), c.figure(*file));
  EXPECT_TRUE(world.ErrorMessages().empty());
}

// Fields are positional: name, the two makers, the figure, then twoSources, triggered and the
// source-2 cells. XcrBothSources also lists a cell twice for source 2, and Isi runs on one
// untriggered source.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CellListedTwice,
    testing::Values(
        CellListCase{"Peth", Maker<DisplayPlotPeth>(), Maker<DisplayPlotPethFile>(), Counts},
        CellListCase{"Raster", Maker<DisplayPlotRaster>(), Maker<DisplayPlotRasterFile>(), Trials},
        CellListCase{"Xcr", Maker<DisplayPlotXcr>(), Maker<DisplayPlotXcrFile>(), Counts, true},
        CellListCase{"XcrBothSources",
                     Maker<DisplayPlotXcr>(),
                     Maker<DisplayPlotXcrFile>(),
                     Counts,
                     true,
                     true,
                     {1, 1}},
        CellListCase{"Isi", Maker<DisplayPlotIsi>(), Maker<DisplayPlotIsiFile>(), Counts, false,
                     false}),
    KorTest::CaseName());

}  // namespace
