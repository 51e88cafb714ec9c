// The whole-table operations of a cursor: the script that copies it, the
// types of its columns and its size.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cwchar>

#include "datasource/CDbConnection.h"
#include "datasource/CDbTable.h"
#include "datasource/DbErrorReports.h"
#include "foundation/AnsiText.h"

using vellamora::OdbcFailure;

namespace {

// The column types of a copy, by the type name of a column definition and the
// kind of source the copy is made in.
const wchar_t* CopyColumnType(const std::wstring& typeName, std::int32_t kind) {
  // Position in this list is the row of the types table below, so a name added here needs its row
  // there at the same place. The match is exact: "INT" finds row 0, "int" finds none.
  static const wchar_t* const typeNames[12] = {L"INT",    L"BOOL", L"BYTE", L"SHORT", L"INT64",    L"UINT64",
                                               L"DOUBLE", L"TEXT", L"DATE", L"TIME",  L"DATETIME", L"BINARY"};
  // Read as types[row][column]: "UINT64" is row 5, so a copy into MySQL, column 3, declares BIGINT
  // UNSIGNED.
  static const wchar_t* const types[12][9] = {
      // SQL Server, Access, Excel, MySQL, Oracle, DB2, Sybase, dBase, FoxPro
      {L"int", L"INTEGER", L"int", L"INT", L"INTEGER", L"INT", L"INTEGER", L"Number(11,0)", L"Integer"},
      {L"BIT", L"BIT", L"BOOL", L"BOOLEAN", L"BOOLEAN", L"BOOLEAN", L"BIT", L"Logical", L"Logical"},
      {L"TINYINT", L"TINYINT", L"TINYINT", L"TINYINT", L"number(1,0)", L"SMALLINT", L"TINYINT", L"Number(1,0)",
       L"Character"},
      {L"SMALLINT", L"SMALLINT", L"SMALLINT", L"SMALLINT", L"SMALLINT", L"SMALLINT", L"SMALLINT", L"Number(2,0)",
       L"Integer"},
      {L"BIGINT", L"BIGINT", L"BIGINT", L"BIGINT", L"NUMERIC(19)", L"BIGINT", L"DECIMAL", L"Number(19,0)", L"Double"},
      // No engine takes "UNSIGNED BIGINT", nor SQL Server "DOUBLE": the types they have for these.
      {L"DECIMAL(20,0)", L"DECIMAL(20,0)", L"DECIMAL(20,0)", L"BIGINT UNSIGNED", L"NUMERIC(20)", L"BIGINT", L"DECIMAL",
       L"Number(20,0)", L"Double"},
      {L"FLOAT", L"DOUBLE", L"DOUBLE", L"DOUBLE", L"NUMERIC(40,15)", L"DOUBLE", L"DOUBLE", L"Number(45,15)", L"Double"},
      {L"TEXT", L"TEXT", L"TEXT", L"VARCHAR(255)", L"varchar2(300)", L"VARCHAR(300)", L"VARCHAR", L"Character",
       L"Character"},
      {L"DATETIME", L"DATETIME", L"DATETIME", L"DATE", L"DATE", L"DATE", L"DATE", L"Date", L"Date"},
      {L"TIME", L"TIMESTAMP", L"TIMESTAMP", L"TIME", L"TIMESTAMP", L"TIME", L"TIME", L"Number(20,0)", L"DateTime"},
      {L"DATETIME2", L"TIMESTAMP", L"TIMESTAMP", L"DATETIME", L"TIMESTAMP", L"DATETIME", L"DATETIME", L"Number(20,0)",
       L"DateTime"},
      {L"TEXT", L"TEXT", L"TEXT", L"LONGBLOB", L"LONG RAW", L"CLOB(2000000000)", L"LONG BINARY", L"Memo", L"Memo"},
  };
  // The cases must keep the order of the columns in the table above.
  int column;
  switch (kind) {
    case kDbSqlServer: column = 0; break;
    case kDbAccess: column = 1; break;
    case kDbExcel: column = 2; break;
    case kDbMySql: column = 3; break;
    case kDbOracle: column = 4; break;
    case kDbDb2: column = 5; break;
    case kDbSybase: column = 6; break;
    case kDbDBase: column = 7; break;
    case kDbFoxPro: column = 8; break;
    // A source of another kind has no column here; the empty text then leaves the column's name
    // without a type in the CREATE TABLE statement.
    default: return L"";
  }
  for (int row = 0; row < 12; ++row) {
    if (typeName == typeNames[row]) return types[row][column];
  }
  return L"";
}

// The value type a copy's type name stands for.
std::int32_t ValueTypeOfCopyName(const std::wstring& name) {
  static const std::pair<const wchar_t*, DbValueType> names[] = {
      // clang-format off
      {L"BOOL", kValueBoolean}, {L"BYTE", kValueByte},   {L"SHORT", kValueShort}, {L"INT", kValueInt32},
      {L"INT64", kValueInt64},  {L"UINT64", kValueUInt64}, {L"DOUBLE", kValueDouble}, {L"TEXT", kValueText},
      {L"DATE", kValueDate},    {L"TIME", kValueTime},   {L"DATETIME", kValueDateTime}, {L"BINARY", kValueBinary}};
  // clang-format on
  for (const auto& [text, type] : names)
    if (name == text) return type;
  // A name outside the list counts as text, so EngineTypeName is still asked for a type.
  return kValueText;
}

// The copy's type name of a column whose definition nobody gave.
const wchar_t* TypeNameOf(DbValueType type, bool bit) {
  switch (type) {
    // GetColumnType also answers kValueBoolean for a type it does not know, so only a column the
    // driver reports as SQL_BIT becomes "BOOL". An SQL type missing from its switch is copied as
    // "TEXT", which can hold whatever the cell shows.
    case kValueBoolean: return bit ? L"BOOL" : L"TEXT";
    case kValueByte: return L"BYTE";
    case kValueShort: return L"SHORT";
    case kValueInt32: return L"INT";
    case kValueInt64: return L"INT64";
    case kValueUInt64: return L"UINT64";
    case kValueDouble: return L"DOUBLE";
    case kValueDate: return L"DATE";
    case kValueTime: return L"TIME";
    case kValueDateTime: return L"DATETIME";
    case kValueBinary: return L"BINARY";
    default: return L"TEXT";
  }
}

// A cell as the text it is bound as in a copy: engines read dates, times
// and both in the ISO forms, truth values as 1 and 0.
std::optional<std::wstring> CopyValue(const DbCell& cell) {
  switch (cell.kind) {
    case DbCell::kNull:
    // No value is bound as NULL: CopyTableInto passes a null pointer for it. An unreadable cell
    // goes the same way, so its error text never lands in the copy.
    case DbCell::kError: return std::nullopt;
    case DbCell::kBit:
    case DbCell::kTruth: return cell.signedValue ? L"1" : L"0";
    // A calendar text that was not understood goes on exactly as the source gave it.
    case DbCell::kCalendar: return cell.calendarRead ? vellamora::CalendarIsoText(cell.calendar) : cell.text;
    default: return VariantToText(cell);
  }
}

}  // namespace

