#include "client/StreamReceiver.h"

#include <cstring>
#include <exception>
#include <string>

#include <fmt/format.h>

#include "client/ClientLog.h"

namespace KorStreva::Detail {

namespace {

using Clock = std::chrono::steady_clock;

/// Longest the receive thread sleeps between looks at its sockets.
constexpr auto kReceivePollInterval = std::chrono::milliseconds(50);
/// Longest the delivery thread waits for a batch before it looks at the stop flag again.
constexpr auto kDeliveryWait = std::chrono::milliseconds(50);
/// Stream messages taken in one go before the control socket is looked at again.
constexpr int kMessagesPerWake = 256;
/// What a waiting batch holds beside its frames' bytes (the message objects, the entry in the
/// queue, the allocations around them), counted against the bound so that it bounds memory
/// also when the batches are small.
constexpr std::size_t kHeldBatchBookkeeping = 512;
/// Batches of fewer record bytes are copied out of the messages they came in (see
/// TakeMessages); the network layer shares its receive buffers of 8 KB among the messages in
/// them, and gives each larger message a buffer of its own.
constexpr std::size_t kCopyBelowBytes = 64 * 1024;
/// Most wakes' worth of messages taken when a stream closes (about 16000 messages).
constexpr int kDrainWakes = 64;
/// Frames kept of one message: one past the largest valid message, so that the count is seen.
constexpr std::size_t kMaxFramesKept = 4;
/// How often a silent server is greeted again, and how long a greeting waits for its answer.
constexpr auto kProbeInterval = std::chrono::milliseconds(1000);
constexpr auto kProbeTimeout = std::chrono::milliseconds(1000);
/// Frames read of a reply to a greeting (one past the longest, so that a longer one is seen).
constexpr std::size_t kMaxGreetingFrames = 7;

}  // namespace

StreamReceiver::StreamReceiver(ClientLog& log, std::atomic<bool>& connected, Deliver deliver,
                               DeliverGap deliverGap, DeliverClock deliverClock, Greeted greeted,
                               std::size_t maxQueuedBytesPerStream, std::uint32_t clientNumber)
    : mLog(log),
      mConnected(connected),
      mDeliver(std::move(deliver)),
      mDeliverGap(std::move(deliverGap)),
      mDeliverClock(std::move(deliverClock)),
      mGreeted(std::move(greeted)),
      mMaxQueuedBytesPerStream(maxQueuedBytesPerStream),
      mClientNumber(clientNumber),
      mQueue(maxQueuedBytesPerStream) {}

StreamReceiver::~StreamReceiver() { Stop(); }

void StreamReceiver::Start(std::unique_ptr<zmq::socket_t> sub,
                           std::unique_ptr<zmq::socket_t> control, Link link) {
  mStop.store(false);
  mQueue.Resume();
  mQueue.StartConnection(link.run);
  mLink = std::move(link);
  mLastHeard = Clock::now();
  mLastDropReport = mLastHeard;
  mLastProbe = {};
  mProbe = {};
  mGreetAgain = false;
  mDelivery = std::thread(&StreamReceiver::DeliveryLoop, this);
  mReceiver = std::thread(&StreamReceiver::ReceiveLoop, this, std::move(sub), std::move(control));
}

void StreamReceiver::Stop() {
  mStop.store(true);
  mQueue.Interrupt();
  if (mReceiver.joinable()) mReceiver.join();
  if (mDelivery.joinable()) mDelivery.join();
  mProbe = {};
  mDeliveryId.store(std::thread::id{});
  mQueue.Clear();
  ReportDropped();
}

// ---- receive thread ------------------------------------------------------------------------

void StreamReceiver::ReceiveLoop(std::unique_ptr<zmq::socket_t> sub,
                                 std::unique_ptr<zmq::socket_t> control) {
  try {
    for (;;) {
      zmq::pollitem_t items[] = {{sub->handle(), 0, ZMQ_POLLIN, 0},
                                 {control->handle(), 0, ZMQ_POLLIN, 0},
                                 {nullptr, 0, ZMQ_POLLIN, 0}};
      if (mProbe.socket) items[2].socket = mProbe.socket->handle();
      zmq::poll(items, mProbe.socket ? 3 : 2, kReceivePollInterval);
      if (mStop.load()) break;
      if ((items[1].revents & ZMQ_POLLIN) && !HandleControl(*control, *sub)) break;
      if (items[0].revents & ZMQ_POLLIN) TakeMessages(*sub);
      const auto now = Clock::now();
      if (mConnected.load() && now - mLastHeard > kLivenessTimeout) {
        mConnected.store(false);
        mQueue.MarkInterrupted();
        mGreetAgain = true;
        mLog.Write("CONNECTION", fmt::format("connection lost: nothing heard from the server "
                                             "for {} ms",
                                             kLivenessTimeout.count()));
      }
      ProbeServer(*sub, mProbe.socket && (items[2].revents & ZMQ_POLLIN));
      mQueue.ReleaseHeld(now);
      if (now - mLastDropReport >= kDropReportInterval) {
        mLastDropReport = now;
        ReportDropped();
      }
    }
  } catch (const zmq::error_t& e) {
    mConnected.store(false);
    mLog.Write("CONNECTION", fmt::format("receive thread stopped: {}", e.what()));
  }
}

void StreamReceiver::ProbeServer(zmq::socket_t& sub, bool answered) {
  const auto now = Clock::now();
  if (answered) {
    std::vector<std::string> reply;
    for (;;) {
      zmq::message_t frame;
      if (!mProbe.socket->recv(frame, zmq::recv_flags::dontwait)) break;
      if (reply.size() < kMaxGreetingFrames) reply.emplace_back(frame.to_string());
      if (!frame.more()) break;
    }
    if (mProbe.naming) {  // the server took the application name (or refused it)
      mProbe = {};
      return;
    }
    const std::optional<Wire::Greeting> greeting = Wire::ParseGreeting(reply);
    if (!greeting) {
      mLog.WriteProtocol(
          fmt::format("the server at {} answered the greeting with {} frames that "
                      "are no {} greeting; dropped",
                      mLink.commandEndpoint, reply.size(), Wire::kProtocol));
      mProbe = {};
      return;
    }
    mGreetAgain = false;
    const std::string streams = mLink.streamEndpointOf(greeting->streamPort);
    if (streams != mLink.streamEndpoint) {
      // A server started again on another stream port: its streams are followed there, with
      // the subscriptions the socket holds.
      sub.disconnect(mLink.streamEndpoint);
      sub.connect(streams);
      mLog.Write("CONNECTION",
                 fmt::format("the server answers again at {}, with its streams at {} (they "
                             "were at {}): connecting to them there",
                             mLink.commandEndpoint, streams, mLink.streamEndpoint));
      mLink.streamEndpoint = streams;
    } else {
      mLog.Write("CONNECTION", fmt::format("the server answers again at {} (streams {})",
                                           mLink.commandEndpoint, streams));
    }
    if (mLink.openings && greeting->run == 0) {
      mLog.Write("CONNECTION",
                 "the server no longer serves openings of streams: its streams "
                 "stay closed until the program connects to it again");
    }
    // Another run is a server that started again: every stream's new clock, told now (a
    // stream that has nothing to send tells it by none of its batches).
    mQueue.ServerRun(greeting->run);
    const std::string application = mGreeted ? mGreeted(*greeting) : std::string();
    if (application.empty() ||
        !mProbe.socket->send(zmq::buffer(std::string_view(Wire::kVerbAppName)),
                             zmq::send_flags::sndmore | zmq::send_flags::dontwait) ||
        !mProbe.socket->send(zmq::buffer(application), zmq::send_flags::dontwait)) {
      mProbe = {};
      return;
    }
    mProbe.naming = true;
    mProbe.sentAt = now;
    return;
  }
  if (mProbe.socket && now - mProbe.sentAt > kProbeTimeout) mProbe = {};  // no answer: anew
  if (!mGreetAgain || mProbe.socket || now - mLastProbe < kProbeInterval) return;
  mLastProbe = now;
  mProbe.socket = std::make_unique<zmq::socket_t>(*mLink.context, zmq::socket_type::req);
  mProbe.socket->set(zmq::sockopt::linger, 0);
  mProbe.socket->set(zmq::sockopt::ipv6, mLink.ipv6);
  mProbe.socket->set(zmq::sockopt::maxmsgsize, static_cast<int64_t>(Wire::kMaxTextBytes + 64));
  mProbe.socket->connect(mLink.commandEndpoint);
  mProbe.sentAt = now;
  if (!mProbe.socket->send(zmq::buffer(std::string_view(Wire::kVerbHello)),
                           zmq::send_flags::sndmore | zmq::send_flags::dontwait) ||
      !mProbe.socket->send(zmq::buffer(std::string_view(Wire::kProtocol)),
                           zmq::send_flags::dontwait)) {
    mProbe = {};
  }
}

std::string StreamReceiver::TopicOf(std::string_view objectName, std::uint64_t generation,
                                    bool openings) const {
  if (!openings) return Wire::BatchTopic(objectName);
  // The client's number, then the opening's generation: unique to this subscription.
  const std::uint64_t opening = (std::uint64_t{mClientNumber} << 32) | (generation & 0xFFFFFFFFu);
  return Wire::BatchTopic(objectName, opening);
}

std::optional<std::uint64_t> StreamReceiver::GenerationOf(std::uint64_t opening) const {
  if ((opening >> 32) != mClientNumber) return std::nullopt;
  return opening & 0xFFFFFFFFu;
}

std::string StreamReceiver::ControlMessage(char op, std::uint64_t generation,
                                           std::string_view objectName) {
  std::string message(1, op);
  if (op == kControlQuit) return message;
  message.append(reinterpret_cast<const char*>(&generation), sizeof generation);
  message += objectName;
  return message;
}

bool StreamReceiver::HandleControl(zmq::socket_t& control, zmq::socket_t& sub) {
  for (;;) {
    zmq::message_t message;
    if (!control.recv(message, zmq::recv_flags::dontwait)) return true;
    const std::string text = message.to_string();
    if (text.empty() || text[0] == kControlQuit) return false;
    std::uint64_t generation = 0;
    if (text.size() < 1 + sizeof generation) continue;  // ControlMessage makes none shorter
    std::memcpy(&generation, text.data() + 1, sizeof generation);
    const std::string_view name = std::string_view(text).substr(1 + sizeof generation);
    const std::string topic = TopicOf(name, generation, mLink.openings);
    if (text[0] == kControlSubscribe) {
      sub.set(zmq::sockopt::subscribe, topic);
      // Whatever is taken off the socket from here on was received under this opening.
      mQueue.Open(name, generation);
    }
    if (text[0] == kControlUnsubscribe) {
      sub.set(zmq::sockopt::unsubscribe, topic);
      // The socket lets no message of the topic out from here on, but those it holds already
      // would pass again once the stream is opened anew (on the object's own topic): take
      // every waiting message now, so that they are filtered out (the rest go to the queue as
      // usual).
      for (int wake = 0; wake < kDrainWakes && TakeMessages(sub) == kMessagesPerWake; ++wake) {
      }
      // A stream opened and closed before this thread took its opening: the close the caller
      // made (Forget) came first, and the opening taken since would stay open in the queue.
      mQueue.Close(name, generation);
    }
  }
}

int StreamReceiver::TakeMessages(zmq::socket_t& sub) {
  int n = 0;
  for (; n < kMessagesPerWake && !mStop.load(); ++n) {
    auto received = std::make_unique<Received>();
    // Room for every frame kept, so that no frame moves once its views are taken (a short
    // frame's bytes live inside the message object).
    received->frames.reserve(kMaxFramesKept);
    zmq::message_t frame;
    if (!sub.recv(frame, zmq::recv_flags::dontwait)) break;
    bool more = frame.more();
    received->frames.push_back(std::move(frame));
    while (more) {
      zmq::message_t next;
      if (!sub.recv(next, zmq::recv_flags::dontwait)) break;
      more = next.more();
      if (received->frames.size() < kMaxFramesKept) received->frames.push_back(std::move(next));
    }
    mLastHeard = Clock::now();
    if (!mConnected.load()) {
      mConnected.store(true);
      mLog.Write("CONNECTION", "server heard again; connection restored");
    }

    Wire::FrameView views[kMaxFramesKept];
    const std::size_t count = received->frames.size();
    received->bytes = kHeldBatchBookkeeping;
    for (std::size_t i = 0; i < count; ++i) {
      views[i] = {received->frames[i].data(), received->frames[i].size()};
      received->bytes += received->frames[i].size();
    }
    if (Wire::IsHeartbeat(views, count)) continue;
    std::string reason;
    std::optional<Wire::BatchView> batch = Wire::ParseBatch(views, count, reason);
    if (!batch) {
      mLog.WriteProtocol("stream message dropped: " + reason);
      continue;
    }
    received->view = *batch;
    received->objectName = std::string(batch->objectName);
    received->view.objectName = received->objectName;
    if (batch->opening) {
      // Sent to an opening: of this client's, its generation; of none (never subscribed), one
      // that matches no stream's, so that the queue lets it go.
      received->generation = GenerationOf(*batch->opening).value_or(0);
    }
    const std::size_t recordBytes =
        std::size_t{batch->count} * Wire::StreamRecordSize(batch->recordType);
    if (recordBytes < kCopyBelowBytes) {
      // A small message's bytes may lie in a receive buffer of the network layer that many
      // messages share: kept waiting, it would hold that whole buffer. Its own copy holds only
      // itself.
      received->owned.assign(batch->records, batch->records + recordBytes);
      received->view.records = received->owned.data();
      received->frames.clear();
      received->bytes = kHeldBatchBookkeeping + received->objectName.size() + recordBytes;
    }
    mQueue.Push(std::move(received));
  }
  return n;
}

void StreamReceiver::Received::Keep(std::uint32_t from, const std::vector<std::uint32_t>& without) {
  const std::size_t size = Wire::StreamRecordSize(view.recordType);
  if (without.empty()) {
    view.records += std::size_t{from} * size;
    view.count -= from;
    return;
  }
  std::vector<std::byte> kept;
  kept.reserve((view.count - from - without.size()) * size);
  auto skip = without.begin();
  for (std::uint32_t i = from; i < view.count; ++i) {
    if (skip != without.end() && *skip == i) {
      ++skip;
      continue;
    }
    const std::byte* record = view.records + std::size_t{i} * size;
    kept.insert(kept.end(), record, record + size);
  }
  owned = std::move(kept);
  frames.clear();
  view.records = owned.data();
  view.count = static_cast<std::uint32_t>(owned.size() / size);
  bytes = kHeldBatchBookkeeping + objectName.size() + owned.size();
}

std::unique_ptr<StreamReceiver::Received> StreamReceiver::Received::CopyOf(std::uint32_t first,
                                                                           std::uint32_t n) const {
  const std::size_t size = Wire::StreamRecordSize(view.recordType);
  auto part = std::make_unique<Received>();
  const std::byte* records = view.records + std::size_t{first} * size;
  part->owned.assign(records, records + std::size_t{n} * size);
  part->objectName = objectName;
  part->view = view;
  part->view.objectName = part->objectName;
  part->view.records = part->owned.data();
  part->view.count = n;
  part->generation = generation;
  part->bytes = kHeldBatchBookkeeping + objectName.size() + part->owned.size();
  return part;
}

std::unique_ptr<StreamReceiver::Received> StreamReceiver::Received::SplitLast() {
  auto last = CopyOf(view.count - 1, 1);
  view.count -= 1;
  return last;
}

void StreamReceiver::ReportDropped() {
  for (const auto& [name, dropped] : mQueue.TakeDropped()) {
    if (dropped.batches > 0) {
      mLog.Write("STREAM",
                 fmt::format("\"{}\": {} batch(es) of {} record(s) ({} bytes held) dropped: the "
                             "program fell behind the server (more than {} bytes for each stream "
                             "waited)",
                             name, dropped.batches, dropped.records, dropped.bytes,
                             mMaxQueuedBytesPerStream));
    }
    if (dropped.letGoBatches > 0) {
      mLog.Write("STREAM", fmt::format("\"{}\": {} batch(es) of {} record(s) waiting were let go: "
                                       "the stream was closed",
                                       name, dropped.letGoBatches, dropped.letGoRecords));
    }
    if (dropped.endedBatches > 0) {
      mLog.Write("STREAM", fmt::format("\"{}\": {} batch(es) of {} record(s) waiting were let go: "
                                       "the connection ended",
                                       name, dropped.endedBatches, dropped.endedRecords));
    }
    if (dropped.oldClockRecords > 0) {
      mLog.Write("STREAM", fmt::format("\"{}\": {} record(s) of the clock before the new one were "
                                       "let go",
                                       name, dropped.oldClockRecords));
    }
    if (dropped.strays > 0) {
      mLog.Write(
          "STREAM",
          fmt::format("\"{}\": {} record(s) left out: stamped more than {} us ahead of "
                      "every stream, and the stream came straight back to its times, or the other "
                      "streams ran on without reaching them",
                      name, dropped.strays, Wire::kOutOfOrderUs));
    }
    if (dropped.skipped > 0) {
      mLog.Write("STREAM", fmt::format("\"{}\": {} batch(es) lost before they arrived (the "
                                       "server's batch numbers skip them)",
                                       name, dropped.skipped));
    }
  }
}

// ---- delivery thread -----------------------------------------------------------------------

void StreamReceiver::DeliveryLoop() {
  mDeliveryId.store(std::this_thread::get_id());
  while (!mStop.load()) {
    std::optional<BatchQueue<Received>::Delivery> next = mQueue.Pop(kDeliveryWait);
    if (!next) continue;
    if (mStop.load()) {
      // Taken out as the connection ends: what it held is let go, and counted so.
      mQueue.GiveBack(std::move(*next));
      continue;
    }
    try {
      if (next->clock) {
        mDeliverClock(*next->clock);
        continue;
      }
      if (next->gap) mDeliverGap(next->object, next->generation, *next->gap);
      if (next->batch && !mDeliver(next->batch->view, next->generation)) {
        mQueue.CountLetGo(next->object, next->batch->Records());
      }
    } catch (const std::exception& e) {
      mLog.Write("ERROR", fmt::format("record callback failed: {}", e.what()));
    }
  }
}

}  // namespace KorStreva::Detail
