// The client's queue of batches between its receive and delivery threads on its own: the
// bound of each stream, what it drops and counts, the order batches leave in, waking, and the
// gaps it tells of what a stream missed.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/BatchQueue.h"

namespace {

using namespace std::chrono_literals;
using KorStreva::GapReason;
using KorStreva::StreamGap;
using KorStreva::Detail::BatchQueue;
using KorStreva::Detail::InStepDrops;

struct Batch {
  std::string object;
  std::size_t bytes;
  std::uint32_t records;
  int id;
  std::uint64_t first;  ///< record times
  std::uint64_t last;
  std::optional<std::uint16_t> sequence;

  const std::string& ObjectName() const { return object; }
  std::size_t Bytes() const { return bytes; }
  std::uint32_t Records() const { return records; }
  std::uint64_t FirstTimestamp() const { return first; }
  std::uint64_t LastTimestamp() const { return last; }
  std::optional<std::uint16_t> Sequence() const { return sequence; }
};

/// Batch `id` of records stamped from 100 * id to 100 * id + 99 (or `first` to `last`).
std::unique_ptr<Batch> Make(const std::string& object, std::size_t bytes, int id,
                            std::optional<std::uint64_t> first = std::nullopt,
                            std::optional<std::uint64_t> last = std::nullopt,
                            std::optional<std::uint16_t> sequence = std::nullopt) {
  const std::uint64_t from = first.value_or(100ULL * id);
  return std::make_unique<Batch>(Batch{object, bytes, static_cast<std::uint32_t>(bytes / 10), id,
                                       from, last.value_or(from + 99), sequence});
}

/// The ids of every batch waiting, in the order Pop hands them out (gaps left out).
std::vector<int> Drain(BatchQueue<Batch>& queue) {
  std::vector<int> ids;
  while (auto next = queue.Pop(0ms)) {
    if (next->batch) ids.push_back(next->batch->id);
  }
  return ids;
}

/// What Pop hands out, in order: "G<object>[first,last]" for a gap (":lost" when the
/// connection was, ":new" when the stream restarted), "<id>" for a batch.
std::vector<std::string> Deliveries(BatchQueue<Batch>& queue) {
  std::vector<std::string> out;
  while (auto next = queue.Pop(0ms)) {
    if (next->gap) {
      out.push_back("G" + next->object + "[" + std::to_string(next->gap->firstTimestamp) + "," +
                    std::to_string(next->gap->lastTimestamp) + "]" +
                    (next->gap->reason == GapReason::ConnectionLost ? ":lost" : "") +
                    (next->gap->restarted ? ":new" : ""));
    }
    if (next->batch) out.push_back(std::to_string(next->batch->id));
  }
  return out;
}
using Seq = std::vector<std::string>;

TEST(BatchQueue, PastTheBoundTheStreamHoldingMostLosesItsOldestAndIsCounted) {
  // 100 bytes a stream: 200 while two streams wait. Each batch i holds the records of
  // 100 i .. 100 i + 99, so SE1's batches lie in no stretch CSC1 loses.
  BatchQueue<Batch> queue(100);
  queue.Push(Make("CSC1", 60, 1));
  queue.Push(Make("SE1", 20, 2));
  queue.Push(Make("CSC1", 60, 3));
  queue.Push(Make("SE1", 20, 4));   // 160 bytes
  queue.Push(Make("CSC1", 60, 5));  // 220: CSC1 holds 180 and loses batch 1
  queue.Push(Make("SE1", 20, 6));   // 180
  queue.Push(Make("CSC1", 60, 7));  // 240: CSC1 loses batch 3; SE1's older batch 2 stays
  EXPECT_EQ(queue.Bytes(), 180u);
  EXPECT_EQ(queue.Count(), 5u);

  const auto dropped = queue.TakeDropped();
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped.at("CSC1").batches, 2u);
  EXPECT_EQ(dropped.at("CSC1").bytes, 120u);
  EXPECT_EQ(dropped.at("CSC1").records, 12u);
  EXPECT_TRUE(queue.TakeDropped().empty()) << "the counts start again";
  EXPECT_EQ(Drain(queue), (std::vector<int>{2, 4, 5, 6, 7})) << "arrival order";
}

