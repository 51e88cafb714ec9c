/*
 * Reads facts about the machine and the process from /proc, /sys and the C library, and adds small
 * numeric helpers. Two measurements keep their last result in an atomic, so that reading it costs
 * nothing: the processor load, refreshed by RefreshSystemCpuLoad, and the processor clock,
 * refreshed by UpdateCpuClock. Both read as 0 until a measurement has been stored. Elapsed time
 * and poll counts go through the installed Clock service, while the clock measurement takes its
 * counters as arguments.
 */
#include "foundation/SystemInformation.h"

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "foundation/Services.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace fs = std::filesystem;

std::int32_t GetWindowsVersionCode() {
  static const std::int32_t code = 14;
  return code;
}

namespace {

// False both for a file that cannot be opened and for text that does not start with a number. The
// second case sets value to 0, so callers put their own default back after a failure.
bool ReadNumber(const fs::path& file, long& value) {
  std::ifstream in(file);
  return static_cast<bool>(in >> value);
}

}  // namespace

bool ReadProcessorCounts(const fs::path& cpuFolder, std::int32_t& packages, std::int32_t& cores,
                         std::int32_t& logicalProcessors) {
  packages = cores = logicalProcessors = 0;
  std::set<long> packageIds;
  std::set<std::pair<long, long>> coreIds;
  std::error_code error;
  // With an error code given, a folder that cannot be opened yields the end iterator, so the loop
  // is skipped and the result is false.
  for (const auto& entry : fs::directory_iterator(cpuFolder, error)) {
    const std::string name = entry.path().filename().string();
    // Takes only "cpu" followed by digits: cpu0 and cpu12 pass, cpufreq and cpuidle do not.
    if (name.size() < 4 || name.compare(0, 3, "cpu") != 0 ||
        name.find_first_not_of("0123456789", 3) != std::string::npos)
      continue;
    long online = 1;
    // A processor without a readable online file counts as online; only an explicit 0 leaves it
    // out.
    if (ReadNumber(entry.path() / "online", online) && online == 0) continue;
    long package = 0;
    long core = 0;
    if (!ReadNumber(entry.path() / "topology" / "physical_package_id", package)) package = 0;
    // Without a core id the running count stands in, so in a folder with no core ids each
    // processor counts as its own core.
    if (!ReadNumber(entry.path() / "topology" / "core_id", core)) core = logicalProcessors;
    packageIds.insert(package);
    // Core ids can repeat from one package to the next, so the pair identifies a core: two
    // packages with cores 0 and 1 each give four cores.
    coreIds.insert({package, core});
    ++logicalProcessors;
  }
  packages = static_cast<std::int32_t>(packageIds.size());
  cores = static_cast<std::int32_t>(coreIds.size());
  return logicalProcessors > 0;
}

bool GetProcessorCounts(std::int32_t& packages, std::int32_t& cores, std::int32_t& logicalProcessors) {
  if (ReadProcessorCounts("/sys/devices/system/cpu", packages, cores, logicalProcessors)) return true;
  // Without a topology to read, every online processor counts as a core of one package.
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 on failure, which becomes one processor, so callers may divide by these
  // counts.
  logicalProcessors = cores = online > 0 ? static_cast<std::int32_t>(online) : 1;
  packages = 1;
  return true;
}

double GetProcessUserSeconds() {
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
}

std::uint64_t TimerPollsPerTick() {
  constexpr std::uint64_t kMostPolls = 100000;
  vellamora::Clock& clock = vellamora::GetClock();
  // This reading can fall anywhere inside a millisecond, so the result varies from call to call.
  const std::uint64_t first = clock.SteadyMilliseconds();
  std::uint64_t polls = 0;
  while (polls < kMostPolls && clock.SteadyMilliseconds() == first) ++polls;
  return polls;
}

std::uint32_t CountSetBits(std::uint64_t mask) { return static_cast<std::uint32_t>(__builtin_popcountll(mask)); }

std::uint64_t* AllocatePhysicalPages(void*, std::uint64_t& pageCount) {
  pageCount = 0;
  return nullptr;
}

bool FreePhysicalPages(void*, std::uint64_t, std::uint64_t*) { return false; }

