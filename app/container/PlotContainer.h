#pragma once
// PlotContainer: owns every plot of the program and the grid they are shown in. It creates
// plots by kind (through a PlotRegistry) at grid positions, moves and deletes them, keeps the
// row heights and column widths and hands each plot the size of its cell, fans every live
// record batch out to every plot, runs the whole-grid operations of the shell, writes the
// grid part of a configuration script, and forwards every operation on one plot by the
// plot's name (nobody outside holds a pointer to a plot).
//
// Grid: rows and columns are numbered from 1 (row 1 at the top, column 1 at the left); the
// position (-1, -1) parks a plot while two plots change places. The grid starts as one row of
// 300 pixels and one column of 500; sizes set later are at least 100 pixels.
//
// Plot table: 200 slots; a new plot takes the free slot with the lowest index, and every
// whole-table operation and batch visits the plots in slot order. Names are unique without
// regard to case (A-Z only) and never change.
//
// Errors: a failing operation formats its line ("PlotContainer::<Op>() - Error, ..."),
// logs it at ERROR (the log shows it in a box that never waits) and returns -1 with nothing
// changed. A forwarder whose name no plot bears logs the not-found line, returns -1 and
// writes no output argument; otherwise it returns the plot operation's result (ReDraw: 0).
// Getters of sizes and names log nothing.
//
// Threads and locks: the record operations (Add*Records and the Streva callbacks) run on the
// streaming client's threads, possibly several at a time; everything else runs on the UI
// thread, the only thread that changes the table. The container's lock is held by each batch
// for the whole batch and by the operations that store or remove a plot; the other operations
// take no container lock. Lock order: container, plot, data model, log. No streaming-client
// call (OpenStream, CloseStream) and no box runs under the container's lock: a plot drops its
// sources before it is taken out of the table and is destroyed after the lock is released.
//
// Times: signed 64-bit microseconds in the forwarders (the plots refuse negatives).

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "container/PlotRegistry.h"
#include "container/StreamGapTally.h"
#include "plots/DisplayPlot.h"
#include "plots/PlotKinds.h"
#include "plots/PlotServices.h"
#include "records/KorDataTypes.h"

class PlotContainer {
 public:
  static constexpr int kMaxPlots = 200;
  static constexpr int kDefaultRowHeight = 300;
  static constexpr int kDefaultColumnWidth = 500;
  /// The smallest row height and column width a setter accepts (100 itself is accepted).
  static constexpr int kMinPaneSize = 100;
  /// The largest (accepted itself): a pane's pixels fit the 16-bit coordinates the drawing
  /// takes (a raster's dots), its pixel arithmetic stays far inside int, and so do the sums of
  /// a grid of kMaxGridLines rows or columns.
  static constexpr int kMaxPaneSize = 32767;
  /// The most rows (and the most columns) the grid can grow to.
  static constexpr int kMaxGridLines = 1000;

  /// `services` (every object in it) must outlive the container; each plot is built from
  /// them. The registry decides which kinds AddPlot can make.
  explicit PlotContainer(const PlotServices& services,
                         PlotRegistry registry = DefaultPlotRegistry());
  /// DeleteAllPlots. The streaming client must deliver no batch any more (its threads are
  /// stopped or the callbacks removed) before the container goes.
  virtual ~PlotContainer();
  PlotContainer(const PlotContainer&) = delete;
  PlotContainer& operator=(const PlotContainer&) = delete;

  // ---- Plots ---------------------------------------------------------------------------------

  /// Creates a plot of kind `type` at (row, column); an empty name asks for a generated one
  /// ("Peth1", "Peth2", ... past names in use). Checks, in order, the first failure reported:
  /// the name is in use; row outside 1..rows; column outside 1..columns; the position holds a
  /// plot; all 200 slots hold plots; the type is not 0..13; the kind is not available; the
  /// plot could not be made. Then the plot gets its name, position and the size of its cell.
  int AddPlot(const std::wstring& name, int type, int row, int column);
  /// Moves the plot at the old position (the lowest slot there) to the new one, which is not
  /// checked; the sizes of the rows and columns involved that lie inside the grid are applied
  /// again. -1 when no plot is at the old position.
  int ChangePlotPosition(int oldRow, int oldColumn, int newRow, int newColumn);
  /// Deletes the plot at (row, column) after it has dropped its sources; -1 when none.
  int DeletePlot(int row, int column);
  /// Deletes every plot and resets the grid to one row of 300 and one column of 500; the name
  /// counters keep counting. Always 0.
  int DeleteAllPlots();
  /// The name of the plot at (row, column): 0; -1 with `name` empty when none. Not logged.
  int GetPlotName(int row, int column, std::wstring& name) const;
  /// The number of plots in the table.
  int GetNumPlots() const;

