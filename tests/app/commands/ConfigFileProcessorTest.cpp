// Running scripts (stop at the first failure with the script box, go on past a server that
// is not reached, -Break, nesting and its guard, missing files), writing the setup (the text
// with its server, the safe save and its failures), and the shell's start-up, close and menu
// calls, with the sequences of starts, changes and closes that must not lose a setup.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CommandTestWorld.h"
#include "commands/FormatCmdLine.h"
#include "support/RecordFixtures.h"
#include "text/KorText.h"

namespace {

using KorTest::CommandTestWorld;
using KorTest::ReadBytes;

constexpr wchar_t kScriptBoxTitle[] = L"Configuration File Error";

std::wstring ScriptBoxText(const std::wstring& file, int line, const std::wstring& command) {
  return L"There was an error processing your configuration file.  See the logfile for "
         L"details.\r\n\r\nFile: " +
         file + L"\r\nLine Number: " + std::to_wstring(line) + L"\r\nCommand: " + command + L"\r\n";
}

std::vector<std::wstring> BoxesTitled(const CommandTestWorld& w, const std::wstring& title) {
  std::vector<std::wstring> texts;
  for (const auto& m : w.world.ui.Messages()) {
    if (m.title == title) texts.push_back(m.text);
  }
  return texts;
}

// ---- Running scripts ------------------------------------------------------------------------

TEST(ProcessScript, RunsEveryCommandLineAndStopsAtTheFirstFailure) {
  CommandTestWorld w;
  const std::wstring path = w.WriteFile(
      "s.cfg",
      "#Tessavue Setup\r\n\r\n%rows = 2\r\n-SetNumRows %rows\r\n  -AddPlot P Peth 2 1 // first\r\n"
      "-SetNumBins P 12\r\n-SetNumBins Nobody 5\r\n-SetNumRows 4\r\n");
  EXPECT_EQ(w.scripts.ProcessFile(path), -1);
  EXPECT_EQ(w.container.GetNumRows(), 2);  // line 8 never ran
  EXPECT_EQ(w.calls.back(), L"P SetNumBins 12");
  const auto errors = w.Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0],
            L"PlotContainer::SetNumBins() - Error, invalid parameter, the plot name(Nobody) was "
            L"not found in our list.");
  EXPECT_EQ(errors[1],
            L"ConfigFileProcessor::ProcessScript() - Error, Command String failed to execute.  "
            L"Line Number: 7, Command Line: -SetNumBins Nobody 5, Filename: " +
                path);
  const RecordingUiServices::Message box = w.world.ui.Messages().back();
  EXPECT_EQ(box.title, kScriptBoxTitle);
  EXPECT_EQ(box.icon, MessageIcon::Error);
  EXPECT_EQ(box.text, ScriptBoxText(path, 7, L"-SetNumBins Nobody 5"));
  EXPECT_TRUE(w.scripts.GetRunningScripts().empty());
}

TEST(ProcessScript, EachCommandLineIsLoggedBeforeItRuns) {
  CommandTestWorld w;
  const std::wstring path = w.WriteFile("s.cfg", "-SetNumRows 2 # two\n");
  EXPECT_EQ(w.scripts.ProcessFile(path), 0);
  std::vector<std::wstring> messages;
  for (const auto& line : w.world.LogLines()) messages.push_back(line.substr(30));
  EXPECT_EQ(messages,
            (std::vector<std::wstring>{
                L"ConfigFileProcessor::ProcessScript() - Started Processing Filename: " + path,
                L"FormatCmdLine::GetNextLine() - Processing line number: 1",
                L"FormatCmdLine::GetNextLine() - Processing line: -SetNumRows 2 # two",
                L"ConfigFileProcessor::ProcessScript() - Next Ascii Command to Process.  Line "
                L"Number: 1, Command Line: -SetNumRows 2 , Filename: " +
                    path,
                L"FormatCmdLine::GetLineFromFile() - The end of the file has been reached.",
                L"ConfigFileProcessor::ProcessScript() - Finished Processing Filename: " + path}));
}

struct ScriptCase {
  std::string name;
  std::string bytes;
  int result;
  int rows;     // the grid's rows afterwards (each "-SetNumRows n" line leaves a mark)
  int boxLine;  // the script box's line number, 0: no box
  std::wstring boxCommand;
};

class ScriptRunTest : public testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptRunTest, Runs) {
  const ScriptCase& c = GetParam();
  CommandTestWorld w;
  const std::wstring path = w.WriteFile("s.cfg", c.bytes);
  EXPECT_EQ(w.scripts.ProcessFile(path), c.result);
  EXPECT_EQ(w.container.GetNumRows(), c.rows);
  const auto boxes = BoxesTitled(w, kScriptBoxTitle);
  if (c.boxLine == 0) {
    EXPECT_TRUE(boxes.empty());
  } else {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], ScriptBoxText(path, c.boxLine, c.boxCommand));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptRunTest,
    testing::Values(
        ScriptCase{"Empty", "", 0, 1, 0, L""},
        ScriptCase{"CommentsAndBlanksOnly", "# a\r\n\r\n  // b\r\n\t\r\n", 0, 1, 0, L""},
        ScriptCase{"NoFinalLineEnd", "-SetNumRows 2\r\n-SetNumRows 3", 0, 3, 0, L""},
        ScriptCase{"Break", "-SetNumRows 2\n-Break\n-SetNumRows 3\n", 0, 2, 0, L""},
        ScriptCase{"BreakWithCrLf", "-SetNumRows 2\r\n-Break\r\n-SetNumRows 3\r\n", 0, 2, 0, L""},
        ScriptCase{"BreakInAnyCase", "-SetNumRows 2\n-bReAk\n-SetNumRows 3\n", 0, 2, 0, L""},
        ScriptCase{"BreakWithAComment", "-SetNumRows 2\n-Break# end\n-SetNumRows 3\n", 0, 2, 0,
                   L""},
        ScriptCase{"BreakThenBlankAndCommentGoesOn", "-Break  # not here\n-SetNumRows 3\n", 0, 3, 0,
                   L""},
        ScriptCase{"IndentedBreakGoesOn", "  -Break\n-SetNumRows 3\n", 0, 3, 0, L""},
        ScriptCase{"BreakStopsBeforeABadLine", "-Break\nnot a line\n", 0, 1, 0, L""},
        ScriptCase{"SyntaxError", "-SetNumRows 2\n/ nope\n-SetNumRows 3\n", -1, 2, 2, L"/ nope"},
        ScriptCase{"VariableError", "%a += 1\n-SetNumRows 3\n", -1, 1, 1, L"%a += 1"},
        ScriptCase{"OverLongLine",
                   "-SetNumRows 2\n-" + std::string(FormatCmdLine::kMaxLineLength, 'x') + "\n", -1,
                   2, 2, FormatCmdLine::kLineTooLongMarker},
        ScriptCase{"LongestLineRuns",
                   "-SetNumRows 2" + std::string(FormatCmdLine::kMaxLineLength - 13, ' ') + "\r\n",
                   0, 2, 0, L""},
        // Skipped as an editor that writes one expects; only at the start of the file.
        ScriptCase{"ByteOrderMark", "\xEF\xBB\xBF-SetNumRows 2\r\n", 0, 2, 0, L""},
        ScriptCase{"ByteOrderMarkLater", "-SetNumRows 2\r\n\xEF\xBB\xBF-SetNumRows 3\r\n", -1, 2, 2,
                   L"\ufeff-SetNumRows 3"},
        ScriptCase{"UnmatchedQuote", "-AddPlot \"P Peth 1 1\n", -1, 1, 1, L"-AddPlot \"P Peth 1 1"},
        ScriptCase{"HashInsideQuotesReadsBack", "-AddPlot \"a#b//c\" Peth 1 1\n-SetNumRows 2\n", 0,
                   2, 0, L""}),
    KorTest::CaseName());

// The script processor on its own, over a runner that answers each line from a table: a
// server that is not reached lets the script go on, any other failure stops it.
TEST(ProcessScript, GoesOnPastAServerThatIsNotReachedAndStopsAtAnyOtherFailure) {
  struct TableRunner : CommandLineRunner {
    int ProcessCommandString(const std::wstring& line, std::wstring&) override {
      lines.push_back(line);
      if (line.rfind(L"-ConnectToServer", 0) == 0) return kServerNotReached;
      return line == L"-Fails" ? -1 : 0;
    }
    std::vector<std::wstring> lines;
  } runner;
  KorTest::PlotTestWorld world;
  PlotContainer container(world.Services());
  SetupServer setupServer;
  ConfigFileProcessor scripts(world.log, world.ui, runner, container, world.streams, setupServer,
                              KorTest::PlotTestTime);
  const std::wstring path = world.dir.wfile("s.cfg");
  std::ofstream(world.dir.file("s.cfg"), std::ios::binary)
      << "-ConnectToServer down:1\r\n-A\r\n-Fails\r\n-B\r\n";
  EXPECT_EQ(scripts.ProcessFile(path), -1);
  EXPECT_EQ(runner.lines,
            (std::vector<std::wstring>{L"-ConnectToServer down:1", L"-A", L"-Fails"}));
  EXPECT_EQ(world.ui.Messages().back().title, kScriptBoxTitle);
  EXPECT_EQ(world.ui.Messages().back().text, ScriptBoxText(path, 3, L"-Fails"));

  runner.lines.clear();
  world.ui.Clear();
  std::ofstream(world.dir.file("s.cfg"), std::ios::binary) << "-ConnectToServer down:1\r\n-A\r\n";
  EXPECT_EQ(scripts.ProcessFile(path), 0);
  EXPECT_EQ(runner.lines, (std::vector<std::wstring>{L"-ConnectToServer down:1", L"-A"}));
  EXPECT_TRUE(world.ui.Messages().empty());
  bool noted = false;
  for (const std::wstring& line : world.LogLines()) {
    noted = noted ||
            line.find(
                L"ConfigFileProcessor::ProcessScript() - The server was not "
                L"reached; the script goes on without it.  Line Number: 1") != std::wstring::npos;
  }
  EXPECT_TRUE(noted);
}

// Through the real interpreter: the plots after the connection line are made and set.
TEST(ProcessScript, ASetupWhoseServerIsDownRunsWhole) {
  CommandTestWorld w(CommandTestWorld::Plots::Real);
  const std::wstring path = w.WriteFile(
      "s.cfg",
      "-ConnectToServer 127.0.0.1:9\r\n-SetNumColumns 2\r\n-AddPlot L Peth 1 1\r\n"
      "-SetDataSource1 L SE1\r\n-SetTriggerSource L Events\r\n-AddPlot F PethFile 1 2\r\n");
  EXPECT_EQ(w.scripts.ProcessFile(path), 0);
  EXPECT_EQ(w.container.GetNumPlots(), 2);
  std::wstring source;
  ASSERT_EQ(w.container.GetDataSource1(L"L", source), 0);
  EXPECT_EQ(source, L"SE1");  // kept, to be opened once connected
  EXPECT_EQ(w.setupServer.name, L"127.0.0.1:9");
  EXPECT_TRUE(BoxesTitled(w, kScriptBoxTitle).empty());
  ASSERT_EQ(w.world.ui.Messages().size(), 1u);
  EXPECT_EQ(w.world.ui.Messages()[0].text.rfind(L"Connection Failed\r\n", 0), 0u);
}

TEST(ProcessScript, AMissingScriptIsLoggedWithoutTheScriptBox) {
  CommandTestWorld w;
  const std::wstring path = w.world.dir.wfile("none.cfg");
  EXPECT_EQ(w.scripts.ProcessFile(path), -1);
  EXPECT_EQ(w.Errors(),
            std::vector<std::wstring>{L"FormatCmdLine::OpenFileCfg() - Could not find the file " +
                                      path + L"."});
  EXPECT_TRUE(BoxesTitled(w, kScriptBoxTitle).empty());
  EXPECT_EQ(w.world.ui.MessageTexts(), w.Errors());  // only the log's own box
}

// ---- Nesting ------------------------------------------------------------------------------

TEST(ProcessScript, NestedScriptsRunAndTheOuterGoesOn) {
  CommandTestWorld w;
  const std::wstring inner = w.WriteFile("inner.cfg", "%n = 5\n-SetNumRows %n\n");
  const std::wstring outer =
      w.WriteFile("outer.cfg", "%n = 2\n-ProcessConfigurationFile \"" +
                                   Korvantis::Text::WideToUtf8(inner) + "\"\n-SetNumColumns %n\n");
  EXPECT_EQ(w.scripts.ProcessFile(outer), 0);
  EXPECT_EQ(w.container.GetNumRows(), 5);
  EXPECT_EQ(w.container.GetNumColumns(), 2);  // the outer script's own %n
  EXPECT_TRUE(w.world.ui.Messages().empty());
}

TEST(ProcessScript, VariablesDoNotCarryIntoANestedScript) {
  CommandTestWorld w;
  const std::wstring inner = w.WriteFile("inner.cfg", "-SetNumRows %n\n");
  const std::wstring outer =
      w.WriteFile("outer.cfg",
                  "%n = 3\n-ProcessConfigurationFile " + Korvantis::Text::WideToUtf8(inner) + "\n");
  // "%n" reaches the command unsubstituted, which refuses it.
  EXPECT_EQ(w.scripts.ProcessFile(outer), -1);
  EXPECT_EQ(w.container.GetNumRows(), 1);
  ASSERT_FALSE(w.Errors().empty());
  EXPECT_EQ(w.Errors().front(),
            L"CommandProcessor::SetNumRows() - Error, invalid argument. Argument 1 (count) must be "
            L"a whole decimal number.  Argument 1: %n");
}

TEST(ProcessScript, AFailingNestedScriptStopsBoth) {
  CommandTestWorld w;
  const std::wstring inner = w.WriteFile("inner.cfg", "-SetNumRows 2\n-Bogus\n");
  const std::string innerName = Korvantis::Text::WideToUtf8(inner);
  const std::wstring outer =
      w.WriteFile("outer.cfg", "-ProcessConfigurationFile " + innerName + "\n-SetNumRows 4\n");
  EXPECT_EQ(w.scripts.ProcessFile(outer), -1);
  EXPECT_EQ(w.container.GetNumRows(), 2);
  EXPECT_EQ(
      BoxesTitled(w, kScriptBoxTitle),
      (std::vector<std::wstring>{ScriptBoxText(inner, 2, L"-Bogus"),
                                 ScriptBoxText(outer, 1, L"-ProcessConfigurationFile " + inner)}));
}

TEST(ProcessScript, AScriptThatRunsItselfIsRefused) {
  CommandTestWorld w;
  const std::filesystem::path path = w.world.dir.file("self.cfg");
  const std::wstring self = w.WriteFile("self.cfg", "-SetNumRows 2\n-ProcessConfigurationFile " +
                                                        path.string() + "\n-SetNumRows 3\n");
  // Through another spelling of the same file too.
  const std::wstring spelled = (w.world.dir.path() / "." / "self.cfg").wstring();
  EXPECT_EQ(w.scripts.ProcessFile(spelled), -1);
  EXPECT_EQ(w.container.GetNumRows(), 2);
  EXPECT_EQ(w.Errors().front(), L"ConfigFileProcessor::ProcessFile() - Error, the file " + self +
                                    L" is already being processed.");
  EXPECT_EQ(BoxesTitled(w, kScriptBoxTitle).size(), 1u);
  EXPECT_TRUE(w.scripts.GetRunningScripts().empty());
}

