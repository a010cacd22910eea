#pragma once
// The raster widget: draws one raster into a plot's pane (background, title, one row of
// dots per trial stacked from the bottom up, the two axes, time labels under the time axis,
// trigger-time labels beside the rows, the artifact line and full-height marker lines). It
// keeps no trial data: it draws the rows it is handed at each Draw.
//
// Units: the time range, the artifact time and the marker times are milliseconds; the row
// offsets are microseconds from the trigger. Coordinates are pane pixels, origin bottom-left,
// y upward.
//
// Threads: no lock of its own; the owning plot calls every operation under its own lock.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ColorRef.h"
#include "render/AxisFrame.h"

class DrawingPrimitives;
class LogFile;

class RasterDisplay {
 public:
  static constexpr int kTitleHeight = 12;
  static constexpr int kMinPlotWidth = 50;  ///< narrower plot areas draw nothing

  /// `gl` (not owned) must outlive the widget; `log` (not owned, may be null) hears of row
  /// offsets before the start of the time range, once until the time range changes.
  explicit RasterDisplay(DrawingPrimitives& gl, LogFile* log = nullptr);
  virtual ~RasterDisplay();
  RasterDisplay(const RasterDisplay&) = delete;
  RasterDisplay& operator=(const RasterDisplay&) = delete;

  /// A changed size recomputes layout and labels at the next Draw.
  void SetSize(int width, int height);
  /// Milliseconds; a changed range recomputes the labels only. A span of 0 or less is drawn
  /// as a span of 1.
  void SetTimeRange(int64_t start, int64_t end);
  /// Not drawn; a change recomputes layout and labels (the raster plots call it with each new
  /// trial's trigger time so that the margin follows the row labels).
  void SetYRange(int64_t min, int64_t max);
  void SetShowAxisLabels(int flag);
  void SetShowTitle(int flag);
  /// Marker times in milliseconds; no recomputation.
  void SetMarkerTimes(std::vector<int> markers);

  /// Draws the raster: `rows[i]` holds the offsets (microseconds) of row i's dots, `labels`
  /// one text per row (fewer or more are tolerated; the margin follows the last label).
  /// Offsets before the time range are not drawn; dots on the same pixel are sent once.
  /// Nothing at all is drawn while the plot area is narrower than 50 pixels.
  void Draw(const std::vector<std::vector<int64_t>>& rows, const std::vector<std::wstring>& labels);

  // The look, written by the owning plot; takes effect at the next Draw.
  void SetTitle(const std::wstring& title) { mTitle = title; }
  const std::wstring& GetTitle() const { return mTitle; }
  void SetBackgroundColor(ColorRef color) { mBackgroundColor = color; }
  ColorRef GetBackgroundColor() const { return mBackgroundColor; }
  void SetForegroundColor(ColorRef color) { mForegroundColor = color; }
  ColorRef GetForegroundColor() const { return mForegroundColor; }
  void SetAxisColor(ColorRef color) { mAxes.mAxisColor = color; }
  ColorRef GetAxisColor() const { return mAxes.mAxisColor; }
  /// Milliseconds after time zero; 0 draws no line.
  void SetArtifactTime(int64_t time) { mArtifactTime = time; }
  int64_t GetArtifactTime() const { return mArtifactTime; }

  int GetShowAxisLabels() const { return mAxes.mShowAxisLabels; }
  int GetShowTitle() const { return mShowTitle; }
  const std::vector<int>& GetMarkers() const { return mMarkers; }
  const AxisFrame& GetAxisFrame() const { return mAxes; }
  int GetPlotWidth() const { return mPlotWidth; }
  int GetPlotHeight() const { return mPlotHeight; }

 private:
  void ComputeLayout(const std::vector<std::wstring>& labels);
  void ComputeTimeLabels();
  void ComputeRowLabels(const std::vector<std::wstring>& labels);
  void DrawRows(const std::vector<std::vector<int64_t>>& rows);
  void DrawArtifactLine();
  void DrawMarkers();
  int TimeToX(double time) const;

  DrawingPrimitives& mGl;
  LogFile* const mLog;
  AxisFrame mAxes;
  int mWidth = 0;
  int mHeight = 0;
  ColorRef mBackgroundColor = 0x000002;
  ColorRef mForegroundColor = 0xEEEEEE;
  int64_t mTimeStart = 0;
  int64_t mTimeEnd = 1;
  int64_t mYMin = 0;
  int64_t mYMax = 1;
  int64_t mArtifactTime = 0;
  ColorRef mArtifactColor = 0x00FFFF;
  int mShowTitle = 1;
  std::wstring mTitle = L"No Title";
  int mTitleHeight = kTitleHeight;
  std::vector<int> mMarkers;
  ColorRef mMarkerColor = 0x0000FF;
  int mPlotWidth = 0;
  int mPlotHeight = 0;
  bool mLayoutDirty = true;
  bool mLabelsDirty = true;
  bool mEarlyOffsetLogged = false;
  // Scratch for the dots of one frame, kept to avoid an allocation per frame.
  std::vector<int> mDotXs;
  std::vector<int16_t> mDotYs;
  std::vector<bool> mLit;  ///< pane pixels already holding a dot this frame
};
