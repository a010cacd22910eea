/*
 * Keeps up to kMaxPlots plots in fixed slots, each with its name and grid cell, along with the
 * grid's row heights and column widths. Adding or removing a plot fills or empties a slot under
 * mLock and then rebuilds mDispatchList, a flat list of the live plots in slot order. Record
 * batches arrive through the static callbacks, whose context is the container, and are delivered
 * to that list under the same lock. Removal disconnects a plot's sources before the lock is taken
 * and destroys the plot after it is released. GetSetupCommands writes the grid first, then each
 * plot's own lines.
 */
#include "container/PlotContainer.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <climits>
#include <utility>

#include "log/LogFile.h"
#include "log/LogLevel.h"

PlotContainer::PlotContainer(const PlotServices& services, PlotRegistry registry)
    : mServices(services), mRegistry(std::move(registry)) {
  // Every plot type's name counter starts at 1, so the first plot of a type given no name is named
  // after its kind's name word followed by 1.
  mNameCounters.fill(1);
  // The grid starts at one row and one column of default size. The size vectors always hold
  // exactly mNumRows and mNumColumns entries.
  mRowHeights.assign(1, kDefaultRowHeight);
  mColumnWidths.assign(1, kDefaultColumnWidth);
  mNumRows = 1;
  mNumColumns = 1;
  // The list never holds more plots than there are slots, so rebuilding it under the lock does not
  // allocate.
  mDispatchList.reserve(kMaxPlots);
}

// Every plot's sources are disconnected before any plot is destroyed, so no batch reaches a plot
// in destruction.
PlotContainer::~PlotContainer() { DeleteAllPlots(); }

// Keeps the message, logs it at ERROR and returns -1, so callers can fail with a single return
// statement.
int PlotContainer::Fail(std::wstring message) {
  mMessage = std::move(message);
  mServices.log.Log(LogLevel::ERROR, mMessage);
  return -1;
}

// ---- Plots ----------------------------------------------------------------------------------

int PlotContainer::FindSlotAt(int row, int column) const {
  // An empty slot is passed over by its null plot, whatever its row and column.
  for (int i = 0; i < kMaxPlots; ++i) {
    const PlotSlot& slot = mSlots[i];
    if (slot.plot && slot.row == row && slot.column == column) return i;
  }
  return -1;
}

int PlotContainer::AddPlot(const std::wstring& name, int type, int row, int column) {
  int unused = -1;
  // A plot with no name skips this check: a free name is formed further down. `unused` only
  // receives the found index.
  if (!name.empty() && FindPlotIndexByName(name, unused)) {
    return Fail(fmt::format(
        L"PlotContainer::AddPlot() - Error, Invalid Parameter, the plot name specified is "
        L"already in use. plotName: {}",
        name));
  }
  // Row and column 0 are refused too: a plot there would never be drawn nor reached by
  // position, yet would be saved and recreated at every start.
  if (row < 1 || row > mNumRows) {
    return Fail(fmt::format(
        L"PlotContainer::AddPlot() - Error, Invalid Parameter, the value of row is out of "
        L"range(0..{}). Row: {}",
        mNumRows, row));
  }
  if (column < 1 || column > mNumColumns) {
    return Fail(fmt::format(
        L"PlotContainer::AddPlot() - Error, Invalid Parameter, the value of column is out of "
        L"range(0..{}). Column: {}",
        mNumColumns, column));
  }
  // A cell holds at most one plot.
  if (FindSlotAt(row, column) != -1) {
    return Fail(fmt::format(
        L"PlotContainer::AddPlot() - Error, unable to add plot to the specified location.  The "
        L"location is already in use. Row: {}, Column: {}",
        row, column));
  }
  int slotIndex = -1;
  // The lowest free slot is taken. Slot order sets both the delivery order and the order of the
  // saved setup lines.
  for (int i = 0; i < kMaxPlots && slotIndex == -1; ++i) {
    if (!mSlots[i].plot) slotIndex = i;
  }
  if (slotIndex == -1) {
    return Fail(fmt::format(
        L"PlotContainer::AddPlot() - Error, unable to add plot to the specified location.  The "
        L"maximum amount of plots has been reached. Max Number of Plots: {}",
        kMaxPlots));
  }
  // The type is range-checked before the registry and GetPlotKind are asked about it.
  if (type < 0 || type >= kNumPlotTypes) {
    return Fail(
        L"PlotContainer::AddPlot() - Error, invalid parameter.  Unable to add plot, the plot "
        L"type was invalid.");
  }
  if (!mRegistry.Has(type)) {
    return Fail(fmt::format(
        L"PlotContainer::AddPlot() - Error, Unable to add plot, plots of type {} ({}) are not "
        L"available in this version.",
        GetPlotKind(type).keyword, type));
  }
  // The plot is made only after every check has passed, so a refused call creates nothing.
  std::unique_ptr<DisplayPlot> plot = mRegistry.Create(type, mServices);
  if (!plot) {
    return Fail(
        L"PlotContainer::AddPlot() - Error, Unable to add plot, the memory allocation failed "
        L"and a NULL pointer was returned.");
  }

  std::wstring plotName = name;
  if (plotName.empty()) {
    // The counter moves past every name formed, names in use included.
    do {
      // Example: with the counter at 3 and a plot already named with the word and 3, the loop
      // forms that name, finds it in use, then forms the word and 4; the counter ends at 5.
      plotName = fmt::format(L"{}{}", GetPlotKind(type).nameWord, mNameCounters[type]++);
    } while (FindPlotIndexByName(plotName, unused));
  }
  // Name and cell are set before the plot enters its slot, so a batch never meets a half-set plot.
  plot->SetPlotName(plotName);
  plot->SetGridPosition(row, column);
  {
    std::lock_guard lock(mLock);
    PlotSlot& slot = mSlots[slotIndex];
    slot.plot = std::move(plot);
    slot.name = std::move(plotName);
    slot.row = row;
    slot.column = column;
    // The rebuild happens under the same lock that fills the slot, so dispatch sees the plot only
    // once its slot is complete.
    RebuildDispatchListLocked();
  }
  // Setting each size to its own current value passes the row's height and the column's width to
  // the new plot's pane, along with every other plot in that row and column.
  SetRowHeight(row, GetRowHeight(row));
  SetColumnWidth(column, GetColumnWidth(column));
  return 0;
}

