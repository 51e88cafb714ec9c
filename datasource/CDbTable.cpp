/*
 * Gives row-by-row access to one table, whether it lies behind an ODBC cursor, in a sheet of a
 * workbook read from file, or in a sheet created here and held in sheetRows. For a database, Open
 * runs Execute, which has Describe work out the columns and the SELECT on the first run, binds
 * buffers, and FetchNext then loads record after record. Reading turns the fetched bytes into
 * texts or typed cells. Changes are collected by AddNew and SetCellValue and sent by Update. The
 * cursor runs forward, so going back means running the SELECT again and stepping to the record.
 */
#include "datasource/CDbTable.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <cwctype>
#include <iterator>

#include "datasource/CDbConnection.h"
#include "datasource/DbErrorReports.h"
#include "datasource/SpreadsheetSource.h"
#include "datasource/ValueTexts.h"
#include "foundation/TextBuffers.h"
#include "project/CTable.h"

using vellamora::OdbcFailure;
using vellamora::OdbcStatement;

namespace {

// The width is told to the cell beside its value, which is itself fetched in 64 bits whatever the
// column. SQL_BIT takes the default too, so a bit column reports 64.
std::uint8_t IntegerBits(SQLSMALLINT type) {
  switch (type) {
    case SQL_TINYINT: return 8;
    case SQL_SMALLINT: return 16;
    case SQL_INTEGER: return 32;
    default: return 64;
  }
}

// Values longer than this are read piece by piece rather than into bound buffers.
constexpr SQLULEN kLongestBoundCharacters = 4000;
// About this many bytes of bound buffers for the rows of one fetch.
constexpr std::size_t kFetchBytes = 512 * 1024;
// Upper limit of a block, whatever the row's size. Rows of 100 bytes would give 524288 / 100 =
// 5242 and are held to 1024; a row of one 4000-character wide text, 16002 bytes and 8 for its
// length, gives 32.
constexpr SQLULEN kMostRowsPerFetch = 1024;

// Tells whether a column's reported size counts characters. For other types the size means
// something else, so Describe gives those at least 64 characters of room.
bool IsTextType(SQLSMALLINT type) {
  switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR: return true;
    default: return false;
  }
}

// Digits with zeros before them, to the width (0: as they are).
std::wstring Padded(std::wstring digits, std::size_t width) {
  // With width 4, "0" becomes "0000"; digits already as long as the width, or longer, stay whole.
  if (digits.size() < width) digits.insert(0, width - digits.size(), L'0');
  return digits;
}

// Works character by character under the C locale in force. Type names, truth words and GUIDs go
// through it, so comparisons with them are written in small letters.
std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

// UTF-8 bytes of a bound or read text, into characters; a broken sequence
// gives U+FFFD. Writes at most one character per byte; gives the count.
std::size_t DecodeUtf8(const unsigned char* bytes, std::size_t count, wchar_t* out) {
  std::size_t written = 0;
  for (std::size_t i = 0; i < count;) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      out[written++] = lead;
      ++i;
      continue;
    }
    // The number of continuation bytes the lead byte announces; -1 for a stray continuation byte
    // or a byte that can start no sequence.
    const int more = (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    // The payload bits of the lead byte. For C3 A9: more is 1, c starts as 3, and the loop makes
    // (3 << 6) | 0x29 = 0xE9.
    std::uint32_t c = more == 1 ? lead & 0x1F : more == 2 ? lead & 0x0F : lead & 0x07;
    bool whole = more > 0;
    for (int k = 1; whole && k <= more; ++k) {
      // The bound is tested before the byte is read, so a sequence cut off by the end of the text
      // counts as broken instead of reading past the buffer.
      if (i + static_cast<std::size_t>(k) >= count || (bytes[i + k] & 0xC0) != 0x80) {
        whole = false;
        break;
      }
      c = (c << 6) | (bytes[i + k] & 0x3F);
    }
    // A sequence of the right form may still be no character: above U+10FFFF, in the surrogate
    // range, or written in more bytes than it needs.
    if (!whole || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000) || (more == 2 && c < 0x800) || (more == 1 && c < 0x80) ||
        (more == 3 && c < 0x10000)) {
      out[written++] = 0xFFFD;
      // One byte is passed over, not the announced length: the bytes after a broken lead are
      // looked at afresh. E2 41 gives U+FFFD and then "A".
      ++i;
      continue;
    }
    // One wchar_t holds a whole code point here, which needs the 32-bit wchar_t of the Unix
    // platforms.
    out[written++] = static_cast<wchar_t>(c);
    i += static_cast<std::size_t>(more) + 1;
  }
  return written;
}


// A cell as the value bound to find it or to copy it: the same C form it came in.
vellamora::OdbcParameter ParameterOf(const DbCell& cell, SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits) {
  using vellamora::OdbcParameter;
  // The cell's kind picks the C form, while sqlType, size and digits describe the column.
  // CurrentRecordCondition uses the result to find a record again, so a value must go back as
  // exactly as it came.
  OdbcParameter parameter;
  parameter.sqlType = sqlType;
  parameter.size = size;
  parameter.digits = digits;
  switch (cell.kind) {
    case DbCell::kNull:
    // An unreadable cell has no value to bind and goes as NULL. CurrentRecordCondition deals with
    // both kinds before it gets here, since "= NULL" matches no row.
    case DbCell::kError: parameter.kind = OdbcParameter::Null; break;
    case DbCell::kSigned:
    case DbCell::kBit:
      parameter.kind = OdbcParameter::Signed;
      parameter.integer = cell.signedValue;
      break;
    case DbCell::kUnsigned:
      parameter.kind = OdbcParameter::Unsigned;
      parameter.unsignedInteger = cell.unsignedValue;
      break;
    case DbCell::kDouble:
      parameter.kind = OdbcParameter::Double;
      parameter.number = cell.doubleValue;
      break;
    case DbCell::kFloat:
      parameter.kind = OdbcParameter::Float;
      // The cell holds a single-precision value widened to double; narrowing it again gives back
      // the same number, so comparing with the column can succeed.
      parameter.single = static_cast<float>(cell.doubleValue);
      break;
    case DbCell::kBytes:
      parameter.kind = OdbcParameter::Bytes;
      parameter.bytes = cell.bytes;
      break;
    case DbCell::kTruth:
      parameter.kind = OdbcParameter::Text;
      parameter.text = cell.signedValue ? L"1" : L"0";
      break;
    case DbCell::kCalendar:
      // As the source wrote it: it reads back as the same value.
      parameter.kind = OdbcParameter::Text;
      parameter.text = cell.text;
      // Bound as plain text, the value is left for the engine to read; as a date type, the driver
      // would first force it into its own calendar record.
      parameter.sqlType = SQL_WVARCHAR;
      break;
    // Decimals and plain texts come here and travel as their own characters, so no digit is lost
    // by way of a double.
    default:
      parameter.kind = OdbcParameter::Text;
      parameter.text = cell.text;
      break;
  }
  // The declared size only grows: a text of 12 characters for a column of 10 is declared as 12, so
  // the driver is not told of less than it gets.
  if (parameter.kind == OdbcParameter::Text) {
    // The driver makes the text into the column's own type.
    if (parameter.size < parameter.text.size()) parameter.size = std::max<SQLULEN>(parameter.text.size(), 1);
  }
  return parameter;
}

// The local date and time of seconds since 1970.
vellamora::CalendarValue CalendarOfSeconds(std::int64_t seconds, vellamora::CalendarValue::Shape shape) {
  // The conversion uses the time zone of this machine. All date and time fields are filled
  // whatever the shape; the shape tells later steps which of them count.
  std::time_t time = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&time, &local);
  vellamora::CalendarValue value;
  value.shape = shape;
  // A tm counts years from 1900 and months from 0: 124 and 0 mean January 2024.
  value.year = local.tm_year + 1900;
  value.month = local.tm_mon + 1;
  value.day = local.tm_mday;
  value.hours = local.tm_hour;
  value.minutes = local.tm_min;
  value.seconds = local.tm_sec;
  return value;
}

// A value's text as a text column or a sheet takes it.
std::wstring DbValueText(const DbValue& value) {
  // An absent text, an absent binary value and a type not listed give an empty text. A caller that
  // must keep NULL apart has to test for it first, as ParameterForColumn does for texts.
  switch (value.type) {
    case kValueBoolean: return vellamora::TruthText(value.boolean);
    case kValueByte: return std::to_wstring(value.byte);
    case kValueShort: return std::to_wstring(value.shortValue);
    case kValueInt32: return std::to_wstring(value.int32);
    case kValueInt64: return std::to_wstring(value.int64);
    case kValueUInt64: return std::to_wstring(value.uint64);
    case kValueDouble: return vellamora::NumberText(value.doubleValue);
    case kValueText:
    case kValueLongText: return value.text.value_or(L"");
    case kValueDate: return vellamora::CalendarText(CalendarOfSeconds(value.date, vellamora::CalendarValue::Date));
    case kValueTime: return vellamora::CalendarText(CalendarOfSeconds(value.date, vellamora::CalendarValue::Time));
    case kValueDateTime:
      return vellamora::CalendarText(CalendarOfSeconds(value.date, vellamora::CalendarValue::DateTime));
    case kValueBinary: return value.binary ? value.binary->Text() : L"";
  }
  return L"";
}

