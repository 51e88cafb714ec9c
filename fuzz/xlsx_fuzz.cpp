// An .xlsx workbook (a zip package of XML parts), read through the data source
// the recipient table is loaded with.
#include <string>
#include <vector>

#include "FuzzHome.h"
#include "datasource/SpreadsheetSource.h"
#include "datasource/XlsxDocument.h"
#include "platform/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellamora;
  const auto file = fuzz::Home().Write("book.xlsx", fuzz::Bytes(data, size));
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
