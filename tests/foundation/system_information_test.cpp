#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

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

TEST(SystemInformationTest, MixedRadixDigitsGiveTheirValue) {
  struct Case {
    std::vector<int> digits, radices;
    std::int64_t value;
  };
  const Case cases[] = {
      {{1, 2, 3}, {10, 10, 10}, 123},
      {{1, 30, 59}, {24, 60, 60}, 1 * 3600 + 30 * 60 + 59},  // hours, minutes, seconds
      {{1, 1, 0, 1}, {2, 2, 2, 2}, 13},
      {{1, 9, 1}, {10, 2, 10}, 1 * 20 + 1},  // 9 is no digit of radix 2: 0 in its place
      {{10, 5}, {10, 10}, 5},                // a digit equal to its radix counts 0 too
      {{7}, {8}, 7},
      {{}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.digits));
    EXPECT_EQ(MixedRadixValue(c.digits.data(), c.radices.data(), static_cast<int>(c.digits.size())), c.value);
  }
  const int digit = 1;
  EXPECT_EQ(MixedRadixValue(nullptr, &digit, 1), 0);
  EXPECT_EQ(MixedRadixValue(&digit, nullptr, 1), 0);
  EXPECT_EQ(MixedRadixValue(&digit, &digit, -1), 0);
}

TEST(SystemInformationTest, FileTimeHalvesMakeOneNumber) {
  FILETIME time;
  EXPECT_EQ(FileTimeToUInt64(time), 0u);
  time.dwLowDateTime = 0xD53E8000u;  // 1970-01-01 in file time: 116444736000000000
  time.dwHighDateTime = 0x019DB1DEu;
  EXPECT_EQ(FileTimeToUInt64(time), 116444736000000000ull);
  time = {0xFFFFFFFFu, 0xFFFFFFFFu};
  EXPECT_EQ(FileTimeToUInt64(time), ~0ull);
  time = {0, 1};
  EXPECT_EQ(FileTimeToUInt64(time), 1ull << 32);
}

// A counter that moves one tick per reading and a cycle counter that moves a
// given number of cycles per reading of either.
struct FakeClock {
  std::uint64_t tick = 0;
  std::uint64_t cycle = 0;
  std::function<std::uint64_t(std::uint64_t)> cyclesPerReading;
  CpuClockSources Sources() {
    CpuClockSources sources;
    sources.counterTicksPerMicrosecond = 10;
    sources.counter = [this] {
      cycle += cyclesPerReading(tick);
      return tick++;
    };
    sources.cycles = [this] { return cycle; };
    return sources;
  }
};

TEST(SystemInformationTest, CpuClockStopsOnceThreeEstimatesAgree) {
  // 300 cycles a tick of 0.1 us is 3000 cycles a microsecond.
  FakeClock steady{0, 0, [](std::uint64_t) { return 300; }};
  int passes = 0;
  EXPECT_NEAR(MeasureCpuClock(steady.Sources(), &passes), 3 * 3000 / 3.01, 1.0);
  EXPECT_EQ(passes, 3);

  // A clock that keeps speeding up never agrees: 20 passes, then the last three.
  FakeClock drifting{0, 0, [](std::uint64_t tick) { return 100 + tick / 20; }};
  const double drifted = MeasureCpuClock(drifting.Sources(), &passes);
  EXPECT_EQ(passes, 20);
  EXPECT_GT(drifted, 0);

  // Settles after a wobbly start: stops at the third agreeing pass.
  FakeClock settling{0, 0, [](std::uint64_t tick) { return tick < 3000 ? (tick / 1000 % 2 ? 400 : 100) : 200; }};
  MeasureCpuClock(settling.Sources(), &passes);
  EXPECT_GT(passes, 3);
  EXPECT_LT(passes, 20);

  CpuClockSources none;
  EXPECT_EQ(MeasureCpuClock(none, &passes), 0);
  EXPECT_EQ(passes, 0);
}

// The measure spins for a while: at a raised priority it could starve the machine.
TEST(SystemInformationTest, CpuClockIsMeasuredAtTheThreadsOwnPriority) {
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(errno, 0);
  int policy = 0;
  sched_param parameters{};
  ASSERT_EQ(::pthread_getschedparam(::pthread_self(), &policy, &parameters), 0);

  CpuClockSources real = SystemCpuClockSources();
  bool raised = false;
  CpuClockSources watched = real;
  watched.counter = [&] {
    int nowPolicy = 0;
    sched_param now{};
    ::pthread_getschedparam(::pthread_self(), &nowPolicy, &now);
    if (nowPolicy != policy || now.sched_priority != parameters.sched_priority ||
        ::getpriority(PRIO_PROCESS, 0) != nice)
      raised = true;
    return real.counter();
  };
  const double clock = MeasureCpuClock(watched);
  EXPECT_FALSE(raised);
  if (real.cycles) EXPECT_GT(clock, 0);

  const double kept = UpdateCpuClock();
  EXPECT_EQ(CpuClock(), kept);
  if (real.cycles) EXPECT_GT(kept, 0);
  EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), nice);
  EXPECT_EQ(::sched_getscheduler(0), policy);
}

}  // namespace
