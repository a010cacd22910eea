/*
 * Holds the rules of the Plot Properties dialog: which control groups a plot kind uses, what the
 * controls show on opening, and what each notification writes to the plot container.
 * PlotPropertyGroupsOf maps a plot type to the groups it uses. SetPlotInfo names the plot and must
 * come before Init, which keeps the view, fills every control from the container and sets what is
 * enabled. Afterwards OnSelChange, OnClicked, OnKillFocus and OnEnter each write a setting through
 * the container at once, so nothing waits for an OK. The presenter keeps the combos' item lists,
 * the trigger source's object type and the cell lists, so later notifications can map an index
 * back to a name or toggle a cell.
 */
#include "dialogs/PlotPropertiesPresenter.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cwctype>

#include "container/PlotContainer.h"
#include "dialogs/DialogControls.h"
#include "dialogs/PlotPropertiesTemplate.h"
#include "platform/ServerObjectLists.h"
#include "platform/UiServices.h"
#include "plots/PlotType.h"
#include "text/KorText.h"

using namespace PlotPropertiesId;
using Korvantis::Text::FormatInt;

namespace {

// Object types offered as spike sources; IsSpikeType compares a type against each entry exactly.
constexpr wchar_t kSpikeTypes[3][11] = {L"SEScAcqEnt", L"STScAcqEnt", L"TTScAcqEnt"};
constexpr wchar_t kCscType[] = L"CscAcqEnt";
// Accepts both readings of 16 bits: signed down to -32768 and unsigned up to 65535.
constexpr int kTtlMin = -32768;
constexpr int kTtlMax = 65535;

constexpr wchar_t kSpikeFilter[] = L"Korvantis Spike Files(*.q*)|*.q*|All Files (*.*)|*.*||";

bool IsSpikeType(const std::wstring& type) {
  return std::any_of(std::begin(kSpikeTypes), std::end(kSpikeTypes),
                     [&](const wchar_t* spike) { return type == spike; });
}

// The leading integer of an edit's text as the C conversions read it (white space, a sign,
// digits; the rest ignored; none gives 0), held to the 64-bit range instead of wrapping.
int64_t ReadLeadingInteger(const std::wstring& text) {
  std::size_t i = 0;
  while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
  bool negative = false;
  // Only the first sign counts: "--5" stops at the second minus and reads 0.
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    const int digit = text[i] - L'0';
    // Stops before value * 10 + digit would pass INT64_MAX and returns the limit with the sign;
    // twenty nines read INT64_MAX, or INT64_MIN after a minus.
    if (value > (INT64_MAX - digit) / 10) return negative ? INT64_MIN : INT64_MAX;
    value = value * 10 + digit;
  }
  // For example "  -12ms" reads -12 and "abc" reads 0.
  return negative ? -value : value;
}

int ReadInt(const std::wstring& text) {
  // For int edits the 64-bit reading is clamped, so "3000000000" becomes INT_MAX instead of
  // wrapping.
  return static_cast<int>(std::clamp<int64_t>(ReadLeadingInteger(text), INT_MIN, INT_MAX));
}

std::wstring FormatHex(int64_t value) {
  // "0x%.4X" of the 32-bit value: -32768 reads 0xFFFF8000.
  wchar_t buffer[16];
  // %.4X pads to at least four digits: 255 shows 0x00FF and 65535 shows 0xFFFF.
  std::swprintf(buffer, 16, L"0x%.4X", static_cast<unsigned>(static_cast<uint32_t>(value)));
  return buffer;
}

// Entries "0" to kNumCells - 1, then `last` at index kNumCells; callers rely on that index for the
// last entry.
std::vector<std::wstring> CellItems(const wchar_t* last) {
  std::vector<std::wstring> items;
  for (int cell = 0; cell < PlotPropertiesPresenter::kNumCells; ++cell) {
    items.push_back(FormatInt(cell));
  }
  items.emplace_back(last);
  return items;
}

