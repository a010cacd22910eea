#pragma once
// DisplayPlotPeth (kind 0): the live peri-event time histogram. Spikes of data source 1 (of
// the selected cells) are kept in a ring buffer; spikes of the trigger object (of the trigger
// cell, 32: every cell) and event records passing the trigger filters queue triggers; once a
// data spike later than T + post arrives, every due trigger's window (T - pre, T + post] is
// binned (see TriggerQueue for the release rule and the triggers it drops).
//
// The ring keeps three windows' worth of spikes. "Clear Data" empties the histogram and the
// queue but keeps the ring; a change of the data source or of its cells empties the ring too,
// and a connection or a clock restart the whole live state (LiveTriggerFeed).
//
// Threads: the record operations on the streaming threads (inside the container's lock),
// everything else on the UI thread; all of it under mLock.

#include <cstdint>
#include <string>

#include "plots/DroppedTriggerReport.h"
#include "plots/LiveTriggerFeed.h"
#include "plots/PethPlot.h"

class DisplayPlotPeth : public PethPlot {
 public:
  explicit DisplayPlotPeth(const PlotServices& services);

  std::wstring GetSetupCommands() override;
  void AddEventRecord(const KorDataTypes::EventRec* record) override;
  void AddStreamGap(const StreamGap& gap, const std::wstring& objectName) override;
  int SetTriggerSource(std::wstring source) override;
  int SetClearPlotBeforeTrigger(bool clear) override;
  int GetClearPlotBeforeTrigger(bool& clear) override;
  /// Writes the last data time into the panel, then draws as the File kinds do. Dropped
  /// triggers are reported here at WARNING, at most one line every 10 s.
  int ReDraw() override;
  /// Empties the histogram and the trigger queue (not the ring); 0.
  int ClearData() override;

  /// Triggers waiting for their window to fill.
  std::size_t GetQueuedTriggerCount() const;

 private:
  void AddSpikeRecord(uint32_t cell, uint64_t timestamp, const std::wstring& objectName) override;
  LiveTriggerFeed* TriggerFeedLocked() override { return &mFeed; }
  void OnWindowChangedLocked() override;
  /// Bins the window of trigger T. Caller holds mLock.
  void ProcessTriggerLocked(uint64_t trigger);

  /// The timestamps (8 bytes each) of the accepted data spikes, and the queued triggers.
  LiveTriggerFeed mFeed;
  bool mClearPlotBeforeTrigger = false;
  DroppedTriggerReport mDropReport;  ///< UI thread
};
