/*
 * Draws the average trace, the overlaid trial traces and the spectra through one pattern. Each
 * public Draw calls PrepareFrame for layout, the narrow-plot check and labels, then paints
 * background, title, trace, axes and labels inside a KeptLayer callback. The overlay with ids also
 * builds a byte key from the recorded background and axis calls, the scale, the colour and the
 * ids. It then hands the traces to OverlayTraces, falling back to drawing each one. mVertices is
 * the scratch shared by every trace.
 */
#include "render/WaveformDisplay.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "render/DrawingPrimitives.h"
#include "render/WidgetArithmetic.h"
#include "text/KorText.h"

using namespace WidgetArithmetic;
using Korvantis::Text::FormatInt;

namespace {
constexpr int kAverageDepth = 0;
constexpr int kTraceDepth = -8;
}  // namespace

WaveformDisplay::WaveformDisplay(DrawingPrimitives& gl) : DisplayWidget(gl, 0xEEEEEE) {}

WaveformDisplay::~WaveformDisplay() = default;

void WaveformDisplay::SetTimeRange(int64_t start, int64_t end) {
  // The layout depends only on the label widths of the vertical range, so a new horizontal range
  // dirties the labels alone.
  if (ChangeTimeRange(start, end)) mLabelsDirty = true;
}

void WaveformDisplay::ComputeLayout() {
  // The argument is 6 x the longer decimal width of the two ends; for example, -1000 has 5
  // characters and gives 30.
  LayOutMargins(6 * std::max(DecimalWidth(mYMin), DecimalWidth(mYMax)));
}

void WaveformDisplay::ComputeLabels() {
  mAxes.ClearXLabels();
  mAxes.ClearYLabels();
  // Example: a 300 px plot over 0..100 gives 6 steps, with labels 0, 16, 33, 50, 66, 83 and 100
  // every 50 px.
  ForEachLinearLabel(
      mPlotWidth, mTimeStart, SpanOrOne(mTimeStart, mTimeEnd),
      [this](int position, int64_t value) { mAxes.AddXLabel(mGl, position, FormatInt(value)); });
  ForEachLinearLabel(
      mPlotHeight, mYMin, SpanOrOne(mYMin, mYMax),
      [this](int position, int64_t value) { mAxes.AddYLabel(mGl, position, FormatInt(value)); });
}

bool WaveformDisplay::PrepareFrame(const wchar_t* figure) {
  if (mLayoutDirty) {
    ComputeLayout();
    mLayoutDirty = false;
  }
  if (mPlotWidth < kMinPlotWidth) {
    // The labels and the traces need the width: the pane says so instead.
    DrawTooNarrowNote(mGl, figure + (L" " + FormatInt(kMinPlotWidth)) + L" px: widen the column");
    mLayer.Forget();
    return false;
  }
  if (mLabelsDirty) {
    ComputeLabels();
    mLabelsDirty = false;
  }
  return true;
}

void WaveformDisplay::EndFrame(DrawingPrimitives& gl) {
  if (mAxes.mShowAxisLabels != 0) DrawAxisLabels(gl, mAxes);
}

template <typename T>
void WaveformDisplay::DrawEvenTrace(DrawingPrimitives& gl, const T* values, int count, double base,
                                    int depth, bool middleLine) {
  const double left = mAxes.mLeftMargin;
  const double bottom = mAxes.mBottomMargin;
  const double top = bottom + mPlotHeight;
  // Values spread from the left edge to the right edge: 301 values over 300 px give one pixel a
  // step, and a single value gets step 0.
  const double xStep = count > 1 ? static_cast<double>(mPlotWidth) / (count - 1) : 0.0;
  const double scale = mPlotHeight / SpanOrOne(mYMin, mYMax);
  mVertices.resize(2 * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    mVertices[2 * i] = TruncToInt(i * xStep + left);
    // Example: a 0..1000 range on a 200 px plot with its bottom at 20 puts a value of 500 at 120,
    // while 2000 clamps to 220.
    mVertices[2 * i + 1] = TruncToInt(ClampBetween(
        std::trunc((static_cast<double>(values[i]) - base) * scale + bottom), bottom, top));
  }
  if (count == 1) {
    // DrawPoints takes 16-bit ys, so the single y is clamped into that range first.
    const int16_t y = static_cast<int16_t>(std::clamp(mVertices[1], -32768, 32767));
    gl.DrawPoints({mVertices[0]}, {y}, mForegroundColor, 1.0f, depth, 1.0f);
  } else {
    gl.DrawLineStrip(std::span<const int>(mVertices), depth, mForegroundColor, 1.0f, 1.0f);
  }
  DrawAxisLines(gl, middleLine);
}

void WaveformDisplay::DrawAverage(const int* values, int count) {
  if (!PrepareFrame(L"Trace needs")) return;
  mLayer.Draw(mGl, mWidth, mHeight, [&](DrawingPrimitives& gl) {
    DrawBackgroundAndTitle(gl);
    if (values != nullptr && count > 0)
      DrawEvenTrace(gl, values, count, static_cast<double>(mYMin), kAverageDepth, true);
    EndFrame(gl);
  });
}

