/*
 * Turns the numbers in workbook cells into the texts a table shows, and calendar values back into
 * day numbers. A format's number or code is first reduced to a small kind, which can be packed
 * into one byte and unpacked again when a cell is shown. That kind then picks the path: a
 * percentage is rounded on its decimal digits, while a day number is split into whole days and a
 * count of the smallest fraction of a second shown, then written by CalendarText. An empty text
 * means the number has no such form, and the caller shows it as a number. The functions share no
 * state beyond the constants.
 */
#include "datasource/WorkbookDates.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <cwctype>

namespace vellamora {

namespace {

// Day 0 of the 1900 system is 31 December 1899, and its day 60 a 29 February
// 1900 that never was: days from 61 on count from 30 December 1899.
constexpr std::int64_t kDays1900To1970 = 25569;
// Day 0 of the 1904 system is 1 January 1904 itself, and no day is skipped or added, so one offset
// serves its whole range.
constexpr std::int64_t kDays1904To1970 = 24107;
constexpr double kLastSerial = 2958466;  // 1 January 10000

std::int64_t UnixDaysOfSerial(std::int64_t days, bool system1904) {
  if (system1904) return days - kDays1904To1970;
  // Day 1 gives -25567, 1 January 1900. Days 60 and 61 both give -25508, 1 March 1900, since the
  // calendar has no day for number 60.
  return days - (days < 61 ? kDays1900To1970 - 1 : kDays1900To1970);
}

// Only c is folded to lower case, so the letter to compare with must be passed in lower case.
bool IsLetter(wchar_t c, wchar_t lower) { return std::towlower(static_cast<wint_t>(c)) == static_cast<wint_t>(lower); }

}  // namespace

// The shape takes the low three bits, the digits the next two and the unit the two above. Elapsed
// minutes with 2 digits make 4 + 16 + 32 = 52. A plain number without digits packs to 0, which
// XlsxDocument also uses for cells without a usable style.
std::uint8_t NumberFormatKind::Packed() const {
  // A percentage has no unit: its decimals take the five bits above the shape.
  if (shape == Percent) return static_cast<std::uint8_t>(shape | (std::min<std::uint8_t>(fractionDigits, 30) << 3));
  const std::uint8_t unit = elapsedUnit == 'm' ? 1 : elapsedUnit == 's' ? 2 : 0;
  return static_cast<std::uint8_t>(shape | (std::min<std::uint8_t>(fractionDigits, 3) << 3) | (unit << 5));
}

// Must mirror Packed bit for bit. The shape is read first, because it decides whether the upper
// bits are five bits of decimals or two of digits and two of unit: 52 gives Elapsed, 2 digits and
// 'm'.
NumberFormatKind NumberFormatKind::Unpack(std::uint8_t packed) {
  NumberFormatKind kind;
  kind.shape = static_cast<Shape>(packed & 0x07);
  if (kind.shape == Percent) {
    kind.fractionDigits = static_cast<std::uint8_t>(packed >> 3);
    return kind;
  }
  kind.fractionDigits = static_cast<std::uint8_t>((packed >> 3) & 0x03);
  const int unit = (packed >> 5) & 0x03;
  kind.elapsedUnit = unit == 1 ? 'm' : unit == 2 ? 's' : 'h';
  return kind;
}

// Built-in numbers are decided by the number alone and the code is not looked at. From 164 on the
// code is scanned once, noting which letters occur, and the shape is chosen from these notes at
// the end.
NumberFormatKind ClassifyNumberFormat(int formatId, std::wstring_view code) {
  NumberFormatKind kind;
  switch (formatId) {
    case 14:
    case 15:
    case 16:
    case 17: kind.shape = NumberFormatKind::Date; return kind;
    case 18:
    case 19:
    case 20:
    case 21:
    case 45: kind.shape = NumberFormatKind::Time; return kind;
    case 47:
      kind.shape = NumberFormatKind::Time;
      kind.fractionDigits = 1;
      return kind;
    case 22: kind.shape = NumberFormatKind::DateTime; return kind;
    case 46: kind.shape = NumberFormatKind::Elapsed; return kind;
    case 9:
    case 10:
      kind.shape = NumberFormatKind::Percent;
      kind.fractionDigits = formatId == 10 ? 2 : 0;
      return kind;
    default: break;
  }
  // The built-in formats of East Asian workbooks: times from 32 to 35, dates around them.
  if ((formatId >= 27 && formatId <= 31) || formatId == 36 || (formatId >= 50 && formatId <= 58)) {
    kind.shape = NumberFormatKind::Date;
    return kind;
  }
  if (formatId >= 32 && formatId <= 35) {
    kind.shape = NumberFormatKind::Time;
    return kind;
  }
  if (formatId < 164) return kind;
  // Letters of dates and times outside quoted text, escapes and [colour] or
  // [$-locale] sections; the first section decides.
  bool dateLetters = false, timeLetters = false, monthOrMinute = false, elapsed = false, percent = false;
  bool point = false;
  int decimals = 0;  // digit places after the decimal point
  char unit = 'h';
  int fraction = 0;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const wchar_t c = code[i];
    if (c == L'"') {
      const std::size_t end = code.find(L'"', i + 1);
      // A quote without its end stops the scan, and what was found before it still decides.
      if (end == std::wstring_view::npos) break;
      i = end;
    } else if (c == L'\\' || c == L'_' || c == L'*') {
      // The character after a backslash, an underscore or an asterisk is a literal, a width or a
      // filler, so it is stepped over: the d of "\d" is no day.
      ++i;
    } else if (c == L'[') {
      const std::size_t end = code.find(L']', i + 1);
      if (end == std::wstring_view::npos) break;
      const std::wstring_view inside = code.substr(i + 1, end - i - 1);
      if (!inside.empty() && (IsLetter(inside[0], L'h') || IsLetter(inside[0], L'm') || IsLetter(inside[0], L's'))) {
        // Elapsed hours, minutes or seconds: a duration.
        if (!elapsed) unit = static_cast<char>(std::towlower(static_cast<wint_t>(inside[0])));
        elapsed = true;
      }
      // Stepping to the closing bracket keeps letters inside it, such as the d of "[Red]", from
      // counting as date letters.
      i = end;
    } else if (c == L';') {
      break;
    } else if (c == L'%') {
      percent = true;
    } else if (c == L'.') {
      point = true;
    } else if (point && !percent && (c == L'0' || c == L'#' || c == L'?')) {
      // Places count between the point and the percent sign, so "0.00%" gives 2. The count is used
      // for percentages alone; the zeros of "ss.00" land here too and do no harm.
      ++decimals;
    } else if (IsLetter(c, L'y') || IsLetter(c, L'd')) {
      dateLetters = true;
    } else if (IsLetter(c, L'h')) {
      timeLetters = true;
    } else if (IsLetter(c, L's')) {
      timeLetters = true;
      // Fractions of a second: "ss.0", "ss.00", "ss.000".
      std::size_t at = i;
      while (at < code.size() && IsLetter(code[at], L's')) ++at;
      if (at < code.size() && code[at] == L'.') {
        int digits = 0;
        for (++at; at < code.size() && code[at] == L'0'; ++at) ++digits;
        fraction = std::max(fraction, std::min(digits, 3));
      }
    } else if (IsLetter(c, L'm')) {
      monthOrMinute = true;
    }
  }
  kind.fractionDigits = static_cast<std::uint8_t>(fraction);
  // The order of these tests matters. "[h]:mm" also has an m and must stay a duration, and "hh:mm"
  // must be a time before a lone m is taken for a month. A percentage comes last, when no date or
  // time letter was found.
  if (elapsed) {
    kind.shape = NumberFormatKind::Elapsed;
    kind.elapsedUnit = unit;
  } else if (dateLetters && timeLetters) {
    kind.shape = NumberFormatKind::DateTime;
  } else if (dateLetters) {
    kind.shape = NumberFormatKind::Date;
  } else if (timeLetters) {
    kind.shape = NumberFormatKind::Time;  // "m" next to hours or seconds is minutes
  } else if (monthOrMinute) {
    kind.shape = NumberFormatKind::Date;  // "mmm" alone is a month
  } else if (percent) {
    kind.shape = NumberFormatKind::Percent;
    kind.fractionDigits = static_cast<std::uint8_t>(std::min(decimals, 30));
  }
  return kind;
}

