// The client against a fake server that speaks the wire protocol from the test, to send
// what a real server never would.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>
#include <zmq.hpp>

#include "StrevaClient.h"
#include "support/TempDir.h"
#include "protocol/StrevaWire.h"
#include "support/StrevaTestSupport.h"

namespace {

using namespace std::chrono_literals;
using namespace KorDataTypes;
namespace Wire = KorStreva::Wire;
using KorStreva::StrevaClient;
using StrevaTest::Collector;
using StrevaTest::WaitFor;

/// How long a wait for what the code must do may take before the test calls it a hang:
/// generous for a sanitizer on a loaded machine (a wait that passes returns at once).
constexpr auto kGuard = 60s;

std::uint16_t PortOf(const std::string& endpoint) {
  return static_cast<std::uint16_t>(std::stoi(endpoint.substr(endpoint.rfind(':') + 1)));
}

/// Answers requests on its own thread (the greeting as `greeting` says, or a proper one),
/// and publishes from the test's thread. The destructor stops and joins the thread.
class FakeServer {
 public:
  explicit FakeServer(std::vector<std::string> greeting = {})
      : mReplies(mContext, zmq::socket_type::rep), mStreams(mContext, zmq::socket_type::xpub) {
    for (zmq::socket_t* s : {&mReplies, &mStreams}) s->set(zmq::sockopt::linger, 0);
    mReplies.bind("tcp://127.0.0.1:*");
    mStreams.bind("tcp://127.0.0.1:*");
    commandPort = PortOf(mReplies.get(zmq::sockopt::last_endpoint));
    mStreamPort = std::to_string(PortOf(mStreams.get(zmq::sockopt::last_endpoint)));
    mGreeting = greeting.empty() ? GreetingOfRun(0) : std::move(greeting);
    mThread = std::thread([this] { Serve(); });
  }
  ~FakeServer() {
    mStop = true;
    mThread.join();
  }

  std::wstring Address() const { return L"127.0.0.1:" + std::to_wstring(commandPort); }

  /// A proper greeting, telling `run` (none when 0, as a server of the old kind greets).
  std::vector<std::string> GreetingOfRun(std::uint64_t run) const {
    std::vector<std::string> greeting = {"OK", Wire::kProtocol, "Fake", "fake-pc", mStreamPort};
    if (run != 0) greeting.push_back(std::to_string(run));
    return greeting;
  }
  /// Greets with `greeting` from now on.
  void SetGreeting(std::vector<std::string> greeting) {
    std::lock_guard lock(mGreetingMutex);
    mGreeting = std::move(greeting);
  }

  /// Waits until a subscription to `topic` arrives.
  bool AwaitSubscription(const std::string& topic) { return AwaitSubscriptionFrom(topic) == topic; }
  /// Waits until a subscription to a topic that begins with `prefix` arrives (an opening's
  /// topic begins with its object's), and gives that topic; empty when none came.
  std::string AwaitSubscriptionFrom(const std::string& prefix) {
    const auto deadline = std::chrono::steady_clock::now() + kGuard;
    while (std::chrono::steady_clock::now() < deadline) {
      zmq::pollitem_t item{mStreams.handle(), 0, ZMQ_POLLIN, 0};
      if (zmq::poll(&item, 1, 100ms) == 0) continue;
      zmq::message_t m;
      if (!mStreams.recv(m) || m.size() < prefix.size() + 1) continue;
      const std::string_view topic(static_cast<const char*>(m.data()) + 1, m.size() - 1);
      if (static_cast<const char*>(m.data())[0] == 1 && topic.substr(0, prefix.size()) == prefix) {
        return std::string(topic);
      }
    }
    return {};
  }