std::wstring Trimmed(const std::wstring& text) {
  // Blanks and tabs are cut at both ends; a text of nothing else gives an empty one, a case the
  // readers of numbers test for.
  const std::size_t first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return L"";
  return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// A day written "d.m.y" or "m/d/y", with "h:m[:s]" after it, or in the ISO form.
bool ReadDayText(const std::wstring& text, vellamora::CalendarValue::Shape shape, vellamora::CalendarValue& value) {
  using vellamora::CalendarValue;
  // The standard form is tried first; the two written forms below are a second chance for typed
  // input.
  if (vellamora::ParseCalendarText(text, shape, value)) return true;
  const bool slash = text.find(L'/') != std::wstring::npos;
  const bool dot = text.find(L'.') != std::wstring::npos;
  // For a time column nothing but the first attempt counts, and without a slash or dot the text
  // cannot be in either written form.
  if (shape == CalendarValue::Time || (!slash && !dot)) return false;
  int first = 0, second = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
  // A slash decides for the month-first form even when a dot occurs as well.
  wchar_t separator = slash ? L'/' : L'.';
  const std::wstring format = std::wstring(L"%d") + separator + L"%d" + separator + L"%d";
  wchar_t tail[64] = {};
  // The three numbers are enough; the fourth field takes up what follows the year, such as a time,
  // which is read separately below.
  const int read = std::swscanf(text.c_str(), (format + L"%63ls").c_str(), &first, &second, &year, tail);
  if (read < 3) return false;
  // A colon announces a time, which must follow the first blank with at least hours and minutes.
  // "3.4.2024 14:30" reads two numbers there and keeps 0 seconds.
  if (text.find(L':') != std::wstring::npos) {
    const std::size_t blank = text.find(L' ');
    if (blank == std::wstring::npos || std::swscanf(text.c_str() + blank, L"%d:%d:%d", &hours, &minutes, &seconds) < 2)
      return false;
  }
  value = CalendarValue{};
  value.shape = shape == CalendarValue::Date ? CalendarValue::Date : CalendarValue::DateTime;
  value.year = year;
  // The separator settles the order: "3/4/2024" is the 4th of March, "3.4.2024" the 3rd of April.
  value.month = slash ? first : second;
  value.day = slash ? second : first;
  value.hours = hours;
  value.minutes = minutes;
  value.seconds = seconds;
  // Each field is checked against its own range; a second of 60 passes, as a leap second has it.
  return value.month >= 1 && value.month <= 12 && value.day >= 1 && value.day <= 31 && hours >= 0 && hours < 24 &&
         minutes >= 0 && minutes < 60 && seconds >= 0 && seconds < 61;
}

// A text read as a whole number or a number; false when it spells none.
bool ReadNumberText(const std::wstring& text, bool& whole, std::int64_t& integer, double& number) {
  // Whole numbers are tried first and doubles second: "12" comes back as whole, "1.5" stops the
  // first reading at the point and gives 1.5. The caller must look at whole before using integer.
  const std::wstring trimmed = Trimmed(text);
  if (trimmed.empty()) return false;
  wchar_t* end = nullptr;
  // wcstoll reports an overflow through errno and never clears it, so an older error would
  // otherwise turn a good number into a failed one.
  errno = 0;
  integer = std::wcstoll(trimmed.c_str(), &end, 10);
  // The whole text must have been used up and have fitted 64 bits. A longer whole number falls
  // through to the double below.
  if (end && *end == 0 && errno == 0) {
    whole = true;
    number = static_cast<double>(integer);
    return true;
  }
  whole = false;
  end = nullptr;
  // wcstod takes the decimal sign of the C locale in force.
  number = std::wcstod(trimmed.c_str(), &end);
  return end && *end == 0;
}

}  // namespace

// Nothing is asked of the database yet; Open does that. The kind is copied from the connection, or
// 0 without one.
CDbTable::CDbTable(CDbConnection* owner, std::wstring name)
    : connection(owner), tableName(std::move(name)), kind(owner ? owner->kind : 0) {}

CDbTable::~CDbTable() = default;

std::wstring CDbTable::QuotedTable() const { return connection->QuoteTableName(tableName); }

// The place of a value in an INSERT or UPDATE. Describe sets another than "?" for PostgreSQL money
// columns.
std::wstring CDbTable::WrittenMark(const ResultColumn& column) {
  return column.written.empty() ? L"?" : column.written;
}

// Runs the SELECT, settles rowCount and loads the first record, in that order. An OdbcFailure on
// the way goes up to the caller.
void CDbTable::Open() {
  Execute();
  // The engines that hold a whole result tell its rows; the others are asked.
  const std::wstring& engine = connection->dbmsName;
  // -1 stands for a count not known yet; a driver that answers with a negative number leads to the
  // COUNT(*) below as well.
  SQLLEN rows = -1;
  if (engine.find(L"PostgreSQL") != std::wstring::npos || engine.find(L"MySQL") != std::wstring::npos ||
      engine.find(L"MariaDB") != std::wstring::npos)
    rows = statement_->RowCount();
  if (rows < 0) {
    // A statement of its own, because statement_ holds the open cursor that FetchNext is about to
    // read.
    OdbcStatement count(*connection->odbc);
    count.ExecuteDirect(L"SELECT COUNT(*) FROM " + QuotedTable());
    std::wstring text;
    if (count.Fetch() && count.GetText(1, text)) rows = static_cast<SQLLEN>(std::wcstoll(text.c_str(), nullptr, 10));
  }
  // Row numbers are 32 bits wide in this class, so a larger table is counted as INT32_MAX rows,
  // and an unknown count as 0.
  rowCount = static_cast<std::int32_t>(std::clamp<SQLLEN>(rows, 0, INT32_MAX));
  // With record 0 loaded here, the first MoveFirst has no need to run the SELECT again. An empty
  // table sets atEnd_ instead.
  FetchNext();
}

// Maps column names to the engine's own type names, in small letters. The map is empty for other
// engines and after a failure, and Describe then goes by what the driver reports.
std::map<std::wstring, std::wstring> CDbTable::CatalogColumnTypes(bool postgres, bool mysql) const {
  std::map<std::wstring, std::wstring> types;
  if (!postgres && !mysql) return types;
  try {
    OdbcStatement catalog(*connection->odbc);
    if (postgres) {
      // The cast to regclass resolves the quoted name as the SELECT would, schema included. System
      // columns have numbers below 1, and dropped columns keep a row in pg_attribute, so both are
      // filtered out.
      catalog.Prepare(
          L"SELECT a.attname, t.typname FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_type t ON t.oid = "
          L"a.atttypid WHERE a.attrelid = CAST(? AS regclass) AND a.attnum > 0 AND NOT a.attisdropped");
      catalog.Bind({vellamora::OdbcParameter::OfText(QuotedTable())});
    } else {
      // COLUMN_TYPE holds the width too, as in "tinyint(1)", which is what tells a truth value
      // from a small number.
      catalog.Prepare(
          L"SELECT COLUMN_NAME, COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
          L"TABLE_NAME = ?");
      catalog.Bind({vellamora::OdbcParameter::OfText(tableName)});
    }
    catalog.Execute();
    std::wstring name, type;
    while (catalog.Fetch()) {
      if (catalog.GetText(1, name) && catalog.GetText(2, type)) types[name] = Lower(type);
    }
  } catch (const OdbcFailure&) {
    types.clear();  // the driver's own description is all there is
  }
  return types;
}

