#include "plots/DisplayPlotPeth.h"

#include "text/KorText.h"

DisplayPlotPeth::DisplayPlotPeth(const PlotServices& services)
    : PethPlot(services, Peth, true, L"DisplayPlotPeth"), mRecordBuffer(&mLog) {
  std::lock_guard lock(mLock);
  mRecordBuffer.Initialize(sizeof(uint64_t), 0);
  mRecordBuffer.SetKeepTime(mWindow.KeepTime());
  mPropertyValues[kTriggerSourceProperty] = mTriggerSource;
}

std::wstring DisplayPlotPeth::GetSetupCommands() {
  std::lock_guard lock(mLock);
  SetupWriter writer = BeginSetupLocked();
  writer.Bool(L"-SetClearPlotBeforeTrigger", mClearPlotBeforeTrigger);
  EndSetupLocked(writer);
  return writer.Finish();
}

// ---- Records (streaming threads) ------------------------------------------------------------

void DisplayPlotPeth::AddSpikeRecord(uint32_t cell, uint64_t timestamp,
                                     const std::wstring& objectName) {
  std::lock_guard lock(mLock);
  if (IsSpikeTriggerLocked(objectName, cell)) QueueTriggerLocked(timestamp);
  if (objectName != mDataSource1) return;
  // A spike of a cell that is not selected is not kept, but still releases the triggers the
  // last kept spike has passed.
  const bool selected = IsCellSelected(mCellNumbers, cell);
  const uint64_t lastData = selected ? timestamp : mLastDataTimestamp;
  // Released before this spike is kept: it lies past every due window, and keeping it may
  // recycle a ring chunk those windows still need.
  mTriggerQueue.ReleaseDue(mWindow, lastData, OldestKeptTime(mRecordBuffer),
                           [this](uint64_t trigger) { ProcessTriggerLocked(trigger); });
  if (selected) {
    mLastDataTimestamp = timestamp;
    mRecordBuffer.AddRecord(&timestamp);
  }
}

void DisplayPlotPeth::AddEventRecord(const KorDataTypes::EventRec* record) {
  std::lock_guard lock(mLock);
  if (IsEventTriggerLocked(*record)) QueueTriggerLocked(record->TimeStamp);
}

void DisplayPlotPeth::QueueTriggerLocked(uint64_t timestamp) {
  mPropertyValues[kTriggerLastTimestampProperty] = Korvantis::Text::FormatUInt(timestamp);
  if (mDataSource1 != kNoSelection) mTriggerQueue.Push(timestamp);
}

void DisplayPlotPeth::ProcessTriggerLocked(uint64_t trigger) {
  if (mClearPlotBeforeTrigger) mHistData.ClearBins();
  uint64_t timestamp = 0;
  ForEachLiveWindowRecord(mRecordBuffer, mWindow, trigger, &timestamp, [&](const void*) {
    const auto offset = static_cast<int64_t>(timestamp - trigger);
    if (!mWindow.IsArtifact(offset)) mHistData.AddValue(offset);
  });
}

// ---- Settings (UI thread) ---------------------------------------------------------------------

void DisplayPlotPeth::OnDataSource1ChangedLocked() {
  mRecordBuffer.ClearRingBuffer();
  mLastDataTimestamp = 0;
}

void DisplayPlotPeth::OnWindowChangedLocked() { mRecordBuffer.SetKeepTime(mWindow.KeepTime()); }

int DisplayPlotPeth::SetTriggerSource(std::wstring source) {
  return SetStrevaTriggerSource(source);
}

int DisplayPlotPeth::SetClearPlotBeforeTrigger(bool clear) {
  std::lock_guard lock(mLock);
  mClearPlotBeforeTrigger = clear;
  return 0;
}

int DisplayPlotPeth::GetClearPlotBeforeTrigger(bool& clear) {
  std::lock_guard lock(mLock);
  clear = mClearPlotBeforeTrigger;
  return 0;
}

int DisplayPlotPeth::ClearData() {
  std::lock_guard lock(mLock);
  mHistData.ClearBins();
  mTriggerQueue.Clear();
  return 0;
}

std::size_t DisplayPlotPeth::GetQueuedTriggerCount() const {
  std::lock_guard lock(mLock);
  return mTriggerQueue.Size();
}

int DisplayPlotPeth::ReDraw() {
  uint64_t dropped = 0;
  {
    std::lock_guard lock(mLock);
    mPropertyValues[kLastTimestamp1Property] =
        Korvantis::Text::FormatInt(static_cast<int64_t>(mLastDataTimestamp));
    DrawHistogramLocked();
    dropped = mTriggerQueue.TakeDroppedCount();
  }
  mDropReport.Report(mLog, dropped, mClassName, GetPlotName());
  return 0;
}
