#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>

#include "foundation/BlockPool.h"
#include "foundation/MemoryManager.h"
#include "foundation/ThreadAllocationModes.h"
#include "platform/CurrentThread.h"

namespace {

std::uintptr_t Address(const void* place) { return reinterpret_cast<std::uintptr_t>(place); }

}  // namespace

TEST(BlockPoolTest, SlotsAreHandedOutInOrderUntilSlotsOrRoomRunOut) {
  BlockPoolList pools;
  BlockPool* pool = CreateBlockPool(pools, 4096, 4);
  ASSERT_NE(pool, nullptr);
  ASSERT_EQ(pools.size(), 1u);
  EXPECT_EQ(pool->SlotCount(), 4);
  char* a = static_cast<char*>(pool->Allocate(100));
  char* b = static_cast<char*>(pool->Allocate(1));
  char* c = static_cast<char*>(pool->Allocate(0));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(Address(a) % 16, 0u);
  EXPECT_GE(b - a, 100);  // no overlap
  EXPECT_GT(c, b);
  std::memset(a, 'a', 100);
  std::memset(b, 'b', 1);
  std::memset(c, 'c', 1);
  EXPECT_EQ(a[99], 'a');
  EXPECT_EQ(*b, 'b');
  EXPECT_EQ(pool->IndexOf(a), 0);
  EXPECT_EQ(pool->IndexOf(c), 2);
  EXPECT_EQ(pool->IndexOf(a + 1), -1);                    // inside a slot, not its start
  EXPECT_EQ(pool->Allocate(pool->DataBytes()), nullptr);  // too big for what is left
  EXPECT_NE(pool->Allocate(16), nullptr);
  EXPECT_EQ(pool->Allocate(16), nullptr);  // every slot taken
}

TEST(BlockPoolTest, FreedSlotsAreReusedFirstFitAndNeighboursJoin) {
  BlockPoolList pools;
  BlockPool* pool = CreateBlockPool(pools, 8192, 8);
  ASSERT_NE(pool, nullptr);
  void* s[5];
  for (void*& slot : s) slot = pool->Allocate(64);
  EXPECT_TRUE(pool->Free(s[1]));
  EXPECT_FALSE(pool->Free(s[1]));  // already free
  EXPECT_FALSE(pool->Contains(s[1]));
  EXPECT_TRUE(pool->Free(s[2]));
  // 100 bytes fit into neither freed slot alone but into the two together.
  void* joined = pool->Allocate(100);
  EXPECT_EQ(joined, s[1]);
  EXPECT_EQ(pool->IndexOf(joined), 1);
  EXPECT_EQ(pool->IndexOf(s[3]), 2);  // the joined slot took one table entry
  EXPECT_TRUE(pool->Contains(s[3]));
  // A small request takes the first freed slot that fits.
  EXPECT_TRUE(pool->Free(s[0]));
  EXPECT_EQ(pool->Allocate(10), s[0]);
  // Freed slots at the end give their room back: the next slot starts there again.
  EXPECT_TRUE(pool->Free(s[4]));
  EXPECT_TRUE(pool->Free(s[3]));
  EXPECT_EQ(pool->Allocate(4000), s[3]);
}

TEST(BlockPoolTest, TheDefaultSlotCountIsTheWholeLogBase256) {
  BlockPoolList pools;
  struct Case {
    std::uint32_t bytes;
    std::int32_t slots;
  } cases[] = {{65535, 1}, {65536, 2}, {16777215, 2}, {16777216, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    BlockPool* pool = CreateBlockPool(pools, c.bytes, 0);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->SlotCount(), c.slots);
    EXPECT_TRUE(RemoveBlockPool(pools, pool));
  }
  // Under 256 bytes there are no slots, so nothing is ever handed out.
  BlockPool* tiny = CreateBlockPool(pools, 200, 0);
  ASSERT_NE(tiny, nullptr);
  EXPECT_EQ(tiny->SlotCount(), 0);
  EXPECT_EQ(tiny->Allocate(1), nullptr);
  // Tables that do not fit, and sizes that mean nothing, make no pool.
  EXPECT_EQ(CreateBlockPool(pools, 64, 100), nullptr);
  EXPECT_EQ(CreateBlockPool(pools, 0, 1), nullptr);
  EXPECT_EQ(CreateBlockPool(pools, 4096, -1), nullptr);
  EXPECT_EQ(pools.size(), 1u);
}

TEST(BlockPoolTest, PoolsAreFoundByTheirBlocksAndRemoved) {
  BlockPoolList pools;
  BlockPool* first = CreateBlockPool(pools, 1024, 2);
  BlockPool* second = CreateBlockPool(pools, 1024, 2);
  ASSERT_TRUE(first && second);
  void* inFirst = first->Allocate(10);
  void* inSecond = second->Allocate(10);
  EXPECT_EQ(FindBlockPool(pools, inFirst), first);
  EXPECT_EQ(FindBlockPool(pools, inSecond), second);
  int local = 0;
  EXPECT_EQ(FindBlockPool(pools, &local), nullptr);
  EXPECT_FALSE(first->Free(&local));
  EXPECT_TRUE(RemoveBlockPool(pools, first));
  EXPECT_FALSE(RemoveBlockPool(pools, first));
  ASSERT_EQ(pools.size(), 1u);
  EXPECT_EQ(FindBlockPool(pools, inSecond), second);
}

TEST(BlockPoolTest, TheBlockComesFromTheThreadsKind) {
  std::int32_t kind = -1;
  std::thread worker([&] {
    PushThreadAllocationMode(ProcessAllocationModes(), vellamora::CurrentThreadId(), 3, nullptr);
    BlockPoolList pools;
    BlockPool* pool = CreateBlockPool(pools, 1024, 2);
    if (pool) kind = AllocationKindOf(pool->Block());
    PopThreadAllocationMode(ProcessAllocationModes(), vellamora::CurrentThreadId());
  });
  worker.join();
  EXPECT_EQ(kind, 3);
}
