#pragma once
// Everything a plot needs, built from fakes, for the tests of the plots and of the plot
// container: recording UI services, a log file in a temporary directory, a real data-file
// interface, a counting streaming client, recording drawing primitives and server object
// lists. Plus two plots that only the tests make: ProbePlot (overrides nothing) and
// RecordingPlot (the base's shared bodies, recording what it is asked); and the setter tables
// every plot kind checks its bounds and refusal texts with (KindSetterTest).
//
//   KorTest::PlotTestWorld world;
//   world.serverObjects.Replace({L"SE1", L"Events"}, {L"SEScAcqEnt", L"EventAcqEnt"});
//   KorTest::RecordingPlot peth(world.Services(), Peth);
//   peth.SetDataSource1(L"SE1");
//   EXPECT_EQ(world.streams.Users(L"SE1"), 1);

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "api/KorFileIO.h"
#include "log/LogFile.h"
#include "platform/CountingStreamingClient.h"
#include "platform/RecordingUiServices.h"
#include "platform/ServerObjectLists.h"
#include "plots/DisplayPlot.h"
#include "plots/HistogramPlot.h"
#include "plots/PlotKinds.h"
#include "render/RecordingPrimitives.h"
#include "support/TempDir.h"

namespace KorTest {

/// Names the cases of a TEST_P table after their `name` member.
struct CaseName {
  template <typename Info>
  std::string operator()(const Info& caseInfo) const {
    return caseInfo.param.name;
  }
};

/// Names the cases of a TEST_P table combined with plot kinds ("Live..." or "File...").
struct KindAndCaseName {
  template <typename Info>
  std::string operator()(const Info& caseInfo) const {
    return std::string(std::get<0>(caseInfo.param) < PethFile ? "Live" : "File") +
           std::get<1>(caseInfo.param).name;
  }
};

/// The local time every log line and export header of a test world carries.
LocalTime PlotTestTime();

/// Live records as the streaming client hands them over (the fields the plots read).
KorDataTypes::SERec SpikeAt(uint64_t timestamp, uint32_t cell = 0);
KorDataTypes::EventRec EventAt(uint64_t timestamp, uint16_t ttl = 0, const char* text = "");

/// The cell of the record StartLiveStream hands over.
inline constexpr uint32_t kStreamStartCell = 31;
/// Hands `plot` a first record of its live data source `object` stamped 0, as if it had read
/// the stream since time 0: a live plot counts no window that reaches back before the first
/// record it received of a source. A spike of cell kStreamStartCell (a window reaching back to
/// 0 holds it, unless the cells selected leave it out) and a CSC record without samples (which
/// adds nothing to any figure).
void StartLiveStream(DisplayPlot& plot, const std::wstring& object);

/// Bin -> count of the bins that are not 0.
using BinCounts = std::map<int, int>;
BinCounts NonZeroBins(const std::vector<int>& counts);

/// A histogram kind with its model and widget in view.
template <typename Plot>
class HistogramProbe : public Plot {
 public:
  using Plot::Plot;
  const HistDataBase& Hist() const { return this->mHistData; }
  const Tessagram& Display() const { return this->mDisplay; }
};

struct PlotTestWorld {
  PlotTestWorld();

  TempDir dir;
  RecordingUiServices ui;
  LogFile log{&ui, PlotTestTime};
  Korvantis::KorFileIO fileIO;
  CountingStreamingClient streams;
  RecordingPrimitives gl;
  ServerObjectLists serverObjects;

