#include "shell/CanvasWidget.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLWindow>
#include <QResizeEvent>

#include "platform/UiServices.h"
#include "render/PlotOpenGl.h"
#include "shell/Canvas.h"

class CanvasWidget::Window : public QOpenGLWindow {
 public:
  Window(CanvasWidget& owner, Canvas& canvas, PlotOpenGl& gl, UiServices& ui)
      : QOpenGLWindow(QOpenGLWindow::NoPartialUpdate),
        mOwner(owner),
        mCanvas(canvas),
        mGl(gl),
        mUi(ui) {
    // The keyboard stays with the main window (its accelerators).
    setFlag(Qt::WindowDoesNotAcceptFocus);
  }

  long frames = 0;

  /// One whole frame into the back buffer (the context current).
  void DrawFrame() {
    mCanvas.Draw();
    ++frames;
  }

 protected:
  void initializeGL() override {
    if (context() == nullptr || !context()->isValid()) {
      mUi.ShowMessage(L"Error creating OGL Context", kFrameworkTitle, MessageIcon::Error);
      return;
    }
    // Also after the context was made again: the glyph lists and kept pictures belong to it.
    mGl.Init();
  }
  void paintGL() override { DrawFrame(); }

  // The window's input goes to the widget, where the program watches it; the positions are
  // the same in both (the window fills the widget).
  void mousePressEvent(QMouseEvent* event) override { Forward(event); }
  void mouseReleaseEvent(QMouseEvent* event) override { Forward(event); }
  void mouseMoveEvent(QMouseEvent* event) override { Forward(event); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { Forward(event); }
  void wheelEvent(QWheelEvent* event) override { Forward(event); }
  void keyPressEvent(QKeyEvent* event) override { Forward(event); }
  void keyReleaseEvent(QKeyEvent* event) override { Forward(event); }

 private:
  void Forward(QEvent* event) { QCoreApplication::sendEvent(&mOwner, event); }

  CanvasWidget& mOwner;
  Canvas& mCanvas;
  PlotOpenGl& mGl;
  UiServices& mUi;
};

CanvasWidget::CanvasWidget(Canvas& canvas, PlotOpenGl& gl, UiServices& ui, QWidget* parent)
    : QWidget(parent), mWindow(new Window(*this, canvas, gl, ui)) {
  mContainer = QWidget::createWindowContainer(mWindow, this);
  mContainer->setFocusPolicy(Qt::NoFocus);
  mContainer->setGeometry(rect());
}

long CanvasWidget::FramesDrawn() const { return mWindow->frames; }

void CanvasWidget::RequestFrame() { mWindow->update(); }

QImage CanvasWidget::grabFramebuffer() {
  if (mWindow->context() == nullptr) return {};
  mWindow->makeCurrent();
  mWindow->DrawFrame();
  return mWindow->grabFramebuffer();
}

QOpenGLWindow& CanvasWidget::SurfaceWindow() { return *mWindow; }

void CanvasWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  mContainer->setGeometry(rect());
}

bool CanvasWidget::event(QEvent* event) {
  if (event->type() == QEvent::CursorChange) mWindow->setCursor(cursor());
  return QWidget::event(event);
}
