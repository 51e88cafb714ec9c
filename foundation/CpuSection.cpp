/*
 * Keeps running totals of wall-clock and user processor time over marked sections and pauses
 * briefly when the wall total leads. A section's start is kept per thread and meter, while the
 * totals belong to the meter and are shared by its threads under a mutex. Begin must come before
 * End on the same thread, because End looks the start up there and removes it.
 */
#include "foundation/CpuSection.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "foundation/SystemInformation.h"

namespace {

struct SectionStart {
  std::uint64_t wall;
  double user;
};

// Each thread's open section, per meter, so meters and threads never share a start.
thread_local std::map<const CpuSectionMeter*, SectionStart> t_starts;

}  // namespace

CpuSectionMeter::CpuSectionMeter(CpuSectionSources sources) : sources_(std::move(sources)) {}

std::uint64_t CpuSectionMeter::Wall() const {
  if (sources_.wallMilliseconds) return sources_.wallMilliseconds();
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

double CpuSectionMeter::User() const { return sources_.userSeconds ? sources_.userSeconds() : GetProcessUserSeconds(); }

void CpuSectionMeter::Begin() { t_starts[this] = SectionStart{Wall(), User()}; }

std::uint32_t CpuSectionMeter::End() {
  auto open = t_starts.find(this);
  if (open == t_starts.end()) return 0;
  const SectionStart start = open->second;
  // Removed at once, so a second End without a new Begin returns 0 and counts nothing twice.
  t_starts.erase(open);
  const std::uint64_t wallNow = Wall();
  const double userNow = User();
  // A clock that stepped back adds nothing rather than a negative span.
  const double wallSpan = wallNow > start.wall ? static_cast<double>(wallNow - start.wall) : 0.0;
  const double cpuSpan = userNow > start.user ? (userNow - start.user) * 1000.0 : 0.0;
  double ahead;
  {
    // The lead is computed under the same lock as both additions, so it compares totals that
    // belong together; the lock is released before the pause, so a sleeping thread does not hold
    // up others.
    std::lock_guard<std::mutex> hold(mutex_);
    wallTotal_ += wallSpan;
    cpuTotal_ += cpuSpan;
    ahead = wallTotal_ - cpuTotal_;
  }
  // The cast drops fractions: a lead of 5.5 ms pauses 5 ms, one of 0.8 ms not at all.
  const std::uint32_t pause =
      ahead <= 0 ? 0 : static_cast<std::uint32_t>(std::min<double>(ahead, kMaxPauseMilliseconds));
  if (pause) {
    if (sources_.sleep)
      sources_.sleep(pause);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(pause));
  }
  return pause;
}

double CpuSectionMeter::WallTotalMilliseconds() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return wallTotal_;
}

double CpuSectionMeter::CpuTotalMilliseconds() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return cpuTotal_;
}

CpuSectionMeter& ProcessCpuSectionMeter() {
  static CpuSectionMeter meter;
  return meter;
}

void BeginCpuSection() { ProcessCpuSectionMeter().Begin(); }

std::uint32_t EndCpuSection() { return ProcessCpuSectionMeter().End(); }
