// Records per second end to end over loopback: a publisher in this process sends record
// batches in the wire format; they are received (a) by a bare ZeroMQ SUB socket that only
// counts them (the baseline: raw ZeroMQ throughput of the same messages) and (b) by
// StrevaClient, which checks every message and calls the record callback. Reported per
// case: both rates, their ratio x_raw_zmq (the client's rate over the bare socket's), and
// x_rig, the multiple of a large rig's real rate (128 tetrodes at 50 spikes/s each plus 64
// CSC channels at 32 kHz = 10400 records/s).

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <zmq.hpp>

#include "StrevaClient.h"
#include "protocol/StrevaWire.h"

namespace {

using namespace std::chrono_literals;
using namespace KorDataTypes;
namespace Wire = KorStreva::Wire;
using Clock = std::chrono::steady_clock;

constexpr double kRigRecordsPerSecond = 128 * 50.0 + 64 * 32000.0 / 512;

std::uint16_t PortOf(const std::string& endpoint) {
  return static_cast<std::uint16_t>(std::stoi(endpoint.substr(endpoint.rfind(':') + 1)));
}

struct Message {
  std::string topic;
  std::string header;
  std::string records;
  std::uint32_t count;
};

Message MakeMessage(KorDataType type, const std::string& object, std::uint32_t count) {
  const Wire::BatchHeader h = Wire::MakeBatchHeader(type, count);
  std::string records(count * Wire::StreamRecordSize(type), '\0');
  for (std::size_t i = 0; i < records.size(); ++i) records[i] = static_cast<char>(i * 31);
  if (type == CSC) {
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t valid = 512;
      std::memcpy(records.data() + i * sizeof(CRRec) + offsetof(CRRec, NumValidSamples), &valid, 4);
    }
  }
  return {Wire::BatchTopic(object), std::string(reinterpret_cast<const char*>(&h), sizeof h),
          std::move(records), count};
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

/// Answers the client's greeting on its own thread and publishes from the benchmark's.
class BenchServer {
 public:
  BenchServer()
      : mReplies(mContext, zmq::socket_type::rep), mStreams(mContext, zmq::socket_type::xpub) {
    mReplies.set(zmq::sockopt::linger, 0);
    mStreams.set(zmq::sockopt::linger, 0);
    mStreams.set(zmq::sockopt::sndhwm, 10000);
    mStreams.set(zmq::sockopt::xpub_nodrop, true);  // a benchmark must not lose messages
    mReplies.bind("tcp://127.0.0.1:*");
    mStreams.bind("tcp://127.0.0.1:*");
    commandPort = PortOf(mReplies.get(zmq::sockopt::last_endpoint));
    streamEndpoint = mStreams.get(zmq::sockopt::last_endpoint);
    mThread = std::thread([this] { Serve(); });
  }
  ~BenchServer() {
    mStop = true;
    mThread.join();
  }

  /// Waits until `n` subscriptions have arrived (any topics).
  void AwaitSubscriptions(int n) {
    const auto deadline = Clock::now() + 10s;
    while (n > 0 && Clock::now() < deadline) {
      zmq::pollitem_t item{mStreams.handle(), 0, ZMQ_POLLIN, 0};
      if (zmq::poll(&item, 1, 100ms) == 0) continue;
      zmq::message_t m;
      if (mStreams.recv(m) && m.size() > 0 && static_cast<const char*>(m.data())[0] == 1) --n;
    }
  }

  void Publish(const Message& m) {
    SendFrame(m.topic, true);
    SendFrame(m.header, true);
    SendFrame(m.records, false);
  }

  std::uint16_t commandPort = 0;
  std::string streamEndpoint;

 private:
  void SendFrame(const std::string& bytes, bool more) {
    const auto flags =
        (more ? zmq::send_flags::sndmore : zmq::send_flags::none) | zmq::send_flags::dontwait;
    while (!mStreams.send(zmq::buffer(bytes), flags))
      std::this_thread::yield();  // at the high-water mark
  }

  void Serve() {
    const std::string streamPort = std::to_string(PortOf(streamEndpoint));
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
      std::vector<std::string> reply{"OK", Wire::kProtocol, "Bench", "bench-pc", streamPort};
      if (request.empty() || request[0] != Wire::kVerbHello) reply = {"OK"};
      for (std::size_t i = 0; i < reply.size(); ++i) {
        mReplies.send(zmq::buffer(reply[i]),
                      i + 1 < reply.size() ? zmq::send_flags::sndmore : zmq::send_flags::none);
      }
    }
  }

  zmq::context_t mContext{1};
  zmq::socket_t mReplies;
  zmq::socket_t mStreams;
  std::atomic<bool> mStop{false};
  std::thread mThread;
};

/// A bare SUB socket that counts records, on its own thread.
double RawSeconds(BenchServer& server, const std::vector<Message>& cycle, int cycles) {
  zmq::context_t context{1};
  zmq::socket_t sub(context, zmq::socket_type::sub);
  sub.set(zmq::sockopt::linger, 0);
  sub.set(zmq::sockopt::rcvhwm, 100000);
  std::vector<std::string> topics;
  for (const Message& m : cycle) {
    if (std::find(topics.begin(), topics.end(), m.topic) == topics.end()) topics.push_back(m.topic);
  }
  for (const std::string& t : topics) sub.set(zmq::sockopt::subscribe, t);
  sub.connect(server.streamEndpoint);
  server.AwaitSubscriptions(static_cast<int>(topics.size()));
  std::uint64_t expected = 0;
  for (const Message& m : cycle) expected += m.count;
  expected *= cycles;

  std::atomic<bool> started{false};
  Clock::time_point end;
  std::thread receiver([&] {
    std::uint64_t received = 0;
    while (received < expected) {
      zmq::message_t topic, header, records;
      if (!sub.recv(topic)) continue;
      (void)sub.recv(header);
      (void)sub.recv(records);
      Wire::BatchHeader h;
      std::memcpy(&h, header.data(), sizeof h);
      received += h.count;
      benchmark::DoNotOptimize(records.data());
    }
    end = Clock::now();
  });
  const auto start = Clock::now();
  started = true;
  for (int c = 0; c < cycles; ++c) {
    for (const Message& m : cycle) server.Publish(m);
  }
  receiver.join();
  return std::chrono::duration<double>(end - start).count();
}

