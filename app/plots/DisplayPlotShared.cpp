// The bodies several plot kinds share: the live trigger steps, the trigger-window setters,
// the first setup lines, the panel beside the widget, the display-properties dialog and the
// export's question.

#include "platform/UiServices.h"
#include "plots/DisplayPlot.h"
#include "plots/PlotKinds.h"
#include "plots/SettingRanges.h"
#include "render/DisplayWidget.h"
#include "text/KorText.h"

namespace {

// Asked by AskWriteHorizontally. Yes puts one space between values; no puts one value per line.
constexpr wchar_t kDirectionQuestion[] =
    L"Would you like to Write data out horizontally?  Answering NO will result in data written "
    L"out vertically to file";

}  // namespace

// Only data source 1 is checked here; DisplayPlotXcr overrides this to require data source 2 as
// well.
bool DisplayPlot::HasLiveDataSourcesLocked() const { return mDataSource1 != kNoSelection; }

void DisplayPlot::ShowTriggerTimeLocked(uint64_t timestamp) {
  SetPropertyLocked(kTriggerLastTimestampProperty, Korvantis::Text::FormatUInt(timestamp));
}

// Pre and Post share one path. With EmptyWindow::Refused the new time is checked against the other
// end of the window, otherwise only against 0..kMaxTriggerWindowTime. Artifact is checked against
// 0..kMaxArtifactTime in every case. member, setter and property start as the Pre choices and are
// replaced by the other cases.
int DisplayPlot::SetWindowTime(const wchar_t* className, TriggerWindow& window, WindowTime which,
                               int64_t time, const std::function<void()>& applyLocked,
                               EmptyWindow empty) {
  int64_t* member = &window.pre;
  const wchar_t* setter = L"SetPreTriggerTime";
  int property = kPreTriggerTimeProperty;
  std::optional<std::wstring> refusal;
  switch (which) {
    case WindowTime::Pre:
      refusal = empty == EmptyWindow::Refused
                    ? CheckWindowTime(className, setter, time, window.post)
                    : CheckTimeSetting(className, setter, time, 0, kMaxTriggerWindowTime);
      break;
    case WindowTime::Post:
      member = &window.post;
      setter = L"SetPostTriggerTime";
      property = kPostTriggerTimeProperty;
      refusal = empty == EmptyWindow::Refused
                    ? CheckWindowTime(className, setter, time, window.pre)
                    : CheckTimeSetting(className, setter, time, 0, kMaxTriggerWindowTime);
      break;
    case WindowTime::Artifact:
      member = &window.artifact;
      setter = L"SetArtifactTime";
      property = kArtifactTimeProperty;
      refusal = CheckTimeSetting(className, setter, time, 0, kMaxArtifactTime);
      break;
  }
  // An unchanged value returns 0 whatever refusal holds, and applyLocked does not run.
  if (time == *member) return 0;
  // The lambda stores the time, shows it in the panel and only then runs applyLocked, so
  // applyLocked sees the new window.
  return ApplySetting(refusal, [&] {
    *member = time;
    SetPropertyLocked(property, Korvantis::Text::FormatInt(time));
    applyLocked();
  });
}

// Starts every kind's setup text: the AddPlot line with the kind's keyword and grid position, then
// data source 1 and the cell list the caller gives.
SetupWriter DisplayPlot::BeginSourceSetupLocked(const std::vector<int>& cells) const {
  SetupWriter writer(mPlotName);
  writer.AddPlot(GetPlotKind(mPlotType).keyword, mGridRow, mGridColumn)
      .Text(L"-SetDataSource1", mDataSource1)
      .Cells(L"-SetDataSource1CellNumbers", cells);
  return writer;
}

// The trigger source and a copy of the trigger filter follow the source lines.
SetupWriter DisplayPlot::BeginSetupLocked(const std::vector<int>& cells) const {
  SetupWriter writer = BeginSourceSetupLocked(cells);
  writer.Trigger(mTriggerSource, CopyTriggerFilter());
  return writer;
}

