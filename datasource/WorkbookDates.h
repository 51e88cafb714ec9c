#pragma once
// Workbooks keep dates, times and durations as day numbers and tell them
// apart by the cell's number format; a table shows them as the workbook's own
// program does, in the program's one form of dates (ValueTexts.h). A number
// formatted as a percentage shows as one too ("13%" for 0.125 under "0%").
#include <cstdint>
#include <string>
#include <string_view>

#include "datasource/ValueTexts.h"

namespace vellamora {

// How a number format shows a number: as a number, a date, a time of day,
// both, a duration in elapsed hours, minutes or seconds ("[h]:mm:ss"), or a
// percentage ("0.00%").
struct NumberFormatKind {
  enum Shape : std::uint8_t { Number, Date, Time, DateTime, Elapsed, Percent };
  Shape shape = Number;
  // Digits of a second the format shows (0 to 3); of a percentage, its decimals (0 to 30).
  std::uint8_t fractionDigits = 0;
  char elapsedUnit = 'h';  // the unit of the first figure of a duration: 'h', 'm' or 's'

  bool IsDate() const { return shape != Number && shape != Percent; }
  // In one byte, as the workbook readers keep it per cell.
  std::uint8_t Packed() const;
  static NumberFormatKind Unpack(std::uint8_t packed);
};

// The kind of a built-in number format (by its number) or of the format's code (numbers 164 and up).
NumberFormatKind ClassifyNumberFormat(int formatId, std::wstring_view code);
// Whether the format shows dates, times or durations.
inline bool IsDateFormat(int formatId, std::wstring_view code) { return ClassifyNumberFormat(formatId, code).IsDate(); }

// The number as its format shows it: a date, a time or a duration
// (FormattedSerialText), or a percentage; empty for a plain number, and for a
// number the format cannot show, which is then shown as a number.
std::wstring FormattedNumberText(double number, bool system1904, NumberFormatKind format);
// A fraction as a percentage with that many decimals, rounded as the
// workbook's program rounds (half away from zero, on its 15 significant
// digits): 0.125 "13%", 0.0005 with 1 decimal "0.1%".
std::wstring PercentText(double fraction, int decimals);

// The day number as the format shows it: "dd.mm.yyyy", "hh:mm:ss",
// "dd.mm.yyyy hh:mm:ss" (fractions of a second as far as the format shows
// them), or a duration "30:15:00"; in the 1904 system when asked, where a
// number below 0 is a date before 1904 (and a time below 0 a time with a
// minus). Empty for a number no date has (below 0 in the 1900 system, before
// the year 1 or past 9999), which is then shown as a number.
std::wstring FormattedSerialText(double serial, bool system1904, NumberFormatKind format);
// The same when the format is not known: a date, with the time of day when it has one.
std::wstring DateSerialText(double serial, bool system1904);
// The day number of a date and time (the ISO form of a cell of type "d"); false when it has none.
bool SerialOfCalendar(const CalendarValue& value, bool system1904, double& serial);

}  // namespace vellamora
