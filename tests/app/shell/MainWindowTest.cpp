// Runs under xvfb-run: the main window's menu bar and keys, the context menu, mouse editing of
// the grid on the real drawing surface and the bitmap snapshot, on a context with the
// recording UI services and its program directory in a temporary folder.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/RecordingUiServices.h"
#include "shell/CanvasWidget.h"
#include "shell/ContextMenu.h"
#include "shell/MainMenu.h"
#include "shell/MainWindow.h"
#include "shell/ScrollModel.h"
#include "shell/SurfaceFormat.h"
#include "shell/TessavueApp.h"
#include "shell/TessavueContext.h"
#include "support/TempDir.h"
#include "support/qt/QtTestSuite.h"
#include "text/KorText.h"

namespace {

/// How long a wait for what the program must do may take before the test calls it a hang:
/// generous for a sanitizer on a loaded machine (a wait that passes returns at once).
constexpr int kGuardMs = 60000;

using Korvantis::Text::WideToUtf8;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class MainWindowTest : public KorTest::QtTestSuite {
 protected:
  static void SetUpTestSuite() {
    KeepGlDriversLoaded(KOR_MESA_DRI_DIR);
    SetTessavueSurfaceFormat();  // before the application exists
    QtTestSuite::SetUpTestSuite();
  }

  void SetUp() override {
    std::filesystem::create_directories(Home());
    setenv("TESSAVUE_HOME", Home().c_str(), 1);
  }

  void TearDown() override {
    if (tessavue && Window().isVisible()) {
      Window().close();
      ProcessUntil([&] { return !Window().isVisible(); }, kGuardMs);
    }
    tessavue.reset();
    context.reset();
    unsetenv("TESSAVUE_HOME");
  }

  std::filesystem::path Home() const { return dir.path() / "home"; }

  /// The window up with `setup` as its saved setup, its client area 815 x 615 (a drawing
  /// area of 799 x 599), after its first frame.
  void Start(const std::string& setup = "") {
    if (!setup.empty()) std::ofstream(Home() / "LastTessavue.cfg", std::ios::binary) << setup;
    context = std::make_unique<TessavueContext>(ui);
    tessavue = std::make_unique<TessavueApp>(*context);
    ASSERT_TRUE(tessavue->InitInstance());
    QWidget* client = Window().ClientArea();
    Window().resize(Window().width() + 815 - client->width(),
                    Window().height() + 615 - client->height());
    ASSERT_TRUE(
        ProcessUntil([&] { return client->width() == 815 && client->height() == 615; }, kGuardMs));
    Frame();
  }

  MainWindow& Window() { return *tessavue->GetMainWindow(); }
  CanvasWidget& Surface() { return *Window().Surface(); }

  static bool ProcessUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
  }

  /// Waits for a new frame (after which the border tests know the grid as it is).
  void Frame() {
    const long first = Surface().FramesDrawn();
    Window().OnRedraw();
    ASSERT_TRUE(ProcessUntil([&] { return Surface().FramesDrawn() > first; }, kGuardMs));
  }

  void Trigger(int command) {
    QAction* action = FindMenuAction(Window(), command);
    ASSERT_NE(action, nullptr) << command;
    action->trigger();
  }

  /// The next context menu picks the item `command` (and notes the menu's ids).
  void ChooseFromContextMenu(int command) {
    Window().SetContextMenuChooser([this, command](QMenu& menu) -> QAction* {
      menuIds.clear();
      QAction* chosen = nullptr;
      for (QAction* action : menu.actions()) {
        menuIds.push_back(action->isSeparator() ? 0 : action->data().toInt());
        if (!action->isSeparator() && action->data().toInt() == command) chosen = action;
      }
      return chosen;
    });
  }

