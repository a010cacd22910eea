#pragma once
// DisplayPlotFft (kind 4): the live amplitude spectrum. The live steps are LiveCscPlot's
// (records, triggers, release, sources; no zoom); each due trigger's window replaces the
// shown spectrum with the sums over the records that start last before the window (each
// stamped at that time, when one of its samples lies inside) and those that start in it, each
// record timed at its own sampling frequency (a record of frequency 0 is not transformed).
// The horizontal range becomes 0..f/2 Hz and the panel's sampling frequency f, for f the
// frequency of the last record read (0 when the window had none).
//
// Threads: the record operations, and the transforms, on the streaming threads (inside the
// container's lock), everything else on the UI thread; all of it under mLock.

#include <cstdint>
#include <string>

#include "plots/LiveCscPlot.h"
#include "plots/SpectrumPlot.h"

class DisplayPlotFft : public LiveCscPlot<SpectrumPlot> {
 public:
  explicit DisplayPlotFft(const PlotServices& services);

  std::wstring GetSetupCommands() override;

 private:
  /// The spectrum of trigger T's window. Caller holds mLock.
  void ProcessTriggerLocked(uint64_t trigger) override;
};
