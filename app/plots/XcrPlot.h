#pragma once
// What the live and File cross-correlation histograms share: a histogram of the lags
// d = a - b between the spikes a of data source 1 and b of data source 2 that lie in one
// trigger's window, summed over the triggers; the two cell lists; the trigger window with its
// artifact rule (applied to both sources); the bin time; the setters with their range texts
// and the setup lines but each kind's own.
//
// Lag range: H = (n / 2) * binTime + binTime / 2 (integer divisions), in 64 bits, for n bins.
// The histogram covers [-H, H) in n linear bins of 2H / n: an odd n gives bins exactly
// binTime wide with lag 0 in the middle of the middle bin (51 bins of 1000 us: -25500..25500,
// the middle bin -500..499); an even n the range of n + 1 bins in wider bins (50 bins of
// 1000 us are 1020 us wide). A lag of +H is not counted, -H counts in bin 0. The window times
// do not change the lag range.
//
// Choosing one object or file as both sources gives an auto-correlation: every spike pairs
// with itself at lag 0.
//
// Threads and locks: as DisplayPlot; the setters run on the UI thread and apply under mLock.

#include <cstdint>
#include <string>
#include <vector>

#include "plots/HistogramPlot.h"
#include "plots/TriggerWindow.h"

class XcrPlot : public HistogramPlot {
 public:
  static constexpr ColorRef kForegroundColor = 0xEE687B;
  static constexpr int kDefaultNumBins = 51;
  static constexpr int64_t kDefaultBinTime = 1000;

  /// 1..3000; the lag range follows.
  int SetNumBins(int numBins) override;
  /// 1..120000000 microseconds; the lag range follows. The live kind answers an unchanged
  /// value with 0 at once, the File kind clears its counts all the same.
  int SetBinTime(int64_t time) override;
  int GetBinTime(int64_t& time) override;
  /// 0..60000000 each (both 0 is accepted: the window is then the trigger time alone).
  int SetPreTriggerTime(int64_t time) override;
  int GetPreTriggerTime(int64_t& time) override;
  int SetPostTriggerTime(int64_t time) override;
  int GetPostTriggerTime(int64_t& time) override;
  /// 0..10000000: spikes of either source 1..artifact microseconds after the trigger are left
  /// out of its window.
  int SetArtifactTime(int64_t time) override;
  int GetArtifactTime(int64_t& time) override;
  /// Cells of data source 2 (UpdateCellNumbers on their own panel line).
  int SetDataSource2CellNumbers(std::vector<int> cells) override;
  int GetDataSource2CellNumbers(std::vector<int>& cells) override;
  /// Live: the object's name; File: the file's path; "No Selection" while none. 0.
  int GetDataSource2(std::wstring& source) override;

  /// H for `numBins` bins of `binTime` microseconds.
  static int64_t LagRange(int numBins, int64_t binTime);

 protected:
  /// `className` names the class in the setters' texts.
  XcrPlot(const PlotServices& services, int plotType, bool isLive, const wchar_t* className);

  /// After the pre- or post-trigger time changed, with mLock held.
  virtual void OnWindowChangedLocked() {}

  /// The setup lines up to the trigger filters: the plot, both sources with their cells, the
  /// trigger source and filters (the TTL value as a signed 16-bit number). Caller holds mLock.
  SetupWriter BeginSetupLocked() const;
  /// The bin count, the three times and the bin time. Caller holds mLock.
  void WriteSettingsSetupLocked(SetupWriter& writer) const;

  /// Counts the lags of the pairs of one trigger's windows, `first` (data source 1) and
  /// `second`, each in ascending time order. Caller holds mLock or is the File kind.
  void CountPairs(const std::vector<uint64_t>& first, const std::vector<uint64_t>& second);

  const wchar_t* const mClassName;
  TriggerWindow mWindow;
  int64_t mBinTime = kDefaultBinTime;
  /// Live: the acquisition object of data source 2; File: its path.
  std::wstring mDataSource2 = kNoSelection;
  /// Cells of data source 2; empty: every cell.
  std::vector<int> mDataSource2CellNumbers;
  /// One trigger's windows of both sources, kept to spare an allocation per trigger.
  std::vector<uint64_t> mFirstWindow;
  std::vector<uint64_t> mSecondWindow;

 private:
  void OnNumBinsChangedLocked() override;
  void ApplyLagRangeLocked();

  std::vector<int64_t> mLagScratch;
};