TEST(ProcessScript, ACycleThroughOtherScriptsIsRefused) {
  CommandTestWorld w;
  const std::string a = w.world.dir.file("a.cfg").string();
  const std::string b = w.world.dir.file("b.cfg").string();
  w.WriteFile("a.cfg", "-ProcessConfigurationFile " + b + "\n");
  w.WriteFile("b.cfg", "-SetNumRows 2\n-ProcessConfigurationFile " + a + "\n");
  EXPECT_EQ(w.scripts.ProcessFile(Korvantis::Text::Utf8ToWide(a)), -1);
  EXPECT_EQ(w.container.GetNumRows(), 2);
  EXPECT_EQ(BoxesTitled(w, kScriptBoxTitle).size(), 2u);
}

TEST(ProcessScript, NestingIsCapped) {
  CommandTestWorld w;
  // s0 runs s1 ... each one adds a row first; s40 is never reached.
  for (int i = 0; i < 40; ++i) {
    const std::string next = w.world.dir.file("s" + std::to_string(i + 1) + ".cfg").string();
    w.WriteFile("s" + std::to_string(i) + ".cfg", "-SetNumRows " + std::to_string(i + 1) +
                                                      "\n-ProcessConfigurationFile " + next + "\n");
  }
  EXPECT_EQ(w.scripts.ProcessFile(w.world.dir.wfile("s0.cfg")), -1);
  EXPECT_EQ(w.container.GetNumRows(), static_cast<int>(ConfigFileProcessor::kMaxNesting));
  EXPECT_EQ(w.Errors().front(),
            L"ConfigFileProcessor::ProcessFile() - Error, configuration files nested more than "
            L"32 deep.  filename: " +
                w.world.dir.wfile("s32.cfg"));
}

// ---- The setup text ------------------------------------------------------------------------

const std::wstring kHeader =
    L"#Tessavue system setup file\r\n#Generated using Tessavue v1.2.0\r\n"
    L"#File Generation Date: 2024-03-07 09:05:03\r\n\r\n#Tessavue Setup\r\n\r\n";
const std::wstring kOneCellGrid =
    L"#Plot creation and setup.\r\n-SetNumRows 1\r\n-SetRowHeight 1 300\r\n-SetNumColumns 1\r\n"
    L"-SetColumnWidth 1 500\r\n\r\n";

TEST(WriteSetup, HeaderThenGrid) {
  CommandTestWorld w;
  EXPECT_EQ(w.scripts.GetSetupText(), kHeader + kOneCellGrid);
  const std::wstring path = w.world.dir.wfile("setup.cfg");
  EXPECT_EQ(w.scripts.WriteSetup(path), 0);
  EXPECT_EQ(ReadBytes(path), Korvantis::Text::WideToUtf8(kHeader + kOneCellGrid));
  EXPECT_TRUE(w.world.ui.Messages().empty());
}

TEST(WriteSetup, TheConnectionComesFirstWhileConnected) {
  CommandTestWorld w;
  w.world.streams.SetConnected(true);
  w.world.streams.SetServerIPAddress(L"192.168.1.20:5000");
  EXPECT_EQ(
      w.scripts.GetSetupText(),
      kHeader + L"#Streva Setup\r\n-ConnectToServer 192.168.1.20:5000\r\n\r\n" + kOneCellGrid);
}

struct ServerLineCase {
  std::string name;
  bool connected;
  std::wstring setupServer;
  std::wstring line;  ///< the connection line; empty: none
};

class WriteSetupServerLine : public testing::TestWithParam<ServerLineCase> {};

// While the server is not reached (down at start, or lost since) the setup still names it,
// so that it connects once the server is up; after the user disconnected it names none.
TEST_P(WriteSetupServerLine, NamesTheServerTheSetupConnectsTo) {
  const ServerLineCase& c = GetParam();
  CommandTestWorld w;
  w.world.streams.SetConnected(c.connected);
  w.world.streams.SetServerIPAddress(L"192.168.1.20:5000");  // the last connection's
  w.setupServer.name = c.setupServer;
  const std::wstring connection =
      c.line.empty() ? L"" : L"#Streva Setup\r\n-ConnectToServer " + c.line + L"\r\n\r\n";
  EXPECT_EQ(w.scripts.GetSetupText(), kHeader + connection + kOneCellGrid);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteSetupServerLine,
                         testing::Values(ServerLineCase{"ConnectedWritesTheAddress", true,
                                                        L"rig-pc", L"192.168.1.20:5000"},
                                         ServerLineCase{"NotReachedWritesTheSetupsServer", false,
                                                        L"rig-pc:26091", L"rig-pc:26091"},
                                         ServerLineCase{"ABlankIsQuoted", false, L"rig pc",
                                                        L"\"rig pc\""},
                                         ServerLineCase{"NoServerNoLine", false, L"", L""}),
                         KorTest::CaseName());

// A setup with a character beyond Latin-1 goes out as UTF-8 after a byte-order mark, every
// character of it (a Latin-1 one too) as UTF-8. Once such a character went out as "?".
TEST(WriteSetup, TextBeyondLatin1IsUtf8AfterAByteOrderMark) {
  CommandTestWorld w(CommandTestWorld::Plots::Real);
  ASSERT_EQ(w.Run(L"-AddPlot \"\u00e9\u4e2d\" Peth 1 1"), 0);
  const std::wstring path = w.world.dir.wfile("setup.cfg");
  ASSERT_EQ(w.scripts.WriteSetup(path), 0);
  const std::string bytes = ReadBytes(path);
  EXPECT_EQ(bytes.rfind("\xEF\xBB\xBF#Tessavue system setup file\r\n", 0), 0u);
  EXPECT_NE(bytes.find("-AddPlot \"\xC3\xA9\xE4\xB8\xAD\" Peth 1 1\r\n"), std::string::npos);
  EXPECT_EQ(bytes,
            FormatCmdLine::kByteOrderMark + Korvantis::Text::WideToUtf8(w.scripts.GetSetupText()));
}

