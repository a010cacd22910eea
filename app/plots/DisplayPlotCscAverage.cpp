#include "plots/DisplayPlotCscAverage.h"

#include "text/KorText.h"

DisplayPlotCscAverage::DisplayPlotCscAverage(const PlotServices& services)
    : CscAveragePlot(services, CscAverage, true, L"DisplayPlotCscAverage", kForegroundColor),
      mFeed(&mLog, sizeof(KorDataTypes::CRRec), mWindow) {}

std::wstring DisplayPlotCscAverage::GetSetupCommands() {
  std::lock_guard lock(mLock);
  return SetupCommandsLocked();
}

// ---- Records (streaming threads) ------------------------------------------------------------

void DisplayPlotCscAverage::AddSpikeRecord(uint32_t cell, uint64_t timestamp,
                                           const std::wstring& objectName) {
  std::lock_guard lock(mLock);
  if (IsSpikeTriggerLocked(objectName, cell)) QueueTriggerLocked(mFeed, timestamp);
}

void DisplayPlotCscAverage::AddEventRecord(const KorDataTypes::EventRec* record) {
  std::lock_guard lock(mLock);
  if (IsEventTriggerLocked(*record)) QueueTriggerLocked(mFeed, record->TimeStamp);
}

void DisplayPlotCscAverage::AddCSCRecord(const KorDataTypes::CRRec* record,
                                         const std::wstring& objectName) {
  std::lock_guard lock(mLock);
  if (objectName != mDataSource1) return;
  const uint64_t timestamp = record->TimeStamp;
  mFeed.AddData(record, timestamp, true, mWindow,
                [this](uint64_t trigger) { ProcessTriggerLocked(trigger); });
  mPropertyValues[kLastTimestamp1Property] =
      Korvantis::Text::FormatInt(static_cast<int64_t>(timestamp));
}

void DisplayPlotCscAverage::ProcessTriggerLocked(uint64_t trigger) {
  const CscWindow window = CscWindow::Around(trigger, mWindow);
  KorDataTypes::CRRec record;
  bool read = false;
  ForEachLiveWindowRecord(
      mFeed.Ring(), mWindow, trigger, &record,
      [&](const void*) {
        read = true;
        AddRecordSamples(record, SamplePeriod(record.SamplingFrequency), window);
      },
      true);
  if (read) {
    mPropertyValues[kSamplingFrequencyProperty] =
        Korvantis::Text::FormatUInt(record.SamplingFrequency);
  }
}

// ---- Settings (UI thread) ---------------------------------------------------------------------

int DisplayPlotCscAverage::SetDataSource1(std::wstring source) {
  SetStrevaDataSource1(source);
  if (source != kNoSelection) TakeServerZoom(source, mClassName);
  return 0;
}

int DisplayPlotCscAverage::ConnectDataSources() {
  DisplayPlot::ConnectDataSources();
  const std::wstring source = GetDataSource1();
  if (source != kNoSelection) TakeServerZoom(source, mClassName);
  return 0;
}

void DisplayPlotCscAverage::OnDataSource1ChangedLocked() { mFeed.ClearRing(); }

void DisplayPlotCscAverage::OnWindowChangedLocked() { mFeed.SetWindow(mWindow); }

int DisplayPlotCscAverage::SetTriggerSource(std::wstring source) {
  return SetStrevaTriggerSource(source);
}

int DisplayPlotCscAverage::ClearData() {
  std::lock_guard lock(mLock);
  mAverage.Clear();
  mFeed.ClearQueue();
  return 0;
}

std::size_t DisplayPlotCscAverage::GetQueuedTriggerCount() const {
  std::lock_guard lock(mLock);
  return mFeed.QueuedCount();
}

int DisplayPlotCscAverage::ReDraw() {
  uint64_t dropped = 0;
  {
    std::lock_guard lock(mLock);
    DrawLocked();
    dropped = mFeed.TakeDroppedCount();
  }
  mDropReport.Report(mLog, dropped, mClassName, GetPlotName());
  return 0;
}
