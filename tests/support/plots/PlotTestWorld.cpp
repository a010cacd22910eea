/*
 * Provides a test world of fakes whose log file, opened in a temporary directory, is read back as
 * lines, plus record factories, setter-case tables and two test-only plots. LogLines parses the
 * log, and ErrorMessages keeps its ERROR entries, which ExpectSetterCase compares with a row's
 * expected text. RecordingPlot sends sources to the streams or to files depending on whether its
 * kind is live.
 */
#include "support/plots/PlotTestWorld.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

#include "text/KorText.h"

namespace KorTest {

namespace {

// The tag is 14 characters long, so an ERROR line's message starts 30 characters in.
constexpr wchar_t kErrorTag[] = L"-*  ERROR  *- ";
// The tag, " HH:MM:SS.mmm" and " - " before each message.
constexpr std::size_t kMessageOffset = 14 + 13 + 3;

}  // namespace

// The log uses this fixed clock, so timestamps and export headers come out the same on every run.
LocalTime PlotTestTime() { return LocalTime{2024, 3, 7, 9, 5, 3, 42}; }

KorDataTypes::SERec SpikeAt(uint64_t timestamp, uint32_t cell) {
  KorDataTypes::SERec spike{};
  spike.TimeStamp = timestamp;
  spike.CellNumber = cell;
  return spike;
}

void StartLiveStream(DisplayPlot& plot, const std::wstring& object) {
  const KorDataTypes::SERec spike = SpikeAt(0, kStreamStartCell);
  plot.AddSERecord(&spike, object);
  KorDataTypes::CRRec record{};
  plot.AddCSCRecord(&record, object);
}

KorDataTypes::EventRec EventAt(uint64_t timestamp, uint16_t ttl, const char* text) {
  KorDataTypes::EventRec event{};
  event.TimeStamp = timestamp;
  event.TtlValue = ttl;
  // The record starts zeroed and at most size-1 characters are copied, so the string stays
  // terminated and longer text is cut.
  std::strncpy(event.EventString, text, sizeof event.EventString - 1);
  return event;
}

// Nonzero counts are kept under their index, so {0, 3, 0, 1} gives {1: 3, 3: 1}.
BinCounts NonZeroBins(const std::vector<int>& counts) {
  BinCounts bins;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] != 0) bins[static_cast<int>(i)] = counts[i];
  }
  return bins;
}

PlotTestWorld::PlotTestWorld() {
  // dir is declared before log, so the directory exists when the log opens and is removed only
  // after the log is destroyed.
  if (log.SetLogFilename(dir.wfile("plots.log")) != 0) {
    throw std::runtime_error("the test log cannot be opened");
  }
}

PlotServices PlotTestWorld::Services() {
  return PlotServices{log, fileIO, streams, ui, gl, serverObjects};
}

std::vector<std::wstring> PlotTestWorld::LogLines() const {
  // The file is read as raw bytes and widened as Latin-1. Entries end with CRLF, and any text
  // after the last CRLF is dropped.
  std::ifstream in(Korvantis::Text::PathToNative(log.GetFilePath()), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::wstring text = Korvantis::Text::Latin1ToWide(bytes.str());
  std::vector<std::wstring> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(L"\r\n", start)) != std::wstring::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  // The two opening lines of the log are not entries.
  if (lines.size() >= 2) lines.erase(lines.begin(), lines.begin() + 2);
  return lines;
}

std::vector<std::wstring> PlotTestWorld::ErrorMessages() const {
  std::vector<std::wstring> messages;
  for (const std::wstring& line : LogLines()) {
    // rfind at position 0 is a prefix test, and shorter lines are skipped so that substr cannot
    // throw.
    if (line.rfind(kErrorTag, 0) == 0 && line.size() >= kMessageOffset) {
      messages.push_back(line.substr(kMessageOffset));
    }
  }
  return messages;
}

void PrintTo(const SetterCase& setterCase, std::ostream* os) { *os << setterCase.name; }

