#include "shell/WindowSnapshot.h"

#include <cstdio>
#include <utility>

#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include "shell/CanvasWidget.h"

namespace {

// The window's widgets, with each drawing surface's frame read back from its own framebuffer
// painted over its place: the widgets' grab does not see into a surface's OpenGL window.
QPixmap Picture(QWidget& window) {
  QPixmap picture = window.grab();
  QPainter painter(&picture);
  for (QWidget* child : window.findChildren<QWidget*>()) {
    auto* surface = dynamic_cast<CanvasWidget*>(child);
    if (surface == nullptr || !surface->isVisible()) continue;
    painter.drawImage(surface->mapTo(&window, QPoint(0, 0)), surface->grabFramebuffer());
  }
  return picture;
}

}  // namespace

bool ScheduleSnapshotFromEnvironment(QWidget& window, std::function<void()> close) {
  const QString path = qEnvironmentVariable("TESSAVUE_SNAPSHOT");
  if (path.isEmpty()) return false;
  bool valid = false;
  int delay = qEnvironmentVariableIntValue("TESSAVUE_SNAPSHOT_DELAY", &valid);
  if (!valid || delay < 0) delay = kDefaultSnapshotDelayMs;
  QTimer::singleShot(delay, &window, [&window, path, close = std::move(close)] {
    const bool saved = Picture(window).save(path, "PNG");
    std::fprintf(stderr,
                 saved ? "Tessavue: saved a picture of its window to %s\n"
                       : "Tessavue: could not save a picture of its window to %s\n",
                 path.toLocal8Bit().constData());
    close();
  });
  return true;
}
