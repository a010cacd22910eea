// The client's queue of batches between its receive and delivery threads on its own: the
// bound of each stream, what it drops and counts, the order batches leave in, waking, and the
// gaps it tells of what a stream missed; the server's clock (a new clock only from another run,
// records out of order taken, strays left out), and a model of a server's streams against it.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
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
  std::uint64_t run = 0;  ///< the sender's, 0: it tells none
  std::optional<std::uint64_t> generation;
  /// Each record's time; empty: evenly from `first` to `last`.
  std::vector<std::uint64_t> times;
  std::uint32_t made = 0;  ///< records it was made with (Stamped)

  const std::string& ObjectName() const { return object; }
  std::size_t Bytes() const { return bytes; }
  std::uint32_t Records() const { return records; }
  std::uint64_t TimestampAt(std::uint32_t i) const {
    if (!times.empty()) return times[i];
    return records < 2 ? first : first + (last - first) * i / (records - 1);
  }
  std::uint64_t FirstTimestamp() const { return first; }
  std::uint64_t LastTimestamp() const { return last; }
  std::optional<std::uint16_t> Sequence() const { return sequence; }
  std::uint64_t Run() const { return run; }
  std::optional<std::uint64_t> Generation() const { return generation; }
  void Keep(std::uint32_t from, const std::vector<std::uint32_t>& without) {
    std::vector<std::uint64_t> kept;
    for (std::uint32_t i = from; i < records; ++i) {
      if (std::find(without.begin(), without.end(), i) == without.end()) {
        kept.push_back(TimestampAt(i));
      }
    }
    Become(std::move(kept));
  }
  std::unique_ptr<Batch> SplitLast() {
    auto tail = std::make_unique<Batch>(*this);
    tail->Become({TimestampAt(records - 1)});
    std::vector<std::uint64_t> head;
    for (std::uint32_t i = 0; i + 1 < records; ++i) head.push_back(TimestampAt(i));
    Become(std::move(head));
    return tail;
  }
  void Become(std::vector<std::uint64_t> kept) {
    bytes = bytes * kept.size() / records;
    records = static_cast<std::uint32_t>(kept.size());
    first = kept.front();
    last = kept.back();
    times = std::move(kept);
  }
};

/// A batch of `object` whose records are stamped `times`, 10 bytes each.
std::unique_ptr<Batch> Stamped(const std::string& object, int id, std::vector<std::uint64_t> times,
                               std::uint64_t run = 0) {
  auto batch = std::make_unique<Batch>(
      Batch{object, 10 * times.size(), static_cast<std::uint32_t>(times.size()), id, times.front(),
            times.back(), std::nullopt, run, std::nullopt, times});
  batch->made = static_cast<std::uint32_t>(times.size());
  return batch;
}

