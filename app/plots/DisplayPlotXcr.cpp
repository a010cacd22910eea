#include "plots/DisplayPlotXcr.h"

#include <algorithm>
#include <utility>

#include "text/KorText.h"

DisplayPlotXcr::DisplayPlotXcr(const PlotServices& services)
    : XcrPlot(services, Xcr, true, L"DisplayPlotXcr"), mRecordBuffer(&mLog), mRecordBuffer2(&mLog) {
  std::lock_guard lock(mLock);
  for (RecordRingBuffer* ring : {&mRecordBuffer, &mRecordBuffer2}) {
    ring->Initialize(sizeof(uint64_t), 0);
    ring->SetKeepTime(mWindow.KeepTime());
  }
  mPropertyValues[kDataSource2Property] = mDataSource2;
}

DisplayPlotXcr::~DisplayPlotXcr() { mDataSource2Stream.Release(mStreams); }

std::wstring DisplayPlotXcr::GetSetupCommands() {
  std::lock_guard lock(mLock);
  SetupWriter writer = BeginSetupLocked();
  writer.Bool(L"-SetClearPlotBeforeTrigger", mClearPlotBeforeTrigger);
  WriteSettingsSetupLocked(writer);
  writer.Bool(L"-SetAutoScaleYAxis", mAutoScaleYAxis, true);
  return writer.Finish();
}

// ---- Records (streaming threads) ------------------------------------------------------------

void DisplayPlotXcr::AddSpikeRecord(uint32_t cell, uint64_t timestamp,
                                    const std::wstring& objectName) {
  std::lock_guard lock(mLock);
  if (IsSpikeTriggerLocked(objectName, cell)) QueueTriggerLocked(timestamp);
  // One record may be trigger and spike of both sources at once (an auto-correlation).
  const bool fromFirst = objectName == mDataSource1;
  const bool fromSecond = objectName == mDataSource2;
  if (!fromFirst && !fromSecond) return;
  // A spike of a cell that is not selected is not kept, but still releases the triggers the
  // sources' last kept spikes have passed.
  const bool keepFirst = fromFirst && IsCellSelected(mCellNumbers, cell);
  const bool keepSecond = fromSecond && IsCellSelected(mDataSource2CellNumbers, cell);
  const uint64_t lastFirst = keepFirst ? timestamp : mLastDataTimestamp;
  const uint64_t lastSecond = keepSecond ? timestamp : mLastDataTimestamp2;
  // Due once T + post lies before both (signed comparisons, as the queue makes them).
  const uint64_t lastOfBoth =
      static_cast<int64_t>(lastFirst) < static_cast<int64_t>(lastSecond) ? lastFirst : lastSecond;
  // Released before this spike is kept: it lies past every due window, and keeping it may
  // recycle a ring chunk those windows still need.
  const uint64_t keptSince =
      std::max(OldestKeptTime(mRecordBuffer), OldestKeptTime(mRecordBuffer2));
  mTriggerQueue.ReleaseDue(mWindow, lastOfBoth, keptSince,
                           [this](uint64_t trigger) { ProcessTriggerLocked(trigger); });
  if (keepFirst) {
    mLastDataTimestamp = timestamp;
    mRecordBuffer.AddRecord(&timestamp);
  }
  if (keepSecond) {
    mLastDataTimestamp2 = timestamp;
    mRecordBuffer2.AddRecord(&timestamp);
  }
}

void DisplayPlotXcr::AddEventRecord(const KorDataTypes::EventRec* record) {
  std::lock_guard lock(mLock);
  if (IsEventTriggerLocked(*record)) QueueTriggerLocked(record->TimeStamp);
}

void DisplayPlotXcr::QueueTriggerLocked(uint64_t timestamp) {
  mPropertyValues[kTriggerLastTimestampProperty] = Korvantis::Text::FormatUInt(timestamp);
  if (mDataSource1 != kNoSelection && mDataSource2 != kNoSelection) mTriggerQueue.Push(timestamp);
}

void DisplayPlotXcr::ProcessTriggerLocked(uint64_t trigger) {
  if (mClearPlotBeforeTrigger) mHistData.ClearBins();
  CollectWindowLocked(mRecordBuffer, trigger, mFirstWindow);
  CollectWindowLocked(mRecordBuffer2, trigger, mSecondWindow);
  CountPairs(mFirstWindow, mSecondWindow);
}

