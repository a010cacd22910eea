#pragma once
// DisplayPlotRaster (kind 3): the live raster. Spikes of data source 1 (of the selected
// cells) are kept in a ring buffer; spikes of the trigger object (of the trigger cell, 32:
// every cell) and event records passing the trigger filters queue triggers; once a data spike
// later than T + post arrives, every due trigger's window (T - pre, T + post] becomes a row
// (see TriggerQueue for the release rule and the triggers it drops). Spikes 0 <= d <
// artifact microseconds after the trigger are left out of the row (the live rule counts from
// the trigger itself; the File raster leaves out 0 < d <= artifact).
//
// At most "max trials" rows are kept (default 20, 0..1000): a new row first drops the
// oldest; with a maximum of 0 no row is kept.
//
// "Clear Data" drops the rows and the queue but keeps the ring; a change of the data source
// or of its cells empties the ring too, and a connection or a clock restart the whole live
// state (LiveTriggerFeed).
//
// Threads: the record operations on the streaming threads (inside the container's lock),
// everything else on the UI thread; all of it under mLock.

#include <cstdint>
#include <string>

#include "plots/DroppedTriggerReport.h"
#include "plots/LiveTriggerFeed.h"
#include "plots/RasterPlot.h"

class DisplayPlotRaster : public RasterPlot {
 public:
  static constexpr int kDefaultMaxTrials = 20;

  explicit DisplayPlotRaster(const PlotServices& services);

  std::wstring GetSetupCommands() override;
  void AddEventRecord(const KorDataTypes::EventRec* record) override;
  void AddStreamGap(const StreamGap& gap, const std::wstring& objectName) override;
  int SetDataSource1(std::wstring source) override;
  int SetTriggerSource(std::wstring source) override;
  /// 0..1000; an unchanged value is 0 at once, another clears the rows.
  int SetMaxTrials(int maxTrials) override;
  int GetMaxTrials(int& maxTrials) override;
  /// Drops the rows and the trigger queue (not the ring); 0.
  int ClearData() override;
  /// Writes the last data time into the panel, then draws. Dropped triggers are reported
  /// here at WARNING, at most one line every 10 s.
  int ReDraw() override;

  /// Triggers waiting for their window to fill.
  std::size_t GetQueuedTriggerCount() const;

 private:
  void AddSpikeRecord(uint32_t cell, uint64_t timestamp, const std::wstring& objectName) override;
  LiveTriggerFeed* TriggerFeedLocked() override { return &mFeed; }
  void OnWindowChangedLocked() override;
  /// Makes the row of trigger T. Caller holds mLock.
  void ProcessTriggerLocked(uint64_t trigger);

  /// The timestamps (8 bytes each) of the accepted data spikes, and the queued triggers.
  LiveTriggerFeed mFeed;
  int mMaxTrials = kDefaultMaxTrials;
  DroppedTriggerReport mDropReport;  ///< UI thread
};