// Index of the entry equal to `text` (case counting), or -1.
int IndexOfText(const std::vector<std::wstring>& items, const std::wstring& text) {
  // An exact match. A source name missing from the list gives -1, which leaves its combo with no
  // selection.
  const auto found = std::find(items.begin(), items.end(), text);
  return found == items.end() ? -1 : static_cast<int>(found - items.begin());
}

}  // namespace

PlotPropertyGroups PlotPropertyGroupsOf(int plotType) {
  PlotPropertyGroups g;
  // A type outside the table gets the PlotPropertyGroups defaults as they stand.
  if (plotType < 0 || plotType >= kNumPlotTypes) return g;
  const bool file = plotType >= PethFile;
  const int live = file ? plotType - PethFile : plotType;  // the kind's live number
  // File kinds always take a file. Live kinds up to Raster take a spike object, and the later ones
  // a CscObject.
  g.dataSource1 = file ? SourceChoice::File
                       : (live <= Raster ? SourceChoice::SpikeObject : SourceChoice::CscObject);
  g.dataSource2 = live == Xcr;
  g.triggerSource = live != Isi;
  g.triggerFilters = live != Isi;
  g.dataSource1Cells = live <= Raster;
  g.dataSource2Cells = live == Xcr;
  g.numBins = live == Peth || live == Isi || live == Xcr || live == CscAverage;
  g.preTriggerTime = live != Isi;
  g.postTriggerTime = true;
  g.artifactTime = live == Peth || live == Xcr || live == Raster;
  g.binTime = live == Xcr;
  // Only the live kinds have these.
  g.maxTrials = plotType == Raster || plotType == CscOverlay;
  g.clearBeforeTrigger = plotType == Peth || plotType == Xcr;
  g.autoScaleYAxis = plotType == Xcr;
  g.logXAxis = live == Isi;
  // Only file plots get the update-data button.
  g.updatePlotData = file;
  return g;
}

PlotPropertiesPresenter::PlotPropertiesPresenter(PlotContainer& plots,
                                                 const ServerObjectLists& serverObjects,
                                                 UiServices& ui)
    : mPlots(plots), mServerObjects(serverObjects), mUi(ui), mTriggerType(kNoSelection) {}

// Only stores the plot's identity; nothing is read until Init. Always returns 0.
int PlotPropertiesPresenter::SetPlotInfo(std::wstring plotName, bool live, int plotType) {
  mPlotName = std::move(plotName);
  mLive = live;
  mPlotType = plotType;
  return 0;
}

// ---- Opening ----------------------------------------------------------------------------------

void PlotPropertiesPresenter::Init(DialogControls& view) {
  // The view is kept first because every Init helper below writes through mView, and the groups
  // must be known before any helper reads them.
  mView = &view;
  mGroups = PlotPropertyGroupsOf(mPlotType);
  InitDataSource1();
  InitDataSource2();
  // Reads the trigger's object type into mTriggerType, which UpdateTriggerControls needs at its
  // end.
  InitTriggerSource();
  InitCells(mGroups.dataSource1Cells, kDataSource1CellsLabel, kDataSource1CellCombo,
            kDataSource1CellsEdit, kClearDataSource1Cells, false);
  InitCells(mGroups.dataSource2Cells, kDataSource2CellsLabel, kDataSource2CellCombo,
            kDataSource2CellsEdit, kClearDataSource2Cells, true);
  InitNumber(mGroups.numBins, kNumBinsLabel, kNumBinsEdit, &PlotContainer::GetNumBins);
  InitTime(mGroups.preTriggerTime, kPreTriggerTimeLabel, kPreTriggerTimeEdit,
           &PlotContainer::GetPreTriggerTime);
  InitTime(mGroups.postTriggerTime, kPostTriggerTimeLabel, kPostTriggerTimeEdit,
           &PlotContainer::GetPostTriggerTime);
  InitTime(mGroups.artifactTime, kArtifactTimeLabel, kArtifactTimeEdit,
           &PlotContainer::GetArtifactTime);
  InitTime(mGroups.binTime, kBinTimeLabel, kBinTimeEdit, &PlotContainer::GetBinTime);
  InitNumber(mGroups.maxTrials, kMaxTrialsLabel, kMaxTrialsEdit, &PlotContainer::GetMaxTrials);
  InitCheck(mGroups.logXAxis, kLogXAxisCheck, &PlotContainer::GetLogBinning);
  InitCheck(mGroups.clearBeforeTrigger, kClearBeforeTriggerCheck,
            &PlotContainer::GetClearPlotBeforeTrigger);
  InitCheck(mGroups.autoScaleYAxis, kAutoScaleCheck, &PlotContainer::GetAutoScaleYAxis);
  // The update button is for file plots only; a live plot starts with the focus on its data source
  // combo.
  view.SetVisible(kUpdatePlotData, !mLive);
  view.SetEnabled(kUpdatePlotData, !mLive);
  if (mLive) view.SetFocus(kDataSource1Combo);
}

