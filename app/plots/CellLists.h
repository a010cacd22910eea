#pragma once
// The cell lists of a plot's data sources: a list of cell numbers, empty for every cell. And
// where a spike record keeps its cell.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

/// How many times a cell list selects `cell`: 1 for the empty list, else the number of its
/// entries equal to it (0: not selected). A cell listed twice counts twice, live and from
/// files.
inline int CountSelections(const std::vector<int>& cells, uint32_t cell) {
  if (cells.empty()) return 1;
  return static_cast<int>(std::count(cells.begin(), cells.end(), static_cast<int>(cell)));
}

/// The cell number of a spike record of any of the three types (at byte 12 of each).
inline uint32_t SpikeRecordCell(const void* record) {
  uint32_t cell = 0;
  std::memcpy(&cell, static_cast<const unsigned char*>(record) + 12, sizeof cell);
  return cell;
}