  void Publish(const std::vector<std::string>& frames) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
      mStreams.send(zmq::buffer(frames[i]),
                    i + 1 < frames.size() ? zmq::send_flags::sndmore : zmq::send_flags::none);
    }
  }

  std::uint16_t commandPort = 0;

 private:
  void Serve() {
    while (!mStop) {
      zmq::pollitem_t item{mReplies.handle(), 0, ZMQ_POLLIN, 0};
      if (zmq::poll(&item, 1, 20ms) == 0) continue;
      std::vector<std::string> request;
      for (;;) {
        zmq::message_t m;
        if (!mReplies.recv(m)) break;
        request.push_back(m.to_string());
        if (!m.more()) break;
      }
      std::vector<std::string> reply = {"OK", "1", "CSC1", "CscAcqEnt"};
      if (!request.empty() && request[0] == Wire::kVerbHello) {
        std::lock_guard lock(mGreetingMutex);
        reply = mGreeting;
      }
      for (std::size_t i = 0; i < reply.size(); ++i) {
        mReplies.send(zmq::buffer(reply[i]),
                      i + 1 < reply.size() ? zmq::send_flags::sndmore : zmq::send_flags::none);
      }
    }
  }

  zmq::context_t mContext{1};
  zmq::socket_t mReplies;  // the serving thread's
  zmq::socket_t mStreams;  // the test thread's
  std::string mStreamPort;
  std::mutex mGreetingMutex;
  std::vector<std::string> mGreeting;  // guarded by mGreetingMutex
  std::atomic<bool> mStop{false};
  std::thread mThread;
};

std::string HeaderBytes(Wire::BatchHeader header) {
  return std::string(reinterpret_cast<const char*>(&header), sizeof header);
}

/// `count` CSC records stamped `first`, `first` + 1, ...
std::string CscBytes(int count, uint32_t validSamples = 512, uint64_t first = 100) {
  std::vector<CRRec> records(count);
  for (int i = 0; i < count; ++i) {
    std::memset(&records[i], 0, sizeof(CRRec));
    records[i].TimeStamp = first + i;
    records[i].NumValidSamples = validSamples;
  }
  return StrevaTest::Bytes(records);
}

class StrevaClientProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(client.SetLogFileName(dir.file("client.log").wstring()));
    collector.Attach(client);
  }
  void TearDown() override { collector.hold = false; }
  std::vector<std::string> LogLines(const std::string& containing) const {
    std::vector<std::string> found;
    for (const auto& line : StrevaTest::ReadLines(dir.file("client.log"))) {
      if (line.find(containing) != std::string::npos) found.push_back(line);
    }
    return found;
  }

  KorTest::TempDir dir;
  Collector collector;
  StrevaClient client;
};

TEST_F(StrevaClientProtocolTest, MalformedBatchesAreDroppedAndLogged) {
  FakeServer server;
  ASSERT_TRUE(client.ConnectToServer(server.Address()));
  client.OpenStream(L"CSC1");
  const std::string topic = Wire::BatchTopic("CSC1");
  ASSERT_TRUE(server.AwaitSubscription(topic));

  const std::string good = HeaderBytes(Wire::MakeBatchHeader(CSC, 2));
  auto header = [](auto change) {
    Wire::BatchHeader h = Wire::MakeBatchHeader(CSC, 2);
    change(h);
    return HeaderBytes(h);
  };
  EventRec unterminated;
  std::memset(&unterminated, 'x', sizeof unterminated);
  struct Case {
    const char* what;
    std::vector<std::string> frames;
  };
  const Case cases[] = {
      {"two frames", {topic, good}},
      {"four frames", {topic, good, CscBytes(2), "extra"}},
      {"short header", {topic, good.substr(0, 15), CscBytes(2)}},
      {"bad magic", {topic, header([](auto& h) { h.magic[0] = 'X'; }), CscBytes(2)}},
      {"video records",
       {topic, header([](auto& h) {
          h.recordType = Video;
          h.recordSize = sizeof(VideoRec);
        }),
        std::string(2 * sizeof(VideoRec), '\0')}},
      {"record size off", {topic, header([](auto& h) { h.recordSize = 1040; }), CscBytes(2)}},
      {"zero count", {topic, header([](auto& h) { h.count = 0; }), ""}},
      {"huge count", {topic, header([](auto& h) { h.count = 0x7FFFFFFF; }), CscBytes(2)}},
      {"payload short", {topic, good, CscBytes(2).substr(0, 2087)}},
      {"payload long", {topic, good, CscBytes(3)}},
      {"valid samples 513", {topic, good, CscBytes(2, 513)}},
      {"unterminated event",
       {topic, HeaderBytes(Wire::MakeBatchHeader(Event, 1)),
        StrevaTest::Bytes(std::vector<EventRec>{unterminated})}},
      {"name with zero byte", {topic + std::string("x\0", 2), good, CscBytes(2)}},
      {"name not UTF-8", {topic + "\xff" + std::string(1, '\0'), good, CscBytes(2)}},
  };
  for (const Case& c : cases) server.Publish(c.frames);
  const std::string goodRecords = CscBytes(2);
  server.Publish({topic, good, goodRecords});

  ASSERT_TRUE(WaitFor([&] { return collector.BatchCount() >= 1; }, kGuard));
  std::this_thread::sleep_for(200ms);
  ASSERT_EQ(collector.BatchCount(), 1u) << "only the well-formed batch is delivered";
  EXPECT_EQ(collector.BytesOf(L"CSC1"), goodRecords);
  const auto dropped = LogLines("PROTOCOL stream message dropped");
  EXPECT_EQ(dropped.size(), std::size(cases));
  for (const auto& line : dropped) SCOPED_TRACE(line);
  EXPECT_TRUE(client.AreWeConnected()) << "bad messages do not end the connection";
}

