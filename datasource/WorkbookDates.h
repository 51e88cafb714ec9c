#pragma once
// Workbooks keep dates, times and durations as day numbers and tell them
// apart by the cell's number format; a table shows them as the workbook's own
// program does, in the program's one form of dates (ValueTexts.h).
#include <cstdint>
#include <string>
#include <string_view>

#include "datasource/ValueTexts.h"

namespace vellamora {

// How a number format shows a number: as a number, a date, a time of day,
// both, or a duration in elapsed hours, minutes or seconds ("[h]:mm:ss").
struct NumberFormatKind {
  enum Shape : std::uint8_t { Number, Date, Time, DateTime, Elapsed };
  Shape shape = Number;
  std::uint8_t fractionDigits = 0;  // digits of a second the format shows (0 to 3)
  char elapsedUnit = 'h';           // the unit of the first figure of a duration: 'h', 'm' or 's'

  bool IsDate() const { return shape != Number; }
  // In one byte, as the workbook readers keep it per cell.
  std::uint8_t Packed() const;
  static NumberFormatKind Unpack(std::uint8_t packed);
};

// The kind of a built-in number format (by its number) or of the format's code (numbers 164 and up).
NumberFormatKind ClassifyNumberFormat(int formatId, std::wstring_view code);
// Whether the format shows dates, times or durations.
inline bool IsDateFormat(int formatId, std::wstring_view code) { return ClassifyNumberFormat(formatId, code).IsDate(); }

// The day number as the format shows it: "dd.mm.yyyy", "hh:mm:ss",
// "dd.mm.yyyy hh:mm:ss" (fractions of a second as far as the format shows
// them), or a duration "30:15:00"; in the 1904 system when asked. Empty for
// a number no date has (below 0 or past 9999), which is then shown as a number.
std::wstring FormattedSerialText(double serial, bool system1904, NumberFormatKind format);
// The same when the format is not known: a date, with the time of day when it has one.
std::wstring DateSerialText(double serial, bool system1904);
// The day number of a date and time (the ISO form of a cell of type "d"); false when it has none.
bool SerialOfCalendar(const CalendarValue& value, bool system1904, double& serial);

}  // namespace vellamora
