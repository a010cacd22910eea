/*
 * Draws one bar histogram from the counts handed to each Draw, keeping layout and labels between
 * frames. The setters only record a change and mark the widget dirty. Draw then recomputes the bar
 * width and margins and, once a bar fits, the time and count labels, clearing each flag. It paints
 * in a fixed order: background and title, bars with their outlines and peak count, axis labels,
 * the artifact line, then the marker ticks, all through mGl.
 */
#include "render/Tessagram.h"

#include <algorithm>
#include <cmath>

#include "render/DrawingPrimitives.h"
#include "render/WidgetArithmetic.h"
#include "text/KorText.h"

using namespace WidgetArithmetic;
using Korvantis::Text::FormatInt;

namespace {
constexpr int kBarDepth = -8;
constexpr ColorRef kOutlineColor = 0x808080;
}  // namespace

Tessagram::Tessagram(DrawingPrimitives& gl) : DisplayWidget(gl, 0x808080) {}

Tessagram::~Tessagram() = default;

void Tessagram::SetTimeRange(int64_t start, int64_t end) {
  if (ChangeTimeRange(start, end)) MarkDirty();
}

// Refusing counts below 1 keeps the division by mNumBins in ComputeLayout away from zero.
void Tessagram::SetNumBins(int count) {
  if (count == mNumBins || count < 1) return;
  mNumBins = count;
  MarkDirty();
}

void Tessagram::SetLogXAxis(int flag) {
  mLogXAxis = flag;
  MarkDirty();
}

void Tessagram::AddMarker(int time) { mMarkers.push_back(time); }

void Tessagram::ComputeLayout() {
  LayOutMargins(6 * DecimalWidth(mYMax));
  // An odd plot height gives one pixel to the top margin, so the height is always even and the
  // pane's total is unchanged.
  if (mPlotHeight > 0 && mPlotHeight % 2 != 0) {
    --mPlotHeight;
    ++mAxes.mTopMargin;
  }
  const int available = mWidth - mAxes.mRightMargin - mAxes.mLeftMargin;
  // Every bar gets the same whole-pixel width, and the leftover is split between the margins.
  // Example: 350 px available and 60 bins give width 5, a 300 px plot and 25 px more on each side;
  // an odd leftover loses its last pixel.
  mBarWidth = available / mNumBins;
  mPlotWidth = mBarWidth * mNumBins;
  const int half = (available - mPlotWidth) / 2;
  mAxes.mLeftMargin += half;
  mAxes.mRightMargin += half;
}

void Tessagram::ComputeTimeLabels() {
  mAxes.ClearXLabels();
  // Each label spans k bins, so labels stand 50 px or more apart. Example: bar width 5 over 60
  // bins gives k 10, a label every 50 px, 6 steps and 7 labels. Times are microseconds, shown as
  // truncated milliseconds.
  const int k = mBarWidth <= 50 ? 50 / mBarWidth : 1;
  const int labelPixels = mBarWidth * k;
  const int steps = mPlotWidth / labelPixels;
  const double timeStep = k * SpanOrOne(mTimeStart, mTimeEnd) / mNumBins;
  for (int i = 0; i <= steps; ++i) {
    const double ms = (i * timeStep + static_cast<double>(mTimeStart)) / 1000.0;
    mAxes.AddXLabel(mGl, i * labelPixels, FormatInt(TruncToInt64(ms)));
  }
}

void Tessagram::ComputeLogTimeLabels() {
  mAxes.ClearXLabels();
  // An axis ending at 1 or below has no decade to spread: the first label stands alone.
  if (mTimeEnd <= 1) {
    mAxes.AddXLabel(mGl, 0, L"1");
    return;
  }
  const double end = static_cast<double>(mTimeEnd);
  // There is one label per power of ten, placed by log10. Example: end 10000 on a 300 px plot
  // gives 75 px a decade, with labels 1, 10, 100, 1000 and 10000 at 0, 75, 150, 225 and 300.
  const double pixelsPerDecade = mPlotWidth / std::log10(end);
  for (double v = 1.0; v <= end; v *= 10.0)
    mAxes.AddXLabel(mGl, TruncToInt(std::log10(v) * pixelsPerDecade), FormatInt(TruncToInt64(v)));
}

