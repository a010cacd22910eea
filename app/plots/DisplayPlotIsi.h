#pragma once
// DisplayPlotIsi (kind 1): the live inter-spike-interval histogram. Each spike of data source
// 1 whose cell is selected counts the interval since the source's previous record of any cell
// (IsiPlot); every record of the source, selected or not, becomes the previous one. There is
// no trigger, queue or ring buffer.
//
// The last record's time survives "Clear Data", setting changes and changes of the cell list
// (the previous record is the source's last of any cell); after a change of the source it
// starts again from 0, so the first interval is the spike's own time (beyond any maximum but
// the longest) and not an interval between two objects. After a clock restart the first
// interval is negative and counts nowhere, so the plot needs no restart of its own. After a
// gap of the source (records that did not reach the plot) the first record counts no interval:
// the record before it may be missing.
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
  void OnDataSource1ChangedLocked() override;
  void OnCellNumbers1ChangedLocked() override {}

  /// Of the source's last record, of any cell.
  uint64_t mLastDataTimestamp = 0;
  /// A gap of the source came after that record.
  bool mAfterGap = false;
};
