// Running scripts (stop at the first failure with the script box, -Break, nesting and its
// guard, missing files), writing the setup (the text, the safe save and its failures), and
// the shell's start-up, close and menu calls.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "CommandTestWorld.h"
#include "commands/FormatCmdLine.h"
#include "text/KorText.h"

namespace {

using KorTest::CommandTestWorld;
using KorTest::ReadBytes;

constexpr wchar_t kScriptBoxTitle[] = L"Configuration File Error";

std::wstring ScriptBoxText(const std::wstring& file, int line, const std::wstring& command) {
  return L"There was an error processing your configuration file.  See the logfile for "
         L"details.\r\n\r\nFile: " +
         file + L"\r\nLine Number: " + std::to_wstring(line) + L"\r\nCommand: " + command +
         L"\r\n";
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
  int rows;          // the grid's rows afterwards (each "-SetNumRows n" line leaves a mark)
  int boxLine;       // the script box's line number, 0: no box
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
        ScriptCase{"BreakThenBlankAndCommentGoesOn", "-Break  # not here\n-SetNumRows 3\n", 0, 3,
                   0, L""},
        ScriptCase{"IndentedBreakGoesOn", "  -Break\n-SetNumRows 3\n", 0, 3, 0, L""},
        ScriptCase{"BreakStopsBeforeABadLine", "-Break\nnot a line\n", 0, 1, 0, L""},
        ScriptCase{"SyntaxError", "-SetNumRows 2\n/ nope\n-SetNumRows 3\n", -1, 2, 2, L"/ nope"},
        ScriptCase{"VariableError", "%a += 1\n-SetNumRows 3\n", -1, 1, 1, L"%a += 1"},
        ScriptCase{"OverLongLine", "-SetNumRows 2\n-" + std::string(1200, 'x') + "\n", -1, 2, 2,
                   FormatCmdLine::kLineTooLongMarker},
        ScriptCase{"LongestLineRuns", "-SetNumRows 2" + std::string(986, ' ') + "\r\n", 0, 2, 0,
                   L""},
        ScriptCase{"UnmatchedQuote", "-AddPlot \"P Peth 1 1\n", -1, 1, 1,
                   L"-AddPlot \"P Peth 1 1"},
        ScriptCase{"HashInsideQuotesReadsBack",
                   "-AddPlot \"a#b//c\" Peth 1 1\n-SetNumRows 2\n", 0, 2, 0, L""}),
    KorTest::CaseName());

TEST(ProcessScript, AMissingScriptIsLoggedWithoutTheScriptBox) {
  CommandTestWorld w;
  const std::wstring path = w.world.dir.wfile("none.cfg");
  EXPECT_EQ(w.scripts.ProcessFile(path), -1);
  EXPECT_EQ(w.Errors(), std::vector<std::wstring>{
                            L"FormatCmdLine::OpenFileCfg() - Could not find the file " + path + L"."});
  EXPECT_TRUE(BoxesTitled(w, kScriptBoxTitle).empty());
  EXPECT_EQ(w.world.ui.MessageTexts(), w.Errors());  // only the log's own box
}

// ---- Nesting ------------------------------------------------------------------------------

TEST(ProcessScript, NestedScriptsRunAndTheOuterGoesOn) {
  CommandTestWorld w;
  const std::wstring inner = w.WriteFile("inner.cfg", "%n = 5\n-SetNumRows %n\n");
  const std::wstring outer = w.WriteFile(
      "outer.cfg", "%n = 2\n-ProcessConfigurationFile \"" +
                       Korvantis::Text::WideToUtf8(inner) + "\"\n-SetNumColumns %n\n");
  EXPECT_EQ(w.scripts.ProcessFile(outer), 0);
  EXPECT_EQ(w.container.GetNumRows(), 5);
  EXPECT_EQ(w.container.GetNumColumns(), 2);  // the outer script's own %n
  EXPECT_TRUE(w.world.ui.Messages().empty());
}

TEST(ProcessScript, VariablesDoNotCarryIntoANestedScript) {
  CommandTestWorld w;
  const std::wstring inner = w.WriteFile("inner.cfg", "-SetNumRows %n\n");
  const std::wstring outer = w.WriteFile(
      "outer.cfg", "%n = 3\n-ProcessConfigurationFile " + Korvantis::Text::WideToUtf8(inner) + "\n");
  EXPECT_EQ(w.scripts.ProcessFile(outer), 0);
  EXPECT_EQ(w.container.GetNumRows(), 1);  // "%n" reached the command unsubstituted: 0 rows
}

