/*
 * Draws a raster pane: background and title, one row of dots per trial, axes, time and row labels,
 * the artifact line and the marker lines. Draw computes the margins when the layout is dirty and
 * the labels when the time range changed. It then either draws everything straight away or, for
 * many dots on primitives that keep pictures, builds a key and lets the KeptLayer draw again only
 * when the key differs. The key holds the calls made around the dots, the view settings and every
 * row offset. DrawRows turns microsecond offsets into whole milliseconds and pixels, drops offsets
 * before the range and sends each lit pixel once.
 */
#include "render/RasterDisplay.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "log/LogFile.h"
#include "render/DrawingPrimitives.h"
#include "render/WidgetArithmetic.h"
#include "text/KorText.h"

using namespace WidgetArithmetic;
using Korvantis::Text::FormatInt;

namespace {
constexpr int kDotDepth = -8;

// Saturates instead of wrapping: 40000 becomes 32767 and -40000 becomes -32768, so a far-off row
// lands at the int16 limit rather than at a wrapped y.
int16_t ToInt16(int value) {
  return static_cast<int16_t>(std::clamp<int>(value, std::numeric_limits<int16_t>::min(),
                                              std::numeric_limits<int16_t>::max()));
}
}  // namespace

RasterDisplay::RasterDisplay(DrawingPrimitives& gl, LogFile* log)
    : DisplayWidget(gl, 0xEEEEEE), mLog(log) {}

RasterDisplay::~RasterDisplay() = default;

void RasterDisplay::SetTimeRange(int64_t start, int64_t end) {
  // When ChangeTimeRange returns false, the labels and the early-offset warning are left as they
  // are; otherwise the labels are recomputed at the next Draw and the warning may be logged once
  // more.
  if (!ChangeTimeRange(start, end)) return;
  mLabelsDirty = true;
  mEarlyOffsetLogged = false;
}

void RasterDisplay::SetMarkerTimes(std::vector<int> markers) { mMarkers = std::move(markers); }

void RasterDisplay::ComputeLayout(const std::vector<std::wstring>& labels) {
  // The row labels grow upward with the trigger times, so the last one is the widest.
  LayOutMargins(labels.empty() ? 0 : 6 * static_cast<int>(labels.back().size()));
}

void RasterDisplay::ComputeTimeLabels() {
  mAxes.ClearXLabels();
  ForEachLinearLabel(
      mPlotWidth, mTimeStart, SpanOrOne(mTimeStart, mTimeEnd),
      [this](int position, int64_t value) { mAxes.AddXLabel(mGl, position, FormatInt(value)); });
}

void RasterDisplay::ComputeRowLabels(const std::vector<std::wstring>& labels) {
  mAxes.ClearYLabels();
  if (labels.empty() || mPlotHeight <= 0) return;
  const double rowHeight = mPlotHeight / (labels.size() + 1.0);
  // Labels are kept about 20 pixels apart: with a height of 200 and 99 labels, rowHeight is 2 and
  // step is 10; rows 20 or more pixels high truncate to 0, which max raises to 1.
  const std::size_t step =
      static_cast<std::size_t>(std::max<int64_t>(1, TruncToInt64(20.0 / rowHeight)));
  for (std::size_t i = 0; i < labels.size(); i += step)
    mAxes.AddYLabel(mGl, TruncToInt((i + 1) * rowHeight), labels[i]);
}

void RasterDisplay::Draw(const std::vector<std::vector<int64_t>>& rows,
                         const std::vector<std::wstring>& labels) {
  if (mLayoutDirty) {
    ComputeLayout(labels);
    mLayoutDirty = false;
  }
  if (mPlotWidth < kMinPlotWidth) {
    // The labels and the rows need the width: the pane says so instead.
    DrawTooNarrowNote(mGl, L"Rows need " + FormatInt(kMinPlotWidth) + L" px: widen the column");
    // The layer is forgotten here and on the direct path below, since this frame was not drawn
    // through it.
    mLayer.Forget();
    return;
  }
  if (mLabelsDirty) {
    ComputeTimeLabels();
    ComputeRowLabels(labels);
    mLabelsDirty = false;
  }
  std::size_t dots = 0;
  for (const std::vector<int64_t>& row : rows) dots += row.size();
  // Below KeptLayer::kKeepFrom dots, or when the primitives cannot keep pictures, the whole pane
  // is drawn directly.
  if (dots < KeptLayer::kKeepFrom || !mGl.CanKeepPictures()) {
    DrawAll(mGl, rows);
    mLayer.Forget();
    return;
  }
  // The key: the calls around the dots, and everything the dots are placed by.
  CallScript around(mGl);
  // The background, axis lines and overlays are captured in `around` and hashed into the key, so a
  // changed title, label, marker or artifact line gives a new key.
  DrawBackgroundAndTitle(around);
  DrawAxisLines(around, false);
  DrawOverRows(around);
  mKey.clear();
  KeyWriter key(mKey);
  key.AddScript(around).Add(mTimeStart).Add(mTimeEnd).Add(mPlotWidth).Add(mPlotHeight);
  key.Add(mAxes.mLeftMargin).Add(mAxes.mBottomMargin).Add(mForegroundColor).Add(rows.size());
  for (const std::vector<int64_t>& row : rows) key.AddAll(std::span<const int64_t>(row));
  // DrawKeyed is handed the pane size, the key and a lambda that draws the full pane, so the
  // picture holds the same calls as the direct path.
  mLayer.DrawKeyed(mGl, mWidth, mHeight, mKey, [&](DrawingPrimitives& gl) { DrawAll(gl, rows); });
}