int PlotContainer::ChangePlotPosition(int oldRow, int oldColumn, int newRow, int newColumn) {
  const int index = FindSlotAt(oldRow, oldColumn);
  if (index == -1) {
    return Fail(fmt::format(
        L"PlotContainer::ChangePlotPosition() - Error, Unable to change plot position, the row "
        L"and column combination were not found.  Row: {}, Column: {}",
        oldRow, oldColumn));
  }
  // The dispatch list holds only plot pointers, so a move changes no list and takes no lock.
  PlotSlot& slot = mSlots[index];
  slot.row = newRow;
  slot.column = newColumn;
  slot.plot->SetGridPosition(newRow, newColumn);
  // Positions outside the grid (the parking position) are passed over without a message.
  auto rowInGrid = [this](int row) { return row >= 1 && row <= mNumRows; };
  auto columnInGrid = [this](int column) { return column >= 1 && column <= mNumColumns; };
  // Out-of-grid rows and columns are filtered here because SetRowHeight and SetColumnWidth would
  // fail and log an error for them.
  if (rowInGrid(oldRow)) SetRowHeight(oldRow, GetRowHeight(oldRow));
  if (columnInGrid(oldColumn)) SetColumnWidth(oldColumn, GetColumnWidth(oldColumn));
  if (rowInGrid(newRow)) SetRowHeight(newRow, GetRowHeight(newRow));
  if (columnInGrid(newColumn)) SetColumnWidth(newColumn, GetColumnWidth(newColumn));
  return 0;
}

int PlotContainer::DeletePlot(int row, int column) {
  const int index = FindSlotAt(row, column);
  if (index == -1) {
    return Fail(fmt::format(
        L"PlotContainer::DeletePlot() - Error, Unable to delete plot, the row and column "
        L"combination were not found.  Row: {}, Column: {}",
        row, column));
  }
  // The streams are closed with no lock held (a batch in delivery holds the container's).
  mSlots[index].plot->DisconnectDataSources();
  std::unique_ptr<DisplayPlot> removed;
  {
    std::lock_guard lock(mLock);
    PlotSlot& slot = mSlots[index];
    // The plot leaves the slot under the lock; clearing the name and cell marks the slot free for
    // AddPlot.
    removed = std::move(slot.plot);
    slot.name.clear();
    slot.row = -1;
    slot.column = -1;
    RebuildDispatchListLocked();
  }
  // No batch can reach the plot any more: it is destroyed outside the lock.
  removed.reset();
  return 0;
}

