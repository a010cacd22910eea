#pragma once
// The server: a REP socket for requests and an XPUB socket for streams, served from one
// thread. XPUB tells the server which objects have subscribers, so records are produced
// only for open streams, from the moment a first client opens one. Synthetic objects each
// keep their own clock; the replayed ones share one (ReplayTimeline).
//
// Openings: a subscription to an object's topic with an opening of the client's (the wire's
// openings) is an opening of its own: its batches go to its topic, numbered from 0, each
// with the server's run, told in the greeting: a random number chosen at start, and chosen
// anew (never 0, never the one before) where the replay's clock goes back, before the first
// batch of the new stretch goes out (to every opening, synthetic objects' too). A
// subscription to the object's topic alone gets the object's batches with plain headers, as
// a server of the old kind sends them. The records of an object are produced once a round,
// whatever number of openings take them.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <zmq.hpp>

#include "RecordSources.h"
#include "ReplayTimeline.h"
#include "ServerOptions.h"

namespace LoopbackServer {

class AcquisitionServer {
 public:
  explicit AcquisitionServer(Options options);
  ~AcquisitionServer();

  /// Binds both sockets. False with `error` set when an address or port cannot be used.
  bool Bind(std::string& error);
  std::uint16_t CommandPort() const { return mCommandPort; }
  std::uint16_t StreamPort() const { return mStreamPort; }

  /// Serves until `stop` becomes true (checked at least every batch interval).
  /// Returns 0, or 1 after a failure it reported on standard error.
  int Run(const std::atomic<bool>& stop);

  /// The reply text of one command line (exposed for tests of the command language).
  /// Nothing, with `error` set, for a refused command.
  std::optional<std::string> AnswerCommand(const std::string& line, std::string& error) const;

 private:
  /// One subscription to an object: its topic, with an opening or not.
  struct Opening {
    std::string topic;
    bool withRun = false;  ///< an opening's topic: headers with the run
    /// The number of its next batch: 0 for its first, one more for each further batch,
    /// modulo 2^16.
    std::uint16_t sequence = 0;
    std::uint64_t sent = 0;  ///< records
  };
  struct Object {
    ObjectSpec def;
    std::unique_ptr<RecordSource> source;     ///< of a synthetic object
    std::optional<std::size_t> replayMember;  ///< of a replayed object, in mReplay
    std::vector<Opening> openings;            ///< while its stream is open
    std::uint64_t sentSinceStart = 0;         ///< records, since its first opening
    bool endTold = false;                     ///< the end of its replay was noted
    bool Subscribed() const { return !openings.empty(); }
  };

  void HandleRequest();
  void HandleSubscription();
  /// A subscription to `topic` came (`subscribe`) or went.
  void Subscription(std::string_view topic, bool subscribe);
  void PublishDue(std::uint64_t nowUs);
  /// Sends the `count` records in mBatch as the object's next batch to each of its openings
  /// (nothing when 0).
  void SendBatch(Object& o, std::uint32_t count);
  void Note(const std::string& line) const;
  /// Chooses the run anew: random, never 0, never the one before.
  void NewRun();
  std::uint64_t NowUs() const;

  /// Starts the records of `o` at `nowUs` (server time).
  bool StartStream(Object& o, std::uint64_t nowUs, std::string& error);

  Options mOptions;
  ReplayTimeline mReplay;
  std::vector<Object> mObjects;
  zmq::context_t mContext{1};
  zmq::socket_t mRequests;
  zmq::socket_t mStreams;
  std::uint16_t mCommandPort = 0;
  std::uint16_t mStreamPort = 0;
  std::int64_t mStartNs = 0;
  std::mt19937_64 mRandom;
  std::uint64_t mRun = 0;  ///< never 0 once chosen
  std::string mBatch;
  std::vector<std::size_t> mReplayObjects;  ///< index in mObjects, by replay member
  std::vector<std::size_t> mSliceMembers;
};

}  // namespace LoopbackServer