// Builds resultColumns_, rowId_ and select_ once per table; later runs of Execute use them again.
// For each column it settles the shape (how bytes become a value), the C type asked of the driver,
// and the room for one value.
void CDbTable::Describe() {
  const std::wstring& engine = connection->dbmsName;
  const bool postgres = engine.find(L"PostgreSQL") != std::wstring::npos;
  const bool mysql = engine.find(L"MySQL") != std::wstring::npos || engine.find(L"MariaDB") != std::wstring::npos;
  // SQLite holds any value in any column: its own text is the value, whatever the column's declared type.
  const bool sqlite = engine.find(L"SQLite") != std::wstring::npos;
  const std::wstring from = L" FROM " + QuotedTable();
  // What the drivers do not tell: PostgreSQL's driver calls a time with its
  // zone "unknown", and MariaDB's describes its BOOLEAN (a TINYINT(1)) as any TINYINT.
  const std::map<std::wstring, std::wstring> catalogTypes = CatalogColumnTypes(postgres, mysql);
  bool withRowId = false;
  if (postgres) {
    // Each row's own place beside its values finds that row again; a view has none.
    try {
      // "WHERE false" brings the description of the columns without any row. PostgreSQL needs this
      // extra run because the final SELECT depends on the types found here.
      statement_->ExecuteDirect(L"SELECT ctid, *" + from + L" WHERE false");
      withRowId = true;
    } catch (const OdbcFailure&) {
      // The failed attempt is closed before the same handle is used for the form without ctid.
      // Without a place, records are later found by key or by their values.
      statement_->CloseCursor();
      statement_->ExecuteDirect(L"SELECT *" + from + L" WHERE false");
    }
  } else {
    // This is already the real query, and its cursor stays open for Execute to read from.
    statement_->ExecuteDirect(L"SELECT *" + from);
  }
  const SQLSMALLINT columns = statement_->ColumnCount();
  std::wstring list;
  // With ctid in front, the table's own columns begin at 2.
  for (SQLUSMALLINT number = withRowId ? 2 : 1; number <= columns; ++number) {
    const OdbcStatement::Column found = statement_->Describe(number);
    ResultColumn column;
    column.name = found.name;
    column.type = found.type;
    column.size = found.size;
    column.digits = found.digits;
    column.isUnsigned = found.isUnsigned;
    column.typeName = Lower(found.typeName);
    // The column's position in the final SELECT, which keeps this order. The third column has
    // resultColumns_.size() == 2 and gets 4 behind ctid, 3 without it.
    column.number = static_cast<SQLUSMALLINT>(resultColumns_.size() + (withRowId ? 2 : 1));
    const auto catalogType = catalogTypes.find(found.name);
    const std::wstring engineType = catalogType == catalogTypes.end() ? std::wstring() : catalogType->second;
    // Money is read as the exact number it holds (the driver would make a double of it), and written as one.
    const bool money = postgres && column.typeName == L"money";
    if (money) {
      // PostgreSQL's money is a 64-bit count of hundredths, at most 19 digits, so 20 digits with 2
      // after the point hold it.
      column.type = SQL_NUMERIC;
      column.size = 20;
      column.digits = 2;
    } else if (postgres && engineType == L"timetz") {
      column.type = SQL_TYPE_TIME;
    }
    SQLULEN characters = 0;  // a text's room, in UTF-16 units
    switch (column.type) {
      case SQL_BIT:
        // Fetched as a 64-bit integer like the other whole numbers; CellAt turns any nonzero value
        // into 1.
        column.shape = Shape::Bit;
        column.cType = SQL_C_SBIGINT;
        break;
      case SQL_TINYINT:
      case SQL_SMALLINT:
      case SQL_INTEGER:
      case SQL_BIGINT:
        // The sign decides the C type, since the upper half of an unsigned BIGINT does not fit a
        // signed 64-bit number.
        column.shape = found.isUnsigned ? Shape::Unsigned : Shape::Signed;
        column.cType = found.isUnsigned ? SQL_C_UBIGINT : SQL_C_SBIGINT;
        // A truth value kept as a number: 0 and 1 read as the truth values they are.
        column.truth = mysql && found.type == SQL_TINYINT && engineType.rfind(L"tinyint(1)", 0) == 0;
        // A year, in its four digits ("0000" too).
        if (column.typeName == L"year") column.width = 4;
        break;
      case SQL_REAL:
        // Fetched as a double, which holds every single-precision number exactly.
        column.shape = Shape::Float;
        column.cType = SQL_C_DOUBLE;
        break;
      case SQL_FLOAT:
      case SQL_DOUBLE:
        column.shape = Shape::Double;
        column.cType = SQL_C_DOUBLE;
        break;
      case SQL_DECIMAL:
      case SQL_NUMERIC:
        // The source's own digits; "NaN" too.
        column.shape = Shape::Decimal;
        // Four characters beyond the declared digits leave room for the sign, the point and a
        // leading zero: NUMERIC(10,2) gets 14.
        characters = column.size + 4;
        break;
      case SQL_GUID:
        // In the small letters the engines write it.
        column.shape = Shape::Guid;
        characters = 64;
        break;
      case SQL_TYPE_DATE:
      case SQL_DATE:
        // Dates and times come as the engine writes them: years beyond the
        // calendar's record, signs of spans and offsets stay.
        column.shape = Shape::Date;
        // The same 64 characters as in the CAST to VARCHAR(64) that PostgreSQL is given for dates
        // and times below.
        characters = 64;
        break;
      case SQL_TYPE_TIME:
      case SQL_TIME:
      case -154:  // SQL Server's time with fractions
        column.shape = Shape::Time;
        characters = 64;
        break;
      case SQL_TYPE_TIMESTAMP:
      case SQL_TIMESTAMP:
        column.shape = Shape::DateTime;
        characters = 64;
        break;
      case SQL_BINARY:
      case SQL_VARBINARY:
      case SQL_LONGVARBINARY:
        column.shape = Shape::Binary;
        column.cType = SQL_C_BINARY;
        // A size of 0 means the driver knows none, so no buffer could be chosen. Such a column,
        // like a very long one, is read piece by piece, and that puts the whole table into
        // single-row mode.
        if (found.type == SQL_LONGVARBINARY || found.size == 0 || found.size > kLongestBoundCharacters)
          column.longValue = true;
        else
          column.element = static_cast<SQLLEN>(found.size);
        break;
      default:
        column.shape = Shape::Text;
        // A truth value some drivers give as the text "1" or "0".
        if (column.typeName == L"bool" || column.typeName == L"boolean") column.shape = Shape::Truth;
        // The same rule as for binary columns: an unknown or large size makes the value a long
        // one, which is not given a bound buffer.
        if (found.type == SQL_LONGVARCHAR || found.type == SQL_WLONGVARCHAR || found.size == 0 ||
            found.size > kLongestBoundCharacters)
          column.longValue = true;
        characters = IsTextType(found.type) ? found.size : std::max<SQLULEN>(found.size, 64);
        break;
    }
    // An integer column of SQLite may hold "abc", which a numeric fetch would lose, so numbers are
    // taken as text. A value longer than these 64 characters shows up as too long in FetchNext and
    // is read again singly.
    if (sqlite && column.cType != SQL_C_BINARY && column.cType != SQL_C_WCHAR) {
      column.shape = Shape::Decimal;
      column.cType = SQL_C_WCHAR;
      characters = 64;
    }
    // Must come before the room is worked out, because the room depends on the C type.
    if (column.cType == SQL_C_WCHAR && connection->narrowUtf8) column.cType = SQL_C_CHAR;
    // Room for the longest text of that many characters: two UTF-16 units, or four UTF-8 bytes, each.
    if (column.cType == SQL_C_WCHAR && !column.longValue)
      column.element = static_cast<SQLLEN>((characters * 2 + 1) * sizeof(SQLWCHAR));
    // For VARCHAR(10) that is 41 bytes here, against (10 * 2 + 1) * 2 = 42 bytes for the wide
    // form, each with its terminating zero.
    if (column.cType == SQL_C_CHAR && !column.longValue) column.element = static_cast<SQLLEN>(characters * 4 + 1);
    // These C types are all 8 bytes wide, and CellAt copies exactly that many.
    if (column.cType == SQL_C_SBIGINT || column.cType == SQL_C_UBIGINT || column.cType == SQL_C_DOUBLE)
      column.element = 8;
    // PostgreSQL's driver makes its own dates of endless and BC dates and drops
    // offsets: the engine's text of them is asked for instead.
    const std::wstring name = connection->QuoteIdentifier(column.name);
    // These columns are selected as text by the engine itself; the alias keeps the column's name
    // in the result.
    const bool asText =
        postgres && (column.shape == Shape::Date || column.shape == Shape::Time || column.shape == Shape::DateTime);
    std::wstring selected = name;
    if (asText) selected = L"CAST(" + name + L" AS VARCHAR(64)) AS " + name;
    if (money) {
      // The server reads money text by its own conventions ("12.05" is 1205
      // where a point groups thousands): the value goes as a plain number.
      selected = L"CAST(" + name + L" AS NUMERIC) AS " + name;
      // The column and the bound value are both made NUMERIC, so finding a record by its money
      // value compares exact numbers, free of the server's money format.
      column.compared = L"CAST(" + name + L" AS NUMERIC)";
      column.written = L"CAST(? AS NUMERIC)";
    }
    list += (list.empty() ? L"" : L", ") + selected;
    resultColumns_.push_back(std::move(column));
  }
  rowId_.reset();
  if (withRowId) {
    ResultColumn place;
    place.name = L"ctid";
    // The row's place is the first column of the SELECT, ahead of the table's own.
    place.number = 1;
    place.element = static_cast<SQLLEN>(65 * sizeof(SQLWCHAR));
    rowId_ = std::move(place);
  }
  // A table without columns has an empty list and falls back to "*". The order of the list must
  // stay that of resultColumns_, since the column numbers were given by it.
  select_ = postgres ? L"SELECT " + std::wstring(withRowId ? L"ctid, " : L"") + (list.empty() ? L"*" : list) + from
                     : L"SELECT *" + from;
  // Engines other than PostgreSQL were described by the SELECT itself, which stands ready.
  executed_ = !postgres;
}

