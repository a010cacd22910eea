#pragma once
// The axis part that the three display widgets (Tessagram, RasterDisplay, WaveformDisplay)
// hold alike: the axis-label flag and colour, the margins around the plot area and the label
// texts with their positions, and the one routine that draws tick marks and labels from them.

#include <string>
#include <vector>

#include "platform/ColorRef.h"

class DrawingPrimitives;

struct AxisFrame {
  static constexpr int kMargin = 15;  ///< every margin before labels widen it

  int mShowAxisLabels = 1;  ///< labels shown; also widens the margins
  ColorRef mAxisColor = 0x808080;
  int mLeftMargin = kMargin;    ///< pixels left of the plot area
  int mBottomMargin = kMargin;  ///< pixels below the plot area; the horizontal axis lies on it
  int mTopMargin = kMargin;
  int mRightMargin = kMargin;
  std::vector<std::wstring> mXLabels;  ///< horizontal-axis label texts
  std::vector<std::wstring> mYLabels;  ///< vertical-axis label texts
  std::vector<int> mXLabelPositions;   ///< pixels from the left edge of the plot area
  std::vector<int> mYLabelPositions;   ///< pixels from the bottom edge of the plot area
  std::vector<int> mXLabelWidths;      ///< text widths, measured once when the label is added
  std::vector<int> mYLabelWidths;

  void ResetMargins();
  void ClearXLabels();
  void ClearYLabels();
  /// Appends a label, measuring its text with `gl` once.
  void AddXLabel(DrawingPrimitives& gl, int position, std::wstring text);
  void AddYLabel(DrawingPrimitives& gl, int position, std::wstring text);
};

/// Tick marks and label texts, in the frame's axis colour at depth -10 (under the bars and
/// traces): each horizontal label a 7-pixel tick down from the axis and its text centred at
/// bottom margin - 15; each vertical label a 7-pixel tick left of the axis and its text ending
/// 7 pixels left of it, its baseline 4 pixels below the tick.
void DrawAxisLabels(DrawingPrimitives& gl, const AxisFrame& frame);
