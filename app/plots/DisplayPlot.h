#pragma once
// DisplayPlot: the base of the fourteen plot kinds. It holds what every plot pane has: its
// name and kind, its grid cell, its data and trigger sources' names with the trigger filters,
// the properties panel (written through SetPropertyLocked), the display-properties state, the
// plot lock, and the 43 virtual operations through which the plot container feeds records,
// sets and reads settings by name, draws, clears, computes File plots and exports the
// numbers. The base answers almost every setting "not supported": a kind supports one by
// overriding its operation.
//
// Parts: the streams a live plot holds are its LiveSources; a File plot's files and their
// walks are its FileSources, which writes the source names and panel lines kept here. Both
// sit in the base, whose ConnectDataSources and the shared kinds' setters serve live and File
// plots alike.
//
// Errors: a failing operation formats one line into mErrorText ("<Class>::<Op>() - Error,
// ..."), logs it at ERROR (the log also shows it in a box, which never waits) and returns -1;
// a getter that fails leaves its output untouched.
//
// Threads and locks: the record operations run on the streaming client's threads (inside
// the container's lock); everything else runs on the UI thread. mLock (recursive) guards
// every member the record operations may read or the UI thread may write: the source names
// and type, the trigger filters, the property values, the error text, the pane size, the
// panel flags and the display properties, and what each kind accumulates. Lock order:
// container, plot, data model, log. No lock is held across a streaming-client call or a
// dialog; the held streams (LiveSources) and the File files (FileSources) are UI-thread state.
//
// Times: plot settings are signed 64-bit microseconds; record timestamps unsigned 64-bit.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/DisplayProperties.h"
#include "platform/ServerObjectLists.h"
#include "platform/StreamGap.h"
#include "plots/CellLists.h"
#include "plots/FileSources.h"
#include "plots/LiveSources.h"
#include "plots/LiveTriggerFeed.h"
#include "plots/PlotServices.h"
#include "plots/PlotType.h"
#include "plots/PropertiesPanel.h"
#include "plots/SetupWriter.h"
#include "plots/TriggerFilter.h"
#include "plots/TriggerWindow.h"
#include "records/KorDataTypes.h"

class DisplayWidget;
struct LocalTime;

class DisplayPlot {
 public:
  static constexpr int kDefaultStatsWidth = 150;
  /// The export file's header block, zero-padded; its text is cut to kExportHeaderBlockSize - 1.
  static constexpr std::size_t kExportHeaderBlockSize = 16384;

  /// `services` must outlive the plot. `plotType` is the kind number (PlotType), `isLive`
  /// true for the seven live kinds, `displayTitle` the kind's title.
  DisplayPlot(const PlotServices& services, int plotType, bool isLive, std::wstring displayTitle);
  /// Gives back the streams still held (LiveSources; a File kind's FileSources closes its
  /// files). The container disconnects a plot's sources before it takes its lock to delete
  /// the plot, so that no client call runs under that lock; then nothing is left to close.
  virtual ~DisplayPlot();
  DisplayPlot(const DisplayPlot&) = delete;
  DisplayPlot& operator=(const DisplayPlot&) = delete;

  // ---- The virtual operations ----------------------------------------------------------
  // Results: 0 on success, -1 on failure; "not supported" is the base's -1 with its message.

  /// The command-language lines that rebuild this plot; the base's is empty.
  virtual std::wstring GetSetupCommands();