// Latin-1 text that is UTF-8 as well ("\xc3\xa9" is UTF-8 for one "é") would read back as
// UTF-8: such a setup goes out as UTF-8 after a byte-order mark, and reads back as written, as
// one with a character beyond Latin-1 does. Any other setup stays Latin-1.
TEST(WriteSetup, ATextThatWouldReadAsUtf8GoesOutAsUtf8AndReadsBack) {
  const struct {
    const char* name;
    std::wstring plot;
    std::string written;  // the plot's name as the file holds it
    bool marked;
  } cases[] = {
      {"Latin1", L"donn\u00e9es",
       "donn\xe9"
       "es",
       false},
      {"Latin1LikeUtf8", L"donn\u00c3\u00a9es",
       "donn\xc3\x83\xc2\xa9"
       "es",
       true},
      {"Ascii", L"data", "data", false},
      // Beyond Latin-1: a character of two, three or four bytes in UTF-8, and with Latin-1.
      {"Greek", L"\u03b4\u03b5\u03b4\u03bf\u03bc\u03ad\u03bd\u03b1",
       "\xCE\xB4\xCE\xB5\xCE\xB4\xCE\xBF\xCE\xBC\xCE\xAD\xCE\xBD\xCE\xB1", true},
      {"Cjk", L"\u6570\u636e", "\xE6\x95\xB0\xE6\x8D\xAE", true},
      {"BeyondTheBasicPlane", L"\U0001F9E0 data", "\xF0\x9F\xA7\xA0 data", true},
      {"Latin1AndCjk", L"donn\u00e9es \u4e2d",
       "donn\xC3\xA9"
       "es \xE4\xB8\xAD",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CommandTestWorld first(CommandTestWorld::Plots::Real);
    ASSERT_EQ(first.Run(L"-AddPlot \"" + c.plot + L"\" Peth 1 1"), 0);
    const std::wstring home = first.world.dir.path().wstring();
    ASSERT_EQ(first.scripts.SaveSetupAtClose(home), 0);
    const std::string bytes = ReadBytes(first.world.dir.wfile("LastTessavue.cfg"));
    EXPECT_EQ(bytes.rfind("\xEF\xBB\xBF#Tessavue system setup file\r\n", 0) == 0, c.marked);
    EXPECT_NE(bytes.find("-AddPlot \"" + c.written + "\" Peth 1 1\r\n"), std::string::npos);
    EXPECT_TRUE(IsWholeSetup(bytes));
    CommandTestWorld second(CommandTestWorld::Plots::Real);
    ASSERT_EQ(second.scripts.RunStartupScript(home), 0);
    int index = -1;
    EXPECT_TRUE(second.container.FindPlotIndexByName(c.plot, index));
  }
}

// ---- Saving safely --------------------------------------------------------------------------

std::vector<std::string> DirectoryEntries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WriteSetup, ReplacesTheOldFileWholeAndKeepsItsPermissions) {
  CommandTestWorld w;
  const std::wstring path = w.WriteFile("setup.cfg", "old content");
  ::chmod(w.world.dir.file("setup.cfg").c_str(), 0640);
  ASSERT_EQ(w.scripts.WriteSetup(path), 0);
  EXPECT_EQ(Korvantis::Text::Latin1ToWide(ReadBytes(path)), kHeader + kOneCellGrid);
  struct stat info {};
  ASSERT_EQ(::stat(w.world.dir.file("setup.cfg").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(DirectoryEntries(w.world.dir.path()),
            (std::vector<std::string>{"plots.txt", "setup.cfg"}));
}

TEST(WriteSetup, ASymbolicLinkKeepsPointingAtTheNewFile) {
  CommandTestWorld w;
  std::filesystem::create_directory(w.world.dir.file("real"));
  w.WriteFile("real/setup.cfg", "old");
  std::filesystem::create_symlink(w.world.dir.file("real/setup.cfg"), w.world.dir.file("link.cfg"));
  ASSERT_EQ(w.scripts.WriteSetup(w.world.dir.wfile("link.cfg")), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(w.world.dir.file("link.cfg")));
  EXPECT_EQ(Korvantis::Text::Latin1ToWide(ReadBytes(w.world.dir.wfile("real/setup.cfg"))),
            kHeader + kOneCellGrid);
}

// The box names the file and the reason.
void ExpectSaveFailureBox(const CommandTestWorld& w, const std::wstring& path,
                          const std::wstring& reason) {
  const auto boxes = BoxesTitled(w, L"Save Current Settings to File Failed");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            L"Tessavue failed to save to: \r\n\r\n" + path + L"\r\n\r\nReason: " + reason + L".");
  EXPECT_EQ(w.world.ui.Messages().back().icon, MessageIcon::Error);
}

TEST(WriteSetup, AFullDeviceIsReported) {
  CommandTestWorld w;
  EXPECT_EQ(w.scripts.WriteSetup(L"/dev/full"), -1);
  ExpectSaveFailureBox(w, L"/dev/full", L"No space left on device");
  EXPECT_NE(w.world.LogLines().back().find(L"FilePath: /dev/full  Reason: No space left on device"),
            std::wstring::npos);
}

TEST(WriteSetup, ADirectoryIsNotReplaced) {
  CommandTestWorld w;
  std::filesystem::create_directory(w.world.dir.file("setup.cfg"));
  EXPECT_EQ(w.scripts.WriteSetup(w.world.dir.wfile("setup.cfg")), -1);
  ExpectSaveFailureBox(w, w.world.dir.wfile("setup.cfg"), L"Is a directory");
  EXPECT_TRUE(std::filesystem::is_directory(w.world.dir.file("setup.cfg")));
}

TEST(WriteSetup, AMissingDirectoryIsReported) {
  CommandTestWorld w;
  const std::wstring path = w.world.dir.wfile("no/such/dir/setup.cfg");
  EXPECT_EQ(w.scripts.WriteSetup(path), -1);
  ExpectSaveFailureBox(w, path, L"No such file or directory");
}

// In a directory the program may not write to, the old file stays as it was and no
// temporary file is left. Root writes everywhere: the save then runs in a child process
// that has given up root.
TEST(WriteSetup, AReadOnlyDirectoryLeavesTheOldFileWhole) {
  CommandTestWorld w;
  const std::filesystem::path dir = w.world.dir.file("ro");
  std::filesystem::create_directory(dir);
  const std::wstring path = w.WriteFile("ro/LastTessavue.cfg", "-SetNumRows 7\r\n");
  ::chmod(w.world.dir.path().c_str(), 0755);
  ::chmod(dir.c_str(), 0555);
  auto save = [&]() {
    const int result = w.scripts.WriteSetup(path);
    const auto boxes = BoxesTitled(w, L"Save Current Settings to File Failed");
    return result == -1 && boxes.size() == 1 &&
           boxes[0] == L"Tessavue failed to save to: \r\n\r\n" + path +
                           L"\r\n\r\nReason: Permission denied.";
  };
  if (::geteuid() == 0) {
    EXPECT_EXIT(
        {
          if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(2);
          std::_Exit(save() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  } else {
    EXPECT_TRUE(save());
  }
  ::chmod(dir.c_str(), 0755);
  EXPECT_EQ(ReadBytes(path), "-SetNumRows 7\r\n");
  EXPECT_EQ(DirectoryEntries(dir), std::vector<std::string>{"LastTessavue.cfg"});
}

// ---- The shell's calls -----------------------------------------------------------------------

// The shortest whole setup, as the program would write it.
const std::string kWholeSetup = "#Tessavue system setup file\r\n-SetNumRows 7\r\n";

// How the box that names the kept copies ends: the way back to one.
const std::wstring kWayBack =
    L"\r\n\r\nTo go back to a copy, copy it over LastTessavue.cfg while Tessavue is closed, or "
    L"empty the grid first (right-click it: Delete All Data Plots) and open the copy with File > "
    L"Open Configuration File; on a grid that holds plots it stops at the first plot whose name or "
    L"cell "
    L"is in use.";

// A whole setup is one the program wrote and nothing else did: its header line, then only lines
// the script reader takes, a line end last, no mark. So a bad copy (the header kept, bytes that
// are no script lines after it, or the file cut short), a setup written by hand and a partial
// one are not.
TEST(IsWholeSetup, OnlyWhatTheProgramWritesWhole) {
  constexpr std::size_t kLongest = FormatCmdLine::kMaxLineLength;
  const std::string header = "#Tessavue system setup file\r\n#Generated using Tessavue v1.2.0\r\n";
  const struct {
    const char* name;
    std::string bytes;
    bool whole;
  } cases[] = {
      {"as written", header + "\r\n#Tessavue Setup\r\n\r\n-SetNumRows 2\r\n\r\n", true},
      {"lines ended by LF only", "#Tessavue system setup file\n-SetNumRows 2\n", true},
      {"a variable and blanks", header + "%bins = 40\r\n \t\r\n  -SetNumRows 2 // two\r\n", true},
      {"the longest line", header + "-" + std::string(kLongest - 1, 'x') + "\r\n", true},
      {"a line too long", header + "-" + std::string(kLongest, 'x') + "\r\n", false},
      {"no command line", header + "\r\n#Tessavue Setup\r\n%bins = 40\r\n", false},
      {"a path of 3,600 characters",
       header + "-SetDataSource1 \"P\" \"/" + std::string(3599, 'd') + "\"\r\n", true},
      {"a byte-order mark first", "\xEF\xBB\xBF" + header + "-SetNumRows 2\r\n", true},
      {"a byte-order mark later", header + "\xEF\xBB\xBF-SetNumRows 2\r\n", false},
      {"a byte-order mark alone", "\xEF\xBB\xBF", false},
      {"no header", "-SetNumRows 2\r\n", false},
      {"the header later", "\r\n" + header, false},
      {"more on the header line", "#Tessavue system setup file v2\r\n-SetNumRows 2\r\n", false},
      {"bytes that are no script line", header + "-SetNumRows 2\r\n\x8f\x13garbage\r\n", false},
      {"a single slash", header + "/SetNumRows 2\r\n", false},
      {"a zero byte", header + std::string("-SetNumRows 2\0\r\n", 16), false},
      {"cut short", header + "-SetNumRows 2\r\n-SetNumCol", false},
      {"marked partial", header + "#Partial setup: from elsewhere\r\n-SetNumRows 2\r\n", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsWholeSetup(c.bytes), c.whole);
  }
}

// A start-up script that holds no command line is an empty setup, as an empty file is: a failed
// start with its box, nothing kept (there is nothing of it to keep), and the close writes the
// grid marked partial, so it never passes for a whole setup. Once such a file (a byte-order
// mark an editor left, line ends only) ran through without a word, and the close wrote the empty
// grid as a whole setup.
TEST(StartupAndClose, AFileWithoutACommandLineIsAnEmptySetup) {
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"a byte-order mark", "\xEF\xBB\xBF"},
      {"a mark and a line end", "\xEF\xBB\xBF\r\n"},
      {"line ends only", "\n\r\n\n"},
      {"carriage returns only", "\r\r"},
      {"blanks", " \t\r\n\t\r\n\v\f\n"},
      {"comments", "#Tessavue system setup file\r\n\r\n// nothing here\r\n"},
      {"a variable", "%bins = 40\r\n"},
  };
  for (const auto& file : files) {
    for (const bool wholeKept : {false, true}) {
      SCOPED_TRACE(std::string(file.name) + (wholeKept ? ", a whole setup kept" : ""));
      EXPECT_TRUE(HoldsNoCommandLine(file.bytes));
      CommandTestWorld w;
      const std::wstring dir = w.world.dir.path().wstring();
      w.WriteFile("LastTessavue.cfg", file.bytes);
      if (wholeKept) w.WriteFile("LastTessavue.cfg.bak", kWholeSetup);
      EXPECT_EQ(w.scripts.RunStartupScript(dir), -1);
      EXPECT_TRUE(w.scripts.IsHoldingPartialSetup());
      ASSERT_EQ(w.world.ui.Messages().size(), 1u);
      EXPECT_EQ(w.world.ui.Messages()[0].icon, MessageIcon::Error);
      EXPECT_EQ(w.world.ui.Messages()[0].text,
                L"Tessavue's saved setup holds no command line (only blank lines, comments or a "
                L"byte-order mark), so it starts with an empty grid:\r\n\r\n" +
                    dir +
                    L"/LastTessavue.cfg\r\n\r\nWhen Tessavue closes, LastTessavue.cfg holds what "
                    L"you set up now, marked as a partial setup.\r\n\r\n" +
                    (wholeKept ? L"The last whole setup stays in " + dir +
                                     L"/LastTessavue.cfg.bak." + kWayBack
                               : std::wstring(L"No copy of a whole setup is kept.")));
      EXPECT_FALSE(std::filesystem::exists(w.world.dir.file("LastTessavue.cfg.partial.bak")));
      EXPECT_EQ(w.scripts.SaveSetupAtClose(dir), 0);
      const std::string now = ReadBytes(w.world.dir.wfile("LastTessavue.cfg"));
      EXPECT_NE(now.find("\r\n#Partial setup: LastTessavue.cfg held no command line at start; "
                         "this is what changed since."),
                std::string::npos)
          << now;
      EXPECT_FALSE(IsWholeSetup(now));
      EXPECT_EQ(ReadBytes(w.world.dir.wfile("LastTessavue.cfg.bak")),
                wholeKept ? kWholeSetup : std::string());
    }
  }
  // Any command line, or a line of no kind (which stops the run, and the file is kept), is
  // something to run.
  for (const std::string& bytes :
       {std::string("\xEF\xBB\xBF-SetNumRows 2"), std::string("\r\n  -SetNumRows 2\r\n"),
        std::string("\xEF\xBB\xBFgarbage\r\n"), std::string("\r\n/x\r\n"),
        std::string("#a\r\n\0\r\n", 7)}) {
    EXPECT_FALSE(HoldsNoCommandLine(bytes)) << bytes;
  }
}

TEST(StartupAndClose, NoSavedSetupRunsNothing) {
  CommandTestWorld w;
  EXPECT_EQ(w.scripts.RunStartupScript(w.world.dir.path().wstring()), 0);
  EXPECT_TRUE(w.world.ui.Messages().empty());
  EXPECT_EQ(w.scripts.SaveSetupAtClose(w.world.dir.path().wstring()), 0);
  EXPECT_EQ(Korvantis::Text::Latin1ToWide(ReadBytes(w.world.dir.wfile("LastTessavue.cfg"))),
            kHeader + kOneCellGrid);
  EXPECT_FALSE(std::filesystem::exists(w.world.dir.file("LastTessavue.cfg.bak")));
}

TEST(StartupAndClose, ASetupThatFailedAtStartIsKeptBesideTheNewOne) {
  CommandTestWorld w;
  const std::string saved =
      "#Tessavue system setup file\r\n-SetNumRows 3\r\n-SetNumBins Nobody 5\r\n-SetNumColumns "
      "4\r\n";
  w.WriteFile("LastTessavue.cfg", saved);
  const std::wstring dir = w.world.dir.path().wstring();
  const std::wstring backup = w.world.dir.wfile("LastTessavue.cfg.bak");
  EXPECT_EQ(w.scripts.RunStartupScript(dir), -1);
  EXPECT_EQ(w.container.GetNumRows(), 3);
  EXPECT_EQ(w.container.GetNumColumns(), 1);
  // Kept at once, and the window says where.
  EXPECT_EQ(ReadBytes(backup), saved);
  EXPECT_EQ(w.scripts.GetKeptStartupSetup(), backup);
  EXPECT_EQ(w.world.ui.Messages().back().text,
            L"Tessavue did not run all of its saved setup, so it keeps a copy of it:\r\n\r\n" +
                backup +
                L"\r\n\r\nWhen Tessavue closes, LastTessavue.cfg holds what ran of it and what "
                L"you change now." +
                kWayBack);
  EXPECT_EQ(w.scripts.SaveSetupAtClose(dir), 0);
  EXPECT_EQ(ReadBytes(backup), saved);
  const std::string now = ReadBytes(w.world.dir.wfile("LastTessavue.cfg"));
  EXPECT_NE(now.find("-SetNumRows 3\r\n"), std::string::npos);
  EXPECT_NE(now.find("\r\n#Partial setup: LastTessavue.cfg stopped at start; this is what ran of "
                     "it and what changed since.  The last whole setup is kept as "
                     "LastTessavue.cfg.bak.\r\n"),
            std::string::npos)
      << now;
  EXPECT_TRUE(IsPartialSetup(now));
  // A second save does not touch the kept copy either.
  EXPECT_EQ(w.scripts.SaveSetupAtClose(dir), 0);
  EXPECT_EQ(ReadBytes(backup), saved);
}

// A file that is no whole setup as the program writes it (one written by hand, one gone bad)
// is kept apart when it fails at start, also while there is no ".bak": ".bak" only ever holds a
// whole setup. Once such a file was kept as ".bak" while there was none, and every setup written
// next said "The last whole setup is kept as LastTessavue.cfg.bak" of it. A ".bak" that is no
// whole setup (kept so before) is not called one either.
TEST(StartupAndClose, AFileThatIsNoWholeSetupIsNeverKeptAsBak) {
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"written by hand", "-SetNumRows 3\r\n-SetNumBins Nobody 5\r\n"},
      {"random bytes", "\x8f\x13\xff\x01garbage\r\n\xc3(\x80\x80\r\n"},
      {"cut short", "#Tessavue system setup file\r\n-SetNumRows 3\r\n-SetNumBins Nobody 5"},
  };
  for (const auto& file : files) {
    for (const bool bakBefore : {false, true}) {
      SCOPED_TRACE(std::string(file.name) + (bakBefore ? ", a .bak of no whole setup" : ""));
      CommandTestWorld w;
      const std::wstring dir = w.world.dir.path().wstring();
      w.WriteFile("LastTessavue.cfg", file.bytes);
      if (bakBefore) w.WriteFile("LastTessavue.cfg.bak", "-SetNumRows 7\r\n");
      const std::wstring partial = w.world.dir.wfile("LastTessavue.cfg.partial.bak");
      EXPECT_EQ(w.scripts.RunStartupScript(dir), -1);
      EXPECT_EQ(ReadBytes(partial), file.bytes);
      EXPECT_EQ(w.scripts.GetKeptStartupSetup(), partial);
      EXPECT_EQ(std::filesystem::exists(w.world.dir.file("LastTessavue.cfg.bak")), bakBefore);
      if (bakBefore) {
        EXPECT_EQ(ReadBytes(w.world.dir.wfile("LastTessavue.cfg.bak")), "-SetNumRows 7\r\n");
      }
      EXPECT_EQ(w.world.ui.Messages().back().text,
                L"Tessavue did not run all of its saved setup, so it keeps a copy of it:\r\n\r\n" +
                    partial +
                    L"\r\n\r\nWhen Tessavue closes, LastTessavue.cfg holds what ran of it and what "
                    L"you change now.  That file is not a whole setup as Tessavue writes one; no "
                    L"copy of a whole setup is kept." +
                    kWayBack);
      EXPECT_EQ(w.scripts.SaveSetupAtClose(dir), 0);
      const std::string now = ReadBytes(w.world.dir.wfile("LastTessavue.cfg"));
      EXPECT_TRUE(IsPartialSetup(now));
      EXPECT_EQ(now.find("The last whole setup"), std::string::npos) << now;
    }
  }
}

// A setup of the user's own (without the program's first line, as one written by hand) kept as
// ".partial.bak" is only replaced there by another of the user's own. A file of the program's
// that fails in turn (the partial setup a close wrote after it, one of its setups cut short)
// or one that is no script at all is left where it is instead: the close saves the session
// elsewhere, and the boxes and the log name where each file is. Once the partial setup the close
// wrote after a hand-written one replaced it as soon as it failed too.
TEST(StartupAndClose, ASetupOfTheUsersOwnKeptApartIsOnlyReplacedByAnotherOfTheirOwn) {
  const std::string own = "-SetNumRows 3\r\n-SetNumBins Nobody 5\r\n";
  const std::string programsPartial =
      "#Tessavue system setup file\r\n#Generated using Tessavue v1.2.0\r\n#Partial setup: "
      "LastTessavue.cfg stopped at start; this is what ran of it and what changed since.\r\n"
      "-SetNumRows 3\r\n-SetNumBins Nobody 6\r\n";
  const std::string randomBytes = "\x8f\x13\xff\x01garbage\r\n\xc3(\x80\x80\r\n";
  const struct {
    const char* name;
    std::string kept;     // ".partial.bak" before the start
    std::string failing;  // "LastTessavue.cfg", which fails
    bool replaces;
  } cases[] = {
      {"the program's partial setup after one of the user's own", own, programsPartial, false},
      {"one of the program's cut short after one of the user's own", own,
       "#Tessavue system setup file\r\n-SetNumRows 3\r\n-SetNumBins Nobody 6", false},
      {"random bytes after one of the user's own", own, randomBytes, false},
      {"another of the user's own", own, "-SetNumRows 4\r\n-SetNumBins Nobody 6\r\n", true},
      {"one of the user's own after the program's partial setup", programsPartial, own, true},
      {"the program's partial setup after random bytes", randomBytes, programsPartial, true},
  };
  const std::wstring rescueName = L"LastTessavue_unsaved_2024-03-07_09-05-03.cfg";
  for (const auto& c : cases) {
    for (const bool wholeKept : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (wholeKept ? ", a whole setup kept" : ""));
      CommandTestWorld w;
      const std::wstring dir = w.world.dir.path().wstring();
      const std::wstring path = dir + L"/LastTessavue.cfg";
      const std::wstring partial = dir + L"/LastTessavue.cfg.partial.bak";
      w.WriteFile("LastTessavue.cfg", c.failing);
      w.WriteFile("LastTessavue.cfg.partial.bak", c.kept);
      if (wholeKept) w.WriteFile("LastTessavue.cfg.bak", kWholeSetup);
      const std::wstring whole =
          wholeKept ? L"the last whole setup stays in " + dir + L"/LastTessavue.cfg.bak."
                    : std::wstring(L"no copy of a whole setup is kept.");
      EXPECT_EQ(w.scripts.RunStartupScript(dir), -1);
      ASSERT_FALSE(w.world.ui.Messages().empty());
      const std::wstring box = w.world.ui.Messages().back().text;
      if (c.replaces) {
        EXPECT_EQ(ReadBytes(partial), c.failing);
        EXPECT_EQ(w.scripts.GetKeptStartupSetup(), partial);
        EXPECT_EQ(box,
                  L"Tessavue did not run all of its saved setup, so it keeps a copy of it:"
                  L"\r\n\r\n" +
                      partial +
                      L"\r\n\r\nWhen Tessavue closes, LastTessavue.cfg holds what ran of it "
                      L"and what you change now.  " +
                      (IsPartialSetup(c.failing)
                           ? L"That setup was itself saved after a failed start; "
                           : L"That file is not a whole setup as Tessavue writes one; ") +
                      whole + kWayBack);
        EXPECT_EQ(w.scripts.SaveSetupAtClose(dir), 0);
        EXPECT_TRUE(IsPartialSetup(ReadBytes(path)));
        continue;
      }
      EXPECT_EQ(ReadBytes(partial), c.kept);
      EXPECT_EQ(w.scripts.GetKeptStartupSetup(), L"");
      const std::wstring wholeSentence =
          wholeKept ? L"The last whole setup stays in " + dir + L"/LastTessavue.cfg.bak."
                    : std::wstring(L"No copy of a whole setup is kept.");
      EXPECT_EQ(box,
                L"Tessavue did not run all of its saved setup, and leaves it as it is when it "
                L"closes:\r\n\r\n" +
                    path + L"\r\n\r\nIt keeps no copy of it: " + partial +
                    L" holds a setup of your own (without Tessavue's first line, as one "
                    L"written by hand), kept after an earlier failed start, which only "
                    L"another of your own replaces. When Tessavue closes, the setup of this "
                    L"session is saved elsewhere, and a box says where.  " +
                    wholeSentence + kWayBack);
      EXPECT_EQ(w.world.LogLines().back().substr(30),
                L"ConfigFileProcessor::RunStartupScript() - The setup file failed to run at start "
                L"and is not kept: " +
                    partial +
                    L" holds a setup of the user's own, which only another of the user's own "
                    L"replaces; the file is not replaced at close.  FilePath: " +
                    path);
      // The close leaves the file and saves the session elsewhere, as it does for a file it
      // could not keep.
      EXPECT_EQ(w.scripts.SaveSetupAtClose(dir), -1);
      const std::wstring rescue = w.rescue.path().wstring() + L"/" + rescueName;
      EXPECT_EQ(w.world.ui.Messages().back().title, L"Save Current Settings to File Failed");
      EXPECT_EQ(w.world.ui.Messages().back().text,
                L"Tessavue failed to save to: \r\n\r\n" + path +
                    L"\r\n\r\nReason: the setup it holds failed to run at start and is not kept "
                    L"over the setup of your own in " +
                    partial +
                    L", so it is left as it is.\r\n\r\nThe setup of this session is saved "
                    L"instead as:\r\n\r\n" +
                    rescue +
                    L"\r\n\r\nTo start with it, copy it over LastTessavue.cfg while Tessavue is "
                    L"closed.");
      EXPECT_TRUE(IsPartialSetup(ReadBytes(rescue)));
      EXPECT_EQ(ReadBytes(path), c.failing);
      EXPECT_EQ(ReadBytes(partial), c.kept);
      EXPECT_EQ(ReadBytes(dir + L"/LastTessavue.cfg.bak"), wholeKept ? kWholeSetup : "");
    }
  }
}

