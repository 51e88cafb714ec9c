#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "foundation/EscalatingReallocate.h"
#include "support/EndsWithin.h"

namespace {

using vellamora::test::EndsWithin;

void Fill(void* block, std::size_t bytes, unsigned seed) {
  auto* p = static_cast<unsigned char*>(block);
  for (std::size_t i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(seed + i * 7);
}

bool Holds(const void* block, std::size_t bytes, unsigned seed) {
  const auto* p = static_cast<const unsigned char*>(block);
  for (std::size_t i = 0; i < bytes; ++i)
    if (p[i] != static_cast<unsigned char>(seed + i * 7)) return false;
  return true;
}

TEST(EscalatingReallocateTest, GrowingAndShrinkingKeepTheFirstBytesOfBoth) {
  void* block = EscalatingReallocate(nullptr, 16);
  ASSERT_NE(block, nullptr);
  Fill(block, 16, 3);
  block = EscalatingReallocate(block, 100000);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(EscalatingBlockSize(block), 100000u);
  EXPECT_TRUE(Holds(block, 16, 3));
  Fill(block, 100000, 9);
  block = EscalatingReallocate(block, 8);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(EscalatingBlockSize(block), 8u);
  EXPECT_TRUE(Holds(block, 8, 9));
  // No usable bytes is still a block, so null keeps meaning failure.
  block = EscalatingReallocate(block, 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(EscalatingBlockSize(block), 0u);
  EscalatingFree(block);
  EscalatingFree(nullptr);
}

TEST(EscalatingReallocateTest, ThreadsReallocatingTheirOwnBlocksKeepTheirBytes) {
  EndsWithin(std::chrono::seconds(60), [] {
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t)
      threads.emplace_back([t] {
        void* block = nullptr;
        std::size_t size = 0;
        for (unsigned round = 0; round < 300; ++round) {
          const std::size_t next = 1 + (round * 7919u + t * 104729u) % 70000;
          block = EscalatingReallocate(block, next);
          ASSERT_NE(block, nullptr);
          EXPECT_TRUE(Holds(block, std::min(size, next), t + round - 1)) << "round " << round;
          Fill(block, next, t + round);
          size = next;
        }
        EscalatingFree(block);
      });
    for (std::thread& thread : threads) thread.join();
  });
}

TEST(EscalatingReallocateTest, AnImpossibleSizeFailsAndLeavesTheBlockAsItWas) {
  void* block = EscalatingReallocate(nullptr, 64);
  ASSERT_NE(block, nullptr);
  Fill(block, 64, 5);
  const int stage = EscalatingStage();
  // Past what any allocator can count: refused before any stage is tried.
  EXPECT_EQ(EscalatingReallocate(block, std::numeric_limits<std::size_t>::max()), nullptr);
  EXPECT_EQ(EscalatingStage(), stage);
  EXPECT_EQ(EscalatingBlockSize(block), 64u);
  EXPECT_TRUE(Holds(block, 64, 5));
  EscalatingFree(block);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELLAMORA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELLAMORA_SANITIZED 1
#endif
#endif

// Climbs the process-wide stage, so it must stay the last test of this file.
TEST(EscalatingReallocateTest, ZClimbsToVirtualMemoryAndReleasesEachBlockByItsOwnAllocator) {
#ifdef VELLAMORA_SANITIZED
  GTEST_SKIP() << "the sanitizers' heap stops the process on a request it cannot serve";
#endif
  ASSERT_EQ(EscalatingStage(), 0);
  void* heapBlock = EscalatingReallocate(nullptr, 5000);
  ASSERT_NE(heapBlock, nullptr);
  ASSERT_EQ(EscalatingBlockStage(heapBlock), 0);
  Fill(heapBlock, 5000, 11);

  // Larger than any address space: neither the heap nor virtual memory can give it.
  const std::size_t huge = std::size_t{1} << 60;
  EXPECT_EQ(EscalatingReallocate(heapBlock, huge), nullptr);
  EXPECT_EQ(EscalatingStage(), 1);
  EXPECT_TRUE(Holds(heapBlock, 5000, 11));

  // Moving out of the heap copies only what the smaller block holds and
  // frees the old block on the heap, not in virtual memory.
  void* moved = EscalatingReallocate(heapBlock, 100);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(EscalatingBlockStage(moved), 1);
  EXPECT_EQ(EscalatingBlockSize(moved), 100u);
  EXPECT_TRUE(Holds(moved, 100, 11));

  moved = EscalatingReallocate(moved, 300000);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(EscalatingBlockStage(moved), 1);
  EXPECT_TRUE(Holds(moved, 100, 11));

  // A failure on the last stage does not leave later requests with no stage.
  EXPECT_EQ(EscalatingReallocate(moved, huge), nullptr);
  EXPECT_EQ(EscalatingStage(), 1);
  void* later = EscalatingReallocate(nullptr, 32);
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(EscalatingBlockStage(later), 1);
  EscalatingFree(later);
  EXPECT_TRUE(Holds(moved, 100, 11));
  EscalatingFree(moved);
}

}  // namespace
