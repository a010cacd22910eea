// The Networking menu's commands over the counting streaming client and the recording UI
// services: every path of Connect with the application name told last, Disconnect and the
// object lists' update.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ProbeGrid.h"
#include "shell/ServerCommands.h"

namespace {

const std::wstring kAppName = L"application name Korvantis Tessavue";

struct ConnectCase {
  const char* name;
  std::optional<std::wstring> typed;  ///< nothing: Cancel
  bool connects;
  bool objectsAnswer;
  std::vector<std::wstring> calls;
  std::vector<std::wstring> boxes;
  std::size_t objects;
  std::wstring serverNameAfter;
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
  world.ui.QueueServerNameAnswer(c.typed);
  std::wstring serverName = L"rig-pc";
  ServerCommands::Connect(world.ui, world.streams, world.serverObjects, *grid.container,
                          serverName);
  EXPECT_EQ(world.ui.ServerNameRequests(), std::vector<std::wstring>{L"rig-pc"});
  EXPECT_EQ(world.streams.Calls(), c.calls);
  EXPECT_EQ(world.ui.MessageTexts(), c.boxes);
  EXPECT_EQ(world.serverObjects.ServerObjectNames.size(), c.objects);
  EXPECT_EQ(serverName, c.serverNameAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServerCommandsConnect,
    ::testing::Values(
        ConnectCase{"Cancelled", std::nullopt, true, true, {kAppName}, {}, 1, L"rig-pc"},
        ConnectCase{"NoServer",
                    L"10.0.0.9",
                    false,
                    true,
                    {L"connect 10.0.0.9", kAppName},
                    {L"Connection Failed"},
                    1,
                    L"10.0.0.9"},
        ConnectCase{"Connected",
                    L"127.0.0.1:26091",
                    true,
                    true,
                    {L"connect 127.0.0.1:26091", L"objects and types", kAppName},
                    {},
                    2,
                    L"127.0.0.1:26091"},
        ConnectCase{"ObjectsRefused",
                    L"rig-pc",
                    true,
                    false,
                    {L"connect rig-pc", L"objects and types", kAppName},
                    {L"Call to get Falcora objects and types failed."},
                    0,
                    L"rig-pc"}),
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
  ServerCommands::Connect(grid.world.ui, grid.world.streams, grid.world.serverObjects,
                          *grid.container, serverName);
  EXPECT_EQ(grid.world.streams.Users(L"SE1"), 1);

  grid.world.streams.ClearCalls();
  ServerCommands::Disconnect(grid.world.streams, *grid.container);
  EXPECT_EQ(grid.world.streams.Users(L"SE1"), 0);
  EXPECT_EQ(grid.world.streams.Calls().back(), L"disconnect");
  EXPECT_FALSE(grid.world.streams.AreWeConnected());
  std::wstring source;
  ASSERT_EQ(grid.container->GetDataSource1(L"Live", source), 0);
  EXPECT_EQ(source, kNoSelection);
  EXPECT_TRUE(grid.world.ui.Messages().empty());
}

TEST(ServerCommands, UpdateObjectsReplacesTheListsSilently) {
  KorTest::PlotTestWorld world;
  world.streams.SetConnected(true);
  world.streams.SetServerObjects({L"SE1", L"CSC1"}, {L"SEScAcqEnt", L"CscAcqEnt"});
  ServerCommands::UpdateObjects(world.streams, world.serverObjects);
  EXPECT_EQ(world.serverObjects.ServerObjectNames, (std::vector<std::wstring>{L"SE1", L"CSC1"}));
  EXPECT_EQ(world.serverObjects.ServerObjectTypes[1], L"CscAcqEnt");
  world.streams.SetConnected(false);
  ServerCommands::UpdateObjects(world.streams, world.serverObjects);
  EXPECT_TRUE(world.serverObjects.ServerObjectNames.empty());
  EXPECT_TRUE(world.ui.Messages().empty());
}

}  // namespace