TEST(ProcessScript, AFailingNestedScriptStopsBoth) {
  CommandTestWorld w;
  const std::wstring inner = w.WriteFile("inner.cfg", "-SetNumRows 2\n-Bogus\n");
  const std::string innerName = Korvantis::Text::WideToUtf8(inner);
  const std::wstring outer =
      w.WriteFile("outer.cfg", "-ProcessConfigurationFile " + innerName + "\n-SetNumRows 4\n");
  EXPECT_EQ(w.scripts.ProcessFile(outer), -1);
  EXPECT_EQ(w.container.GetNumRows(), 2);
  EXPECT_EQ(BoxesTitled(w, kScriptBoxTitle),
            (std::vector<std::wstring>{
                ScriptBoxText(inner, 2, L"-Bogus"),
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
  EXPECT_EQ(w.Errors().front(),
            L"ConfigFileProcessor::ProcessFile() - Error, the file " + self +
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
    w.WriteFile("s" + std::to_string(i) + ".cfg",
                "-SetNumRows " + std::to_string(i + 1) + "\n-ProcessConfigurationFile " + next +
                    "\n");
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
  EXPECT_EQ(w.scripts.GetSetupText(),
            kHeader + L"#Streva Setup\r\n-ConnectToServer 192.168.1.20:5000\r\n\r\n" + kOneCellGrid);
}

TEST(WriteSetup, TextIsLatin1WithAQuestionMarkBeyond) {
  CommandTestWorld w(CommandTestWorld::Plots::Real);
  ASSERT_EQ(w.Run(L"-AddPlot \"\u00e9\u4e2d\" Peth 1 1"), 0);
  const std::wstring path = w.world.dir.wfile("setup.cfg");
  ASSERT_EQ(w.scripts.WriteSetup(path), 0);
  const std::string bytes = ReadBytes(path);
  EXPECT_NE(bytes.find("-AddPlot \"\xe9?\" Peth 1 1\r\n"), std::string::npos);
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

void ExpectSaveFailureBox(const CommandTestWorld& w, const std::wstring& path) {
  const auto boxes = BoxesTitled(w, L"Save Current Settings to File Failed");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], L"Tessavue failed to save to: \r\n\r\n" + path);
  EXPECT_EQ(w.world.ui.Messages().back().icon, MessageIcon::Error);
}

TEST(WriteSetup, AFullDeviceIsReported) {
  CommandTestWorld w;
  EXPECT_EQ(w.scripts.WriteSetup(L"/dev/full"), -1);
  ExpectSaveFailureBox(w, L"/dev/full");
  EXPECT_NE(w.world.LogLines().back().find(L"FilePath: /dev/full  Reason: No space left on device"),
            std::wstring::npos);
}

TEST(WriteSetup, ADirectoryIsNotReplaced) {
  CommandTestWorld w;
  std::filesystem::create_directory(w.world.dir.file("setup.cfg"));
  EXPECT_EQ(w.scripts.WriteSetup(w.world.dir.wfile("setup.cfg")), -1);
  ExpectSaveFailureBox(w, w.world.dir.wfile("setup.cfg"));
  EXPECT_TRUE(std::filesystem::is_directory(w.world.dir.file("setup.cfg")));
}

TEST(WriteSetup, AMissingDirectoryIsReported) {
  CommandTestWorld w;
  const std::wstring path = w.world.dir.wfile("no/such/dir/setup.cfg");
  EXPECT_EQ(w.scripts.WriteSetup(path), -1);
  ExpectSaveFailureBox(w, path);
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
           boxes[0] == L"Tessavue failed to save to: \r\n\r\n" + path;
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
  const std::string saved = "-SetNumRows 3\r\n-ConnectToServer downhost\r\n-SetNumColumns 4\r\n";
  w.WriteFile("LastTessavue.cfg", saved);
  const std::wstring dir = w.world.dir.path().wstring();
  EXPECT_EQ(w.scripts.RunStartupScript(dir), -1);
  EXPECT_EQ(w.container.GetNumRows(), 3);
  EXPECT_EQ(w.container.GetNumColumns(), 1);
  EXPECT_EQ(w.scripts.SaveSetupAtClose(dir), 0);
  EXPECT_EQ(ReadBytes(w.world.dir.wfile("LastTessavue.cfg.bak")), saved);
  const std::string now = ReadBytes(w.world.dir.wfile("LastTessavue.cfg"));
  EXPECT_NE(now.find("-SetNumRows 3\r\n"), std::string::npos);
  // Once kept, a second save does not overwrite the kept copy with the partial setup.
  EXPECT_EQ(w.scripts.SaveSetupAtClose(dir), 0);
  EXPECT_EQ(ReadBytes(w.world.dir.wfile("LastTessavue.cfg.bak")), saved);
}

TEST(StartupAndClose, ASuccessfulStartLeavesNoCopy) {
  CommandTestWorld w;
  w.WriteFile("LastTessavue.cfg", "-SetNumRows 2\r\n");
  const std::wstring dir = w.world.dir.path().wstring();
  EXPECT_EQ(w.scripts.RunStartupScript(dir), 0);
  EXPECT_EQ(w.scripts.SaveSetupAtClose(dir), 0);
  EXPECT_FALSE(std::filesystem::exists(w.world.dir.file("LastTessavue.cfg.bak")));
}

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