void DisplayPlotXcr::CollectWindowLocked(const RecordRingBuffer& ring, uint64_t trigger,
                                         std::vector<uint64_t>& times) const {
  times.clear();
  uint64_t timestamp = 0;
  ForEachLiveWindowRecord(ring, mWindow, trigger, &timestamp, [&](const void*) {
    if (!mWindow.IsArtifact(static_cast<int64_t>(timestamp - trigger))) times.push_back(timestamp);
  });
}

// ---- Sources (UI thread) --------------------------------------------------------------------

int DisplayPlotXcr::SetDataSource2(std::wstring source) {
  // The client calls run without the plot lock: a batch in delivery holds it.
  mDataSource2Stream.Take(source, mServerObjects, mStreams);
  {
    std::lock_guard lock(mLock);
    mPropertyValues[kDataSource2Property] = source;
    if (source != mDataSource2) {
      mDataSource2 = std::move(source);
      OnDataSource2ChangedLocked();
    }
  }
  ClearData();
  return 0;
}

void DisplayPlotXcr::OnDataSource1ChangedLocked() {
  mRecordBuffer.ClearRingBuffer();
  mLastDataTimestamp = 0;
  ForgetTriggersWithoutSourceLocked();
}

void DisplayPlotXcr::OnDataSource2ChangedLocked() {
  mRecordBuffer2.ClearRingBuffer();
  mLastDataTimestamp2 = 0;
  ForgetTriggersWithoutSourceLocked();
}

void DisplayPlotXcr::ForgetTriggersWithoutSourceLocked() {
  if (mDataSource1 == kNoSelection || mDataSource2 == kNoSelection) mTriggerQueue.Clear();
}

void DisplayPlotXcr::OnWindowChangedLocked() {
  mRecordBuffer.SetKeepTime(mWindow.KeepTime());
  mRecordBuffer2.SetKeepTime(mWindow.KeepTime());
}

int DisplayPlotXcr::SetTriggerSource(std::wstring source) { return SetStrevaTriggerSource(source); }

int DisplayPlotXcr::ConnectDataSources() {
  DisplayPlot::ConnectDataSources();
  std::wstring source;
  {
    std::lock_guard lock(mLock);
    source = mDataSource2;
  }
  mDataSource2Stream.Take(source, mServerObjects, mStreams);
  return 0;
}

void DisplayPlotXcr::DisconnectDataSources() {
  SetDataSource2(kNoSelection);
  DisplayPlot::DisconnectDataSources();
}

// ---- Settings and drawing (UI thread) -------------------------------------------------------

int DisplayPlotXcr::SetClearPlotBeforeTrigger(bool clear) {
  std::lock_guard lock(mLock);
  mClearPlotBeforeTrigger = clear;
  return 0;
}

int DisplayPlotXcr::GetClearPlotBeforeTrigger(bool& clear) {
  std::lock_guard lock(mLock);
  clear = mClearPlotBeforeTrigger;
  return 0;
}

int DisplayPlotXcr::SetAutoScaleYAxis(bool autoScale) {
  std::lock_guard lock(mLock);
  mAutoScaleYAxis = autoScale;
  return 0;
}

int DisplayPlotXcr::GetAutoScaleYAxis(bool& autoScale) {
  std::lock_guard lock(mLock);
  autoScale = mAutoScaleYAxis;
  return 0;
}

std::size_t DisplayPlotXcr::GetQueuedTriggerCount() const {
  std::lock_guard lock(mLock);
  return mTriggerQueue.Size();
}

int DisplayPlotXcr::ReDraw() {
  uint64_t dropped = 0;
  {
    std::lock_guard lock(mLock);
    using Korvantis::Text::FormatInt;
    mPropertyValues[kLastTimestamp1Property] = FormatInt(static_cast<int64_t>(mLastDataTimestamp));
    mPropertyValues[kLastTimestamp2Property] = FormatInt(static_cast<int64_t>(mLastDataTimestamp2));
    DrawHistogramLocked(mAutoScaleYAxis ? mHistData.GetMinCount() : 0);
    dropped = mTriggerQueue.TakeDroppedCount();
  }
  mDropReport.Report(mLog, dropped, mClassName, GetPlotName());
  return 0;
}
