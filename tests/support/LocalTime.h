#pragma once
// Local wall-clock times for tests, in a time zone the test fixes.
#include <chrono>
#include <memory>

#include "support/ScopedEnvironment.h"

namespace vellamora::test {

// Central European time with its daylight saving rule (or another POSIX TZ
// rule), written out so that no time-zone database is needed, while the
// object lives; the zone the process had comes back after it.
class FixedTimeZone {
 public:
  explicit FixedTimeZone(const char* rule = "CET-1CEST,M3.5.0,M10.5.0/3");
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
