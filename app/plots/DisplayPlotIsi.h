#pragma once
// DisplayPlotIsi (kind 1): the live inter-spike-interval histogram. Each spike of data source
// 1 whose cell is selected counts the interval since the source's previous record of any cell
// (IsiPlot); every record of the source, selected or not, becomes the previous one. There is
// no trigger, queue or ring buffer.
//
// Intervals are counted only between records of one unbroken stretch of the source's stream:
// the first record after the source was set (a plot added while records flow, or its source
// changed), after a connection (every stream was opened again), after a gap of the source
// (records that did not reach the plot) or after a new clock of the server's streams counts no
// interval, the record before it being unknown or of another stretch (the File kind, which
// reads its file from the first record, takes its first interval from time 0). The previous
// record survives "Clear Data", setting changes and changes of the cell list (the previous
// record is the source's last of any cell).
//
// Threads: the record operations on the streaming threads (inside the container's lock),
// everything else on the UI thread; all of it under mLock.

#include <cstdint>
#include <string>

#include "plots/IsiPlot.h"

class DisplayPlotIsi : public IsiPlot {
 public:
  explicit DisplayPlotIsi(const PlotServices& services);

  std::wstring GetSetupCommands() override;
  void AddStreamGap(const StreamGap& gap, const std::wstring& objectName) override;
  /// Writes the last record's time into the panel, then draws as the File kinds do.
  int ReDraw() override;

 private:
  void AddSpikeRecord(uint32_t cell, uint64_t timestamp, const std::wstring& objectName) override;
  void OnDataSource1ChangedLocked() override {
    mLastDataTimestamp = 0;
    StartAfreshLocked();
  }
  void OnCellNumbers1ChangedLocked() override {}
  void OnConnectedLocked() override { StartAfreshLocked(); }
  void OnNewClockLocked() override { StartAfreshLocked(); }
  /// The stretch broke: the next record counts no interval.
  void StartAfreshLocked() { mHasPrevious = false; }

  /// Of the source's last record, of any cell (0 before the first).
  uint64_t mLastDataTimestamp = 0;
  /// That record belongs to the stretch the next record continues.
  bool mHasPrevious = false;
};
