#pragma once
// What the live and File inter-spike-interval histograms share: a histogram of the intervals
// between successive spikes of data source 1 over [0, max), in linear or logarithmic bins
// (HistDataBase), the cell list, the setters with their range texts and the setup lines but
// the File kind's calculation line. The maximum interval is the post-trigger-time setting;
// there is no trigger, so the trigger and pre-trigger setters stay the base's "not supported".
//
// Intervals: a selected spike counts ts - (the previous record's ts), the previous record
// being the source's last one of *any* cell: with cells 1 and 2 streaming, the interval of a
// cell-1 spike runs from the cell-2 spike before it. A negative interval (records out of time
// order) counts nowhere; 0 counts in the first linear bin but in no logarithmic one; max and
// beyond count nowhere in linear bins.
//
// Threads and locks: as DisplayPlot; the setters run on the UI thread and apply under mLock.

#include <cstdint>
#include <string>

#include "plots/HistogramPlot.h"

class IsiPlot : public HistogramPlot {
 public:
  static constexpr ColorRef kForegroundColor = 0xFF901E;
  static constexpr int kDefaultNumBins = 50;
  static constexpr int64_t kDefaultMaxInterval = 50000;

  /// 1..3000.
  int SetNumBins(int numBins) override;
  /// The maximum interval, 1..60000000 microseconds (0 would make bins of no width).
  int SetPostTriggerTime(int64_t time) override;
  int GetPostTriggerTime(int64_t& time) override;
  /// Logarithmic bins (edges max^(k/n), the first 1) or linear ones; the panel's x-axis lines
  /// say which, and in which unit the widget labels the axis. No unchanged-value shortcut:
  /// the counts are cleared every time. 0.
  int SetLogBinning(bool logBinning) override;
  int GetLogBinning(bool& logBinning) override;

 protected:
  /// `className` names the class in the setters' texts.
  IsiPlot(const PlotServices& services, int plotType, bool isLive, const wchar_t* className);

  /// Every setup line but the File kind's "-CalculatePlotData" and the closing empty line.
  /// Caller holds mLock.
  SetupWriter WriteSetupLocked() const;

  const wchar_t* const mClassName;
  /// The maximum interval, microseconds.
  int64_t mPostTriggerTime = kDefaultMaxInterval;

 private:
  void ApplyLogBinningLocked(bool logBinning);
};
