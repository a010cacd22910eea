/*
 * Filters the drawing surface's mouse events and forwards them in client-area coordinates. A left
 * press starts a drag, a left release finishes it and applies its Release flags to the window, a
 * right release opens the context menu, and moves update the cursor. The surface is made the
 * filter's parent, so the filter goes when the surface does. Mouse tracking delivers moves even
 * with no button held.
 */
#include "shell/GridMouse.h"

#include <QMouseEvent>
#include <QWidget>

#include "shell/DragController.h"
#include "shell/MainWindow.h"

namespace {

// Arrow, and any other shape, falls through to the plain arrow cursor.
Qt::CursorShape QtCursor(CursorShape shape) {
  switch (shape) {
    case CursorShape::SizeWestEast: return Qt::SizeHorCursor;
    case CursorShape::SizeNorthSouth: return Qt::SizeVerCursor;
    case CursorShape::Arrow: break;
  }
  return Qt::ArrowCursor;
}

}  // namespace

GridMouse::GridMouse(MainWindow& window, DragController& drag, QWidget& surface)
    : QObject(&surface), mWindow(window), mDrag(drag), mSurface(surface) {
  surface.setMouseTracking(true);
  surface.installEventFilter(this);
}

void GridMouse::ShowCursorAt(int x, int y) {
  const Qt::CursorShape shape = QtCursor(mDrag.CursorAt(x, y));
  // The cursor is set only when the shape changes, not on every move.
  if (mSurface.cursor().shape() != shape) mSurface.setCursor(shape);
}

bool GridMouse::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Events for other objects, and other event types, go to the base filter unchanged.
  if (watched != &mSurface || (type != QEvent::MouseButtonPress &&
                               type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)) {
    return QObject::eventFilter(watched, event);
  }
  const auto* mouse = static_cast<QMouseEvent*>(event);
  // The surface sits below the horizontal bar, so its points are shifted into the client area the
  // controllers expect.
  const QPoint client = mSurface.mapTo(mWindow.ClientArea(), mouse->position().toPoint());
  const int x = client.x();
  const int y = client.y();
  if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
    if (const std::optional<CursorShape> shape = mDrag.Press(x, y)) {
      mSurface.setCursor(QtCursor(*shape));
    }
    // A left press is consumed even when it starts no drag.
    return true;
  }
  if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
    const DragController::Release release = mDrag.Finish(x, y);
    if (release.updateHorizontalBar) mWindow.UpdateHorizontalScrollBar();
    if (release.updateVerticalBar) mWindow.UpdateVerticalScrollBar();
    if (release.redraw) mWindow.OnRedraw();
    // Finish has cleared the drag, so the cursor is recomputed from what lies under the point now.
    ShowCursorAt(x, y);
    return true;
  }
  if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::RightButton) {
    mWindow.ShowContextMenu(x, y);
    return true;
  }
  // Moves are not consumed; they still reach the surface.
  if (type == QEvent::MouseMove) ShowCursorAt(x, y);
  return QObject::eventFilter(watched, event);
}