  // Live records, on a streaming thread; the records and the name are valid during the call.
  // The base ignores them, but for the three spike types, which it hands to AddSpikeRecord.
  virtual void AddSERecord(const KorDataTypes::SERec* record, const std::wstring& objectName);
  virtual void AddSTRecord(const KorDataTypes::STRec* record, const std::wstring& objectName);
  virtual void AddTTRecord(const KorDataTypes::TTRec* record, const std::wstring& objectName);
  virtual void AddCSCRecord(const KorDataTypes::CRRec* record, const std::wstring& objectName);
  /// Event records carry no object name: each comes from the event source (the container
  /// hands a plot only the events of its trigger source, TakesEventsOf).
  virtual void AddEventRecord(const KorDataTypes::EventRec* record);
  /// A stretch of the stream `objectName` whose records did not all reach the plot, in order
  /// with its records (StreamGap); on a streaming thread. The live kinds leave out what it
  /// makes incomplete; the base ignores it.
  virtual void AddStreamGap(const StreamGap& gap, const std::wstring& objectName);
  /// Every live stream starts again on a new clock (the server told another run: it started
  /// again, or its clock went back), told once before any record of it; on a streaming thread.
  /// Under mLock, the live state starts afresh (OnNewClockLocked); a File kind keeps its figure.
  void StartOnNewClock();

  /// Live: an acquisition object's name; File: a data file's path.
  virtual int SetDataSource1(std::wstring source);
  /// Cells of data source 1; an empty list selects every cell.
  virtual int SetDataSource1CellNumbers(std::vector<int> cells);
  virtual int GetDataSource1CellNumbers(std::vector<int>& cells);
  virtual int SetDataSource2(std::wstring source);
  virtual int SetDataSource2CellNumbers(std::vector<int> cells);
  virtual int GetDataSource2CellNumbers(std::vector<int>& cells);
  virtual int GetDataSource2(std::wstring& source);
  virtual int SetTriggerSource(std::wstring source);
  virtual int SetClearPlotBeforeTrigger(bool clear);
  virtual int GetClearPlotBeforeTrigger(bool& clear);
  virtual int SetNumBins(int numBins);
  virtual int GetNumBins(int& numBins);
  virtual int SetPreTriggerTime(int64_t time);
  virtual int GetPreTriggerTime(int64_t& time);
  virtual int SetPostTriggerTime(int64_t time);
  virtual int GetPostTriggerTime(int64_t& time);
  virtual int SetArtifactTime(int64_t time);
  virtual int GetArtifactTime(int64_t& time);
  virtual int SetBinTime(int64_t time);
  virtual int GetBinTime(int64_t& time);
  virtual int SetMaxTrials(int maxTrials);
  virtual int GetMaxTrials(int& maxTrials);
  virtual int SetVerticalZoom(int low, int high);
  virtual int GetVerticalZoom(int& low, int& high);
  virtual int SetLogBinning(bool logBinning);
  virtual int GetLogBinning(bool& logBinning);
  virtual int SetAutoScaleYAxis(bool autoScale);
  virtual int GetAutoScaleYAxis(bool& autoScale);

  /// After a connection, with the new server object lists in place. Live: holds the streams
  /// of the current sources that the lists name (and only those), takes the trigger source's
  /// type from them, starts the live state afresh (OnConnectedLocked) and names each source
  /// the lists do not name in the log (NoteUnlistedSource); 0. File:
  /// SetDataSource1 with the current path (the file is reopened and the data cleared); its
  /// result.
  virtual int ConnectDataSources();
  /// Before a disconnection, at close and before the plot is deleted. Live: closes the
  /// streams of every source; the sources, their types and the figure stay as they are, so
  /// that the setup still names them and the next ConnectDataSources opens them again (as
  /// for sources set while no server was reached). File: nothing.
  virtual void DisconnectDataSources();
  /// Draws the pane; the base draws nothing (0).
  virtual int ReDraw();
  virtual int ClearData();
  virtual int ShowDisplayProperties();
  virtual int CalculateFileData();
  /// One trigger of a File plot's walk (FileSources::WalkTriggerFile), at record time
  /// `triggerTime`. A failure has reported its own line; the walk then stops.
  virtual int ProcessFileTrigger(uint64_t triggerTime);
  /// Appends the plot's numbers to `text` (which arrives holding one CR LF) for the export.
  /// A kind copies its figure through CopyForExport, under mLock, which a live kind holds for
  /// each whole trigger, so that every trigger is in the numbers whole or not at all (and the
  /// export's header names the same figure); it asks its question with no lock held. The
  /// base shows "File Writing Not Implemented For This Plot", leaves the text and returns -1.
  virtual int GetDataAsText(std::wstring& text);

