// Export of a table cursor: as table-file text that the project reads back
// unchanged, and into an .xls workbook.
#include <gtest/gtest.h>

#include "support/datasource/WorkbookFixtures.h"
#include "datasource/TableExport.h"
#include "platform/Utf8.h"
#include "project/CTable.h"
#include "project/XlsWorkbookWriter.h"
#include "support/TestHome.h"
#include "support/datasource/RowsCursor.h"

namespace vellamora::test {
namespace {

using Rows = std::vector<std::vector<std::wstring>>;

// Gives the column names as row 0 and the data rows after them, so the result can be compared
// directly with a sheet whose first row holds the headings. A missing cell and a cell with null
// text both come back as an empty string, so a comparison through this helper cannot tell them
// apart.
Rows LoadBack(const std::filesystem::path& path) {
  CTable table;
  table.LoadTableFromText(path.c_str(), nullptr, 0, 0);
  Rows rows;
  std::vector<std::wstring> names;
  for (int c = 0; c < table.GetColumnCount(); ++c) names.push_back(table.GetColumnName(c));
  rows.push_back(names);
  for (int r = 0; r < table.GetRowCount(); ++r) {
    std::vector<std::wstring> row;
    for (int c = 0; c < table.GetColumnCount(); ++c) {
      const CTableCell* cell = table.GetCell(r, c);
      row.push_back(cell && cell->text ? cell->text : L"");
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(TableExport, SheetTextReadsBackUnchangedWithDelimitersQuotesAndEmptyFirstCells) {
  TestHome home;
  // The first sheet row plays the part of the column names when the file is loaded. The other
  // values each strain the format: the delimiter inside a cell, an empty first cell, a line break
  // inside a cell, and a backslash next to quotes.
  const Rows sheetRows = {{L"Имя", L"E-mail", L"Note"},
                          {L"O'Neil", L"o@x.ru", L"a;b"},
                          {L"", L"empty@first", L"line\r\nbreak"},
                          {L"Ёж", L"", L"back\\slash \"q\""}};
  XlsWorkbookWriter writer;
  writer.AddSheet(L"Лист");
  // Empty values are never written to the workbook, so row 2 has no cell in column 0. The export
  // still has to keep that place, or "empty@first" would move one column to the left.
  for (std::size_t r = 0; r < sheetRows.size(); ++r)
    for (std::size_t c = 0; c < sheetRows[r].size(); ++c)
      if (!sheetRows[r][c].empty()) writer.SetText(static_cast<int>(r), static_cast<int>(c), sheetRows[r][c]);
  const auto book = home.Root() / "book.xls";
  ASSERT_EQ(writer.Save(book), std::nullopt);
  auto source = SpreadsheetSource::Open(WidePath(book));
  ASSERT_TRUE(source);
  SpreadsheetTable* table = source->OpenTable(L"Лист");
  // This has to be an ASSERT, because the pointer is dereferenced below.
  ASSERT_NE(table, nullptr);
  const auto text = home.Root() / "table.lst";
  ASSERT_EQ(ExportToText(*table, WidePath(text), L";"), 1);
  EXPECT_TRUE(table->IsEOF());
  EXPECT_EQ(LoadBack(text), sheetRows);
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST(TableExport, DatabaseKindsWriteAHeaderLine) {
  TestHome home;
  // The second row is one value short; the expected line "2";"" shows the gap filled with an empty
  // quoted field.
  RowsCursor cursor({L"A", L"B"}, {{L"1", L"x"}, {L"2"}});
  const auto text = home.Root() / "db.lst";
  ASSERT_EQ(ExportToText(cursor, WidePath(text), L";"), 1);
  EXPECT_EQ(ReadFileBytes(text), "\"A\";\"B\"\r\n\"1\";\"x\"\r\n\"2\";\"\"\r\n");
  EXPECT_EQ(LoadBack(text), (Rows{{L"A", L"B"}, {L"1", L"x"}, {L"2", L""}}));
  // A cursor without rows still yields the header line. The export goes to the same path, and the
  // exact comparison proves that the earlier rows are gone.
  RowsCursor empty({L"A", L"B"}, {});
  ASSERT_EQ(ExportToText(empty, WidePath(text), L";"), 1);
  EXPECT_EQ(ReadFileBytes(text), "\"A\";\"B\"\r\n");
}

TEST(TableExport, TextOutsideTheCodePageIsRefusedAndNothingWritten) {
  TestHome home;
  // The unencodable text stands in the second row, so the refusal must leave no file behind even
  // though the row before it was fine.
  RowsCursor cursor({L"Name"}, {{L"Анна"}, {L"日本"}});
  const auto text = home.Root() / "lost.lst";
  EXPECT_EQ(ExportToText(cursor, WidePath(text), L";"), 0);
  EXPECT_FALSE(std::filesystem::exists(text));
  const auto messages = home.Notifications().Messages();
  // Stops the test before messages[0] is read from an empty list.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].text.find(L"日本"), std::wstring::npos);
}

TEST(TableExport, AnEmptySheetGivesAnEmptyFile) {
  TestHome home;
  const auto book = home.Root() / "empty.xlsx";
  MakeXlsxWithOpenpyxl(book, R"({"sheets": [{"name": "E"}]})");
  auto source = SpreadsheetSource::Open(WidePath(book));
  ASSERT_TRUE(source);
  SpreadsheetTable* table = source->OpenTable(L"E");
  ASSERT_NE(table, nullptr);
  const auto text = home.Root() / "empty.lst";
  // An empty sheet counts as success and gives zero bytes, unlike the cursor without rows above,
  // whose column names still make a line.
  EXPECT_EQ(ExportToText(*table, WidePath(text), L";"), 1);
  EXPECT_EQ(ReadFileBytes(text), "");
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

// A small workbook whose cells all name one long shared text: the text file
// it makes outgrows any bound while the workbook stays small. Past the bound
// nothing is written and a message says why; within it the file is written.
TEST(TableExport, ATextLargerThanATableFileHoldsIsRefusedAndNothingWritten) {
  TestHome home;
  std::string longText;
  // The loop stops at the first length of 20000 or more, so the text may run a few characters
  // over; later checks use longText.size() for that reason.
  for (int i = 0; longText.size() < 20000; ++i) longText += "word" + std::to_string(i * 7919 % 10007) + " ";
  std::string cells;
  // Each of the 100 rows has one cell of type "s" with value 0, which points at the first shared
  // string. The quotes carry a backslash because this XML is placed inside a JSON string.
  for (int r = 1; r <= 100; ++r)
    cells += "<row r=\\\"" + std::to_string(r) + "\\\"><c r=\\\"A" + std::to_string(r) +
             "\\\" t=\\\"s\\\"><v>0</v></c></row>";
  const auto book = home.Root() / "repeated.xlsx";
  MakePackage(
      book,
      "{\"[Content_Types].xml\": \"<Types/>\", \"_rels/.rels\": \"<Relationships><Relationship Id=\\\"r1\\\" "
      "Type=\\\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\\\" "
      "Target=\\\"xl/workbook.xml\\\"/></Relationships>\", \"xl/workbook.xml\": \"<workbook "
      "xmlns:r=\\\"r\\\"><sheets><sheet name=\\\"S\\\" sheetId=\\\"1\\\" "
      "r:id=\\\"rId1\\\"/></sheets></workbook>\", \"xl/_rels/workbook.xml.rels\": \"<Relationships><Relationship "
      "Id=\\\"rId1\\\" Type=\\\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\\\" "
      "Target=\\\"worksheets/s.xml\\\"/></Relationships>\", \"xl/sharedStrings.xml\": \"<sst><si><t>" +
          longText + "</t></si></sst>\", \"xl/worksheets/s.xml\": \"<worksheet><sheetData>" + cells +
          "</sheetData></worksheet>\"}");
  EXPECT_LT(std::filesystem::file_size(book), 64u * 1024);
  auto source = SpreadsheetSource::Open(WidePath(book));
  ASSERT_TRUE(source);
  SpreadsheetTable* table = source->OpenTable(L"S");
  ASSERT_NE(table, nullptr);
  const auto text = home.Root() / "repeated.lst";
  // The last argument lowers the bound to 1048576 bytes, while 100 rows of at least 20004 bytes
  // need 2000400 or more.
  EXPECT_EQ(ExportToText(*table, WidePath(text), L";", 1u << 20), 0);
  EXPECT_FALSE(std::filesystem::exists(text));
  ASSERT_EQ(home.Notifications().Count(), 1u);
  EXPECT_NE(home.Notifications().Messages()[0].text.find(L"1 MB"), std::wstring::npos);
  // Under the bound a table file holds, the same sheet is written whole.
  ASSERT_EQ(ExportToText(*table, WidePath(text), L";"), 1);
  // Each line is the text plus two quotes, CR and LF, hence the 4; the text is plain ASCII, one
  // byte per character. A total of exactly 100 lines also shows that no header line is added and
  // that the refused attempt did not cost the second export any rows.
  EXPECT_EQ(std::filesystem::file_size(text), 100 * (longText.size() + 4));
  EXPECT_EQ(home.Notifications().Count(), 1u);
}

TEST(TableExport, IntoAWorkbookOnlyForTheLowerCaseXlsExtension) {
  TestHome home;
  RowsCursor cursor({L"A", L"B"}, {{L"1", L"x"}, {L"2", L"Я"}});
  // The extension is compared with case, so "XLS" is refused and no file appears.
  EXPECT_EQ(ExportToXlsFile(cursor, WidePath(home.Root() / "upper.XLS")), 0);
  EXPECT_FALSE(std::filesystem::exists(home.Root() / "upper.XLS"));
  const auto book = home.Root() / "out.xls";
  ASSERT_EQ(ExportToXlsFile(cursor, WidePath(book)), 1);
  const auto sheets = ReadAllSheets(book);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].name, L"People");
  // The column names become the first row of the sheet, ahead of the cursor's own rows.
  EXPECT_EQ(sheets[0].rows, (Rows{{L"A", L"B"}, {L"1", L"x"}, {L"2", L"Я"}}));
}

}  // namespace
}  // namespace vellamora::test
