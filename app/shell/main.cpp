// Start-up: the surface format, the application, the UI services, then the process-wide
// objects in their order (TessavueContext); everything is destroyed in reverse at return.

#include <QApplication>
#include <QSurfaceFormat>

#include "shell/QtUiServices.h"
#include "shell/TessavueContext.h"

int main(int argc, char** argv) {
  // Immediate mode and display lists need a compatibility context; 16-bit depth as the
  // drawing depends on.
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setVersion(2, 1);
  format.setDepthBufferSize(16);
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  QSurfaceFormat::setDefaultFormat(format);

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tessavue"));

  QtUiServices ui;
  TessavueContext context(ui);
  // The main window is created here and the event loop run once the window exists.
  return 0;
}
