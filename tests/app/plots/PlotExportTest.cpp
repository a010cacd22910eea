// The text export: the header block's bytes, the data after it, and every way an export can
// go wrong (cancel, a full disk, text the 8-bit file cannot hold, an overlong header).

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log/LocalTime.h"
#include "support/plots/PlotTestWorld.h"

namespace {

using KorTest::PlotTestWorld;
namespace fs = std::filesystem;

// Reads the whole file in binary mode, so the CRLF pairs and the NUL padding that the tests
// compare arrive in the string byte for byte.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A plot whose numbers are "1 2 3".
class NumbersPlot : public KorTest::RecordingPlot {
 public:
  using RecordingPlot::RecordingPlot;
  // Gives five bytes of data, which the export writes after the header block and its "\r\n"; the
  // 16384 + 2 + 5 size check below relies on this length.
  int GetDataAsText(std::wstring& text) override {
    text += L"1 2 3";
    return 0;
  }
};

// A plot whose panel changes while its export runs, as a live plot's does with each trigger it
// adds: one trigger comes before the numbers are copied, another after (while the question is
// asked). The numbers are "7".
class ChangingPlot : public KorTest::RecordingPlot {
 public:
  using RecordingPlot::RecordingPlot;
  // The panel is set to 2000 just before CopyForExport takes the numbers and to 3000 just after,
  // so the test below can tell which moment the header reflects: it must be the moment of the
  // copy.
  int GetDataAsText(std::wstring& text) override {
    SetProperty(kTriggerLastTimestampProperty, L"2000");
    const int numbers = CopyForExport([] { return 7; });
    SetProperty(kTriggerLastTimestampProperty, L"3000");
    text += std::to_wstring(numbers);
    return 0;
  }
};

class PlotExport : public ::testing::Test {
 protected:
  // Lists SE1 and Events on the server so both sources are taken, and gives the panel a known bin
  // count; clearing the UI last drops whatever the setup recorded, so each test sees only its own
  // messages and questions.
  void SetUp() override {
    world.serverObjects.Replace({L"SE1", L"Events"}, {L"SEScAcqEnt", L"EventAcqEnt"});
    plot.SetDataSource1(L"SE1");
    plot.SetTriggerSource(L"Events");
    plot.SetProperty(kBinCountProperty, L"50");
    world.ui.Clear();
  }
  /// Exports to `name` in the test directory; the file's bytes.
  std::string ExportTo(const std::string& name, int expectedResult = 0) {
    // The queued answer is what the file dialog returns, so WriteDataFile writes to this path with
    // no user involved.
    world.ui.QueueFileAnswer(world.dir.wfile(name));
    EXPECT_EQ(plot.WriteDataFile(), expectedResult);
    return ReadBytes(world.dir.file(name));
  }

  PlotTestWorld world;
  // The third argument is the title that the header shows after "Histogram Properties: ".
  NumbersPlot plot{world.Services(), Peth, L"Peri Event Time Histogram (PETH) - Real Time"};
};

TEST_F(PlotExport, HeaderBlockOfVisibleLinesThenTheDataAtByte16384) {
  const std::string bytes = ExportTo("peth.txt");
  // The header block is padded to 16384 bytes, then "\r\n" (2) and "1 2 3" (5) follow: 16391 bytes
  // in all.
  ASSERT_EQ(bytes.size(), 16384u + 2 + 5);
  // The header text ends at the first NUL, where the padding starts.
  const std::string header = bytes.substr(0, bytes.find('\0'));
  // The time line is checked on its own (the clock is the system's).
  const std::string timeLine = "\r\n## Time Created: (m/d/y): ";
  const std::size_t timeAt = header.find(timeLine);
  ASSERT_NE(timeAt, std::string::npos);
  // Searching from timeAt + 2 skips the time line's own leading CRLF, so timeEnd marks the end of
  // that line.
  const std::size_t timeEnd = header.find("\r\n", timeAt + 2);
  EXPECT_NE(header.substr(timeAt, timeEnd - timeAt).find("  At Time: "), std::string::npos);
  EXPECT_EQ(header.substr(0, timeAt),
            "######## Korvantis Data File Header\r\n## Tessavue Application");
  EXPECT_EQ(header.substr(timeEnd),
            "\r\n\r\n## Histogram Properties: Peri Event Time Histogram (PETH) - Real Time"
            "\r\n## Data Source 1: SE1"
            "\r\n## Trigger Source: Events"
            "\r\n## Bin Count: 50"
            "\r\n\r\n\r\n");
  // Every byte from the header's end up to 16384 is NUL, so the data starts exactly at the block
  // boundary.
  EXPECT_EQ(bytes.find_first_not_of('\0', header.size()), 16384u);
  EXPECT_EQ(bytes.substr(16384), "\r\n1 2 3");
  EXPECT_EQ(world.ui.MessageTexts(), std::vector<std::wstring>{L"Text File Writing Complete"});
}

TEST_F(PlotExport, TheDialogAsksForATextFileAndConfirmsOverwriting) {
  ExportTo("x.txt");
  const auto requests = world.ui.FileRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].title, L"Histogram Data File");
  EXPECT_EQ(requests[0].filter, L"Text Files (*.txt)|*.txt|All Files (*.*)|*.*||");
  EXPECT_EQ(requests[0].defaultExtension, L".txt");
  EXPECT_TRUE(requests[0].promptOverwrite);
}

