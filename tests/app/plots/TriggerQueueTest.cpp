// The live trigger queue on its own: which triggers a data time releases, in which order, and
// which it drops.

#include <gtest/gtest.h>

#include <vector>

#include "plots/TriggerQueue.h"

namespace {

std::vector<uint64_t> Release(TriggerQueue& queue, uint64_t lastData, uint64_t keptSince = 0) {
  std::vector<uint64_t> released;
  queue.ReleaseDue(TriggerWindow{}, lastData, keptSince,
                   [&](uint64_t trigger) { released.push_back(trigger); });
  return released;
}

TEST(TriggerQueue, ReleasesEveryDueTriggerInQueueOrder) {
  TriggerQueue queue;
  for (uint64_t t : {1000, 2000, 3000}) queue.Push(t);
  EXPECT_TRUE(Release(queue, 51000).empty());  // 1000 + 50000 is not before 51000
  EXPECT_EQ(Release(queue, 52001), (std::vector<uint64_t>{1000, 2000}));
  EXPECT_EQ(queue.Size(), 1u);
  EXPECT_EQ(Release(queue, 1000000), (std::vector<uint64_t>{3000}));
  EXPECT_TRUE(queue.Empty());
}

TEST(TriggerQueue, TriggersOutOfOrderAreReleasedWhenDueAndTheRestWait) {
  TriggerQueue queue;
  for (uint64_t t : {9000, 1000, 5000, 100000}) queue.Push(t);
  EXPECT_EQ(Release(queue, 59500), (std::vector<uint64_t>{9000, 1000, 5000}));
  EXPECT_EQ(queue.Size(), 1u);
  queue.Push(2000);
  EXPECT_EQ(Release(queue, 60000), (std::vector<uint64_t>{2000}));
  EXPECT_EQ(Release(queue, 150001), (std::vector<uint64_t>{100000}));
}

TEST(TriggerQueue, ADueTriggerWhoseWindowIsNoLongerKeptIsDroppedAndCounted) {
  TriggerQueue queue;
  queue.Push(30000);   // window from 10000
  queue.Push(100000);  // window from 80000
  EXPECT_EQ(Release(queue, 200000, /*keptSince=*/50000), (std::vector<uint64_t>{100000}));
  EXPECT_EQ(queue.TakeDropped().Total(), 1u);
  EXPECT_EQ(queue.TakeDropped().Total(), 0u);
}

TEST(TriggerQueue, AFullQueueDropsItsOldest) {
  TriggerQueue queue;
  for (uint64_t i = 0; i <= TriggerQueue::kMaxQueued; ++i) queue.Push(1000000 + i);
  EXPECT_EQ(queue.Size(), TriggerQueue::kMaxQueued);
  EXPECT_EQ(queue.TakeDropped().Total(), 1u);
  const auto released = Release(queue, 1050003);
  ASSERT_EQ(released.size(), 2u);
  EXPECT_EQ(released[0], 1000001u);
}

TEST(TriggerQueue, ClearForgetsEveryTrigger) {
  TriggerQueue queue;
  queue.Push(5);
  queue.Clear();
  EXPECT_TRUE(Release(queue, UINT64_MAX / 2).empty());
}

}  // namespace