  // ---- Name, kind, grid cell and pane ---------------------------------------------------
  void SetPlotName(std::wstring name);
  std::wstring GetPlotName() const;
  int GetPlotType() const { return mPlotType; }
  bool IsLive() const { return mIsLive; }
  const std::wstring& GetDisplayTitle() const { return mDisplayTitle; }
  /// Stores both only when both are greater than 0.
  void SetGridPosition(int row, int column);
  int GetGridRow() const;
  int GetGridColumn() const;
  /// Written by the container from its row heights and column widths, pixels.
  void SetPaneWidth(int width);
  void SetPaneHeight(int height);
  int GetPaneWidth() const;
  int GetPaneHeight() const;
  /// The text of the most recent error the plot formatted.
  std::wstring GetErrorText() const;

  // ---- Sources and trigger filters ------------------------------------------------------
  std::wstring GetDataSource1() const;
  /// Copies the trigger source's name and type; 0.
  int GetTriggerSource(std::wstring& source, std::wstring& objectType) const;
  /// Whether the events of the stream `objectName` are this plot's to look at: it is the
  /// trigger source. Takes mLock.
  bool TakesEventsOf(const std::wstring& objectName) const;
  std::wstring GetTriggerEventString() const;
  int GetTriggerCellNumber() const;
  bool GetTriggerUseEventString() const;
  bool GetTriggerUseTTLValue() const;
  uint16_t GetTriggerTTLValue() const;
  /// 0..32 (32: every cell). Unchanged: 0 at once. Out of range (negatives too): the range
  /// message in mErrorText only (not logged), -1. Otherwise stored, the panel's trigger lines
  /// updated, the data cleared; 0.
  int SetTriggerCellNumber(int cell);
  // The filter setters: unchanged value 0 at once; otherwise stored, the panel's trigger
  // lines updated, the data cleared; 0.
  int SetTriggerUseEventString(bool use);
  int SetTriggerEventString(std::wstring text);
  int SetTriggerUseTTLValue(bool use);
  int SetTriggerTTLValue(uint16_t value);

  // ---- Properties panel, stats bar and dialogs ------------------------------------------
  /// Copies of the panel's texts (for the container and tests).
  std::wstring GetPropertyLabel(int index) const;
  std::wstring GetPropertyValue(int index) const;
  int GetStatsWidth() const;
  int GetShowStats() const;
  /// Shows or hides the panel, and the display-properties dialog's Show Statistics with it.
  void SetStatsVisible(bool show);
  /// Panel width := min(max(width + delta, 25), pane width - 25), at least 0; 0.
  int AdjustStatsBarPosition(int delta);
  /// Whether pane column x is on the panel's divider (false while the panel is hidden).
  bool CanDragStatsBar(int x) const;
  /// Opens the plot-properties dialog for this plot (its controls apply by plot name); 0.
  int ShowProperties();
  /// The display-properties state (colours, flags, zoom) as the dialog would open with it.
  DisplayProperties GetDisplayProperties() const;

  // ---- Text export ----------------------------------------------------------------------
  /// Asks for a file, writes the 16384-byte header block of the panel's lines and then the
  /// numbers (GetDataAsText), and says how it went in a box. Cancel: -1, nothing written.
  /// The panel's lines are copied in the same taking of mLock as the kind's numbers
  /// (CopyForExport), so the header and the numbers are of one moment: a live kind rewrites
  /// lines (the trigger's time, the sampling frequency) with each trigger it adds. A kind
  /// without numbers of its own gets the lines as they are after its GetDataAsText.
  int WriteDataFile();
  /// The export header's text at local time `now`, of the panel's lines as they are.
  std::wstring CreateTextFileHeader(const LocalTime& now) const;
  /// The 8-bit form of exported text: Latin-1, '?' for a character above U+00FF.
  static std::string ConvertToStdString(std::wstring_view text);