// Works on the decimal digits as text, so that rounding sees what the workbook shows and not the
// binary value. For 0.125 with no decimals the digits are "125000000000000" with exponent 1; two
// are kept, the next is 5, and "12" becomes "13".
std::wstring PercentText(double fraction, int decimals) {
  const double percent = fraction * 100;
  if (!std::isfinite(percent)) return NumberText(percent) + L"%";
  // The number as the workbook's program holds it, to 15 significant digits.
  char scientific[64];
  // Fifteen digits drop the noise of the multiplication: 0.29 times 100 is 28.999999999999996 in
  // binary and becomes 29.0000000000000 here. Without this a value meant to lie on a half could
  // round down.
  std::snprintf(scientific, sizeof scientific, "%.14e", std::fabs(percent));
  std::string digits;
  for (const char* at = scientific; *at && *at != 'e'; ++at)
    if (*at != '.') digits += *at;
  const int exponent = std::atoi(std::strchr(scientific, 'e') + 1);
  // Digits before the point, then rounded half away from zero to the decimals shown.
  const int whole = exponent + 1;
  // May be zero or negative for small values. 0.0005 with 1 decimal is 5e-02 percent, so no digit
  // is kept, yet the first one dropped is 5 and rounds up to "1", later shown as "0.1". Below zero
  // even rounding cannot reach the last decimal.
  const int kept = whole + decimals;
  std::string shown;  // the digits kept, the point counted from their end
  if (kept < 0) {
    shown.clear();
  } else if (kept >= static_cast<int>(digits.size())) {
    shown = digits + std::string(static_cast<std::size_t>(kept) - digits.size(), '0');
  } else {
    shown = digits.substr(0, static_cast<std::size_t>(kept));
    if (digits[static_cast<std::size_t>(kept)] >= '5') {
      int at = kept - 1;
      // The carry runs left through nines. 0.999 with no decimals keeps "99", turns it into "00"
      // and gets a new leading 1, giving "100".
      for (; at >= 0 && shown[static_cast<std::size_t>(at)] == '9'; --at) shown[static_cast<std::size_t>(at)] = '0';
      if (at >= 0)
        ++shown[static_cast<std::size_t>(at)];
      else
        shown.insert(shown.begin(), '1');
    }
  }
  // Zeros on the left guarantee one digit before the point, so both cuts below stay within the
  // text.
  if (static_cast<int>(shown.size()) < decimals + 1)
    shown.insert(0, static_cast<std::size_t>(decimals + 1) - shown.size(), '0');
  std::string integer = shown.substr(0, shown.size() - static_cast<std::size_t>(decimals));
  const std::size_t lead = integer.find_first_not_of('0');
  integer = lead == std::string::npos ? "0" : integer.substr(lead);
  std::string text = integer;
  if (decimals > 0) text += "." + shown.substr(shown.size() - static_cast<std::size_t>(decimals));
  // A value shown as nothing but zeros has no sign.
  if (percent < 0 && text.find_first_not_of("0.") != std::string::npos) text.insert(text.begin(), '-');
  return std::wstring(text.begin(), text.end()) + L"%";
}