TEST(BatchQueue, ABatchLargerThanTheBoundIsKeptAlone) {
  BatchQueue<Batch> queue(100);
  queue.Push(Make("CSC1", 30, 1));
  queue.Push(Make("CSC1", 500, 2));
  EXPECT_EQ(Drain(queue), std::vector<int>{2});
  EXPECT_EQ(queue.TakeDropped().at("CSC1").batches, 1u);
  EXPECT_EQ(queue.Bytes(), 0u);
}

TEST(BatchQueue, ForgottenAndClearedBatchesAreNotCountedAsDropped) {
  BatchQueue<Batch> queue(100);
  queue.Push(Make("CSC1", 30, 1));
  queue.Push(Make("SE1", 30, 2));
  queue.Push(Make("EV", 30, 3));
  queue.Forget("CSC1");
  EXPECT_EQ(queue.Count(), 2u);
  queue.Clear();
  EXPECT_EQ(queue.Count(), 0u);
  EXPECT_EQ(queue.Bytes(), 0u);
  // What waited for the closed stream is counted as let go, for the log.
  const auto dropped = queue.TakeDropped();
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped.at("CSC1").batches, 0u);
  EXPECT_EQ(dropped.at("CSC1").letGoBatches, 1u);
  EXPECT_EQ(dropped.at("CSC1").letGoRecords, 3u);
}

TEST(BatchQueue, PopWaitsForAPushOrAnInterrupt) {
  BatchQueue<Batch> queue(100);
  std::thread pusher([&] {
    std::this_thread::sleep_for(20ms);
    queue.Push(Make("SE1", 10, 7));
  });
  const auto next = queue.Pop(5s);
  pusher.join();
  ASSERT_TRUE(next && next->batch);
  EXPECT_EQ(next->batch->id, 7);

  std::thread interrupter([&] {
    std::this_thread::sleep_for(20ms);
    queue.Interrupt();
  });
  // Interrupted, the wait ends before its time (60 s, far more than any machine needs for the
  // interrupter's 20 ms).
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(queue.Pop(60s));
  interrupter.join();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 50s);
  EXPECT_FALSE(queue.Pop(5s)) << "interrupted until resumed";
  queue.Resume();
  queue.Push(Make("SE1", 10, 8));
  EXPECT_TRUE(queue.Pop(0ms));
}

// ---- Gaps ---------------------------------------------------------------------------------

TEST(BatchQueueGaps, DroppedBatchesAreOneGapToldBeforeAnythingElse) {
  BatchQueue<Batch> queue(100);
  queue.Push(Make("CSC1", 60, 1));
  queue.Push(Make("CSC1", 60, 2));  // 120: batch 1 goes
  queue.Push(Make("CSC1", 60, 3));  // batch 2 goes, nothing delivered since: one gap
  const auto gap = queue.Pop(0ms);
  ASSERT_TRUE(gap && gap->gap && !gap->batch);
  EXPECT_EQ(gap->object, "CSC1");
  EXPECT_EQ(gap->gap->firstTimestamp, 100u);
  EXPECT_EQ(gap->gap->lastTimestamp, 299u);
  EXPECT_EQ(gap->gap->droppedRecords, 12u);
  EXPECT_EQ(gap->gap->reason, GapReason::FellBehind);
  EXPECT_EQ(Deliveries(queue), Seq{"3"});

  // A drop after a delivery is a gap of its own.
  queue.Push(Make("CSC1", 60, 4));
  queue.Push(Make("CSC1", 60, 5));
  EXPECT_EQ(Deliveries(queue), (Seq{"GCSC1[400,499]", "5"}));
}

TEST(BatchQueueGaps, StreamsOfOneClockLoseTheSameStretch) {
  // Per 10 ms a large spike batch and a small event batch of the same time; the bound drops
  // the spikes of a stretch and then the events of that stretch with them.
  BatchQueue<Batch> queue(1000);
  for (int i = 0; i < 12; ++i) {
    const std::uint64_t t = 10000ULL * i;
    queue.Push(Make("SE1", 400, 2 * i, t, t + 9999));
    queue.Push(Make("Events", 10, 2 * i + 1, t + 5000, t + 5000));
  }
  std::vector<StreamGap> spikeGaps;
  std::vector<std::uint64_t> triggers;
  while (auto next = queue.Pop(0ms)) {
    if (next->gap && next->object == "SE1") spikeGaps.push_back(*next->gap);
    if (next->batch && next->object == "Events") triggers.push_back(next->batch->first);
  }
  ASSERT_FALSE(spikeGaps.empty());
  for (std::uint64_t trigger : triggers) {
    for (const StreamGap& gap : spikeGaps) {
      EXPECT_FALSE(trigger >= gap.firstTimestamp && trigger <= gap.lastTimestamp)
          << "an event at " << trigger << " whose spikes were dropped";
    }
  }
}

