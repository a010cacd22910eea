#include "plots/IsiPlot.h"

#include "plots/PlotKinds.h"
#include "plots/SettingRanges.h"
#include "text/KorText.h"

using Korvantis::Text::FormatInt;

IsiPlot::IsiPlot(const PlotServices& services, int plotType, bool isLive, const wchar_t* className)
    : HistogramPlot(services, plotType, isLive, GetPlotKind(plotType).title),
      mClassName(className) {
  std::lock_guard lock(mLock);
  SetUpLocked(kForegroundColor, kDefaultNumBins);
  // The maximum and the binning are applied directly too.
  mHistData.SetRange(0, mPostTriggerTime);
  mDisplay.SetTimeRange(0, mPostTriggerTime);
  SetPropertyLocked(kPostTriggerTimeProperty, FormatInt(mPostTriggerTime));
  ApplyLogBinningLocked(false);
}

int IsiPlot::SetNumBins(int numBins) { return ApplyNumBins(mClassName, numBins); }

int IsiPlot::SetPostTriggerTime(int64_t time) {
  if (time == mPostTriggerTime) return 0;
  return ApplySetting(
      CheckTimeSetting(mClassName, L"SetPostTriggerTime", time, 1, kMaxTriggerWindowTime), [&] {
        mPostTriggerTime = time;
        mHistData.SetRange(0, time);
        mDisplay.SetTimeRange(0, time);
        SetPropertyLocked(kPostTriggerTimeProperty, FormatInt(time));
      });
}

int IsiPlot::GetPostTriggerTime(int64_t& time) {
  std::lock_guard lock(mLock);
  time = mPostTriggerTime;
  return 0;
}

int IsiPlot::SetLogBinning(bool logBinning) {
  // The model frees and remakes its bin edges here: a live record counting at the same time
  // holds mLock too, so it never reads them half made.
  return ApplySetting(std::nullopt, [&] { ApplyLogBinningLocked(logBinning); });
}

void IsiPlot::ApplyLogBinningLocked(bool logBinning) {
  mHistData.SetLogBinning(logBinning);
  mDisplay.SetLogXAxis(logBinning ? 1 : 0);
  // The widget labels a logarithmic axis in microseconds and a linear one in milliseconds.
  SetPropertyLocked(kXAxisTypeProperty, logBinning ? L"Logarithmic" : L"Linear");
  SetPropertyLocked(kXAxisUnitsProperty, logBinning ? L"Microseconds" : L"Milliseconds");
}

int IsiPlot::GetLogBinning(bool& logBinning) {
  std::lock_guard lock(mLock);
  logBinning = mHistData.GetLogBinning();
  return 0;
}

SetupWriter IsiPlot::WriteSetupLocked() const {
  SetupWriter writer = BeginSourceSetupLocked(mCellNumbers);
  writer.Int(L"-SetNumBins", mHistData.GetNumBins())
      .Int(L"-SetPostTriggerTime", mPostTriggerTime)
      .Bool(L"-SetLogBinning", mHistData.GetLogBinning());
  return writer;
}
