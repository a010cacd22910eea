// The batches the loopback server streams, read off the wire by a subscriber inside the test
// (the server a child process on free loopback ports): the numbers of each object's batches.

#include <zmq.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "protocol/StrevaWire.h"
#include "support/StrevaTestSupport.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using namespace KorDataTypes;
using Clock = std::chrono::steady_clock;
using StrevaTest::ServerProcess;
namespace Wire = KorStreva::Wire;

/// One batch as received: its object, its number and the times of its records.
struct Received {
  std::string object;
  std::optional<std::uint16_t> sequence;
  std::vector<std::uint64_t> times;
};

/// A subscriber of the wire protocol on the server's stream port. Subscribing to an object's
/// topic opens its stream, unsubscribing closes it (as the client library does).
class Subscriber {
 public:
  explicit Subscriber(std::uint16_t streamPort) : mSocket(mContext, zmq::socket_type::sub) {
    mSocket.set(zmq::sockopt::linger, 0);
    mSocket.set(zmq::sockopt::rcvhwm, 0);  // keeps every batch: the tests look at them all
    mSocket.set(zmq::sockopt::maxmsgsize, Wire::kMaxStreamMessageBytes);
    mSocket.connect(fmt::format("tcp://127.0.0.1:{}", streamPort));
  }
  void Open(const std::string& object) {
    mSocket.set(zmq::sockopt::subscribe, Wire::BatchTopic(object));
  }
  void Close(const std::string& object) {
    mSocket.set(zmq::sockopt::unsubscribe, Wire::BatchTopic(object));
  }

  /// The next batch, or nothing when none came within `timeout`. A message that is not a
  /// valid batch fails the test.
  std::optional<Received> Next(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      zmq::pollitem_t item{mSocket.handle(), 0, ZMQ_POLLIN, 0};
      if (left.count() <= 0 || zmq::poll(&item, 1, left) == 0) return std::nullopt;
      std::vector<zmq::message_t> frames;
      do {
        frames.emplace_back();
        if (!mSocket.recv(frames.back(), zmq::recv_flags::dontwait)) return std::nullopt;
      } while (frames.back().more());
      std::vector<Wire::FrameView> views;
      for (const zmq::message_t& f : frames) views.push_back({f.data(), f.size()});
      std::string reason;
      const auto batch = Wire::ParseBatch(views.data(), views.size(), reason);
      if (!batch) {
        ADD_FAILURE() << "not a batch: " << reason;
        continue;
      }
      Received received{std::string(batch->objectName), batch->sequence, {}};
      for (std::uint32_t i = 0; i < batch->count; ++i) {
        received.times.push_back(Wire::RecordTimestamp(*batch, i));
      }
      return received;
    }
  }

 private:
  zmq::context_t mContext{1};
  zmq::socket_t mSocket;
};

// ---- Batch numbers ------------------------------------------------------------------------------

TEST(LoopbackServerBatches, EachObjectNumbersItsBatchesFromZeroAndGoesOnAfterAReopen) {
  KorTest::TempDir dir;
  std::vector<CRRec> csc(3);
  for (int i = 0; i < 3; ++i) {
    std::memset(&csc[i], 0, sizeof(CRRec));
    csc[i].TimeStamp = 1000 + 2000ULL * i;
    csc[i].NumValidSamples = 512;
  }
  StrevaTest::WriteRecordFile(dir.file("r.qcs"), StrevaTest::Bytes(csc));
  ServerProcess server(
      dir.path(), {"--object", "SE1:se", "--object", "Ev:event", "--object", "CSC1:csc", "--replay",
                   "R:" + dir.file("r.qcs").string(), "--loop", "--spike-rate", "200",
                   "--event-rate", "200", "--quiet"});
  ASSERT_TRUE(server.Started());
  Subscriber subscriber(server.StreamPort());
  const std::vector<std::string> objects = {"SE1", "Ev", "CSC1", "R"};
  for (const std::string& o : objects) subscriber.Open(o);

  std::map<std::string, std::vector<std::uint16_t>> numbers;
  auto receiveUntil = [&](std::size_t batchesEach) {
    const auto deadline = Clock::now() + 10s;
    auto enough = [&] {
      return std::all_of(objects.begin(), objects.end(),
                         [&](const std::string& o) { return numbers[o].size() >= batchesEach; });
    };
    while (!enough() && Clock::now() < deadline) {
      if (auto batch = subscriber.Next(1s)) {
        ASSERT_TRUE(batch->sequence) << batch->object << ": a batch without its number";
        numbers[batch->object].push_back(*batch->sequence);
      }
    }
    ASSERT_TRUE(enough()) << "fewer than " << batchesEach << " batches of an object in 10 s";
  };
  ASSERT_NO_FATAL_FAILURE(receiveUntil(20));
  for (const std::string& o : objects) {
    SCOPED_TRACE(o);
    const std::vector<std::uint16_t>& n = numbers[o];
    EXPECT_EQ(n.front(), 0) << "the object's first batch since the server started";
    for (std::size_t i = 1; i < n.size(); ++i) {
      EXPECT_EQ(n[i], static_cast<std::uint16_t>(n[i - 1] + 1)) << "batch " << i;
    }
  }

  // Closed and opened again, a stream's batches go on with the numbers that follow (a few
  // may be sent while the server has not seen the close yet; never a number again).
  const std::vector<std::string> reopened = {"SE1", "R"};
  std::map<std::string, std::uint16_t> before;
  for (const std::string& o : reopened) {
    before[o] = numbers[o].back();
    subscriber.Close(o);
  }
  std::this_thread::sleep_for(200ms);
  for (const std::string& o : reopened) {
    numbers[o].clear();
    subscriber.Open(o);
  }
  ASSERT_NO_FATAL_FAILURE(receiveUntil(5));
  for (const std::string& o : reopened) {
    SCOPED_TRACE(o);
    const std::vector<std::uint16_t>& n = numbers[o];
    EXPECT_GT(n.front(), before[o]) << "numbered on after the reopening, not from 0 again";
    for (std::size_t i = 1; i < n.size(); ++i) {
      EXPECT_EQ(n[i], static_cast<std::uint16_t>(n[i - 1] + 1)) << "batch " << i;
    }
  }
}

}  // namespace
