/*
 * Slows down polling loops so that they leave processor time to others. Mode 0 sleeps once enough
 * user time has been used since the last sleep; mode 1 counts calls and yields when they exceed a
 * budget. Measure renews that budget from the processor load. Counts and budgets belong to the
 * calling thread's entry, while the sleep mark of mode 0 and the measuring interval are shared by
 * all users of a waiter.
 */
#include "foundation/CpuFriendlyWaiter.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "foundation/CXLockManager.h"
#include "foundation/Services.h"
#include "foundation/SystemInformation.h"

namespace vellamora {

CpuFriendlyWaiter::CpuFriendlyWaiter() : CpuFriendlyWaiter(Sources{}) {}

CpuFriendlyWaiter::CpuFriendlyWaiter(Sources sources) : sources_(std::move(sources)) {
  // Measure divides by this count, so it must end up at least 1.
  if (sources_.logicalProcessors <= 0) {
    std::int32_t packages = 0, cores = 0, logical = 0;
    GetProcessorCounts(packages, cores, logical);
    sources_.logicalProcessors = logical > 0 ? logical : 1;
  }
}

Clock& CpuFriendlyWaiter::TheClock() const { return sources_.clock ? *sources_.clock : GetClock(); }

double CpuFriendlyWaiter::UserSeconds() const {
  return sources_.userSeconds ? sources_.userSeconds() : GetProcessUserSeconds();
}

CpuFriendlyWaiter::Entry& CpuFriendlyWaiter::EntryOfCallingThread() const {
  std::int32_t slot = -1;
  if (sources_.slot) {
    slot = sources_.slot();
  } else if (CXLockManager* manager = GetLockManager()) {
    slot = manager->FindOwnSlot();
  }
  const std::size_t shared = kEntries - 1;
  // Without a lock manager the slot stays -1 and the last entry is used, as it is for slot numbers
  // beyond the others. Threads without a slot all get the slot count from FindOwnSlot and so share
  // one entry.
  const std::size_t index =
      slot >= 0 && static_cast<std::size_t>(slot) < shared ? static_cast<std::size_t>(slot) : shared;
  return entries_[index];
}

std::uint64_t CpuFriendlyWaiter::Budget() const {
  return EntryOfCallingThread().budget.load(std::memory_order_relaxed);
}

double CpuFriendlyWaiter::LastLoad() const { return EntryOfCallingThread().lastLoad.load(std::memory_order_relaxed); }

void CpuFriendlyWaiter::Wait(std::uint8_t mode) {
  if (mode == 0)
    WaitByProcessorTime();
  else if (mode == 1)
    WaitByBudget();
}

void CpuFriendlyWaiter::WaitByProcessorTime() {
  // 0 stands for no mark yet; the first call sets it instead of counting all the time used so far.
  if (userSecondsAtLastSleep_.load(std::memory_order_relaxed) == 0)
    userSecondsAtLastSleep_.store(UserSeconds(), std::memory_order_relaxed);
  if (UserSeconds() - userSecondsAtLastSleep_.load(std::memory_order_relaxed) > 0.002) {
    TheClock().SleepMilliseconds(2);
    // Read again after the sleep, so that user time spent meanwhile does not count towards the
    // next one.
    userSecondsAtLastSleep_.store(UserSeconds(), std::memory_order_relaxed);
  }
}

void CpuFriendlyWaiter::WaitByBudget() {
  Entry& entry = EntryOfCallingThread();
  const std::uint64_t now = TheClock().SteadyMilliseconds();
  if (entry.start.load(std::memory_order_relaxed) == 0) {
    // A start of 0 marks an unused entry, so a clock that reads 0 is stored as 1.
    entry.start.store(now ? now : 1, std::memory_order_relaxed);
    const double seconds = UserSeconds();
    entry.userSecondsAtStart.store(seconds, std::memory_order_relaxed);
    entry.userSecondsAtMeasure.store(seconds, std::memory_order_relaxed);
    entry.budget.store(kBudgetBase * (sources_.pollsPerTick ? sources_.pollsPerTick() : TimerPollsPerTick()),
                       std::memory_order_relaxed);
  }
  if (now - entry.lastMeasure.load(std::memory_order_relaxed) > RemeasureInterval()) Measure(entry, now);
  // fetch_add returns the old count, so 1 is added to include this call. With a budget of 100, the
  // 101st call yields and the count starts again.
  if (entry.calls.fetch_add(1, std::memory_order_relaxed) + 1 > entry.budget.load(std::memory_order_relaxed)) {
    std::this_thread::yield();
    entry.calls.store(0, std::memory_order_relaxed);
  }
}

// The load is the user processor time used since the last measure (or the
// entry's start) over the time passed, shared among the machine's
// processors, in percent to two decimals.
void CpuFriendlyWaiter::Measure(Entry& entry, std::uint64_t now) {
  const std::uint64_t since =
      std::max(entry.lastMeasure.load(std::memory_order_relaxed), entry.start.load(std::memory_order_relaxed));
  const double seconds = UserSeconds();
  const double used = seconds - entry.userSecondsAtMeasure.load(std::memory_order_relaxed);
  double load = 0;
  // With no time passed the load stays 0, which avoids dividing by zero and falls in the lowest
  // band below.
  if (now > since) {
    // 0.5 seconds used in 1000 ms on 4 processors gives 50000 / 4000 = 12.5 percent, so the
    // interval becomes 700 ms and the budget is divided by 1500.
    load = used * 1000.0 * 100.0 / (static_cast<double>(now - since) * sources_.logicalProcessors);
    load = std::round(load * 100.0) / 100.0;
  }
  entry.lastLoad.store(load, std::memory_order_relaxed);
  entry.lastMeasure.store(now, std::memory_order_relaxed);
  entry.userSecondsAtMeasure.store(seconds, std::memory_order_relaxed);

  // Starts from the base again, not from the entry's budget, so the divisions do not add up over
  // repeated measures.
  std::uint64_t budget = kBudgetBase * (sources_.pollsPerTick ? sources_.pollsPerTick() : TimerPollsPerTick());
  std::uint32_t interval = RemeasureInterval();
  if (load < 10) {
    interval = 2000;
    budget /= 5000;
  } else if (load < 30) {
    interval = 700;
    budget /= 1500;
  } else if (load < 50) {
    interval = 250;
    budget /= 40;
  } else if (load < 75) {
    interval = 120;
  } else if (load < 85) {
    interval = 80;
  } else if (load < 95) {
    interval = 40;
  } else if (load > 95) {
    // Shrinks towards 0 at full load: 98 percent gives 4.6, cut to 4 ms. The cap at 100 keeps a
    // higher reading from giving a negative number.
    interval = static_cast<std::uint32_t>((100 - std::min(load, 100.0)) * 2.3);
  }
  entry.budget.store(budget, std::memory_order_relaxed);
  remeasureInterval_.store(interval, std::memory_order_relaxed);
}

}  // namespace vellamora

// The first call makes the one waiter all callers share. The second argument is ignored.
void CpuFriendlyWait(std::uint8_t mode, std::int32_t) {
  static auto* waiter = new vellamora::CpuFriendlyWaiter;  // lives for the whole run
  waiter->Wait(mode);
}
