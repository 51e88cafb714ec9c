#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/CXLockManager.h"
#include "foundation/CXThreadList.h"
#include "foundation/IdRing.h"
#include "foundation/LockArray.h"
#include "foundation/MemoryManager.h"
#include "foundation/OwnedTriple.h"
#include "foundation/ThreadAllocationModes.h"
#include "platform/CurrentThread.h"
#include "support/EndsWithin.h"

namespace {

// Waits, with a generous bound, until `ready` holds; false if it never did.
template <class Predicate>
bool WaitUntil(Predicate ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// A body stuck on a lock that was never released fails its test instead of
// hanging until the ctest time-out.
using vellamora::test::EndsWithin;
using vellamora::test::EndsWhileMoving;

constexpr std::chrono::seconds kBound{60};

constexpr int kBumpThreads = 6;
constexpr int kBumpRounds = 400;

// Rounds of BumpUnderLock done so far, in any test of this program: a bound
// on threads handing a lock round counts from the last round done.
std::atomic<long> bumpRounds{0};

// Threads that each take a lock and bump a plain counter: any overlap loses
// updates, and the thread sanitizer reports it. `lock` and `unlock` get the
// thread's number. Returns the counter.
long BumpUnderLock(const std::function<void(int)>& lock, const std::function<void(int)>& unlock) {
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kBumpThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kBumpRounds; ++round) {
        lock(t);
        const long seen = counter;
        std::this_thread::yield();
        counter = seen + 1;
        unlock(t);
        ++bumpRounds;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  return counter;
}

// Threads alternating between two kinds take the lock (twice, where the kind
// lets the holder take it again).
void ExpectExclusion(CXLockManager& manager, std::uint32_t lockKind, std::uint32_t otherKind, bool reentrant,
                     std::uint32_t threadId = 0) {
  const auto kind = [&](int t) { return t % 2 ? otherKind : lockKind; };
  const long counter = BumpUnderLock(
      [&](int t) {
        manager.Lock(kind(t), threadId);
        if (reentrant) manager.Lock(kind(t), threadId);
      },
      [&](int t) {
        if (reentrant) manager.Unlock(kind(t), threadId);
        manager.Unlock(kind(t), threadId);
      });
  EXPECT_EQ(counter, kBumpThreads * kBumpRounds) << "kind " << lockKind;
}

TEST(CXLockManagerTest, ExclusiveKindsExcludeOtherThreadsAndLetTheHolderBackIn) {
  EndsWhileMoving(kBound, bumpRounds, [] {
    CXLockManager manager;
    manager.Init(3);
    struct Case {
      std::uint32_t kind;
      std::uint32_t sameLockAs;
    };
    for (Case c : {Case{0, 0}, Case{2, 2}, Case{4, 4}, Case{5, 5}, Case{2, 4}})
      ExpectExclusion(manager, c.kind, c.sameLockAs, true);
  });
}

TEST(CXLockManagerTest, TheQueueLockExcludesMoreThreadsThanItHasPlaces) {
  EndsWhileMoving(kBound, bumpRounds, [] {
    CXLockManager manager;
    manager.Init(3);
    // A slot whose queue the threads share.
    const std::uint32_t queueOwner = 424242;
    manager.SetSlotThread(1, queueOwner);
    ExpectExclusion(manager, 3, 3, true, queueOwner);
  });
}

TEST(CXLockManagerTest, TheQueueLockDoesNothingForAThreadWithoutASlot) {
  EndsWithin(kBound, [] {
    CXLockManager manager;
    manager.Init(3);
    manager.Lock(3);
    std::thread other([&] {
      manager.Lock(3);
      manager.Unlock(3);
    });
    other.join();
    manager.Unlock(3);
  });
}

TEST(CXLockManagerTest, TheSemaphoreAdmitsAsManyThreadsAsSlotsAndNoMore) {
  EndsWithin(kBound, [] {
    CXLockManager manager;
    manager.Init(3);
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    // The first three meet inside: three holders at once.
    std::barrier meeting(3);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        manager.Lock(1);
        const int now = inside.fetch_add(1) + 1;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        if (t < 3) meeting.arrive_and_wait();
        std::this_thread::yield();
        inside.fetch_sub(1);
        manager.Unlock(1);
      });
      if (t == 2) {
        EXPECT_TRUE(WaitUntil([&] { return inside.load() == 3 || most.load() == 3; }));
      }
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(most.load(), 3);
  });
}