TraceScale WaveformDisplay::OverlayScale() const {
  TraceScale s;
  s.left = mAxes.mLeftMargin;
  s.bottom = mAxes.mBottomMargin;
  s.top = s.bottom + mPlotHeight;
  // The horizontal range is in milliseconds and the times in microseconds, so 300 px over 100 ms
  // gives 0.003 px a microsecond.
  s.pixelsPerUs = mPlotWidth / (SpanOrOne(mTimeStart, mTimeEnd) * 1000.0);
  s.scale = mPlotHeight / SpanOrOne(mYMin, mYMax);
  s.yMin = static_cast<double>(mYMin);
  return s;
}

void WaveformDisplay::DrawTraces(DrawingPrimitives& gl,
                                 const std::vector<std::vector<int64_t>>& times,
                                 const std::vector<std::vector<int16_t>>& values,
                                 const TraceScale& scale) {
  for (std::size_t k = 0; k < times.size(); ++k) {
    // A trace without a values vector gets 0 points and a null values pointer.
    const std::size_t n = k < values.size() ? std::min(times[k].size(), values[k].size()) : 0;
    TraceVertices(times[k].data(), n > 0 ? values[k].data() : nullptr, n, scale, mVertices);
    gl.DrawLineStrip(std::span<const int>(mVertices), kTraceDepth, mForegroundColor, 1.0f, 1.0f);
  }
}

void WaveformDisplay::DrawOverlay(const std::vector<std::vector<int64_t>>& times,
                                  const std::vector<std::vector<int16_t>>& values) {
  if (!PrepareFrame(L"Traces need")) return;
  const TraceScale scale = OverlayScale();
  mLayer.Draw(mGl, mWidth, mHeight, [&](DrawingPrimitives& gl) {
    DrawBackgroundAndTitle(gl);
    DrawTraces(gl, times, values, scale);
    DrawAxisLines(gl, true);
    EndFrame(gl);
  });
}

void WaveformDisplay::DrawOverlay(const std::vector<std::vector<int64_t>>& times,
                                  const std::vector<std::vector<int16_t>>& values,
                                  const std::vector<uint64_t>& ids) {
  // When the ids do not match the traces one for one, or the primitives cannot keep pictures, the
  // plain overlay path is taken.
  if (ids.size() != times.size() || !mGl.CanKeepPictures()) {
    DrawOverlay(times, values);
    return;
  }
  if (!PrepareFrame(L"Traces need")) return;
  const TraceScale scale = OverlayScale();
  // The key: the calls under and over the traces, the traces' scale and colour, their ids.
  CallScript under(mGl);
  DrawBackgroundAndTitle(under);
  // The axes and labels are recorded separately so they can be replayed on top of the traces.
  CallScript over(mGl);
  DrawAxisLines(over, true);
  EndFrame(over);
  // The key is cleared rather than rebuilt, so its storage is reused from frame to frame.
  mKey.clear();
  KeyWriter key(mKey);
  key.AddScript(under).AddScript(over).Add(scale).Add(mForegroundColor);
  key.AddAll(std::span<const uint64_t>(ids));
  mLayer.DrawKeyed(mGl, mWidth, mHeight, mKey, [&](DrawingPrimitives& gl) {
    // The replay order puts the background under the traces and the axes over them. If the kept
    // traces cannot be updated or shown, every trace is drawn directly.
    under.ReplayInto(gl);
    if (!mTraces.Update(gl, mWidth, mHeight, scale, times, values, ids) ||
        !mTraces.Show(gl, kTraceDepth, mForegroundColor))
      DrawTraces(gl, times, values, scale);
    over.ReplayInto(gl);
  });
}

// The magnitudes are placed from 0, not from the bottom of the range (which the spectrum
// plots keep at 0).
void WaveformDisplay::DrawSpectrum(const int* values, int count) {
  if (!PrepareFrame(L"Spectrum needs")) return;
  mLayer.Draw(mGl, mWidth, mHeight, [&](DrawingPrimitives& gl) {
    DrawBackgroundAndTitle(gl);
    if (values != nullptr && count > 0) DrawEvenTrace(gl, values, count, 0.0, kTraceDepth, false);
    EndFrame(gl);
  });
}

// This is the 64-bit twin of DrawSpectrum, with the same base of 0.
void WaveformDisplay::DrawSpectrumFile(const int64_t* values, int count) {
  if (!PrepareFrame(L"Spectrum needs")) return;
  mLayer.Draw(mGl, mWidth, mHeight, [&](DrawingPrimitives& gl) {
    DrawBackgroundAndTitle(gl);
    if (values != nullptr && count > 0) DrawEvenTrace(gl, values, count, 0.0, kTraceDepth, false);
    EndFrame(gl);
  });
}
