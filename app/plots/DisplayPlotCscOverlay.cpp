/*
 * Builds the live overlay: each due trigger becomes one trace of its window's records, kept under
 * the trials limit by dropping the oldest trace. The panel then shows the sampling frequency that
 * the window walk reported.
 */
#include "plots/DisplayPlotCscOverlay.h"

#include "text/KorText.h"

DisplayPlotCscOverlay::DisplayPlotCscOverlay(const PlotServices& services)
    : LiveCscPlot(true, services, CscOverlay, true, L"DisplayPlotCscOverlay") {
  std::lock_guard lock(mLock);
  // The panel shows the default maximum from construction on, before any SetMaxTrials call.
  SetPropertyLocked(kMaxTrialsProperty, Korvantis::Text::FormatInt(mMaxTrials));
}

std::wstring DisplayPlotCscOverlay::GetSetupCommands() {
  std::lock_guard lock(mLock);
  return SetupCommandsLocked(mMaxTrials);
}

void DisplayPlotCscOverlay::ProcessTriggerLocked(uint64_t trigger) {
  // With a maximum of 0 no trace is kept at all.
  if (mMaxTrials <= 0) return;
  OverlayTrace trace = NewTraceLocked(trigger);
  const std::optional<uint32_t> frequency =
      ForEachWindowRecordLocked(trigger, [&](const KorDataTypes::CRRec& record) {
        // Each record is timed at its own rate: the rate may change between records.
        trace.AddRecord(record, SamplePeriod(record.SamplingFrequency));
      });
  KeepTraceLocked(std::move(trace), static_cast<std::size_t>(mMaxTrials), WhenFull::DropOldest);
  // With no frequency reported, the panel keeps its previous sampling frequency.
  if (frequency) {
    SetPropertyLocked(kSamplingFrequencyProperty, Korvantis::Text::FormatUInt(*frequency));
  }
}

int DisplayPlotCscOverlay::SetMaxTrials(int maxTrials) {
  return SetMaxTrialsSetting(mClassName, mMaxTrials, maxTrials);
}

int DisplayPlotCscOverlay::GetMaxTrials(int& maxTrials) {
  return GetMaxTrialsSetting(mMaxTrials, maxTrials);
}