// Starts the SELECT over and leaves the cursor before the first record, so a FetchNext must follow
// before a value is read. It is the common start of Open, Reposition and FallBackToSingleRows.
void CDbTable::Execute() {
  if (!statement_) statement_ = std::make_unique<OdbcStatement>(*connection->odbc);
  SQLHSTMT handle = statement_->Get();
  // The driver keeps the addresses of the buffers, and those are reallocated further down. They
  // are released first, so that the driver never writes to memory given back.
  SQLFreeStmt(handle, SQL_UNBIND);
  // True on the first run only; Describe then also decides whether its own statement can serve as
  // the query.
  if (resultColumns_.empty() && select_.empty()) {
    Describe();
  } else {
    executed_ = false;
  }
  if (!executed_) {
    // A handle with an open cursor cannot run a statement, so the previous result is closed first.
    SQLFreeStmt(handle, SQL_CLOSE);
    statement_->ExecuteDirect(select_);
  }
  // The describing SELECT can be used once; another run has to send the query again.
  executed_ = false;
  // Remembered so that ResumeLostCursor can tell whether a statement on this connection has failed
  // since this cursor was opened.
  failuresAtExecute_ = connection->odbc->Failures();
  // Many rows to a fetch when no value is read piece by piece and the driver takes it.
  std::size_t rowBytes = 0;
  bool anyLong = false;
  for (const ResultColumn& column : resultColumns_) {
    // Each bound value costs its room plus one length field, and the sum decides how many rows
    // share kFetchBytes.
    rowBytes += static_cast<std::size_t>(column.element) + sizeof(SQLLEN);
    anyLong = anyLong || column.longValue;
  }
  SQLULEN rows = 1;
  if (!singleRows_ && !anyLong && !resultColumns_.empty()) {
    rows = std::clamp<SQLULEN>(kFetchBytes / std::max<std::size_t>(rowBytes, 1), 1, kMostRowsPerFetch);
    // A driver that refuses blocks is read one row at a time.
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(handle, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0)))
      rows = 1;
    // A driver may accept the request and put a smaller number in its place. The buffers must
    // match what it really uses, so it is asked.
    SQLULEN granted = 1;
    if (rows > 1 && SQL_SUCCEEDED(SQLGetStmtAttr(handle, SQL_ATTR_ROW_ARRAY_SIZE, &granted, 0, nullptr)))
      rows = granted;
  }
  if (rows <= 1) {
    rows = 1;
    SQLSetStmtAttr(handle, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(1)), 0);
    // The mode stays for the life of the table object: later runs of Execute skip the block
    // attempt.
    singleRows_ = true;
  }
  blockRows_ = rows;
  // One status per row of the block. The driver writes into this vector and into fetched_ at each
  // fetch, so neither may move while the cursor is in use.
  rowStatus_.assign(rows, SQL_ROW_SUCCESS);
  SQLSetStmtAttr(handle, SQL_ATTR_ROW_STATUS_PTR, singleRows_ ? nullptr : rowStatus_.data(), 0);
  SQLSetStmtAttr(handle, SQL_ATTR_ROWS_FETCHED_PTR, singleRows_ ? nullptr : &fetched_, 0);
  auto bind = [&](ResultColumn& column) {
    // Lengths start as NULL, so a slot the driver has not filled reads as no value.
    column.lengths.assign(rows, SQL_NULL_DATA);
    if (singleRows_) return;  // read one at a time, after each fetch
    // One array per column, with a step of element bytes from row to row. ValueOf finds a value by
    // the same step.
    column.data.assign(static_cast<std::size_t>(column.element) * rows, 0);
    statement_->Check(
        SQLBindCol(handle, column.number, column.cType, column.data.data(), column.element, column.lengths.data()));
  };
  if (rowId_) bind(*rowId_);
  for (ResultColumn& column : resultColumns_) bind(column);
  // The place before the first record: the next one is record_ + 1 = 0, and with fetched_ at 0
  // FetchNext goes to the driver.
  fetched_ = 0;
  slot_ = 0;
  atEnd_ = false;
  record_ = -1;
}

// Reads the table again from the start, now one row at a time, and stops on the given record with
// its values loaded. FetchNext calls it when a block held a value that did not convert or did not
// fit.
void CDbTable::FallBackToSingleRows(std::int32_t record) {
  singleRows_ = true;
  // singleRows_ is set before this call, because Execute binds no buffers in that mode and
  // SQLGetData is left to read the columns.
  Execute();
  // The records before it are passed over, one fetch each: the next fetch gives that record itself.
  for (std::int32_t skipped = 0; skipped < record; ++skipped) {
    if (statement_->Check(SQLFetch(statement_->Get())) == SQL_NO_DATA) {
      // The table may have become shorter since the block was read; the cursor then stands at the
      // end.
      atEnd_ = true;
      return;
    }
  }
  if (statement_->Check(SQLFetch(statement_->Get())) == SQL_NO_DATA) {
    atEnd_ = true;
    return;
  }
  record_ = record;
  fetched_ = 1;
  slot_ = 0;
  ReadPieces();
}

// Moves to the next record from the block in memory, from a new block, or by a single fetch. At
// the end it sets atEnd_ and leaves record_ as it was. Failures of the driver are thrown as
// OdbcFailure.
void CDbTable::FetchNext() {
  if (atEnd_) return;
  const std::int32_t next = record_ + 1;
  // With 256 rows fetched, slots 1 to 255 are served from here without a call to the driver.
  if (!singleRows_ && slot_ + 1 < fetched_) {
    ++slot_;
    record_ = next;
    return;
  }
  SQLHSTMT handle = statement_->Get();
  if (singleRows_) {
    if (statement_->Check(SQLFetch(handle)) == SQL_NO_DATA) {
      // "No more rows" may also mean that the server ended the cursor. When the cursor was
      // resumed, Reposition has already set the position, so nothing more is done here.
      if (!ResumeLostCursor(next)) atEnd_ = true;
      return;
    }
    record_ = next;
    fetched_ = 1;
    slot_ = 0;
    ReadPieces();
    return;
  }
  // Cleared first, so that a fetch that reports no count cannot leave the previous block's number
  // standing.
  fetched_ = 0;
  const SQLRETURN code = SQLFetchScroll(handle, SQL_FETCH_NEXT, 0);
  if (code == SQL_NO_DATA) {
    if (!ResumeLostCursor(next)) atEnd_ = true;
    return;
  }
  // Success with a notice counts as well, and a cut-off value is reported in just that way; hence
  // the look at each row below.
  bool whole = SQL_SUCCEEDED(code);
  // A value the driver could not convert, or one longer than its buffer:
  // these rows are read again one at a time, each value on its own.
  for (SQLULEN row = 0; whole && row < fetched_; ++row) {
    if (rowStatus_[row] == SQL_ROW_ERROR) whole = false;
    for (const ResultColumn& column : resultColumns_) {
      const SQLLEN length = column.lengths[row];
      // The terminating zero takes part of the buffer. A wide column with 64 characters of room
      // has 258 bytes, of which 256 can hold text.
      const SQLLEN room = column.element - Terminator(column);
      const bool variable = IsVariable(column);
      // Fixed-size values cannot be cut off. For the others, a length beyond the room, or one the
      // driver cannot tell, means that part of the value is missing.
      if (variable && (length == SQL_NO_TOTAL || length > room)) whole = false;
    }
  }
  if (!whole || fetched_ == 0) {
    // The records of this block have not been given out yet, so reading resumes at next and none
    // is skipped or repeated.
    FallBackToSingleRows(next);
    return;
  }
  record_ = next;
  slot_ = 0;
}

// The row's place comes first because it is column 1: many drivers give out unbound columns only
// in rising order.
void CDbTable::ReadPieces() {
  if (rowId_) ReadPiece(*rowId_);
  for (ResultColumn& column : resultColumns_) ReadPiece(column);
}

// Reads one column of the current record in single-row mode. A failure is noted in the column
// instead of thrown, so the other values of the record can still be shown.
void CDbTable::ReadPiece(ResultColumn& column) {
  SQLHSTMT handle = statement_->Get();
  const SQLUSMALLINT number = column.number;
  column.failed = false;
  // The value counts as NULL until it has been read to its end.
  column.lengths.assign(1, SQL_NULL_DATA);
  if (!IsVariable(column)) {
    column.data.resize(static_cast<std::size_t>(column.element));
    SQLLEN length = 0;
    const SQLRETURN code = SQLGetData(handle, number, column.cType, column.data.data(), column.element, &length);
    if (!SQL_SUCCEEDED(code)) {
      column.failed = true;
      return;
    }
    column.lengths[0] = length;
    return;
  }
  // Piece after piece into the column's room, which keeps its size from row to row.
  const std::size_t terminator = static_cast<std::size_t>(Terminator(column));
  // The piece buffer is shared by the columns and kept between rows; its 16384 bytes are the
  // amount asked for in one call.
  if (piece_.size() < 16384) piece_.resize(16384);
  std::size_t used = 0;
  for (;;) {
    SQLLEN length = 0;
    const SQLRETURN code =
        SQLGetData(handle, number, column.cType, piece_.data(), static_cast<SQLLEN>(piece_.size()), &length);
    // The driver has given everything already; what was gathered so far is the whole value.
    if (code == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(code)) {
      column.failed = true;
      return;
    }
    // The length is still the NULL set above, which keeps NULL apart from an empty value of length
    // 0.
    if (length == SQL_NULL_DATA) return;
    std::size_t got;
    if (code == SQL_SUCCESS_WITH_INFO &&
        (length == SQL_NO_TOTAL || length + static_cast<SQLLEN>(terminator) > static_cast<SQLLEN>(piece_.size()))) {
      // A wide text gives 16384 - 2 = 16382 bytes per part, a narrow one 16383, and binary data,
      // which has no terminator, the full 16384.
      got = piece_.size() - terminator;  // a part: the buffer less its terminating zero
      // Keeps whole units, so a part never ends in the middle of a UTF-16 unit.
      got -= got % (terminator ? terminator : 1);
    } else {
      got = static_cast<std::size_t>(length);
    }
    // The room grows and does not shrink, so the length below, not the vector's size, tells how
    // much of it belongs to this record.
    if (column.data.size() < used + got) column.data.resize(used + got);
    std::memcpy(column.data.data() + used, piece_.data(), got);
    used += got;
    // Plain success marks the last part. After success with a notice the loop asks again, until
    // this or the end of the data.
    if (code == SQL_SUCCESS) break;
  }
  column.lengths[0] = static_cast<SQLLEN>(used);
}