TEST(BatchQueueGaps, AStreamOfAnotherClockLosesNothingForAnotherStreamsStretch) {
  // "Late" runs a clock far ahead: dropping one of its batches takes none of "Early", whose
  // batches lie before the late batch's stretch.
  BatchQueue<Batch> queue(500);
  queue.Push(Make("Late", 900, 1, 1000000000, 1000000099));
  for (int i = 0; i < 5; ++i) queue.Push(Make("Early", 10, 10 + i));
  queue.Push(Make("Late", 900, 2, 1000000100, 1000000199));  // over: batch 1 goes
  EXPECT_EQ(Drain(queue), (std::vector<int>{10, 11, 12, 13, 14, 2}));
}

// A fast stream (a batch of 100 records every tick) and a slow one (a batch every 20 ticks,
// spanning them), into a consumer that takes a share of the bytes each tick: what share of its
// records each stream hands on, with and without the in-step drops.
struct ConsumerModel {
  double consumerShare;  ///< of the bytes produced a tick
  InStepDrops inStep;
};

std::map<std::string, double> SharesKept(const ConsumerModel& model) {
  constexpr int kTicks = 4000;
  constexpr std::uint64_t kTickUs = 1000;
  BatchQueue<Batch> queue(5000, model.inStep);
  std::map<std::string, std::uint64_t> sent;
  std::map<std::string, std::uint64_t> kept;
  auto push = [&](const std::string& object, std::size_t bytes, std::uint64_t first,
                  std::uint64_t last) {
    auto batch = Make(object, bytes, 0, first, last);
    sent[object] += batch->records;
    queue.Push(std::move(batch));
  };
  const double bytesPerTick = 1000.0 + 5000.0 / 20;
  double credit = 0;
  for (int tick = 0; tick < kTicks; ++tick) {
    const std::uint64_t t = tick * kTickUs;
    push("Fast", 1000, t, t + kTickUs - 1);
    if (tick % 20 == 19) push("Slow", 5000, t - 19 * kTickUs, t + kTickUs - 1);
    credit += bytesPerTick * model.consumerShare;
    while (credit > 0) {
      auto next = queue.Pop(0ms);
      if (!next) break;
      if (!next->batch) continue;
      credit -= static_cast<double>(next->batch->bytes);
      kept[next->object] += next->batch->records;
    }
  }
  std::map<std::string, double> shares;
  for (const auto& [object, records] : sent) {
    shares[object] = static_cast<double>(kept[object]) / static_cast<double>(records);
  }
  return shares;
}

TEST(BatchQueueGaps, InStepDropsLeaveNoStreamASmallerShareThanNone) {
  for (double consumerShare : {0.5, 0.25}) {
    SCOPED_TRACE(consumerShare);
    const auto inStep = SharesKept({consumerShare, InStepDrops::On});
    const auto none = SharesKept({consumerShare, InStepDrops::Off});
    for (const char* stream : {"Fast", "Slow"}) {
      SCOPED_TRACE(stream);
      EXPECT_GE(inStep.at(stream), none.at(stream))
          << "in step " << inStep.at(stream) << ", none " << none.at(stream);
      EXPECT_GT(inStep.at(stream), 0.0);
    }
  }
}

TEST(BatchQueueGaps, ATriggerStreamLosesNoTimeItsDataStreamDelivered) {
  // Every 10 ms a large spike batch, and a small event batch that lags one batch behind (the
  // events of the 10 ms before), into a consumer that takes half of the bytes: every event
  // batch dropped lies in a stretch whose spikes were dropped too.
  BatchQueue<Batch> queue(1000);
  std::vector<StreamGap> spikeGaps;
  std::vector<StreamGap> eventGaps;
  double credit = 0;
  for (int i = 1; i < 400; ++i) {
    const std::uint64_t t = 10000ULL * i;
    queue.Push(Make("SE1", 400, 0, t, t + 9999));
    queue.Push(Make("Events", 10, 0, t - 5000, t - 5000));
    credit += 205;
    while (credit > 0) {
      auto next = queue.Pop(0ms);
      if (!next) break;
      if (next->gap) (next->object == "SE1" ? spikeGaps : eventGaps).push_back(*next->gap);
      if (next->batch) credit -= static_cast<double>(next->batch->bytes);
    }
  }
  ASSERT_FALSE(spikeGaps.empty());
  for (const StreamGap& events : eventGaps) {
    const bool spikesLostToo =
        std::any_of(spikeGaps.begin(), spikeGaps.end(), [&](const StreamGap& spikes) {
          return spikes.firstTimestamp <= events.firstTimestamp &&
                 events.lastTimestamp <= spikes.lastTimestamp;
        });
    EXPECT_TRUE(spikesLostToo) << "events of " << events.firstTimestamp << ".."
                               << events.lastTimestamp << " went, their spikes arrived";
  }
}

