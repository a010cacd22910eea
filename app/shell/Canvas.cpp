#include "shell/Canvas.h"

#include <algorithm>

#include "container/PlotContainer.h"
#include "platform/StreamingClient.h"
#include "render/DrawingPrimitives.h"
#include "shell/GridGeometry.h"
#include "shell/ViewState.h"

namespace {

constexpr wchar_t kEmptyPlotText[] = L"Empty Plot";

}  // namespace

Canvas::Canvas(PlotContainer& container, DrawingPrimitives& gl, StreamingClient& streams,
               ViewState& view)
    : mContainer(container), mGl(gl), mStreams(streams), mView(view) {}

Canvas::~Canvas() = default;

int Canvas::Draw() {
  mView.ready = 0;
  mGl.BeginScene();
  if (mShowConnectionStatus) DrawConnectionStatus();
  DrawPlots();
  // Later drawing in this frame uses whole-area coordinates.
  mGl.SetViewport(0, 0, mView.width, mView.height);
  mGl.SetOrthoProjection(0, mView.width, 0, mView.height);
  return 0;
}

void Canvas::SetShowConnectionStatus(bool show) {
  mShowConnectionStatus = show;
  mStatusStripHeight = show ? kStatusStripHeight : 0;
}

// ---- The frame ----------------------------------------------------------------------------

int Canvas::AddStripText(std::vector<DrawingPrimitives::TextItem>& texts, const std::wstring& text,
                         int x, ColorRef color) {
  texts.push_back({&text, x, kStripTextY, kStripDepth, color});
  return x + mGl.GetTextWidth(text);
}

void Canvas::DrawConnectionStatus() {
  mGl.SetViewport(0, mView.height - mStatusStripHeight, mView.width, mStatusStripHeight);
  mGl.SetOrthoProjection(0, mView.width, 0, mStatusStripHeight);

  // Asked once a frame, in this order; every getter answers from the client's cache.
  const bool connected = mStreams.AreWeConnected();
  const std::wstring application = mStreams.GetServerApplicationName();
  const std::wstring pcName = mStreams.GetServerPCName();
  const std::wstring address = mStreams.GetServerIPAddress();
  const ColorRef status = connected ? kConnectedColor : kDisconnectedColor;

  static const std::wstring kStatus = L"Connection Status: ";
  static const std::wstring kConnected = L"Connected";
  static const std::wstring kDisconnected = L"Disconnected";
  static const std::wstring kApplication = L"     Server Application: ";
  static const std::wstring kPcName = L"     Server PC Name: ";
  static const std::wstring kAddress = L"     Server IP Address: ";
  // The texts one after the other on one line, drawn in one go.
  std::vector<DrawingPrimitives::TextItem> texts;
  int x = 2;
  x = AddStripText(texts, kStatus, x, kLabelColor);
  x = AddStripText(texts, connected ? kConnected : kDisconnected, x, status);
  x = AddStripText(texts, kApplication, x, kLabelColor);
  x = AddStripText(texts, application, x, status);
  x = AddStripText(texts, kPcName, x, kLabelColor);
  x = AddStripText(texts, pcName, x, status);
  x = AddStripText(texts, kAddress, x, kLabelColor);
  AddStripText(texts, address, x, status);
  mGl.DrawTexts(texts);
  mGl.DrawLine(0, 0, mView.width, 0, kBorderColor, 1.0f, kStripDepth, 1.0f);
}

void Canvas::DrawPlots() {
  const int plotAreaHeight = mView.height - mStatusStripHeight;
  mGl.SetViewport(0, 0, mView.width, plotAreaHeight);
  mGl.SetOrthoProjection(0, mView.width, 0, plotAreaHeight);
  mColumnBorders.clear();
  mRowBorders.clear();

  // Sizes are read every frame, so a change shows at the next one. Rows and cells wholly
  // outside the view are skipped before any plot is asked to draw.
  const GridGeometry grid = GridGeometry::FromContainer(mContainer);
  for (int r = 1; r <= grid.NumRows(); ++r) {
    if (grid.Top(r) < mView.bottom || grid.Bottom(r) > mView.top) continue;
    for (int c = 1; c <= grid.NumColumns(); ++c) {
      if (grid.Left(c) > mView.right || grid.Right(c) < mView.left) continue;
      DrawCell(grid, r, c);
    }
  }
}

