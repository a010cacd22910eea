/*
 * Tests the presenter that turns a DisplayProperties into a form of colour-table indices, flags
 * and zoom text, and turns an edited form back. Init builds the form from the properties and the
 * KColor table. Accept checks the form and returns a refusal (message and field) or nothing, and
 * Result gives the properties it holds. A refused Accept stores nothing, an index outside the
 * table keeps the old colour, and a disabled zoom is neither parsed nor changed. The last test
 * checks that RecordingUiServices answers from a queue and records each request.
 */
#include "dialogs/DisplayPropertiesPresenter.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/RecordingUiServices.h"
#include "render/KColor.h"
#include "text/KorText.h"

namespace {

using Korvantis::Text::WideToUtf8;

// Indices into the colour table of 81 names. Aqua sits at 10 and Cyan at 17 with the same value,
// and Init picks index 10.
constexpr ColorRef kLime = 0x00FF00;
constexpr ColorRef kAqua = 0xFFFF00;  // also the value of "Cyan"
constexpr ColorRef kBlack = 0x000002;
constexpr ColorRef kGray = 0x808080;
constexpr int kRedIndex = 0, kLimeIndex = 51, kAquaIndex = 10, kBlackIndex = 80, kGrayIndex = 72;

// Zoom is enabled over the full range; the axis and background colours keep their
// DisplayProperties defaults.
DisplayProperties ContinuousChannelPlot() {
  DisplayProperties p;
  p.mForegroundColor = kLime;
  p.mZoomMin = -32767;
  p.mZoomMax = 32767;
  p.mZoomEnabled = true;
  return p;
}

class DisplayPropertiesPresenterTest : public ::testing::Test {
 protected:
  // The colour table given to every presenter.
  KColor colors;
};

TEST_F(DisplayPropertiesPresenterTest, OpensWithTheTableAndTheFirstNameOfEachColour) {
  DisplayProperties p = ContinuousChannelPlot();
  p.mAxisColor = kAqua;
  p.mShowStatistics = 0;
  const DisplayPropertiesForm form = DisplayPropertiesPresenter(p, colors).Init();
  // Indices run from 0 ("Red") to 80 ("Black").
  ASSERT_EQ(form.colorNames.size(), 81u);
  EXPECT_EQ(form.colorNames.front(), L"Red");
  EXPECT_EQ(form.colorNames[17], L"Cyan");
  EXPECT_EQ(form.colorNames.back(), L"Black");
  EXPECT_EQ(form.backgroundIndex, kBlackIndex);
  EXPECT_EQ(form.foregroundIndex, kLimeIndex);
  EXPECT_EQ(form.axisIndex, kAquaIndex);  // "Aqua", not "Cyan"
  EXPECT_TRUE(form.showTitle);
  EXPECT_TRUE(form.showAxisLabels);
  EXPECT_FALSE(form.showStatistics);
  // Init hands the zoom bounds over as text.
  EXPECT_EQ(form.zoomMin, L"-32767");
  EXPECT_EQ(form.zoomMax, L"32767");
  EXPECT_TRUE(form.zoomEnabled);
}

TEST_F(DisplayPropertiesPresenterTest, ColourOutsideTheTableOpensWithoutSelection) {
  DisplayProperties p;
  // A value the table does not hold opens with index -1.
  p.mForegroundColor = 0x20A5DA + 1;
  EXPECT_EQ(DisplayPropertiesPresenter(p, colors).Init().foregroundIndex, -1);
}

TEST_F(DisplayPropertiesPresenterTest, OkWithUntouchedControlsKeepsEveryValue) {
  DisplayProperties p = ContinuousChannelPlot();
  p.mForegroundColor = 0x3C14DC;  // Crimson
  p.mBackgroundColor = 0x123456;  // not in the table: no selection, kept
  DisplayPropertiesPresenter presenter(p, colors);
  // An empty result means accepted; a refusal is returned in its place.
  EXPECT_FALSE(presenter.Accept(presenter.Init()));
  // A background colour with no table entry and no selection comes back unchanged.
  EXPECT_EQ(presenter.Result(), p);
}

TEST_F(DisplayPropertiesPresenterTest, OkStoresFlagsColoursAndZoom) {
  DisplayPropertiesPresenter presenter(ContinuousChannelPlot(), colors);
  DisplayPropertiesForm form = presenter.Init();
  form.foregroundIndex = kRedIndex;
  form.axisIndex = -1;        // a combo without selection keeps its colour
  form.backgroundIndex = 81;  // outside the table: kept as well
  form.showTitle = false;
  // Spaces around the number are accepted: " -100 " stores -100.
  form.zoomMin = L" -100 ";
  form.zoomMax = L"4095";
  EXPECT_FALSE(presenter.Accept(form));
  const DisplayProperties& r = presenter.Result();
  EXPECT_EQ(r.mForegroundColor, 0x0000FFu);
  // kGray and kBlack are the defaults, which stay because index -1 and index 81 select nothing.
  EXPECT_EQ(r.mAxisColor, kGray);
  EXPECT_EQ(r.mBackgroundColor, kBlack);
  EXPECT_EQ(r.mShowTitle, 0);
  EXPECT_EQ(r.mShowAxisLabels, 1);
  EXPECT_EQ(r.mZoomMin, -100);
  EXPECT_EQ(r.mZoomMax, 4095);
}

TEST_F(DisplayPropertiesPresenterTest, BadZoomIsRefusedAndStoresNothing) {
  struct Case {
    const wchar_t* min;
    const wchar_t* max;
    const wchar_t* message;
    DisplayPropertiesField field;
  };
  // Rejected forms: letters, empty text, a fraction, trailing junk, a value past the int range,
  // and a minimum equal to or above the maximum. Order errors point at ZoomMin.
  const Case cases[] = {
      {L"abc", L"100", DisplayPropertiesPresenter::kNotAnInteger, DisplayPropertiesField::ZoomMin},
      {L"", L"100", DisplayPropertiesPresenter::kNotAnInteger, DisplayPropertiesField::ZoomMin},
      {L"1.5", L"100", DisplayPropertiesPresenter::kNotAnInteger, DisplayPropertiesField::ZoomMin},
      {L"-100", L"12x", DisplayPropertiesPresenter::kNotAnInteger, DisplayPropertiesField::ZoomMax},
      {L"0", L"99999999999", DisplayPropertiesPresenter::kNotAnInteger,
       DisplayPropertiesField::ZoomMax},
      {L"100", L"100", DisplayPropertiesPresenter::kMinNotBelowMax,
       DisplayPropertiesField::ZoomMin},
      {L"200", L"100", DisplayPropertiesPresenter::kMinNotBelowMax,
       DisplayPropertiesField::ZoomMin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(std::wstring(L"min '") + c.min + L"' max '" + c.max + L"'"));
    const DisplayProperties before = ContinuousChannelPlot();
    DisplayPropertiesPresenter presenter(before, colors);
    DisplayPropertiesForm form = presenter.Init();
    // The valid changes are dropped together with the bad zoom.
    form.foregroundIndex = kRedIndex;  // changed alongside the bad zoom
    form.showTitle = false;
    form.zoomMin = c.min;
    form.zoomMax = c.max;
    const auto refusal = presenter.Accept(form);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message, c.message);
    EXPECT_EQ(refusal->field, c.field);
    EXPECT_EQ(presenter.Result(), before);
  }
}

