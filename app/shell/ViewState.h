#pragma once
// The record through which the main window, the canvas, the script processor and the
// display-properties dialog agree on the visible part of the grid.
//
// Grid coordinates: x grows to the right from 0 at the left edge of column 1; y grows upward
// from 0 at the top edge of row 1, so the cells lie at negative y. Columns are separated by
// one pixel; rows adjoin. UI thread only; not locked.

struct ViewState {
  int width = 0;                   ///< drawing area, pixels (written on resize)
  int height = 0;                  ///< drawing area, pixels (written on resize)
  int top = 0;                     ///< grid y at the top edge: 0, or negative when scrolled down
  int bottom = 0;                  ///< top - height
  int right = 0;                   ///< left + width
  int left = 0;                    ///< grid x at the left edge: 0, or positive when scrolled right
  void* mainWindow = nullptr;      ///< the main window (not owned); set at start-up
  void* deviceContext = nullptr;   ///< unused on this platform; kept for the record's layout
  void* drawingContext = nullptr;  ///< unused on this platform; kept for the record's layout
  int colorCount = 0;              ///< KColor::GetNumColors, set at start-up
  int ready = 0;  ///< 1 after a resize: the next paint draws a frame before it swaps
  int spare = 0;  ///< always 0
};

/// Every field to 0, then the ready flag to 1.
void ResetViewState(ViewState& state);
