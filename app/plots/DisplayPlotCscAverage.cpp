/*
 * Averages continuous-channel records around live triggers: each trigger's window comes from its
 * time and mWindow, each record the window walk yields adds its samples, and any returned
 * frequency becomes a property.
 */
#include "plots/DisplayPlotCscAverage.h"

#include "text/KorText.h"

DisplayPlotCscAverage::DisplayPlotCscAverage(const PlotServices& services)
    : LiveCscPlot(true, services, CscAverage, true, L"DisplayPlotCscAverage", kForegroundColor) {}

std::wstring DisplayPlotCscAverage::GetSetupCommands() {
  std::lock_guard lock(mLock);
  return SetupCommandsLocked();
}

void DisplayPlotCscAverage::ProcessTriggerLocked(uint64_t trigger) {
  const CscWindow window = CscWindow::Around(trigger, mWindow);
  const std::optional<uint32_t> frequency =
      ForEachWindowRecordLocked(trigger, [&](const KorDataTypes::CRRec& record) {
        // The sample period is derived per record from that record's own sampling frequency.
        AddRecordSamples(record, SamplePeriod(record.SamplingFrequency), window);
      });
  if (frequency) {
    SetPropertyLocked(kSamplingFrequencyProperty, Korvantis::Text::FormatUInt(*frequency));
  }
}