TEST_F(StrevaClientProtocolTest, BatchesOfObjectsNotOpenAreNotDelivered) {
  FakeServer server;
  ASSERT_TRUE(client.ConnectToServer(server.Address()));
  client.OpenStream(L"CSC1");
  ASSERT_TRUE(server.AwaitSubscription(Wire::BatchTopic("CSC1")));
  // SUB filters by prefix: "CSC1" must not pick up "CSC10".
  server.Publish(
      {Wire::BatchTopic("CSC10"), HeaderBytes(Wire::MakeBatchHeader(CSC, 1)), CscBytes(1)});
  server.Publish(
      {Wire::BatchTopic("CSC1"), HeaderBytes(Wire::MakeBatchHeader(CSC, 1)), CscBytes(1)});
  ASSERT_TRUE(WaitFor([&] { return collector.BatchCount() >= 1; }, kGuard));
  std::this_thread::sleep_for(100ms);
  ASSERT_EQ(collector.BatchCount(), 1u);
  EXPECT_EQ(collector.Batches()[0].object, L"CSC1");
}

TEST_F(StrevaClientProtocolTest, BadGreetingsAreRefused) {
  const std::vector<std::vector<std::string>> greetings = {
      {"OK", "STREVA/0", "Fake", "pc", "5000"},
      {"OK", Wire::kProtocol, "Fake", "pc"},
      {"OK", Wire::kProtocol, "Fake", "pc", "0"},
      {"OK", Wire::kProtocol, "Fake", "pc", "70000"},
      {"OK", Wire::kProtocol, "F\xc3", "pc", "5000"},
      {"ERROR", "go away"},
  };
  for (const auto& greeting : greetings) {
    SCOPED_TRACE(::testing::Message()
                 << "greeting of " << greeting.size() << " frames, " << greeting[1]);
    FakeServer server(greeting);
    EXPECT_FALSE(client.ConnectToServer(server.Address()));
    EXPECT_FALSE(client.AreWeConnected());
  }
  EXPECT_GE(LogLines("is not a STREVA/1 greeting").size(), 4u);
}

TEST_F(StrevaClientProtocolTest, HeartbeatsAloneKeepTheConnection) {
  FakeServer server;
  ASSERT_TRUE(client.ConnectToServer(server.Address()));
  ASSERT_TRUE(server.AwaitSubscription(Wire::kHeartbeatTopic));
  // The fake server sends nothing: the connection counts as lost after about 2 s.
  EXPECT_TRUE(client.AreWeConnected());
  ASSERT_TRUE(WaitFor([&] { return !client.AreWeConnected(); }, kGuard));
  // A heartbeat brings it back.
  server.Publish({Wire::kHeartbeatTopic});
  EXPECT_TRUE(WaitFor([&] { return client.AreWeConnected(); }, kGuard));
}

