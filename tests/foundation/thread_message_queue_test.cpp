/*
 * Drives a queue of numbered messages that threads share through the installed application thread
 * state, and the guard kept beside it. Posting and taking are free functions that reach the queue
 * through that installed state, so the fixture has to install its own before a test touches them.
 * The single-threaded tests fix the result codes and the order of entries. The threaded ones let
 * workers post while the test's thread takes, and check that entries arrive complete, in order and
 * without starving either side.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "foundation/ApplicationThreads.h"
#include "foundation/CpuFriendlyWaiter.h"
#include "foundation/ThreadMessageQueue.h"
#include "platform/CurrentThread.h"

namespace {

using vellamora::CurrentThreadPseudoHandle;

// Carries a small integer in the payload pointer, so a test can tell entries apart; the pointer is
// compared or cast back, never dereferenced.
void* Payload(std::uintptr_t value) { return reinterpret_cast<void*>(value); }

// An application's thread state, made on the test's thread (the interface
// thread) and installed for the test.
class QueueTest : public ::testing::Test {
 protected:
  // The body runs once threads_ is built, and the destructor's body runs before threads_ is
  // destroyed, so the installed pointer never refers to a dead object.
  QueueTest() { vellamora::InstallApplicationThreads(&threads_); }
  ~QueueTest() override { vellamora::InstallApplicationThreads(nullptr); }
  // Reads the queue directly, so the threaded tests call it only after joining their workers.
  std::size_t Size() { return threads_.Queue().size(); }

  vellamora::ApplicationThreads threads_;
};

// The result of a take is the index the entry had. From 15, 21, 15 the first take removes index 0
// and leaves 21, 15; the next 15 is then at 1, and after it 21 is at 0.
TEST_F(QueueTest, TakesTheOldestEntryOfTheNumberAndLeavesTheOthers) {
  PostThreadMessageEntry(CurrentThreadPseudoHandle(), 15, Payload(1));
  PostThreadMessageEntry(CurrentThreadPseudoHandle(), 21, Payload(2));
  PostThreadMessageEntry(CurrentThreadPseudoHandle(), 15, Payload(3));
  void* payload = nullptr;
  EXPECT_EQ(TakeThreadMessageEntry(15, &payload), 0);
  EXPECT_EQ(payload, Payload(1));
  EXPECT_EQ(TakeThreadMessageEntry(15, &payload), 1);  // the second 15 moved up
  EXPECT_EQ(payload, Payload(3));
  EXPECT_EQ(TakeThreadMessageEntry(21, &payload), 0);
  EXPECT_EQ(payload, Payload(2));
}

TEST_F(QueueTest, TakingANumberNotQueuedLeavesThePayloadAlone) {
  PostThreadMessageEntry(CurrentThreadPseudoHandle(), 15, Payload(1));
  // A recognisable value, so that a write on the failing path would show.
  void* payload = Payload(99);
  EXPECT_EQ(TakeThreadMessageEntry(16, &payload), -1);
  EXPECT_EQ(payload, Payload(99));
  EXPECT_EQ(Size(), 1u);
}

TEST_F(QueueTest, EntriesPostedForAParticularThreadAreOnlyRemoved) {
  // Any value other than the pseudo handle serves here: the entry is marked for that handle, and a
  // take by number passes over it.
  void* const workerHandle = Payload(0x5000);
  EXPECT_EQ(RemoveThreadMessageEntry(workerHandle, 9), -1);  // empty queue
  PostThreadMessageEntry(workerHandle, 9, nullptr);
  void* payload = Payload(99);
  EXPECT_EQ(TakeThreadMessageEntry(9, &payload), -1);
  EXPECT_EQ(RemoveThreadMessageEntry(workerHandle, 8), 1);  // no match: nothing removed
  // The result is 1 for a miss as well as for a removal, so only the size tells the two apart.
  EXPECT_EQ(Size(), 1u);
  EXPECT_EQ(RemoveThreadMessageEntry(workerHandle, 9), 1);
  EXPECT_EQ(Size(), 0u);
}

TEST_F(QueueTest, RemovesByIndex) {
  EXPECT_EQ(RemoveThreadMessageAt(0), -1);
  PostThreadMessageEntry(CurrentThreadPseudoHandle(), 1, nullptr);
  PostThreadMessageEntry(CurrentThreadPseudoHandle(), 2, nullptr);
  // With two entries the valid indexes are 0 and 1; an index equal to the size is refused.
  EXPECT_EQ(RemoveThreadMessageAt(2), -1);
  EXPECT_EQ(RemoveThreadMessageAt(0), 1);
  void* payload = nullptr;
  // Number 2 has moved from index 1 to index 0.
  EXPECT_EQ(TakeThreadMessageEntry(2, &payload), 0);
}

TEST_F(QueueTest, AWorkerAndTheInterfaceThreadTradeRequestsAndAnswers) {
  constexpr int kRounds = 200;
  // Touched by the worker alone until the join, so it needs no lock.
  std::vector<std::uintptr_t> answers;
  std::thread worker([&] {
    for (int round = 0; round < kRounds; ++round) {
      // Request and answer use different numbers, 21 and 22, so neither side can take its own
      // message. Round 0 sends 1 and must get 10 back.
      PostThreadMessageEntry(CurrentThreadPseudoHandle(), 21, Payload(round + 1));
      void* answer = nullptr;
      while (TakeThreadMessageEntry(22, &answer) < 0) CpuFriendlyWait(1);
      answers.push_back(reinterpret_cast<std::uintptr_t>(answer));
    }
  });
  for (int round = 0; round < kRounds; ++round) {
    void* request = nullptr;
    while (TakeThreadMessageEntry(21, &request) < 0) CpuFriendlyWait(1);
    PostThreadMessageEntry(CurrentThreadPseudoHandle(), 22, Payload(reinterpret_cast<std::uintptr_t>(request) * 10));
  }
  worker.join();
  ASSERT_EQ(answers.size(), static_cast<std::size_t>(kRounds));
  for (int round = 0; round < kRounds; ++round) EXPECT_EQ(answers[round], (round + 1) * 10u);
  EXPECT_EQ(Size(), 0u);
}

TEST_F(QueueTest, PostersRunningAtOnceLoseNothingAndKeepTheirOrder) {
  constexpr int kPosters = 4;
  constexpr int kPosts = 300;
  std::vector<std::thread> posters;
  for (int poster = 0; poster < kPosters; ++poster)
    posters.emplace_back([poster] {
      // The payload holds both poster and sequence: poster 2, post 17 gives 200017, which divides
      // by 100000 into 2 with remainder 17. This works while kPosts stays below 100000.
      for (int post = 0; post < kPosts; ++post)
        PostThreadMessageEntry(CurrentThreadPseudoHandle(), 7, Payload(poster * 100000 + post));
    });
  // The sequence number expected next from each poster. Entries of different posters may
  // interleave freely, but each poster's own must come out in the order posted.
  std::vector<int> next(kPosters, 0);
  int taken = 0;
  while (taken < kPosters * kPosts) {
    void* payload = nullptr;
    if (TakeThreadMessageEntry(7, &payload) < 0) {
      CpuFriendlyWait(1);
      continue;
    }
    const auto value = static_cast<int>(reinterpret_cast<std::uintptr_t>(payload));
    ASSERT_EQ(value % 100000, next[value / 100000]++);
    ++taken;
  }
  for (auto& poster : posters) poster.join();
  EXPECT_EQ(Size(), 0u);
}

// A send job asks the interface thread for its mailer text and looks for the
// answer every 10 ms; the interface thread needs the queue's guard to take
// the question. On one processor shared with twelve busy threads the twenty
// questions take a quarter of a second; when the walk gave the processor away
// while it held the guard they took four seconds here, and on a busy machine
// of two processors one question took minutes.
TEST_F(QueueTest, AThreadLookingForItsAnswerLeavesTheQueueToTheOneThatGivesIt) {
  cpu_set_t all;
  ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof all, &all), 0);
  // Takes the first processor this process may run on, since a fixed number could lie outside the
  // allowed set.
  int cpu = 0;
  while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &all)) ++cpu;
  ASSERT_LT(cpu, CPU_SETSIZE);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  // Pins whichever thread calls it, so each thread below calls it for itself.
  const auto onOneProcessor = [&] { return pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0; };
  ASSERT_TRUE(onOneProcessor());

  std::atomic<bool> done{false};
  std::vector<std::thread> busy;
  for (int i = 0; i < 12; ++i)
    busy.emplace_back([&] {
      onOneProcessor();
      while (!done.load()) {
      }
    });
  constexpr int kQuestions = 20;
  std::atomic<int> answered{0};
  std::thread job([&] {
    onOneProcessor();
    for (int question = 0; question < kQuestions; ++question) {
      PostThreadMessageEntry(CurrentThreadPseudoHandle(), 21, nullptr);
      void* answer = nullptr;
      // The flag also ends this wait, so the join below returns even when the deadline passed with
      // questions unanswered.
      while (TakeThreadMessageEntry(22, &answer) < 0 && !done.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      answered.fetch_add(1);
    }
  });
  // The bound ends a failure only: each question takes a few milliseconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  int served = 0;
  while (served < kQuestions && std::chrono::steady_clock::now() < deadline) {
    // The question carries nothing, so null is passed for the payload and only the index is looked
    // at.
    if (TakeThreadMessageEntry(21, nullptr) >= 0) {
      PostThreadMessageEntry(CurrentThreadPseudoHandle(), 22, nullptr);
      ++served;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Must come before the joins: the busy threads spin until they see it.
  done.store(true);
  job.join();
  for (auto& thread : busy) thread.join();
  EXPECT_EQ(served, kQuestions);
  EXPECT_EQ(answered.load(), kQuestions);
}

TEST_F(QueueTest, TheGuardKeepsASlotForTheInterfaceThreadAndOneForAllOthers) {
  const std::uint32_t self = vellamora::CurrentThreadId();
  EXPECT_EQ(threads_.InterfaceThreadId(), self);
  // The last argument is the count the slot then shows as busy: 1 here, 3 for the worker below.
  AcquireResourceGuard(self, 1, 1);
  EXPECT_EQ(threads_.guard.slots[vellamora::ResourceGuard::kInterfaceSlot].threadId, self);
  // A holder does not see its own hold as busy, while another thread id does. The id self + 1 only
  // stands for a different thread; none needs to be running.
  EXPECT_EQ(ResourceGuardBusy(self, 1), 0u);
  EXPECT_EQ(ResourceGuardBusy(self + 1, 1), 1u);
  // A release under another id returns 0 and leaves the hold in place, which the successful
  // release after it confirms.
  EXPECT_EQ(ReleaseResourceGuard(self + 1, 1), 0);
  EXPECT_EQ(ReleaseResourceGuard(self, 1), 1);
  EXPECT_EQ(ResourceGuardBusy(self + 1, 1), 0u);
  // The thread has ended by the time the slot is read: the hold belongs to the slot and outlives
  // its thread.
  std::thread([] { AcquireResourceGuard(vellamora::CurrentThreadId(), 1, 3); }).join();
  EXPECT_EQ(threads_.guard.slots[vellamora::ResourceGuard::kOtherThreadsSlot].busy, 3u);
  EXPECT_EQ(ResourceGuardBusy(self, 1), 3u);
  // Clearing drops the whole count of 3 at once, without the thread that acquired it.
  EXPECT_EQ(ClearResourceGuardSlot(1), 1);
  EXPECT_EQ(ResourceGuardBusy(self, 1), 0u);
}

}  // namespace
