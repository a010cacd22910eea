#pragma once
// The primitives every display widget, plot and the canvas draw with. Nothing above this
// interface calls OpenGL: the program draws through PlotOpenGl, tests through
// RecordingPrimitives. Whoever builds a widget or plot hands it the implementation to use
// (not owned; it must outlive them).
//
// Coordinates are integer pixels of the current projection (for a pane: origin at its
// bottom-left corner, y upward). Depth: 0 is nearest and -19 farthest; the depth test is
// less-or-equal, so at equal depth a later shape covers an earlier one. Colours are colour
// values (red in the low byte); alpha is passed on but blending is never enabled.
//
// Threads: UI thread only; implementations that draw need their context current.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/ColorRef.h"

class DrawingPrimitives {
 public:
  virtual ~DrawingPrimitives() = default;

  /// Starts a frame: model-view identity, colour and depth buffers cleared, depth test on.
  virtual void BeginScene() = 0;

  // The canvas's set-up of each area it draws: the viewport in window pixels, an orthographic
  // projection over the given pixel ranges with depths 0 to -20 visible (the model-view is
  // reset to the identity after it), and a translation of the model-view.
  virtual void SetViewport(int x, int y, int width, int height) = 0;
  virtual void SetOrthoProjection(int left, int right, int bottom, int top) = 0;
  virtual void Translate(int dx, int dy) = 0;

  /// One segment from (x1, y1) to (x2, y2).
  virtual void DrawLine(int x1, int y1, int x2, int y2, ColorRef color, float lineWidth,
                        int depth, float alpha) = 0;
  /// One connected line through the first `count` points (xs[i], ys[i]); with count <= 0 only
  /// the colour and width are set. The arrays must hold `count` elements.
  virtual void DrawLineStrip(const int* xs, const int* ys, int depth, int count, ColorRef color,
                             float lineWidth, float alpha) = 0;
  /// The same through interleaved points: `xy` holds x0, y0, x1, y1, ...; an odd last element
  /// is ignored. The form the long traces use.
  virtual void DrawLineStrip(std::span<const int> xy, int depth, ColorRef color,
                             float lineWidth, float alpha) = 0;
  /// One point per (xs[i], ys[i]) for the elements both vectors hold.
  virtual void DrawPoints(const std::vector<int>& xs, const std::vector<int16_t>& ys,
                          ColorRef color, float pointSize, int depth, float alpha) = 0;
  /// Polygon (x, y), (x + width, y), (x + width, y + height), (x, y + height).
  virtual void DrawFilledRect(int x, int y, int width, int height, int depth, ColorRef color,
                              float alpha) = 0;
  /// The same with x edges at the truncations toward zero of x and of x + width (saturated
  /// to the int range).
  virtual void DrawFilledRect(double x, int y, double width, int height, int depth,
                              ColorRef color, float alpha) = 0;
  /// Text with its baseline origin at (x, y, depth), opaque. Empty text draws nothing.
  virtual void DrawText(const std::wstring& text, int x, int y, int depth, ColorRef color) = 0;

  /// Pixel width of the text as DrawText draws it.
  virtual int GetTextWidth(const std::wstring& text) = 0;
  /// Pixel height of a line of text (the font's cell height).
  virtual int GetTextHeight(const std::wstring& text) = 0;
};
