#pragma once
// The display texts of values as every data source gives them: databases of
// each engine and workbooks show a number, a truth value, a date, a time or a
// time span in one and the same form, so that a recipient table reads alike
// whichever source it came from.
#include <cstdint>
#include <string>
#include <string_view>

namespace vellamora {

// A number in the fewest digits that read back as the same number: plain
// notation from 0.000001 up to below 10^15 ("0.0001", "2.5", "79000000001"),
// else with an exponent ("1E-07", "1.5E+25"); "NaN", "Infinity", "-Infinity".
std::wstring NumberText(double value);
// The same for a single-precision number (the fewest digits that read back
// as the same single-precision number).
std::wstring FloatText(float value);
// Whole numbers in decimal, a minus before negative ones.
std::wstring SignedText(std::int64_t value);
std::wstring UnsignedText(std::uint64_t value);
// "TRUE" or "FALSE".
const wchar_t* TruthText(bool value);

// A date, a time of day, both, or a span of time, as a source holds it.
struct CalendarValue {
  enum Shape : std::uint8_t { Date, Time, DateTime, Span, Infinite, MinusInfinite };
  Shape shape = Date;
  std::int64_t year = 0;  // as written; with beforeChrist the year before the era
  int month = 0, day = 0;
  bool beforeChrist = false;
  bool negative = false;   // a span below zero
  std::int64_t hours = 0;  // a span may hold more than 23
  int minutes = 0, seconds = 0;
  std::uint32_t nanoseconds = 0;
  bool hasOffset = false;
  int offsetSeconds = 0;  // east of UTC (an old local mean time has seconds)
};

// "31.12.1999" (the month first, "12/31/1999", under the English language),
// "08:09:10", "31.12.1999 08:09:10", a span "-05:00:00" or "100:00:00";
// fractions of seconds without trailing zeros (".123"), an offset as
// "+03:00" (with its seconds when it has any: "+02:30:17"), years before the
// era with " BC"; "infinity", "-infinity".
std::wstring CalendarText(const CalendarValue& value);
// Reads the text forms engines give: "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS[.f]"
// (or with "T"), either with an offset ("+03", "-05:30", "Z") and " BC",
// "[-]H:MM:SS[.f]" (hours past 23 allowed), "infinity", "-infinity". The shape
// asked for tells a time of day from a span: shape Time reads a span when the
// text is one (negative or 24 hours and more). False when the text is none of these.
bool ParseCalendarText(std::wstring_view text, CalendarValue::Shape shape, CalendarValue& value);

// Days from 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day);
void CivilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day);

// The ISO form engines read ("2024-03-05 14:07:09.5+03:00", "-05:00:00",
// "0044-03-15 BC", "infinity"): what is bound to give a value back.
std::wstring CalendarIsoText(const CalendarValue& value);

}  // namespace vellamora
