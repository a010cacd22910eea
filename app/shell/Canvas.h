#pragma once
// Canvas: draws the whole picture of the main window, a connection-status strip along the
// top and below it the grid of plot cells (each drawn by its plot, or marked "Empty Plot"),
// with light grey borders; and answers the main window's questions about the cursor (which
// cell, which border, the divider of a statistics panel).
//
// It owns no plot and no size: rows, columns and plots come from the plot container (plots by
// name), the visible area and the scroll position from the view state, the server texts from
// the streaming client's cached getters (none of them waits on the network).
//
// Coordinates (see GridGeometry for the grid): a grid point (gx, gy) is drawn at
// (gx - left, (height - strip) - (top - gy)) of the drawing area (origin bottom-left); a
// cursor point (x, y) of the main window's client area (origin top-left, y down; the drawing
// area starts kScrollBarBand pixels down) lies over the grid point
// (left + x, top + kScrollBarBand + strip - y).
//
// Threads: UI thread only; no lock of its own. Draw needs the drawing surface's context
// current (it runs inside the surface's paint). Each plot takes its own lock while it draws.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ColorRef.h"
#include "render/DrawingPrimitives.h"

class GridGeometry;
class PlotContainer;
class StreamingClient;
struct ViewState;

class Canvas {
 public:
  static constexpr int kStatusStripHeight = 20;
  /// The band above the drawing area that the horizontal scroll bar takes.
  static constexpr int kScrollBarBand = 15;
  static constexpr ColorRef kBorderColor = 0xEEEEEE;
  static constexpr ColorRef kLabelColor = 0x808080;
  static constexpr ColorRef kConnectedColor = 0x00FF00;
  static constexpr ColorRef kDisconnectedColor = 0x0000FF;
  static constexpr int kStripTextY = 6;
  static constexpr int kStripDepth = -8;

  /// None owned; all must outlive the canvas. The strip is shown at first.
  Canvas(PlotContainer& container, DrawingPrimitives& gl, StreamingClient& streams,
         ViewState& view);
  virtual ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  /// One whole frame: clears the view state's ready flag, starts the scene, draws the strip
  /// (when shown) and the visible cells, then leaves the viewport and projection on the
  /// whole drawing area. Always 0.
  int Draw();

  /// Shows or hides the strip (20 or 0 pixels); the next frame and the cursor tests use it.
  void SetShowConnectionStatus(bool show);
  bool GetShowConnectionStatus() const { return mShowConnectionStatus; }
  int GetStatusStripHeight() const { return mStatusStripHeight; }

  /// The cell under a cursor point: row and column (-1 when none); true when a plot is there.
  bool GetCellAtPoint(int x, int y, int& row, int& column) const;
  /// True, with the plot's row and column, when the point lies on the divider of the shown
  /// statistics panel of the plot under it; the outputs are written only then.
  bool GetPlotUnderCursor(int x, int y, int& row, int& column) const;
  /// Whether the point lies on a border drawn by the last frame (none before the first).
  bool IsOverColumnBorder(int x, int y) const;
  bool IsOverRowBorder(int x, int y) const;
  /// 0 and the column (row) whose border lies under the point, computed over the whole grid;
  /// -1 when none, the column then left unchanged and the row set to -1.
  int GetColumnAtBorder(int x, int y, int& column) const;
  int GetRowAtBorder(int x, int y, int& row) const;

  /// The borders the last frame drew, in grid coordinates where they show (GridGeometry):
  /// R(c) - 2 and R(c) - 1 (B(r) and B(r) + 1) for each drawn cell, in drawing order.
  const std::vector<int64_t>& GetColumnBorders() const { return mColumnBorders; }
  const std::vector<int64_t>& GetRowBorders() const { return mRowBorders; }

 private:
  void DrawConnectionStatus();
  void DrawPlots();
  void DrawCell(const GridGeometry& grid, int row, int column);
  /// Adds `text` (which must outlive the drawing) at x on the strip's line and returns the x
  /// after it.
  int AddStripText(std::vector<DrawingPrimitives::TextItem>& texts, const std::wstring& text, int x,
                   ColorRef color);
  int64_t GridX(int x) const;
  int64_t GridY(int y) const;

  PlotContainer& mContainer;
  DrawingPrimitives& mGl;
  StreamingClient& mStreams;
  ViewState& mView;

  std::vector<int64_t> mColumnBorders;
  std::vector<int64_t> mRowBorders;
  int mStatusStripHeight = kStatusStripHeight;
  bool mShowConnectionStatus = true;
  std::wstring mNameScratch;  ///< the name of the cell being drawn, kept to reuse its storage
};