// Texts and binary data have a length of their own; the other C types used here have a fixed 8
// bytes.
bool CDbTable::IsVariable(const ResultColumn& column) {
  return column.cType == SQL_C_WCHAR || column.cType == SQL_C_CHAR || column.cType == SQL_C_BINARY;
}

// The bytes a driver keeps for the terminating zero in a buffer of this C type: two for wide text,
// one for narrow, none for binary data.
SQLLEN CDbTable::Terminator(const ResultColumn& column) {
  return column.cType == SQL_C_WCHAR ? static_cast<SQLLEN>(sizeof(SQLWCHAR)) : column.cType == SQL_C_CHAR ? 1 : 0;
}

void CDbTable::AppendText(std::wstring& out, const ResultColumn& column, const unsigned char* value, SQLLEN length) {
  // An empty value adds nothing, and neither do the negative marks such as SQL_NULL_DATA.
  if (length <= 0) return;
  if (column.cType == SQL_C_CHAR) {
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(length));
    // The text is first made as long as the bytes, which is enough for any decoding, and then cut
    // to the characters written: the 5 bytes of "café" leave 4.
    out.resize(start + DecodeUtf8(value, static_cast<std::size_t>(length), out.data() + start));
    return;
  }
  const std::size_t start = out.size();
  const std::size_t units = static_cast<std::size_t>(length) / sizeof(SQLWCHAR);
  out.resize(start + units);
  out.resize(start + vellamora::DecodeOdbcText(reinterpret_cast<const SQLWCHAR*>(value), units, out.data() + start));
}

const unsigned char* CDbTable::ValueOf(const ResultColumn& column) const {
  // With 42 bytes to a value, slot 3 begins at byte 126. In single-row mode the buffer holds one
  // value, at its start.
  return column.data.data() + (singleRows_ ? 0 : static_cast<std::size_t>(column.element) * slot_);
}

SQLLEN CDbTable::LengthOf(const ResultColumn& column) const { return column.lengths[singleRows_ ? 0 : slot_]; }

// Makes a typed cell of one column of the current record. A NULL gives the cell back as it was
// constructed, and a value that could not be read gives kError. The caller must make sure that a
// record is loaded and the index is in range.
DbCell CDbTable::CellAt(std::size_t index) const {
  DbCell cell;
  const ResultColumn& column = resultColumns_[index];
  if (column.failed && singleRows_) {
    cell.kind = DbCell::kError;
    return cell;
  }
  const SQLLEN length = LengthOf(column);
  if (length == SQL_NULL_DATA) return cell;
  const unsigned char* value = ValueOf(column);
  auto text = [&] {
    std::wstring out;
    AppendText(out, column, value, length);
    return out;
  };
  switch (column.shape) {
    case Shape::Signed:
    case Shape::Bit: {
      std::int64_t number;
      std::memcpy(&number, value, sizeof number);
      // A column declared as a truth value can still hold other numbers: 0 and 1 are shown as
      // truth values, while a 5 stays the number 5.
      const bool truth = column.shape == Shape::Bit || (column.truth && (number == 0 || number == 1));
      cell.kind = truth ? DbCell::kBit : DbCell::kSigned;
      cell.signedValue = column.shape == Shape::Bit ? (number != 0) : number;
      cell.bits = IntegerBits(column.type);
      break;
    }
    case Shape::Unsigned: {
      std::uint64_t number;
      std::memcpy(&number, value, sizeof number);
      cell.kind = DbCell::kUnsigned;
      cell.unsignedValue = number;
      cell.bits = IntegerBits(column.type);
      break;
    }
    case Shape::Double:
      cell.kind = DbCell::kDouble;
      std::memcpy(&cell.doubleValue, value, sizeof(double));
      break;
    case Shape::Float:
      cell.kind = DbCell::kFloat;
      std::memcpy(&cell.doubleValue, value, sizeof(double));
      break;
    case Shape::Decimal:
      cell.kind = DbCell::kDecimal;
      cell.text = text();
      break;
    case Shape::Truth: {
      cell.text = text();
      const std::wstring lower = Lower(cell.text);
      if (lower == L"1" || lower == L"t" || lower == L"true") {
        cell.kind = DbCell::kTruth;
        cell.signedValue = 1;
      } else if (lower == L"0" || lower == L"f" || lower == L"false") {
        cell.kind = DbCell::kTruth;
        cell.signedValue = 0;
      } else {
        // Any other word is kept as it came instead of being forced into true or false.
        cell.kind = DbCell::kText;
      }
      break;
    }
    case Shape::Date:
    case Shape::Time:
    case Shape::DateTime: {
      cell.kind = DbCell::kCalendar;
      cell.text = text();
      using vellamora::CalendarValue;
      const CalendarValue::Shape wanted = column.shape == Shape::Date   ? CalendarValue::Date
                                          : column.shape == Shape::Time ? CalendarValue::Time
                                                                        : CalendarValue::DateTime;
      // A text the program does not read as a date is shown as the source gave it.
      cell.calendarRead = vellamora::ParseCalendarText(cell.text, wanted, cell.calendar);
      break;
    }
    case Shape::Binary:
      cell.kind = DbCell::kBytes;
      // A bound value is never longer than its room, so the copy is held to that. A long value was
      // gathered by ReadPiece, and all of it counts.
      cell.bytes.assign(value, value + std::min<SQLLEN>(length, column.longValue ? length : column.element));
      break;
    case Shape::Text:
      cell.kind = DbCell::kText;
      cell.text = text();
      break;
    case Shape::Guid:
      cell.kind = DbCell::kText;
      cell.text = Lower(text());
      break;
  }
  return cell;
}

// The short way to the text shown for a value, used for each cell of a listing. Its results have
// to agree with CellAt followed by VariantToText, which serves the remaining shapes.
std::wstring CDbTable::FieldValueToText(std::size_t index) const {
  const ResultColumn& column = resultColumns_[index];
  // A marker text stands in the cell, so a failed read is not mistaken for an empty value.
  if (singleRows_ && column.failed) return kUnreadableCellText;
  // Straight from the buffer, without the cell's typed record.
  const SQLLEN length = LengthOf(column);
  // NULL and an empty text look the same here; GetCellValue is the way to tell them apart.
  if (length == SQL_NULL_DATA) return {};
  const unsigned char* value = ValueOf(column);
  switch (column.shape) {
    case Shape::Text:
    case Shape::Decimal: {
      std::wstring out;
      AppendText(out, column, value, length);
      return out;
    }
    case Shape::Signed: {
      std::int64_t number;
      std::memcpy(&number, value, sizeof number);
      if (column.truth && (number == 0 || number == 1)) return vellamora::TruthText(number != 0);
      return Padded(vellamora::SignedText(number), column.width);
    }
    case Shape::Unsigned: {
      std::uint64_t number;
      std::memcpy(&number, value, sizeof number);
      return Padded(vellamora::UnsignedText(number), column.width);
    }
    case Shape::Double:
    case Shape::Float: {
      double number;
      std::memcpy(&number, value, sizeof number);
      // Narrowed to single precision before it is written out: a stored 0.1 would otherwise show
      // the digits of its double form, 0.10000000149011612.
      return column.shape == Shape::Float ? vellamora::FloatText(static_cast<float>(number))
                                          : vellamora::NumberText(number);
    }
    default: return VariantToText(CellAt(index));
  }
}

// Fills columnNames and columnCount for the three kinds of source. For a database table this has
// to come before ReadRow, ReadRowInto and GetCellValue, which go by columnNames.
std::int32_t CDbTable::ReadColumnNames() {
  if (sheet) {
    sheet->ReadColumnNames();
    // Reading the names moved the sheet to its first row: back to where the cursor stands.
    if (!sheet->MoveTo(currentRow)) {
      // currentRow can lie behind the last row, where MoveTo has no row to go to; the sheet is run
      // to its end so that both agree.
      while (sheet->MoveNext()) {
      }
    }
    columnNames = sheet->ColumnNames();
    columnCount = static_cast<std::int32_t>(columnNames.size());
    return 1;
  }
  if (createdSheet) {
    // Row 0 of a created sheet is its header.
    columnNames = sheetRows.front();
    columnCount = static_cast<std::int32_t>(columnNames.size());
    return 1;
  }
  columnNames.clear();
  for (const auto& column : resultColumns_) columnNames.push_back(column.name);
  columnCount = static_cast<std::int32_t>(columnNames.size());
  return 1;
}

// Appends to texts without clearing them, so the caller passes an empty list for each row. The end
// of the table gives 1 with nothing added; 0 means a value could not be read.
std::int32_t CDbTable::ReadRow(std::vector<std::wstring>& texts) {
  if (sheet) return sheet->ReadRow(texts);
  if (createdSheet) {
    if (currentRow < rowCount) {
      const auto& row = sheetRows[static_cast<std::size_t>(currentRow)];
      texts.insert(texts.end(), row.begin(), row.end());
    }
    return 1;
  }
  if (!statement_ || atEnd_) return 1;
  // Values were fetched with the record; the names pick them in the table's order.
  std::int32_t result = 1;
  for (std::size_t i = 0; i < columnNames.size(); ++i) {
    // More names than fetched columns means the two lists do not belong together, so reading
    // stops.
    if (i >= resultColumns_.size()) return 0;
    texts.push_back(FieldValueToText(i));
    // The rest of the row is still delivered, with the marker text in the failed place; the result
    // reports it.
    if (singleRows_ && resultColumns_[i].failed) result = 0;
  }
  return result;
}