void PlotPropertiesPresenter::InitDataSource1() {
  DialogControls& view = *mView;
  std::wstring source;
  mPlots.GetDataSource1(mPlotName, source);
  // A live plot picks from the server's objects in the combo, while a file plot shows a path with
  // a browse button; only one of the two is visible.
  view.SetVisible(kDataSource1Combo, mLive);
  view.SetEnabled(kDataSource1Combo, mLive);
  view.SetVisible(kDataSource1FileEdit, !mLive);
  view.SetVisible(kBrowseDataSource1, !mLive);
  if (!mLive) {
    view.SetText(kDataSource1FileEdit, source);
    return;
  }
  mDataSource1Items.clear();
  const bool csc = mGroups.dataSource1 == SourceChoice::CscObject;
  // ServerObjectTypes is read at the same index as ServerObjectNames, so the two lists are taken
  // as parallel.
  for (std::size_t i = 0; i < mServerObjects.ServerObjectNames.size(); ++i) {
    const std::wstring& type = mServerObjects.ServerObjectTypes[i];
    if (csc ? type == kCscType : IsSpikeType(type)) {
      mDataSource1Items.push_back(mServerObjects.ServerObjectNames[i]);
    }
  }
  // A last kNoSelection entry lets the user pick no source; PickSource stores that entry's text
  // like any name.
  mDataSource1Items.emplace_back(kNoSelection);
  view.SetItems(kDataSource1Combo, mDataSource1Items);
  view.SetCurrentIndex(kDataSource1Combo, IndexOfText(mDataSource1Items, source));
}

void PlotPropertiesPresenter::InitDataSource2() {
  DialogControls& view = *mView;
  const bool used = mGroups.dataSource2;
  view.SetVisible(kDataSource2Combo, mLive);
  // The combo shows for every live plot but can only be used when the kind has a second source.
  view.SetEnabled(kDataSource2Combo, mLive && used);
  view.SetEnabled(kDataSource2Label, used);
  view.SetVisible(kDataSource2FileEdit, !mLive);
  view.SetVisible(kBrowseDataSource2, !mLive);
  view.SetEnabled(kDataSource2FileEdit, !mLive && used);
  view.SetEnabled(kBrowseDataSource2, !mLive && used);
  mDataSource2Items.clear();
  // Kinds without a second source read nothing and leave the list empty, so PickSource finds no
  // index in range.
  if (!used) return;
  std::wstring source;
  mPlots.GetDataSource2(mPlotName, source);
  if (!mLive) {
    view.SetText(kDataSource2FileEdit, source);
    return;
  }
  for (std::size_t i = 0; i < mServerObjects.ServerObjectNames.size(); ++i) {
    if (IsSpikeType(mServerObjects.ServerObjectTypes[i])) {
      mDataSource2Items.push_back(mServerObjects.ServerObjectNames[i]);
    }
  }
  mDataSource2Items.emplace_back(kNoSelection);
  view.SetItems(kDataSource2Combo, mDataSource2Items);
  view.SetCurrentIndex(kDataSource2Combo, IndexOfText(mDataSource2Items, source));
}