  /// A mouse button at the client point (x, y), sent to the drawing surface below the bar.
  void Mouse(QEvent::Type type, Qt::MouseButton button, int x, int y) {
    const QPoint at(x, y - Window().Surface()->y());
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    QMouseEvent event(type, at, Surface().mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(&Surface(), &event);
  }

  KorTest::TempDir dir;
  RecordingUiServices ui;
  std::unique_ptr<TessavueContext> context;
  std::unique_ptr<TessavueApp> tessavue;
  std::vector<int> menuIds;
};

TEST_F(MainWindowTest, TheMenuBarOffersEveryCommand) {
  Start();
  std::vector<std::string> titles;
  for (QAction* menu : Window().menuBar()->actions()) titles.push_back(menu->text().toStdString());
  EXPECT_EQ(titles, (std::vector<std::string>{"&File", "View", "Plots", "Networking", "&Help"}));
  const std::vector<std::pair<int, const char*>> items{
      {MenuCommand::kOpenConfigurationFile, "Open Configuration File"},
      {MenuCommand::kSaveConfigurationFile, "Save Configuration File"},
      {MenuCommand::kSaveDisplayToBitmap, "Save Dispaly To Bitmap"},
      {MenuCommand::kExit, "E&xit"},
      {MenuCommand::kPageRight, "Page Right"},
      {MenuCommand::kPageLeft, "Page Left"},
      {MenuCommand::kPageUp, "Page Up"},
      {MenuCommand::kPageDown, "Page Down"},
      {MenuCommand::kAddRow, "Add Row"},
      {MenuCommand::kAddColumn, "Add Column"},
      {MenuCommand::kConnectToServer, "Connect To Server"},
      {MenuCommand::kDisconnectFromServer, "Disconnect From Server"},
      {MenuCommand::kUpdateRealTimeObjects, "Update Falcora Real Time Objects"},
      {MenuCommand::kAbout, "&About Tessavue..."}};
  for (const auto& [id, text] : items) {
    QAction* action = FindMenuAction(Window(), id);
    ASSERT_NE(action, nullptr) << text;
    EXPECT_EQ(action->text().toStdString(), text);
  }
  EXPECT_EQ(FindMenuAction(Window(), MenuCommand::kPageRight)->shortcut(),
            QKeySequence(Qt::Key_Right));
  EXPECT_EQ(FindMenuAction(Window(), MenuCommand::kPageDown)->shortcut(),
            QKeySequence(Qt::Key_Down));
}

TEST_F(MainWindowTest, ArrowKeysPageTheViewByHalfTheDrawingArea) {
  Start("-SetNumColumns 6\r\n-SetNumRows 4\r\n");
  Window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
  QTest::keyClick(&Window(), Qt::Key_Right);
  EXPECT_EQ(context->viewState.left, 399);
  QTest::keyClick(&Window(), Qt::Key_Down);
  EXPECT_EQ(context->viewState.top, -299);
  EXPECT_GT(Window().VerticalScrollBar()->value(), 0);
  QTest::keyClick(&Window(), Qt::Key_Left);
  QTest::keyClick(&Window(), Qt::Key_Up);
  EXPECT_EQ(context->viewState.left, 0);
  EXPECT_EQ(context->viewState.top, 0);
}

TEST_F(MainWindowTest, AddRowAndColumnGrowTheGridAndItsBars) {
  Start();
  EXPECT_EQ(Window().HorizontalScrollBar()->maximum(), 0);  // one 500-pixel column fits
  Trigger(MenuCommand::kAddColumn);
  Trigger(MenuCommand::kAddRow);
  Trigger(MenuCommand::kAddRow);
  EXPECT_EQ(context->plotContainer.GetNumColumns(), 2);
  EXPECT_EQ(context->plotContainer.GetNumRows(), 3);
  EXPECT_GT(Window().HorizontalScrollBar()->maximum(), 0);
  EXPECT_GT(Window().VerticalScrollBar()->maximum(), 0);
}

TEST_F(MainWindowTest, AScriptOpenedFromTheMenuAndDeleteAllBringTheBarsUpToDate) {
  Start();
  const std::filesystem::path script = dir.path() / "wide.cfg";
  std::ofstream(script, std::ios::binary) << "-SetNumColumns 6\r\n-SetNumRows 4\r\n";
  ui.QueueFileAnswer(script.wstring());
  Trigger(MenuCommand::kOpenConfigurationFile);
  EXPECT_EQ(context->plotContainer.GetNumColumns(), 6);
  ASSERT_GT(Window().HorizontalScrollBar()->maximum(), 0);
  Window().HorizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
  Window().VerticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
  ASSERT_GT(context->viewState.left, 0);
  Frame();

  // Delete All from the menu of a cell: the grid is one cell again, and so are the bars.
  ChooseFromContextMenu(ContextCommand::kDeleteAllPlots);
  Window().ShowContextMenu(100, 100);
  EXPECT_EQ(context->plotContainer.GetNumColumns(), 1);
  EXPECT_EQ(context->viewState.left, 0);
  EXPECT_EQ(context->viewState.top, 0);
  EXPECT_EQ(Window().HorizontalScrollBar()->value(), 0);
  EXPECT_EQ(Window().HorizontalScrollBar()->maximum(), 0);
  EXPECT_TRUE(ui.Messages().empty()) << WideToUtf8(ui.MessageTexts().front());
}

TEST_F(MainWindowTest, ExitClosesThroughTheNormalCloseWhichSavesTheSetup) {
  Start("-SetNumColumns 3\r\n");
  ASSERT_FALSE(std::filesystem::exists(Home() / "LastTessavue.cfg.bak"));
  std::filesystem::remove(Home() / "LastTessavue.cfg");
  Trigger(MenuCommand::kExit);
  ASSERT_TRUE(ProcessUntil([&] { return !Window().isVisible(); }, kGuardMs));
  EXPECT_NE(ReadFile(Home() / "LastTessavue.cfg").find("-SetNumColumns 3\r\n"), std::string::npos);
  EXPECT_TRUE(Window().Session()->IsClosed());
}

TEST_F(MainWindowTest, AboutAndACancelledConnection) {
  Start();
  Trigger(MenuCommand::kAbout);
  EXPECT_EQ(ui.AboutShowings(), 1);
  ui.QueueServerNameAnswer(std::nullopt);
  Trigger(MenuCommand::kConnectToServer);
  ASSERT_EQ(ui.ServerNameRequests().size(), 1u);
  EXPECT_EQ(ui.ServerNameRequests()[0], Window().Session()->ServerName());
  Trigger(MenuCommand::kDisconnectFromServer);
  Trigger(MenuCommand::kUpdateRealTimeObjects);
  EXPECT_TRUE(context->serverObjects.ServerObjectNames.empty());
  EXPECT_FALSE(context->strevaClient.AreWeConnected());
  EXPECT_TRUE(ui.Messages().empty()) << WideToUtf8(ui.MessageTexts().front());
}

// Column 1's right border shows at client x 498 and 499, row 1's bottom border at client y
// 335 and 334 (strip shown).
TEST_F(MainWindowTest, DraggingBordersWithTheMouseResizesAtTheRelease) {
  Start("-SetNumColumns 2\r\n-SetNumRows 2\r\n");
  Mouse(QEvent::MouseMove, Qt::NoButton, 499, 100);
  EXPECT_EQ(Surface().cursor().shape(), Qt::SizeHorCursor);
  Mouse(QEvent::MouseMove, Qt::NoButton, 200, 335);
  EXPECT_EQ(Surface().cursor().shape(), Qt::SizeVerCursor);
  Mouse(QEvent::MouseMove, Qt::NoButton, 200, 100);
  EXPECT_EQ(Surface().cursor().shape(), Qt::ArrowCursor);

  Mouse(QEvent::MouseButtonPress, Qt::LeftButton, 499, 100);
  Mouse(QEvent::MouseMove, Qt::LeftButton, 530, 100);
  EXPECT_EQ(context->plotContainer.GetColumnWidth(1), 500);  // only at the release
  Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, 549, 100);
  EXPECT_EQ(context->plotContainer.GetColumnWidth(1), 550);
  Frame();

