#pragma once
// DisplayPlotCscOverlay (kind 6): the live continuous-channel overlay. The live steps are
// LiveCscPlot's (records, triggers, release, sources with the server's amplitude range as the
// zoom); each due trigger's window [T - pre, T + post] becomes a trace of the samples of the
// records that start last before the window (each stamped at that time) and of those that
// start in it, each record timed at its own sampling frequency (a record of frequency 0 adds
// nothing).
//
// At most "max trials" traces are kept (default 25, 0..1000): a new trace first drops the
// oldest; with a maximum of 0 no trace is kept. The sample limits of CscOverlayPlot apply too.
//
// Threads: the record operations on the streaming threads (inside the container's lock),
// everything else on the UI thread; all of it under mLock.

#include <cstdint>
#include <string>

#include "plots/CscOverlayPlot.h"
#include "plots/LiveCscPlot.h"

class DisplayPlotCscOverlay : public LiveCscPlot<CscOverlayPlot> {
 public:
  static constexpr int kDefaultMaxTrials = 25;

  explicit DisplayPlotCscOverlay(const PlotServices& services);

  std::wstring GetSetupCommands() override;
  /// 0..1000; an unchanged value is 0 at once, another clears the traces.
  int SetMaxTrials(int maxTrials) override;
  int GetMaxTrials(int& maxTrials) override;

 private:
  /// Makes the trace of trigger T. Caller holds mLock.
  void ProcessTriggerLocked(uint64_t trigger) override;

  int mMaxTrials = kDefaultMaxTrials;
};