TEST(BatchQueueGaps, TriggersStayWhileAnotherDataStreamDeliversTheirStretch) {
  // Per 10 ms a large CSC batch, a small spike batch and an event batch of the same stretch;
  // the bound drops CSC batches only. The events of their stretches stay for the spikes there;
  // without the spikes (a stream closed besides delivers nothing) they go with the samples.
  struct Case {
    const char* what;
    bool spikes;
    bool eventsKept;
  };
  for (const Case& c : {Case{"spikes of the stretch delivered", true, true},
                        Case{"only the samples, and a stream closed", false, false}}) {
    SCOPED_TRACE(c.what);
    BatchQueue<Batch> queue(1000);
    queue.Push(Make("TT1", 10, 99, 0, 0));
    queue.Forget("TT1");
    for (int i = 0; i < 12; ++i) {
      const std::uint64_t t = 10000ULL * i;
      queue.Push(Make("CSC1", 600, 3 * i, t, t + 9999));
      if (c.spikes) queue.Push(Make("SE1", 50, 3 * i + 1, t + 100, t + 9900));
      queue.Push(Make("Events", 10, 3 * i + 2, t + 5000, t + 5000));
    }
    const auto dropped = queue.TakeDropped();
    ASSERT_EQ(dropped.count("CSC1"), 1u);
    EXPECT_GT(dropped.at("CSC1").batches, 0u);
    EXPECT_EQ(dropped.count("SE1"), 0u);
    EXPECT_EQ(dropped.count("Events") == 0, c.eventsKept);
  }
}

TEST(BatchQueueGaps, ABatchTakenForAClosedStreamNeverLeavesUnderItsNextOpening) {
  // The stream is closed (Forget, on the caller's thread) while the receive thread still takes
  // a batch of it off the network; the stream is opened again, and the receive thread takes
  // the subscription (Open) before the new opening's first batch.
  BatchQueue<Batch> queue(1000);
  queue.Open("SE1", 1);
  queue.Push(Make("SE1", 10, 1, 100, 199, std::uint16_t{7}));
  queue.Forget("SE1");
  queue.Push(Make("SE1", 10, 2, 200, 299, std::uint16_t{8}));  // on its way before the close
  queue.Open("SE1", 2);
  queue.Push(Make("SE1", 10, 3, 900, 999, std::uint16_t{0}));
  const auto next = queue.Pop(0ms);
  ASSERT_TRUE(next && next->batch);
  EXPECT_EQ(next->batch->id, 3) << "batch 2 belongs to the closed opening";
  EXPECT_EQ(next->generation, 2u);
  EXPECT_FALSE(next->gap) << "the new opening starts afresh";
  EXPECT_FALSE(queue.Pop(0ms));
  const auto dropped = queue.TakeDropped();
  ASSERT_EQ(dropped.count("SE1"), 1u);
  EXPECT_EQ(dropped.at("SE1").batches, 0u) << "what is let go is not counted as dropped";
  EXPECT_EQ(dropped.at("SE1").letGoBatches, 2u) << "batch 1 at the close, batch 2 taken after it";

  // The same opening again (a new connection of a stream that stayed open) keeps its state.
  queue.MarkInterrupted();
  queue.Open("SE1", 2);
  queue.Push(Make("SE1", 10, 4, 1500, 1599, std::uint16_t{1}));
  EXPECT_EQ(Deliveries(queue), (Seq{"GSE1[999,1500]:lost", "4"}));
}

