/*
 * Turns numbers, truth values and calendar values into texts, and reads calendar texts back.
 * Numbers get the shortest digits that read back as the same value, and LayOutDigits then chooses
 * plain or scientific notation. CalendarText orders dates by the DbUsesEnglishDates setting, while
 * CalendarIsoText puts the year first regardless, the order ParseCalendarText reads. The parser is
 * made of small readers that share one position and move it past what they accept; apart from the
 * infinities, a text is valid only if that position reaches its end.
 */
#include "datasource/ValueTexts.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "datasource/DbValue.h"

namespace vellamora {

namespace {

// The shortest digits of a number and its decimal exponent, written in the
// notation a reader expects: plain for everyday magnitudes, else scientific.
std::wstring LayOutDigits(const char* scientific) {
  // scientific: "-d.dddde-XX"
  std::string text(scientific);
  bool negative = false;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    text.erase(0, 1);
  }
  // The text must contain an "e", which is why ShortestText answers NaN and the infinities itself
  // before calling this.
  const std::size_t e = text.find('e');
  std::string digits;
  for (std::size_t i = 0; i < e; ++i)
    if (text[i] != '.') digits += text[i];
  const int exponent = std::atoi(text.c_str() + e + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = negative ? "-" : "";
  // Plain notation covers exponents from -6 to 14: 1e14 is written with all its zeros, 1e15
  // becomes "1E+15" and 0.0000001 becomes "1E-07".
  if (exponent >= 15 || exponent < -6) {
    out += digits[0];
    if (digits.size() > 1) out += "." + digits.substr(1);
    char tail[16];
    std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    out += tail;
  } else if (exponent >= 0) {
    // The number of digits before the decimal point. 1500 arrives as "1.5e+03": digits "15", whole
    // 4, so two zeros are added. 12.5 arrives as "1.25e+01": digits "125", whole 2, so the point
    // goes after "12".
    const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) {
      out += digits + std::string(whole - digits.size(), '0');
    } else {
      out += digits.substr(0, whole) + "." + digits.substr(whole);
    }
  } else {
    // 0.05 arrives as "5e-02": one zero after the point, then the digit.
    out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  return std::wstring(out.begin(), out.end());
}

template <typename Number>
std::wstring ShortestText(Number value) {
  if (std::isnan(value)) return L"NaN";
  if (std::isinf(value)) return value > 0 ? L"Infinity" : L"-Infinity";
  // Negative zero compares equal to 0 as well, so it loses its sign here.
  if (value == 0) return L"0";
  char buffer[64] = {};
  // std::to_chars writes no terminating null, so one byte is held back for the one set below.
  const auto [end, code] = std::to_chars(buffer, buffer + sizeof buffer - 1, value, std::chars_format::scientific);
  if (code != std::errc()) return L"";
  *end = 0;
  return LayOutDigits(buffer);
}

// Written digit by digit: a wide printf sets up a converter at every call.
void AppendNumber(std::wstring& out, std::int64_t value, int width) {
  wchar_t digits[24];
  int count = 0;
  const bool negative = value < 0;
  // Negated as unsigned, because the smallest int64 has no positive counterpart in its own type.
  std::uint64_t rest = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  do {
    digits[count++] = static_cast<wchar_t>(L'0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (negative) out += L'-';
  // The width is a minimum, not a limit, and does not count the sign: with width 2, 5 gives "05"
  // and 123 stays "123".
  for (int pad = count; pad < width; ++pad) out += L'0';
  while (count > 0) out += digits[--count];
}

void AppendDate(std::wstring& out, const CalendarValue& value) {
  // 9 March 2024 reads 03/09/2024 with English dates and 09.03.2024 without.
  if (DbUsesEnglishDates()) {
    AppendNumber(out, value.month, 2);
    out += L'/';
    AppendNumber(out, value.day, 2);
    out += L'/';
  } else {
    AppendNumber(out, value.day, 2);
    out += L'.';
    AppendNumber(out, value.month, 2);
    out += L'.';
  }
  AppendNumber(out, value.year, 4);
}

void AppendTime(std::wstring& out, const CalendarValue& value) {
  AppendNumber(out, value.hours, 2);
  out += L':';
  AppendNumber(out, value.minutes, 2);
  out += L':';
  AppendNumber(out, value.seconds, 2);
  if (value.nanoseconds != 0) {
    std::wstring digits;
    // Padded to nine places before the trailing zeros go, so the leading ones survive: 50000000
    // nanoseconds become "050000000" and then ".05".
    AppendNumber(digits, value.nanoseconds, 9);
    while (!digits.empty() && digits.back() == L'0') digits.pop_back();
    out += L'.' + digits;
  }
}

// "+03:00", "-05:30", "+02:30:17": hours and minutes always, seconds when there are any.
void AppendOffset(std::wstring& out, int offsetSeconds) {
  const int seconds = std::abs(offsetSeconds);
  out += offsetSeconds < 0 ? L'-' : L'+';
  AppendNumber(out, seconds / 3600, 2);
  out += L':';
  AppendNumber(out, seconds / 60 % 60, 2);
  if (seconds % 60 != 0) {
    out += L':';
    AppendNumber(out, seconds % 60, 2);
  }
}

// Digits from the position; false when there are none. At most the count given.
bool ReadDigits(std::wstring_view text, std::size_t& at, std::int64_t& value, std::size_t most = 18) {
  const std::size_t start = at;
  value = 0;
  // The default of 18 digits keeps the value within an int64. Digits beyond the limit stay for the
  // next reader: with a limit of 2, "0530" gives 05 and leaves "30".
  while (at < text.size() && at - start < most && text[at] >= L'0' && text[at] <= L'9') {
    value = value * 10 + (text[at] - L'0');
    ++at;
  }
  return at > start;
}

// Moves on only when the character matches, so it also serves to test for an optional sign.
bool Expect(std::wstring_view text, std::size_t& at, wchar_t c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

// "HH:MM:SS[.fffffffff]" from the position, hours of any length.
bool ReadClock(std::wstring_view text, std::size_t& at, CalendarValue& value) {
  std::int64_t hours = 0, minutes = 0, seconds = 0;
  if (!ReadDigits(text, at, hours) || !Expect(text, at, L':') || !ReadDigits(text, at, minutes, 2)) return false;
  // Seconds may be left out: "12:30" reads as 12:30:00.
  if (at < text.size() && text[at] == L':') {
    ++at;
    if (!ReadDigits(text, at, seconds, 2)) return false;
  }
  // A second of 60 is accepted, as in a leap second.
  if (minutes > 59 || seconds > 60) return false;
  value.hours = hours;
  value.minutes = static_cast<int>(minutes);
  value.seconds = static_cast<int>(seconds);
  value.nanoseconds = 0;
  if (at < text.size() && (text[at] == L'.' || text[at] == L',')) {
    ++at;
    std::uint32_t nanos = 0;
    int digits = 0;
    while (at < text.size() && text[at] >= L'0' && text[at] <= L'9') {
      // Digits after the ninth are passed over without rounding, so a longer fraction still reads.
      if (digits < 9) {
        nanos = nanos * 10 + static_cast<std::uint32_t>(text[at] - L'0');
        ++digits;
      }
      ++at;
    }
    if (digits == 0) return false;
    // Scales a short fraction up to nanoseconds: ".5" gives 5 and then 500000000.
    for (; digits < 9; ++digits) nanos *= 10;
    value.nanoseconds = nanos;
  }
  return true;
}

// "+03", "+0530", "-05:30", "Z" from the position.
bool ReadOffset(std::wstring_view text, std::size_t& at, CalendarValue& value) {
  // An absent offset is no error: hasOffset stays unset and the position does not move, so the
  // caller's end check catches any stray characters.
  if (at >= text.size()) return true;
  if (text[at] == L'Z') {
    ++at;
    value.hasOffset = true;
    value.offsetSeconds = 0;
    return true;
  }
  if (text[at] != L'+' && text[at] != L'-') return true;
  const int sign = text[at] == L'-' ? -1 : 1;
  ++at;
  std::int64_t hours = 0, minutes = 0, seconds = 0;
  if (!ReadDigits(text, at, hours, 2)) return false;
  if (at < text.size() && text[at] == L':') ++at;
  // The result is ignored because minutes are optional: "+03" leaves them at 0.
  ReadDigits(text, at, minutes, 2);
  if (at < text.size() && text[at] == L':') {  // the seconds of an old local mean time
    ++at;
    if (!ReadDigits(text, at, seconds, 2)) return false;
  }
  if (minutes > 59 || seconds > 59) return false;
  value.hasOffset = true;
  // The sign applies to the whole sum: "-05:30" gives -(18000 + 1800) = -19800.
  value.offsetSeconds = sign * static_cast<int>(hours * 3600 + minutes * 60 + seconds);
  return true;
}

}  // namespace

// Counts days from 1970-01-01, which is day 0. Years are taken to start in March, so that a leap
// day falls at the end of a year and does not shift the months before it.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  // Rounds down for negative years too: year -1 falls in era -1 as its year 399, which keeps
  // yearOfEra from 0 to 399.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // For 1970-01-01 the year becomes 1969: era 4, year 369 of it, day 306 of that year. That makes
  // 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// The inverse of DaysFromCivil, with the same March years and 400-year eras of 146097 days.
void CivilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  // The leap days passed so far are taken out before dividing by 365. Day 0 has dayOfEra 135080,
  // which gives (135080 - 92 + 3 - 0) / 365 = 369.
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  // January and February were counted in the year that began the March before, so they get one
  // year back.
  year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

std::wstring NumberText(double value) { return ShortestText(value); }

std::wstring SignedText(std::int64_t value) {
  std::wstring text;
  AppendNumber(text, value, 1);
  return text;
}

std::wstring UnsignedText(std::uint64_t value) {
  wchar_t digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<wchar_t>(L'0' + value % 10);
    value /= 10;
  } while (value != 0);
  std::wstring text;
  while (count > 0) text += digits[--count];
  return text;
}

// Works on the float itself: 0.1f gives "0.1", whereas widening it to double first would bring out
// the digits of its rounding error.
std::wstring FloatText(float value) { return ShortestText(value); }

const wchar_t* TruthText(bool value) { return value ? L"TRUE" : L"FALSE"; }

std::wstring CalendarText(const CalendarValue& value) {
  std::wstring out;
  switch (value.shape) {
    case CalendarValue::Infinite: return L"infinity";
    case CalendarValue::MinusInfinite: return L"-infinity";
    case CalendarValue::Span:
      // A span returns from here, so it never gets an offset or a BC mark.
      if (value.negative) out += L'-';
      AppendTime(out, value);
      return out;
    case CalendarValue::Time: AppendTime(out, value); break;
    case CalendarValue::Date: AppendDate(out, value); break;
    case CalendarValue::DateTime:
      AppendDate(out, value);
      out += L' ';
      AppendTime(out, value);
      break;
  }
  // The offset goes before the BC mark, since ParseCalendarText takes " BC" off the end of the
  // text before it reads the rest.
  if (value.hasOffset) AppendOffset(out, value.offsetSeconds);
  if (value.beforeChrist && value.shape != CalendarValue::Time) out += L" BC";
  return out;
}

// Gives for example "2024-03-09 14:05:00.5+01:00", which ParseCalendarText reads back.
std::wstring CalendarIsoText(const CalendarValue& value) {
  wchar_t buffer[96];
  std::wstring text;
  auto time = [&] {
    std::swprintf(buffer, 96, L"%02lld:%02d:%02d", static_cast<long long>(value.hours), value.minutes, value.seconds);
    text += buffer;
    if (value.nanoseconds) {
      std::swprintf(buffer, 96, L".%09u", value.nanoseconds);
      // The nanoseconds are not 0 here, so the trim below meets another digit before it reaches
      // the point.
      std::wstring fraction = buffer;
      while (fraction.back() == L'0') fraction.pop_back();
      text += fraction;
    }
  };
  switch (value.shape) {
    case CalendarValue::Infinite: return L"infinity";
    case CalendarValue::MinusInfinite: return L"-infinity";
    case CalendarValue::Span:
      if (value.negative) text += L'-';
      time();
      return text;
    case CalendarValue::Time: time(); break;
    default:
      std::swprintf(buffer, 96, L"%04lld-%02d-%02d", static_cast<long long>(value.year), value.month, value.day);
      text += buffer;
      if (value.shape == CalendarValue::DateTime) {
        text += L' ';
        time();
      }
      break;
  }
  if (value.hasOffset) AppendOffset(text, value.offsetSeconds);
  if (value.beforeChrist) text += L" BC";
  return text;
}

bool ParseCalendarText(std::wstring_view text, CalendarValue::Shape shape, CalendarValue& value) {
  // Reset first, so that nothing from an earlier value survives. After a false the fields may be
  // partly filled and should not be used.
  value = CalendarValue{};
  while (!text.empty() && text.front() == L' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == L' ') text.remove_suffix(1);
  if (text == L"infinity" || text == L"+infinity") {
    value.shape = CalendarValue::Infinite;
    return true;
  }
  if (text == L"-infinity") {
    value.shape = CalendarValue::MinusInfinite;
    return true;
  }
  if (text.size() > 3 && text.substr(text.size() - 3) == L" BC") {
    value.beforeChrist = true;
    text.remove_suffix(3);
  }
  std::size_t at = 0;
  if (shape == CalendarValue::Time || shape == CalendarValue::Span) {
    // A time of day, or a span that no clock shows: negative, or a day and more.
    const bool negative = Expect(text, at, L'-');
    if (!ReadClock(text, at, value) || !ReadOffset(text, at, value) || at != text.size()) return false;
    value.negative = negative;
    // The shape may differ from the one asked for: "25:00:00" or "-01:00:00" read as Time comes
    // back as Span.
    value.shape =
        negative || value.hours > 23 || shape == CalendarValue::Span ? CalendarValue::Span : CalendarValue::Time;
    return !value.beforeChrist;
  }
  std::int64_t year = 0, month = 0, day = 0;
  const bool negativeYear = Expect(text, at, L'-');
  if (!ReadDigits(text, at, year) || !Expect(text, at, L'-') || !ReadDigits(text, at, month, 2) ||
      !Expect(text, at, L'-') || !ReadDigits(text, at, day, 2))
    return false;
  if (month > 12 || day > 31) return false;
  value.year = negativeYear ? -year : year;
  value.month = static_cast<int>(month);
  value.day = static_cast<int>(day);
  value.shape = CalendarValue::Date;
  // The text has the last word: a clock makes it a DateTime even when Date was asked for, and a
  // bare date becomes a DateTime only on request.
  if (at < text.size() && (text[at] == L' ' || text[at] == L'T')) {
    ++at;
    // Hour 24 passes, as in "24:00:00", while 25 fails; for a plain time, 24 hours already count
    // as a span.
    if (!ReadClock(text, at, value) || value.hours > 24) return false;
    value.shape = CalendarValue::DateTime;
  } else if (shape == CalendarValue::DateTime) {
    value.shape = CalendarValue::DateTime;
  }
  if (!ReadOffset(text, at, value)) return false;
  if (at < text.size() && text.substr(at) == L" BC") {
    value.beforeChrist = true;
    at = text.size();
  }
  return at == text.size();
}

}  // namespace vellamora
