// Where a frame has drawn: an area cut into clean and touched rectangles covers every pixel of
// it exactly once, a pixel counts as touched exactly when some noted drawing covers it, and a
// picture's reach keeps every rectangle added to it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/DrawnRegions.h"

namespace {

// Rectangles are half-open, so x1 and y1 lie outside; {0, 0, 20, 10} holds x 0..19 and y 0..9.
bool Inside(const PixelRect& r, int x, int y) {
  return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
}

// Counts how many rectangles hold the pixel, so callers can check "exactly once" as well as "at
// all".
int CoveringCount(const std::vector<PixelRect>& rects, int x, int y) {
  int n = 0;
  for (const PixelRect& r : rects) n += Inside(r, x, y) ? 1 : 0;
  return n;
}

struct SplitCase {
  std::string name;
  std::vector<std::vector<PixelRect>> runs;  ///< each run's notes
  PixelRect area;
};

class DrawnRegionsSplit : public ::testing::TestWithParam<SplitCase> {};

// Each run's notes are ended together before splitting, and the test walks every pixel to compare
// the split against the runs' unions.
TEST_P(DrawnRegionsSplit, CoversTheAreaOnceAndTouchedExactlyWhereDrawn) {
  DrawnRegions drawn;
  std::vector<PixelRect> noted;
  for (const auto& run : GetParam().runs) {
    PixelRect bounds;
    for (const PixelRect& r : run) {
      drawn.Note(r);
      bounds = bounds.Union(r);
    }
    drawn.EndRun();
    // The expectation uses the run's bounding union, not its separate notes.
    noted.push_back(bounds);  // a run counts as its union
  }
  const PixelRect& area = GetParam().area;
  const DrawnRegions::Split split = drawn.SplitArea(area);
  // The two-pixel margin around the area catches any clean or touched rectangle that spills past
  // it.
  for (int y = area.y0 - 2; y < area.y1 + 2; ++y) {
    for (int x = area.x0 - 2; x < area.x1 + 2; ++x) {
      SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
      const int clean = CoveringCount(split.clean, x, y);
      const int touched = CoveringCount(split.touched, x, y);
      if (!Inside(area, x, y)) {
        ASSERT_EQ(clean + touched, 0);
        continue;
      }
      ASSERT_EQ(clean + touched, 1);
      // In ARunIsItsUnion, pixel (5,5) lies in neither note but inside their union {0,0,10,10}, so
      // it must be touched.
      ASSERT_EQ(touched == 1, CoveringCount(noted, x, y) > 0);
    }
  }
}

// The last argument names each instance after its case, so a failure reports the case by name.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawnRegionsSplit,
    ::testing::Values(SplitCase{"NothingDrawn", {}, {0, 0, 20, 10}},
                      SplitCase{"ABorderAcrossTheTop", {{{-5, 8, 30, 12}}}, {0, 0, 20, 10}},
                      SplitCase{
                          "TwoRunsOverlapping", {{{2, 2, 6, 6}}, {{4, 4, 9, 8}}}, {0, 0, 12, 10}},
                      SplitCase{"ARunIsItsUnion", {{{0, 0, 2, 2}, {8, 8, 10, 10}}}, {0, 0, 12, 12}},
                      SplitCase{"DrawingElsewhere", {{{50, 50, 60, 60}}}, {0, 0, 12, 10}},
                      SplitCase{"AllOfIt", {{{-1, -1, 40, 40}}}, {0, 0, 12, 10}}),
    [](const ::testing::TestParamInfo<SplitCase>& c) { return c.param.name; });

TEST(RectList, KeepsEveryRectangleAddedInFewRectangles) {
  RectList list;
  std::vector<PixelRect> added;
  for (int i = 0; i < 40; ++i) {
    // Varied small rectangles; i=0 gives {0,0,5,3}, which the Bounds check below relies on, and
    // i=2 gives {18,26,25,29}.
    const PixelRect r{i * 9 % 200, i * 13 % 150, i * 9 % 200 + 5 + i % 4, i * 13 % 150 + 3};
    list.Add(r);
    added.push_back(r);
  }
  list.Add({});  // an empty one adds nothing
  EXPECT_LE(list.Rects().size(), RectList::kMost);
  for (const PixelRect& r : added) {
    for (int y = r.y0; y < r.y1; ++y)
      for (int x = r.x0; x < r.x1; ++x) ASSERT_GE(CoveringCount(list.Rects(), x, y), 1);
  }
  // Added rectangles overlap, yet the stored ones must be pairwise disjoint.
  for (std::size_t i = 0; i < list.Rects().size(); ++i)
    for (std::size_t j = i + 1; j < list.Rects().size(); ++j)
      EXPECT_TRUE(list.Rects()[i].Intersect(list.Rects()[j]).Empty()) << "no two overlap";
  EXPECT_TRUE(list.Bounds().Contains({0, 0, 5, 3}));
  // Clipping must keep every rectangle within the clip box.
  const RectList clipped = list.Clipped({0, 0, 50, 50});
  for (const PixelRect& r : clipped.Rects()) EXPECT_TRUE(PixelRect({0, 0, 50, 50}).Contains(r));
}

}  // namespace
