// The properties panel's layout on the recording primitives (6 pixels a character, lines 14
// high): the four ways a value fits, a label that does not fit, the stop at the pane's bottom.

#include "plots/PropertiesPanel.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/RecordingPrimitives.h"
#include "support/plots/PlotTestWorld.h"
#include "text/KorText.h"

namespace {

// The three colours differ, so a recorded text call's colour shows whether the label colour or the
// value colour drew it.
constexpr ColorRef kLabel = 0x111111;
constexpr ColorRef kValue = 0x222222;
constexpr ColorRef kBackground = 0x333333;

// One recorded text draw, reduced to what the layout checks compare: the string, its first point
// and its colour. The defaulted == compares all four fields.
struct Text {
  std::wstring text;
  int x, y;
  ColorRef color;
  bool operator==(const Text&) const = default;
};

// Lets gtest print a failing Text readably. Each wide character is narrowed to a char, and the
// colour is not printed.
void PrintTo(const Text& t, std::ostream* os) {
  *os << "(\"" << std::string(t.text.begin(), t.text.end()) << "\", " << t.x << ", " << t.y << ")";
}

// Collects the text calls in the order they were recorded. It also checks that each was drawn at
// depth -8, the depth the dividers use below.
std::vector<Text> TextsOf(const RecordingPrimitives& gl) {
  std::vector<Text> texts;
  for (const DrawCall& call : gl.CallsOf(DrawCall::Kind::Text)) {
    EXPECT_EQ(call.depth, -8);
    texts.push_back({call.text, call.xs.at(0), call.ys.at(0), call.color});
  }
  return texts;
}

// Widths are at 6 pixels a character: 3 * 6 = 18 and 20 * 6 = 120.
const std::wstring kShort = L"SE1";                    // 18 px
const std::wstring kTwenty = L"abcdefghijklmnopqrst";  // 120 px
const std::wstring kThirty = std::wstring(30, L'w');   // 180 px
const std::wstring kDataLabel = L"Data Source 1: ";    // 90 px
const std::wstring kBinLabel = L"Bin Count: ";         // 66 px

struct LayoutCase {
  const char* name;
  int width;
  int paneHeight;
  // Gives the width, the pane height, and the value shown after "Data Source 1: ", which is the
  // one entry whose fit changes between cases.
  std::wstring source;  ///< value 0 ("Data Source 1: ")
  std::vector<Text> expected;
};

// The panel sits at x = 100, so text starts at 105 and the right limit is 100 + width.
// Value 15 ("Bin Count: ") is "50" and value 20 ("Y Axis Units: ") "Counts" in every case.
const LayoutCase kLayoutCases[] = {
    {"ValueOnTheLabelsLine",
     150,
     300,
     kShort,
     {{kDataLabel, 105, 286, kLabel},
      {kShort, 195, 286, kValue},
      {kBinLabel, 105, 272, kLabel},
      {L"50", 171, 272, kValue},
      {L"Y Axis Units: ", 105, 258, kLabel},
      {L"Counts", 189, 258, kValue}}},
    {"LongValueOnItsOwnLine",
     150,
     300,
     kTwenty,
     {{kDataLabel, 105, 286, kLabel},
      {kTwenty, 110, 272, kValue},
      {kBinLabel, 105, 258, kLabel},
      {L"50", 171, 258, kValue},
      {L"Y Axis Units: ", 105, 244, kLabel},
      {L"Counts", 189, 244, kValue}}},
    {"OverlongValueBecomesDotsAfterTheLabel",
     150,
     300,
     kThirty,
     {{kDataLabel, 105, 286, kLabel},
      {L"...", 195, 286, kValue},
      {kBinLabel, 105, 272, kLabel},
      {L"50", 171, 272, kValue},
      {L"Y Axis Units: ", 105, 258, kLabel},
      {L"Counts", 189, 258, kValue}}},
    {"DotsOnTheirOwnLine",
     100,
     300,
     kThirty,
     {{kDataLabel, 105, 286, kLabel},
      {L"...", 105, 272, kValue},
      {kBinLabel, 105, 258, kLabel},
      {L"50", 171, 258, kValue},
      {L"Y Axis Units: ", 105, 244, kLabel},
      {L"Counts", 110, 230, kValue}}},
    {"LabelTooWideLeavesTheEntryOut",
     80,
     300,
     kShort,
     {{kBinLabel, 105, 286, kLabel}, {L"50", 110, 272, kValue}}},
    {"StopsBelowThePane",
     150,
     30,
     kShort,
     {{kDataLabel, 105, 16, kLabel},
      {kShort, 195, 16, kValue},
      {kBinLabel, 105, 2, kLabel},
      {L"50", 171, 2, kValue}}},
    {"WrapBelowThePaneDrawsNoValue", 150, 20, kTwenty, {{kDataLabel, 105, 6, kLabel}}},
};

class PropertiesPanelLayout : public ::testing::TestWithParam<LayoutCase> {};

// With width 150 the limit is 250. "SE1" fits after its label (195 + 18 = 213), kTwenty does not
// (315) but fits indented on its own line (110 + 120 = 230). kThirty fits neither way, so "..."
// follows the label. With width 100 the limit is 200, so even the dots (195 + 18 = 213) go to
// their own line. Each line is 14 below the last, starting at the pane height minus 14.
TEST_P(PropertiesPanelLayout, DrawsEachVisibleEntryInTheFirstWayItFits) {
  const LayoutCase& c = GetParam();
  PropertyTexts values;
  // Entries left as kNotAvailable are hidden, so only these three entries can appear.
  values.fill(kNotAvailable);
  values[kDataSource1Property] = c.source;
  values[kBinCountProperty] = L"50";
  values[kYAxisUnitsProperty] = L"Counts";
  RecordingPrimitives gl;
  // The panel's left edge is 100, so text starts at 105.
  DrawPropertiesPanel(gl, PropertyLabels(), values, 100, c.width, c.paneHeight, kLabel, kValue,
                      kBackground);
  EXPECT_EQ(TextsOf(gl), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PropertiesPanelLayout, ::testing::ValuesIn(kLayoutCases),
                         KorTest::CaseName());

// The background covers x 100 to 100 + width and the full pane height at depth -19, behind the
// texts. It is followed by two divider lines in the value colour.
TEST(PropertiesPanel, BackgroundAndTwoDividersFirst) {
  PropertyTexts values;
  values.fill(kNotAvailable);
  RecordingPrimitives gl;
  DrawPropertiesPanel(gl, PropertyLabels(), values, 100, 150, 300, kLabel, kValue, kBackground);
  const auto& calls = gl.Calls();
  ASSERT_EQ(calls.size(), 3u);  // nothing visible: no text
  EXPECT_EQ(calls[0].kind, DrawCall::Kind::FilledRect);
  EXPECT_EQ(calls[0].xs, (std::vector<int>{100, 250, 250, 100}));
  EXPECT_EQ(calls[0].ys, (std::vector<int>{0, 0, 300, 300}));
  EXPECT_EQ(calls[0].depth, -19);
  EXPECT_EQ(calls[0].color, kBackground);
  for (int i : {1, 2}) {
    EXPECT_EQ(calls[i].kind, DrawCall::Kind::Line);
    // i = 1 gives x = 100 and i = 2 gives x = 101: two adjacent one-pixel lines at the panel's
    // left edge.
    EXPECT_EQ(calls[i].xs, (std::vector<int>{99 + i, 99 + i}));
    EXPECT_EQ(calls[i].ys, (std::vector<int>{0, 300}));
    EXPECT_EQ(calls[i].depth, -8);
    EXPECT_EQ(calls[i].color, kValue);
  }
}

// The plot draws its own values at its pane height; "N/A" values stay hidden.
TEST(PropertiesPanel, ThePlotDrawsItsValuesAtItsPaneHeight) {
  KorTest::PlotTestWorld world;
  KorTest::ProbePlot plot(world.Services());
  plot.SetPaneHeight(100);
  plot.SetProperty(kBinCountProperty, L"50");
  // Height 100 puts the first line at 86. "No Selection" (72 px) after the label ends at 517, past
  // 350 + 150, so it wraps to 360. "50" ends at 433 and stays on its label's line.
  plot.DrawPropertiesText(350, 150, kLabel, kValue, kBackground);
  EXPECT_EQ(TextsOf(world.gl), (std::vector<Text>{{kDataLabel, 355, 86, kLabel},
                                                  {L"No Selection", 360, 72, kValue},
                                                  {kBinLabel, 355, 58, kLabel},
                                                  {L"50", 421, 58, kValue}}));
}

}  // namespace