 protected:
  // ---- For the kinds ---------------------------------------------------------------------
  /// The base's answer to an operation the kind does not support: the "not supported" line
  /// naming `operation` and the plot, logged at ERROR; -1.
  int NotSupported(const wchar_t* operation);
  /// Keeps `message` as mErrorText and logs it at ERROR. Takes mLock briefly.
  void ReportError(std::wstring message);
  /// The last steps of a setter whose value changed: a `refusal` is reported (ReportError),
  /// -1; otherwise `apply` runs under mLock, then ClearData with the lock released; 0.
  template <typename Apply>
  int ApplySetting(const std::optional<std::wstring>& refusal, Apply&& apply) {
    if (refusal) {
      ReportError(*refusal);
      return -1;
    }
    {
      std::lock_guard lock(mLock);
      apply();
    }
    ClearData();
    return 0;
  }

  /// Panel line `index` (PropertyIndex) := `value` ("N/A" hides it); an index outside
  /// 0..kNumProperties - 1 is ignored. Caller holds mLock.
  void SetPropertyLocked(int index, std::wstring value);
  /// Rewrites the panel's trigger lines (cell, event string, TTL) from the trigger type and
  /// filters. Caller holds mLock.
  void UpdatePropertiesText();
  /// Under mLock: `target` := `cells`, and the cell line `property` (data source 1's, or
  /// kCellNumbers2Property for data source 2's) := the numbers each followed by a space, or
  /// "All Cells" for none; the source's change hook runs; then the data is cleared. An
  /// unchanged list: 0 at once.
  int UpdateCellNumbers(std::vector<int> cells, std::vector<int>& target,
                        int property = kCellNumbers1Property);
  /// Under mLock: `target` := `source`; 0.
  int CopyCellNumbersLocked(std::vector<int>& target, const std::vector<int>& source) const;
  /// The live triggered kinds' records, gaps and triggers (LiveTriggerFeed); null for the
  /// other kinds. Caller holds mLock.
  virtual LiveTriggerFeed* TriggerFeedLocked() { return nullptr; }
  /// After data source 1 (2) or its cell list changed (the name or list stored), with mLock
  /// held, before the data are cleared: the source starts afresh (the previous object's, or
  /// cells', records must not reach the new figure). The base starts the feed's source afresh.
  virtual void OnDataSource1ChangedLocked() {
    if (LiveTriggerFeed* feed = TriggerFeedLocked()) {
      feed->StartAfresh(1, LiveTriggerFeed::FreshStart::SourceSet);
    }
  }
  virtual void OnDataSource2ChangedLocked() {
    if (LiveTriggerFeed* feed = TriggerFeedLocked()) {
      feed->StartAfresh(2, LiveTriggerFeed::FreshStart::SourceSet);
    }
  }
  /// After data source 1's cell list changed, with mLock held, before the data are cleared;
  /// the base treats it as a change of the source.
  virtual void OnCellNumbers1ChangedLocked() { OnDataSource1ChangedLocked(); }
  /// After a connection (ConnectDataSources of a live kind), with mLock held: every stream
  /// was opened again, so the live state starts afresh (the server may be a new one whose
  /// clock began again). The base starts the feed afresh.
  virtual void OnConnectedLocked() {
    if (LiveTriggerFeed* feed = TriggerFeedLocked()) {
      feed->StartAllAfresh(LiveTriggerFeed::FreshStart::Connection);
    }
  }
  /// A new clock of every live stream (StartOnNewClock), with mLock held: what the plot holds
  /// of the live streams belongs to the clock before. The base starts the feed afresh (the
  /// triggers waiting are dropped and counted).
  virtual void OnNewClockLocked() {
    if (LiveTriggerFeed* feed = TriggerFeedLocked()) {
      feed->StartAllAfresh(LiveTriggerFeed::FreshStart::NewClock);
    }
  }
  /// Draws the properties panel at pane columns [x, x + width). Caller holds mLock.
  void DrawPropertiesText(int x, int width, ColorRef labelColor, ColorRef valueColor,
                          ColorRef backgroundColor);