std::uint64_t WorkingSetSizeByIndex(std::int32_t index) {
  constexpr std::uint64_t KiB = 1024, MiB = 1024 * KiB, GiB = 1024 * MiB;
  static constexpr std::uint64_t kSizes[] = {
      512 * KiB, 1 * MiB,   2 * MiB,   4 * MiB,   8 * MiB,   16 * MiB,  32 * MiB,  48 * MiB, 64 * MiB,
      92 * MiB,  128 * MiB, 192 * MiB, 256 * MiB, 384 * MiB, 512 * MiB, 768 * MiB, 1 * GiB,  3 * GiB / 2,
      2 * GiB,   3 * GiB,   4 * GiB,   6 * GiB,   8 * GiB,   10 * GiB,  12 * GiB,  14 * GiB, 16 * GiB,
      20 * GiB,  24 * GiB,  28 * GiB,  32 * GiB,  40 * GiB,  48 * GiB,  56 * GiB,  64 * GiB, 88 * GiB,
      100 * GiB, 112 * GiB, 128 * GiB, 136 * GiB, 152 * GiB, 160 * GiB, 170 * GiB, 180 * GiB};
  // Ties the table to the 44 in the range test below; adding or removing a size means changing
  // both.
  static_assert(std::size(kSizes) == 44);
  return index >= 0 && index < 44 ? kSizes[index] : 0;
}

bool SetWorkingSetFromTable(bool) { return false; }

std::uint32_t PeriodicMemoryTrim() {
  static std::atomic<std::uint32_t> calls{0};
  // fetch_add returns the count before this call, hence the + 1. Calls 1 to 1820 return their own
  // number; the 1821st resets the counter, does the work and returns 0.
  const std::uint32_t count = calls.fetch_add(1, std::memory_order_relaxed) + 1;
  if (count <= 1820) return count;
  calls.store(0, std::memory_order_relaxed);
  ::malloc_trim(0);
  std::fflush(nullptr);
  return 0;
}

std::uint32_t CountThreadsOfProcess(std::uint32_t processId) {
  std::error_code error;
  std::uint32_t count = 0;
  // Each entry of the task folder is one thread. Stepping with the error code keeps a process that
  // ends during the count from throwing; the partial count is then dropped for 0.
  for (fs::directory_iterator it("/proc/" + std::to_string(processId) + "/task", error), end; !error && it != end;
       it.increment(error))
    ++count;
  return error ? 0 : count;
}

namespace {

std::atomic<double> g_systemCpuLoad{0};
std::atomic<std::uint64_t> g_lastLoadMeasure{0};

bool ReadMachineTimes(unsigned long long& busy, unsigned long long& total) {
  std::ifstream in("/proc/stat");
  std::string label;
  unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
  // The first line of /proc/stat, labelled cpu, sums all processors. Its fields are running
  // totals, so only the difference between two readings tells a load.
  if (!(in >> label >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal) || label != "cpu")
    return false;
  busy = user + nice + system + irq + softirq + steal;
  total = busy + idle + iowait;
  return true;
}

}  // namespace

double MeasureSystemCpuLoad() {
  unsigned long long busyBefore = 0, totalBefore = 0, busyAfter = 0, totalAfter = 0;
  if (!ReadMachineTimes(busyBefore, totalBefore)) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!ReadMachineTimes(busyAfter, totalAfter)) return 0;
  const double totalDelta = static_cast<double>(totalAfter - totalBefore);
  // Totals that did not advance give 0 instead of a division by zero; 3 busy ticks out of 4 give
  // 75. A failed reading returns earlier and leaves the kept load as it was.
  const double load = totalDelta > 0 ? static_cast<double>(busyAfter - busyBefore) * 100.0 / totalDelta : 0;
  g_systemCpuLoad.store(load, std::memory_order_relaxed);
  return load;
}

void RefreshSystemCpuLoad() {
  const std::uint64_t now = vellamora::GetClock().SteadyMilliseconds();
  std::uint64_t last = g_lastLoadMeasure.load(std::memory_order_relaxed);
  // 0 means no time is kept yet. The first call only starts the interval, and if threads race
  // here, one exchange wins and both go on with the reloaded time.
  if (last == 0) {
    g_lastLoadMeasure.compare_exchange_strong(last, now);
    last = g_lastLoadMeasure.load(std::memory_order_relaxed);
  }
  if (now - last <= 50) return;
  // Stored before measuring, so that calls arriving during the sleep see a fresh time and return.
  g_lastLoadMeasure.store(now, std::memory_order_relaxed);
  MeasureSystemCpuLoad();
}

double SystemCpuLoad() { return g_systemCpuLoad.load(std::memory_order_relaxed); }

std::int32_t SelectFlag(std::uint8_t selector, bool flag) { return selector <= 1 ? (flag ? 1 : 0) : selector; }

