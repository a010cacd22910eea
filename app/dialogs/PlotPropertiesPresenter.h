#pragma once
// The rules of the "Plot Properties" dialog (template 149) without its controls: which
// control groups each of the fourteen plot kinds can use, what the controls show when the
// dialog opens, and what each control's notification applies. Every change goes at once to
// the plot through the plot container's forwarders by plot name, the same road as the command
// of a configuration script; there is no OK or Cancel and nothing is undone. A forwarder
// reports its own failure (an ERROR entry, shown in a box) and answers -1.
//
// The rules follow the kind number alone (live kinds 0-6, their File kinds 7-13), so the
// dialog serves every kind whatever the container can make, and it asks a plot only for the
// settings its kind has (an unsupported getter would report an error box).
//
// Notifications (the view calls them):
//   OnSelChange(id)  a combo's entry was picked (also the entry already shown);
//   OnClicked(id)    a button or check box was clicked (a check box's new state is read);
//   OnKillFocus(id)  an edit lost the focus: its value is applied;
//   OnEnter(id)      Enter with the focus on `id`: an edit's value is applied, the dialog
//                    stays open; elsewhere (combos, buttons) nothing happens.
// Picking a cell in a cell combo toggles it in the list (removed if there, else appended);
// picking the same cell again toggles it back.
//
// Sources are selected by exact text: a stored source that is not in the list selects nothing.
// A TTL value outside -32768..65535 and an event string or file path holding a double quote
// (which no configuration file can hold) are refused with a box, and the fields show the
// plot's value again. Other refused values are reported by the plot and stay in their field.
//
// UI thread only; no lock. Boxes and file dialogs go through the UI services.

#include <cstdint>
#include <string>
#include <vector>

class DialogControls;
class PlotContainer;
class UiServices;
struct ServerObjectLists;

/// What the first data source of a kind is chosen from.
enum class SourceChoice { SpikeObject, CscObject, File };

/// The control groups one plot kind can use (the rest is disabled).
struct PlotPropertyGroups {
  SourceChoice dataSource1 = SourceChoice::File;
  bool dataSource2 = false;
  bool triggerSource = false;
  /// The trigger cell, event string and TTL controls (which further follow the trigger type).
  bool triggerFilters = false;
  bool dataSource1Cells = false;
  bool dataSource2Cells = false;
  bool numBins = false;
  bool preTriggerTime = false;
  bool postTriggerTime = false;
  bool artifactTime = false;
  bool binTime = false;
  bool maxTrials = false;
  bool logXAxis = false;
  bool clearBeforeTrigger = false;
  bool autoScaleYAxis = false;
  /// "Update Plot Data" is shown (File kinds); hidden for live kinds.
  bool updatePlotData = false;
  bool operator==(const PlotPropertyGroups&) const = default;
};

/// The groups of kind `plotType` (0..13); every group off for another number.
PlotPropertyGroups PlotPropertyGroupsOf(int plotType);

class PlotPropertiesPresenter {
 public:
  static constexpr wchar_t kTtlOutOfRange[] = L"Please enter a TTL value from -32768 to 65535.";
  static constexpr wchar_t kQuoteRefused[] =
      L"The text must not contain a double quote, which no configuration file can hold.";
  /// The last entry of the trigger-cell combo, and the cell list's text when it is empty.
  static constexpr wchar_t kAllCells[] = L"All Cells";
  /// Cells 0..31 come before the last entry of each cell combo.
  static constexpr int kNumCells = 32;

  /// None owned; all must outlive the presenter.
  PlotPropertiesPresenter(PlotContainer& plots, const ServerObjectLists& serverObjects,
                          UiServices& ui);

  /// The plot the dialog edits: its name (every call passes it), live flag and kind. 0.
  int SetPlotInfo(std::wstring plotName, bool live, int plotType);
  const std::wstring& GetPlotName() const { return mPlotName; }

  /// Fills `view` (not owned; it must outlive the notifications) from the plot, as the dialog
  /// opens: lists, fields and checks, the groups the kind cannot use disabled, the trigger
  /// controls after the trigger type; for a live plot "Update Plot Data" hidden and the focus
  /// on the data-source-1 list. Calls no setter.
  void Init(DialogControls& view);

  void OnSelChange(int id);
  void OnClicked(int id);
  void OnKillFocus(int id);
  void OnEnter(int focusId);

  /// The trigger source's object type as the dialog last took it.
  const std::wstring& GetTriggerType() const { return mTriggerType; }

 private:
  void InitDataSource1();
  void InitDataSource2();
  void InitTriggerSource();
  void InitCells(bool enabled, int label, int combo, int edit, int clear, bool second);
  void InitNumber(bool enabled, int label, int edit,
                  int (PlotContainer::*get)(const std::wstring&, int&));
  void InitTime(bool enabled, int label, int edit,
                int (PlotContainer::*get)(const std::wstring&, int64_t&));
  void InitCheck(bool enabled, int id, int (PlotContainer::*get)(const std::wstring&, bool&));
  /// Enables the trigger cell, event string and TTL controls that the trigger type allows.
  void UpdateTriggerControls();
  void ShowTtl(int64_t value);
  void ShowStoredTtl();
  void ShowCells(int edit, const std::vector<int>& cells);

  void PickSource(int combo);
  void PickTriggerSource();
  void ToggleCell(bool second);
  void ClearCells(bool second);
  void CommitTtl();
  void FlipTtlBit(int bit);
  void CommitEventString();
  void BrowseDataSource(bool second);
  void BrowseTriggerSource();
  /// False, after the refusal box, when `text` holds a double quote.
  bool Quotable(const std::wstring& text);

  PlotContainer& mPlots;
  const ServerObjectLists& mServerObjects;
  UiServices& mUi;
  DialogControls* mView = nullptr;

  std::wstring mPlotName;
  bool mLive = true;
  int mPlotType = 0;
  PlotPropertyGroups mGroups;

  /// The entries of the three source combos, as the view lists them.
  std::vector<std::wstring> mDataSource1Items;
  std::vector<std::wstring> mDataSource2Items;
  std::vector<std::wstring> mTriggerItems;
  /// The object type of each trigger entry, same index.
  std::vector<std::wstring> mTriggerTypes;
  std::wstring mTriggerType;
  std::vector<int> mDataSource1Cells;
  std::vector<int> mDataSource2Cells;
};