std::vector<SetterCase> MaxTrialsCases() {
  const std::wstring text = L"SetMaxTrials() - Error, invalid parameter, maxTrials(";
  return {
      {"MaxTrials0", Set::MaxTrials(0), 0, L""},
      {"MaxTrials1000", Set::MaxTrials(1000), 0, L""},
      {"MaxTrials1001", Set::MaxTrials(1001), -1, text + L"1001) was out of range(0..1000)"},
      {"MaxTrialsNegative", Set::MaxTrials(-1), -1, text + L"-1) was out of range(0..1000)"},
  };
}

void ExpectSetterCase(const PlotTestWorld& world, DisplayPlot& plot, const SetterCase& setterCase,
                      const std::wstring& className) {
  EXPECT_EQ(setterCase.set(plot), setterCase.result);
  const auto errors = world.ErrorMessages();
  if (setterCase.message.empty()) {
    EXPECT_TRUE(errors.empty());
    return;
  }
  // ASSERT returns from this function on a count mismatch, before errors[0] is read.
  ASSERT_EQ(errors.size(), 1u);
  const std::wstring& message = setterCase.message;
  // A base message is compared whole. Any other message gets the class prefix, as in
  // DisplayPlotPeth::SetMaxTrials() - Error...
  EXPECT_EQ(errors[0],
            message.rfind(L"DisplayPlot::", 0) == 0 ? message : className + L"::" + message);
  EXPECT_EQ(plot.GetErrorText(), errors[0]);
}

ProbePlot::ProbePlot(const PlotServices& services, int plotType, bool isLive, std::wstring title)
    : DisplayPlot(services, plotType, isLive, std::move(title)) {}

void ProbePlot::SetProperty(int index, std::wstring value) {
  // SetPropertyLocked needs mLock held. The mutex is recursive, so a caller already holding it
  // through Lock() can also call this.
  std::lock_guard lock(mLock);
  SetPropertyLocked(index, std::move(value));
}

RecordingPlot::RecordingPlot(const PlotServices& services, int plotType, std::wstring title)
    : DisplayPlot(services, plotType, plotType < PethFile, std::move(title)) {}

int RecordingPlot::SetDataSource1(std::wstring source) {
  if (mIsLive) return SetStrevaDataSource1(source);
  return mFileSources.SetDataSource1(source);
}

int RecordingPlot::SetDataSource1CellNumbers(std::vector<int> cells) {
  return UpdateCellNumbers(std::move(cells), mCells);
}

int RecordingPlot::GetDataSource1CellNumbers(std::vector<int>& cells) {
  return CopyCellNumbersLocked(cells, mCells);
}

int RecordingPlot::SetTriggerSource(std::wstring source) {
  if (mIsLive) return SetStrevaTriggerSource(source);
  return mFileSources.SetTriggerSource(source);
}

int RecordingPlot::ClearData() {
  std::lock_guard lock(mLock);
  ++clears;
  return 0;
}

int RecordingPlot::CalculateFileData() { return mFileSources.WalkTriggerFile(); }

int RecordingPlot::ProcessFileTrigger(uint64_t triggerTime) {
  // The time is recorded before the check, so with failAtTrigger 2, the second call stores its
  // time and then returns -1.
  triggers.push_back(triggerTime);
  if (failAtTrigger != 0 && static_cast<int>(triggers.size()) == failAtTrigger) {
    ReportError(L"RecordingPlot::ProcessFileTrigger() - Error, refused as asked.");
    return -1;
  }
  return 0;
}

void RecordingPlot::AddSERecord(const KorDataTypes::SERec* record, const std::wstring& objectName) {
  std::lock_guard lock(mLock);
  // The two counts are independent, so a record from an object that is both the data source and a
  // spike trigger raises both.
  if (IsSpikeTriggerLocked(objectName, record->CellNumber)) ++spikeTriggers;
  if (objectName == mDataSource1) ++dataRecords;
}

void RecordingPlot::AddEventRecord(const KorDataTypes::EventRec* record) {
  std::lock_guard lock(mLock);
  if (IsEventTriggerLocked(*record)) ++eventTriggers;
}

void RecordingPlot::SetProperty(int index, std::wstring value) {
  std::lock_guard lock(mLock);
  SetPropertyLocked(index, std::move(value));
}

}  // namespace KorTest
