/*
 * Checks a bounded queue of message-box notices. Post returns true only when the queue was idle
 * and a drain must be scheduled. TakeNext hands out pending notices in posting order and returns
 * empty once the drain is over. The same text under the same title, posted while it waits, merges
 * into a repeat count.
 */
#include "platform/NoticeQueue.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(NoticeQueue, OneDrainPerBurstAndRepeatsMerged) {
  // Capacity 4, so the three distinct notices posted below fit without overflow.
  NoticeQueue queue(4);
  EXPECT_TRUE(queue.Post(L"a", L"Tessavue", MessageIcon::None));  // schedule the drain
  EXPECT_FALSE(queue.Post(L"a", L"Tessavue", MessageIcon::None));
  EXPECT_FALSE(queue.Post(L"b", L"Tessavue", MessageIcon::None));
  EXPECT_FALSE(queue.Post(L"a", L"Other title", MessageIcon::None));  // a different box
  EXPECT_EQ(queue.PendingCount(), 3u);

  std::optional<Notice> first = queue.TakeNext();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->text, L"a");
  EXPECT_EQ(first->repeats, 1);
  EXPECT_EQ(first->DisplayText(),
            L"a\n\n(The same message came 1 more time while this box was waiting.)");
  // While the drain runs (a box is open), posting asks for no second drain.
  EXPECT_FALSE(queue.Post(L"c", L"Tessavue", MessageIcon::Error));
  std::vector<std::wstring> rest;
  while (std::optional<Notice> n = queue.TakeNext()) rest.push_back(n->DisplayText());
  // Distinct notices come out in posting order, and c, posted during the drain, joins the end of
  // it.
  EXPECT_EQ(rest, (std::vector<std::wstring>{L"b", L"a", L"c"}));
  // The drain ended: the next post schedules a new one.
  EXPECT_TRUE(queue.Post(L"d", L"Tessavue", MessageIcon::None));
}

// Four threads post 2000 notices into room for three. Each post must end up as a shown notice, one
// of its repeats or a suppressed count, so the sum is 4 × 500 = 2000.
TEST(NoticeQueue, AStormIsBounded) {
  NoticeQueue queue(3);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&queue, t] {
      for (int i = 0; i < 500; ++i) {
        queue.Post(L"ring buffer full " + std::to_wstring(t) + L"/" + std::to_wstring(i % 7),
                   L"Tessavue", MessageIcon::None);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  std::vector<Notice> shown;
  while (std::optional<Notice> n = queue.TakeNext()) shown.push_back(*n);
  ASSERT_EQ(shown.size(), 3u);
  int accounted = 0;
  for (const Notice& n : shown) accounted += 1 + n.repeats + n.suppressed;
  EXPECT_EQ(accounted, 4 * 500);
  EXPECT_GT(shown.back().suppressed, 0);
  EXPECT_NE(shown.back().DisplayText().find(L"further messages were not shown; see the log file."),
            std::wstring::npos);
}

}  // namespace
