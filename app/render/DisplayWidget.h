#pragma once
// What the three display widgets (Tessagram, RasterDisplay, WaveformDisplay) share: the pane
// they draw into, the look their plot writes (title, background, foreground and axis colours),
// the horizontal and vertical ranges, the axis frame with its labels, the plot area of the last
// layout, and the flags that make Draw recompute layout and labels only after a change.
// Coordinates are pane pixels, origin bottom-left, y upward. No lock of its own: the owning
// plot calls every operation under its own lock.
//
// A widget whose drawing is heavy (long traces, many dots) keeps it as a picture between
// frames (KeptLayer) where the primitives can keep pictures: a frame then draws it again only
// after it changed. The drawing helpers below take the primitives to draw through (the
// widget's own, or a script that writes the calls down).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ColorRef.h"
#include "render/AxisFrame.h"

class DrawingPrimitives;

class DisplayWidget {
 public:
  static constexpr int kTitleHeight = 12;  ///< height of the title band when it is shown
  /// The shortest note of a pane too narrow for its figure (DrawTooNarrowNote).
  static constexpr wchar_t kTooNarrowText[] = L"Too narrow";

  virtual ~DisplayWidget();
  DisplayWidget(const DisplayWidget&) = delete;
  DisplayWidget& operator=(const DisplayWidget&) = delete;

  // A changed value recomputes layout and labels at the next Draw.
  void SetSize(int width, int height);
  /// The vertical range; a range of 0 or less is drawn as a range of 1.
  void SetYRange(int64_t min, int64_t max);
  void SetShowAxisLabels(int flag);
  /// The title band is 12 pixels high while the title is shown, else 0.
  void SetShowTitle(int flag);

  // The look, written by the owning plot; takes effect at the next Draw, no new layout.
  void SetTitle(const std::wstring& title) { mTitle = title; }
  const std::wstring& GetTitle() const { return mTitle; }
  void SetBackgroundColor(ColorRef color) { mBackgroundColor = color; }
  ColorRef GetBackgroundColor() const { return mBackgroundColor; }
  void SetForegroundColor(ColorRef color) { mForegroundColor = color; }
  ColorRef GetForegroundColor() const { return mForegroundColor; }
  void SetAxisColor(ColorRef color) { mAxes.mAxisColor = color; }
  ColorRef GetAxisColor() const { return mAxes.mAxisColor; }

  int GetShowAxisLabels() const { return mAxes.mShowAxisLabels; }
  int GetShowTitle() const { return mShowTitle; }
  int64_t GetTimeStart() const { return mTimeStart; }
  int64_t GetTimeEnd() const { return mTimeEnd; }
  int64_t GetYMin() const { return mYMin; }
  int64_t GetYMax() const { return mYMax; }
  // The layout of the last Draw that computed one.
  const AxisFrame& GetAxisFrame() const { return mAxes; }
  int GetPlotWidth() const { return mPlotWidth; }
  int GetPlotHeight() const { return mPlotHeight; }

 protected:
  /// `gl` (not owned) must outlive the widget.
  DisplayWidget(DrawingPrimitives& gl, ColorRef foreground);

  void MarkDirty() { mLayoutDirty = mLabelsDirty = true; }
  /// Stores a changed horizontal range; false when it is unchanged.
  bool ChangeTimeRange(int64_t start, int64_t end);
  /// Margins of 15; with labels shown the left one grows by `labelWidth` + 7 and the bottom
  /// one by 15. The plot area is what is left of the pane below the title band.
  void LayOutMargins(int labelWidth);
  /// The pane's background, and the title centred on the band when it is narrower than the
  /// pane.
  void DrawBackgroundAndTitle(DrawingPrimitives& gl);
  /// What a pane whose plot area is too narrow for its figure shows instead of it: the
  /// background and title, and `note` (one line saying why, "<what is needed>: <what to do>")
  /// in the axis colour across the middle of the plot area, centred on the pane. When the
  /// whole note is wider than the pane, its part before the colon, else kTooNarrowText, else
  /// no note (as the title). Nothing for a pane of no size.
  void DrawTooNarrowNote(DrawingPrimitives& gl, const std::wstring& note);
  /// The horizontal axis, a middle line across the plot area if asked for, the vertical axis.
  void DrawAxisLines(DrawingPrimitives& gl, bool middleLine);
  /// One vertical line per marker time from 3 pixels below the horizontal axis up to `top`.
  void DrawMarkerLines(DrawingPrimitives& gl, const std::vector<int>& markers, ColorRef color,
                       int top);
  /// Pane x of a position on the horizontal range: left margin + trunc(fraction x plot width).
  int TimeToX(double time) const;
  /// The line along the horizontal axis from time zero over `length` (in range units), cut at
  /// the right end of the plot area.
  void DrawArtifactLine(DrawingPrimitives& gl, int64_t length, ColorRef color);

  DrawingPrimitives& mGl;
  AxisFrame mAxes;
  int mWidth = 0;
  int mHeight = 0;
  ColorRef mBackgroundColor = 0x000002;
  ColorRef mForegroundColor;
  int64_t mTimeStart = 0;
  int64_t mTimeEnd = 1;
  int64_t mYMin = 0;
  int64_t mYMax = 1;
  int mShowTitle = 1;
  std::wstring mTitle = L"No Title";
  int mTitleHeight = kTitleHeight;
  int mPlotWidth = 0;
  int mPlotHeight = 0;
  bool mLayoutDirty = true;
  bool mLabelsDirty = true;
};
