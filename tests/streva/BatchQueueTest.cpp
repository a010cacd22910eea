// The client's queue of batches between its receive and delivery threads on its own: the
// bound of each stream, what it drops and counts, the order batches leave in, waking, and the
// gaps it tells of what a stream missed.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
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
/// connection was), "<id>" for a batch.
std::vector<std::string> Deliveries(BatchQueue<Batch>& queue) {
  std::vector<std::string> out;
  while (auto next = queue.Pop(0ms)) {
    if (next->gap) {
      out.push_back("G" + next->object + "[" + std::to_string(next->gap->firstTimestamp) + "," +
                    std::to_string(next->gap->lastTimestamp) + "]" +
                    (next->gap->reason == GapReason::ConnectionLost ? ":lost" : ""));
    }
    if (next->batch) out.push_back(std::to_string(next->batch->id));
  }
  return out;
}
using Seq = std::vector<std::string>;

TEST(BatchQueue, PastTheBoundTheOldestGoWhateverTheirStreamAndAreCounted) {
  // 100 bytes a stream: 200 while two streams wait.
  BatchQueue<Batch> queue(100);
  queue.Push(Make("CSC1", 60, 1));
  queue.Push(Make("SE1", 20, 2));
  queue.Push(Make("CSC1", 60, 3));
  queue.Push(Make("SE1", 20, 4));   // 160 bytes
  queue.Push(Make("CSC1", 60, 5));  // 220: batch 1 goes
  queue.Push(Make("SE1", 20, 6));   // 180
  queue.Push(Make("CSC1", 60, 7));  // 240: batches 2 and 3 go, SE1's with CSC1's
  EXPECT_EQ(queue.Bytes(), 160u);
  EXPECT_EQ(queue.Count(), 4u);

  const auto dropped = queue.TakeDropped();
  ASSERT_EQ(dropped.size(), 2u);
  EXPECT_EQ(dropped.at("CSC1").batches, 2u);
  EXPECT_EQ(dropped.at("CSC1").bytes, 120u);
  EXPECT_EQ(dropped.at("CSC1").records, 12u);
  EXPECT_EQ(dropped.at("SE1").batches, 1u);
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
  EXPECT_TRUE(queue.TakeDropped().empty());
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
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(queue.Pop(5s));
  interrupter.join();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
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

TEST(BatchQueueGaps, AStreamOfAnotherClockLosesNoMoreThanItsShare) {
  // "Late" runs a clock far ahead: dropping one of its batches must not take every batch of
  // "Early" that waits, though each begins before the late batch's end.
  BatchQueue<Batch> queue(500);
  queue.Push(Make("Late", 900, 1, 1000000000, 1000000099));
  for (int i = 0; i < 5; ++i) queue.Push(Make("Early", 10, 10 + i));
  queue.Push(Make("Late", 900, 2, 1000000100, 1000000199));  // over: batch 1 goes, one of Early
  EXPECT_EQ(Drain(queue), (std::vector<int>{11, 12, 13, 14, 2}));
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
       [] { return Make("SE1", 10, 2, 50, 99, std::uint16_t{0}); }, Seq{"GSE1[0,50]:lost", "2"}},
      {"a new sender, its clock ahead", 7, nothing,
       [] { return Make("SE1", 10, 2, 9000, 9099, std::uint16_t{0}); },
       Seq{"GSE1[199,9000]:lost", "2"}},
      {"a sender without numbers", 7, nothing, [] { return Make("SE1", 10, 2, 900, 999); },
       Seq{"2"}},
      {"the connection was lost", 7, [](BatchQueue<Batch>& q) { q.MarkInterrupted(); },
       [] { return Make("SE1", 10, 2, 900, 999); }, Seq{"GSE1[199,900]:lost", "2"}},
      {"the stream was closed and opened again", 7,
       [](BatchQueue<Batch>& q) {
         q.MarkInterrupted();
         q.Forget("SE1");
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
