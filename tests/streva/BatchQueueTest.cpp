// The client's queue of batches between its receive and delivery threads on its own: the
// bound of each stream, what it drops and counts, the order batches leave in, and waking.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/BatchQueue.h"

namespace {

using namespace std::chrono_literals;
using KorStreva::Detail::BatchQueue;

struct Batch {
  std::string object;
  std::size_t bytes;
  std::uint32_t records;
  int id;

  const std::string& ObjectName() const { return object; }
  std::size_t Bytes() const { return bytes; }
  std::uint32_t Records() const { return records; }
};

std::unique_ptr<Batch> Make(const std::string& object, std::size_t bytes, int id) {
  return std::make_unique<Batch>(Batch{object, bytes, static_cast<std::uint32_t>(bytes / 10), id});
}

/// The ids of every batch waiting, in the order Pop hands them out.
std::vector<int> Drain(BatchQueue<Batch>& queue) {
  std::vector<int> ids;
  while (auto batch = queue.Pop(0ms)) ids.push_back(batch->id);
  return ids;
}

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
  const auto batch = queue.Pop(5s);
  pusher.join();
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(batch->id, 7);

  std::thread interrupter([&] {
    std::this_thread::sleep_for(20ms);
    queue.Interrupt();
  });
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(queue.Pop(5s), nullptr);
  interrupter.join();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
  EXPECT_EQ(queue.Pop(5s), nullptr) << "interrupted until resumed";
  queue.Resume();
  queue.Push(Make("SE1", 10, 8));
  EXPECT_NE(queue.Pop(0ms), nullptr);
}

}  // namespace
