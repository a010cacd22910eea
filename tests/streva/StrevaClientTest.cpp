// The client against the real loopback server, started on free loopback ports.

#include <signal.h>

#include <chrono>
#include <cstring>
#include <future>
#include <iostream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "StrevaClient.h"
#include "support/TempDir.h"
#include "support/StrevaTestSupport.h"

namespace {

using namespace std::chrono_literals;
using namespace KorDataTypes;
using KorStreva::StrevaClient;
using StrevaTest::Collector;
using StrevaTest::ServerProcess;
using StrevaTest::WaitFor;

/// How long a wait for what the code must do may take before the test calls it a hang:
/// generous for a sanitizer on a loaded machine (a wait that passes returns at once).
constexpr auto kGuard = 60s;

/// Waits until `count` more batches of `object` (a stream that stays open) were delivered. The
/// client delivers on one thread, one batch after the other: a batch delivered after some
/// moment shows that every callback running at that moment has returned.
void AwaitBatchesOf(const Collector& collector, const std::wstring& object, std::size_t count) {
  const std::size_t before = collector.BatchCountOf(object);
  ASSERT_TRUE(WaitFor([&] { return collector.BatchCountOf(object) >= before + count; }, kGuard))
      << "batches of an open stream";
}

std::vector<CRRec> CscRecords(int n) {
  std::vector<CRRec> records(n);
  for (int i = 0; i < n; ++i) {
    CRRec& r = records[i];
    std::memset(&r, 0, sizeof r);
    r.TimeStamp = 1000000 + 16000ULL * i;
    r.Carried8 = 0xA5A50000u + i;
    r.SamplingFrequency = 32000;
    r.NumValidSamples = i == n - 1 ? 100 : 512;
    for (int s = 0; s < kCscSamplesPerRecord; ++s) r.Samples[s] = static_cast<int16_t>(i * 7 - s);
  }
  return records;
}

std::vector<EventRec> EventRecords(int n) {
  std::vector<EventRec> records(n);
  for (int i = 0; i < n; ++i) {
    EventRec& r = records[i];
    std::memset(&r, 0, sizeof r);
    const uint64_t ts = 1000500 + 25000ULL * i;
    std::memcpy(reinterpret_cast<char*>(&r) + 6, &ts, sizeof ts);
    r.TtlValue = static_cast<uint16_t>(i);
    r.Carried0[0] = static_cast<uint8_t>(0x11 * i);
    std::snprintf(r.EventString, sizeof r.EventString, "event %d", i);
  }
  return records;
}

class StrevaClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    logPath = dir.file("client.log");
    ASSERT_TRUE(client.SetLogFileName(logPath.wstring()));
    collector.Attach(client);
  }
  void TearDown() override {
    collector.hold = false;
    client.DisconnectFromServer();
  }

  std::unique_ptr<ServerProcess> StartServer(std::vector<std::string> args) {
    auto server = std::make_unique<ServerProcess>(dir.path(), std::move(args));
    EXPECT_TRUE(server->Started()) << "the loopback server did not come up";
    return server;
  }
  std::string Log() const {
    std::string all;
    for (const auto& line : StrevaTest::ReadLines(logPath)) all += line + "\n";
    return all;
  }

  KorTest::TempDir dir;
  std::filesystem::path logPath;
  Collector collector;
  StrevaClient client;  // after the collector: it is destroyed (and joined) first
};

