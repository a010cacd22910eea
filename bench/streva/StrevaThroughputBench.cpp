// Records per second end to end over loopback, sent as an acquisition server sends them: a
// server in this process (its greeting with its run, every opening of a stream served apart
// with its batch numbers, heartbeats) plays the streams of a rig, each stream's record times
// advancing at its own rate, from batch to batch and inside each batch, as fast as the
// receiving side takes them. They are received (a) by a bare ZeroMQ SUB socket that only
// counts them and adds up their times (the baseline: raw ZeroMQ receiving the same messages)
// and (b) by StrevaClient, whose record callbacks do the same. Both sides run in turn in one
// run, the shortest pass of each counting (KorBench::InTurn, BestTimes).
//
// Cases: one object in batches of 1, 16 and 128 records (tetrode, CSC); N tetrode streams of
// one-record batches (8, 256, 1,024 streams); the rig's mix (a large rig: 128 tetrodes at 50
// spikes/s, 64 CSC channels at 32 kHz in 512-sample records, an event stream at 50 Hz; one
// record a batch). Counters: x_raw_zmq (the client's rate over the bare socket's), x_rig (the
// client's rate over the large rig's 10,450 records/s), x_8_streams (an N-stream case's
// x_raw_zmq over the 8-stream case's of the same run), client_s and raw_s (the shortest
// passes, for scripts/bench-paired), delivery_thread_core (the share of a core the callbacks'
// thread used in the client's shortest pass).
//
// The sender keeps at most kWindowBytes of records ahead of what the receiving side has taken,
// so that neither side may fall behind far enough to drop: a case fails (an error, and a
// non-zero exit) when a side did not receive every record that was sent, received others, or
// the client told a gap.

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <zmq.hpp>

#include "StrevaClient.h"
#include "bench/BenchSupport.h"
#include "protocol/StrevaWire.h"

