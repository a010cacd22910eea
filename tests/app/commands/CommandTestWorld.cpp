/*
 * Fakes the plot side of the command language: probe plots write each call they get as "<plot
 * name> <operation> <arguments>" into the world's calls list and answer their public result, and
 * the world wires a plot container, the script processor and the interpreter on the shared
 * plot-test fakes. Members are built in declaration order, so calls exists before the container
 * whose probe factories capture it.
 */
#include "CommandTestWorld.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <fstream>
#include <sstream>

#include "text/KorText.h"

namespace KorTest {

namespace {

// Puts a blank before each value, so {1, 2} gives " 1 2" and no cells give an empty string,
// leaving the recorded call without a trailing blank.
std::wstring Join(const std::vector<int>& values) {
  std::wstring text;
  for (int v : values) text += fmt::format(L" {}", v);
  return text;
}

// One factory per plot kind from 0 up to kNumPlotTypes, each logging "create <kind>" before it
// makes the probe. The lambdas hold calls by reference, so the list must outlive the registry and
// every plot it makes.
PlotRegistry ProbeRegistry(std::vector<std::wstring>& calls) {
  PlotRegistry registry;
  for (int type = 0; type < kNumPlotTypes; ++type) {
    registry.Register(type, [type, &calls](const PlotServices& services) {
      calls.push_back(fmt::format(L"create {}", type));
      return std::make_unique<CommandProbePlot>(services, type, calls);
    });
  }
  return registry;
}

}  // namespace

CommandProbePlot::CommandProbePlot(const PlotServices& services, int plotType,
                                   std::vector<std::wstring>& calls)
    : DisplayPlot(services, plotType, plotType < PethFile, L"Command Probe"), mCalls(calls) {}

// Prefixes the plot's name: plot "P" asked SetNumBins 12 records "P SetNumBins 12". A test that
// sets result nonzero makes every recording call fail.
int CommandProbePlot::Record(const std::wstring& call) {
  mCalls.push_back(GetPlotName() + L" " + call);
  return result;
}

// The store sits in its own scope so the lock is released before Record runs.
int CommandProbePlot::SetDataSource1(std::wstring source) {
  {
    std::lock_guard lock(mLock);
    mDataSource1 = source;
  }
  return Record(L"SetDataSource1 " + source);
}

int CommandProbePlot::SetDataSource1CellNumbers(std::vector<int> cells) {
  return Record(L"SetDataSource1CellNumbers" + Join(cells));
}

int CommandProbePlot::SetDataSource2(std::wstring source) {
  {
    std::lock_guard lock(mLock);
    mDataSource2 = source;
  }
  return Record(L"SetDataSource2 " + source);
}

int CommandProbePlot::GetDataSource2(std::wstring& source) {
  std::lock_guard lock(mLock);
  source = mDataSource2;
  return 0;
}

int CommandProbePlot::SetDataSource2CellNumbers(std::vector<int> cells) {
  return Record(L"SetDataSource2CellNumbers" + Join(cells));
}

int CommandProbePlot::SetTriggerSource(std::wstring source) {
  {
    std::lock_guard lock(mLock);
    mTriggerSource = source;
  }
  return Record(L"SetTriggerSource " + source);
}

int CommandProbePlot::SetClearPlotBeforeTrigger(bool clear) {
  // fmt writes a bool as "true" or "false", e.g. "SetClearPlotBeforeTrigger true".
  return Record(fmt::format(L"SetClearPlotBeforeTrigger {}", clear));
}

int CommandProbePlot::SetNumBins(int numBins) {
  return Record(fmt::format(L"SetNumBins {}", numBins));
}

int CommandProbePlot::SetPreTriggerTime(int64_t time) {
  return Record(fmt::format(L"SetPreTriggerTime {}", time));
}

int CommandProbePlot::SetPostTriggerTime(int64_t time) {
  return Record(fmt::format(L"SetPostTriggerTime {}", time));
}

int CommandProbePlot::SetArtifactTime(int64_t time) {
  return Record(fmt::format(L"SetArtifactTime {}", time));
}

int CommandProbePlot::SetBinTime(int64_t time) {
  return Record(fmt::format(L"SetBinTime {}", time));
}

int CommandProbePlot::SetMaxTrials(int maxTrials) {
  return Record(fmt::format(L"SetMaxTrials {}", maxTrials));
}

int CommandProbePlot::SetVerticalZoom(int low, int high) {
  return Record(fmt::format(L"SetVerticalZoom {} {}", low, high));
}

int CommandProbePlot::SetLogBinning(bool logBinning) {
  return Record(fmt::format(L"SetLogBinning {}", logBinning));
}

int CommandProbePlot::SetAutoScaleYAxis(bool autoScale) {
  return Record(fmt::format(L"SetAutoScaleYAxis {}", autoScale));
}

int CommandProbePlot::CalculateFileData() { return Record(L"CalculateFileData"); }

int CommandProbePlot::ConnectDataSources() { return Record(L"ConnectDataSources"); }

// Probe mode routes every plot the container makes through ProbeRegistry; Real uses the program's
// own registry.
CommandTestWorld::CommandTestWorld(Plots plots)
    : container(world.Services(),
                plots == Plots::Probe ? ProbeRegistry(calls) : DefaultPlotRegistry()),
      scripts(world.log, world.ui, commands, container, world.streams, setupServer, PlotTestTime),
      commands(world.log, world.ui, container, world.streams, world.serverObjects, scripts,
               setupServer) {
  // Setups that cannot be saved in their place at close land in this world's temporary directory,
  // where tests read them back.
  scripts.SetRescueDirectory(rescue.path().wstring());
}

// The reply text is discarded; only the interpreter's status reaches the test.
int CommandTestWorld::Run(const std::wstring& line) {
  std::wstring reply = L"untouched";
  const int result = commands.ProcessCommandString(line, reply);
  return result;
}

std::wstring CommandTestWorld::WriteFile(const std::string& name, const std::string& bytes) const {
  // Binary mode keeps the bytes exactly, so line ends, byte-order marks and zero bytes reach the
  // reader as written.
  std::ofstream out(world.dir.file(name), std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return world.dir.wfile(name);
}

std::string ReadBytes(const std::wstring& path) {
  // The wide path is converted to the native form before opening.
  std::ifstream in(Korvantis::Text::PathToNative(path), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace KorTest
