/*
 * Exercises the memory manager through its public functions and the global new and delete,
 * checking that each allocation lands on the expected numbered kind of heap and returns there when
 * freed. The kind for a new block comes from a process-wide table of per-thread pushes and
 * defaults; tests change that table, then read the kind back from real blocks. StartedRuntime
 * brings up the lock manager and table defaults for one test and takes them down again, so tests
 * that build none see the state before start-up. Quota tests push a record on a worker thread and
 * check its counters after the join. Later tests cover pointer probing, platform calls and the
 * allocator classes.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ApplicationThreads.h"
#include "foundation/CXAllocator.h"
#include "foundation/CXLockManager.h"
#include "foundation/CXThreadList.h"
#include "foundation/LockedAllocator.h"
#include "foundation/MemoryManager.h"
#include "foundation/SystemInformation.h"
#include "foundation/ThreadAllocationModes.h"
#include "platform/CurrentThread.h"
#include "support/TestHome.h"

namespace {

using vellamora::CurrentThreadId;

// This table belongs to the process and outlives each test, so whatever a test pushes on the main
// thread has to be popped or removed before the next test runs.
ThreadAllocationModes& Modes() { return ProcessAllocationModes(); }

// Keeps the compiler from dropping allocations whose blocks are not used.
void* volatile g_keep = nullptr;

// The program's start-up for one test, undone at its end so that tests run
// one after another in a process each start from the state before start-up.
class StartedRuntime {
 public:
  // Start-up gives the calling thread an entry of kind 0 and sets the common default to 4. The
  // destructor removes the entry by current thread id, so the object must be destroyed on the
  // thread that created it.
  StartedRuntime() { vellamora::StartFoundationRuntime(); }
  ~StartedRuntime() {
    // The manager is fetched first because the next line clears the only place it is looked up
    // from. Clearing before deleting means GetLockManager cannot hand out a manager that is being
    // destroyed.
    CXLockManager* manager = GetLockManager();
    SetLockManager(nullptr);
    // The thread list is reached through the manager, so it has to go while the manager still
    // exists.
    delete manager->ThreadList();
    delete manager;
    RemoveThreadAllocationModes(ProcessAllocationModes(), CurrentThreadId());
    // Puts back the default that holds before start-up; with 4 left in place, a later test without
    // a StartedRuntime would see kind 4 where it expects 0.
    ProcessAllocationModes().SetDefaultKind(0);
  }
};

// Runs `work` on a new thread and waits for it.
void OnWorker(const std::function<void()>& work) { std::thread(work).join(); }

// The kind a fresh operator new block gets on the calling thread.
std::int32_t KindOfNewBlock() {
  // Asks the block rather than the table, so the answer reflects what operator new really did. The
  // kind is read before the delete, while the block is still live.
  auto* block = new int(7);
  const std::int32_t kind = AllocationKindOf(block);
  delete block;
  return kind;
}

// The permissions column of /proc/self/maps for the mapping holding `address`.
std::string MappingPermissions(const void* address) {
  std::ifstream maps("/proc/self/maps");
  const auto value = reinterpret_cast<std::uintptr_t>(address);
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, permissions;
    fields >> range >> permissions;
    // A line starts with a range such as 1000-3000 in hexadecimal, followed by the permissions;
    // both halves are parsed in base 16.
    const auto dash = range.find('-');
    const std::uintptr_t from = std::stoull(range.substr(0, dash), nullptr, 16);
    const std::uintptr_t to = std::stoull(range.substr(dash + 1), nullptr, 16);
    // The end of a range is exclusive: for 1000-3000 the address 0x2fff matches and 0x3000 does
    // not.
    if (value >= from && value < to) return permissions;
  }
  // An address in no mapping gives an empty string, which cannot equal a real permissions column.
  return "";
}

// Relies on mincore failing for a page that is not mapped. The address itself is never read, so
// this may be called on a block that has already been freed.
bool IsMapped(const void* address) {
  const long page = ::sysconf(_SC_PAGESIZE);
  // mincore demands a page-aligned start, so the low bits are masked off: with 4096-byte pages
  // 0x12345 becomes 0x12000.
  auto* start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(address) & ~(page - 1));
  unsigned char resident = 0;
  return ::mincore(start, static_cast<std::size_t>(page), &resident) == 0;
}

// Pushes kind 2 with a quota record for the calling thread for a scope.
class QuotaScope {
 public:
  // The table keeps a pointer to the record, and freeing a block later updates that record from
  // whichever thread does it. The record must therefore outlive the blocks as well as this scope.
  explicit QuotaScope(PrivateHeapQuota& record) { PushThreadAllocationMode(Modes(), CurrentThreadId(), 2, &record); }
  ~QuotaScope() { PopThreadAllocationMode(Modes(), CurrentThreadId()); }
};

// Everything a kind-2 thread allocates counts against its quota, the test's
// own bookkeeping included; so the work runs on a worker that only stores
// plain results, and the checks run afterwards.
void WithQuota(PrivateHeapQuota& record, const std::function<void()>& work) {
  // The scope opens inside the worker, so what the caller allocates to start the thread is not
  // charged to the quota.
  OnWorker([&] {
    QuotaScope scope(record);
    work();
  });
}

TEST(ThreadAllocationModesTest, BeforeStartUpEveryThreadUsesTheCHeap) {
  EXPECT_EQ(CurrentAllocationKind(), 0);
  EXPECT_EQ(KindOfNewBlock(), 0);
  // Starts at a value no block can have, so a worker that stored nothing fails the check.
  std::int32_t workerKind = -1;
  OnWorker([&] { workerKind = KindOfNewBlock(); });
  EXPECT_EQ(workerKind, 0);
}

TEST(ThreadAllocationModesTest, StartUpGivesTheInterfaceThreadKind0AndOthersKind4) {
  StartedRuntime runtime;
  EXPECT_EQ(KindOfNewBlock(), 0);

  struct Case {
    const char* what;
    std::function<void()> pushes;
    std::int32_t expected;
  };
  constexpr std::uint32_t noThread = 0;
  // Each case runs on a fresh worker, so it starts with no entry. The expected 4 is the common
  // default, and 1 is the entry left on top after the pushes and pops.
  const std::vector<Case> cases = {
      {"a worker that pushed nothing", [] {}, 4},
      {"a send worker", [] { PushThreadAllocationMode(Modes(), CurrentThreadId(), 1, nullptr); }, 1},
      {"push 1, push 0, pop",
       [] {
         PushThreadAllocationMode(Modes(), CurrentThreadId(), 1, nullptr);
         PushThreadAllocationMode(Modes(), CurrentThreadId(), 0, nullptr);
         PopThreadAllocationMode(Modes(), CurrentThreadId());
       },
       1},
      {"a pop without entries", [] { PopThreadAllocationMode(Modes(), CurrentThreadId()); }, 4},
      {"pushes for thread id 0 count for nobody", [] { PushThreadAllocationMode(Modes(), noThread, 1, nullptr); }, 4},
  };
  for (const Case& c : cases) {
    std::int32_t kind = -1;
    OnWorker([&] {
      c.pushes();
      kind = KindOfNewBlock();
    });
    EXPECT_EQ(kind, c.expected) << c.what;
  }
  EXPECT_FALSE(FindThreadAllocationMode(Modes(), 0).has_value());
}

TEST(ThreadAllocationModesTest, RemovingTheInterfaceThreadsEntryFallsBackToTheDefault) {
  StartedRuntime runtime;
  // The push goes on top of the kind 0 entry from start-up. Removal drops the thread's whole
  // stack, which is why the next block is kind 4 and not kind 0 again.
  PushThreadAllocationMode(Modes(), CurrentThreadId(), 1, nullptr);
  EXPECT_EQ(KindOfNewBlock(), 1);
  RemoveThreadAllocationModes(Modes(), CurrentThreadId());
  EXPECT_EQ(KindOfNewBlock(), 4);
  EXPECT_FALSE(FindThreadAllocationMode(Modes(), CurrentThreadId()).has_value());
}

TEST(ThreadAllocationModesTest, AThreadDefaultOfItsOwnComesBeforeTheCommonOneAndStays) {
  StartedRuntime runtime;
  OnWorker([] {
    // Thread id 0 here stands for the calling thread. The second call names the same thread by its
    // real id and changes nothing, because a thread default that is already set stays.
    Modes().SetThreadDefaultKind(3, 0);
    Modes().SetThreadDefaultKind(1, CurrentThreadId());
    EXPECT_EQ(Modes().GetDefaultKind(), 3);
    EXPECT_EQ(KindOfNewBlock(), 3);
  });
  // The worker's own default of 3 has not leaked into what other threads get.
  EXPECT_EQ(Modes().GetDefaultKind(), 4);
}

TEST(ThreadAllocationModesTest, AnEndedThreadsEntriesDoNotOutliveIt) {
  StartedRuntime runtime;
  std::uint32_t ended = 0;
  OnWorker([&] {
    PushThreadAllocationMode(Modes(), CurrentThreadId(), 1, nullptr);
    ended = CurrentThreadId();
  });
  // The worker never popped, so its entry can only have gone because the thread ended. OnWorker
  // has joined by now, which makes the lookup safe from a race with that ending.
  EXPECT_FALSE(FindThreadAllocationMode(Modes(), ended).has_value());
}

// Nests scopes of kinds the way the program's callers do: each pops only
// when its push succeeded. Counts the levels at which the kind in force was
// not the level's own, inside the scope or again after the inner ones ended.
void NestKinds(int level, int depth, int& wrongLevels) {
  if (level == depth) return;
  // Neighbouring levels always differ, also where the cycle wraps from 4 to 1, so a lost push or a
  // pop of the wrong level shows up as a wrong kind. A depth of 6 gives 1, 3, 0, 4, 1, 3.
  static constexpr std::int32_t kKinds[] = {1, 3, 0, 4};
  const std::int32_t kind = kKinds[level % 4];
  const bool pushed = PushThreadAllocationMode(Modes(), CurrentThreadId(), kind, nullptr);
  if (KindOfNewBlock() != kind) ++wrongLevels;
  NestKinds(level + 1, depth, wrongLevels);
  // Checked again after the inner levels have unwound: an inner pop too many or too few would
  // leave another level's kind in force here.
  if (KindOfNewBlock() != kind) ++wrongLevels;
  if (pushed) PopThreadAllocationMode(Modes(), CurrentThreadId());
}

TEST(ThreadAllocationModesTest, PushAndPopStayPairedAtAnyDepth) {
  StartedRuntime runtime;
  // The depths are exactly full, one past full and far past full. Zero wrong levels is required
  // for all three, so pushes beyond kStackDepth must still take effect and unwind properly.
  for (const int depth : {ThreadAllocationModes::kStackDepth, ThreadAllocationModes::kStackDepth + 1,
                          3 * ThreadAllocationModes::kStackDepth + 5}) {
    // All three results start at failing values, so the checks pass only if the worker really
    // filled them in.
    int wrongLevels = -1;
    std::int32_t kindAfter = -1;
    bool entryLeft = true;
    OnWorker([&] {
      wrongLevels = 0;
      NestKinds(0, depth, wrongLevels);
      kindAfter = KindOfNewBlock();
      entryLeft = FindThreadAllocationMode(Modes(), CurrentThreadId()).has_value();
    });
    EXPECT_EQ(wrongLevels, 0) << "depth " << depth;
    EXPECT_EQ(kindAfter, 4) << "depth " << depth;
    EXPECT_FALSE(entryLeft) << "depth " << depth;
  }
}

// While threads start and end around it, claiming and freeing slots of the
// table and removing their whole entries, a thread's pushes and pops keep
// changing its own entry and no other thread's.
TEST(ThreadAllocationModesTest, PushAndPopReachTheirOwnThreadWhileOthersComeAndGo) {
  StartedRuntime runtime;
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> churn;
  // Each of the four loops keeps starting short-lived threads. Three of them end with their push
  // still in place and the fourth removes its entry explicitly, so slots are freed by both routes.
  for (int t = 0; t < 4; ++t)
    churn.emplace_back([&, t] {
      while (!done.load()) {
        std::thread([&, t] {
          const std::int32_t kind = t % 2 ? 3 : 1;
          // The data pointer differs from the one the long-lived worker pushes, so a mix-up
          // between threads is visible even when the kinds happen to match.
          PushThreadAllocationMode(Modes(), CurrentThreadId(), kind, &wrong);
          if (KindOfNewBlock() != kind) ++wrong;
          if (t == 3) RemoveThreadAllocationModes(Modes(), CurrentThreadId());
        }).join();
      }
    });
  int marker = 0;
  OnWorker([&] {
    for (int i = 0; i < 3000; ++i) {
      // Cycles through 1, 3 and 0, none of which is the default of 4, so the check after the pop
      // can tell a leftover entry from a clean fallback.
      const std::int32_t kind = i % 3 == 0 ? 1 : i % 3 == 1 ? 3 : 0;
      PushThreadAllocationMode(Modes(), CurrentThreadId(), kind, &marker);
      const auto entry = FindThreadAllocationMode(Modes(), CurrentThreadId());
      if (!entry || entry->kind != kind || entry->data != &marker || KindOfNewBlock() != kind) ++wrong;
      PopThreadAllocationMode(Modes(), CurrentThreadId());
      if (KindOfNewBlock() != 4 || FindThreadAllocationMode(Modes(), CurrentThreadId()).has_value()) ++wrong;
      // The entry is already gone after the pop, so this also checks that removing a missing entry
      // does no harm while other threads claim slots.
      if (i % 100 == 0) RemoveThreadAllocationModes(Modes(), CurrentThreadId());
    }
  });
  // The churn must be told to stop before the joins, or they would wait forever; reading the
  // counter after the joins catches its last increments.
  done = true;
  for (std::thread& thread : churn) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(MemoryManagerTest, ABlockIsFreedByTheKindThatMadeItOnAnyThread) {
  vellamora::test::TestHome home;
  PrivateHeapQuota record;
  record.quota = 1 << 20;
  char* fromWorker[3] = {};
  void* mapped = nullptr;
  WithQuota(record, [&] {
    for (char*& block : fromWorker) block = new char[100];
    // The thread is on kind 2, but the call names kind 5 and gets it. That block must not count
    // against the quota.
    mapped = XAllocate(5000, 1, 5);
  });
  // Three blocks of 100 bytes give exactly 300, so only the requested sizes are charged, not any
  // bookkeeping around them.
  EXPECT_EQ(record.bytesInUse, 300u);
  EXPECT_EQ(record.liveBlocks, 3u);
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(AllocationKindOf(mapped), 5);

  // The interface thread runs on kind 0; the blocks still go back to their own heaps.
  StartedRuntime runtime;
  for (char* block : fromWorker) {
    EXPECT_EQ(AllocationKindOf(block), 2);
    delete[] block;
  }
  EXPECT_EQ(record.bytesInUse, 0u);
  EXPECT_EQ(record.liveBlocks, 0u);
  EXPECT_EQ(record.freesMade, 3);
  // Plain delete finds the kind from the block, so it can release one made by XAllocate. The
  // following check uses only the address, to see that the pages went back to the system.
  delete static_cast<char*>(mapped);
  EXPECT_FALSE(IsMapped(mapped));
}

TEST(MemoryManagerTest, MappedBlocksAreReadWriteAndNeverExecutable) {
  void* block = XAllocate(10000, 1, 5);
  ASSERT_NE(block, nullptr);
  // The last letter marks a private mapping and the dash before it is the missing execute
  // permission.
  EXPECT_EQ(MappingPermissions(block), "rw-p");
  XFree(block, 1, 5);
}

TEST(MemoryManagerTest, GrowingAMappedBlockKeepsItsContentsAndGivesTheRoom) {
  auto* block = static_cast<char*>(XAllocate(100, 1, 5));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, "kept", 5);
  // XReallocate is given no kind; it must take it from the block, which is why the grown block is
  // still expected to be kind 5.
  auto* grown = static_cast<char*>(XReallocate(block, 3 * 1024 * 1024, 0));
  ASSERT_NE(grown, nullptr);
  EXPECT_STREQ(grown, "kept");
  grown[3 * 1024 * 1024 - 1] = 'x';  // the whole new size is writable
  EXPECT_EQ(AllocationKindOf(grown), 5);
  XFree(grown, 0, 0);
}

TEST(MemoryManagerTest, ProcessHeapBlocksComeZeroedAndGrowZeroed) {
  auto* block = static_cast<unsigned char*>(XAllocate(64, 1, 1));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], 0);
  // Fills the old part with a nonzero pattern so the two halves can be told apart after growing:
  // byte 63 must keep 0xAA, and bytes 64 to 4095 must be zero.
  std::memset(block, 0xAA, 64);
  block = static_cast<unsigned char*>(XReallocate(block, 4096, 0));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[63], 0xAA);
  for (int i = 64; i < 4096; ++i) ASSERT_EQ(block[i], 0) << i;
  XFree(block, 0, 0);
}

// A kind-1 thread's new blocks are zero however the heap serves them: small
// sizes from storage just freed with other contents, large ones afresh.
TEST(MemoryManagerTest, NewBlocksOfAProcessHeapThreadComeZeroedWhenTheirStorageIsReused) {
  std::vector<std::string> failures;
  OnWorker([&] {
    PushThreadAllocationMode(Modes(), CurrentThreadId(), 1, nullptr);
    for (std::size_t size : {1ul, 8ul, 24ul, 100ul, 1000ul, 1008ul, 1009ul, 4096ul, 300000ul}) {
      // The first round may get untouched memory; later rounds can be handed the storage that the
      // previous round filled with 0xA5 and freed, which is where missing zeroing would show.
      for (int round = 0; round < 3; ++round) {
        auto* block = new unsigned char[size];
        // Storing the pointer in a volatile and reading the bytes through a volatile pointer keeps
        // the compiler from dropping the allocation or assuming what fresh memory holds.
        g_keep = block;
        const volatile unsigned char* bytes = block;
        std::size_t dirty = 0;
        for (std::size_t i = 0; i < size; ++i) dirty += bytes[i] != 0;
        if (dirty || AllocationKindOf(block) != 1)
          failures.push_back(std::to_string(size) + " bytes, round " + std::to_string(round) + ": " +
                             std::to_string(dirty) + " not zero, kind " + std::to_string(AllocationKindOf(block)));
        std::memset(block, 0xA5, size);
        delete[] block;
      }
    }
    PopThreadAllocationMode(Modes(), CurrentThreadId());
  });
  // The message is evaluated only when the expectation fails, so front() is never called on an
  // empty vector.
  EXPECT_TRUE(failures.empty()) << failures.front();
}

TEST(MemoryManagerTest, PrivateHeapRefusesWhatWouldPassItsQuotaAndShowsTheBox) {
  vellamora::test::TestHome home;
  PrivateHeapQuota record;
  record.quota = 1000;
  void* blocks[10] = {};
  // Starts as a non-null marker, so a null afterwards proves the allocation ran and was refused.
  void* eleventh = reinterpret_cast<void*>(1);
  std::size_t boxesBeforeRefusal = 99;
  bool newThrew = false;
  WithQuota(record, [&] {
    for (void*& block : blocks) block = XAllocate(100, 1, 2);
    // Ten blocks of 100 bytes reach the quota of 1000 exactly, which is allowed, so no box may
    // have been shown yet.
    boxesBeforeRefusal = home.Notifications().Count();
    // The eleventh would take the heap to 1100 bytes.
    eleventh = XAllocate(100, 1, 2);
    try {
      g_keep = new char[1];
    } catch (const std::bad_alloc&) {
      newThrew = true;
    }
  });
  for (void* block : blocks) EXPECT_NE(block, nullptr);
  EXPECT_EQ(boxesBeforeRefusal, 0u);
  EXPECT_EQ(eleventh, nullptr);
  EXPECT_TRUE(newThrew);  // operator new on such a thread reports the refusal
  const auto messages = home.Notifications().Messages();
  // One box for the refused XAllocate and one for the refused operator new; the single byte would
  // have made 1001.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].flags & vellamora::kIconMask, vellamora::kIconError);
  EXPECT_EQ(record.bytesInUse, 1000u);
  // Refused requests are not counted as allocations made.
  EXPECT_EQ(record.allocationsMade, 10);

  // Growing a block counts only what it gains, and never past the quota.
  XFree(blocks[9], 0, 0);
  // Freeing one block left 900 bytes in use, and growing from 100 to 200 adds 100, landing on the
  // quota. This thread has no quota scope, so the record is found through the block.
  void* grown = XReallocate(blocks[8], 200, 1);
  ASSERT_NE(grown, nullptr);
  blocks[8] = grown;
  EXPECT_EQ(record.bytesInUse, 1000u);
  // One more byte would make 1001. The refusal leaves the old block valid, and the test goes on
  // using it.
  EXPECT_EQ(XReallocate(blocks[8], 201, 1), nullptr);
  EXPECT_EQ(record.bytesInUse, 1000u);

  // Shrinking a block gives back what it loses: the room serves the next block.
  void* shrunk = XReallocate(blocks[8], 50, 1);
  ASSERT_NE(shrunk, nullptr);
  blocks[8] = shrunk;
  EXPECT_EQ(record.bytesInUse, 850u);
  void* intoTheRoom = nullptr;
  WithQuota(record, [&] { intoTheRoom = XAllocate(150, 1, 2); });
  EXPECT_NE(intoTheRoom, nullptr);
  EXPECT_EQ(record.bytesInUse, 1000u);
  XFree(intoTheRoom, 0, 0);
  // Stops at index 8 because the tenth block was freed earlier.
  for (int i = 0; i < 9; ++i) XFree(blocks[i], 0, 0);
  EXPECT_EQ(record.bytesInUse, 0u);
  EXPECT_EQ(record.liveBlocks, 0u);
}

TEST(MemoryManagerTest, TheTwoQuotaBoxesSayDifferentThings) {
  vellamora::test::TestHome home;
  for (std::int32_t message : {0, 1}) {
    // A new record each time, so the two refusals differ only in the message choice; 11 bytes
    // against a quota of 10 is refused at once.
    PrivateHeapQuota record;
    record.quota = 10;
    record.quotaMessage = message;
    void* refused = reinterpret_cast<void*>(1);
    WithQuota(record, [&] { refused = XAllocate(11, 1, 2); });
    EXPECT_EQ(refused, nullptr);
  }
  const auto messages = home.Notifications().Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].text, messages[1].text);
}

// The memory manager shows nothing itself: it tells the installed reporter
// which wording the record chose and its text, and the box is the one the
// program's reporter shows with that text.
TEST(MemoryManagerTest, ARefusalGoesToTheInstalledReporterWithItsText) {
  vellamora::test::TestHome home;
  // The reporter below captures nothing, so it can only write to static storage. The copied text
  // pointer is read after the reporter has returned, so the text has to outlive the call.
  static QuotaRefusal told[4];
  static int toldCount = 0;
  // Statics keep their values when the test is repeated in one process, so the count is reset by
  // hand.
  toldCount = 0;
  const QuotaRefusalReporter program = GetQuotaRefusalReporter();
  ASSERT_NE(program, nullptr);
  InstallQuotaRefusalReporter([](const QuotaRefusal& refusal) {
    if (toldCount < 4) told[toldCount++] = refusal;
  });
  for (std::int32_t message : {0, 1}) {
    PrivateHeapQuota record;
    record.quota = 10;
    record.quotaMessage = message;
    void* refused = reinterpret_cast<void*>(1);
    WithQuota(record, [&] { refused = XAllocate(11, 1, 2); });
    EXPECT_EQ(refused, nullptr);
  }
  // The program's reporter goes back before the checks, since a failing ASSERT leaves the test
  // early and would otherwise leave the replacement installed for later tests.
  InstallQuotaRefusalReporter(program);
  EXPECT_EQ(home.Notifications().Count(), 0u);
  ASSERT_EQ(toldCount, 2);
  for (std::int32_t message : {0, 1}) {
    // The refusals were triggered in the order 0, 1, so the index into the saved reports is also
    // the expected message choice.
    EXPECT_EQ(told[message].quotaMessage, message);
    ASSERT_NE(told[message].text, nullptr);
    EXPECT_GT(std::wcslen(told[message].text), 10u);
  }

  // The program's reporter shows that very text as an error box.
  for (std::int32_t message : {0, 1}) {
    PrivateHeapQuota record;
    record.quota = 10;
    record.quotaMessage = message;
    WithQuota(record, [&] { g_keep = XAllocate(11, 1, 2); });
  }
  const auto boxes = home.Notifications().Messages();
  ASSERT_EQ(boxes.size(), 2u);
  for (std::int32_t message : {0, 1}) {
    EXPECT_EQ(boxes[message].text, told[message].text);
    EXPECT_EQ(boxes[message].caption, L"Ошибка");
    EXPECT_EQ(boxes[message].flags, static_cast<unsigned>(vellamora::kIconError));
  }
}

TEST(MemoryManagerTest, KindTwoWithoutARecordGivesNullAndShowsNothing) {
  vellamora::test::TestHome home;
  EXPECT_EQ(XAllocate(10, 7, 0), nullptr);
  EXPECT_EQ(XAllocate(10, 1, 2), nullptr);
  PrivateHeapQuota noQuota;  // quota 0: the heap is never made
  void* result = reinterpret_cast<void*>(1);
  WithQuota(noQuota, [&] { result = XAllocate(10, 1, 2); });
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST(MemoryManagerTest, KindsOutsideTheTableAllocateAndFreeNothing) {
  EXPECT_EQ(XAllocate(10, 1, 6), nullptr);
  EXPECT_EQ(XAllocate(10, 1, -1), nullptr);
  // Freeing null counts as success even with a kind outside the table.
  EXPECT_TRUE(XFree(nullptr, 1, 6));
  // The pointer passed is 16 bytes into the array, so the memory just before it also belongs to
  // the array.
  int onTheStack[8] = {};
  EXPECT_TRUE(XFree(&onTheStack[4], 0, 0));  // not ours: left alone
}

TEST(MemoryManagerTest, OverAlignedBlocksKeepTheirAlignmentOnEveryKind) {
  // The alignment exceeds what ordinary operator new promises, so the language picks the aligned
  // forms of new and delete. The size is rounded up from 300 to 512.
  struct alignas(256) Wide {
    char bytes[300];
  };
  for (std::int32_t kind : {0, 1, 4, 5}) {
    PushThreadAllocationMode(Modes(), CurrentThreadId(), kind, nullptr);
    auto* wide = new Wide;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide) % 256, 0u) << kind;
    EXPECT_EQ(AllocationKindOf(wide), kind);
    wide->bytes[299] = 1;
    delete wide;
    PopThreadAllocationMode(Modes(), CurrentThreadId());
  }
}

TEST(MemoryManagerTest, NothrowNewGivesNullForAnImpossibleSize) {
  // Adding 9 or more to this size wraps around to a tiny number, so an allocator that adds room of
  // its own must notice the overflow. The volatile hides the value from the compiler.
  volatile std::size_t impossible = SIZE_MAX - 8;
  EXPECT_EQ(::operator new(impossible, std::nothrow), nullptr);
  EXPECT_THROW((void)::operator new(impossible), std::bad_alloc);
}

TEST(MemoryManagerTest, TheGlobalNewAndDeleteCount) {
  const AllocationCounters before = GetAllocationStatistics();
  g_keep = new char[5000];
  const AllocationCounters during = GetAllocationStatistics();
  delete[] static_cast<char*>(g_keep);
  const AllocationCounters after = GetAllocationStatistics();
  // Lower bounds only, because other allocations in the process may move the same counters between
  // the snapshots.
  EXPECT_GE(during.allocations, before.allocations + 1);
  EXPECT_GE(during.bytesRequested, before.bytesRequested + 5000);
  EXPECT_GE(after.frees, during.frees + 1);
}

TEST(PointerTest, TheTestRejectsMarkersAndUnreadableAddresses) {
  const long page = ::sysconf(_SC_PAGESIZE);
  // The page is mapped but any access to it faults, so being mapped is not enough to pass the
  // probe.
  void* guarded = ::mmap(nullptr, static_cast<std::size_t>(page), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(guarded, MAP_FAILED);
  // Below the lowest address the kernel lets any process map.
  const void* neverMapped = reinterpret_cast<const void*>(0xF000);
  int readable = 5;

  struct Case {
    const char* what;
    const void* pointer;
    bool valid;
  };
  const Case cases[] = {
      {"null", nullptr, false},
      {"0x12F", reinterpret_cast<const void*>(0x12F), false},
      {"0xCDCDCDCDCDCDCDCD", reinterpret_cast<const void*>(0xCDCDCDCDCDCDCDCDull), false},
      {"0xFEEEFEEEFEEEFEEE", reinterpret_cast<const void*>(0xFEEEFEEEFEEEFEEEull), false},
      {"0x0000DDDDFDFDFDFD", reinterpret_cast<const void*>(0x0000DDDDFDFDFDFDull), false},
      {"a page without access", guarded, false},
      {"a page below every mapping", neverMapped, false},
      {"a stack variable", &readable, true},
  };
  for (const Case& c : cases) {
    // IsValidPointer takes the address of the pointer variable, whereas RequireValidPointer takes
    // the pointer itself and reports a bad one by throwing.
    EXPECT_EQ(IsValidPointer(&c.pointer), c.valid) << c.what;
    if (c.valid)
      EXPECT_NO_THROW(RequireValidPointer(c.pointer)) << c.what;
    else
      EXPECT_THROW(RequireValidPointer(c.pointer), std::bad_alloc) << c.what;
  }
  EXPECT_TRUE(IsUnreadableAddress(guarded));
  EXPECT_FALSE(IsUnreadableAddress(&readable));
  ::munmap(guarded, static_cast<std::size_t>(page));
}

TEST(PointerTest, MemoryAtOneTebibyteIsAnOrdinaryAddress) {
  auto* wanted = reinterpret_cast<void*>(0x0000010000000000ull);
  const long page = ::sysconf(_SC_PAGESIZE);
  // The flag asks for this exact address without replacing what is already there. A kernel that
  // does not know it may place the page elsewhere, so the result is compared with the wanted
  // address and not just with MAP_FAILED.
  void* placed = ::mmap(wanted, static_cast<std::size_t>(page), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (placed != wanted) GTEST_SKIP() << "that address is taken in this process";
  EXPECT_TRUE(IsValidPointer(&placed));
  ::munmap(placed, static_cast<std::size_t>(page));
}

// The probe asks about this process's own memory, also in a child made by
// fork after the parent has probed: a page the child gave up is unreadable
// there, though the parent still has it.
TEST(PointerTest, AForkedChildProbesItsOwnMemory) {
  const long page = ::sysconf(_SC_PAGESIZE);
  void* shared =
      ::mmap(nullptr, static_cast<std::size_t>(page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  // Probing before the fork matters: whatever the probe sets up for itself is then inherited by
  // the child, which must not get answers about the parent's memory.
  ASSERT_TRUE(IsValidPointer(&shared));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child reports only through its exit code, as expectations failing there would not reach
  // the parent. It leaves by _exit so that it does not run the remaining tests or exit handlers.
  if (child == 0) {
    ::munmap(shared, static_cast<std::size_t>(page));
    // A readable local is probed too, so a probe that rejects everything in the child does not
    // pass.
    int value = 1;
    const int* local = &value;
    ::_exit(!IsValidPointer(&shared) && IsValidPointer(&local) ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal fails here as well, because WIFEXITED is false for it.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(IsValidPointer(&shared));
  ::munmap(shared, static_cast<std::size_t>(page));
}

// The owner's test is the value tests alone: a block of the program's own passes.
TEST(PointerTest, AnOwnedPointerPassesOnItsValueAlone) {
  auto* text = new wchar_t[4]();
  EXPECT_TRUE(IsValidOwnedPointer(text));
  delete[] text;
  for (const std::uintptr_t value : {std::uintptr_t{0}, std::uintptr_t{0x12F}, std::uintptr_t{0xCDCDCDCDCDCDCDCDull},
                                     std::uintptr_t{0xFEEEFEEEFEEEFEEEull}})
    EXPECT_FALSE(IsValidOwnedPointer(reinterpret_cast<const void*>(value))) << value;
}

TEST(PointerTest, ThousandsOfProbesNeverBlock) {
  int value = 0;
  const int* pointer = &value;
  // Anything a probe left behind on each call, such as unread data or open descriptors, would pile
  // up over 100000 calls and make one block or fail.
  for (int i = 0; i < 100000; ++i) ASSERT_TRUE(IsValidPointer(&pointer));
}

TEST(PlatformStandInsTest, PrivilegesWorkingSetsAndPhysicalPagesSayThereIsNothingToDo) {
  EXPECT_FALSE(ExpandWorkingSet());
  EXPECT_FALSE(EnableTokenPrivilege(nullptr, L"SeLockMemoryPrivilege", 1));
  // The count is passed by reference and starts at 12, so the zero afterwards shows that the call
  // wrote how many pages it got.
  std::uint64_t pages = 12;
  EXPECT_EQ(AllocatePhysicalPages(nullptr, pages), nullptr);
  EXPECT_EQ(pages, 0u);
  EXPECT_FALSE(SetWorkingSetFromTable(true));
  std::uint64_t memory = 0;
  GetTotalPhysicalMemory(memory);
  EXPECT_GT(memory, 0u);
  std::uint32_t pageSize = 0;
  GetSystemPageSize(pageSize);
  EXPECT_EQ(pageSize, static_cast<std::uint32_t>(::sysconf(_SC_PAGESIZE)));
}

struct CHeapObject final : CXAllocator, CXAllocatorCounter {
  int value = 3;
};

TEST(CXAllocatorTest, ObjectsLiveOnTheCHeapWhateverTheThreadsKind) {
  std::int32_t kind = -1;
  OnWorker([&] {
    // Kind 1 is pushed to contrast with the object: a plain new on this thread gives 1, while the
    // class's own operator new must give 0.
    PushThreadAllocationMode(Modes(), CurrentThreadId(), 1, nullptr);
    auto* object = new CHeapObject;
    kind = AllocationKindOf(object);
    // The call reports success, yet the block already allocated stays where it is.
    EXPECT_TRUE(object->SetAllocationMode(5));
    EXPECT_EQ(AllocationKindOf(object), 0);
    delete object;
    EXPECT_EQ(KindOfNewBlock(), 1);  // the class's own table decides nothing
  });
  EXPECT_EQ(kind, 0);
  void* raw = XAllocateObject(40);
  EXPECT_EQ(AllocationKindOf(raw), 0);
  CXAllocator::FreeObject(raw);
}

TEST(LockedAllocatorTest, ContainersWorkBeforeAndAfterTheLockManagerExists) {
  // Declared ahead of the runtime and so destroyed after it: this vector allocates and frees its
  // storage with no lock manager, while the second one does both with a manager in place.
  std::vector<std::string, LockedAllocator<std::string>> before = {"one"};
  before.push_back("two");
  StartedRuntime runtime;
  std::vector<std::string, LockedAllocator<std::string>> after(before.begin(), before.end());
  after.push_back(std::string(100, 'x'));
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[1], "two");
}

TEST(LockedAllocatorTest, AnOverflowingCountFails) {
  LockedAllocator<std::uint64_t> allocator;
  // SIZE_MAX / 4 elements of 8 bytes come to about twice what size_t can hold, so the product has
  // to be checked before it is used as a size.
  EXPECT_THROW((void)allocator.allocate(SIZE_MAX / 4), std::bad_alloc);
}

}  // namespace