TEST_F(StrevaClientProtocolTest, AProgramBehindItsServerKeepsTheNewestBatchesAndLogsTheRest) {
  FakeServer server;
  ASSERT_TRUE(client.ConnectToServer(server.Address()));
  client.OpenStream(L"CSC1");
  const std::string topic = Wire::BatchTopic("CSC1");
  ASSERT_TRUE(server.AwaitSubscription(topic));
  // Batch i: 1000 records (about 1 MB) stamped from 100 + 1000000 * i on.
  const std::string header = HeaderBytes(Wire::MakeBatchHeader(CSC, 1000));
  auto batch = [&](int i) {
    server.Publish({topic, header, CscBytes(1000, 512, 100 + 1000000ULL * i)});
  };
  // The program takes a long time over the first batch while 40 MB more arrive: the client
  // holds at most 32 MB of them.
  collector.hold = true;
  batch(0);
  ASSERT_TRUE(WaitFor([&] { return collector.InCallback() == 1; }, kGuard));
  constexpr int kBatches = 41;
  for (int i = 1; i < kBatches; ++i) batch(i);
  // A malformed message last: once its drop is logged, the receive thread has taken every
  // batch before it off the network.
  server.Publish({topic, "short header", ""});
  ASSERT_TRUE(
      WaitFor([&] { return !LogLines("PROTOCOL stream message dropped").empty(); }, kGuard));
  collector.hold = false;

  auto firstStamp = [](const std::string& bytes) {
    uint64_t ts = 0;
    if (bytes.size() >= sizeof ts) std::memcpy(&ts, bytes.data(), sizeof ts);
    return ts;
  };
  ASSERT_TRUE(WaitFor(
      [&] { return firstStamp(collector.LastBatchHead(8)) == 100 + 1000000ULL * (kBatches - 1); },
      kGuard))
      << "the newest batch is delivered";
  const std::size_t delivered = collector.BatchCount();
  EXPECT_LE(delivered, 1u + 32u) << "the one held and at most 32 MB that waited";
  // Those dropped were the oldest waiting: what is delivered after the first runs to the end.
  const auto batches = collector.Batches();
  for (std::size_t i = 2; i < batches.size(); ++i) {
    EXPECT_EQ(firstStamp(batches[i].bytes), firstStamp(batches[i - 1].bytes) + 1000000) << i;
  }

  // Every batch not delivered lies in a gap told before the next batch delivered.
  const auto gaps = collector.Gaps();
  uint64_t gapRecords = 0;
  for (const auto& g : gaps) gapRecords += g.gap.droppedRecords;
  std::size_t next = 0;  // of the batches delivered
  for (int i = 0; i < kBatches; ++i) {
    const uint64_t first = 100 + 1000000ULL * i;
    if (next < batches.size() && firstStamp(batches[next].bytes) == first) {
      ++next;
      continue;
    }
    const bool told = std::any_of(gaps.begin(), gaps.end(), [&](const auto& g) {
      return g.afterBatches == next && g.gap.firstTimestamp <= first &&
             first + 999 <= g.gap.lastTimestamp && g.gap.reason == KorStreva::GapReason::FellBehind;
    });
    EXPECT_TRUE(told) << "batch " << i << " was dropped without a gap before batch " << next;
  }

  client.DisconnectFromServer();  // reports what was not reported yet
  // One line at the end of the connection, and one before it for each 10 s the test ran (a
  // sanitizer on a loaded machine takes that long): between them, every batch dropped.
  const auto lines = LogLines("STREAM \"CSC1\": ");
  ASSERT_GE(lines.size(), 1u);
  std::size_t dropped = 0;
  for (const std::string& line : lines) {
    const std::size_t batchesOfLine = std::stoul(line.substr(line.find("\"CSC1\": ") + 8));
    EXPECT_NE(line.find(std::to_string(batchesOfLine * 1000) + " record(s)"), std::string::npos)
        << line;
    dropped += batchesOfLine;
  }
  EXPECT_EQ(delivered + dropped, static_cast<std::size_t>(kBatches)) << lines.back();
  EXPECT_EQ(gapRecords, dropped * 1000);
}