// When the copy cannot be made (here a directory stands where each copy would go), the box
// says so and the close leaves the setup file as it was.
TEST(StartupAndClose, ASetupThatCannotBeKeptIsNotReplaced) {
  CommandTestWorld w;
  const std::string saved = "-SetNumRows 3\r\n-SetNumBins Nobody 5\r\n";
  w.WriteFile("LastTessavue.cfg", saved);
  std::filesystem::create_directory(w.world.dir.file("LastTessavue.cfg.bak"));
  std::filesystem::create_directory(w.world.dir.file("LastTessavue.cfg.partial.bak"));
  const std::wstring dir = w.world.dir.path().wstring();
  EXPECT_EQ(w.scripts.RunStartupScript(dir), -1);
  EXPECT_EQ(w.scripts.GetKeptStartupSetup(), L"");
  EXPECT_EQ(
      w.world.ui.Messages().back().text.rfind(
          L"Tessavue did not run all of its saved setup and could not keep a copy of it (", 0),
      0u);
  EXPECT_EQ(w.scripts.SaveSetupAtClose(dir), -1);
  EXPECT_EQ(w.world.ui.Messages().back().title, L"Save Current Settings to File Failed");
  const std::wstring rescue =
      w.rescue.path().wstring() + L"/LastTessavue_unsaved_2024-03-07_09-05-03.cfg";
  EXPECT_EQ(w.world.ui.Messages().back().text,
            L"Tessavue failed to save to: \r\n\r\n" + dir +
                L"/LastTessavue.cfg\r\n\r\nReason: the setup it holds failed to run and could "
                L"not be kept at start, so it is left as it is.\r\n\r\nThe setup of this session "
                L"is saved instead as:\r\n\r\n" +
                rescue +
                L"\r\n\r\nTo start with it, copy it over LastTessavue.cfg once that can be "
                L"written.");
  EXPECT_TRUE(IsPartialSetup(ReadBytes(rescue)));
  EXPECT_EQ(ReadBytes(w.world.dir.wfile("LastTessavue.cfg")), saved);
}

// A setup file that cannot be read (here a directory stands in its place, which even root
// cannot read) is a failed start without a run: the box gives the reason and names the whole
// copy kept before, the grid is partial, and the close leaves the file as it is.
TEST(StartupAndClose, AnUnreadableSetupIsAFailedStartAndLeftAsItIs) {
  CommandTestWorld w;
  const std::wstring dir = w.world.dir.path().wstring();
  std::filesystem::create_directory(w.world.dir.file("LastTessavue.cfg"));
  w.WriteFile("LastTessavue.cfg.bak", kWholeSetup);
  EXPECT_EQ(w.scripts.RunStartupScript(dir), -1);
  EXPECT_TRUE(BoxesTitled(w, kScriptBoxTitle).empty());
  ASSERT_EQ(w.world.ui.Messages().size(), 1u);
  EXPECT_EQ(w.world.ui.Messages()[0].icon, MessageIcon::Error);
  EXPECT_EQ(w.world.ui.Messages()[0].text,
            L"Tessavue could not read its saved setup (Is a directory), so it starts with an empty "
            L"grid and leaves that file as it is when it closes:\r\n\r\n" +
                dir + L"/LastTessavue.cfg\r\n\r\nThe last whole setup stays in " + dir +
                L"/LastTessavue.cfg.bak." + kWayBack);
  EXPECT_TRUE(w.scripts.IsHoldingPartialSetup());
  EXPECT_EQ(w.scripts.GetKeptStartupSetup(), L"");
  EXPECT_NE(Korvantis::Text::WideToLatin1Lossy(w.scripts.GetSetupText())
                .find("\r\n#Partial setup: LastTessavue.cfg could not be read at start; this is "
                      "what changed since.  The last whole setup is kept as "
                      "LastTessavue.cfg.bak.\r\n"),
            std::string::npos);
  EXPECT_EQ(w.scripts.SaveSetupAtClose(dir), -1);
  EXPECT_EQ(w.world.ui.Messages().back().title, L"Save Current Settings to File Failed");
  EXPECT_TRUE(std::filesystem::is_directory(w.world.dir.file("LastTessavue.cfg")));
  EXPECT_EQ(ReadBytes(w.world.dir.wfile("LastTessavue.cfg.bak")), kWholeSetup);
  EXPECT_FALSE(std::filesystem::exists(w.world.dir.file("LastTessavue.cfg.partial.bak")));
}

// The close cannot save (here a directory stands where "LastTessavue.cfg" was, as the user left
// it while the program ran; a full disk or a read-only directory fails the same way) and the
// program ends next: the setup goes to the rescue directory instead, and the box names the file,
// the reason and where the setup is; it reads back whole from there. When that fails too, the
// box says so and names what is left of earlier setups.
TEST(StartupAndClose, ASaveThatFailsAtCloseSaysWhyAndWhereTheSetupIs) {
  const std::wstring rescueName = L"LastTessavue_unsaved_2024-03-07_09-05-03.cfg";
  for (const bool rescueFails : {false, true}) {
    SCOPED_TRACE(rescueFails ? "the rescue fails too" : "the setup is rescued");
    CommandTestWorld w;
    const std::wstring dir = w.world.dir.path().wstring();
    w.WriteFile("LastTessavue.cfg", kWholeSetup);
    w.WriteFile("LastTessavue.cfg.bak", kWholeSetup);
    ASSERT_EQ(w.scripts.RunStartupScript(dir), 0);
    ASSERT_EQ(w.Run(L"-SetNumColumns 3"), 0);
    std::filesystem::remove(w.world.dir.file("LastTessavue.cfg"));
    std::filesystem::create_directory(w.world.dir.file("LastTessavue.cfg"));
    const std::wstring rescueDir = rescueFails ? dir + L"/gone" : w.rescue.path().wstring();
    w.scripts.SetRescueDirectory(rescueDir);
    EXPECT_EQ(w.scripts.SaveSetupAtClose(dir), -1);
    ASSERT_EQ(w.world.ui.Messages().size(), 1u);
    EXPECT_EQ(w.world.ui.Messages()[0].title, L"Save Current Settings to File Failed");
    EXPECT_EQ(w.world.ui.Messages()[0].icon, MessageIcon::Error);
    const std::wstring failed = L"Tessavue failed to save to: \r\n\r\n" + dir +
                                L"/LastTessavue.cfg\r\n\r\nReason: Is a directory.\r\n\r\n";
    const std::wstring rescue = rescueDir + L"/" + rescueName;
    if (rescueFails) {
      EXPECT_EQ(w.world.ui.Messages()[0].text,
                failed + L"The setup of this session could not be saved elsewhere either (" +
                    rescue + L": No such file or directory).  The last whole setup stays in " +
                    dir + L"/LastTessavue.cfg.bak.");
      continue;
    }
    EXPECT_EQ(w.world.ui.Messages()[0].text,
              failed + L"The setup of this session is saved instead as:\r\n\r\n" + rescue +
                  L"\r\n\r\nTo start with it, copy it over LastTessavue.cfg once that can be "
                  L"written.");
    const std::string rescued = ReadBytes(rescue);
    EXPECT_TRUE(IsWholeSetup(rescued));
    CommandTestWorld next;
    std::filesystem::copy_file(Korvantis::Text::PathToNative(rescue),
                               next.world.dir.file("LastTessavue.cfg"));
    EXPECT_EQ(next.scripts.RunStartupScript(next.world.dir.path().wstring()), 0);
    EXPECT_EQ(next.container.GetNumColumns(), 3);
  }
}

// The rescue directories are ones others may write to ($TMPDIR, /tmp): the setup goes to a new
// file of its own there, for the user alone (0600). A link planted under its name is not
// followed (also one that leads nowhere), and a file that is there already is not written into:
// the next free name is taken, and the box names it. Once the rescue followed the link and
// replaced the file it named.
TEST(StartupAndClose, TheRescueMakesANewFileOfItsOwn) {
  CommandTestWorld w;
  const std::wstring dir = w.world.dir.path().wstring();
  std::filesystem::create_directory(w.world.dir.file("LastTessavue.cfg"));  // no save there
  const std::filesystem::path rescue = w.rescue.path();
  const std::string name = "LastTessavue_unsaved_2024-03-07_09-05-03";
  w.WriteFile("victim.cfg", "someone else's\r\n");
  std::filesystem::create_symlink(w.world.dir.file("victim.cfg"), rescue / (name + ".cfg"));
  std::ofstream(rescue / (name + "_2.cfg"), std::ios::binary) << "there before\r\n";
  std::filesystem::create_symlink(rescue / "nowhere", rescue / (name + "_3.cfg"));
  EXPECT_EQ(w.scripts.SaveSetupAtClose(dir), -1);
  EXPECT_EQ(ReadBytes(w.world.dir.wfile("victim.cfg")), "someone else's\r\n");
  EXPECT_TRUE(std::filesystem::is_symlink(rescue / (name + ".cfg")));
  EXPECT_EQ(ReadBytes((rescue / (name + "_2.cfg")).wstring()), "there before\r\n");
  EXPECT_FALSE(std::filesystem::exists(rescue / "nowhere"));
  const std::filesystem::path saved = rescue / (name + "_4.cfg");
  EXPECT_TRUE(IsWholeSetup(ReadBytes(saved.wstring())));
  struct stat made {};
  ASSERT_EQ(::lstat(saved.c_str(), &made), 0);
  EXPECT_TRUE(S_ISREG(made.st_mode));
  EXPECT_EQ(made.st_mode & 07777, 0600u);
  EXPECT_NE(w.world.ui.Messages().back().text.find(L"The setup of this session is saved instead "
                                                   L"as:\r\n\r\n" +
                                                   saved.wstring() + L"\r\n\r\n"),
            std::wstring::npos);
}

// Sets an environment variable for the life of the object, and puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : mName(name) {
    if (const char* old = std::getenv(name)) mOld = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (mOld) {
      ::setenv(mName, mOld->c_str(), 1);
    } else {
      ::unsetenv(mName);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* mName;
  std::optional<std::string> mOld;
};