DbCopyScript CDbTable::BuildCopyScript(const CDbConnection* target) {
  // The target decides quoting and type names; without one the script is written for the table's
  // own connection, which must then be set.
  const CDbConnection& into = target ? *target : *connection;
  DbCopyScript script;
  // The names must be there before the loop below, which takes one column from each of them.
  if (columnNames.empty()) ReadColumnNames();
  // A cursor has no definitions unless a designer gave them: its columns' types serve.
  std::vector<std::pair<std::wstring, std::wstring>> columns;
  // Given definitions win over the cursor's own types, and their count then sets the width of
  // every row.
  if (!columnDefinitions.empty()) {
    for (const auto& definition : columnDefinitions) columns.emplace_back(definition.name, definition.typeName);
  } else {
    for (std::size_t i = 0; i < columnNames.size(); ++i) {
      const bool bit = i < resultColumns_.size() && resultColumns_[i].type == SQL_BIT;
      columns.emplace_back(columnNames[i], TypeNameOf(GetColumnType(static_cast<std::int32_t>(i)), bit));
    }
  }
  const std::wstring table = into.QuoteIdentifier(tableName);
  script.createStatement = L"CREATE TABLE " + table + L" (";
  std::wstring names, marks;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::wstring separator = i ? L", " : L"";
    // The engine's reported name is asked first; only when that gives null does the fixed table,
    // chosen by the kind of source, decide.
    const wchar_t* engineType = EngineTypeName(into.dbmsName, ValueTypeOfCopyName(columns[i].second));
    script.createStatement += separator + into.QuoteIdentifier(columns[i].first) + L" " +
                              (engineType ? engineType : CopyColumnType(columns[i].second, into.kind));
    names += separator + into.QuoteIdentifier(columns[i].first);
    // One mark per column in the same order as the names, so three columns give "?, ?, ?" and
    // value i of a row binds to column i.
    marks += separator + L"?";
  }
  script.createStatement += L")";
  script.insertStatement = L"INSERT INTO " + table + L" (" + names + L") VALUES (" + marks + L")";

  // A sheet's first row holds the column names, not values.
  const bool workbookSheet = sheet || createdSheet;
  // Reading the rows moves this table's own cursor, and it is not put back afterwards.
  MoveFirst();
  if (workbookSheet) MoveNext();
  while (!IsEOF()) {
    std::vector<std::optional<std::wstring>> row;
    if (workbookSheet) {
      std::vector<std::wstring> texts;
      ReadRow(texts);
      // Short sheet rows are filled up with empty texts, not NULL, and surplus cells are dropped,
      // so each row has as many values as the statement has marks.
      texts.resize(columns.size());
      row.assign(texts.begin(), texts.end());
    } else {
      for (std::size_t i = 0; i < columns.size(); ++i) {
        // A definition beyond the columns of the result has no cell to read and is given NULL.
        row.push_back(i < resultColumns_.size() && !atEnd_ ? CopyValue(CellAt(i)) : std::nullopt);
      }
    }
    script.rows.push_back(std::move(row));
    // A move that fails ends the script with the rows gathered so far.
    if (!MoveNext()) break;
  }
  return script;
}

