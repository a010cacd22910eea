// The live trigger queue on its own: which triggers a data time releases, in which order, and
// which it drops; and the lines that tell the user of each reason for the drops.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plots/DroppedTriggerReport.h"
#include "plots/TriggerQueue.h"
#include "support/plots/PlotTestWorld.h"
#include "text/KorText.h"

namespace {

// Runs one release pass with a default window and collects the triggers it hands on, in order;
// `keptSince` defaults to 0, so no trigger is dropped as no longer kept unless a test asks.
std::vector<uint64_t> Release(TriggerQueue& queue, uint64_t lastData, uint64_t keptSince = 0) {
  std::vector<uint64_t> released;
  queue.ReleaseDue(TriggerWindow{}, lastData, keptSince,
                   [&](uint64_t trigger) { released.push_back(trigger); });
  return released;
}

TEST(TriggerQueue, ReleasesEveryDueTriggerInQueueOrder) {
  TriggerQueue queue;
  for (uint64_t t : {1000, 2000, 3000}) queue.Push(t);
  // Under the default window a trigger becomes due only once a record lies past trigger + 50000:
  // 2000 + 50000 = 52000 < 52001, so the next call releases two.
  EXPECT_TRUE(Release(queue, 51000).empty());  // 1000 + 50000 is not before 51000
  EXPECT_EQ(Release(queue, 52001), (std::vector<uint64_t>{1000, 2000}));
  EXPECT_EQ(queue.Size(), 1u);
  EXPECT_EQ(Release(queue, 1000000), (std::vector<uint64_t>{3000}));
  EXPECT_TRUE(queue.Empty());
}

TEST(TriggerQueue, TriggersOutOfOrderAreReleasedWhenDueAndTheRestWait) {
  TriggerQueue queue;
  for (uint64_t t : {9000, 1000, 5000, 100000}) queue.Push(t);
  // The not-yet-due 100000 stays queued while due triggers behind it are still released, in the
  // order they were pushed: 59000, 51000 and 55000 all lie below 59500.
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
  // Both are due at 200000, but the window of 30000 starts before `keptSince` 50000, so it is
  // dropped and only 100000 is released.
  EXPECT_EQ(Release(queue, 200000, /*keptSince=*/50000), (std::vector<uint64_t>{100000}));
  EXPECT_EQ(queue.TakeDropped().Total(), 1u);
  // Taking the dropped counts resets them, so a second take reports none.
  EXPECT_EQ(queue.TakeDropped().Total(), 0u);
}

TEST(TriggerQueue, AFullQueueDropsItsOldest) {
  TriggerQueue queue;
  // One push more than the limit, so the oldest (1000000) is dropped to make room.
  for (uint64_t i = 0; i <= TriggerQueue::kMaxQueued; ++i) queue.Push(1000000 + i);
  EXPECT_EQ(queue.Size(), TriggerQueue::kMaxQueued);
  EXPECT_EQ(queue.TakeDropped().Count(TriggerLoss::QueueFull), 1u);
  // Due means below 1050003 - 50000 = 1000003: only 1000001 and 1000002, the oldest left after the
  // drop.
  const auto released = Release(queue, 1050003);
  ASSERT_EQ(released.size(), 2u);
  EXPECT_EQ(released[0], 1000001u);
}

TEST(TriggerQueue, ClearForgetsEveryTrigger) {
  TriggerQueue queue;
  queue.Push(5);
  queue.Clear();
  // A data time this large would make any queued trigger due, so an empty result shows the clear
  // removed it.
  EXPECT_TRUE(Release(queue, UINT64_MAX / 2).empty());
}

TEST(DroppedTriggerReport, EachReasonHasALineOfItsOwn) {
  KorTest::PlotTestWorld world;
  LiveTriggerFeed::Report report;
  const std::vector<std::pair<TriggerLoss, std::wstring>> reasons = {
      {TriggerLoss::NotKept, L"their records were no longer kept"},
      {TriggerLoss::QueueFull, L"too many triggers were waiting for data"},
      {TriggerLoss::NewClock,
       L"they were waiting when the live streams started again on a new "
       L"clock"},
      {TriggerLoss::BeforeSourceSet,
       L"their windows began before the first record received "
       L"since the data source was set"},
      {TriggerLoss::BeforeConnection,
       L"their windows began before the first record received "
       L"since the connection"},
      {TriggerLoss::BeforeNewClock,
       L"their windows began before the first record received since "
       L"the new clock began"},
      {TriggerLoss::FellBehind, L"the program fell behind the server"},
      {TriggerLoss::ConnectionLost, L"the connection to the server was lost or made again"},
  };
  // Each reason gets a different count (1, 2, 3 ...), so the number in a line shows which reason
  // it belongs to.
  uint64_t count = 1;
  for (const auto& [loss, text] : reasons) report.dropped.Add(loss, count++);
  DroppedTriggerReport dropReport;
  dropReport.Report(world.log, report, L"DisplayPlotPeth", L"P");
  const std::vector<std::wstring> lines = world.LogLines();
  ASSERT_EQ(lines.size(), reasons.size());
  for (std::size_t i = 0; i < reasons.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(lines[i].find(L"DisplayPlotPeth::ReDraw() - Warning, " + std::to_wstring(i + 1) +
                            L" trigger(s) were dropped: " + reasons[i].second),
              std::wstring::npos)
        << Korvantis::Text::WideToUtf8(lines[i]);
  }
  // Within 10 s of a reason's line, its next drops wait for the following one.
  report = {};
  // Given again at once, this drop is held back and adds no line.
  report.dropped.Add(TriggerLoss::NotKept, 5);
  dropReport.Report(world.log, report, L"DisplayPlotPeth", L"P");
  EXPECT_EQ(world.LogLines().size(), reasons.size());
}

}  // namespace
