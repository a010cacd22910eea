#include "shell/CanvasWidget.h"

#include <QOpenGLContext>

#include "platform/UiServices.h"
#include "render/PlotOpenGl.h"
#include "shell/Canvas.h"

CanvasWidget::CanvasWidget(Canvas& canvas, PlotOpenGl& gl, UiServices& ui, QWidget* parent)
    : QOpenGLWidget(parent), mCanvas(canvas), mGl(gl), mUi(ui) {
  // Everything is drawn at every frame; nothing behind the widget shows through.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setUpdateBehavior(QOpenGLWidget::NoPartialUpdate);
}

void CanvasWidget::initializeGL() {
  if (context() == nullptr || !context()->isValid()) {
    mUi.ShowMessage(L"Error creating OGL Context", kFrameworkTitle, MessageIcon::Error);
    return;
  }
  // Also after the context was made again (the widget moved to another window): the glyph
  // lists belong to the context.
  mGl.Init();
}

void CanvasWidget::paintGL() {
  mCanvas.Draw();
  ++mFramesDrawn;
}