// A plain number needs no test here: FormattedSerialText returns an empty text for it.
std::wstring FormattedNumberText(double number, bool system1904, NumberFormatKind format) {
  if (format.shape == NumberFormatKind::Percent) return PercentText(number, format.fractionDigits);
  return FormattedSerialText(number, system1904, format);
}

std::wstring FormattedSerialText(double serial, bool system1904, NumberFormatKind format) {
  if (!std::isfinite(serial) || !format.IsDate()) return {};
  // Time is counted in whole units of the last digit shown, 1 to 1000 to the second, so rounding
  // happens once and the clock fields come from integer division.
  const double scale = std::pow(10.0, format.fractionDigits);
  const double perDay = 86400.0 * scale;
  CalendarValue value;
  auto setClock = [&](std::int64_t units) {
    const std::int64_t whole = units / static_cast<std::int64_t>(scale);
    // Hours are not reduced to a day, which durations need: 1.25 days is 108000 seconds and gives
    // 30 hours.
    value.hours = whole / 3600;
    value.minutes = static_cast<int>(whole / 60 % 60);
    value.seconds = static_cast<int>(whole % 60);
    value.nanoseconds = static_cast<std::uint32_t>((units % static_cast<std::int64_t>(scale)) *
                                                   static_cast<std::int64_t>(1000000000 / scale));
  };
  if (format.shape == NumberFormatKind::Elapsed) {
    // A duration counts from zero in its unit, and may be negative.
    if (std::fabs(serial) >= kLastSerial) return {};
    // The absolute value is rounded, so a negative duration rounds as its positive twin does; one
    // that rounds to zero loses its minus.
    std::int64_t units = std::llround(std::fabs(serial) * perDay);
    value.shape = CalendarValue::Span;
    value.negative = serial < 0 && units != 0;
    setClock(units);
    if (format.elapsedUnit == 'h') return CalendarText(value);
    std::wstring text = value.negative ? L"-" : L"";
    wchar_t buffer[64];
    const std::int64_t seconds = units / static_cast<std::int64_t>(scale);
    // Here the first figure takes the whole duration: 0.0625 days is 5400 seconds, shown as
    // "90:00" in minutes or "5400" in seconds.
    if (format.elapsedUnit == 'm')
      std::swprintf(buffer, 64, L"%lld:%02lld", static_cast<long long>(seconds / 60),
                    static_cast<long long>(seconds % 60));
    else
      std::swprintf(buffer, 64, L"%lld", static_cast<long long>(seconds));
    return text + buffer;
  }
  // The 1904 system counts back from its first day: a number below 0 is a day before 1904.
  if ((serial < 0 && !system1904) || serial >= kLastSerial) return {};
  if (format.shape == NumberFormatKind::Time && serial < 0) {
    // A time below zero, which that system shows with a minus.
    std::int64_t units = std::llround(std::fmod(-serial, 1.0) * perDay) % static_cast<std::int64_t>(perDay);
    // A span is used because it can carry the minus. Whole days are already dropped, so -0.25 and
    // -1.25 both show "-06:00:00".
    value.shape = CalendarValue::Span;
    value.negative = units != 0;
    setClock(units);
    return CalendarText(value);
  }
  // Rounds down and not toward zero: -0.25 in the 1904 system is day -1 with 0.75 of a day, 18:00
  // on 31 December 1903.
  std::int64_t days = static_cast<std::int64_t>(std::floor(serial));
  if (format.shape != NumberFormatKind::Date) {
    // The time shown is rounded to what the format shows, carrying into the day.
    std::int64_t units = std::llround((serial - static_cast<double>(days)) * perDay);
    // A fraction of 0.999999 rounds to 86400 seconds. Without the carry the clock would read
    // 24:00:00 on the day before.
    if (units >= static_cast<std::int64_t>(perDay)) {
      ++days;
      units -= static_cast<std::int64_t>(perDay);
    }
    setClock(units);
  }
  if (format.shape == NumberFormatKind::Time) {
    value.shape = CalendarValue::Time;
    return CalendarText(value);
  }
  int month = 0, day = 0;
  CivilFromDays(UnixDaysOfSerial(days, system1904), value.year, month, day);
  // The earlier limit is not enough. The 1904 system leaves the year 9999 1462 day numbers sooner,
  // its negative numbers can fall before the year 1, and the carry above can reach 1 January
  // 10000.
  if (value.year < 1 || value.year > 9999) return {};
  value.month = month;
  value.day = day;
  value.shape = format.shape == NumberFormatKind::Date ? CalendarValue::Date : CalendarValue::DateTime;
  return CalendarText(value);
}