// By default the rescue goes first to the user's state directory, which outlasts a restart
// where the temporary directory is emptied: $XDG_STATE_HOME/tessavue, made for the user alone
// (0700) with the parents it lacks; when that cannot be made, to $TMPDIR (then /tmp). Once it
// went to the temporary directory only. When every directory fails, the box names each.
TEST(StartupAndClose, TheRescueGoesFirstToTheUsersStateDirectory) {
  const std::string name = "LastTessavue_unsaved_2024-03-07_09-05-03.cfg";
  KorTest::TempDir places;
  std::filesystem::create_directory(places.file("tmp"));
  std::ofstream(places.file("plain"), std::ios::binary) << "x";
  const ScopedEnv tmp("TMPDIR", places.file("tmp").string());
  const struct {
    const char* name;
    std::string state;     // $XDG_STATE_HOME
    std::string expected;  // the directory the setup goes to
  } cases[] = {
      {"the state directory, made", places.file("state/deeper").string(),
       places.file("state/deeper/tessavue").string()},
      {"the state directory cannot be made", places.file("plain/state").string(),
       places.file("tmp").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedEnv state("XDG_STATE_HOME", c.state);
    CommandTestWorld w;
    w.scripts.SetRescueDirectory(L"");  // the default
    const std::wstring dir = w.world.dir.path().wstring();
    std::filesystem::create_directory(w.world.dir.file("LastTessavue.cfg"));
    EXPECT_EQ(w.scripts.SaveSetupAtClose(dir), -1);
    const std::filesystem::path saved = std::filesystem::path(c.expected) / name;
    EXPECT_TRUE(IsWholeSetup(ReadBytes(saved.wstring())));
    EXPECT_NE(w.world.ui.Messages().back().text.find(saved.wstring()), std::wstring::npos);
    std::filesystem::remove(saved);
  }
  for (const char* made : {"state", "state/deeper", "state/deeper/tessavue"}) {
    struct stat st {};
    ASSERT_EQ(::stat(places.file(made).c_str(), &st), 0) << made;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << made;
  }

  CommandTestWorld w;
  const std::wstring dir = w.world.dir.path().wstring();
  std::filesystem::create_directory(w.world.dir.file("LastTessavue.cfg"));
  const std::wstring first = places.wfile("plain") + L"/state/tessavue";
  const std::wstring second = places.wfile("gone");
  w.scripts.SetRescueDirectories({{first, true}, {second, false}});
  EXPECT_EQ(w.scripts.SaveSetupAtClose(dir), -1);
  const std::wstring wide = Korvantis::Text::Utf8ToWide(name);
  EXPECT_EQ(w.world.ui.Messages().back().text,
            L"Tessavue failed to save to: \r\n\r\n" + dir +
                L"/LastTessavue.cfg\r\n\r\nReason: Is a directory.\r\n\r\nThe setup of this "
                L"session could not be saved elsewhere either (" +
                first + L"/" + wide + L": Not a directory; " + second + L"/" + wide +
                L": No such file or directory).");
}

TEST(StartupAndClose, ASuccessfulStartLeavesNoCopy) {
  CommandTestWorld w;
  w.WriteFile("LastTessavue.cfg", "-SetNumRows 2\r\n");
  const std::wstring dir = w.world.dir.path().wstring();
  EXPECT_EQ(w.scripts.RunStartupScript(dir), 0);
  EXPECT_EQ(w.scripts.SaveSetupAtClose(dir), 0);
  EXPECT_FALSE(std::filesystem::exists(w.world.dir.file("LastTessavue.cfg.bak")));
}

// A partial setup that runs through at start leaves the grid partial: what the program writes
// from it (at close, or saved from the menu) is marked too, saying where it comes from.
TEST(StartupAndClose, APartialSetupThatRunsThroughIsWrittenPartial) {
  CommandTestWorld w;
  const std::wstring dir = w.world.dir.path().wstring();
  w.WriteFile("LastTessavue.cfg", "#Partial setup: an earlier one\r\n-SetNumRows 2\r\n");
  EXPECT_EQ(w.scripts.RunStartupScript(dir), 0);
  EXPECT_TRUE(w.scripts.IsHoldingPartialSetup());
  EXPECT_TRUE(w.world.ui.Messages().empty());
  EXPECT_EQ(w.world.LogLines().back().substr(30),
            L"ConfigFileProcessor::RunStartupScript() - " + dir +
                L"/LastTessavue.cfg is a partial setup, saved after a failed start; the setups "
                L"written from it are marked so until a whole setup is started or opened.");
  const std::string mark =
      "\r\n#Partial setup: this setup comes from one saved after a failed start; it holds what "
      "ran then and what changed since.";
  // No whole copy beside it: the mark names none.
  EXPECT_EQ(w.scripts.SaveSetupAtClose(dir), 0);
  std::string now = ReadBytes(w.world.dir.wfile("LastTessavue.cfg"));
  EXPECT_NE(now.find(mark + "\r\n"), std::string::npos) << now;
  EXPECT_NE(now.find("-SetNumRows 2\r\n"), std::string::npos);
  // A ".bak" that is no whole setup is not called one; a whole one is.
  w.WriteFile("LastTessavue.cfg.bak", "-SetNumRows 7\r\n");
  const std::wstring saved = w.world.dir.wfile("saved.cfg");
  w.world.ui.QueueFileAnswer(saved);
  EXPECT_EQ(w.scripts.SaveSetupFromDialog(), 0);
  now = ReadBytes(saved);
  EXPECT_NE(now.find(mark + "\r\n"), std::string::npos) << now;
  w.WriteFile("LastTessavue.cfg.bak", kWholeSetup);
  w.world.ui.QueueFileAnswer(saved);
  EXPECT_EQ(w.scripts.SaveSetupFromDialog(), 0);
  now = ReadBytes(saved);
  EXPECT_NE(now.find(mark + "  The last whole setup is kept as LastTessavue.cfg.bak.\r\n"),
            std::string::npos)
      << now;
  EXPECT_FALSE(std::filesystem::exists(w.world.dir.file("LastTessavue.cfg.partial.bak")));
}

// From the menu, a whole setup (as the program writes them) that runs through makes the grid
// whole again and a partial one partial; a few lines of the user's own, or a script that
// fails, leave it as it is.
TEST(StartupAndClose, OnlyAWholeSetupOpenedFromTheMenuEndsThePartialMark) {
  CommandTestWorld w;
  w.WriteFile("LastTessavue.cfg", "-SetNumRows 3\r\n-SetNumBins Nobody 5\r\n");
  EXPECT_EQ(w.scripts.RunStartupScript(w.world.dir.path().wstring()), -1);
  ASSERT_TRUE(w.scripts.IsHoldingPartialSetup());
  const struct {
    const char* script;
    int result;
    bool partialAfter;
  } opened[] = {
      {"-SetNumRows 4\r\n", 0, true},
      {"#Tessavue system setup file\r\n-SetNumBins Nobody 5\r\n", -1, true},
      {"#Tessavue system setup file\r\n#Generated using Tessavue v1.2.0\r\n-SetNumRows 5\r\n", 0,
       false},
      {"-SetNumRows 6\r\n", 0, false},
      {"#Tessavue system setup file\r\n#Partial setup: from elsewhere\r\n-SetNumRows 7\r\n", 0,
       true},
  };
  for (const auto& o : opened) {
    SCOPED_TRACE(o.script);
    w.world.ui.QueueFileAnswer(w.WriteFile("opened.cfg", o.script));
    EXPECT_EQ(w.scripts.OpenScriptFromDialog(), o.result);
    EXPECT_EQ(w.scripts.IsHoldingPartialSetup(), o.partialAfter);
    EXPECT_EQ(IsPartialSetup(Korvantis::Text::WideToLatin1Lossy(w.scripts.GetSetupText())),
              o.partialAfter);
  }
}

// The way back the box gives: the kept whole copy opened from the menu onto the grid the failed
// start left stops at its first plot (its name is taken), after the lines before it ran; on the
// grid emptied first it runs through and makes the grid whole.
TEST(StartupAndClose, AKeptCopyOpensWholeOnAnEmptiedGrid) {
  CommandTestWorld w(CommandTestWorld::Plots::Real);
  const std::string whole =
      "#Tessavue system setup file\r\n-SetNumColumns 2\r\n-AddPlot \"A\" Peth 1 1\r\n"
      "-AddPlot \"B\" Peth 1 2\r\n-SetNumBins \"B\" 60\r\n";
  w.WriteFile("LastTessavue.cfg", whole + "-Bogus\r\n");
  EXPECT_EQ(w.scripts.RunStartupScript(w.world.dir.path().wstring()), -1);
  ASSERT_NE(w.world.ui.Messages().back().text.find(kWayBack), std::wstring::npos);
  const std::wstring copy = w.scripts.GetKeptStartupSetup();
  w.WriteFile("LastTessavue.cfg.bak", whole);  // as if the user had mended the copy

  w.world.ui.QueueFileAnswer(copy);
  EXPECT_EQ(w.scripts.OpenScriptFromDialog(), -1);
  EXPECT_EQ(w.world.ui.Messages().back().text, ScriptBoxText(copy, 3, L"-AddPlot \"A\" Peth 1 1"));
  EXPECT_TRUE(w.scripts.IsHoldingPartialSetup());

  ASSERT_EQ(w.container.DeleteAllPlots(), 0);
  w.world.ui.QueueFileAnswer(copy);
  EXPECT_EQ(w.scripts.OpenScriptFromDialog(), 0);
  EXPECT_EQ(w.container.GetNumPlots(), 2);
  EXPECT_FALSE(w.scripts.IsHoldingPartialSetup());
}

// A setup the program wrote (Latin-1) with an accented recording path, saved again by an editor
// as UTF-8 (with a byte-order mark, or without one), starts whole with its sources, and the
// whole copy kept as ".bak" stays as it was and runs whole too. Once the text after the mark
// was read as Latin-1 all the same: the path read "donnÃ©es", the start failed, and the file,
// counted whole, replaced the runnable ".bak".
TEST(StartupAndClose, ASetupSavedAgainAsUtf8StartsWholeAndLeavesTheBakAlone) {
  for (const bool mark : {true, false}) {
    SCOPED_TRACE(mark ? "with a byte-order mark" : "without one");
    CommandTestWorld first(CommandTestWorld::Plots::Real);
    const std::wstring home = first.world.dir.path().wstring();
    const std::wstring folder = home + L"/donn\u00e9es";
    const std::filesystem::path data = Korvantis::Text::PathToNative(folder);
    std::filesystem::create_directories(data);
    KorTest::RecordFileBuilder().Add(KorTest::SERecord(1500, 1)).Write(data / "spikes.qse");
    KorTest::RecordFileBuilder().Add(KorTest::EventRecord(1000, 1)).Write(data / "events.qev");
    for (const std::wstring& line : {std::wstring(L"-AddPlot F PethFile 1 1"),
                                     L"-SetDataSource1 F \"" + folder + L"/spikes.qse\"",
                                     L"-SetTriggerSource F \"" + folder + L"/events.qev\"",
                                     std::wstring(L"-CalculatePlotData F")}) {
      ASSERT_EQ(first.Run(line), 0) << Korvantis::Text::WideToUtf8(line);
    }
    ASSERT_EQ(first.scripts.SaveSetupAtClose(home), 0);
    const std::string latin1 = ReadBytes(first.world.dir.wfile("LastTessavue.cfg"));
    ASSERT_NE(latin1.find("/donn\xe9"
                          "es/spikes.qse\""),
              std::string::npos);
    const std::wstring backup = first.world.dir.wfile("LastTessavue.cfg.bak");
    first.WriteFile("LastTessavue.cfg.bak", latin1);  // kept by an earlier failed start
    first.WriteFile("LastTessavue.cfg",
                    (mark ? std::string(FormatCmdLine::kByteOrderMark) : std::string()) +
                        Korvantis::Text::WideToUtf8(Korvantis::Text::Latin1ToWide(latin1)));

    CommandTestWorld second(CommandTestWorld::Plots::Real);
    EXPECT_EQ(second.scripts.RunStartupScript(home), 0);
    EXPECT_TRUE(second.world.ui.Messages().empty())
        << Korvantis::Text::WideToUtf8(second.world.ui.MessageTexts().front());
    EXPECT_FALSE(second.scripts.IsHoldingPartialSetup());
    EXPECT_EQ(second.container.GetSetupCommands(), first.container.GetSetupCommands());
    EXPECT_EQ(ReadBytes(backup), latin1);

    first.WriteFile("LastTessavue.cfg", ReadBytes(backup));
    CommandTestWorld third(CommandTestWorld::Plots::Real);
    EXPECT_EQ(third.scripts.RunStartupScript(home), 0);
    EXPECT_TRUE(third.world.ui.Messages().empty());
    EXPECT_EQ(third.container.GetSetupCommands(), first.container.GetSetupCommands());
  }
}

// Recordings in a folder whose name holds characters beyond Latin-1 (a name the user typed, a
// folder made elsewhere): the setup written at close names them as they are, starts whole from
// them, and is written the same again. Once each such character was written as "?": the
// setup named no file, and its start failed.
TEST(StartupAndClose, ASourceBeyondLatin1StartsWholeAgain) {
  const struct {
    const char* name;
    std::wstring folder;
  } cases[] = {
      {"Greek", L"\u03b4\u03b5\u03b4\u03bf\u03bc\u03ad\u03bd\u03b1"},
      {"Cjk", L"\u6570\u636e #1"},
      {"BeyondTheBasicPlane", L"\U0001F9E0 run"},
      {"Latin1AndGreek", L"donn\u00e9es \u03b4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CommandTestWorld first(CommandTestWorld::Plots::Real);
    const std::wstring home = first.world.dir.path().wstring();
    const std::wstring folder = home + L"/" + c.folder;
    const std::filesystem::path data = Korvantis::Text::PathToNative(folder);
    std::filesystem::create_directories(data);
    KorTest::RecordFileBuilder().Add(KorTest::SERecord(1500, 1)).Write(data / "spikes.qse");
    KorTest::RecordFileBuilder().Add(KorTest::EventRecord(1000, 1)).Write(data / "events.qev");
    for (const std::wstring& line :
         {L"-AddPlot \"" + c.folder + L"\" PethFile 1 1",
          L"-SetDataSource1 \"" + c.folder + L"\" \"" + folder + L"/spikes.qse\"",
          L"-SetTriggerSource \"" + c.folder + L"\" \"" + folder + L"/events.qev\"",
          L"-CalculatePlotData \"" + c.folder + L"\""}) {
      ASSERT_EQ(first.Run(line), 0) << Korvantis::Text::WideToUtf8(line);
    }
    ASSERT_EQ(first.scripts.SaveSetupAtClose(home), 0);
    const std::string bytes = ReadBytes(first.world.dir.wfile("LastTessavue.cfg"));
    EXPECT_NE(bytes.find(Korvantis::Text::WideToUtf8(folder) + "/spikes.qse\""), std::string::npos);
    EXPECT_TRUE(IsWholeSetup(bytes));

    CommandTestWorld second(CommandTestWorld::Plots::Real);
    EXPECT_EQ(second.scripts.RunStartupScript(home), 0);
    EXPECT_TRUE(second.world.ui.Messages().empty())
        << Korvantis::Text::WideToUtf8(second.world.ui.MessageTexts().front());
    EXPECT_FALSE(second.scripts.IsHoldingPartialSetup());
    EXPECT_EQ(second.container.GetSetupCommands(), first.container.GetSetupCommands());
    std::wstring source;
    ASSERT_EQ(second.container.GetDataSource1(c.folder, source), 0);
    EXPECT_EQ(source, folder + L"/spikes.qse");
    ASSERT_EQ(second.scripts.SaveSetupAtClose(home), 0);
    EXPECT_EQ(ReadBytes(first.world.dir.wfile("LastTessavue.cfg")), bytes);
  }
}

// A setup saved as UTF-8 (by the program, or by an editor with a byte-order mark or without
// one) and cut off inside its last character (a save cut short, a copy cut off): the lines
// before the cut run with their characters as written, and the line of the cut stops the run
// with the script box, so the start fails and says so. Once such a file read as Latin-1: every
// plot got a name of other characters, without a word.
TEST(StartupAndClose, AUtf8SetupCutInItsLastCharacterStopsAtTheCut) {
  for (const bool mark : {true, false}) {
    SCOPED_TRACE(mark ? "with a byte-order mark" : "without one");
    CommandTestWorld first(CommandTestWorld::Plots::Real);
    const std::wstring name = L"\u03b4\u03b5\u03bb\u03c4\u03b1";
    ASSERT_EQ(first.Run(L"-AddPlot \"" + name + L"\" Peth 1 1"), 0);
    ASSERT_EQ(first.Run(L"-SetTriggerEventString \"" + name + L"\" \"\u03b1\u03b2\""), 0);
    const std::wstring home = first.world.dir.path().wstring();
    const std::wstring path = first.world.dir.wfile("LastTessavue.cfg");
    std::string bytes = (mark ? std::string(FormatCmdLine::kByteOrderMark) : std::string()) +
                        Korvantis::Text::WideToUtf8(first.scripts.GetSetupText());
    // Cut after the first byte of the last character beyond ASCII.
    const std::size_t lead = bytes.find_last_of("\xCE\xCF");
    ASSERT_NE(lead, std::string::npos);
    bytes.resize(lead + 1);
    first.WriteFile("LastTessavue.cfg", bytes);
    const int lastLine = static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
    EXPECT_FALSE(IsWholeSetup(bytes));

    CommandTestWorld second(CommandTestWorld::Plots::Real);
    EXPECT_EQ(second.scripts.RunStartupScript(home), -1);
    const std::vector<std::wstring> boxes = BoxesTitled(second, kScriptBoxTitle);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], ScriptBoxText(path, lastLine, FormatCmdLine::kCutCharacterLineMarker));
    int index = -1;
    EXPECT_TRUE(second.container.FindPlotIndexByName(name, index));
    EXPECT_EQ(second.container.GetNumPlots(), 1);
    EXPECT_TRUE(second.scripts.IsHoldingPartialSetup());
  }
}

