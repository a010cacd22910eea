#pragma once
// What the live and File peri-event time histograms share: a histogram of spike times
// relative to each trigger over [-pre, post) in its bins, the trigger window with its
// artifact rule, the four setters with their range texts, and the setup lines but the kind's
// own.
//
// Bins: a spike d = ts - T microseconds after its trigger counts in bin
// trunc((d + pre) / ((pre + post) / n)); d = post is past the last bin and not counted.
// Spikes 1..artifact microseconds after the trigger are not counted; d = 0 is.
//
// Threads and locks: as DisplayPlot; the setters run on the UI thread, the only writer of the
// settings, and apply under mLock.

#include <cstdint>
#include <string>

#include "plots/HistogramPlot.h"
#include "plots/SetupWriter.h"
#include "plots/TriggerWindow.h"

class PethPlot : public HistogramPlot {
 public:
  static constexpr ColorRef kForegroundColor = 0x00FF00;
  static constexpr int kDefaultNumBins = 50;

  /// 1..3000.
  int SetNumBins(int numBins) override;
  /// 0..60000000 each, not both 0.
  int SetPreTriggerTime(int64_t time) override;
  int GetPreTriggerTime(int64_t& time) override;
  int SetPostTriggerTime(int64_t time) override;
  int GetPostTriggerTime(int64_t& time) override;
  /// 0..10000000.
  int SetArtifactTime(int64_t time) override;
  int GetArtifactTime(int64_t& time) override;

 protected:
  /// `className` names the class in the setters' texts.
  PethPlot(const PlotServices& services, int plotType, bool isLive, const wchar_t* className);

  /// After the window changed, with mLock held.
  virtual void OnWindowChangedLocked() {}

  /// The lines up to the trigger filters. Caller holds mLock.
  SetupWriter BeginSetupLocked() const;
  /// The bin count and the three times. Caller holds mLock.
  void EndSetupLocked(SetupWriter& writer) const;

  const wchar_t* const mClassName;
  TriggerWindow mWindow;

 private:
  void ApplyWindowLocked();
};