TEST(CXLockManagerTest, AnExtraSemaphoreReleaseDoesNotAddAUnit) {
  EndsWithin(kBound, [] {
    CXLockManager manager;
    manager.Init(1);
    manager.Unlock(1);  // already full
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&] {
        for (int round = 0; round < 200; ++round) {
          manager.Lock(1);
          const int now = inside.fetch_add(1) + 1;
          most.store(std::max(most.load(), now));
          inside.fetch_sub(1);
          manager.Unlock(1);
        }
      });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(most.load(), 1);
  });
}

TEST(CXLockManagerTest, WaitingThreadsGetTheExclusiveLockInSlotOrder) {
  EndsWithin(kBound, [] {
    CXLockManager manager;
    manager.Init(3);
    manager.Lock(2);  // held by a thread without a slot
    std::mutex orderMutex;
    std::vector<int> order;
    std::atomic<int> registered{0};
    auto waiter = [&](int slot) {
      manager.SetSlotThread(slot, vellamora::CurrentThreadId());
      ++registered;
      manager.Lock(2);
      {
        std::lock_guard lock(orderMutex);
        order.push_back(slot);
      }
      manager.Unlock(2);
    };
    std::thread second(waiter, 2);
    std::thread first(waiter, 0);
    ASSERT_TRUE(WaitUntil([&] { return manager.RequesterCount() == 2; }));
    manager.Unlock(2);
    first.join();
    second.join();
    EXPECT_EQ(order, (std::vector<int>{0, 2}));
    EXPECT_EQ(manager.OwnerThread(), 0u);
    EXPECT_EQ(manager.RequesterCount(), 0);
  });
}

TEST(CXLockManagerTest, AReleaseByAThreadThatDoesNotHoldTheLockChangesNothing) {
  EndsWithin(kBound, [] {
    CXLockManager manager;
    manager.Init(3);
    std::atomic<bool> holding{false};
    std::atomic<bool> done{false};
    std::uint32_t holder = 0;
    std::thread owner([&] {
      holder = vellamora::CurrentThreadId();
      manager.Lock(2);
      manager.Lock(5);
      holding = true;
      while (!done) std::this_thread::yield();
      manager.Unlock(5);
      manager.Unlock(2);
    });
    ASSERT_TRUE(WaitUntil([&] { return holding.load(); }));
    manager.Unlock(2);
    manager.Unlock(4);
    manager.Unlock(5);
    manager.Unlock(0);
    EXPECT_EQ(manager.OwnerThread(), holder);
    done = true;
    owner.join();
    EXPECT_EQ(manager.OwnerThread(), 0u);
  });
}

TEST(CXLockManagerTest, NothingIsLockedBeforeInitOrForUnknownKinds) {
  EndsWithin(kBound, [] {
    CXLockManager manager;
    manager.Lock(5);
    manager.Lock(1);
    std::thread other([&] {
      manager.Lock(5);  // would wait forever if the first Lock had taken it
      manager.Unlock(5);
    });
    other.join();
    manager.Init(1);
    manager.Lock(7);
    std::thread again([&] {
      manager.Lock(7);
      manager.Unlock(7);
    });
    again.join();
    manager.Unlock(7);
  });
}

TEST(CXLockManagerTest, SlotsAreRegisteredFoundAndResized) {
  CXLockManager manager;
  CXThreadList threads;
  manager.Init(3, &threads);
  EXPECT_EQ(manager.ThreadList(), &threads);
  EXPECT_EQ(manager.FindOwnSlot(), 3);
  EXPECT_EQ(manager.SetSlotThread(1, vellamora::CurrentThreadId()), 1);
  EXPECT_EQ(manager.FindOwnSlot(), 1);
  EXPECT_EQ(manager.GetSlotThread(1), vellamora::CurrentThreadId());
  EXPECT_EQ(manager.GetSlotThread(3), 3u);
  EXPECT_EQ(manager.SetSlotThread(5, 1), 3);
  manager.ResizeSlots(6);
  EXPECT_EQ(manager.SlotCount(), 6);
  EXPECT_EQ(manager.FindOwnSlot(), 1);
  EXPECT_EQ(manager.SetSlotThread(5, 77), 5);
  EXPECT_EQ(manager.GetSlotThread(5), 77u);
}

