#pragma once
// A cursor over one table of an open data source: its column names, its rows
// one at a time and the current row's cells as texts. Reads go forward over
// a SELECT of the whole table; moving back or to a row runs it again.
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
  // end), 0 when a cell could not be read.
  std::int32_t ReadRow(std::vector<std::wstring>& texts);
  std::int32_t MoveFirst();
  std::int32_t MoveNext();
  std::int32_t MovePrevious();
  bool IsEOF() const;
  bool MoveTo(std::int32_t index);
  // Letters of a zero-based column in the A1 style: 0 "A", 26 "AA", 702 "AAA".
  static std::string ColumnLetters(std::int32_t index);
  std::optional<DbValue> GetCellValue(std::int32_t index);
  // Keeps a value for the current row (or the row AddNew began); Update stores it.
  bool SetCellValue(std::int32_t index, const DbValue& value);
  bool AddNew();
  bool DeleteRow(std::int32_t index);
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
  // Counts the rows and runs the SELECT, standing on the first record; throws OdbcFailure.
  void Open();
  // Runs the SELECT again and stands on record number index (0 first).
  bool Reposition(std::int32_t index);
  void FetchCurrent();
  void ReadCell(std::size_t column);
  // Binds the values of a row for a statement that names each column once.
  std::wstring QuotedTable() const;

  struct ResultColumn {
    std::wstring name;
    SQLSMALLINT type = 0;
    bool isUnsigned = false;
  };
  std::unique_ptr<vellamora::OdbcStatement> statement_;
  std::vector<ResultColumn> resultColumns_;
  std::vector<DbCell> cells_;
  bool atEnd_ = true;
  std::int32_t record_ = 0;  // the record the statement stands on
  std::vector<unsigned char> bytes_;
  // Values given for the current row or for the new row AddNew began.
  std::map<std::int32_t, DbValue> pending_;
  bool addingNew_ = false;
};

// A cell as a text: NULL empty, bits and integers as decimal numbers, the
// rest as its display text (DbCellText). The cell is left empty.
std::wstring DbVariantToText(DbCell& cell);
