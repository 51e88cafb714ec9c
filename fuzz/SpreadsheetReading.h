#pragma once
// Reads a workbook file as the recipient table is loaded from it: every
// sheet's column names and its first rows.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "datasource/SpreadsheetSource.h"
#include "platform/Utf8.h"

namespace vellamora::fuzz {

inline void ReadEveryTable(const std::filesystem::path& file) {
  std::unique_ptr<SpreadsheetSource> source = SpreadsheetSource::Open(Utf8ToWide(file.string()));
  if (!source) return;
  for (const std::wstring& name : std::vector<std::wstring>(source->TableNames())) {
    SpreadsheetTable* table = source->OpenTable(name);
    if (!table) continue;
    table->ReadColumnNames();
    std::vector<std::wstring> texts;
    int rows = 0;
    for (table->MoveFirst(); !table->IsEOF() && rows < 200; table->MoveNext(), ++rows) table->ReadRow(texts);
    source->CloseTable(table);
  }
}

}  // namespace vellamora::fuzz
