#pragma once
// What the live and File amplitude spectra share: the summed magnitude spectrum of the CSC
// records that overlap a trigger's window [T - pre, T + post]. Each such record is transformed
// on its own: its valid samples inside the window, the others (and those outside) zero, through
// an unscaled 512-point forward transform; the magnitudes of bins 0..255, each truncated toward
// zero, are added to 64-bit sums (bin k is k x f / 512 Hz at sampling frequency f). A record with
// no valid sample inside the window is not transformed. The vertical range follows the largest
// sum (from 0) and the horizontal one runs over 0..f/2 Hz; the time setters change neither.
// No vertical zoom; the dialog applies colours, flags and the panel.
//
// Defaults: -10 ms..+90 ms, crimson, y 0..1000, x 0..1.
//
// Threads and locks: as DisplayPlot; the sums are under mLock. The transform takes the
// calculator's own lock.

#include <array>
#include <cstdint>
#include <string>

#include "models/SpectrumCalculator.h"
#include "plots/CscSampleWalk.h"
#include "plots/WaveformPlot.h"

class SpectrumPlot : public WaveformPlot {
 public:
  static constexpr ColorRef kForegroundColor = 0x3C14DC;  ///< crimson
  static constexpr int kTransformLength = KorDataTypes::kCscSamplesPerRecord;
  static constexpr int kNumBins = kTransformLength / 2;
  using Spectrum = std::array<int64_t, kNumBins>;

  /// Zeroes the sums; 0.
  int ClearData() override;
  /// The panel at the right when shown, the trace of the sums in the rest; 0.
  int ReDraw() override;
  /// The 256 sums in decimal, each followed by a space (Yes to "horizontally") or CR LF; 0.
  int GetDataAsText(std::wstring& text) override;

  /// A copy of the sums, under mLock.
  Spectrum CopySpectrum() const;

 protected:
  /// `className` names the class in the texts.
  SpectrumPlot(const PlotServices& services, int plotType, bool isLive, const wchar_t* className);

  /// Adds the truncated magnitudes of `record`'s transform (its samples timed at `period`
  /// microseconds each, those outside `window` zero) to `sums`. False, nothing added, when no
  /// valid sample of the record lies in the window. A transform that fails adds zeros.
  bool AddRecordSpectrum(const KorDataTypes::CRRec& record, double period, const CscWindow& window,
                         Spectrum& sums);
  /// The vertical range from 0 to the largest sum. Caller holds mLock.
  void FitYRangeLocked();
  /// The setup lines of both kinds; File kinds end with "-CalculatePlotData". Caller holds
  /// mLock.
  std::wstring SetupCommandsLocked() const;

  Spectrum mSpectrum{};
  SpectrumCalculator mCalculator;
};