// The same reading as ReadRow, but straight into the cells of a row of the target, as far as both
// have columns. Text columns skip the temporary string, which counts in long tables.
std::int32_t CDbTable::ReadRowInto(CTable& target, int row) {
  const int columns = target.GetColumnCount();
  // Sheets, and a cursor at its end, go the general way through ReadRow.
  if (sheet || createdSheet || !statement_ || atEnd_) {
    std::vector<std::wstring> texts;
    const std::int32_t result = ReadRow(texts);
    for (int c = 0; c < columns && c < static_cast<int>(texts.size()); ++c) target.CopyCellText(row, c, texts[c]);
    return result;
  }
  // The decoded text of a value, before it goes into its cell.
  thread_local std::wstring decoded;
  std::int32_t result = 1;
  for (int c = 0; c < columns && c < static_cast<int>(columnNames.size()); ++c) {
    if (c >= static_cast<int>(resultColumns_.size())) return 0;
    const ResultColumn& column = resultColumns_[static_cast<std::size_t>(c)];
    if (singleRows_ && column.failed) result = 0;
    const SQLLEN length = LengthOf(column);
    if (column.shape == Shape::Text && !(singleRows_ && column.failed)) {
      // Straight from the fetched bytes into the cell.
      if (length == SQL_NULL_DATA) {
        // An empty view clears the cell, so no text from an earlier use of it stays behind.
        target.CopyCellText(row, c, std::wstring_view());
        continue;
      }
      std::size_t out = 0;
      if (column.cType == SQL_C_CHAR) {
        // A character of UTF-8 takes one to four bytes: never more characters than bytes.
        const std::size_t count = static_cast<std::size_t>(length);
        // The buffer is kept from call to call on each thread and only grows. The decoder's count,
        // not the buffer's size, gives the length of the text.
        if (decoded.size() < count) decoded.resize(count);
        out = DecodeUtf8(ValueOf(column), count, decoded.data());
      } else {
        const std::size_t count = static_cast<std::size_t>(length) / sizeof(SQLWCHAR);
        if (decoded.size() < count) decoded.resize(count);
        out = vellamora::DecodeOdbcText(reinterpret_cast<const SQLWCHAR*>(ValueOf(column)), count, decoded.data());
      }
      target.CopyCellText(row, c, std::wstring_view(decoded.data(), out));
      continue;
    }
    // The other shapes, and a text that could not be read, take the general conversion.
    target.CopyCellText(row, c, FieldValueToText(static_cast<std::size_t>(c)));
  }
  return result;
}

// Goes to a record by running the SELECT again and fetching forward, so the cost grows with the
// index. Index 2 takes three fetches, with record_ at 0, 1 and 2. False when the table ends before
// that.
bool CDbTable::Reposition(std::int32_t index) {
  Execute();
  do {
    FetchNext();
  } while (!atEnd_ && record_ < index);
  return !atEnd_;
}

// Tells a cursor cut short by the server from a real end of the table. True means the reading was
// taken up again; the record may still not exist, in which case atEnd_ is set by then.
bool CDbTable::ResumeLostCursor(std::int32_t next) {
  // Both must hold: rows come from the server in blocks, and a statement has failed since this
  // SELECT ran. Execute takes the failure count anew, so a second early end without a new failure
  // is a real end, and the calls do not go round for ever.
  if (!connection->fetchesInBlocks || connection->odbc->Failures() == failuresAtExecute_) return false;
  // The records before it are passed over; the records read stand where they stood.
  Reposition(next);
  return true;
}

// Loads the first record; 0 for an empty table, one that is not open, or a failed read, which is
// not announced here.
std::int32_t CDbTable::MoveFirst() {
  if (sheet || createdSheet) {
    if (sheet) sheet->MoveFirst();
    currentRow = 0;
    return 1;
  }
  if (!statement_) return 0;
  try {
    // Freshly opened on the first record: no need to run the SELECT again.
    if ((record_ != 0 || atEnd_ || readFailed_) && !Reposition(0)) return 0;
    if (atEnd_) return 0;
  } catch (const OdbcFailure&) {
    return 0;
  }
  // Cleared once the first record is there, after which a further MoveFirst on record 0 again does
  // without a new SELECT.
  readFailed_ = false;
  currentRow = 0;
  return 1;
}

// Moves the cursor and the row number together. The row number stops at rowCount, while the end of
// the data is told by atEnd_, so a loop over a database table should ask IsEOF.
std::int32_t CDbTable::MoveNext() {
  if (sheet || createdSheet) {
    if (sheet) sheet->MoveNext();
    if (currentRow >= rowCount) return 0;
    ++currentRow;
    return 1;
  }
  if (statement_ && !atEnd_) {
    try {
      FetchNext();
    } catch (const OdbcFailure& error) {
      // The rest of the table cannot be read: said once, and the cursor ends here.
      atEnd_ = true;
      // Makes the next MoveFirst run the SELECT again, even if the cursor still stands on record
      // 0.
      readFailed_ = true;
      ShowDatabaseError(error, L"");
    }
  }
  if (currentRow >= rowCount) return 0;
  ++currentRow;
  return 1;
}

// The cursor cannot go back, so the SELECT runs again up to the record before, which makes long
// backward walks expensive.
std::int32_t CDbTable::MovePrevious() {
  if (sheet || createdSheet) {
    if (currentRow <= 0) return 0;
    --currentRow;
    if (sheet) sheet->MoveTo(currentRow);
    return 1;
  }
  if (statement_ && record_ > 0) {
    try {
      Reposition(record_ - 1);
    } catch (const OdbcFailure&) {
    }
  }
  if (currentRow <= 0) return 0;
  --currentRow;
  return 1;
}

// Sheets go by their row number. A database table goes by its cursor, because rowCount was counted
// at opening and the rows may have changed since.
bool CDbTable::IsEOF() const {
  if (sheet || createdSheet) return currentRow >= rowCount;
  return !statement_ || atEnd_;
}

// currentRow changes after the move has succeeded; a refused index or a failed read leaves it
// alone. A database failure is shown in the error box.
bool CDbTable::MoveTo(std::int32_t index) {
  if (index >= rowCount || index < 0) return false;
  if (sheet && !sheet->MoveTo(index)) return false;
  if (statement_) {
    try {
      if (!Reposition(index)) return false;
    } catch (const OdbcFailure& error) {
      ShowDatabaseError(error, L"");
      return false;
    }
  }
  currentRow = index;
  return true;
}

