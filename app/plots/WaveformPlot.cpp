#include "plots/WaveformPlot.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "log/LogFile.h"
#include "log/LogLevel.h"
#include "plots/PlotKinds.h"
#include "text/KorText.h"

WaveformPlot::WaveformPlot(const PlotServices& services, int plotType, bool isLive,
                           ColorRef foreground)
    : DisplayPlot(services, plotType, isLive, GetPlotKind(plotType).title), mDisplay(mGl) {
  std::lock_guard lock(mLock);
  mDisplay.SetTitle(mDisplayTitle);
  mDisplayProperties.mForegroundColor = foreground;
  mDisplayProperties.mZoomEnabled = true;
  ApplyLookLocked(mDisplay);
}

int WaveformPlot::SetVerticalZoom(int low, int high) {
  std::lock_guard lock(mLock);
  SetVerticalZoomLocked(low, high);
  return 0;
}

void WaveformPlot::SetVerticalZoomLocked(int low, int high) {
  mDisplayProperties.mZoomMin = low;
  mDisplayProperties.mZoomMax = high;
  mDisplay.SetYRange(low, high);
}

int WaveformPlot::GetVerticalZoom(int& low, int& high) {
  std::lock_guard lock(mLock);
  low = mDisplayProperties.mZoomMin;
  high = mDisplayProperties.mZoomMax;
  return 0;
}

void WaveformPlot::TakeServerZoom(const std::wstring& object, const wchar_t* className) {
  std::wstring warning;
  if (const std::optional<ZoomRange> range = QueryServerZoom(mStreams, object, className, warning)) {
    SetVerticalZoom(range->low, range->high);
  } else {
    mLog.Log(LogLevel::WARNING, warning);
  }
}

void WaveformPlot::TakeFileZoom(const wchar_t* className) {
  std::wstring warning;
  if (const std::optional<ZoomRange> range = ReadFileZoom(mFileIO, mDataFileId, className, warning)) {
    SetVerticalZoom(range->low, range->high);
  } else if (!warning.empty()) {
    mLog.Log(LogLevel::WARNING, warning);
  }
}

int WaveformPlot::SetCscFileDataSource1(const std::wstring& path, const wchar_t* className,
                                        int& frequency) {
  frequency = 0;
  const int result = SetFileDataSource1(path, mDataFileId, mDataFileType);
  if (result == 0 && mDataFileId != -1) {
    frequency = ReadCscSamplingFrequency(mFileIO, mDataFileId);
    if (frequency <= 0) {
      frequency = kFallbackSamplingFrequency;
      // The plot's own line: the library's last error may be older than this file.
      ReportError(fmt::format(
          L"{}::SetDataSource1() - Error, unable to retrieve sample frequency from data "
          L"source({}), setting sample frequency to {}.",
          className, path, kFallbackSamplingFrequency));
    }
  }
  std::lock_guard lock(mLock);
  mPropertyValues[kSamplingFrequencyProperty] =
      frequency > 0 ? Korvantis::Text::FormatInt(frequency) : std::wstring(kNotAvailable);
  return result == 0 ? 0 : -1;
}