struct Counter {
  std::atomic<std::uint64_t> records{0};
  std::uint64_t expected = 0;
  std::atomic<bool> done{false};
  double cpuStart = -1;
  double cpuEnd = 0;
  Clock::time_point end;
};

template <typename Rec>
void Count(void* context, Rec* records, int count, const wchar_t*) {
  auto* c = static_cast<Counter*>(context);
  if (c->cpuStart < 0) c->cpuStart = ThreadCpuSeconds();
  benchmark::DoNotOptimize(records[count - 1].TimeStamp);
  if (c->records.fetch_add(count) + count >= c->expected && !c->done) {
    c->cpuEnd = ThreadCpuSeconds();
    c->end = Clock::now();
    c->done = true;
  }
}

struct ClientRun {
  double seconds;
  double threadCpuSeconds;
};

ClientRun ClientSeconds(BenchServer& server, const std::vector<Message>& cycle, int cycles) {
  Counter counter;
  for (const Message& m : cycle) counter.expected += m.count;
  counter.expected *= cycles;
  KorStreva::StrevaClient client;
  client.SetCallbackFunctionTT(&Count<TTRec>, &counter);
  client.SetCallbackFunctionCSC(&Count<CRRec>, &counter);
  if (!client.ConnectToServer(L"127.0.0.1:" + std::to_wstring(server.commandPort))) return {0, 0};
  std::vector<std::string> topics;
  for (const Message& m : cycle) {
    if (std::find(topics.begin(), topics.end(), m.topic) != topics.end()) continue;
    topics.push_back(m.topic);
    const std::string name = m.topic.substr(1, m.topic.size() - 2);
    client.OpenStream(std::wstring(name.begin(), name.end()));
  }
  // The heartbeat topic and every object's.
  server.AwaitSubscriptions(static_cast<int>(topics.size()) + 1);
  const auto start = Clock::now();
  for (int c = 0; c < cycles; ++c) {
    for (const Message& m : cycle) server.Publish(m);
  }
  const auto deadline = Clock::now() + 60s;
  while (!counter.done && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  client.DisconnectFromServer();
  if (!counter.done) return {0, 0};
  return {std::chrono::duration<double>(counter.end - start).count(),
          counter.cpuEnd - counter.cpuStart};
}

void Report(benchmark::State& state, std::uint64_t records, double raw, const ClientRun& client) {
  state.counters["client_rec_per_s"] = records / client.seconds;
  state.counters["raw_zmq_rec_per_s"] = records / raw;
  state.counters["x_raw_zmq"] = raw / client.seconds;
  state.counters["x_rig"] = records / client.seconds / kRigRecordsPerSecond;
  // Share of one core the receive thread used while saturated.
  state.counters["recv_thread_core"] = client.threadCpuSeconds / client.seconds;
  state.SetItemsProcessed(static_cast<int64_t>(records) * state.iterations());
}

// One object, batches of range(1) records of type range(0).
void BM_OneObject(benchmark::State& state) {
  const auto type = static_cast<KorDataType>(state.range(0));
  const auto batch = static_cast<std::uint32_t>(state.range(1));
  const std::uint64_t records = type == CSC ? 100000 : 200000;
  const int cycles = static_cast<int>(records / batch);
  const std::vector<Message> cycle{MakeMessage(type, "OBJ1", batch)};
  BenchServer server;
  double raw = 0;
  ClientRun client{};
  for (auto _ : state) {
    raw = RawSeconds(server, cycle, cycles);
    client = ClientSeconds(server, cycle, cycles);
    if (client.seconds <= 0) {
      state.SkipWithError("the client did not receive every record");
      return;
    }
    state.SetIterationTime(client.seconds);
  }
  Report(state, records, raw, client);
}

// The rig's mix: 128 tetrode objects and 64 CSC objects, one record a batch, in the rig's
// proportion of 6400 spikes to 4000 CSC records.
void BM_RigMix(benchmark::State& state) {
  std::vector<Message> cycle;
  for (int i = 0; i < 128; ++i)
    cycle.push_back(MakeMessage(Tetrode, "TT" + std::to_string(i + 1), 1));
  for (int i = 0; i < 80; ++i)
    cycle.push_back(MakeMessage(CSC, "CSC" + std::to_string(i % 64 + 1), 1));
  const int cycles = 1000;
  const std::uint64_t records = cycle.size() * static_cast<std::uint64_t>(cycles);
  BenchServer server;
  double raw = 0;
  ClientRun client{};
  for (auto _ : state) {
    raw = RawSeconds(server, cycle, cycles);
    client = ClientSeconds(server, cycle, cycles);
    if (client.seconds <= 0) {
      state.SkipWithError("the client did not receive every record");
      return;
    }
    state.SetIterationTime(client.seconds);
  }
  Report(state, records, raw, client);
}

BENCHMARK(BM_OneObject)
    ->ArgNames({"type", "batch"})
    ->ArgsProduct({{CSC, Tetrode}, {1, 16, 128}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RigMix)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
