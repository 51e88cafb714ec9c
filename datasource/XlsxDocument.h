#pragma once
// A reader of .xlsx workbooks (Office Open XML spreadsheets): the sheet list
// in workbook order, worksheets by name, and cells by A1 reference with the
// type of their value. A formula cell gives its cached value. Every part is
// read with a bound on its size, and a damaged part gives an error text.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datasource/DataSourceError.h"
#include "platform/ZipArchive.h"

namespace vellamora {

enum class XlsxValueType : std::uint8_t { Empty, Boolean, Integer, Float, Error, String };

struct XlsxCellValue {
  XlsxValueType type = XlsxValueType::Empty;
  bool boolean = false;
  std::int64_t integer = 0;
  double number = 0;
  std::wstring text;  // a string, or an error's own text ("#DIV/0!")
  // How the cell's number format shows a number (NumberFormatKind, packed):
  // a date, a time, a duration, or 0 for a plain number.
  std::uint8_t format = 0;
};

class XlsxWorksheet {
 public:
  // The number of the sheet's last row (1-based), 0 without rows.
  int RowCount() const;
  // The column number of the row's last cell; 1 for a row without cells or
  // one the sheet lacks.
  int CellCount(int rowNumber) const;
  // The column number of the last cell of any row; 0 without cells.
  int ColumnCount() const { return columnCount_; }
  // A cell by its A1 reference; a reference the sheet has no cell for is empty.
  XlsxCellValue Cell(std::string_view reference) const;
  // The same by 1-based row and column numbers.
  XlsxCellValue Cell(int rowNumber, int columnNumber) const;
  // The characters of the texts (strings and error values) that reading every
  // cell gives, counted without copying them: many cells may name one long
  // shared string. The count stops once it passes `most`.
  std::uint64_t TextCharacters(std::uint64_t most) const;

 private:
  friend class XlsxDocument;
  struct StoredCell {
    std::uint32_t column = 0;
    XlsxValueType type = XlsxValueType::Empty;
    bool shared = false;  // a string of the workbook's table, else of the sheet's own
    std::uint8_t format = 0;
    union {
      bool boolean;
      std::int64_t integer;
      double number;
      std::uint32_t text;
    };
    StoredCell() : integer(0) {}
  };
  struct StoredRow {
    std::uint32_t number = 0;
    std::vector<StoredCell> cells;
  };
  const StoredRow* FindRow(int rowNumber) const;

  std::vector<StoredRow> rows_;
  int columnCount_ = 0;
  std::vector<std::wstring> ownTexts_;
  std::shared_ptr<const std::vector<std::wstring>> sharedTexts_;
};

class XlsxDocument {
 public:
  // The failure, with its reason, when the file is missing or no readable
  // workbook; none when the workbook is open. Memory running out, here and
  // in Worksheet, is thrown as std::bad_alloc, a part too large for it too.
  std::optional<DataSourceError> Open(const std::filesystem::path& path);
  void Close();
  bool IsOpen() const { return archive_.IsOpen(); }

  // Every sheet, worksheets and chart sheets alike, in workbook order.
  int SheetCount() const { return static_cast<int>(sheets_.size()); }
  std::wstring SheetName(int index) const;
  // The worksheet of that name, read whole; null for a sheet that is no
  // worksheet (a chart sheet). Throws DataSourceError, with the reason, when
  // the workbook has no sheet of that name or the sheet's part is damaged.
  std::unique_ptr<XlsxWorksheet> Worksheet(const std::wstring& name) const;

  // Dates count from 1904 rather than 1900.
  bool Uses1904Dates() const { return system1904_; }

  // Bound on the bytes of one inflated part; tests lower it.
  std::uint64_t maxPartBytes = ZipArchive::kDefaultMaxBytes;

 private:
  // Reads the package's parts; throws DataSourceError at the first that fails.
  void Read(const std::filesystem::path& path);
  struct Sheet {
    std::wstring name;
    std::string part;
    bool worksheet = false;
  };
  ZipArchive archive_;
  std::vector<Sheet> sheets_;
  std::shared_ptr<const std::vector<std::wstring>> sharedTexts_;
  std::vector<std::uint8_t> styleFormats_;  // per cell style: how its number format shows numbers (packed)
  bool system1904_ = false;
};

// "A" for column 1, "Z" for 26, "AA" for 27 ...; empty below 1.
std::string ColumnLettersOf(int columnNumber);
// Row and column numbers of an A1 reference ("$" signs allowed); false when it is none.
bool ParseCellReference(std::string_view reference, int& rowNumber, int& columnNumber);

}  // namespace vellamora