void RasterDisplay::DrawAll(DrawingPrimitives& gl, const std::vector<std::vector<int64_t>>& rows) {
  DrawBackgroundAndTitle(gl);
  DrawRows(gl, rows);
  DrawOverRows(gl);
}

void RasterDisplay::DrawOverRows(DrawingPrimitives& gl) {
  if (mAxes.mShowAxisLabels != 0) DrawAxisLabels(gl, mAxes);
  if (mArtifactTime != 0) DrawArtifactLine(gl, mArtifactTime, mArtifactColor);
  DrawMarkerLines(gl, mMarkers, mMarkerColor, mAxes.mBottomMargin + mPlotHeight);
}

void RasterDisplay::DrawRows(DrawingPrimitives& gl, const std::vector<std::vector<int64_t>>& rows) {
  const int left = mAxes.mLeftMargin;
  const int bottom = mAxes.mBottomMargin;
  // Same spacing as ComputeRowLabels, so each label sits at its row's height.
  const double rowHeight = mPlotHeight / (rows.size() + 1.0);
  // A span of 1000 ms over 500 pixels gives 2 ms per pixel.
  const double msPerPixel = SpanOrOne(mTimeStart, mTimeEnd) / mPlotWidth;
  const double start = static_cast<double>(mTimeStart);
  mDotXs.clear();
  mDotYs.clear();
  // Dots that fall on a pixel already lit are sent once: with many rows a pixel high (or
  // less) most of them coincide.
  const std::size_t paneWidth = static_cast<std::size_t>(std::max(mWidth, 0)) + 1;
  const std::size_t paneHeight = static_cast<std::size_t>(std::max(mHeight, 0)) + 1;
  mLit.assign(paneWidth * paneHeight, false);
  bool early = false;
  int64_t earlyOffset = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // With bottom 30 and rowHeight 2.5, row 3 lies at 30 + trunc(10) = 40.
    const int16_t y = ToInt16(bottom + TruncToInt((i + 1) * rowHeight));
    for (int64_t offset : rows[i]) {
      // Integer division truncates toward zero: with start 0, 2500 µs gives 2 ms, -999 µs gives 0
      // (drawn) and -1500 µs gives -1 (left out).
      const double rel = static_cast<double>(offset / 1000) - start;  // whole milliseconds
      if (rel < 0.0) {
        // Before the time range: left out rather than drawn over the row labels.
        if (!early) earlyOffset = offset;
        early = true;
        continue;
      }
      const int x = TruncToInt(left + std::trunc(rel / msPerPixel));
      // Dots outside the grid are not deduplicated but are still sent.
      if (x >= 0 && y >= 0 && static_cast<std::size_t>(x) < paneWidth &&
          static_cast<std::size_t>(y) < paneHeight) {
        const std::size_t pixel =
            static_cast<std::size_t>(y) * paneWidth + static_cast<std::size_t>(x);
        if (mLit[pixel]) continue;
        mLit[pixel] = true;
      }
      mDotXs.push_back(x);
      mDotYs.push_back(y);
    }
  }
  // Only the first early offset is reported, in milliseconds from the start, and only once until
  // SetTimeRange changes the range.
  if (early && !mEarlyOffsetLogged && mLog != nullptr) {
    mLog->Log(LogLevel::WARNING, L"Invalid value calculated GetPixelForTime(), timeOffset = " +
                                     FormatInt(earlyOffset / 1000 - mTimeStart));
    mEarlyOffsetLogged = true;
  }
  // Axis lines follow the dots so they are drawn after them.
  gl.DrawPoints(mDotXs, mDotYs, mForegroundColor, 1.0f, kDotDepth, 1.0f);
  DrawAxisLines(gl, false);
}
