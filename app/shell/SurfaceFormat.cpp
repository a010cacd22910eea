/*
 * Sets process-wide Qt defaults for the drawing surface.
 */
#include "shell/SurfaceFormat.h"

#include <QByteArray>
#include <QSurfaceFormat>
#include <QtGlobal>

void SetTessavueSurfaceFormat() {
  // A value already in the environment is left as it is; only an unset one becomes 0.
  if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING")) {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", QByteArrayLiteral("0"));
  }
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setVersion(2, 1);
  format.setDepthBufferSize(16);
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  QSurfaceFormat::setDefaultFormat(format);
}
