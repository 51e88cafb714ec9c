// An .xls workbook: a compound file holding a BIFF workbook stream, or the
// stream alone (first byte odd), read sheet by sheet and cell by cell.
#include <string>

#include "FuzzHome.h"
#include "SpreadsheetReading.h"
#include "datasource/ExcelWorkbook.h"

// Allocation stacks are unwound whole, at half the speed: libgsf's and
// glib's frames have no frame pointers, and only a whole stack shows the
// leak of libgsf that LeakSuppressions.cpp leaves out as coming from it.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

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
  fuzz::ReadEveryTable(fuzz::Home().Write("book.xls", bytes));
  return 0;
}