void PlotPropertiesPresenter::InitTriggerSource() {
  DialogControls& view = *mView;
  const bool used = mGroups.triggerSource;
  std::wstring source;
  // Filled for every kind; UpdateTriggerControls reads it to choose which filters to enable.
  mPlots.GetTriggerSource(mPlotName, source, mTriggerType);
  mTriggerTypes.clear();
  mTriggerItems.clear();
  view.SetEnabled(kTriggerSourceLabel, used);
  view.SetVisible(kTriggerSourceCombo, mLive);
  view.SetEnabled(kTriggerSourceCombo, mLive && used);
  view.SetVisible(kTriggerFileEdit, !mLive);
  view.SetVisible(kBrowseTriggerSource, !mLive);
  view.SetEnabled(kTriggerFileEdit, !mLive && used);
  view.SetEnabled(kBrowseTriggerSource, !mLive && used);
  if (used && mLive) {
    for (std::size_t i = 0; i < mServerObjects.ServerObjectNames.size(); ++i) {
      const std::wstring& type = mServerObjects.ServerObjectTypes[i];
      if (type == kEventAcqEnt || IsSpikeType(type)) {
        mTriggerItems.push_back(mServerObjects.ServerObjectNames[i]);
        mTriggerTypes.push_back(type);
      }
    }
    mTriggerItems.emplace_back(kNoSelection);
    // mTriggerTypes runs parallel to mTriggerItems. The kNoSelection entry therefore has type
    // kNoSelection, and picking it disables every filter.
    mTriggerTypes.emplace_back(kNoSelection);
    view.SetItems(kTriggerSourceCombo, mTriggerItems);
    view.SetCurrentIndex(kTriggerSourceCombo, IndexOfText(mTriggerItems, source));
  } else if (used) {
    view.SetText(kTriggerFileEdit, source);
  }

  if (mGroups.triggerFilters) {
    int cell = 0;
    mPlots.GetTriggerCellNumber(mPlotName, cell);
    view.SetItems(kTriggerCellCombo, CellItems(kAllCells));
    // Index kNumCells is the kAllCells entry; a stored cell outside 0..kNumCells leaves the combo
    // unselected.
    view.SetCurrentIndex(kTriggerCellCombo, cell >= 0 && cell <= kNumCells ? cell : -1);
    bool use = false;
    mPlots.GetTriggerUseEventString(mPlotName, use);
    view.SetChecked(kUseEventStringCheck, use);
    std::wstring text;
    mPlots.GetTriggerEventString(mPlotName, text);
    view.SetText(kEventStringEdit, text);
    use = false;
    mPlots.GetTriggerUseTTLValue(mPlotName, use);
    view.SetChecked(kUseTtlCheck, use);
    // The stored TTL fills the value edit, the hex edit and the bit boxes together.
    ShowStoredTtl();
  }
  // Runs after the check boxes are set, since it enables the event-string and TTL controls from
  // their checked state.
  UpdateTriggerControls();
}

void PlotPropertiesPresenter::InitCells(bool enabled, int label, int combo, int edit, int clear,
                                        bool second) {
  DialogControls& view = *mView;
  // All four controls follow the group's flag, the clear button included.
  for (const int id : {label, combo, edit, clear}) view.SetEnabled(id, enabled);
  std::vector<int>& cells = second ? mDataSource2Cells : mDataSource1Cells;
  cells.clear();
  if (!enabled) return;
  // The combo ends with a kNoSelection entry at index kNumCells and starts on it, so picking any
  // cell is a selection change. ToggleCell ignores that entry.
  view.SetItems(combo, CellItems(kNoSelection));
  view.SetCurrentIndex(combo, kNumCells);
  if (second) {
    mPlots.GetDataSource2CellNumbers(mPlotName, cells);
  } else {
    mPlots.GetDataSource1CellNumbers(mPlotName, cells);
  }
  ShowCells(edit, cells);
}

