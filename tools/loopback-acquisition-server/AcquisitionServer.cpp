/*
 * Serves the loopback acquisition protocol from one thread. Run polls the REP request socket and
 * the XPUB stream socket: requests are answered in HandleRequest, and XPUB subscribe or
 * unsubscribe messages become per-object openings in Subscription. On each batch tick, PublishDue
 * asks every subscribed synthetic source, and then the replay timeline slice by slice, for the
 * records due by server time. SendBatch then sends the one batch held in mBatch to every opening
 * of that object. Bind must succeed before Run, because Run polls the sockets Bind bound and the
 * greeting reports the stream port Bind read back.
 */
#include "AcquisitionServer.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include <fmt/format.h>

#include "protocol/StrevaWire.h"

namespace LoopbackServer {

namespace Wire = KorStreva::Wire;
using Clock = std::chrono::steady_clock;

namespace {

// The heartbeat goes out on the stream socket on its own schedule, apart from the batch interval.
constexpr auto kHeartbeatInterval = std::chrono::milliseconds(250);
// A request with more frames than this is still read to its last frame, but it is refused as
// malformed.
constexpr std::size_t kMaxRequestFrames = 8;

std::uint16_t PortOf(const std::string& endpoint) {
  const auto colon = endpoint.rfind(':');
  auto port = Wire::ParseUnsigned(endpoint.substr(colon + 1), 65535);
  return port ? static_cast<std::uint16_t>(*port) : 0;
}

std::string HostName() {
  // Passing one byte less than the buffer keeps a final zero even when gethostname truncates the
  // name.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

// Splits a command line at blanks; a double-quoted token keeps its blanks.
std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i >= line.size()) break;
    if (line[i] == '"') {
      const auto close = line.find('"', i + 1);
      // An unclosed quote voids the whole line: the empty result makes AnswerCommand refuse it.
      // For example, `-GetADRange "CSC 1"` gives the two tokens "-GetADRange" and "CSC 1".
      if (close == std::string::npos) return {};
      tokens.push_back(line.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      const auto start = i;
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      tokens.push_back(line.substr(start, i - start));
    }
  }
  return tokens;
}

// Folds only single-byte letters through tolower, so "-getadrange" matches "-GetADRange".
bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

AcquisitionServer::AcquisitionServer(Options options)
    : mOptions(std::move(options)),
      mReplay(mOptions.replaySpeed, mOptions.loopReplay, kReplayGatherMs * 1000ULL,
              kReplaySliceMs * 1000ULL, mOptions.batchIntervalMs * 1000ULL),
      mRequests(mContext, zmq::socket_type::rep),
      mStreams(mContext, zmq::socket_type::xpub) {
  // The index counts replayed objects too, so a synthetic object's seed depends on its position
  // among all objects in the options.
  std::uint64_t index = 0;
  for (const ObjectSpec& def : mOptions.objects) {
    Object& o = mObjects.emplace_back();
    o.def = def;
    if (def.replayPath.empty()) {
      o.source = MakeSource(def, mOptions, index);
    } else {
      o.replayMember = mReplay.Add(def.replayPath, def.type);
    }
    ++index;
  }
  for (std::size_t i = 0; i < mObjects.size(); ++i) {
    if (mObjects[i].replayMember) mReplayObjects.push_back(i);  // members are numbered as added
  }
  if (mOptions.computerName.empty()) mOptions.computerName = HostName();
  // This is the zero of NowUs: every stream timestamp counts microseconds from construction on the
  // steady clock.
  mStartNs = Clock::now().time_since_epoch().count();
  // A run of its own, so that a client tells this start from any other.
  std::random_device entropy;
  // The seed mixes two 32-bit draws from random_device with the start time.
  mRandom.seed((static_cast<std::uint64_t>(entropy()) << 32) ^ entropy() ^
               static_cast<std::uint64_t>(mStartNs));
  NewRun();
}

void AcquisitionServer::NewRun() {
  // On the first call `before` is 0, so the loop only rules out 0; on later calls it also rules
  // out the previous run.
  const std::uint64_t before = mRun;
  while (mRun == 0 || mRun == before) mRun = mRandom();
}

AcquisitionServer::~AcquisitionServer() = default;

std::uint64_t AcquisitionServer::NowUs() const {
  return static_cast<std::uint64_t>(Clock::now().time_since_epoch().count() - mStartNs) / 1000;
}

void AcquisitionServer::Note(const std::string& line) const {
  if (!mOptions.quiet) std::fprintf(stderr, "loopback-acquisition-server: %s\n", line.c_str());
}

bool AcquisitionServer::Bind(std::string& error) {
  try {
    // A colon in the bind address is taken to mean IPv6: the host is bracketed in the endpoint,
    // and both sockets get the ipv6 option.
    const bool ipv6 = mOptions.bindAddress.find(':') != std::string::npos;
    auto endpoint = [&](std::uint16_t port) {
      const std::string host = ipv6 ? "[" + mOptions.bindAddress + "]" : mOptions.bindAddress;
      // Port 0 becomes "*", so the system picks the port; the picked ports are read back from
      // last_endpoint further down.
      return port == 0 ? fmt::format("tcp://{}:*", host) : fmt::format("tcp://{}:{}", host, port);
    };
    for (zmq::socket_t* s : {&mRequests, &mStreams}) {
      // With linger 0, unsent messages are dropped when a socket closes, so closing does not wait
      // on them.
      s->set(zmq::sockopt::linger, 0);
      s->set(zmq::sockopt::ipv6, ipv6);
    }
    // Bounds an incoming request frame to the wire's longest text plus 64 bytes.
    mRequests.set(zmq::sockopt::maxmsgsize, static_cast<int64_t>(Wire::kMaxTextBytes + 64));
    mStreams.set(zmq::sockopt::sndhwm, 100000);
    mRequests.bind(endpoint(mOptions.commandPort));
    mStreams.bind(endpoint(mOptions.streamPort));
    mCommandPort = PortOf(mRequests.get(zmq::sockopt::last_endpoint));
    mStreamPort = PortOf(mStreams.get(zmq::sockopt::last_endpoint));
  } catch (const zmq::error_t& e) {
    error = fmt::format("cannot listen on {} (ports {} and {}): {}", mOptions.bindAddress,
                        mOptions.commandPort, mOptions.streamPort, e.what());
    return false;
  }
  return true;
}

int AcquisitionServer::Run(const std::atomic<bool>& stop) {
  const auto interval = std::chrono::milliseconds(mOptions.batchIntervalMs);
  auto nextBatch = Clock::now();
  auto nextHeartbeat = Clock::now();
  try {
    while (!stop.load()) {
      // The poll waits until the earlier of the next batch and the next heartbeat, but never
      // longer than 50 ms, so the stop flag is read at least that often.
      const auto wake = std::min(nextBatch, nextHeartbeat);
      auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now());
      wait = std::clamp(wait, std::chrono::milliseconds(0), std::chrono::milliseconds(50));
      zmq::pollitem_t items[] = {{mRequests.handle(), 0, ZMQ_POLLIN, 0},
                                 {mStreams.handle(), 0, ZMQ_POLLIN, 0}};
      try {
        zmq::poll(items, 2, wait);
      } catch (const zmq::error_t& e) {
        if (e.num() == EINTR) continue;  // a signal: look at the stop flag
        throw;
      }
      // Subscriptions are handled before the batch tick, so a stream opened in this poll can get
      // its first records in this same pass.
      if (items[0].revents & ZMQ_POLLIN) HandleRequest();
      if (items[1].revents & ZMQ_POLLIN) HandleSubscription();
      const auto now = Clock::now();
      if (now >= nextBatch) {
        PublishDue(NowUs());
        // Adding the interval keeps the cadence. For example, with a 20 ms interval, a tick due at
        // 100 ms and handled at 103 ms sets the next one to 120 ms; handled at 145 ms instead, it
        // sets it to 165 ms.
        nextBatch += interval;
        if (nextBatch < now) nextBatch = now + interval;  // fell behind: do not burst
      }
      if (now >= nextHeartbeat) {
        // The heartbeat is a single frame holding only the heartbeat topic; dontwait keeps a full
        // queue from blocking the loop.
        mStreams.send(zmq::buffer(std::string_view(Wire::kHeartbeatTopic)),
                      zmq::send_flags::dontwait);
        nextHeartbeat = now + kHeartbeatInterval;
      }
    }
  } catch (const zmq::error_t& e) {
    std::fprintf(stderr, "loopback-acquisition-server: stopped: %s\n", e.what());
    return 1;
  }
  Note("stopped");
  return 0;
}

