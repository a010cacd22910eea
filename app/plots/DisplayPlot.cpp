/*
 * Implements the base plot's shared state and its defaults. A virtual operation that a kind does
 * not override either does nothing (the record handlers, ReDraw) or reports "not supported"
 * through NotSupported and returns -1. Accessors copy fields under the recursive mLock, so a kind
 * may call them while already holding it. The trigger-filter and cell-list setters share one
 * pattern: compare and store under the lock, rewrite the panel lines, then call ClearData after
 * the lock is left. The display-properties dialog runs with no lock held, and its result is stored
 * afterwards.
 */
#include "plots/DisplayPlot.h"

#include <utility>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "log/LogFile.h"
#include "log/LogLevel.h"
#include "platform/UiServices.h"
#include "text/KorText.h"

using Korvantis::Text::FormatInt;

DisplayPlot::DisplayPlot(const PlotServices& services, int plotType, bool isLive,
                         std::wstring displayTitle)
    : mLog(services.log),
      mUi(services.ui),
      mGl(services.gl),
      mPlotType(plotType),
      mIsLive(isLive),
      mDisplayTitle(std::move(displayTitle)),
      mLiveSources(services.streams, services.serverObjects),
      mFileSources(*this, services.fileIO),
      mPropertyLabels(PropertyLabels()) {
  // Every panel value starts as kNotAvailable except data source 1's line, which shows the initial
  // source name; the labels are a shared reference and are never written.
  for (std::wstring& value : mPropertyValues) value = kNotAvailable;
  mPropertyValues[kDataSource1Property] = mDataSource1;
}

DisplayPlot::~DisplayPlot() = default;

// ---- Errors ------------------------------------------------------------------------------

void DisplayPlot::ReportError(std::wstring message) {
  {
    // The lock covers only the copy into mErrorText; the log call runs after it is released, and
    // GetErrorText returns the latest line.
    std::lock_guard lock(mLock);
    mErrorText = message;
  }
  mLog.Log(LogLevel::ERROR, message);
}

int DisplayPlot::NotSupported(const wchar_t* operation) {
  // GetPlotName takes mLock by itself. The line names the operation and the plot, e.g.
  // "DisplayPlot::SetNumBins() - Error, ...".
  ReportError(fmt::format(
      L"DisplayPlot::{}() - Error, this function is not supported by the current display "
      L"plot.  mPlotName: {}",
      operation, GetPlotName()));
  return -1;
}

// ---- The virtual operations' defaults ----------------------------------------------------

std::wstring DisplayPlot::GetSetupCommands() { return {}; }

void DisplayPlot::AddSERecord(const KorDataTypes::SERec* record, const std::wstring& objectName) {
  // The three spike record types funnel into AddSpikeRecord with their cell and timestamp;
  // `record` is dereferenced, so it must not be null.
  AddSpikeRecord(record->CellNumber, record->TimeStamp, objectName);
}
void DisplayPlot::AddSTRecord(const KorDataTypes::STRec* record, const std::wstring& objectName) {
  AddSpikeRecord(record->CellNumber, record->TimeStamp, objectName);
}
void DisplayPlot::AddTTRecord(const KorDataTypes::TTRec* record, const std::wstring& objectName) {
  AddSpikeRecord(record->CellNumber, record->TimeStamp, objectName);
}
// The record handlers default to doing nothing, so a kind overrides only the streams it uses.
void DisplayPlot::AddSpikeRecord(uint32_t, uint64_t, const std::wstring&) {}
void DisplayPlot::AddCSCRecord(const KorDataTypes::CRRec*, const std::wstring&) {}
void DisplayPlot::AddEventRecord(const KorDataTypes::EventRec*) {}
void DisplayPlot::AddStreamGap(const StreamGap&, const std::wstring&) {}

void DisplayPlot::StartOnNewClock() {
  // File plots return before locking, since a new clock concerns only live state; live plots reset
  // under mLock, so a record handler never sees a half-done reset.
  if (!mIsLive) return;
  std::lock_guard lock(mLock);
  OnNewClockLocked();
}

