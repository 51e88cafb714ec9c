/*
 * Turns several kinds of date record into display text, reads three text forms back into seconds,
 * and makes short base-62 stamps and a few small fixed texts. Records to be displayed are first
 * brought into one plain set of fields, which shared helpers print in dot or slash form. The
 * parser and the conversions to seconds go through mktime and so take their fields as local time,
 * while a time_t is displayed as UTC. Current times come from the program's clock service. The
 * only state kept here between calls is the last stamp issued.
 */
#include "foundation/DateTimeText.h"

#include <sqltypes.h>

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

#include "foundation/CodePages.h"
#include "foundation/Services.h"
#include "foundation/TextBuffers.h"

namespace {

// The fields every display form is made of; fraction in milliseconds.
struct DateTimeParts {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milliseconds = 0;
};

std::wstring Format(const wchar_t* format, ...) {
  wchar_t buffer[96];
  va_list arguments;
  va_start(arguments, format);
  // Unlike snprintf, vswprintf returns a negative value when the text does not fit, so an overlong
  // text comes back empty rather than cut.
  const int length = std::vswprintf(buffer, sizeof buffer / sizeof buffer[0], format, arguments);
  va_end(arguments);
  return length > 0 ? std::wstring(buffer, static_cast<std::size_t>(length)) : std::wstring();
}

std::wstring DateText(const DateTimeParts& p, bool slashForm) {
  return slashForm ? Format(L"%02i/%02i/%04i", p.month, p.day, p.year)
                   : Format(L"%02i.%02i.%04i", p.day, p.month, p.year);
}

std::wstring TimeText(const DateTimeParts& p) { return Format(L"%02i:%02i:%02i", p.hour, p.minute, p.second); }

std::wstring TimeWithFractionText(const DateTimeParts& p) { return TimeText(p) + Format(L".%03i", p.milliseconds); }

// Records that carry a fraction of a second: the time stamp and the system time.
std::wstring FormatWithFraction(const DateTimeParts& p, bool slashForm, int type) {
  switch (type) {
    case 0: return DateText(p, slashForm) + L" " + TimeWithFractionText(p);
    case 1: return DateText(p, slashForm);
    case 2: return TimeText(p);
    case 3: return TimeWithFractionText(p);
    default: return std::wstring();
  }
}

// The fraction is cut, not rounded: 999999999 gives 999, so a full second never appears as 1000
// milliseconds.
DateTimeParts PartsOfTimestamp(const SQL_TIMESTAMP_STRUCT& value) {
  // The fraction is in nanoseconds.
  return {value.year,
          value.month,
          value.day,
          value.hour,
          value.minute,
          value.second,
          static_cast<int>(value.fraction / 1000000u)};
}

// Splits the date into whole days and seconds of the day, then finds the calendar date by integer
// arithmetic alone. The range test is written negated so that a NaN, which fails every comparison,
// is refused too.
std::optional<DateTimeParts> PartsOfOleDate(DATE date) {
  // The range an OLE date can hold: 1 January 100 to 31 December 9999.
  if (!(date >= -657434.0 && date < 2958466.0)) return std::nullopt;
  // Half a second, added away from zero, makes up for times a double holds slightly too low;
  // without it 14:07:09 could be cut to 14:07:08.
  const double rounded = date + (date >= 0 ? 0.5 : -0.5) / 86400.0;
  const auto days = static_cast<std::int64_t>(rounded);  // toward zero, as the day of a negative date
  // The time of day is the size of the fraction even before the base date: -1.25 is 06:00 on 29
  // December 1899, not 18:00 the day before.
  const double fraction = std::fabs(rounded) - std::floor(std::fabs(rounded));
  const int seconds = static_cast<int>(fraction * 86400.0);

  // Civil date of a day count (days from 1970-01-01), proleptic Gregorian.
  std::int64_t z = days - 25569 + 719468;
  // z counts days from 1 March of year 0, so that a leap day falls at the end of its counting
  // year. An era is 400 years, or 146097 days. The range test above keeps z at 36465 or more.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t dayOfEra = z - era * 146097;
  // Leap days are taken out before the division by 365. For 5 March 2024, date 45356, z is 739255,
  // era 5 and dayOfEra 8770; (8770 - 6) / 365 gives year 24 of the era, and dayOfYear becomes 8770
  // - 8766 = 4.
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months are numbered from March as 0; each run of five from there has 153 days, which the
  // formula spreads as 31 and 30. Day 4 gives mp 0, hence the 5th of month 3.
  const std::int64_t mp = (5 * dayOfYear + 2) / 153;
  DateTimeParts p;
  p.day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  p.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close the counting year that began the March before, so their calendar
  // year is one higher.
  p.year = static_cast<int>(yearOfEra + era * 400 + (p.month <= 2 ? 1 : 0));
  p.hour = seconds / 3600;
  p.minute = seconds / 60 % 60;
  p.second = seconds % 60;
  return p;
}

// mktime also normalizes fields outside their range, so 31 April becomes 1 May rather than an
// error.
std::time_t LocalTimeOf(const DateTimeParts& p) {
  std::tm fields{};
  fields.tm_year = p.year - 1900;
  fields.tm_mon = p.month - 1;
  fields.tm_mday = p.day;
  fields.tm_hour = p.hour;
  fields.tm_min = p.minute;
  fields.tm_sec = p.second;
  // A 0 here would declare standard time and move times in the summer period by an hour.
  fields.tm_isdst = -1;
  return std::mktime(&fields);
}

std::tm LocalNow(int* milliseconds = nullptr) {
  const auto now = vellamora::GetClock().Now();
  const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  std::int64_t seconds = sinceEpoch / 1000;
  std::int64_t rest = sinceEpoch % 1000;
  // Division cuts toward zero, so a time before 1970 leaves a negative rest: -1 ms gives 0 and -1,
  // corrected to second -1 and 999 ms.
  if (rest < 0) {
    rest += 1000;
    --seconds;
  }
  if (milliseconds) *milliseconds = static_cast<int>(rest);
  const std::time_t value = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&value, &local);
  return local;
}