void PlotPropertiesPresenter::InitNumber(bool enabled, int label, int edit,
                                         int (PlotContainer::*get)(const std::wstring&, int&)) {
  mView->SetEnabled(label, enabled);
  mView->SetEnabled(edit, enabled);
  if (!enabled) return;
  int value = 0;
  // The edit is filled only when the container answers 0; otherwise its text is left unchanged.
  if ((mPlots.*get)(mPlotName, value) == 0) mView->SetText(edit, FormatInt(value));
}

void PlotPropertiesPresenter::InitTime(bool enabled, int label, int edit,
                                       int (PlotContainer::*get)(const std::wstring&, int64_t&)) {
  mView->SetEnabled(label, enabled);
  mView->SetEnabled(edit, enabled);
  if (!enabled) return;
  int64_t value = 0;
  if ((mPlots.*get)(mPlotName, value) == 0) mView->SetText(edit, FormatInt(value));
}

void PlotPropertiesPresenter::InitCheck(bool enabled, int id,
                                        int (PlotContainer::*get)(const std::wstring&, bool&)) {
  mView->SetEnabled(id, enabled);
  if (!enabled) return;
  bool value = false;
  if ((mPlots.*get)(mPlotName, value) == 0) mView->SetChecked(id, value);
}

void PlotPropertiesPresenter::UpdateTriggerControls() {
  DialogControls& view = *mView;
  // Everything is disabled first, so each branch below only enables what its source type allows.
  for (const int id : {kTriggerCellCombo, kTriggerCellLabel, kUseEventStringCheck, kUseTtlCheck,
                       kEventStringEdit, kTtlValueEdit, kHexLabel, kTtlHexEdit, kTtlBitsLabel}) {
    view.SetEnabled(id, false);
  }
  for (int bit = 0; bit < kTtlBitCount; ++bit) view.SetEnabled(kTtlBit0 + bit, false);
  if (!mGroups.triggerFilters) return;
  // An event source filters by event string and TTL, each behind its own check box. Any other
  // chosen type filters by cell, and kNoSelection enables nothing.
  if (mTriggerType == kEventAcqEnt) {
    view.SetEnabled(kUseEventStringCheck, true);
    view.SetEnabled(kUseTtlCheck, true);
    view.SetEnabled(kEventStringEdit, view.IsChecked(kUseEventStringCheck));
    const bool ttl = view.IsChecked(kUseTtlCheck);
    for (const int id : {kTtlValueEdit, kHexLabel, kTtlHexEdit, kTtlBitsLabel}) {
      view.SetEnabled(id, ttl);
    }
    for (int bit = 0; bit < kTtlBitCount; ++bit) view.SetEnabled(kTtlBit0 + bit, ttl);
  } else if (mTriggerType != kNoSelection) {
    view.SetEnabled(kTriggerCellCombo, true);
    view.SetEnabled(kTriggerCellLabel, true);
  }
}

void PlotPropertiesPresenter::ShowTtl(int64_t value) {
  mView->SetText(kTtlValueEdit, FormatInt(value));
  mView->SetText(kTtlHexEdit, FormatHex(value));
  for (int bit = 0; bit < kTtlBitCount; ++bit) {
    // The bit boxes follow the two's-complement bits of the value: -1 checks all of them.
    mView->SetChecked(kTtlBit0 + bit, ((value >> bit) & 1) != 0);
  }
}

void PlotPropertiesPresenter::ShowStoredTtl() {
  uint16_t stored = 0;
  mPlots.GetTriggerTTLValue(mPlotName, stored);
  // The 16 bits taken as a signed value: 0x8000 reads -32768.
  ShowTtl(static_cast<int16_t>(stored));
}