TEST_F(StrevaClientTest, ConnectListStreamExactBytesCloseAndDisconnect) {
  const auto csc = CscRecords(40);
  const auto events = EventRecords(12);
  StrevaTest::WriteRecordFile(dir.file("a.qcs"), StrevaTest::Bytes(csc));
  StrevaTest::WriteRecordFile(dir.file("e.qev"), StrevaTest::Bytes(events));
  auto server =
      StartServer({"--replay", "CSC1:" + dir.file("a.qcs").string(), "--replay",
                   "Events:" + dir.file("e.qev").string(), "--object", "TT1:tt", "--object",
                   "Tick:event", "--event-rate", "500", "--spike-rate", "400", "--speed", "0",
                   "--app-name", "Test Acquisition", "--pc-name", "rig-07", "--quiet"});
  ASSERT_TRUE(server->Started());

  // The reason of a failed connect is kept until a connect succeeds.
  EXPECT_FALSE(client.ConnectToServer(L""));
  EXPECT_EQ(client.GetLastConnectError(), L"the server name is empty");
  ASSERT_TRUE(client.ConnectToServer(server->Address(), true));
  EXPECT_TRUE(client.AreWeConnected());
  EXPECT_EQ(client.GetLastConnectError(), L"");
  EXPECT_EQ(client.GetServerApplicationName(), L"Test Acquisition");
  EXPECT_EQ(client.GetServerPCName(), L"rig-07");
  EXPECT_EQ(client.GetServerIPAddress(), server->Address());

  std::vector<std::wstring> names{L"stale"}, types{L"stale"};
  ASSERT_TRUE(client.GetDASObjectsAndTypes(names, types));
  EXPECT_EQ(names, (std::vector<std::wstring>{L"CSC1", L"Events", L"TT1", L"Tick"}));
  EXPECT_EQ(types, (std::vector<std::wstring>{L"CscAcqEnt", L"EventAcqEnt", L"TTScAcqEnt",
                                              L"EventAcqEnt"}));
  EXPECT_TRUE(client.SetApplicationName(L"Korvantis Tessavue"));

  EXPECT_TRUE(client.OpenStream(L"CSC1"));
  EXPECT_TRUE(client.OpenStream(L"Events"));
  const std::string cscBytes = StrevaTest::Bytes(csc);
  const std::string eventBytes = StrevaTest::Bytes(events);
  ASSERT_TRUE(WaitFor(
      [&] {
        return collector.BytesOf(L"CSC1").size() >= cscBytes.size() &&
               collector.BytesOf(L"Events").size() >= eventBytes.size();
      },
      kGuard));
  EXPECT_EQ(collector.BytesOf(L"CSC1"), cscBytes);
  EXPECT_EQ(collector.BytesOf(L"Events"), eventBytes);
  for (const auto& batch : collector.Batches()) {
    SCOPED_TRACE(::testing::Message() << "batch of " << batch.count);
    EXPECT_EQ(batch.type, batch.object == L"CSC1" ? CSC : Event);
  }

  // A live stream: batches come, then stop after CloseStream. The events of Tick, open
  // throughout, show when a batch in delivery at the close has completed, and then that many
  // more batches of the server went by.
  EXPECT_TRUE(client.OpenStream(L"Tick"));
  EXPECT_TRUE(client.OpenStream(L"TT1"));
  ASSERT_TRUE(WaitFor([&] { return collector.RecordCount(Tetrode) >= 3; }, kGuard));
  EXPECT_TRUE(client.CloseStream(L"TT1"));
  ASSERT_NO_FATAL_FAILURE(AwaitBatchesOf(collector, L"Tick", 1));
  const std::size_t afterClose = collector.RecordCount(Tetrode);
  ASSERT_NO_FATAL_FAILURE(AwaitBatchesOf(collector, L"Tick", 20));
  EXPECT_EQ(collector.RecordCount(Tetrode), afterClose);
  EXPECT_FALSE(client.CloseStream(L"TT1")) << "no user left";

  // No callback after DisconnectFromServer returns.
  EXPECT_TRUE(client.OpenStream(L"TT1"));
  ASSERT_TRUE(WaitFor([&] { return collector.RecordCount(Tetrode) > afterClose; }, kGuard));
  collector.delayMs = 30;
  EXPECT_TRUE(client.DisconnectFromServer());
  EXPECT_EQ(collector.InCallback(), 0);
  const std::size_t batches = collector.BatchCount();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(collector.BatchCount(), batches);
  EXPECT_FALSE(client.AreWeConnected());
  EXPECT_FALSE(client.DisconnectFromServer()) << "nothing left to disconnect";

  const std::string log = Log();
  EXPECT_NE(log.find("CONNECTION connected to"), std::string::npos) << log;
  EXPECT_NE(log.find("STREAM open \"CSC1\""), std::string::npos) << log;
  EXPECT_NE(log.find("STREAM close \"TT1\""), std::string::npos) << log;
  EXPECT_NE(log.find("CONNECTION disconnected"), std::string::npos) << log;
}