// Base-62 digits, least significant first, padded with zero digits to the width.
void AppendBase62(std::string& text, std::uint32_t value, std::size_t width = 1) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::size_t written = 0;
  // The loop runs at least once, so 0 still gives a digit. The width is only a minimum: 5 at width
  // 2 gives "50", and 62 gives "01" at either width.
  do {
    text += kDigits[value % 62];
    value /= 62;
    ++written;
  } while (value > 0);
  for (; written < width; ++written) text += '0';
}

}  // namespace

std::wstring FormatOleDateText(DATE date, bool slashForm) {
  const DateTimeParts p = PartsOfOleDate(date).value_or(DateTimeParts{-1, -1, -1, -1, -1, -1, 0});
  return (slashForm ? Format(L"%i/%i/%i", p.month, p.day, p.year) : Format(L"%i.%i.%i", p.day, p.month, p.year)) +
         Format(L" %i:%i:%i", p.hour, p.minute, p.second);
}

std::wstring FormatDateTimeText(const tagTIMESTAMP_STRUCT& value, bool slashForm, int type) {
  return FormatWithFraction(PartsOfTimestamp(value), slashForm, type);
}

std::wstring FormatSystemTimeText(const SYSTEMTIME& value, bool slashForm, int type) {
  const DateTimeParts p{value.wYear,   value.wMonth,  value.wDay,         value.wHour,
                        value.wMinute, value.wSecond, value.wMilliseconds};
  return FormatWithFraction(p, slashForm, type);
}