void PlotPropertiesPresenter::ShowCells(int edit, const std::vector<int>& cells) {
  std::wstring text;
  // Cells appear in the order they were picked, each followed by a space: {3, 1} shows "3 1 ". An
  // empty list shows kAllCells.
  for (const int cell : cells) text += FormatInt(cell) + L" ";
  mView->SetText(edit, cells.empty() ? std::wstring(kAllCells) : text);
}

// ---- Notifications ----------------------------------------------------------------------------

void PlotPropertiesPresenter::OnSelChange(int id) {
  // Notifications before Init, when there is no view yet, are ignored; OnClicked and OnKillFocus
  // have the same guard.
  if (mView == nullptr) return;
  switch (id) {
    case kDataSource1Combo:
    case kDataSource2Combo: PickSource(id); break;
    case kTriggerSourceCombo: PickTriggerSource(); break;
    case kTriggerCellCombo: {
      const int index = mView->GetCurrentIndex(id);
      // Index kNumCells, the kAllCells entry, is stored as a cell number like the others.
      if (index >= 0 && index <= kNumCells) mPlots.SetTriggerCellNumber(mPlotName, index);
      break;
    }
    case kDataSource1CellCombo: ToggleCell(false); break;
    case kDataSource2CellCombo: ToggleCell(true); break;
    default: break;
  }
}

void PlotPropertiesPresenter::OnClicked(int id) {
  if (mView == nullptr) return;
  // TTL bit boxes have consecutive ids and are handled before the switch. Their check state is not
  // read, because FlipTtlBit recomputes the bits from the value edit.
  if (id >= kTtlBit0 && id < kTtlBit0 + kTtlBitCount) {
    FlipTtlBit(id - kTtlBit0);
    return;
  }
  // Read once for every id; the button cases ignore it.
  const bool checked = mView->IsChecked(id);
  switch (id) {
    case kClearBeforeTriggerCheck: mPlots.SetClearPlotBeforeTrigger(mPlotName, checked); break;
    case kClearDataSource1Cells: ClearCells(false); break;
    case kClearDataSource2Cells: ClearCells(true); break;
    case kUseEventStringCheck:
      mPlots.SetTriggerUseEventString(mPlotName, checked);
      UpdateTriggerControls();
      break;
    case kUseTtlCheck:
      mPlots.SetTriggerUseTTLValue(mPlotName, checked);
      UpdateTriggerControls();
      break;
    case kLogXAxisCheck: mPlots.SetLogBinning(mPlotName, checked); break;
    case kAutoScaleCheck: mPlots.SetAutoScaleYAxis(mPlotName, checked); break;
    case kUpdatePlotData: mPlots.CalculateData(mPlotName); break;
    case kBrowseDataSource1: BrowseDataSource(false); break;
    case kBrowseDataSource2: BrowseDataSource(true); break;
    case kBrowseTriggerSource: BrowseTriggerSource(); break;
    default: break;
  }
}

void PlotPropertiesPresenter::OnKillFocus(int id) {
  if (mView == nullptr) return;
  // Read for every id, including edits that commit through their own helper.
  const std::wstring text = mView->GetText(id);
  switch (id) {
    case kEventStringEdit: CommitEventString(); break;
    case kTtlValueEdit: CommitTtl(); break;
    // Counts and times take the leading integer: "12abc" stores 12 and an empty edit stores 0.
    case kNumBinsEdit: mPlots.SetNumBins(mPlotName, ReadInt(text)); break;
    case kMaxTrialsEdit: mPlots.SetMaxTrials(mPlotName, ReadInt(text)); break;
    case kPreTriggerTimeEdit: mPlots.SetPreTriggerTime(mPlotName, ReadLeadingInteger(text)); break;
    case kPostTriggerTimeEdit:
      mPlots.SetPostTriggerTime(mPlotName, ReadLeadingInteger(text));
      break;
    case kArtifactTimeEdit: mPlots.SetArtifactTime(mPlotName, ReadLeadingInteger(text)); break;
    case kBinTimeEdit: mPlots.SetBinTime(mPlotName, ReadLeadingInteger(text)); break;
    default: break;
  }
}