double FloatRemainder(double a, double b) {
  const double magnitude = std::fabs(a);
  const double step = std::fabs(b);
  // fmod by 0 would give NaN, so a zero step is handled apart. For -7.5 and 2 the result is 1.5.
  return step == 0 ? magnitude : std::fmod(magnitude, step);
}

std::int32_t Sign(std::int64_t number) { return number > 0 ? 1 : number < 0 ? -1 : 0; }

std::int64_t MixedRadixValue(const int* digits, const int* radices, int count) {
  if (!digits || !radices || count <= 0) return 0;
  std::uint64_t value = 0;
  std::uint64_t weight = 1;
  // Works from the last digit up, multiplying the weight by each radix passed. Digits 1, 2, 3 with
  // radices 24, 60, 60 give 3 + 2 * 60 + 1 * 3600 = 3723. Unsigned arithmetic keeps the wrapping
  // well defined.
  for (int i = count - 1; i >= 0; --i) {
    if (digits[i] < radices[i]) value += static_cast<std::uint64_t>(static_cast<std::int64_t>(digits[i])) * weight;
    weight *= static_cast<std::uint64_t>(static_cast<std::int64_t>(radices[i]));
  }
  return static_cast<std::int64_t>(value);
}

std::uint64_t FileTimeToUInt64(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

namespace {

constexpr int kFewestClockPasses = 3;
constexpr int kMostClockPasses = 20;
constexpr std::uint64_t kSettleTicks = 50;
constexpr std::uint64_t kMeasureTicks = 1000;
constexpr double kAgreement = 0.005;

std::atomic<double> g_cpuClock{0};

// The spread is measured against the highest estimate: 3000, 3010 and 3014 agree, as 14 is below
// 15.07. Three zeros never agree, so a cycle counter that stands still uses up all passes.
bool EstimatesAgree(double a, double b, double c) {
  const double low = std::min({a, b, c});
  const double high = std::max({a, b, c});
  return high > 0 && high - low <= high * kAgreement;
}

}  // namespace

CpuClockSources SystemCpuClockSources() {
  CpuClockSources sources;
  sources.counter = [] {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    // Nanoseconds divided by 100 give 100 ns ticks, which is why the rate below is 10 per
    // microsecond; the two must change together.
    return (static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec)) / 100;
  };
  sources.counterTicksPerMicrosecond = 10;
#if defined(__x86_64__) || defined(__i386__)
  sources.cycles = [] { return static_cast<std::uint64_t>(__rdtsc()); };
#endif
  return sources;
}

double MeasureCpuClock(const CpuClockSources& sources, int* passes) {
  if (passes) *passes = 0;
  if (!sources.counter || !sources.cycles || sources.counterTicksPerMicrosecond <= 0) return 0;
  double estimates[kMostClockPasses] = {};
  int made = 0;
  while (made < kMostClockPasses) {
    // Start on a fresh tick so the counted span is whole ticks.
    const std::uint64_t settle = sources.counter() + kSettleTicks;
    while (sources.counter() < settle) {
    }
    const std::uint64_t startTick = sources.counter();
    const std::uint64_t startCycles = sources.cycles();
    std::uint64_t tick = startTick;
    while (tick - startTick < kMeasureTicks) tick = sources.counter();
    const std::uint64_t cycles = sources.cycles() - startCycles;
    // The loop may stop a little past 1000 ticks, so the span really read is used. 300000 cycles
    // over 1000 ticks are 300000 / 100 microseconds, or 3000 MHz.
    const double microseconds = static_cast<double>(tick - startTick) / sources.counterTicksPerMicrosecond;
    estimates[made++] = static_cast<double>(cycles) / microseconds;
    if (made >= kFewestClockPasses && EstimatesAgree(estimates[made - 1], estimates[made - 2], estimates[made - 3]))
      break;
  }
  if (passes) *passes = made;
  // The loop cannot end before the third pass, so these indexes stay in range. Three estimates of
  // 3010 give 9030 / 3.01 = 3000.
  return (estimates[made - 1] + estimates[made - 2] + estimates[made - 3]) / 3.01;
}

double MeasureCpuClock() { return MeasureCpuClock(SystemCpuClockSources()); }

// Keeps the calling thread busy for at least three passes of about 105 microseconds each where a
// cycle counter exists; CpuClock itself does not wait.
double UpdateCpuClock() {
  const double clock = MeasureCpuClock();
  g_cpuClock.store(clock, std::memory_order_relaxed);
  return clock;
}

double CpuClock() { return g_cpuClock.load(std::memory_order_relaxed); }