// What IsWholeSetup calls whole, the reader takes, judged the same way: a line's length in the
// file's bytes, a character of several bytes counting for each, with a byte-order mark or
// without one.
TEST(IsWholeSetup, TheLineBoundIsTheReadersInTheFilesBytes) {
  constexpr std::size_t kLongest = FormatCmdLine::kMaxLineLength;
  const std::string header = "#Tessavue system setup file\r\n";
  const std::string mark = FormatCmdLine::kByteOrderMark;
  const std::string greek = "\xCE\xB4";           // two bytes
  const std::string astral = "\xF0\x9F\xA7\xA0";  // four bytes
  const auto line = [](std::size_t bytes, const std::string& character) {
    std::string text = "-";
    while (text.size() + character.size() <= bytes) text += character;
    return text + std::string(bytes - text.size(), 'x');
  };
  const struct {
    const char* name;
    std::string bytes;
    bool whole;
  } cases[] = {
      {"two-byte characters at the bound", mark + header + line(kLongest, greek) + "\r\n", true},
      {"one byte beyond", mark + header + line(kLongest + 1, greek) + "\r\n", false},
      {"four-byte characters at the bound", mark + header + line(kLongest, astral) + "\n", true},
      {"one byte beyond them", mark + header + line(kLongest + 1, astral) + "\n", false},
      {"no mark, at the bound", header + line(kLongest, greek) + "\r\n", true},
      {"no mark, beyond", header + line(kLongest + 1, greek) + "\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsWholeSetup(c.bytes), c.whole);
    CommandTestWorld w;
    const std::wstring path = w.WriteFile("s.cfg", c.bytes);
    FormatCmdLine reader(w.world.log);
    ASSERT_EQ(reader.OpenFileCfg(path), 0);
    EXPECT_TRUE(reader.IsReadingUtf8());
    bool read = true;
    for (bool endOfFile = false; read && !endOfFile;) {
      std::wstring text;
      int number = 0;
      read = reader.GetNextLine(text, number, endOfFile) == 0;
    }
    EXPECT_EQ(read, c.whole);
  }
}

// ---- Sequences of starts, changes and closes --------------------------------------------------

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// What a setup file holds, in short: "partial" for its mark, then its connection, plot and
// "-Bogus" lines and those that begin with one of `kept`, without trailing blanks, joined by
// " | ", `recordings` written as "@REC@"; "-" when there is no file.
std::string Summary(const std::filesystem::path& path, const std::vector<std::string>& kept = {},
                    const std::string& recordings = "") {
  if (!std::filesystem::exists(path)) return "-";
  std::ifstream in(path, std::ios::binary);
  std::string summary;
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    const auto keptPrefix = [&](const std::string& prefix) { return line.rfind(prefix, 0) == 0; };
    if (line.rfind("#Partial setup", 0) == 0) {
      line = "partial";
    } else if (line.rfind("-ConnectToServer", 0) != 0 && line.rfind("-AddPlot", 0) != 0 &&
               line != "-Bogus" && std::none_of(kept.begin(), kept.end(), keptPrefix)) {
      continue;
    }
    summary += (summary.empty() ? "" : " | ") + ReplaceAll(line, recordings, "@REC@");
  }
  return summary;
}

// `count` bytes of a fixed pseudo-random sequence, every value alike.
std::string RandomBytes(std::size_t count) {
  std::mt19937 next(41);
  std::string bytes(count, '\0');
  for (char& b : bytes) b = static_cast<char>(next() & 0xFF);
  return bytes;
}

struct Step {
  enum Kind {
    StartDown,  ///< the program starts with its server down
    StartUp,    ///< the program starts with its server up
    AddPlot,    ///< the user adds a live plot named `text` in a new column
    Append,     ///< with the program closed, `text` is appended to LastTessavue.cfg by hand
    Edit,       ///< with the program closed, `text` in LastTessavue.cfg is replaced by `with`
    Replace,    ///< with the program closed, LastTessavue.cfg is replaced by `text` by hand
    Garble,     ///< with the program closed, LastTessavue.cfg keeps its first line, 2,000 random
                ///< bytes follow it (a bad copy)
    Restore,    ///< with the program closed, LastTessavue.cfg.bak is copied over it by hand
    Empty,      ///< with the program closed, LastTessavue.cfg is emptied (a failed copy)
    ZeroFill,   ///< with the program closed, LastTessavue.cfg keeps its length in zero bytes
                ///< (a copy cut off by a crash)
    ZeroTail,   ///< with the program closed, LastTessavue.cfg's bytes from the line that begins
                ///< with `text` to its end turn to zero bytes (a copy cut off after its start)
    AddByteOrderMark,  ///< with the program closed, LastTessavue.cfg is saved again by an
                       ///< editor that puts a UTF-8 byte-order mark before its first line
    MoveAway,          ///< the recording `text` is moved away (renamed)
    PutBack,           ///< the recording `text` is put back
    Close,             ///< the program closes
    CloseLeavingIt,    ///< the program closes, leaving LastTessavue.cfg as it is: the setup of
                       ///< the session goes to the rescue directory, and the box says so
  };
  Kind kind;
  std::string text;
  /// The summaries of LastTessavue.cfg, LastTessavue.cfg.bak and LastTessavue.cfg.partial.bak
  /// after the step.
  std::string setup;
  std::string whole;
  std::string partial;
  std::string with = "";
  /// A start: the end of the box that names the kept copies ("@HOME@" the program
  /// directory); empty: not looked at.
  std::wstring box = L"";
};

struct SequenceCase {
  std::string name;
  std::string initial;  ///< LastTessavue.cfg before the first start ("@REC@" the recordings)
  std::vector<Step> steps;
  /// The line beginnings kept in the summaries besides the connection and plot lines.
  std::vector<std::string> kept = {};
};

class StartupSequence : public testing::TestWithParam<SequenceCase> {};

// Each start is a new program (a new world) on the same program directory; a failed start
// keeps its file at once, and the close writes what the grid holds. The recordings (two spike
// files and an event file) lie in a folder of their own beside it.
TEST_P(StartupSequence, NoSequenceLosesTheLastWholeSetup) {
  const SequenceCase& c = GetParam();
  KorTest::TempDir home;
  const std::filesystem::path rec = home.file("rec");
  std::filesystem::create_directory(rec);
  KorTest::RecordFileBuilder spikes;
  KorTest::RecordFileBuilder events;
  for (uint64_t t = 1000000; t <= 3000000; t += 500000) {
    events.Add(KorTest::EventRecord(t));
    spikes.Add(KorTest::SERecord(t + 10000, 1)).Add(KorTest::SERecord(t + 30000, 2));
  }
  spikes.Write(rec / "Spikes.qse");
  spikes.Write(rec / "SpikesB.qse");
  events.Write(rec / "Events.qev");
  const std::string recordings = rec.string();
  const auto setupFile = [&](const char* suffix) {
    return Summary(home.file(std::string("LastTessavue.cfg") + suffix), c.kept, recordings);
  };
  std::ofstream(home.file("LastTessavue.cfg"), std::ios::binary)
      << ReplaceAll(c.initial, "@REC@", recordings);
  std::unique_ptr<CommandTestWorld> program;
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    SCOPED_TRACE("step " + std::to_string(i + 1));
    switch (step.kind) {
      case Step::StartDown:
      case Step::StartUp:
        program = std::make_unique<CommandTestWorld>(CommandTestWorld::Plots::Real);
        program->world.streams.SetConnectResult(step.kind == Step::StartUp);
        program->world.streams.SetServerObjects({L"SE1"}, {L"SEScAcqEnt"});
        program->scripts.RunStartupScript(home.path().wstring());
        if (!step.box.empty()) {
          const std::wstring box = Korvantis::Text::Utf8ToWide(
              ReplaceAll(Korvantis::Text::WideToUtf8(step.box), "@HOME@", home.path().string()));
          ASSERT_FALSE(program->world.ui.Messages().empty());
          const std::wstring shown = program->world.ui.Messages().back().text;
          EXPECT_TRUE(shown.size() >= box.size() &&
                      shown.compare(shown.size() - box.size(), box.size(), box) == 0)
              << Korvantis::Text::WideToUtf8(shown);
        }
        break;
      case Step::AddPlot: {
        const std::wstring column = std::to_wstring(program->container.GetNumColumns() + 1);
        ASSERT_EQ(program->Run(L"-SetNumColumns " + column), 0);
        ASSERT_EQ(program->Run(L"-AddPlot \"" + Korvantis::Text::Utf8ToWide(step.text) +
                               L"\" Peth 1 " + column),
                  0);
        break;
      }
      case Step::Append:
        ASSERT_FALSE(program);
        std::ofstream(home.file("LastTessavue.cfg"), std::ios::binary | std::ios::app) << step.text;
        break;
      case Step::Edit: {
        ASSERT_FALSE(program);
        const std::string before = ReadBytes(home.wfile("LastTessavue.cfg"));
        const std::string text = ReplaceAll(step.text, "@REC@", recordings);
        ASSERT_NE(before.find(text), std::string::npos);
        std::ofstream(home.file("LastTessavue.cfg"), std::ios::binary)
            << ReplaceAll(before, text, ReplaceAll(step.with, "@REC@", recordings));
        break;
      }
      case Step::Replace:
        ASSERT_FALSE(program);
        std::ofstream(home.file("LastTessavue.cfg"), std::ios::binary)
            << ReplaceAll(step.text, "@REC@", recordings);
        break;
      case Step::Garble: {
        ASSERT_FALSE(program);
        const std::string before = ReadBytes(home.wfile("LastTessavue.cfg"));
        std::ofstream(home.file("LastTessavue.cfg"), std::ios::binary)
            << before.substr(0, before.find('\n') + 1) << RandomBytes(2000);
        break;
      }
      case Step::Restore:
        ASSERT_FALSE(program);
        std::filesystem::copy_file(home.file("LastTessavue.cfg.bak"), home.file("LastTessavue.cfg"),
                                   std::filesystem::copy_options::overwrite_existing);
        break;
      case Step::Empty:
        ASSERT_FALSE(program);
        std::ofstream(home.file("LastTessavue.cfg"), std::ios::binary | std::ios::trunc);
        break;
      case Step::ZeroFill: {
        ASSERT_FALSE(program);
        const std::size_t length = ReadBytes(home.wfile("LastTessavue.cfg")).size();
        std::ofstream(home.file("LastTessavue.cfg"), std::ios::binary) << std::string(length, '\0');
        break;
      }
      case Step::ZeroTail: {
        ASSERT_FALSE(program);
        std::string bytes = ReadBytes(home.wfile("LastTessavue.cfg"));
        const std::size_t from = bytes.find("\n" + step.text);
        ASSERT_NE(from, std::string::npos) << step.text;
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(from + 1), bytes.end(), '\0');
        std::ofstream(home.file("LastTessavue.cfg"), std::ios::binary) << bytes;
        break;
      }
      case Step::AddByteOrderMark: {
        ASSERT_FALSE(program);
        const std::string before = ReadBytes(home.wfile("LastTessavue.cfg"));
        std::ofstream(home.file("LastTessavue.cfg"), std::ios::binary) << "\xEF\xBB\xBF" << before;
        break;
      }
      case Step::MoveAway:
        std::filesystem::rename(rec / step.text, rec / (step.text + ".away"));
        break;
      case Step::PutBack:
        std::filesystem::rename(rec / (step.text + ".away"), rec / step.text);
        break;
      case Step::Close:
        EXPECT_EQ(program->scripts.SaveSetupAtClose(home.path().wstring()), 0);
        program.reset();
        break;
      case Step::CloseLeavingIt: {
        const std::string before = ReadBytes(home.wfile("LastTessavue.cfg"));
        EXPECT_EQ(program->scripts.SaveSetupAtClose(home.path().wstring()), -1);
        EXPECT_EQ(ReadBytes(home.wfile("LastTessavue.cfg")), before);
        ASSERT_FALSE(program->world.ui.Messages().empty());
        EXPECT_EQ(program->world.ui.Messages().back().title,
                  L"Save Current Settings to File Failed");
        const std::wstring rescued =
            program->rescue.path().wstring() + L"/LastTessavue_unsaved_2024-03-07_09-05-03.cfg";
        EXPECT_NE(program->world.ui.Messages().back().text.find(rescued), std::wstring::npos);
        EXPECT_TRUE(IsPartialSetup(ReadBytes(rescued)));
        program.reset();
        break;
      }
    }
    EXPECT_EQ(setupFile(""), step.setup);
    EXPECT_EQ(setupFile(".bak"), step.whole);
    EXPECT_EQ(setupFile(".partial.bak"), step.partial);
  }
}

// The first lines of every setup the program writes.
const std::string kWrittenHeader =
    "#Tessavue system setup file\r\n#Generated using Tessavue v1.2.0\r\n\r\n";
// A live histogram on a server, as the program wrote it.
const std::string kSetup = kWrittenHeader +
                           "-ConnectToServer rig:1\r\n-SetNumColumns 2\r\n-AddPlot \"A\" Peth 1 "
                           "1\r\n-SetDataSource1 \"A\" \"SE1\"\r\n";
const std::string kC = "-ConnectToServer rig:1";
const std::string kA = " | -AddPlot \"A\" Peth 1 1";
const std::string kB2 = " | -AddPlot \"B\" Peth 1 2";
const std::string kB3 = " | -AddPlot \"B\" Peth 1 3";
const std::string kX3 = " | -AddPlot \"X\" Peth 1 3";
const std::string kBogus = " | -Bogus";

// Two File histograms, FileB on SpikesB.qse before FileC on Spikes.qse, in a setup the program
// wrote (with its header, and the lines as the user set them up), and their summaries: whole,
// as the program writes them, and as a failed start leaves each (its source "No Selection", its
// settings the first ones; FileC is not made at all when FileB stops the setup).
const std::string kFileSetup =
    kWrittenHeader +
    "-SetNumColumns 2\r\n"
    "-AddPlot \"FileB\" PethFile 1 1\r\n-SetDataSource1 \"FileB\" \"@REC@/SpikesB.qse\"\r\n"
    "-SetTriggerSource \"FileB\" \"@REC@/Events.qev\"\r\n-CalculatePlotData \"FileB\"\r\n"
    "-AddPlot \"FileC\" PethFile 1 2\r\n-SetDataSource1 \"FileC\" \"@REC@/Spikes.qse\"\r\n"
    "-SetDataSource1CellNumbers \"FileC\" 1 2\r\n-SetTriggerSource \"FileC\" "
    "\"@REC@/Events.qev\"\r\n"
    "-SetNumBins \"FileC\" 60\r\n-SetPreTriggerTime \"FileC\" 100000\r\n"
    "-SetPostTriggerTime \"FileC\" 400000\r\n-CalculatePlotData \"FileC\"\r\n";
