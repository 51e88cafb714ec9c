#pragma once
// Date and time texts: display forms of the date records the program meets
// (database time stamps, system times, C run-time times, OLE dates), three
// text forms read back, the current date for message templates, and short
// time stamps for folder and file names.
//
// slashForm false gives the dot form (day.month.year), true the slash form
// (month/day/year). The type says what the text holds: 0 date and time, 1
// date, 2 time of day, 3 time with fraction, 4 the ISO form (time records
// only, slash form only); any other type gives an empty text. Fractions are
// printed as milliseconds, three digits, the form ParseDateTimeText reads.
#include <cstdint>
#include <ctime>
#include <string>

// The system's date-time record; wDayOfWeek is not read here.
struct SYSTEMTIME {
  std::uint16_t wYear = 0;
  std::uint16_t wMonth = 0;
  std::uint16_t wDayOfWeek = 0;
  std::uint16_t wDay = 0;
  std::uint16_t wHour = 0;
  std::uint16_t wMinute = 0;
  std::uint16_t wSecond = 0;
  std::uint16_t wMilliseconds = 0;
};

// An OLE date: days since 30 December 1899, the time of day as the fraction.
using DATE = double;

// SQL_TIMESTAMP_STRUCT of the ODBC headers (fraction in nanoseconds).
struct tagTIMESTAMP_STRUCT;

// Seconds since 1970 with their milliseconds; timezone and dstflag stay 0.
struct TimeB64 {
  std::int64_t time = 0;
  std::uint16_t millitm = 0;
  std::int16_t timezone = 0;
  std::int16_t dstflag = 0;
};

// Unpadded numbers: 5.3.2024 14:7:9 or 3/5/2024 14:7:9; an invalid date
// prints -1 for every part.
std::wstring FormatOleDateText(DATE date, bool slashForm);
std::wstring FormatDateTimeText(const tagTIMESTAMP_STRUCT& value, bool slashForm, int type);
// The milliseconds are the fraction.
std::wstring FormatSystemTimeText(const SYSTEMTIME& value, bool slashForm, int type);
// The value broken down as UTC, fraction 0.
std::wstring FormatTimeTText(std::time_t value, bool slashForm, int type);
std::wstring FormatTmText(const std::tm& value, bool slashForm, int type);
// hour:minute:second day/month/year, unpadded.
std::wstring FormatTimestampShortText(const tagTIMESTAMP_STRUCT& value);

// Reads a local date and time: format 0 year-month-dayThour:minute:second.ms,
// 1 month/day/year hour:minute:second.ms, 2 day.month.year hour:minute:second.ms.
// Missing pieces count as 0; the time is what mktime makes of the pieces (-1
// when it cannot represent them). Any other format reads nothing.
TimeB64 ParseDateTimeText(const char* text, int format);

// The record taken as local time (daylight saving decided by the run time); -1 on failure.
std::time_t SystemTimeToTimeT(const SYSTEMTIME& value);
std::time_t OleDateToTimeT(DATE date);

// The current local date and time, numbers unpadded: type 0 13.4.2024 9:5:7,
// 1 the date, 2 the time, 3 "1" or "0" for daylight saving; else empty.
std::wstring CurrentDateTimeText(int type);

// A short base-62 time stamp of the current local time for folder and file
// names, as a new[] wide text. Every field has a fixed width, so different
// times never give the same text, and within the process every call gives a
// later stamp than the one before, even within one millisecond.
wchar_t* MakeTimeStampText();

// The base-62 digits of the value, least significant first (0-9, A-Z, a-z),
// as a new[] narrow text with two spare zero bytes. A negative value is taken
// as its unsigned 32-bit pattern.
char* EncodeBase62(std::int32_t value);

// Static texts "yes" and "no"; not to be freed.
const wchar_t* YesNoText(bool value);
const wchar_t* YesNoTextOfInt(int value);
// Only the exact text "yes".
bool IsYesText(const wchar_t* text);

// Seconds since 1970-01-01 00:00:00 UTC as a new[] decimal text.
char* CurrentUnixTimeText();
