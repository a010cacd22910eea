#pragma once
// The histogram widget: draws one bar histogram into a plot's pane (background, title, one
// bar per bin with an outline, the count of the highest bin beside its bar, the two axes
// with their labels, marker ticks on the time axis and the artifact line after time zero).
// It owns no histogram data: it draws the counts it is handed at each Draw.
//
// Units: times are microseconds (relative to the trigger, or intervals); the time labels
// read milliseconds on a linear axis and microseconds on a logarithmic one. Coordinates are
// pane pixels, origin bottom-left, y upward.
//
// Threads: no lock of its own; the owning plot calls every operation under its own lock on
// the UI thread (setters may also come from the script thread under that lock). Layout and
// labels are recomputed in Draw only after a setter changed something.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ColorRef.h"
#include "render/AxisFrame.h"

class DrawingPrimitives;

class Tessagram {
 public:
  static constexpr int kTitleHeight = 12;  ///< height of the title band when it is shown

  /// `gl` (not owned) must outlive the widget.
  explicit Tessagram(DrawingPrimitives& gl);
  virtual ~Tessagram();
  Tessagram(const Tessagram&) = delete;
  Tessagram& operator=(const Tessagram&) = delete;

  // Setters: a changed value marks layout and labels for recomputation at the next Draw.
  void SetSize(int width, int height);
  /// Horizontal range in microseconds; a span of 0 or less is drawn as a span of 1.
  void SetTimeRange(int64_t start, int64_t end);
  /// Count range of the vertical axis; a range of 0 or less is drawn as a range of 1.
  void SetYRange(int64_t min, int64_t max);
  /// Counts below 1 are ignored.
  void SetNumBins(int count);
  void SetShowAxisLabels(int flag);
  void SetShowTitle(int flag);
  /// Marks dirty even when unchanged.
  void SetLogXAxis(int flag);
  /// Appends a marker time (microseconds); the peri-event plots add 0, the trigger.
  void AddMarker(int time);

  /// Draws the histogram of the first min(count, GetNumBins()) of `counts` (missing bins draw
  /// no bar). A null `counts` leaves out the bars, the peak text and the axes and draws the
  /// rest. Nothing at all is drawn while a bin is narrower than one pixel.
  void Draw(const int* counts, int count);

  // The look, written by the owning plot; takes effect at the next Draw, no new layout.
  void SetTitle(const std::wstring& title) { mTitle = title; }
  const std::wstring& GetTitle() const { return mTitle; }
  void SetBackgroundColor(ColorRef color) { mBackgroundColor = color; }
  ColorRef GetBackgroundColor() const { return mBackgroundColor; }
  void SetForegroundColor(ColorRef color) { mForegroundColor = color; }
  ColorRef GetForegroundColor() const { return mForegroundColor; }
  void SetAxisColor(ColorRef color) { mAxes.mAxisColor = color; }
  ColorRef GetAxisColor() const { return mAxes.mAxisColor; }
  /// Length of the artifact interval after time zero, microseconds; 0 draws no line.
  void SetArtifactTime(int64_t time) { mArtifactTime = time; }
  int64_t GetArtifactTime() const { return mArtifactTime; }

  int GetNumBins() const { return mNumBins; }
  int GetShowAxisLabels() const { return mAxes.mShowAxisLabels; }
  int GetShowTitle() const { return mShowTitle; }
  int GetLogXAxis() const { return mLogXAxis; }
  const std::vector<int>& GetMarkers() const { return mMarkers; }
  // The layout of the last Draw that computed one.
  const AxisFrame& GetAxisFrame() const { return mAxes; }
  int GetPlotWidth() const { return mPlotWidth; }
  int GetPlotHeight() const { return mPlotHeight; }
  int GetBarWidth() const { return mBarWidth; }

 private:
  void MarkDirty();
  void ComputeLayout();
  void ComputeTimeLabels();
  void ComputeLogTimeLabels();
  void ComputeCountLabels();
  void DrawBars(const int* counts, int count);
  void DrawArtifactLine();
  void DrawMarkers();
  // Pane x of a time (microseconds) on the time axis.
  int TimeToX(double time) const;

  DrawingPrimitives& mGl;
  AxisFrame mAxes;
  int mLogXAxis = 0;
  int mWidth = 0;
  int mHeight = 0;
  ColorRef mBackgroundColor = 0x000002;
  ColorRef mForegroundColor = 0x808080;
  int64_t mTimeStart = 0;
  int64_t mTimeEnd = 1;
  int64_t mYMin = 0;
  int64_t mYMax = 1;
  int mNumBins = 1;
  int64_t mArtifactTime = 0;
  ColorRef mArtifactColor = 0x00FFFF;
  int mShowTitle = 1;
  std::wstring mTitle = L"No Title";
  int mTitleHeight = kTitleHeight;
  std::vector<int> mMarkers;
  ColorRef mMarkerColor = 0x0000FF;
  int mPlotWidth = 0;
  int mPlotHeight = 0;
  int mBarWidth = 0;
  bool mLayoutDirty = true;
  bool mLabelsDirty = true;
};
