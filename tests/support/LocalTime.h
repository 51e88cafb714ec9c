#pragma once
// Local wall-clock times for tests, in a time zone the test fixes.
#include <chrono>
#include <memory>

#include "support/ScopedEnvironment.h"

namespace vellamora::test {

// Central European time with its daylight saving rule, written out so that no
// time-zone database is needed, while the object lives.
class FixedTimeZone {
 public:
  FixedTimeZone();
  ~FixedTimeZone();
  FixedTimeZone(const FixedTimeZone&) = delete;
  FixedTimeZone& operator=(const FixedTimeZone&) = delete;

 private:
  std::unique_ptr<ScopedEnvironment> setting_;
};

// The instant of a local wall-clock time in the current zone.
std::chrono::system_clock::time_point LocalTimePoint(int year, int month, int day, int hour, int minute, int second,
                                                     int milliseconds = 0);

}  // namespace vellamora::test
