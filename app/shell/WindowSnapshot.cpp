#include "shell/WindowSnapshot.h"

#include <cstdio>

#include <QPixmap>
#include <QTimer>
#include <QWidget>

bool ScheduleSnapshotFromEnvironment(QWidget& window) {
  const QString path = qEnvironmentVariable("TESSAVUE_SNAPSHOT");
  if (path.isEmpty()) return false;
  bool valid = false;
  int delay = qEnvironmentVariableIntValue("TESSAVUE_SNAPSHOT_DELAY", &valid);
  if (!valid || delay < 0) delay = kDefaultSnapshotDelayMs;
  QTimer::singleShot(delay, &window, [&window, path] {
    const bool saved = window.grab().save(path, "PNG");
    std::fprintf(stderr, saved ? "Tessavue: saved a picture of its window to %s\n"
                               : "Tessavue: could not save a picture of its window to %s\n",
                 path.toLocal8Bit().constData());
    window.close();
  });
  return true;
}