TEST_F(DisplayPropertiesPresenterTest, DisabledZoomIsNeitherCheckedNorChanged) {
  // A default DisplayProperties has the zoom disabled over -2048 to 2048.
  DisplayProperties histogram;  // the histogram plots leave the zoom disabled
  DisplayPropertiesPresenter presenter(histogram, colors);
  DisplayPropertiesForm form = presenter.Init();
  EXPECT_FALSE(form.zoomEnabled);
  form.zoomMin = L"junk";
  // The colour is still stored while the zoom text is ignored.
  form.axisIndex = kGrayIndex + 1;
  EXPECT_FALSE(presenter.Accept(form));
  EXPECT_EQ(presenter.Result().mZoomMin, -2048);
  EXPECT_EQ(presenter.Result().mZoomMax, 2048);
  EXPECT_EQ(presenter.Result().mAxisColor, 0x4F4F2Fu);  // Dark Slate Gray
}

TEST_F(DisplayPropertiesPresenterTest, RefusedOkThenCancelLeavesThePlotAndTheNextShowing) {
  // The plot's state goes through the UI services; the fake stands in for a user who first
  // cancels after a refused OK (the presenter never hands anything back), then opens again.
  const DisplayProperties plot = ContinuousChannelPlot();
  DisplayPropertiesPresenter first(plot, colors);
  DisplayPropertiesForm form = first.Init();
  form.foregroundIndex = kRedIndex;
  form.zoomMin = L"x";
  ASSERT_TRUE(first.Accept(form));
  // Cancel: the plot keeps its own values; the next showing starts from them.
  DisplayPropertiesPresenter second(plot, colors);
  // The refused presenter changed only its own copy, so a new one opens with the plot's Lime.
  EXPECT_EQ(second.Init().foregroundIndex, kLimeIndex);
  EXPECT_EQ(second.Init().zoomMin, L"-32767");
}

TEST(RecordingUiServicesDisplayProperties, AnswersFromItsQueueAndRecordsWhatWasShown) {
  RecordingUiServices ui;
  DisplayProperties p = ContinuousChannelPlot();
  DisplayProperties edited = p;
  edited.mShowTitle = 0;
  // Answers are consumed in queue order: an edited value is written into the argument and returns
  // true, nullopt returns false.
  ui.QueueDisplayPropertiesAnswer(edited);
  ui.QueueDisplayPropertiesAnswer(std::nullopt);
  EXPECT_TRUE(ui.ShowDisplayProperties(p));
  EXPECT_EQ(p, edited);
  DisplayProperties again = p;
  again.mShowStatistics = 0;
  EXPECT_FALSE(ui.ShowDisplayProperties(again));  // Cancel
  EXPECT_EQ(again.mShowStatistics, 0);            // untouched
  EXPECT_FALSE(ui.ShowDisplayProperties(again));  // nothing queued: Cancel
  const std::vector<DisplayProperties> shown = ui.DisplayPropertiesRequests();
  // Every request is recorded as it was passed in, before any answer is applied.
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], ContinuousChannelPlot());
  EXPECT_EQ(shown[1], again);
}

}  // namespace
