#pragma once
// MainWindow: the program's one top-level window. Its client area holds the horizontal
// scroll bar along the top, the vertical one along the right and the drawing surface
// (CanvasWidget) in the rest; a 100 ms timer redraws the whole grid through the canvas.
// The window keeps only the glue: the arithmetic is ScrollModel's, the drawing the
// canvas's, start-up and close the ShellSession's. The menu bar, the context menu, mouse
// editing of the grid and the bitmap snapshot belong in files of their own beside this one,
// calling the handlers below.
//
// UI thread only.

#include <memory>
#include <optional>

#include <QMainWindow>
#include <QTimer>

#include "shell/ScrollModel.h"
#include "shell/ShellSession.h"

class CanvasWidget;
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
  /// The timer's tick: a redraw.
  void OnTimer();
  /// Asks the surface for a new frame (drawn in its paint, soon after).
  void OnRedraw();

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
};