const std::vector<std::string> kFileLines = {"-SetDataSource1", "-SetNumBins", "-SetPreTriggerTime",
                                             "-SetPostTriggerTime"};
const std::string kFileB =
    "-AddPlot \"FileB\" PethFile 1 1 | -SetDataSource1 \"FileB\" \"@REC@/SpikesB.qse\"";
std::string FirstSettingsOf(const std::string& plot) {
  return " | -SetNumBins \"" + plot + "\" 50 | -SetPreTriggerTime \"" + plot +
         "\" 20000 | -SetPostTriggerTime \"" + plot + "\" 50000";
}
const std::string kFileBWritten = kFileB + FirstSettingsOf("FileB");
const std::string kFileBLost =
    "-AddPlot \"FileB\" PethFile 1 1 | -SetDataSource1 \"FileB\" \"No Selection\"" +
    FirstSettingsOf("FileB");
const std::string kFileC =
    " | -AddPlot \"FileC\" PethFile 1 2 | -SetDataSource1 \"FileC\" \"@REC@/Spikes.qse\" | "
    "-SetDataSource1CellNumbers \"FileC\" 1 2 | -SetNumBins \"FileC\" 60 | "
    "-SetPreTriggerTime \"FileC\" 100000 | -SetPostTriggerTime \"FileC\" 400000";
const std::string kFileCLost =
    " | -AddPlot \"FileC\" PethFile 1 2 | -SetDataSource1 \"FileC\" \"No Selection\"" +
    FirstSettingsOf("FileC");
const std::string kFileCMistyped =
    " | -AddPlot \"FileC\" PethFile 1 2 | -SetDataSource1 \"FileC\" \"@REC@/Spikes.qes\"" +
    FirstSettingsOf("FileC");
const std::string kWholeFiles = kFileB + kFileC;
const std::string kPartialFiles = "partial | " + kFileBWritten + kFileCLost;
// The ends of the boxes of a failed start: the whole copy kept, alone or with the partial one
// named too; the partial copy kept, the whole one named too.
const std::wstring kKeptWhole =
    L"@HOME@/LastTessavue.cfg.bak\r\n\r\nWhen Tessavue closes, LastTessavue.cfg holds what ran "
    L"of it and what you change now." +
    kWayBack;
const std::wstring kKeptWholeBesideThePartial =
    L"@HOME@/LastTessavue.cfg.bak\r\n\r\nWhen Tessavue closes, LastTessavue.cfg holds what ran "
    L"of it and what you change now.  A partial setup kept after an earlier failed start stays "
    L"in @HOME@/LastTessavue.cfg.partial.bak." +
    kWayBack;
const std::wstring kKeptPartialBesideTheWhole =
    L"@HOME@/LastTessavue.cfg.partial.bak\r\n\r\nWhen Tessavue closes, LastTessavue.cfg holds "
    L"what ran of it and what you change now.  That setup was itself saved after a failed "
    L"start; the last whole setup stays in @HOME@/LastTessavue.cfg.bak." +
    kWayBack;
// A file that is neither whole nor marked (written by hand, gone bad) kept beside the whole
// setup.
const std::wstring kKeptApartBesideTheWhole =
    L"@HOME@/LastTessavue.cfg.partial.bak\r\n\r\nWhen Tessavue closes, LastTessavue.cfg holds "
    L"what ran of it and what you change now.  That file is not a whole setup as Tessavue writes "
    L"one; the last whole setup stays in @HOME@/LastTessavue.cfg.bak." +
    kWayBack;
// The same while no whole setup is kept.
const std::wstring kKeptApartWithoutAWhole =
    L"@HOME@/LastTessavue.cfg.partial.bak\r\n\r\nWhen Tessavue closes, LastTessavue.cfg holds "
    L"what ran of it and what you change now.  That file is not a whole setup as Tessavue writes "
    L"one; no copy of a whole setup is kept." +
    kWayBack;
// A setup of the user's own, written by hand, whose recording is not there.
const std::string kHandWritten =
    "-SetNumColumns 2\r\n-AddPlot \"Mine\" PethFile 1 1\r\n"
    "-SetDataSource1 \"Mine\" \"@REC@/Gone.qse\"\r\n";
const std::string kMine = "-AddPlot \"Mine\" PethFile 1 1";
const std::string kMineGone = kMine + " | -SetDataSource1 \"Mine\" \"@REC@/Gone.qse\"";
const std::string kMineLost =
    kMine + " | -SetDataSource1 \"Mine\" \"No Selection\"" + FirstSettingsOf("Mine");
// A setup of the user's own, written by hand, on two recordings: the first there, the second
// not; as written, as the close writes what ran of it, and the same with the first recording
// lost too.
const std::string kHandWrittenOnTwo =
    "-SetNumColumns 2\r\n-AddPlot \"Here\" PethFile 1 1\r\n"
    "-SetDataSource1 \"Here\" \"@REC@/Spikes.qse\"\r\n-AddPlot \"Mine\" PethFile 1 2\r\n"
    "-SetDataSource1 \"Mine\" \"@REC@/Gone.qse\"\r\n";
const std::string kHere =
    "-AddPlot \"Here\" PethFile 1 1 | -SetDataSource1 \"Here\" \"@REC@/Spikes.qse\"";
const std::string kMineAt2 = " | -AddPlot \"Mine\" PethFile 1 2";
const std::string kOnTwo = kHere + kMineAt2 + " | -SetDataSource1 \"Mine\" \"@REC@/Gone.qse\"";
const std::string kOnTwoRan = "partial | " + kHere + FirstSettingsOf("Here") + kMineAt2 +
                              " | -SetDataSource1 \"Mine\" \"No Selection\"" +
                              FirstSettingsOf("Mine");
// The box of a start whose partial setup fails while a setup of the user's own is kept apart:
// that stays, and the failed file is left as it is; the same with the whole setup kept.
const std::wstring kLeftBesideTheOwn =
    L"It keeps no copy of it: @HOME@/LastTessavue.cfg.partial.bak holds a setup of your own "
    L"(without Tessavue's first line, as one written by hand), kept after an earlier failed "
    L"start, which only another of your own replaces. When Tessavue closes, the setup of this "
    L"session is saved elsewhere, and a box says where.  No copy of a whole setup is kept." +
    kWayBack;
const std::wstring kLeftBesideTheOwnAndTheWhole =
    L"It keeps no copy of it: @HOME@/LastTessavue.cfg.partial.bak holds a setup of your own "
    L"(without Tessavue's first line, as one written by hand), kept after an earlier failed "
    L"start, which only another of your own replaces. When Tessavue closes, the setup of this "
    L"session is saved elsewhere, and a box says where.  The last whole setup stays in "
    L"@HOME@/LastTessavue.cfg.bak." +
    kWayBack;
// The whole setup kept, or none kept at a start on an empty setup file, while a setup of the
// user's own stays apart: the box calls it so (once it called it a partial setup).
const std::wstring kKeptWholeBesideTheOwn =
    L"@HOME@/LastTessavue.cfg.bak\r\n\r\nWhen Tessavue closes, LastTessavue.cfg holds what ran "
    L"of it and what you change now.  A setup of your own kept after an earlier failed start "
    L"stays in @HOME@/LastTessavue.cfg.partial.bak." +
    kWayBack;
const std::wstring kEmptyBesideTheWholeAndTheOwn =
    L"The last whole setup stays in @HOME@/LastTessavue.cfg.bak.  A setup of your own kept after "
    L"an earlier failed start stays in @HOME@/LastTessavue.cfg.partial.bak." +
    kWayBack;
// The two File histograms by their "-AddPlot" lines only, and the box of a start on an empty
// setup file while the whole setup is kept.
const std::string kFirstPlot = "-AddPlot \"FileB\" PethFile 1 1";
const std::string kTwoPlots = kFirstPlot + " | -AddPlot \"FileC\" PethFile 1 2";
const std::wstring kEmptyBesideTheWhole =
    L"Tessavue's saved setup is empty (as a failed copy or a full disk leaves it), so it starts "
    L"with an empty grid:\r\n\r\n@HOME@/LastTessavue.cfg\r\n\r\nWhen Tessavue closes, "
    L"LastTessavue.cfg holds what you set up now, marked as a partial setup.\r\n\r\nThe last "
    L"whole setup stays in @HOME@/LastTessavue.cfg.bak." +
    kWayBack;