  // ---- Grid ----------------------------------------------------------------------------------

  /// One more row of 300 pixels (one more column of 500); at kMaxGridLines an ERROR instead.
  void AddRow();
  void AddColumn();
  /// Grows the grid to at least n rows (columns); never removes any. 0; -1 (logged, nothing
  /// added) when n is above kMaxGridLines.
  int SetNumRows(int n);
  int SetNumColumns(int n);
  int GetNumRows() const { return mNumRows; }
  int GetNumColumns() const { return mNumColumns; }
  /// Sets a row's height (a column's width) and gives every plot of that row (column) its new
  /// pane size; a column also pulls each plot's statistics panel back into the pane. -1 for a
  /// row (column) outside 1..count or a size below kMinPaneSize; a size above kMaxPaneSize is
  /// taken as kMaxPaneSize (a WARNING line says so).
  int SetRowHeight(int row, int height);
  int SetColumnWidth(int column, int width);
  /// The size in pixels, or -1 for a row (column) outside 1..count. Not logged.
  int GetRowHeight(int row) const;
  int GetColumnWidth(int column) const;
  /// The sums of all row heights and of all column widths (without the canvas's gaps), at
  /// most INT_MAX.
  int GetTotalHeight() const;
  int GetTotalWidth() const;

  // ---- Whole table (slot order) --------------------------------------------------------------

  /// After a connection: each plot takes the streams (or reopens the files) of its sources.
  void ConnectDataSources();
  /// Before a disconnection and at close: each live plot closes its streams and keeps its
  /// sources (ConnectDataSources opens them again).
  void DisconnectDataSources();
  void ClearAllData();
  /// Shows or hides every plot's statistics panel (and its dialog's Show Statistics).
  void SetAllStatsVisible(bool show);

  // ---- Live records (streaming threads) -------------------------------------------------------

  /// Hands every record of the batch, in batch order, to every plot in slot order (plot-major)
  /// by address into the batch, under the container's lock. count <= 0 or null records: no
  /// call. The records and the name need to stay valid during the call only.
  void AddSERecords(const KorDataTypes::SERec* records, int count, const std::wstring& objectName);
  void AddSTRecords(const KorDataTypes::STRec* records, int count, const std::wstring& objectName);
  void AddTTRecords(const KorDataTypes::TTRec* records, int count, const std::wstring& objectName);
  void AddCSCRecords(const KorDataTypes::CRRec* records, int count, const std::wstring& objectName);
  /// Event records carry no object name. Those of the event object `objectName` go to the
  /// plots whose trigger source it is (DisplayPlot::TakesEventsOf), so that two event objects
  /// never mix in one plot; without a name (empty), to every plot.
  void AddEventRecords(const KorDataTypes::EventRec* records, int count,
                       const std::wstring& objectName = {});
  /// A stretch of the stream `objectName` that did not all reach the program (StreamGap), in
  /// order with its records: to every plot in slot order, under the container's lock, and
  /// summed for the log (GapTally).
  void AddStreamGap(const StreamGap& gap, const std::wstring& objectName);
  /// Every live stream starts again on a new clock (told once, before any record of it): every
  /// plot starts its live state afresh once, under the container's lock, and the new clock is
  /// kept for the log (GapTally).
  void StartOnNewClock(const NewClock& clock);
  /// What the streams missed since it was last taken.
  StreamGapTally& GapTally() { return mGapTally; }

  /// The streaming client's record callbacks (KorStreva::RecordCallback), `context` being the
  /// container: the shell registers these with the container's address. A null name reads as
  /// empty.
  static void StrevaCallbackSE(void* context, KorDataTypes::SERec* records, int count,
                               const wchar_t* objectName);
  static void StrevaCallbackST(void* context, KorDataTypes::STRec* records, int count,
                               const wchar_t* objectName);
  static void StrevaCallbackTT(void* context, KorDataTypes::TTRec* records, int count,
                               const wchar_t* objectName);
  static void StrevaCallbackCSC(void* context, KorDataTypes::CRRec* records, int count,
                                const wchar_t* objectName);
  static void StrevaCallbackEV(void* context, KorDataTypes::EventRec* records, int count,
                               const wchar_t* objectName);

