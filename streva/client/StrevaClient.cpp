/*
 * Implements the client's public calls through an Impl that owns a request socket on the server's
 * command port, the table of open streams, the user's record, gap and clock callbacks, and one
 * StreamReceiver that is reused for each connection in turn. Connect greets the server, builds a
 * subscriber socket and an in-process control pair, subscribes every stream already open, and
 * starts the receiver; Disconnect sends the quit message, joins the receiver's threads and drops
 * the sockets. OpenStream and CloseStream count the users of each stream under mStateMutex and
 * pass subscription changes through the control pair. The delivery thread calls back into Deliver,
 * DeliverGap and DeliverClock, which check the stream's opening under the lock and then call the
 * user's callback without holding it. The public calls that touch the network or the log run
 * inside Guarded, so zmq and standard exceptions become a log line and false.
 */
#include "StrevaClient.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <unordered_map>

#include <fmt/format.h>
#include <zmq.hpp>

#include "client/ClientLog.h"
#include "client/ServerAddress.h"
#include "client/StreamReceiver.h"
#include "protocol/StrevaWire.h"

namespace KorStreva {

using namespace KorDataTypes;
using Clock = std::chrono::steady_clock;
using Detail::ClientLog;
using Detail::StreamReceiver;

namespace {

/// Resolution plus the server's greeting.
constexpr auto kConnectTimeout = std::chrono::seconds(3);
/// One request and its reply.
constexpr auto kRequestTimeout = std::chrono::seconds(2);

// Counts the clients made in this process; each Impl takes the next value for its control endpoint
// prefix, and ClientNumber mixes the current value into its number.
std::atomic<unsigned> gNextClientId{0};

/// A number of this client's own, part of every opening it subscribes to, so that no two
/// clients of one server share an opening.
std::uint32_t ClientNumber() {
  // A fresh random value per call, so two clients made with the same counter value still differ;
  // the counter term only spreads them further apart.
  std::random_device entropy;
  // Impl builds mControlEndpoint (which increments the counter) before mReceiver, so this reads
  // the counter after this client's own increment on the constructing thread.
  return static_cast<std::uint32_t>(entropy()) ^ (gNextClientId.load() * 0x9E3779B9u);
}

// The copy is made with new[] and includes the terminator (size + 1 characters), so an empty
// string still yields a valid one-character buffer; the caller releases it with
// FreeArray(wchar_t*).
wchar_t* CopyOut(const std::wstring& text) {
  auto* copy = new wchar_t[text.size() + 1];
  std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  return copy;
}

std::string Narrow(const std::wstring& text) { return Wire::ToUtf8(text); }

}  // namespace

class StrevaClient::Impl {
 public:
  // The lambdas capture this; the receiver is declared last, so every member they reach is already
  // built when it starts, and it is destroyed first.
  explicit Impl(std::size_t maxQueuedBytesPerStream)
      : mControlEndpoint(fmt::format("inproc://streva-control-{}", gNextClientId++)),
        mReceiver(
            mLog, mConnected,
            [this](const Wire::BatchView& batch, std::uint64_t generation) {
              return Deliver(batch, generation);
            },
            [this](std::string_view object, std::uint64_t generation, const StreamGap& gap) {
              DeliverGap(object, generation, gap);
            },
            [this](const ClockStart& start) { DeliverClock(start); },
            [this](const Wire::Greeting& greeting) { return GreetedAgain(greeting); },
            maxQueuedBytesPerStream, ClientNumber()) {}
  // Ends any live connection before members are destroyed, so no callback can reach a
  // half-destroyed Impl; this path does not take mConnectMutex.
  ~Impl() { Disconnect("client destroyed"); }

  ClientLog mLog;

  bool Connect(const std::wstring& server);
  bool Disconnect(std::string_view why);
  bool OpenStream(const std::wstring& name);
  bool CloseStream(const std::wstring& name);
  bool GetObjects(wchar_t**& names, wchar_t**& types, int& count);
  bool SetApplicationName(const std::wstring& name);
  bool SendCommand(const std::wstring& command, wchar_t*& reply);
  /// Whether the caller is inside a record callback.
  bool OnCallbackThread() const { return mReceiver.OnDeliveryThread(); }

  template <typename Rec>
  bool SetCallback(RecordCallback<Rec> callback, void* context) {
    // Slots are read under the same lock by DeliverAs, so a callback change takes effect for the
    // next batch, never half-way through one.
    std::lock_guard lock(mStateMutex);
    // The null pointer of type Rec* only selects the Slot overload for that record type.
    Slot(static_cast<Rec*>(nullptr)) = {callback, context};
    return true;
  }
  bool SetGapCallback(GapCallback callback, void* context) {
    std::lock_guard lock(mStateMutex);
    mGap = {callback, context};
    return true;
  }
  bool SetClockCallback(ClockCallback callback, void* context) {
    std::lock_guard lock(mStateMutex);
    mClock = {callback, context};
    return true;
  }

