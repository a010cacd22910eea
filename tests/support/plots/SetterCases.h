#pragma once
// Tables of setter cases for the tests of the plot kinds: a case calls setters
// on a fresh plot and gives the result they must add up to and the one ERROR
// text they must log (the class name, "::" and the case's message), or none
// when they are accepted.
//
//   class RasterSetters : public ::testing::TestWithParam<std::tuple<int,
//   KorTest::SetterCase>> {}; TEST_P(RasterSetters, BoundariesAndTexts) {
//     ... make the plot of kind std::get<0>(GetParam()) in `world` ...
//     KorTest::ExpectSetterCase(world, *plot, L"DisplayPlotRaster",
//     std::get<1>(GetParam()));
//   }
//   INSTANTIATE_TEST_SUITE_P(Window, RasterSetters,
//       ::testing::Combine(::testing::Values(Raster, RasterFile),
//       ::testing::ValuesIn(cases)), KorTest::LiveOrFileCaseName{Raster});

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>

#include "plots/DisplayPlot.h"
#include "support/plots/PlotTestWorld.h"

namespace KorTest {

struct SetterCase {
  std::string name;
  std::function<int(DisplayPlot &)> set;
  int result;
  std::wstring message;  ///< after "<Class>::"; empty: accepted
};
inline void PrintTo(const SetterCase &c, std::ostream *os) { *os << c.name; }

/// One setter of a case, with its value.
struct Set {
  static std::function<int(DisplayPlot &)> NumBins(int n) {
    return [n](DisplayPlot &p) { return p.SetNumBins(n); };
  }
  static std::function<int(DisplayPlot &)> PreTriggerTime(int64_t t) {
    return [t](DisplayPlot &p) { return p.SetPreTriggerTime(t); };
  }
  static std::function<int(DisplayPlot &)> PostTriggerTime(int64_t t) {
    return [t](DisplayPlot &p) { return p.SetPostTriggerTime(t); };
  }
  static std::function<int(DisplayPlot &)> ArtifactTime(int64_t t) {
    return [t](DisplayPlot &p) { return p.SetArtifactTime(t); };
  }
  static std::function<int(DisplayPlot &)> MaxTrials(int n) {
    return [n](DisplayPlot &p) { return p.SetMaxTrials(n); };
  }
};

/// Runs case `c` on `plot` (made on `world`'s services): its result, and either
/// no ERROR line or exactly `className` + "::" + its message, which the plot's
/// error text holds too.
inline void ExpectSetterCase(PlotTestWorld &world, DisplayPlot &plot, const std::wstring &className,
                             const SetterCase &c) {
  EXPECT_EQ(c.set(plot), c.result);
  const std::vector<std::wstring> errors = world.ErrorMessages();
  if (c.message.empty()) {
    EXPECT_TRUE(errors.empty());
  } else {
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], className + L"::" + c.message);
    EXPECT_EQ(plot.GetErrorText(), errors[0]);
  }
}

/// Names a (kind, case) pair "Live<name>" when the kind is `liveType`, else
/// "File<name>".
struct LiveOrFileCaseName {
  int liveType;
  template <typename Info>
  std::string operator()(const Info &caseInfo) const {
    return std::string(std::get<0>(caseInfo.param) == liveType ? "Live" : "File") +
           std::get<1>(caseInfo.param).name;
  }
};

}  // namespace KorTest
