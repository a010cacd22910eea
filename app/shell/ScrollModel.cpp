/*
 * Does the scroll arithmetic on a ViewState. Client sizes become odd drawing sizes. The view's
 * offsets become a scroll-bar page and position in thumb units of 0..kScrollRange, and scroll
 * codes move those offsets. Horizontal offsets run rightward from left = 0. Vertical offsets run
 * downward from top = 0 as negative values, so bottom = top - height. 64-bit intermediates are
 * saturated back to int so that right and bottom stay representable. The Update and Scroll
 * functions read the width and height that ApplyClientSize stored.
 */
#include "shell/ScrollModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "shell/ViewState.h"

namespace ScrollModel {

namespace {

int Saturate(int64_t value) {
  return static_cast<int>(
      std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

/// An odd drawing size from a client size, at least 1.
int DrawingSize(int clientSize) {
  // An even difference such as 784 becomes 783, and a result of 0 or less becomes 1.
  int size = clientSize - kBarThickness;
  if (size % 2 == 0) --size;
  return std::max(size, 1);
}

/// The page: the visible share of the extent in thumb units, truncated, at most the range.
int Page(int visible, int64_t extent) {
  // Callers pass only a positive extent. For a visible size of 500 and an extent of 2000, the
  // share is 0.25, so the page is a quarter of kScrollRange. A visible size larger than the extent
  // is capped at the full range.
  const double share = static_cast<double>(visible) / static_cast<double>(extent);
  return static_cast<int>(std::min<double>(kScrollRange, std::trunc(share * kScrollRange)));
}

/// The position of a scroll offset in thumb units (truncated), within 0..kScrollRange.
int Position(int64_t offset, int64_t extent) {
  // The product is computed in 64 bits before dividing, so large offsets do not overflow.
  return static_cast<int>(std::clamp<int64_t>(offset * kScrollRange / extent, 0, kScrollRange));
}

/// The scroll offset a thumb position stands for.
int64_t OffsetAtThumb(int64_t extent, int thumb) { return extent * thumb / (kScrollRange + 1); }

/// Half a page, truncated toward zero.
int64_t HalfPage(int size) { return static_cast<int64_t>(std::trunc(size * 0.5)); }

int PlotAreaHeight(const ViewState& view, int stripHeight) {
  // The strip's height is subtracted, but at least 1 is kept.
  return std::max(view.height - stripHeight, 1);
}

}  // namespace

int MaxThumbPosition(int page) {
  // A page that covers the whole range leaves no room, so the result is 0. A page of 0 or less
  // counts as 0 and gives kScrollRange + 1.
  return page >= kScrollRange ? 0 : kScrollRange - std::max(page, 0) + 1;
}

bool ApplyClientSize(ViewState& view, int clientWidth, int clientHeight) {
  // A size out of bounds, such as the zero height of a minimised window, leaves the view unchanged
  // and returns false.
  if (clientWidth < 1 || clientWidth > kMaxClientSize || clientHeight < kMinClientHeight ||
      clientHeight > kMaxClientSize) {
    return false;
  }
  view.width = DrawingSize(clientWidth);
  view.height = DrawingSize(clientHeight);
  // right and bottom follow from the kept left and top, saturated to int.
  view.bottom = Saturate(int64_t{view.top} - view.height);
  view.right = Saturate(int64_t{view.left} + view.width);
  view.ready = 1;
  return true;
}

ScrollBarSetting UpdateHorizontal(ViewState& view, int64_t extentX) {
  // A grid narrower than the drawing area snaps back to its start.
  if (view.width > extentX) {
    view.left = 0;
    view.right = view.width;
  }
  // For an empty grid the bar gets a value-initialised setting.
  if (extentX <= 0) return {};
  return {Page(view.width, extentX), Position(view.left, extentX)};
}

ScrollBarSetting UpdateVertical(ViewState& view, int64_t extentY, int stripHeight) {
  const int area = PlotAreaHeight(view, stripHeight);
  if (area > extentY) {
    view.top = 0;
    view.bottom = -view.height;
  }
  if (extentY <= 0) return {};
  // top is 0 or negative as the view moves down, so its negation is the offset.
  return {Page(area, extentY), Position(-int64_t{view.top}, extentY)};
}

bool ScrollHorizontally(ViewState& view, ScrollCode code, int thumb, int64_t extentX) {
  int64_t left = view.left;
  switch (code) {
    case ScrollCode::LineBack:
      // LineBack at the left edge reports that nothing moved, so the caller skips the redraw. The
      // vertical LineBack at top 0 still reports a move.
      if (left <= 0) return false;
      --left;
      break;
    case ScrollCode::LineForward: ++left; break;
    case ScrollCode::PageBack: left = std::max<int64_t>(0, left - HalfPage(view.width)); break;
    // Forward moves are not capped by the extent, only by the int limit below.
    case ScrollCode::PageForward: left += HalfPage(view.width); break;
    case ScrollCode::ThumbPosition:
    case ScrollCode::ThumbTrack: left = OffsetAtThumb(extentX, thumb); break;
    case ScrollCode::ToStart: left = 0; break;
    // ToEnd shows the last full drawing width, or 0 when the grid is narrower.
    case ScrollCode::ToEnd: left = std::max<int64_t>(extentX - view.width, 0); break;
    case ScrollCode::EndScroll: break;
  }
  // Keep right = left + width within int.
  view.left =
      Saturate(std::min<int64_t>(left, int64_t{std::numeric_limits<int>::max()} - view.width));
  view.right = view.left + view.width;
  return true;
}

bool ScrollVertically(ViewState& view, ScrollCode code, int thumb, int64_t extentY,
                      int stripHeight) {
  int64_t top = view.top;
  switch (code) {
    case ScrollCode::LineBack:
      if (top < 0) ++top;
      break;
    case ScrollCode::LineForward: --top; break;
    // PageBack stops at 0, the first row.
    case ScrollCode::PageBack: top = std::min<int64_t>(0, top + HalfPage(view.height)); break;
    case ScrollCode::PageForward: top -= HalfPage(view.height); break;
    case ScrollCode::ThumbPosition:
    case ScrollCode::ThumbTrack: top = -OffsetAtThumb(extentY, thumb); break;
    case ScrollCode::ToStart: top = 0; break;
    case ScrollCode::ToEnd:
      // ToEnd aligns the grid's end with the bottom of the plot area. For an area of 500 and an
      // extent of 2000, top becomes -1500. A grid shorter than the area gives top 0.
      top = std::min<int64_t>(PlotAreaHeight(view, stripHeight) - extentY, 0);
      break;
    case ScrollCode::EndScroll: break;
  }
  // Keep bottom = top - height within int.
  view.top =
      Saturate(std::max<int64_t>(top, int64_t{std::numeric_limits<int>::min()} + view.height));
  // Because top was raised to at least INT_MIN + height, this subtraction cannot overflow.
  view.bottom = view.top - view.height;
  return true;
}

}  // namespace ScrollModel