  /// Whether a spike of `objectName` and `cell` is a trigger. Caller holds mLock.
  bool IsSpikeTriggerLocked(const std::wstring& objectName, uint32_t cell) const;
  /// Whether an event record is a trigger: the trigger type is "EventAcqEnt" and the
  /// record passes the filters that are on. Caller holds mLock.
  bool IsEventTriggerLocked(const KorDataTypes::EventRec& record) const;
  /// A copy of the trigger filters, taken under mLock.
  TriggerFilter CopyTriggerFilter() const;

  // ---- The shared bodies of the triggered kinds ------------------------------------------
  /// The one spike handler of a live kind, for single-electrode, stereotrode and tetrode
  /// records alike (`cell` and `timestamp` are their first fields). The base ignores it.
  virtual void AddSpikeRecord(uint32_t cell, uint64_t timestamp, const std::wstring& objectName);
  /// Whether every data source a live trigger needs is set (data source 1 is not "No
  /// Selection"; the two-source kinds ask for data source 2 as well): otherwise nothing could
  /// release a queued trigger. Caller holds mLock.
  virtual bool HasLiveDataSourcesLocked() const;
  /// A trigger of a live kind at `timestamp`: shown in the panel and queued in `feed` (not
  /// while HasLiveDataSourcesLocked() is false); a trigger due already goes to `process(T)` at
  /// once (or is dropped). Caller holds mLock.
  template <typename Process>
  void QueueTriggerLocked(LiveTriggerFeed& feed, const TriggerWindow& window, uint64_t timestamp,
                          Process&& process) {
    feed.QueueTrigger(timestamp, HasLiveDataSourcesLocked(), window, process);
    ShowTriggerTimeLocked(timestamp);
  }
  /// The trigger time line of the panel := `timestamp`. Caller holds mLock.
  void ShowTriggerTimeLocked(uint64_t timestamp);
  /// The second data source of a two-source live kind: its object and its cells (empty:
  /// every cell); both outlive the call.
  struct LiveSource2 {
    const std::wstring& name;
    const std::vector<int>& cells;
  };
  /// The spike step of every live kind whose data are spikes: a spike of the trigger object
  /// (and cell) queues a trigger; a spike of data source 1 (or of `source2`, for a feed of two
  /// sources; one record may be both) releases the triggers due and is kept in each source's
  /// ring whose cells select it, once for every entry that does (a spike of another cell
  /// releases with the last kept time). Released triggers go to `process(T)`. Caller holds
  /// mLock.
  template <typename Process>
  void TakeLiveSpikeLocked(LiveTriggerFeed& feed, const TriggerWindow& window,
                           const std::vector<int>& cells, uint32_t cell, uint64_t timestamp,
                           const std::wstring& objectName, Process&& process,
                           const std::optional<LiveSource2>& source2 = std::nullopt) {
    if (IsSpikeTriggerLocked(objectName, cell)) {
      QueueTriggerLocked(feed, window, timestamp, process);
    }
    const bool fromFirst = objectName == mDataSource1;
    const bool fromSecond = source2 && objectName == source2->name;
    if (!fromFirst && !fromSecond) return;
    using Take = LiveTriggerFeed::Take;
    auto take = [cell](bool from, const std::vector<int>& selected) {
      return from ? Take::Kept(CountSelections(selected, cell)) : Take::None();
    };
    feed.AddData(&timestamp, timestamp, window, process, take(fromFirst, cells),
                 source2 ? take(fromSecond, source2->cells) : Take::None());
  }

