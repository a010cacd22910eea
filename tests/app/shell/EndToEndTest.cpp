// The program as a whole under xvfb-run: the shell with the recording UI services, its
// program directory (TESSAVUE_HOME) in a temporary folder holding the setup and small
// recordings written by the library, the real window, timer and OpenGL surface; the frame's
// pixels read back. Set KOR_SAVE_FRAMES=<dir> to keep each test's last frame as a PNG.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "DemoRecordings.h"
#include "dialogs/DisplayPlotPropertiesDlg.h"
#include "dialogs/PlotPropertiesPresenter.h"
#include "dialogs/PlotPropertiesTemplate.h"
#include "platform/RecordingUiServices.h"
#include "shell/CanvasWidget.h"
#include "shell/ContextMenu.h"
#include "shell/GridGeometry.h"
#include "shell/MainMenu.h"
#include "shell/MainWindow.h"
#include "shell/SurfaceFormat.h"
#include "shell/TessavueApp.h"
#include "shell/TessavueContext.h"
#include "support/StrevaTestSupport.h"
#include "support/TempDir.h"
#include "support/qt/QtTestSuite.h"
#include "text/KorText.h"

namespace {

/// How long a wait for what the program must do may take before the test calls it a hang:
/// generous for a sanitizer on a loaded machine (a wait that passes returns at once).
constexpr int kGuardMs = 60000;

constexpr ColorRef kRed = 0x0000FF;
constexpr ColorRef kGreen = 0x00FF00;
constexpr ColorRef kGrey = 0x808080;
constexpr ColorRef kBorder = 0xEEEEEE;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// A pixel rectangle of a frame (top-left origin, as the image stores it), ends excluded.
struct Area {
  int x0, y0, x1, y1;
};

class EndToEnd : public KorTest::QtTestSuite {
 protected:
  static void SetUpTestSuite() {
    KeepGlDriversLoaded(KOR_MESA_DRI_DIR);
    SetTessavueSurfaceFormat();  // before the application exists
    QtTestSuite::SetUpTestSuite();
  }

  void SetUp() override {
    std::filesystem::create_directories(Home());
    std::filesystem::create_directories(Recordings());
    setenv("TESSAVUE_HOME", Home().c_str(), 1);
  }

