#include "shell/GridGeometry.h"

#include <algorithm>

#include "container/PlotContainer.h"

GridGeometry::GridGeometry(const std::vector<int>& columnWidths, const std::vector<int>& rowHeights)
    : mWidths(columnWidths), mHeights(rowHeights) {
  mRight.reserve(mWidths.size());
  int64_t right = -1;  // so that L(1) = right + 1 = 0
  for (int width : mWidths) {
    right += 1 + width;
    mRight.push_back(right);
  }
  mBottom.reserve(mHeights.size());
  int64_t bottom = 0;
  for (int height : mHeights) {
    bottom -= height;
    mBottom.push_back(bottom);
  }
}

GridGeometry GridGeometry::FromContainer(const PlotContainer& container) {
  std::vector<int> widths(static_cast<std::size_t>(std::max(0, container.GetNumColumns())));
  for (std::size_t c = 0; c < widths.size(); ++c) {
    widths[c] = container.GetColumnWidth(static_cast<int>(c) + 1);
  }
  std::vector<int> heights(static_cast<std::size_t>(std::max(0, container.GetNumRows())));
  for (std::size_t r = 0; r < heights.size(); ++r) {
    heights[r] = container.GetRowHeight(static_cast<int>(r) + 1);
  }
  return GridGeometry(widths, heights);
}

bool GridGeometry::CellAt(int64_t gx, int64_t gy, int& row, int& column) const {
  row = -1;
  column = -1;
  // The first column whose right edge is at or right of gx, the first row whose bottom edge
  // is at or below gy; each holds the point unless it lies left of (above) them.
  const auto c = std::lower_bound(mRight.begin(), mRight.end(), gx);
  if (c == mRight.end()) return false;
  const int foundColumn = static_cast<int>(c - mRight.begin()) + 1;
  if (!(Left(foundColumn) < gx)) return false;
  const auto r = std::partition_point(mBottom.begin(), mBottom.end(),
                                      [gy](int64_t bottom) { return bottom > gy; });
  if (r == mBottom.end()) return false;
  const int foundRow = static_cast<int>(r - mBottom.begin()) + 1;
  if (!(gy < Top(foundRow))) return false;
  row = foundRow;
  column = foundColumn;
  return true;
}

int GridGeometry::ColumnAtBorder(int64_t gx) const {
  // gx shows column c's border when R(c) is gx + 2 or gx + 1.
  const int64_t right = gx + kColumnBorderOffset;
  const auto c = std::lower_bound(mRight.begin(), mRight.end(), right - 1);
  if (c == mRight.end() || (*c != right && *c != right - 1)) return 0;
  return static_cast<int>(c - mRight.begin()) + 1;
}

int GridGeometry::RowAtBorder(int64_t gy) const {
  const auto r = std::partition_point(mBottom.begin(), mBottom.end(),
                                      [gy](int64_t bottom) { return bottom > gy; });
  if (r == mBottom.end() || (*r != gy && *r != gy - 1)) return 0;
  return static_cast<int>(r - mBottom.begin()) + 1;
}
