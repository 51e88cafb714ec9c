/*
 * Writes the rows of a table cursor either as delimited ANSI text or as cells of a new .xls sheet.
 * The text export builds the whole file in memory and writes it in one call at the end, so a
 * refused character or an oversized table leaves the path untouched. Both exports move the
 * caller's cursor, and both return 1 only for a written file.
 */
#include "datasource/TableExport.h"

#include "datasource/RecipientListImport.h"
#include "datasource/SpreadsheetSource.h"

#include <memory>
#include <optional>

#include "foundation/CodePages.h"
#include "foundation/Files.h"
#include "foundation/ProgramTexts.h"
#include "datasource/DataSourceFailureReports.h"
#include "project/TableTextFormat.h"
#include "project/XlsWorkbookWriter.h"
#include "platform/Utf8.h"

namespace vellamora {

namespace {

// Must equal what SpreadsheetTable::CursorKind returns; otherwise a sheet's header row would be
// written twice, once as column names and once as a row.
constexpr int kWorkbookKind = 3;

// The text in the ANSI code page; false when a character of it is not there.
bool ToAnsiExactly(const std::wstring& text, std::string& ansi) {
  ansi.clear();
  if (text.empty()) return true;
  // The conversion may put a substitute such as "?" for a character the code page lacks, so the
  // bytes are converted back and compared with the original. A text with an embedded null fails
  // too, since the comparison ends at the null.
  std::unique_ptr<char[]> narrow(WideToMultiByteAlloc(text.c_str(), 0, 0));
  if (!narrow) return false;
  std::unique_ptr<wchar_t[]> back(MultiByteToWideAlloc(narrow.get(), 0, 0));
  if (!back || text != back.get()) return false;
  ansi = narrow.get();
  return true;
}

// The sheet name a table gets: the characters a sheet name may not hold become "_", at most 31.
std::wstring SheetNameOf(std::wstring name) {
  for (wchar_t& c : name)
    if (std::wstring_view(L"[]:*?/\\").find(c) != std::wstring_view::npos) c = L'_';
  // The cut comes before the apostrophes are trimmed, because it can leave one at the end.
  // "'Q1/Q2'" becomes "Q1_Q2", and a name with nothing left becomes "Sheet1".
  if (name.size() > XlsWorkbookWriter::kMaxSheetName) name.resize(XlsWorkbookWriter::kMaxSheetName);
  while (!name.empty() && (name.front() == L'\'' || name.back() == L'\''))
    name.erase(name.front() == L'\'' ? 0 : name.size() - 1, 1);
  return name.empty() ? L"Sheet1" : name;
}

}  // namespace

std::wstring TableTextTooLargeText(const std::wstring& table) {
  // Shifting by 20 turns bytes into whole megabytes: 5242880 reads as 5.
  return GetProgramText(ProgramText::kTableTextTooLarge, {table, std::to_wstring(kMostTableFileBytes >> 20)});
}

int ExportToText(TableCursor& cursor, const std::wstring& path, const std::wstring& delimiter,
                 std::uint64_t mostBytes) {
  std::string text;
  std::string delimiterBytes;
  std::wstring refused;
  bool tooLarge = false;
  auto appendLine = [&](const std::vector<std::wstring>& values) {
    for (std::size_t i = 0; i < values.size() && !tooLarge; ++i) {
      if (i > 0) text += delimiterBytes;
      std::string ansi;
      // Only the first refused text is kept, for the message. Reading goes on, but the text built
      // from here on is never written; if it also outgrows the bound, the size is what gets
      // reported.
      if (!ToAnsiExactly(values[i], ansi) && refused.empty()) refused = values[i];
      table_text::AppendValue(text, ansi);
      // Checked value by value: one row of a wide sheet may hold more than the bound.
      tooLarge = text.size() > mostBytes;
    }
    text += "\r\n";
  };
  if (!ToAnsiExactly(delimiter, delimiterBytes)) refused = delimiter;
  // A sheet's rows are read as wide as the widest: one cell far out would make the text of every cell up to it.
  if (auto* sheet = dynamic_cast<SpreadsheetTable*>(&cursor);
      sheet && static_cast<long long>(sheet->GetRowCount()) * sheet->GetColumnCount() > kMostSheetCells) {
    // The product is taken as long long: 70000 rows of 40000 columns make 2800000000, more than a
    // 32-bit int holds.
    ReportDataSourceFailure(DataSourceFailureKind::kOpeningFile,
                            L"The sheet " + sheet->Name() + L" spans " + std::to_wstring(sheet->GetRowCount()) +
                                L" rows and " + std::to_wstring(sheet->GetColumnCount()) +
                                L" columns, more than a table can take: nothing was written");
    return 0;
  }
  if (cursor.CursorKind() != kWorkbookKind) {
    cursor.ReadColumnNames();
    appendLine(cursor.ColumnNames());
  }
  // Starts over from the first row, since reading the column names may have moved the cursor. For
  // a sheet that row is the header, which goes out as an ordinary line.
  for (cursor.MoveFirst(); !cursor.IsEOF() && !tooLarge; cursor.MoveNext()) {
    std::vector<std::wstring> row;
    cursor.ReadRow(row);
    // A database row read only in part still gives one value per column.
    if (cursor.CursorKind() != kWorkbookKind && row.size() < cursor.ColumnNames().size())
      row.resize(cursor.ColumnNames().size());
    appendLine(row);
  }
  if (tooLarge) {
    ReportDataSourceFailure(DataSourceFailureKind::kFile,
                            L"The table " + cursor.CursorTableName() + L" makes a text of more than " +
                                std::to_wstring(mostBytes >> 20) +
                                L" MB, more than a table file of a project holds: nothing was written to " + path);
    return 0;
  }
  if (!refused.empty()) {
    ReportDataSourceFailure(DataSourceFailureKind::kFile,
                            vellamora::GetProgramText(vellamora::ProgramText::kTableNotWrittenAsText, {refused}));
    return 0;
  }
  return WriteWholeFileW(path.c_str(), text.data(), static_cast<std::uint32_t>(text.size())) ? 1 : 0;
}

int ExportToXlsFile(TableCursor& cursor, const std::wstring& path) {
  const std::size_t point = path.rfind(L'.');
  if (point == std::wstring::npos || path.substr(point + 1) != L"xls") return 0;
  XlsWorkbookWriter writer;
  // The first failure is carried along in this variable: it stops both loops, skips the save and
  // ends in the single report below.
  std::optional<ProjectError> failure = writer.AddSheet(SheetNameOf(cursor.CursorTableName()));
  int row = 0;
  if (!failure && cursor.CursorKind() != kWorkbookKind) {
    cursor.ReadColumnNames();
    const auto& names = cursor.ColumnNames();
    // Empty values are not written as cells, but the column index still advances, so the others
    // keep their places.
    for (std::size_t c = 0; !failure && c < names.size(); ++c)
      if (!names[c].empty()) failure = writer.SetText(row, static_cast<int>(c), names[c]);
    // The header row is used up even when all names are empty, so database rows start in the
    // second row; a sheet's rows start in the first.
    ++row;
  }
  for (cursor.MoveFirst(); !failure && !cursor.IsEOF(); cursor.MoveNext(), ++row) {
    std::vector<std::wstring> values;
    cursor.ReadRow(values);
    for (std::size_t c = 0; !failure && c < values.size(); ++c)
      if (!values[c].empty()) failure = writer.SetText(row, static_cast<int>(c), values[c]);
  }
  if (!failure) failure = writer.Save(std::filesystem::path(WideToUtf8(path)));
  if (failure) {
    ReportDataSourceFailure(
        DataSourceFailureKind::kFile,
        vellamora::GetProgramText(vellamora::ProgramText::kTableNotWrittenToWorkbook, {path, failure->message}));
    return 0;
  }
  return 1;
}

}  // namespace vellamora