  void TearDown() override {
    const char* frames = std::getenv("KOR_SAVE_FRAMES");
    if (frames != nullptr && !lastFrame.isNull()) {
      lastFrame.save(QString::fromStdString(
          std::string(frames) + "/" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png"));
    }
    if (tessavue && Window().isVisible()) Close();
    tessavue.reset();
    context.reset();
    unsetenv("TESSAVUE_HOME");
  }

  std::filesystem::path Home() const { return dir.path() / "home"; }
  std::filesystem::path Recordings() const { return dir.path() / "rec"; }
  std::filesystem::path SetupPath() const { return Home() / "LastTessavue.cfg"; }
  std::string Recording(const wchar_t* name) const {
    return Korvantis::Text::WideToUtf8(Recordings().wstring() + L"/" + name);
  }

  void WriteSetup(const std::string& text) { std::ofstream(SetupPath(), std::ios::binary) << text; }

  /// Builds the context and the application and shows the window (the saved setup runs).
  void Start() {
    context = std::make_unique<TessavueContext>(ui);
    tessavue = std::make_unique<TessavueApp>(*context);
    ASSERT_TRUE(tessavue->InitInstance());
    ASSERT_TRUE(ProcessUntil([&] { return Window().Surface()->FramesDrawn() > 0; }, kGuardMs));
  }

  MainWindow& Window() { return *tessavue->GetMainWindow(); }

  /// Lets the event loop run until `done` or the timeout; `done`'s last answer.
  static bool ProcessUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
  }

  /// The window resized until its client area is `width` x `height`.
  void ResizeClient(int width, int height) {
    QWidget* client = Window().ClientArea();
    Window().resize(Window().width() + width - client->width(),
                    Window().height() + height - client->height());
    ASSERT_TRUE(ProcessUntil([&] { return client->width() == width && client->height() == height; },
                             kGuardMs));
  }

  /// `ticks` redraws of the 100 ms timer.
  void WaitForTicks(int ticks) {
    const long first = Window().Surface()->FramesDrawn();
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(ProcessUntil(
        [&] {
          return Window().Surface()->FramesDrawn() >= first + ticks &&
                 timer.elapsed() >= ticks * MainWindow::kRedrawIntervalMs;
        },
        kGuardMs));
  }

  QImage Frame() {
    lastFrame = Window().Surface()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    return lastFrame;
  }

  void Close() {
    Window().close();
    ProcessUntil([&] { return !Window().isVisible(); }, kGuardMs);
  }

  static int Count(const QImage& frame, Area area, ColorRef color) {
    const QRgb wanted = qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    int count = 0;
    for (int y = std::max(area.y0, 0); y < std::min(area.y1, frame.height()); ++y) {
      for (int x = std::max(area.x0, 0); x < std::min(area.x1, frame.width()); ++x) {
        if ((frame.pixel(x, y) & 0xFFFFFF) == (wanted & 0xFFFFFF)) ++count;
      }
    }
    return count;
  }

  /// The setup text as the program writes it for these commands, from a context without a
  /// window.
  std::string SetupWrittenFor(const std::vector<std::wstring>& commands) {
    RecordingUiServices quiet;
    TessavueContext writer(quiet);
    std::wstring reply;
    for (const std::wstring& command : commands) {
      EXPECT_EQ(writer.commandProcessor.ProcessCommandString(command, reply), 0) << command.c_str();
    }
    const std::filesystem::path path = dir.path() / "generated.cfg";
    EXPECT_EQ(writer.configFileProcessor.WriteSetup(path.wstring()), 0);
    EXPECT_TRUE(quiet.Messages().empty());
    return ReadFile(path);
  }

  KorTest::TempDir dir;
  RecordingUiServices ui;
  std::unique_ptr<TessavueContext> context;
  std::unique_ptr<TessavueApp> tessavue;
  QImage lastFrame;
};

// In a 500 x 300 cell whose top-left frame pixel is (x, y): where its bars stand (right of the
// axis labels, below the title, above the axis, left of the 150-pixel statistics panel).
Area BarsOfCell(int x, int y) { return {x + 45, y + 40, x + 340, y + 275}; }

TEST_F(EndToEnd, OfflineGridDrawsAndSavesItsSetupUnchanged) {
  ASSERT_EQ(Demo::WriteDemoRecordings(Recordings().wstring(), 30), L"");
  const std::wstring spikes = Korvantis::Text::Utf8ToWide(Recording(Demo::kSpikeFileName));
  const std::wstring events = Korvantis::Text::Utf8ToWide(Recording(Demo::kEventFileName));
  const std::string input = SetupWrittenFor({
      L"-SetNumRows 2",
      L"-SetNumColumns 2",
      L"-AddPlot \"FilePeth\" PethFile 1 1",
      L"-SetDataSource1 \"FilePeth\" \"" + spikes + L"\"",
      L"-SetTriggerSource \"FilePeth\" \"" + events + L"\"",
      L"-SetPreTriggerTime \"FilePeth\" 200000",
      L"-SetPostTriggerTime \"FilePeth\" 500000",
      L"-CalculatePlotData \"FilePeth\"",
      L"-AddPlot \"LivePeth\" Peth 2 1",
      L"-SetDataSource1 \"LivePeth\" \"SE1\"",
      L"-SetTriggerSource \"LivePeth\" \"Events\"",
  });
  WriteSetup(input);

  Start();
  ResizeClient(815, 615);
  EXPECT_EQ(context->viewState.width, 799);
  EXPECT_EQ(context->viewState.height, 599);
  WaitForTicks(3);
  const QImage frame = Frame();
  ASSERT_EQ(frame.size(), QSize(799, 599));

  // The strip: "Disconnected" in red, within the top 20 rows only.
  EXPECT_GT(Count(frame, {0, 0, 799, 20}, kRed), 30);
  EXPECT_EQ(Count(frame, {0, 0, 799, 20}, kGreen), 0);
  // Column 1's two right border lines along row 1: the lines at x 499 and 500 light the
  // pixels left of those edges (498 and 499); the gap pixel 500 stays dark.
  EXPECT_EQ(Count(frame, {498, 25, 500, 315}, kBorder), 2 * 290);
  EXPECT_EQ(Count(frame, {500, 25, 501, 315}, kBorder), 0);
  // Row 1's two bottom border lines under column 1 (frame rows 319 and 320).
  EXPECT_EQ(Count(frame, {0, 319, 498, 321}, kBorder), 2 * 498);
  // "Empty Plot" in grey about 10 pixels in from the bottom-left corner of cell (1, 2).
  EXPECT_GT(Count(frame, {505, 292, 590, 312}, kGrey), 40);
  // Bars in the computed File histogram, none in the live one that has no data.
  EXPECT_GT(Count(frame, BarsOfCell(0, 20), kGreen), 1000);
  EXPECT_EQ(Count(frame, {45, 360, 340, 599}, kGreen), 0);

  Close();
  // The rewritten setup is the input but for its date line (the third).
  std::vector<std::string> written = Lines(ReadFile(SetupPath()));
  std::vector<std::string> expected = Lines(input);
  ASSERT_EQ(written.size(), expected.size());
  ASSERT_GT(written.size(), 3u);
  EXPECT_EQ(written[2].rfind("#File Generation Date: ", 0), 0u);
  written.erase(written.begin() + 2);
  expected.erase(expected.begin() + 2);
  EXPECT_EQ(written, expected);
  EXPECT_TRUE(ui.Messages().empty()) << Korvantis::Text::WideToUtf8(ui.MessageTexts().front());
}

TEST_F(EndToEnd, LiveGridShowsTheConnectionAndCounts) {
  StrevaTest::ServerProcess server(
      dir.path(), {"--object", "SE1:se", "--object", "Events:event", "--event-rate", "20",
                   "--spike-rate", "200", "--quiet"});
  ASSERT_TRUE(server.Started());
  const std::string address = Korvantis::Text::WideToUtf8(server.Address());
  WriteSetup("-ConnectToServer " + address +
             "\r\n-AddPlot \"Live\" Peth 1 1\r\n-SetDataSource1 \"Live\" \"SE1\"\r\n"
             "-SetTriggerSource \"Live\" \"Events\"\r\n-SetNumBins \"Live\" 40\r\n"
             "-SetPreTriggerTime \"Live\" 20000\r\n-SetPostTriggerTime \"Live\" 20000\r\n");

  QElapsedTimer startUp;
  startUp.start();
  Start();
  RecordProperty("start_to_first_frame_ms", static_cast<int>(startUp.elapsed()));
  ResizeClient(815, 615);
  EXPECT_TRUE(context->strevaClient.AreWeConnected());
  // Counts arrive with the streams: wait for bars.
  EXPECT_TRUE(
      ProcessUntil([&] { return Count(Frame(), BarsOfCell(0, 20), kGreen) > 200; }, kGuardMs));
  const QImage frame = Frame();
  EXPECT_GT(Count(frame, {0, 0, 799, 20}, kGreen), 30);  // "Connected" and the server texts
  EXPECT_EQ(Count(frame, {0, 0, 799, 20}, kRed), 0);

  Close();
  EXPECT_FALSE(context->strevaClient.AreWeConnected());
  std::string firstCommand;
  for (const std::string& line : Lines(ReadFile(SetupPath()))) {
    if (!line.empty() && line[0] != '#' && line != "\r") {
      firstCommand = line;
      break;
    }
  }
  EXPECT_EQ(firstCommand, "-ConnectToServer " + address + "\r");
  EXPECT_TRUE(ui.Messages().empty()) << Korvantis::Text::WideToUtf8(ui.MessageTexts().front());
}

TEST_F(EndToEnd, WithoutASetupOneEmptyCellAndTheCloseWritesOne) {
  Start();
  ResizeClient(815, 615);
  WaitForTicks(1);
  const QImage frame = Frame();
  EXPECT_GT(Count(frame, {4, 292, 90, 312}, kGrey), 40);  // "Empty Plot"
  EXPECT_EQ(context->plotContainer.GetNumRows(), 1);
  EXPECT_EQ(context->plotContainer.GetNumColumns(), 1);
  EXPECT_FALSE(Window().Session()->ServerName().empty());
  Close();
  const std::string written = ReadFile(SetupPath());
  EXPECT_NE(written.find("-SetNumRows 1\r\n-SetRowHeight 1 300\r\n"), std::string::npos);
  EXPECT_TRUE(ui.Messages().empty());
}

// The setup fails at its first line (a setting of a plot that is not there): the grid stays
// partial, the window still comes up within a few seconds and names the copy it keeps, and
// the close keeps the old setup as ".bak".
TEST_F(EndToEnd, AFailedStartUpScriptKeepsTheOldSetupAsBak) {
  const std::string old =
      "#Tessavue system setup file\r\n-SetNumBins \"Nobody\" 5\r\n-SetNumRows 3\r\n"
      "-SetNumColumns 3\r\n";
  WriteSetup(old);
  // The start-up does not hang on the failed line (a guard, not a measure of the machine).
  QElapsedTimer startUp;
  startUp.start();
  Start();
  EXPECT_LT(startUp.elapsed(), kGuardMs);
  EXPECT_EQ(context->plotContainer.GetNumRows(), 1);
  ASSERT_FALSE(ui.Messages().empty());
  EXPECT_NE(ui.Messages().back().text.find((Home() / "LastTessavue.cfg.bak").wstring()),
            std::wstring::npos);
  Close();
  EXPECT_EQ(ReadFile(Home() / "LastTessavue.cfg.bak"), old);
  EXPECT_EQ(ReadFile(SetupPath()).find("-SetNumColumns 3"), std::string::npos);
  EXPECT_NE(ReadFile(Home() / "Tessavue Log File.txt").find("LastTessavue.cfg.bak"),
            std::string::npos);
}

// A setup the program wrote (Latin-1) with an accented recording path, saved again by an editor
// as UTF-8 after a byte-order mark: the window starts whole (no box, the File histogram computed
// on the accented path), and the whole copy kept as ".bak" stays as it was and starts whole in
// turn. Once the text after the mark was read as Latin-1: the path read "donnÃ©es", the start
// failed, and its file replaced the runnable ".bak".
TEST_F(EndToEnd, AWrittenSetupSavedAgainAsUtf8StartsWholeAndLeavesTheBakRunnable) {
  const std::wstring folder = Recordings().wstring() + L"/donn\u00e9es";
  std::filesystem::create_directories(Korvantis::Text::PathToNative(folder));
  ASSERT_EQ(Demo::WriteDemoRecordings(folder, 30), L"");
  const std::wstring spikes = folder + L"/" + Demo::kSpikeFileName;
  const std::wstring events = folder + L"/" + Demo::kEventFileName;
  const std::string written = SetupWrittenFor({
      L"-AddPlot \"Accented\" PethFile 1 1",
      L"-SetDataSource1 \"Accented\" \"" + spikes + L"\"",
      L"-SetTriggerSource \"Accented\" \"" + events + L"\"",
      L"-SetPreTriggerTime \"Accented\" 200000",
      L"-SetPostTriggerTime \"Accented\" 500000",
      L"-CalculatePlotData \"Accented\"",
  });
  ASSERT_NE(written.find("/donn\xe9"
                         "es/"),
            std::string::npos);  // Latin-1, as written
  // The whole copy an earlier failed start kept, and the editor's save of the setup.
  std::ofstream(Home() / "LastTessavue.cfg.bak", std::ios::binary) << written;
  WriteSetup("\xEF\xBB\xBF" + Korvantis::Text::WideToUtf8(Korvantis::Text::Latin1ToWide(written)));

  for (const char* start : {"the setup saved as UTF-8", "the copy kept as .bak"}) {
    SCOPED_TRACE(start);
    Start();
    ResizeClient(815, 615);
    WaitForTicks(1);
    EXPECT_TRUE(ui.Messages().empty()) << Korvantis::Text::WideToUtf8(ui.MessageTexts().front());
    std::wstring source;
    EXPECT_EQ(context->plotContainer.GetDataSource1(L"Accented", source), 0);
    EXPECT_EQ(source, spikes);
    EXPECT_GT(Count(Frame(), BarsOfCell(0, 20), kGreen), 1000);
    Close();
    EXPECT_EQ(ReadFile(Home() / "LastTessavue.cfg.bak"), written);
    EXPECT_FALSE(std::filesystem::exists(Home() / "LastTessavue.cfg.partial.bak"));
    // The next start runs the copy, as the README's way back has it.
    tessavue.reset();
    context.reset();
    std::filesystem::copy_file(Home() / "LastTessavue.cfg.bak", SetupPath(),
                               std::filesystem::copy_options::overwrite_existing);
  }
}

// ---- Start-ups with the server down and up ------------------------------------------------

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
std::string Summary(const std::filesystem::path& path, const std::vector<std::string>& kept,
                    const std::string& recordings) {
  if (!std::filesystem::exists(path)) return "-";
  std::string summary;
  for (std::string line : Lines(ReadFile(path))) {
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

struct StartUpStep {
  enum Kind {
    ServerUp,          ///< the test starts the loopback server on the setup's port
    ServerDown,        ///< the test stops it; while the program runs, the loss must reach its log
    Start,             ///< the program starts on its saved setup
    Connect,           ///< the menu's connect, OK on the server the dialog offers
    Disconnect,        ///< the menu's disconnect; the figures are cleared, and nothing arrives
    AddPlot,           ///< a live PETH from the context menu of cell (1, 2)
    Append,            ///< with the program closed, a "-Bogus" line appended to the setup by hand
    Edit,              ///< with the program closed, `arg` in the setup replaced by `with` by hand
    Replace,           ///< with the program closed, the setup replaced by `arg` by hand
    Garble,            ///< with the program closed, the setup keeps its first line and 2,000 random
                       ///< bytes follow it (a bad copy)
    Restore,           ///< with the program closed, LastTessavue.cfg.bak copied over the setup
    Empty,             ///< with the program closed, the setup emptied (a failed copy, a full disk)
    AddByteOrderMark,  ///< with the program closed, the setup saved again by an editor that
                       ///< puts a UTF-8 byte-order mark before its first line
    MoveAway,          ///< the recording `arg` moved away (renamed)
    PutBack,           ///< the recording `arg` put back
    Close,             ///< the window closes
  };
  Kind kind;
  /// Start: a text one of the boxes shown holds (empty: no box at all); "@HOME@" stands for
  /// the program directory.
  std::wstring box;
  /// The summaries of LastTessavue.cfg, LastTessavue.cfg.bak and LastTessavue.cfg.partial.bak
  /// after the step; "@SERVER@" stands for the server's address, "@REC@" for the recordings.
  std::string setup;
  std::string whole;
  std::string partial;
  std::string arg = "";
  std::string with = "";
};

struct StartUpSequence {
  /// The saved setup of the first start: a File PETH on Spikes.qse at (1, 1) and a live PETH
  /// at (2, 1) on the setup's server, the program's first line before them; or, written by the
  /// program, two File PETHs, FileB on
  /// SpikesB.qse at (1, 1) before FileC on Spikes.qse at (1, 2), with no server.
  enum class Setup { FileAndLive, TwoFiles };
  std::string name;
  std::vector<StartUpStep> steps;
  Setup setup = Setup::FileAndLive;
  /// The line beginnings kept in the summaries besides the connection and plot lines.
  std::vector<std::string> kept = {};
};

class EndToEndStartUps : public EndToEnd, public ::testing::WithParamInterface<StartUpSequence> {
 protected:
  bool Up() const { return server.has_value(); }
  /// Whether the File plot of cell (1, 1) shows its bars and the live one of cell (2, 1) its
  /// own (after its counts arrived: waited for).
  bool FileBarsShow() { return Count(Frame(), BarsOfCell(0, 20), kGreen) > 1000; }
  bool LiveBarsShow() {
    return ProcessUntil(
        [&] {
          return Count(Frame(), {45, 360, 340, 599}, kGreen) > 200;
        },
        kGuardMs);
  }
  bool LogHas(const std::string& text) {
    return ReadFile(Home() / "Tessavue Log File.txt").find(text) != std::string::npos;
  }
  /// The data source of `plot`; "-" when there is no such plot (looked for without an ERROR
  /// line, whose box would count as one the start showed).
  std::string SourceOf(const wchar_t* plot) {
    PlotContainer& plots = context->plotContainer;
    bool found = false;
    for (int row = 1; row <= plots.GetNumRows() && !found; ++row) {
      for (int column = 1; column <= plots.GetNumColumns() && !found; ++column) {
        std::wstring name;
        found = plots.GetPlotName(row, column, name) == 0 && name == plot;
      }
    }
    std::wstring source;
    if (!found || plots.GetDataSource1(plot, source) != 0) return "-";
    return Korvantis::Text::WideToUtf8(source);
  }

  std::optional<StrevaTest::ServerProcess> server;
};

// Each step runs against the real window, streaming client and loopback server; after it, the
// three files are compared with the table. Every start while the server is down waits the
// client's three seconds for a greeting, as it would at a rig.
TEST_P(EndToEndStartUps, TheSetupSurvivesEverySequence) {
  const StartUpSequence& sequence = GetParam();
  const bool twoFiles = sequence.setup == StartUpSequence::Setup::TwoFiles;
  ASSERT_EQ(Demo::WriteDemoRecordings(Recordings().wstring(), 30), L"");
  std::filesystem::copy_file(Recording(Demo::kSpikeFileName), Recordings() / "SpikesB.qse");
  const std::uint16_t port = StrevaTest::ClosedLoopbackPort();
  ASSERT_NE(port, 0);
  const std::string address = "127.0.0.1:" + std::to_string(port);
  if (twoFiles) {
    const std::wstring rec = Recordings().wstring();
    WriteSetup(SetupWrittenFor({
        L"-SetNumColumns 2",
        L"-AddPlot \"FileB\" PethFile 1 1",
        L"-SetDataSource1 \"FileB\" \"" + rec + L"/SpikesB.qse\"",
        L"-SetTriggerSource \"FileB\" \"" + rec + L"/Events.qev\"",
        L"-SetPreTriggerTime \"FileB\" 200000",
        L"-SetPostTriggerTime \"FileB\" 500000",
        L"-CalculatePlotData \"FileB\"",
        L"-AddPlot \"FileC\" PethFile 1 2",
        L"-SetDataSource1 \"FileC\" \"" + rec + L"/Spikes.qse\"",
        L"-SetDataSource1CellNumbers \"FileC\" 1 2",
        L"-SetTriggerSource \"FileC\" \"" + rec + L"/Events.qev\"",
        L"-SetNumBins \"FileC\" 60",
        L"-SetPreTriggerTime \"FileC\" 100000",
        L"-SetPostTriggerTime \"FileC\" 400000",
        L"-CalculatePlotData \"FileC\"",
    }));
  } else {
    // As the program wrote it (its first line), with the lines as a user writes them.
    WriteSetup("#Tessavue system setup file\r\n-ConnectToServer " + address +
               "\r\n-SetNumRows 2\r\n-SetNumColumns 2\r\n"
               "-AddPlot \"File\" PethFile 1 1\r\n-SetDataSource1 \"File\" \"" +
               Recording(Demo::kSpikeFileName) + "\"\r\n-SetTriggerSource \"File\" \"" +
               Recording(Demo::kEventFileName) +
               "\"\r\n-SetPreTriggerTime \"File\" 200000\r\n-SetPostTriggerTime \"File\" "
               "500000\r\n-CalculatePlotData \"File\"\r\n"
               "-AddPlot \"Live\" Peth 2 1\r\n-SetDataSource1 \"Live\" \"SE1\"\r\n"
               "-SetTriggerSource \"Live\" \"Events\"\r\n-SetNumBins \"Live\" 40\r\n"
               "-SetPreTriggerTime \"Live\" 20000\r\n-SetPostTriggerTime \"Live\" 20000\r\n");
  }
  const std::wstring wideAddress = Korvantis::Text::Utf8ToWide(address);
  const std::string recordings = Recordings().string();
  // The summaries write the recordings' folder as "@REC@"; the setup's own text names it.
  const auto expand = [&](const std::string& text) {
    return ReplaceAll(ReplaceAll(text, "@SERVER@", address), "@HOME@", Home().string());
  };
  const auto inSetup = [&](const std::string& text) {
    return ReplaceAll(expand(text), "@REC@", recordings);
  };

  const std::vector<StartUpStep>& steps = sequence.steps;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const StartUpStep& step = steps[i];
    SCOPED_TRACE("step " + std::to_string(i + 1));
    switch (step.kind) {
      case StartUpStep::ServerUp:
        server.emplace(
            dir.path(),
            std::vector<std::string>{"--object", "SE1:se", "--object", "Events:event",
                                     "--event-rate", "20", "--spike-rate", "200", "--quiet"},
            port);
        ASSERT_TRUE(server->Started());
        break;
      case StartUpStep::ServerDown: {
        const bool running = tessavue && Window().isVisible();
        server.reset();
        if (running) {
          // The strip turns red, and the program's log says when.
          EXPECT_TRUE(
              ProcessUntil([&] { return !context->strevaClient.AreWeConnected(); }, kGuardMs));
          EXPECT_TRUE(ProcessUntil(
              [&] { return LogHas("The connection to the server " + address + " was lost"); },
              kGuardMs));
        }
        break;
      }
      case StartUpStep::Start: {
        tessavue.reset();
        context.reset();
        ui.Clear();
        Start();
        ResizeClient(815, 615);
        WaitForTicks(1);
        EXPECT_EQ(context->strevaClient.AreWeConnected(), Up());
        if (twoFiles) {
          // FileB shows its bars whenever it was made and its recording was there for it.
          const std::string source = SourceOf(L"FileB");
          EXPECT_EQ(FileBarsShow(), source != "No Selection" && source != "-");
        } else {
          // Every plot is there, the File plot computed, whether the server is up or not.
          EXPECT_GE(context->plotContainer.GetNumPlots(), 2);
          EXPECT_TRUE(FileBarsShow());
          if (Up()) {
            EXPECT_TRUE(LiveBarsShow());
          } else {
            EXPECT_EQ(Count(Frame(), {45, 360, 340, 599}, kGreen), 0);
          }
          // The connection dialog offers the setup's server.
          EXPECT_EQ(Window().Session()->ServerName(), wideAddress);
        }
        const std::wstring box =
            Korvantis::Text::Utf8ToWide(expand(Korvantis::Text::WideToUtf8(step.box)));
        if (box.empty()) {
          EXPECT_TRUE(ui.Messages().empty())
              << Korvantis::Text::WideToUtf8(ui.MessageTexts().front());
        } else {
          bool named = false;
          for (const std::wstring& text : ui.MessageTexts()) {
            named = named || text.find(box) != std::wstring::npos;
          }
          EXPECT_TRUE(named) << Korvantis::Text::WideToUtf8(box);
        }
        break;
      }
      case StartUpStep::Connect:
        ui.QueueServerNameAnswer(wideAddress);
        FindMenuAction(Window(), MenuCommand::kConnectToServer)->trigger();
        ASSERT_EQ(ui.ServerNameRequests().back(), wideAddress);
        EXPECT_TRUE(context->strevaClient.AreWeConnected());
        EXPECT_TRUE(LiveBarsShow());  // the live plot set while down takes its streams now
        break;
      case StartUpStep::Disconnect:
        FindMenuAction(Window(), MenuCommand::kDisconnectFromServer)->trigger();
        EXPECT_FALSE(context->strevaClient.AreWeConnected());
        EXPECT_EQ(SourceOf(L"Live"), "SE1");  // the plot waits with its sources set
        context->plotContainer.ClearAllData();
        WaitForTicks(3);
        EXPECT_EQ(Count(Frame(), {45, 360, 340, 599}, kGreen), 0);  // and nothing arrives
        break;
      case StartUpStep::AddPlot:
        Window().SetContextMenuChooser([](QMenu& menu) -> QAction* {
          for (QAction* action : menu.actions()) {
            if (action->data().toInt() == ContextCommand::kCreateFirst) return action;
          }
          return nullptr;
        });
        Window().ShowContextMenu(600, 100);
        EXPECT_EQ(context->plotContainer.GetNumPlots(), 3);
        break;
      case StartUpStep::Append:
        ASSERT_TRUE(!tessavue || !Window().isVisible());
        std::ofstream(SetupPath(), std::ios::binary | std::ios::app) << "-Bogus\r\n";
        break;
      case StartUpStep::Edit: {
        ASSERT_TRUE(!tessavue || !Window().isVisible());
        const std::string before = ReadFile(SetupPath());
        ASSERT_NE(before.find(inSetup(step.arg)), std::string::npos);
        std::ofstream(SetupPath(), std::ios::binary)
            << ReplaceAll(before, inSetup(step.arg), inSetup(step.with));
        break;
      }
      case StartUpStep::Replace:
        ASSERT_TRUE(!tessavue || !Window().isVisible());
        std::ofstream(SetupPath(), std::ios::binary) << inSetup(step.arg);
        break;
      case StartUpStep::Garble: {
        ASSERT_TRUE(!tessavue || !Window().isVisible());
        const std::string before = ReadFile(SetupPath());
        std::mt19937 next(41);
        std::string garbage(2000, '\0');
        for (char& b : garbage) b = static_cast<char>(next() & 0xFF);
        std::ofstream(SetupPath(), std::ios::binary)
            << before.substr(0, before.find('\n') + 1) << garbage;
        break;
      }
      case StartUpStep::Restore:
        ASSERT_TRUE(!tessavue || !Window().isVisible());
        std::filesystem::copy_file(Home() / "LastTessavue.cfg.bak", SetupPath(),
                                   std::filesystem::copy_options::overwrite_existing);
        break;
      case StartUpStep::Empty:
        ASSERT_TRUE(!tessavue || !Window().isVisible());
        std::ofstream(SetupPath(), std::ios::binary | std::ios::trunc);
        break;
      case StartUpStep::AddByteOrderMark: {
        ASSERT_TRUE(!tessavue || !Window().isVisible());
        const std::string before = ReadFile(SetupPath());
        std::ofstream(SetupPath(), std::ios::binary) << "\xEF\xBB\xBF" << before;
        break;
      }
      case StartUpStep::MoveAway:
        std::filesystem::rename(Recordings() / step.arg, Recordings() / (step.arg + ".away"));
        break;
      case StartUpStep::PutBack:
        std::filesystem::rename(Recordings() / (step.arg + ".away"), Recordings() / step.arg);
        break;
      case StartUpStep::Close: Close(); break;
    }
    const auto summary = [&](const char* suffix) {
      return Summary(Home() / (std::string("LastTessavue.cfg") + suffix), sequence.kept,
                     recordings);
    };
    EXPECT_EQ(summary(""), expand(step.setup));
    EXPECT_EQ(summary(".bak"), expand(step.whole));
    EXPECT_EQ(summary(".partial.bak"), expand(step.partial));
  }
}

using Step = StartUpStep;
using Setup = StartUpSequence::Setup;
const std::string kConnect = "-ConnectToServer @SERVER@";
const std::string kPlots = " | -AddPlot \"File\" PethFile 1 1 | -AddPlot \"Live\" Peth 2 1";
const std::string kAdded = " | -AddPlot \"Peth1\" Peth 1 2";
const std::wstring kUnreachable =
    L"Connection Failed\r\n\r\nThe server @SERVER@ could not be reached";
// The plots with their sources.
const std::vector<std::string> kSources = {"-SetDataSource1", "-SetTriggerSource"};
const std::string kPlotsAndSources =
    " | -AddPlot \"File\" PethFile 1 1 | -SetDataSource1 \"File\" \"@REC@/Spikes.qse\" | "
    "-SetTriggerSource \"File\" \"@REC@/Events.qev\" | -AddPlot \"Live\" Peth 2 1 | "
    "-SetDataSource1 \"Live\" \"SE1\" | -SetTriggerSource \"Live\" \"Events\"";
// The two File plots: the whole setup (FileC with its file, cells, 60 bins and times), and
// each plot as a failed start leaves it (its source "No Selection", its first settings).
const std::vector<std::string> kFileLines = {"-SetDataSource1", "-SetNumBins", "-SetPreTriggerTime",
                                             "-SetPostTriggerTime"};
std::string FirstSettingsOf(const std::string& plot) {
  return " | -SetNumBins \"" + plot + "\" 50 | -SetPreTriggerTime \"" + plot +
         "\" 20000 | -SetPostTriggerTime \"" + plot + "\" 50000";
}
const std::string kFileB =
    "-AddPlot \"FileB\" PethFile 1 1 | -SetDataSource1 \"FileB\" \"@REC@/SpikesB.qse\" | "
    "-SetNumBins \"FileB\" 50 | -SetPreTriggerTime \"FileB\" 200000 | "
    "-SetPostTriggerTime \"FileB\" 500000";
const std::string kFileBLost =
    "-AddPlot \"FileB\" PethFile 1 1 | -SetDataSource1 \"FileB\" \"No Selection\"" +
    FirstSettingsOf("FileB");
const std::string kWholeFiles =
    kFileB +
    " | -AddPlot \"FileC\" PethFile 1 2 | -SetDataSource1 \"FileC\" \"@REC@/Spikes.qse\" | "
    "-SetDataSource1CellNumbers \"FileC\" 1 2 | -SetNumBins \"FileC\" 60 | "
    "-SetPreTriggerTime \"FileC\" 100000 | -SetPostTriggerTime \"FileC\" 400000";
const std::string kPartialFiles =
    "partial | " + kFileB +
    " | -AddPlot \"FileC\" PethFile 1 2 | -SetDataSource1 \"FileC\" \"No Selection\"" +
    FirstSettingsOf("FileC");
const std::string kMistypedFiles =
    "partial | " + kFileB +
    " | -AddPlot \"FileC\" PethFile 1 2 | -SetDataSource1 \"FileC\" \"@REC@/Spikes.qes\"" +
    FirstSettingsOf("FileC");
// The boxes of the failed starts: the whole copy kept, alone or with the partial one named
// beside it; the partial copy kept, the whole one named beside it.
const std::wstring kKeptWhole = L"@HOME@/LastTessavue.cfg.bak\r\n";
const std::wstring kKeptWholeBesideThePartial =
    L"@HOME@/LastTessavue.cfg.bak\r\n\r\nWhen Tessavue closes, LastTessavue.cfg holds what ran "
    L"of it and what you change now.  A partial setup kept after an earlier failed start stays "
    L"in @HOME@/LastTessavue.cfg.partial.bak.";
const std::wstring kKeptPartialBesideTheWhole =
    L"@HOME@/LastTessavue.cfg.partial.bak\r\n\r\nWhen Tessavue closes, LastTessavue.cfg holds "
    L"what ran of it and what you change now.  That setup was itself saved after a failed "
    L"start; the last whole setup stays in @HOME@/LastTessavue.cfg.bak.";
// A file neither whole nor marked (written by hand, gone bad) kept beside the whole setup, and
// the way back to a copy.
const std::wstring kKeptApartBesideTheWhole =
    L"@HOME@/LastTessavue.cfg.partial.bak\r\n\r\nWhen Tessavue closes, LastTessavue.cfg holds "
    L"what ran of it and what you change now.  That file is not a whole setup as Tessavue writes "
    L"one; the last whole setup stays in @HOME@/LastTessavue.cfg.bak.\r\n\r\nTo go back to a "
    L"copy, copy it over LastTessavue.cfg while Tessavue is closed, or empty the grid first "
    L"(right-click it: Delete All Data Plots) and open the copy with File > Open Configuration "
    L"File; on a grid that holds plots it stops at the first plot whose name or cell is in use.";
// A setup of the user's own, written by hand: FileB, and a plot on a recording that is not
// there.
const std::string kHandWritten =
    "-SetNumColumns 2\r\n-AddPlot \"FileB\" PethFile 1 1\r\n"
    "-SetDataSource1 \"FileB\" \"@REC@/SpikesB.qse\"\r\n"
    "-SetTriggerSource \"FileB\" \"@REC@/Events.qev\"\r\n-CalculatePlotData \"FileB\"\r\n"
    "-AddPlot \"Mine\" PethFile 1 2\r\n-SetDataSource1 \"Mine\" \"@REC@/Gone.qse\"\r\n";
const std::string kHandWrittenFiles =
    "-AddPlot \"FileB\" PethFile 1 1 | -SetDataSource1 \"FileB\" \"@REC@/SpikesB.qse\" | "
    "-AddPlot \"Mine\" PethFile 1 2 | -SetDataSource1 \"Mine\" \"@REC@/Gone.qse\"";
// An empty setup file while the whole setup is kept: the box says so and names the copy.
const std::wstring kEmptyBesideTheWhole =
    L"Tessavue's saved setup is empty (as a failed copy or a full disk leaves it), so it starts "
    L"with an empty grid:\r\n\r\n@HOME@/LastTessavue.cfg\r\n\r\nWhen Tessavue closes, "
    L"LastTessavue.cfg holds what you set up now, marked as a partial setup.\r\n\r\nThe last "
    L"whole setup stays in @HOME@/LastTessavue.cfg.bak.";
const std::string kHandWrittenRan =
    "partial | -AddPlot \"FileB\" PethFile 1 1 | -SetDataSource1 \"FileB\" \"@REC@/SpikesB.qse\"" +
    FirstSettingsOf("FileB") +
    " | -AddPlot \"Mine\" PethFile 1 2 | -SetDataSource1 \"Mine\" \"No Selection\"" +
    FirstSettingsOf("Mine");

INSTANTIATE_TEST_SUITE_P(
    Table, EndToEndStartUps,
    ::testing::Values(
        // Down at start: the setup runs whole, a plot is added, the close saves it all with
        // its server; once the server is up, the next start connects.
        StartUpSequence{"DownAtStartChangedThenUp",
                        {{Step::Start, kUnreachable, kConnect + kPlots, "-", "-"},
                         {Step::AddPlot, L"", kConnect + kPlots, "-", "-"},
                         {Step::Close, L"", kConnect + kPlots + kAdded, "-", "-"},
                         {Step::ServerUp, L"", kConnect + kPlots + kAdded, "-", "-"},
                         {Step::Start, L"", kConnect + kPlots + kAdded, "-", "-"},
                         {Step::Close, L"", kConnect + kPlots + kAdded, "-", "-"}}},
        // Down at start, up later: the menu's connect offers the setup's server and attaches
        // the live plot; the server stopped again is logged, and the close keeps the server.
        StartUpSequence{"DownAtStartConnectedLaterThenLost",
                        {{Step::Start, kUnreachable, kConnect + kPlots, "-", "-"},
                         {Step::ServerUp, L"", kConnect + kPlots, "-", "-"},
                         {Step::Connect, L"", kConnect + kPlots, "-", "-"},
                         {Step::ServerDown, L"", kConnect + kPlots, "-", "-"},
                         {Step::Close, L"", kConnect + kPlots, "-", "-"}}},
        // Up at start with a bad line added by hand: the setup stops there, the window names
        // the whole copy it keeps, the close marks the partial setup; the same again keeps the
        // partial one apart and leaves the whole copy alone.
        StartUpSequence{
            "ABadLineKeepsTheWholeSetup",
            {{Step::ServerUp, L"", kConnect + kPlots, "-", "-"},
             {Step::Append, L"", kConnect + kPlots + " | -Bogus", "-", "-"},
             {Step::Start, L"LastTessavue.cfg.bak\r\n", kConnect + kPlots + " | -Bogus",
              kConnect + kPlots + " | -Bogus", "-"},
             {Step::Close, L"", "partial | " + kConnect + kPlots, kConnect + kPlots + " | -Bogus",
              "-"},
             {Step::Append, L"", "partial | " + kConnect + kPlots + " | -Bogus",
              kConnect + kPlots + " | -Bogus", "-"},
             {Step::Start, L"LastTessavue.cfg.partial.bak\r\n",
              "partial | " + kConnect + kPlots + " | -Bogus", kConnect + kPlots + " | -Bogus",
              "partial | " + kConnect + kPlots + " | -Bogus"},
             {Step::Close, L"", "partial | " + kConnect + kPlots, kConnect + kPlots + " | -Bogus",
              "partial | " + kConnect + kPlots + " | -Bogus"}}},
        // Disconnect keeps the live plot's sources: Connect attaches them again (its counts
        // come back), and the close after a Disconnect saves them without the server.
        StartUpSequence{"DisconnectKeepsTheLiveSources",
                        {{Step::ServerUp, L"", kConnect + kPlotsAndSources, "-", "-"},
                         {Step::Start, L"", kConnect + kPlotsAndSources, "-", "-"},
                         {Step::Disconnect, L"", kConnect + kPlotsAndSources, "-", "-"},
                         {Step::Connect, L"", kConnect + kPlotsAndSources, "-", "-"},
                         {Step::Disconnect, L"", kConnect + kPlotsAndSources, "-", "-"},
                         {Step::Close, L"", kPlotsAndSources.substr(3), "-", "-"}},
                        Setup::FileAndLive,
                        kSources},
        // A recording moved away stops the setup at FileC; put back, the partial setup runs
        // through and is saved partial again; with the other recording moved away it stops at
        // FileB and is kept as ".partial.bak", the whole setup staying in ".bak". Copied back,
        // the whole setup runs whole again, and when it fails, it replaces ".bak".
        StartUpSequence{
            "ARecordingMovedAwayThenTheOther",
            {{Step::MoveAway, L"", kWholeFiles, "-", "-", "Spikes.qse"},
             {Step::Start, kKeptWhole, kWholeFiles, kWholeFiles, "-"},
             {Step::Close, L"", kPartialFiles, kWholeFiles, "-"},
             {Step::PutBack, L"", kPartialFiles, kWholeFiles, "-", "Spikes.qse"},
             {Step::Start, L"", kPartialFiles, kWholeFiles, "-"},
             {Step::Close, L"", kPartialFiles, kWholeFiles, "-"},
             {Step::MoveAway, L"", kPartialFiles, kWholeFiles, "-", "SpikesB.qse"},
             {Step::Start, kKeptPartialBesideTheWhole, kPartialFiles, kWholeFiles, kPartialFiles},
             {Step::Close, L"", "partial | " + kFileBLost, kWholeFiles, kPartialFiles},
             {Step::PutBack, L"", "partial | " + kFileBLost, kWholeFiles, kPartialFiles,
              "SpikesB.qse"},
             {Step::Restore, L"", kWholeFiles, kWholeFiles, kPartialFiles},
             {Step::Start, L"", kWholeFiles, kWholeFiles, kPartialFiles},
             {Step::Close, L"", kWholeFiles, kWholeFiles, kPartialFiles},
             {Step::MoveAway, L"", kWholeFiles, kWholeFiles, kPartialFiles, "Spikes.qse"},
             {Step::Start, kKeptWholeBesideThePartial, kWholeFiles, kWholeFiles, kPartialFiles}},
            Setup::TwoFiles,
            kFileLines},
        // As above, but the second failure is the user's: a path typed by hand where FileC's
        // source had become "No Selection", mistyped.
        StartUpSequence{
            "AMistypedPathWhereASourceWasLost",
            {{Step::MoveAway, L"", kWholeFiles, "-", "-", "Spikes.qse"},
             {Step::Start, kKeptWhole, kWholeFiles, kWholeFiles, "-"},
             {Step::Close, L"", kPartialFiles, kWholeFiles, "-"},
             {Step::PutBack, L"", kPartialFiles, kWholeFiles, "-", "Spikes.qse"},
             {Step::Start, L"", kPartialFiles, kWholeFiles, "-"},
             {Step::Close, L"", kPartialFiles, kWholeFiles, "-"},
             {Step::Edit, L"", kMistypedFiles, kWholeFiles, "-",
              "-SetDataSource1 \"FileC\" \"No Selection\"",
              "-SetDataSource1 \"FileC\" \"@REC@/Spikes.qes\""},
             {Step::Start, kKeptPartialBesideTheWhole, kMistypedFiles, kWholeFiles, kMistypedFiles},
             {Step::Close, L"", kPartialFiles, kWholeFiles, kMistypedFiles}},
            Setup::TwoFiles,
            kFileLines},
        // The whole setup is kept when a recording is away; put back, the file is damaged: its
        // first line stays, random bytes follow. It fails, and is kept apart from the whole
        // setup, which runs whole again once copied back.
        StartUpSequence{"RandomBytesAfterAGoodLine",
                        {{Step::MoveAway, L"", kWholeFiles, "-", "-", "Spikes.qse"},
                         {Step::Start, kKeptWhole, kWholeFiles, kWholeFiles, "-"},
                         {Step::Close, L"", kPartialFiles, kWholeFiles, "-"},
                         {Step::PutBack, L"", kPartialFiles, kWholeFiles, "-", "Spikes.qse"},
                         {Step::Garble, L"", "", kWholeFiles, "-"},
                         {Step::Start, kKeptApartBesideTheWhole, "", kWholeFiles, ""},
                         {Step::Close, L"", "partial", kWholeFiles, ""},
                         {Step::Restore, L"", kWholeFiles, kWholeFiles, ""},
                         {Step::Start, L"", kWholeFiles, kWholeFiles, ""}},
                        Setup::TwoFiles,
                        kFileLines},
        // The whole setup is kept when a recording is away; then a setup of the user's own,
        // written by hand, fails too: it is kept apart, and the whole setup stays.
        StartUpSequence{"AHandWrittenSetupAfterAWholeOne",
                        {{Step::MoveAway, L"", kWholeFiles, "-", "-", "Spikes.qse"},
                         {Step::Start, kKeptWhole, kWholeFiles, kWholeFiles, "-"},
                         {Step::Close, L"", kPartialFiles, kWholeFiles, "-"},
                         {Step::PutBack, L"", kPartialFiles, kWholeFiles, "-", "Spikes.qse"},
                         {Step::Replace, L"", kHandWrittenFiles, kWholeFiles, "-", kHandWritten},
                         {Step::Start, kKeptApartBesideTheWhole, kHandWrittenFiles, kWholeFiles,
                          kHandWrittenFiles},
                         {Step::Close, L"", kHandWrittenRan, kWholeFiles, kHandWrittenFiles}},
                        Setup::TwoFiles,
                        kFileLines},
        // The whole setup is kept when a recording is away; then the setup file is left empty.
        // That start fails with a box that names the whole copy; the close marks the empty
        // grid partial, and when that fails, it is kept apart: the whole copy stays.
        StartUpSequence{"AnEmptySetupAfterAWholeOneWasKept",
                        {{Step::MoveAway, L"", kWholeFiles, "-", "-", "Spikes.qse"},
                         {Step::Start, kKeptWhole, kWholeFiles, kWholeFiles, "-"},
                         {Step::Close, L"", kPartialFiles, kWholeFiles, "-"},
                         {Step::PutBack, L"", kPartialFiles, kWholeFiles, "-", "Spikes.qse"},
                         {Step::Empty, L"", "", kWholeFiles, "-"},
                         {Step::Start, kEmptyBesideTheWhole, "", kWholeFiles, "-"},
                         {Step::Close, L"", "partial", kWholeFiles, "-"},
                         {Step::Start, L"", "partial", kWholeFiles, "-"},
                         {Step::Close, L"", "partial", kWholeFiles, "-"},
                         {Step::Append, L"", "partial | -Bogus", kWholeFiles, "-"},
                         {Step::Start, kKeptPartialBesideTheWhole, "partial | -Bogus", kWholeFiles,
                          "partial | -Bogus"}},
                        Setup::TwoFiles,
                        kFileLines},
        // The setup the program wrote, saved again with a byte-order mark: it runs whole
        // without a box, both File plots with their sources; when it fails, it is kept as the
        // whole setup, and copied back, with its mark, it runs whole again.
        StartUpSequence{"ASetupSavedWithAByteOrderMark",
                        {{Step::AddByteOrderMark, L"", kWholeFiles, "-", "-"},
                         {Step::Start, L"", kWholeFiles, "-", "-"},
                         {Step::Close, L"", kWholeFiles, "-", "-"},
                         {Step::AddByteOrderMark, L"", kWholeFiles, "-", "-"},
                         {Step::MoveAway, L"", kWholeFiles, "-", "-", "Spikes.qse"},
                         {Step::Start, kKeptWhole, kWholeFiles, kWholeFiles, "-"},
                         {Step::Close, L"", kPartialFiles, kWholeFiles, "-"},
                         {Step::PutBack, L"", kPartialFiles, kWholeFiles, "-", "Spikes.qse"},
                         {Step::Restore, L"", kWholeFiles, kWholeFiles, "-"},
                         {Step::Start, L"", kWholeFiles, kWholeFiles, "-"},
                         {Step::Close, L"", kWholeFiles, kWholeFiles, "-"}},
                        Setup::TwoFiles,
                        kFileLines}),
    [](const ::testing::TestParamInfo<StartUpSequence>& sequence) { return sequence.param.name; });

// The demo of make run, as the program meets it: the demo recordings replayed by the loopback
// server, the checked-in demo setup completed as scripts/run-demo does. It runs without a box,
// its first frame comes soon (the figure is kept as the test's start_to_first_frame_ms) and
// its grid fits the window.
TEST_F(EndToEnd, TheDemoSetupRunsCleanlyAndDrawsSoon) {
  ASSERT_EQ(Demo::WriteDemoRecordings(Recordings().wstring(), 180), L"");
  StrevaTest::ServerProcess server(
      dir.path(), {"--quiet", "--loop", "--replay", "SE1:" + Recording(Demo::kSpikeFileName),
                   "--replay", "Events:" + Recording(Demo::kEventFileName), "--replay",
                   "CSC1:" + Recording(Demo::kCscFileName), "--object", "TT1:tt"});
  ASSERT_TRUE(server.Started());
  WriteSetup(Demo::CompleteDemoSetup(ReadFile(DEMO_SETUP_PATH),
                                     Korvantis::Text::WideToUtf8(server.Address()),
                                     Recordings().string()));

  QElapsedTimer startUp;
  startUp.start();
  Start();
  const qint64 firstFrameMs = startUp.elapsed();
  RecordProperty("start_to_first_frame_ms", static_cast<int>(firstFrameMs));
  std::printf("start-up to the first frame with the demo setup: %lld ms\n",
              static_cast<long long>(firstFrameMs));
  EXPECT_LT(firstFrameMs, kGuardMs);  // a guard against a hang; the figure is kept above
  EXPECT_TRUE(context->strevaClient.AreWeConnected());
  EXPECT_EQ(context->plotContainer.GetNumPlots(), 4);
  WaitForTicks(2);
  // The grid fits the first window (800 x 600, as the program opens it), so that every axis
  // label of the bottom row shows.
  const GridGeometry grid = GridGeometry::FromContainer(context->plotContainer);
  EXPECT_LE(grid.ExtentX(), context->viewState.width);
  EXPECT_LE(grid.ExtentY(), context->viewState.height - context->canvas.GetStatusStripHeight());
  const QImage frame = Frame();
  EXPECT_GT(Count(frame, {0, 0, 785, 20}, kGreen), 30);  // connected
  // The File histograms of row 2 are computed at start.
  EXPECT_GT(Count(frame, {40, 320, 240, 560}, kGreen), 500);
  EXPECT_TRUE(ui.Messages().empty()) << Korvantis::Text::WideToUtf8(ui.MessageTexts().front());
}

// Scrolling by the bars' actions, and a client narrower than the bar's band.
TEST_F(EndToEnd, ScrollBarsMoveTheViewAndTinyClientsStayPositive) {
  WriteSetup("-SetNumColumns 6\r\n-SetNumRows 4\r\n");
  Start();
  ResizeClient(815, 615);
  Window().HorizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
  // Six columns of 500 with their five gaps: 3005 pixels, 799 of them shown.
  EXPECT_EQ(context->viewState.left, 3005 - 799);
  EXPECT_EQ(Window().HorizontalScrollBar()->value(), (3005 - 799) * 32766 / 3005);
  Window().VerticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
  // Four rows of 300 seen through the plot area (599 less the strip).
  EXPECT_EQ(context->viewState.top, -(1200 - 579));
  Window().HorizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(context->viewState.left, 3005 - 799 - 1);
  Window().HorizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
  Window().HorizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(context->viewState.left, 0);
  EXPECT_EQ(Window().HorizontalScrollBar()->value(), 0);

  Window().OnSize(8, 615);
  EXPECT_EQ(context->viewState.width, 1);
  WaitForTicks(1);
  EXPECT_EQ(Window().VerticalScrollBar()->maximum() >= 0, true);
  Window().OnSize(815, 12);  // minimised: nothing changes
  EXPECT_EQ(context->viewState.height, 599);
}

// The user's road through the shell's commands: a plot added through a cell's context menu,
// a setting changed in its real property dialog (opened for the request the menu made), a
// snapshot saved from the menu, the window closed: the saved setup holds the change.
TEST_F(EndToEnd, AddEditSnapshotAndCloseKeepTheChangeInTheSetup) {
  Start();
  ResizeClient(815, 615);
  WaitForTicks(1);
  const auto choose = [this](int command) {
    Window().SetContextMenuChooser([command](QMenu& menu) -> QAction* {
      for (QAction* action : menu.actions()) {
        if (!action->isSeparator() && action->data().toInt() == command) return action;
      }
      return nullptr;
    });
  };
  choose(ContextCommand::kCreateFirst + 1);  // PETH - File
  Window().ShowContextMenu(100, 100);
  std::wstring name;
  ASSERT_EQ(context->plotContainer.GetPlotName(1, 1, name), 0);
  EXPECT_EQ(name, L"PethFile1");
  WaitForTicks(1);

  choose(ContextCommand::kPlotProperties);
  Window().ShowContextMenu(100, 100);
  const std::vector<RecordingUiServices::PlotPropertiesRequest> requests =
      ui.PlotPropertiesRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].plotName, L"PethFile1");
  EXPECT_FALSE(requests[0].isLive);
  {
    PlotPropertiesPresenter presenter(context->plotContainer, context->serverObjects, ui);
    presenter.SetPlotInfo(requests[0].plotName, requests[0].isLive, requests[0].plotType);
    DisplayPlotPropertiesDlg dialog(presenter, &Window());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* post = dialog.findChild<QLineEdit*>(
        QStringLiteral("control%1").arg(PlotPropertiesId::kPostTriggerTimeEdit));
    ASSERT_NE(post, nullptr);
    post->setFocus();
    post->selectAll();
    QTest::keyClicks(post, QStringLiteral("123000"));
    QTest::keyClick(post, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    dialog.close();
  }
  int64_t postTime = 0;
  ASSERT_EQ(context->plotContainer.GetPostTriggerTime(L"PethFile1", postTime), 0);
  EXPECT_EQ(postTime, 123000);

  const std::filesystem::path snapshot = dir.path() / "grid.bmp";
  ui.QueueFileAnswer(snapshot.wstring());
  FindMenuAction(Window(), MenuCommand::kSaveDisplayToBitmap)->trigger();
  EXPECT_EQ(std::filesystem::file_size(snapshot), 54u + 3196u * 599u);

  Close();
  EXPECT_NE(ReadFile(SetupPath()).find("-SetPostTriggerTime \"PethFile1\" 123000"),
            std::string::npos)
      << ReadFile(SetupPath());
  EXPECT_TRUE(ui.Messages().empty()) << Korvantis::Text::WideToUtf8(ui.MessageTexts().front());
}

}  // namespace
