/*
 * Turns left-button presses and releases into resizes of the grid. Press decides the kind of drag
 * and remembers the start coordinate and the column, row or cell concerned. Finish reads the
 * current size from the container, applies the clamped delta, then clears all drag state, so each
 * Finish needs a Press before it to change anything. CursorAt reports the shape for the point or
 * for the drag under way.
 */
#include "shell/DragController.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "container/PlotContainer.h"
#include "shell/Canvas.h"

namespace {

// old + delta, held to the container's pane sizes: it refuses others with an error box,
// whereas a drag past the smallest (largest) means "as small (large) as it goes".
int ResizedTo(int old, int delta) {
  // The sum is taken in 64 bits so that old + delta cannot overflow int before clamping. For
  // example, old 200 and delta -500 give -300, which clamps to kMinPaneSize.
  const int64_t size = int64_t{old} + delta;
  return static_cast<int>(
      std::clamp<int64_t>(size, PlotContainer::kMinPaneSize, PlotContainer::kMaxPaneSize));
}

}  // namespace

DragController::DragController(const Canvas& canvas, PlotContainer& container)
    : mCanvas(canvas), mContainer(container) {}

std::optional<CursorShape> DragController::Press(int x, int y) {
  if (mCanvas.IsOverColumnBorder(x, y)) {
    int column = -1;
    // A border lookup that does not return 0 starts no column drag, and the row border is tested
    // next.
    if (mCanvas.GetColumnAtBorder(x, y, column) == 0) {
      mDrag = Drag::Column;
      mStart = x;
      mColumn = column;
      mRow = -1;
      return CursorShape::SizeWestEast;
    }
  }
  if (mCanvas.IsOverRowBorder(x, y)) {
    int row = -1;
    if (mCanvas.GetRowAtBorder(x, y, row) == 0) {
      mDrag = Drag::Row;
      mStart = y;
      mRow = row;
      mColumn = -1;
      return CursorShape::SizeNorthSouth;
    }
  }
  int row = -1;
  int column = -1;
  // A divider drag keeps the cell, because Finish looks up the plot's name there at release.
  if (mCanvas.GetPlotUnderCursor(x, y, row, column)) {
    mDrag = Drag::Divider;
    mStart = x;
    mRow = row;
    mColumn = column;
    return CursorShape::SizeWestEast;
  }
  return std::nullopt;
}

DragController::Release DragController::Finish(int x, int y) {
  Release release;
  switch (mDrag) {
    case Drag::None: return release;
    case Drag::Column: {
      const int old = mContainer.GetColumnWidth(mColumn);
      // A column whose width is not positive is left unchanged, but the bar is still flagged for
      // an update.
      if (old > 0) mContainer.SetColumnWidth(mColumn, ResizedTo(old, x - mStart));
      release.updateHorizontalBar = true;
      break;
    }
    case Drag::Row: {
      const int old = mContainer.GetRowHeight(mRow);
      if (old > 0) mContainer.SetRowHeight(mRow, ResizedTo(old, y - mStart));
      release.updateVerticalBar = true;
      break;
    }
    case Drag::Divider: {
      std::wstring name;
      if (mContainer.GetPlotName(mRow, mColumn, name) == 0) {
        // Dragging the divider 30 pixels left gives mStart - x = +30.
        mContainer.AdjustStatsBarPosition(name, mStart - x);
      }
      release.updateHorizontalBar = true;
      break;
    }
  }
  release.redraw = true;
  mDrag = Drag::None;
  mStart = -1;
  mRow = -1;
  mColumn = -1;
  return release;
}

CursorShape DragController::CursorAt(int x, int y) const {
  // During a row drag the vertical cursor stays even after the mouse leaves the border; column and
  // divider drags likewise keep the horizontal one.
  if (mDrag == Drag::Row || mCanvas.IsOverRowBorder(x, y)) return CursorShape::SizeNorthSouth;
  if (mDrag == Drag::Column || mDrag == Drag::Divider || mCanvas.IsOverColumnBorder(x, y)) {
    return CursorShape::SizeWestEast;
  }
  int row = -1;
  int column = -1;
  if (mCanvas.GetPlotUnderCursor(x, y, row, column)) return CursorShape::SizeWestEast;
  return CursorShape::Arrow;
}
