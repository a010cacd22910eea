/*
 * Stands in for drawing by appending each call shown here to mCalls as a DrawCall, in call order,
 * so tests can read what a widget asked for. The kind says how xs and ys are read: a viewport
 * holds x and width in xs and y and height in ys; an ortho holds left/right and bottom/top; a rect
 * holds four corners. Text width is kCharWidth per character and height is kTextHeight, and width
 * queries are counted. CallsOf and Texts copy filtered parts of the record; Clear empties it and
 * resets the counter.
 */
#include "render/RecordingPrimitives.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Truncates toward zero and clamps to int: 3.9 gives 3, -3.9 gives -3, 3e9 gives INT_MAX; NaN
// fails both tests and gives INT_MIN.
int TruncateSaturated(double v) {
  v = std::trunc(v);
  if (!(v > -2147483648.0)) return std::numeric_limits<int>::min();
  if (!(v < 2147483647.0)) return std::numeric_limits<int>::max();
  return static_cast<int>(v);
}

DrawCall Make(DrawCall::Kind kind, std::vector<int> xs, std::vector<int> ys, int depth,
              ColorRef color, float size, float alpha) {
  DrawCall call;
  call.kind = kind;
  call.xs = std::move(xs);
  call.ys = std::move(ys);
  call.depth = depth;
  call.color = color;
  call.size = size;
  call.alpha = alpha;
  return call;
}

}  // namespace

// A default-constructed DrawCall marks the start of each scene in the record.
void RecordingPrimitives::BeginScene() { mCalls.push_back(DrawCall{}); }

void RecordingPrimitives::SetViewport(int x, int y, int width, int height) {
  mCalls.push_back(Make(DrawCall::Kind::Viewport, {x, width}, {y, height}, 0, 0, 0, 1));
}

void RecordingPrimitives::SetOrthoProjection(int left, int right, int bottom, int top) {
  mCalls.push_back(Make(DrawCall::Kind::Ortho, {left, right}, {bottom, top}, 0, 0, 0, 1));
}

void RecordingPrimitives::Translate(int dx, int dy) {
  mCalls.push_back(Make(DrawCall::Kind::Translate, {dx}, {dy}, 0, 0, 0, 1));
}

void RecordingPrimitives::DrawLine(int x1, int y1, int x2, int y2, ColorRef color, float lineWidth,
                                   int depth, float alpha) {
  mCalls.push_back(Make(DrawCall::Kind::Line, {x1, x2}, {y1, y2}, depth, color, lineWidth, alpha));
}

void RecordingPrimitives::DrawLineStrip(const int* xs, const int* ys, int depth, int count,
                                        ColorRef color, float lineWidth, float alpha) {
  DrawCall call = Make(DrawCall::Kind::LineStrip, {}, {}, depth, color, lineWidth, alpha);
  // A null pointer or a count of 0 or less records an empty strip instead of reading the arrays.
  if (count > 0 && xs != nullptr && ys != nullptr) {
    call.xs.assign(xs, xs + count);
    call.ys.assign(ys, ys + count);
  }
  mCalls.push_back(std::move(call));
}

void RecordingPrimitives::DrawLineStrip(std::span<const int> xy, int depth, ColorRef color,
                                        float lineWidth, float alpha) {
  DrawCall call = Make(DrawCall::Kind::LineStrip, {}, {}, depth, color, lineWidth, alpha);
  // An odd trailing element is ignored: 5 ints give 2 vertices.
  const std::size_t count = xy.size() / 2;
  call.xs.reserve(count);
  call.ys.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    call.xs.push_back(xy[2 * i]);
    call.ys.push_back(xy[2 * i + 1]);
  }
  mCalls.push_back(std::move(call));
}

void RecordingPrimitives::DrawPoints(const std::vector<int>& xs, const std::vector<int16_t>& ys,
                                     ColorRef color, float pointSize, int depth, float alpha) {
  DrawCall call = Make(DrawCall::Kind::Points, {}, {}, depth, color, pointSize, alpha);
  // Vectors of different lengths are cut to the shorter one.
  const std::size_t n = std::min(xs.size(), ys.size());
  call.xs.assign(xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(n));
  call.ys.assign(ys.begin(), ys.begin() + static_cast<std::ptrdiff_t>(n));
  mCalls.push_back(std::move(call));
}

void RecordingPrimitives::DrawFilledRect(int x, int y, int width, int height, int depth,
                                         ColorRef color, float alpha) {
  // Corners in order (x,y), (x+w,y), (x+w,y+h), (x,y+h): x=10, y=20, w=5, h=3 gives (10,20),
  // (15,20), (15,23), (10,23).
  mCalls.push_back(Make(DrawCall::Kind::FilledRect, {x, x + width, x + width, x},
                        {y, y, y + height, y + height}, depth, color, 0, alpha));
}

void RecordingPrimitives::DrawFilledRect(double x, int y, double width, int height, int depth,
                                         ColorRef color, float alpha) {
  const int left = TruncateSaturated(x);
  // The right edge is truncated from x + width, not from the width: x = 1.5, width = 2.0 gives
  // left 1 and right 3.
  const int right = TruncateSaturated(x + width);
  mCalls.push_back(Make(DrawCall::Kind::FilledRect, {left, right, right, left},
                        {y, y, y + height, y + height}, depth, color, 0, alpha));
}

void RecordingPrimitives::DrawText(const std::wstring& text, int x, int y, int depth,
                                   ColorRef color) {
  // Empty text is not recorded at all; other text is recorded with alpha 1.
  if (text.empty()) return;
  DrawCall call = Make(DrawCall::Kind::Text, {x}, {y}, depth, color, 0, 1);
  call.text = text;
  mCalls.push_back(std::move(call));
}

int RecordingPrimitives::GetTextWidth(const std::wstring& text) {
  ++mTextWidthQueries;
  // Each query adds one to the counter, so tests can tell how often text was measured.
  return kCharWidth * static_cast<int>(text.size());
}

int RecordingPrimitives::GetTextHeight(const std::wstring& /*text*/) { return kTextHeight; }

// Matching calls are copied in the order they were recorded.
std::vector<DrawCall> RecordingPrimitives::CallsOf(DrawCall::Kind kind) const {
  std::vector<DrawCall> out;
  for (const DrawCall& c : mCalls)
    if (c.kind == kind) out.push_back(c);
  return out;
}

std::vector<std::wstring> RecordingPrimitives::Texts() const {
  std::vector<std::wstring> out;
  for (const DrawCall& c : mCalls)
    if (c.kind == DrawCall::Kind::Text) out.push_back(c.text);
  return out;
}

// Clear also resets the width-query counter, so counts start again from zero.
void RecordingPrimitives::Clear() {
  mCalls.clear();
  mTextWidthQueries = 0;
}