void PlotPropertiesPresenter::OnEnter(int focusId) {
  // The focused control "loses" the focus and gets it back: an edit commits its value. On a
  // combo or a button (or on nothing of the dialog's) Enter does nothing, and never closes.
  OnKillFocus(focusId);
}

// ---- Handlers ---------------------------------------------------------------------------------

void PlotPropertiesPresenter::PickSource(int combo) {
  const std::vector<std::wstring>& items =
      combo == kDataSource1Combo ? mDataSource1Items : mDataSource2Items;
  const int index = mView->GetCurrentIndex(combo);
  // A notification with no selection, or past the list, stores nothing. The kNoSelection entry is
  // in range and is stored as a name.
  if (index < 0 || index >= static_cast<int>(items.size())) return;
  if (combo == kDataSource1Combo) {
    mPlots.SetDataSource1(mPlotName, items[static_cast<std::size_t>(index)]);
  } else {
    mPlots.SetDataSource2(mPlotName, items[static_cast<std::size_t>(index)]);
  }
}

void PlotPropertiesPresenter::PickTriggerSource() {
  const int index = mView->GetCurrentIndex(kTriggerSourceCombo);
  // A notification without a selection (or past the list) changes nothing.
  if (index < 0 || index >= static_cast<int>(mTriggerTypes.size())) return;
  const std::size_t at = static_cast<std::size_t>(index);
  // mTriggerType changes whatever the container answers to SetTriggerSource, and it alone drives
  // UpdateTriggerControls.
  mTriggerType = mTriggerTypes[at];
  mPlots.SetTriggerSource(mPlotName, mTriggerItems[at]);
  UpdateTriggerControls();
}

void PlotPropertiesPresenter::ToggleCell(bool second) {
  const int combo = second ? kDataSource2CellCombo : kDataSource1CellCombo;
  const int index = mView->GetCurrentIndex(combo);
  if (index < 0 || index >= kNumCells) return;  // "No Selection", or nothing picked
  std::vector<int>& cells = second ? mDataSource2Cells : mDataSource1Cells;
  // Picking a cell already in the list removes it, and any other cell is added at the end: {2},
  // pick 5 gives {2, 5}, pick 2 again gives {5}.
  const auto found = std::find(cells.begin(), cells.end(), index);
  if (found != cells.end()) {
    cells.erase(found);
  } else {
    cells.push_back(index);
  }
  // The whole list is stored each time, then the edit is redrawn from the local copy, not from the
  // container.
  if (second) {
    mPlots.SetDataSource2CellNumbers(mPlotName, cells);
  } else {
    mPlots.SetDataSource1CellNumbers(mPlotName, cells);
  }
  ShowCells(second ? kDataSource2CellsEdit : kDataSource1CellsEdit, cells);
}

void PlotPropertiesPresenter::ClearCells(bool second) {
  std::vector<int>& cells = second ? mDataSource2Cells : mDataSource1Cells;
  // An empty list is stored, which ShowCells shows as kAllCells.
  cells.clear();
  if (second) {
    mPlots.SetDataSource2CellNumbers(mPlotName, cells);
  } else {
    mPlots.SetDataSource1CellNumbers(mPlotName, cells);
  }
  ShowCells(second ? kDataSource2CellsEdit : kDataSource1CellsEdit, cells);
}

void PlotPropertiesPresenter::CommitTtl() {
  // For example "70000" is refused and the edit returns to the stored value, while "-1" is
  // accepted and stored as 0xFFFF.
  const int64_t value = ReadLeadingInteger(mView->GetText(kTtlValueEdit));
  if (value < kTtlMin || value > kTtlMax) {
    // The plot keeps 16 bits: a wider value would be stored cut and shown as typed.
    mUi.ShowMessage(kTtlOutOfRange);
    ShowStoredTtl();
    return;
  }
  ShowTtl(value);
  // The cast wraps negatives into 16 bits: -32768 is stored as 0x8000.
  mPlots.SetTriggerTTLValue(mPlotName, static_cast<uint16_t>(value));
}