INSTANTIATE_TEST_SUITE_P(
    Table, StartupSequence,
    testing::Values(
        // The server down at start stops nothing: the setup, its server line included, is
        // saved whole and connects once the server is up.
        SequenceCase{"DownAtStartThenUp",
                     kSetup,
                     {{Step::StartDown, "", kC + kA, "-", "-"},
                      {Step::Close, "", kC + kA, "-", "-"},
                      {Step::StartUp, "", kC + kA, "-", "-"},
                      {Step::Close, "", kC + kA, "-", "-"}}},
        SequenceCase{"DownAtStartChangedAndDownAgain",
                     kSetup,
                     {{Step::StartDown, "", kC + kA, "-", "-"},
                      {Step::AddPlot, "B", kC + kA, "-", "-"},
                      {Step::Close, "", kC + kA + kB3, "-", "-"},
                      {Step::StartDown, "", kC + kA + kB3, "-", "-"},
                      {Step::Close, "", kC + kA + kB3, "-", "-"}}},
        // A line that fails stops the setup: the whole file is kept as ".bak" at once, the
        // close writes the partial grid marked as such, and a later failure of that partial
        // setup is kept as ".partial.bak" without touching ".bak". A partial setup that runs
        // through again is still partial: the close keeps the mark, and its next failure goes
        // to ".partial.bak" too.
        SequenceCase{"FailedStartsKeepTheLastWholeSetup",
                     kSetup + "-Bogus\r\n-AddPlot \"B\" Peth 1 2\r\n",
                     {{Step::StartUp, "", kC + kA + kBogus + kB2, kC + kA + kBogus + kB2, "-"},
                      {Step::AddPlot, "X", kC + kA + kBogus + kB2, kC + kA + kBogus + kB2, "-"},
                      {Step::Close, "", "partial | " + kC + kA + kX3, kC + kA + kBogus + kB2, "-"},
                      {Step::Append, "-Bogus\r\n", "partial | " + kC + kA + kX3 + kBogus,
                       kC + kA + kBogus + kB2, "-"},
                      {Step::StartDown, "", "partial | " + kC + kA + kX3 + kBogus,
                       kC + kA + kBogus + kB2, "partial | " + kC + kA + kX3 + kBogus},
                      {Step::Close, "", "partial | " + kC + kA + kX3, kC + kA + kBogus + kB2,
                       "partial | " + kC + kA + kX3 + kBogus},
                      {Step::StartUp, "", "partial | " + kC + kA + kX3, kC + kA + kBogus + kB2,
                       "partial | " + kC + kA + kX3 + kBogus},
                      {Step::Close, "", "partial | " + kC + kA + kX3, kC + kA + kBogus + kB2,
                       "partial | " + kC + kA + kX3 + kBogus},
                      {Step::Append, "-Bogus\r\n", "partial | " + kC + kA + kX3 + kBogus,
                       kC + kA + kBogus + kB2, "partial | " + kC + kA + kX3 + kBogus},
                      {Step::StartUp, "", "partial | " + kC + kA + kX3 + kBogus,
                       kC + kA + kBogus + kB2, "partial | " + kC + kA + kX3 + kBogus}}},
        // A recording moved away stops the setup at FileC; put back, the partial setup runs
        // through and is saved partial again; with the other recording moved away it stops at
        // FileB and is kept as ".partial.bak", the whole setup staying in ".bak" (FileC's file,
        // cells, 60 bins and times). Copied back by hand, the whole setup runs whole again, and
        // when it fails, it replaces ".bak".
        SequenceCase{
            "ARecordingMovedAwayThenTheOther",
            kFileSetup,
            {{Step::MoveAway, "Spikes.qse", kWholeFiles, "-", "-"},
             {Step::StartDown, "", kWholeFiles, kWholeFiles, "-", "", kKeptWhole},
             {Step::Close, "", kPartialFiles, kWholeFiles, "-"},
             {Step::PutBack, "Spikes.qse", kPartialFiles, kWholeFiles, "-"},
             {Step::StartDown, "", kPartialFiles, kWholeFiles, "-"},
             {Step::Close, "", kPartialFiles, kWholeFiles, "-"},
             {Step::MoveAway, "SpikesB.qse", kPartialFiles, kWholeFiles, "-"},
             {Step::StartDown, "", kPartialFiles, kWholeFiles, kPartialFiles, "",
              kKeptPartialBesideTheWhole},
             {Step::Close, "", "partial | " + kFileBLost, kWholeFiles, kPartialFiles},
             {Step::PutBack, "SpikesB.qse", "partial | " + kFileBLost, kWholeFiles, kPartialFiles},
             {Step::Restore, "", kWholeFiles, kWholeFiles, kPartialFiles},
             {Step::StartDown, "", kWholeFiles, kWholeFiles, kPartialFiles},
             {Step::Close, "", kFileBWritten + kFileC, kWholeFiles, kPartialFiles},
             {Step::MoveAway, "Spikes.qse", kFileBWritten + kFileC, kWholeFiles, kPartialFiles},
             {Step::StartDown, "", kFileBWritten + kFileC, kFileBWritten + kFileC, kPartialFiles,
              "", kKeptWholeBesideThePartial}},
            kFileLines},
        // As above, but the second failure is the user's: a path typed by hand where FileC's
        // source had become "No Selection", mistyped.
        SequenceCase{
            "AMistypedPathWhereASourceWasLost",
            kFileSetup,
            {{Step::MoveAway, "Spikes.qse", kWholeFiles, "-", "-"},
             {Step::StartDown, "", kWholeFiles, kWholeFiles, "-", "", kKeptWhole},
             {Step::Close, "", kPartialFiles, kWholeFiles, "-"},
             {Step::PutBack, "Spikes.qse", kPartialFiles, kWholeFiles, "-"},
             {Step::StartDown, "", kPartialFiles, kWholeFiles, "-"},
             {Step::Close, "", kPartialFiles, kWholeFiles, "-"},
             {Step::Edit, "-SetDataSource1 \"FileC\" \"No Selection\"",
              "partial | " + kFileBWritten + kFileCMistyped, kWholeFiles, "-",
              "-SetDataSource1 \"FileC\" \"@REC@/Spikes.qes\""},
             {Step::StartDown, "", "partial | " + kFileBWritten + kFileCMistyped, kWholeFiles,
              "partial | " + kFileBWritten + kFileCMistyped, "", kKeptPartialBesideTheWhole},
             {Step::Close, "", kPartialFiles, kWholeFiles,
              "partial | " + kFileBWritten + kFileCMistyped}},
            kFileLines},
        // The whole setup the close wrote is kept when its recording is away; put back, the
        // file is then damaged: its first line stays, random bytes follow. That file fails, and
        // is kept apart from the whole setup, which a copy back runs whole again.
        SequenceCase{
            "RandomBytesAfterAGoodLine",
            kFileSetup,
            {{Step::StartDown, "", kWholeFiles, "-", "-"},
             {Step::Close, "", kFileBWritten + kFileC, "-", "-"},
             {Step::MoveAway, "Spikes.qse", kFileBWritten + kFileC, "-", "-"},
             {Step::StartDown, "", kFileBWritten + kFileC, kFileBWritten + kFileC, "-", "",
              kKeptWhole},
             {Step::Close, "", kPartialFiles, kFileBWritten + kFileC, "-"},
             {Step::PutBack, "Spikes.qse", kPartialFiles, kFileBWritten + kFileC, "-"},
             {Step::Garble, "", "", kFileBWritten + kFileC, "-"},
             {Step::StartDown, "", "", kFileBWritten + kFileC, "", "", kKeptApartBesideTheWhole},
             {Step::Close, "", "partial", kFileBWritten + kFileC, ""},
             {Step::Restore, "", kFileBWritten + kFileC, kFileBWritten + kFileC, ""},
             {Step::StartDown, "", kFileBWritten + kFileC, kFileBWritten + kFileC, ""},
             {Step::Close, "", kFileBWritten + kFileC, kFileBWritten + kFileC, ""}},
            kFileLines},
        // A whole setup is kept when its recording is away; then a setup of the user's own,
        // written by hand, fails too: it is kept apart, and the whole setup stays.
        SequenceCase{
            "AHandWrittenSetupAfterAWholeOne",
            kFileSetup,
            {{Step::MoveAway, "Spikes.qse", kWholeFiles, "-", "-"},
             {Step::StartDown, "", kWholeFiles, kWholeFiles, "-", "", kKeptWhole},
             {Step::Close, "", kPartialFiles, kWholeFiles, "-"},
             {Step::PutBack, "Spikes.qse", kPartialFiles, kWholeFiles, "-"},
             {Step::Replace, kHandWritten, kMineGone, kWholeFiles, "-"},
             {Step::StartDown, "", kMineGone, kWholeFiles, kMineGone, "", kKeptApartBesideTheWhole},
             {Step::Close, "", "partial | " + kMineLost, kWholeFiles, kMineGone},
             {Step::Restore, "", kWholeFiles, kWholeFiles, kMineGone},
             {Step::StartDown, "", kWholeFiles, kWholeFiles, kMineGone}},
            kFileLines},
        // A setup of the user's own, written by hand, that fails while no setup is kept: it is
        // kept apart all the same, so that ".bak" never holds what is no whole setup; the close
        // writes what ran, marked partial and naming no last whole setup. Once it was kept as
        // ".bak", and from then on called the last whole setup.
        SequenceCase{"AHandWrittenSetupWhileNoneIsKept",
                     kHandWritten,
                     {{Step::StartDown, "", kMineGone, "-", kMineGone, "", kKeptApartWithoutAWhole},
                      {Step::Close, "", "partial | " + kMineLost, "-", kMineGone},
                      {Step::StartDown, "", "partial | " + kMineLost, "-", kMineGone},
                      {Step::Close, "", "partial | " + kMineLost, "-", kMineGone}},
                     kFileLines},
        // A setup of the user's own, written by hand, fails at start and is kept apart; the
        // close writes what ran of it; that fails at the next start in turn (its first recording
        // is away now). The setup of the user's own stays kept, and the partial setup stays where
        // it is, while the close saves the session elsewhere, until it runs again. Once the
        // partial setup replaced the hand-written one in ".partial.bak" at its failed start.
        SequenceCase{"AHandWrittenSetupThatFailsTwiceWhileNoneIsKept",
                     kHandWrittenOnTwo,
                     {{Step::StartDown, "", kOnTwo, "-", kOnTwo, "", kKeptApartWithoutAWhole},
                      {Step::Close, "", kOnTwoRan, "-", kOnTwo},
                      {Step::MoveAway, "Spikes.qse", kOnTwoRan, "-", kOnTwo},
                      {Step::StartDown, "", kOnTwoRan, "-", kOnTwo, "", kLeftBesideTheOwn},
                      {Step::CloseLeavingIt, "", kOnTwoRan, "-", kOnTwo},
                      {Step::StartDown, "", kOnTwoRan, "-", kOnTwo, "", kLeftBesideTheOwn},
                      {Step::CloseLeavingIt, "", kOnTwoRan, "-", kOnTwo},
                      {Step::PutBack, "Spikes.qse", kOnTwoRan, "-", kOnTwo},
                      {Step::StartDown, "", kOnTwoRan, "-", kOnTwo},
                      {Step::Close, "", kOnTwoRan, "-", kOnTwo}},
                     kFileLines},
        // The same after a whole setup was kept: the whole setup, the setup of the user's own
        // and the partial setup that failed after it each stay, and the boxes name them; the
        // whole setup, copied back, runs whole, and when it fails again it replaces ".bak" only.
        SequenceCase{
            "AHandWrittenSetupThatFailsTwiceAfterAWholeOne",
            kFileSetup,
            {{Step::MoveAway, "SpikesB.qse", kWholeFiles, "-", "-"},
             {Step::StartDown, "", kWholeFiles, kWholeFiles, "-", "", kKeptWhole},
             {Step::Close, "", "partial | " + kFileBLost, kWholeFiles, "-"},
             {Step::PutBack, "SpikesB.qse", "partial | " + kFileBLost, kWholeFiles, "-"},
             {Step::Replace, kHandWrittenOnTwo, kOnTwo, kWholeFiles, "-"},
             {Step::StartDown, "", kOnTwo, kWholeFiles, kOnTwo, "", kKeptApartBesideTheWhole},
             {Step::Close, "", kOnTwoRan, kWholeFiles, kOnTwo},
             {Step::MoveAway, "Spikes.qse", kOnTwoRan, kWholeFiles, kOnTwo},
             {Step::StartDown, "", kOnTwoRan, kWholeFiles, kOnTwo, "",
              kLeftBesideTheOwnAndTheWhole},
             {Step::CloseLeavingIt, "", kOnTwoRan, kWholeFiles, kOnTwo},
             {Step::PutBack, "Spikes.qse", kOnTwoRan, kWholeFiles, kOnTwo},
             {Step::Restore, "", kWholeFiles, kWholeFiles, kOnTwo},
             {Step::StartDown, "", kWholeFiles, kWholeFiles, kOnTwo},
             {Step::Close, "", kFileBWritten + kFileC, kWholeFiles, kOnTwo},
             {Step::MoveAway, "SpikesB.qse", kFileBWritten + kFileC, kWholeFiles, kOnTwo},
             {Step::StartDown, "", kFileBWritten + kFileC, kFileBWritten + kFileC, kOnTwo, "",
              kKeptWholeBesideTheOwn},
             {Step::Close, "", "partial | " + kFileBLost, kFileBWritten + kFileC, kOnTwo},
             {Step::Empty, "", "", kFileBWritten + kFileC, kOnTwo},
             {Step::StartDown, "", "", kFileBWritten + kFileC, kOnTwo, "",
              kEmptyBesideTheWholeAndTheOwn},
             {Step::Close, "", "partial", kFileBWritten + kFileC, kOnTwo}},
            kFileLines},
        // A whole setup is kept when its recording is away; then the setup file is left empty
        // (a failed copy, a full disk). That start fails: the box says so and names the whole
        // copy, the close marks what is set up then as partial, and when that fails in turn it
        // is kept apart: the whole setup in ".bak" stays.
        SequenceCase{
            "AnEmptyFileAfterAWholeSetupWasKept",
            kFileSetup,
            {{Step::MoveAway, "Spikes.qse", kTwoPlots, "-", "-"},
             {Step::StartDown, "", kTwoPlots, kTwoPlots, "-", "", kKeptWhole},
             {Step::Close, "", "partial | " + kTwoPlots, kTwoPlots, "-"},
             {Step::PutBack, "Spikes.qse", "partial | " + kTwoPlots, kTwoPlots, "-"},
             {Step::Empty, "", "", kTwoPlots, "-"},
             {Step::StartDown, "", "", kTwoPlots, "-", "", kEmptyBesideTheWhole},
             {Step::Close, "", "partial", kTwoPlots, "-"},
             {Step::StartDown, "", "partial", kTwoPlots, "-"},
             {Step::AddPlot, "X", "partial", kTwoPlots, "-"},
             {Step::Close, "", "partial | -AddPlot \"X\" Peth 1 2", kTwoPlots, "-"},
             {Step::Append, "-Bogus\r\n", "partial | -AddPlot \"X\" Peth 1 2" + kBogus, kTwoPlots,
              "-"},
             {Step::StartDown, "", "partial | -AddPlot \"X\" Peth 1 2" + kBogus, kTwoPlots,
              "partial | -AddPlot \"X\" Peth 1 2" + kBogus, "", kKeptPartialBesideTheWhole}}},
        // The same with the setup file's bytes all zero, as a copy cut off by a crash leaves
        // it: once, it ran as blank lines onto an empty grid without a word, and the close
        // wrote that as a whole setup.
        SequenceCase{"AFileOfZeroBytesAfterAWholeSetupWasKept",
                     kFileSetup,
                     {{Step::MoveAway, "Spikes.qse", kTwoPlots, "-", "-"},
                      {Step::StartDown, "", kTwoPlots, kTwoPlots, "-", "", kKeptWhole},
                      {Step::Close, "", "partial | " + kTwoPlots, kTwoPlots, "-"},
                      {Step::PutBack, "Spikes.qse", "partial | " + kTwoPlots, kTwoPlots, "-"},
                      {Step::ZeroFill, "", "", kTwoPlots, "-"},
                      {Step::StartDown, "", "", kTwoPlots, "-", "", kEmptyBesideTheWhole},
                      {Step::Close, "", "partial", kTwoPlots, "-"},
                      {Step::StartDown, "", "partial", kTwoPlots, "-"}}},
        // The same with only the setup file's tail in zero bytes, from the second plot on: the
        // run stops at the zeros and keeps the file apart, the whole setup stays, and the box
        // names both. Once, the zeros ran as a blank line: the grid held the first plot only,
        // without a word, and the close wrote that as a whole setup.
        SequenceCase{
            "ATailOfZeroBytesAfterAWholeSetupWasKept",
            kFileSetup,
            {{Step::MoveAway, "Spikes.qse", kTwoPlots, "-", "-"},
             {Step::StartDown, "", kTwoPlots, kTwoPlots, "-", "", kKeptWhole},
             {Step::Close, "", "partial | " + kTwoPlots, kTwoPlots, "-"},
             {Step::PutBack, "Spikes.qse", "partial | " + kTwoPlots, kTwoPlots, "-"},
             {Step::Restore, "", kTwoPlots, kTwoPlots, "-"},
             {Step::StartDown, "", kTwoPlots, kTwoPlots, "-"},
             {Step::Close, "", kTwoPlots, kTwoPlots, "-"},
             {Step::ZeroTail, "-AddPlot \"FileC\"", kFirstPlot, kTwoPlots, "-"},
             {Step::StartDown, "", kFirstPlot, kTwoPlots, kFirstPlot, "", kKeptApartBesideTheWhole},
             {Step::Close, "", "partial | " + kFirstPlot, kTwoPlots, kFirstPlot}}},
        // A setup the program wrote, saved again by an editor with a byte-order mark, runs
        // whole, with every plot's source; when it fails it is kept as the whole setup in place
        // of the one kept before, and that copy, with its mark, is the way back.
        SequenceCase{"ASetupSavedWithAByteOrderMark",
                     kFileSetup,
                     {{Step::MoveAway, "Spikes.qse", kWholeFiles, "-", "-"},
                      {Step::StartDown, "", kWholeFiles, kWholeFiles, "-", "", kKeptWhole},
                      {Step::Close, "", kPartialFiles, kWholeFiles, "-"},
                      {Step::PutBack, "Spikes.qse", kPartialFiles, kWholeFiles, "-"},
                      {Step::Restore, "", kWholeFiles, kWholeFiles, "-"},
                      {Step::AddByteOrderMark, "", kWholeFiles, kWholeFiles, "-"},
                      {Step::StartDown, "", kWholeFiles, kWholeFiles, "-"},
                      {Step::Close, "", kFileBWritten + kFileC, kWholeFiles, "-"},
                      {Step::AddByteOrderMark, "", kFileBWritten + kFileC, kWholeFiles, "-"},
                      {Step::MoveAway, "Spikes.qse", kFileBWritten + kFileC, kWholeFiles, "-"},
                      {Step::StartDown, "", kFileBWritten + kFileC, kFileBWritten + kFileC, "-", "",
                       kKeptWhole},
                      {Step::Close, "", kPartialFiles, kFileBWritten + kFileC, "-"},
                      {Step::PutBack, "Spikes.qse", kPartialFiles, kFileBWritten + kFileC, "-"},
                      {Step::Restore, "", kFileBWritten + kFileC, kFileBWritten + kFileC, "-"},
                      {Step::StartDown, "", kFileBWritten + kFileC, kFileBWritten + kFileC, "-"},
                      {Step::Close, "", kFileBWritten + kFileC, kFileBWritten + kFileC, "-"}},
                     kFileLines}),
    KorTest::CaseName());

TEST(MenuCommands, OpenRunsTheChosenScript) {
  CommandTestWorld w;
  const std::wstring path = w.WriteFile("menu.cfg", "-SetNumRows 2\n");
  w.world.ui.QueueFileAnswer(path);
  EXPECT_EQ(w.scripts.OpenScriptFromDialog(), 0);
  EXPECT_EQ(w.container.GetNumRows(), 2);
  const FileDialogRequest request = w.world.ui.FileRequests().at(0);
  EXPECT_EQ(request.title, L"Open Korvantis Configuration File");
  EXPECT_EQ(request.filter, L"Korvantis Configuration File(*.cfg*)|*.cfg*|All Files (*.*)|*.*||");
  EXPECT_EQ(request.defaultExtension, L".cfg*");
  EXPECT_EQ(w.scripts.OpenScriptFromDialog(), -1);  // cancelled
}

TEST(MenuCommands, SaveOffersADatedName) {
  CommandTestWorld w;
  const std::wstring path = w.world.dir.wfile("chosen.cfg");
  w.world.ui.QueueFileAnswer(path);
  EXPECT_EQ(w.scripts.SaveSetupFromDialog(), 0);
  EXPECT_EQ(Korvantis::Text::Latin1ToWide(ReadBytes(path)), kHeader + kOneCellGrid);
  const FileDialogRequest request = w.world.ui.FileRequests().at(0);
  EXPECT_EQ(request.title, L"Save Tessavue Session Setup to Configuration File...");
  EXPECT_EQ(request.filter, L"Configuration Files (*.cfg)|*.cfg|");
  EXPECT_EQ(request.defaultExtension, L"*.cfg");
  EXPECT_EQ(request.defaultFileName, L"Tessagram_2024-03-07_09-05-03.cfg");
  EXPECT_TRUE(request.promptOverwrite);
  EXPECT_EQ(w.scripts.SaveSetupFromDialog(), -1);  // cancelled
}

}  // namespace
