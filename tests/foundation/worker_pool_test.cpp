#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "foundation/RecordList.h"
#include "foundation/TaskQueue.h"
#include "foundation/WorkerPool.h"

namespace {

constexpr std::uint32_t kMax32 = std::numeric_limits<std::uint32_t>::max();

TEST(RecordListTest, OwnsFreshRecordsAndAnswersNullPastTheEnd) {
  RecordList list;
  EXPECT_EQ(list.At(0), nullptr);
  for (std::uint32_t i = 0; i < 3; ++i) {
    ThreadRecord& record = list.Add();
    EXPECT_TRUE(record.active);
    EXPECT_FALSE(record.inUse);
    EXPECT_EQ(record.id, 0);
    EXPECT_EQ(record.load, 0u);
    record.threadId = 100 + i;
  }
  ASSERT_EQ(list.Count(), 3u);
  // Adding more records must not move the ones already handed out.
  ThreadRecord* first = list.At(0);
  for (int i = 0; i < 100; ++i) list.Add();
  EXPECT_EQ(list.At(0), first);
  EXPECT_EQ(list.At(2)->threadId, 102u);
  EXPECT_EQ(list.At(103), nullptr);
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.At(0), nullptr);
}

TEST(TaskQueueTest, StartsEmptyWithARingOfTheAskedCapacity) {
  TaskQueue queue(2);
  EXPECT_TRUE(queue.waiting.empty());
  EXPECT_TRUE(queue.done.empty());
  EXPECT_EQ(queue.queuedCount, 0u);
  EXPECT_EQ(queue.doneCount, 0u);
  EXPECT_TRUE(queue.buffer.empty());
  EXPECT_EQ(queue.recent.Capacity(), 2u);
  EXPECT_EQ(queue.recent.Push(7), 1);
  EXPECT_EQ(queue.recent.Push(8), 1);
  EXPECT_EQ(queue.recent.Push(9), 0);
  EXPECT_EQ(queue.recent.Head(), 7u);

  TaskQueue noRing;
  EXPECT_EQ(noRing.recent.Capacity(), 0u);
  EXPECT_EQ(noRing.recent.Push(1), 0);
}

TEST(WorkerPoolTest, StartsEmptyWithBothRingsOfTheAskedCapacity) {
  WorkerPool pool(3);
  EXPECT_EQ(pool.workers.Count(), 0u);
  EXPECT_EQ(pool.waiting.Count(), 0u);
  EXPECT_EQ(pool.workerIds.Capacity(), 3u);
  EXPECT_EQ(pool.waitingIds.Capacity(), 3u);
  EXPECT_EQ(pool.started, 0u);
  EXPECT_EQ(pool.finished, 0u);
  EXPECT_EQ(pool.loadSum, 0u);
}

TEST(WorkerPoolTest, SumRecordLoadsAddsTheWorkersLoadsWithoutWrapping) {
  struct Case {
    std::vector<std::uint32_t> loads;
    std::uint64_t sum;
  };
  const Case cases[] = {
      {{}, 0},
      {{5}, 5},
      {{1, 2, 3}, 6},
      // Three loads at the 32-bit limit would wrap a 32-bit sum.
      {{kMax32, kMax32, kMax32}, 3ull * kMax32},
      {{kMax32, 1}, 1ull + kMax32},
  };
  for (const Case& c : cases) {
    WorkerPool pool;
    for (std::uint32_t load : c.loads) pool.workers.Add().load = load;
    // Loads of workers waiting for work are not the pool's load.
    pool.waiting.Add().load = 1000;
    EXPECT_EQ(SumRecordLoads(pool), c.sum) << c.loads.size() << " loads";
    EXPECT_EQ(pool.loadSum, c.sum);
  }
}

TEST(WorkerPoolTest, SumRecordLoadsCountsAgainRatherThanAddingToTheLastSum) {
  WorkerPool pool;
  ThreadRecord& worker = pool.workers.Add();
  worker.load = 40;
  pool.workers.Add().load = 2;
  EXPECT_EQ(SumRecordLoads(pool), 42u);
  worker.load = 0;
  EXPECT_EQ(SumRecordLoads(pool), 2u);
  pool.workers.Clear();
  EXPECT_EQ(SumRecordLoads(pool), 0u);
  EXPECT_EQ(pool.loadSum, 0u);
}

}  // namespace
