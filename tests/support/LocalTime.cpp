/*
 * Switches the process's time zone for a test and turns local wall-clock fields into instants.
 */
#include "support/LocalTime.h"

#include <ctime>

namespace vellamora::test {

FixedTimeZone::FixedTimeZone(const char* rule) : setting_(std::make_unique<ScopedEnvironment>("TZ", rule)) {
  ::tzset();
}

FixedTimeZone::~FixedTimeZone() {
  // The old TZ value must be back before tzset reads it, so the reset cannot wait for the member's
  // own destruction.
  setting_.reset();
  ::tzset();
}

std::chrono::system_clock::time_point LocalTimePoint(int year, int month, int day, int hour, int minute, int second,
                                                     int milliseconds) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  // Lets mktime decide whether daylight saving applies: noon on 1 July under the default rule is
  // 10:00 UTC.
  fields.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&fields)) + std::chrono::milliseconds(milliseconds);
}

}  // namespace vellamora::test
