#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/RecordingUiServices.h"
#include "platform/ServerObjectLists.h"
#include "shell/TessavueContext.h"
#include "shell/ViewState.h"
#include "support/TempDir.h"

namespace {

TEST(ViewState, ResetZeroesEverythingButTheReadyFlag) {
  ViewState state;
  state.width = 799;
  state.top = -40;
  state.colorCount = 81;
  state.spare = 3;
  int marker = 0;
  state.mainWindow = &marker;
  ResetViewState(state);
  EXPECT_EQ(state.width, 0);
  EXPECT_EQ(state.height, 0);
  EXPECT_EQ(state.top, 0);
  EXPECT_EQ(state.bottom, 0);
  EXPECT_EQ(state.right, 0);
  EXPECT_EQ(state.left, 0);
  EXPECT_EQ(state.mainWindow, nullptr);
  EXPECT_EQ(state.colorCount, 0);
  EXPECT_EQ(state.spare, 0);
  EXPECT_EQ(state.ready, 1);
}

TEST(ServerObjectLists, ReplacedAsAWholeAndKeptParallel) {
  ServerObjectLists lists;
  EXPECT_TRUE(lists.ServerObjectNames.empty());
  lists.Replace({L"SE1", L"CSC1", L"Events"}, {L"SEScAcqEnt", L"CscAcqEnt", L"EventAcqEnt"});
  EXPECT_EQ(lists.ServerObjectNames, (std::vector<std::wstring>{L"SE1", L"CSC1", L"Events"}));
  EXPECT_EQ(lists.ServerObjectTypes[2], L"EventAcqEnt");
  lists.Replace({L"TT1", L"orphan"}, {L"TTScAcqEnt"});
  EXPECT_EQ(lists.ServerObjectNames, std::vector<std::wstring>{L"TT1"});
  EXPECT_EQ(lists.ServerObjectTypes, std::vector<std::wstring>{L"TTScAcqEnt"});
}

// Two contexts share nothing: each log writes its own file and reports to its own UI.
TEST(TessavueContext, ContextsAreIndependent) {
  KorTest::TempDir dir;
  RecordingUiServices uiA, uiB;
  TessavueContext a(uiA);
  TessavueContext b(uiB);
  EXPECT_EQ(a.viewState.ready, 0);  // all zero until the window's set-up resets it
  ASSERT_EQ(a.log.SetLogFilename(dir.wfile("a.log")), 0);
  EXPECT_FALSE(b.log.IsOpen());
  a.log.Log(LogLevel::ERROR, L"only in a");
  EXPECT_EQ(uiA.MessageTexts(), std::vector<std::wstring>{L"only in a"});
  EXPECT_TRUE(uiB.Messages().empty());
  int colors = 0;
  a.colorTable.GetNumColors(colors);
  EXPECT_EQ(colors, 81);
  int fileId = 7;
  EXPECT_NE(a.fileIO.OpenKorInputFile(dir.wfile("missing.qse").c_str(), fileId), 0);
  EXPECT_EQ(fileId, -1);
  a.serverObjects.Replace({L"SE1"}, {L"SEScAcqEnt"});
  EXPECT_TRUE(b.serverObjects.ServerObjectNames.empty());
}

// The script processor and the interpreter are wired to each other and to the context's
// container: a script run through the context nests, changes the grid and is written back.
TEST(TessavueContext, RunsAndWritesScripts) {
  KorTest::TempDir dir;
  RecordingUiServices ui;
  TessavueContext context(ui);
  ASSERT_EQ(context.log.SetLogFilename(dir.wfile("log.txt")), 0);
  {
    std::ofstream(dir.file("inner.cfg")) << "-SetNumColumns 3\n";
    std::ofstream(dir.file("LastTessavue.cfg"))
        << "-SetNumRows 2\n-ProcessConfigurationFile " << dir.file("inner.cfg").string() << "\n";
  }
  EXPECT_EQ(context.configFileProcessor.RunStartupScript(dir.path().wstring()), 0);
  EXPECT_EQ(context.plotContainer.GetNumRows(), 2);
  EXPECT_EQ(context.plotContainer.GetNumColumns(), 3);
  std::wstring reply;
  EXPECT_EQ(context.commandProcessor.ProcessCommandString(L"-SetRowHeight 2 150", reply), 0);
  EXPECT_EQ(context.configFileProcessor.SaveSetupAtClose(dir.path().wstring()), 0);
  std::ifstream in(dir.file("LastTessavue.cfg"), std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(saved.find("-SetRowHeight 2 150\r\n-SetNumColumns 3\r\n"), std::string::npos);
  EXPECT_EQ(saved.find("-ConnectToServer"), std::string::npos);
  EXPECT_TRUE(ui.Messages().empty());
}

// The plots get the context's own objects; the streaming client counts a plot's streams
// without a connection (they wait for one).
TEST(TessavueContext, PlotServicesAreTheContextsObjects) {
  RecordingUiServices ui;
  TessavueContext context(ui);
  const PlotServices services = context.GetPlotServices();
  EXPECT_EQ(&services.log, &context.log);
  EXPECT_EQ(&services.fileIO, &context.fileIO);
  EXPECT_EQ(&services.ui, &ui);
  EXPECT_EQ(&services.gl, &context.plotOpenGl);
  EXPECT_EQ(&services.serverObjects, &context.serverObjects);
  EXPECT_EQ(&services.streams, &context.streamingClient);
  EXPECT_FALSE(services.streams.OpenStream(L"SE1"));
  EXPECT_TRUE(services.streams.CloseStream(L"SE1"));
  EXPECT_FALSE(services.streams.CloseStream(L"SE1"));
}

// The context's container makes its plots from the context's own services.
TEST(TessavueContext, TheContainerBuildsPlotsOnTheContextsServices) {
  RecordingUiServices uiA, uiB;
  TessavueContext a(uiA);
  TessavueContext b(uiB);
  a.serverObjects.Replace({L"SE1"}, {L"SEScAcqEnt"});
  ASSERT_EQ(a.plotContainer.AddPlot(L"", Peth, 1, 1), 0);
  EXPECT_EQ(a.plotContainer.SetDataSource1(L"Peth1", L"SE1"), 0);  // a stream waiting for a server
  EXPECT_EQ(b.plotContainer.GetNumPlots(), 0);
  EXPECT_EQ(a.plotContainer.SetNumBins(L"Peth1", 0), -1);
  EXPECT_EQ(uiA.Messages().size(), 1u);
  EXPECT_TRUE(uiB.Messages().empty());
}

}  // namespace