TEST(XLockGuardTest, GuardsDoNothingWithoutAManagerAndHoldWithOne) {
  EndsWithin(kBound, [] {
    SetLockManager(nullptr);
    { XLockGuard guard(5); }
    CXLockManager manager;
    manager.Init(3);
    SetLockManager(&manager);
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&] {
        for (int round = 0; round < 300; ++round) {
          XLockGuard guard(5);
          ++counter;
        }
      });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter, 1200);
    SetLockManager(nullptr);
  });
}

TEST(CXThreadListTest, RecordsAreFoundByStateAndIdsAreFresh) {
  ThreadRecord busy;
  busy.inUse = true;
  busy.active = false;
  busy.id = 5;
  busy.threadId = 900;
  ThreadRecord idle;
  idle.id = 6;
  CXThreadList list;
  EXPECT_EQ(list.FindFreeRecord(), -1);
  EXPECT_EQ(list.FindActiveRecord(), -1);
  list.records = {&busy, &idle};
  EXPECT_EQ(list.FindFreeRecord(), 1);
  EXPECT_EQ(list.FindActiveRecord(), 1);
  EXPECT_EQ(FindRecordById(list.records, 900), &busy);
  EXPECT_EQ(FindRecordById(list.records, 901), nullptr);
  for (int i = 0; i < 50; ++i) {
    const std::int32_t id = list.NewRecordId();
    EXPECT_GT(id, 0);
    EXPECT_LT(id, 100000);
    EXPECT_NE(id, 5);
    EXPECT_NE(id, 6);
  }
}

TEST(IdRingTest, KeepsIdsOldestFirstWithinItsCapacity) {
  IdRing ring;
  ring.Init(2);
  EXPECT_EQ(ring.DropOldest(), 0);
  EXPECT_EQ(ring.Push(10), 1);
  EXPECT_EQ(ring.Push(11), 1);
  EXPECT_EQ(ring.Push(12), 0);
  EXPECT_EQ(ring.FreePlaces(), 0u);
  EXPECT_EQ(ring.DropOldestIf(11), 0);
  EXPECT_EQ(ring.DropOldestIf(10), 1);
  EXPECT_EQ(ring.Head(), 11u);
  EXPECT_EQ(ring.Push(13), 1);  // wraps round
  EXPECT_EQ(ring.DropOldest(), 1);
  EXPECT_EQ(ring.Head(), 13u);
  EXPECT_EQ(ring.Count(), 1u);
  EXPECT_EQ(ring.Capacity(), 2u);
}

}  // namespace

namespace {

// Threads holding element `index` of the arrays, each thread through one of
// them in turn, taking it twice as its holder may.
long BumpUnderElement(std::vector<LockArray*> arrays, std::int32_t index) {
  const auto array = [&](int t) -> LockArray& { return *arrays[t % arrays.size()]; };
  return BumpUnderLock(
      [&](int t) {
        array(t).LockAt(index);
        array(t).LockAt(index);
      },
      [&](int t) {
        array(t).UnlockAt(index);
        array(t).UnlockAt(index);
      });
}

// Waits until `done` holds, for as long as BumpUnderLock's rounds go on;
// false once they have stood still for WaitUntil's bound.
template <class Predicate>
bool WaitWhileBumping(Predicate done) {
  for (long seen = -1; bumpRounds.load() != seen;) {
    seen = bumpRounds.load();
    if (WaitUntil([&] { return done() || bumpRounds.load() != seen; }) && done()) return true;
  }
  return done();
}

// Whether another thread can take element `index` and let it go again, within a bound.
bool AnotherThreadCanTake(LockArray& array, std::int32_t index) {
  std::atomic<bool> done{false};
  std::thread other([&] {
    array.LockAt(index);
    array.UnlockAt(index);
    done = true;
  });
  const bool took = WaitUntil([&] { return done.load(); });
  if (!took) array.UnlockMany(index);  // let it finish rather than hang
  other.join();
  return took;
}

}  // namespace

TEST(LockArrayTest, EachElementExcludesOtherThreadsOnItsOwn) {
  LockArray array;
  array.Create(3);
  ASSERT_EQ(array.Size(), 3);
  // Holding element 0 does not stop the others. On a busy machine the
  // threads may take long to pass element 1 among them, so the wait goes on
  // while they do: stuck behind element 0 they never start.
  array.LockAt(0);
  std::atomic<long> counted{0};
  std::thread workers([&] { counted = BumpUnderElement({&array}, 1); });
  const bool finished = WaitWhileBumping([&] { return counted.load() != 0; });
  array.UnlockAt(0);
  workers.join();
  EXPECT_TRUE(finished) << "element 1 waited for element 0";
  EXPECT_EQ(counted.load(), kBumpThreads * kBumpRounds);
}

