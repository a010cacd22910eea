// The raster and continuous-channel average kinds through the plot container: made by their
// keywords' kind numbers, fed by record batches, set and exported by name.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "container/PlotContainer.h"
#include "support/plots/PlotTestWorld.h"
#include "text/KorText.h"

namespace {

using KorTest::PlotTestWorld;

// The constructor body runs after world and container are built, so the three server objects are
// registered before any test adds a plot.
class RasterCscContainerTest : public ::testing::Test {
 protected:
  RasterCscContainerTest() {
    world.serverObjects.Replace({L"SE1", L"CSC1", L"Events"},
                                {L"SEScAcqEnt", L"CscAcqEnt", L"EventAcqEnt"});
  }
  /// The data text of plot `name`'s export (after the header block; it starts with CR LF).
  std::string Export(const std::wstring& name, bool horizontal) {
    const std::wstring path = world.dir.wfile("export.txt");
    world.ui.QueueFileAnswer(path);
    world.ui.QueueYesNoAnswer(horizontal);
    EXPECT_EQ(container.WriteDataFile(name), 0);
    // The file is read in binary so the CR LF line ends stay in the compared text.
    std::ifstream in(Korvantis::Text::PathToNative(path), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    // A file no longer than the header block yields an empty string rather than a failed substr.
    return text.size() > DisplayPlot::kExportHeaderBlockSize
               ? text.substr(DisplayPlot::kExportHeaderBlockSize)
               : std::string();
  }

  PlotTestWorld world;
  PlotContainer container{world.Services()};
};

// The generated names are not always the keyword plus a number: CscAverage becomes CscAve1.
TEST_F(RasterCscContainerTest, TheFourKindsAreMadeAndWriteTheirSetup) {
  struct Kind {
    const wchar_t* keyword;
    const wchar_t* name;
  };
  // Each kind gets a new column, added just before its plot, so the four plots sit side by side in
  // row 1.
  int column = 1;
  for (const Kind& kind :
       {Kind{L"Raster", L"Raster1"}, Kind{L"RasterFile", L"RasterFile1"},
        Kind{L"CscAverage", L"CscAve1"}, Kind{L"CscAverageFile", L"CscAveFile1"}}) {
    SCOPED_TRACE(Korvantis::Text::WideToUtf8(kind.keyword));
    container.AddColumn();
    const int type = FindPlotTypeByKeyword(kind.keyword);
    ASSERT_EQ(container.AddPlot(L"", type, 1, column), 0);
    std::wstring name;
    ASSERT_EQ(container.GetPlotName(1, column, name), 0);
    EXPECT_EQ(name, kind.name);
    const std::wstring line =
        L"-AddPlot \"" + name + L"\" " + kind.keyword + L" 1 " + std::to_wstring(column) + L"\r\n";
    EXPECT_NE(container.GetSetupCommands().find(line), std::wstring::npos);
    ++column;
  }
  EXPECT_TRUE(world.ErrorMessages().empty());
}

TEST_F(RasterCscContainerTest, ALiveRasterFedByBatches) {
  ASSERT_EQ(container.AddPlot(L"R", Raster, 1, 1), 0);
  container.SetDataSource1(L"R", L"SE1");
  container.SetTriggerSource(L"R", L"Events");
  // Keeps only the newest row.
  EXPECT_EQ(container.SetMaxTrials(L"R", 1), 0);
  KorDataTypes::EventRec events[2] = {};
  events[0].TimeStamp = 1000000;
  events[1].TimeStamp = 1200000;
  container.AddEventRecords(events, 2);
  KorDataTypes::SERec spikes[3] = {};
  spikes[0].TimeStamp = 1000010;
  spikes[1].TimeStamp = 1200020;
  // The triggers' windows end at 1050000 and 1250000 with the default post time of 50000. The
  // first row holds offset 10, the second offset 20.
  spikes[2].TimeStamp = 1300000;  // releases both; the second row replaces the first
  container.AddSERecords(spikes, 3, L"SE1");
  // A horizontal row is its offsets each followed by a blank, then CR LF.
  EXPECT_EQ(Export(L"R", true), "\r\n20 \r\n");
  int maxTrials = 0;
  EXPECT_EQ(container.GetMaxTrials(L"R", maxTrials), 0);
  EXPECT_EQ(maxTrials, 1);
}

TEST_F(RasterCscContainerTest, ALiveAverageFedByBatches) {
  // Queued before the source is set. The setup line checked below shows the plot took -100 100 as
  // its vertical zoom.
  world.streams.QueueCommandReply(L"CSC1 -100 100");
  ASSERT_EQ(container.AddPlot(L"A", CscAverage, 1, 1), 0);
  container.SetDataSource1(L"A", L"CSC1");
  container.SetTriggerSource(L"A", L"Events");
  container.SetNumBins(L"A", 2);
  container.SetPostTriggerTime(L"A", 16000);
  container.SetPreTriggerTime(L"A", 0);  // two bins of 8 ms after the trigger
  KorDataTypes::EventRec event{};
  event.TimeStamp = 1000000;
  container.AddEventRecords(&event, 1);
  const KorDataTypes::CRRec streamStart{};  // the stream as read from time 0
  container.AddCSCRecords(&streamStart, 1, L"CSC1");
  KorDataTypes::CRRec records[2] = {};
  for (int k = 0; k < 2; ++k) {
    // Record k starts 1 us after 1000000 + 16000 k. Its 512 samples at 32 kHz span 16000 us, so in
    // record 0 the first 256 samples (8000 us, bin 1) are 10 and the rest (bin 2) are 30.
    records[k].TimeStamp = 1000000 + 16000 * static_cast<uint64_t>(k) + 1;
    records[k].SamplingFrequency = 32000;
    records[k].NumValidSamples = 512;
    for (int j = 0; j < 512; ++j) records[k].Samples[j] = static_cast<int16_t>(j < 256 ? 10 : 30);
  }
  container.AddCSCRecords(records, 2, L"CSC1");
  // A vertical export has one mean per line: 10 for the first 8 ms and 30 for the second.
  EXPECT_EQ(Export(L"A", false), "\r\n10\r\n30\r\n");
  EXPECT_NE(container.GetSetupCommands().find(L"-SetVerticalZoom \"A\" -100 100 \r\n"),
            std::wstring::npos);
  // The new zoom replaces the -100 100 setup line.
  EXPECT_EQ(container.SetVerticalZoom(L"A", -5, 5), 0);
  EXPECT_NE(container.GetSetupCommands().find(L"-SetVerticalZoom \"A\" -5 5 \r\n"),
            std::wstring::npos);
}

}  // namespace
