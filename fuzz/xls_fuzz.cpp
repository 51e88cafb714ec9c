// An .xls workbook: a compound file holding a BIFF workbook stream, or the
// stream alone (first byte odd), read sheet by sheet and cell by cell.
#include <string>

#include "FuzzHome.h"
#include "datasource/ExcelWorkbook.h"
#include "datasource/SpreadsheetSource.h"
#include "platform/Utf8.h"

namespace {

void ReadEveryCell(ExcelWorkbook& workbook) {
  for (int index = 0; index < workbook.SheetCount(); ++index) {
    ExcelSheet* sheet = workbook.FindSheet(workbook.SheetName(index));
    if (!sheet) continue;
    const int rows = std::min(sheet->RowCount(), 200);
    const int columns = std::min(sheet->ColumnCount(), 64);
    for (int row = 0; row < rows; ++row)
      for (int column = 0; column < columns; ++column) {
        const ExcelCell cell = sheet->CellAt(row, column);
        cell.GetWideText();
        cell.GetDouble();
      }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellamora;
  if (size == 0) return 0;
  const std::string_view bytes = fuzz::Bytes(data + 1, size - 1);
  if (data[0] & 1) {
    fuzz::Home();
    ExcelWorkbook workbook;
    if (workbook.LoadStream(std::string(bytes))) ReadEveryCell(workbook);
    return 0;
  }
  const auto file = fuzz::Home().Write("book.xls", bytes);
  std::unique_ptr<SpreadsheetSource> source = SpreadsheetSource::Open(Utf8ToWide(file.string()));
  if (!source) return 0;
  for (const std::wstring& name : std::vector<std::wstring>(source->TableNames())) {
    SpreadsheetTable* table = source->OpenTable(name);
    if (!table) continue;
    table->ReadColumnNames();
    std::vector<std::wstring> texts;
    int rows = 0;
    for (table->MoveFirst(); !table->IsEOF() && rows < 200; table->MoveNext(), ++rows) table->ReadRow(texts);
    source->CloseTable(table);
  }
  return 0;
}
