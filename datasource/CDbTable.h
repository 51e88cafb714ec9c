#pragma once
// A cursor over one table of an open data source: its column names, its rows
// one at a time and the current row's cells as texts. Reads go forward over
// a SELECT of the whole table, many rows to a fetch into bound buffers where
// the driver allows; moving back or to a row runs it again. A value the
// driver cannot hand over fills its own cell with kUnreadableCellText and no
// other: the row's other cells are read all the same.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "datasource/DbTableDef.h"
#include "datasource/DbValue.h"
#include "datasource/OdbcEnvironment.h"

class CDbConnection;
class CTable;
namespace vellamora {
class SpreadsheetTable;
}

// What copies a table into another source: the CREATE TABLE statement, the
// INSERT statement of one row with a parameter per column, and the rows'
// values to bind (an absent value is NULL).
struct DbCopyScript {
  std::wstring createStatement;
  std::wstring insertStatement;
  std::vector<std::vector<std::optional<std::wstring>>> rows;
  // The two statements as one text, a blank line between them.
  std::wstring Text() const { return createStatement + L"\r\n\r\n" + insertStatement; }
};

class CDbTable {
 public:
  CDbTable(CDbConnection* connection, std::wstring name);
  ~CDbTable();
  CDbTable(const CDbTable&) = delete;
  CDbTable& operator=(const CDbTable&) = delete;

  // The names of the opened table's own columns, in the table's order; 1.
  std::int32_t ReadColumnNames();
  // Appends one text per column name of the current row; 1 (nothing at the
  // end), 0 when a cell could not be read (its text is kUnreadableCellText;
  // every other cell is appended as read).
  std::int32_t ReadRow(std::vector<std::wstring>& texts);
  // Puts the current row's texts into row `row` of the table, as new[]
  // texts with two zero units after them (the table's cells' form), one per
  // column of the table that the cursor has. The result is ReadRow's.
  std::int32_t ReadRowInto(CTable& table, int row);
  std::int32_t MoveFirst();
  std::int32_t MoveNext();
  std::int32_t MovePrevious();
  bool IsEOF() const;
  bool MoveTo(std::int32_t index);
  // Whether the last fetch failed: the rows after it could not be read (the
  // box said why), and the cursor stands at the end.
  bool ReadFailed() const { return readFailed_; }
  // Letters of a zero-based column in the A1 style: 0 "A", 26 "AA", 702 "AAA".
  static std::string ColumnLetters(std::int32_t index);
  // The typed value of a cell of the current row; for a sheet, numbers as
  // numbers and truth values as booleans.
  std::optional<DbValue> GetCellValue(std::int32_t index);
  // Keeps a value for the current row (or the row AddNew began), made into
  // the column's type (a text spelling a number for a numeric column, a day
  // "d.m.y" or "m/d/y" with a time for a date column ...); Update stores it.
  // False when the value cannot become one of the column's.
  bool SetCellValue(std::int32_t index, const DbValue& value);
  bool AddNew();
  // Deletes the record at the index (0 first) and that record alone.
  bool DeleteRow(std::int32_t index);
  // Stores the values given for the current record (that record alone), or
  // the new record AddNew began.
  bool Update();
  bool ClearRows();
  bool Close();

  // The statements that make a copy of this table, its rows included, in the
  // target (quoted with the target's quote character, typed for its kind);
  // without a target, in this table's own source. Leaves the cursor at the end.
  DbCopyScript BuildCopyScript(const CDbConnection* target = nullptr);
  // The value type of a column (by its SQL type); 0 for a workbook sheet or a
  // column that cannot be told.
  DbValueType GetColumnType(std::int32_t index);
  // The type of the first column of exactly that name (ANSI code page); 0 when none is.
  DbValueType GetColumnTypeByName(const std::string& name);
  // The table's size in bytes by the kind's statistics statement, its rows and
  // columns into the out-values; 0 with the out-values unchanged for a kind
  // without a statement or when the statement fails.
  std::int64_t GetTableStatistics(std::int32_t& rows, std::int32_t& columns);

  bool xlsx = false;
  bool workbookLoaded = false;
  std::int32_t columnCount = 0;
  std::int32_t rowCount = 0;
  std::int32_t currentRow = 0;
  std::vector<std::wstring> columnNames;
  std::vector<DbColumnDef> columnDefinitions;
  CDbConnection* connection = nullptr;
  std::wstring tableName;
  std::int32_t kind = 0;
  // Kind 3: the worksheet read from the workbook, or for a sheet created here
  // its rows (the first the column names).
  vellamora::SpreadsheetTable* sheet = nullptr;
  bool createdSheet = false;
  std::vector<std::vector<std::wstring>> sheetRows;