TEST_F(StrevaClientTest, TwoUsersOfOneObjectShareItsStream) {
  auto server = StartServer(
      {"--object", "EventAcqEnt:event", "--object", "Tick:csc", "--event-rate", "200", "--quiet"});
  ASSERT_TRUE(server->Started());
  ASSERT_TRUE(client.ConnectToServer(server->Address()));
  EXPECT_TRUE(client.OpenStream(L"Tick"));  // open throughout: see AwaitBatchesOf
  EXPECT_TRUE(client.OpenStream(L"EventAcqEnt"));
  EXPECT_TRUE(client.OpenStream(L"EventAcqEnt"));
  ASSERT_TRUE(WaitFor([&] { return collector.RecordCount(Event) > 0; }, kGuard));

  EXPECT_TRUE(client.CloseStream(L"EventAcqEnt"));
  const std::size_t afterFirstClose = collector.RecordCount(Event);
  EXPECT_TRUE(WaitFor([&] { return collector.RecordCount(Event) > afterFirstClose + 5; }, kGuard))
      << "one user left: the stream stays open";

  EXPECT_TRUE(client.CloseStream(L"EventAcqEnt"));
  ASSERT_NO_FATAL_FAILURE(AwaitBatchesOf(collector, L"Tick", 1));
  const std::size_t afterLastClose = collector.RecordCount(Event);
  ASSERT_NO_FATAL_FAILURE(AwaitBatchesOf(collector, L"Tick", 20));
  EXPECT_EQ(collector.RecordCount(Event), afterLastClose);
}

TEST_F(StrevaClientTest, StreamOpenedBeforeConnectingStartsOnConnect) {
  auto server = StartServer({"--object", "CSC7:csc", "--quiet"});
  ASSERT_TRUE(server->Started());
  EXPECT_FALSE(client.OpenStream(L"CSC7")) << "counted, but not live yet";
  ASSERT_TRUE(client.ConnectToServer(server->Address()));
  ASSERT_TRUE(WaitFor([&] { return collector.RecordCount(CSC) >= 2; }, kGuard));
  for (const auto& batch : collector.Batches()) EXPECT_EQ(batch.object, L"CSC7");
}

TEST_F(StrevaClientTest, ServerKilledMidStreamTurnsDisconnectedWithoutHang) {
  auto server = StartServer({"--object", "CSC1:csc", "--quiet"});
  ASSERT_TRUE(server->Started());
  ASSERT_TRUE(client.ConnectToServer(server->Address()));
  client.OpenStream(L"CSC1");
  ASSERT_TRUE(WaitFor([&] { return collector.RecordCount(CSC) > 0; }, kGuard));

  server->Signal(SIGKILL);
  ASSERT_NE(server->WaitExit(kGuard), -1);
  ASSERT_TRUE(WaitFor([&] { return !client.AreWeConnected(); }, kGuard));

  // Requests fail at once instead of waiting on a dead server: they are not sent.
  std::wstring reply = L"old";
  EXPECT_FALSE(client.SendCommand(L"-GetADRange CSC1", reply));
  EXPECT_TRUE(reply.empty());
  std::vector<std::wstring> names, types;
  EXPECT_FALSE(client.GetDASObjectsAndTypes(names, types));
  EXPECT_TRUE(names.empty() && types.empty());
  EXPECT_TRUE(client.DisconnectFromServer());
  const std::string log = Log();
  EXPECT_NE(log.find("connection lost"), std::string::npos) << log;
  EXPECT_NE(log.find("command \"-GetADRange CSC1\" refused: not connected"), std::string::npos)
      << log;
  EXPECT_NE(log.find("object list refused: not connected"), std::string::npos) << log;
  EXPECT_EQ(log.find("no reply in time"), std::string::npos) << log;
}

TEST_F(StrevaClientTest, SendCommandReplies) {
  auto server = StartServer(
      {"--object", "CSC1:csc", "--object", "TT3:tt", "--ad-range", "-2048:2047", "--quiet"});
  ASSERT_TRUE(server->Started());
  ASSERT_TRUE(client.ConnectToServer(server->Address()));
  struct Case {
    std::wstring command;
    bool accepted;
    std::wstring reply;
  };
  const Case cases[] = {
      {L"-GetADRange CSC1", true, L"CSC1 -2048 2047"},
      {L"-getadrange TT3", true, L"TT3 -2048 2047"},
      {L"-GetADRange NoSuchObject", false, L""},
      {L"-GetADRange", false, L""},
      {L"-NoSuchCommand 1 2", false, L""},
      {L"", false, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "command \"" << std::string(c.command.begin(), c.command.end()) << "\"");
    std::wstring reply = L"old";
    EXPECT_EQ(client.SendCommand(c.command, reply), c.accepted);
    EXPECT_EQ(reply, c.reply);
  }
  EXPECT_NE(Log().find("refused by the server: unknown command"), std::string::npos) << Log();
}

