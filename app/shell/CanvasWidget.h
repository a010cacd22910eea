#pragma once
// The drawing surface: an OpenGL window (QOpenGLWindow, compatibility context, see
// SurfaceFormat.h) inside a widget of the main window, in which the canvas draws the whole
// frame at every paint straight into the window's buffers; Qt swaps them after it. (A
// QOpenGLWidget would draw into a framebuffer of its own that Qt copies into the window with
// textured quads at every frame: on software OpenGL that copy alone costs several times what
// the canvas's frame does.) The context exists only once the window is shown, so the text
// font is built in initializeGL and the canvas runs only in paintGL.
//
// To the rest of the program the surface is this widget: the window's mouse and key events
// are handed to it (GridMouse watches it), its cursor is the window's, and grabFramebuffer
// reads a frame back.
//
// UI thread only.

#include <QImage>
#include <QWidget>

class Canvas;
class PlotOpenGl;
class QOpenGLWindow;
class UiServices;

class CanvasWidget : public QWidget {
 public:
  /// None owned; all must outlive the widget.
  CanvasWidget(Canvas& canvas, PlotOpenGl& gl, UiServices& ui, QWidget* parent = nullptr);

  /// Frames drawn so far.
  long FramesDrawn() const;
  /// Asks for a new frame, drawn in the window's paint soon after.
  void RequestFrame();
  /// A frame drawn now and read back (not shown): the drawing area's pixels. Null while the
  /// window has no context.
  QImage grabFramebuffer();
  /// The window drawn into; its frameSwapped signal follows the swap of every frame.
  QOpenGLWindow& SurfaceWindow();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  class Window;
  Window* mWindow;      ///< owned by the container
  QWidget* mContainer;  ///< the window's place among the widgets, filling this one
};
