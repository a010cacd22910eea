/*
 * Sums spectra over a file's triggers: each trigger's records are transformed into local sums
 * outside mLock. Under the lock, those sums are added to the shown spectrum, which is then
 * refitted. The file's single frequency gives every record's period and the horizontal range.
 */
#include "plots/DisplayPlotFftFile.h"

DisplayPlotFftFile::DisplayPlotFftFile(const PlotServices& services)
    : SpectrumPlot(services, FftFile, false, L"DisplayPlotFftFile") {}

std::wstring DisplayPlotFftFile::GetSetupCommands() {
  std::lock_guard lock(mLock);
  return SetupCommandsLocked();
}

int DisplayPlotFftFile::SetDataSource1(std::wstring source) {
  // The call writes the file's frequency into mSamplingFrequency, which later sets the horizontal
  // range.
  const int result = mFileSources.SetCscDataSource1(source, mClassName, mSamplingFrequency);
  mSamplePeriod = SamplePeriod(mSamplingFrequency);
  return result;
}

int DisplayPlotFftFile::SetTriggerSource(std::wstring source) {
  return mFileSources.SetTriggerSource(source);
}

int DisplayPlotFftFile::CalculateFileData() { return mFileSources.ProcessFileData(); }

int DisplayPlotFftFile::ProcessFileTrigger(uint64_t triggerTime) {
  const CscWindow window = CscWindow::Around(triggerTime, mWindow);
  Spectrum sums{};
  bool read = false;
  const int result =
      mFileSources.ForEachCscRecord(mWindow, triggerTime, [&](const KorDataTypes::CRRec& record) {
        read = true;
        AddRecordSpectrum(record, mSamplePeriod, window, sums);
      });
  // A read that failed ends the calculation with the sums gathered so far.
  std::lock_guard lock(mLock);
  // Sums are added, not replaced, so the spectrum accumulates across triggers until the
  // calculation zeroes it.
  for (int k = 0; k < kNumBins; ++k) mSpectrum[k] += sums[k];
  FitYRangeLocked();
  // A trigger whose window read no record leaves the horizontal range as it was.
  if (read) mDisplay.SetTimeRange(0, mSamplingFrequency / 2);
  return result;
}
