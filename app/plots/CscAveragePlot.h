#pragma once
// What the live and File continuous-channel averages share: the running mean, per time bin,
// of every sample of data source 1 that lies in a trigger's window [T - pre, T + post], drawn
// as one trace, with the bin-count and window setters, the zoom, the panel, the dialog, the
// exported means and the setup lines but the kind's own.
//
// Bins: a sample at time t counts in bin trunc((t - (T - pre)) / ((pre + post) / n)); a
// sample at exactly T + post is past the last bin and not counted. Defaults: 400 bins over
// -300 ms..+400 ms (1750 us each), zoom -32767..32767.
//
// Threads and locks: as DisplayPlot; the model also takes its own lock inside, for one record's
// samples only: whoever reads the bins takes mLock, which the live kind holds for a whole
// trigger.

#include <cstdint>
#include <string>
#include <vector>

#include "models/CscAveData.h"
#include "plots/CscSampleWalk.h"
#include "plots/SetupWriter.h"
#include "plots/TriggerWindow.h"
#include "plots/WaveformPlot.h"

class CscAveragePlot : public WaveformPlot {
 public:
  static constexpr ColorRef kForegroundColor = 0x008CFF;  ///< Dark Orange
  static constexpr int kDefaultNumBins = 400;
  static constexpr int kDefaultZoom = 32767;

  /// 1..3000; an unchanged count is 0 at once.
  int SetNumBins(int numBins) override;
  int GetNumBins(int& numBins) override;
  /// Empties the bins (counts and means); 0.
  int ClearData() override;
  /// The panel at the right when shown, the trace of the means (truncated) in the rest; 0.
  int ReDraw() override;
  /// The means in bin order, each followed by a space (Yes to "horizontally") or CR LF (No);
  /// none when the model has no bins. 0.
  int GetDataAsText(std::wstring& text) override;

  /// A copy of the means (truncated toward zero) and of the sample counts, under mLock.
  std::vector<int> CopyMeans() const;
  std::vector<int> CopySampleCounts() const;

 protected:
  /// `className` names the class in the setters' texts; `dialogForeground` is the dialog's
  /// first foreground colour (the widget starts in kForegroundColor either way).
  CscAveragePlot(const PlotServices& services, int plotType, bool isLive, const wchar_t* className,
                 ColorRef dialogForeground);

  /// The bins and the widget follow the window.
  void OnWindowChangedLocked() override;
  /// Adds the samples of `record` (at `period` microseconds each) that lie in `window` to
  /// the bins.
  void AddRecordSamples(const KorDataTypes::CRRec& record, double period, const CscWindow& window);
  void DrawLocked();
  /// The setup lines of both kinds; File kinds end with "-CalculatePlotData". Caller holds
  /// mLock.
  std::wstring SetupCommandsLocked() const;

  CscAveData mAverage;

 private:
  void ApplyWindowLocked();
};
