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

// Builds the interleaved vertices of one line strip, merging each run of consecutive points in
// the same pixel column into its first, lowest, highest and last point (in the order they
// came). The strip inside a column covers the span from the lowest to the highest point either
// way, and the joins to the neighbouring columns stay, so the picture is the same with at most
// four vertices a column: a trace of 3200 samples over a 120-pixel pane sends 480.
class ColumnReducer {
 public:
  ColumnReducer(std::vector<int>& out, std::size_t expected) : mOut(out) {
    mOut.clear();
    mOut.reserve(2 * std::min<std::size_t>(expected, 4096));
  }
  void Add(int x, int y) {
    if (mOpen && x == mX) {
      if (y < mMin) mMin = y, mMinSeq = mSeq;
      if (y > mMax) mMax = y, mMaxSeq = mSeq;
      mLast = y;
      ++mSeq;
      return;
    }
    Finish();
    mOpen = true;
    mX = x;
    mFirst = mMin = mMax = mLast = y;
    mMinSeq = mMaxSeq = mSeq = 0;
    ++mSeq;
  }
  void Finish() {
    if (!mOpen) return;
    mOpen = false;
    Emit(mFirst);
    if (mMinSeq <= mMaxSeq) {
      Emit(mMin);
      Emit(mMax);
    } else {
      Emit(mMax);
      Emit(mMin);
    }
    Emit(mLast);
  }

 private:
  void Emit(int y) {
    const std::size_t n = mOut.size();
    if (n >= 2 && mOut[n - 2] == mX && mOut[n - 1] == y) return;  // no zero-length segments
    mOut.push_back(mX);
    mOut.push_back(y);
  }

  std::vector<int>& mOut;
  bool mOpen = false;
  int mX = 0, mFirst = 0, mMin = 0, mMax = 0, mLast = 0;
  int mMinSeq = 0, mMaxSeq = 0, mSeq = 0;
};
}  // namespace

WaveformDisplay::WaveformDisplay(DrawingPrimitives& gl) : DisplayWidget(gl, 0xEEEEEE) {}

WaveformDisplay::~WaveformDisplay() = default;

void WaveformDisplay::SetTimeRange(int64_t start, int64_t end) {
  if (ChangeTimeRange(start, end)) mLabelsDirty = true;
}

void WaveformDisplay::ComputeLayout() {
  LayOutMargins(6 * std::max(DecimalWidth(mYMin), DecimalWidth(mYMax)));
}

void WaveformDisplay::ComputeLabels() {
  mAxes.ClearXLabels();
  mAxes.ClearYLabels();
  ForEachLinearLabel(mPlotWidth, mTimeStart, SpanOrOne(mTimeStart, mTimeEnd),
                     [this](int position, int64_t value) {
                       mAxes.AddXLabel(mGl, position, FormatInt(value));
                     });
  ForEachLinearLabel(mPlotHeight, mYMin, SpanOrOne(mYMin, mYMax),
                     [this](int position, int64_t value) {
                       mAxes.AddYLabel(mGl, position, FormatInt(value));
                     });
}

bool WaveformDisplay::BeginFrame() {
  if (mLayoutDirty) {
    ComputeLayout();
    mLayoutDirty = false;
  }
  if (mPlotWidth < kMinPlotWidth) return false;
  if (mLabelsDirty) {
    ComputeLabels();
    mLabelsDirty = false;
  }
  DrawBackgroundAndTitle();
  return true;
}

void WaveformDisplay::EndFrame() {
  if (mAxes.mShowAxisLabels != 0) DrawAxisLabels(mGl, mAxes);
}

template <typename T>
void WaveformDisplay::DrawEvenTrace(const T* values, int count, double base, int depth,
                                    bool middleLine) {
  const double left = mAxes.mLeftMargin;
  const double bottom = mAxes.mBottomMargin;
  const double top = bottom + mPlotHeight;
  const double xStep = count > 1 ? static_cast<double>(mPlotWidth) / (count - 1) : 0.0;
  const double scale = mPlotHeight / SpanOrOne(mYMin, mYMax);
  mVertices.resize(2 * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    mVertices[2 * i] = TruncToInt(i * xStep + left);
    mVertices[2 * i + 1] = TruncToInt(ClampBetween(
        std::trunc((static_cast<double>(values[i]) - base) * scale + bottom), bottom, top));
  }
  if (count == 1) {
    const int16_t y = static_cast<int16_t>(std::clamp(mVertices[1], -32768, 32767));
    mGl.DrawPoints({mVertices[0]}, {y}, mForegroundColor, 1.0f, depth, 1.0f);
  } else {
    mGl.DrawLineStrip(std::span<const int>(mVertices), depth, mForegroundColor, 1.0f, 1.0f);
  }
  DrawAxisLines(middleLine);
}

void WaveformDisplay::DrawAverage(const int* values, int count) {
  if (!BeginFrame()) return;
  if (values != nullptr && count > 0)
    DrawEvenTrace(values, count, static_cast<double>(mYMin), kAverageDepth, true);
  EndFrame();
}

void WaveformDisplay::DrawOverlay(const std::vector<std::vector<int64_t>>& times,
                                  const std::vector<std::vector<int16_t>>& values) {
  if (!BeginFrame()) return;
  const double left = mAxes.mLeftMargin;
  const double bottom = mAxes.mBottomMargin;
  const double top = bottom + mPlotHeight;
  const double pixelsPerUs = mPlotWidth / (SpanOrOne(mTimeStart, mTimeEnd) * 1000.0);
  const double scale = mPlotHeight / SpanOrOne(mYMin, mYMax);
  const double yMin = static_cast<double>(mYMin);
  for (std::size_t k = 0; k < times.size(); ++k) {
    const std::vector<int64_t>& t = times[k];
    const std::size_t n = k < values.size() ? std::min(t.size(), values[k].size()) : 0;
    const int16_t* v = n > 0 ? values[k].data() : nullptr;
    ColumnReducer trace(mVertices, n);
    for (std::size_t j = 0; j < n; ++j)
      trace.Add(TruncToInt(std::trunc(static_cast<double>(t[j]) * pixelsPerUs) + left),
                TruncToInt(ClampBetween(std::trunc((v[j] - yMin) * scale + bottom), bottom, top)));
    trace.Finish();
    mGl.DrawLineStrip(std::span<const int>(mVertices), kTraceDepth, mForegroundColor, 1.0f, 1.0f);
  }
  DrawAxisLines(true);
  EndFrame();
}

// The magnitudes are placed from 0, not from the bottom of the range (which the spectrum
// plots keep at 0).
void WaveformDisplay::DrawSpectrum(const int* values, int count) {
  if (!BeginFrame()) return;
  if (values != nullptr && count > 0) DrawEvenTrace(values, count, 0.0, kTraceDepth, false);
  EndFrame();
}

void WaveformDisplay::DrawSpectrumFile(const int64_t* values, int count) {
  if (!BeginFrame()) return;
  if (values != nullptr && count > 0) DrawEvenTrace(values, count, 0.0, kTraceDepth, false);
  EndFrame();
}
