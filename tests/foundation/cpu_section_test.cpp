#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "foundation/CpuSection.h"
#include "support/EndsWithin.h"

namespace {

using vellamora::test::EndsWithin;

// Clocks the test sets by hand and a pause that is only recorded.
struct FakeClocks {
  std::uint64_t wall = 1000;
  double user = 0;
  std::vector<std::uint32_t> pauses;

  CpuSectionSources Sources() {
    return {[this] { return wall; }, [this] { return user; }, [this](std::uint32_t ms) { pauses.push_back(ms); }};
  }
};

TEST(CpuSectionTest, PausesForHowFarTheWallTotalRunsAheadAtMostTenMilliseconds) {
  struct Case {
    std::uint64_t wallSpan;
    double cpuSeconds;
    std::uint32_t pause;
  };
  const Case cases[] = {
      {5, 0.0, 5},     // all waiting: the wall lead itself
      {50, 0.0, 10},   // capped
      {10, 0.020, 0},  // processor ahead of the wall (several threads): no pause
      {8, 0.008, 0},   // even
      {9, 0.0015, 7},  // fractions of a millisecond are dropped
  };
  for (const Case& c : cases) {
    FakeClocks clocks;
    CpuSectionMeter meter(clocks.Sources());
    meter.Begin();
    clocks.wall += c.wallSpan;
    clocks.user += c.cpuSeconds;
    EXPECT_EQ(meter.End(), c.pause) << c.wallSpan << " ms, " << c.cpuSeconds << " s";
    EXPECT_EQ(clocks.pauses, c.pause ? std::vector<std::uint32_t>{c.pause} : std::vector<std::uint32_t>{});
  }
}

TEST(CpuSectionTest, TotalsRunAcrossSectionsAndTheGapBetweenThemIsNotCounted) {
  FakeClocks clocks;
  CpuSectionMeter meter(clocks.Sources());
  meter.Begin();
  clocks.wall += 3;
  EXPECT_EQ(meter.End(), 3u);
  // Time between sections belongs to no section.
  clocks.wall += 500;
  clocks.user += 1.0;
  meter.Begin();
  clocks.user += 0.001;
  EXPECT_EQ(meter.End(), 2u);  // 3 ms of wall against 1 ms of processor
  EXPECT_DOUBLE_EQ(meter.WallTotalMilliseconds(), 3.0);
  EXPECT_NEAR(meter.CpuTotalMilliseconds(), 1.0, 1e-9);
}

TEST(CpuSectionTest, AnEndWithoutABeginAndABackwardClockChangeNothing) {
  FakeClocks clocks;
  CpuSectionMeter meter(clocks.Sources());
  EXPECT_EQ(meter.End(), 0u);
  meter.Begin();
  clocks.wall -= 100;
  clocks.user -= 1.0;
  EXPECT_EQ(meter.End(), 0u);
  EXPECT_EQ(meter.WallTotalMilliseconds(), 0.0);
  EXPECT_EQ(meter.CpuTotalMilliseconds(), 0.0);
  // The section ended: a second End has nothing to add.
  clocks.wall += 50;
  EXPECT_EQ(meter.End(), 0u);
  EXPECT_TRUE(clocks.pauses.empty());
}

TEST(CpuSectionTest, ThreadsKeepTheirOwnSectionsAndLoseNoTime) {
  EndsWithin(std::chrono::seconds(60), [] {
    constexpr int kThreads = 4;
    constexpr int kSections = 500;
    // Every reading of this clock is one millisecond after the thread's last.
    thread_local std::uint64_t tick = 0;
    std::atomic<int> pauses{0};
    CpuSectionMeter meter({[] { return ++tick; }, [] { return 0.0; },
                           [&pauses](std::uint32_t ms) {
                             EXPECT_LE(ms, CpuSectionMeter::kMaxPauseMilliseconds);
                             pauses.fetch_add(1);
                           }});
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&meter] {
        tick = static_cast<std::uint64_t>(1000);
        for (int i = 0; i < kSections; ++i) {
          meter.Begin();
          meter.End();
        }
      });
    for (std::thread& thread : threads) thread.join();
    EXPECT_DOUBLE_EQ(meter.WallTotalMilliseconds(), double(kThreads * kSections));
    EXPECT_EQ(pauses.load(), kThreads * kSections);
  });
}

TEST(CpuSectionTest, TheProcessMeterMeasuresRealWorkAndPausesBriefly) {
  BeginCpuSection();
  volatile std::uint64_t sink = 0;
  for (std::uint64_t i = 0; i < 20'000'000; ++i) sink = sink + i;
  const std::uint32_t pause = EndCpuSection();
  EXPECT_LE(pause, CpuSectionMeter::kMaxPauseMilliseconds);
  // The busy loop used processor time, and it shows.
  EXPECT_GT(ProcessCpuSectionMeter().CpuTotalMilliseconds(), 0.0);
  EXPECT_GE(ProcessCpuSectionMeter().WallTotalMilliseconds(), 0.0);
}

}  // namespace
