#pragma once
// The command language over the plots' world of fakes: a plot container, the script
// processor and the interpreter wired as the program's context wires them, on recording UI
// services, a log in a temporary directory and the counting streaming client.
//
//   KorTest::CommandTestWorld w;                       // probe plots of every kind
//   EXPECT_EQ(w.Run(L"-AddPlot \"P\" Peth 1 1"), 0);
//   EXPECT_EQ(w.Run(L"-SetNumBins P 12"), 0);
//   EXPECT_EQ(w.calls.back(), L"P SetNumBins 12");
//
// With Plots::Real the container makes the program's own plot kinds instead.

#include <memory>
#include <string>
#include <vector>

#include "commands/CommandProcessor.h"
#include "commands/ConfigFileProcessor.h"
#include "commands/SetupServer.h"
#include "container/PlotContainer.h"
#include "support/TempDir.h"
#include "support/plots/PlotTestWorld.h"

namespace KorTest {

/// A plot of any kind that records what the commands ask of it as "<name> <operation>
/// <arguments>" into a list the test holds, and answers `result` (0 unless changed).
class CommandProbePlot : public DisplayPlot {
 public:
  CommandProbePlot(const PlotServices& services, int plotType, std::vector<std::wstring>& calls);

  int SetDataSource1(std::wstring source) override;
  int SetDataSource1CellNumbers(std::vector<int> cells) override;
  /// Kept, and read back by GetDataSource2.
  int SetDataSource2(std::wstring source) override;
  int GetDataSource2(std::wstring& source) override;
  int SetDataSource2CellNumbers(std::vector<int> cells) override;
  int SetTriggerSource(std::wstring source) override;
  int SetClearPlotBeforeTrigger(bool clear) override;
  int SetNumBins(int numBins) override;
  int SetPreTriggerTime(int64_t time) override;
  int SetPostTriggerTime(int64_t time) override;
  int SetArtifactTime(int64_t time) override;
  int SetBinTime(int64_t time) override;
  int SetMaxTrials(int maxTrials) override;
  int SetVerticalZoom(int low, int high) override;
  int SetLogBinning(bool logBinning) override;
  int SetAutoScaleYAxis(bool autoScale) override;
  int CalculateFileData() override;
  int ConnectDataSources() override;

  int result = 0;

 private:
  int Record(const std::wstring& call);
  std::vector<std::wstring>& mCalls;
  std::wstring mDataSource2 = kNoSelection;
};

struct CommandTestWorld {
  enum class Plots { Probe, Real };
  explicit CommandTestWorld(Plots plots = Plots::Probe);

  PlotTestWorld world;
  /// Where the script processor saves a setup the close could not save in its place.
  TempDir rescue;
  /// What probe plots were asked, in order; "create <kind>" for each one made.
  std::vector<std::wstring> calls;
  PlotContainer container;
  SetupServer setupServer;
  ConfigFileProcessor scripts;
  CommandProcessor commands;

  /// One command line through the interpreter.
  int Run(const std::wstring& line);
  /// Writes `bytes` as the file `name` in the world's directory; its path.
  std::wstring WriteFile(const std::string& name, const std::string& bytes) const;
  /// The messages of the ERROR log entries, in order.
  std::vector<std::wstring> Errors() const { return world.ErrorMessages(); }
};

/// The bytes of a file (empty when it cannot be read).
std::string ReadBytes(const std::wstring& path);

}  // namespace KorTest
