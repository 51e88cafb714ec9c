#pragma once
// Writes .xls workbooks (BIFF8 records in the stream "Workbook" of an OLE
// compound file): sheets of texts and numbers, texts kept once in the shared
// string table. The table's export writes through it, and so does the Excel
// kind of the data sources.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "project/ProjectError.h"

namespace vellamora {

class XlsWorkbookWriter {
 public:
  static constexpr int kMaxRows = 65536;
  static constexpr int kMaxColumns = 256;
  static constexpr std::size_t kMaxTextUnits = 32767;  // UTF-16 units in one cell
  static constexpr std::size_t kMaxSheetName = 31;

  // Starts a new sheet that the cells after it go to. No failure, or the
  // reason when the name is empty, too long, holds a character a sheet name
  // may not or is taken already.
  std::optional<ProjectError> AddSheet(const std::wstring& name);
  // Row and column from 0. No failure, or the reason when no sheet has been
  // started, the place lies outside a sheet or the text is too long for a cell.
  std::optional<ProjectError> SetText(int row, int column, const std::wstring& text);
  std::optional<ProjectError> SetNumber(int row, int column, double value);

  // The Workbook stream.
  std::string BuildStream() const;
  // Writes the workbook file, replacing the file only once the whole new
  // one is written. No failure, or the reason when it cannot be written.
  std::optional<ProjectError> Save(const std::filesystem::path& path) const;

 private:
  struct Cell {
    std::uint16_t row;
    std::uint16_t column;
    bool isText;
    std::uint32_t text;
    double number;
  };
  struct Sheet {
    std::wstring name;
    std::vector<Cell> cells;
  };
  std::optional<ProjectError> CheckPlace(int row, int column) const;

  std::vector<Sheet> sheets_;
  std::vector<std::u16string> texts_;
  std::unordered_map<std::u16string, std::uint32_t> textIndex_;
  std::uint32_t textUses_ = 0;
};

}  // namespace vellamora
