#include "datasource/RecipientListImport.h"

#include <algorithm>
#include <cwchar>
#include <utility>

#include "datasource/CDbTable.h"
#include "datasource/SpreadsheetSource.h"
#include "datasource/TableExport.h"
#include "datasource/DataSourceFailureReports.h"
#include "foundation/AnsiText.h"
#include "foundation/DelimitedTextReader.h"
#include "foundation/UserTextFiles.h"
#include "platform/Utf8.h"
#include "project/CTable.h"
#include "project/TableTextFormat.h"

namespace vellamora {
namespace {

std::wstring SeparatorOrDefault(const std::wstring& separator) { return separator.empty() ? L";" : separator; }

wchar_t* NewText(const std::wstring& text) {
  auto* copy = new wchar_t[text.size() + 1];
  std::copy(text.begin(), text.end(), copy);
  copy[text.size()] = L'\0';
  return copy;
}

std::wstring CellText(const CTable& table, int row, int column) {
  const CTableCell* cell = table.GetCell(row, column);
  return cell && cell->text ? std::wstring(cell->text) : std::wstring();
}

// The escape letter the table file writes a character with; 0 for none.
wchar_t EscapeLetter(wchar_t c, const std::wstring& separators) {
  switch (c) {
    case L'\\': return L'\\';
    case L'"': return L'"';
    case L'\r': return L'r';
    case L'\n': return L'n';
    case L'\t': return L't';
    case L';': return L';';
    default: return separators.find(c) != std::wstring::npos ? c : 0;
  }
}

// An empty value is written as "" too, as the table file writes it: at a line's end nothing would read as no field.
void AppendValue(std::wstring& line, const std::wstring& value, const std::wstring& separators) {
  line += L'"';
  for (wchar_t c : value) {
    if (const wchar_t letter = EscapeLetter(c, separators)) {
      line += L'\\';
      line += letter;
    } else {
      line += c;
    }
  }
  line += L'"';
}

void AppendLine(std::wstring& text, const std::vector<std::wstring>& values, std::size_t count,
                const std::wstring& separators) {
  for (std::size_t c = 0; c < count; ++c) {
    if (c > 0) text += separators.front();
    AppendValue(text, c < values.size() ? values[c] : std::wstring(), separators);
  }
  text += L"\r\n";
}

}  // namespace

namespace {

// The separator set's characters, each as its bytes in the text's code page.
std::vector<std::string> SeparatorBytes(const std::wstring& separators, bool utf8) {
  std::vector<std::string> bytes;
  for (wchar_t c : separators) {
    const std::wstring one(1, c);
    bytes.push_back(utf8 ? WideToUtf8(one) : WideToAnsiText(one));
  }
  return bytes;
}

// A table file's text as the table file's own rules read it (backslash
// escapes): the text the list is written as (ListToText) reads back so, and
// so does a table file the program wrote. Its bytes and the separators are in
// the code page (0: the ANSI code page).
void LoadTableFileText(CTable& table, std::string_view text, const std::wstring& separator, bool listFile, int first,
                       int last, std::int32_t codePage) {
  const bool utf8 = codePage == kUtf8CodePage;
  const std::wstring separatorSet = SeparatorOrDefault(separator);
  const std::string separators = utf8 ? WideToUtf8(separatorSet) : WideToAnsiText(separatorSet);
  if (!listFile) {
    table.ParseTableText(text, separators.c_str(), first, last, codePage);
    return;
  }
  // A list file has no line of names: its first line is a recipient too.
  namespace tt = table_text;
  const tt::SeparatorStandIns split(text, separators, utf8);
  table.AddColumn(kListFileColumn);
  const auto lines = tt::SplitLines(split.Text());
  for (std::size_t k = 1; k <= lines.size(); ++k) {
    if (first > 0 && k < static_cast<std::size_t>(first)) continue;
    if (last > 0 && k > static_cast<std::size_t>(last)) break;
    const auto fields = tt::SplitFields(lines[k - 1], split.Separators());
    const std::string address =
        fields.empty() ? std::string() : split.Restored(tt::DecodeField(fields[0], split.Separators()));
    table.AddRow(-1);
    table.SetCellText(table.GetRowCount() - 1, 0, NewText(utf8 ? Utf8ToWide(address) : AnsiToWideText(address)));
  }
}

}  // namespace

bool LoadRecipientTable(CTable& table, std::string_view text, const std::wstring& separator, bool listFile, int first,
                        int last, std::int32_t codePage, bool builtTable) {
  if (table_text::IsWrittenTableText(text, builtTable)) {
    LoadTableFileText(table, text, Utf8ToWide(table_text::kWrittenSeparator), listFile, first, last, codePage);
    return true;
  }
  const bool utf8 = codePage == kUtf8CodePage;
  const auto wide = [utf8](const std::string& bytes) { return utf8 ? Utf8ToWide(bytes) : AnsiToWideText(bytes); };
  DelimitedTextReader reader(text, SeparatorBytes(SeparatorOrDefault(separator), utf8));
  std::vector<std::string> values;
  if (listFile) {
    // A list file has no line of names: its first line is a recipient too.
    table.AddColumn(kListFileColumn);
  } else {
    if (!reader.NextRecord(values)) return false;
    for (const std::string& name : values) table.AddColumn(wide(name));
  }
  const int columns = table.GetColumnCount();
  for (int record = 1; reader.NextRecord(values); ++record) {
    if (first > 0 && record < first) continue;
    if (last > 0 && record > last) break;
    table.AddRow(-1);
    const int row = table.GetRowCount() - 1;
    for (int c = 0; c < columns; ++c)
      table.CopyCellText(row, c, c < static_cast<int>(values.size()) ? wide(values[c]) : std::wstring());
  }
  return false;
}

RecipientListContents ListOfTable(const CTable& table) { return ShownRecipientList(table, false).Contents(); }

RecipientListContents FillListFromText(const std::wstring& text, const std::wstring& separator, bool listFile,
                                       int first, int last) {
  // In UTF-8, so that every character is kept.
  CTable table;
  LoadTableFileText(table, WideToUtf8(text), separator, listFile, first, last, kUtf8CodePage);
  return ListOfTable(table);
}

RecipientListContents FillListFromDbTable(CDbTable& table, int first, int last) {
  CTable read;
  FillTableFromDbTable(table, read, first, last);
  return ListOfDbTable(read);
}

bool CheckTableFits(const CDbTable& table) { return !table.sheet || CheckSheetFits(*table.sheet); }

bool CheckSheetFits(const SpreadsheetTable& sheet) {
  const long long rows = sheet.GetRowCount();
  const long long columns = sheet.GetColumnCount();
  if (rows * columns > kMostSheetCells) {
    ReportDataSourceFailure(DataSourceFailureKind::kDatabase,
                            L"The sheet " + sheet.Name() + L" spans " + std::to_wstring(rows) + L" rows and " +
                                std::to_wstring(columns) + L" columns, more than the " +
                                std::to_wstring(kMostSheetCells) +
                                L" cells a table can take: nothing was read. Clear the cells far from the table in "
                                L"the workbook and save it again.");
    return false;
  }
  // Every character is at least a byte of the table file: a sheet whose texts
  // pass what it holds is refused before any of them is copied.
  if (sheet.TextCharacters(kMostTableFileBytes) <= kMostTableFileBytes) return true;
  ReportDataSourceFailure(DataSourceFailureKind::kFile, TableTextTooLargeText(sheet.Name()));
  return false;
}

TableFill FillTableFromDbTable(CDbTable& source, CTable& table, int first, int last) {
  TableFill fill;
  source.ReadColumnNames();
  // Names are data: a name with quotes in it keeps them.
  for (const std::wstring& name : source.columnNames) table.AddColumn(name);
  if (!source.MoveFirst()) return fill;
  // A worksheet's first row holds the names; a database table starts with its first record.
  if (source.kind == 3) source.MoveNext();
  // Every character is at least a byte of the table file: the rows are
  // counted as they come, and reading stops once they pass what it holds.
  std::uint64_t characters = 0;
  for (int dataRow = 1; !source.IsEOF(); ++dataRow, source.MoveNext()) {
    if (first > 0 && dataRow < first) continue;
    if (last > 0 && dataRow > last) break;
    table.AddRow(-1);
    const int row = table.GetRowCount() - 1;
    if (source.ReadRowInto(table, row) == 0) ++fill.unreadableRows;
    ++fill.rows;
    for (int c = 0; c < table.GetColumnCount(); ++c) {
      const CTableCell* cell = table.GetCell(row, c);
      if (cell && cell->text) characters += std::wcslen(cell->text);
    }
    if (characters > kMostTableFileBytes) {
      fill.tooLarge = true;
      break;
    }
  }
  return fill;
}

RecipientListContents ListOfDbTable(const CTable& table) { return ShownRecipientList(table, true).Contents(); }

ShownRecipientList::ShownRecipientList(RecipientListContents contents) : contents_(std::move(contents)) {}

ShownRecipientList::ShownRecipientList(const CTable& table, bool readFromSource)
    : table_(&table), readFromSource_(readFromSource) {
  int unnamed = 0;
  for (int c = 0; c < table.GetColumnCount(); ++c) {
    std::wstring name = table.GetColumnName(c);
    if (readFromSource && name.empty()) name = L"empty " + std::to_wstring(++unnamed);
    contents_.columns.push_back(std::move(name));
  }
}

std::size_t ShownRecipientList::RowCount() const {
  return table_ ? static_cast<std::size_t>(std::max(table_->GetRowCount(), 0)) : contents_.rows.size();
}

std::size_t ShownRecipientList::ValueCount(std::size_t row) const {
  if (!table_) return row < contents_.rows.size() ? contents_.rows[row].size() : 0;
  return row < RowCount() ? contents_.columns.size() : 0;
}

std::wstring_view ShownRecipientList::Text(std::size_t row, std::size_t column) const {
  if (!table_) {
    if (row >= contents_.rows.size() || column >= contents_.rows[row].size()) return {};
    return contents_.rows[row][column];
  }
  const CTableCell* cell = table_->GetCell(static_cast<int>(row), static_cast<int>(column));
  const std::wstring_view text = cell && cell->text ? std::wstring_view(cell->text) : std::wstring_view();
  // A data source's empty value in a later column shows as one blank.
  if (readFromSource_ && column > 0 && text.empty()) return L" ";
  return text;
}

RecipientListContents ShownRecipientList::Contents() const {
  if (!table_) return contents_;
  RecipientListContents list;
  list.columns = contents_.columns;
  const std::size_t rows = RowCount();
  list.rows.reserve(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    auto& row = list.rows.emplace_back();
    row.reserve(ValueCount(r));
    for (std::size_t c = 0; c < ValueCount(r); ++c) row.emplace_back(Text(r, c));
  }
  return list;
}

RecipientListContents RecipientListData(const RecipientListContents& shown, const CTable& table) {
  RecipientListContents data = shown;
  const std::size_t rows = std::min(data.rows.size(), static_cast<std::size_t>(std::max(table.GetRowCount(), 0)));
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < data.rows[r].size(); ++c) {
      std::wstring& text = data.rows[r][c];
      if (text == L" " && table.GetCell(static_cast<int>(r), static_cast<int>(c)) &&
          CellText(table, static_cast<int>(r), static_cast<int>(c)).empty())
        text.clear();
    }
  return data;
}

std::wstring ListToText(const RecipientListContents& list, const std::wstring& separator) {
  // The separator is a set of characters: the first joins, every one is escaped inside values.
  const std::wstring separators = SeparatorOrDefault(separator);
  std::wstring text;
  const std::size_t columns = list.columns.size();
  AppendLine(text, list.columns, columns, separators);
  for (const auto& row : list.rows) AppendLine(text, row, columns, separators);
  return text;
}

}  // namespace vellamora
