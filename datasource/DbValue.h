#pragma once
// Typed values of the database layer and the display texts of what a data
// source hands back.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "datasource/ValueTexts.h"

// Type codes of values and of columns to create.
enum DbValueType : std::int32_t {
  kValueBoolean = 0,
  kValueByte = 1,
  kValueShort = 2,
  kValueInt32 = 3,
  kValueInt64 = 4,
  kValueUInt64 = 5,
  kValueDouble = 6,
  kValueText = 7,
  kValueLongText = 8,  // a column type only
  kValueDate = 9,
  kValueTime = 10,
  kValueDateTime = 11,
  kValueBinary = 12,
};

// Bytes of a binary cell, which give themselves as text (upper-case hexadecimal).
struct DbBinary {
  std::vector<unsigned char> bytes;
  std::wstring Text() const;
};

struct DbValue {
  std::int32_t type = kValueBoolean;
  bool boolean = false;
  std::uint8_t byte = 0;
  std::int16_t shortValue = 0;
  std::int32_t int32 = 0;
  std::int64_t int64 = 0;
  std::uint64_t uint64 = 0;
  double doubleValue = 0;
  std::optional<std::wstring> text;
  std::int64_t date = 0;  // seconds since 1970
  std::shared_ptr<DbBinary> binary;
};

// How one cell of a row arrived: its kind of value and what it held.
struct DbCell {
  enum Kind : std::uint8_t {
    kNull,
    kText,
    kSigned,
    kUnsigned,
    kDouble,
    kFloat,
    kDecimal,
    kBit,
    kTruth,
    kCalendar,
    kBytes,
    kError
  };
  Kind kind = kNull;
  // The width the column declared, in bits, for integers (8, 16, 32, 64).
  std::uint8_t bits = 0;
  std::int64_t signedValue = 0;  // kSigned, kBit and kTruth (0 or 1)
  std::uint64_t unsignedValue = 0;
  double doubleValue = 0;  // kDouble, and kFloat widened
  vellamora::CalendarValue calendar;
  bool calendarRead = false;  // kCalendar: the text is a date the program reads
  // kText, kDecimal (the source's exact digits), kCalendar (the text the
  // source gave, shown as it is when it is no date the program reads).
  std::wstring text;
  std::vector<unsigned char> bytes;
};

// The text of a cell that could not be read: it stands in the cell's place.
inline constexpr wchar_t kUnreadableCellText[] = L"<(DB)ERROR!!!>";

// The display text of a cell, as grids, lists and recipient tables show it
// (ValueTexts.h): NULL empty; integers whole in decimal, unsigned ones
// unsigned; DECIMAL and NUMERIC with the source's own digits; floating
// numbers in the fewest digits that read back the same; truth values "TRUE"
// or "FALSE"; dates, times and spans in the program's one form; binary as
// hexadecimal; an unreadable cell as kUnreadableCellText.
std::wstring VariantToText(const DbCell& cell);
// The typed value of a cell: integers of at most 32 signed bits as int32,
// unsigned 32 and signed 64 bits as int64, unsigned 64 bits as uint64,
// floating and decimal numbers as double, texts as text, truth values as
// boolean, dates (date, time, date and time) as seconds since 1970 of the
// local date and time, binary as binary. NULL gives an empty text.
DbValue DbCellValue(const DbCell& cell);

// "TRUE" for -1, "FALSE" for every other value.
std::wstring VariantBoolText(std::int16_t value);

// The current language's id decides the date form ("english": month first);
// the shell sets it when it loads the language, with the leading text of
// the box shown when a source's table list cannot be read.
void SetDbLanguage(const std::wstring& languageId, const std::wstring& tableListErrorText);
bool DbUsesEnglishDates();
std::wstring DbTableListErrorText();