// Each setting a kind does not override answers -1 with the logged "not supported" line.
int DisplayPlot::SetDataSource1(std::wstring) { return NotSupported(L"SetDataSource1"); }
int DisplayPlot::SetDataSource1CellNumbers(std::vector<int>) {
  return NotSupported(L"SetDataSource1CellNumbers");
}
int DisplayPlot::GetDataSource1CellNumbers(std::vector<int>&) {
  return NotSupported(L"GetDataSource1CellNumbers");
}
int DisplayPlot::SetDataSource2(std::wstring) { return NotSupported(L"SetDataSource2"); }
int DisplayPlot::SetDataSource2CellNumbers(std::vector<int>) {
  return NotSupported(L"SetDataSource2CellNumbers");
}
int DisplayPlot::GetDataSource2CellNumbers(std::vector<int>&) {
  return NotSupported(L"GetDataSource2CellNumbers");
}
int DisplayPlot::GetDataSource2(std::wstring&) { return NotSupported(L"GetDataSource2"); }
int DisplayPlot::SetTriggerSource(std::wstring) { return NotSupported(L"SetTriggerSource"); }
int DisplayPlot::SetClearPlotBeforeTrigger(bool) {
  return NotSupported(L"SetClearPlotBeforeTrigger");
}
int DisplayPlot::GetClearPlotBeforeTrigger(bool&) {
  return NotSupported(L"GetClearPlotBeforeTrigger");
}
int DisplayPlot::SetNumBins(int) { return NotSupported(L"SetNumBins"); }
int DisplayPlot::GetNumBins(int&) { return NotSupported(L"GetNumBins"); }
int DisplayPlot::SetPreTriggerTime(int64_t) { return NotSupported(L"SetPreTriggerTime"); }
int DisplayPlot::GetPreTriggerTime(int64_t&) { return NotSupported(L"GetPreTriggerTime"); }
int DisplayPlot::SetPostTriggerTime(int64_t) { return NotSupported(L"SetPostTriggerTime"); }
int DisplayPlot::GetPostTriggerTime(int64_t&) { return NotSupported(L"GetPostTriggerTime"); }
int DisplayPlot::SetArtifactTime(int64_t) { return NotSupported(L"SetArtifactTime"); }
int DisplayPlot::GetArtifactTime(int64_t&) { return NotSupported(L"GetArtifactTime"); }
int DisplayPlot::SetBinTime(int64_t) { return NotSupported(L"SetBinTime"); }
int DisplayPlot::GetBinTime(int64_t&) { return NotSupported(L"GetBinTime"); }
int DisplayPlot::SetMaxTrials(int) { return NotSupported(L"SetMaxTrials"); }
int DisplayPlot::GetMaxTrials(int&) { return NotSupported(L"GetMaxTrials"); }
int DisplayPlot::SetVerticalZoom(int, int) { return NotSupported(L"SetVerticalZoom"); }
int DisplayPlot::GetVerticalZoom(int&, int&) { return NotSupported(L"GetVerticalZoom"); }
int DisplayPlot::SetLogBinning(bool) { return NotSupported(L"SetLogBinning"); }
int DisplayPlot::GetLogBinning(bool&) { return NotSupported(L"GetLogBinning"); }
int DisplayPlot::SetAutoScaleYAxis(bool) { return NotSupported(L"SetAutoScaleYAxis"); }
int DisplayPlot::GetAutoScaleYAxis(bool&) { return NotSupported(L"GetAutoScaleYAxis"); }
// ReDraw is the one default that succeeds: drawing nothing is not an error.
int DisplayPlot::ReDraw() { return 0; }
int DisplayPlot::ClearData() { return NotSupported(L"ClearData"); }
int DisplayPlot::ShowDisplayProperties() { return NotSupported(L"ShowDisplayProperties"); }
int DisplayPlot::CalculateFileData() { return NotSupported(L"CalculateFileData"); }
int DisplayPlot::ProcessFileTrigger(uint64_t) { return NotSupported(L"ProcessFileTrigger"); }