  // Far past the minimum: the row stays at 100 pixels, with no box.
  Mouse(QEvent::MouseButtonPress, Qt::LeftButton, 200, 335);
  Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, 200, -4000);
  EXPECT_EQ(context->plotContainer.GetRowHeight(1), 100);
  EXPECT_TRUE(ui.Messages().empty()) << WideToUtf8(ui.MessageTexts().front());
}

// Where the frame shows a column border, the mouse grabs it: every pixel column of the light
// grey lines along client row 115, pressed and dragged 10 pixels right, widens the column
// whose border it is by 10, and the pixel columns beside the lines grab nothing. Once with
// all borders in view, once scrolled to the right edge of a wider grid.
TEST_F(MainWindowTest, PressingOnEveryDrawnColumnBorderLineGrabsIt) {
  struct Pass {
    const char* setup;
    bool scrollToTheRight;
    std::vector<int> columns;  ///< the column each pair of lines belongs to, left to right
  };
  const std::vector<Pass> passes{
      {"-SetNumColumns 3\r\n-SetColumnWidth 1 200\r\n-SetColumnWidth 2 250\r\n"
       "-SetColumnWidth 3 150\r\n",
       false,
       {1, 2, 3}},
      {"-SetNumColumns 3\r\n", true, {2, 3}}};
  for (const Pass& pass : passes) {
    SCOPED_TRACE(pass.setup);
    if (tessavue) {
      Window().close();
      ASSERT_TRUE(ProcessUntil([&] { return !Window().isVisible(); }, kGuardMs));
      tessavue.reset();
      context.reset();
    }
    Start(pass.setup);
    if (pass.scrollToTheRight) {
      Window().HorizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
      ASSERT_GT(context->viewState.left, 0);
    }
    Frame();
    const int y = 115;
    const QImage frame = Surface().grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    std::vector<int> lines;
    for (int x = 0; x < frame.width(); ++x) {
      if ((frame.pixel(x, y - Surface().y()) & 0xFFFFFF) == 0xEEEEEE) lines.push_back(x);
    }
    ASSERT_EQ(lines.size(), 2 * pass.columns.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const int x = lines[i];
      const int column = pass.columns[i / 2];
      SCOPED_TRACE("line at x " + std::to_string(x));
      const int before = context->plotContainer.GetColumnWidth(column);
      Mouse(QEvent::MouseMove, Qt::NoButton, x, y);
      EXPECT_EQ(Surface().cursor().shape(), Qt::SizeHorCursor);
      Mouse(QEvent::MouseButtonPress, Qt::LeftButton, x, y);
      Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, x + 10, y);
      EXPECT_EQ(context->plotContainer.GetColumnWidth(column), before + 10);
      // Back to the frame read above, for the next line.
      ASSERT_EQ(context->plotContainer.SetColumnWidth(column, before), 0);
      Frame();
    }
    // Beside each pair of lines nothing is grabbed.
    for (std::size_t i = 0; i < lines.size(); i += 2) {
      for (const int x : {lines[i] - 1, lines[i + 1] + 1}) {
        SCOPED_TRACE("beside the lines at x " + std::to_string(x));
        Mouse(QEvent::MouseMove, Qt::NoButton, x, y);
        EXPECT_EQ(Surface().cursor().shape(), Qt::ArrowCursor);
      }
    }
  }
  EXPECT_TRUE(ui.Messages().empty()) << WideToUtf8(ui.MessageTexts().front());
}

