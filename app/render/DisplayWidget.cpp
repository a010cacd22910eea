/*
 * Base of the display widgets. Size, range, label and title setters store a value and mark layout
 * and labels dirty only when it changed. LayOutMargins turns the pane size, title band and label
 * width into the plot area. The drawing helpers place everything from those margins, and TimeToX
 * maps times onto the plot width over the current horizontal range.
 */
#include "render/DisplayWidget.h"

#include <algorithm>
#include <cmath>

#include "render/DrawingPrimitives.h"
#include "render/WidgetArithmetic.h"

using namespace WidgetArithmetic;

namespace {
// Depths from far to near: background -19, axes -8, title -3, markers -1. Markers therefore cover
// axes, and everything covers the background.
constexpr int kBackgroundDepth = -19;
constexpr int kTitleDepth = -3;
constexpr int kAxisDepth = -8;
constexpr int kMarkerDepth = -1;
}  // namespace

DisplayWidget::DisplayWidget(DrawingPrimitives& gl, ColorRef foreground)
    : mGl(gl), mForegroundColor(foreground) {}

DisplayWidget::~DisplayWidget() = default;

void DisplayWidget::SetSize(int width, int height) {
  // An unchanged size returns without marking dirty, so the next Draw skips relayout.
  if (width == mWidth && height == mHeight) return;
  mWidth = width;
  mHeight = height;
  MarkDirty();
}

void DisplayWidget::SetYRange(int64_t min, int64_t max) {
  if (min == mYMin && max == mYMax) return;
  mYMin = min;
  mYMax = max;
  MarkDirty();
}

void DisplayWidget::SetShowAxisLabels(int flag) {
  if (flag == mAxes.mShowAxisLabels) return;
  mAxes.mShowAxisLabels = flag;
  MarkDirty();
}

void DisplayWidget::SetShowTitle(int flag) {
  if (flag == mShowTitle) return;
  mShowTitle = flag;
  // The band height feeds LayOutMargins, so hiding the title gives its 12 pixels to the plot area.
  mTitleHeight = flag != 0 ? kTitleHeight : 0;
  MarkDirty();
}

bool DisplayWidget::ChangeTimeRange(int64_t start, int64_t end) {
  // Unlike the setters, this does not mark dirty; the caller decides from the returned flag.
  if (start == mTimeStart && end == mTimeEnd) return false;
  mTimeStart = start;
  mTimeEnd = end;
  return true;
}

void DisplayWidget::LayOutMargins(int labelWidth) {
  mAxes.ResetMargins();
  if (mAxes.mShowAxisLabels != 0) {
    mAxes.mLeftMargin += labelWidth + 7;
    mAxes.mBottomMargin += 15;
  }
  // Pane 400x300 with labels and a 30-pixel label width: left 52, bottom 30, so plot height
  // 300-12-30-15 = 243 and plot width 400-15-52 = 333. A small pane can give negative sizes.
  mPlotHeight = mHeight - mTitleHeight - mAxes.mBottomMargin - mAxes.mTopMargin;
  mPlotWidth = mWidth - mAxes.mRightMargin - mAxes.mLeftMargin;
}

void DisplayWidget::DrawAxisLines(DrawingPrimitives& gl, bool middleLine) {
  const int left = mAxes.mLeftMargin;
  const int bottom = mAxes.mBottomMargin;
  const ColorRef color = mAxes.mAxisColor;
  gl.DrawLine(left, bottom, left + mPlotWidth, bottom, color, 1.0f, kAxisDepth, 1.0f);
  if (middleLine) {
    const int middle = bottom + mPlotHeight / 2;
    gl.DrawLine(left, middle, left + mPlotWidth, middle, color, 1.0f, kAxisDepth, 1.0f);
  }
  gl.DrawLine(left, bottom, left, bottom + mPlotHeight, color, 1.0f, kAxisDepth, 1.0f);
}

void DisplayWidget::DrawMarkerLines(DrawingPrimitives& gl, const std::vector<int>& markers,
                                    ColorRef color, int top) {
  const int bottom = mAxes.mBottomMargin;
  for (int m : markers) {
    const int x = TimeToX(m);
    gl.DrawLine(x, bottom - 3, x, top, color, 1.0f, kMarkerDepth, 1.0f);
  }
}

void DisplayWidget::DrawBackgroundAndTitle(DrawingPrimitives& gl) {
  gl.DrawFilledRect(0, 0, mWidth, mHeight, kBackgroundDepth, mBackgroundColor, 1.0f);
  if (mShowTitle == 0) return;
  const int w = gl.GetTextWidth(mTitle);
  // A title as wide as the pane or wider is skipped; max(0, ...) keeps the start inside the pane.
  if (w < mWidth)
    gl.DrawText(mTitle, std::max(0, mWidth / 2 - w / 2), mHeight - mTitleHeight, kTitleDepth,
                mForegroundColor);
}

void DisplayWidget::DrawTooNarrowNote(DrawingPrimitives& gl, const std::wstring& note) {
  if (mWidth <= 0 || mHeight <= 0) return;
  DrawBackgroundAndTitle(gl);
  // The longest form that fits: the canvas does not clip the panes, and a text wider than the
  // pane would run over the panel or the next cell.
  const std::wstring forms[] = {note, note.substr(0, note.find(L':')), kTooNarrowText};
  for (const std::wstring& text : forms) {
    const int w = gl.GetTextWidth(text);
    if (w >= mWidth) continue;
    // Clamping keeps a negative plot height from placing the note below the bottom margin.
    const int y = mAxes.mBottomMargin + std::max(mPlotHeight, 0) / 2;
    gl.DrawText(text, mWidth / 2 - w / 2, y, kTitleDepth, mAxes.mAxisColor);
    return;
  }
}

int DisplayWidget::TimeToX(double time) const {
  const double fraction =
      (time - static_cast<double>(mTimeStart)) / SpanOrOne(mTimeStart, mTimeEnd);
  return TruncToInt(mAxes.mLeftMargin + std::trunc(fraction * mPlotWidth));
}

void DisplayWidget::DrawArtifactLine(DrawingPrimitives& gl, int64_t length, ColorRef color) {
  const int x0 = TimeToX(0.0);
  const double pixels =
      std::trunc(static_cast<double>(length) / SpanOrOne(mTimeStart, mTimeEnd) * mPlotWidth);
  const double right = mAxes.mLeftMargin + mPlotWidth;
  // Clamped so a long artifact time never runs past the plot area's right edge.
  const int x1 = TruncToInt(std::min(x0 + pixels, right));
  const int bottom = mAxes.mBottomMargin;
  gl.DrawLine(x0, bottom, x1, bottom, color, 1.0f, kMarkerDepth, 1.0f);
}