int DisplayPlot::GetDataAsText(std::wstring&) {
  // The export default shows a box rather than logging, and leaves `text` unchanged.
  mUi.ShowMessage(L"File Writing Not Implemented For This Plot");
  return -1;
}

// ---- Name, kind, grid cell and pane --------------------------------------------------------

void DisplayPlot::SetPlotName(std::wstring name) {
  std::lock_guard lock(mLock);
  mPlotName = std::move(name);
}

std::wstring DisplayPlot::GetPlotName() const {
  std::lock_guard lock(mLock);
  return mPlotName;
}

void DisplayPlot::SetGridPosition(int row, int column) {
  // A row or column of 0 or below leaves the old cell unchanged; both values are stored or
  // neither.
  if (row <= 0 || column <= 0) return;
  std::lock_guard lock(mLock);
  mGridRow = row;
  mGridColumn = column;
}

int DisplayPlot::GetGridRow() const {
  std::lock_guard lock(mLock);
  return mGridRow;
}

int DisplayPlot::GetGridColumn() const {
  std::lock_guard lock(mLock);
  return mGridColumn;
}

void DisplayPlot::SetPaneWidth(int width) {
  std::lock_guard lock(mLock);
  mPaneWidth = width;
}

void DisplayPlot::SetPaneHeight(int height) {
  std::lock_guard lock(mLock);
  mPaneHeight = height;
}

int DisplayPlot::GetPaneWidth() const {
  std::lock_guard lock(mLock);
  return mPaneWidth;
}

int DisplayPlot::GetPaneHeight() const {
  std::lock_guard lock(mLock);
  return mPaneHeight;
}

std::wstring DisplayPlot::GetErrorText() const {
  std::lock_guard lock(mLock);
  return mErrorText;
}

// ---- Sources and trigger filters -------------------------------------------------------------

std::wstring DisplayPlot::GetDataSource1() const {
  std::lock_guard lock(mLock);
  return mDataSource1;
}

int DisplayPlot::GetTriggerSource(std::wstring& source, std::wstring& objectType) const {
  std::lock_guard lock(mLock);
  source = mTriggerSource;
  objectType = mTriggerFilter.sourceType;
  return 0;
}

std::wstring DisplayPlot::GetTriggerEventString() const {
  std::lock_guard lock(mLock);
  return mTriggerFilter.eventString;
}

int DisplayPlot::GetTriggerCellNumber() const {
  std::lock_guard lock(mLock);
  return mTriggerFilter.cellNumber;
}

bool DisplayPlot::GetTriggerUseEventString() const {
  std::lock_guard lock(mLock);
  return mTriggerFilter.useEventString;
}

bool DisplayPlot::GetTriggerUseTTLValue() const {
  std::lock_guard lock(mLock);
  return mTriggerFilter.useTtlValue;
}

uint16_t DisplayPlot::GetTriggerTTLValue() const {
  std::lock_guard lock(mLock);
  return mTriggerFilter.ttlValue;
}

int DisplayPlot::SetTriggerCellNumber(int cell) {
  {
    std::lock_guard lock(mLock);
    // An unchanged cell returns before the range check, so setting the current value again never
    // clears the data.
    if (cell == mTriggerFilter.cellNumber) return 0;
  }
  // Logged like every other refusal: a script stopped by it says why.
  std::optional<std::wstring> refusal;
  // The cast to unsigned turns negatives into huge values, so one comparison checks 0..kAllCells:
  // both -1 and kAllCells + 1 are refused.
  if (static_cast<unsigned int>(cell) > static_cast<unsigned int>(kAllCells)) {
    refusal = fmt::format(
        L"DisplayPlot::SetTriggerCellNumber() - Error, invalid parameter.  The cell number was out "
        L"of range(0..{}).  Cell Number: {}",
        kAllCells, cell);
  }
  // ApplySetting reports a refusal and returns -1; otherwise it stores the cell and rewrites the
  // trigger lines under mLock, then clears the data.
  return ApplySetting(refusal, [&] {
    mTriggerFilter.cellNumber = cell;
    UpdatePropertiesText();
  });
}

