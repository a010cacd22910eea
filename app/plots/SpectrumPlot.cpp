/*
 * Keeps the summed magnitude spectrum of the records in trigger windows, and draws, exports and
 * writes setup lines for those sums. The sums are read and changed under mLock. AddRecordSpectrum
 * takes the sums as a parameter, so a caller can add a record's magnitudes to a separate array.
 */
#include "plots/SpectrumPlot.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

SpectrumPlot::SpectrumPlot(const PlotServices& services, int plotType, bool isLive,
                           const wchar_t* className)
    : WaveformPlot(services, plotType, isLive,
                   Kind{className, kForegroundColor, 10000, 90000, ZoomUse::None}) {
  // The starting ranges and axis units are set under mLock, as the Locked setter requires.
  std::lock_guard lock(mLock);
  mDisplay.SetYRange(0, 1000);
  mDisplay.SetTimeRange(0, 1);
  SetPropertyLocked(kXAxisUnitsProperty, L"Hertz");
  SetPropertyLocked(kYAxisUnitsProperty, L"Counts");
}

int SpectrumPlot::ClearData() {
  std::lock_guard lock(mLock);
  mSpectrum.fill(0);
  return 0;
}

bool SpectrumPlot::AddRecordSpectrum(const KorDataTypes::CRRec& record, double period,
                                     const CscWindow& window, Spectrum& sums) {
  // Zeroed first, so the slots of samples outside the window or not valid enter the transform as
  // 0.
  double input[kTransformLength] = {};
  if (ForEachWindowSample(record, period, window,
                          [&](int j, int64_t, int16_t value) { input[j] = value; }) == 0) {
    return false;
  }
  double magnitudes[kTransformLength / 2 + 1];
  // A failed transform still returns true but adds nothing: the record counts as handled.
  if (mCalculator.ComputeMagnitudeSpectrum(input, magnitudes, kTransformLength) != 0) return true;
  // Each record's magnitudes are truncated before they are summed.
  for (int k = 0; k < kNumBins; ++k) sums[k] += static_cast<int64_t>(magnitudes[k]);
  return true;
}

void SpectrumPlot::FitYRangeLocked() {
  // The array always holds 256 sums, so max_element never returns end; with all sums 0 the range
  // becomes 0..0.
  const int64_t largest = *std::max_element(mSpectrum.begin(), mSpectrum.end());
  mDisplay.SetYRange(0, std::max<int64_t>(largest, 0));
}

int SpectrumPlot::ReDraw() {
  std::lock_guard lock(mLock);
  // The panel is drawn first, and the width it returns becomes the display's width.
  mDisplay.SetSize(DrawPanelLocked(mDisplay), mPaneHeight);
  mDisplay.DrawSpectrumFile(mSpectrum.data(), kNumBins);
  return 0;
}

int SpectrumPlot::GetDataAsText(std::wstring& text) {
  // The sums are copied under the lock; the question is asked with no lock held.
  const Spectrum sums = CopyForExport([this] { return mSpectrum; });
  std::vector<std::string> values;
  values.reserve(sums.size());
  // Each sum is formatted in decimal; AppendExportValues adds the separators.
  for (int64_t sum : sums) values.push_back(fmt::format("{}", sum));
  return AppendExportValues(text, values);
}

SpectrumPlot::Spectrum SpectrumPlot::CopySpectrum() const {
  std::lock_guard lock(mLock);
  return mSpectrum;
}

std::wstring SpectrumPlot::SetupCommandsLocked() const {
  SetupWriter writer = BeginSetupLocked({});
  // No artifact line is written for the spectra.
  writer.Window(mWindow, false);
  if (!mIsLive) writer.Command(L"-CalculatePlotData");
  return writer.Finish();
}