TEST_F(StrevaClientTest, ConnectGivesUpInBoundedTime) {
  const std::wstring closedPort = L"127.0.0.1:" + std::to_wstring(StrevaTest::ClosedLoopbackPort());
  // Each server with the start of the reason GetLastConnectError gives (never empty).
  const std::pair<std::wstring, std::wstring> cases[] = {
      {closedPort, L"no reply in time"},
      {L"", L"the server name is empty"},
      {L"   ", L"the server name is empty"},
      {L"127.0.0.1:99999", L"server \"127.0.0.1:99999\" has an invalid port"},
      {L"127.0.0.1:", L"server \"127.0.0.1:\" has an empty port"},
      {L"[::1", L"server \"[::1\" has no closing bracket"},
      {L"host:12:34x", L""}};  // a name to resolve: the resolver's own answer
  for (const auto& [server, reason] : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "server \"" << std::string(server.begin(), server.end()) << "\"");
    // A guard against a hang: the client's own deadline (a few seconds) ends the attempt.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.ConnectToServer(server, true));
    EXPECT_LT(std::chrono::steady_clock::now() - before, kGuard);
    EXPECT_FALSE(client.AreWeConnected());
    EXPECT_EQ(client.GetServerApplicationName(), L"");
    const std::wstring error = client.GetLastConnectError();
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.substr(0, reason.size()), reason) << std::string(error.begin(), error.end());
  }
  EXPECT_NE(Log().find("no reply in time"), std::string::npos) << Log();
}

TEST_F(StrevaClientTest, CloseStreamDoesNotWaitForACallbackInFlight) {
  auto server = StartServer({"--object", "CSC1:csc", "--quiet"});
  ASSERT_TRUE(server->Started());
  ASSERT_TRUE(client.ConnectToServer(server->Address()));
  collector.hold = true;
  client.OpenStream(L"CSC1");
  ASSERT_TRUE(WaitFor([&] { return collector.InCallback() == 1; }, kGuard));
  // The callback is held until the close returns: a close that waited for it would never
  // return (the guard then releases the callback and fails the test).
  auto closing = std::async(std::launch::async, [&] { return client.CloseStream(L"CSC1"); });
  const bool returned = closing.wait_for(kGuard) == std::future_status::ready;
  EXPECT_TRUE(returned) << "the close waited for the callback";
  EXPECT_EQ(collector.InCallback(), 1) << "the callback is still held";
  collector.hold = false;
  EXPECT_TRUE(closing.get());
  EXPECT_TRUE(WaitFor([&] { return collector.InCallback() == 0; }, kGuard));
}

TEST(StrevaClientLog, FallsBackToTheDataDirectoryWhenTheFolderCannotBeWritten) {
  KorTest::TempDir dir;
  setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  StrevaClient client;
  EXPECT_TRUE(client.SetLogFileName(L"/proc/no-such-dir/Tessavue Streva Client Log File.txt"));
  const auto fallback = dir.path() / "Tessavue" / "Tessavue Streva Client Log File.txt";
  EXPECT_FALSE(StrevaTest::ReadLines(fallback).empty());
}

TEST(StrevaClientFreeArray, ReleasesWhatTheLibraryHandsOut) {
  StrevaClient client;
  wchar_t* text = nullptr;
  ASSERT_TRUE(client.GetServerPCNameInternal(text));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::wstring(text), L"");
  StrevaClient::FreeArray(text);
  wchar_t** names = reinterpret_cast<wchar_t**>(1);
  wchar_t** types = names;
  int count = 5;
  EXPECT_FALSE(client.GetDASObjectsAndTypesInternal(names, types, count));
  EXPECT_EQ(names, nullptr);
  EXPECT_EQ(types, nullptr);
  EXPECT_EQ(count, 0);
  StrevaClient::FreeArray(static_cast<wchar_t*>(nullptr));
}

}  // namespace

namespace {

/// The server times at which its stream of `object` opened, in order, from its notes.
std::vector<std::uint64_t> OpenedAt(const ServerProcess& server, const std::string& object) {
  std::vector<std::uint64_t> times;
  const std::string marker = "stream \"" + object + "\" opened at ";
  for (const std::string& line : StrevaTest::ReadLines(server.ErrorPath())) {
    const std::size_t at = line.find(marker);
    if (at != std::string::npos) times.push_back(std::stoull(line.substr(at + marker.size())));
  }
  return times;
}

std::uint64_t FirstStamp(const Collector::Batch& batch) {
  std::uint64_t ts = 0;
  std::memcpy(&ts, batch.bytes.data(), sizeof ts);
  return ts;
}

}  // namespace