// Shared by the four filter setters: the compare and the store happen in one holding of mLock, so
// two threads cannot both see a change.
template <typename T>
int DisplayPlot::SetTriggerFilter(T& member, T value) {
  {
    std::lock_guard lock(mLock);
    // Tabbing through the property dialog sets every field again: an unchanged value must
    // not clear what has been gathered.
    if (member == value) return 0;
    member = std::move(value);
    UpdatePropertiesText();
  }
  // Every changed filter discards what was gathered under the old one; the call comes after the
  // lock_guard's scope ends.
  ClearData();
  return 0;
}

int DisplayPlot::SetTriggerUseEventString(bool use) {
  return SetTriggerFilter(mTriggerFilter.useEventString, use);
}

int DisplayPlot::SetTriggerEventString(std::wstring text) {
  return SetTriggerFilter(mTriggerFilter.eventString, std::move(text));
}

int DisplayPlot::SetTriggerUseTTLValue(bool use) {
  return SetTriggerFilter(mTriggerFilter.useTtlValue, use);
}

int DisplayPlot::SetTriggerTTLValue(uint16_t value) {
  return SetTriggerFilter(mTriggerFilter.ttlValue, value);
}

void DisplayPlot::SetPropertyLocked(int index, std::wstring value) {
  // An index outside the panel is ignored silently, not reported.
  if (index < 0 || index >= kNumProperties) return;
  mPropertyValues[index] = std::move(value);
}

void DisplayPlot::UpdatePropertiesText() {
  std::wstring& cell = mPropertyValues[kTriggerCellProperty];
  std::wstring& eventString = mPropertyValues[kEventStringProperty];
  std::wstring& ttl = mPropertyValues[kTtlValueProperty];
  // All three trigger lines are reset first, so only the lines matching the trigger type show a
  // value; with no trigger source all three stay kNotAvailable.
  cell = eventString = ttl = kNotAvailable;
  const TriggerFilter& filter = mTriggerFilter;
  if (filter.sourceType == kNoSelection) return;
  if (filter.IsEventSource()) {
    if (filter.useEventString) eventString = filter.eventString;
    // Each event filter shows its line only when it is on; a TTL of 255 reads "255 (0x00FF)".
    if (filter.useTtlValue) ttl = fmt::format(L"{} (0x{:04X})", filter.ttlValue, filter.ttlValue);
    return;
  }
  // Spike sources show the cell number, with kAllCells written as kAllCellsText.
  cell =
      filter.cellNumber == kAllCells ? std::wstring(kAllCellsText) : FormatInt(filter.cellNumber);
}

bool DisplayPlot::TakesEventsOf(const std::wstring& objectName) const {
  std::lock_guard lock(mLock);
  return objectName == mTriggerSource;
}

bool DisplayPlot::IsSpikeTriggerLocked(const std::wstring& objectName, uint32_t cell) const {
  // Both trigger checks read the source name and filters without locking; their callers already
  // hold mLock.
  return objectName == mTriggerSource && mTriggerFilter.AcceptsCell(cell);
}

bool DisplayPlot::IsEventTriggerLocked(const KorDataTypes::EventRec& record) const {
  return mTriggerFilter.IsEventSource() && mTriggerFilter.AcceptsEvent(record);
}

TriggerFilter DisplayPlot::CopyTriggerFilter() const {
  std::lock_guard lock(mLock);
  return mTriggerFilter;
}

int DisplayPlot::UpdateCellNumbers(std::vector<int> cells, std::vector<int>& target, int property) {
  {
    std::lock_guard lock(mLock);
    // An identical list returns 0 without touching the panel, the hooks or the data.
    if (cells == target) return 0;
    std::wstring text;
    // The panel text puts each number followed by a space, e.g. {3, 5} gives "3 5 "; an empty list
    // shows kAllCellsText instead.
    for (int cell : cells) text += FormatInt(cell) + L" ";
    SetPropertyLocked(property, cells.empty() ? std::wstring(kAllCellsText) : text);
    target = std::move(cells);
    // Only kCellNumbers2Property selects data source 2's hook; any other index is treated as data
    // source 1's cell list.
    if (property == kCellNumbers2Property) {
      OnDataSource2ChangedLocked();
    } else {
      OnCellNumbers1ChangedLocked();
    }
  }
  // Cleared after the lock is released, as in the other setters.
  ClearData();
  return 0;
}

