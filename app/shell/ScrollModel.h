#pragma once
// The main window's resize and scroll arithmetic, as pure functions over the view state: the
// drawing area from the client size, the scroll bars' page and position from the scroll
// position and the grid's extent, and the scroll position from a scroll-bar action.
//
// Scroll bars count in thumb units: positions 0..kScrollRange, a page of at most
// kScrollRange units standing for the visible part. The horizontal extent is the grid's
// width with its one-pixel column gaps; the vertical one its height, seen through the plot
// area (the drawing height less the status strip), so the last column and row can be
// reached. Products are taken in 64 bits (extents beyond 65,537 pixels are reachable), and
// the results saturate to the view state's int range.
//
// UI thread only, like the view state.

#include <cstdint>

struct ViewState;

namespace ScrollModel {

/// The last thumb unit of a scroll bar.
inline constexpr int kScrollRange = 32766;
/// The band each scroll bar takes off the client area (the horizontal one at the top, the
/// vertical one at the right).
inline constexpr int kBarThickness = 15;
/// Client sizes OnSize accepts: width 1..10000, height 16..10000 (below 16 a minimised window).
inline constexpr int kMaxClientSize = 10000;
inline constexpr int kMinClientHeight = 16;

/// A scroll-bar action, in the window system's terms: back is left or up, forward right or
/// down.
enum class ScrollCode {
  LineBack,
  LineForward,
  PageBack,
  PageForward,
  ThumbPosition,
  ThumbTrack,
  ToStart,  ///< the left edge or the top
  ToEnd,    ///< the right edge or the bottom
  EndScroll,
};

/// What a scroll bar shows: the visible share as a page of thumb units, and the position.
struct ScrollBarSetting {
  int page = kScrollRange;
  int position = 0;
  bool operator==(const ScrollBarSetting&) const = default;
};

/// The highest position a bar with this page can take (the window system's range end less
/// the page, plus one); 0 when the page covers the whole range.
int MaxThumbPosition(int page);

/// The drawing area for a client area of this size: both less the bar's band, an even result
/// made odd by one less, and at least 1 (a window manager may allow a client narrower than
/// the band). Sets width, height, bottom = top - height, right = left + width and the ready
/// flag. False, with the view state unchanged, for a client outside the accepted sizes.
bool ApplyClientSize(ViewState& view, int clientWidth, int clientHeight);

/// The horizontal bar for a grid `extentX` pixels wide (column widths and gaps). When the
/// whole grid fits, the view goes back to its left edge first.
ScrollBarSetting UpdateHorizontal(ViewState& view, int64_t extentX);
/// The vertical bar for a grid `extentY` pixels high seen through the plot area (the drawing
/// height less `stripHeight`). When the whole grid fits, the view goes back to its top first.
/// An empty grid changes nothing but the view's return to the top.
ScrollBarSetting UpdateVertical(ViewState& view, int64_t extentY, int stripHeight);

/// Moves left (and right with it) for one action; `thumb` is the bar's position for the thumb
/// codes. False when nothing is to be done (a line left at the left edge): then no update and
/// no redraw follow.
bool ScrollHorizontally(ViewState& view, ScrollCode code, int thumb, int64_t extentX);
/// Moves top (and bottom with it) for one action. Always true: even a line up at the top is
/// followed by an update and a redraw.
bool ScrollVertically(ViewState& view, ScrollCode code, int thumb, int64_t extentY,
                      int stripHeight);

}  // namespace ScrollModel