void AcquisitionServer::HandleRequest() {
  std::vector<std::string> request;
  bool tooLarge = false;
  // The whole multipart request is read before replying: the REP socket answers it with exactly
  // one reply, built on every branch below.
  for (;;) {
    zmq::message_t frame;
    if (!mRequests.recv(frame, zmq::recv_flags::dontwait)) break;
    if (request.size() < kMaxRequestFrames) {
      request.emplace_back(frame.to_string());
    } else {
      tooLarge = true;
    }
    if (!frame.more()) break;
  }
  std::vector<std::string> reply;
  auto refuse = [&](std::string reason) { reply = {Wire::kStatusError, std::move(reason)}; };
  bool textOk = !tooLarge && !request.empty();
  // The request is refused when any frame fails Wire::FromUtf8.
  for (const std::string& f : request) textOk = textOk && Wire::FromUtf8(f).has_value();
  if (!textOk) {
    refuse("malformed request");
  } else if (request[0] == Wire::kVerbHello) {
    // The greeting needs exactly the protocol frame. The reply gives the stream port that Bind
    // read back and the current run.
    if (request.size() != 2 || request[1] != Wire::kProtocol) {
      refuse(fmt::format("protocol {} expected", Wire::kProtocol));
    } else {
      reply = {Wire::kStatusOk,
               Wire::kProtocol,
               mOptions.applicationName,
               mOptions.computerName,
               std::to_string(mStreamPort),
               std::to_string(mRun)};
    }
  } else if (request[0] == Wire::kVerbObjects && request.size() == 1) {
    // The count comes first, then a name and a type for each object; two objects give five frames
    // in all.
    reply = {Wire::kStatusOk, std::to_string(mObjects.size())};
    for (const Object& o : mObjects) {
      reply.push_back(o.def.name);
      reply.push_back(Wire::ToUtf8(Wire::ObjectTypeOf(o.def.type)));
    }
  } else if (request[0] == Wire::kVerbAppName && request.size() == 2) {
    Note(fmt::format("client application \"{}\"", request[1]));
    reply = {Wire::kStatusOk};
  } else if (request[0] == Wire::kVerbCommand && request.size() == 2) {
    std::string error;
    if (auto answer = AnswerCommand(request[1], error)) {
      reply = {Wire::kStatusOk, *answer};
    } else {
      refuse(error);
    }
  } else {
    // Only the first 64 bytes of an unknown verb are echoed back.
    refuse(fmt::format("unknown request \"{}\"", request[0].substr(0, 64)));
  }
  // Every frame but the last carries sndmore, so the client receives one multipart reply.
  for (std::size_t i = 0; i < reply.size(); ++i) {
    mRequests.send(zmq::buffer(reply[i]),
                   i + 1 < reply.size() ? zmq::send_flags::sndmore : zmq::send_flags::none);
  }
}

