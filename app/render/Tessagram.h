#pragma once
// The histogram widget: draws one bar histogram into a plot's pane (background, title, one
// bar per bin with an outline, the count of the highest bin beside its bar, the two axes
// with their labels, marker ticks on the time axis and the artifact line after time zero).
// It owns no histogram data: it draws the counts it is handed at each Draw.
//
// Units: times are microseconds (relative to the trigger, or intervals); the time labels
// read milliseconds on a linear axis and microseconds on a logarithmic one. The vertical
// range is in counts.
//
// Threads: no lock of its own; the owning plot calls every operation under its own lock.
// Layout and labels are recomputed in Draw only after a setter changed something.

#include <cstdint>
#include <vector>

#include "render/DisplayWidget.h"

class Tessagram : public DisplayWidget {
 public:
  /// `gl` (not owned) must outlive the widget.
  explicit Tessagram(DrawingPrimitives& gl);
  ~Tessagram() override;

  /// Horizontal range in microseconds; a span of 0 or less is drawn as a span of 1. A change
  /// recomputes layout and labels.
  void SetTimeRange(int64_t start, int64_t end);
  /// Counts below 1 are ignored.
  void SetNumBins(int count);
  /// Marks layout and labels for recomputation even when unchanged.
  void SetLogXAxis(int flag);
  /// Appends a marker time (microseconds); the peri-event plots add 0, the trigger.
  void AddMarker(int time);
  /// Length of the artifact interval after time zero, microseconds; 0 draws no line.
  void SetArtifactTime(int64_t time) { mArtifactTime = time; }
  int64_t GetArtifactTime() const { return mArtifactTime; }

  /// Draws the histogram of the first min(count, GetNumBins()) of `counts` (missing bins draw
  /// no bar). A null `counts` leaves out the bars, the peak text and the axes and draws the
  /// rest. While a bin would be narrower than one pixel only the background, the title and a
  /// line that says so ("60 bins need 60 px: ...") are drawn.
  void Draw(const int* counts, int count);

  int GetNumBins() const { return mNumBins; }
  int GetLogXAxis() const { return mLogXAxis; }
  const std::vector<int>& GetMarkers() const { return mMarkers; }
  int GetBarWidth() const { return mBarWidth; }

 private:
  void ComputeLayout();
  void ComputeTimeLabels();
  void ComputeLogTimeLabels();
  void ComputeCountLabels();
  void DrawBars(const int* counts, int count);

  int mLogXAxis = 0;
  int mNumBins = 1;
  int64_t mArtifactTime = 0;
  ColorRef mArtifactColor = 0x00FFFF;
  std::vector<int> mMarkers;
  ColorRef mMarkerColor = 0x0000FF;
  int mBarWidth = 0;
};
