// The plot-properties dialog's rules over a fake of its controls: the control groups of every
// kind, the trigger controls by trigger type, the TTL fields and bits, the cell lists, the
// source lists and their exact selection, the file choosers, the edits' commits; then the
// same presenter over the real container and the plot kinds it can make.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PlotPropertiesFakes.h"
#include "container/PlotContainer.h"
#include "dialogs/DialogControls.h"
#include "dialogs/PlotPropertiesPresenter.h"
#include "dialogs/PlotPropertiesTemplate.h"
#include "plots/PlotKinds.h"
#include "support/plots/PlotTestWorld.h"
#include "text/KorText.h"

namespace {

using namespace PlotPropertiesId;
using KorTest::FakeControls;
using KorTest::FakeSettings;
using Korvantis::Text::WideToUtf8;

// ---- The groups of each kind --------------------------------------------------------------

// One row of the kind x control-group table: the groups the kind can use.
struct KindCase {
  const char* name;
  // Plot kind id. Kinds below PethFile are live plots and the rest are file plots; both tests and
  // Open() split on that comparison.
  int type;
  // Expected dataSource1 choice: a spike object, a CSC object or a file, as listed in kKinds.
  SourceChoice ds1;
  // ds2, trigger, filters, cells1, cells2, bins, pre, artifact, binTime, trials, logX, clear,
  // autoScale
  std::vector<bool> groups;
};

// Each row's 13 flags line up by index with kGroupControls and kGroupGetters: index 0 is data
// source 2 and index 12 is auto-scale. For example, Peth has index 0 false, so it has no second
// source, and index 11 true, so it clears before each trigger. Xcr is the only row with
// auto-scale. Rows from PethFile on are the file kinds.
const std::vector<KindCase> kKinds{
    {"Peth", Peth, SourceChoice::SpikeObject, {0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 1, 0}},
    {"Isi", Isi, SourceChoice::SpikeObject, {0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0}},
    {"Xcr", Xcr, SourceChoice::SpikeObject, {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1}},
    {"Raster", Raster, SourceChoice::SpikeObject, {0, 1, 1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 0}},
    {"Fft", Fft, SourceChoice::CscObject, {0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
    {"CscAverage", CscAverage, SourceChoice::CscObject, {0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0}},
    {"CscOverlay", CscOverlay, SourceChoice::CscObject, {0, 1, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0}},
    {"PethFile", PethFile, SourceChoice::File, {0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0}},
    {"IsiFile", IsiFile, SourceChoice::File, {0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0}},
    {"XcrFile", XcrFile, SourceChoice::File, {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0}},
    {"RasterFile", RasterFile, SourceChoice::File, {0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0}},
    {"FftFile", FftFile, SourceChoice::File, {0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
    {"CscAverageFile", CscAverageFile, SourceChoice::File, {0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0}},
    {"CscOverlayFile", CscOverlayFile, SourceChoice::File, {0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
};

// The controls that each group of the row's vector enables (the trigger filters follow the
// trigger type and are checked on their own).
const std::vector<std::vector<int>> kGroupControls{
    {kDataSource2Label},
    {kTriggerSourceLabel},
    {},
    {kDataSource1CellsLabel, kDataSource1CellCombo, kDataSource1CellsEdit, kClearDataSource1Cells},
    {kDataSource2CellsLabel, kDataSource2CellCombo, kDataSource2CellsEdit, kClearDataSource2Cells},
    {kNumBinsLabel, kNumBinsEdit},
    {kPreTriggerTimeLabel, kPreTriggerTimeEdit},
    {kArtifactTimeLabel, kArtifactTimeEdit},
    {kBinTimeLabel, kBinTimeEdit},
    {kMaxTrialsLabel, kMaxTrialsEdit},
    {kLogXAxisCheck},
    {kClearBeforeTriggerCheck},
    {kAutoScaleCheck},
};

// The getters a kind without the group has not got (they would report an error box).
const std::vector<std::vector<std::string>> kGroupGetters{
    {"GetDataSource2"},
    {},
    {},
    {"GetDataSource1CellNumbers"},
    {"GetDataSource2CellNumbers"},
    {"GetNumBins"},
    {"GetPreTriggerTime"},
    {"GetArtifactTime"},
    {"GetBinTime"},
    {"GetMaxTrials"},
    {"GetLogBinning"},
    {"GetClearPlotBeforeTrigger"},
    {"GetAutoScaleYAxis"},
};

// Parameterised over kKinds. Each test builds its own fakes, so the fixture holds no state.
class PlotPropertiesKindTest : public ::testing::TestWithParam<KindCase> {};

// Builds the whole expected PlotPropertyGroups from the row and compares it with one ==, so any
// field left out of the row would still be checked.
TEST_P(PlotPropertiesKindTest, GroupsOfTheKind) {
  const KindCase& c = GetParam();
  const std::vector<bool>& g = c.groups;
  PlotPropertyGroups expected;
  expected.dataSource1 = c.ds1;
  expected.dataSource2 = g[0];
  expected.triggerSource = g[1];
  expected.triggerFilters = g[2];
  expected.dataSource1Cells = g[3];
  expected.dataSource2Cells = g[4];
  expected.numBins = g[5];
  expected.preTriggerTime = g[6];
  // Post-trigger time has no column: every kind is expected to have it.
  expected.postTriggerTime = true;
  expected.artifactTime = g[7];
  expected.binTime = g[8];
  expected.maxTrials = g[9];
  expected.logXAxis = g[10];
  expected.clearBeforeTrigger = g[11];
  expected.autoScaleYAxis = g[12];
  // Only the file kinds are expected to offer the update-plot-data button.
  expected.updatePlotData = c.type >= PethFile;
  EXPECT_EQ(PlotPropertyGroupsOf(c.type), expected);
}

TEST_P(PlotPropertiesKindTest, OpeningEnablesTheKindsGroupsAndAsksOnlyForWhatItHas) {
  const KindCase& c = GetParam();
  // Same split as Open(): a live plot chooses server objects, a file plot browses.
  const bool live = c.type < PethFile;
  KorTest::FakeSettingsWorld fake;
  FakeSettings& settings = fake.settings;
  // A kind without a group has not got that group's getters.
  for (std::size_t group = 0; group < c.groups.size(); ++group) {
    // Only groups the kind lacks are marked, so each getter the kind does have still answers
    // normally.
    if (c.groups[group]) continue;
    // The fake records any call to a marked getter in unsupportedCalls, which must stay empty
    // after opening.
    for (const std::string& getter : kGroupGetters[group]) settings.unsupported.insert(getter);
  }
  ServerObjectLists objects;
  RecordingUiServices ui;
  FakeControls view;
  PlotPropertiesPresenter presenter(fake.container, objects, ui);
  // SetPlotInfo comes before Init, because Init reads the plot named here.
  presenter.SetPlotInfo(L"Plot", live, c.type);
  presenter.Init(view);

  // The streamed front() runs only when the expectation fails, which is exactly when the vector is
  // non-empty.
  EXPECT_TRUE(settings.unsupportedCalls.empty()) << settings.unsupportedCalls.front();
  // Opening the dialog must only read the plot, never write to it.
  EXPECT_TRUE(settings.Setters().empty()) << settings.Setters().front();
  for (std::size_t group = 0; group < c.groups.size(); ++group) {
    for (const int id : kGroupControls[group]) {
      // Group 2, the trigger filters, has no controls in kGroupControls and is checked at the end
      // of this test instead.
      EXPECT_EQ(view.Enabled(id), c.groups[group]) << "group " << group << " control " << id;
    }
  }
  EXPECT_TRUE(view.Enabled(kPostTriggerTimeEdit));
  // The combos and the file edits of a group are enabled only on their own side of the live/file
  // split.
  EXPECT_EQ(view.Enabled(kDataSource2Combo), live && c.groups[0]);
  EXPECT_EQ(view.Enabled(kTriggerSourceCombo), live && c.groups[1]);
  EXPECT_EQ(view.Enabled(kDataSource2FileEdit), !live && c.groups[0]);
  EXPECT_EQ(view.Enabled(kBrowseDataSource2), !live && c.groups[0]);
  EXPECT_EQ(view.Enabled(kTriggerFileEdit), !live && c.groups[1]);
  EXPECT_EQ(view.Enabled(kBrowseTriggerSource), !live && c.groups[1]);
  // Live plots choose from the server's lists, File plots browse for files.
  for (const int id : {kDataSource1Combo, kDataSource2Combo, kTriggerSourceCombo}) {
    EXPECT_EQ(view.Visible(id), live) << id;
  }
  for (const int id : {kDataSource1FileEdit, kBrowseDataSource1, kDataSource2FileEdit,
                       kBrowseDataSource2, kTriggerFileEdit, kBrowseTriggerSource}) {
    EXPECT_EQ(view.Visible(id), !live) << id;
  }
  EXPECT_EQ(view.Visible(kUpdatePlotData), !live);
  // Live plots put the focus on the first source combo. File plots leave the fake's focus at 0.
  EXPECT_EQ(view.focus, live ? kDataSource1Combo : 0);
  // No trigger type yet: every trigger filter control is disabled.
  for (const int id : {kTriggerCellCombo, kUseEventStringCheck, kUseTtlCheck, kTtlValueEdit}) {
    EXPECT_FALSE(view.Enabled(id)) << id;
  }
}

// One instance per kKinds row, named by the row's name.
INSTANTIATE_TEST_SUITE_P(AllKinds, PlotPropertiesKindTest, ::testing::ValuesIn(kKinds),
                         KorTest::CaseName());

// ---- One presenter over fakes -------------------------------------------------------------

class PlotPropertiesTest : public ::testing::Test {
 protected:
  // Object names and their types are parallel lists. SE10 comes before SE1, so a prefix match
  // would select the wrong entry; CSC1, Events and Video show which types each list leaves out.
  PlotPropertiesTest() {
    objects.Replace({L"SE10", L"CSC1", L"Events", L"SE1", L"TT1", L"ST1", L"Video"},
                    {L"SEScAcqEnt", L"CscAcqEnt", L"EventAcqEnt", L"SEScAcqEnt", L"TTScAcqEnt",
                     L"STScAcqEnt", L"VideoAcqEnt"});
  }

  // Clears the recorded calls so that each test sees only the calls made after opening. The same
  // view and presenter are reused, so Open can be called again in one test.
  void Open(int type) {
    presenter.SetPlotInfo(L"Plot", type < PethFile, type);
    presenter.Init(view);
    settings.calls.clear();
  }

  // Members are built in declaration order. The settings reference needs fake first, and the
  // presenter is declared last because it is built over fake.container, objects and ui.
  KorTest::FakeSettingsWorld fake;
  FakeSettings& settings = fake.settings;
  ServerObjectLists objects;
  RecordingUiServices ui;
  FakeControls view;
  PlotPropertiesPresenter presenter{fake.container, objects, ui};
};

// Xcr's source lists hold the spike types SE, TT and ST in server order, with kNoSelection
// appended. CSC1, Events and Video are left out.
TEST_F(PlotPropertiesTest, LiveListsOfferTheObjectsOfTheKindsTypesThenNoSelection) {
  settings.dataSource1 = L"SE1";
  settings.dataSource2 = L"TT1";
  settings.triggerSource = L"Events";
  settings.triggerType = kEventAcqEnt;
  Open(Xcr);
  EXPECT_EQ(view[kDataSource1Combo].items,
            (std::vector<std::wstring>{L"SE10", L"SE1", L"TT1", L"ST1", kNoSelection}));
  EXPECT_EQ(view[kDataSource1Combo].index, 1);  // exactly "SE1", not "SE10"
  // The second source offers the same list, and TT1 sits at index 2.
  EXPECT_EQ(view[kDataSource2Combo].items, view[kDataSource1Combo].items);
  EXPECT_EQ(view[kDataSource2Combo].index, 2);
  // The trigger list also admits the event object, so Events lands at index 1 between SE10 and
  // SE1.
  EXPECT_EQ(view[kTriggerSourceCombo].items,
            (std::vector<std::wstring>{L"SE10", L"Events", L"SE1", L"TT1", L"ST1", kNoSelection}));
  EXPECT_EQ(view[kTriggerSourceCombo].index, 1);

  // A fresh view, so nothing is left over from the Xcr opening. CscAverage lists only the CSC
  // object.
  FakeControls cscView;
  settings.dataSource1 = L"CSC1";
  presenter.SetPlotInfo(L"Plot", true, CscAverage);
  presenter.Init(cscView);
  EXPECT_EQ(cscView[kDataSource1Combo].items, (std::vector<std::wstring>{L"CSC1", kNoSelection}));
  EXPECT_EQ(cscView[kDataSource1Combo].index, 0);
}

// Only an exact, case-sensitive match selects an entry. A missing name (SE2), another case (se1)
// and a prefix (SE) all give index -1.
TEST_F(PlotPropertiesTest, ASourceNotListedOrInAnotherCaseSelectsNothing) {
  for (const wchar_t* stored : {L"SE2", L"se1", L"SE"}) {
    settings.dataSource1 = stored;
    Open(Peth);
    EXPECT_EQ(view[kDataSource1Combo].index, -1) << WideToUtf8(stored);
  }
  // The stored kNoSelection matches the appended entry: index 4 after SE10, SE1, TT1 and ST1.
  settings.dataSource1 = kNoSelection;
  Open(Peth);
  EXPECT_EQ(view[kDataSource1Combo].index, 4);
}

// Each pick is looked up by index and applied by its name. Index 4 of the second list is
// kNoSelection itself, which is sent as that text.
TEST_F(PlotPropertiesTest, PickingSourcesAppliesThemByName) {
  Open(Xcr);
  view.Pick(kDataSource1Combo, 1);
  presenter.OnSelChange(kDataSource1Combo);
  view.Pick(kDataSource2Combo, 4);
  presenter.OnSelChange(kDataSource2Combo);
  view.Pick(kTriggerSourceCombo, 1);
  presenter.OnSelChange(kTriggerSourceCombo);
  EXPECT_EQ(settings.calls,
            (std::vector<std::string>{"SetDataSource1 SE1", "SetDataSource2 No Selection",
                                      "SetTriggerSource Events"}));
  // The trigger type comes from the server list's type for Events, not from the settings.
  EXPECT_EQ(presenter.GetTriggerType(), kEventAcqEnt);
}

// Trigger list indices run 0–5, so 6 is one past the end, and the cell combo's 33 items make 33
// one past its end. Neither an out-of-range index nor -1 may reach the plot or set a trigger type.
TEST_F(PlotPropertiesTest, ATriggerNotificationWithoutASelectionIsIgnored) {
  Open(Peth);
  for (const int index : {-1, 6, 1000}) {
    view.Pick(kTriggerSourceCombo, index);
    presenter.OnSelChange(kTriggerSourceCombo);
    view.Pick(kDataSource1Combo, index);
    presenter.OnSelChange(kDataSource1Combo);
    view.Pick(kTriggerCellCombo, index == 6 ? 33 : index);
    presenter.OnSelChange(kTriggerCellCombo);
  }
  EXPECT_TRUE(settings.calls.empty()) << settings.calls.front();
  EXPECT_EQ(presenter.GetTriggerType(), kNoSelection);
}

// One row per stored trigger type and use flags. The last four fields are the expected enabled
// states of the cell controls, the two use checks, the event string edit and the TTL fields.
struct TriggerCase {
  const char* name;
  const wchar_t* type;
  bool useEventString, useTtl;
  bool cell, checks, eventString, ttl;
};

class PlotPropertiesTriggerTest : public PlotPropertiesTest,
                                  public ::testing::WithParamInterface<TriggerCase> {};

// PethFile has the trigger group, so its filters depend only on the stored type and the two flags.
TEST_P(PlotPropertiesTriggerTest, TriggerControlsFollowTheType) {
  const TriggerCase& c = GetParam();
  settings.triggerType = c.type;
  settings.useEventString = c.useEventString;
  settings.useTtl = c.useTtl;
  Open(PethFile);
  EXPECT_EQ(view.Enabled(kTriggerCellCombo), c.cell);
  EXPECT_EQ(view.Enabled(kTriggerCellLabel), c.cell);
  EXPECT_EQ(view.Enabled(kUseEventStringCheck), c.checks);
  EXPECT_EQ(view.Enabled(kUseTtlCheck), c.checks);
  EXPECT_EQ(view.Enabled(kEventStringEdit), c.eventString);
  for (const int id :
       {kTtlValueEdit, kHexLabel, kTtlHexEdit, kTtlBitsLabel, kTtlBit0, kTtlBit0 + 15}) {
    EXPECT_EQ(view.Enabled(id), c.ttl) << id;
  }
}

// An exact event type enables both checks; the string edit follows useEventString and the TTL
// fields follow useTtl. The spike types ST and TT enable only the cell combo, whatever the flags
// say. Lower-case event text is treated like a spike type. No Selection enables nothing, even with
// both flags set.
INSTANTIATE_TEST_SUITE_P(
    Table, PlotPropertiesTriggerTest,
    ::testing::Values(
        TriggerCase{"EventWithNeither", L"EventAcqEnt", false, false, false, true, false, false},
        TriggerCase{"EventWithString", L"EventAcqEnt", true, false, false, true, true, false},
        TriggerCase{"EventWithTtl", L"EventAcqEnt", false, true, false, true, false, true},
        TriggerCase{"EventWithBoth", L"EventAcqEnt", true, true, false, true, true, true},
        TriggerCase{"Stereotrode", L"STScAcqEnt", true, true, true, false, false, false},
        TriggerCase{"Tetrode", L"TTScAcqEnt", false, false, true, false, false, false},
        // Exact comparisons: another case of the event type counts as some other type.
        TriggerCase{"EventInLowerCase", L"eventacqent", false, true, true, false, false, false},
        TriggerCase{"NoSelection", L"No Selection", true, true, false, false, false, false}),
    KorTest::CaseName());

TEST_F(PlotPropertiesTest, CheckingUseTtlEnablesTheValueFieldsAndBits) {
  settings.triggerSource = L"Events";
  settings.triggerType = kEventAcqEnt;
  Open(Peth);
  // useTtl starts false here, so the TTL fields begin disabled.
  ASSERT_FALSE(view.Enabled(kTtlValueEdit));
  view.Click(kUseTtlCheck, true);
  presenter.OnClicked(kUseTtlCheck);
  // The click stores the check state as 1, and at once enables the value, hex and bit fields.
  EXPECT_EQ(settings.calls, std::vector<std::string>{"SetTriggerUseTTLValue 1"});
  EXPECT_TRUE(view.Enabled(kTtlValueEdit));
  EXPECT_TRUE(view.Enabled(kTtlHexEdit));
  EXPECT_TRUE(view.Enabled(kTtlBit0 + 7));
  // The event string edit stays off until its own check is clicked.
  EXPECT_FALSE(view.Enabled(kEventStringEdit));
  view.Click(kUseEventStringCheck, true);
  presenter.OnClicked(kUseEventStringCheck);
  EXPECT_TRUE(view.Enabled(kEventStringEdit));
  // A spike trigger picked from the list: the cell combo instead.
  view.Pick(kTriggerSourceCombo, 0);
  presenter.OnSelChange(kTriggerSourceCombo);
  EXPECT_TRUE(view.Enabled(kTriggerCellCombo));
  EXPECT_FALSE(view.Enabled(kTtlValueEdit));
  EXPECT_FALSE(view.Enabled(kUseTtlCheck));
}

// Numbers of the checked bit boxes, lowest bit first.
std::vector<int> CheckedBits(const FakeControls& view) {
  std::vector<int> bits;
  for (int bit = 0; bit < kTtlBitCount; ++bit) {
    if (view[kTtlBit0 + bit].checked) bits.push_back(bit);
  }
  return bits;
}

// 0x8000 is shown as signed 16-bit -32768 and in hex sign-extended to 0xFFFF8000, with only bit 15
// checked. Typing 5 (binary 101) checks bits 0 and 2. Checking bit 1 then gives 5|2 = 7, and each
// change stores the value once.
TEST_F(PlotPropertiesTest, TtlValueShownAsDecimalHexAndBits) {
  settings.ttl = 0x8000;
  Open(Peth);
  EXPECT_EQ(view[kTtlValueEdit].text, L"-32768");
  EXPECT_EQ(view[kTtlHexEdit].text, L"0xFFFF8000");
  EXPECT_EQ(CheckedBits(view), (std::vector<int>{15}));

  view.SetText(kTtlValueEdit, L"5");
  presenter.OnKillFocus(kTtlValueEdit);
  EXPECT_EQ(view[kTtlHexEdit].text, L"0x0005");
  EXPECT_EQ(CheckedBits(view), (std::vector<int>{0, 2}));
  view.Click(kTtlBit0 + 1, true);
  presenter.OnClicked(kTtlBit0 + 1);
  EXPECT_EQ(view[kTtlValueEdit].text, L"7");
  EXPECT_EQ(view[kTtlHexEdit].text, L"0x0007");
  EXPECT_EQ(settings.calls,
            (std::vector<std::string>{"SetTriggerTTLValue 5", "SetTriggerTTLValue 7"}));
  EXPECT_EQ(settings.ttl, 7);
}

// One typed TTL text. stored and hex are expected after the commit whether or not the text is
// accepted.
struct TtlCase {
  const char* name;
  const wchar_t* typed;
  bool accepted;
  uint16_t stored;
  const wchar_t* hex;
};

class PlotPropertiesTtlTest : public PlotPropertiesTest,
                              public ::testing::WithParamInterface<TtlCase> {};

TEST_P(PlotPropertiesTtlTest, TypedValue) {
  const TtlCase& c = GetParam();
  // 9 is the value the plot keeps, and shows again, when the text is refused.
  settings.ttl = 9;
  Open(Peth);
  view.SetText(kTtlValueEdit, c.typed);
  presenter.OnKillFocus(kTtlValueEdit);
  EXPECT_EQ(settings.ttl, c.stored);
  EXPECT_EQ(view[kTtlHexEdit].text, c.hex);
  if (c.accepted) {
    EXPECT_TRUE(ui.Messages().empty());
  } else {
    // Refused with a box, and the plot's value shown again.
    EXPECT_TRUE(settings.Setters().empty());
    ASSERT_EQ(ui.MessageTexts(),
              std::vector<std::wstring>{PlotPropertiesPresenter::kTtlOutOfRange});
    EXPECT_EQ(view[kTtlValueEdit].text, L"9");
  }
}

// The accepted range is -32768 through 65535. -1 and 65535 both store 0xFFFF but read back as -1,
// hence the 8-digit hex. Empty text stores 0, and "12ab" keeps its leading 12 (0x000C). One past
// either end, and a number too long for any integer, are refused rather than wrapped.
INSTANTIATE_TEST_SUITE_P(
    Table, PlotPropertiesTtlTest,
    ::testing::Values(TtlCase{"Largest", L"65535", true, 0xFFFF, L"0xFFFF"},
                      TtlCase{"Smallest", L"-32768", true, 0x8000, L"0xFFFF8000"},
                      TtlCase{"MinusOne", L"-1", true, 0xFFFF, L"0xFFFFFFFF"},
                      TtlCase{"Empty", L"", true, 0, L"0x0000"},
                      TtlCase{"TrailingText", L"12ab", true, 12, L"0x000C"},
                      TtlCase{"OneTooMany", L"65536", false, 9, L"0x0009"},
                      TtlCase{"Wide", L"70000", false, 9, L"0x0009"},
                      TtlCase{"OneTooFew", L"-32769", false, 9, L"0x0009"},
                      TtlCase{"Huge", L"99999999999999999999999", false, 9, L"0x0009"}),
    KorTest::CaseName());

// 0xFFFF reads as -1. Clearing bit 15 gives 0x7FFF = 32767 and leaves the other 15 bits checked,
// so the change works on the 16-bit pattern, not on the sign of the decimal value.
TEST_F(PlotPropertiesTest, ClearingBit15OfANegativeValueKeepsItsOtherBits) {
  settings.ttl = 0xFFFF;  // shown as -1
  Open(Peth);
  view.Click(kTtlBit0 + 15, false);
  presenter.OnClicked(kTtlBit0 + 15);
  EXPECT_EQ(view[kTtlValueEdit].text, L"32767");
  EXPECT_EQ(settings.ttl, 0x7FFF);
  EXPECT_EQ(CheckedBits(view).size(), 15u);
}

// The cell combo holds one entry per cell, where index equals the cell number, plus kNoSelection
// at 32, which starts selected. Picking 3, 12 and 3 again adds 3, adds 12, then removes 3. Each
// change stores the whole list, and the edit shows each cell followed by a space.
TEST_F(PlotPropertiesTest, CellPicksToggleAndClearEmpties) {
  Open(Peth);
  EXPECT_EQ(view[kDataSource1CellsEdit].text, PlotPropertiesPresenter::kAllCells);
  EXPECT_EQ(view[kDataSource1CellCombo].items.size(), 33u);
  EXPECT_EQ(view[kDataSource1CellCombo].items.back(), kNoSelection);
  EXPECT_EQ(view[kDataSource1CellCombo].index, 32);
  for (const int cell : {3, 12, 3}) {
    view.Pick(kDataSource1CellCombo, cell);
    presenter.OnSelChange(kDataSource1CellCombo);
  }
  EXPECT_EQ(view[kDataSource1CellsEdit].text, L"12 ");
  EXPECT_EQ(settings.cells1, std::vector<int>{12});
  // "No Selection" and no selection change nothing.
  for (const int index : {32, -1}) {
    view.Pick(kDataSource1CellCombo, index);
    presenter.OnSelChange(kDataSource1CellCombo);
  }
  view.Pick(kDataSource1CellCombo, 5);
  presenter.OnSelChange(kDataSource1CellCombo);
  EXPECT_EQ(view[kDataSource1CellsEdit].text, L"12 5 ");
  // Clearing stores an empty list, which the edit shows as kAllCells.
  presenter.OnClicked(kClearDataSource1Cells);
  EXPECT_EQ(view[kDataSource1CellsEdit].text, PlotPropertiesPresenter::kAllCells);
  EXPECT_EQ(settings.calls,
            (std::vector<std::string>{
                "SetDataSource1CellNumbers [3;]", "SetDataSource1CellNumbers [3;12;]",
                "SetDataSource1CellNumbers [12;]", "SetDataSource1CellNumbers [12;5;]",
                "SetDataSource1CellNumbers []"}));
}

// Stored cells are shown in stored order (3 12 5), not sorted. The trigger cell combo ends with
// kAllCells instead of kNoSelection, and stored cell 32 selects it.
TEST_F(PlotPropertiesTest, StoredCellsAreShownInTheirOrder) {
  settings.cells1 = {3, 12, 5};
  settings.cells2 = {31};
  settings.triggerCell = 32;
  Open(Xcr);
  EXPECT_EQ(view[kDataSource1CellsEdit].text, L"3 12 5 ");
  EXPECT_EQ(view[kDataSource2CellsEdit].text, L"31 ");
  EXPECT_EQ(view[kTriggerCellCombo].items.back(), PlotPropertiesPresenter::kAllCells);
  EXPECT_EQ(view[kTriggerCellCombo].index, 32);
  // Picking the only listed cell removes it, and the empty list reads kAllCells again.
  view.Pick(kDataSource2CellCombo, 31);
  presenter.OnSelChange(kDataSource2CellCombo);
  EXPECT_EQ(view[kDataSource2CellsEdit].text, PlotPropertiesPresenter::kAllCells);
  view.Pick(kTriggerCellCombo, 7);
  // The trigger takes one cell number, stored directly rather than toggled into a list.
  presenter.OnSelChange(kTriggerCellCombo);
  EXPECT_EQ(settings.calls,
            (std::vector<std::string>{"SetDataSource2CellNumbers []", "SetTriggerCellNumber 7"}));
}

// Both Enter and losing the focus commit an edit. Empty text stores 0, and text after the digits
// is dropped (250000us gives 250000). A number too large for int64 stores the int64 maximum.
TEST_F(PlotPropertiesTest, EditsCommitWhenTheyLoseTheFocusOrOnEnter) {
  Open(Xcr);
  EXPECT_EQ(view[kNumBinsEdit].text, L"100");
  EXPECT_EQ(view[kPostTriggerTimeEdit].text, L"500000");
  view.SetText(kNumBinsEdit, L"40");
  presenter.OnEnter(kNumBinsEdit);
  view.SetText(kPreTriggerTimeEdit, L"");
  presenter.OnKillFocus(kPreTriggerTimeEdit);
  view.SetText(kPostTriggerTimeEdit, L"250000us");
  presenter.OnKillFocus(kPostTriggerTimeEdit);
  view.SetText(kArtifactTimeEdit, L"99999999999999999999");
  presenter.OnKillFocus(kArtifactTimeEdit);
  view.SetText(kBinTimeEdit, L"2000");
  presenter.OnKillFocus(kBinTimeEdit);
  view.SetText(kEventStringEdit, L"Lever press");
  presenter.OnKillFocus(kEventStringEdit);
  // Enter elsewhere (a combo, a button, a check box) does nothing.
  for (const int id : {kDataSource1Combo, kBrowseDataSource1, kLogXAxisCheck, 0}) {
    presenter.OnEnter(id);
  }
  EXPECT_EQ(settings.calls, (std::vector<std::string>{
                                "SetNumBins 40", "SetPreTriggerTime 0", "SetPostTriggerTime 250000",
                                "SetArtifactTime 9223372036854775807", "SetBinTime 2000",
                                "SetTriggerEventString Lever press"}));
}

// Each Open clears the record, so the expectation covers only the IsiFile clicks. -3 is passed to
// the plot as typed.
TEST_F(PlotPropertiesTest, ChecksAndTheUpdateButtonApplyAtTheClick) {
  Open(XcrFile);
  view.Click(kAutoScaleCheck, true);
  presenter.OnClicked(kAutoScaleCheck);
  presenter.OnClicked(kUpdatePlotData);
  Open(Peth);
  view.Click(kClearBeforeTriggerCheck, true);
  presenter.OnClicked(kClearBeforeTriggerCheck);
  Open(IsiFile);
  view.Click(kLogXAxisCheck, true);
  presenter.OnClicked(kLogXAxisCheck);
  view.SetText(kMaxTrialsEdit, L"-3");
  presenter.OnKillFocus(kMaxTrialsEdit);
  EXPECT_EQ(settings.calls, (std::vector<std::string>{"SetLogBinning 1", "SetMaxTrials -3"}));
}

// A double quote is refused with a box. Nothing is stored, and the edit shows the plot's string
// again.
TEST_F(PlotPropertiesTest, AnEventStringWithADoubleQuoteIsRefused) {
  settings.eventString = L"old";
  Open(Peth);
  view.SetText(kEventStringEdit, L"say \"go\"");
  presenter.OnKillFocus(kEventStringEdit);
  EXPECT_TRUE(settings.Setters().empty());
  EXPECT_EQ(view[kEventStringEdit].text, L"old");
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::wstring>{PlotPropertiesPresenter::kQuoteRefused});
}

// ---- File choosers --------------------------------------------------------------------------

TEST_F(PlotPropertiesTest, BrowsingForTheDataFilesAndTheirDialogs) {
  // Answers are queued one per dialog; the third browse has none queued and counts as cancelled.
  // The chosen paths are stored and shown with their letter case kept.
  Open(XcrFile);
  ui.QueueFileAnswer(L"/data/a.QSE");
  presenter.OnClicked(kBrowseDataSource1);
  ui.QueueFileAnswer(L"/data/b.qse");
  presenter.OnClicked(kBrowseDataSource2);
  presenter.OnClicked(kBrowseDataSource1);  // cancelled: nothing changes
  EXPECT_EQ(settings.calls,
            (std::vector<std::string>{"SetDataSource1 /data/a.QSE", "SetDataSource2 /data/b.qse"}));
  EXPECT_EQ(view[kDataSource1FileEdit].text, L"/data/a.QSE");
  EXPECT_EQ(view[kDataSource2FileEdit].text, L"/data/b.qse");
  const std::vector<FileDialogRequest> requests = ui.FileRequests();
  // A cancelled dialog is still recorded as a request.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].title, L"Open Korvantis Spike File");
  EXPECT_EQ(requests[0].filter, L"Korvantis Spike Files(*.q*)|*.q*|All Files (*.*)|*.*||");
  // The spike filter's pattern *.q* is a wildcard, so no default extension is set.
  EXPECT_EQ(requests[0].defaultExtension, L"");  // a wildcard is no extension to append
  EXPECT_EQ(requests[1].title, L"Open Korvantis spike File");
  EXPECT_EQ(requests[1].filter, requests[0].filter);

  // ui keeps its requests across Open, so this browse is the fourth one.
  Open(FftFile);
  presenter.OnClicked(kBrowseDataSource1);
  ASSERT_EQ(ui.FileRequests().size(), 4u);
  EXPECT_EQ(ui.FileRequests()[3].title, L"Open Korvantis CSC File");
  EXPECT_EQ(ui.FileRequests()[3].filter,
            L"Korvantis CSC Files(*.qcs*)|*.qcs*|All Files (*.*)|*.*||");
  // The CSC chooser has a real default extension, unlike the spike one.
  EXPECT_EQ(ui.FileRequests()[3].defaultExtension, L".qcs");
}

// After a refused file, the edit shows what the plot holds when read back, here kNoSelection, not
// the path that was picked.
TEST_F(PlotPropertiesTest, ARefusedFileShowsWhatThePlotThenHolds) {
  settings.dataSource1 = L"/data/old.qse";
  Open(PethFile);
  EXPECT_EQ(view[kDataSource1FileEdit].text, L"/data/old.qse");
  settings.failing = {"SetDataSource1", "SetDataSource2"};
  settings.dataSource1 = kNoSelection;  // the plot dropped its file with the refusal
  ui.QueueFileAnswer(L"/data/events.qev");
  presenter.OnClicked(kBrowseDataSource1);
  EXPECT_EQ(view[kDataSource1FileEdit].text, kNoSelection);
}

// Even when setting the trigger fails, the presenter reads the path and type back from the plot.
// The event type read back enables the use-TTL check.
TEST_F(PlotPropertiesTest, BrowsingForTheTriggerRereadsItsPathAndType) {
  Open(RasterFile);
  ASSERT_FALSE(view.Enabled(kUseTtlCheck));
  settings.failing = {"SetTriggerSource"};  // the result does not count: the plot is re-read
  settings.triggerSource = L"/data/events.qev";
  settings.triggerType = kEventAcqEnt;
  ui.QueueFileAnswer(L"/data/other.qev");
  presenter.OnClicked(kBrowseTriggerSource);
  EXPECT_EQ(view[kTriggerFileEdit].text, L"/data/events.qev");
  EXPECT_EQ(presenter.GetTriggerType(), kEventAcqEnt);
  EXPECT_TRUE(view.Enabled(kUseTtlCheck));
  EXPECT_EQ(ui.FileRequests().back().title, L"Open Korvantis Event or Spike File");
  EXPECT_EQ(ui.FileRequests().back().filter,
            L"Korvantis Spike or Event Files(*.q*)|*.q*|All Files (*.*)|*.*||");
  // A path no configuration file could hold is refused before the plot sees it.
  settings.calls.clear();
  ui.QueueFileAnswer(L"/data/\"quoted\".qev");
  presenter.OnClicked(kBrowseTriggerSource);
  EXPECT_TRUE(settings.Setters().empty());
}

// ---- Over the real container ----------------------------------------------------------------

// Every kind the program can make: the dialog opens on it without an error box, and a
// setting changed in it reaches the plot and its setup lines.
class PlotPropertiesRealPlotTest : public ::testing::TestWithParam<KindCase> {};

// A real PlotContainer over test services. AddPlot returns 0 when the plot is added, and the kind
// must be in the registry for that to work.
TEST_P(PlotPropertiesRealPlotTest, OpensWithoutAnErrorAndAppliesToThePlot) {
  const KindCase& c = GetParam();
  KorTest::PlotTestWorld world;
  PlotContainer container(world.Services());
  ASSERT_TRUE(DefaultPlotRegistry().Has(c.type)) << "kind missing from the registry";
  ASSERT_EQ(container.AddPlot(L"Edited", c.type, 1, 1), 0);
  // The trigger lists keep Events at index 1 after SE1, which the pick below depends on.
  world.serverObjects.Replace({L"SE1", L"Events", L"CSC1"},
                              {L"SEScAcqEnt", L"EventAcqEnt", L"CscAcqEnt"});
  PlotPropertiesPresenter presenter(container, world.serverObjects, world.ui);
  FakeControls view;
  presenter.SetPlotInfo(L"Edited", c.type < PethFile, c.type);
  presenter.Init(view);
  // The streamed front() runs only when there are error messages.
  EXPECT_TRUE(world.ErrorMessages().empty()) << WideToUtf8(world.ErrorMessages().front());
  EXPECT_TRUE(world.ui.Messages().empty());

  view.SetText(kPostTriggerTimeEdit, L"123000");
  presenter.OnKillFocus(kPostTriggerTimeEdit);
  int64_t post = 0;
  ASSERT_EQ(container.GetPostTriggerTime(L"Edited", post), 0);
  EXPECT_EQ(post, 123000);
  // The change must also appear as a line in the container's setup commands, with the plot name in
  // quotes.
  EXPECT_NE(container.GetSetupCommands().find(L"-SetPostTriggerTime \"Edited\" 123000"),
            std::wstring::npos)
      << WideToUtf8(container.GetSetupCommands());
  // Bins are tried only for kinds with the bins group (index 5).
  if (c.groups[5]) {
    view.SetText(kNumBinsEdit, L"40");
    presenter.OnEnter(kNumBinsEdit);
    int bins = 0;
    ASSERT_EQ(container.GetNumBins(L"Edited", bins), 0);
    EXPECT_EQ(bins, 40);
  }
  // Only live kinds with a trigger group have the trigger combo.
  if (c.type < PethFile && c.groups[1]) {
    view.Pick(kTriggerSourceCombo, 1);  // "Events"
    presenter.OnSelChange(kTriggerSourceCombo);
    std::wstring source;
    std::wstring type;
    ASSERT_EQ(container.GetTriggerSource(L"Edited", source, type), 0);
    EXPECT_EQ(source, L"Events");
    EXPECT_EQ(type, kEventAcqEnt);
    EXPECT_TRUE(view.Enabled(kUseTtlCheck));
    view.Click(kUseTtlCheck, true);
    presenter.OnClicked(kUseTtlCheck);
    // -32768 must be stored as the 16-bit pattern 0x8000.
    view.SetText(kTtlValueEdit, L"-32768");
    presenter.OnKillFocus(kTtlValueEdit);
    uint16_t ttl = 0;
    ASSERT_EQ(container.GetTriggerTTLValue(L"Edited", ttl), 0);
    EXPECT_EQ(ttl, 0x8000);
  }
  // The whole sequence of edits must also leave no error box.
  EXPECT_TRUE(world.ErrorMessages().empty()) << WideToUtf8(world.ErrorMessages().front());
}

INSTANTIATE_TEST_SUITE_P(AllKinds, PlotPropertiesRealPlotTest, ::testing::ValuesIn(kKinds),
                         KorTest::CaseName());

}  // namespace