 private:
  friend class CDbConnection;
  // How a column's values arrive and are shown.
  enum class Shape : std::uint8_t {
    Text,
    Signed,
    Unsigned,
    Double,
    Float,
    Decimal,
    Bit,
    Truth,
    Date,
    Time,
    DateTime,
    Binary,
    Guid
  };
  struct ResultColumn {
    std::wstring name;
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    bool isUnsigned = false;
    bool truth = false;      // a whole number that holds truth values (0 and 1 shown as such)
    std::uint8_t width = 0;  // digits a whole number is shown with at least (a year's four)
    std::wstring typeName;
    std::wstring compared;    // what a condition compares its value with (empty: the column itself)
    std::wstring written;     // what a value written to it is given as (empty: the bound value itself)
    SQLUSMALLINT number = 0;  // its place in the SELECT
    Shape shape = Shape::Text;
    // Read piece by piece after each fetch rather than bound: no known bound on its length.
    bool longValue = false;
    SQLSMALLINT cType = SQL_C_WCHAR;
    SQLLEN element = 0;               // bytes of one bound value
    std::vector<unsigned char> data;  // the values of the rows of one fetch
    std::vector<SQLLEN> lengths;      // their lengths, or SQL_NULL_DATA
    bool failed = false;              // reading one row at a time: the value could not be read
  };
  // Counts the rows and runs the SELECT, standing on the first record; throws OdbcFailure.
  void Open();
  // Learns the table's columns and makes the SELECT that reads them.
  void Describe();
  // The engine's own type of each column by name (lower case), from its
  // catalog: PostgreSQL's type names, MySQL's and MariaDB's column types;
  // empty for other engines or when the catalog cannot be read.
  std::map<std::wstring, std::wstring> CatalogColumnTypes(bool postgres, bool mysql) const;
  // Runs the SELECT (again) and binds what can be bound.
  void Execute();
  // Runs the SELECT again and stands on record number index (0 first).
  bool Reposition(std::int32_t index);
  // At what looks like the end of the rows: when a statement has failed on a
  // connection that fetches in blocks since the SELECT ran, its cursor may
  // have ended with the unit of work and the driver said nothing; the SELECT
  // then runs again and stands on record next. False when nothing failed.
  bool ResumeLostCursor(std::int32_t next);
  // Stands on the record after record_ (the first, after Execute), record_
  // then its number; atEnd_ past the last. Throws OdbcFailure.
  void FetchNext();
  // Reads the unbound values of the record just fetched, one at a time.
  void ReadPieces();
  void ReadPiece(ResultColumn& column);
  // Leaves many-rows fetching for one row at a time, standing on that record (0 first).
  void FallBackToSingleRows(std::int32_t record);
  // The current record's value of a column.
  DbCell CellAt(std::size_t column) const;
  // The current record's text of a column; kUnreadableCellText for a value
  // the driver could not hand over.
  std::wstring FieldValueToText(std::size_t column) const;
  const unsigned char* ValueOf(const ResultColumn& column) const;
  static bool IsVariable(const ResultColumn& column);
  static SQLLEN Terminator(const ResultColumn& column);
  // The text of a fetched value (UTF-16, or UTF-8 where the driver gives that).
  static void AppendText(std::wstring& out, const ResultColumn& column, const unsigned char* value, SQLLEN length);
  SQLLEN LengthOf(const ResultColumn& column) const;
  // The condition that finds the current record (its key, else every value
  // it holds; byKey tells which) and the values to bind for it; false when
  // it cannot be told.
  bool CurrentRecordCondition(std::wstring& condition, std::vector<vellamora::OdbcParameter>& values, bool& byKey);
  // Runs an UPDATE or DELETE of the current record alone; false after the box.
  bool ChangeCurrentRecord(const std::wstring& head, std::vector<vellamora::OdbcParameter> values);
  std::wstring QuotedTable() const;
  // The place of a value written to the column in an UPDATE's SET or an INSERT's VALUES.
  static std::wstring WrittenMark(const ResultColumn& column);
  // The value made into one of the column's type, as the parameter that
  // stores it; false when it cannot become one.
  static bool ParameterForColumn(const DbValue& value, const ResultColumn& column, vellamora::OdbcParameter& parameter);

  std::unique_ptr<vellamora::OdbcStatement> statement_;
  std::vector<ResultColumn> resultColumns_;
  // A row's own place where the engine has one (read beside the values, never shown).
  std::optional<ResultColumn> rowId_;
  std::wstring select_;
  bool executed_ = false;  // the SELECT that described the columns stands ready to fetch
  bool atEnd_ = true;
  std::int32_t record_ = -1;  // the record the statement stands on (0 first; -1 before the first fetch)
  // Many rows to a fetch: the rows the last fetch gave and which of them is current.
  SQLULEN blockRows_ = 1;
  SQLULEN fetched_ = 0;
  SQLULEN slot_ = 0;
  std::vector<SQLUSMALLINT> rowStatus_;
  bool singleRows_ = false;              // every value read one at a time, after a fetch of one row
  std::uint64_t failuresAtExecute_ = 0;  // the connection's failed calls when the SELECT ran
  bool readFailed_ = false;
  std::vector<unsigned char> piece_;
  // The key columns of the table, read once (empty: none, or not told).
  std::optional<std::vector<std::wstring>> keyColumns_;
  // Values given for the current row or for the new row AddNew began.
  std::map<std::int32_t, vellamora::OdbcParameter> pending_;
  bool addingNew_ = false;
};

// A cell as a text: NULL empty, bits and integers as decimal numbers, the
// rest as its display text (VariantToText). The cell is left empty.
std::wstring DbVariantToText(DbCell& cell);
