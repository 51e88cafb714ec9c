#pragma once
// A workbook as a data source (the Excel kind): an .xlsx file (by its
// extension, in any letter case) or an .xls file, each worksheet a table
// whose first row holds the column names and whose cells are read as texts.
// The database connection and cursor of the Excel kind hand their work to
// these two classes. A workbook source is only read.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "datasource/DbValue.h"
#include "datasource/ExcelWorkbook.h"
#include "datasource/TableCursor.h"
#include "datasource/ValueTexts.h"
#include "datasource/XlsxDocument.h"

namespace vellamora {

class SpreadsheetSource;

class SpreadsheetTable final : public TableCursor {
 public:
  int CursorKind() const override { return 3; }
  std::wstring CursorTableName() const override { return name_; }
  const std::wstring& Name() const { return name_; }
  // Row 0 (the header) read as the column names; 1.
  int ReadColumnNames() override;
  const std::vector<std::wstring>& ColumnNames() const override { return columnNames_; }
  // Appends one text per column of the current row; 1. A row at or past the
  // end gives empty texts.
  int ReadRow(std::vector<std::wstring>& texts) const override;
  // The current row's cell of the column as the workbook holds it: numbers
  // as numbers (.xlsx whole numbers as int64, .xls ones as int32), truth
  // values as booleans, texts as texts; an empty cell as an empty text.
  DbValue CellValue(int column) const;
  int MoveFirst() override;
  int MoveNext() override;
  bool MoveTo(int row);
  bool IsEOF() const override { return currentRow_ >= rowCount_; }
  int GetRowCount() const { return rowCount_; }
  // The columns every row is read with: the widest row's (.xlsx), the sheet's (.xls).
  int GetColumnCount() const { return columnCount_; }
  // The characters of the texts its cells give, counted without reading them
  // out (the count stops once it passes `most`): a small workbook can name one
  // long shared string from every cell.
  std::uint64_t TextCharacters(std::uint64_t most) const;
  int CurrentRow() const { return currentRow_; }
  bool IsXlsx() const { return xlsx_; }

 private:
  friend class SpreadsheetSource;
  std::wstring name_;
  bool xlsx_ = false;
  const ExcelSheet* xlsSheet_ = nullptr;
  bool system1904_ = false;
  std::unique_ptr<XlsxWorksheet> xlsxSheet_;
  int rowCount_ = 0;
  int currentRow_ = 0;
  int columnCount_ = 0;
  std::vector<std::wstring> columnNames_;
};

class SpreadsheetSource {
 public:
  // Opens the workbook and lists its sheets. Null when the file is missing,
  // is no workbook of its kind, is damaged or needs more memory than there
  // is, after a message box saying so.
  static std::unique_ptr<SpreadsheetSource> Open(const std::wstring& path);
  ~SpreadsheetSource();

  bool IsXlsx() const { return xlsx_; }
  const std::wstring& Path() const { return path_; }
  // The sheet names in workbook order (for .xlsx chart sheets too).
  const std::vector<std::wstring>& TableNames() const { return tableNames_; }
  // Lists the sheets again; 1.
  int ListTables();
  // The sheet of that name (case counts) as a table at row 0, owned by the
  // source until CloseTable; null when there is no such worksheet, and after
  // a message box when the sheet is damaged or needs more memory than there is.
  SpreadsheetTable* OpenTable(const std::wstring& name);
  int CloseTable(SpreadsheetTable* table);
  std::size_t OpenTableCount() const { return openTables_.size(); }
  // Releases the workbook and every open table; 1. A second call does nothing.
  int Close();

 private:
  SpreadsheetSource() = default;
  std::wstring path_;
  bool xlsx_ = false;
  std::unique_ptr<ExcelWorkbook> xls_;
  std::unique_ptr<XlsxDocument> xlsxDocument_;
  std::vector<std::wstring> tableNames_;
  std::vector<std::unique_ptr<SpreadsheetTable>> openTables_;
};

}  // namespace vellamora