void Tessagram::ComputeCountLabels() {
  mAxes.ClearYLabels();
  if (mPlotHeight <= 0) return;
  const double range = SpanOrOne(mYMin, mYMax);
  const double pixelsPerCount = mPlotHeight / range;
  // Example: a 200 px plot over 1000 counts gives 0.2 px a count, k 250 and 4 steps of 250, so
  // labels run from 0 to 1000 every 50 px. Each value is then shifted by mYMin through unsigned
  // wrap-around rather than signed overflow.
  const double k = pixelsPerCount <= 50.0 ? std::trunc(50.0 / pixelsPerCount) : 1.0;
  const double steps = std::trunc(mPlotHeight / (k * pixelsPerCount));
  if (steps < 1.0) return;
  const double countStep = range / steps;
  for (int i = 0; i <= static_cast<int>(steps); ++i) {
    const int64_t v = TruncToInt64(i * countStep);
    const int position = std::min(TruncToInt(static_cast<double>(v) * pixelsPerCount), mPlotHeight);
    mAxes.AddYLabel(
        mGl, position,
        FormatInt(static_cast<int64_t>(static_cast<uint64_t>(v) + static_cast<uint64_t>(mYMin))));
  }
}

void Tessagram::Draw(const int* counts, int count) {
  if (mLayoutDirty) {
    ComputeLayout();
    mLayoutDirty = false;
  }
  // Layout comes first because this check needs the new bar width. Labels come after it because
  // ComputeTimeLabels divides by the bar width.
  if (mBarWidth < 1) {
    // Fewer pixels than bins: no bar can be drawn, and the pane says so.
    const std::wstring bins = FormatInt(mNumBins);
    DrawTooNarrowNote(
        mGl, bins + L" bins need " + bins + L" px: widen the column or lower the bin count");
    return;
  }
  if (mLabelsDirty) {
    if (mLogXAxis != 0)
      ComputeLogTimeLabels();
    else
      ComputeTimeLabels();
    ComputeCountLabels();
    mLabelsDirty = false;
  }
  DrawBackgroundAndTitle(mGl);
  if (counts != nullptr) DrawBars(counts, count);
  if (mAxes.mShowAxisLabels != 0) DrawAxisLabels(mGl, mAxes);
  if (mArtifactTime != 0) DrawArtifactLine(mGl, mArtifactTime, mArtifactColor);
  DrawMarkerLines(mGl, mMarkers, mMarkerColor, mAxes.mBottomMargin + 3);
}

void Tessagram::DrawBars(const int* counts, int count) {
  const int left = mAxes.mLeftMargin;
  const int bottom = mAxes.mBottomMargin;
  const double pixelsPerCount = mPlotHeight / SpanOrOne(mYMin, mYMax);
  const int n = std::clamp(count, 0, mNumBins);
  int x = left;
  int peakIndex = -1;
  int peakCount = 0;
  int peakHeight = 0;
  for (int i = 0; i < n; ++i, x += mBarWidth) {
    // A height is (count - mYMin) scaled, truncated and capped at the plot height. A bar of 0 or
    // less is skipped but still takes its slot.
    const double scaled =
        (static_cast<double>(counts[i]) - static_cast<double>(mYMin)) * pixelsPerCount;
    const int h = std::min(TruncToInt(scaled), mPlotHeight);
    // The comparison is strictly greater and starts from 0, so the peak is the first highest bin
    // and only a positive count qualifies.
    if (counts[i] > peakCount) {
      peakIndex = i;
      peakCount = counts[i];
      peakHeight = h;
    }
    if (h <= 0) continue;
    mGl.DrawFilledRect(x, bottom, mBarWidth, h, kBarDepth, mForegroundColor, 1.0f);
    // The outline has three sides, since the bottom lies on the axis line; bars narrower than 3 px
    // get none.
    if (mBarWidth >= 3) {
      const int top = bottom + h;
      const int right = x + mBarWidth;
      mGl.DrawLine(x, bottom, x, top, kOutlineColor, 1.0f, kBarDepth, 1.0f);
      mGl.DrawLine(x, top, right, top, kOutlineColor, 1.0f, kBarDepth, 1.0f);
      mGl.DrawLine(right, top, right, bottom, kOutlineColor, 1.0f, kBarDepth, 1.0f);
    }
  }
  if (peakIndex >= 0 && peakHeight > 0) {
    const std::wstring text = FormatInt(peakCount);
    int textX = left + mBarWidth * peakIndex + mBarWidth / 2;
    // The text starts at the bar's middle, or ends there for the right half of the bins, so it
    // always grows toward the plot's centre.
    if (peakIndex >= mNumBins / 2) textX -= mGl.GetTextWidth(text);
    mGl.DrawText(text, textX, bottom + peakHeight + 2, kBarDepth, mAxes.mAxisColor);
  }
  DrawAxisLines(mGl, false);
}