  // Returns a copy taken under the lock, so the caller never reads a string while GreetedAgain or
  // Connect rewrites it.
  std::wstring Text(const std::wstring Impl::*member) {
    std::lock_guard lock(mStateMutex);
    return this->*member;
  }

  std::atomic<bool> mConnected{false};
  std::wstring mServerAppName;   // under mStateMutex
  std::wstring mServerPcName;    // under mStateMutex
  std::wstring mServerAddress;   // under mStateMutex
  std::wstring mConnectError;    // under mStateMutex: why the last Connect failed, or empty
  std::string mApplicationName;  // under mStateMutex: what SetApplicationName told the server

  // Keeps `reason` as the last connect's failure (empty: it succeeded).
  void KeepConnectError(std::string_view reason) {
    std::lock_guard lock(mStateMutex);
    // A reason that is not valid UTF-8 is kept as an empty string, which reads the same as
    // success.
    mConnectError = Wire::FromUtf8(reason).value_or(L"");
  }

 private:
  // The callback and its context are copied together under mStateMutex, so a delivery never pairs
  // one user's callback with another's context.
  template <typename Rec>
  struct CallbackSlot {
    RecordCallback<Rec> callback = nullptr;
    void* context = nullptr;
  };

  struct GapSlot {
    GapCallback callback = nullptr;
    void* context = nullptr;
  };
  struct ClockSlot {
    ClockCallback callback = nullptr;
    void* context = nullptr;
  };

  // Overloads chosen by a null tag pointer; they give SetCallback and DeliverAs one template for
  // all five record types.
  CallbackSlot<SERec>& Slot(SERec*) { return mSE; }
  CallbackSlot<STRec>& Slot(STRec*) { return mST; }
  CallbackSlot<TTRec>& Slot(TTRec*) { return mTT; }
  CallbackSlot<CRRec>& Slot(CRRec*) { return mCSC; }
  CallbackSlot<EventRec>& Slot(EventRec*) { return mEV; }

  // One connection's endpoints and control sender; made by Connect, ended by Disconnect.
  struct Session {
    std::string commandEndpoint;
    std::string streamEndpoint;
    bool ipv6 = false;
    // Owned by the session but reached through mControl, which is set and cleared under
    // mStateMutex.
    std::unique_ptr<zmq::socket_t> controlSend;  // under mStateMutex
  };

  std::unique_ptr<zmq::socket_t> MakeRequestSocket(const std::string& endpoint, bool ipv6);
  std::optional<std::vector<std::string>> Exchange(const std::vector<std::string>& request,
                                                   Clock::time_point deadline, std::string& error);
  std::optional<std::vector<std::string>> Request(const std::vector<std::string>& request,
                                                  std::string_view what);
  void SendControl(const std::string& message);  // mStateMutex held
  // Delivery thread.
  /// False when the batch's opening was closed meanwhile: it is not handed on.
  bool Deliver(const Wire::BatchView& batch, std::uint64_t generation);
  void DeliverGap(std::string_view objectName, std::uint64_t generation, const StreamGap& gap);
  void DeliverClock(const ClockStart& start);
  /// Receive thread: the greeting of a server that answered again; the application name to
  /// tell it again.
  std::string GreetedAgain(const Wire::Greeting& greeting);
  /// Whether a batch or gap of `objectName` received under its opening `generation` is still
  /// the open stream's. mStateMutex held.
  bool IsOpenStreamLocked(std::string_view objectName, std::uint64_t generation) const;
  template <typename Rec>
  bool DeliverAs(const Wire::BatchView& batch, std::uint64_t generation);
  const std::wstring& WideName(std::string_view utf8);

  zmq::context_t mContext{1};
  /// The client's own prefix of its connections' control channels (inproc endpoints).
  const std::string mControlEndpoint;

  // Lock order: mConnectMutex, then mRequestMutex, then mStateMutex.
  std::mutex mConnectMutex;           // serialises Connect and Disconnect
  // Grows with each connection attempt that reaches the socket setup, and is never reset, so each
  // connection's control endpoint name is new.
  std::uint64_t mConnections = 0;     // under mConnectMutex: made so far
  std::unique_ptr<Session> mSession;  // under mConnectMutex

  std::mutex mRequestMutex;
  std::unique_ptr<zmq::socket_t> mRequest;  // under mRequestMutex
  std::string mRequestEndpoint;             // under mRequestMutex
  bool mRequestIpv6 = false;                // under mRequestMutex

  /// One open stream: how many users it has and which opening it is (a stream closed by its
  /// last user and opened again is a new opening, so that nothing received for the old one
  /// reaches the new one's callbacks).
  struct OpenStreamState {
    // An entry with zero users is erased, so any entry found in the map is in use.
    int users = 0;  ///< > 0
    // Taken from mLastGeneration when the first user opens the stream. Example: open A (generation
    // 1), close A, open A again: generation 2, and a batch still tagged 1 fails
    // IsOpenStreamLocked.
    std::uint64_t generation = 0;
  };