TEST_F(PlotExport, HeaderTimeHasNoLeadingZeros) {
  // Fields are written without zero padding: month 3, day 7, 9:05:03 and 42 ms give "3/7/2024  At
  // Time: 9:5:3.42".
  const std::wstring header = plot.CreateTextFileHeader(LocalTime{2024, 3, 7, 9, 5, 3, 42});
  EXPECT_NE(header.find(L"\r\n## Time Created: (m/d/y): 3/7/2024  At Time: 9:5:3.42\r\n"),
            std::wstring::npos);
  EXPECT_EQ(GetDateTimeString(LocalTime{1999, 12, 31, 23, 59, 59, 999}),
            L"12/31/1999  At Time: 23:59:59.999");
}

TEST_F(PlotExport, AnOverlongHeaderIsCutInsideTheBlock) {
  // With the string in use, the 20000-character trigger string goes into the header, making it
  // longer than the block.
  plot.SetTriggerEventString(std::wstring(20000, L'x'));
  plot.SetTriggerUseEventString(true);
  const std::string bytes = ExportTo("long.txt");
  ASSERT_EQ(bytes.size(), 16384u + 7);
  // The text runs up to byte 16382 and byte 16383 stays NUL, so a cut header still ends in a NUL
  // and the data still starts at 16384.
  EXPECT_EQ(bytes[16382], 'x');
  EXPECT_EQ(bytes[16383], '\0');
  EXPECT_EQ(bytes.substr(16384), "\r\n1 2 3");
}

TEST_F(PlotExport, CharactersBeyondLatin1BecomeQuestionMarks) {
  // U+00B5 fits in 8 bits and is written as byte 0xB5; the two CJK characters do not, and each
  // becomes '?'.
  plot.SetProperty(kXAxisUnitsProperty, L"\u00b5s \u4e2d\u6587");
  const std::string bytes = ExportTo("units.txt");
  EXPECT_NE(bytes.find("\r\n## X Axis Units: \xb5s ??\r\n"), std::string::npos);
  // rfind at position 0 tests for a prefix: the header must still open the file.
  EXPECT_EQ(bytes.rfind("######## Korvantis Data File Header", 0), 0u);
  EXPECT_EQ(bytes.substr(16384), "\r\n1 2 3");
}

TEST_F(PlotExport, CancelWritesNothing) {
  const auto listing = [this] {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(world.dir.path()))
      files.push_back(entry.path());
    // directory_iterator gives no fixed order, so the listing is sorted before the before/after
    // comparison.
    std::sort(files.begin(), files.end());
    return files;
  };
  const std::vector<fs::path> before = listing();
  EXPECT_EQ(plot.WriteDataFile(), -1);  // no answer queued: the user cancelled
  // A cancel shows neither a message nor a question.
  EXPECT_TRUE(world.ui.Messages().empty());
  EXPECT_TRUE(world.ui.Questions().empty());
  EXPECT_EQ(listing(), before);
}

TEST_F(PlotExport, AFailedWriteIsReportedNotCompleted) {
  // /dev/full accepts the open but fails every write, which drives the write-failure path; systems
  // without it skip the test.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  world.ui.QueueFileAnswer(L"/dev/full");
  EXPECT_EQ(plot.WriteDataFile(), -1);
  EXPECT_EQ(world.ui.MessageTexts(),
            std::vector<std::wstring>{L"Error; Text file could not be written. File: /dev/full"});
}

TEST_F(PlotExport, AFileThatCannotBeOpenedIsReported) {
  // The parent directories do not exist, so the open fails; this message differs from the write
  // failure and carries no path.
  world.ui.QueueFileAnswer(world.dir.wfile("missing/dir/x.txt"));
  EXPECT_EQ(plot.WriteDataFile(), -1);
  EXPECT_EQ(world.ui.MessageTexts(),
            std::vector<std::wstring>{L"Error; Text file could not be opened for writing."});
}

TEST_F(PlotExport, TheHeaderShowsThePanelAsItWasWhenTheNumbersWereCopied) {
  ChangingPlot changing(world.Services(), Peth, L"Changing Display");
  changing.SetProperty(kTriggerLastTimestampProperty, L"1000");
  world.ui.QueueFileAnswer(world.dir.wfile("changing.txt"));
  EXPECT_EQ(changing.WriteDataFile(), 0);
  const std::string bytes = ReadBytes(world.dir.file("changing.txt"));
  const std::string header = bytes.substr(0, bytes.find('\0'));
  // The header must show 2000, the value at copy time; 1000 (before the export) and 3000 (after
  // the copy) must both be absent.
  EXPECT_NE(header.find("\r\n##   Last TS: 2000\r\n"), std::string::npos) << header;
  EXPECT_EQ(header.find("Last TS: 1000"), std::string::npos);
  EXPECT_EQ(header.find("Last TS: 3000"), std::string::npos);
  EXPECT_EQ(bytes.substr(16384), "\r\n7");
}

TEST_F(PlotExport, ThePlotWithoutNumbersSaysSoAndWritesTheHeader) {
  // ProbePlot gives no numbers: the export reports that, still writes the header block, and then
  // reports completion, in that order.
  KorTest::ProbePlot probe(world.Services());
  world.ui.QueueFileAnswer(world.dir.wfile("probe.txt"));
  EXPECT_EQ(probe.WriteDataFile(), 0);
  EXPECT_EQ(world.ui.MessageTexts(),
            (std::vector<std::wstring>{L"File Writing Not Implemented For This Plot",
                                       L"Text File Writing Complete"}));
  // With no numbers the data part is only the separating "\r\n".
  EXPECT_EQ(ReadBytes(world.dir.file("probe.txt")).substr(16384), "\r\n");
}

}  // namespace
