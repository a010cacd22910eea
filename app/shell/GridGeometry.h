#pragma once
// Where the cells of the plot grid lie, in grid coordinates: x grows to the right from 0 at
// the left edge of column 1, y grows upward from 0 at the top edge of row 1 (cells lie at
// negative y). Columns are separated by one pixel, rows adjoin:
//   L(1) = 0, R(c) = L(c) + width(c), L(c + 1) = R(c) + 1;
//   T(1) = 0, B(r) = T(r) - height(r), T(r + 1) = B(r).
// A cell holds the point (gx, gy) when L(c) < gx <= R(c) and B(r) <= gy < T(r); the gap
// pixel gx = L(c + 1) and the left edge gx = 0 belong to no cell.
//
// Built from the sizes in one pass (prefix sums), so every edge is O(1) and a hit test a
// binary search. Edges are 64-bit: a thousand columns of any int width cannot overflow them.
// Rows and columns are numbered from 1. Plain value; no lock.

#include <cstdint>
#include <vector>

class PlotContainer;

class GridGeometry {
 public:
  /// Sizes in pixels, column 1 and row 1 first.
  GridGeometry(const std::vector<int>& columnWidths, const std::vector<int>& rowHeights);
  /// The container's rows and columns as they are now (UI thread).
  static GridGeometry FromContainer(const PlotContainer& container);

  int NumColumns() const { return static_cast<int>(mRight.size()); }
  int NumRows() const { return static_cast<int>(mBottom.size()); }

  /// Edges of column c and row r (1-based, within the grid).
  int64_t Left(int column) const { return column == 1 ? 0 : mRight[Index(column) - 1] + 1; }
  int64_t Right(int column) const { return mRight[Index(column)]; }
  int64_t Top(int row) const { return row == 1 ? 0 : mBottom[Index(row) - 1]; }
  int64_t Bottom(int row) const { return mBottom[Index(row)]; }
  int ColumnWidth(int column) const { return mWidths[Index(column)]; }
  int RowHeight(int row) const { return mHeights[Index(row)]; }

  /// The grid's extent: R of the last column (widths and gaps), -B of the last row; 0 for
  /// an empty grid.
  int64_t ExtentX() const { return mRight.empty() ? 0 : mRight.back(); }
  int64_t ExtentY() const { return mBottom.empty() ? 0 : -mBottom.back(); }

  /// The cell holding (gx, gy): true with its row and column, else false with both -1.
  bool CellAt(int64_t gx, int64_t gy, int& row, int& column) const;
  /// Where the borders show, and so where the cursor grabs them. The canvas draws a cell's
  /// right border on the pixel edges R(c) - 1 and R(c), and its bottom border on the edges
  /// B(r) and B(r) + 1. A vertical line on an edge lights the pixel column left of it, which
  /// the cursor sees one grid x lower: the right border shows at gx = R(c) - 2 and R(c) - 1.
  /// A horizontal line lights the pixel row below its edge, which the cursor sees at the
  /// edge's own grid y: the bottom border shows at gy = B(r) and B(r) + 1.
  static constexpr int kColumnBorderOffset = 2;
  /// The first of the two grid x where column c's right border shows: R(c) - 2.
  int64_t ColumnBorderX(int column) const { return Right(column) - kColumnBorderOffset; }
  /// The column whose right border shows at gx (ColumnBorderX(c) or one more), or 0.
  int ColumnAtBorder(int64_t gx) const;
  /// The row whose bottom border shows at gy (gy == B(r) or B(r) + 1), or 0.
  int RowAtBorder(int64_t gy) const;

 private:
  static std::size_t Index(int oneBased) { return static_cast<std::size_t>(oneBased - 1); }

  std::vector<int> mWidths;
  std::vector<int> mHeights;
  std::vector<int64_t> mRight;   ///< R(c), increasing
  std::vector<int64_t> mBottom;  ///< B(r), decreasing
};