TEST_F(StrevaClientProtocolTest, BatchesLostOnTheWayOrWhileTheServerWasSilentAreGapsInOrder) {
  FakeServer server;
  ASSERT_TRUE(client.ConnectToServer(server.Address()));
  client.OpenStream(L"CSC1");
  const std::string topic = Wire::BatchTopic("CSC1");
  ASSERT_TRUE(server.AwaitSubscription(topic));
  // Batch n: two records stamped 1000 n and 1000 n + 1, numbered n.
  auto publish = [&](uint16_t n) {
    server.Publish(
        {topic, HeaderBytes(Wire::MakeBatchHeader(CSC, 2, n)), CscBytes(2, 512, 1000ULL * n)});
  };
  publish(1);
  publish(2);
  publish(4);  // 3 never arrives
  ASSERT_TRUE(WaitFor([&] { return collector.BatchCount() == 3; }, kGuard));
  // The server falls silent (the connection counts as lost), then is heard again.
  ASSERT_TRUE(WaitFor([&] { return !client.AreWeConnected(); }, kGuard));
  publish(5);
  ASSERT_TRUE(WaitFor([&] { return collector.BatchCount() == 4; }, kGuard));

  const auto gaps = collector.Gaps();
  ASSERT_EQ(gaps.size(), 2u);
  EXPECT_EQ(gaps[0].object, L"CSC1");
  EXPECT_EQ(gaps[0].afterBatches, 2u);
  EXPECT_EQ(gaps[0].gap.firstTimestamp, 2001u);
  EXPECT_EQ(gaps[0].gap.lastTimestamp, 4000u);
  EXPECT_EQ(gaps[0].gap.reason, KorStreva::GapReason::FellBehind);
  EXPECT_EQ(gaps[1].afterBatches, 3u);
  EXPECT_EQ(gaps[1].gap.firstTimestamp, 4001u);
  EXPECT_EQ(gaps[1].gap.lastTimestamp, 5000u);
  EXPECT_EQ(gaps[1].gap.reason, KorStreva::GapReason::ConnectionLost);
  client.DisconnectFromServer();
  EXPECT_EQ(LogLines("1 batch(es) lost before they arrived").size(), 1u);
  EXPECT_EQ(LogLines("records from 4001 to 5000 us may be missing").size(), 1u);
}

TEST_F(StrevaClientProtocolTest, ABatchHeldBackByItsStreamsCloseIsCountedAsLetGo) {
  // Batch 3 comes after a skipped number, with a gap whose callback is held while the stream is
  // closed: the batch reaches the delivery thread after the close and is not delivered.
  FakeServer server;
  ASSERT_TRUE(client.ConnectToServer(server.Address()));
  client.OpenStream(L"CSC1");
  const std::string topic = Wire::BatchTopic("CSC1");
  ASSERT_TRUE(server.AwaitSubscription(topic));
  auto publish = [&](uint16_t n) {
    server.Publish(
        {topic, HeaderBytes(Wire::MakeBatchHeader(CSC, 3, n)), CscBytes(3, 512, 1000ULL * n)});
  };
  publish(1);
  ASSERT_TRUE(WaitFor([&] { return collector.BatchCount() == 1; }, kGuard));
  collector.holdGaps = true;
  publish(3);
  ASSERT_TRUE(WaitFor([&] { return collector.InCallback() == 1; }, kGuard)) << "the gap is told";
  EXPECT_TRUE(client.CloseStream(L"CSC1"));
  collector.holdGaps = false;
  ASSERT_TRUE(WaitFor([&] { return collector.InCallback() == 0; }, kGuard));
  client.DisconnectFromServer();  // logs what was let go
  EXPECT_EQ(collector.BatchCount(), 1u) << "the batch of the closed stream is not delivered";
  EXPECT_EQ(LogLines("\"CSC1\": 1 batch(es) of 3 record(s) waiting were let go").size(), 1u);
}

