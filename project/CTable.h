#pragma once
// The program's in-memory table of texts: named columns and rows of cells,
// each cell one wide text. The recipient table of a project, the tables the
// data sources read and the table mail filtering builds are all CTables. It
// reads and writes the table file (see TableTextFormat.h).
//
// Cells: a table holds its cells with shared ownership. Merging puts the same
// cell into two tables; a cell is released when no table holds it any more
// (replacing it with SetCell, deleting its row, destroying the table). A cell
// given to SetCell belongs to the tables from then on: callers never delete it.
//
// Memory: a table made with new lives on the C run-time heap (kind 0) whatever
// kind the creating thread allocates with, as every CXAllocator does. The
// operations that allocate on behalf of the table (rows, cells it makes, save,
// load, merge, export) make the calling thread allocate with kind 1 while they
// run, so rows and the cells a table makes come from kind 1; the thread gets
// its own kind back afterwards.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/CXAllocator.h"
#include "foundation/LockedAllocator.h"
#include "project/CTableCell.h"
#include "project/ProjectError.h"

class CTable final : public CXAllocator {
 public:
  CTable() = default;
  ~CTable() = default;

  static void* operator new(std::size_t bytes);
  static void operator delete(void* block) noexcept;
  static void* operator new[](std::size_t bytes);
  static void operator delete[](void* block) noexcept;

  CTable(const CTable&) = delete;
  CTable& operator=(const CTable&) = delete;

  // A row of empty slots, one per column, inserted before row n; -1 appends.
  // Other positions outside 0 .. row count are ignored.
  void AddRow(int position);
  // Stores the cell; a row or column outside the table is ignored (and the
  // cell released unless a table holds it). The slot's previous cell is released
  // unless another table holds it too.
  void SetCell(int row, int column, CTableCell* cell);
  // A cell with no aux block that takes over the new[] text (the cell from kind 1).
  void SetCellText(int row, int column, wchar_t* text);
  // A cell with no aux block and a copy of the text, made with the table's
  // own CTableCellBlocks: a table filled cell by cell keeps its cells in a
  // few large blocks.
  void CopyCellText(int row, int column, std::wstring_view text);
  void DeleteRow(int row);
  // Appends a column name; existing rows get an empty slot for it.
  void AddColumn(std::wstring name);
  // Null for an empty slot and for indexes outside the table.
  CTableCell* GetCell(int row, int column) const;
  // Empty for a column outside the table.
  std::wstring GetColumnName(int column) const;
  int GetRowCount() const;
  int GetColumnCount() const;

  // Writes the table: a workbook when the path's extension is xls (any letter
  // case), else a table file in the code page (FormatTableText). The path is a
  // narrow text in the ANSI code page. 1 when written; 0 after the file layer
  // has shown why not.
  int SaveTable(const char* path, std::int32_t codePage = 0);
  // Whether SaveTable writes a workbook to the path rather than a table file.
  static bool SavesAsWorkbook(const char* path);
  // Why WriteTable did not write the table.
  struct WriteFailure {
    enum class Kind {
      kNoFolder,    // the folder the path names is not there
      kNotOpened,   // the file cannot be made or opened for writing
      kNotWritten,  // it could not be written whole
    };
    Kind kind = Kind::kNotWritten;
    // A workbook's: the writer's own words; empty for a table file.
    std::wstring detail;
  };
  // Writes the table as SaveTable does, showing nothing: for a writer that
  // tells the user once, however often it writes. Nothing when written; the
  // file is as it was when not.
  std::optional<WriteFailure> WriteTable(const char* path, std::int32_t codePage = 0);
  void DeleteAllRows();
  void DeleteAllColumns();
  void Clear();
  // Exchanges the columns and the rows, cells and all, with the other table in
  // constant time; each table keeps its caption.
  void SwapContents(CTable& other) noexcept;
  // Writes the table into a new .xls workbook with the one sheet Page1: the
  // column names in its first row, then the rows, every value as text. 1 when
  // written; 0 after a message box saying why (a table larger than a sheet,
  // a text longer than a cell, a file that cannot be written), the file then
  // as it was.
  int ExportTableToExcel(const char* path);
  // Inserts the other table's rows, in their order, at the position (-1 or
  // past the end: after the last row); the rows from the position on follow
  // them. With namesAsRow the other table's column names become this table's
  // columns when it has none, else a row of their own before the rows; without
  // it an empty row goes first. The cells are shared, not copied. Only mode -1
  // does anything. Time grows with the sum of both tables' rows.
  void MergeTable(CTable* other, int position, bool namesAsRow, int mode);
  // Fills the table (expected empty) from a table file. The separator set
  // (null or empty: ";") and the line range (data lines first .. last, counted
  // from 1 after the line of names, 0 or less: no bound) as the callers pass
  // them. The file is read as a text file the user brings (UTF-8, UTF-16,
  // UTF-32 or ANSI, see UserTextFiles.h). 1 when the file was read (an empty
  // file gives an empty table); 0 when it could not be read or is refused as
  // text, after the file layer's own message.
  int LoadTableFromText(const char* path, const char* separators, int firstLine, int lastLine);

  // The text of the table file as SaveTable writes it: its texts in the code
  // page (0: the ANSI code page, which the project files keep their tables
  // in); a UTF-8 file starts with the byte-order mark, as the reader knows it.
  std::string FormatTableText(std::int32_t codePage = 0) const;
  // The text of the table file as a project keeps it: in the ANSI code page,
  // as earlier versions wrote it, when that page holds every name and value;
  // else in UTF-8 after the byte-order mark (CodePageOrMarkedUtf8), which
  // earlier versions do not read.
  std::string FormatProjectTableText() const;
  // The size of that text, counted without making it.
  std::uint64_t ProjectTableTextBytes() const;
  // Fills the table from a table file a project keeps: in UTF-8 after the
  // byte-order mark, else in the ANSI code page.
  void ParseProjectTableText(std::string_view bytes);
  // Fills the table from the text of a table file, as LoadTableFromText does;
  // the text's bytes are in the code page (0: the ANSI code page) and so is
  // the separator set.
  void ParseTableText(std::string_view text, const char* separators, int firstLine, int lastLine,
                      std::int32_t codePage = 0);

  // An optional caption (the HTML table import names tables by it).
  std::optional<std::wstring> caption;

 private:
  using Row = std::vector<CTableCellRef>;
  void InsertRow(std::size_t position);
  class TextSink;
  // Gives the sink the table file's lines with their texts in the code page;
  // with wholeOnly, false as soon as a text does not come back whole from it.
  bool AppendTableText(TextSink& out, std::int32_t codePage, bool wholeOnly) const;
  // SetCell without its own allocation kind: for callers that set it already.
  void StoreCell(int row, int column, CTableCell* cell);
  // The workbook ExportTableToExcel writes; why not, when it was not written.
  std::optional<vellamora::ProjectError> WriteWorkbook(const char* path);

  std::vector<std::wstring> columns_;
  // Grown and copied under lock kind 5, as the program's containers are.
  std::vector<Row, LockedAllocator<Row>> rows_;
  // Where CopyCellText makes its cells; they outlive the table while other tables hold them.
  CTableCellBlocks cellBlocks_;
};