int PlotContainer::DeleteAllPlots() {
  // Every plot is disconnected before the lock is taken, following the same rule as DeletePlot.
  for (PlotSlot& slot : mSlots) {
    if (slot.plot) slot.plot->DisconnectDataSources();
  }
  std::vector<std::unique_ptr<DisplayPlot>> removed;
  {
    std::lock_guard lock(mLock);
    for (PlotSlot& slot : mSlots) {
      if (!slot.plot) continue;
      removed.push_back(std::move(slot.plot));
      slot.name.clear();
      slot.row = -1;
      slot.column = -1;
    }
    RebuildDispatchListLocked();
  }
  removed.clear();  // in slot order, outside the lock
  // The grid returns to its starting 1x1 default. Name counters are not reset, so later generated
  // names go on counting.
  mRowHeights.assign(1, kDefaultRowHeight);
  mColumnWidths.assign(1, kDefaultColumnWidth);
  mNumRows = 1;
  mNumColumns = 1;
  return 0;
}

int PlotContainer::GetPlotName(int row, int column, std::wstring& name) const {
  // The name is cleared first, so a caller sees an empty name when -1 comes back. No message is
  // logged here.
  name.clear();
  const int index = FindSlotAt(row, column);
  if (index == -1) return -1;
  name = mSlots[index].name;
  return 0;
}

int PlotContainer::GetNumPlots() const {
  int count = 0;
  for (const PlotSlot& slot : mSlots) count += slot.plot ? 1 : 0;
  return count;
}

// The caller must hold mLock. The list follows slot order, skipping empty slots.
void PlotContainer::RebuildDispatchListLocked() {
  mDispatchList.clear();
  for (PlotSlot& slot : mSlots) {
    if (slot.plot) mDispatchList.push_back(slot.plot.get());
  }
}

// ---- Grid -----------------------------------------------------------------------------------

void PlotContainer::AddRow() {
  // This returns nothing. SetNumRows checks its target against kMaxGridLines first, so its loop
  // never reaches this failure.
  if (mNumRows >= kMaxGridLines) {
    Fail(fmt::format(
        L"PlotContainer::AddRow() - Error, the grid already has the maximum number of rows({}).",
        kMaxGridLines));
    return;
  }
  mRowHeights.push_back(kDefaultRowHeight);
  // The count is taken from the vector's size, which keeps the two equal.
  mNumRows = static_cast<int>(mRowHeights.size());
}

void PlotContainer::AddColumn() {
  if (mNumColumns >= kMaxGridLines) {
    Fail(fmt::format(
        L"PlotContainer::AddColumn() - Error, the grid already has the maximum number of "
        L"columns({}).",
        kMaxGridLines));
    return;
  }
  mColumnWidths.push_back(kDefaultColumnWidth);
  mNumColumns = static_cast<int>(mColumnWidths.size());
}

// The grid only ever grows. Example: with 3 rows, SetNumRows(2), SetNumRows(0) or a negative value
// leaves 3 rows and returns 0.
int PlotContainer::SetNumRows(int n) {
  if (n > kMaxGridLines) {
    return Fail(fmt::format(
        L"PlotContainer::SetNumRows() - Error, invalid parameter, the number of rows({}) is out "
        L"of range(1..{}).",
        n, kMaxGridLines));
  }
  while (mNumRows < n) AddRow();
  return 0;
}

int PlotContainer::SetNumColumns(int n) {
  if (n > kMaxGridLines) {
    return Fail(fmt::format(
        L"PlotContainer::SetNumColumns() - Error, invalid parameter, the number of columns({}) "
        L"is out of range(1..{}).",
        n, kMaxGridLines));
  }
  while (mNumColumns < n) AddColumn();
  return 0;
}

int PlotContainer::SetRowHeight(int row, int height) {
  if (row < 1 || row > mNumRows) {
    return Fail(fmt::format(
        L"PlotContainer::SetRowHeight() - Error, invalid parameter, the row number({}) is out "
        L"of range(1..{}).",
        row, mNumRows));
  }
  // A height below kMinPaneSize is refused, while one above kMaxPaneSize is clamped below with a
  // warning.
  if (height < kMinPaneSize) {
    return Fail(fmt::format(
        L"PlotContainer::SetRowHeight() - Error, invalid parameter, the row height({}) must be "
        L"greater than {}.",
        height, kMinPaneSize));
  }
  if (height > kMaxPaneSize) {
    // A setup of an earlier version may hold one: it still starts, with the largest pane.
    mServices.log.Log(
        LogLevel::WARNING,
        fmt::format(
            L"PlotContainer::SetRowHeight() - The row height({}) is greater than {}; {} is used.",
            height, kMaxPaneSize, kMaxPaneSize));
    height = kMaxPaneSize;
  }
  // The stored height and the pane of every plot in that row are updated together.
  mRowHeights[row - 1] = height;
  for (PlotSlot& slot : mSlots) {
    if (slot.plot && slot.row == row) slot.plot->SetPaneHeight(height);
  }
  return 0;
}

