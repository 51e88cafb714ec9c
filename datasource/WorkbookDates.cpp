#include "datasource/WorkbookDates.h"

#include <cmath>
#include <cstdio>
#include <cwctype>

namespace vellamora {

namespace {

// The civil date of a count of days since 1970-01-01.
void CivilFromDays(long long days, int& year, int& month, int& day) {
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

bool IsDateFormat(int formatId, std::wstring_view code) {
  if ((formatId >= 14 && formatId <= 22) || (formatId >= 27 && formatId <= 36) || (formatId >= 45 && formatId <= 47) ||
      (formatId >= 50 && formatId <= 58))
    return true;
  if (formatId < 164) return false;
  // Letters of dates and times outside quoted text, escapes and [colour] or [$-locale] sections.
  for (std::size_t i = 0; i < code.size(); ++i) {
    const wchar_t c = code[i];
    if (c == L'"') {
      const std::size_t end = code.find(L'"', i + 1);
      if (end == std::wstring_view::npos) return false;
      i = end;
    } else if (c == L'\\' || c == L'_' || c == L'*') {
      ++i;
    } else if (c == L'[') {
      const std::size_t end = code.find(L']', i + 1);
      if (end == std::wstring_view::npos) return false;
      const std::wstring_view inside = code.substr(i + 1, end - i - 1);
      if (!inside.empty() && (inside[0] == L'h' || inside[0] == L'H' || inside[0] == L'm' || inside[0] == L'M' ||
                              inside[0] == L's' || inside[0] == L'S'))
        return true;  // elapsed hours, minutes or seconds
      i = end;
    } else if (c == L';') {
      return false;  // the first section decides
    } else {
      const wchar_t lower = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
      if (lower == L'd' || lower == L'm' || lower == L'y' || lower == L'h' || lower == L's') return true;
    }
  }
  return false;
}

std::wstring DateSerialText(double serial, bool system1904) {
  if (!std::isfinite(serial) || serial < 0 || serial >= 2958466) return {};
  long long days = static_cast<long long>(std::floor(serial));
  long long seconds = std::llround((serial - static_cast<double>(days)) * 86400.0);
  if (seconds >= 86400) {
    ++days;
    seconds -= 86400;
  }
  // Day 0 of the 1900 system is 1899-12-31, and its day 60 a 29 February 1900 that never was.
  long long fromEpoch;
  if (system1904)
    fromEpoch = days - 24107;
  else
    fromEpoch = days - (days < 61 ? 25568 : 25569);
  wchar_t text[40];
  const int h = static_cast<int>(seconds / 3600), m = static_cast<int>(seconds / 60 % 60), s = static_cast<int>(seconds % 60);
  if (days == 0 && !system1904 && seconds > 0) {
    std::swprintf(text, 40, L"%02d:%02d:%02d", h, m, s);
    return text;
  }
  int year = 0, month = 0, day = 0;
  CivilFromDays(fromEpoch, year, month, day);
  if (seconds == 0)
    std::swprintf(text, 40, L"%02d.%02d.%04d", day, month, year);
  else
    std::swprintf(text, 40, L"%02d.%02d.%04d %02d:%02d:%02d", day, month, year, h, m, s);
  return text;
}

}  // namespace vellamora
