#pragma once
// Workbooks keep dates as day numbers and tell them apart by the cell's number
// format; a table shows them as dates.
#include <string>
#include <string_view>

namespace vellamora {

// Whether a number format (a built-in number, or the format's code for other
// numbers) shows dates or times.
bool IsDateFormat(int formatId, std::wstring_view code);
// The day number as "dd.mm.yyyy", "dd.mm.yyyy hh:mm:ss" when it has a time of
// day, or "hh:mm:ss" for a time alone; in the 1904 system when asked.
// Empty for a number no date has.
std::wstring DateSerialText(double serial, bool system1904);

}  // namespace vellamora
