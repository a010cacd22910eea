#pragma once
// The waveform widget: draws the continuous-channel plots (one average trace, or many
// overlaid trial traces) and the amplitude spectra into a plot's pane, with background,
// title, axes (and a middle line for the continuous-channel traces) and labels on both axes.
//
// Units: the horizontal range is milliseconds for the continuous-channel plots and hertz for
// the spectra ("x range"); the vertical range is in sample values or magnitudes. Coordinates
// are pane pixels, origin bottom-left, y upward.
//
// Threads: no lock of its own; the owning plot calls every operation under its own lock.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ColorRef.h"
#include "render/AxisFrame.h"

class DrawingPrimitives;

class WaveformDisplay {
 public:
  static constexpr int kTitleHeight = 12;
  static constexpr int kMinPlotWidth = 50;  ///< narrower plot areas draw nothing

  /// `gl` (not owned) must outlive the widget.
  explicit WaveformDisplay(DrawingPrimitives& gl);
  virtual ~WaveformDisplay();
  WaveformDisplay(const WaveformDisplay&) = delete;
  WaveformDisplay& operator=(const WaveformDisplay&) = delete;

  void SetSize(int width, int height);
  /// The horizontal ("x") range; a change recomputes the labels only. A span of 0 or less is
  /// drawn as a span of 1.
  void SetTimeRange(int64_t start, int64_t end);
  /// The vertical range; a range of 0 or less is drawn as a range of 1.
  void SetYRange(int64_t min, int64_t max);
  void SetShowAxisLabels(int flag);
  void SetShowTitle(int flag);

  /// One trace through `count` values spread from the left to the right edge of the plot
  /// area, clamped to it, with the axes and a middle line. Count 0 draws the frame only; count
  /// 1 one point at the left edge.
  void DrawAverage(const int* values, int count);
  /// One trace per trial: `times[k][j]` microseconds from the window start, `values[k][j]`
  /// the sample; a trace has as many points as both of its vectors hold. Samples are placed
  /// by the vertical range and clamped to the plot area; the consecutive points of a trace in
  /// one pixel column are sent as at most four (first, lowest, highest, last), which draws the
  /// same pixels.
  void DrawOverlay(const std::vector<std::vector<int64_t>>& times,
                   const std::vector<std::vector<int16_t>>& values);
  /// One trace through `count` magnitudes (the spectrum bins, drawn across the whole width),
  /// the axes without a middle line. 32-bit and 64-bit values.
  void DrawSpectrum(const int* values, int count);
  void DrawSpectrumFile(const int64_t* values, int count);

  // The look, written by the owning plot; takes effect at the next Draw.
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
  int64_t GetYMin() const { return mYMin; }
  int64_t GetYMax() const { return mYMax; }
  const AxisFrame& GetAxisFrame() const { return mAxes; }
  int GetPlotWidth() const { return mPlotWidth; }
  int GetPlotHeight() const { return mPlotHeight; }

 private:
  // Steps 1-5 of every draw operation: layout, labels, background, title. False when the
  // plot area is too narrow and nothing may be drawn.
  bool BeginFrame();
  void EndFrame();
  void ComputeLayout();
  void ComputeLabels();
  template <typename T>
  void DrawSpectrumValues(const T* values, int count);
  void DrawAxes(bool middleLine);

  DrawingPrimitives& mGl;
  AxisFrame mAxes;
  int mWidth = 0;
  int mHeight = 0;
  ColorRef mBackgroundColor = 0x000002;
  ColorRef mForegroundColor = 0xEEEEEE;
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
  // Scratch for the interleaved vertices of one trace, kept between frames.
  std::vector<int> mVertices;
};