// Spreadsheet letters for a column counted from 0: 0 is "A", 25 is "Z", 26 is "AA". There is no
// digit for zero, which is why 1 is taken off before each division.
std::string CDbTable::ColumnLetters(std::int32_t index) {
  std::string letters;
  // Index 27 starts with n = 28: 27 % 26 = 1 gives "B", then n = 27 / 26 = 1 gives "A" in front,
  // so "AB". In 64 bits the + 1 cannot overflow.
  for (std::int64_t n = static_cast<std::int64_t>(index) + 1; n > 0; n = (n - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  }
  return letters;
}

// The typed value of a column in the current record. No value at all means there is no such place:
// past the end, a bad index, or a database table whose column names were not read yet.
std::optional<DbValue> CDbTable::GetCellValue(std::int32_t index) {
  if (sheet) {
    if (currentRow >= rowCount || index < 0) return std::nullopt;
    return sheet->CellValue(index);
  }
  if (createdSheet) {
    if (currentRow >= rowCount || index < 0 || static_cast<std::size_t>(index) >= sheetRows[currentRow].size())
      return std::nullopt;
    DbValue value;
    value.type = kValueText;
    value.text = sheetRows[static_cast<std::size_t>(currentRow)][static_cast<std::size_t>(index)];
    return value;
  }
  if (!statement_ || atEnd_ || resultColumns_.empty() || columnNames.size() < resultColumns_.size())
    return std::nullopt;
  if (index < 0 || static_cast<std::size_t>(index) >= resultColumns_.size()) return std::nullopt;
  return DbCellValue(CellAt(static_cast<std::size_t>(index)));
}

// Puts a value aside for Update; for a created sheet it goes into the row at once. False when the
// value does not suit the column, and values set earlier are then kept.
bool CDbTable::SetCellValue(std::int32_t index, const DbValue& value) {
  // A sheet read from a workbook is only read; one created here takes values.
  if (sheet) return false;
  if (createdSheet) {
    // Row 0 is the header, so it takes no values.
    if (currentRow <= 0 || currentRow >= rowCount || index < 0 ||
        index >= static_cast<std::int32_t>(sheetRows.front().size()))
      return false;
    sheetRows[static_cast<std::size_t>(currentRow)][static_cast<std::size_t>(index)] = DbValueText(value);
    return true;
  }
  // A new record has no row of its own under the cursor, so the position matters only when an
  // existing one is changed.
  if (!addingNew_ && currentRow >= rowCount) return false;
  if (columnNames.empty()) ReadColumnNames();
  if (index < 0 || index >= columnCount || static_cast<std::size_t>(index) >= resultColumns_.size()) return false;
  const ResultColumn& column = resultColumns_[static_cast<std::size_t>(index)];
  vellamora::OdbcParameter parameter;
  if (!ParameterForColumn(value, column, parameter)) return false;
  // Kept by column, so setting the same column twice leaves the later value.
  pending_[index] = std::move(parameter);
  return true;
}

// Begins a new record. A created sheet gets its row at once and moves to it; for a database the
// values wait in pending_ for Update, and the cursor stays where it is.
bool CDbTable::AddNew() {
  if (createdSheet) {
    // As many empty texts as the header has columns, since the other methods take the header's
    // width for every row.
    sheetRows.emplace_back(sheetRows.front().size());
    rowCount = static_cast<std::int32_t>(sheetRows.size());
    currentRow = rowCount - 1;
    return true;
  }
  if (!statement_) return false;
  // Values set for another record and never sent must not slip into the new one.
  pending_.clear();
  addingNew_ = true;
  ++rowCount;
  return true;
}

// Builds the WHERE condition of the current record, with its values in the order of the marks.
// Three ways are tried: the row's ctid, the primary key, then all values of the record. byKey
// tells that the condition names one row, so ChangeCurrentRecord need not limit it further.
bool CDbTable::CurrentRecordCondition(std::wstring& condition, std::vector<vellamora::OdbcParameter>& values,
                                      bool& byKey) {
  condition.clear();
  values.clear();
  byKey = false;
  if (!statement_ || atEnd_) return false;
  if (rowId_ && !(singleRows_ && rowId_->failed) && LengthOf(*rowId_) != SQL_NULL_DATA) {
    // The row's own place: that row and no other.
    std::wstring place;
    AppendText(place, *rowId_, ValueOf(*rowId_), LengthOf(*rowId_));
    condition = L"ctid = CAST(? AS tid)";
    values.push_back(vellamora::OdbcParameter::OfText(place));
    byKey = true;
    return true;
  }
  // Asked of the driver once per table; an empty list is remembered as "no key", which spares
  // later changes the question.
  if (!keyColumns_) {
    // The table's primary key, when the driver tells it.
    std::vector<std::wstring> keys;
    try {
      OdbcStatement catalog(*connection->odbc);
      std::u16string table = vellamora::ToOdbcText(tableName);
      catalog.Check(SQLPrimaryKeysW(catalog.Get(), nullptr, 0, nullptr, 0, vellamora::OdbcChars(table),
                                    static_cast<SQLSMALLINT>(table.size())));
      std::wstring name;
      while (catalog.Fetch()) {
        // Column 4 of the result of SQLPrimaryKeys is the name of a key column.
        if (catalog.GetText(4, name)) keys.push_back(name);
      }
    } catch (const OdbcFailure&) {
      keys.clear();
    }
    keyColumns_ = keys;
  }
  std::vector<std::size_t> compared;
  for (const std::wstring& key : *keyColumns_) {
    const auto found = std::find_if(resultColumns_.begin(), resultColumns_.end(),
                                    [&](const ResultColumn& column) { return column.name == key; });
    if (found == resultColumns_.end()) {
      // Part of a key could match several rows, so with one column missing from the result the key
      // is not used at all.
      compared.clear();
      break;
    }
    compared.push_back(static_cast<std::size_t>(found - resultColumns_.begin()));
  }
  byKey = !compared.empty();
  if (!byKey) {
    // No key: the record is the one holding every value it was read with.
    for (std::size_t i = 0; i < resultColumns_.size(); ++i) compared.push_back(i);
  }
  for (std::size_t i : compared) {
    const ResultColumn& column = resultColumns_[i];
    const DbCell cell = CellAt(i);
    // A value that was not read cannot be compared, and leaving it out would make the condition
    // match more than this record.
    if (cell.kind == DbCell::kError) return false;
    condition += condition.empty() ? L"" : L" AND ";
    const std::wstring name = column.compared.empty() ? connection->QuoteIdentifier(column.name) : column.compared;
    if (cell.kind == DbCell::kNull) {
      // A key with a NULL in it does not single out a row, so the change is refused.
      if (byKey) return false;
      // In SQL "= NULL" is never true. A record without key gives, for example, "id" = ? AND
      // "note" IS NULL, with one value bound.
      condition += name + L" IS NULL";
      continue;
    }
    condition += name + L" = ?";
    // Truth values were fetched as text and are compared as text; the other columns use the type
    // Describe settled for them.
    values.push_back(ParameterOf(cell,
                                 column.shape == Shape::Truth ? static_cast<SQLSMALLINT>(SQL_WVARCHAR) : column.type,
                                 column.size, column.digits));
  }
  return !compared.empty();
}

// Completes an UPDATE or DELETE so that it touches one record, and runs it. The head ends before
// WHERE, and values belong to the marks within it. False after an error box, also when the record
// can no longer be found.
bool CDbTable::ChangeCurrentRecord(const std::wstring& head, std::vector<vellamora::OdbcParameter> values) {
  std::wstring condition;
  std::vector<vellamora::OdbcParameter> keys;
  auto refuse = [&](const std::wstring& why) {
    ShowDatabaseError(OdbcFailure(SQL_ERROR, {{L"HY000", 0, why}}, connection->odbc->InfoText(SQL_DRIVER_NAME)), L"");
    return false;
  };
  bool byKey = false;
  if (!CurrentRecordCondition(condition, keys, byKey))
    return refuse(L"The record of " + tableName + L" cannot be told apart from the others: nothing was changed");
  // Marks are filled from left to right, so the values of SET must stand before those of WHERE.
  values.insert(values.end(), keys.begin(), keys.end());
  const std::wstring& engine = connection->dbmsName;
  std::wstring statement;
  if (byKey) {
    statement = head + L" WHERE " + condition;
  } else if (engine.find(L"MySQL") != std::wstring::npos || engine.find(L"MariaDB") != std::wstring::npos) {
    // Equal records without a key cannot be told apart, and the limit changes one of them instead
    // of all.
    statement = head + L" WHERE " + condition + L" LIMIT 1";
  } else if (engine.find(L"PostgreSQL") != std::wstring::npos && rowId_) {
    // A relation whose rows have places (a view has none): the first row holding the values, by its place.
    statement = head + L" WHERE ctid = (SELECT ctid FROM " + QuotedTable() + L" WHERE " + condition + L" LIMIT 1)";
  } else if (engine.find(L"SQLite") != std::wstring::npos) {
    // SQLite's own row number plays the part that ctid plays for PostgreSQL.
    statement = head + L" WHERE rowid = (SELECT rowid FROM " + QuotedTable() + L" WHERE " + condition + L" LIMIT 1)";
  } else {
    // An engine that cannot be asked for one row, or a PostgreSQL view: only a record no other equals is changed.
    try {
      OdbcStatement count(*connection->odbc);
      // Nothing in the statement can limit it to one row here, so the matching records are counted
      // first, and anything but exactly one ends in a refusal.
      count.Prepare(L"SELECT COUNT(*) FROM " + QuotedTable() + L" WHERE " + condition);
      count.Bind(keys);
      count.Execute();
      std::wstring text;
      if (!count.Fetch() || !count.GetText(1, text) || text != L"1")
        return refuse(L"The record of " + tableName + L" cannot be told apart from the others: nothing was changed");
    } catch (const OdbcFailure& error) {
      ShowDatabaseError(error, L"");
      return false;
    }
    statement = head + L" WHERE " + condition;
  }
  // -1 stays when no count is reported, which is not taken for a failure; 0 is a definite answer
  // that no row matched.
  SQLLEN changed = -1;
  if (!connection->RunBound(statement, values, &changed)) return false;
  if (changed == 0) return refuse(L"The record of " + tableName + L" is no longer as it was read: nothing was changed");
  return true;
}

// Sends the values set since the last Update, as an INSERT after AddNew or else as an UPDATE of
// the current record. With nothing set, an open table reports success without a statement.
bool CDbTable::Update() {
  if (createdSheet) return true;  // the values are in the rows already
  if (!statement_ || pending_.empty()) {
    addingNew_ = false;
    return statement_ != nullptr;
  }
  std::vector<std::wstring> names;
  std::vector<std::wstring> marks;
  std::vector<vellamora::OdbcParameter> values;
  for (const auto& [index, value] : pending_) {
    names.push_back(columnNames[static_cast<std::size_t>(index)]);
    // Names, marks and values are gathered in one pass, so the same position in the three lists
    // means the same column.
    marks.push_back(WrittenMark(resultColumns_[static_cast<std::size_t>(index)]));
    values.push_back(value);
  }
  // The pending state is emptied before the statement runs, so a refused change is not sent a
  // second time by the next Update.
  const bool adding = addingNew_;
  pending_.clear();
  addingNew_ = false;
  bool stored;
  if (adding) {
    stored = connection->InsertValues(tableName, names, values, true, marks);
  } else {
    std::wstring head = L"UPDATE " + QuotedTable() + L" SET ";
    for (std::size_t i = 0; i < names.size(); ++i)
      head += (i ? L", " : L"") + connection->QuoteIdentifier(names[i]) + L" = " + marks[i];
    stored = ChangeCurrentRecord(head, std::move(values));
  }
  // After an UPDATE the buffers, and for PostgreSQL the row's ctid too, are out of date; a further
  // change would not find the record by them.
  if (stored && !adding) {
    // The record as it now is, at the same place.
    try {
      Reposition(currentRow);
    } catch (const OdbcFailure&) {
    }
  }
  return stored;
}

// Deletes the row with this number, which becomes the current one first because the condition is
// built from the fetched record. For a created sheet, row 0 is the header and stays.
bool CDbTable::DeleteRow(std::int32_t index) {
  if (createdSheet) {
    if (index <= 0 || index >= rowCount) return false;
    sheetRows.erase(sheetRows.begin() + index);
    rowCount = static_cast<std::int32_t>(sheetRows.size());
    if (currentRow >= rowCount) currentRow = rowCount - 1;
    return true;
  }
  if (!statement_ || !MoveTo(index) || atEnd_) return false;
  if (!ChangeCurrentRecord(L"DELETE FROM " + QuotedTable(), {})) return false;
  --rowCount;
  // Deleting the last of three rows leaves rowCount 2 and moves currentRow from 2 to 1. When no
  // row is left it stays 0, and the reading below ends at once with atEnd_.
  if (currentRow > 0 && currentRow >= rowCount) --currentRow;
  try {
    // The open cursor still shows the table as it was before the deletion, so the SELECT runs
    // again. A failure here does not undo the deletion, and true is returned all the same.
    Reposition(currentRow);
  } catch (const OdbcFailure&) {
  }
  return true;
}

// Turns a program value into the parameter for a column of the given shape. False means the value
// does not fit that kind of column; nothing is sent or shown here.
bool CDbTable::ParameterForColumn(const DbValue& value, const ResultColumn& column, vellamora::OdbcParameter& out) {
  using vellamora::CalendarValue;
  using vellamora::OdbcParameter;
  out = OdbcParameter{};
  out.sqlType = column.type;
  out.size = column.size;
  out.digits = column.digits;
  const bool text = value.type == kValueText || value.type == kValueLongText;
  if (text && !value.text) return true;  // no text at all: NULL
  // Counts on the numeric value types standing side by side in the enumeration, from kValueByte to
  // kValueDouble.
  const bool number = value.type >= kValueByte && value.type <= kValueDouble;
  const bool moment = value.type == kValueDate || value.type == kValueTime || value.type == kValueDateTime;
  auto asText = [&](std::wstring given) {
    out.kind = OdbcParameter::Text;
    out.text = std::move(given);
    // The largest of the column's size, the text's length and 1, so an empty text is not declared
    // with a size of 0.
    out.size = std::max<SQLULEN>({column.size, out.text.size(), 1});
    return true;
  };
  switch (column.shape) {
    case Shape::Signed:
    case Shape::Unsigned:
    case Shape::Double:
    case Shape::Float:
    case Shape::Decimal:
    case Shape::Bit: {
      bool whole = true;
      std::int64_t integer = 0;
      double real = 0;
      switch (value.type) {
        case kValueBoolean: integer = value.boolean; break;
        case kValueByte: integer = value.byte; break;
        case kValueShort: integer = value.shortValue; break;
        case kValueInt32: integer = value.int32; break;
        case kValueInt64: integer = value.int64; break;
        case kValueUInt64:
          // These two shapes take the full unsigned range; for the others the value goes on as a
          // double.
          if (column.shape == Shape::Decimal || column.shape == Shape::Unsigned) {
            out.kind = OdbcParameter::Unsigned;
            out.unsignedInteger = value.uint64;
            return true;
          }
          whole = false;
          real = static_cast<double>(value.uint64);
          break;
        case kValueDouble:
          whole = false;
          real = value.doubleValue;
          break;
        case kValueText:
        case kValueLongText:
          // Truth columns take the words as well as the digits. Any other text goes on and is read
          // as a number.
          if (column.shape == Shape::Bit || column.truth) {
            std::wstring word = Lower(Trimmed(*value.text));
            if (word == L"true" || word == L"yes") word.assign(L"1");
            if (word == L"false" || word == L"no") word.assign(L"0");
            if (word == L"1" || word == L"0") {
              out.kind = OdbcParameter::Signed;
              out.integer = word == L"1";
              return true;
            }
          }
          // Also the check for decimal columns: the text must spell a number even though its own
          // characters are what is sent.
          if (!ReadNumberText(*value.text, whole, integer, real)) return false;
          // A decimal column keeps every digit the text gave.
          if (column.shape == Shape::Decimal) return asText(Trimmed(*value.text));
          if (column.shape == Shape::Unsigned && !whole) {
            // Past the signed range, a whole number still: all 64 bits of it.
            const std::wstring digits = Trimmed(*value.text);
            wchar_t* end = nullptr;
            errno = 0;
            const unsigned long long big = std::wcstoull(digits.c_str(), &end, 10);
            // "18446744073709551615" is too big for the signed reading and is kept exactly here.
            // The sign is tested because wcstoull takes "-1" and wraps it round to the largest
            // value.
            if (end && *end == 0 && errno == 0 && !digits.empty() && digits[0] != L'-') {
              out.kind = OdbcParameter::Unsigned;
              out.unsignedInteger = big;
              return true;
            }
          }
          break;
        default: return false;
      }
      if (whole) {
        out.kind = OdbcParameter::Signed;
        // A bit column stores 0 or 1, so 5 is sent as 1.
        out.integer = column.shape == Shape::Bit ? integer != 0 : integer;
      } else if (column.shape == Shape::Float) {
        out.kind = OdbcParameter::Float;
        out.single = static_cast<float>(real);
      } else {
        out.kind = OdbcParameter::Double;
        out.number = real;
      }
      return true;
    }
    case Shape::Truth:
      // Text is the form in which CellAt and CurrentRecordCondition handle these columns too.
      out.sqlType = SQL_WVARCHAR;
      if (value.type == kValueBoolean) return asText(value.boolean ? L"1" : L"0");
      if (number) return asText(DbValueText(value) == L"0" ? L"0" : L"1");
      if (text) {
        const std::wstring word = Lower(Trimmed(*value.text));
        if (word == L"true" || word == L"yes" || word == L"1" || word == L"t") return asText(L"1");
        if (word == L"false" || word == L"no" || word == L"0" || word == L"f") return asText(L"0");
      }
      // A word that is neither true nor false is refused rather than guessed.
      return false;
    case Shape::Date:
    case Shape::Time:
    case Shape::DateTime: {
      const CalendarValue::Shape shape = column.shape == Shape::Date   ? CalendarValue::Date
                                         : column.shape == Shape::Time ? CalendarValue::Time
                                                                       : CalendarValue::DateTime;
      CalendarValue calendar;
      if (moment) {
        // The column's shape is used, not the value's, so a date and time given to a date column
        // is cut to its day.
        calendar = CalendarOfSeconds(value.date, shape);
      } else if (!text || !ReadDayText(Trimmed(*value.text), shape, calendar)) {
        return false;
      }
      // A day read from text takes the shape of the column: a plain date for a date-and-time
      // column gets a time of 0:00. Endless dates keep their own shape, which marks them for the
      // text form below.
      if (shape != CalendarValue::Time && calendar.shape != CalendarValue::Infinite &&
          calendar.shape != CalendarValue::MinusInfinite)
        calendar.shape = shape;
      // Spans, years beyond the calendar's record and endless dates go as text for the engine to read.
      const bool plain = calendar.shape == shape && !calendar.beforeChrist && !calendar.hasOffset &&
                         calendar.year >= 1 && calendar.year <= 9999;
      // A type of text keeps the driver from checking the value against its own calendar, which
      // has no place for such values.
      if (!plain) out.sqlType = SQL_WVARCHAR;
      return asText(vellamora::CalendarIsoText(calendar));
    }
    case Shape::Binary:
      if (value.type == kValueBinary && value.binary) {
        out.kind = OdbcParameter::Bytes;
        out.bytes = value.binary->bytes;
        // At least 1, so that empty binary data is still declared with a valid size.
        out.size = std::max<SQLULEN>({column.size, out.bytes.size(), 1});
        return true;
      }
      return false;
    case Shape::Text:
    case Shape::Guid: return asText(DbValueText(value));
  }
  return false;
}

// Empties the table but keeps its definition; a created sheet keeps its header row. An engine that
// refuses TRUNCATE, as SQLite does, gives false without an error box.
bool CDbTable::ClearRows() {
  if (createdSheet) {
    sheetRows.resize(1);
    rowCount = 1;
    currentRow = 0;
    return true;
  }
  if (!connection || !connection->odbc) return false;
  try {
    vellamora::OdbcStatement statement(*connection->odbc);
    statement.ExecuteDirect(L"TRUNCATE TABLE " + QuotedTable());
  } catch (const OdbcFailure&) {
    return false;
  }
  return true;
}

// Gives back the sheet and ends the cursor. With statement_ gone and atEnd_ set, the moving and
// reading methods see a table at its end; calling it twice does no harm.
bool CDbTable::Close() {
  // The workbook keeps its own account of open sheets, so the sheet is handed back to it before
  // the pointer is dropped.
  if (sheet && connection && connection->workbook) connection->workbook->CloseTable(sheet);
  sheet = nullptr;
  statement_.reset();
  atEnd_ = true;
  columnCount = 0;
  return true;
}