  /// The gap step of every live triggered kind: a gap of the trigger object is counted for the
  /// report, a gap of data source 1 (or of `source2`, for a feed of two sources) leaves out
  /// the windows it reaches and releases to `process(T)` the triggers whose windows end
  /// before it. Caller holds mLock.
  template <typename Process>
  void TakeStreamGapLocked(LiveTriggerFeed& feed, const TriggerWindow& window, const StreamGap& gap,
                           const std::wstring& objectName, Process&& process,
                           const std::wstring* source2 = nullptr) {
    if (objectName == mTriggerSource) feed.AddTriggerGap(gap);
    if (objectName == mDataSource1) feed.AddDataGap(1, gap, window, process);
    if (source2 != nullptr && objectName == *source2) feed.AddDataGap(2, gap, window, process);
  }

  /// The times of a trigger window that a setter sets.
  enum class WindowTime { Pre, Post, Artifact };
  /// Whether a window of no time at all (pre and post both 0) is refused: the kinds that
  /// divide the window into bins (peri-event histograms, continuous-channel averages) refuse
  /// it, the others take it.
  enum class EmptyWindow { Refused, Allowed };
  /// The pre-trigger, post-trigger and artifact setters of every kind: an unchanged value is
  /// 0 at once; a value outside its range (0..60000000, and with EmptyWindow::Refused not both
  /// window times 0; 0..10000000) is reported with the text naming `className`, -1;
  /// otherwise, under mLock, the time is stored in `window`, its panel line written and
  /// `applyLocked()` run, then the data are cleared; 0.
  int SetWindowTime(const wchar_t* className, TriggerWindow& window, WindowTime which, int64_t time,
                    const std::function<void()>& applyLocked,
                    EmptyWindow empty = EmptyWindow::Refused);
  /// The first setup lines: the plot, data source 1 and its cells (none for an empty list).
  /// Caller holds mLock.
  SetupWriter BeginSourceSetupLocked(const std::vector<int>& cells) const;
  /// BeginSourceSetupLocked's lines, then the trigger source and its filters. Caller holds
  /// mLock.
  SetupWriter BeginSetupLocked(const std::vector<int>& cells) const;

  /// Draws the properties panel at the pane's right edge when it is shown, in the widget's
  /// colours, and returns the width left for the widget. Caller holds mLock.
  int DrawPanelLocked(const DisplayWidget& widget);
  /// Hands the display-properties state's colours and flags to `widget`. Caller holds mLock.
  void ApplyLookLocked(DisplayWidget& widget) const;
  /// The display-properties dialog for a plot drawn by `widget`: on OK the widget takes the
  /// colours and flags and the panel its Show Statistics; true. Cancel: false.
  bool ShowDisplayPropertiesFor(DisplayWidget& widget);
  /// The export's copy of a kind's figure: `copy()` run under mLock, its result returned (a
  /// copy; format it, and ask the question, after this returns). While WriteDataFile writes an
  /// export, the panel's lines are copied in the same taking for its header.
  template <typename Copy>
  auto CopyForExport(Copy&& copy) const {
    std::lock_guard lock(mLock);
    if (mExportHeaderValues != nullptr) *mExportHeaderValues = mPropertyValues;
    return copy();
  }
  /// The export's question: true when the user wants the numbers written horizontally.
  bool AskWriteHorizontally();
  /// Asks the export's question and appends each value to `text` followed by a space (Yes)
  /// or by CR LF (No); 0.
  int AppendExportValues(std::wstring& text, const std::vector<std::string>& values);
  /// Asks the export's question and appends the rows (trials, traces) in decimal: with Yes each
  /// value followed by a space and each row by CR LF; with No each value followed by CR LF and
  /// each row by CR LF CR LF. No rows append nothing. 0.
  int AppendExportRows(std::wstring& text, const std::vector<std::vector<int64_t>>& rows);
  int AppendExportRows(std::wstring& text, const std::vector<std::vector<int16_t>>& rows);
  /// The setter of a live kind's most kept trials (rows, traces) in `member`: unchanged, 0 at
  /// once; outside 0..1000 the range text naming `className`, -1; otherwise stored with its
  /// panel line, then the data cleared; 0.
  int SetMaxTrialsSetting(const wchar_t* className, int& member, int maxTrials);
  /// `member` read under mLock; 0.
  int GetMaxTrialsSetting(const int& member, int& maxTrials) const;