namespace {

using namespace std::chrono_literals;
using namespace KorDataTypes;
namespace Wire = KorStreva::Wire;
using Clock = std::chrono::steady_clock;

constexpr double kTetrodeSpikesPerSecond = 50;
constexpr double kCscSamplesPerSecond = 32000;
constexpr double kEventsPerSecond = 50;
constexpr double kRigRecordsPerSecond = 128 * kTetrodeSpikesPerSecond +
                                        64 * kCscSamplesPerSecond / kCscSamplesPerRecord +
                                        kEventsPerSecond;
/// Record bytes the sender keeps at most ahead of what the receiving side took: far below the
/// client's bound of every stream, so a side that keeps up never has to drop.
constexpr std::uint64_t kWindowBytes = 4 << 20;
/// No record taken for this long while some are due: the side lost them (or hangs).
constexpr auto kStallLimit = 10s;
constexpr auto kHeartbeatInterval = 250ms;
/// Passes of each side a case takes. Short passes (a few hundred ms at most) and many of them:
/// the shortest is then one that nothing else on the machine disturbed.
constexpr int kPasses = 5;
/// The time of the streams' start (microseconds of the acquisition's clock).
constexpr std::uint64_t kStartUs = 10'000'000;

std::uint16_t PortOf(const std::string& endpoint) {
  return static_cast<std::uint16_t>(std::stoi(endpoint.substr(endpoint.rfind(':') + 1)));
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

std::size_t TimestampOffset(KorDataType type) {
  return type == Event ? offsetof(EventRec, TimeStamp) : 0;
}

// ---- The streams and what they send -----------------------------------------------------------

/// One acquisition object: its records' type and content, and when they are stamped.
struct Stream {
  std::string name;
  KorDataType type = Invalid;
  /// Its record times (microseconds), ascending.
  std::vector<std::uint64_t> times;
  /// One batch of records as the object fills them but for their times (patched in at
  /// sending).
  std::string records;
};

/// A record of `type` as a rig fills it; `index` varies the channel, cell and waveform.
std::string RecordOf(KorDataType type, int index) {
  std::string bytes(Wire::StreamRecordSize(type), '\0');
  if (type == Tetrode) {
    TTRec r{};
    r.CellNumber = static_cast<std::uint32_t>(index % 5);
    for (int ch = 0; ch < 4; ++ch) {
      for (int s = 0; s < kSpikeSamplesPerChannel; ++s) {
        const double shape = -std::exp(-0.5 * (s - 8) * (s - 8) / 4.0) +
                             0.4 * std::exp(-0.5 * (s - 14) * (s - 14) / 16.0);
        r.Waveform[ch * kSpikeSamplesPerChannel + s] =
            static_cast<std::int16_t>((900 + 100 * ch + 7 * index) * shape);
      }
    }
    std::memcpy(bytes.data(), &r, sizeof r);
  } else if (type == CSC) {
    CRRec r{};
    r.SamplingFrequency = static_cast<std::uint32_t>(kCscSamplesPerSecond);
    r.NumValidSamples = kCscSamplesPerRecord;
    for (int s = 0; s < kCscSamplesPerRecord; ++s) {
      const double t = s / kCscSamplesPerSecond;
      r.Samples[s] =
          static_cast<std::int16_t>(800 * std::sin(2 * std::numbers::pi * 7 * t + index) +
                                    200 * std::sin(2 * std::numbers::pi * 40 * t));
    }
    std::memcpy(bytes.data(), &r, sizeof r);
  } else if (type == Event) {
    EventRec r{};
    r.TtlValue = 1;
    const char text[] = "TTL input, value (0x0001).";
    std::memcpy(r.EventString, text, sizeof text);
    std::memcpy(bytes.data(), &r, sizeof r);
  }
  return bytes;
}

/// Spike times of one unit: `rate` a second on average, no two closer than 1 ms.
std::vector<std::uint64_t> SpikeTimes(double rate, std::uint64_t untilUs, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::exponential_distribution<double> wait(1.0 / (1e6 / rate - 1000));
  std::vector<std::uint64_t> times;
  double t = kStartUs;
  for (;;) {
    t += 1000 + wait(random);
    if (t >= static_cast<double>(untilUs)) return times;
    times.push_back(static_cast<std::uint64_t>(t));
  }
}

/// Times `periodUs` apart from `firstUs` on, before `untilUs`.
std::vector<std::uint64_t> RegularTimes(double periodUs, double firstUs, std::uint64_t untilUs) {
  std::vector<std::uint64_t> times;
  for (double t = firstUs; t < static_cast<double>(untilUs); t += periodUs)
    times.push_back(static_cast<std::uint64_t>(t));
  return times;
}

Stream TetrodeStream(int index, double rate, std::uint64_t untilUs) {
  return {"TT" + std::to_string(index + 1),
          Tetrode,
          SpikeTimes(rate, untilUs, 1000 + static_cast<std::uint64_t>(index)),
          {}};
}
/// The channels of one rig are sampled together: their records share their times.
Stream CscStream(int index, std::uint64_t untilUs) {
  return {"CSC" + std::to_string(index + 1),
          CSC,
          RegularTimes(1e6 * kCscSamplesPerRecord / kCscSamplesPerSecond, kStartUs, untilUs),
          {}};
}
Stream EventStream(std::uint64_t untilUs) {
  return {"Events", Event, RegularTimes(1e6 / kEventsPerSecond, kStartUs + 3100, untilUs), {}};
}

/// One batch to send: records `first` .. `first + count - 1` of stream `stream`.
struct Send {
  std::uint32_t stream;
  std::uint32_t first;
  std::uint32_t count;
};

/// What one case sends, in the order a server sends it: every stream's batches as their last
/// records fall due, the streams of one moment in their order.
struct Playback {
  std::vector<Stream> streams;
  std::vector<Send> sends;
  std::uint64_t records = 0;
  std::uint64_t timestampSum = 0;  ///< of every record sent (modulo 2^64)

  Playback(std::vector<Stream> s, std::uint32_t batch) : streams(std::move(s)) {
    struct Due {
      std::uint64_t time;
      Send send;
    };
    std::vector<Due> due;
    for (std::uint32_t i = 0; i < streams.size(); ++i) {
      Stream& stream = streams[i];
      stream.times.resize(stream.times.size() / batch * batch);  // whole batches only
      for (std::uint32_t first = 0; first < stream.times.size(); first += batch)
        due.push_back({stream.times[first + batch - 1], {i, first, batch}});
      for (int k = 0; k < static_cast<int>(batch); ++k)
        stream.records += RecordOf(stream.type, static_cast<int>(i) + k);
      records += stream.times.size();
      for (std::uint64_t t : stream.times) timestampSum += t;
    }
    std::stable_sort(due.begin(), due.end(),
                     [](const Due& a, const Due& b) { return a.time < b.time; });
    sends.reserve(due.size());
    for (const Due& d : due) sends.push_back(d.send);
  }
};

// ---- The server ---------------------------------------------------------------------------------

/// Answers greetings on its own thread (with its run, so that clients subscribe openings) and
/// publishes from the benchmark's: each stream's batches go to the opening subscribed to it,
/// numbered from 0, with the run in their header.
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

  /// Waits until each of the first `upTo` streams of `streams` has exactly one opening
  /// subscribed and nothing else is (the last pass's subscriber gone), then sends to those
  /// openings from batch 0. On failure, `error` says how far the subscriptions came.
  bool AwaitOpenings(const std::vector<Stream>& streams, std::size_t upTo, std::string& error) {
    mOpenings.assign(streams.size(), Opening{});
    std::map<std::string, std::size_t, std::less<>> indexOf;
    for (std::size_t i = 0; i < streams.size(); ++i) indexOf[streams[i].name] = i;
    std::size_t opened = 0;
    std::size_t others = 0;
    const bool settled = AwaitTopics([&] {
      std::vector<int> counts(streams.size(), 0);
      others = 0;
      for (const std::string& topic : mTopics) {
        const auto parts = Wire::ParseBatchTopic(topic);
        const auto it = indexOf.find(parts->objectName);
        if (it == indexOf.end() || !parts->opening) {
          ++others;
          continue;
        }
        ++counts[it->second];
        mOpenings[it->second] = Opening{topic, 0};
      }
      opened = static_cast<std::size_t>(std::count(counts.begin(), counts.end(), 1));
      return opened == upTo && others == 0;
    });
    if (!settled) {
      error = "subscribed " + std::to_string(opened) + " of " + std::to_string(upTo) +
              " streams in 10 s (" + std::to_string(others) + " other subscriptions)";
    }
    return settled;
  }
  /// Waits until no batch topic is subscribed (the pass's subscriber is gone).
  bool AwaitNoOpenings() {
    return AwaitTopics([&] { return mTopics.empty(); });
  }

  /// Sends one batch of `stream` (index `s` of the streams AwaitOpenings was given), and the
  /// heartbeat when it is due.
  void Publish(Stream& stream, std::size_t s, const Send& send) {
    HeartbeatWhenDue();
    Opening& opening = mOpenings[s];
    const Wire::BatchHeaderRun header =
        Wire::MakeBatchHeaderRun(stream.type, send.count, opening.sequence++, kRun);
    const std::size_t size = Wire::StreamRecordSize(stream.type);
    const std::size_t offset = TimestampOffset(stream.type);
    for (std::uint32_t k = 0; k < send.count; ++k)
      std::memcpy(stream.records.data() + k * size + offset, &stream.times[send.first + k], 8);
    SendFrame(opening.topic.data(), opening.topic.size(), true);
    SendFrame(&header, sizeof header, true);
    SendFrame(stream.records.data(), send.count * size, false);
  }

  /// The heartbeat, every kHeartbeatInterval: also while the sender waits, so that a slow
  /// receiving side never finds the server silent.
  void HeartbeatWhenDue() {
    const auto now = Clock::now();
    if (now < mNextHeartbeat) return;
    SendFrame(Wire::kHeartbeatTopic, 1, false);
    mNextHeartbeat = now + kHeartbeatInterval;
  }

  std::uint16_t commandPort = 0;
  std::string streamEndpoint;

 private:
  static constexpr std::uint64_t kRun = 5917;

  struct Opening {
    std::string topic;
    std::uint16_t sequence = 0;
  };

  void SendFrame(const void* data, std::size_t size, bool more) {
    const auto flags =
        (more ? zmq::send_flags::sndmore : zmq::send_flags::none) | zmq::send_flags::dontwait;
    while (!mStreams.send(zmq::const_buffer(data, size), flags))
      std::this_thread::yield();  // at the high-water mark
  }

  /// Takes the subscriptions as they come (and sends heartbeats meanwhile) until `settled`
  /// holds of the subscribed batch topics, for at most 10 s.
  template <typename Settled>
  bool AwaitTopics(Settled&& settled) {
    const auto deadline = Clock::now() + 10s;
    while (!settled()) {
      if (Clock::now() > deadline) return false;
      HeartbeatWhenDue();
      zmq::pollitem_t item{mStreams.handle(), 0, ZMQ_POLLIN, 0};
      if (zmq::poll(&item, 1, 20ms) == 0) continue;
      zmq::message_t m;
      while (mStreams.recv(m, zmq::recv_flags::dontwait)) {
        if (m.size() < 2) continue;
        const std::string topic(static_cast<const char*>(m.data()) + 1, m.size() - 1);
        if (!Wire::ParseBatchTopic(topic)) continue;  // the heartbeat's
        if (static_cast<const char*>(m.data())[0] == 1) {
          mTopics.push_back(topic);
        } else {
          mTopics.erase(std::remove(mTopics.begin(), mTopics.end(), topic), mTopics.end());
        }
      }
    }
    return true;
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
      std::vector<std::string> reply{"OK",       Wire::kProtocol, "Bench",
                                     "bench-pc", streamPort,      std::to_string(kRun)};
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
  // The benchmark's thread only.
  std::vector<std::string> mTopics;  ///< the batch topics subscribed now
  std::vector<Opening> mOpenings;    ///< the one of each stream
  Clock::time_point mNextHeartbeat{};
};

// ---- The two receiving sides ------------------------------------------------------------------

/// What a receiving side took, written by its receiving thread.
struct Taken {
  std::atomic<std::uint64_t> records{0};
  std::atomic<std::uint64_t> bytes{0};
  std::uint64_t timestampSum = 0;
  std::atomic<std::uint64_t> gaps{0};
  std::atomic<bool> done{false};
  Clock::time_point end;
  double cpuStart = -1;
  double cpuEnd = 0;
};

/// One pass of a side: its seconds from the first batch sent to the last record taken, or
/// why it failed.
struct Pass {
  double seconds = 0;
  double threadCpuSeconds = 0;
  std::string error;
};

/// Waits until `done()` holds; false when the side took no record for kStallLimit meanwhile
/// (it lost them: a time limit only against a hang, whatever the machine's speed) or the
/// client told a gap.
template <typename Done>
bool AwaitTaken(BenchServer& server, const Taken& taken, Done&& done) {
  std::uint64_t records = taken.records;
  auto progressAt = Clock::now();
  while (!done()) {
    if (taken.gaps > 0) return false;
    const auto now = Clock::now();
    if (taken.records != records) {
      records = taken.records;
      progressAt = now;
    } else if (now - progressAt > kStallLimit) {
      return false;
    }
    server.HeartbeatWhenDue();
    std::this_thread::sleep_for(20us);
  }
  return taken.gaps == 0;
}

/// Sends the playback, never more than kWindowBytes of records ahead of `taken`, and waits
/// for the last record; false, with `error`, when the side did not take every record sent or
/// took others, or the client told a gap.
bool SendAll(BenchServer& server, Playback& playback, const Taken& taken, std::string& error) {
  std::uint64_t sent = 0;
  bool taking = true;
  for (const Send& send : playback.sends) {
    Stream& stream = playback.streams[send.stream];
    const auto inWindow = [&] {
      return sent - taken.bytes.load(std::memory_order_relaxed) <= kWindowBytes;
    };
    if (!inWindow()) taking = AwaitTaken(server, taken, inWindow);
    if (!taking || taken.gaps > 0) break;
    server.Publish(stream, send.stream, send);
    sent += std::uint64_t{send.count} * Wire::StreamRecordSize(stream.type);
  }
  if (taking) AwaitTaken(server, taken, [&] { return taken.done.load(); });
  if (taken.gaps > 0) {
    error = "told a gap: it dropped or lost records";
  } else if (!taken.done) {
    error = "did not receive every record (" + std::to_string(taken.records) + " of " +
            std::to_string(playback.records) + ")";
  } else if (taken.timestampSum != playback.timestampSum) {
    error = "received other records than were sent";
  }
  return error.empty();
}

/// Counts a batch's records and adds up their times (`count` records of `size` bytes).
void Take(Taken& taken, const Playback& playback, const std::byte* records, std::uint32_t count,
          std::size_t size, std::size_t offset) {
  if (taken.cpuStart < 0) taken.cpuStart = ThreadCpuSeconds();
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint64_t t = 0;
    std::memcpy(&t, records + i * size + offset, sizeof t);
    taken.timestampSum += t;
  }
  taken.bytes.fetch_add(std::uint64_t{count} * size, std::memory_order_relaxed);
  if (taken.records.fetch_add(count) + count == playback.records) {
    taken.cpuEnd = ThreadCpuSeconds();
    taken.end = Clock::now();
    taken.done = true;
  }
}

/// The baseline: a bare SUB socket on its own thread, subscribed to an opening of every stream
/// (`opening` names this pass's), counting records and adding up their times.
Pass RawPass(BenchServer& server, Playback& playback, std::uint64_t opening) {
  zmq::context_t context{1};
  zmq::socket_t sub(context, zmq::socket_type::sub);
  sub.set(zmq::sockopt::linger, 0);
  sub.set(zmq::sockopt::rcvhwm, 100000);
  sub.set(zmq::sockopt::rcvtimeo, 100);
  // Subscriptions past the high-water mark would be dropped as the socket connects.
  sub.set(zmq::sockopt::sndhwm, 0);
  sub.set(zmq::sockopt::subscribe, Wire::kHeartbeatTopic);
  for (const Stream& s : playback.streams)
    sub.set(zmq::sockopt::subscribe, Wire::BatchTopic(s.name, opening));
  sub.connect(server.streamEndpoint);
  std::string error;
  if (!server.AwaitOpenings(playback.streams, playback.streams.size(), error))
    return {0, 0, "raw ZeroMQ " + error};

  Taken taken;
  std::atomic<bool> stop{false};
  std::thread receiver([&] {
    while (!taken.done && !stop) {
      zmq::message_t topic, header, records;
      if (!sub.recv(topic)) continue;
      if (!topic.more()) continue;  // a heartbeat
      (void)sub.recv(header);
      (void)sub.recv(records);
      Wire::BatchHeader h;
      std::memcpy(&h, header.data(), sizeof h);
      const auto type = static_cast<KorDataType>(h.recordType);
      Take(taken, playback, static_cast<const std::byte*>(records.data()), h.count,
           Wire::StreamRecordSize(type), TimestampOffset(type));
    }
  });
  const auto start = Clock::now();
  Pass pass;
  if (!SendAll(server, playback, taken, pass.error)) pass.error = "raw ZeroMQ " + pass.error;
  stop = true;
  receiver.join();
  if (pass.error.empty()) pass.seconds = std::chrono::duration<double>(taken.end - start).count();
  sub.close();
  if (!server.AwaitNoOpenings() && pass.error.empty()) pass.error = "raw ZeroMQ did not leave";
  return pass;
}

struct ClientTaken {
  Taken taken;
  const Playback* playback = nullptr;
};

template <typename Rec>
void TakeRecords(void* context, Rec* records, int count, const wchar_t*) {
  auto* c = static_cast<ClientTaken*>(context);
  Take(c->taken, *c->playback, reinterpret_cast<const std::byte*>(records),
       static_cast<std::uint32_t>(count), sizeof(Rec), offsetof(Rec, TimeStamp));
}

void TakeGap(void* context, const KorStreva::StreamGap*, const wchar_t*) {
  ++static_cast<ClientTaken*>(context)->taken.gaps;
}

/// StrevaClient connected anew, a stream opened for every object.
Pass ClientPass(BenchServer& server, Playback& playback) {
  ClientTaken c;
  c.playback = &playback;
  KorStreva::StrevaClient client;
  client.SetCallbackFunctionTT(&TakeRecords<TTRec>, &c);
  client.SetCallbackFunctionCSC(&TakeRecords<CRRec>, &c);
  client.SetCallbackFunctionEV(&TakeRecords<EventRec>, &c);
  client.SetCallbackFunctionGap(&TakeGap, &c);
  if (!client.ConnectToServer(L"127.0.0.1:" + std::to_wstring(server.commandPort)))
    return {0, 0, "the client could not connect"};
  // The streams are opened kOpenAtOnce at a time, each step once the server has their
  // subscriptions: the client's stream socket drops subscriptions that find more than its
  // high-water mark (1,000 messages) waiting to go out.
  constexpr std::size_t kOpenAtOnce = 250;
  std::string error;
  for (std::size_t i = 0; i < playback.streams.size(); ++i) {
    const std::string& name = playback.streams[i].name;
    client.OpenStream(std::wstring(name.begin(), name.end()));
    const bool stepDone = (i + 1) % kOpenAtOnce == 0 || i + 1 == playback.streams.size();
    if (stepDone && !server.AwaitOpenings(playback.streams, i + 1, error))
      return {0, 0, "the client " + error};
  }
  const auto start = Clock::now();
  Pass pass;
  if (!SendAll(server, playback, c.taken, pass.error)) pass.error = "the client " + pass.error;
  client.DisconnectFromServer();
  if (pass.error.empty()) {
    pass.seconds = std::chrono::duration<double>(c.taken.end - start).count();
    pass.threadCpuSeconds = c.taken.cpuEnd - c.taken.cpuStart;
  }
  if (!server.AwaitNoOpenings() && pass.error.empty()) pass.error = "the client did not leave";
  return pass;
}

// ---- The cases ----------------------------------------------------------------------------------

/// The 8-stream case's x_raw_zmq in this run, for the others' x_8_streams.
std::optional<double> gEightStreams;

/// Raw ZeroMQ and the client in turn, one pass each an iteration; reports the shortest.
/// Returns the x_raw_zmq of the case (0 on failure).
double Measure(benchmark::State& state, Playback& playback) {
  BenchServer server;
  KorBench::BestTimes best;
  double bestClientCpu = 0;
  int pass = 0;
  std::string error;
  for (auto _ : state) {
    Pass raw, ours;
    KorBench::InTurn(
        pass, [&] { raw = RawPass(server, playback, 1 + static_cast<std::uint64_t>(pass)); },
        [&] { ours = ClientPass(server, playback); });
    ++pass;
    error = !raw.error.empty() ? raw.error : ours.error;
    if (!error.empty()) break;
    best.Baseline(raw.seconds);
    if (ours.seconds < best.ours) bestClientCpu = ours.threadCpuSeconds;
    best.Ours(ours.seconds);
    state.SetIterationTime(ours.seconds);
  }
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return 0;
  }
  const double records = static_cast<double>(playback.records);
  state.counters["records"] = records;
  state.counters["streams"] = static_cast<double>(playback.streams.size());
  state.counters["client_rec_per_s"] = records / best.ours;
  state.counters["raw_zmq_rec_per_s"] = records / best.baseline;
  state.counters["client_s"] = best.ours;
  state.counters["raw_s"] = best.baseline;
  state.counters["x_raw_zmq"] = best.Ratio();
  state.counters["x_rig"] = records / best.ours / kRigRecordsPerSecond;
  state.counters["delivery_thread_core"] = bestClientCpu / best.ours;
  state.SetItemsProcessed(static_cast<std::int64_t>(playback.records) * state.iterations());
  return best.Ratio();
}

