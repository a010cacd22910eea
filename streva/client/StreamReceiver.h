#pragma once
// The receive path of one connection: a receive thread that takes every message off the
// stream socket as it comes (heartbeats keep the connection alive, malformed batches are
// logged and dropped, subscription changes arrive on the control socket), and a delivery
// thread that hands the valid batches to the client's callbacks.
//
// Between the two, the batches wait in a BatchQueue of a bounded size for each stream, so
// that a program slower than its server holds a bounded amount of memory: the oldest batches
// are dropped (BatchQueue's rule), counted, and logged at most once every kDropReportInterval
// ("STREAM" lines naming the stream, the batches, records and bytes dropped, and what waited
// when it was closed); what is left to report is logged when the receiver stops. Small batches
// wait in a copy of their own, so that they do not hold the network layer's receive buffers. What a
// stream misses (dropped, skipped by the server's batch numbers, or while the server fell silent)
// reaches `deliverGap` in order with its batches; a new clock of every stream reaches
// `deliverClock` once, before anything received after it.
//
// One receiver serves the connections of a client one after the other: Start at each
// connection, Stop at its end.
//
// While the server is silent (the connection counts as lost), the receive thread greets it
// again on its command port about every second, as a connection does: when it answers, the
// client learns its texts and run again, is named again to it, and follows its streams to
// the port it names (a server started again may stream on another port), and the log says
// so. The streams are subscribed there as they were.
//
// Openings: with a server that serves them, each opening of a stream subscribes to the
// object's topic with an opening made of the client's own number and the opening's
// generation (TopicOf), so that nothing sent to an earlier opening reaches a later one.
//
// Threads: Start, Stop and Forget on the client's callers' threads (never from a callback);
// `deliver` runs on the delivery thread only, one batch at a time.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <zmq.hpp>

#include "client/BatchQueue.h"
#include "protocol/StrevaWire.h"

namespace KorStreva::Detail {

class ClientLog;

class StreamReceiver {
 public:
  /// Messages the network stack queues before the receive thread takes them. The receive
  /// thread takes them as they come, so this holds next to nothing; it bounds, in messages
  /// rather than bytes, the rare moment the thread cannot (the server then drops).
  static constexpr int kReceiveHighWaterMark = 256;
  /// Silence on the stream channel after which the server counts as gone.
  static constexpr std::chrono::milliseconds kLivenessTimeout{2000};
  static constexpr std::chrono::seconds kDropReportInterval{10};
  /// The control socket's messages: a letter, then (but for quit) the opening's generation
  /// (8 bytes, as the host holds it) and the object name in UTF-8 (ControlMessage).
  static constexpr char kControlQuit = 'q';
  static constexpr char kControlSubscribe = 's';
  static constexpr char kControlUnsubscribe = 'u';
  static std::string ControlMessage(char op, std::uint64_t generation = 0,
                                    std::string_view objectName = {});

  /// Runs on the delivery thread with one valid batch, received under the stream's opening
  /// `generation`; its views are valid during the call. False when the batch was not handed
  /// on because that opening was closed meanwhile (it is then counted as let go).
  using Deliver = std::function<bool(const Wire::BatchView&, std::uint64_t generation)>;
  /// Runs on the delivery thread with one gap of the stream `objectName` (UTF-8) under its
  /// opening `generation`.
  using DeliverGap =
      std::function<void(std::string_view objectName, std::uint64_t generation, const StreamGap&)>;

  /// Runs on the delivery thread, before any record of it, when every open stream starts on a
  /// new clock (the server told another run).
  using DeliverClock = std::function<void(const ClockStart&)>;

  /// Runs on the receive thread with the greeting of a server that answered again; returns the
  /// application name to tell it again (empty: none).
  using Greeted = std::function<std::string(const Wire::Greeting&)>;

  /// Where one connection's server is.
  struct Link {
    std::string commandEndpoint;
    bool ipv6 = false;
    std::string streamEndpoint;  ///< the one the stream socket is connected to
    /// The stream endpoint of the server's address at `port`.
    std::function<std::string(std::uint16_t)> streamEndpointOf;
    /// The server serves openings (its greeting told its run).
    bool openings = false;
    /// The server's run as its greeting told it; 0 for a server of the old kind.
    std::uint64_t run = 0;
    /// The client's context, for the greetings sent again (outlives the receiver's start).
    zmq::context_t* context = nullptr;
  };

  /// `log` and `connected` must outlive the receiver. `connected` is cleared when the server
  /// falls silent and set again when it is heard. `maxQueuedBytesPerStream`: per stream, a few
  /// seconds of a fast acquisition, far more than a program that keeps up ever has waiting.
  /// `clientNumber`: a number of the client's, part of the openings it subscribes.
  StreamReceiver(ClientLog& log, std::atomic<bool>& connected, Deliver deliver,
                 DeliverGap deliverGap, DeliverClock deliverClock, Greeted greeted,
                 std::size_t maxQueuedBytesPerStream, std::uint32_t clientNumber);
  /// Stop.
  ~StreamReceiver();
  StreamReceiver(const StreamReceiver&) = delete;
  StreamReceiver& operator=(const StreamReceiver&) = delete;

