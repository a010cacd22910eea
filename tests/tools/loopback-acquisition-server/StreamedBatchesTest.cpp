// The batches the loopback server streams, read off the wire by a subscriber inside the test
// (the server a child process on free loopback ports): the numbers of each object's batches,
// the one clock of a replay across its objects, paced or not, looping, joined late, started
// again and run to its end, and the run that tells where that clock goes back.

#include <zmq.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ReplayTimeline.h"
#include "ServerOptions.h"
#include "protocol/StrevaWire.h"
#include "support/StrevaTestSupport.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using namespace KorDataTypes;
using Clock = std::chrono::steady_clock;
using StrevaTest::ServerProcess;
namespace Wire = KorStreva::Wire;

/// One batch as received: its object, its number and the times of its records, and the
/// opening it was sent to with the server's run (none and 0 on the object's own topic).
struct Received {
  std::string object;
  std::optional<std::uint16_t> sequence;
  std::vector<std::uint64_t> times;
  std::optional<std::uint64_t> opening;
  std::uint64_t run = 0;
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
  /// An opening of the object's stream of the subscriber's own, as the client opens one.
  void Open(const std::string& object, std::uint64_t opening) {
    mSocket.set(zmq::sockopt::subscribe, Wire::BatchTopic(object, opening));
  }
  void Close(const std::string& object, std::uint64_t opening) {
    mSocket.set(zmq::sockopt::unsubscribe, Wire::BatchTopic(object, opening));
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
      Received received{
          std::string(batch->objectName), batch->sequence, {}, batch->opening, batch->run};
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

TEST(LoopbackServerBatches, EachOpeningNumbersItsBatchesFromZeroWithTheServersRun) {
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
  std::map<std::string, std::uint64_t> openings;
  for (const std::string& o : objects) {
    openings[o] = 100 + openings.size();
    subscriber.Open(o, openings[o]);
  }

  std::map<std::string, std::vector<std::uint16_t>> numbers;
  std::uint64_t run = 0;
  auto take = [&](const Received& batch) {
    ASSERT_TRUE(batch.sequence) << batch.object << ": a batch without its number";
    ASSERT_EQ(batch.opening, openings[batch.object]) << batch.object << ": another opening's";
    ASSERT_NE(batch.run, 0u);
    if (run == 0) run = batch.run;
    ASSERT_EQ(batch.run, run) << "one run of the server";
    numbers[batch.object].push_back(*batch.sequence);
  };
  auto receiveUntil = [&](std::size_t batchesEach) {
    const auto deadline = Clock::now() + 60s;
    auto enough = [&] {
      return std::all_of(objects.begin(), objects.end(),
                         [&](const std::string& o) { return numbers[o].size() >= batchesEach; });
    };
    while (!enough() && Clock::now() < deadline) {
      if (auto batch = subscriber.Next(1s)) {
        ASSERT_NO_FATAL_FAILURE(take(*batch));
      }
    }
    ASSERT_TRUE(enough()) << "fewer than " << batchesEach << " batches of an object in 60 s";
  };
  auto expectNumberedOn = [&](const std::string& object) {
    SCOPED_TRACE(object);
    const std::vector<std::uint16_t>& n = numbers[object];
    EXPECT_EQ(n.front(), 0) << "the first batch since the stream opened";
    for (std::size_t i = 1; i < n.size(); ++i) {
      EXPECT_EQ(n[i], static_cast<std::uint16_t>(n[i - 1] + 1)) << "batch " << i;
    }
  };
  ASSERT_NO_FATAL_FAILURE(receiveUntil(20));
  for (const std::string& o : objects) expectNumberedOn(o);

  // Closed and at once opened again (a synthetic object and a replayed one), a stream's new
  // opening numbers its batches from 0, and no batch sent to the old one reaches it, whenever
  // the server sees the close; the streams left open number on.
  const std::vector<std::string> reopened = {"SE1", "R"};
  for (const std::string& o : reopened) {
    subscriber.Close(o, openings[o]);
    openings[o] += 1000;
    numbers[o].clear();
    subscriber.Open(o, openings[o]);
  }
  ASSERT_NO_FATAL_FAILURE(receiveUntil(5));
  for (const std::string& o : objects) expectNumberedOn(o);
}

TEST(LoopbackServerBatches, ASubscriberOfAnObjectAloneGetsItsBatchesAsFromAServerOfTheOldKind) {
  // (Beside subscribers of openings it would get theirs too: their topics begin with its.)
  KorTest::TempDir dir;
  ServerProcess server(dir.path(), {"--object", "Ev:event", "--event-rate", "200", "--quiet"});
  ASSERT_TRUE(server.Started());
  Subscriber plain(server.StreamPort());
  plain.Open("Ev");
  std::optional<Received> batch;
  for (int i = 0; i < 60 && !batch; ++i) batch = plain.Next(1s);
  ASSERT_TRUE(batch);
  EXPECT_FALSE(batch->opening);
  EXPECT_EQ(batch->run, 0u);
  EXPECT_EQ(batch->sequence, 0u);
}

// ---- The replay's one clock ---------------------------------------------------------------------

constexpr std::uint64_t kT0 = 1'000'000;

/// Two recordings from kT0, written byte by byte: a dense spike file (SE1, a spike every
/// 256 us, 3906 a second, for `seconds` seconds; or the times `spikeTimes`, in file order) and
/// a sparse event file (Events, 50 events 20 ms apart from kT0 + 10 ms); `withCsc` adds a CSC
/// file (CSC1, a record every 16 ms from kT0 + 5 ms, for `seconds` seconds). Replayed looping,
/// each pass of all is shifted by the common span: the largest last time (the last spike)
/// minus the smallest first (the first spike), plus 1 ms.
struct DenseAndSparse {
  std::map<std::string, std::vector<std::uint64_t>> times;
  std::filesystem::path spikes, events, csc;

  explicit DenseAndSparse(const KorTest::TempDir& dir, int seconds = 1, bool withCsc = false,
                          std::vector<std::uint64_t> spikeTimes = {})
      : spikes(dir.file("dense.qse")), events(dir.file("sparse.qev")) {
    if (withCsc) {
      csc = dir.file("channel.qcs");
      std::vector<CRRec> records(62 * seconds);
      for (std::size_t i = 0; i < records.size(); ++i) {
        std::memset(&records[i], 0, sizeof(CRRec));
        const std::uint64_t ts = kT0 + 5000 + 16000 * i;
        records[i].TimeStamp = ts;  // a packed member: never bound to a reference
        records[i].NumValidSamples = 512;
        times["CSC1"].push_back(ts);
      }
      StrevaTest::WriteRecordFile(csc, StrevaTest::Bytes(records));
    }
    if (spikeTimes.empty()) {
      for (int i = 0; i < 3906 * seconds; ++i) spikeTimes.push_back(kT0 + 256ULL * i);
    }
    std::vector<SERec> se(spikeTimes.size());
    for (std::size_t i = 0; i < se.size(); ++i) {
      std::memset(&se[i], 0, sizeof(SERec));
      se[i].TimeStamp = spikeTimes[i];
      se[i].CellNumber = 1;
      times["SE1"].push_back(se[i].TimeStamp);
    }
    std::vector<EventRec> ev(50);
    for (std::size_t i = 0; i < ev.size(); ++i) {
      std::memset(&ev[i], 0, sizeof(EventRec));
      const std::uint64_t ts = kT0 + 10000 + 20000 * i;
      ev[i].TimeStamp = ts;  // a packed member: never bound to a reference
      times["Events"].push_back(ts);
    }
    StrevaTest::WriteRecordFile(spikes, StrevaTest::Bytes(se));
    StrevaTest::WriteRecordFile(events, StrevaTest::Bytes(ev));
  }

  std::vector<std::string> Args(std::vector<std::string> more) const {
    std::vector<std::string> args{"--replay", "SE1:" + spikes.string(), "--replay",
                                  "Events:" + events.string()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  std::uint64_t Span() const { return times.at("SE1").back() - kT0 + 1000; }
};

/// Follows what a replay sends, batch by batch, against its files:
/// - each object's records come in the order of its file, without a gap, pass k of every
///   file shifted by k x the common span (from wherever the object started);
/// - the objects keep in step: when a batch of one object arrives, each other object (that
///   has not ended) stands no earlier than the batch's start and no later than its end, give
///   or take one step of either file (the longest gap between two of its records, across a
///   pass's end too). Each slice of a round makes every record up to one time due, so the
///   bound is tight. (Of two files in time order: a record out of order goes out at another
///   time than its timestamp, which the batches do not tell);
/// - the largest lead: how far before the latest record another object already sent a batch
///   begins, at most (of files in time order).
class ReplayCheck {
 public:
  ReplayCheck(const DenseAndSparse& files, bool loop) : mFiles(files.times), mLoop(loop) {
    mSpan = files.Span();
    for (const auto& [object, t] : mFiles) {
      if (!std::is_sorted(t.begin(), t.end())) {
        mOutOfOrder.insert(object);
        continue;
      }
      std::uint64_t step = loop ? t.front() + mSpan - t.back() : 0;
      for (std::size_t i = 1; i < t.size(); ++i) step = std::max(step, t[i] - t[i - 1]);
      mSlack += step;
    }
  }

  void Add(const Received& batch) {
    SCOPED_TRACE(::testing::Message() << batch.object << " batch " << mBatches);
    ++mBatches;
    ASSERT_TRUE(mFiles.count(batch.object)) << "an object not asked for";
    ASSERT_FALSE(batch.times.empty());
    const std::vector<std::uint64_t>& file = mFiles.at(batch.object);
    State& s = mStates[batch.object];
    if (s.records == 0) {
      s.first = batch.times.front();
      s.pass = (s.first - kT0) / mSpan;
      const auto at = std::find(file.begin(), file.end(), s.first - s.pass * mSpan);
      ASSERT_NE(at, file.end()) << "first time " << s.first << " is no record of the file "
                                << "shifted by a whole number of spans " << mSpan;
      s.index = static_cast<std::size_t>(at - file.begin());
    } else if (batch.sequence && s.sequence) {
      ASSERT_EQ(*batch.sequence, static_cast<std::uint16_t>(*s.sequence + 1))
          << "a batch lost on the way";
    }
    s.sequence = batch.sequence;
    // Without --loop this batch may end its file: then it need not reach the replay time.
    const bool endsHere = !mLoop && s.index + batch.times.size() >= file.size();
    // An object that ended stands at its file's end, wherever the replay time is.
    for (const auto& [other, o] : mStates) {
      if (other == batch.object || o.records == 0) continue;
      if (mOutOfOrder.count(other) > 0 || mOutOfOrder.count(batch.object) > 0) continue;
      SCOPED_TRACE(::testing::Message() << "against " << other << " at " << o.latest);
      if (o.latest > batch.times.front()) {
        mLargestLead = std::max(mLargestLead, o.latest - batch.times.front());
      }
      if (!o.Ended(mFiles.at(other), mLoop)) {
        ASSERT_GE(o.latest + mSlack, batch.times.front()) << "this batch runs ahead";
      }
      if (!endsHere) {
        ASSERT_LE(o.latest, batch.times.back() + mSlack) << "this batch lags behind";
      }
    }
    for (std::uint64_t t : batch.times) {
      ASSERT_LT(s.index, file.size()) << "past the end of the file without --loop";
      ASSERT_EQ(t, file[s.index] + s.pass * mSpan)
          << "record " << s.records << ": record " << s.index << " of pass " << s.pass;
      ++s.records;
      if (++s.index == file.size() && mLoop) {
        s.index = 0;
        ++s.pass;
      }
    }
    s.latest = batch.times.back();
  }

  std::size_t Records(const std::string& object) const {
    return mStates.count(object) ? mStates.at(object).records : 0;
  }
  std::uint64_t First(const std::string& object) const { return mStates.at(object).first; }
  std::uint64_t Latest(const std::string& object) const {
    return mStates.count(object) ? mStates.at(object).latest : 0;
  }
  /// The steps of the files in time order added: how far apart two objects in step may stand.
  std::uint64_t Slack() const { return mSlack; }
  /// Microseconds.
  std::uint64_t LargestLead() const { return mLargestLead; }

 private:
  struct State {
    std::size_t records = 0;
    std::uint64_t first = 0;
    std::uint64_t latest = 0;
    std::uint64_t pass = 0;
    std::size_t index = 0;
    std::optional<std::uint16_t> sequence;
    bool Ended(const std::vector<std::uint64_t>& file, bool loop) const {
      return !loop && index == file.size();
    }
  };

  std::map<std::string, std::vector<std::uint64_t>> mFiles;
  std::set<std::string> mOutOfOrder;  ///< objects whose files are out of time order
  bool mLoop;
  std::uint64_t mSpan = 0;
  std::uint64_t mSlack = 0;
  std::size_t mBatches = 0;
  std::uint64_t mLargestLead = 0;
  std::map<std::string, State> mStates;
};

/// Receives batches into `check` until `done` or `timeout`; false on a timeout.
bool ReceiveUntil(Subscriber& subscriber, ReplayCheck& check, const std::function<bool()>& done,
                  std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() >= deadline || ::testing::Test::HasFatalFailure()) return false;
    if (auto batch = subscriber.Next(1s)) check.Add(*batch);
  }
  return true;
}

std::uint64_t Distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

const std::vector<std::size_t> kNoSteps;

// Unpaced, each file looping on its own ran the sparse one 80 times faster than the dense
// one: every 4096-event batch covers 82 s against the spikes' 1 s.
TEST(LoopbackServerReplay, UnpacedObjectsCoverTheSameStretchEachRoundAndLoopByOneSpan) {
  KorTest::TempDir dir;
  const DenseAndSparse files(dir);
  ServerProcess server(dir.path(),
                       files.Args({"--speed", "0", "--loop", "--batch-interval", "20", "--quiet"}));
  ASSERT_TRUE(server.Started());
  Subscriber subscriber(server.StreamPort());
  subscriber.Open("SE1");
  subscriber.Open("Events");

  ReplayCheck check(files, true);
  // A round moves the clock to where SE1 fills a batch: 4096 spikes, across a pass's end.
  const std::uint64_t roundUs = 4096 * 256 + 1000;
  std::uint64_t widest = 0;
  const bool done = ReceiveUntil(
      subscriber, check,
      [&] {
        if (check.Records("SE1") > 0 && check.Records("Events") > 0) {
          widest = std::max(widest, Distance(check.Latest("SE1"), check.Latest("Events")));
        }
        return check.Records("SE1") >= 10 * 4096 && check.Records("Events") >= 10 * 50;
      },
      60s);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(done) << "10 rounds in 30 s; " << check.Records("SE1") << " spikes, "
                    << check.Records("Events") << " events";
  EXPECT_LE(widest, roundUs + check.Slack())
      << "the objects' latest times stay within one round's stretch of each other";
  // Opened one after the other, both streams started with the replay.
  EXPECT_EQ(check.First("SE1"), kT0);
  EXPECT_EQ(check.First("Events"), kT0 + 10000);
  EXPECT_GE(check.Latest("SE1"), kT0 + 10 * files.Span()) << "ten passes";
}

// A round's stretch goes out in slices of record time, every object its batch of a slice in
// the order of their first records there. A round that covered 500 ms of recording (speed 50)
// or about 1 s (unpaced) once sent each object's records of it in one batch, one object after
// the other: the events began up to a round before the spikes already sent. The objects are
// named sparse first, so that their order differs from the order of their records. The bound
// is the server's own slice: paced, a tenth of what a round on time covers (50 ms at speed 50,
// however late the rounds of a busy machine run); unpaced, a tenth of a round, which ends
// where the densest object fills a batch (4096 spikes 256 us apart).
TEST(LoopbackServerReplay, NoBatchBeginsMoreThanASliceBeforeWhatAnotherObjectSent) {
  const std::uint64_t minSliceUs = LoopbackServer::kReplaySliceMs * 1000ULL;
  const std::uint64_t unpacedSliceUs =
      std::max<std::uint64_t>(minSliceUs, LoopbackServer::kMaxBatchRecords * 256ULL /
                                              LoopbackServer::ReplayTimeline::kSlicesPerRound);
  const std::pair<const char*, std::uint64_t> speeds[] = {
      {"50", LoopbackServer::ReplayTimeline::PacedSliceUs(50, 10000, minSliceUs)},
      {"10", LoopbackServer::ReplayTimeline::PacedSliceUs(10, 10000, minSliceUs)},
      {"1", LoopbackServer::ReplayTimeline::PacedSliceUs(1, 10000, minSliceUs)},
      {"0", unpacedSliceUs}};
  for (const auto& [speed, slice] : speeds) {
    SCOPED_TRACE(::testing::Message() << "--speed " << speed);
    KorTest::TempDir dir;
    const DenseAndSparse files(dir, 3, true);
    ServerProcess server(dir.path(), {"--replay", "Events:" + files.events.string(), "--replay",
                                      "CSC1:" + files.csc.string(), "--replay",
                                      "SE1:" + files.spikes.string(), "--speed", speed, "--quiet"});
    ASSERT_TRUE(server.Started());
    Subscriber subscriber(server.StreamPort());
    for (const char* object : {"Events", "CSC1", "SE1"}) subscriber.Open(object);
    ReplayCheck check(files, false);
    auto all = [&] {
      return std::all_of(files.times.begin(), files.times.end(), [&](const auto& file) {
        return check.Records(file.first) == file.second.size();
      });
    };
    ASSERT_TRUE(ReceiveUntil(subscriber, check, all, 60s))
        << check.Records("SE1") << " spikes, " << check.Records("Events") << " events, "
        << check.Records("CSC1") << " CSC records";
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(subscriber.Next(300ms)) << "nothing after the files' ends";
    EXPECT_LE(check.LargestLead(), slice);
    std::cout << "--speed " << speed << ": largest lead " << check.LargestLead() << " us, slice "
              << slice << " us\n";
  }
}

// Paced, the sparse file's shorter span made its passes drift ahead by 20 ms a pass.
TEST(LoopbackServerReplay, PacedObjectsKeepOneClockAndLoopByOneSpan) {
  KorTest::TempDir dir;
  const DenseAndSparse files(dir);
  ServerProcess server(dir.path(), files.Args({"--speed", "10", "--loop", "--quiet"}));
  ASSERT_TRUE(server.Started());
  Subscriber subscriber(server.StreamPort());
  subscriber.Open("SE1");
  subscriber.Open("Events");

  ReplayCheck check(files, true);
  // The replay's clock starts after the first stream opened: by any moment it has run at most
  // ten times the time since.
  const auto opened = Clock::now();
  bool ahead = false;
  const bool done = ReceiveUntil(
      subscriber, check,
      [&] {
        const auto passedUs =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - opened).count();
        ahead = ahead || check.Latest("SE1") > kT0 + 10 * static_cast<std::uint64_t>(passedUs);
        return check.Latest("SE1") >= kT0 + 8 * files.Span();
      },
      60s);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(done) << "eight passes";
  EXPECT_FALSE(ahead) << "the replay ran ahead of ten times real time";
  const double seconds = std::chrono::duration<double>(Clock::now() - opened).count();
  std::cout << "--speed 10: " << static_cast<double>(check.Latest("SE1") - kT0) / 1e6 / seconds
            << " s of recording a second\n";
  EXPECT_GT(check.Records("Events"), 7 * 50u);
  EXPECT_EQ(check.First("SE1"), kT0);
  EXPECT_EQ(check.First("Events"), kT0 + 10000);
}

TEST(LoopbackServerReplay, AStreamOpenedWhileTheReplayRunsJoinsAtItsCurrentTime) {
  KorTest::TempDir dir;
  const DenseAndSparse files(dir);
  ServerProcess server(dir.path(), files.Args({"--speed", "10", "--loop", "--quiet"}));
  ASSERT_TRUE(server.Started());
  Subscriber subscriber(server.StreamPort());
  subscriber.Open("SE1");
  ReplayCheck check(files, true);
  ASSERT_TRUE(ReceiveUntil(
      subscriber, check, [&] { return check.Latest("SE1") >= kT0 + 3 * files.Span(); }, 60s))
      << "three passes of SE1";
  const std::uint64_t seenBeforeJoining = check.Latest("SE1");

  subscriber.Open("Events");
  ASSERT_TRUE(ReceiveUntil(
      subscriber, check, [&] { return check.Records("Events") >= 20; }, 60s))
      << "events after joining";
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_GT(check.First("Events"), seenBeforeJoining)
      << "the events before the replay time at which the stream opened are not sent";
}

TEST(LoopbackServerReplay, ClosingEveryStreamEndsTheReplayAndTheNextOpenStartsItAgain) {
  KorTest::TempDir dir;
  const DenseAndSparse files(dir);
  ServerProcess server(dir.path(), files.Args({"--speed", "2", "--loop"}));
  ASSERT_TRUE(server.Started());
  {
    Subscriber subscriber(server.StreamPort());
    subscriber.Open("SE1");
    subscriber.Open("Events");
    ReplayCheck check(files, true);
    ASSERT_TRUE(ReceiveUntil(
        subscriber, check, [&] { return check.Latest("SE1") >= kT0 + 2 * files.Span(); }, 60s));
    const std::size_t received = check.Records("SE1");
    subscriber.Close("SE1");
    subscriber.Close("Events");

    // Each close says how many records went out since its stream opened.
    std::string notes;
    ASSERT_TRUE(StrevaTest::WaitFor(
        [&] {
          notes.clear();
          for (const std::string& line : StrevaTest::ReadLines(server.ErrorPath())) {
            notes += line + "\n";
          }
          return notes.find("stream \"SE1\" closed (") != std::string::npos &&
                 notes.find("stream \"Events\" closed (") != std::string::npos;
        },
        60s))
        << notes;
    const auto at = notes.find("stream \"SE1\" closed (") + std::strlen("stream \"SE1\" closed (");
    const std::size_t sent = std::stoull(notes.substr(at));
    EXPECT_GE(sent, received) << notes;
    EXPECT_NE(notes.find(fmt::format("stream \"SE1\" closed ({} records sent)", sent)),
              std::string::npos)
        << notes;
  }

  // Opened again: SE1 from its file's start, the events it joins on the same new clock.
  Subscriber subscriber(server.StreamPort());
  subscriber.Open("SE1");
  ReplayCheck check(files, true);
  ASSERT_TRUE(ReceiveUntil(
      subscriber, check, [&] { return check.Records("SE1") > 0; }, 60s));
  EXPECT_EQ(check.First("SE1"), kT0) << "the first record of the first pass";
  subscriber.Open("Events");
  ASSERT_TRUE(ReceiveUntil(
      subscriber, check, [&] { return check.Records("Events") > 0; }, 60s));
  EXPECT_LT(check.First("Events"), kT0 + files.Span()) << "in the first pass";
  ASSERT_FALSE(HasFatalFailure());
}

// Without --loop each object ends at its file's end; an object that ended does not hold the
// others back, and each end is told.
TEST(LoopbackServerReplay, WithoutLoopEachObjectEndsAtItsFilesEnd) {
  KorTest::TempDir dir;
  const DenseAndSparse files(dir, 3);  // three seconds of spikes, one of events
  ServerProcess server(dir.path(), files.Args({"--speed", "0"}));
  ASSERT_TRUE(server.Started());
  Subscriber subscriber(server.StreamPort());
  subscriber.Open("SE1");
  subscriber.Open("Events");
  ReplayCheck check(files, false);
  ASSERT_TRUE(ReceiveUntil(
      subscriber, check,
      [&] { return check.Records("SE1") == 3 * 3906u && check.Records("Events") == 50u; }, 60s))
      << check.Records("SE1") << " spikes, " << check.Records("Events") << " events";
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_FALSE(subscriber.Next(300ms)) << "nothing after the files' ends";
  EXPECT_TRUE(StrevaTest::WaitFor(
      [&] {
        std::string notes;
        for (const std::string& line : StrevaTest::ReadLines(server.ErrorPath())) notes += line;
        return notes.find("replay \"SE1\" ended after 11718 records") != std::string::npos &&
               notes.find("replay \"Events\" ended after 50 records") != std::string::npos;
      },
      60s));
}

// SE1's recording out of time order: 20,000 spikes 1 ms apart (20 s, beside 20 s of CSC records
// and a second of events), spike 100 stamped 1,000 s ahead, or the clock set back 5 s at spike
// 10,000 (spikes 10,000 to 14,998 are stamped before spike 9,999). Either once stopped SE1 for
// good, unpaced and paced alike, and the CSC channel with it, silently: the round's reach, the
// time of the spike a batch ahead, never passed the stuck one. Every record now goes out, in
// file order, and the server says once how many of SE1's records are out of order.
TEST(LoopbackServerReplay, RecordsOutOfTimeOrderAllGoOutInFileOrderAndTheServerSaysHowMany) {
  struct Recording {
    const char* what;
    std::function<std::uint64_t(std::uint64_t)> spikeTime;  ///< of spike i
    std::uint64_t outOfOrder;
  };
  const Recording recordings[] = {
      {"spike 100 stamped 1000 s ahead",
       [](std::uint64_t i) { return kT0 + 1000 * i + (i == 100 ? 1'000'000'000ULL : 0); }, 1},
      {"the clock set back 5 s at spike 10000",
       [](std::uint64_t i) { return kT0 + 1000 * (i < 10000 ? i : i - 5000); }, 4999},
  };
  auto occurrences = [](const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  for (const Recording& recording : recordings) {
    for (const char* speed : {"0", "10"}) {
      SCOPED_TRACE(::testing::Message() << recording.what << ", --speed " << speed);
      KorTest::TempDir dir;
      std::vector<std::uint64_t> spikes(20000);
      for (std::uint64_t i = 0; i < spikes.size(); ++i) spikes[i] = recording.spikeTime(i);
      const DenseAndSparse files(dir, 20, true, spikes);
      ServerProcess server(dir.path(), {"--replay", "SE1:" + files.spikes.string(), "--replay",
                                        "CSC1:" + files.csc.string(), "--replay",
                                        "Events:" + files.events.string(), "--speed", speed});
      ASSERT_TRUE(server.Started());
      Subscriber subscriber(server.StreamPort());
      for (const char* object : {"SE1", "CSC1", "Events"}) subscriber.Open(object);
      ReplayCheck check(files, false);
      auto all = [&] {
        return std::all_of(files.times.begin(), files.times.end(), [&](const auto& file) {
          return check.Records(file.first) == file.second.size();
        });
      };
      ASSERT_TRUE(ReceiveUntil(subscriber, check, all, 60s))
          << check.Records("SE1") << " spikes, " << check.Records("CSC1") << " CSC records, "
          << check.Records("Events") << " events";
      ASSERT_FALSE(HasFatalFailure());
      EXPECT_FALSE(subscriber.Next(300ms)) << "nothing after the files' ends";

      std::string notes;
      EXPECT_TRUE(StrevaTest::WaitFor(
          [&] {
            notes.clear();
            for (const std::string& line : StrevaTest::ReadLines(server.ErrorPath())) {
              notes += line + "\n";
            }
            return notes.find("replay \"SE1\" ended after 20000 records") != std::string::npos;
          },
          60s))
          << notes;
      EXPECT_EQ(occurrences(notes, fmt::format("replay \"SE1\": {} of 20000 records out of time "
                                               "order, sent in file order at the time of the "
                                               "record before them\n",
                                               recording.outOfOrder)),
                1u)
          << notes;
      EXPECT_EQ(occurrences(notes, "out of time order"), 1u) << "SE1's file alone: " << notes;
    }
  }
}

// ---- The replay's clock going back --------------------------------------------------------------

/// The run of the server's greeting on `commandPort` (0 when it gives none or no greeting).
std::uint64_t GreetingRun(std::uint16_t commandPort) {
  zmq::context_t context{1};
  zmq::socket_t request(context, zmq::socket_type::req);
  request.set(zmq::sockopt::linger, 0);
  request.set(zmq::sockopt::rcvtimeo, 60000);
  request.connect(fmt::format("tcp://127.0.0.1:{}", commandPort));
  request.send(zmq::buffer(std::string_view(Wire::kVerbHello)), zmq::send_flags::sndmore);
  request.send(zmq::buffer(std::string_view(Wire::kProtocol)), zmq::send_flags::none);
  std::vector<std::string> frames;
  for (;;) {
    zmq::message_t frame;
    if (!request.recv(frame)) return 0;
    frames.push_back(frame.to_string());
    if (!frame.more()) break;
  }
  const std::optional<Wire::Greeting> greeting = Wire::ParseGreeting(frames);
  return greeting ? greeting->run : 0;
}

/// Recordings of `stretches` seconds each, one after the other in the file, every stretch
/// stamped `backUs` before the end of the one before: SE1 a spike every ms, Events every 20 ms,
/// CSC1 a record every 16 ms. `alone`: only SE1 steps back, the others run on.
struct Stretches {
  std::map<std::string, std::vector<std::uint64_t>> times;
  /// Of each object, the indices of the records where its file steps back.
  std::map<std::string, std::vector<std::size_t>> stepsAt;
  std::vector<std::string> args;

  /// The shift of a pass: from the earliest time to the latest, plus 1 ms.
  std::uint64_t PassShiftUs() const {
    std::uint64_t earliest = UINT64_MAX, latest = 0;
    for (const auto& [object, t] : times) {
      earliest = std::min(earliest, *std::min_element(t.begin(), t.end()));
      latest = std::max(latest, *std::max_element(t.begin(), t.end()));
    }
    return latest - earliest + 1000;
  }

  Stretches(const KorTest::TempDir& dir, int stretches, std::uint64_t backUs, bool alone) {
    const std::pair<const char*, std::uint64_t> steps[] = {
        {"SE1", 1000}, {"Events", 20000}, {"CSC1", 16000}};
    for (const auto& [object, step] : steps) {
      std::vector<std::uint64_t>& t = times[object];
      std::uint64_t from = 20'000'000;
      for (int k = 0; k < stretches; ++k) {
        if (k > 0) {
          if (alone && std::string(object) != "SE1") {
            from += 1'000'000;
          } else {
            from = from + 1'000'000 - backUs;
            stepsAt[object].push_back(t.size());
          }
        }
        for (std::uint64_t at = 0; at < 1'000'000; at += step) t.push_back(from + at);
      }
    }
    std::vector<SERec> se(times["SE1"].size());
    for (std::size_t i = 0; i < se.size(); ++i) {
      std::memset(&se[i], 0, sizeof(SERec));
      se[i].TimeStamp = times["SE1"][i];
    }
    std::vector<EventRec> ev(times["Events"].size());
    for (std::size_t i = 0; i < ev.size(); ++i) {
      std::memset(&ev[i], 0, sizeof(EventRec));
      const std::uint64_t ts = times["Events"][i];
      ev[i].TimeStamp = ts;  // a packed member: never bound to a reference
    }
    std::vector<CRRec> csc(times["CSC1"].size());
    for (std::size_t i = 0; i < csc.size(); ++i) {
      std::memset(&csc[i], 0, sizeof(CRRec));
      csc[i].TimeStamp = times["CSC1"][i];
      csc[i].NumValidSamples = 512;
    }
    StrevaTest::WriteRecordFile(dir.file("steps.qse"), StrevaTest::Bytes(se));
    StrevaTest::WriteRecordFile(dir.file("steps.qev"), StrevaTest::Bytes(ev));
    StrevaTest::WriteRecordFile(dir.file("steps.qcs"), StrevaTest::Bytes(csc));
    args = {"--replay", "SE1:" + dir.file("steps.qse").string(),
            "--replay", "Events:" + dir.file("steps.qev").string(),
            "--replay", "CSC1:" + dir.file("steps.qcs").string()};
  }
};

struct RunCase {
  const char* what;
  int stretches;
  std::uint64_t backUs;
  bool alone;
  const char* speed;
  bool loop;
  int runs;  ///< the runs the batches carry
};
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.what; }

class LoopbackServerClockBack : public ::testing::TestWithParam<RunCase> {};

// Three recordings whose times go back, through openings: each batch holds records of one
// clock (a stretch between the clock's steps back, of one pass), and carries the run of that
// clock; the run is new at each step back of every file (never at a pass's start), and no
// batch of an earlier clock comes after one of a later; batch numbers go on through a new run;
// the greeting tells the run of the moment; standard error tells each new run once. SE1 alone
// going back keeps the run: its records go out in file order, as records out of order.
TEST_P(LoopbackServerClockBack, ANewRunFromTheFirstBatchAfterEveryFileSteppedBack) {
  const RunCase& c = GetParam();
  KorTest::TempDir dir;
  const Stretches files(dir, c.stretches, c.backUs, c.alone);
  std::vector<std::string> args = files.args;
  for (const char* more : {"--speed", c.speed, "--batch-interval", "20"}) args.push_back(more);
  if (c.loop) args.push_back("--loop");
  ServerProcess server(dir.path(), args);
  ASSERT_TRUE(server.Started());
  std::vector<std::uint64_t> runs = {GreetingRun(server.CommandPort())};
  ASSERT_NE(runs.front(), 0u);

  Subscriber subscriber(server.StreamPort());
  std::map<std::string, std::uint64_t> openings;
  for (const auto& [object, times] : files.times) {
    openings[object] = 7 + openings.size();
    subscriber.Open(object, openings[object]);
  }
  const int passes = c.loop ? 2 : 1;
  // Per object: records received, and the next batch number.
  std::map<std::string, std::size_t> received;
  std::map<std::string, std::uint16_t> numbers;
  std::uint64_t latestClock = 0;
  auto enough = [&] {
    for (const auto& [object, times] : files.times) {
      if (received[object] < passes * times.size()) return false;
    }
    return true;
  };
  const auto deadline = Clock::now() + 60s;
  while (!enough() && Clock::now() < deadline) {
    const std::optional<Received> batch = subscriber.Next(1s);
    if (!batch) continue;
    SCOPED_TRACE(::testing::Message() << batch->object << " batch " << numbers[batch->object]);
    ASSERT_EQ(batch->opening, openings[batch->object]);
    ASSERT_EQ(batch->sequence, numbers[batch->object]) << "numbered on through every run";
    ++numbers[batch->object];
    const std::vector<std::uint64_t>& file = files.times.at(batch->object);
    const std::vector<std::size_t>& steps =
        files.stepsAt.count(batch->object) ? files.stepsAt.at(batch->object) : kNoSteps;
    // The clock of each record: its stretch in its pass; with SE1 alone, always 0.
    std::optional<std::uint64_t> clock;
    for (std::uint64_t t : batch->times) {
      std::size_t& n = received[batch->object];
      const std::size_t pass = n / file.size();
      const std::size_t index = n % file.size();
      ++n;
      ASSERT_EQ(t, file[index] + pass * files.PassShiftUs()) << "in file order, pass " << pass;
      const std::uint64_t stretch =
          c.alone ? 0
                  : static_cast<std::uint64_t>(std::upper_bound(steps.begin(), steps.end(), index) -
                                               steps.begin());
      const std::uint64_t at = c.alone ? 0 : pass * (c.stretches - 1) + stretch;
      if (!clock) clock = at;
      ASSERT_EQ(at, *clock) << "one batch, one clock: record " << index << " of pass " << pass;
    }
    ASSERT_GE(*clock, latestClock) << "a batch of an earlier clock after a later one";
    latestClock = *clock;
    if (*clock == runs.size()) {
      ASSERT_NE(batch->run, runs.back()) << "a new run at the step back";
      runs.push_back(batch->run);
    }
    ASSERT_LT(*clock, runs.size()) << "a clock skipped";
    ASSERT_EQ(batch->run, runs[*clock]);
  }
  ASSERT_TRUE(enough()) << received["SE1"] << " spikes in 60 s";
  EXPECT_EQ(runs.size(), static_cast<std::size_t>(c.runs));
  // (A looping replay runs on, into runs not received here.)
  if (!c.loop) {
    EXPECT_EQ(GreetingRun(server.CommandPort()), runs.back()) << "the greeting tells the new run";
  }

  // Standard error's new runs, in order.
  std::string notes;
  std::vector<std::uint64_t> told;
  const std::string line = "the replay's clock went back (to ";
  EXPECT_TRUE(StrevaTest::WaitFor(
      [&] {
        notes.clear();
        told.clear();
        for (const std::string& each : StrevaTest::ReadLines(server.ErrorPath())) {
          notes += each + "\n";
          const auto at = each.find(line);
          const auto run = each.find(": new run ");
          if (at != std::string::npos && run != std::string::npos) {
            told.push_back(std::stoull(each.substr(run + std::strlen(": new run "))));
          }
        }
        return told.size() + 1 >= runs.size();
      },
      60s));
  if (!c.loop) {
    EXPECT_EQ(told.size() + 1, runs.size()) << notes;
  }
  told.resize(std::min(told.size(), runs.size() - 1));
  EXPECT_EQ(told, std::vector<std::uint64_t>(runs.begin() + 1, runs.end())) << notes;
  if (c.alone) {
    EXPECT_NE(notes.find("replay \"SE1\": 1000 of 2000 records out of time order"),
              std::string::npos)
        << notes;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoopbackServerClockBack,
    ::testing::Values(RunCase{"EveryFileBack5sUnpaced", 2, 5'000'000, false, "0", false, 2},
                      RunCase{"EveryFileBack5sPaced", 2, 5'000'000, false, "10", false, 2},
                      RunCase{"EveryFileBackTwiceLooping", 3, 3'000'000, false, "0", true, 5},
                      RunCase{"SpikesAloneBack2s", 2, 2'000'000, true, "0", false, 1}),
    [](const auto& test) { return std::string(test.param.what); });

}  // namespace
