#pragma once
// The drawing surface: a QOpenGLWidget (compatibility context, see SurfaceFormat.h) in which
// the canvas draws the whole frame at every paint. The context exists only once the widget
// is shown, so the text font is built in initializeGL and the canvas runs only in paintGL;
// Qt swaps the buffers after it.
//
// UI thread only.

#include <QOpenGLWidget>

class Canvas;
class PlotOpenGl;
class UiServices;

class CanvasWidget : public QOpenGLWidget {
 public:
  /// None owned; all must outlive the widget.
  CanvasWidget(Canvas& canvas, PlotOpenGl& gl, UiServices& ui, QWidget* parent = nullptr);

  /// Frames drawn so far.
  long FramesDrawn() const { return mFramesDrawn; }

 protected:
  void initializeGL() override;
  void paintGL() override;

 private:
  Canvas& mCanvas;
  PlotOpenGl& mGl;
  UiServices& mUi;
  long mFramesDrawn = 0;
};