  std::mutex mStateMutex;
  std::map<std::string, OpenStreamState, std::less<>> mStreamUsers;  // by UTF-8 name
  std::uint64_t mLastGeneration = 0;                                 // the last opening's
  // Null while no connection is live; SendControl then does nothing, and Connect subscribes the
  // streams from mStreamUsers instead.
  zmq::socket_t* mControl = nullptr;  // the session's control sender, or null
  CallbackSlot<SERec> mSE;
  CallbackSlot<STRec> mST;
  CallbackSlot<TTRec> mTT;
  CallbackSlot<CRRec> mCSC;
  CallbackSlot<EventRec> mEV;
  GapSlot mGap;
  ClockSlot mClock;

  // Delivery thread only.
  std::unordered_map<std::string, std::wstring> mWideNames;

  // The receive path of every connection in turn (after the members it uses).
  StreamReceiver mReceiver;
};

std::unique_ptr<zmq::socket_t> StrevaClient::Impl::MakeRequestSocket(const std::string& endpoint,
                                                                     bool ipv6) {
  // A REQ socket enforces strict send-then-receive order, which is why Exchange rebuilds it after
  // any failed exchange.
  auto socket = std::make_unique<zmq::socket_t>(mContext, zmq::socket_type::req);
  // Zero linger lets a replaced or reset socket close at once, without holding an unsent request.
  socket->set(zmq::sockopt::linger, 0);
  socket->set(zmq::sockopt::ipv6, ipv6);
  // Bounds a reply at the largest text plus a margin; a longer message is refused by the network
  // layer rather than held in memory.
  socket->set(zmq::sockopt::maxmsgsize, static_cast<int64_t>(Wire::kMaxTextBytes + 64));
  socket->connect(endpoint);
  return socket;
}

// mRequestMutex held. On failure the socket is replaced, because a REQ socket whose reply
// never came cannot send again.
std::optional<std::vector<std::string>> StrevaClient::Impl::Exchange(
    const std::vector<std::string>& request, Clock::time_point deadline, std::string& error) {
  // Only Connect creates the socket; Request checks mConnected first, and this covers a disconnect
  // that happens in between.
  if (!mRequest) {
    error = "not connected";
    return std::nullopt;
  }
  auto fail = [&](std::string reason) -> std::optional<std::vector<std::string>> {
    error = std::move(reason);
    // The replacement connects to the same endpoint, so the next request starts in the sending
    // state.
    mRequest = MakeRequestSocket(mRequestEndpoint, mRequestIpv6);
    return std::nullopt;
  };
  for (std::size_t i = 0; i < request.size(); ++i) {
    // Every frame but the last carries the more flag, so the server receives the request as one
    // multi-frame message; dontwait turns a full queue into a failure instead of a block.
    const auto flags = (i + 1 < request.size() ? zmq::send_flags::sndmore : zmq::send_flags::none) |
                       zmq::send_flags::dontwait;
    if (!mRequest->send(zmq::buffer(request[i]), flags))
      return fail("the request could not be queued");
  }
  zmq::pollitem_t item{mRequest->handle(), 0, ZMQ_POLLIN, 0};
  for (;;) {
    // Recomputed on each pass, so a poll that wakes without input waits only for what is left
    // before the deadline.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return fail("no reply in time");
    if (zmq::poll(&item, 1, left) > 0) break;
  }
  std::vector<std::string> reply;
  // Allows two frames for each of up to kMaxObjects objects, plus two; the check below runs before
  // each frame is added, so a reply of exactly maxFrames frames is accepted and the next frame
  // fails.
  const std::size_t maxFrames = 2 + 2 * Wire::kMaxObjects;
  for (;;) {
    zmq::message_t frame;
    // Once poll has reported input, the whole multi-part message is already present, so a
    // non-blocking receive that finds nothing means the reply is broken.
    if (!mRequest->recv(frame, zmq::recv_flags::dontwait)) return fail("the reply broke off");
    if (reply.size() == maxFrames) return fail("the reply has too many frames");
    reply.emplace_back(frame.to_string());
    if (!frame.more()) break;
  }
  return reply;
}

std::optional<std::vector<std::string>> StrevaClient::Impl::Request(
    const std::vector<std::string>& request, std::string_view what) {
  // Checked before taking the lock, so a request while the server is silent fails at once instead
  // of waiting for kRequestTimeout.
  if (!mConnected.load()) {
    mLog.Write("REQUEST", fmt::format("{} refused: not connected", what));
    return std::nullopt;
  }
  std::lock_guard lock(mRequestMutex);
  std::string error;
  auto reply = Exchange(request, Clock::now() + kRequestTimeout, error);
  if (!reply) {
    mLog.Write("REQUEST", fmt::format("{} failed: {}", what, error));
    return std::nullopt;
  }
  std::string reason;
  // Only kOk returns the reply; an error status and a reply without a readable status are both
  // logged and become nullopt.
  switch (Wire::ParseReplyStatus(*reply, reason)) {
    case Wire::ReplyStatus::kOk: break;
    case Wire::ReplyStatus::kError:
      mLog.Write("REQUEST", fmt::format("{} refused by the server: {}", what, reason));
      return std::nullopt;
    case Wire::ReplyStatus::kMalformed:
      mLog.WriteProtocol(fmt::format("{}: reply without a status dropped", what));
      return std::nullopt;
  }
  return reply;
}

bool StrevaClient::Impl::Connect(const std::wstring& server) {
  // Connect may Disconnect, and Stop joins the delivery thread, which here is the calling thread.
  if (OnCallbackThread()) {
    mLog.Write("CONNECTION", "connect refused: called from a record callback");
    KeepConnectError("called from a record callback");
    return false;
  }
  std::lock_guard connectLock(mConnectMutex);
  const std::string serverText = Narrow(server);
  // A second Connect replaces the first connection; the streams stay in mStreamUsers and are
  // subscribed again below.
  if (mSession) Disconnect("connecting anew");

  const auto deadline = Clock::now() + kConnectTimeout;
  std::string error;
  // ResolveHost runs only when the spec parsed, so error holds whichever step failed first.
  auto parsed = Detail::ParseServerSpec(serverText, Wire::kDefaultCommandPort, error);
  std::optional<Detail::ResolvedAddress> address;
  if (parsed) address = Detail::ResolveHost(parsed->host, deadline, error);
  if (!address) {
    mLog.Write("CONNECTION", fmt::format("connect to \"{}\" failed: {}", serverText, error));
    KeepConnectError(error);
    return false;
  }
  auto session = std::make_unique<Session>();
  session->commandEndpoint = Detail::TcpEndpoint(*address, parsed->port);
  session->ipv6 = address->ipv6;

  std::vector<std::string> greeting;
  {
    // The request endpoint is stored first so that a failing Exchange rebuilds its socket against
    // this server, not the previous one.
    std::lock_guard requestLock(mRequestMutex);
    mRequestEndpoint = session->commandEndpoint;
    mRequestIpv6 = session->ipv6;
    mRequest = MakeRequestSocket(mRequestEndpoint, mRequestIpv6);
    auto reply = Exchange({Wire::kVerbHello, Wire::kProtocol}, deadline, error);
    if (!reply) {
      // Drops the socket that the failed Exchange rebuilt, so no request reaches a server that
      // never answered the greeting.
      mRequest.reset();
      mLog.Write("CONNECTION", fmt::format("connect to \"{}\" ({}) failed: {}", serverText,
                                           session->commandEndpoint, error));
      KeepConnectError(error);
      return false;
    }
    greeting = std::move(*reply);
  }
  std::optional<Wire::Greeting> parsedGreeting = Wire::ParseGreeting(greeting);
  if (!parsedGreeting) {
    {
      std::lock_guard requestLock(mRequestMutex);
      mRequest.reset();
    }
    mLog.WriteProtocol(
        fmt::format("connect to \"{}\": greeting of {} frames is not a {} "
                    "greeting; dropped",
                    serverText, greeting.size(), Wire::kProtocol));
    KeepConnectError("the server's greeting was not understood");
    return false;
  }
  session->streamEndpoint = Detail::TcpEndpoint(*address, parsedGreeting->streamPort);
  // A server that tells its run serves openings: each stream opening subscribes to its own.
  const bool openings = parsedGreeting->run != 0;

  try {
    auto sub = std::make_unique<zmq::socket_t>(mContext, zmq::socket_type::sub);
    sub->set(zmq::sockopt::linger, 0);
    sub->set(zmq::sockopt::ipv6, session->ipv6);
    // Limits how many messages can wait before the receive thread takes them; beyond that the
    // network layer drops them.
    sub->set(zmq::sockopt::rcvhwm, StreamReceiver::kReceiveHighWaterMark);
    sub->set(zmq::sockopt::maxmsgsize, Wire::kMaxStreamMessageBytes);
    // The heartbeat topic is always subscribed, since silence on it is what marks the server as
    // lost.
    sub->set(zmq::sockopt::subscribe, Wire::kHeartbeatTopic);
    sub->connect(session->streamEndpoint);
    // A channel of this connection's own: the network layer lets go of the name of the last
    // one only when its own thread gets to it, which may come after this.
    const std::string controlEndpoint = fmt::format("{}-{}", mControlEndpoint, ++mConnections);
    // The receiver binds its end before the sender connects, so the sender attaches to a bound
    // inproc endpoint.
    auto controlReceive = std::make_unique<zmq::socket_t>(mContext, zmq::socket_type::pair);
    controlReceive->set(zmq::sockopt::linger, 0);
    // Zero means no limit for these high-water marks, so subscription changes wait in the queue
    // instead of being dropped.
    controlReceive->set(zmq::sockopt::rcvhwm, 0);  // no subscription change is ever dropped
    controlReceive->bind(controlEndpoint);
    session->controlSend = std::make_unique<zmq::socket_t>(mContext, zmq::socket_type::pair);
    session->controlSend->set(zmq::sockopt::linger, 0);
    session->controlSend->set(zmq::sockopt::sndhwm, 0);
    session->controlSend->connect(controlEndpoint);

    std::size_t resubscribed = 0;
    {
      std::lock_guard stateLock(mStateMutex);
      // Each open stream is subscribed with its current generation and registered with the
      // receiver before Start, so the first batches are already tied to the right opening.
      for (const auto& [name, open] : mStreamUsers) {
        sub->set(zmq::sockopt::subscribe, mReceiver.TopicOf(name, open.generation, openings));
        mReceiver.Open(name, open.generation);
        ++resubscribed;
      }
      // Set under the same lock as the resubscription, so an OpenStream that runs afterwards sends
      // its change through the control channel rather than being missed.
      mControl = session->controlSend.get();
      mServerAppName = parsedGreeting->application;
      mServerPcName = parsedGreeting->computer;
      // The form ConnectToServer takes back (a configuration script stores it).
      std::string shown = address->numeric;
      // Only a port other than the default is shown. Example: numeric address A on port 5000
      // becomes "A:5000", or "[A]:5000" for IPv6; on the default port it stays "A".
      if (parsed->port != Wire::kDefaultCommandPort) {
        shown = address->ipv6 ? fmt::format("[{}]:{}", address->numeric, parsed->port)
                              : fmt::format("{}:{}", address->numeric, parsed->port);
      }
      // A numeric address that fails the UTF-8 conversion is shown as empty.
      mServerAddress = Wire::FromUtf8(shown).value_or(L"");
    }
    // Set before Start so that requests made as soon as the receiver runs are not refused; the
    // receive thread clears it if the server falls silent.
    mConnected.store(true);
    StreamReceiver::Link link;
    link.commandEndpoint = session->commandEndpoint;
    link.ipv6 = session->ipv6;
    link.streamEndpoint = session->streamEndpoint;
    // Copies the resolved address into the lambda, so the receive thread can follow a server that
    // names a new stream port without reaching back into Connect's locals.
    link.streamEndpointOf = [resolved = *address](std::uint16_t port) {
      return Detail::TcpEndpoint(resolved, port);
    };
    link.openings = openings;
    link.run = parsedGreeting->run;
    link.context = &mContext;
    mReceiver.Start(std::move(sub), std::move(controlReceive), std::move(link));
    mLog.Write(
        "CONNECTION",
        fmt::format("connected to \"{}\" at {} (streams {}): application \"{}\", "
                    "computer \"{}\"{}; {} open stream(s) subscribed again",
                    serverText, session->commandEndpoint, session->streamEndpoint, greeting[2],
                    greeting[3], openings ? fmt::format(", run {}", parsedGreeting->run) : "",
                    resubscribed));
  } catch (const zmq::error_t& e) {
    {
      // Undoes what the state block set, so later opens wait for a connection instead of writing
      // to a control socket that is about to be destroyed.
      std::lock_guard stateLock(mStateMutex);
      mControl = nullptr;
    }
    mConnected.store(false);
    std::lock_guard requestLock(mRequestMutex);
    mRequest.reset();
    mLog.Write("CONNECTION", fmt::format("connect to \"{}\" failed: {}", serverText, e.what()));
    KeepConnectError(e.what());
    return false;
  }
  // An empty reason clears the stored error after a successful connect.
  KeepConnectError({});
  // Stored only on success, so a failed Connect leaves no session for Disconnect to end.
  mSession = std::move(session);
  return true;
}

// mConnectMutex held by the caller, or called from the destructor.
bool StrevaClient::Impl::Disconnect(std::string_view why) {
  // Returns false when there is nothing to end.
  if (!mSession) return false;
  {
    std::lock_guard stateLock(mStateMutex);
    // The quit goes out before mControl is cleared, and under the lock, so no subscription change
    // can follow it into the channel.
    SendControl(StreamReceiver::ControlMessage(StreamReceiver::kControlQuit));
    mControl = nullptr;
  }
  // Returns only after both threads are joined; nothing below runs while a callback is in
  // progress.
  mReceiver.Stop();
  // Cleared only after the delivery thread, its sole user, has been joined.
  mWideNames.clear();
  // The sender goes after the receiver has stopped reading from its peer.
  mSession->controlSend.reset();
  {
    std::lock_guard requestLock(mRequestMutex);
    mRequest.reset();
  }
  mConnected.store(false);
  mLog.Write("CONNECTION",
             fmt::format("disconnected from {} ({})", mSession->commandEndpoint, why));
  mSession.reset();
  return true;
}

// Caller holds mStateMutex, which orders the control messages the way the user-count changes
// happen.
void StrevaClient::Impl::SendControl(const std::string& message) {
  if (mControl == nullptr) return;
  // The PAIR peer is in this process; the send only fails if its queue is full.
  if (!mControl->send(zmq::buffer(message), zmq::send_flags::dontwait)) {
    mLog.Write("STREAM", "control queue full; subscription change lost");
  }
}

bool StrevaClient::Impl::OpenStream(const std::wstring& name) {
  // Names are keyed by their UTF-8 form, the same form the receiver and the batch topics use.
  const std::string key = Narrow(name);
  if (key.empty() || key.size() > Wire::kMaxNameBytes) {
    mLog.Write("STREAM", fmt::format("open of \"{}\" refused: not an object name", key));
    return false;
  }
  std::lock_guard lock(mStateMutex);
  // operator[] creates a zero-user entry for a new name, which the increment below makes valid.
  OpenStreamState& open = mStreamUsers[key];
  // Only the first user subscribes; the later ones share the opening and its generation.
  if (++open.users == 1) {
    open.generation = ++mLastGeneration;
    SendControl(
        StreamReceiver::ControlMessage(StreamReceiver::kControlSubscribe, open.generation, key));
  }
  // The stream is counted either way; false only means no connection will carry it until the next
  // Connect subscribes it.
  const bool live = mControl != nullptr;
  mLog.Write("STREAM", fmt::format("open \"{}\": {} user(s){}", key, open.users,
                                   live ? "" : ", waiting for a connection"));
  return live;
}

bool StrevaClient::Impl::CloseStream(const std::wstring& name) {
  const std::string key = Narrow(name);
  std::lock_guard lock(mStateMutex);
  auto it = mStreamUsers.find(key);
  if (it == mStreamUsers.end()) {
    mLog.Write("STREAM", fmt::format("close \"{}\" ignored: no open stream", key));
    return false;
  }
  // Example: with two users, the first close leaves one and sends nothing; the second close
  // unsubscribes and erases the entry.
  const int users = --it->second.users;
  if (users == 0) {
    SendControl(StreamReceiver::ControlMessage(StreamReceiver::kControlUnsubscribe,
                                               it->second.generation, key));
    mStreamUsers.erase(it);
    // What waits is let go now; a batch still on its way is not delivered (its opening is
    // gone), and the next opening starts afresh whatever the receive thread took meanwhile.
    mReceiver.Forget(key);
  }
  mLog.Write("STREAM", fmt::format("close \"{}\": {} user(s) left", key, users));
  return true;
}

bool StrevaClient::Impl::GetObjects(wchar_t**& names, wchar_t**& types, int& count) {
  // The outputs are reset first, so every failure path leaves them empty.
  names = nullptr;
  types = nullptr;
  count = 0;
  auto reply = Request({Wire::kVerbObjects}, "object list");
  if (!reply) return false;
  std::string reason;
  std::optional<std::vector<Wire::ServerObject>> objects = Wire::ParseObjectList(*reply, reason);
  if (!objects) {
    mLog.WriteProtocol(reason + "; list dropped");
    return false;
  }
  const std::size_t n = objects->size();
  // The caller owns both arrays and each string in them, and frees each string and each array with
  // FreeArray.
  names = new wchar_t*[n];
  types = new wchar_t*[n];
  for (std::size_t i = 0; i < n; ++i) {
    names[i] = CopyOut((*objects)[i].name);
    types[i] = CopyOut((*objects)[i].type);
  }
  // n is bounded by the reply's frame limit in Exchange, so the cast to int keeps its value.
  count = static_cast<int>(n);
  mLog.Write("REQUEST", fmt::format("object list: {} object(s)", count));
  return true;
}

bool StrevaClient::Impl::SetApplicationName(const std::wstring& name) {
  {
    std::lock_guard lock(mStateMutex);
    // Kept even when the request below fails, so a server that answers again is told this name by
    // GreetedAgain.
    mApplicationName = Narrow(name);  // told again to a server that answers again
  }
  auto reply = Request({Wire::kVerbAppName, Narrow(name)}, "application name");
  if (!reply) return false;
  mLog.Write("REQUEST", fmt::format("application name \"{}\" accepted", Narrow(name)));
  return true;
}

bool StrevaClient::Impl::SendCommand(const std::wstring& command, wchar_t*& reply) {
  reply = nullptr;
  const std::string text = Narrow(command);
  // Refused before sending, so an overlong command never costs a round trip.
  if (text.size() > Wire::kMaxTextBytes) {
    mLog.Write("REQUEST", fmt::format("command of {} bytes refused: too long", text.size()));
    return false;
  }
  auto answer = Request({Wire::kVerbCommand, text}, fmt::format("command \"{}\"", text));
  if (!answer) return false;
  // A reply that is not one line of text is dropped and reply stays null.
  std::optional<std::wstring> wide = Wire::ParseCommandReply(*answer);
  if (!wide) {
    mLog.WriteProtocol(fmt::format("reply to \"{}\" is not one line of text; dropped", text));
    return false;
  }
  // The caller frees the reply with FreeArray(wchar_t*).
  reply = CopyOut(*wide);
  return true;
}

// ---- delivery thread -------------------------------------------------------------------

std::string StrevaClient::Impl::GreetedAgain(const Wire::Greeting& greeting) {
  // Runs on the receive thread; it updates the server names that the public getters read, and an
  // empty application name tells the receiver to send none.
  std::lock_guard lock(mStateMutex);
  mServerAppName = greeting.application;
  mServerPcName = greeting.computer;
  return mApplicationName;
}

bool StrevaClient::Impl::Deliver(const Wire::BatchView& batch, std::uint64_t generation) {
  // Routes each record type to the callback slot for its type.
  switch (batch.recordType) {
    case SingleElectrode: return DeliverAs<SERec>(batch, generation);
    case Stereotrode: return DeliverAs<STRec>(batch, generation);
    case Tetrode: return DeliverAs<TTRec>(batch, generation);
    case CSC: return DeliverAs<CRRec>(batch, generation);
    case Event: return DeliverAs<EventRec>(batch, generation);
    default: return true;  // ParseBatch lets no other type through
  }
}

bool StrevaClient::Impl::IsOpenStreamLocked(std::string_view objectName,
                                            std::uint64_t generation) const {
  auto it = mStreamUsers.find(objectName);
  // Both the name and the generation must match: a stream closed and opened again has the same
  // name but a newer generation.
  return it != mStreamUsers.end() && it->second.generation == generation;
}

const std::wstring& StrevaClient::Impl::WideName(std::string_view utf8) {
  auto it = mWideNames.find(std::string(utf8));
  if (it == mWideNames.end()) {
    // ParseBatch checked the name; the cache holds only names of open streams.
    if (mWideNames.size() > 4 * Wire::kMaxObjects) mWideNames.clear();
    // unordered_map keeps element references stable on insertion, so only the clear above, on a
    // later call, invalidates a returned reference.
    it = mWideNames.emplace(std::string(utf8), Wire::FromUtf8(utf8).value_or(L"")).first;
  }
  return it->second;
}

template <typename Rec>
bool StrevaClient::Impl::DeliverAs(const Wire::BatchView& batch, std::uint64_t generation) {
  // Copied out so that the callback runs without mStateMutex; a callback may then open or close
  // streams, which take that lock.
  CallbackSlot<Rec> slot;
  {
    std::lock_guard lock(mStateMutex);
    // A batch of a stream closed meanwhile (already on its way), or closed and opened again,
    // is not delivered.
    if (!IsOpenStreamLocked(batch.objectName, generation)) return false;
    slot = Slot(static_cast<Rec*>(nullptr));
  }
  // With no callback set, the batch is consumed silently and still counts as delivered.
  if (slot.callback == nullptr) return true;
  // Records are packed (alignment 1), so they may be used where the message holds them.
  auto* records = reinterpret_cast<Rec*>(const_cast<std::byte*>(batch.records));
  // The records pointer and the name are valid only during this call, since the batch's frames are
  // released after it returns.
  slot.callback(slot.context, records, static_cast<int>(batch.count),
                WideName(batch.objectName).c_str());
  return true;
}

void StrevaClient::Impl::DeliverGap(std::string_view objectName, std::uint64_t generation,
                                    const StreamGap& gap) {
  GapSlot slot;
  {
    std::lock_guard lock(mStateMutex);
    // A gap of a closed or reopened stream is neither logged nor delivered.
    if (!IsOpenStreamLocked(objectName, generation)) return;
    slot = mGap;
  }
  // Connection-loss gaps are logged even when no gap callback is set.
  if (gap.reason == GapReason::ConnectionLost) {
    mLog.Write("STREAM", fmt::format("\"{}\": records from {} to {} us may be missing: the "
                                     "connection was lost",
                                     objectName, gap.firstTimestamp, gap.lastTimestamp));
  }
  if (slot.callback == nullptr) return;
  slot.callback(slot.context, &gap, WideName(objectName).c_str());
}

// The clock change is logged before the callback, whether or not a callback is set.
void StrevaClient::Impl::DeliverClock(const ClockStart& start) {
  ClockSlot slot;
  {
    std::lock_guard lock(mStateMutex);
    slot = mClock;
  }
  mLog.Write("STREAM", fmt::format("the server's clock began again (run {}: it started again, or "
                                   "its clock went back): every open stream starts on a new clock",
                                   start.run));
  if (slot.callback == nullptr) return;
  slot.callback(slot.context, &start);
}

// ---- StrevaClient ---------------------------------------------------------------------

namespace {

// Runs `body`, turning an escaping exception into a log line and false.
template <typename F>
bool Guarded(ClientLog& log, std::string_view operation, F&& body) {
  // Only zmq and standard exceptions are caught; any other exception leaves the public call.
  try {
    return body();
  } catch (const zmq::error_t& e) {
    log.Write("ERROR", fmt::format("StrevaClient::{}() - {}", operation, e.what()));
  } catch (const std::exception& e) {
    log.Write("ERROR", fmt::format("StrevaClient::{}() - {}", operation, e.what()));
  }
  return false;
}

}  // namespace

StrevaClient::StrevaClient(std::size_t maxQueuedBytesPerStream)
    : mImpl(std::make_unique<Impl>(maxQueuedBytesPerStream)) {}
// Destroying mImpl runs Impl's destructor, which disconnects before the members go.
StrevaClient::~StrevaClient() = default;

bool StrevaClient::SetLogFileName(const std::wstring& path) {
  return Guarded(mImpl->mLog, "SetLogFileName", [&] {
    // On a failed open nothing is logged here, and the call returns false.
    if (!mImpl->mLog.Open(path)) return false;
    mImpl->mLog.Write("LOG", "log opened at " + mImpl->mLog.PathInUse());
    return true;
  });
}

bool StrevaClient::SetCallbackFunctionSE(SECallback callback, void* context) {
  return mImpl->SetCallback<SERec>(callback, context);
}
bool StrevaClient::SetCallbackFunctionST(STCallback callback, void* context) {
  return mImpl->SetCallback<STRec>(callback, context);
}
bool StrevaClient::SetCallbackFunctionTT(TTCallback callback, void* context) {
  return mImpl->SetCallback<TTRec>(callback, context);
}
bool StrevaClient::SetCallbackFunctionCSC(CSCCallback callback, void* context) {
  return mImpl->SetCallback<CRRec>(callback, context);
}
bool StrevaClient::SetCallbackFunctionEV(EVCallback callback, void* context) {
  return mImpl->SetCallback<EventRec>(callback, context);
}

bool StrevaClient::SetCallbackFunctionGap(GapCallback callback, void* context) {
  return mImpl->SetGapCallback(callback, context);
}

bool StrevaClient::SetCallbackFunctionClock(ClockCallback callback, void* context) {
  return mImpl->SetClockCallback(callback, context);
}

bool StrevaClient::ConnectToServer(const std::wstring& server, bool /*reserved*/) {
  // The second argument is not used.
  return Guarded(mImpl->mLog, "ConnectToServer", [&] { return mImpl->Connect(server); });
}

bool StrevaClient::DisconnectFromServer() {
  return Guarded(mImpl->mLog, "DisconnectFromServer", [&] {
    // Checked here as well as in Connect, because Disconnect joins the delivery thread, and a
    // callback runs on that thread.
    if (mImpl->OnCallbackThread()) {
      mImpl->mLog.Write("CONNECTION", "disconnect refused: called from a record callback");
      return false;
    }
    return mImpl->Disconnect("asked by the program");
  });
}

bool StrevaClient::AreWeConnected() const { return mImpl->mConnected.load(); }

bool StrevaClient::GetDASObjectsAndTypesInternal(wchar_t**& names, wchar_t**& types, int& count) {
  // Cleared before Guarded, so an exception still leaves the caller with no arrays and a count of
  // 0.
  names = nullptr;
  types = nullptr;
  count = 0;
  return Guarded(mImpl->mLog, "GetDASObjectsAndTypes",
                 [&] { return mImpl->GetObjects(names, types, count); });
}

bool StrevaClient::SetApplicationName(const std::wstring& name) {
  return Guarded(mImpl->mLog, "SetApplicationName",
                 [&] { return mImpl->SetApplicationName(name); });
}

bool StrevaClient::GetServerApplicationNameInternal(wchar_t*& text) {
  // The copy is made from a snapshot taken under mStateMutex; an empty name yields an empty
  // string, not null, and the caller frees it with FreeArray.
  text = CopyOut(mImpl->Text(&Impl::mServerAppName));
  return true;
}
bool StrevaClient::GetServerPCNameInternal(wchar_t*& text) {
  text = CopyOut(mImpl->Text(&Impl::mServerPcName));
  return true;
}
bool StrevaClient::GetServerIPAddressInternal(wchar_t*& text) {
  text = CopyOut(mImpl->Text(&Impl::mServerAddress));
  return true;
}
bool StrevaClient::GetLastConnectErrorInternal(wchar_t*& text) {
  text = CopyOut(mImpl->Text(&Impl::mConnectError));
  return true;
}

bool StrevaClient::OpenStream(const std::wstring& objectName) {
  return Guarded(mImpl->mLog, "OpenStream", [&] { return mImpl->OpenStream(objectName); });
}

bool StrevaClient::CloseStream(const std::wstring& objectName) {
  return Guarded(mImpl->mLog, "CloseStream", [&] { return mImpl->CloseStream(objectName); });
}

bool StrevaClient::SendCommandInternal(const std::wstring& command, wchar_t*& reply) {
  // Reset here so the caller sees null even when Guarded catches an exception.
  reply = nullptr;
  return Guarded(mImpl->mLog, "SendCommand", [&] { return mImpl->SendCommand(command, reply); });
}

// Frees one string from CopyOut.
void StrevaClient::FreeArray(wchar_t* text) { delete[] text; }
// Frees only the pointer array; its strings are freed one by one with the overload above.
void StrevaClient::FreeArray(wchar_t** array) { delete[] array; }

}  // namespace KorStreva