TEST_F(StrevaClientTest, AStreamOpenedAgainGetsNothingOfItsEarlierOpeningAndNoNewClock) {
  // SE1 closed and at once opened again, 60 times, while Events stays open. Once, batches sent
  // for an earlier opening and still on their way came under the new one, and then the new
  // one's first batch was told as a new clock.
  for (const char* interval : {"1", "10"}) {
    SCOPED_TRACE(::testing::Message() << "--batch-interval " << interval);
    collector.Clear();
    const std::size_t logFrom = Log().size();
    auto server = StartServer({"--object", "SE1:se", "--object", "Events:event", "--spike-rate",
                               "2000", "--event-rate", "500", "--batch-interval", interval});
    ASSERT_TRUE(client.ConnectToServer(server->Address()));
    client.OpenStream(L"Events");
    std::vector<std::size_t> openedFrom;  // the SE1 batches delivered before each opening
    for (int i = 0; i < 60; ++i) {
      if (i > 0) {
        // The delivery thread is held in a callback while the stream is closed and opened
        // again: no batch of SE1 is then between its check and its callback, so every one
        // delivered from here on was handed on under the new opening.
        collector.hold = true;
        collector.holdGaps = true;
        ASSERT_TRUE(WaitFor([&] { return collector.Held() > 0; }, kGuard));
        client.CloseStream(L"SE1");
      }
      openedFrom.push_back(collector.BatchCountOf(L"SE1"));
      client.OpenStream(L"SE1");
      collector.hold = false;
      collector.holdGaps = false;
      ASSERT_TRUE(
          WaitFor([&] { return collector.BatchCountOf(L"SE1") > openedFrom.back(); }, kGuard));
    }
    client.CloseStream(L"SE1");
    client.CloseStream(L"Events");
    client.DisconnectFromServer();
    ASSERT_TRUE(WaitFor([&] { return OpenedAt(*server, "SE1").size() == 60; }, kGuard));
    const std::vector<std::uint64_t> opened = OpenedAt(*server, "SE1");
    std::vector<Collector::Batch> se1;
    for (const Collector::Batch& batch : collector.Batches()) {
      if (batch.object == L"SE1") se1.push_back(batch);
    }
    openedFrom.push_back(se1.size());
    // A batch stamped before its opening's start, delivered under that opening, was sent for
    // an earlier opening.
    int earlier = 0;
    for (std::size_t k = 0; k < opened.size(); ++k) {
      for (std::size_t b = openedFrom[k]; b < openedFrom[k + 1]; ++b) {
        earlier += FirstStamp(se1[b]) < opened[k];
      }
    }
    const std::size_t restarts = collector.Clocks().size();
    std::cout << "--batch-interval " << interval << ": " << se1.size()
              << " SE1 batches in 60 openings, " << earlier << " of an earlier opening, "
              << restarts << " told as a new clock\n";
    EXPECT_EQ(earlier, 0) << "batches of an earlier opening delivered under a later one";
    EXPECT_EQ(restarts, 0u);
    const std::string log = Log().substr(logFrom);
    EXPECT_EQ(log.find("new clock"), std::string::npos) << log;
  }
}

TEST_F(StrevaClientTest, ConnectingAgainToTheSameServerIsNoNewClockNorALostConnection) {
  // The user connects again while connected: the streams start afresh on the new connection,
  // as after Disconnect and Connect. Once, each stream told a lost connection with its next
  // batch, and a replay begun anew was a new clock of each stream.
  auto server = StartServer(
      {"--object", "SE1:se", "--object", "Events:event", "--spike-rate", "500", "--quiet"});
  ASSERT_TRUE(client.ConnectToServer(server->Address()));
  client.OpenStream(L"SE1");
  client.OpenStream(L"Events");
  ASSERT_TRUE(WaitFor([&] { return collector.BatchCountOf(L"SE1") > 3; }, kGuard));
  ASSERT_TRUE(client.ConnectToServer(server->Address())) << "the same server again";
  const std::size_t before = collector.BatchCountOf(L"SE1");
  ASSERT_TRUE(WaitFor([&] { return collector.BatchCountOf(L"SE1") > before + 3; }, kGuard));
  client.DisconnectFromServer();
  for (const Collector::Gap& gap : collector.Gaps()) {
    EXPECT_NE(gap.gap.reason, KorStreva::GapReason::ConnectionLost)
        << "a gap of " << gap.gap.firstTimestamp << ".." << gap.gap.lastTimestamp;
  }
  EXPECT_TRUE(collector.Clocks().empty());
  const std::string log = Log();
  EXPECT_EQ(log.find("new clock"), std::string::npos) << log;
  EXPECT_EQ(log.find("connection was lost"), std::string::npos) << log;
  EXPECT_NE(log.find("(connecting anew)"), std::string::npos) << log;
}