TEST(LockArrayTest, CountsAndFlagsFollowTheHolds) {
  LockArray array;
  array.Create(3);
  EXPECT_FALSE(array.IsLocked(0));
  array.LockAt(0);
  EXPECT_TRUE(array.IsLocked(0));
  array.LockAt(0);
  array.UnlockAt(0);
  EXPECT_TRUE(array.IsLocked(0));
  array.UnlockAt(0);
  EXPECT_FALSE(array.IsLocked(0));
  array.UnlockAt(0);  // one release too many changes nothing
  EXPECT_FALSE(array.IsLocked(0));
  EXPECT_TRUE(AnotherThreadCanTake(array, 0));

  // UnlockMany lets go of every hold of that element, and of no other.
  array.LockAt(1);
  for (int k = 0; k < 3; ++k) array.LockAt(2);
  array.UnlockMany(2);
  EXPECT_FALSE(array.IsLocked(2));
  EXPECT_TRUE(AnotherThreadCanTake(array, 2));
  EXPECT_TRUE(array.IsLocked(1));
  array.UnlockAt(1);
  EXPECT_TRUE(AnotherThreadCanTake(array, 1));

  for (std::int32_t outside : {-1, 3, 100}) {
    array.LockAt(outside);
    array.UnlockAt(outside);
    array.UnlockMany(outside);
    EXPECT_FALSE(array.IsLocked(outside));
  }
  array.Create(0);
  EXPECT_EQ(array.Size(), 0);
  array.Create(-2);
  EXPECT_EQ(array.Size(), 0);
}

TEST(LockArrayTest, ACopySharesTheLocksCountsAndFlags) {
  LockArray original;
  original.Create(2);
  original.LockAt(1);
  LockArray copy;
  copy.CopyFrom(original);
  EXPECT_EQ(copy.Size(), 2);
  EXPECT_TRUE(copy.IsLocked(1));
  EXPECT_FALSE(copy.IsLocked(0));
  copy.UnlockAt(1);
  EXPECT_FALSE(copy.IsLocked(1));
  EXPECT_TRUE(original.IsLocked(1));  // the flags are the copy's own from then on
  original.UnlockAt(1);
  // Threads going through either array exclude each other.
  EXPECT_EQ(BumpUnderElement({&original, &copy}, 0), kBumpThreads * kBumpRounds);
}

TEST(OwnedTripleTest, BlocksAreReleasedOnceWhenTheLastHolderLetsGo) {
  // Blocks of an accounting record, so that their release can be counted.
  PrivateHeapQuota record;
  record.quota = 1 << 20;
  void* blocks[4] = {};
  std::thread maker([&] {
    PushThreadAllocationMode(ProcessAllocationModes(), vellamora::CurrentThreadId(), 2, &record);
    for (void*& block : blocks) block = XAllocate(32, 0, 0);
    PopThreadAllocationMode(ProcessAllocationModes(), vellamora::CurrentThreadId());
  });
  maker.join();
  for (void* block : blocks) ASSERT_EQ(AllocationKindOf(block), 2);
  const std::uint64_t live = record.liveBlocks;
  {
    OwnedTriple first;
    EXPECT_EQ(first.Get(0), nullptr);
    for (int place = 0; place < 3; ++place) first.Set(place, blocks[place]);
    first.Set(3, blocks[3]);  // no such place: ignored, the block stays the caller's
    EXPECT_EQ(first.Get(3), nullptr);
    OwnedTriple second;
    second.Set(0, blocks[3]);
    second.CopyFrom(first);  // its valid place 0 takes first's block and lets its own go
    EXPECT_EQ(record.liveBlocks, live - 1);
    EXPECT_EQ(second.Get(0), blocks[0]);
    EXPECT_EQ(second.Get(1), nullptr);  // an empty place stays empty
    first.Clear();
    EXPECT_EQ(first.Get(0), nullptr);
    EXPECT_EQ(record.liveBlocks, live - 3);  // blocks 1 and 2; block 0 is still the copy's
    std::memset(second.Get(0), 0x5A, 32);
    // A value that fails the pointer test is held but never released.
    second.Set(2, reinterpret_cast<void*>(0x12F));
  }
  EXPECT_EQ(record.liveBlocks, live - 4);
}
