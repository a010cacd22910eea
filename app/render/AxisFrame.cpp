/*
 * Holds axis labels as three parallel vectors (texts, positions, widths). Every add and clear
 * changes all three together, so index i names one label in each. DrawAxisLabels walks them by
 * that shared index and places each label relative to the frame's margins.
 */
#include "render/AxisFrame.h"

#include <utility>

#include "render/DrawingPrimitives.h"

namespace {
constexpr int kTickLength = 7;
constexpr int kLabelDepth = -10;
}  // namespace

void AxisFrame::ResetMargins() {
  mLeftMargin = mBottomMargin = mTopMargin = mRightMargin = kMargin;
}

void AxisFrame::ClearXLabels() {
  mXLabels.clear();
  mXLabelPositions.clear();
  mXLabelWidths.clear();
}

void AxisFrame::ClearYLabels() {
  mYLabels.clear();
  mYLabelPositions.clear();
  mYLabelWidths.clear();
}

void AxisFrame::AddXLabel(DrawingPrimitives& gl, int position, std::wstring text) {
  // Measured once here, so drawing need not ask gl for widths each frame.
  mXLabelWidths.push_back(gl.GetTextWidth(text));
  mXLabelPositions.push_back(position);
  mXLabels.push_back(std::move(text));
}

void AxisFrame::AddYLabel(DrawingPrimitives& gl, int position, std::wstring text) {
  mYLabelWidths.push_back(gl.GetTextWidth(text));
  mYLabelPositions.push_back(position);
  mYLabels.push_back(std::move(text));
}

void DrawAxisLabels(DrawingPrimitives& gl, const AxisFrame& frame) {
  const int left = frame.mLeftMargin;
  const int bottom = frame.mBottomMargin;
  for (std::size_t i = 0; i < frame.mXLabels.size(); ++i) {
    // Positions are relative to the plot area, so the left margin shifts them into pane pixels.
    const int x = left + frame.mXLabelPositions[i];
    gl.DrawLine(x, bottom, x, bottom - kTickLength, frame.mAxisColor, 1.0f, kLabelDepth, 1.0f);
    // Centred on the tick: a 30-pixel text at x 100 starts at 85.
    gl.DrawText(frame.mXLabels[i], x - frame.mXLabelWidths[i] / 2, bottom - 15, kLabelDepth,
                frame.mAxisColor);
  }
  for (std::size_t j = 0; j < frame.mYLabels.size(); ++j) {
    const int y = bottom + frame.mYLabelPositions[j];
    gl.DrawLine(left, y, left - kTickLength, y, frame.mAxisColor, 1.0f, kLabelDepth, 1.0f);
    // The text's right end sits kTickLength left of the axis, just past the tick's end.
    gl.DrawText(frame.mYLabels[j], left - frame.mYLabelWidths[j] - kTickLength, y - 4, kLabelDepth,
                frame.mAxisColor);
  }
}
