#pragma once
// DisplayPlotCscAverage (kind 5): the live continuous-channel average. The live steps are
// LiveCscPlot's (records, triggers, release, sources with the server's amplitude range as the
// zoom); each due trigger's window [T - pre, T + post] is averaged from the record that starts
// before the window and those that start in it. A record whose sampling frequency is 0 adds
// nothing.
//
// Threads: the record operations on the streaming threads (inside the container's lock),
// everything else on the UI thread; all of it under mLock.

#include <cstdint>
#include <string>

#include "plots/CscAveragePlot.h"
#include "plots/LiveCscPlot.h"

class DisplayPlotCscAverage : public LiveCscPlot<CscAveragePlot> {
 public:
  explicit DisplayPlotCscAverage(const PlotServices& services);

  std::wstring GetSetupCommands() override;

 private:
  /// Averages the window of trigger T. Caller holds mLock.
  void ProcessTriggerLocked(uint64_t trigger) override;
};