std::wstring DateSerialText(double serial, bool system1904) {
  if (!std::isfinite(serial) || (serial < 0 && !system1904) || serial >= kLastSerial) return {};
  NumberFormatKind format;
  const double days = std::floor(serial);
  // Rounded to seconds as the chosen format will be, so a remainder under half a second counts as
  // a plain date.
  const bool timeOfDay = std::llround((serial - days) * 86400.0) != 0;
  if (!timeOfDay)
    format.shape = NumberFormatKind::Date;
  else if (days == 0 && !system1904)
    format.shape = NumberFormatKind::Time;  // day 0 of the 1900 system holds times alone
  else
    format.shape = NumberFormatKind::DateTime;
  return FormattedSerialText(serial, system1904, format);
}

// The way back from UnixDaysOfSerial. A time alone becomes a fraction of a day; a span or an
// infinite value has no day number. On false the serial is left unchanged.
bool SerialOfCalendar(const CalendarValue& value, bool system1904, double& serial) {
  const double time =
      (static_cast<double>(value.hours) * 3600 + value.minutes * 60 + value.seconds + value.nanoseconds / 1e9) /
      86400.0;
  if (value.shape == CalendarValue::Time) {
    serial = time;
    return true;
  }
  if (value.shape != CalendarValue::Date && value.shape != CalendarValue::DateTime) return false;
  // The calendar functions count a year 0, which is 1 BC, so 44 BC is passed as -43.
  const std::int64_t unixDays = DaysFromCivil(value.beforeChrist ? 1 - value.year : value.year,
                                              static_cast<unsigned>(value.month), static_cast<unsigned>(value.day));
  std::int64_t days = system1904 ? unixDays + kDays1904To1970 : unixDays + kDays1900To1970;
  // 28 February 1900 comes to 60 and is moved to 59, while 1 March stays at 61. Number 60 is thus
  // never produced.
  if (!system1904 && days < 61) --days;
  if (days < 0) return false;
  serial = static_cast<double>(days) + time;
  return true;
}

}  // namespace vellamora
