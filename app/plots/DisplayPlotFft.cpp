/*
 * Computes the live spectrum: each due trigger zeroes the bins and adds each window record's
 * spectrum. It then refits the vertical range and sets the horizontal range to half the reported
 * frequency.
 */
#include "plots/DisplayPlotFft.h"

#include "text/KorText.h"

DisplayPlotFft::DisplayPlotFft(const PlotServices& services)
    : LiveCscPlot(false, services, Fft, true, L"DisplayPlotFft") {}

std::wstring DisplayPlotFft::GetSetupCommands() {
  std::lock_guard lock(mLock);
  return SetupCommandsLocked();
}

void DisplayPlotFft::ProcessTriggerLocked(uint64_t trigger) {
  const CscWindow window = CscWindow::Around(trigger, mWindow);
  mSpectrum.fill(0);
  const uint32_t frequency =
      ForEachWindowRecordLocked(trigger, [&](const KorDataTypes::CRRec& record) {
        AddRecordSpectrum(record, SamplePeriod(record.SamplingFrequency), window, mSpectrum);
      }).value_or(0);
  FitYRangeLocked();
  // Integer halving: 32767 Hz gives a range of 0..16383.
  mDisplay.SetTimeRange(0, frequency / 2);
  SetPropertyLocked(kSamplingFrequencyProperty, Korvantis::Text::FormatUInt(frequency));
}
