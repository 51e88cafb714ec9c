/*
 * Drives the waiter with a manual clock and a settable processor time, so sleeps and load
 * measurements come out exact without real waiting. Mode 0 is judged by how far the clock moves,
 * mode 1 by the load, interval and yield budget it reports. Each test makes a first call to
 * establish a baseline, then advances time or processor use and waits again.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "foundation/CpuFriendlyWaiter.h"
#include "support/TestHome.h"

namespace {

using vellamora::CpuFriendlyWaiter;

constexpr std::uint64_t kPolls = 1000;

// A waiter on the test's clock with a processor time the test sets.
struct Rig {
  vellamora::test::ManualClock clock;
  double userSeconds = 0;
  // The waiter keeps a pointer to the clock and a lambda holding this, so a Rig must stay where it
  // was built.
  CpuFriendlyWaiter waiter{
      CpuFriendlyWaiter::Sources{&clock, [this] { return userSeconds; }, [] { return kPolls; }, [] { return -1; }, 1}};
};

TEST(CpuFriendlyWaiterTest, ProcessorTimeModeSleepsOnlyAfterMoreThanTwoMilliseconds) {
  Rig rig;
  rig.userSeconds = 10;
  rig.waiter.Wait(0);
  const std::uint64_t start = rig.clock.SteadyMilliseconds();
  rig.userSeconds += 0.001;
  rig.waiter.Wait(0);
  EXPECT_EQ(rig.clock.SteadyMilliseconds(), start);
  // The 1 ms from the call before still counts: 1 + 2 = 3 ms passes the limit, and the clock moves
  // by a 2 ms sleep.
  rig.userSeconds += 0.002;  // 3 ms since the last sleep
  rig.waiter.Wait(0);
  EXPECT_EQ(rig.clock.SteadyMilliseconds(), start + 2);
  rig.waiter.Wait(0);  // measured afresh after the sleep
  EXPECT_EQ(rig.clock.SteadyMilliseconds(), start + 2);
}

TEST(CpuFriendlyWaiterTest, TheLoadChoosesTheNextMeasureAndTheYieldBudget) {
  struct Case {
    double load;
    std::uint32_t interval;
    std::uint64_t budget;
  };
  const std::uint64_t full = CpuFriendlyWaiter::kBudgetBase * kPolls;
  const Case cases[] = {
      {5, 2000, full / 5000}, {20, 700, full / 1500}, {40, 250, full / 40}, {60, 120, full}, {80, 80, full},
      {90, 40, full},         {97, 6, full},          {95, 120, full},  // exactly 95 changes neither
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.waiter.Wait(1);  // first call: nothing measured yet, load 0
    EXPECT_EQ(rig.waiter.RemeasureInterval(), 2000u);
    EXPECT_EQ(rig.waiter.Budget(), full / 5000);
    // A load of 60 first, so that a band that keeps the interval shows it.
    rig.clock.Advance(3000);
    // 1.8 s of processor time over 3 s is a load of 60. The 3000 ms step exceeds the 2000 ms
    // interval, so this call measures again.
    rig.userSeconds += 0.60 * 3;
    rig.waiter.Wait(1);
    ASSERT_EQ(rig.waiter.RemeasureInterval(), 120u);
    rig.clock.Advance(3000);
    rig.userSeconds += c.load / 100 * 3;
    rig.waiter.Wait(1);
    EXPECT_DOUBLE_EQ(rig.waiter.LastLoad(), c.load) << c.load;
    EXPECT_EQ(rig.waiter.RemeasureInterval(), c.interval) << c.load;
    EXPECT_EQ(rig.waiter.Budget(), c.budget) << c.load;
  }
}

TEST(CpuFriendlyWaiterTest, BetweenMeasuresNothingIsMeasured) {
  Rig rig;
  int measures = 0;
  CpuFriendlyWaiter waiter{CpuFriendlyWaiter::Sources{&rig.clock, [&] { return rig.userSeconds; },
                                                      [&] {
                                                        // Counting reads of the poll source shows when a
                                                        // measurement takes place.
                                                        ++measures;
                                                        return kPolls;
                                                      },
                                                      [] { return -1; }, 1}};
  waiter.Wait(1);
  const int afterFirst = measures;
  for (int i = 0; i < 1000; ++i) waiter.Wait(1);
  EXPECT_EQ(measures, afterFirst);
  // The first call saw a load of 0 and so chose 2000 ms; 2001 is just past that.
  rig.clock.Advance(2001);
  waiter.Wait(1);
  EXPECT_EQ(measures, afterFirst + 1);
}

}  // namespace