  // Live sources (the kinds' SetDataSource1 and SetTriggerSource). An unchanged name: 0 at
  // once, nothing opened, closed or cleared. Otherwise the stream of the old object is
  // closed and the new object's opened when the server lists it (a name it does not list is
  // stored all the same; LiveSources), the name and panel line stored, the data cleared; 0.
  int SetStrevaDataSource1(const std::wstring& name);
  /// As above; the trigger type becomes the listed object's type, or "No Selection".
  int SetStrevaTriggerSource(const std::wstring& name);
  /// While a server is connected: a live source `object` that its lists do not name is
  /// written to the log at NOTICE, naming the plot, the object and the server, so that a plot
  /// that waits for it is not silent ("<operation>() - ..."; `role`: "data source 1" and so
  /// on). Nothing for "No Selection" or a listed object. No lock may be held.
  void NoteUnlistedSource(const wchar_t* operation, const wchar_t* role,
                          const std::wstring& object);

  /// Runs the display-properties dialog on the plot's state (no lock held while it shows).
  /// On OK the state and the panel flag take the dialog's values and true is returned; the
  /// kind then hands the colours and flags to its widget. Cancel: false, nothing changed.
  bool RunDisplayPropertiesDialog();

  // ---- The program's objects -------------------------------------------------------------
  LogFile& mLog;
  UiServices& mUi;
  DrawingPrimitives& mGl;

  // ---- State (under mLock unless marked) --------------------------------------------------
  mutable std::recursive_mutex mLock;
  std::wstring mErrorText;
  std::wstring mPlotName;
  const int mPlotType;
  const bool mIsLive;
  int mGridRow = 0;
  int mGridColumn = 0;
  /// Live: the acquisition object feeding the plot; File: the data file's path.
  std::wstring mDataSource1 = kNoSelection;
  /// Live: the trigger object; File: the trigger file's path.
  std::wstring mTriggerSource = kNoSelection;
  /// The trigger source's type ("EventAcqEnt", a spike type such as "SEScAcqEnt", the
  /// server's type, or "No Selection") and the filters on its records.
  TriggerFilter mTriggerFilter;
  int mPaneWidth = 0;
  int mPaneHeight = 0;
  const std::wstring mDisplayTitle;
  int mShowStats = 1;
  int mStatsWidth = kDefaultStatsWidth;
  /// What the display-properties dialog edits; its mShowStatistics follows mShowStats.
  DisplayProperties mDisplayProperties;

  // UI-thread state, not locked.
  /// Live plots: the streams held for the sources.
  LiveSources mLiveSources;
  /// File plots: the data and trigger files and the walks over them.
  FileSources mFileSources;

 private:
  // A File plot's files set the source names and panel lines kept here.
  friend class FileSources;

  /// Sets one trigger filter member under mLock when it changes, then clears; 0.
  template <typename T>
  int SetTriggerFilter(T& member, T value);

  /// The header text of an export at local time `now`, of the panel's values `values`.
  std::wstring TextFileHeader(const LocalTime& now, const PropertyTexts& values) const;

  const PropertyTexts& mPropertyLabels;
  /// The panel's values (under mLock), written through SetPropertyLocked.
  PropertyTexts mPropertyValues;
  /// UI-thread state: while WriteDataFile runs the kind's GetDataAsText, where CopyForExport
  /// puts its copy of the panel's values; null otherwise.
  std::optional<PropertyTexts>* mExportHeaderValues = nullptr;
};

/// "m/d/y  At Time: h:m:s.ms", each number without leading zeros (milliseconds too: 42 ms
/// read ".42"), as the export header states its creation time.
std::wstring GetDateTimeString(const LocalTime& time);

/// The part of a path after its last '/' or '\\' (the whole path when it has neither).
std::wstring FileNameOfPath(const std::wstring& path);