void PlotPropertiesPresenter::FlipTtlBit(int bit) {
  int64_t value = ReadLeadingInteger(mView->GetText(kTtlValueEdit));
  // The base is the edit's text, not the stored value, so a typed but uncommitted value is
  // committed together with the flip.
  if (value < kTtlMin || value > kTtlMax) {
    mUi.ShowMessage(kTtlOutOfRange);
    ShowStoredTtl();
    return;
  }
  // For example -1 with bit 15 flipped is -32769, which the step below turns into 32767 (0x7FFF).
  value ^= int64_t{1} << bit;
  // Clearing bit 15 of a negative value leaves the range: the same 16 bits, read unsigned.
  if (value < kTtlMin) value += 0x10000;
  ShowTtl(value);
  mPlots.SetTriggerTTLValue(mPlotName, static_cast<uint16_t>(value));
}

void PlotPropertiesPresenter::CommitEventString() {
  const std::wstring text = mView->GetText(kEventStringEdit);
  // A text with a double quote is refused and the edit returns to the stored string; Quotable has
  // already shown the message.
  if (!Quotable(text)) {
    std::wstring stored;
    mPlots.GetTriggerEventString(mPlotName, stored);
    mView->SetText(kEventStringEdit, stored);
    return;
  }
  mPlots.SetTriggerEventString(mPlotName, text);
}

// Shows kQuoteRefused as a side effect when it refuses, so callers must not show it again.
bool PlotPropertiesPresenter::Quotable(const std::wstring& text) {
  if (text.find(L'"') == std::wstring::npos) return true;
  mUi.ShowMessage(kQuoteRefused);
  return false;
}

void PlotPropertiesPresenter::BrowseDataSource(bool second) {
  FileDialogRequest request;
  if (second) {
    request.title = L"Open Korvantis spike File";
    request.filter = kSpikeFilter;
  } else if (IsCscFilePlotType(mPlotType)) {
    request.title = L"Open Korvantis CSC File";
    request.filter = L"Korvantis CSC Files(*.qcs*)|*.qcs*|All Files (*.*)|*.*||";
    request.defaultExtension = L".qcs";
  } else {
    request.title = L"Open Korvantis Spike File";
    request.filter = kSpikeFilter;
  }
  const std::optional<std::wstring> chosen = mUi.GetOpenFileName(request);
  // A cancelled dialog, or a path with a quote, changes nothing.
  if (!chosen || !Quotable(*chosen)) return;
  std::wstring shown = *chosen;
  if (second) {
    // When the container refuses the path, the edit shows the source it still holds instead of the
    // chosen one.
    if (mPlots.SetDataSource2(mPlotName, *chosen) != 0) {
      mPlots.GetDataSource2(mPlotName, shown);
    }
    mView->SetText(kDataSource2FileEdit, shown);
  } else {
    if (mPlots.SetDataSource1(mPlotName, *chosen) != 0) {
      mPlots.GetDataSource1(mPlotName, shown);
    }
    mView->SetText(kDataSource1FileEdit, shown);
  }
}

void PlotPropertiesPresenter::BrowseTriggerSource() {
  FileDialogRequest request;
  request.title = L"Open Korvantis Event or Spike File";
  request.filter = L"Korvantis Spike or Event Files(*.q*)|*.q*|All Files (*.*)|*.*||";
  const std::optional<std::wstring> chosen = mUi.GetOpenFileName(request);
  if (!chosen || !Quotable(*chosen)) return;
  mPlots.SetTriggerSource(mPlotName, *chosen);
  std::wstring source;
  // Read back so that the edit shows what the container stored, and mTriggerType takes the new
  // file's object type before the filters are updated.
  mPlots.GetTriggerSource(mPlotName, source, mTriggerType);
  mView->SetText(kTriggerFileEdit, source);
  UpdateTriggerControls();
}
