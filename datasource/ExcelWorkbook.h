#pragma once
// The .xls workbook reader: BIFF8 records of the stream "Workbook" of an OLE
// compound file. The whole workbook is read when it loads; cells are looked
// up afterwards. Anything damaged (a record running past the stream, a
// string table shorter than it says or given twice, a cell naming a string
// it does not hold, two sheets reading the same records) fails the load
// with a reason rather than giving a partial workbook.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The type of a cell: 0 none, 1 integer, 2 double, 3 text of one byte per
// character, 4 UTF-16 text, 5 formula (with its cached result).
class ExcelCell {
 public:
  enum class Cached : std::uint8_t { None, Number, Text, Boolean, Error };

  int Type() const { return type_; }
  std::int32_t GetInt() const { return integer_; }
  double GetDouble() const { return number_; }
  // Type 1 cells that hold a boolean rather than a number.
  bool IsBoolean() const { return boolean_; }
  // Type 3: each byte the character whose code point it is.
  std::string GetText() const;
  // Type 4 (and 3, widened).
  std::wstring GetWideText() const;
  // Type 5: what the formula gave when the workbook was last calculated.
  Cached CachedKind() const { return cached_; }
  double CachedNumber() const { return number_; }
  bool CachedBoolean() const { return boolean_; }
  // A number (types 1, 2, or a formula's) whose cell format shows a date, a
  // time, a duration or a percentage; Format tells which (a NumberFormatKind, packed).
  bool IsFormatted() const { return format_ != 0; }
  std::uint8_t Format() const { return format_; }
  // An error value (a cell of type 0, or a formula's result), as the
  // workbook shows it ("#DIV/0!", "#N/A" ...); empty for every other cell.
  std::wstring ErrorText() const;

 private:
  friend class ExcelSheet;
  std::uint8_t type_ = 0;
  Cached cached_ = Cached::None;
  bool boolean_ = false;
  std::uint8_t format_ = 0;
  bool error_ = false;
  std::uint8_t errorCode_ = 0;
  std::int32_t integer_ = 0;
  double number_ = 0;
  const std::wstring* text_ = nullptr;
};

class ExcelWorkbook;

class ExcelSheet {
 public:
  // 1 plus the largest row (column) index of the sheet's value records,
  // blanks not counted; at least 1 each.
  int RowCount() const { return rowCount_; }
  int ColumnCount() const { return columnCount_; }
  // The cell; outside the sheet or without a record, a cell with no value.
  ExcelCell CellAt(int row, int column) const;
  // The characters of the texts of the sheet's text cells and formulas, counted
  // without copying them: many cells may name one long shared string. The
  // count stops once it passes `most`.
  std::uint64_t TextCharacters(std::uint64_t most) const;
  const std::wstring& Name() const { return name_; }

 private:
  friend class ExcelWorkbookParser;
  struct StoredCell {
    std::uint16_t column = 0;
    std::uint8_t type = 0;
    std::uint8_t detail = 0;  // boolean flag for type 1, error flag for type 0, cached kind for type 5
    union {
      std::int32_t integer;
      double number;
      std::uint32_t text;
    };
    std::uint8_t cachedBoolean = 0;  // a formula's truth value, or the code of an error
    std::uint8_t format = 0;
    StoredCell() : number(0) {}
  };
  std::wstring name_;
  int rowCount_ = 1;
  int columnCount_ = 1;
  std::vector<std::vector<StoredCell>> rows_;
  const std::vector<std::wstring>* texts_ = nullptr;
};

class ExcelWorkbook {
 public:
  ExcelWorkbook() = default;
  ~ExcelWorkbook() { Close(); }
  ExcelWorkbook(const ExcelWorkbook&) = delete;
  ExcelWorkbook& operator=(const ExcelWorkbook&) = delete;

  // Reads the workbook at the path (mode 1, reading, is the only mode).
  // False with LastError when the file is missing, no compound file, of an
  // older Excel format, protected with a password or damaged; the workbook
  // is then empty.
  bool Load(const std::wstring& path, int mode = 1);
  // Reads a Workbook stream held in memory, as Load does with the file's.
  bool LoadStream(const std::string& stream);
  const std::wstring& LastError() const { return error_; }
  // Dates count from 1904 rather than 1900.
  bool Uses1904Dates() const { return system1904_; }

  int SheetCount() const { return static_cast<int>(sheets_.size()); }
  std::wstring SheetName(int index) const;
  // The worksheet whose name equals the text exactly; null when none does.
  ExcelSheet* FindSheet(const std::wstring& name);
  void Close();

 private:
  friend class ExcelWorkbookParser;
  std::vector<std::unique_ptr<ExcelSheet>> sheets_;
  std::vector<std::wstring> texts_;
  std::vector<std::uint8_t> wideTexts_;  // per text: stored uncompressed
  std::wstring error_;
  bool system1904_ = false;
};
