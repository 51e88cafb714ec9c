// A table file: lines of fields between separators, quoted or not, read as the
// project's table file and as a user's delimited text file. The first byte
// picks the separators and the range of lines read.
#include <string>
#include <vector>

#include "FuzzHome.h"
#include "foundation/DelimitedTextReader.h"
#include "project/CTable.h"
#include "project/TableTextFormat.h"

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
  // The same bytes as a delimited text file the user brings.
  DelimitedTextReader reader(text, {std::string(1, separators[0]), "\t"});
  std::vector<std::string> values;
  while (reader.NextRecord(values)) {
  }
  for (std::string_view line : table_text::SplitLines(text))
    for (std::string_view field : table_text::SplitFields(line, separators)) table_text::DecodeField(field, separators);
  return 0;
}
