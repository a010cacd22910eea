/*
 * Feeds a trigger's windowed samples, record by record, into the CscAveData model; drawing, export
 * and the setup lines all read the model's bins under mLock. The constructor applies the first bin
 * count, window and zoom directly. Later changes come through SetNumBins and
 * OnWindowChangedLocked, which keep the model and the widget in step.
 */
#include "plots/CscAveragePlot.h"

#include "plots/SettingRanges.h"
#include "text/KorText.h"

using Korvantis::Text::FormatInt;

CscAveragePlot::CscAveragePlot(const PlotServices& services, int plotType, bool isLive,
                               const wchar_t* className, ColorRef dialogForeground)
    : WaveformPlot(services, plotType, isLive,
                   Kind{className, dialogForeground, 300000, 400000, ZoomUse::FromDialog,
                        EmptyWindow::Refused}),
      mAverage(&mLog) {
  std::lock_guard lock(mLock);
  mDisplay.SetForegroundColor(kForegroundColor);
  SetPropertyLocked(kXAxisUnitsProperty, isLive ? L"Milliseconds" : L"milliseconds");
  SetPropertyLocked(kYAxisUnitsProperty, L"AD Counts");
  // The settings' first values are applied directly: the setters would find them unchanged.
  mAverage.SetNumBins(kDefaultNumBins);
  SetPropertyLocked(kBinCountProperty, FormatInt(kDefaultNumBins));
  ApplyWindowLocked();
  SetVerticalZoomLocked(-kDefaultZoom, kDefaultZoom);
}

void CscAveragePlot::ApplyWindowLocked() {
  mAverage.SetTimeRange(-mWindow.pre, mWindow.post);
  // The model gets the window in microseconds and the widget in milliseconds: a pre of 300000 and
  // a post of 400000 give -300..400 on the axis.
  mDisplay.SetTimeRange(-mWindow.pre / 1000, mWindow.post / 1000);
}

void CscAveragePlot::OnWindowChangedLocked() { ApplyWindowLocked(); }

int CscAveragePlot::SetNumBins(int numBins) {
  // An unchanged count returns before the range check, so neither the model nor the bin-count
  // property is touched.
  if (numBins == mAverage.GetNumBins()) return 0;
  return ApplySetting(CheckNumBins(mClassName, numBins), [&] {
    mAverage.SetNumBins(numBins);
    SetPropertyLocked(kBinCountProperty, FormatInt(numBins));
  });
}

int CscAveragePlot::GetNumBins(int& numBins) {
  numBins = mAverage.GetNumBins();
  return 0;
}

int CscAveragePlot::ClearData() {
  std::lock_guard lock(mLock);
  mAverage.Clear();
  return 0;
}

void CscAveragePlot::AddRecordSamples(const KorDataTypes::CRRec& record, double period,
                                      const CscWindow& window) {
  int64_t offsets[KorDataTypes::kCscSamplesPerRecord];
  int16_t values[KorDataTypes::kCscSamplesPerRecord];
  int count = 0;
  // Samples are gathered into stack arrays of one record's size and handed over in a single
  // AddSamples call, so the model's own lock is taken once per record.
  ForEachWindowSample(record, period, window, [&](int, int64_t offset, int16_t value) {
    offsets[count] = offset;
    values[count] = value;
    ++count;
  });
  // A record wholly outside the window adds nothing and never reaches the model.
  if (count > 0) mAverage.AddSamples(offsets, values, count);
}

void CscAveragePlot::DrawLocked() {
  // The value DrawPanelLocked returns is the widget's first size argument, so the trace fills what
  // the panel leaves.
  mDisplay.SetSize(DrawPanelLocked(mDisplay), mPaneHeight);
  const std::vector<int>& means = mAverage.GetAverageValues();
  mDisplay.DrawAverage(means.data(), static_cast<int>(means.size()));
}

int CscAveragePlot::ReDraw() {
  std::lock_guard lock(mLock);
  DrawLocked();
  return 0;
}

int CscAveragePlot::GetDataAsText(std::wstring& text) {
  // Copied under mLock, not the model's lock alone: the live kind adds a trigger's samples
  // record by record. Written out, and the question asked, with no lock held.
  const std::vector<int> means = CopyForExport([this] { return mAverage.GetAverageValues(); });
  std::vector<std::string> values;
  values.reserve(means.size());
  for (int mean : means) values.push_back(std::to_string(mean));
  return AppendExportValues(text, values);
}

std::vector<int> CscAveragePlot::CopyMeans() const {
  std::lock_guard lock(mLock);
  return mAverage.GetAverageValues();
}

std::vector<int> CscAveragePlot::CopySampleCounts() const {
  std::lock_guard lock(mLock);
  return mAverage.GetSampleCounts();
}

std::wstring CscAveragePlot::SetupCommandsLocked() const {
  SetupWriter writer = BeginSetupLocked({});
  // The bin count comes from the model, so it is the count last applied; the zoom comes from the
  // display properties.
  writer.Int(L"-SetNumBins", mAverage.GetNumBins())
      .Window(mWindow, false)
      .IntPair(L"-SetVerticalZoom", mDisplayProperties.mZoomMin, mDisplayProperties.mZoomMax);
  if (!mIsLive) writer.Command(L"-CalculatePlotData");
  return writer.Finish();
}
