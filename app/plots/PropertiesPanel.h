#pragma once
// The properties panel of a plot pane (also called the stats bar): 21 label/value text pairs
// drawn down a column at the pane's right edge. A value of exactly "N/A" hides its line, here
// and in the text export. The indices are fixed; each names the line a plot writes.

#include <array>
#include <string>

#include "platform/ColorRef.h"

class DrawingPrimitives;

inline constexpr int kNumProperties = 21;
/// The value that hides a line.
inline constexpr wchar_t kNotAvailable[] = L"N/A";
/// The text of a cell list or trigger cell that selects every cell.
inline constexpr wchar_t kAllCellsText[] = L"All Cells";

enum PropertyIndex : int {
  kDataSource1Property = 0,
  kCellNumbers1Property = 1,
  kLastTimestamp1Property = 2,
  kDataSource2Property = 3,
  kCellNumbers2Property = 4,
  kLastTimestamp2Property = 5,
  kTriggerSourceProperty = 6,
  kTriggerLastTimestampProperty = 7,
  kTriggerCellProperty = 8,
  kEventStringProperty = 9,
  kTtlValueProperty = 10,
  kPreTriggerTimeProperty = 11,
  kPostTriggerTimeProperty = 12,
  kArtifactTimeProperty = 13,
  kBinTimeProperty = 14,
  kBinCountProperty = 15,
  kMaxTrialsProperty = 16,
  kSamplingFrequencyProperty = 17,
  kXAxisTypeProperty = 18,
  kXAxisUnitsProperty = 19,
  kYAxisUnitsProperty = 20,
};

using PropertyTexts = std::array<std::wstring, kNumProperties>;

/// The 21 labels in index order; the leading spaces indent the lines of a source.
const PropertyTexts& PropertyLabels();

/// Draws the panel into a pane `paneHeight` pixels high, at pane columns [x, x + width):
/// the background at depth -19, two divider lines at x and x + 1, then each visible entry
/// from the top: the label at x + 5, its value after it when it fits before x + width,
/// otherwise on a line of its own indented 5 more, otherwise "..." after the label or on a
/// line of its own. A label that does not fit leaves its entry out (no line used). Drawing
/// stops at the first line below the pane's bottom. Text and lines at depth -8.
void DrawPropertiesPanel(DrawingPrimitives& gl, const PropertyTexts& labels,
                         const PropertyTexts& values, int x, int width, int paneHeight,
                         ColorRef labelColor, ColorRef valueColor, ColorRef backgroundColor);

/// Narrowest and widest panel a drag leaves (the widest relative to the pane width).
inline constexpr int kMinStatsWidth = 25;
/// The panel width after a drag by `delta` pixels: at least 25 and at most paneWidth - 25,
/// the latter winning in a pane narrower than 50; never below 0.
int DraggedStatsWidth(int statsWidth, int delta, int paneWidth);
/// Whether pane column x lies within one pixel (both ends included) of the divider column
/// paneWidth - statsWidth.
bool IsOnStatsDivider(int x, int paneWidth, int statsWidth);
