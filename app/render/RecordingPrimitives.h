#pragma once
// A DrawingPrimitives for tests: keeps every call with its coordinates, depth and colour
// instead of drawing, and measures text by a fixed rule (6 pixels a character, 14 high), so
// layouts can be checked without a display or a font. Not thread-safe (UI thread only, like
// the real one).

#include <cstdint>
#include <string>
#include <vector>

#include "render/DrawingPrimitives.h"

struct DrawCall {
  enum class Kind {
    BeginScene,
    Viewport,    ///< xs {x, width}, ys {y, height}
    Ortho,       ///< xs {left, right}, ys {bottom, top}
    Translate,   ///< xs {dx}, ys {dy}
    Line,        ///< the two end points
    LineStrip,   ///< every vertex (none when the count was 0 or less)
    Points,      ///< every point
    FilledRect,  ///< the four corners in drawing order (x edges truncated for the double form)
    Text,        ///< xs {x}, ys {y}: the baseline origin; `text` holds the string
  };
  Kind kind = Kind::BeginScene;
  std::vector<int> xs;
  std::vector<int> ys;
  int depth = 0;
  ColorRef color = 0;
  float size = 0.0f;  ///< line width or point size
  float alpha = 1.0f;
  std::wstring text;
};

class RecordingPrimitives : public DrawingPrimitives {
 public:
  static constexpr int kCharWidth = 6;
  static constexpr int kTextHeight = 14;

  void BeginScene() override;
  void SetViewport(int x, int y, int width, int height) override;
  void SetOrthoProjection(int left, int right, int bottom, int top) override;
  void Translate(int dx, int dy) override;
  void DrawLine(int x1, int y1, int x2, int y2, ColorRef color, float lineWidth, int depth,
                float alpha) override;
  void DrawLineStrip(const int* xs, const int* ys, int depth, int count, ColorRef color,
                     float lineWidth, float alpha) override;
  void DrawLineStrip(std::span<const int> xy, int depth, ColorRef color, float lineWidth,
                     float alpha) override;
  void DrawPoints(const std::vector<int>& xs, const std::vector<int16_t>& ys, ColorRef color,
                  float pointSize, int depth, float alpha) override;
  void DrawFilledRect(int x, int y, int width, int height, int depth, ColorRef color,
                      float alpha) override;
  void DrawFilledRect(double x, int y, double width, int height, int depth, ColorRef color,
                      float alpha) override;
  void DrawText(const std::wstring& text, int x, int y, int depth, ColorRef color) override;
  /// 6 x the number of characters.
  int GetTextWidth(const std::wstring& text) override;
  /// 14 for every text.
  int GetTextHeight(const std::wstring& text) override;

  /// Every call since construction or the last Clear, in order.
  const std::vector<DrawCall>& Calls() const { return mCalls; }
  /// The calls of one kind, in order.
  std::vector<DrawCall> CallsOf(DrawCall::Kind kind) const;
  /// The texts drawn, in order.
  std::vector<std::wstring> Texts() const;
  /// How many times GetTextWidth was asked (to see that widths are cached).
  int TextWidthQueries() const { return mTextWidthQueries; }
  void Clear();

 private:
  std::vector<DrawCall> mCalls;
  int mTextWidthQueries = 0;
};