TEST_F(StrevaClientProtocolTest, ARecordFarAheadWithNothingAfterItIsDeliveredOnceItsWaitEnds) {
  // The stream pauses after a record 5 s ahead of everything before it: nothing tells whether
  // it was a stray, and the receive thread hands it on once it has waited (every stream
  // paused meanwhile).
  FakeServer server;
  ASSERT_TRUE(client.ConnectToServer(server.Address()));
  client.OpenStream(L"CSC1");
  const std::string topic = Wire::BatchTopic("CSC1");
  ASSERT_TRUE(server.AwaitSubscription(topic));
  server.Publish({topic, HeaderBytes(Wire::MakeBatchHeader(CSC, 2)), CscBytes(2, 512, 100)});
  const std::string ahead = CscBytes(1, 512, 5000100);
  server.Publish({topic, HeaderBytes(Wire::MakeBatchHeader(CSC, 1)), ahead});
  ASSERT_TRUE(WaitFor([&] { return collector.BatchCount() == 2; }, kGuard));
  EXPECT_EQ(collector.Batches()[1].bytes, ahead);
  client.DisconnectFromServer();
  EXPECT_TRUE(LogLines("left out").empty());
}

TEST_F(StrevaClientProtocolTest, AGreetingOfAnotherRunIsOneNewClockBeforeAnyRecordOfIt) {
  // The stream is quiet when the server greets under another run: the new clock is told at
  // once, with nothing of the new run yet; a late batch of the old run is let go, and the new
  // run's first batch follows with no gap.
  FakeServer server;
  server.SetGreeting(server.GreetingOfRun(7));
  ASSERT_TRUE(client.ConnectToServer(server.Address()));
  client.OpenStream(L"CSC1");
  const std::string topic = server.AwaitSubscriptionFrom(Wire::BatchTopic("CSC1"));
  ASSERT_FALSE(topic.empty());
  auto publish = [&](std::uint64_t run, uint16_t n, uint64_t first) {
    const Wire::BatchHeaderRun header = Wire::MakeBatchHeaderRun(CSC, 2, n, run);
    server.Publish({topic, std::string(reinterpret_cast<const char*>(&header), sizeof header),
                    CscBytes(2, 512, first)});
  };
  publish(7, 1, 5000000);
  ASSERT_TRUE(WaitFor([&] { return collector.BatchCount() == 1; }, kGuard));
  server.SetGreeting(server.GreetingOfRun(8));
  ASSERT_TRUE(WaitFor([&] { return collector.Clocks().size() == 1; }, kGuard))
      << "the next probe meets the new run";
  const Collector::Clock clock = collector.Clocks()[0];
  EXPECT_EQ(clock.start.reason, KorStreva::ClockReason::NewRun);
  EXPECT_EQ(clock.start.run, 8u);
  EXPECT_EQ(clock.afterBatches, 1u);
  publish(7, 2, 5001000);
  publish(8, 1, 100);
  ASSERT_TRUE(WaitFor([&] { return collector.BatchCount() == 2; }, kGuard));
  std::this_thread::sleep_for(100ms);
  client.DisconnectFromServer();
  const std::vector<Collector::Batch> batches = collector.Batches();
  ASSERT_EQ(batches.size(), 2u) << "the old run's late batch is not delivered";
  EXPECT_EQ(batches[1].bytes, CscBytes(2, 512, 100));
  EXPECT_TRUE(collector.Gaps().empty());
  EXPECT_EQ(collector.Clocks().size(), 1u);
  EXPECT_EQ(LogLines("the server's clock began again (run 8:").size(), 1u);
  EXPECT_EQ(LogLines("\"CSC1\": 2 record(s) of the clock before the new one were let go").size(),
            1u);
}

}  // namespace