  // ---- Configuration -------------------------------------------------------------------------

  /// The grid lines ("#Plot creation and setup.", "-SetNumRows", each "-SetRowHeight",
  /// "-SetNumColumns", each "-SetColumnWidth", an empty line; CR LF each), then every plot's
  /// own lines in slot order.
  std::wstring GetSetupCommands() const;

  // ---- Access by name ------------------------------------------------------------------------

  /// The slot of the first plot (lowest slot) whose name equals `name` without regard to case
  /// (A-Z only): true; false with index -1 when none. Logs nothing.
  bool FindPlotIndexByName(const std::wstring& name, int& index) const;

  // The forwarders, defined here by their argument kind: Forward passes the values on and
  // answers the plot operation's result; Copy stores a copy of the plot's field and answers 0.
  int SetDataSource1(const std::wstring& name, std::wstring source) {
    return Forward(L"SetDataSource1", &DisplayPlot::SetDataSource1, name, std::move(source));
  }
  int GetDataSource1(const std::wstring& name, std::wstring& source) {
    return Copy(L"GetDataSource1", &DisplayPlot::GetDataSource1, name, source);
  }
  int SetDataSource1CellNumbers(const std::wstring& name, std::vector<int> cells) {
    return Forward(L"SetDataSource1CellNumbers", &DisplayPlot::SetDataSource1CellNumbers, name,
                   std::move(cells));
  }
  int GetDataSource1CellNumbers(const std::wstring& name, std::vector<int>& cells) {
    return Forward(L"GetDataSource1CellNumbers", &DisplayPlot::GetDataSource1CellNumbers, name,
                   cells);
  }
  int SetDataSource2(const std::wstring& name, std::wstring source) {
    return Forward(L"SetDataSource2", &DisplayPlot::SetDataSource2, name, std::move(source));
  }
  int GetDataSource2(const std::wstring& name, std::wstring& source) {
    return Forward(L"GetDataSource2", &DisplayPlot::GetDataSource2, name, source);
  }
  int SetDataSource2CellNumbers(const std::wstring& name, std::vector<int> cells) {
    return Forward(L"SetDataSource2CellNumbers", &DisplayPlot::SetDataSource2CellNumbers, name,
                   std::move(cells));
  }
  int GetDataSource2CellNumbers(const std::wstring& name, std::vector<int>& cells) {
    return Forward(L"GetDataSource2CellNumbers", &DisplayPlot::GetDataSource2CellNumbers, name,
                   cells);
  }
  int SetTriggerSource(const std::wstring& name, std::wstring source) {
    return Forward(L"SetTriggerSource", &DisplayPlot::SetTriggerSource, name, std::move(source));
  }
  /// The trigger source's name and its object type; 0.
  int GetTriggerSource(const std::wstring& name, std::wstring& source, std::wstring& objectType);
  int SetTriggerCellNumber(const std::wstring& name, int cell) {
    return Forward(L"SetTriggerCellNumber", &DisplayPlot::SetTriggerCellNumber, name, cell);
  }
  int GetTriggerCellNumber(const std::wstring& name, int& cell) {
    return Copy(L"GetTriggerCellNumber", &DisplayPlot::GetTriggerCellNumber, name, cell);
  }
  int SetTriggerUseEventString(const std::wstring& name, bool use) {
    return Forward(L"SetTriggerUseEventString", &DisplayPlot::SetTriggerUseEventString, name, use);
  }
  int GetTriggerUseEventString(const std::wstring& name, bool& use) {
    return Copy(L"GetTriggerUseEventString", &DisplayPlot::GetTriggerUseEventString, name, use);
  }
  int SetTriggerEventString(const std::wstring& name, std::wstring text) {
    return Forward(L"SetTriggerEventString", &DisplayPlot::SetTriggerEventString, name,
                   std::move(text));
  }
  int GetTriggerEventString(const std::wstring& name, std::wstring& text) {
    return Copy(L"GetTriggerEventString", &DisplayPlot::GetTriggerEventString, name, text);
  }
  int SetTriggerUseTTLValue(const std::wstring& name, bool use) {
    return Forward(L"SetTriggerUseTTLValue", &DisplayPlot::SetTriggerUseTTLValue, name, use);
  }
  int GetTriggerUseTTLValue(const std::wstring& name, bool& use) {
    return Copy(L"GetTriggerUseTTLValue", &DisplayPlot::GetTriggerUseTTLValue, name, use);
  }
  int SetTriggerTTLValue(const std::wstring& name, uint16_t value) {
    return Forward(L"SetTriggerTTLValue", &DisplayPlot::SetTriggerTTLValue, name, value);
  }
  int GetTriggerTTLValue(const std::wstring& name, uint16_t& value) {
    return Copy(L"GetTriggerTTLValue", &DisplayPlot::GetTriggerTTLValue, name, value);
  }
  int SetClearPlotBeforeTrigger(const std::wstring& name, bool clear) {
    return Forward(L"SetClearPlotBeforeTrigger", &DisplayPlot::SetClearPlotBeforeTrigger, name,
                   clear);
  }
  int GetClearPlotBeforeTrigger(const std::wstring& name, bool& clear) {
    return Forward(L"GetClearPlotBeforeTrigger", &DisplayPlot::GetClearPlotBeforeTrigger, name,
                   clear);
  }
  int SetNumBins(const std::wstring& name, int numBins) {
    return Forward(L"SetNumBins", &DisplayPlot::SetNumBins, name, numBins);
  }
  int GetNumBins(const std::wstring& name, int& numBins) {
    return Forward(L"GetNumBins", &DisplayPlot::GetNumBins, name, numBins);
  }
  int SetPreTriggerTime(const std::wstring& name, int64_t time) {
    return Forward(L"SetPreTriggerTime", &DisplayPlot::SetPreTriggerTime, name, time);
  }
  int GetPreTriggerTime(const std::wstring& name, int64_t& time) {
    return Forward(L"GetPreTriggerTime", &DisplayPlot::GetPreTriggerTime, name, time);
  }
  int SetPostTriggerTime(const std::wstring& name, int64_t time) {
    return Forward(L"SetPostTriggerTime", &DisplayPlot::SetPostTriggerTime, name, time);
  }
  int GetPostTriggerTime(const std::wstring& name, int64_t& time) {
    return Forward(L"GetPostTriggerTime", &DisplayPlot::GetPostTriggerTime, name, time);
  }
  int SetArtifactTime(const std::wstring& name, int64_t time) {
    return Forward(L"SetArtifactTime", &DisplayPlot::SetArtifactTime, name, time);
  }
  int GetArtifactTime(const std::wstring& name, int64_t& time) {
    return Forward(L"GetArtifactTime", &DisplayPlot::GetArtifactTime, name, time);
  }
  int SetBinTime(const std::wstring& name, int64_t time) {
    return Forward(L"SetBinTime", &DisplayPlot::SetBinTime, name, time);
  }
  int GetBinTime(const std::wstring& name, int64_t& time) {
    return Forward(L"GetBinTime", &DisplayPlot::GetBinTime, name, time);
  }
  int SetMaxTrials(const std::wstring& name, int maxTrials) {
    return Forward(L"SetMaxTrials", &DisplayPlot::SetMaxTrials, name, maxTrials);
  }
  int GetMaxTrials(const std::wstring& name, int& maxTrials) {
    return Forward(L"GetMaxTrials", &DisplayPlot::GetMaxTrials, name, maxTrials);
  }
  int SetVerticalZoom(const std::wstring& name, int low, int high) {
    return Forward(L"SetVerticalZoom", &DisplayPlot::SetVerticalZoom, name, low, high);
  }
  int SetLogBinning(const std::wstring& name, bool logBinning) {
    return Forward(L"SetLogBinning", &DisplayPlot::SetLogBinning, name, logBinning);
  }
  int GetLogBinning(const std::wstring& name, bool& logBinning) {
    return Forward(L"GetLogBinning", &DisplayPlot::GetLogBinning, name, logBinning);
  }
  int SetAutoScaleYAxis(const std::wstring& name, bool autoScale) {
    return Forward(L"SetAutoScaleYAxis", &DisplayPlot::SetAutoScaleYAxis, name, autoScale);
  }
  int GetAutoScaleYAxis(const std::wstring& name, bool& autoScale) {
    return Forward(L"GetAutoScaleYAxis", &DisplayPlot::GetAutoScaleYAxis, name, autoScale);
  }
  /// The plot's kind (PlotType); 0.
  int GetPlotType(const std::wstring& name, int& type) {
    return Copy(L"GetPlotType", &DisplayPlot::GetPlotType, name, type);
  }
  /// The File plot's calculation (CalculateFileData).
  int CalculateData(const std::wstring& name) {
    return Forward(L"CalculateData", &DisplayPlot::CalculateFileData, name);
  }
  int ClearData(const std::wstring& name) {
    return Forward(L"ClearData", &DisplayPlot::ClearData, name);
  }
  /// 0 once the plot is found, whatever its drawing returned.
  int ReDraw(const std::wstring& name);
  int ShowDisplayProperties(const std::wstring& name) {
    return Forward(L"ShowDisplayProperties", &DisplayPlot::ShowDisplayProperties, name);
  }
  int ShowProperties(const std::wstring& name) {
    return Forward(L"ShowProperties", &DisplayPlot::ShowProperties, name);
  }
  int WriteDataFile(const std::wstring& name) {
    return Forward(L"WriteDataFile", &DisplayPlot::WriteDataFile, name);
  }
  int GetStatsWidth(const std::wstring& name, int& width) {
    return Copy(L"GetStatsWidth", &DisplayPlot::GetStatsWidth, name, width);
  }
  /// The statistics panel's width while the panel shows, 0 while it is hidden: the part of
  /// the pane the panel covers (the canvas culls by it); 0.
  int GetShownStatsWidth(const std::wstring& name, int& width);
  /// `onBar` := 1 when pane column x is on the shown statistics panel's divider, else 0; 0.
  int CanDragStatsBar(const std::wstring& name, int x, int& onBar);
  int AdjustStatsBarPosition(const std::wstring& name, int delta) {
    return Forward(L"AdjustStatsBarPosition", &DisplayPlot::AdjustStatsBarPosition, name, delta);
  }