TEST_F(MainWindowTest, TheRightButtonOpensTheCellsMenuAndItsItemRuns) {
  Start("-SetNumColumns 2\r\n");
  ChooseFromContextMenu(ContextCommand::kCreateFirst + 1);  // PETH - File
  Mouse(QEvent::MouseButtonPress, Qt::RightButton, 100, 100);
  Mouse(QEvent::MouseButtonRelease, Qt::RightButton, 100, 100);
  ASSERT_FALSE(menuIds.empty());
  EXPECT_EQ(menuIds.front(), ContextCommand::kCreateFirst);
  std::wstring name;
  ASSERT_EQ(context->plotContainer.GetPlotName(1, 1, name), 0);
  EXPECT_EQ(name, L"PethFile1");

  // The gap between the two columns: the general items only.
  ChooseFromContextMenu(0);
  Window().ShowContextMenu(501, 100);
  EXPECT_EQ(menuIds.front(), ContextCommand::kShowAllStats);
  // A cut and a paste onto the empty cell next to it.
  Frame();
  ChooseFromContextMenu(ContextCommand::kCutPlot);
  Window().ShowContextMenu(100, 100);
  ChooseFromContextMenu(ContextCommand::kPastePlot);
  Window().ShowContextMenu(700, 100);
  ASSERT_EQ(context->plotContainer.GetPlotName(1, 2, name), 0);
  EXPECT_EQ(name, L"PethFile1");
  EXPECT_TRUE(ui.Messages().empty()) << WideToUtf8(ui.MessageTexts().front());
}