TEST_F(StrevaClientTest, AConnectionMadeAgainAtOnceIsMadeEveryTime) {
  // Each connection's channel to the receive thread is its own: once, a connection made just
  // after the last one ended found that channel's name still taken, as long as the network
  // layer's own thread had not yet let go of the old one (more often on a busy machine), and
  // failed with "Address already in use".
  auto server = StartServer({"--object", "SE1:se", "--quiet"});
  client.OpenStream(L"SE1");
  int failed = 0;
  for (int i = 0; i < 200; ++i) {
    if (!client.ConnectToServer(server->Address())) ++failed;  // a connected one ends first
    if (i % 2 == 1) client.DisconnectFromServer();
  }
  EXPECT_EQ(failed, 0) << Log();
  const std::size_t before = collector.BatchCountOf(L"SE1");
  ASSERT_TRUE(client.ConnectToServer(server->Address()));
  ASSERT_TRUE(WaitFor([&] { return collector.BatchCountOf(L"SE1") > before; }, kGuard))
      << "the stream comes on the last connection";
}

TEST_F(StrevaClientTest, AServerStartedAgainOnANewStreamPortIsFoundAgainAndIsOneNewClock) {
  auto server = StartServer(
      {"--object", "SE1:se", "--object", "Events:event", "--spike-rate", "500", "--quiet"});
  const std::uint16_t commandPort = server->CommandPort();
  ASSERT_TRUE(client.ConnectToServer(server->Address()));
  client.SetApplicationName(L"Korvantis Tessavue");
  client.OpenStream(L"SE1");
  client.OpenStream(L"Events");
  ASSERT_TRUE(WaitFor([&] { return collector.BatchCountOf(L"Events") > 0; }, kGuard));
  server->Signal(SIGKILL);
  ASSERT_NE(server->WaitExit(kGuard), -1);
  ASSERT_TRUE(WaitFor([&] { return !client.AreWeConnected(); }, kGuard));

  // The same command port, another stream port (a free one, as the server takes by default).
  server = std::make_unique<ServerProcess>(
      dir.path(),
      std::vector<std::string>{"--object", "SE1:se", "--object", "Events:event", "--spike-rate",
                               "500", "--app-name", "Started Again"},
      commandPort, 0);
  ASSERT_TRUE(server->Started());
  const auto started = std::chrono::steady_clock::now();
  const std::size_t before = collector.BatchCountOf(L"SE1");
  ASSERT_TRUE(WaitFor(
      [&] { return client.AreWeConnected() && collector.BatchCountOf(L"SE1") > before; }, kGuard))
      << "records again with no call of the program's";
  std::cout << "records again "
            << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()
            << " s after the server started again on stream port " << server->StreamPort() << "\n";
  EXPECT_EQ(client.GetServerApplicationName(), L"Started Again");
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const std::string& line : StrevaTest::ReadLines(server->ErrorPath())) {
          if (line.find("client application \"Korvantis Tessavue\"") != std::string::npos) {
            return true;
          }
        }
        return false;
      },
      kGuard))
      << "the server is told the application's name again";
  client.DisconnectFromServer();
  const std::string log = Log();
  EXPECT_NE(log.find(fmt::format("with its streams at tcp://127.0.0.1:{}", server->StreamPort())),
            std::string::npos)
      << log;
  std::size_t newClocks = 0;
  for (std::size_t at = log.find("new clock"); at != std::string::npos;
       at = log.find("new clock", at + 1)) {
    ++newClocks;
  }
  EXPECT_EQ(newClocks, 1u) << "one restart of the server, told once: " << log;
  const std::vector<Collector::Clock> clocks = collector.Clocks();
  ASSERT_EQ(clocks.size(), 1u);
  EXPECT_EQ(clocks[0].start.reason, KorStreva::ClockReason::NewRun);
  EXPECT_NE(clocks[0].start.run, 0u);
}
