#pragma once
// The drawing surface's mouse for the main window: a left-button press and release drag a
// column border, a row border or a statistics divider (DragController), the right button's
// release opens the cell's context menu, and the cursor follows what lies under the mouse.
// Points are handed on in the client area's coordinates (the surface lies below the
// horizontal scroll bar). Qt grabs the mouse from a press to its release, so a release
// outside the window still ends the drag.
//
// UI thread only.

#include <QObject>

class DragController;
class MainWindow;
class QWidget;

class GridMouse : public QObject {
 public:
  /// Watches `surface`; none owned, all must outlive this object.
  GridMouse(MainWindow& window, DragController& drag, QWidget& surface);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowCursorAt(int x, int y);

  MainWindow& mWindow;
  DragController& mDrag;
  QWidget& mSurface;
};