std::wstring FormatTimeTText(std::time_t value, bool slashForm, int type) {
  std::tm utc{};
  // gmtime_r fails when the year does not fit its field; the text is then empty.
  if (!gmtime_r(&value, &utc)) return std::wstring();
  SQL_TIMESTAMP_STRUCT stamp{};
  stamp.year = static_cast<SQLSMALLINT>(utc.tm_year + 1900);
  stamp.month = static_cast<SQLUSMALLINT>(utc.tm_mon + 1);
  stamp.day = static_cast<SQLUSMALLINT>(utc.tm_mday);
  stamp.hour = static_cast<SQLUSMALLINT>(utc.tm_hour);
  stamp.minute = static_cast<SQLUSMALLINT>(utc.tm_min);
  stamp.second = static_cast<SQLUSMALLINT>(utc.tm_sec);
  return FormatDateTimeText(stamp, slashForm, type);
}

std::wstring FormatTmText(const std::tm& value, bool slashForm, int type) {
  const DateTimeParts p{
      value.tm_year + 1900, value.tm_mon + 1, value.tm_mday, value.tm_hour, value.tm_min, value.tm_sec, 0};
  switch (type) {
    case 0: return DateText(p, slashForm) + L" " + TimeText(p);
    case 1: return DateText(p, slashForm);
    // A tm has no fraction, so type 3 gives the same text as type 2.
    case 2:
    case 3: return TimeText(p);
    case 4:
      return slashForm ? Format(L"%04i-%02i-%02iT%02i:%02i:%02i", p.year, p.month, p.day, p.hour, p.minute, p.second)
                       : std::wstring();
    default: return std::wstring();
  }
}

std::wstring FormatTimestampShortText(const tagTIMESTAMP_STRUCT& value) {
  const DateTimeParts p = PartsOfTimestamp(value);
  return Format(L"%i:%i:%i %i/%i/%i", p.hour, p.minute, p.second, p.day, p.month, p.year);
}

TimeB64 ParseDateTimeText(const char* text, int format) {
  // strtok_r writes zero bytes into the text it cuts, so it works on a copy; a null text counts as
  // empty.
  std::string copy = text ? text : "";
  char* place = nullptr;
  bool first = true;
  // Each piece runs up to the next delimiter character, as strtok cuts them.
  auto next = [&](const char* delimiters) -> int {
    const char* piece = strtok_r(first ? copy.data() : nullptr, delimiters, &place);
    first = false;
    return piece ? std::atoi(piece) : 0;
  };
  auto nextPiece = [&](const char* delimiters) {
    const char* piece = strtok_r(first ? copy.data() : nullptr, delimiters, &place);
    first = false;
    return piece;
  };

  DateTimeParts p;
  bool dateRead = true;
  switch (format) {
    case 0:
      // The delimiter changes with each call because every piece starts where the last one ended.
      // "2024-03-05T14:07:09.250" gives 2024, 3 and 5 here, then 14, 7, 9 and 250 below.
      p.year = next("-");
      p.month = next("-");
      p.day = next("T");
      break;
    case 1:
      p.month = next("/");
      p.day = next("/");
      p.year = next(" ");
      break;
    case 2:
      p.day = next(".");
      p.month = next(".");
      p.year = next(" ");
      break;
    default: dateRead = false;
  }
  if (dateRead) {
    if (const char* hour = nextPiece(":")) {
      p.hour = std::atoi(hour);
      p.minute = next(":");
      p.second = next(".");
      if (const char* milliseconds = nextPiece(" ")) p.milliseconds = std::atoi(milliseconds);
    }
  }
  TimeB64 result;
  if (dateRead) {
    result.time = LocalTimeOf(p);
  } else {
    // Day 0 of January 1900 is what these zero fields say, so mktime aims at 31 December 1899 and
    // gives -1 if it cannot represent that.
    std::tm zero{};
    zero.tm_isdst = -1;
    result.time = std::mktime(&zero);
  }
  result.millitm = static_cast<std::uint16_t>(p.milliseconds);
  return result;
}

std::time_t SystemTimeToTimeT(const SYSTEMTIME& value) {
  return LocalTimeOf({value.wYear, value.wMonth, value.wDay, value.wHour, value.wMinute, value.wSecond, 0});
}

