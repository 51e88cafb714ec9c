#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "foundation/Services.h"
#include "foundation/SystemInformation.h"
#include "support/Eventually.h"
#include "support/TestHome.h"

namespace {

using vellamora::test::Eventually;

namespace fs = std::filesystem;

// A cpu topology folder: `packages` packages of `cores` cores with `threads` logical processors each.
void WriteTopology(const fs::path& folder, int packages, int cores, int threads) {
  int cpu = 0;
  for (int package = 0; package < packages; ++package)
    for (int core = 0; core < cores; ++core)
      for (int thread = 0; thread < threads; ++thread, ++cpu) {
        const fs::path topology = folder / ("cpu" + std::to_string(cpu)) / "topology";
        vellamora::test::WriteFileBytes(topology / "physical_package_id", std::to_string(package) + "\n");
        vellamora::test::WriteFileBytes(topology / "core_id", std::to_string(core) + "\n");
      }
  vellamora::test::WriteFileBytes(folder / "cpufreq" / "policy0", "x");  // not a processor
}

TEST(SystemInformationTest, ProcessorCountsComeFromTheTopology) {
  vellamora::test::TestHome home;
  struct Case {
    int packages, cores, threads;
  };
  for (Case c : {Case{2, 8, 2}, Case{1, 4, 1}, Case{1, 1, 1}}) {
    const fs::path folder = home.Root() / ("cpu-" + std::to_string(c.packages * 100 + c.cores * 10 + c.threads));
    WriteTopology(folder, c.packages, c.cores, c.threads);
    std::int32_t packages = 0, cores = 0, logical = 0;
    ASSERT_TRUE(ReadProcessorCounts(folder, packages, cores, logical));
    EXPECT_EQ(packages, c.packages);
    EXPECT_EQ(cores, c.packages * c.cores);
    EXPECT_EQ(logical, c.packages * c.cores * c.threads);
  }
  std::int32_t packages = 0, cores = 0, logical = 0;
  EXPECT_FALSE(ReadProcessorCounts(home.Root() / "missing", packages, cores, logical));
  EXPECT_TRUE(GetProcessorCounts(packages, cores, logical));
  EXPECT_GE(logical, cores);
  EXPECT_GE(cores, packages);
  EXPECT_GE(packages, 1);
  // The machine's own count, as the C library has it: the processors online at
  // least, those it has at most.
  EXPECT_GE(logical, ::sysconf(_SC_NPROCESSORS_ONLN));
  EXPECT_LE(logical, ::sysconf(_SC_NPROCESSORS_CONF));
}

TEST(SystemInformationTest, SmallTablesAndHelpers) {
  EXPECT_EQ(WorkingSetSizeByIndex(0), 512u * 1024);
  EXPECT_EQ(WorkingSetSizeByIndex(10), 134217728u);
  EXPECT_EQ(WorkingSetSizeByIndex(17), 1536ull * 1024 * 1024);
  EXPECT_EQ(WorkingSetSizeByIndex(43), 180ull * 1024 * 1024 * 1024);
  EXPECT_EQ(WorkingSetSizeByIndex(44), 0u);
  EXPECT_EQ(WorkingSetSizeByIndex(-1), 0u);
  EXPECT_EQ(CountSetBits(0xF0F0), 8u);
  EXPECT_EQ(SelectFlag(0, true), 1);
  EXPECT_EQ(SelectFlag(1, false), 0);
  EXPECT_EQ(SelectFlag(7, true), 7);
  EXPECT_DOUBLE_EQ(FloatRemainder(-7.5, 2), 1.5);
  EXPECT_DOUBLE_EQ(FloatRemainder(3, 0), 3);
  EXPECT_EQ(Sign(-4), -1);
  EXPECT_EQ(Sign(0), 0);
  EXPECT_EQ(Sign(9), 1);
  EXPECT_GE(GetWindowsVersionCode(), 14);
}

TEST(SystemInformationTest, ThreadsOfTheProcessAreCounted) {
  const auto self = static_cast<std::uint32_t>(::getpid());
  std::atomic<bool> stop{false};
  std::thread extra([&] {
    while (!stop) std::this_thread::yield();
  });
  const std::uint32_t during = CountThreadsOfProcess(self);
  stop = true;
  extra.join();
  EXPECT_GE(during, 2u);
  // A joined thread may stay listed for a moment while the system reaps it.
  EXPECT_TRUE(Eventually([&] { return CountThreadsOfProcess(self) == during - 1; })) << CountThreadsOfProcess(self);
  EXPECT_EQ(CountThreadsOfProcess(0x7FFFFFF0u), 0u);
}

// A steady clock that moves on by one millisecond every `reads` readings.
class TickingClock : public vellamora::Clock {
 public:
  explicit TickingClock(std::uint64_t reads) : reads_(reads) {}
  std::uint64_t SteadyMilliseconds() const override { return 1000 + readings_++ / reads_; }
  std::chrono::system_clock::time_point Now() const override { return {}; }
  void SleepMilliseconds(std::uint32_t) override {}

 private:
  std::uint64_t reads_;
  mutable std::uint64_t readings_ = 0;
};

TEST(SystemInformationTest, PollsPerTickCountTheReadingsWithinOneMillisecond) {
  for (const std::uint64_t reads : {1u, 7u, 1000u}) {
    TickingClock clock(reads);
    vellamora::InstallServices({nullptr, nullptr, nullptr, &clock});
    // The first reading starts the tick; the others of the same millisecond are counted.
    EXPECT_EQ(TimerPollsPerTick(), reads - 1) << reads;
    vellamora::InstallServices({});
  }
  vellamora::test::TestHome home;  // its clock never moves by itself: the count stops at its bound
  EXPECT_EQ(TimerPollsPerTick(), 100000u);
}

TEST(SystemInformationTest, UserTimeGrowsWithWork) {
  const double before = GetProcessUserSeconds();
  EXPECT_GE(before, 0);
  volatile std::uint64_t sink = 0;
  EXPECT_TRUE(Eventually([&] {
    for (int i = 0; i < 1000000; ++i) sink = sink + static_cast<std::uint64_t>(i);
    return GetProcessUserSeconds() > before;
  }));
}

}  // namespace
