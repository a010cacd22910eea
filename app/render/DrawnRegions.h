#pragma once
// Where a frame has drawn so far, in window pixels, so that a kept picture shown later in the
// frame knows which of its pixels may lie over earlier drawing. A picture is copied as it is
// (colour and depth) only where nothing was drawn before it: there the frame still holds what
// it was cleared to, and the copy gives what drawing the picture's content would have given.
// Where earlier drawing may lie under it, the picture goes through the depth test instead.
//
// Rectangles are half-open: [x0, x1) x [y0, y1). Drawing is noted conservatively (a line's
// rectangle reaches a pixel beyond its end points), never too small. Pure arithmetic: no
// OpenGL here.

#include <algorithm>
#include <climits>
#include <vector>

struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  /// Everything: what is noted when the mapping to pixels is not known.
  static PixelRect All() { return {INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2}; }

  bool Empty() const { return x0 >= x1 || y0 >= y1; }
  int Width() const { return x1 - x0; }
  int Height() const { return y1 - y0; }
  bool Contains(const PixelRect& r) const {
    return r.Empty() || (r.x0 >= x0 && r.y0 >= y0 && r.x1 <= x1 && r.y1 <= y1);
  }
  PixelRect Intersect(const PixelRect& r) const {
    return {std::max(x0, r.x0), std::max(y0, r.y0), std::min(x1, r.x1), std::min(y1, r.y1)};
  }
  /// The smallest rectangle holding both (an empty one adds nothing).
  PixelRect Union(const PixelRect& r) const {
    if (Empty()) return r;
    if (r.Empty()) return *this;
    return {std::min(x0, r.x0), std::min(y0, r.y0), std::max(x1, r.x1), std::max(y1, r.y1)};
  }
  PixelRect Grown(int by) const { return {x0 - by, y0 - by, x1 + by, y1 + by}; }
  PixelRect Moved(int dx, int dy) const { return {x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
  bool operator==(const PixelRect&) const = default;
};

/// A few rectangles that together hold every rectangle added: overlapping ones are joined,
/// and when there are too many the two whose join wastes least become one.
class RectList {
 public:
  static constexpr std::size_t kMost = 12;

  void Clear() { mRects.clear(); }
  void Add(PixelRect rect);
  const std::vector<PixelRect>& Rects() const { return mRects; }
  bool Empty() const { return mRects.empty(); }
  PixelRect Bounds() const;
  /// Each rectangle cut to `clip`, the empty ones left out.
  RectList Clipped(const PixelRect& clip) const;

 private:
  std::vector<PixelRect> mRects;
};

class DrawnRegions {
 public:
  /// A new frame: nothing drawn.
  void Clear();
  /// Notes drawing over `rect`; consecutive notes of one run are kept as their union.
  void Note(const PixelRect& rect);
  /// Ends the current run (the next note starts a rectangle of its own): called where the
  /// drawing moves to another place, so that one run's union does not spread over its
  /// neighbours.
  void EndRun();

  /// `area` cut into rectangles that no earlier drawing touches (`clean`) and rectangles that
  /// some may (`touched`); together they cover `area` once.
  struct Split {
    std::vector<PixelRect> clean;
    std::vector<PixelRect> touched;
  };
  Split SplitArea(const PixelRect& area) const;

  /// The rectangles noted so far (the open run last).
  std::vector<PixelRect> Rects() const;

 private:
  std::vector<PixelRect> mClosed;
  PixelRect mRun;
};