void Canvas::DrawCell(const GridGeometry& grid, int row, int column) {
  const int plotAreaHeight = mView.height - mStatusStripHeight;
  // Both fit an int: the cell overlaps the view, so its corner lies within one cell size of it.
  const int dx = static_cast<int>(grid.Left(column) - mView.left);
  const int dy = static_cast<int>(plotAreaHeight - (mView.top - grid.Bottom(row)));
  const int width = grid.ColumnWidth(column);
  const int height = grid.RowHeight(row);
  mGl.Translate(dx, dy);

  if (mContainer.GetPlotName(row, column, mNameScratch) != 0) {
    mGl.DrawText(kEmptyPlotText, 10, 10, 0, kLabelColor);
  } else {
    // A plot scrolled so far left that at most its statistics panel would show is not drawn;
    // a hidden panel covers nothing.
    int statsWidth = 0;
    mContainer.GetShownStatsWidth(mNameScratch, statsWidth);
    if (grid.Right(column) - statsWidth > mView.left) mContainer.ReDraw(mNameScratch);
  }

  // Over the plot: two lines along the bottom edge and two along the right edge.
  mGl.DrawLine(0, 0, width, 0, kBorderColor, 1.0f, 0, 1.0f);
  mGl.DrawLine(0, 1, width, 1, kBorderColor, 1.0f, 0, 1.0f);
  mGl.DrawLine(width, 0, width, height, kBorderColor, 1.0f, 0, 1.0f);
  mGl.DrawLine(width - 1, 0, width - 1, height, kBorderColor, 1.0f, 0, 1.0f);
  mRowBorders.push_back(grid.Bottom(row));
  mRowBorders.push_back(grid.Bottom(row) + 1);
  // Where the lines show (see GridGeometry::ColumnBorderX).
  mColumnBorders.push_back(grid.ColumnBorderX(column));
  mColumnBorders.push_back(grid.ColumnBorderX(column) + 1);

  mGl.Translate(-dx, -dy);
}

// ---- Cursor tests ---------------------------------------------------------------------------

int64_t Canvas::GridX(int x) const { return int64_t{mView.left} + x; }

int64_t Canvas::GridY(int y) const {
  return int64_t{mView.top} + kScrollBarBand + mStatusStripHeight - y;
}

bool Canvas::GetCellAtPoint(int x, int y, int& row, int& column) const {
  const GridGeometry grid = GridGeometry::FromContainer(mContainer);
  if (!grid.CellAt(GridX(x), GridY(y), row, column)) return false;
  std::wstring name;
  return mContainer.GetPlotName(row, column, name) == 0;
}

bool Canvas::GetPlotUnderCursor(int x, int y, int& row, int& column) const {
  int cellRow = -1;
  int cellColumn = -1;
  if (!GetCellAtPoint(x, y, cellRow, cellColumn)) return false;
  std::wstring name;
  if (mContainer.GetPlotName(cellRow, cellColumn, name) != 0) return false;
  const GridGeometry grid = GridGeometry::FromContainer(mContainer);
  const int64_t paneX = GridX(x) - grid.Left(cellColumn);
  int onBar = 0;
  if (mContainer.CanDragStatsBar(name, static_cast<int>(paneX), onBar) != 0 || onBar == 0) {
    return false;
  }
  row = cellRow;
  column = cellColumn;
  return true;
}

bool Canvas::IsOverColumnBorder(int x, int /*y*/) const {
  return std::find(mColumnBorders.begin(), mColumnBorders.end(), GridX(x)) != mColumnBorders.end();
}

bool Canvas::IsOverRowBorder(int /*x*/, int y) const {
  return std::find(mRowBorders.begin(), mRowBorders.end(), GridY(y)) != mRowBorders.end();
}

int Canvas::GetColumnAtBorder(int x, int /*y*/, int& column) const {
  const int found = GridGeometry::FromContainer(mContainer).ColumnAtBorder(GridX(x));
  if (found == 0) return -1;
  column = found;
  return 0;
}

int Canvas::GetRowAtBorder(int /*x*/, int y, int& row) const {
  row = -1;
  const int found = GridGeometry::FromContainer(mContainer).RowAtBorder(GridY(y));
  if (found == 0) return -1;
  row = found;
  return 0;
}