  /// Starts both threads on `sub` (connected to `link`'s stream endpoint, subscribed to the
  /// heartbeat and the open streams) and `control` (the receiving end of the control
  /// channel). Every stream starts afresh on the connection (BatchQueue::StartConnection). Not
  /// while started.
  void Start(std::unique_ptr<zmq::socket_t> sub, std::unique_ptr<zmq::socket_t> control, Link link);
  /// The topic an opening `generation` of `objectName` (UTF-8) subscribes to: with
  /// `openings`, the object's topic with the opening; else the object's topic.
  std::string TopicOf(std::string_view objectName, std::uint64_t generation, bool openings) const;
  /// Stops and joins both threads (a batch in delivery completes first; the waiting ones are
  /// let go) and logs the drops not yet reported. No callback runs after this returns.
  void Stop();
  /// Whether the caller is the delivery thread (inside a callback).
  bool OnDeliveryThread() const { return std::this_thread::get_id() == mDeliveryId.load(); }
  /// Lets go of what waits for a stream just closed (UTF-8 name).
  void Forget(std::string_view objectName) { mQueue.Forget(objectName); }
  /// The batches of `objectName` received from now on belong to its opening `generation`
  /// (BatchQueue::Open). While started, the receive thread calls it in order with the
  /// subscriptions (kControlSubscribe); before Start, the client calls it for the streams it
  /// subscribes with the connection.
  void Open(std::string_view objectName, std::uint64_t generation) {
    mQueue.Open(objectName, generation);
  }

 private:
  /// One stream message as received, with its views into its frames (which never move) or,
  /// for a small batch, into its own copy of the records and name.
  struct Received {
    std::vector<zmq::message_t> frames;
    std::vector<std::byte> owned;  ///< the records of a small batch
    Wire::BatchView view;
    std::string objectName;
    std::size_t bytes = 0;  ///< its frames' and its bookkeeping's, for the queue's bound

    const std::string& ObjectName() const { return objectName; }
    std::size_t Bytes() const { return bytes; }
    std::uint32_t Records() const { return view.count; }
    std::uint64_t TimestampAt(std::uint32_t index) const {
      return Wire::RecordTimestamp(view, index);
    }
    std::uint64_t FirstTimestamp() const { return Wire::RecordTimestamp(view, 0); }
    std::uint64_t LastTimestamp() const { return Wire::RecordTimestamp(view, view.count - 1); }
    /// Keeps the records from `from` on but those in `without` (ascending); copies them out
    /// of the frames when some are taken from between.
    void Keep(std::uint32_t from, const std::vector<std::uint32_t>& without);
    /// The last record as a batch of its own (a copy); this one keeps the others.
    std::unique_ptr<Received> SplitLast();
    std::optional<std::uint16_t> Sequence() const { return view.sequence; }
    std::uint64_t Run() const { return view.run; }
    std::optional<std::uint64_t> Generation() const { return generation; }
    /// The opening's generation, when the batch came to an opening of this client's.
    std::optional<std::uint64_t> generation;

   private:
    /// Records `first` .. `first + n - 1` as a batch of their own.
    std::unique_ptr<Received> CopyOf(std::uint32_t first, std::uint32_t n) const;
  };

  /// The greeting sent again while the server is silent (receive thread only).
  struct Probe {
    std::unique_ptr<zmq::socket_t> socket;
    std::chrono::steady_clock::time_point sentAt{};
    bool naming = false;  ///< the greeting came; the application name is on its way
  };

  void ReceiveLoop(std::unique_ptr<zmq::socket_t> sub, std::unique_ptr<zmq::socket_t> control);
  /// Greets the silent server again, or takes its answer (receive thread).
  void ProbeServer(zmq::socket_t& sub, bool answered);
  /// The opening's generation of a batch topic's opening, when it is one of this client's.
  std::optional<std::uint64_t> GenerationOf(std::uint64_t opening) const;
  void DeliveryLoop();
  /// Applies the waiting subscription changes; false on the quit message.
  bool HandleControl(zmq::socket_t& control, zmq::socket_t& sub);
  /// Takes the waiting stream messages (at most kMessagesPerWake) into the queue; returns how
  /// many it took off the socket.
  int TakeMessages(zmq::socket_t& sub);
  void ReportDropped();

  ClientLog& mLog;
  std::atomic<bool>& mConnected;
  const Deliver mDeliver;
  const DeliverGap mDeliverGap;
  const DeliverClock mDeliverClock;
  const Greeted mGreeted;
  const std::size_t mMaxQueuedBytesPerStream;
  const std::uint32_t mClientNumber;
  BatchQueue<Received> mQueue;
  std::atomic<bool> mStop{false};
  std::atomic<std::thread::id> mDeliveryId{};
  std::thread mReceiver;
  std::thread mDelivery;
  // Set by Start, then read by the receive thread only.
  Link mLink;
  // Receive thread only.
  std::chrono::steady_clock::time_point mLastHeard{};
  std::chrono::steady_clock::time_point mLastDropReport{};
  std::chrono::steady_clock::time_point mLastProbe{};
  Probe mProbe;
  /// The server fell silent and has not answered a greeting since.
  bool mGreetAgain = false;
};

}  // namespace KorStreva::Detail