int PlotContainer::SetColumnWidth(int column, int width) {
  if (column < 1 || column > mNumColumns) {
    return Fail(fmt::format(
        L"PlotContainer::SetColumnWidth() - Error, invalid parameter, the column number({}) is "
        L"out of range(1..{}).",
        column, mNumColumns));
  }
  if (width < kMinPaneSize) {
    return Fail(fmt::format(
        L"PlotContainer::SetColumnWidth() - Error, invalid parameter, the column width({}) must "
        L"be greater than {}.",
        width, kMinPaneSize));
  }
  if (width > kMaxPaneSize) {
    // A setup of an earlier version may hold one: it still starts, with the largest pane.
    mServices.log.Log(LogLevel::WARNING,
                      fmt::format(L"PlotContainer::SetColumnWidth() - The column width({}) is "
                                  L"greater than {}; {} is used.",
                                  width, kMaxPaneSize, kMaxPaneSize));
    width = kMaxPaneSize;
  }
  mColumnWidths[column - 1] = width;
  for (PlotSlot& slot : mSlots) {
    if (slot.plot && slot.column == column) {
      // Each plot in the column resizes its pane and then repositions its stats bar.
      slot.plot->SetPaneWidth(width);
      slot.plot->AdjustStatsBarPosition(0);
    }
  }
  return 0;
}

int PlotContainer::GetRowHeight(int row) const {
  // -1 outside the grid. AddPlot and ChangePlotPosition call this only for rows inside it.
  if (row < 1 || row > mNumRows) return -1;
  return mRowHeights[row - 1];
}

int PlotContainer::GetColumnWidth(int column) const {
  if (column < 1 || column > mNumColumns) return -1;
  return mColumnWidths[column - 1];
}

namespace {

int SumClamped(const std::vector<int>& sizes) {
  // The sum is taken in 64 bits and clamped. Example: sizes of 2000000000 and 2000000000 total
  // 4000000000, and INT_MAX is returned.
  int64_t total = 0;
  for (int size : sizes) total += size;
  return total > INT_MAX ? INT_MAX : static_cast<int>(total);
}

}  // namespace

int PlotContainer::GetTotalHeight() const { return SumClamped(mRowHeights); }
int PlotContainer::GetTotalWidth() const { return SumClamped(mColumnWidths); }

// ---- Whole table ----------------------------------------------------------------------------

void PlotContainer::ConnectDataSources() {
  // Each plot connects its own sources, in slot order.
  for (PlotSlot& slot : mSlots) {
    if (slot.plot) slot.plot->ConnectDataSources();
  }
}

void PlotContainer::DisconnectDataSources() {
  for (PlotSlot& slot : mSlots) {
    if (slot.plot) slot.plot->DisconnectDataSources();
  }
}

void PlotContainer::ClearAllData() {
  for (PlotSlot& slot : mSlots) {
    if (slot.plot) slot.plot->ClearData();
  }
}

void PlotContainer::SetAllStatsVisible(bool show) {
  for (PlotSlot& slot : mSlots) {
    if (slot.plot) slot.plot->SetStatsVisible(show);
  }
}

// ---- Live records ---------------------------------------------------------------------------

template <typename Rec, typename Deliver>
void PlotContainer::Dispatch(const Rec* records, int count, Deliver&& deliver) {
  // A null pointer or a count of zero or less is dropped before the lock is taken. The lock is
  // held for the whole batch, so a removal waits until the batch ends.
  if (records == nullptr || count <= 0) return;
  std::lock_guard lock(mLock);
  for (DisplayPlot* plot : mDispatchList) {
    // Each plot gets every record of the batch before the next plot gets any.
    for (int j = 0; j < count; ++j) deliver(*plot, records + j);
  }
}

void PlotContainer::AddSERecords(const KorDataTypes::SERec* records, int count,
                                 const std::wstring& objectName) {
  // The name is captured by reference; this is valid because Dispatch delivers before it returns.
  Dispatch(records, count, [&objectName](DisplayPlot& plot, const KorDataTypes::SERec* record) {
    plot.AddSERecord(record, objectName);
  });
}

void PlotContainer::AddSTRecords(const KorDataTypes::STRec* records, int count,
                                 const std::wstring& objectName) {
  Dispatch(records, count, [&objectName](DisplayPlot& plot, const KorDataTypes::STRec* record) {
    plot.AddSTRecord(record, objectName);
  });
}

