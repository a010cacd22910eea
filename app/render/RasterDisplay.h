#pragma once
// The raster widget: draws one raster into a plot's pane (background, title, one row of
// dots per trial stacked from the bottom up, the two axes, time labels under the time axis,
// trigger-time labels beside the rows, the artifact line and full-height marker lines). It
// keeps no trial data: it draws the rows it is handed at each Draw.
//
// Units: the time range, the artifact time and the marker times are milliseconds; the row
// offsets are microseconds from the trigger. The vertical range is not drawn.
//
// Threads: no lock of its own; the owning plot calls every operation under its own lock.
// A raster of many dots is a kept picture, drawn again only when its rows, labels or
// settings changed (a new trial) or it moved.

#include <cstdint>
#include <string>
#include <vector>

#include "render/DisplayWidget.h"
#include "render/KeptLayer.h"

class LogFile;

class RasterDisplay : public DisplayWidget {
 public:
  /// Narrower plot areas draw only the background, the title and a line that says so.
  static constexpr int kMinPlotWidth = 50;

  /// `gl` (not owned) must outlive the widget; `log` (not owned, may be null) hears of row
  /// offsets before the start of the time range, once until the time range changes.
  explicit RasterDisplay(DrawingPrimitives& gl, LogFile* log = nullptr);
  ~RasterDisplay() override;

  /// Milliseconds; a change recomputes the labels only. A span of 0 or less is drawn as a
  /// span of 1. (SetYRange is not drawn, but a change recomputes layout and labels: the raster
  /// plots call it with each new trial's trigger time so that the margin follows the labels.)
  void SetTimeRange(int64_t start, int64_t end);
  /// Marker times in milliseconds; no recomputation.
  void SetMarkerTimes(std::vector<int> markers);
  /// Milliseconds after time zero; 0 draws no line.
  void SetArtifactTime(int64_t time) { mArtifactTime = time; }
  int64_t GetArtifactTime() const { return mArtifactTime; }

  /// Draws the raster: `rows[i]` holds the offsets (microseconds) of row i's dots, `labels`
  /// one text per row (fewer or more are tolerated; the margin follows the last label).
  /// Offsets before the time range are not drawn; dots on the same pixel are sent once.
  /// While the plot area is narrower than 50 pixels only the background, the title and a
  /// line that says so ("Rows need 50 px: ...") are drawn.
  void Draw(const std::vector<std::vector<int64_t>>& rows, const std::vector<std::wstring>& labels);

  const std::vector<int>& GetMarkers() const { return mMarkers; }

 private:
  void ComputeLayout(const std::vector<std::wstring>& labels);
  void ComputeTimeLabels();
  void ComputeRowLabels(const std::vector<std::wstring>& labels);
  /// Everything, in its drawing order: background and title, dots and axes, labels,
  /// artifact line, markers.
  void DrawAll(DrawingPrimitives& gl, const std::vector<std::vector<int64_t>>& rows);
  void DrawRows(DrawingPrimitives& gl, const std::vector<std::vector<int64_t>>& rows);
  void DrawOverRows(DrawingPrimitives& gl);

  LogFile* const mLog;
  int64_t mArtifactTime = 0;
  ColorRef mArtifactColor = 0x00FFFF;
  std::vector<int> mMarkers;
  ColorRef mMarkerColor = 0x0000FF;
  bool mEarlyOffsetLogged = false;
  // Scratch for the dots of one frame, kept to avoid allocations per frame.
  std::vector<int> mDotXs;
  std::vector<int16_t> mDotYs;
  std::vector<bool> mLit;  ///< pane pixels already holding a dot this frame
  KeptLayer mLayer;
  std::vector<uint8_t> mKey;  ///< this frame's key, its storage kept between frames
};