std::optional<std::string> AcquisitionServer::AnswerCommand(const std::string& line,
                                                            std::string& error) const {
  const std::vector<std::string> tokens = Tokens(line);
  if (tokens.empty()) {
    error = "empty or badly quoted command";
    return std::nullopt;
  }
  // The command word matches without regard to case; the object name must match exactly. The
  // answer is the name, then the options' A/D minimum and maximum.
  if (EqualsNoCase(tokens[0], "-GetADRange")) {
    if (tokens.size() != 2) {
      error =
          fmt::format("-GetADRange expects 1 argument (an object name), got {}", tokens.size() - 1);
      return std::nullopt;
    }
    for (const Object& o : mObjects) {
      if (o.def.name == tokens[1]) {
        // Tokens 1 and 2 are the minimum and the maximum.
        return fmt::format("{} {} {}", o.def.name, mOptions.adMinimum, mOptions.adMaximum);
      }
    }
    error = fmt::format("-GetADRange: no object named \"{}\"", tokens[1]);
    return std::nullopt;
  }
  error = fmt::format("unknown command \"{}\"", tokens[0].substr(0, 64));
  return std::nullopt;
}

void AcquisitionServer::HandleSubscription() {
  for (;;) {
    zmq::message_t message;
    if (!mStreams.recv(message, zmq::recv_flags::dontwait)) return;
    // An XPUB message's first byte is 1 for a subscribe and 0 for an unsubscribe; the topic
    // follows. Empty messages are skipped.
    if (message.size() < 1) continue;
    const auto* bytes = static_cast<const char*>(message.data());
    Subscription(std::string_view(bytes + 1, message.size() - 1), bytes[0] == 1);
  }
}

