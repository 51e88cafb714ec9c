#pragma once
// Steady milliseconds and wall time, so waits and time stamps can be driven by tests.
#include <chrono>
#include <cstdint>

namespace vellamora {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds from an arbitrary start, never going back.
  virtual std::uint64_t SteadyMilliseconds() const = 0;
  virtual std::chrono::system_clock::time_point Now() const = 0;
  // Lets the clock pass time; the system clock sleeps, a test clock moves on.
  virtual void SleepMilliseconds(std::uint32_t milliseconds) = 0;
};

class SystemClock : public Clock {
 public:
  std::uint64_t SteadyMilliseconds() const override;
  std::chrono::system_clock::time_point Now() const override;
  void SleepMilliseconds(std::uint32_t milliseconds) override;
};

}  // namespace vellamora
