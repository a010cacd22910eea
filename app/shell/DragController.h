#pragma once
// Mouse editing of the grid without the toolkit: a left-button press on a column border, a
// row border or a plot's statistics divider starts a drag; the release applies the new size
// (only then); the cursor shape follows what lies under the mouse. Points are in the main
// window's client coordinates, as the canvas's cursor tests take them.
//
// A press tests the column border first, then the row border, then the divider. At the
// release a column becomes old width + (x - start) and a row old height + (y - start), both
// at least the container's minimum (a drag far past it leaves the minimum, with no error
// box); a divider moves by (start - x) pixels, so dragging it left widens the statistics
// panel, if the cell still holds a plot.
//
// UI thread only; no lock. The shell's mouse handlers feed it and show its cursor.

#include <optional>

class Canvas;
class PlotContainer;

enum class CursorShape { Arrow, SizeWestEast, SizeNorthSouth };

class DragController {
 public:
  enum class Drag { None, Column, Row, Divider };

  /// What the window does after a release.
  struct Release {
    bool updateHorizontalBar = false;
    bool updateVerticalBar = false;
    bool redraw = false;
  };

  /// Neither owned; both must outlive the controller.
  DragController(const Canvas& canvas, PlotContainer& container);

  /// A left-button press: the cursor to show once a drag starts; nothing when the point hits
  /// no border or divider (no drag then).
  std::optional<CursorShape> Press(int x, int y);
  /// A left-button release: applies the drag under way, if any, and ends it.
  Release Finish(int x, int y);
  /// The cursor for the mouse at (x, y), with or without a drag under way.
  CursorShape CursorAt(int x, int y) const;

  Drag Current() const { return mDrag; }
  /// The 1-based row and column of the drag (-1 when none applies).
  int Row() const { return mRow; }
  int Column() const { return mColumn; }

 private:
  const Canvas& mCanvas;
  PlotContainer& mContainer;
  Drag mDrag = Drag::None;
  int mStart = -1;  ///< x (column or divider drag) or y (row drag) at the press
  int mRow = -1;
  int mColumn = -1;
};
