// A setup written by WriteSetup and run into a fresh world rebuilds the same grid and plots:
// every plot kind built so far with settings off their defaults, on a 4 x 4 grid (the first
// two columns of odd sizes), each plot in a cell of its own, with names, paths and event
// strings that hold "#", "//" and blanks; also with recordings so deep that their paths are
// long (up to near the system's limit of 4,095 bytes). Add a block for each plot kind as it
// lands.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CommandTestWorld.h"
#include "commands/CommandWords.h"
#include "support/RecordFixtures.h"
#include "text/KorText.h"

namespace {

using KorTest::CommandTestWorld;

// The command lines that build one plot, with `%dir%` standing for the data directory.
struct PlotBlock {
  const char* kind;
  std::vector<std::wstring> lines;
};

std::vector<PlotBlock> EveryKindSoFar() {
  return {
      {"Peth",
       {L"-AddPlot \"Live #1\" Peth 1 1", L"-SetDataSource1 \"Live #1\" \"TT 3\"",
        L"-SetDataSource1CellNumbers \"Live #1\" 2 5 31", L"-SetTriggerSource \"Live #1\" Events",
        L"-SetTriggerCellNumber \"Live #1\" 7", L"-SetTriggerUseEventString \"Live #1\" true",
        L"-SetTriggerEventString \"Live #1\" \"Stim #2 // left\"",
        L"-SetTriggerUseTTLValue \"Live #1\" TRUE", L"-SetTriggerTTLValue \"Live #1\" 65535",
        L"-SetClearPlotBeforeTrigger \"Live #1\" true", L"-SetNumBins \"Live #1\" 77",
        L"-SetPreTriggerTime \"Live #1\" 12345", L"-SetPostTriggerTime \"Live #1\" 67891",
        L"-SetArtifactTime \"Live #1\" 321"}},
      {"PethFile",
       {L"-AddPlot Recorded PethFile 3 2", L"-SetDataSource1 Recorded \"%dir%//spikes #1.qse\"",
        L"-SetDataSource1CellNumbers Recorded 1 1 4",
        L"-SetTriggerSource Recorded \"%dir%/events.qev\"",
        L"-SetTriggerUseEventString Recorded true", L"-SetTriggerEventString Recorded \"on#off\"",
        L"-SetNumBins Recorded 9", L"-SetPreTriggerTime Recorded 1000",
        L"-SetPostTriggerTime Recorded 3001", L"-CalculatePlotData Recorded"}},
      // A File plot not yet pointed at its files: its "-CalculatePlotData" must not stop the
      // script.
      {"PethFileWithoutFiles",
       {L"-AddPlot \"Not yet\" PethFile 2 1", L"-SetNumBins \"Not yet\" 3"}},
      {"Isi",
       {L"-AddPlot Intervals Isi 1 2", L"-SetDataSource1 Intervals \"TT 3\"",
        L"-SetDataSource1CellNumbers Intervals 4 9", L"-SetNumBins Intervals 120",
        L"-SetPostTriggerTime Intervals 250000", L"-SetLogBinning Intervals true"}},
      {"IsiFile",
       {L"-AddPlot \"Intervals #2\" IsiFile 2 2",
        L"-SetDataSource1 \"Intervals #2\" \"%dir%//spikes #1.qse\"",
        L"-SetDataSource1CellNumbers \"Intervals #2\" 1", L"-SetNumBins \"Intervals #2\" 33",
        L"-SetPostTriggerTime \"Intervals #2\" 4001", L"-CalculatePlotData \"Intervals #2\""}},
      // The TTL values above 32767 are saved as signed 16-bit numbers.
      {"Xcr",
       {L"-AddPlot \"Pairs live\" Xcr 4 1", L"-SetDataSource1 \"Pairs live\" \"TT 3\"",
        L"-SetDataSource1CellNumbers \"Pairs live\" 2",
        L"-SetDataSource2 \"Pairs live\" \"TT 4 // b\"",
        L"-SetDataSource2CellNumbers \"Pairs live\" 1 3",
        L"-SetTriggerSource \"Pairs live\" Events", L"-SetTriggerUseTTLValue \"Pairs live\" true",
        L"-SetTriggerTTLValue \"Pairs live\" 65535",
        L"-SetClearPlotBeforeTrigger \"Pairs live\" true", L"-SetNumBins \"Pairs live\" 50",
        L"-SetPreTriggerTime \"Pairs live\" 1234", L"-SetPostTriggerTime \"Pairs live\" 5678",
        L"-SetArtifactTime \"Pairs live\" 12", L"-SetBinTime \"Pairs live\" 1020",
        L"-SetAutoScaleYAxis \"Pairs live\" true"}},
      {"XcrFile",
       {L"-AddPlot \"Pairs // file\" XcrFile 4 2",
        L"-SetDataSource1 \"Pairs // file\" \"%dir%//spikes #1.qse\"",
        L"-SetDataSource2 \"Pairs // file\" \"%dir%/spikes 2.qse\"",
        L"-SetDataSource2CellNumbers \"Pairs // file\" 4",
        L"-SetTriggerSource \"Pairs // file\" \"%dir%/events.qev\"",
        L"-SetTriggerUseTTLValue \"Pairs // file\" true",
        L"-SetTriggerTTLValue \"Pairs // file\" 40000", L"-SetNumBins \"Pairs // file\" 101",
        L"-SetBinTime \"Pairs // file\" 250", L"-SetPreTriggerTime \"Pairs // file\" 1500",
        L"-SetPostTriggerTime \"Pairs // file\" 2500", L"-CalculatePlotData \"Pairs // file\""}},
      // The first two columns are taken: a third (of the default width) for the rest. A
      // maximum of 0 trials is a setting a saved setup must give back.
      {"Raster",
       {L"-SetNumColumns 3", L"-AddPlot \"Raster #2\" Raster 2 3",
        L"-SetDataSource1 \"Raster #2\" \"TT 3\"", L"-SetDataSource1CellNumbers \"Raster #2\" 3 3",
        L"-SetTriggerSource \"Raster #2\" \"SE 9\"", L"-SetTriggerCellNumber \"Raster #2\" 2",
        L"-SetPreTriggerTime \"Raster #2\" 15000", L"-SetPostTriggerTime \"Raster #2\" 25000",
        L"-SetArtifactTime \"Raster #2\" 500", L"-SetMaxTrials \"Raster #2\" 0"}},
      {"RasterFile",
       {L"-AddPlot \"Raster // file\" RasterFile 3 3",
        L"-SetDataSource1 \"Raster // file\" \"%dir%//spikes #1.qse\"",
        L"-SetDataSource1CellNumbers \"Raster // file\" 4",
        L"-SetTriggerSource \"Raster // file\" \"%dir%/events.qev\"",
        L"-SetTriggerUseTTLValue \"Raster // file\" true",
        L"-SetArtifactTime \"Raster // file\" 1000", L"-CalculatePlotData \"Raster // file\""}},
      // The zoom line follows the data source, which sets a zoom of its own (the server's
      // range, none here; the file's "-ADMaxValue").
      {"CscAverage",
       {L"-AddPlot \"Csc #1\" CscAverage 3 1", L"-SetDataSource1 \"Csc #1\" \"CSC 1\"",
        L"-SetTriggerSource \"Csc #1\" Events", L"-SetTriggerUseEventString \"Csc #1\" true",
        L"-SetTriggerEventString \"Csc #1\" \"a # b\"", L"-SetNumBins \"Csc #1\" 250",
        L"-SetPreTriggerTime \"Csc #1\" 1000", L"-SetPostTriggerTime \"Csc #1\" 2000",
        L"-SetVerticalZoom \"Csc #1\" -100 250"}},
      {"CscAverageFile",
       {L"-AddPlot \"Csc // file\" CscAverageFile 1 3",
        L"-SetDataSource1 \"Csc // file\" \"%dir%/csc #1.qcs\"",
        L"-SetTriggerSource \"Csc // file\" \"%dir%/events.qev\"", L"-SetNumBins \"Csc // file\" 7",
        L"-SetPreTriggerTime \"Csc // file\" 100", L"-SetPostTriggerTime \"Csc // file\" 900",
        L"-SetVerticalZoom \"Csc // file\" -5 9", L"-CalculatePlotData \"Csc // file\""}},
      // The overlays and spectra take the last cell of the third column and three of a fourth;
      // a maximum of 1000 traces is the top of its range.
      {"CscOverlay",
       {L"-SetNumColumns 4", L"-AddPlot \"Overlay #1\" CscOverlay 4 3",
        L"-SetDataSource1 \"Overlay #1\" \"CSC 1\"", L"-SetTriggerSource \"Overlay #1\" \"SE 9\"",
        L"-SetTriggerCellNumber \"Overlay #1\" 4", L"-SetPreTriggerTime \"Overlay #1\" 0",
        L"-SetPostTriggerTime \"Overlay #1\" 60000000", L"-SetMaxTrials \"Overlay #1\" 1000",
        L"-SetVerticalZoom \"Overlay #1\" -7 7"}},
      {"CscOverlayFile",
       {L"-AddPlot \"Overlay // file\" CscOverlayFile 3 4",
        L"-SetDataSource1 \"Overlay // file\" \"%dir%/csc #1.qcs\"",
        L"-SetTriggerSource \"Overlay // file\" \"%dir%/events.qev\"",
        L"-SetTriggerUseTTLValue \"Overlay // file\" true",
        L"-SetTriggerTTLValue \"Overlay // file\" 12",
        L"-SetPreTriggerTime \"Overlay // file\" 2000",
        L"-SetVerticalZoom \"Overlay // file\" -30 40", L"-CalculatePlotData \"Overlay // file\""}},
      {"Fft",
       {L"-AddPlot \"Spectrum #1\" Fft 1 4", L"-SetDataSource1 \"Spectrum #1\" \"CSC 1\"",
        L"-SetTriggerSource \"Spectrum #1\" Events",
        L"-SetTriggerUseEventString \"Spectrum #1\" true",
        L"-SetTriggerEventString \"Spectrum #1\" \"go // now\"",
        L"-SetPreTriggerTime \"Spectrum #1\" 5000", L"-SetPostTriggerTime \"Spectrum #1\" 45000"}},
      {"FftFile",
       {L"-AddPlot \"Spectrum // file\" FftFile 2 4",
        L"-SetDataSource1 \"Spectrum // file\" \"%dir%/csc #1.qcs\"",
        L"-SetTriggerSource \"Spectrum // file\" \"%dir%/events.qev\"",
        L"-SetPostTriggerTime \"Spectrum // file\" 16000",
        L"-CalculatePlotData \"Spectrum // file\""}},
  };
}

struct RoundTripCase {
  std::string name;
  bool connected;
  /// 0: the recordings lie in a folder beside the setup, which is saved and run as a file.
  /// Else: they lie so deep that the longest path the setup names ("<folder>//spikes #1.qse")
  /// has this many characters, and the setup is written at close and started again.
  std::size_t pathLength = 0;
};

/// `base` with folders below it, so that `base` + the folders + `tail` has `length` characters.
std::filesystem::path DeepFolder(const std::filesystem::path& base, std::size_t tail,
                                 std::size_t length) {
  std::string folder = base.string();
  std::size_t last = 0;  // where the last folder's name begins
  while (folder.size() + tail < length) {
    const std::size_t left = length - folder.size() - tail;
    if (left == 1) {
      folder += 'd';  // one more letter in the last name
    } else {
      last = folder.size() + 1;
      folder += "/" + std::string(std::min<std::size_t>(200, left - 1), 'd');
    }
  }
  EXPECT_LT(folder.size() - last, 255u);
  return folder;
}

class SetupRoundTripTest : public testing::TestWithParam<RoundTripCase> {};

TEST_P(SetupRoundTripTest, WrittenSetupRebuildsTheSameGridAndPlots) {
  const bool connected = GetParam().connected;
  const std::size_t pathLength = GetParam().pathLength;
  CommandTestWorld first(CommandTestWorld::Plots::Real);
  const std::string longestTail = "//spikes #1.qse";
  const std::filesystem::path dataDir =
      pathLength == 0
          ? first.world.dir.file("run #3 // a")
          : DeepFolder(first.world.dir.file("run #3 // a"), longestTail.size(), pathLength);
  std::filesystem::create_directories(dataDir);
  if (pathLength > 0) {
    ASSERT_EQ(dataDir.string().size() + longestTail.size(), pathLength);
  }
  KorTest::RecordFileBuilder()
      .Add(KorTest::SERecord(1000, 1))
      .Add(KorTest::SERecord(2500, 4))
      .Add(KorTest::SERecord(4000, 1))
      .Write(dataDir / "spikes #1.qse");
  KorTest::RecordFileBuilder()
      .Add(KorTest::EventRecord(2000, 0, "on#off"))
      .Add(KorTest::EventRecord(3000, 0, "other"))
      .Write(dataDir / "events.qev");
  KorTest::RecordFileBuilder(
      KorTest::HeaderBuilder().Key("-SamplingFrequency", "32000").Key("-ADMaxValue", "2047"))
      .Add(KorTest::CRRecord(1500))
      .Add(KorTest::CRRecord(17500))
      .Write(dataDir / "csc #1.qcs");
  KorTest::RecordFileBuilder()
      .Add(KorTest::SERecord(1500, 4))
      .Add(KorTest::SERecord(3100, 4))
      .Write(dataDir / "spikes 2.qse");

  for (const std::wstring line :
       {L"-SetNumRows 4", L"-SetNumColumns 2", L"-SetRowHeight 1 101", L"-SetRowHeight 2 257",
        L"-SetRowHeight 3 333", L"-SetRowHeight 4 197", L"-SetColumnWidth 1 499",
        L"-SetColumnWidth 2 123"}) {
    ASSERT_EQ(first.Run(line), 0);
  }
  std::set<std::wstring> cells;  // "<row> <column>" of each plot: no two may share one
  for (const PlotBlock& block : EveryKindSoFar()) {
    for (std::wstring line : block.lines) {
      if (line.rfind(L"-AddPlot ", 0) == 0) {
        const std::wstring cell = line.substr(line.rfind(L' ', line.rfind(L' ') - 1) + 1);
        EXPECT_TRUE(cells.insert(cell).second) << block.kind << " shares its cell";
      }
      const std::size_t at = line.find(L"%dir%");
      if (at != std::wstring::npos) line.replace(at, 5, dataDir.wstring());
      ASSERT_EQ(first.Run(line), 0) << block.kind << ": " << Korvantis::Text::WideToUtf8(line);
    }
  }
  if (connected) {
    first.world.streams.SetConnected(true);
    first.world.streams.SetServerIPAddress(L"10.0.0.5:4000");
  }
  const std::wstring setup = first.container.GetSetupCommands();
  ASSERT_NE(setup.find(L"Stim #2 // left"), std::wstring::npos);
  ASSERT_NE(setup.find(L"spikes #1.qse"), std::wstring::npos);
  const std::wstring home = first.world.dir.path().wstring();
  const std::wstring path = first.world.dir.wfile("LastTessavue.cfg");
  if (pathLength == 0) {
    ASSERT_EQ(first.scripts.WriteSetup(path), 0);
  } else {
    ASSERT_EQ(first.scripts.SaveSetupAtClose(home), 0);
  }
  const std::string bytes = KorTest::ReadBytes(path);

  CommandTestWorld second(CommandTestWorld::Plots::Real);
  second.world.streams.SetConnectResult(true);
  if (pathLength == 0) {
    EXPECT_EQ(second.scripts.ProcessFile(path), 0);
  } else {
    // Whole, and started again as it was: no copy kept, every plot with its source.
    EXPECT_TRUE(IsWholeSetup(bytes));
    EXPECT_EQ(second.scripts.RunStartupScript(home), 0);
    EXPECT_FALSE(second.scripts.IsHoldingPartialSetup());
    EXPECT_FALSE(std::filesystem::exists(first.world.dir.file("LastTessavue.cfg.bak")));
    EXPECT_FALSE(std::filesystem::exists(first.world.dir.file("LastTessavue.cfg.partial.bak")));
    std::size_t longestLine = 0;
    std::istringstream lines(bytes);
    for (std::string line; std::getline(lines, line);) {
      longestLine = std::max(longestLine, line.size());
    }
    EXPECT_GT(longestLine, pathLength);
    std::wstring source;
    ASSERT_EQ(second.container.GetDataSource1(L"Pairs // file", source), 0);
    EXPECT_EQ(source.size(), pathLength);
  }
  EXPECT_TRUE(second.world.ui.Messages().empty()) << Korvantis::Text::WideToUtf8(
      second.world.ui.Messages().empty() ? L"" : second.world.ui.Messages()[0].text);
  EXPECT_EQ(second.container.GetSetupCommands(), setup);

  // The connection line is the script's first command, and it reconnects.
  const std::size_t firstCommand = bytes.find("\r\n-");
  ASSERT_NE(firstCommand, std::string::npos);
  const std::string line =
      bytes.substr(firstCommand + 2, bytes.find("\r\n", firstCommand + 2) - firstCommand - 2);
  if (connected) {
    EXPECT_EQ(line, "-ConnectToServer 10.0.0.5:4000");
    ASSERT_FALSE(second.world.streams.Calls().empty());
    EXPECT_EQ(second.world.streams.Calls().front(), L"connect 10.0.0.5:4000");
  } else {
    EXPECT_EQ(line, "-SetNumRows 4");
    EXPECT_TRUE(second.world.streams.Calls().empty());
  }
}

// Saves the setup of `first` at close (its longest line more than `longest` bytes, whole) and
// starts a second program on it: whole, the same grid and plots, on the server `server`.
void ExpectStartsAgainWhole(CommandTestWorld& first, std::size_t longest,
                            const std::wstring& server) {
  const std::wstring home = first.world.dir.path().wstring();
  ASSERT_EQ(first.scripts.SaveSetupAtClose(home), 0);
  const std::string bytes = KorTest::ReadBytes(first.world.dir.wfile("LastTessavue.cfg"));
  std::size_t written = 0;
  std::istringstream lines(bytes);
  for (std::string line; std::getline(lines, line);) written = std::max(written, line.size());
  EXPECT_GT(written, longest);
  EXPECT_TRUE(IsWholeSetup(bytes));

  CommandTestWorld second(CommandTestWorld::Plots::Real);
  EXPECT_EQ(second.scripts.RunStartupScript(home), 0);
  EXPECT_FALSE(second.scripts.IsHoldingPartialSetup());
  EXPECT_TRUE(second.Errors().empty());
  EXPECT_EQ(second.container.GetSetupCommands(), first.container.GetSetupCommands());
  EXPECT_EQ(second.setupServer.name, server);
}

// The longest values the commands take (a name, a live source and an event string, a list of
// cells, a server, each at the bound) make the longest lines a setup can hold: written at
// close, they start again whole.
TEST(SetupRoundTrip, TheLongestLinesACommandCanWriteStartAgainWhole) {
  constexpr std::size_t kBound = kMaxScriptWordLength;
  CommandTestWorld first(CommandTestWorld::Plots::Real);
  const std::wstring name(kBound, L'n');
  std::wstring cells;
  for (std::size_t i = 0; i < kBound / 2; ++i) cells += L" 1";
  for (const std::wstring& line :
       {L"-ConnectToServer " + std::wstring(kBound, L'h'), L"-AddPlot " + name + L" Peth 1 1",
        L"-SetDataSource1 " + name + L" " + std::wstring(kBound, L's'),
        L"-SetDataSource1CellNumbers " + name + cells,
        L"-SetTriggerEventString " + name + L" \"" + std::wstring(kBound, L' ') + L"\""}) {
    ASSERT_NE(first.Run(line), -1) << first.Errors().back().substr(0, 200);
  }
  ExpectStartsAgainWhole(first, 2 * kBound, std::wstring(kBound, L'h'));
}

// The same longest lines, of characters that take more than a byte each in the file: Latin-1
// that reads as UTF-8 and so goes out as UTF-8 (two bytes each), and characters beyond Latin-1
// (two, three and four bytes each). Written at close, they read back and start again whole.
// Once the characters beyond Latin-1 went out as "?", and a line of a name and a value of
// several bytes a character was longer than the reader takes.
TEST(SetupRoundTrip, TheLongestLinesOfCharactersOfSeveralBytesStartAgainWhole) {
  constexpr std::size_t kBound = kMaxScriptWordLength;
  const struct {
    const char* name;
    std::wstring pattern;  // repeated to the bound
  } cases[] = {
      {"Latin1ThatReadsAsUtf8", L"\u00c3\u00a9"},
      {"Greek", L"\u03b4"},
      {"Cjk", L"\u4e2d"},
      {"BeyondTheBasicPlane", L"\U0001F9E0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto word = [&](wchar_t ascii) {
      std::wstring text;
      while (text.size() + c.pattern.size() <= kBound) text += c.pattern;
      return text + std::wstring(kBound - text.size(), ascii);
    };
    CommandTestWorld first(CommandTestWorld::Plots::Real);
    const std::wstring name = word(L'n');
    for (const std::wstring& line :
         {L"-ConnectToServer " + word(L'h'), L"-AddPlot " + name + L" Peth 1 1",
          L"-SetDataSource1 " + name + L" " + word(L's'),
          L"-SetTriggerEventString " + name + L" \"" + word(L' ') + L"\""}) {
      ASSERT_NE(first.Run(line), -1)
          << Korvantis::Text::WideToUtf8(first.Errors().back().substr(0, 200));
    }
    ExpectStartsAgainWhole(first, 4 * kBound, word(L'h'));
  }
}

/// The counts of plot `name` as its text export writes them (horizontally), or nothing when
/// the export fails.
std::optional<std::vector<int>> ExportedCounts(CommandTestWorld& w, const std::wstring& name) {
  const std::wstring path = w.world.dir.wfile("export.txt");
  w.world.ui.QueueFileAnswer(path);
  w.world.ui.QueueYesNoAnswer(true);
  if (w.container.WriteDataFile(name) != 0) return std::nullopt;
  const std::string bytes = KorTest::ReadBytes(path);
  if (bytes.size() < DisplayPlot::kExportHeaderBlockSize) return std::nullopt;
  std::istringstream numbers(bytes.substr(DisplayPlot::kExportHeaderBlockSize));
  std::vector<int> counts;
  for (int count = 0; numbers >> count;) counts.push_back(count);
  return counts;
}

// An inter-spike-interval File plot has no trigger file: its "-CalculatePlotData" computes
// from the data file alone, in a script and again from the setup saved at close.
TEST(SetupRoundTrip, AnIsiFilePlotComputesFromAScriptAndFromTheSetupSavedAtClose) {
  CommandTestWorld first(CommandTestWorld::Plots::Real);
  const std::filesystem::path spikes = first.world.dir.file("spikes.qse");
  // Intervals 1000 (from time 0), 1500, 1500 and 5000 us: bins of 1000 us over 0..10000.
  KorTest::RecordFileBuilder()
      .Add(KorTest::SERecord(1000, 1))
      .Add(KorTest::SERecord(2500, 4))
      .Add(KorTest::SERecord(4000, 1))
      .Add(KorTest::SERecord(9000, 1))
      .Write(spikes);
  const std::string script =
      "-AddPlot \"Intervals\" IsiFile 1 1\r\n"
      "-SetDataSource1 \"Intervals\" \"" +
      spikes.string() +
      "\"\r\n"
      "-SetNumBins \"Intervals\" 10\r\n"
      "-SetPostTriggerTime \"Intervals\" 10000\r\n"
      "-CalculatePlotData \"Intervals\"\r\n";
  ASSERT_EQ(first.scripts.ProcessFile(first.WriteFile("plots.cfg", script)), 0);
  const std::vector<int> expected{0, 3, 0, 0, 0, 1, 0, 0, 0, 0};
  EXPECT_EQ(ExportedCounts(first, L"Intervals"), expected);

  const std::wstring home = first.world.dir.path().wstring();
  ASSERT_EQ(first.scripts.SaveSetupAtClose(home), 0);
  CommandTestWorld second(CommandTestWorld::Plots::Real);
  ASSERT_EQ(second.scripts.RunStartupScript(home), 0);
  EXPECT_EQ(ExportedCounts(second, L"Intervals"), expected);
  EXPECT_TRUE(first.Errors().empty());
  EXPECT_TRUE(second.Errors().empty());
}

/// The working directory set to `dir` for the scope, as a desktop launcher or a terminal
/// elsewhere starts the program from another one.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path& dir)
      : mBefore(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~WorkingDirectory() { std::filesystem::current_path(mBefore); }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  const std::filesystem::path mBefore;
};

// A source given relative names a file from the working directory of the moment: the plot
// keeps the absolute path it named, so the setup written from it (at close, here from another
// directory) starts whole from any directory. Once the setup kept the relative path, which
// then named nothing from the directory the next start ran in.
TEST(SetupRoundTrip, ARelativeSourceIsKeptAbsoluteAndTheSetupStartsFromAnyDirectory) {
  CommandTestWorld first(CommandTestWorld::Plots::Real);
  const std::filesystem::path data = first.world.dir.file("data");
  const std::filesystem::path elsewhere = first.world.dir.file("elsewhere");
  std::filesystem::create_directories(data / "sub");
  std::filesystem::create_directories(elsewhere);
  KorTest::RecordFileBuilder()
      .Add(KorTest::SERecord(1000, 1))
      .Add(KorTest::SERecord(2500, 1))
      .Write(data / "sub" / "spikes.qse");
  KorTest::RecordFileBuilder().Add(KorTest::EventRecord(2000, 1)).Write(data / "events.qev");
  KorTest::RecordFileBuilder().Add(KorTest::CRRecord(1500)).Write(data / "csc.qcs");
  {
    WorkingDirectory in(data);
    for (const wchar_t* line :
         {L"-SetNumColumns 2", L"-AddPlot Pairs XcrFile 1 1",
          L"-SetDataSource1 Pairs sub/spikes.qse", L"-SetDataSource2 Pairs ./sub//spikes.qse",
          L"-SetTriggerSource Pairs events.qev", L"-AddPlot Average CscAverageFile 1 2",
          L"-SetDataSource1 Average csc.qcs", L"-SetTriggerSource Average \"../data/events.qev\"",
          L"-CalculatePlotData Pairs", L"-CalculatePlotData Average"}) {
      ASSERT_EQ(first.Run(line), 0) << Korvantis::Text::WideToUtf8(line);
    }
  }
  const std::wstring at = data.wstring();
  std::wstring source;
  std::wstring trigger;
  std::wstring type;
  first.container.GetDataSource1(L"Pairs", source);
  EXPECT_EQ(source, at + L"/sub/spikes.qse");
  first.container.GetDataSource2(L"Pairs", source);
  EXPECT_EQ(source, at + L"/sub/spikes.qse");
  first.container.GetTriggerSource(L"Pairs", trigger, type);
  EXPECT_EQ(trigger, at + L"/events.qev");
  first.container.GetDataSource1(L"Average", source);
  EXPECT_EQ(source, at + L"/csc.qcs");
  first.container.GetTriggerSource(L"Average", trigger, type);
  EXPECT_EQ(trigger, at + L"/../data/events.qev");

  WorkingDirectory in(elsewhere);
  const std::wstring home = first.world.dir.path().wstring();
  ASSERT_EQ(first.scripts.SaveSetupAtClose(home), 0);
  CommandTestWorld second(CommandTestWorld::Plots::Real);
  EXPECT_EQ(second.scripts.RunStartupScript(home), 0);
  EXPECT_TRUE(second.Errors().empty()) << Korvantis::Text::WideToUtf8(second.Errors().front());
  EXPECT_EQ(second.container.GetSetupCommands(), first.container.GetSetupCommands());
  EXPECT_TRUE(first.Errors().empty());
}

// The program's name of a path the system gives as bytes (the one rule: PathFromNative).
std::wstring WidePath(const std::filesystem::path& path) {
  return Korvantis::Text::PathFromNative(path.string()).value_or(L"(not UTF-8)");
}

// A PETH File plot "Counts" on the relative sources "spikes.qse" and "./events.qev",
// calculated: the lines run in the working directory of the moment.
const std::vector<std::wstring> kRelativeCountsLines{L"-AddPlot Counts PethFile 1 1",
                                                     L"-SetDataSource1 Counts spikes.qse",
                                                     L"-SetTriggerSource Counts ./events.qev",
                                                     L"-SetPreTriggerTime Counts 2000",
                                                     L"-SetPostTriggerTime Counts 2000",
                                                     L"-SetNumBins Counts 4",
                                                     L"-CalculatePlotData Counts"};

// Writes the two recordings of "Counts" into `dir` (a trigger at 2000 us, spikes 1000 us
// before and 500 us after it).
void WriteCountsRecordings(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  KorTest::RecordFileBuilder()
      .Add(KorTest::SERecord(1000, 1))
      .Add(KorTest::SERecord(2500, 1))
      .Write(dir / "spikes.qse");
  KorTest::RecordFileBuilder().Add(KorTest::EventRecord(2000, 1)).Write(dir / "events.qev");
}

struct DirectoryCase {
  std::string name;
  std::string directory;  // the working directory's name, as bytes
};

class RelativeSourceTest : public testing::TestWithParam<DirectoryCase> {};

// A relative source given in a working directory whose name holds characters beyond ASCII
// (UTF-8, as the system names it) names the same file when it is opened, when the setup is
// written and when that setup starts from another directory: the path the plot keeps turns
// back into the directory's very bytes.
TEST_P(RelativeSourceTest, NamesTheSameFileOpenedSavedAndStartedElsewhere) {
  CommandTestWorld first(CommandTestWorld::Plots::Real);
  const std::filesystem::path data = first.world.dir.path() / GetParam().directory;
  WriteCountsRecordings(data);
  {
    WorkingDirectory in(data);
    for (const std::wstring& line : kRelativeCountsLines) {
      ASSERT_EQ(first.Run(line), 0) << Korvantis::Text::WideToUtf8(line);
    }
  }
  std::wstring source;
  std::wstring trigger;
  std::wstring type;
  first.container.GetDataSource1(L"Counts", source);
  first.container.GetTriggerSource(L"Counts", trigger, type);
  EXPECT_EQ(Korvantis::Text::PathToNative(source), (data / "spikes.qse").string());
  EXPECT_EQ(Korvantis::Text::PathToNative(trigger), (data / "events.qev").string());
  const std::optional<std::vector<int>> counts = ExportedCounts(first, L"Counts");
  ASSERT_TRUE(counts.has_value());
  EXPECT_EQ(*counts, (std::vector<int>{0, 1, 1, 0}));

  const std::filesystem::path elsewhere = first.world.dir.file("elsewhere");
  std::filesystem::create_directories(elsewhere);
  WorkingDirectory in(elsewhere);
  const std::wstring home = WidePath(first.world.dir.path());
  ASSERT_EQ(first.scripts.SaveSetupAtClose(home), 0);
  CommandTestWorld second(CommandTestWorld::Plots::Real);
  EXPECT_EQ(second.scripts.RunStartupScript(home), 0);
  EXPECT_TRUE(second.Errors().empty()) << Korvantis::Text::WideToUtf8(second.Errors().front());
  std::wstring read;
  second.container.GetDataSource1(L"Counts", read);
  EXPECT_EQ(read, source);
  second.container.GetTriggerSource(L"Counts", read, type);
  EXPECT_EQ(read, trigger);
  EXPECT_EQ(ExportedCounts(second, L"Counts"), counts);
  EXPECT_TRUE(first.Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    WorkingDirectories, RelativeSourceTest,
    testing::Values(DirectoryCase{"Blanks", "my data"},
                    // "données": written to the setup as Latin-1
                    DirectoryCase{"Utf8Accents",
                                  "donn\xc3\xa9"
                                  "es"},
                    // "données" spelt "donnÃ©es": its Latin-1 would read as UTF-8
                    DirectoryCase{"Utf8ThatLooksLikeLatin1",
                                  "donn\xc3\x83\xc2\xa9"
                                  "es"}),
    KorTest::CaseName());

// A working directory whose name is no UTF-8 text (Latin-1 "données", as an older system
// wrote it) cannot be named by any path the program holds: a relative source given there is
// refused with the reason, in the log and its box, and the source stays "No Selection". Once
// the directory's name was taken with U+FFFD for its byte E9, so the plot opened the file of
// another directory, the one whose UTF-8 name holds U+FFFD, and saved that one's path.
TEST(SetupRoundTrip, ARelativeSourceInADirectoryNoPathCanNameIsRefusedWithTheReason) {
  CommandTestWorld w(CommandTestWorld::Plots::Real);
  const std::filesystem::path latin1 = w.world.dir.file(
      "donn\xe9"
      "es");
  WriteCountsRecordings(latin1);
  WriteCountsRecordings(
      w.world.dir.file("donn\xef\xbf\xbd"
                       "es"));
  WorkingDirectory in(latin1);
  ASSERT_EQ(w.Run(L"-AddPlot Counts PethFile 1 1"), 0);
  const std::wstring reason =
      L"() - Error, the relative path cannot be made absolute, the name of the working "
      L"directory (" +
      Korvantis::Text::Utf8ToWide(latin1.string()) +
      L") is not UTF-8 text, and no path of this program can name a file in it.  File: ";
  // The box shows the byte that is no UTF-8 as U+FFFD; the log's Latin-1 text as "?".
  auto logged = [](const std::wstring& text) {
    return Korvantis::Text::Latin1ToWide(Korvantis::Text::WideToLatin1Lossy(text));
  };
  const std::size_t errors = w.Errors().size();
  EXPECT_EQ(w.Run(L"-SetDataSource1 Counts spikes.qse"), -1);
  ASSERT_FALSE(w.world.ui.MessageTexts().empty());
  EXPECT_EQ(w.world.ui.MessageTexts().back(),
            L"DisplayPlot::SetFileDataSource1" + reason + L"spikes.qse");
  ASSERT_EQ(w.Errors().size(), errors + 1);
  EXPECT_EQ(w.Errors().back(), logged(w.world.ui.MessageTexts().back()));
  EXPECT_EQ(w.Run(L"-SetTriggerSource Counts ./events.qev"), -1);
  EXPECT_EQ(w.world.ui.MessageTexts().back(),
            L"DisplayPlot::SetFileTriggerSource" + reason + L"./events.qev");
  ASSERT_EQ(w.Errors().size(), errors + 2);
  EXPECT_EQ(w.Errors().back(), logged(w.world.ui.MessageTexts().back()));
  std::wstring source;
  std::wstring trigger;
  std::wstring type;
  w.container.GetDataSource1(L"Counts", source);
  w.container.GetTriggerSource(L"Counts", trigger, type);
  EXPECT_EQ(source, kNoSelection);
  EXPECT_EQ(trigger, kNoSelection);
  // A script stops at the refused line with its box.
  const std::wstring script = w.WriteFile("counts.cfg", "-SetDataSource1 Counts spikes.qse\r\n");
  EXPECT_EQ(w.scripts.ProcessFile(script), -1);
  EXPECT_EQ(w.world.ui.Messages().back().title, L"Configuration File Error");
}

// A working directory that no longer exists has no name to join a relative source to: the
// source is refused with that reason instead of being kept relative (once it was kept as
// given, naming a file from whatever directory the next start ran in).
TEST(SetupRoundTrip, ARelativeSourceWhileTheWorkingDirectoryIsGoneIsRefusedWithTheReason) {
  CommandTestWorld w(CommandTestWorld::Plots::Real);
  const std::filesystem::path gone = w.world.dir.file("gone");
  WriteCountsRecordings(gone);
  ASSERT_EQ(w.Run(L"-AddPlot Counts IsiFile 1 1"), 0);
  WorkingDirectory in(gone);
  std::filesystem::remove_all(gone);
  std::error_code unreadable;
  const std::filesystem::path named = std::filesystem::current_path(unreadable);
  if (!unreadable) GTEST_SKIP() << "this system names a removed working directory: " << named;
  EXPECT_EQ(w.Run(L"-SetDataSource1 Counts spikes.qse"), -1);
  ASSERT_FALSE(w.Errors().empty());
  EXPECT_EQ(w.Errors().back(),
            L"DisplayPlot::SetFileDataSource1() - Error, the relative path cannot be made "
            L"absolute, the working directory cannot be read (" +
                Korvantis::Text::Utf8ToWide(unreadable.message()) + L").  File: spikes.qse");
  ASSERT_FALSE(w.world.ui.MessageTexts().empty());
  EXPECT_EQ(w.world.ui.MessageTexts().back(), w.Errors().back());
  std::wstring source;
  w.container.GetDataSource1(L"Counts", source);
  EXPECT_EQ(source, kNoSelection);
}

// A setup saved by the version before pane sizes had a top: its container took any row height
// and column width from 100 up, a border dragged as far as the user liked, and wrote the size it
// held. Such a stored setup still starts whole: the lines after the size (the plots) run, and
// the pane is no larger than the container now holds.
TEST(SetupRoundTrip, AStoredSetupWithAPaneBeyondTheLargestSizeStillStarts) {
  const std::string stored =
      "#Tessavue system setup file\r\n#Generated using Tessavue v1.2.0\r\n"
      "#File Generation Date: 2026-12-01 10:00:00\r\n\r\n#Tessavue Setup\r\n\r\n"
      "#Plot creation and setup.\r\n-SetNumRows 1\r\n-SetRowHeight 1 40000\r\n"
      "-SetNumColumns 1\r\n-SetColumnWidth 1 500\r\n\r\n"
      "-AddPlot \"P\" Peth 1 1\r\n-SetNumBins \"P\" 12 \r\n\r\n";
  CommandTestWorld w(CommandTestWorld::Plots::Real);
  w.WriteFile("LastTessavue.cfg", stored);
  const std::wstring home = w.world.dir.path().wstring();
  EXPECT_EQ(w.scripts.RunStartupScript(home), 0);
  EXPECT_FALSE(w.scripts.IsHoldingPartialSetup());
  EXPECT_NE(w.container.GetSetupCommands().find(L"-AddPlot \"P\" Peth 1 1"), std::wstring::npos)
      << Korvantis::Text::WideToUtf8(w.container.GetSetupCommands());
  EXPECT_LE(w.container.GetRowHeight(1), PlotContainer::kMaxPaneSize);
}

INSTANTIATE_TEST_SUITE_P(Variants, SetupRoundTripTest,
                         testing::Values(RoundTripCase{"Disconnected", false},
                                         RoundTripCase{"Connected", true},
                                         RoundTripCase{"Paths750AtClose", false, 750},
                                         RoundTripCase{"Paths1000AtClose", true, 1000},
                                         RoundTripCase{"Paths3600AtClose", false, 3600}),
                         KorTest::CaseName());

}  // namespace