TEST(BatchQueueGaps, WhatAStreamMissedBeforeABatchIsToldWithIt) {
  // Batch 1 (numbered `firstNumber`, records 100..199) is taken; then `between` happens and
  // batch 2 arrives.
  struct Case {
    const char* what;
    std::uint16_t firstNumber;
    std::function<void(BatchQueue<Batch>&)> between;
    std::unique_ptr<Batch> (*next)();
    Seq expected;
  };
  const auto nothing = [](BatchQueue<Batch>&) {};
  const Case cases[] = {
      {"numbers in a row", 7, nothing,
       [] { return Make("SE1", 10, 2, 200, 299, std::uint16_t{8}); }, Seq{"2"}},
      {"the numbers wrap", 65535, nothing,
       [] { return Make("SE1", 10, 2, 200, 299, std::uint16_t{0}); }, Seq{"2"}},
      {"two numbers skipped", 7, nothing,
       [] { return Make("SE1", 10, 2, 500, 599, std::uint16_t{10}); }, Seq{"GSE1[199,500]", "2"}},
      {"a new sender, its clock from 0", 7, nothing,
       [] { return Make("SE1", 10, 2, 50, 99, std::uint16_t{0}); },
       Seq{"GSE1[0,50]:lost:new", "2"}},
      {"a new sender, its clock ahead", 7, nothing,
       [] { return Make("SE1", 10, 2, 9000, 9099, std::uint16_t{0}); },
       Seq{"GSE1[199,9000]:lost:new", "2"}},
      {"times back without numbers", 7, nothing, [] { return Make("SE1", 10, 2, 50, 99); },
       Seq{"2"}},
      {"a sender without numbers", 7, nothing, [] { return Make("SE1", 10, 2, 900, 999); },
       Seq{"2"}},
      {"the connection was lost", 7, [](BatchQueue<Batch>& q) { q.MarkInterrupted(); },
       [] { return Make("SE1", 10, 2, 900, 999); }, Seq{"GSE1[199,900]:lost", "2"}},
      {"the connection was lost, the sender numbers on", 7,
       [](BatchQueue<Batch>& q) { q.MarkInterrupted(); },
       [] { return Make("SE1", 10, 2, 900, 999, std::uint16_t{9}); },
       Seq{"GSE1[199,900]:lost", "2"}},
      {"the connection was lost, the sender numbers from 0", 7,
       [](BatchQueue<Batch>& q) { q.MarkInterrupted(); },
       [] { return Make("SE1", 10, 2, 900, 999, std::uint16_t{0}); },
       Seq{"GSE1[199,900]:lost:new", "2"}},
      {"the connection was lost, the numbers wrap to 0", 65535,
       [](BatchQueue<Batch>& q) { q.MarkInterrupted(); },
       [] { return Make("SE1", 10, 2, 900, 999, std::uint16_t{0}); },
       Seq{"GSE1[199,900]:lost", "2"}},
      {"the connection was lost, the times went back", 7,
       [](BatchQueue<Batch>& q) { q.MarkInterrupted(); }, [] { return Make("SE1", 10, 2, 50, 99); },
       Seq{"GSE1[0,50]:lost:new", "2"}},
      {"the stream was closed and opened again", 7,
       [](BatchQueue<Batch>& q) {
         q.MarkInterrupted();
         q.Forget("SE1");
         q.Open("SE1", 2);
       },
       [] { return Make("SE1", 10, 2, 900, 999, std::uint16_t{40}); }, Seq{"2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BatchQueue<Batch> queue(100);
    queue.Push(Make("SE1", 10, 1, 100, 199, c.firstNumber));
    EXPECT_EQ(Deliveries(queue), Seq{"1"});
    c.between(queue);
    queue.Push(c.next());
    EXPECT_EQ(Deliveries(queue), c.expected);
  }
}

TEST(BatchQueueGaps, BatchesLetGoAtTheEndOfAConnectionAreAGapOfTheirStream) {
  BatchQueue<Batch> queue(1000);
  queue.Push(Make("SE1", 10, 1));
  EXPECT_EQ(Deliveries(queue), Seq{"1"});
  queue.Push(Make("SE1", 10, 2));
  queue.Push(Make("SE1", 10, 3));
  queue.Clear();
  EXPECT_TRUE(queue.TakeDropped().empty()) << "not dropped for the bound";
  queue.Push(Make("SE1", 10, 9));
  EXPECT_EQ(Deliveries(queue), (Seq{"GSE1[200,399]:lost", "GSE1[399,900]:lost", "9"}));
}

}  // namespace