int DisplayPlot::CopyCellNumbersLocked(std::vector<int>& target,
                                       const std::vector<int>& source) const {
  // The copy is taken under mLock; the result is always 0.
  std::lock_guard lock(mLock);
  target = source;
  return 0;
}

// ---- Properties panel, stats bar and dialogs ---------------------------------------------------

std::wstring DisplayPlot::GetPropertyLabel(int index) const {
  if (index < 0 || index >= kNumProperties) return {};
  // The labels never change, so they are read without the lock; the values change and are read
  // under it below.
  return mPropertyLabels[index];
}

std::wstring DisplayPlot::GetPropertyValue(int index) const {
  if (index < 0 || index >= kNumProperties) return {};
  std::lock_guard lock(mLock);
  return mPropertyValues[index];
}

void DisplayPlot::DrawPropertiesText(int x, int width, ColorRef labelColor, ColorRef valueColor,
                                     ColorRef backgroundColor) {
  std::lock_guard lock(mLock);
  // The pane height is read in the same holding of mLock as the values, so the panel is drawn from
  // one consistent state.
  DrawPropertiesPanel(mGl, mPropertyLabels, mPropertyValues, x, width, mPaneHeight, labelColor,
                      valueColor, backgroundColor);
}

int DisplayPlot::GetStatsWidth() const {
  std::lock_guard lock(mLock);
  return mStatsWidth;
}

int DisplayPlot::GetShowStats() const {
  std::lock_guard lock(mLock);
  return mShowStats;
}

void DisplayPlot::SetStatsVisible(bool show) {
  std::lock_guard lock(mLock);
  mShowStats = show ? 1 : 0;
  // The panel flag and the dialog's Show Statistics are set together so that the two always agree.
  mDisplayProperties.mShowStatistics = mShowStats;
}

int DisplayPlot::AdjustStatsBarPosition(int delta) {
  std::lock_guard lock(mLock);
  // DraggedStatsWidth computes the clamped width from the old width, the drag distance and the
  // pane width.
  mStatsWidth = DraggedStatsWidth(mStatsWidth, delta, mPaneWidth);
  return 0;
}

bool DisplayPlot::CanDragStatsBar(int x) const {
  std::lock_guard lock(mLock);
  // A hidden panel has no divider to drag, whatever x is.
  return mShowStats != 0 && IsOnStatsDivider(x, mPaneWidth, mStatsWidth);
}

int DisplayPlot::ShowProperties() {
  // No lock is held while the dialog opens; GetPlotName locks briefly by itself.
  mUi.ShowPlotProperties(GetPlotName(), mIsLive, mPlotType);
  return 0;
}

DisplayProperties DisplayPlot::GetDisplayProperties() const {
  std::lock_guard lock(mLock);
  DisplayProperties properties = mDisplayProperties;
  // The copy's Show Statistics is taken from mShowStats, which SetStatsVisible may have changed
  // since the dialog last ran.
  properties.mShowStatistics = mShowStats;
  return properties;
}

bool DisplayPlot::RunDisplayPropertiesDialog() {
  DisplayProperties properties = GetDisplayProperties();
  // The state is copied under mLock, the dialog runs unlocked, and on OK its values replace the
  // state in a second holding; Cancel leaves everything as it was.
  if (!mUi.ShowDisplayProperties(properties)) return false;
  std::lock_guard lock(mLock);
  mDisplayProperties = properties;
  // Any nonzero dialog value becomes 1, so mShowStats stays 0 or 1.
  mShowStats = properties.mShowStatistics != 0 ? 1 : 0;
  return true;
}