 private:
  struct PlotSlot {
    int row = -1;     ///< -1 while the slot is free
    int column = -1;  ///< -1 while the slot is free
    std::unique_ptr<DisplayPlot> plot;
    /// The plot's name (it never changes), so that a lookup takes no plot lock.
    std::wstring name;
  };

  /// The plot named `name`; nullptr after the not-found line naming `operation` is logged.
  DisplayPlot* FindPlotOrReport(const std::wstring& name, const wchar_t* operation);
  /// A forwarder whose plot operation answers for itself: `call(args...)` on the plot named
  /// `name`, its result; -1 (reported, naming `operation`) when there is none.
  template <typename... Params, typename... Args>
  int Forward(const wchar_t* operation, int (DisplayPlot::*call)(Params...),
              const std::wstring& name, Args&&... args) {
    DisplayPlot* plot = FindPlotOrReport(name, operation);
    return plot == nullptr ? -1 : (plot->*call)(std::forward<Args>(args)...);
  }
  /// A forwarder that copies one of the plot's fields: `out` := `get()` of the plot named
  /// `name`, 0; -1 (reported, `out` untouched) when there is none.
  template <typename Value, typename Out>
  int Copy(const wchar_t* operation, Value (DisplayPlot::*get)() const, const std::wstring& name,
           Out& out) {
    DisplayPlot* plot = FindPlotOrReport(name, operation);
    if (plot == nullptr) return -1;
    out = (plot->*get)();
    return 0;
  }
  /// The lowest slot holding a plot at (row, column), or -1.
  int FindSlotAt(int row, int column) const;
  /// Formats into the message buffer and logs it at ERROR; -1.
  int Fail(std::wstring message);
  /// Rebuilds the batches' list of plots from the table. Caller holds mLock.
  void RebuildDispatchListLocked();
  template <typename Rec, typename Deliver>
  void Dispatch(const Rec* records, int count, Deliver&& deliver);

  const PlotServices mServices;
  const PlotRegistry mRegistry;
  std::array<PlotSlot, kMaxPlots> mSlots;
  std::array<int, kNumPlotTypes> mNameCounters;
  std::vector<int> mRowHeights;
  std::vector<int> mColumnWidths;
  int mNumRows = 0;
  int mNumColumns = 0;
  /// Held by every batch, and while a plot is stored into or taken out of the table.
  mutable std::recursive_mutex mLock;
  /// The plots in slot order, as the batches walk them (under mLock).
  std::vector<DisplayPlot*> mDispatchList;
  StreamGapTally mGapTally;
  /// The last failure text (UI thread only).
  std::wstring mMessage;
};
