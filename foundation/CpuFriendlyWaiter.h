#pragma once
// One step of a busy-wait loop that gives the processor away at a pace
// adapted to how much processor time the process uses.
//   Mode 0: after more than 2 ms of user processor time since the last
//           sleep, sleep 2 ms.
//   Mode 1: count calls and yield whenever the count passes a budget; the
//           budget and the interval between two load measures follow the
//           process's measured load.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

namespace vellamora {

class Clock;

class CpuFriendlyWaiter {
 public:
  struct Sources {
    Clock* clock = nullptr;                       // null: the installed clock
    std::function<double()> userSeconds;          // empty: the process's user time
    std::function<std::uint64_t()> pollsPerTick;  // empty: TimerPollsPerTick
    std::function<std::int32_t()> slot;           // empty: the lock manager's slot
    std::int32_t logicalProcessors = 0;           // 0: the machine's
  };

  // Budget = kBudgetBase x polls per tick, then divided by the load band.
  static constexpr std::uint64_t kBudgetBase = 50;
  static constexpr std::uint32_t kFirstRemeasureInterval = 200;

  CpuFriendlyWaiter();
  explicit CpuFriendlyWaiter(Sources sources);

  void Wait(std::uint8_t mode);

  std::uint32_t RemeasureInterval() const { return remeasureInterval_.load(std::memory_order_relaxed); }
  // The yield budget of the calling thread's entry.
  std::uint64_t Budget() const;
  // The load found by the calling thread's entry at its last measure, in percent.
  double LastLoad() const;

 private:
  struct Entry {
    std::atomic<std::uint64_t> start{0};
    std::atomic<double> userSecondsAtStart{0};
    std::atomic<std::uint64_t> budget{0};
    std::atomic<std::uint64_t> lastMeasure{0};
    std::atomic<double> userSecondsAtMeasure{0};
    std::atomic<std::uint64_t> calls{0};
    std::atomic<double> lastLoad{0};
  };
  // Threads with a lock-manager slot each have an entry; the others share the last one.
  static constexpr std::size_t kEntries = 17;

  Entry& EntryOfCallingThread() const;
  void WaitByProcessorTime();
  void WaitByBudget();
  void Measure(Entry& entry, std::uint64_t now);

  Clock& TheClock() const;
  double UserSeconds() const;

  Sources sources_;
  std::atomic<std::uint32_t> remeasureInterval_{kFirstRemeasureInterval};
  std::atomic<double> userSecondsAtLastSleep_{0};
  mutable std::array<Entry, kEntries> entries_;
};

}  // namespace vellamora

// One step of a waiting loop with the process-wide waiter. The second
// argument is not read.
void CpuFriendlyWait(std::uint8_t mode, std::int32_t unused = 0);