void AcquisitionServer::Subscription(std::string_view topic, bool subscribe) {
  const std::optional<Wire::TopicParts> parts = Wire::ParseBatchTopic(topic);
  if (!parts) return;  // the heartbeat's, or none of ours
  for (Object& o : mObjects) {
    if (o.def.name != parts->objectName) continue;
    auto it = std::find_if(o.openings.begin(), o.openings.end(),
                           [&](const Opening& opening) { return opening.topic == topic; });
    // A repeated subscribe, or an unsubscribe of a topic that is not open, changes nothing.
    if (subscribe == (it != o.openings.end())) return;
    if (subscribe) {
      // The stream's start: the object's records from then on (a first opening starts it).
      const std::uint64_t now = NowUs();
      // Only the first opening starts the source or the replay. Later openings join the running
      // stream and begin at sequence 0 with whatever batch comes next.
      if (!o.Subscribed()) {
        std::string error;
        if (!StartStream(o, now, error)) {
          Note(fmt::format("stream \"{}\" cannot start: {}", o.def.name, error));
          // When the start fails, no opening is added, so the object stays unsubscribed and
          // produces nothing.
          return;
        }
        o.sentSinceStart = 0;
        o.endTold = false;
        if (o.replayMember && mReplay.OutOfOrder(*o.replayMember) > 0) {
          Note(fmt::format(
              "replay \"{}\": {} of {} records out of time order, sent in file order "
              "at the time of the record before them",
              o.def.name, mReplay.OutOfOrder(*o.replayMember), mReplay.Records(*o.replayMember)));
        }
      }
      // The opening gets run headers only when the topic parsed with an opening part.
      o.openings.push_back(Opening{std::string(topic), parts->opening.has_value()});
      Note(fmt::format("stream \"{}\" opened at {} us", o.def.name, now));
    } else {
      Note(fmt::format("stream \"{}\" closed ({} records sent)", o.def.name, it->sent));
      o.openings.erase(it);
      // The last opening closing a replayed object closes its member. A synthetic source is left
      // as it is until Start runs again at its next first opening.
      if (!o.Subscribed() && o.replayMember) mReplay.Close(*o.replayMember);
    }
    return;
  }
}

bool AcquisitionServer::StartStream(Object& o, std::uint64_t nowUs, std::string& error) {
  if (o.replayMember) return mReplay.Open(*o.replayMember, nowUs, error);
  // An object with neither a replay member nor a source cannot start.
  return o.source && o.source->Start(nowUs, error);
}

void AcquisitionServer::PublishDue(std::uint64_t nowUs) {
  for (Object& o : mObjects) {
    // Each synthetic source gives at most kMaxBatchRecords records per tick; the rest stay due for
    // later ticks.
    if (!o.Subscribed() || !o.source) continue;
    mBatch.clear();
    SendBatch(o, o.source->Produce(nowUs, kMaxBatchRecords, mBatch));
  }
  // The replay in slices of its round: every object its records of one slice, then the next.
  // (The members of a slice are open, so their objects are subscribed.)
  mReplay.BeginRound(nowUs, kMaxBatchRecords);
  while (mReplay.BeginSlice(mSliceMembers)) {
    if (mReplay.SliceStepsBack()) {
      // The server's clock went back: its batches tell it by a new run, from this slice on.
      NewRun();
      Note(fmt::format("the replay's clock went back (to {} us): new run {}",
                       mReplay.SliceStretchStartUs(), mRun));
    }
    for (std::size_t member : mSliceMembers) {
      // BeginSlice lists replay member numbers; mReplayObjects turns each one into its object's
      // index.
      Object& o = mObjects[mReplayObjects[member]];
      mBatch.clear();
      std::string error;
      const std::uint32_t count = mReplay.Produce(*o.replayMember, mBatch, error);
      // A replay error is only noted; whatever records were produced still go out.
      if (!error.empty()) Note(fmt::format("replay \"{}\": {}", o.def.name, error));
      SendBatch(o, count);
    }
  }
  for (Object& o : mObjects) {
    // The end is noted once per stream start, since endTold is cleared when a first opening starts
    // the stream again.
    if (o.Subscribed() && o.replayMember && !o.endTold && mReplay.Ended(*o.replayMember)) {
      Note(fmt::format("replay \"{}\" ended after {} records", o.def.name, o.sentSinceStart));
      o.endTold = true;
    }
  }
}

void AcquisitionServer::SendBatch(Object& o, std::uint32_t count) {
  if (count == 0) return;
  // Each opening gets three frames: its topic, a header with its own sequence, and the records of
  // mBatch, shared by all openings. The sequence wraps from 65535 to 0.
  for (Opening& opening : o.openings) {
    // The object's topic alone gets the plain header, as from a server of the old kind.
    const Wire::BatchHeaderRun withRun =
        Wire::MakeBatchHeaderRun(o.def.type, count, opening.sequence, mRun);
    const Wire::BatchHeader plain = Wire::MakeBatchHeader(o.def.type, count, opening.sequence);
    ++opening.sequence;
    mStreams.send(zmq::buffer(opening.topic), zmq::send_flags::sndmore);
    if (opening.withRun) {
      mStreams.send(zmq::const_buffer(&withRun, sizeof withRun), zmq::send_flags::sndmore);
    } else {
      mStreams.send(zmq::const_buffer(&plain, sizeof plain), zmq::send_flags::sndmore);
    }
    mStreams.send(zmq::buffer(mBatch), zmq::send_flags::none);
    opening.sent += count;
  }
  // Unlike the per-opening counts, this counts each batch once, however many openings received it.
  o.sentSinceStart += count;
}

}  // namespace LoopbackServer
