#pragma once
// Workbooks made at test time (tests/peers/workbooks.py: openpyxl for .xlsx,
// raw zip parts, xlrd as an independent .xls reader) and a few BIFF8 byte
// builders for records no writer we have makes on demand.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "datasource/SpreadsheetSource.h"

namespace vellamora::test {

// Runs workbooks.py with the arguments; throws with its output when it fails.
std::string RunWorkbookTool(const std::vector<std::string>& arguments);
// An .xlsx made by openpyxl from the JSON spec (see workbooks.py).
void MakeXlsxWithOpenpyxl(const std::filesystem::path& path, const std::string& jsonSpec);
// A zip package of the parts, given as a JSON object of part name to text.
void MakePackage(const std::filesystem::path& path, const std::string& jsonParts);

// Every row of every sheet as texts, read through the data-source layer:
// sheet name, then its rows (header first). Empty when the source does not open.
struct SheetTexts {
  std::wstring name;
  std::vector<std::vector<std::wstring>> rows;
};
std::vector<SheetTexts> ReadAllSheets(const std::filesystem::path& path);

// BIFF8 record bytes.
std::string BiffRecord(std::uint16_t type, const std::string& data);
std::string Le16(std::uint32_t value);
std::string Le32(std::uint32_t value);
// The little-endian 32-bit value at the offset.
std::uint32_t ReadLe32(const std::string& bytes, std::size_t at);
std::string LeDouble(double value);
// A Workbook stream with the given sheets (name, stored in 8-bit form when it can be, and the
// cell records of each) and the records of the string table.
std::string BiffStream(const std::vector<std::pair<std::wstring, std::string>>& sheets, const std::string& sstRecords);
// A compound file holding the stream as "Workbook".
void WriteXlsFile(const std::filesystem::path& path, const std::string& stream);

// Workbooks whose one sheet "S" has that many cells, ten to a row, every one
// naming the one shared string, of that many letters (at most 65535 in an
// .xls): small files whose texts multiply when their cells are read.
void MakeSharedStringXlsx(const std::filesystem::path& path, int cells, int characters);
void MakeSharedStringXls(const std::filesystem::path& path, int cells, int characters);

}  // namespace vellamora::test