  PlotServices Services();
  /// The log file's entries since it was opened, each "<tag> HH:MM:SS.mmm - <message>".
  std::vector<std::wstring> LogLines() const;
  /// The messages of the ERROR entries, in order.
  std::vector<std::wstring> ErrorMessages() const;
};

/// One row of a setter table: the call, its result and the refusal's text after "<Class>::"
/// (empty: accepted; a text that starts "DisplayPlot::" is the base's, whole).
struct SetterCase {
  std::string name;
  std::function<int(DisplayPlot&)> set;
  int result;
  std::wstring message;
};
void PrintTo(const SetterCase& setterCase, std::ostream* os);
/// The call of a row that runs one setter with its value.
struct Set {
  static std::function<int(DisplayPlot&)> NumBins(int n) {
    return [n](DisplayPlot& p) { return p.SetNumBins(n); };
  }
  static std::function<int(DisplayPlot&)> PreTriggerTime(int64_t t) {
    return [t](DisplayPlot& p) { return p.SetPreTriggerTime(t); };
  }
  static std::function<int(DisplayPlot&)> PostTriggerTime(int64_t t) {
    return [t](DisplayPlot& p) { return p.SetPostTriggerTime(t); };
  }
  static std::function<int(DisplayPlot&)> ArtifactTime(int64_t t) {
    return [t](DisplayPlot& p) { return p.SetArtifactTime(t); };
  }
  static std::function<int(DisplayPlot&)> BinTime(int64_t t) {
    return [t](DisplayPlot& p) { return p.SetBinTime(t); };
  }
  static std::function<int(DisplayPlot&)> MaxTrials(int n) {
    return [n](DisplayPlot& p) { return p.SetMaxTrials(n); };
  }
  /// Both window times, the pre-trigger time first; the sum of the two results.
  static std::function<int(DisplayPlot&)> PreThenPost(int64_t pre, int64_t post) {
    return [pre, post](DisplayPlot& p) {
      return p.SetPreTriggerTime(pre) + p.SetPostTriggerTime(post);
    };
  }
  /// Both window times, the post-trigger time first; the sum of the two results.
  static std::function<int(DisplayPlot&)> PostThenPre(int64_t post, int64_t pre) {
    return [post, pre](DisplayPlot& p) {
      return p.SetPostTriggerTime(post) + p.SetPreTriggerTime(pre);
    };
  }
};
/// The rows of the live kinds that keep at most 0..1000 trials (rows, traces) and share the
/// base's setter for it.
std::vector<SetterCase> MaxTrialsCases();
/// Runs the row on `plot` (of a fresh world) and checks its result, that a refusal logs its
/// one ERROR line naming `className` and keeps it as the plot's error text, and that an
/// accepted value logs none.
void ExpectSetterCase(const PlotTestWorld& world, DisplayPlot& plot, const SetterCase& setterCase,
                      const std::wstring& className);

/// The setter table of a live kind and its File kind: each row, paired with a kind number,
/// runs on a fresh plot of that kind in a fresh world (ExpectSetterCase), its refusals naming
/// the kind's class ("DisplayPlot" and the kind's keyword).
///
///   class PethSetters : public KorTest::KindSetterTest<DisplayPlotPeth, DisplayPlotPethFile> {};
///   TEST_P(PethSetters, BoundariesAndTexts) { RunRow(); }
///   INSTANTIATE_TEST_SUITE_P(Cases, PethSetters, ::testing::Combine(
///       ::testing::Values(Peth, PethFile), ::testing::ValuesIn(rows)), KindAndCaseName());
template <typename LivePlot, typename FilePlot>
class KindSetterTest : public ::testing::TestWithParam<std::tuple<int, SetterCase>> {
 protected:
  /// Runs the row; `plotName` names the plot first (the base's refusals quote the name).
  void RunRow(const std::wstring& plotName = L"") {
    const auto& [type, setterCase] = this->GetParam();
    PlotTestWorld world;
    std::unique_ptr<DisplayPlot> plot;
    if (type < PethFile) {
      plot = std::make_unique<LivePlot>(world.Services());
    } else {
      plot = std::make_unique<FilePlot>(world.Services());
    }
    ASSERT_EQ(plot->GetPlotType(), type);
    if (!plotName.empty()) plot->SetPlotName(plotName);
    ExpectSetterCase(world, *plot, setterCase,
                     std::wstring(L"DisplayPlot") + GetPlotKind(type).keyword);
  }
};

/// A plot of the given kind that overrides nothing: every setting is the base's.
class ProbePlot : public DisplayPlot {
 public:
  explicit ProbePlot(const PlotServices& services, int plotType = Peth, bool isLive = true,
                     std::wstring title = L"Probe Display");

  std::recursive_mutex& Lock() { return mLock; }
  void SetProperty(int index, std::wstring value);
  using DisplayPlot::DrawPropertiesText;
  using DisplayPlot::NotSupported;
};

/// A plot on the base's shared bodies: live kinds take their sources through the streams,
/// File kinds through files (FileSources); ClearData and the File walk's triggers are recorded;
/// spike and event records are counted as triggers and data under the plot lock. Cell list
/// of data source 1 through UpdateCellNumbers.
class RecordingPlot : public DisplayPlot {
 public:
  RecordingPlot(const PlotServices& services, int plotType,
                std::wstring title = L"Recording Display");

  int SetDataSource1(std::wstring source) override;
  int SetDataSource1CellNumbers(std::vector<int> cells) override;
  int GetDataSource1CellNumbers(std::vector<int>& cells) override;
  int SetTriggerSource(std::wstring source) override;
  int ClearData() override;
  int CalculateFileData() override;
  int ProcessFileTrigger(uint64_t triggerTime) override;
  void AddSERecord(const KorDataTypes::SERec* record, const std::wstring& objectName) override;
  void AddEventRecord(const KorDataTypes::EventRec* record) override;

  std::recursive_mutex& Lock() { return mLock; }
  void SetProperty(int index, std::wstring value);
  int DataFileId() const { return mFileSources.DataFileId(); }
  KorDataTypes::KorDataType DataFileType() const { return mFileSources.DataFileType(); }
  int TriggerFileId() const { return mFileSources.TriggerFileId(); }
  using DisplayPlot::DrawPropertiesText;

  /// ProcessFileTrigger fails (reporting one line) at its n-th call (1-based); 0: never.
  int failAtTrigger = 0;
  std::vector<uint64_t> triggers;  ///< the File walk's trigger times, in order
  int clears = 0;
  std::atomic<int> spikeTriggers{0};
  std::atomic<int> eventTriggers{0};
  std::atomic<int> dataRecords{0};

 private:
  std::vector<int> mCells;
};

}  // namespace KorTest
