#pragma once
// MainWindow: the program's one top-level window. Its client area holds the horizontal
// scroll bar along the top, the vertical one along the right and the drawing surface
// (CanvasWidget) in the rest; a 100 ms timer redraws the whole grid through the canvas.
// The window keeps only the glue: the arithmetic is ScrollModel's, the drawing the
// canvas's, start-up and close the ShellSession's. The menu bar (MainMenu), the context menu
// (ContextMenuController), mouse editing of the grid (GridMouse over a DragController) and
// the bitmap snapshot (BitmapSnapshot) live in files of their own beside this one and call
// the handlers below; the menu's handlers are in MainWindowCommands.cpp.
//
// UI thread only.

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QMainWindow>
#include <QTimer>

#include "shell/ScrollModel.h"
#include "shell/ShellSession.h"

class CanvasWidget;
class ContextMenuController;
class DragController;
class GridMouse;
class QAction;
class QMenu;
class QScrollBar;
class TessavueContext;

class MainWindow : public QMainWindow {
 public:
  static constexpr int kInitialWidth = 800;
  static constexpr int kInitialHeight = 600;
  static constexpr int kRedrawIntervalMs = 100;

  /// `context` (not owned) must outlive the window.
  explicit MainWindow(TessavueContext& context, QWidget* parent = nullptr);
  ~MainWindow() override;

  /// The set-up before the window is shown: the view state reset, the redraw timer started,
  /// then the session's start-up (log files, callbacks, server name, the saved setup). 0.
  int InitWindow();

  /// A new client size: the drawing area and the places of the bars and the surface, then
  /// both bars. A size the view state does not take (a minimised window) changes nothing.
  void OnSize(int clientWidth, int clientHeight);
  /// Page and position of each bar from the view state and the grid's extent.
  void UpdateHorizontalScrollBar();
  void UpdateVerticalScrollBar();
  /// One scroll action (`thumb`: the bar's position for the thumb codes), then the bar and a
  /// redraw unless nothing moved.
  void OnHScroll(ScrollModel::ScrollCode code, int thumb);
  void OnVScroll(ScrollModel::ScrollCode code, int thumb);
  /// The timer's tick: the connection watch, then a redraw.
  void OnTimer();
  /// Asks the surface for a new frame (drawn in its paint, soon after).
  void OnRedraw();

  // ---- The menu's commands (MainWindowCommands.cpp) ---------------------------------------
  /// Runs a script chosen in a dialog, then both bars follow the grid it left and a redraw.
  void OnOpenConfigurationFile();
  /// Saves the setup under a name chosen in a dialog.
  void OnSaveConfigurationFile();
  /// The drawing area's picture to a bitmap file chosen in a dialog.
  void OnSaveDisplayToBitmap();
  /// Scroll by half the drawing area (the arrow keys).
  void OnPageRight();
  void OnPageLeft();
  void OnPageUp();
  void OnPageDown();
  /// One more row (column) of the container's default size; both bars and a redraw.
  void OnAddRow();
  void OnAddColumn();
  void OnConnectToServer();
  void OnDisconnectFromServer();
  void OnUpdateRealTimeObjects();
  void OnAbout();
  /// Closes the window the normal way, which saves the setup.
  void OnExit();

  // ---- The context menu -------------------------------------------------------------------
  /// The context menu of the cell under the client point (x, y); the chosen item runs.
  void ShowContextMenu(int x, int y);
  /// Carries out context command `command` chosen at (x, y) on the cell (row, column), then
  /// the bars when the grid changed, then a redraw.
  void OnContextCommand(int command, int x, int y, int row, int column);
  /// For tests: picks the context menu's item instead of the user (null: the user does).
  void SetContextMenuChooser(std::function<QAction*(QMenu&)> chooser);
  ContextMenuController& ContextMenu() { return *mContextMenu; }
  DragController& Drag() { return *mDrag; }

  /// Called once at the end of the window's close (after the close steps), so that the
  /// program can end: the event loop ends on its own only when no box is open then.
  void SetOnClosed(std::function<void()> onClosed) { mOnClosed = std::move(onClosed); }

  TessavueContext& Context() { return mContext; }
  /// The session, once InitWindow ran.
  ShellSession* Session() { return mSession ? &*mSession : nullptr; }
  CanvasWidget* Surface() const { return mSurface; }
  QWidget* ClientArea() const;
  QScrollBar* HorizontalScrollBar() const { return mHorizontalBar; }
  QScrollBar* VerticalScrollBar() const { return mVerticalBar; }

 protected:
  /// The close steps (the setup written, the streams and the connection ended), then the
  /// window goes. Runs once.
  void closeEvent(QCloseEvent* event) override;

 private:
  class Client;
  void OnScrollBarAction(bool horizontal, int action);

  TessavueContext& mContext;
  std::optional<ShellSession> mSession;
  Client* mClient;
  QScrollBar* mHorizontalBar;
  QScrollBar* mVerticalBar;
  CanvasWidget* mSurface;
  QTimer mTimer;
  std::unique_ptr<ContextMenuController> mContextMenu;
  std::unique_ptr<DragController> mDrag;
  GridMouse* mMouse;
  std::function<QAction*(QMenu&)> mContextMenuChooser;
  std::function<void()> mOnClosed;
};