/// Record times up to which streams of `recordsPerSecond` together bring `records`.
std::uint64_t UntilUs(double records, double recordsPerSecond) {
  return kStartUs + static_cast<std::uint64_t>(1e6 * records / recordsPerSecond);
}

// One object, batches of range(1) records of type range(0).
void BM_OneObject(benchmark::State& state) {
  const auto type = static_cast<KorDataType>(state.range(0));
  const auto batch = static_cast<std::uint32_t>(state.range(1));
  const double records = type == CSC ? KorBench::Sized(25600, 2048) : KorBench::Sized(51200, 4096);
  std::vector<Stream> streams;
  if (type == CSC) {
    streams.push_back(CscStream(0, UntilUs(records, kCscSamplesPerSecond / kCscSamplesPerRecord)));
  } else {
    streams.push_back(
        TetrodeStream(0, kTetrodeSpikesPerSecond, UntilUs(records, kTetrodeSpikesPerSecond)));
  }
  Playback playback(std::move(streams), batch);
  Measure(state, playback);
}

// range(0) tetrode streams of one-record batches, each at its own rate (25 to 75 spikes/s).
void BM_Streams(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  const double records = KorBench::Sized(50000, 4096);
  const std::uint64_t until = UntilUs(records, n * kTetrodeSpikesPerSecond);
  std::vector<Stream> streams;
  for (int i = 0; i < n; ++i)
    streams.push_back(TetrodeStream(i, 25 + 50.0 * i / std::max(1, n - 1), until));
  Playback playback(std::move(streams), 1);
  const double ratio = Measure(state, playback);
  if (ratio <= 0) return;
  if (n == 8) gEightStreams = ratio;
  if (gEightStreams) state.counters["x_8_streams"] = ratio / *gEightStreams;
}

// The rig's mix, one record a batch.
void BM_RigMix(benchmark::State& state) {
  const std::uint64_t until = UntilUs(KorBench::Sized(50000, 5000), kRigRecordsPerSecond);
  std::vector<Stream> streams;
  for (int i = 0; i < 128; ++i) streams.push_back(TetrodeStream(i, kTetrodeSpikesPerSecond, until));
  for (int i = 0; i < 64; ++i) streams.push_back(CscStream(i, until));
  streams.push_back(EventStream(until));
  Playback playback(std::move(streams), 1);
  Measure(state, playback);
}

BENCHMARK(BM_OneObject)
    ->ArgNames({"type", "batch"})
    ->ArgsProduct({{CSC, Tetrode}, {1, 16, 128}})
    ->Iterations(KorBench::Passes(kPasses))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Streams)
    ->ArgName("streams")
    ->Arg(8)
    ->Arg(256)
    ->Arg(1024)
    ->Iterations(KorBench::Passes(kPasses))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RigMix)
    ->Iterations(KorBench::Passes(kPasses))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

KOR_BENCHMARK_MAIN();