void PlotContainer::AddTTRecords(const KorDataTypes::TTRec* records, int count,
                                 const std::wstring& objectName) {
  Dispatch(records, count, [&objectName](DisplayPlot& plot, const KorDataTypes::TTRec* record) {
    plot.AddTTRecord(record, objectName);
  });
}

void PlotContainer::AddCSCRecords(const KorDataTypes::CRRec* records, int count,
                                  const std::wstring& objectName) {
  Dispatch(records, count, [&objectName](DisplayPlot& plot, const KorDataTypes::CRRec* record) {
    plot.AddCSCRecord(record, objectName);
  });
}

void PlotContainer::AddEventRecords(const KorDataTypes::EventRec* records, int count,
                                    const std::wstring& objectName) {
  if (records == nullptr || count <= 0) return;
  std::lock_guard lock(mLock);
  for (DisplayPlot* plot : mDispatchList) {
    // An empty object name sends the events to every plot. Otherwise only plots that take that
    // object's events receive them.
    if (!objectName.empty() && !plot->TakesEventsOf(objectName)) continue;
    for (int j = 0; j < count; ++j) plot->AddEventRecord(records + j);
  }
}

void PlotContainer::AddStreamGap(const StreamGap& gap, const std::wstring& objectName) {
  {
    std::lock_guard lock(mLock);
    for (DisplayPlot* plot : mDispatchList) plot->AddStreamGap(gap, objectName);
  }
  // The tally is updated after the lock is released, once every plot has the gap.
  mGapTally.Add(gap, objectName);
}

void PlotContainer::StartOnNewClock(const NewClock& clock) {
  {
    std::lock_guard lock(mLock);
    for (DisplayPlot* plot : mDispatchList) plot->StartOnNewClock();
  }
  // As with gaps, the tally learns of the new clock after every plot has restarted.
  mGapTally.AddNewClock(clock);
}

namespace {

std::wstring NameOrEmpty(const wchar_t* objectName) {
  // A null name becomes empty, which for events means every plot.
  return objectName ? std::wstring(objectName) : std::wstring();
}

}  // namespace

void PlotContainer::StrevaCallbackSE(void* context, KorDataTypes::SERec* records, int count,
                                     const wchar_t* objectName) {
  // `context` must be the container registered with the callback. The records are passed on as
  // read-only.
  static_cast<PlotContainer*>(context)->AddSERecords(records, count, NameOrEmpty(objectName));
}

void PlotContainer::StrevaCallbackST(void* context, KorDataTypes::STRec* records, int count,
                                     const wchar_t* objectName) {
  static_cast<PlotContainer*>(context)->AddSTRecords(records, count, NameOrEmpty(objectName));
}

void PlotContainer::StrevaCallbackTT(void* context, KorDataTypes::TTRec* records, int count,
                                     const wchar_t* objectName) {
  static_cast<PlotContainer*>(context)->AddTTRecords(records, count, NameOrEmpty(objectName));
}

void PlotContainer::StrevaCallbackCSC(void* context, KorDataTypes::CRRec* records, int count,
                                      const wchar_t* objectName) {
  static_cast<PlotContainer*>(context)->AddCSCRecords(records, count, NameOrEmpty(objectName));
}

void PlotContainer::StrevaCallbackEV(void* context, KorDataTypes::EventRec* records, int count,
                                     const wchar_t* objectName) {
  static_cast<PlotContainer*>(context)->AddEventRecords(records, count, NameOrEmpty(objectName));
}

// ---- Configuration --------------------------------------------------------------------------

std::wstring PlotContainer::GetSetupCommands() const {
  // Lines end in CR LF. The row count comes before the heights, and the column count before the
  // widths, because a size is refused for a row or column beyond the current count.
  std::wstring text = L"#Plot creation and setup.\r\n";
  text += fmt::format(L"-SetNumRows {}\r\n", mNumRows);
  for (int r = 1; r <= mNumRows; ++r) {
    text += fmt::format(L"-SetRowHeight {} {}\r\n", r, mRowHeights[r - 1]);
  }
  text += fmt::format(L"-SetNumColumns {}\r\n", mNumColumns);
  for (int c = 1; c <= mNumColumns; ++c) {
    text += fmt::format(L"-SetColumnWidth {} {}\r\n", c, mColumnWidths[c - 1]);
  }
  text += L"\r\n";
  // Plot lines follow the grid, so AddPlot's row and column checks pass when the setup is read
  // back. They appear in slot order.
  for (const PlotSlot& slot : mSlots) {
    if (slot.plot) text += slot.plot->GetSetupCommands();
  }
  return text;
}