DbValueType CDbTable::GetColumnType(std::int32_t index) {
  // kValueBoolean doubles as the answer for "not known": a sheet, a missing statement, a bad index
  // and an unlisted SQL type give it too.
  if (kind == kDbExcel || !statement_) return kValueBoolean;
  if (columnNames.empty()) ReadColumnNames();
  if (index < 0 || static_cast<std::size_t>(index) >= columnNames.size()) return kValueBoolean;
  for (const auto& column : resultColumns_) {
    // The index picks a name and the name picks the result column, so of two columns with one name
    // the first decides.
    if (column.name != columnNames[static_cast<std::size_t>(index)]) continue;
    switch (column.type) {
      case SQL_TINYINT: return kValueByte;
      case SQL_SMALLINT: return kValueShort;
      case SQL_INTEGER: return kValueInt32;
      // Only the 64-bit type is split by sign, since the upper half of the unsigned range does not
      // fit kValueInt64.
      case SQL_BIGINT: return column.isUnsigned ? kValueUInt64 : kValueInt64;
      case SQL_REAL:
      case SQL_FLOAT:
      case SQL_DOUBLE:
      case SQL_DECIMAL:
      case SQL_NUMERIC: return kValueDouble;
      case SQL_CHAR:
      case SQL_VARCHAR:
      case SQL_LONGVARCHAR:
      case SQL_WCHAR:
      case SQL_WVARCHAR:
      case SQL_WLONGVARCHAR: return kValueText;
      case SQL_TYPE_DATE:
      case SQL_DATE: return kValueDate;
      case SQL_TYPE_TIME:
      case SQL_TIME: return kValueTime;
      case SQL_TYPE_TIMESTAMP:
      case SQL_TIMESTAMP: return kValueDateTime;
      case SQL_BINARY:
      case SQL_VARBINARY:
      case SQL_LONGVARBINARY: return kValueBinary;
      default: return kValueBoolean;
    }
  }
  return kValueBoolean;
}

