// The Networking menu's commands over the counting streaming client and the recording UI
// services: every path of Connect with the application name told last (the failure's reason
// in its box and the log, the setup's server kept or named), Disconnect and the object lists'
// update.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ProbeGrid.h"
#include "commands/SetupServer.h"
#include "shell/ServerCommands.h"

namespace {

const std::wstring kAppName = L"application name Korvantis Tessavue";

ServerCommands::Targets TargetsOf(KorTest::ProbeGrid& grid, SetupServer& setupServer) {
  KorTest::PlotTestWorld& w = grid.world;
  return {w.ui, w.streams, w.serverObjects, *grid.container, w.log, setupServer};
}

struct ConnectCase {
  const char* name;
  std::optional<std::wstring> typed;  ///< nothing: Cancel
  bool connects;
  bool objectsAnswer;
  std::vector<std::wstring> calls;
  std::vector<std::wstring> boxes;
  std::size_t objects;
  std::wstring serverNameAfter;
  std::wstring setupServerAfter;  ///< it was "rig-pc:26090" before
  std::wstring warning;           ///< the WARNING log line, empty: none
};

class ServerCommandsConnect : public ::testing::TestWithParam<ConnectCase> {};

TEST_P(ServerCommandsConnect, PathsOfTheConnection) {
  const ConnectCase& c = GetParam();
  KorTest::ProbeGrid grid;
  KorTest::PlotTestWorld& world = grid.world;
  world.serverObjects.Replace({L"Old"}, {L"SEScAcqEnt"});
  world.streams.SetConnectResult(c.connects);
  world.streams.SetServerObjects({L"SE1", L"Events"}, {L"SEScAcqEnt", L"EventAcqEnt"},
                                 c.objectsAnswer);
  world.streams.SetConnectResult(c.connects, L"cannot resolve \"10.0.0.9\": Name unknown");
  world.ui.QueueServerNameAnswer(c.typed);
  std::wstring serverName = L"rig-pc";
  SetupServer setupServer{L"rig-pc:26090"};
  ServerCommands::Connect(TargetsOf(grid, setupServer), serverName);
  EXPECT_EQ(world.ui.ServerNameRequests(), std::vector<std::wstring>{L"rig-pc"});
  EXPECT_EQ(world.streams.Calls(), c.calls);
  EXPECT_EQ(world.ui.MessageTexts(), c.boxes);
  EXPECT_EQ(world.serverObjects.ServerObjectNames.size(), c.objects);
  EXPECT_EQ(serverName, c.serverNameAfter);
  EXPECT_EQ(setupServer.name, c.setupServerAfter);
  std::vector<std::wstring> warnings;
  for (const std::wstring& line : world.LogLines()) {
    if (line.rfind(L"-* WARNING *- ", 0) == 0) warnings.push_back(line.substr(30));
  }
  EXPECT_EQ(warnings,
            c.warning.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.warning});
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServerCommandsConnect,
    ::testing::Values(
        ConnectCase{"Cancelled",
                    std::nullopt,
                    true,
                    true,
                    {kAppName},
                    {},
                    1,
                    L"rig-pc",
                    L"rig-pc:26090",
                    L""},
        ConnectCase{"NoServer",
                    L"10.0.0.9",
                    false,
                    true,
                    {L"connect 10.0.0.9", kAppName},
                    {L"Connection Failed\r\n\r\nThe server 10.0.0.9 could not be reached: cannot "
                     L"resolve \"10.0.0.9\": Name unknown."},
                    1,
                    L"10.0.0.9",
                    L"rig-pc:26090",
                    L"ServerCommands::Connect() - Connection Failed, the server 10.0.0.9 could not "
                    L"be reached: cannot resolve \"10.0.0.9\": Name unknown."},
        ConnectCase{"Connected",
                    L"127.0.0.1:26091",
                    true,
                    true,
                    {L"connect 127.0.0.1:26091", L"objects and types", kAppName},
                    {},
                    2,
                    L"127.0.0.1:26091",
                    L"127.0.0.1:26091",
                    L""},
        ConnectCase{"ObjectsRefused",
                    L"rig-pc",
                    true,
                    false,
                    {L"connect rig-pc", L"objects and types", kAppName},
                    {L"Call to get Falcora objects and types failed."},
                    0,
                    L"rig-pc",
                    L"rig-pc",
                    L""}),
    KorTest::CaseName());

TEST(ServerCommands, ConnectingLetsThePlotsTakeTheirSources) {
  KorTest::ProbeGrid grid;
  ASSERT_EQ(grid.container->AddPlot(L"Live", Peth, 1, 1), 0);
  ASSERT_EQ(grid.container->SetDataSource1(L"Live", L"SE1"), 0);
  EXPECT_EQ(grid.world.streams.Users(L"SE1"), 0);  // not listed before the connection
  grid.world.streams.SetConnectResult(true);
  grid.world.streams.SetServerObjects({L"SE1"}, {L"SEScAcqEnt"});
  grid.world.ui.QueueServerNameAnswer(L"rig-pc");
  std::wstring serverName;
  SetupServer setupServer;
  ServerCommands::Connect(TargetsOf(grid, setupServer), serverName);
  EXPECT_EQ(grid.world.streams.Users(L"SE1"), 1);

  grid.world.streams.ClearCalls();
  ServerCommands::Disconnect(TargetsOf(grid, setupServer));
  EXPECT_EQ(grid.world.streams.Users(L"SE1"), 0);
  EXPECT_EQ(setupServer.name, L"");  // the user chose to be offline: the setup names no server
  EXPECT_EQ(grid.world.streams.Calls().back(), L"disconnect");
  EXPECT_FALSE(grid.world.streams.AreWeConnected());
  std::wstring source;
  ASSERT_EQ(grid.container->GetDataSource1(L"Live", source), 0);
  EXPECT_EQ(source, kNoSelection);
  EXPECT_TRUE(grid.world.ui.Messages().empty());
}

TEST(ServerCommands, UpdateObjectsReplacesTheListsSilently) {
  KorTest::ProbeGrid grid;
  KorTest::PlotTestWorld& world = grid.world;
  SetupServer setupServer;
  world.streams.SetConnected(true);
  world.streams.SetServerObjects({L"SE1", L"CSC1"}, {L"SEScAcqEnt", L"CscAcqEnt"});
  ServerCommands::UpdateObjects(TargetsOf(grid, setupServer));
  EXPECT_EQ(world.serverObjects.ServerObjectNames, (std::vector<std::wstring>{L"SE1", L"CSC1"}));
  EXPECT_EQ(world.serverObjects.ServerObjectTypes[1], L"CscAcqEnt");
  world.streams.SetConnected(false);
  ServerCommands::UpdateObjects(TargetsOf(grid, setupServer));
  EXPECT_TRUE(world.serverObjects.ServerObjectNames.empty());
  EXPECT_TRUE(world.ui.Messages().empty());
}

}  // namespace