/// Batch `id` of records stamped from 100 * id to 100 * id + 99 (or `first` to `last`), one for
/// every 10 bytes but at least two (a stream's first record alone in its batch waits for what
/// tells whether it is a stray: the clock tests below).
std::unique_ptr<Batch> Make(const std::string& object, std::size_t bytes, int id,
                            std::optional<std::uint64_t> first = std::nullopt,
                            std::optional<std::uint64_t> last = std::nullopt,
                            std::optional<std::uint16_t> sequence = std::nullopt,
                            std::uint64_t run = 0) {
  const std::uint64_t from = first.value_or(100ULL * id);
  return std::make_unique<Batch>(
      Batch{object,
            bytes,
            static_cast<std::uint32_t>(std::max<std::size_t>(2, bytes / 10)),
            id,
            from,
            last.value_or(from + 99),
            sequence,
            run,
            std::nullopt,
            {}});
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
/// connection was), "<id>" for a batch ("<id>:<count>" when it holds another count of records
/// than it was made with, "<id>@<t>" when it is one record, stamped t), "Run<run>" for a new
/// clock (the server told another run).
std::vector<std::string> Deliveries(BatchQueue<Batch>& queue) {
  std::vector<std::string> out;
  while (auto next = queue.Pop(0ms)) {
    if (next->clock) {
      EXPECT_EQ(next->clock->reason, KorStreva::ClockReason::NewRun);
      out.push_back("Run" + std::to_string(next->clock->run));
    }
    if (next->gap) {
      out.push_back("G" + next->object + "[" + std::to_string(next->gap->firstTimestamp) + "," +
                    std::to_string(next->gap->lastTimestamp) + "]" +
                    (next->gap->reason == GapReason::ConnectionLost ? ":lost" : ""));
    }
    if (next->batch) {
      const Batch& b = *next->batch;
      std::string text = std::to_string(b.id);
      if (b.made > 1 && b.records == 1) {
        text += "@" + std::to_string(b.first);
      } else if (b.made != 0 && b.records != b.made) {
        text += ":" + std::to_string(b.records);
      }
      out.push_back(text);
    }
  }
  return out;
}
using Seq = std::vector<std::string>;

TEST(BatchQueue, PastTheBoundStreamsLoseTheirOldestInTurnByAFairShareAndAreCounted) {
  // 100 bytes a stream: 200 while two streams wait. Each batch i holds the records of
  // 100 i .. 100 i + 99, so no batch lies in a stretch another stream loses.
  BatchQueue<Batch> queue(100);
  queue.Push(Make("CSC1", 60, 1));
  queue.Push(Make("SE1", 20, 2));
  queue.Push(Make("CSC1", 60, 3));
  queue.Push(Make("SE1", 20, 4));   // 160 bytes
  queue.Push(Make("CSC1", 60, 5));  // 220: neither lost yet; CSC1 holds the most, loses batch 1
  queue.Push(Make("SE1", 20, 6));   // 180
  queue.Push(Make("CSC1", 60, 7));  // 240: SE1, which lost nothing yet, loses batch 2; then
                                    // CSC1 (a quarter lost) before SE1 (a third): batch 3
  EXPECT_EQ(queue.Bytes(), 160u);
  EXPECT_EQ(queue.Count(), 4u);

  const auto dropped = queue.TakeDropped();
  ASSERT_EQ(dropped.size(), 2u);
  EXPECT_EQ(dropped.at("CSC1").batches, 2u);
  EXPECT_EQ(dropped.at("CSC1").bytes, 120u);
  EXPECT_EQ(dropped.at("CSC1").records, 12u);
  EXPECT_EQ(dropped.at("SE1").batches, 1u);
  EXPECT_EQ(dropped.at("SE1").records, 2u);
  EXPECT_TRUE(queue.TakeDropped().empty()) << "the counts start again";
  EXPECT_EQ(Drain(queue), (std::vector<int>{4, 5, 6, 7})) << "arrival order";
}

TEST(BatchQueue, ABatchLargerThanTheBoundIsKeptAlone) {
  BatchQueue<Batch> queue(100);
  queue.Push(Make("CSC1", 30, 1));
  queue.Push(Make("CSC1", 500, 2));
  EXPECT_EQ(Drain(queue), std::vector<int>{2});
  EXPECT_EQ(queue.TakeDropped().at("CSC1").batches, 1u);
  EXPECT_EQ(queue.Bytes(), 0u);
}

TEST(BatchQueue, ForgottenAndClearedBatchesAreCountedAsLetGoNotAsDropped) {
  BatchQueue<Batch> queue(100);
  queue.Push(Make("CSC1", 30, 1));
  queue.Push(Make("SE1", 30, 2));
  queue.Push(Make("EV", 30, 3));
  // The last record lies far ahead of every stream: held, not waiting.
  queue.Push(Stamped("SE2", 4, {300, 5'000'000}));
  queue.Forget("CSC1");
  EXPECT_EQ(queue.Count(), 3u);
  queue.Clear();
  EXPECT_EQ(queue.Count(), 0u);
  EXPECT_EQ(queue.Bytes(), 0u);
  // What waited for the closed stream is counted as let go, and what waited at the end of the
  // connection as let go then, for the log.
  const auto dropped = queue.TakeDropped();
  ASSERT_EQ(dropped.size(), 4u);
  EXPECT_EQ(dropped.at("CSC1").batches, 0u);
  EXPECT_EQ(dropped.at("CSC1").letGoBatches, 1u);
  EXPECT_EQ(dropped.at("CSC1").letGoRecords, 3u);
  for (const char* stream : {"SE1", "EV"}) {
    SCOPED_TRACE(stream);
    EXPECT_EQ(dropped.at(stream).batches, 0u);
    EXPECT_EQ(dropped.at(stream).letGoBatches, 0u);
    EXPECT_EQ(dropped.at(stream).endedBatches, 1u);
    EXPECT_EQ(dropped.at(stream).endedRecords, 3u);
  }
  // The batch waiting and its last record, held: one batch of two records.
  EXPECT_EQ(dropped.at("SE2").endedBatches, 1u);
  EXPECT_EQ(dropped.at("SE2").endedRecords, 2u);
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

TEST(BatchQueueGaps, InStepOrNotEveryStreamKeepsAFairShare) {
  // Each stream keeps about what the consumer takes of the input, with the in-step drops
  // (which count in a stream's share of the losses) or without them.
  for (double consumerShare : {0.5, 0.25}) {
    SCOPED_TRACE(consumerShare);
    const auto inStep = SharesKept({consumerShare, InStepDrops::On});
    const auto none = SharesKept({consumerShare, InStepDrops::Off});
    for (const char* stream : {"Fast", "Slow"}) {
      SCOPED_TRACE(stream);
      EXPECT_GT(inStep.at(stream), 0.75 * consumerShare) << "in step " << inStep.at(stream);
      EXPECT_GT(none.at(stream), 0.75 * consumerShare) << "none " << none.at(stream);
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
  // Per 10 ms a large CSC batch, a small spike batch and an event batch of the same stretch.
  // The events of a stretch stay while the spikes or the samples there stay; only where every
  // data stream lost it (the two of them, in pushes of their own; without the spikes, a stream
  // closed besides delivering nothing: where the samples went) do they go with them.
  struct Case {
    const char* what;
    bool spikes;
  };
  for (const Case& c :
       {Case{"spikes and samples", true}, Case{"only the samples, and a stream closed", false}}) {
    SCOPED_TRACE(c.what);
    BatchQueue<Batch> queue(1000);
    queue.Push(Make("TT1", 10, 99, 0, 0));
    queue.Forget("TT1");
    for (int i = 0; i < 12; ++i) {
      const std::uint64_t t = 10000ULL * i;
      queue.Push(Make("CSC1", 600, 3 * i, t, t + 9999));
      if (c.spikes) queue.Push(Make("SE1", 200, 3 * i + 1, t + 100, t + 9900));
      queue.Push(Make("Events", 10, 3 * i + 2, t + 5000, t + 5000));
    }
    std::map<std::string, std::vector<StreamGap>> gaps;
    std::vector<std::uint64_t> events;
    while (auto next = queue.Pop(0ms)) {
      if (next->gap) gaps[next->object].push_back(*next->gap);
      if (next->batch && next->object == "Events") events.push_back(next->batch->first);
    }
    ASSERT_FALSE(gaps["CSC1"].empty());
    auto lost = [&](const std::string& stream, std::uint64_t at) {
      return std::any_of(gaps[stream].begin(), gaps[stream].end(), [&](const StreamGap& gap) {
        return gap.firstTimestamp <= at && at <= gap.lastTimestamp;
      });
    };
    for (int i = 0; i < 12; ++i) {
      const std::uint64_t at = 10000ULL * i + 5000;
      SCOPED_TRACE(::testing::Message() << "the event at " << at);
      const bool dataLost = lost("CSC1", at) && (!c.spikes || lost("SE1", at));
      if (!dataLost) {
        EXPECT_NE(std::find(events.begin(), events.end(), at), events.end()) << "went";
      }
      if (lost("Events", at)) {
        EXPECT_TRUE(dataLost) << "went while its data stayed";
      }
    }
    EXPECT_FALSE(gaps["Events"].empty()) << "the events go where all their data went";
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
      {"the sender numbers its opening afresh", 7, nothing,
       [] { return Make("SE1", 10, 2, 900, 999, std::uint16_t{0}); }, Seq{"GSE1[199,900]", "2"}},
      {"the numbers go back", 7, nothing,
       [] { return Make("SE1", 10, 2, 900, 999, std::uint16_t{3}); }, Seq{"GSE1[199,900]", "2"}},
      {"times a little back without numbers", 7, nothing, [] { return Make("SE1", 10, 2, 50, 99); },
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
       Seq{"GSE1[199,900]:lost", "2"}},
      {"the connection was lost, the numbers wrap to 0", 65535,
       [](BatchQueue<Batch>& q) { q.MarkInterrupted(); },
       [] { return Make("SE1", 10, 2, 900, 999, std::uint16_t{0}); },
       Seq{"GSE1[199,900]:lost", "2"}},
      {"the connection was lost, the times went back a little", 7,
       [](BatchQueue<Batch>& q) { q.MarkInterrupted(); }, [] { return Make("SE1", 10, 2, 50, 99); },
       Seq{"GSE1[50,199]:lost", "2"}},
      {"a new connection", 7,
       [](BatchQueue<Batch>& q) {
         q.MarkInterrupted();
         q.Clear();
         q.StartConnection(0);
       },
       [] { return Make("SE1", 10, 2, 900, 999, std::uint16_t{0}); }, Seq{"2"}},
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
  const auto dropped = queue.TakeDropped();
  EXPECT_EQ(dropped.at("SE1").batches, 0u) << "not dropped for the bound";
  EXPECT_EQ(dropped.at("SE1").endedBatches, 2u);
  queue.Push(Make("SE1", 10, 9));
  EXPECT_EQ(Deliveries(queue), (Seq{"GSE1[200,399]:lost", "GSE1[399,900]:lost", "9"}));
}

}  // namespace

// ---- A fair share under sustained overload ------------------------------------------------------

/// What a consumer that takes `consumerShare` of the input's bytes keeps of each stream: two
/// spike streams (400 records of 112 bytes each 10 ms), a CSC stream (25 records of 1044 bytes)
/// and an event every 20 ms, through the program's bound of 32 MB a stream.
struct OverloadOutcome {
  std::map<std::string, double> kept;  ///< share of each stream's records handed on
  int lateGaps = 0;                    ///< ticks after which a dropped batch's gap was untold
};
OverloadOutcome Overload(double consumerShare) {
  constexpr std::size_t kBound = std::size_t{32} << 20;
  BatchQueue<Batch> queue(kBound);
  const std::pair<const char*, std::size_t> spikes[] = {{"SE1", 400}, {"SE2", 400}};
  const double bytesPerTick = 2 * 400 * 112 + 25 * 1044 + 184 / 2.0;
  std::map<std::string, double> sent;
  std::map<std::string, double> kept;
  OverloadOutcome outcome;
  double credit = 0;
  for (int tick = 0; tick < 20000; ++tick) {
    const std::uint64_t t = 10000ULL * tick;
    auto push = [&](const std::string& object, std::uint32_t records, std::size_t size,
                    std::uint64_t first, std::uint64_t last) {
      auto batch = Make(object, records * size, 0, first, last);
      batch->records = records;
      sent[object] += records;
      queue.Push(std::move(batch));
    };
    for (const auto& [name, records] : spikes) push(name, records, 112, t, t + 9975);
    push("CSC1", 25, 1044, t, t + 9600);
    if (tick % 2 == 0) push("Events", 1, 184, t + 5000, t + 5000);
    std::map<std::string, int> droppedNow;
    for (const auto& [name, dropped] : queue.TakeDropped()) droppedNow[name] += dropped.batches;
    credit += bytesPerTick * consumerShare;
    std::map<std::string, int> toldNow;
    bool delivered = false;
    while (credit > 0) {
      auto next = queue.Pop(0ms);
      if (!next) break;
      if (next->gap) ++toldNow[next->object];
      if (!next->batch) continue;
      delivered = true;
      credit -= static_cast<double>(next->batch->bytes);
      kept[next->object] += next->batch->records;
    }
    // A stream that lost a batch tells it before the next batch of any stream is handed on.
    for (const auto& [name, count] : droppedNow) {
      if (count > 0 && delivered && toldNow[name] == 0) ++outcome.lateGaps;
    }
  }
  for (const auto& [name, records] : sent) outcome.kept[name] = kept[name] / records;
  return outcome;
}

TEST(BatchQueueFairness, UnderSustainedOverloadEveryDataStreamKeepsAShareOfItsRecordTime) {
  // Once, past the bound the stream holding the most lost its oldest batch, the one next in
  // line: at a half SE1 kept 6 % and CSC1 94 %, at a fifth SE1 and SE2 1 % and CSC1 83 %.
  for (double consumerShare : {0.5, 0.2}) {
    SCOPED_TRACE(::testing::Message() << "the consumer takes " << consumerShare);
    const OverloadOutcome outcome = Overload(consumerShare);
    double best = 0;
    double worst = 1;
    for (const char* stream : {"SE1", "SE2", "CSC1"}) {
      best = std::max(best, outcome.kept.at(stream));
      worst = std::min(worst, outcome.kept.at(stream));
    }
    EXPECT_GE(worst, best / 4) << "SE1 " << outcome.kept.at("SE1") << ", SE2 "
                               << outcome.kept.at("SE2") << ", CSC1 " << outcome.kept.at("CSC1");
    EXPECT_GT(outcome.kept.at("Events"), worst) << "events go only in step with their data";
    EXPECT_EQ(outcome.lateGaps, 0);
    std::cout << "a consumer of " << consumerShare << " of the input keeps";
    for (const auto& [stream, kept] : outcome.kept) std::cout << " " << stream << " " << kept;
    std::cout << "\n";
  }
}

/// What a consumer that takes `consumerShare` of the input's bytes keeps of slices as the
/// loopback server cuts an unpaced replay of two spike streams of 1,050 spikes a second, a
/// 32-kHz CSC stream and an event every 20 ms (390 ms a slice: 410 spikes, 24 CSC records,
/// 19 or 20 events), each batch held with the receiver's 512 bytes of bookkeeping.
struct SlicesOutcome {
  std::map<std::string, double> kept;  ///< share of each stream's records handed on
  double eventsOfDeliveredSpikes = 0;  ///< of the slices SE1 handed on, those Events did
};
SlicesOutcome DenseSlices(double consumerShare) {
  constexpr std::size_t kBound = std::size_t{32} << 20;
  constexpr std::size_t kBookkeeping = 512;
  constexpr std::uint64_t kSliceUs = 390000;
  BatchQueue<Batch> queue(kBound);
  std::map<std::string, double> sent;
  std::map<std::string, double> kept;
  std::map<int, std::set<std::string>> delivered;  // slice -> streams handed on
  const double bytesPerSlice =
      2 * (410 * 112 + kBookkeeping) + (24 * 1044 + kBookkeeping) + (19.5 * 184 + kBookkeeping);
  double credit = 0;
  for (int slice = 0; slice < 20000; ++slice) {
    const std::uint64_t t = kSliceUs * slice;
    auto push = [&](const std::string& object, std::uint32_t records, std::size_t size) {
      auto batch = Make(object, records * size + kBookkeeping, slice, t, t + kSliceUs - 1);
      batch->records = records;
      sent[object] += records;
      queue.Push(std::move(batch));
    };
    push("SE1", 410, 112);
    push("SE2", 410, 112);
    push("CSC1", 24, 1044);
    push("Events", slice % 2 == 0 ? 19 : 20, 184);
    credit += bytesPerSlice * consumerShare;
    while (credit > 0) {
      auto next = queue.Pop(0ms);
      if (!next) break;
      if (!next->batch) continue;
      credit -= static_cast<double>(next->batch->bytes);
      kept[next->object] += next->batch->records;
      delivered[next->batch->id].insert(next->object);
    }
  }
  SlicesOutcome outcome;
  for (const auto& [name, records] : sent) outcome.kept[name] = kept[name] / records;
  int spikes = 0;
  int both = 0;
  for (const auto& [slice, streams] : delivered) {
    if (streams.count("SE1") == 0) continue;
    ++spikes;
    both += static_cast<int>(streams.count("Events"));
  }
  outcome.eventsOfDeliveredSpikes = static_cast<double>(both) / std::max(spikes, 1);
  return outcome;
}

TEST(BatchQueueFairness, ATriggerStreamBesideDenseDataKeepsTheEventsOfTheSlicesItsDataDelivered) {
  // Once, an event stream was light below an eighth of the average stream's holding: beside
  // two dense spike streams and a CSC stream its slices (with their bookkeeping) held just
  // more, so it lost by the fair share, out of step with its data: of the slices SE1 handed
  // on, 19 % (at a half) to 8 % (at a fifth) kept their events, and a PETH on SE1 counted
  // that share of the triggers whose windows it received.
  for (double consumerShare : {0.5, 0.3, 0.2}) {
    SCOPED_TRACE(::testing::Message() << "the consumer takes " << consumerShare);
    const SlicesOutcome outcome = DenseSlices(consumerShare);
    EXPECT_GE(outcome.eventsOfDeliveredSpikes, 0.99);
    double best = 0;
    double worst = 1;
    for (const char* stream : {"SE1", "SE2", "CSC1"}) {
      best = std::max(best, outcome.kept.at(stream));
      worst = std::min(worst, outcome.kept.at(stream));
    }
    EXPECT_GE(worst, best / 4) << "every data stream keeps a fair share";
    std::cout << "a consumer of " << consumerShare << " of the input keeps";
    for (const auto& [stream, kept] : outcome.kept) std::cout << " " << stream << " " << kept;
    std::cout << "; of the slices SE1 handed on, Events handed on "
              << outcome.eventsOfDeliveredSpikes << "\n";
  }
}

/// What a consumer keeps of an unpaced replay's slices of a 32-kHz CSC stream (a batch of
/// 50,000 bytes), a sparse unit (one spike: 624 bytes with the bookkeeping) and an event (a
/// batch of `eventBytes`), through the program's bound. The consumer takes 1/1.2 of the input
/// over each 40,000 slices, but nothing in their first half (a grid of plots busy) and twice
/// that in the second.
struct SparseUnitOutcome {
  int eventsOfDeliveredSpikes = 0;  ///< events whose slice's spikes were handed on
  int lostOfThose = 0;              ///< of them, events not handed on
  double cscKept = 0;               ///< share of the CSC batches handed on
  std::size_t mostHeld = 0;         ///< the queue's most bytes after a push
};
SparseUnitOutcome SparseUnitSlices(std::size_t eventBytes) {
  constexpr std::size_t kBound = std::size_t{32} << 20;
  constexpr std::uint64_t kSliceUs = 50000;
  constexpr int kSlices = 100000;
  constexpr int kAway = 20000;
  BatchQueue<Batch> queue(kBound);
  std::vector<std::set<std::string>> delivered(kSlices);  // of each slice, the streams handed on
  int cscDelivered = 0;
  SparseUnitOutcome outcome;
  auto deliver = [&](const auto& next) {
    delivered[next->batch->id].insert(next->object);
    cscDelivered += next->object == "CSC1" ? 1 : 0;
  };
  const double bytesPerSlice = 50000 + 624 + static_cast<double>(eventBytes);
  double credit = 0;
  for (int slice = 0; slice < kSlices; ++slice) {
    const std::uint64_t t = kSliceUs * slice;
    auto push = [&](const std::string& object, std::size_t bytes, std::uint32_t records,
                    std::uint64_t first, std::uint64_t last) {
      auto batch = Make(object, bytes, slice, first, last);
      batch->records = records;
      queue.Push(std::move(batch));
    };
    push("CSC1", 50000, 48, t, t + 47000);
    push("SE1", 624, 1, t + 20000, t + 20000);
    push("Events", eventBytes, 1, t + 30000, t + 30000);
    outcome.mostHeld = std::max(outcome.mostHeld, queue.Bytes());
    if (slice % (2 * kAway) < kAway) continue;
    credit += 2 * bytesPerSlice / 1.2;
    while (credit > 0) {
      auto next = queue.Pop(0ms);
      if (!next) break;
      if (!next->batch) continue;
      credit -= static_cast<double>(next->batch->bytes);
      deliver(next);
    }
  }
  while (auto next = queue.Pop(0ms)) {
    if (next->batch) deliver(next);
  }
  for (const std::set<std::string>& streams : delivered) {
    if (streams.count("SE1") == 0) continue;
    ++outcome.eventsOfDeliveredSpikes;
    outcome.lostOfThose += streams.count("Events") == 0 ? 1 : 0;
  }
  outcome.cscKept = static_cast<double>(cscDelivered) / kSlices;
  return outcome;
}

TEST(BatchQueueFairness, ATriggerStreamBesideASparseUnitLosesOnlyWhatItsDataLost) {
  // Once, a light stream was one holding less than an eighth of the busiest stream's holding,
  // and lost in step only when every other stream lost a covering stretch in the same push
  // (hardly ever under sustained overload). While the consumer was away the unit and the
  // events, losing nothing, came to hold more and lost by the fair share: at 700 bytes a
  // batch, 5,256 of the 88,406 events whose spikes were handed on went (18,201 at 1,000; none
  // at 400, where the spikes came to hold more and lost instead).
  for (std::size_t eventBytes : {400, 700, 1000}) {
    SCOPED_TRACE(::testing::Message() << "event batches of " << eventBytes << " bytes");
    const SparseUnitOutcome outcome = SparseUnitSlices(eventBytes);
    ASSERT_GT(outcome.eventsOfDeliveredSpikes, 0);
    EXPECT_LT(outcome.lostOfThose, outcome.eventsOfDeliveredSpikes / 100)
        << outcome.lostOfThose << " of " << outcome.eventsOfDeliveredSpikes;
    EXPECT_LE(outcome.mostHeld, 3 * (std::size_t{32} << 20)) << "the bound, three streams";
    std::cout << "event batches of " << eventBytes << " bytes: of "
              << outcome.eventsOfDeliveredSpikes << " events whose spikes were handed on, "
              << outcome.lostOfThose << " went; CSC1 kept " << outcome.cscKept << "; at most "
              << outcome.mostHeld << " bytes held\n";
  }
}

// ---- The batch numbers --------------------------------------------------------------------------

TEST(BatchQueueGaps, OnlyNumbersThatSkipCountBatchesLost) {
  // Streams started near number 65535, their batches in order, skipping some (a run of lost
  // batches ending anywhere, exactly at 0 too), numbered afresh from 0 or back from the last by
  // the sender, or the server started again (another run, numbered from anywhere). Once, an
  // opening numbered from 0 again within a run counted the 16-bit distance back as batches
  // lost, and numbers told a new clock.
  std::mt19937 random(2026);
  int wrongClocks = 0;
  int wrongSkips = 0;
  int wrongGaps = 0;
  int lossesEndingAtZero = 0;
  int renumbered = 0;
  constexpr int kEpisodes = 20000;
  for (int episode = 0; episode < kEpisodes; ++episode) {
    BatchQueue<Batch> queue(1 << 20);
    std::uint64_t run = 1 + random() % 1000;
    queue.StartConnection(run);
    auto number = static_cast<std::uint16_t>(65535 - random() % 40);
    std::uint64_t t = 1000000 + random() % 1000000;
    queue.Push(Make("SE1", 10, 0, t, t + 99, number, run));
    Deliveries(queue);
    std::uint64_t skipped = 0;
    const int batches = 5 + static_cast<int>(random() % 30);
    for (int b = 0; b < batches; ++b) {
      const unsigned what = random() % 8;
      bool newRun = false;
      bool gap = false;
      std::uint16_t lost = 0;
      if (what == 0) {  // another run: numbered from anywhere, its times on
        run += 1 + random() % 5;
        number = static_cast<std::uint16_t>(random());
        newRun = true;
      } else if (what == 1 && number != 65535 && number != 0) {  // numbered afresh
        number = 0;
        gap = true;
        ++renumbered;
      } else if (what == 2) {  // numbered back from the last
        number = static_cast<std::uint16_t>(number - 1 - random() % 1000);
        gap = true;
        ++renumbered;
      } else {
        lost = what < 5 ? 0 : static_cast<std::uint16_t>(1 + random() % 40);
        number = static_cast<std::uint16_t>(number + 1 + lost);
        gap = lost > 0;
      }
      t += 100 + 100 * lost;
      queue.Push(Make("SE1", 10, 0, t, t + 99, number, run));
      bool toldClock = false;
      bool toldGap = false;
      while (auto next = queue.Pop(0ms)) {
        toldClock = toldClock || next->clock.has_value();
        toldGap = toldGap || (next->gap && next->gap->reason == GapReason::FellBehind);
      }
      lossesEndingAtZero += lost > 0 && number == 0;
      wrongClocks += toldClock != newRun;
      wrongGaps += toldGap != gap;
      // A loss that ends at number 0 reads as the opening numbered afresh: its stretch is told,
      // its count not known.
      skipped += number == 0 ? 0 : lost;
      t += 99;
    }
    const auto dropped = queue.TakeDropped();
    const std::uint64_t counted = dropped.count("SE1") ? dropped.at("SE1").skipped : 0;
    wrongSkips += counted != skipped;
  }
  std::cout << kEpisodes << " episodes, " << lossesEndingAtZero
            << " runs of lost batches ending at number 0, " << renumbered
            << " openings numbered afresh: wrong new clocks " << wrongClocks << ", wrong gaps "
            << wrongGaps << ", wrong skip counts " << wrongSkips << "\n";
  EXPECT_EQ(wrongClocks, 0);
  EXPECT_EQ(wrongGaps, 0);
  EXPECT_EQ(wrongSkips, 0);
}

// ---- The server's clock -----------------------------------------------------------------------

constexpr std::uint64_t kSecond = 1000000;

namespace {

/// Per stream, the counts a clock case checks: records let go as of an old run, strays and
/// batches skipped (streams with none left out).
struct ClockCounts {
  using Counts = std::map<std::string, std::uint64_t>;
  Counts oldClock;
  Counts strays;
  Counts skipped;
};
/// A step of a clock case, and what it takes: times in seconds, batches to push (with the
/// server's batch number, where a case gives it), greetings.
using Step = std::function<void(BatchQueue<Batch>&)>;
std::uint64_t at(double seconds) { return static_cast<std::uint64_t>(seconds * kSecond); }
Step push(std::unique_ptr<Batch> batch, std::optional<std::uint16_t> sequence = std::nullopt) {
  batch->sequence = sequence;
  return [b = std::shared_ptr<Batch>(std::move(batch))](BatchQueue<Batch>& q) {
    q.Push(std::make_unique<Batch>(*b));
  };
}
/// The server greets the client (it answered again after a silence) with its run.
Step greet(std::uint64_t run) {
  return [run](BatchQueue<Batch>& q) { q.ServerRun(run); };
}
/// The records held wait past their limit.
const Step waitLong = [](BatchQueue<Batch>& q) {
  q.ReleaseHeld(std::chrono::steady_clock::now() + 2 * KorStreva::Detail::StrayFilter::kHoldLimit);
};
/// A stream opened (on the clock then) before anything arrives of it.
Step open(std::string name) {
  return [name](BatchQueue<Batch>& q) { q.Open(name, 1); };
}

ClockCounts TakeClockCounts(BatchQueue<Batch>& queue) {
  ClockCounts counts;
  for (const auto& [name, dropped] : queue.TakeDropped()) {
    if (dropped.oldClockRecords > 0) counts.oldClock[name] = dropped.oldClockRecords;
    if (dropped.strays > 0) counts.strays[name] = dropped.strays;
    if (dropped.skipped > 0) counts.skipped[name] = dropped.skipped;
  }
  return counts;
}

/// A clock case on a connection of run 7: its steps, what leaves in order, and per stream what
/// was let go as of an old run, left out as a stray, or counted as batches skipped.
struct ClockCase {
  const char* what;
  std::vector<Step> steps;
  Seq expected;
  ClockCounts::Counts oldClock = {};
  ClockCounts::Counts strays = {};
  ClockCounts::Counts skipped = {};
};
void ExpectClockCases(const std::vector<ClockCase>& cases) {
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(c.what);
    BatchQueue<Batch> queue(1 << 20);
    queue.StartConnection(7);
    for (const Step& step : c.steps) step(queue);
    EXPECT_EQ(Deliveries(queue), c.expected);
    const ClockCounts counts = TakeClockCounts(queue);
    EXPECT_EQ(counts.oldClock, c.oldClock);
    EXPECT_EQ(counts.strays, c.strays);
    EXPECT_EQ(counts.skipped, c.skipped);
  }
}

}  // namespace

TEST(BatchQueueClock, AnotherRunIsANewClockToldOnceForEveryStreamBeforeAnythingOfIt) {
  ExpectClockCases({
      {"another run in a batch: told after what waited of the old run, before the new run",
       {push(Stamped("SE1", 1, {at(100), at(100.1)}, 7)),
        push(Stamped("Events", 2, {at(100.05)}, 7)), push(Stamped("SE1", 3, {at(5), at(5.1)}, 9)),
        push(Stamped("Events", 4, {at(100.2)}, 7)),  // of the run left behind
        push(Stamped("Events", 5, {at(5.05)}, 9))},
       Seq{"1", "2", "Run9", "3", "5"},
       {{"Events", 1}}},
      {"another run in a greeting: told at once, for a quiet stream too",
       {push(Stamped("SE1", 1, {at(100), at(100.1)}, 7)), greet(9),
        greet(9),  // the same run again: nothing more
        push(Stamped("Events", 2, {at(1), at(1.1)}, 9))},
       Seq{"1", "Run9", "2"}},
      {"two greetings of other runs with nothing between: the later is told",
       {push(Stamped("SE1", 1, {at(100), at(100.1)})), greet(9), greet(11),
        push(Stamped("SE1", 2, {at(1), at(1.1)}, 11))},
       Seq{"1", "Run11", "2"}},
      {"two greetings of other runs with a batch between: both told, in order",
       {push(Stamped("SE1", 1, {at(100), at(100.1)})), greet(9),
        push(Stamped("SE1", 2, {at(1), at(1.1)}, 9)), greet(11),
        push(Stamped("SE1", 3, {at(1), at(1.1)}, 11))},
       Seq{"1", "Run9", "2", "Run11", "3"}},
      {"the run the connection began with is no new clock",
       {greet(7), push(Stamped("SE1", 1, {at(100), at(100.1)}, 7))},
       Seq{"1"}},
      {"a stream quiet across another run: its first event is of the new run, whatever its time",
       {push(Stamped("SE1", 1, {at(100), at(100.1)}, 7)), push(Stamped("Events", 2, {at(90)}, 7)),
        push(Stamped("SE1", 3, {at(95), at(95.1)}, 9)), push(Stamped("Events", 4, {at(95.5)}, 9)),
        push(Stamped("SE1", 5, {at(95.6)}, 9))},
       Seq{"1", "2", "Run9", "3", "4", "5"}},
      {"an event of the new run before its data leaves after the notice; old data is let go",
       {push(Stamped("SE1", 1, {at(100), at(100.1)}, 7)),
        push(Stamped("Events", 2, {at(100.05)}, 7)),
        push(Stamped("Events", 3, {at(95.3)}, 9)),  // the data lag 0.3 s behind
        push(Stamped("SE1", 4, {at(100.2)}, 7)), push(Stamped("SE1", 5, {at(95), at(95.1)}, 9))},
       Seq{"1", "2", "Run9", "5", "3"},
       {{"SE1", 1}}},
      {"a record held when a greeting tells another run is let go with the old run",
       {push(Stamped("SE1", 1, {at(100), at(100.1)}, 7)),
        push(Stamped("Events", 2, {at(102)}, 7)),  // held: 1.9 s ahead of every stream
        greet(9), push(Stamped("SE1", 3, {at(5), at(5.1)}, 9))},
       Seq{"1", "Run9", "3"},
       {{"Events", 1}}},
      {"a stray held when a batch of another run comes is let go with the old run",
       {push(Stamped("SE1", 1, {at(100), at(100.1)}, 7)), push(Stamped("Events", 2, {at(1100)}, 7)),
        push(Stamped("SE1", 3, {at(100.2)}, 7)), push(Stamped("SE1", 4, {at(5), at(5.1)}, 9))},
       Seq{"1", "3", "Run9", "4"},
       {{"Events", 1}}},
      {"after two other runs, a stream sends the run between: let go",
       {push(Stamped("SE1", 1, {at(100), at(100.1)}, 7)),
        push(Stamped("Events", 2, {at(100.05)}, 7)),
        push(Stamped("SE1", 3, {at(60), at(60.05)}, 9)),
        push(Stamped("SE1", 4, {at(20), at(20.05)}, 11)),
        push(Stamped("Events", 5, {at(60.1), at(60.6), at(61.2)}, 9)),
        push(Stamped("SE1", 6, {at(20.1)}, 11)), push(Stamped("Events", 7, {at(20.2)}, 11)),
        push(Stamped("SE1", 8, {at(20.3)}, 11))},
       Seq{"1", "2", "Run9", "3", "Run11", "4", "6", "7", "8"},
       {{"Events", 3}}},
      {"records of the old run from a stream quiet before another run are let go",
       {open("CSC1"), push(Stamped("SE1", 1, {at(100), at(100.2)}, 7)),
        push(Stamped("SE1", 2, {at(90), at(90.05)}, 9)),
        push(Stamped("CSC1", 3, {at(99), at(99.5), at(100.1)}, 7)),
        push(Stamped("SE1", 4, {at(90.1)}, 9)), push(Stamped("CSC1", 5, {at(90.2), at(90.25)}, 9)),
        push(Stamped("SE1", 6, {at(90.3)}, 9))},
       Seq{"1", "Run9", "2", "4", "5", "6"},
       {{"CSC1", 3}}},
  });
}

TEST(BatchQueueClock, RecordTimesOutOfOrderAreTakenAsTheyComeAndTellNoNewClock) {
  ExpectClockCases({
      {"times a little back, at a batch's start and across streams",
       {push(Stamped("SE1", 1, {at(100), at(100.1)})),
        push(Stamped("SE1", 2, {at(100.099), at(100.2)})), push(Stamped("Events", 3, {at(100.15)})),
        push(Stamped("Events", 4, {at(99.5)}))},
       Seq{"1", "2", "3", "4"}},
      {"one stream steps back 2 s while the others go on",
       {push(Stamped("SE1", 1, {at(100), at(100.1)})), push(Stamped("Events", 2, {at(100.05)})),
        push(Stamped("SE1", 3, {at(98.2), at(98.3)})), push(Stamped("Events", 4, {at(100.15)})),
        push(Stamped("SE1", 5, {at(98.4)})), push(Stamped("Events", 6, {at(100.2)}))},
       Seq{"1", "2", "3", "4", "5", "6"}},
      {"every stream steps back 2 s in one run (a server that does not tell it)",
       {push(Stamped("SE1", 1, {at(100), at(100.1)})), push(Stamped("Events", 2, {at(100.05)})),
        push(Stamped("SE1", 3, {at(100.2), at(98.2), at(98.3)})),
        push(Stamped("Events", 4, {at(100.15), at(98.25)})), push(Stamped("SE1", 5, {at(98.4)})),
        push(Stamped("Events", 6, {at(98.45)}))},
       Seq{"1", "2", "3", "4", "5", "6"}},
      {"a stream that jumps far ahead, runs on and goes back",
       {push(Stamped("SE1", 1, {at(100), at(100.1)})), push(Stamped("Events", 2, {at(100)})),
        push(Stamped("SE1", 3, {at(160), at(160.1)})), push(Stamped("Events", 4, {at(161)})),
        push(Stamped("SE1", 5, {at(161.5), at(162), at(162.5), at(163)})),
        push(Stamped("SE1", 6, {at(160.5), at(160.6)})), push(Stamped("Events", 7, {at(160.7)}))},
       Seq{"1", "2", "3", "4", "5", "6", "7"}},
      {"a stream that alone ran far ahead and comes back",
       {push(Stamped("SE1", 1, {at(100), at(100.05)})), push(Stamped("Events", 2, {at(100)})),
        push(Stamped("Events", 3, {at(1100), at(1100.5)})), push(Stamped("SE1", 4, {at(100.1)})),
        push(Stamped("Events", 5, {at(101)})), push(Stamped("SE1", 6, {at(100.4)}))},
       Seq{"1", "2", "3", "4", "5", "6"}},
      {"a lone stream that paused, ran on and goes back to before the pause",
       {push(Stamped("SE1", 1, {at(100), at(100.05)})),
        push(Stamped("SE1", 2, {at(105), at(105.1)})),
        push(Stamped("SE1", 3, {at(106), at(106.5), at(107), at(107.5)})),
        push(Stamped("SE1", 4, {at(100.2)}))},
       Seq{"1", "2", "3", "4"}},
      {"a sparse stream ahead of the only other, which stepped back: taken when its wait ends",
       // SE1's records behind its own latest do not run it on: the event waited alone.
       {push(Stamped("SE1", 1, {at(100), at(100.5)})), push(Stamped("Events", 2, {at(100.3)})),
        push(Stamped("SE1", 3, {at(98.5), at(98.6)})), push(Stamped("Events", 4, {at(101.8)})),
        push(Stamped("SE1", 5, {at(98.7), at(98.8)})), waitLong},
       Seq{"1", "2", "3", "5", "4"}},
  });
}

TEST(BatchQueueClock, ALoneRecordFarAheadOfEveryStreamIsLeftOutAsAStray) {
  ExpectClockCases({
      {"mid-batch",
       {push(Stamped("SE1", 1, {at(100), at(1100), at(100.001), at(100.002)})),
        push(Stamped("SE1", 2, {at(100.003)}))},
       Seq{"1:3", "2"},
       {},
       {{"SE1", 1}}},
      {"the last of its batch: held, then left out as its stream comes back",
       {push(Stamped("SE1", 1, {at(100), at(100.001), at(1100)})),
        push(Stamped("SE1", 2, {at(100.002), at(100.003)}))},
       Seq{"1:2", "2"},
       {},
       {{"SE1", 1}}},
      {"near the end of the times",
       {push(Stamped("SE1", 1, {at(100), UINT64_MAX - 5, at(100.001), at(100.002)}))},
       Seq{"1:3"},
       {},
       {{"SE1", 1}}},
      {"the first record of a connection: no top for the others, no new clock",
       {push(Stamped("SE1", 1, {at(1100), at(100), at(100.1)})),
        push(Stamped("Events", 2, {at(100.05), at(100.06)}))},
       Seq{"1:2", "2"},
       {},
       {{"SE1", 1}}},
      {"alone as a connection's first batch: waits, and goes as its stream comes back",
       {push(Stamped("SE1", 1, {at(1100)})), push(Stamped("Events", 2, {at(100), at(100.02)})),
        push(Stamped("SE1", 3, {at(100.1), at(100.2)}))},
       Seq{"2", "3"},
       {},
       {{"SE1", 1}}},
      {"the first record of another run",
       {push(Stamped("SE1", 1, {at(100), at(100.1)}, 7)),
        push(Stamped("SE1", 2, {at(1005), at(5), at(5.1)}, 9)),
        push(Stamped("Events", 3, {at(5.05), at(5.06)}, 9))},
       Seq{"1", "Run9", "2:2", "3"},
       {},
       {{"SE1", 1}}},
      {"in a lagging stream",
       {push(Stamped("SE1", 1, {at(100), at(100.5)})),
        push(Stamped("Events", 2, {at(99.6), at(1099.6), at(99.7)})),
        push(Stamped("Events", 3, {at(99.8)}))},
       Seq{"1", "2:2", "3"},
       {},
       {{"Events", 1}}},
      {"in a stream that stepped back alone",
       {push(Stamped("SE1", 1, {at(100), at(100.1)})), push(Stamped("Events", 2, {at(100.05)})),
        push(Stamped("SE1", 3, {at(98.2), at(1098.2), at(98.3)})),
        push(Stamped("Events", 4, {at(100.15)}))},
       Seq{"1", "2", "3:2", "4"},
       {},
       {{"SE1", 1}}},
      {"the last of a sparse stream's batch, the others running on: left out at length",
       {push(Stamped("SE1", 1, {at(100), at(100.1)})), push(Stamped("Events", 2, {at(100)})),
        push(Stamped("Events", 3, {at(1100)})), push(Stamped("SE1", 4, {at(100.2), at(100.3)})),
        waitLong, push(Stamped("Events", 5, {at(101)})), push(Stamped("SE1", 6, {at(100.4)}))},
       Seq{"1", "2", "4", "5", "6"},
       {},
       {{"Events", 1}}},
      {"alone in its batch: a stray, not a batch lost as well",
       {push(Stamped("SE1", 1, {at(100), at(100.05)}), 0), push(Stamped("SE1", 2, {at(1100)}), 1),
        push(Stamped("SE1", 3, {at(100.1)}), 2)},
       Seq{"1", "3"},
       {},
       {{"SE1", 1}}},
  });
}

TEST(BatchQueueClock, ARecordHeldAheadOfEveryStreamIsTakenOnceWhatFollowsTells) {
  ExpectClockCases({
      {"its stream stays near it: taken before what follows",
       {push(Stamped("SE1", 1, {at(100), at(160)})), push(Stamped("SE1", 2, {at(160.5)}))},
       Seq{"1@100000000", "1@160000000", "2"}},
      {"another stream reaches its time",
       {push(Stamped("SE1", 1, {at(100), at(100.1)})),
        push(Stamped("Events", 2, {at(100), at(160)})),
        push(Stamped("SE1", 3, {at(159.5), at(159.6)}))},
       Seq{"1", "2@100000000", "3", "2@160000000"}},
      {"two streams hold records near each other",
       {push(Stamped("SE1", 1, {at(100), at(100.1)})),
        push(Stamped("Events", 2, {at(100), at(160)})), push(Stamped("SE1", 3, {at(159.5)}))},
       Seq{"1", "2@100000000", "2@160000000", "3"}},
      {"nothing tells for long",
       {push(Stamped("SE1", 1, {at(100), at(100.1)})), push(Stamped("Events", 2, {at(160)})),
        waitLong},
       Seq{"1", "2"}},
      {"two streams hold records far apart, then every stream pauses",
       {push(Stamped("Events", 1, {at(100), at(100.1)})),
        push(Stamped("SE1", 2, {at(100), at(158.5)})), push(Stamped("Events", 3, {at(160)})),
        waitLong},
       Seq{"1", "2@100000000", "3", "2@158500000"}},
      {"a lone stream's record taken after its wait, the stream coming back",
       {push(Stamped("SE1", 1, {at(100), at(100.1)})), push(Stamped("SE1", 2, {at(200)})), waitLong,
        push(Stamped("SE1", 3, {at(100.5)}))},
       Seq{"1", "2", "3"}},
      {"a connection's first record alone in its batch: taken once another stream is near it",
       {push(Stamped("Events", 1, {at(100)})), push(Stamped("SE1", 2, {at(99.5), at(99.6)}))},
       Seq{"2", "1"}},
      {"a connection's first record alone in its batch: taken as its stream goes on",
       {push(Stamped("Events", 1, {at(100)})), push(Stamped("Events", 2, {at(100.5)}))},
       Seq{"1", "2"}},
      {"a connection's first record alone in its batch, alone: taken at length",
       {push(Stamped("Events", 1, {at(100)})), waitLong},
       Seq{"1"}},
      {"alone in its batch, then taken: no batch lost",
       {push(Stamped("SE1", 1, {at(100), at(100.05)}), 0), push(Stamped("SE1", 2, {at(101.5)}), 1),
        push(Stamped("SE1", 3, {at(101.6)}), 2)},
       Seq{"1", "2", "3"}},
      {"alone in its batch, then taken at length: no batch lost",
       {push(Stamped("Events", 1, {at(100), at(100.05)}), 0),
        push(Stamped("Events", 2, {at(105)}), 1), waitLong,
        push(Stamped("Events", 3, {at(105.5), at(105.6)}), 2)},
       Seq{"1", "2", "3"}},
  });
}

TEST(BatchQueueClock, NewClocksWaitingAreBounded) {
  // A server that starts again at every batch while nothing is popped: past the most new clocks
  // that wait, the newest gives way to the next, what arrived on it let go; the last leaves last.
  BatchQueue<Batch> queue(1 << 20);
  queue.StartConnection(7);
  constexpr int kBatches = 100;
  for (int id = 1; id <= kBatches; ++id) {
    const std::uint64_t t = (1000 - 10 * id) * kSecond;
    queue.Push(Stamped("SE1", id, {t, t + kSecond / 10}, 100 + id));
  }
  const Seq out = Deliveries(queue);
  const auto clocks = std::count_if(out.begin(), out.end(),
                                    [](const std::string& d) { return d.starts_with("Run"); });
  EXPECT_EQ(clocks, 64);
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(out[out.size() - 3], "63");
  EXPECT_EQ(out[out.size() - 2], "Run200");
  EXPECT_EQ(out.back(), "100");
  EXPECT_EQ(queue.TakeDropped()["SE1"].oldClockRecords, 2u * (kBatches - 64));
}

TEST(BatchQueueClock, TheGapBeforeARecordHeldAloneIsToldOnceInOrderAndEndsAtARealRecord) {
  // A record held alone in its batch whose stream missed something before it: what was missing
  // is told once, from the record before to the next record kept (to the latest of any stream,
  // when another run begins), in order with the stream's records and on the clock it was
  // missed on.
  const Step interrupted = [](BatchQueue<Batch>& q) { q.MarkInterrupted(); };
  ExpectClockCases({
      {"the connection lost before a stray alone in its batch: one gap, to the record kept",
       {push(Stamped("SE1", 1, {at(100), at(100.05)})), interrupted,
        push(Stamped("SE1", 2, {at(1100)})), push(Stamped("SE1", 3, {at(100.1)}))},
       Seq{"1", "GSE1[100050000,100100000]:lost", "3"},
       {},
       {{"SE1", 1}}},
      {"a batch lost before a stray alone in its batch: the gap ends at the record kept",
       {push(Stamped("SE1", 1, {at(100), at(100.05)}), 0), push(Stamped("SE1", 2, {at(1100)}), 2),
        push(Stamped("SE1", 3, {at(100.1)}), 3)},
       Seq{"1", "GSE1[100050000,100100000]", "3"},
       {},
       {{"SE1", 1}},
       {{"SE1", 1}}},
      {"a batch lost before a record held alone as another run begins: told after its records",
       {push(Stamped("SE1", 1, {at(100), at(100.05)}), 0),
        push(Stamped("CSC1", 2, {at(100.1), at(100.12)})), push(Stamped("SE1", 3, {at(1105)}), 2),
        push(Stamped("CSC1", 4, {at(100.2)})), push(Stamped("CSC1", 5, {at(50), at(50.1)}, 9))},
       // Up to the latest time of any stream: the held record's own may be a stray's.
       Seq{"1", "GSE1[100050000,100200000]", "2", "4", "Run9", "5"},
       {{"SE1", 1}},
       {},
       {{"SE1", 1}}},
  });
}

TEST(BatchQueueClock, ARecordHeldWhenItsStreamIsLetGoIsOfItsBatch) {
  // Two batches, the last record of the second held ahead of every stream, as the connection
  // ends: two batches let go, and the stretch let go reaches the held record.
  BatchQueue<Batch> queue(1 << 20);
  queue.StartConnection(7);
  queue.Push(Stamped("SE1", 1, {100 * kSecond, 100 * kSecond + 1}));
  queue.Push(Stamped("SE1", 2, {100 * kSecond + kSecond / 10, 102 * kSecond}));
  queue.Clear();
  EXPECT_EQ(Deliveries(queue), (Seq{"GSE1[100000000,102000000]:lost"}));
  EXPECT_EQ(queue.TakeDropped()["SE1"].endedBatches, 2u);
  // So is one let go as its stream is opened again.
  queue.StartConnection(7);
  queue.Push(Stamped("SE1", 3, {100 * kSecond, 100 * kSecond + 1}));
  queue.Push(Stamped("SE1", 4, {100 * kSecond + kSecond / 10, 102 * kSecond}));
  queue.Open("SE1", 2);
  const auto dropped = queue.TakeDropped()["SE1"];
  EXPECT_EQ(dropped.letGoBatches, 2u);
  EXPECT_EQ(dropped.letGoRecords, 4u);
}

TEST(BatchQueueClock, WhatTheBoundDroppedIsToldOnTheClockItBelongsTo) {
  // One stream past the bound across a server started again: the old run's dropped batches
  // are one gap told before the new clock, the new run's after it.
  BatchQueue<Batch> queue(1000);
  queue.StartConnection(7);
  queue.Push(Make("SE1", 600, 1, 100, 199, std::nullopt, 7));
  queue.Push(Make("SE1", 600, 2, 200, 299, std::nullopt, 7));  // 1 goes
  queue.Push(Make("SE1", 600, 3, 0, 99, std::nullopt, 9));     // 2 goes, of the old run
  queue.Push(Make("SE1", 600, 4, 100, 199, std::nullopt, 9));  // 3 goes
  EXPECT_EQ(Deliveries(queue), (Seq{"GSE1[100,299]", "Run9", "GSE1[0,99]", "4"}));
}

// ---- A model of a server's streams and its clock ------------------------------------------------

namespace {

/// A record of the model: its time and a number of its own, so that what leaves is known.
struct ModelRecord {
  std::uint64_t time = 0;
  int id = 0;
};

/// A batch of the model's server.
struct ModelBatch {
  std::string object;
  std::uint64_t run = 0;
  std::vector<ModelRecord> records;

  const std::string& ObjectName() const { return object; }
  std::size_t Bytes() const { return 100 * records.size(); }
  std::uint32_t Records() const { return static_cast<std::uint32_t>(records.size()); }
  std::uint64_t TimestampAt(std::uint32_t i) const { return records[i].time; }
  std::uint64_t FirstTimestamp() const { return records.front().time; }
  std::uint64_t LastTimestamp() const { return records.back().time; }
  std::optional<std::uint16_t> Sequence() const { return std::nullopt; }
  std::uint64_t Run() const { return run; }
  std::optional<std::uint64_t> Generation() const { return std::nullopt; }
  void Keep(std::uint32_t from, const std::vector<std::uint32_t>& without) {
    std::vector<ModelRecord> kept;
    for (std::uint32_t i = from; i < records.size(); ++i) {
      if (std::find(without.begin(), without.end(), i) == without.end()) kept.push_back(records[i]);
    }
    records = std::move(kept);
  }
  std::unique_ptr<ModelBatch> SplitLast() {
    auto last = std::make_unique<ModelBatch>(ModelBatch{object, run, {records.back()}});
    records.pop_back();
    return last;
  }
};

/// What the model's server sends, in the order the client takes it off the network: batches
/// and greetings (the client greets a silent server again, and it answers with its run).
struct ModelArrival {
  std::uint64_t at = 0;  ///< microseconds of the server's sending schedule
  std::unique_ptr<ModelBatch> batch;
  std::uint64_t greeting = 0;  ///< a greeting's run, when no batch
};

/// One episode: a server whose streams (a dense one, a CSC stream, events quiet for seconds at
/// times, a sparse unit) are batched apart, each record arriving up to a second after its time;
/// the server starts again or its clock goes back (another run, in its batches, its greeting
/// too at times, a stream's last batches of the old run after the new run's first at times);
/// within a run one stream alone steps back; strays, as a first record too.
struct ModelEpisode {
  std::uint64_t firstRun = 0;
  std::vector<ModelArrival> arrivals;
  std::map<int, std::uint64_t> runOf;  ///< of each record
  std::set<int> strays;
  int runs = 0;
  int steps = 0;     ///< streams that stepped back alone within a run
  double speed = 1;  ///< of the server against the client's clock; 0: unpaced
};

ModelEpisode MakeEpisode(std::mt19937_64& random) {
  auto uniform = [&](double from, double to) {
    return std::uniform_real_distribution<double>(from, to)(random);
  };
  auto chance = [&](double p) { return uniform(0, 1) < p; };
  auto us = [](double seconds) { return static_cast<std::uint64_t>(seconds * 1e6); };
  ModelEpisode episode;
  const double speeds[] = {0, 1, 10};
  episode.speed = speeds[random() % 3];

  struct StreamPlan {
    std::string name;
    double meanGap;    ///< seconds between records
    bool sparse;       ///< gaps drawn at random, with quiet stretches at times
    double batchSpan;  ///< seconds of records a batch holds
    double delay;      ///< seconds after its span a batch arrives
    double offset;     ///< where its spans begin
  };
  std::vector<StreamPlan> streams;
  auto addStream = [&](std::string name, double meanGap, bool sparse) {
    const double span = uniform(0.005, 0.4);
    streams.push_back(
        {std::move(name), meanGap, sparse, span, uniform(0, 1.0 - span), uniform(0, span)});
  };
  addStream("SE1", uniform(0.002, 0.01), false);
  addStream("Events", uniform(0.02, 1.5), true);
  if (chance(0.5)) addStream("CSC1", 0.016, false);
  if (chance(0.4)) addStream("SE2", uniform(0.05, 2), true);

  const int runs = 1 + static_cast<int>(random() % 3);
  episode.runs = runs;
  std::uint64_t run = 1 + random() % 1000000;
  episode.firstRun = run;
  double sendFrom = 0;                             // the schedule's seconds
  std::uint64_t stampFrom = us(uniform(10, 1e6));  // the run's first time
  int nextId = 1;
  for (int r = 0; r < runs; ++r) {
    const double length = uniform(1, 4);
    // A stream alone steps back within the run, at a time and by as much as it chooses (SE1
    // only beside another dense stream, CSC1, which runs on).
    int stepper = chance(0.5) ? static_cast<int>(random() % streams.size()) : -1;
    if (stepper == 0 && (streams.size() < 3 || streams[2].name != "CSC1")) stepper = -1;
    // (Not before every stream had a time: a first record its stream steps back from at once,
    // alone, is a stray.)
    const double stepAt = uniform(1.2, 4);
    const double stepBy = uniform(1.1, 6);
    const bool strict = chance(0.5);  // the server sends nothing of a run before the last's end
    if (r > 0 && chance(0.3)) episode.arrivals.push_back({us(sendFrom), nullptr, run});
    for (std::size_t s = 0; s < streams.size(); ++s) {
      const StreamPlan& plan = streams[s];
      // The records (schedule time, stamp), with strays before some.
      std::vector<std::pair<double, std::uint64_t>> records;
      double t = uniform(0, plan.meanGap);
      bool stepped = false;
      while (t < length) {
        std::uint64_t stamp = stampFrom + us(t);
        if (static_cast<int>(s) == stepper && t >= stepAt) {
          if (!stepped && !records.empty()) ++episode.steps;
          stepped = true;
          stamp -= us(stepBy);
        }
        records.emplace_back(t, stamp);
        double gap = plan.sparse ? std::exponential_distribution<double>(1 / plan.meanGap)(random)
                                 : plan.meanGap;
        if (plan.sparse && chance(0.05)) gap += uniform(1, 8);  // quiet for a while
        t += gap;
      }
      // A stray before its first record, or after one but its last; the strays of different
      // streams lie far apart.
      std::optional<std::size_t> strayAfter;
      bool strayFirst = false;
      if (records.size() >= 2 && chance(0.35)) {
        strayFirst = chance(0.3);
        if (!strayFirst) strayAfter = random() % (records.size() - 1);
      }
      const std::uint64_t strayAt = stampFrom + us(length + 100.0 * (1 + s) + uniform(0, 50));
      // Sent in spans: each batch holds the records of one span, and arrives its delay after.
      std::unique_ptr<ModelBatch> batch;
      std::uint64_t batchAt = 0;
      auto flush = [&] {
        if (batch && !batch->records.empty()) {
          episode.arrivals.push_back({batchAt, std::move(batch), 0});
        }
        batch.reset();
      };
      auto addStray = [&] {
        batch->records.push_back({strayAt, nextId});
        episode.strays.insert(nextId);
        episode.runOf[nextId++] = run;
      };
      double spanEnd = -1;
      for (std::size_t i = 0; i < records.size(); ++i) {
        const auto [when, stamp] = records[i];
        if (when >= spanEnd) {
          flush();
          spanEnd = plan.offset +
                    plan.batchSpan * (std::floor((when - plan.offset) / plan.batchSpan) + 1);
          batch = std::make_unique<ModelBatch>(ModelBatch{plan.name, run, {}});
          batchAt = us(sendFrom + spanEnd + plan.delay);
          if (strict) batchAt = std::min(batchAt, us(sendFrom + length + 1));
        }
        if (i == 0 && strayFirst) addStray();
        batch->records.push_back({stamp, nextId});
        episode.runOf[nextId++] = run;
        if (strayAfter == i) addStray();
      }
      flush();
    }
    sendFrom += length + (strict ? 1.001 : 0);
    // The next run's clock: back, or far ahead.
    const std::uint64_t end = stampFrom + us(length);
    stampFrom = chance(0.7) ? end - std::min(end - us(30), us(uniform(0.1, 20)))
                            : end + us(uniform(0, 100));
    run += 1 + random() % 1000;
  }
  std::stable_sort(episode.arrivals.begin(), episode.arrivals.end(),
                   [](const ModelArrival& a, const ModelArrival& b) { return a.at < b.at; });
  return episode;
}

/// What the model found wrong in one episode; empty: nothing.
struct ModelFaults {
  int lost = 0;            ///< records of the clock they were on, not handed on
  int ofAnotherClock = 0;  ///< handed on after the new clock of another run
  int falseClocks = 0;     ///< new clocks the server did not tell, or told out of order
  int straysTaken = 0;
  int miscounted = 0;  ///< streams whose counts of strays or old-run records are wrong
  std::string first;   ///< what went wrong first
  bool Any() const { return lost + ofAnotherClock + falseClocks + straysTaken + miscounted > 0; }
};

ModelFaults RunEpisode(ModelEpisode& episode, std::mt19937_64& random) {
  ModelFaults faults;
  auto fault = [&](int& count, const std::string& what) {
    ++count;
    if (faults.first.empty()) faults.first = what;
  };
  BatchQueue<ModelBatch> queue(std::size_t{1} << 30);
  queue.StartConnection(episode.firstRun);
  const auto start = std::chrono::steady_clock::now();
  auto clientTime = [&](std::uint64_t at, std::size_t index) {
    const double us =
        episode.speed > 0 ? static_cast<double>(at) / episode.speed : static_cast<double>(index);
    return start + std::chrono::microseconds(static_cast<std::int64_t>(us));
  };
  // The server's runs as it tells them, and what each record should become.
  std::uint64_t known = episode.firstRun;
  std::set<std::uint64_t> past;
  std::vector<std::uint64_t> begun;  ///< the new runs, in the order told
  std::set<int> toHand;
  std::map<std::string, std::uint64_t> strays;
  std::map<std::string, std::uint64_t> letGo;
  auto told = [&](std::uint64_t run) {
    if (run == known || past.count(run) != 0) return;
    past.insert(known);
    known = run;
    begun.push_back(run);
  };
  // The client's delivery thread: the clock it is on, and what it was handed.
  std::uint64_t current = episode.firstRun;
  std::size_t noticesSeen = 0;
  std::set<int> handed;
  auto pop = [&](int most) {
    for (int n = 0; n < most; ++n) {
      auto next = queue.Pop(0ms);
      if (!next) return;
      if (next->clock) {
        const std::uint64_t run = next->clock->run;
        const auto it = std::find(begun.begin() + static_cast<long>(noticesSeen), begun.end(), run);
        if (it == begun.end()) {
          fault(faults.falseClocks, "a new clock (run " + std::to_string(run) +
                                        ") the server did not tell, or out of order");
        } else {
          noticesSeen = static_cast<std::size_t>(it - begun.begin()) + 1;
        }
        current = run;
      }
      if (!next->batch) continue;
      for (const ModelRecord& record : next->batch->records) {
        if (episode.strays.count(record.id) != 0) {
          fault(faults.straysTaken, "the stray " + std::to_string(record.id) + " handed on");
        } else if (episode.runOf.at(record.id) != current) {
          fault(faults.ofAnotherClock, "record " + std::to_string(record.id) + " of run " +
                                           std::to_string(episode.runOf.at(record.id)) +
                                           " handed on the clock of run " +
                                           std::to_string(current));
        }
        handed.insert(record.id);
      }
    }
  };
  for (std::size_t i = 0; i < episode.arrivals.size(); ++i) {
    ModelArrival& arrival = episode.arrivals[i];
    const auto now = clientTime(arrival.at, i);
    queue.ReleaseHeld(now);  // as the receive thread polls
    if (!arrival.batch) {
      told(arrival.greeting);
      queue.ServerRun(arrival.greeting);
    } else {
      const ModelBatch& batch = *arrival.batch;
      const bool ofPastRun = batch.run != known && past.count(batch.run) != 0;
      told(batch.run);
      for (const ModelRecord& record : batch.records) {
        if (ofPastRun) {
          ++letGo[batch.object];
        } else if (episode.strays.count(record.id) != 0) {
          ++strays[batch.object];
        } else {
          toHand.insert(record.id);
        }
      }
      queue.Push(std::move(arrival.batch), now);
    }
    pop(static_cast<int>(random() % 4));
  }
  queue.ReleaseHeld(clientTime(episode.arrivals.back().at, episode.arrivals.size()) + 1h);
  pop(INT_MAX);
  for (int id : toHand) {
    if (handed.count(id) == 0)
      fault(faults.lost, "record " + std::to_string(id) + " not handed on");
  }
  // A stray held ahead of a run's end is let go with it (counted of the old run).
  const auto dropped = queue.TakeDropped();
  for (const auto& [name, count] : strays) {
    const auto it = dropped.find(name);
    const std::uint64_t strayed = it == dropped.end() ? 0 : it->second.strays;
    const std::uint64_t ofOld = it == dropped.end() ? 0 : it->second.oldClockRecords;
    if (strayed + ofOld != count + letGo[name] || ofOld < letGo[name]) {
      fault(faults.miscounted, name + ": " + std::to_string(strayed) + " strays and " +
                                   std::to_string(ofOld) + " records of old runs counted");
    }
  }
  for (const auto& [name, count] : letGo) {
    const auto it = dropped.find(name);
    const std::uint64_t ofOld = it == dropped.end() ? 0 : it->second.oldClockRecords;
    if (strays.count(name) == 0 && ofOld != count) {
      fault(faults.miscounted,
            name + ": " + std::to_string(ofOld) + " records of old runs counted");
    }
  }
  return faults;
}

}  // namespace

TEST(BatchQueueClockModel, NoRecordOfItsClockIsLetGoNoneOfAnotherDeliveredAsItsAndNoFalseClock) {
  // Thousands of episodes of a server's streams (see MakeEpisode), each from a seed of its own.
  // Once, the client judged which clock a record was on from record times: a stream alone
  // stepping back was a new clock of every stream, whose records of the old one were let go; a
  // stray as a connection's first record made the next record a new clock; an event stream
  // quiet across a step back lost its first trigger after it.
  constexpr std::uint64_t kSeed = 58;
  constexpr int kEpisodes = 4000;
  ModelFaults total;
  int failed = 0;
  std::size_t records = 0, strays = 0;
  int newRuns = 0, steps = 0;
  for (int episode = 0; episode < kEpisodes; ++episode) {
    std::mt19937_64 random(kSeed * 1000003 + static_cast<std::uint64_t>(episode));
    ModelEpisode made = MakeEpisode(random);
    records += made.runOf.size();
    strays += made.strays.size();
    newRuns += made.runs - 1;
    steps += made.steps;
    const ModelFaults faults = RunEpisode(made, random);
    total.lost += faults.lost;
    total.ofAnotherClock += faults.ofAnotherClock;
    total.falseClocks += faults.falseClocks;
    total.straysTaken += faults.straysTaken;
    total.miscounted += faults.miscounted;
    if (!faults.Any()) continue;
    if (++failed <= 5) {
      ADD_FAILURE() << "seed " << kSeed << ", episode " << episode << ": " << faults.first;
    }
  }
  std::cout << kEpisodes << " episodes (seed " << kSeed << "), " << records << " records ("
            << strays << " strays, " << newRuns << " new runs, " << steps
            << " steps back of a stream alone): " << failed << " episode(s) failed; records lost "
            << total.lost << ", of another clock handed on " << total.ofAnotherClock
            << ", false new clocks " << total.falseClocks << ", strays handed on "
            << total.straysTaken << ", miscounts " << total.miscounted << "\n";
  EXPECT_EQ(failed, 0);
}

TEST(BatchQueueOpenings, ABatchSentToAnotherOpeningIsLetGo) {
  BatchQueue<Batch> queue(1000);
  queue.Open("SE1", 3);
  auto stale = Make("SE1", 10, 1, 100, 199, std::uint16_t{5}, 7);
  stale->generation = 2;  // sent to the opening before
  queue.Push(std::move(stale));
  auto fresh = Make("SE1", 10, 2, 300, 399, std::uint16_t{0}, 7);
  fresh->generation = 3;
  queue.Push(std::move(fresh));
  EXPECT_EQ(Deliveries(queue), Seq{"2"});
  EXPECT_EQ(queue.TakeDropped().at("SE1").letGoBatches, 1u);
}

TEST(BatchQueueOpenings, AStreamOpenedAndClosedBeforeTheReceiveThreadTookItHoldsNothingBack) {
  // The caller opened TT1 and closed it (Forget) before the receive thread took the opening
  // (Open) and then the close (Close): TT1 is closed, so the events of the stretches the
  // samples lost go with them (an open stream that delivers nothing would hold them back).
  BatchQueue<Batch> queue(1000);
  queue.Forget("TT1");
  queue.Open("TT1", 4);
  queue.Close("TT1", 4);
  queue.Open("SE2", 5);
  queue.Close("SE2", 4);  // a close of an earlier opening leaves the stream's own
  queue.Forget("SE2");
  for (int i = 0; i < 12; ++i) {
    const std::uint64_t t = 10000ULL * i;
    queue.Push(Make("CSC1", 600, 2 * i, t, t + 9999));
    queue.Push(Make("Events", 10, 2 * i + 1, t + 5000, t + 5000));
  }
  const auto dropped = queue.TakeDropped();
  ASSERT_EQ(dropped.count("Events"), 1u);
  EXPECT_GT(dropped.at("Events").batches, 0u);
}

TEST(BatchQueueOpenings, WhatWasTakenOutAsTheConnectionEndedIsGivenBackAsAGap) {
  BatchQueue<Batch> queue(1000);
  queue.Push(Make("SE1", 10, 1, 100, 199));
  Deliveries(queue);
  queue.MarkInterrupted();
  queue.Push(Make("SE1", 10, 2, 500, 599));  // with the gap since 199
  auto taken = queue.Pop(0ms);
  ASSERT_TRUE(taken && taken->gap && taken->batch);
  queue.GiveBack(std::move(*taken));
  queue.Clear();  // as the end of a connection does after it
  queue.Push(Make("SE1", 10, 3, 900, 999));
  EXPECT_EQ(Deliveries(queue),
            (Seq{"GSE1[199,500]:lost", "GSE1[500,599]:lost", "GSE1[599,900]:lost", "3"}));
  EXPECT_EQ(queue.TakeDropped().at("SE1").endedBatches, 1u);
}