int DisplayPlot::DrawPanelLocked(const DisplayWidget& widget) {
  // With the statistics hidden the plot gets the whole pane. Otherwise the statistics take
  // mStatsWidth and the remaining width is returned: a pane of 600 with stats of 150 gives 450.
  if (mShowStats == 0) return mPaneWidth;
  const int width = mPaneWidth - mStatsWidth;
  DrawPropertiesText(width, mStatsWidth, widget.GetAxisColor(), widget.GetForegroundColor(),
                     widget.GetBackgroundColor());
  return width;
}

// Copies the five look settings of mDisplayProperties onto the widget; the caller holds mLock.
void DisplayPlot::ApplyLookLocked(DisplayWidget& widget) const {
  widget.SetShowTitle(mDisplayProperties.mShowTitle);
  widget.SetShowAxisLabels(mDisplayProperties.mShowAxisLabels);
  widget.SetForegroundColor(mDisplayProperties.mForegroundColor);
  widget.SetBackgroundColor(mDisplayProperties.mBackgroundColor);
  widget.SetAxisColor(mDisplayProperties.mAxisColor);
}

// The dialog runs without mLock. Only when it returns true is the lock taken and the look applied,
// and the result tells which happened.
bool DisplayPlot::ShowDisplayPropertiesFor(DisplayWidget& widget) {
  if (!RunDisplayPropertiesDialog()) return false;
  std::lock_guard lock(mLock);
  ApplyLookLocked(widget);
  return true;
}

bool DisplayPlot::AskWriteHorizontally() { return mUi.AskYesNo(kDirectionQuestion); }

// The question is asked once per call. Each value is widened character by character and followed
// by the separator, so the text also ends with one.
int DisplayPlot::AppendExportValues(std::wstring& text, const std::vector<std::string>& values) {
  const wchar_t* separator = AskWriteHorizontally() ? L" " : L"\r\n";
  for (const std::string& value : values) {
    text.append(value.begin(), value.end());
    text += separator;
  }
  return 0;
}

namespace {

// Each value is followed by the separator and each row by rowEnd. Horizontal gives one row per
// line. Vertical gives one value per line with a blank line after each row. For example, rows
// {1,2} and {3} written horizontally give "1 2 " then a line break, then "3 " then a line break.
template <typename Value>
void AppendRows(std::wstring& text, const std::vector<std::vector<Value>>& rows, bool horizontal) {
  const wchar_t* separator = horizontal ? L" " : L"\r\n";
  const wchar_t* rowEnd = horizontal ? L"\r\n" : L"\r\n\r\n";
  for (const std::vector<Value>& row : rows) {
    for (Value value : row) {
      text += Korvantis::Text::FormatInt(value);
      text += separator;
    }
    text += rowEnd;
  }
}

}  // namespace

// The direction is asked once for all rows.
int DisplayPlot::AppendExportRows(std::wstring& text,
                                  const std::vector<std::vector<int64_t>>& rows) {
  AppendRows(text, rows, AskWriteHorizontally());
  return 0;
}

int DisplayPlot::AppendExportRows(std::wstring& text,
                                  const std::vector<std::vector<int16_t>>& rows) {
  AppendRows(text, rows, AskWriteHorizontally());
  return 0;
}

// The equality test holds mLock only for the comparison. An unchanged value returns 0 before the
// range check. Otherwise the lambda stores the new maximum in the caller's field and shows it in
// the panel.
int DisplayPlot::SetMaxTrialsSetting(const wchar_t* className, int& member, int maxTrials) {
  {
    std::lock_guard lock(mLock);
    if (maxTrials == member) return 0;
  }
  return ApplySetting(CheckMaxTrials(className, maxTrials), [&] {
    member = maxTrials;
    SetPropertyLocked(kMaxTrialsProperty, Korvantis::Text::FormatInt(maxTrials));
  });
}

// Reads the caller's field under mLock; the result is always 0.
int DisplayPlot::GetMaxTrialsSetting(const int& member, int& maxTrials) const {
  std::lock_guard lock(mLock);
  maxTrials = member;
  return 0;
}
