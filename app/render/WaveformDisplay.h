#pragma once
// The waveform widget: draws the continuous-channel plots (one average trace, or many
// overlaid trial traces) and the amplitude spectra into a plot's pane, with background,
// title, axes (and a middle line for the continuous-channel traces) and labels on both axes.
//
// Units: the horizontal range is milliseconds for the continuous-channel plots and hertz for
// the spectra (an "x range"); the vertical range is in sample values or magnitudes.
//
// Threads: no lock of its own; the owning plot calls every operation under its own lock.
// A heavy drawing (KeptLayer::kKeepFrom vertices or more) is kept as a picture and drawn again
// only when what it draws changed or it moved; an overlay given its traces' ids is always
// kept, and counts a trace in when it comes and out when it goes (OverlayTraces) instead of
// drawing every trace again.

#include <cstdint>
#include <vector>

#include "render/DisplayWidget.h"
#include "render/KeptLayer.h"
#include "render/OverlayTraces.h"

class WaveformDisplay : public DisplayWidget {
 public:
  /// Narrower plot areas draw only the background, the title and a line that says so ("Trace
  /// needs 50 px: widen the column"; "Traces need ..." for an overlay, "Spectrum needs ..."),
  /// shorter when the pane is narrower than that (DrawTooNarrowNote).
  static constexpr int kMinPlotWidth = 50;

  /// `gl` (not owned) must outlive the widget.
  explicit WaveformDisplay(DrawingPrimitives& gl);
  ~WaveformDisplay() override;

  /// The horizontal range; a change recomputes the labels only. A span of 0 or less is drawn
  /// as a span of 1.
  void SetTimeRange(int64_t start, int64_t end);

  /// One trace through `count` values spread from the left to the right edge of the plot
  /// area, placed by the vertical range and clamped to the plot area, with the axes and a
  /// middle line. Count 0 draws no trace and no axes; count 1 one point at the left edge.
  void DrawAverage(const int* values, int count);
  /// One trace per trial: `times[k][j]` microseconds from the window start, `values[k][j]`
  /// the sample; a trace has as many points as both of its vectors hold. Samples are placed
  /// by the vertical range and clamped to the plot area; the consecutive points of a trace in
  /// one pixel column are sent as at most four (first, lowest, highest, last), which draws the
  /// same pixels.
  void DrawOverlay(const std::vector<std::vector<int64_t>>& times,
                   const std::vector<std::vector<int16_t>>& values);
  /// The same, each trace named by an id in `ids` (in step with the traces): a trace keeps
  /// its id and its samples for as long as it is kept, and a new trace has a larger id than
  /// any before it. A frame then pays for the traces that came and went, not for all.
  void DrawOverlay(const std::vector<std::vector<int64_t>>& times,
                   const std::vector<std::vector<int16_t>>& values,
                   const std::vector<uint64_t>& ids);
  /// One trace through `count` magnitudes (the spectrum bins, spread across the whole width
  /// whatever the frequency range), placed from 0 and clamped to the plot area; the axes
  /// without a middle line. 32-bit and 64-bit values.
  void DrawSpectrum(const int* values, int count);
  void DrawSpectrumFile(const int64_t* values, int count);

 private:
  // Steps 1-3 of every draw operation: layout and labels. False when the plot area is too
  // narrow: the pane then shows why, "<figure> 50 px: widen the column", and nothing more.
  bool PrepareFrame(const wchar_t* figure);
  void EndFrame(DrawingPrimitives& gl);
  void ComputeLayout();
  void ComputeLabels();
  // The trace through evenly spaced values, each placed at (value - base) x scale, and the
  // axes; count 1 draws one point.
  template <typename T>
  void DrawEvenTrace(DrawingPrimitives& gl, const T* values, int count, double base, int depth,
                     bool middleLine);
  TraceScale OverlayScale() const;
  void DrawTraces(DrawingPrimitives& gl, const std::vector<std::vector<int64_t>>& times,
                  const std::vector<std::vector<int16_t>>& values, const TraceScale& scale);

  // Scratch for the interleaved vertices of one trace, kept between frames.
  std::vector<int> mVertices;
  KeptLayer mLayer;
  OverlayTraces mTraces;
  std::vector<uint8_t> mKey;  ///< this frame's key, its storage kept between frames
};
