#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "foundation/SystemInformation.h"
#include "support/TestHome.h"

namespace {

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
  EXPECT_EQ(CountThreadsOfProcess(self), during - 1);
  EXPECT_EQ(CountThreadsOfProcess(0x7FFFFFF0u), 0u);
}

TEST(SystemInformationTest, PollsPerTickStopOnAStandingClock) {
  vellamora::test::TestHome home;  // its clock never moves by itself
  EXPECT_EQ(TimerPollsPerTick(), 100000u);
  const double seconds = GetProcessUserSeconds();
  EXPECT_GE(seconds, 0);
}

}  // namespace