// The bitmap's pixel (x, y) of the picture (top-left origin), as 0xRRGGBB.
uint32_t BitmapPixel(const std::string& file, int x, int y) {
  int32_t width = 0;
  int32_t height = 0;
  std::memcpy(&width, file.data() + 18, 4);
  std::memcpy(&height, file.data() + 22, 4);
  const std::size_t at = 54 + (static_cast<std::size_t>(height - 1 - y) * width + x) * 4;
  const auto byte = [&](std::size_t i) {
    return static_cast<uint32_t>(static_cast<uint8_t>(file[i]));
  };
  return byte(at + 2) << 16 | byte(at + 1) << 8 | byte(at);
}

TEST_F(MainWindowTest, TheSnapshotHoldsTheDrawingAreasPixels) {
  Start();
  const std::filesystem::path path = dir.path() / "snapshot.bmp";
  ui.QueueFileAnswer(path.wstring());
  Trigger(MenuCommand::kSaveDisplayToBitmap);
  ASSERT_EQ(ui.FileRequests().size(), 1u);
  EXPECT_EQ(ui.FileRequests()[0].title, L"Save Korvantis Bitmap File");
  EXPECT_EQ(ui.FileRequests()[0].filter, L"Bitmap Files (*.bmp)|*.bmp|All Files (*.*)|*.*||");
  const std::string file = ReadFile(path);
  ASSERT_EQ(file.size(), 54u + 3196u * 599u);
  // "Disconnected" in red in the status strip (the picture's top 20 rows), nothing red below.
  int red = 0;
  int redBelow = 0;
  for (int y = 0; y < 599; ++y) {
    for (int x = 0; x < 799; ++x) {
      if (BitmapPixel(file, x, y) == 0xFF0000) ++(y < 20 ? red : redBelow);
    }
  }
  EXPECT_GT(red, 30);
  EXPECT_EQ(redBelow, 0);
  // The cell's light grey borders at column 499/500 of the picture.
  EXPECT_EQ(BitmapPixel(file, 498, 200), 0xEEEEEEu);
  EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(MainWindowTest, ACancelledSnapshotWritesNothingAndAFailedOneSaysWhy) {
  Start();
  Trigger(MenuCommand::kSaveDisplayToBitmap);  // no answer queued: cancelled
  EXPECT_TRUE(ui.Messages().empty());
  const std::wstring path = (dir.path() / "missing" / "snapshot.bmp").wstring();
  ui.QueueFileAnswer(path);
  Trigger(MenuCommand::kSaveDisplayToBitmap);
  ASSERT_EQ(ui.Messages().size(), 1u);
  const std::wstring text = ui.Messages()[0].text;
  EXPECT_NE(text.find(path), std::wstring::npos) << WideToUtf8(text);
  EXPECT_NE(text.find(L"No such file or directory"), std::wstring::npos) << WideToUtf8(text);
  EXPECT_EQ(ui.Messages()[0].icon, MessageIcon::Error);
}

}  // namespace