// The name is widened from ANSI and compared exactly, letter case included; an unknown name gives
// kValueBoolean, just as a bit column does.
DbValueType CDbTable::GetColumnTypeByName(const std::string& name) {
  if (columnNames.empty()) ReadColumnNames();
  const std::wstring wide = vellamora::AnsiToWideText(name);
  for (std::size_t i = 0; i < columnNames.size(); ++i) {
    if (columnNames[i] == wide) return GetColumnType(static_cast<std::int32_t>(i));
  }
  return kValueBoolean;
}

// Gives the size and fills both counts; when it gives 0 because the statistics could not be read,
// rows and columns keep what the caller had in them.
std::int64_t CDbTable::GetTableStatistics(std::int32_t& rows, std::int32_t& columns) {
  if (!connection || !connection->odbc) return 0;
  std::uint64_t size = 0, rowsValue = 0, columnsValue = 0;
  try {
    if (!connection->ReadStatistics(tableName, size, rowsValue, columnsValue)) return 0;
  } catch (const OdbcFailure&) {
    return 0;
  }
  // The counts are capped rather than wrapped: 3,000,000,000 rows are given as 2,147,483,647, not
  // as a negative number.
  rows = static_cast<std::int32_t>(std::min<std::uint64_t>(rowsValue, INT32_MAX));
  columns = static_cast<std::int32_t>(std::min<std::uint64_t>(columnsValue, INT32_MAX));
  return static_cast<std::int64_t>(std::min<std::uint64_t>(size, INT64_MAX));
}

// Unlike VariantToText, truth values come out as their number, "1" instead of "TRUE". The cell is
// emptied afterwards, so a second call gives an empty text.
std::wstring DbVariantToText(DbCell& cell) {
  std::wstring text;
  switch (cell.kind) {
    case DbCell::kNull: break;
    case DbCell::kBit:
    case DbCell::kTruth:
    case DbCell::kSigned: text = std::to_wstring(cell.signedValue); break;
    case DbCell::kUnsigned: text = std::to_wstring(cell.unsignedValue); break;
    default: text = VariantToText(cell); break;
  }
  cell = DbCell{};
  return text;
}

bool CDbConnection::CopyTableInto(CDbTable& table) {
  // The script holds all rows in memory before the first statement runs, so reading the source is
  // over when the target is changed.
  const DbCopyScript script = table.BuildCopyScript(this);
  if (!RunStatement(script.createStatement, true)) return false;
  try {
    // Thrown here so that a missing connection reaches the user through the same report as a
    // driver's failure.
    if (!odbc)
      throw OdbcFailure(SQL_INVALID_HANDLE, {{L"08003", 0, L"The data source has no database connection"}}, L"");
    vellamora::OdbcStatement insert(*odbc);
    insert.Prepare(script.insertStatement);
    for (const auto& row : script.rows) {
      std::vector<const std::wstring*> bound;
      // The pointers lead into the script's own rows, which stay unchanged until the insert has
      // run.
      for (const auto& value : row) bound.push_back(value ? &*value : nullptr);
      insert.BindTexts(bound);
      insert.Execute();
      insert.CloseCursor();
    }
  } catch (const OdbcFailure& error) {
    // A failed insert ends the copy; this method leaves the new table and the rows already
    // inserted as they are.
    ShowDatabaseError(error, L"");
    return false;
  }
  return true;
}
