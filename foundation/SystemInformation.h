#pragma once
// Facts about the machine and the process, and small helpers around them.
#include <cstdint>
#include <filesystem>
#include <functional>

// The platform as a small ordered number that callers compare as a lower
// bound. This platform offers everything the newest code (14) stands for.
std::int32_t GetWindowsVersionCode();

// Processor packages, cores and logical processors of the machine. True.
bool GetProcessorCounts(std::int32_t& packages, std::int32_t& cores, std::int32_t& logicalProcessors);
// The same from a cpu topology folder laid out like /sys/devices/system/cpu;
// false when it holds no processor.
bool ReadProcessorCounts(const std::filesystem::path& cpuFolder, std::int32_t& packages, std::int32_t& cores,
                         std::int32_t& logicalProcessors);

// The process's user-mode processor time in seconds; 0 when it cannot be read.
double GetProcessUserSeconds();
// After a first reading of the steady clock, how many more readings still
// give the same millisecond (bounded, for clocks that stand still).
std::uint64_t TimerPollsPerTick();
std::uint32_t CountSetBits(std::uint64_t mask);

// Physical page allocation has no counterpart here: no pages, a null array
// and a page count of 0; freeing reports false.
std::uint64_t* AllocatePhysicalPages(void* process, std::uint64_t& pageCount);
bool FreePhysicalPages(void* process, std::uint64_t pageCount, std::uint64_t* pageNumbers);

// Working-set sizes by index 0..43 (512 KiB up to 180 GiB); 0 for any other index.
std::uint64_t WorkingSetSizeByIndex(std::int32_t index);
// The working set cannot be pinned on this platform: false.
bool SetWorkingSetFromTable(bool emptyFirst);
// Counts its calls; every 1821st returns freed heap memory to the system and
// flushes the C streams. Returns the count after the call.
std::uint32_t PeriodicMemoryTrim();
// Threads of a process; 0 when it cannot be read.
std::uint32_t CountThreadsOfProcess(std::uint32_t processId);
// Processor load of the whole machine over about a millisecond, in percent;
// the last value is kept for SystemCpuLoad.
double MeasureSystemCpuLoad();
// Measures again when more than 50 ms have passed since the last measure.
void RefreshSystemCpuLoad();
double SystemCpuLoad();

// For a selector of 0 or 1 the flag's truth as 0 or 1, else the selector.
std::int32_t SelectFlag(std::uint8_t selector, bool flag);
// The absolute value of a reduced by whole multiples of the absolute value of b
// (a itself, made positive, when b is 0).
double FloatRemainder(double a, double b);
std::int32_t Sign(std::int64_t number);

// The value of a number whose digit i has radix i, the last digit least
// significant; a digit not below its radix counts as 0 but keeps its place.
// 0 for null arrays or a count of 0 or less; wraps past 64 bits.
std::int64_t MixedRadixValue(const int* digits, const int* radices, int count);

// A file time of the other platform: 100-nanosecond intervals since
// 1601-01-01, in two 32-bit halves, as stored files and peers carry it.
struct FILETIME {
  std::uint32_t dwLowDateTime = 0;
  std::uint32_t dwHighDateTime = 0;
};
// The two halves as one number.
std::uint64_t FileTimeToUInt64(const FILETIME& time);

// What the processor clock is measured with: a counter of known rate and the
// processor's cycle counter.
struct CpuClockSources {
  std::function<std::uint64_t()> counter;
  double counterTicksPerMicrosecond = 0;
  std::function<std::uint64_t()> cycles;
};
// The processor's cycle counter against the monotonic clock in 100 ns ticks;
// no cycle counter where the processor offers none.
CpuClockSources SystemCpuClockSources();
// The processor clock in cycles per microsecond (MHz): 3 to 20 passes, each
// waiting 50 counter ticks and then counting cycles over 1000, ending early
// once three estimates in a row agree within half a percent; the sum of the
// last three divided by 3.01. Measured at the priority the thread has: raising
// it would let a busy loop starve the machine. 0 without a cycle counter.
// *passes, when asked for, gets the number of passes made.
double MeasureCpuClock(const CpuClockSources& sources, int* passes = nullptr);
double MeasureCpuClock();
// Measures and keeps the result for CpuClock.
double UpdateCpuClock();
// The last value UpdateCpuClock kept; 0 before the first.
double CpuClock();
