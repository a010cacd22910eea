/*
 * Draws a plot pane's properties column and handles dragging its divider. DrawPropertiesPanel
 * fills the background and draws a two-pixel divider. It then walks the entries from the top,
 * queuing each label with its value or an ellipsis while y drops one text line per row used. Every
 * queued text is drawn in a single DrawTexts call. The drag helpers clamp the width and hit-test
 * the divider in 64-bit arithmetic.
 */
#include "plots/PropertiesPanel.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/DrawingPrimitives.h"

namespace {

constexpr int kBackgroundDepth = -19;
constexpr int kTextDepth = -8;
constexpr int kTextIndent = 5;
const std::wstring kEllipsisText = L"...";

}  // namespace

const PropertyTexts& PropertyLabels() {
  static const PropertyTexts labels = {
      L"Data Source 1: ",     L"  Cell Number(s): ",   L"  Last TS: ",      L"Data Source 2: ",
      L"  Cell Number(s): ",  L"  Last TS: ",          L"Trigger Source: ", L"  Last TS: ",
      L"  Cell Number: ",     L"  Event String: ",     L"  TTL Value: ",    L"Pre Trigger Time: ",
      L"Post Trigger Time: ", L"Artifact Time: ",      L"Bin Time: ",       L"Bin Count: ",
      L"Max Trials: ",        L"Sampling Frequency: ", L"X Axis Type: ",    L"X Axis Units: ",
      L"Y Axis Units: ",
  };
  return labels;
}

void DrawPropertiesPanel(DrawingPrimitives& gl, const PropertyTexts& labels,
                         const PropertyTexts& values, int x, int width, int paneHeight,
                         ColorRef labelColor, ColorRef valueColor, ColorRef backgroundColor) {
  gl.DrawFilledRect(x, 0, width, paneHeight, kBackgroundDepth, backgroundColor, 1.0f);
  gl.DrawLine(x, 0, x, paneHeight, valueColor, 1.0f, kTextDepth, 1.0f);
  gl.DrawLine(x + 1, 0, x + 1, paneHeight, valueColor, 1.0f, kTextDepth, 1.0f);

  const int tx = x + kTextIndent;
  // One row's height, measured from a sample text; every row steps down by it.
  const int lineHeight = gl.GetTextHeight(L"Temp");
  const int ellipsisWidth = gl.GetTextWidth(kEllipsisText);
  const int right = x + width;
  // The texts in order, drawn in one go at the end.
  std::vector<DrawingPrimitives::TextItem> texts;
  const auto text = [&](const std::wstring& t, int at, int y, ColorRef color) {
    // Stores the address of t, so every string passed here must live until DrawTexts; labels,
    // values and kEllipsisText all do.
    texts.push_back({&t, at, y, kTextDepth, color});
  };
  // y grows upward from the pane's bottom, so the first row sits one line height below the top and
  // drawing stops once y goes negative.
  int y = paneHeight - lineHeight;
  for (int i = 0; i < kNumProperties && y >= 0; ++i) {
    const std::wstring& value = values[i];
    // A hidden entry uses no row.
    if (value == kNotAvailable) continue;
    const int labelWidth = gl.GetTextWidth(labels[i]);
    // A label that reaches the right edge drops the whole entry without using a row.
    if (tx + labelWidth >= right) continue;
    text(labels[i], tx, y, labelColor);
    const int valueWidth = gl.GetTextWidth(value);
    if (tx + labelWidth + valueWidth < right) {
      text(value, tx + labelWidth, y, valueColor);
    } else if (tx + kTextIndent + valueWidth < right) {
      y -= lineHeight;
      if (y < 0) break;
      text(value, tx + kTextIndent, y, valueColor);
    } else if (tx + labelWidth + ellipsisWidth < right) {
      text(kEllipsisText, tx + labelWidth, y, valueColor);
    } else {
      y -= lineHeight;
      if (y < 0) break;
      text(kEllipsisText, tx, y, valueColor);
    }
    y -= lineHeight;
  }
  gl.DrawTexts(texts);
}

// For example, with statsWidth 100 and pane 300, delta -90 gives 10, which rises to 25, and delta
// +500 gives 600, which falls to 275. In a pane 40 wide, 25 falls to 15.
int DraggedStatsWidth(int statsWidth, int delta, int paneWidth) {
  // In 64 bits: a drag far beyond the pane must not overflow.
  const int64_t dragged =
      std::min<int64_t>(std::max<int64_t>(int64_t{statsWidth} + delta, kMinStatsWidth),
                        int64_t{paneWidth} - kMinStatsWidth);
  // Keeps the result at 0 or above when paneWidth is below 25 and the upper bound goes negative.
  return static_cast<int>(std::max<int64_t>(dragged, 0));
}

bool IsOnStatsDivider(int x, int paneWidth, int statsWidth) {
  // For example, pane 300 with stats 100 puts the divider at column 200, so x from 199 to 201
  // hits.
  return std::abs(int64_t{x} - (int64_t{paneWidth} - statsWidth)) <= 1;
}
