#pragma once
// What the live continuous-channel kinds (average, overlay, spectrum) add to their shared
// part `Base` (a WaveformPlot kind): whole CSC records of data source 1 kept in a ring buffer
// (three windows' worth); spikes of the trigger object (of the trigger cell, 32: every cell)
// and event records passing the trigger filters queue triggers; once a record of data source
// 1 starting after T + post has arrived (before the trigger or after it), the trigger goes to
// the kind's ProcessTriggerLocked (see LiveTriggerFeed and TriggerQueue for the release rule
// and the triggers they drop).
// Spike records are never data.
//
// With `asksServerZoom` the vertical zoom follows the server's amplitude range of the data
// source ("-GetADRange"), asked when the source is set and after each connection; without an
// answer the zoom is kept and a WARNING logged.
//
// "Clear Data" empties the kind's figure and the queue but keeps the ring; a change of the
// data source empties the ring too, and a connection or a clock restart the whole live state
// (LiveTriggerFeed).
//
// Threads: the record operations on the streaming threads (inside the container's lock),
// everything else on the UI thread; all of it under mLock.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "plots/DisplayPlot.h"
#include "plots/DroppedTriggerReport.h"
#include "plots/LiveTriggerFeed.h"
#include "plots/TriggerWindow.h"
#include "records/KorDataTypes.h"
#include "text/KorText.h"

template <typename Base>
class LiveCscPlot : public Base {
 public:
  void AddCSCRecord(const KorDataTypes::CRRec* record, const std::wstring& objectName) override {
    std::lock_guard lock(this->mLock);
    if (objectName != this->mDataSource1) return;
    const uint64_t timestamp = record->TimeStamp;
    mFeed.AddData(
        record, timestamp, this->mWindow,
        [this](uint64_t trigger) { ProcessTriggerLocked(trigger); }, LiveTriggerFeed::Take::Kept());
    this->SetPropertyLocked(kLastTimestamp1Property,
                            Korvantis::Text::FormatInt(static_cast<int64_t>(timestamp)));
  }

  void AddEventRecord(const KorDataTypes::EventRec* record) override {
    std::lock_guard lock(this->mLock);
    if (this->IsEventTriggerLocked(*record)) QueueLocked(record->TimeStamp);
  }

  void AddStreamGap(const StreamGap& gap, const std::wstring& objectName) override {
    std::lock_guard lock(this->mLock);
    this->TakeStreamGapLocked(mFeed, this->mWindow, gap, objectName,
                              [this](uint64_t trigger) { ProcessTriggerLocked(trigger); });
  }

  /// The object's stream, then (with `asksServerZoom`, but for "No Selection") its amplitude
  /// range as the zoom; 0.
  int SetDataSource1(std::wstring source) override {
    this->SetStrevaDataSource1(source);
    if (mAsksServerZoom && source != kNoSelection) this->TakeServerZoom(source);
    return 0;
  }

  int SetTriggerSource(std::wstring source) override {
    return this->SetStrevaTriggerSource(source);
  }

  /// The streams, then (with `asksServerZoom`) the data source's amplitude range again; 0.
  int ConnectDataSources() override {
    DisplayPlot::ConnectDataSources();
    const std::wstring source = this->GetDataSource1();
    if (mAsksServerZoom && source != kNoSelection) this->TakeServerZoom(source);
    return 0;
  }

  /// Empties the kind's figure and the trigger queue (not the ring); 0.
  int ClearData() override {
    std::lock_guard lock(this->mLock);
    Base::ClearData();
    mFeed.ClearQueue();
    return 0;
  }

  /// Draws; dropped triggers are reported here at WARNING, at most one line every 10 s.
  int ReDraw() override {
    LiveTriggerFeed::Report report;
    {
      std::lock_guard lock(this->mLock);
      Base::ReDraw();
      report = mFeed.TakeReport();
    }
    mDropReport.Report(this->mLog, report, this->mClassName, this->GetPlotName());
    return 0;
  }

  /// Triggers waiting for their window to fill.
  std::size_t GetQueuedTriggerCount() const {
    std::lock_guard lock(this->mLock);
    return mFeed.QueuedCount();
  }

 protected:
  /// `asksServerZoom` as above; `args` go to Base.
  template <typename... Args>
  explicit LiveCscPlot(bool asksServerZoom, Args&&... args)
      : Base(std::forward<Args>(args)...),
        mFeed(&this->mLog, sizeof(KorDataTypes::CRRec), this->mWindow,
              LiveTriggerFeed::Sources::One, LiveTriggerFeed::WindowRecords::WithRecordBefore),
        mAsksServerZoom(asksServerZoom) {}

  /// The window of trigger T is due. Caller holds mLock.
  virtual void ProcessTriggerLocked(uint64_t trigger) = 0;

  /// Hands `take(record)` each stored record of trigger T's window [T - pre, T + post]: those
  /// stamped at the latest time before it first (their samples may reach into the window),
  /// then those stamped in it, in the order they came (records stamped alike each). Returns
  /// the sampling frequency of the last record handed, nothing when there was none. Caller
  /// holds mLock.
  template <typename Take>
  std::optional<uint32_t> ForEachWindowRecordLocked(uint64_t trigger, Take&& take) const {
    KorDataTypes::CRRec record;
    bool read = false;
    auto handOn = [&](const void* stored, uint64_t) {
      read = true;
      // The ring's bytes are not aligned: each record is read through a copy.
      std::memcpy(&record, stored, sizeof record);
      take(static_cast<const KorDataTypes::CRRec&>(record));
    };
    ForEachLiveWindowRecordWithRecordBefore(mFeed.Ring(), this->mWindow, trigger, &record, handOn);
    if (!read) return std::nullopt;
    return record.SamplingFrequency;
  }

  /// Whole records of data source 1, and the queued triggers.
  LiveTriggerFeed mFeed;

 private:
  void AddSpikeRecord(uint32_t cell, uint64_t timestamp, const std::wstring& objectName) override {
    std::lock_guard lock(this->mLock);
    if (this->IsSpikeTriggerLocked(objectName, cell)) QueueLocked(timestamp);
  }
  /// A trigger at `timestamp`. Caller holds mLock.
  void QueueLocked(uint64_t timestamp) {
    this->QueueTriggerLocked(mFeed, this->mWindow, timestamp,
                             [this](uint64_t trigger) { ProcessTriggerLocked(trigger); });
  }
  LiveTriggerFeed* TriggerFeedLocked() override { return &mFeed; }
  void OnWindowChangedLocked() override {
    Base::OnWindowChangedLocked();
    mFeed.SetWindow(this->mWindow);
  }

  const bool mAsksServerZoom;
  DroppedTriggerReport mDropReport;  ///< UI thread
};