std::time_t OleDateToTimeT(DATE date) {
  const auto parts = PartsOfOleDate(date);
  return parts ? LocalTimeOf(*parts) : static_cast<std::time_t>(-1);
}

std::wstring CurrentDateTimeText(int type) {
  const std::tm now = LocalNow();
  const std::wstring date = Format(L"%i.%i.%i", now.tm_mday, now.tm_mon + 1, now.tm_year + 1900);
  const std::wstring time = Format(L"%i:%i:%i", now.tm_hour, now.tm_min, now.tm_sec);
  switch (type) {
    case 0: return date + L" " + time;
    case 1: return date;
    case 2: return time;
    // A negative flag means the run time does not know, and counts as "0".
    case 3: return now.tm_isdst > 0 ? L"1" : L"0";
    default: return std::wstring();
  }
}

// Takes the clock's milliseconds, moves them past the last stamp issued, and writes the local
// fields in base 62, finest first. 13 April 2024 09:05:07.250 in daylight saving time gives
// 24759f13021: 250 is "24", day of the year 103 is "f1", and year 124 is "02".
wchar_t* MakeTimeStampText() {
  static std::mutex mutex;
  static std::int64_t lastIssued = std::numeric_limits<std::int64_t>::min();

  std::int64_t milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(vellamora::GetClock().Now().time_since_epoch()).count();
  {
    // Two folders made in the same millisecond must not get the same name.
    std::lock_guard lock(mutex);
    // Also covers a clock set back: stamps then go on from the last one, a millisecond per call,
    // until the clock has caught up.
    if (milliseconds <= lastIssued) milliseconds = lastIssued + 1;
    lastIssued = milliseconds;
  }
  std::int64_t seconds = milliseconds / 1000;
  int rest = static_cast<int>(milliseconds % 1000);
  if (rest < 0) {
    rest += 1000;
    --seconds;
  }
  const std::time_t value = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&value, &local);

  std::string stamp;
  AppendBase62(stamp, static_cast<std::uint32_t>(rest), 2);
  AppendBase62(stamp, static_cast<std::uint32_t>(local.tm_sec));
  AppendBase62(stamp, static_cast<std::uint32_t>(local.tm_min));
  AppendBase62(stamp, static_cast<std::uint32_t>(local.tm_hour));
  // Days run to 365 and need two digits, as do milliseconds; seconds, minutes, hours and months
  // stay below 62 and fit in one.
  AppendBase62(stamp, static_cast<std::uint32_t>(local.tm_yday), 2);
  AppendBase62(stamp, static_cast<std::uint32_t>(local.tm_mon));
  AppendBase62(stamp, static_cast<std::uint32_t>(local.tm_year), 2);
  // Tells apart the two passes through the hour that is repeated when daylight saving ends.
  AppendBase62(stamp, local.tm_isdst > 0 ? 1u : 0u);
  return MultiByteToWideAlloc(stamp.c_str(), 0, 0);
}

char* EncodeBase62(std::int32_t value) {
  std::string digits;
  AppendBase62(digits, static_cast<std::uint32_t>(value));
  char* text = AllocText(static_cast<std::int32_t>(digits.size()) + 1);
  // Only the digits are copied, so the closing zero bytes must already be in what AllocText
  // returns. For -1 the digits are "3CFfg4".
  std::memcpy(text, digits.data(), digits.size());
  return text;
}

const wchar_t* YesNoText(bool value) { return value ? L"yes" : L"no"; }
const wchar_t* YesNoTextOfInt(int value) { return YesNoText(value != 0); }
bool IsYesText(const wchar_t* text) { return text && std::wcscmp(text, L"yes") == 0; }

char* CurrentUnixTimeText() {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(vellamora::GetClock().Now().time_since_epoch()).count();
  return Int64ToText(static_cast<std::int64_t>(seconds));
}
