#pragma once
// Running totals of wall-clock and user processor time over marked sections
// of work, with a short pause at a section's end when the wall total runs
// ahead of the processor total.
#include <cstdint>
#include <functional>
#include <mutex>

// Where a meter reads its clocks and how it pauses; empty members use the
// steady clock, the process's user processor time and a real sleep.
struct CpuSectionSources {
  std::function<std::uint64_t()> wallMilliseconds;
  std::function<double()> userSeconds;
  std::function<void(std::uint32_t milliseconds)> sleep;
};

class CpuSectionMeter {
 public:
  static constexpr std::uint32_t kMaxPauseMilliseconds = 10;

  explicit CpuSectionMeter(CpuSectionSources sources = {});

  // Marks the calling thread's section start; a second Begin restarts it.
  void Begin();
  // Adds the section's wall and processor time to the totals, then pauses
  // the calling thread for the whole milliseconds the wall total is ahead of
  // the processor total, at most 10. Returns the pause; 0 without a Begin.
  std::uint32_t End();

  double WallTotalMilliseconds() const;
  double CpuTotalMilliseconds() const;

 private:
  std::uint64_t Wall() const;
  double User() const;

  CpuSectionSources sources_;
  mutable std::mutex mutex_;
  double wallTotal_ = 0;
  double cpuTotal_ = 0;
};

// The process-wide meter's Begin and End.
void BeginCpuSection();
std::uint32_t EndCpuSection();
CpuSectionMeter& ProcessCpuSectionMeter();
