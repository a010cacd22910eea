#pragma once
// DisplayPlotXcr (kind 2): the live cross-correlation histogram. Spikes of data source 1 and
// of data source 2 (of their selected cells) are kept in one ring buffer each; spikes of the
// trigger object (of the trigger cell, 32: every cell) and event records passing the trigger
// filters queue triggers. A trigger T is due once both sources have delivered a kept spike
// later than T + post; then the windows (T - pre, T + post] of both rings are paired (XcrPlot).
// Every due trigger is released by the record that makes it due (see TriggerQueue for the
// rule and the triggers it drops); none is queued while either source is "No Selection",
// where nothing could release it.
//
// Each ring keeps three windows' worth of spikes. "Clear Data" and the setters empty the
// histogram only: triggers still waiting are binned later with the spikes kept before. A
// change of a source or of its cells empties that source's ring; a connection or a clock
// restart the whole live state (LiveTriggerFeed).
//
// Data source 2 holds its own stream (LiveSources): taking an object opens its stream once,
// giving it up closes it once, so a stream that data source 1, the trigger or another plot
// also uses stays open for them.
//
// Threads: the record operations on the streaming threads (inside the container's lock),
// everything else on the UI thread; all of it under mLock but the stream calls.

#include <cstddef>
#include <cstdint>
#include <string>

#include "models/RecordRingBuffer.h"
#include "plots/DroppedTriggerReport.h"
#include "plots/LiveTriggerFeed.h"
#include "plots/XcrPlot.h"

class DisplayPlotXcr : public XcrPlot {
 public:
  explicit DisplayPlotXcr(const PlotServices& services);

  std::wstring GetSetupCommands() override;
  void AddEventRecord(const KorDataTypes::EventRec* record) override;
  void AddStreamGap(const StreamGap& gap, const std::wstring& objectName) override;
  /// The object of data source 2; an object the server does not list is stored all the same.
  /// The name given again keeps the stream and empties the histogram. 0.
  int SetDataSource2(std::wstring source) override;
  int SetTriggerSource(std::wstring source) override;
  int SetClearPlotBeforeTrigger(bool clear) override;
  int GetClearPlotBeforeTrigger(bool& clear) override;
  /// With automatic scaling the count axis starts at the smallest bin count instead of 0.
  int SetAutoScaleYAxis(bool autoScale) override;
  int GetAutoScaleYAxis(bool& autoScale) override;
  /// The base's, and data source 2's stream as for the others.
  int ConnectDataSources() override;
  /// Writes both sources' last times into the panel, then draws; dropped triggers are
  /// reported at WARNING, at most one line every 10 s.
  int ReDraw() override;

  /// Triggers waiting for both windows to fill.
  std::size_t GetQueuedTriggerCount() const;

 private:
  void AddSpikeRecord(uint32_t cell, uint64_t timestamp, const std::wstring& objectName) override;
  void OnDataSource1ChangedLocked() override;
  void OnDataSource2ChangedLocked() override;
  LiveTriggerFeed* TriggerFeedLocked() override { return &mFeed; }
  void OnWindowChangedLocked() override;
  /// Triggers are queued only while both sources are set.
  bool HasLiveDataSourcesLocked() const override;
  /// Pairs the windows of trigger T. Caller holds mLock.
  void ProcessTriggerLocked(uint64_t trigger);
  /// The kept times of `ring` in T's live window that are no artifact, ascending.
  void CollectWindowLocked(const RecordRingBuffer& ring, uint64_t trigger,
                           std::vector<uint64_t>& times) const;
  /// A source became "No Selection": no trigger waiting can be released any more.
  void ForgetTriggersWithoutSourceLocked();

  /// The timestamps (8 bytes each) of the kept spikes of data source 1 and of data source 2,
  /// and the queued triggers.
  LiveTriggerFeed mFeed;
  bool mClearPlotBeforeTrigger = false;
  bool mAutoScaleYAxis = false;
  DroppedTriggerReport mDropReport;  ///< UI thread
};
