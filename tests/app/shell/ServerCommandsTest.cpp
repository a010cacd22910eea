// The Networking menu's commands over the counting streaming client and the recording UI
// services: every path of Connect with the application name told last (the failure's reason
// in its box and the log, the setup's server kept or named), Disconnect and the object lists'
// update.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ProbeGrid.h"
#include "container/PlotContainer.h"
#include "commands/SetupServer.h"
#include "shell/ServerCommands.h"

namespace {

// The counting client records telling the application name under this text, so every expected call
// list in the table ends with it.
const std::wstring kAppName = L"application name Korvantis Tessavue";

// Builds the command targets from the grid world's fakes and container, with the caller's
// SetupServer, so the test can read that object after Connect.
ServerCommands::Targets TargetsOf(KorTest::ProbeGrid& grid, SetupServer& setupServer) {
  KorTest::PlotTestWorld& w = grid.world;
  return {w.ui, w.streams, w.serverObjects, *grid.container, w.log, setupServer};
}

// One path through Connect. calls are the client's recorded calls in order, boxes the texts of the
// message boxes shown, and objects the number of server object names left afterwards.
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

// Each case starts from the same world, with one old object listed, the dialog offered "rig-pc"
// and the setup naming "rig-pc:26090".
TEST_P(ServerCommandsConnect, PathsOfTheConnection) {
  const ConnectCase& c = GetParam();
  KorTest::ProbeGrid grid;
  KorTest::PlotTestWorld& world = grid.world;
  // Seeding one object shows what each path does to the list: it is kept (1) on Cancel and on a
  // failed connection, replaced (2) on success, and cleared (0) when the object query is refused.
  world.serverObjects.Replace({L"Old"}, {L"SEScAcqEnt"});
  world.streams.SetConnectResult(c.connects);
  world.streams.SetServerObjects({L"SE1", L"Events"}, {L"SEScAcqEnt", L"EventAcqEnt"},
                                 c.objectsAnswer);
  // The reason given here is the text that the NoServer case's box and warning quote after the
  // server's name.
  world.streams.SetConnectResult(c.connects, L"cannot resolve \"10.0.0.9\": Name unknown");
  // An empty optional makes the fake dialog answer Cancel, so Connect makes no connect call.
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
    // Only lines starting with the warning marker count. The first 30 characters are dropped, so
    // each expected warning holds only the text from the method's name on.
    if (line.rfind(L"-* WARNING *- ", 0) == 0) warnings.push_back(line.substr(30));
  }
  // A path logs either exactly one warning or none.
  EXPECT_EQ(warnings,
            c.warning.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.warning});
}

// serverName takes the typed text even when the connection fails (NoServer). The setup's server
// changes only once a connection succeeds, and a refused object query shows a box but logs no
// warning.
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

// Disconnect closes the streams and keeps every live plot's sources (the program's own plots,
// whose setup lines name them), as a server that is down at start does; the next Connect
// attaches them again.
TEST(ServerCommands, DisconnectKeepsTheSourcesAndConnectAttachesThemAgain) {
  KorTest::PlotTestWorld world;
  PlotContainer container(world.Services());
  SetupServer setupServer;
  const ServerCommands::Targets targets{world.ui,  world.streams, world.serverObjects,
                                        container, world.log,     setupServer};
  // Each container call answers 0 on success, so a failed setup step stops the test before any
  // connection is made.
  ASSERT_EQ(container.AddPlot(L"Live", Peth, 1, 1), 0);
  ASSERT_EQ(container.SetDataSource1(L"Live", L"SE1"), 0);
  ASSERT_EQ(container.SetTriggerSource(L"Live", L"Events"), 0);
  container.AddColumn();
  ASSERT_EQ(container.AddPlot(L"Pair", Xcr, 1, 2), 0);
  ASSERT_EQ(container.SetDataSource1(L"Pair", L"SE1"), 0);
  ASSERT_EQ(container.SetDataSource2(L"Pair", L"SE2"), 0);
  ASSERT_EQ(container.SetTriggerSource(L"Pair", L"Events"), 0);
  EXPECT_TRUE(world.streams.OpenStreams().empty());  // nothing listed before the connection
  world.streams.SetConnectResult(true);
  world.streams.SetServerObjects({L"SE1", L"SE2", L"Events"},
                                 {L"SEScAcqEnt", L"SEScAcqEnt", L"EventAcqEnt"});
  // The setup text is taken once, before any connection, and both rounds compare against it after
  // disconnecting.
  const std::wstring setup = container.GetSetupCommands();
  std::wstring serverName;
  // Two rounds show that a Connect after a Disconnect opens the same streams again.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("connection " + std::to_string(round));
    world.ui.QueueServerNameAnswer(L"rig-pc");
    ServerCommands::Connect(targets, serverName);
    // Streams are counted per plot that uses them: SE1 and Events serve both plots (2), and SE2
    // only the pair (1).
    EXPECT_EQ(world.streams.OpenStreams(),
              (std::map<std::wstring, int>{{L"SE1", 2}, {L"SE2", 1}, {L"Events", 2}}));

    // Clearing the calls makes Calls().back() come from Disconnect alone.
    world.streams.ClearCalls();
    ServerCommands::Disconnect(targets);
    EXPECT_TRUE(world.streams.OpenStreams().empty());
    // Every close matched an earlier open.
    EXPECT_EQ(world.streams.UnbalancedCloses(), 0);
    EXPECT_EQ(setupServer.name, L"");  // the user chose to be offline: the setup names no server
    EXPECT_EQ(world.streams.Calls().back(), L"disconnect");
    EXPECT_FALSE(world.streams.AreWeConnected());
    // Every source is still set, and the setup still names it.
    std::wstring trigger;
    std::wstring triggerType;
    ASSERT_EQ(container.GetTriggerSource(L"Live", trigger, triggerType), 0);
    EXPECT_EQ(trigger, L"Events");
    EXPECT_EQ(container.GetSetupCommands(), setup);
  }
  // Neither round showed any message box.
  EXPECT_TRUE(world.ui.Messages().empty());
}

// UpdateObjects lists the server's objects while connected and empties the lists once not, without
// a box either way.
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
