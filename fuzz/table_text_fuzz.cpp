// A table file: lines of fields between separators, quoted or not, read as the
// project's table file and as a user's delimited text file. The first byte
// picks the separators and the range of lines read.
#include <string>
#include <string_view>
#include <vector>

#include "FuzzHome.h"
#include "foundation/DelimitedTextReader.h"
#include "project/CTable.h"
#include "project/TableTextFormat.h"
#include "foundation/UserTextFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellamora;
  if (size == 0) return 0;
  fuzz::Home();
  static const char* const kSeparators[] = {";", ",", "\t", ";,\t", " ", "|"};
  const std::uint8_t choice = data[0];
  const char* separators = kSeparators[choice % 6];
  const std::string_view text = fuzz::Bytes(data + 1, size - 1);
  const int firstLine = (choice >> 3) & 3;
  const int lastLine = (choice >> 5) & 7;
  CTable table;
  table.ParseTableText(text, separators, firstLine, lastLine);
  table.FormatTableText();
  // The table file a project keeps: read by its mark, written back in ANSI or UTF-8.
  CTable kept;
  kept.ParseProjectTableText(text);
  // What an import counts is what a save writes.
  if (kept.ProjectTableTextBytes() != kept.FormatProjectTableText().size()) __builtin_trap();
  // The same bytes as a delimited text file the user brings, which is read
  // by the table file's rules when it is one the program wrote.
  table_text::IsWrittenTableText(text);
  // A table file the writer writes is told for one by its text exactly when
  // a value holds a quote before its last character, which it writes as an
  // escaped quote no spreadsheet leaves; as the project's built table, always.
  bool escaped = false;
  const auto escapes = [&escaped](std::wstring_view value) {
    const std::size_t quote = value.find(L'"');
    escaped = escaped || (quote != std::wstring_view::npos && quote + 1 < value.size());
  };
  for (int c = 0; c < table.GetColumnCount(); ++c) escapes(table.GetColumnName(c));
  for (int r = 0; r < table.GetRowCount(); ++r)
    for (int c = 0; c < table.GetColumnCount(); ++c)
      if (const CTableCell* cell = table.GetCell(r, c); cell && cell->text) escapes(cell->text);
  const std::string written = table.FormatTableText(kUtf8CodePage).substr(kUtf8Mark.size());
  if (table_text::IsWrittenTableText(written) != escaped) __builtin_trap();
  if (table_text::IsWrittenTableText(written, true) != (table.GetColumnCount() > 0)) __builtin_trap();
  DelimitedTextReader reader(text, {std::string(1, separators[0]), "\t"});
  std::vector<std::string> values;
  while (reader.NextRecord(values)) {
  }
  for (std::string_view line : table_text::SplitLines(text))
    for (std::string_view field : table_text::SplitFields(line, separators)) table_text::DecodeField(field, separators);
  return 0;
}
