// .xlsx workbooks as data sources: made by openpyxl, or written part by part
// where a case needs XML that openpyxl does not write (rich text, cached
// formula values, cells without references).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "support/datasource/WorkbookFixtures.h"
#include "datasource/DataSourceError.h"
#include "datasource/RecipientListImport.h"
#include "datasource/SpreadsheetSource.h"
#include "datasource/XlsxDocument.h"
#include "platform/Utf8.h"
#include "support/TestHome.h"

namespace vellamora::test {
namespace {

using Rows = std::vector<std::vector<std::wstring>>;

constexpr char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Builds a JSON object of part names and contents for MakePackage, so the XML handed in must
// already have its quotes escaped for JSON. The fixed parts are awkward on purpose: the
// relationship prefix is rel instead of r, and the sheet's target is absolute with a ".." in it.
// Without shared strings the part is left out while its relationship remains, which the reader has
// to accept.
std::string Package(const std::string& sheetXml, const std::string& sharedStrings = "") {
  std::string parts = R"({
    "[Content_Types].xml": "<Types/>",
    "_rels/.rels": "<Relationships><Relationship Id=\"r1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>",
    "xl/workbook.xml": "<workbook xmlns:rel=\"r\"><sheets><sheet name=\"Data\" sheetId=\"1\" rel:id=\"rId7\"/></sheets></workbook>",
    "xl/_rels/workbook.xml.rels": "<Relationships><Relationship Id=\"rId7\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"/xl/worksheets/../worksheets/data.xml\"/><Relationship Id=\"rId8\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"strings.xml\"/></Relationships>",
    "xl/worksheets/data.xml": ")";
  parts += sheetXml + "\"";
  if (!sharedStrings.empty()) parts += R"(, "xl/strings.xml": ")" + sharedStrings + "\"";
  return parts + "}";
}

// A worksheet part holding the given rows, escaped for Package.
std::string SheetOf(const std::string& rowsXml) {
  // The tripled backslashes leave a backslash and a quote in the string, which JSON then turns
  // into a plain quote. The rows are inserted as they are, so callers escape theirs in the same
  // way.
  return "<worksheet xmlns=\\\"" + std::string(kMain) + "\\\"><sheetData>" + rowsXml + "</sheetData></worksheet>";
}

// The upper-case extension and the Cyrillic file name belong to the test: the extension must be
// recognised in any case and the path opened by its wide form.
TEST(XlsxSource, ReadsOpenpyxlWorkbookWithCyrillicNamesChartAndEmptySheets) {
  TestHome home;
  const auto path = home.Root() / "Люди.XLSX";
  // "rows" fills a sheet from the top left, with null leaving a gap, while "cells" gives single
  // values as row, column, value counted from 1. The second sheet uses the latter to leave B1
  // empty and to put a value in column 4, beyond its header.
  MakeXlsxWithOpenpyxl(path, R"({"sheets": [
      {"name": "Люди", "rows": [["Имя", "Возраст", "Ставка"], ["Анна", 30, 2.5], ["Борис", 41, 3.0],
                                ["Вера", null, "x"], ["Ёж", true, false], ["Гриша", -1, 0.1]]},
      {"name": "B", "cells": [[1, 1, "a"], [1, 3, "c"], [2, 1, "1"], [2, 2, "2"], [2, 3, "3"], [2, 4, "dropped"]]},
      {"name": "Диаграмма", "chart": true},
      {"name": "Пусто"}]})");

  auto source = SpreadsheetSource::Open(WidePath(path));
  ASSERT_TRUE(source);
  EXPECT_TRUE(source->IsXlsx());
  const std::vector<std::wstring> names = {L"Люди", L"B", L"Диаграмма", L"Пусто"};
  // A chart sheet is listed with the others although it cannot be opened as a table, as shown
  // further down.
  EXPECT_EQ(source->TableNames(), names);
  source->ListTables();
  EXPECT_EQ(source->TableNames(), names);

  const auto sheets = ReadAllSheets(path);
  ASSERT_EQ(sheets.size(), 4u);
  EXPECT_EQ(sheets[0].rows, (Rows{{L"Имя", L"Возраст", L"Ставка"},
                                  {L"Анна", L"30", L"2.5"},
                                  {L"Борис", L"41", L"3"},
                                  {L"Вера", L"", L"x"},
                                  {L"Ёж", L"TRUE", L"FALSE"},
                                  {L"Гриша", L"-1", L"0.1"}}));
  // The widest row sets the width: a value right of the header's last cell keeps its column, unnamed.
  EXPECT_EQ(sheets[1].rows, (Rows{{L"a", L"", L"c", L""}, {L"1", L"2", L"3", L"dropped"}}));
  // ReadAllSheets gives one empty text for the empty sheet, although the table itself reports no
  // rows at the end of this test.
  EXPECT_EQ(sheets[3].rows, (Rows{{L""}}));

  // Neither a chart sheet nor a name in the wrong case opens, and both come back as null without a
  // notification.
  EXPECT_EQ(source->OpenTable(L"Диаграмма"), nullptr);
  EXPECT_EQ(source->OpenTable(L"люди"), nullptr);
  EXPECT_EQ(home.Notifications().Count(), 0u);

  SpreadsheetTable* empty = source->OpenTable(L"Пусто");
  ASSERT_NE(empty, nullptr);
  // An empty sheet opens as a table that stands at its end from the start, so a loop until IsEOF
  // reads nothing.
  EXPECT_EQ(empty->GetRowCount(), 0);
  EXPECT_TRUE(empty->IsEOF());
}

TEST(XlsxSource, ReadsRichSharedStringsInlineStringsCachedFormulasAndErrors) {
  TestHome home;
  const auto path = home.Root() / "parts.xlsx";
  // String 1 joins its two runs and leaves out the phonetic text. In string 2, _x000D_ stands for
  // a carriage return, and _x005F_ for an underscore that keeps the following x0041_ literal;
  // decoding twice would give "A". String 3 is a single space that must survive.
  const std::string strings =
      "<sst xmlns=\\\"" + std::string(kMain) +
      "\\\"><si><t>plain</t></si><si><r><rPr><b/></rPr><t>bold </t></r><r><t xml:space=\\\"preserve\\\">and "
      "rest</t></r><rPh><t>PHONETIC</t></rPh></si><si><t>line_x000D_end _x005F_x0041_</t></si><si><t xml:space=\\\"preserve\\\"> </t></si></sst>";
  // Cells without a reference follow the one before, so row 1 runs from A1 to E1, and the row
  // without a number becomes row 2. Row 4 skips a row and lists E4 before A4, so a reader has to
  // place cells by reference where there is one. Formula cells carry a cached value, and that is
  // shown, not the formula.
  const std::string sheet =
      "<worksheet xmlns=\\\"" + std::string(kMain) +
      "\\\"><sheetData>"
      "<row r=\\\"1\\\"><c r=\\\"A1\\\" t=\\\"s\\\"><v>0</v></c><c t=\\\"s\\\"><v>1</v></c><c t=\\\"s\\\"><v>2</v></c>"
      "<c t=\\\"s\\\"><v>3</v></c><c t=\\\"inlineStr\\\"><is><r><t>in</t></r><r><t>line</t></r></is></c></row>"
      "<row><c r=\\\"A2\\\"><f>1+1</f><v>2</v></c><c r=\\\"B2\\\" t=\\\"str\\\"><f>\\\"x\\\"</f><v>text result</v></c>"
      "<c r=\\\"C2\\\" t=\\\"e\\\"><v>#DIV/0!</v></c><c r=\\\"D2\\\" t=\\\"b\\\"><v>1</v></c><c r=\\\"E2\\\"><f>1/3</f><v>0.33333333333333331</v></c></row>"
      "<row r=\\\"4\\\"><c r=\\\"E4\\\"><v>1.5E+20</v></c><c r=\\\"A4\\\"><v>12345678901234</v></c></row>"
      "</sheetData></worksheet>";
  MakePackage(path, Package(sheet, strings));

  const auto sheets = ReadAllSheets(path);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].name, L"Data");
  // Row 3 is absent from the XML but is filled with five empty texts. The stored
  // 0.33333333333333331 comes out in the shortest form that reads back as the same double.
  EXPECT_EQ(sheets[0].rows, (Rows{{L"plain", L"bold and rest", L"line\rend _x0041_", L" ", L"inline"},
                                  {L"2", L"text result", L"#DIV/0!", L"TRUE", L"0.3333333333333333"},
                                  {L"", L"", L"", L"", L""},
                                  {L"12345678901234", L"", L"", L"", L"1.5E+20"}}));
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

// A cell of no type whose value is not a number (a damaged or hand-made file) shows the value as written;
// the first sheet holds no other text of its own, the second does.
TEST(XlsxSource, AValueThatIsNoNumberShowsAsWritten) {
  TestHome home;
  const auto path = home.Root() / "nonumber.xlsx";
  // 12abc must not be cut to the 12 it begins with, and 1e99999, too large for a double, must not
  // become infinity.
  MakePackage(path, Package(SheetOf("<row r=\\\"1\\\"><c r=\\\"A1\\\"><v>7</v></c><c r=\\\"B1\\\"><v>12abc</v></c>"
                                    "<c r=\\\"C1\\\"><v>1e99999</v></c></row>")));
  const auto sheets = ReadAllSheets(path);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].rows, (Rows{{L"7", L"12abc", L"1e99999"}}));

  const auto mixed = home.Root() / "mixed.xlsx";
  // Typed and untyped cells alternate without references, so a misread cell would also be noticed
  // in the order of the texts.
  MakePackage(mixed, Package(SheetOf("<row><c t=\\\"str\\\"><v>text</v></c><c><v>x</v></c>"
                                     "<c t=\\\"e\\\"><v>#N/A</v></c><c><v>-</v></c></row>")));
  const auto mixedSheets = ReadAllSheets(mixed);
  ASSERT_EQ(mixedSheets.size(), 1u);
  EXPECT_EQ(mixedSheets[0].rows, (Rows{{L"text", L"x", L"#N/A", L"-"}}));
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST(XlsxSource, DatesShowAsDatesAndOtherFormatsAsNumbers) {
  TestHome home;
  const auto path = home.Root() / "dates.xlsx";
  // openpyxl stores dates and times as numbers with a date format, so all five values reach the
  // reader as numbers and only their formats set them apart.
  MakeXlsxWithOpenpyxl(path, R"({"sheets": [{"name": "D", "rows": [["date", "datetime", "time", "fixed", "custom"],
      [{"date": "2024-03-05"}, {"datetime": "1999-12-31T23:59:30"}, {"time": "08:15:00"},
       {"number": 2.5, "format": "0.00"}, {"number": 45356, "format": "dd/mm/yy"}]]}]})");
  const auto sheets = ReadAllSheets(path);
  ASSERT_EQ(sheets.size(), 1u);
  ASSERT_EQ(sheets[0].rows.size(), 2u);
  // The cell's format decides whether a date is shown, not how: dd/mm/yy still gives a four-digit
  // year, and 0.00 leaves 2.5 as it is. A time below one day shows without a date.
  EXPECT_EQ(sheets[0].rows[1],
            (std::vector<std::wstring>{L"05.03.2024", L"31.12.1999 23:59:30", L"08:15:00", L"2.5", L"05.03.2024"}));
}

// Letters count in 26s without a zero: AD is 1 * 26 + 4 = 30, and XFD is 24 * 676 + 6 * 26 + 4 =
// 16384, the last column. In the other direction dollar signs are skipped, and a reference fails
// without letters, with row 0, or one column past the last, as XFE1 is.
TEST(XlsxSource, ColumnLettersRunPastZ) {
  EXPECT_EQ(ColumnLettersOf(1), "A");
  EXPECT_EQ(ColumnLettersOf(26), "Z");
  EXPECT_EQ(ColumnLettersOf(27), "AA");
  EXPECT_EQ(ColumnLettersOf(30), "AD");
  EXPECT_EQ(ColumnLettersOf(16384), "XFD");
  int row = 0, column = 0;
  ASSERT_TRUE(ParseCellReference("$AD$17", row, column));
  EXPECT_EQ(row, 17);
  EXPECT_EQ(column, 30);
  EXPECT_FALSE(ParseCellReference("A0", row, column));
  EXPECT_FALSE(ParseCellReference("17", row, column));
  EXPECT_FALSE(ParseCellReference("XFE1", row, column));
}

TEST(XlsxSource, ThirtyColumnsReadByReference) {
  TestHome home;
  const auto path = home.Root() / "wide.xlsx";
  std::string header = "[";
  std::string values = "[";
  // Each header is the letters of its own column and each value its number, so a cell read into
  // the wrong column shows which one it came from. Thirty columns take the references past Z into
  // two letters.
  for (int i = 1; i <= 30; ++i) {
    header += (i > 1 ? ", \"" : "\"") + ColumnLettersOf(i) + "\"";
    values += (i > 1 ? ", " : "") + std::to_string(i);
  }
  MakeXlsxWithOpenpyxl(path, R"({"sheets": [{"name": "W", "rows": [)" + header + "], " + values + "]]}]}");
  const auto sheets = ReadAllSheets(path);
  ASSERT_EQ(sheets.size(), 1u);
  ASSERT_EQ(sheets[0].rows.size(), 2u);
  ASSERT_EQ(sheets[0].rows[0].size(), 30u);
  // Index 29 is column 30, AD, and index 26 below is column 27, AA, the first with two letters.
  EXPECT_EQ(sheets[0].rows[0][29], L"AD");
  EXPECT_EQ(sheets[0].rows[1][26], L"27");
}

TEST(XlsxSource, MovingStaysWithinTheRows) {
  TestHome home;
  const auto path = home.Root() / "move.xlsx";
  MakeXlsxWithOpenpyxl(path, R"({"sheets": [{"name": "S", "rows": [["h"], ["a"], ["b"]]}]})");
  auto source = SpreadsheetSource::Open(WidePath(path));
  ASSERT_TRUE(source);
  SpreadsheetTable* table = source->OpenTable(L"S");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->GetRowCount(), 3);
  // Rows count from 0, so 2 is the last of three. The refused move to 3 leaves the position alone,
  // as the next step is the one that reaches the end.
  EXPECT_TRUE(table->MoveTo(2));
  EXPECT_FALSE(table->MoveTo(3));
  // Returns 1 for the step from the last row to the end and 0 once there, so the result says
  // whether the position moved, not whether a row is there to read.
  EXPECT_EQ(table->MoveNext(), 1);
  EXPECT_TRUE(table->IsEOF());
  EXPECT_EQ(table->MoveNext(), 0);
  table->ReadColumnNames();
  // A table at its end can be moved back to a row; the next step takes it past the end again for
  // the read below.
  table->MoveTo(2);
  table->MoveNext();
  std::vector<std::wstring> past;
  table->ReadRow(past);
  // One column wide, so a row past the end is one empty text, as for .xls files.
  EXPECT_EQ(past, std::vector<std::wstring>{L""});
  EXPECT_EQ(table->GetRowCount(), 3);
  EXPECT_EQ(source->OpenTableCount(), 1u);
  EXPECT_EQ(source->CloseTable(table), 1);
  EXPECT_EQ(source->OpenTableCount(), 0u);
  // Closing again is harmless and reports success as well.
  EXPECT_EQ(source->Close(), 1);
  EXPECT_EQ(source->Close(), 1);
}

// The bound on a part's markup counts what the parser makes of it: its
// elements and attributes, a closing tag none. Rich text holds nearly as many
// closing tags as elements: a sheet of 804,000 cells of ten runs each makes
// 18,500,043 elements and attributes, which the bound lets through, and
// 36,196,085 with its closing tags, just past it.
TEST(XlsxSource, ASheetOfRichTextCellsIsBoundedByItsElementsNotItsClosingTags) {
  TestHome home;
  const auto path = home.Root() / "rich.xlsx";
  constexpr int kRows = 8040;  // of 100 cells
  // Worked out here from the cell limit, so that the assertion below stops the build if a changed
  // limit no longer lies between the two counts and the test would prove nothing.
  constexpr std::uint64_t kMostPartMarkup = 8ull * kMostSheetCells + 4ull * 1048576;
  // A row counts 100 cells of 23 elements and attributes plus one for itself, 2301. Closing tags
  // would add 22 for each cell and one for the row, making 4502. The 3 and 5 are the markup around
  // the rows, counted without and with closing tags.
  static_assert(3 + kRows * 2301ull <= kMostPartMarkup && 5 + kRows * 4502ull > kMostPartMarkup);
  // The tool writes the workbook and returns the texts of the first and last cell, ten characters
  // each, with a separator at index 10; hence the 22 characters and the substr(11, 10) further
  // down.
  const std::string texts = RunWorkbookTool({"rich-text", path.string(), std::to_string(kRows)});
  ASSERT_EQ(texts.size(), 22u) << texts;
  XlsxDocument document;
  const auto failure = document.Open(path);
  ASSERT_FALSE(failure) << WideToUtf8(failure->Message());
  std::unique_ptr<XlsxWorksheet> sheet;
  // Worksheet reports a refusal by throwing; catching it here puts the reader's own message into
  // the test result.
  try {
    sheet = document.Worksheet(L"S");
  } catch (const DataSourceError& refused) {
    FAIL() << WideToUtf8(refused.Message());
  }
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->RowCount(), kRows);
  EXPECT_EQ(sheet->ColumnCount(), 100);
  // Cells count from 1 at this level, unlike the rows of SpreadsheetTable. The first and last cell
  // together show that the sheet was read to its end.
  EXPECT_EQ(sheet->Cell(1, 1).text, Utf8ToWide(texts.substr(0, 10)));
  EXPECT_EQ(sheet->Cell(kRows, 100).text, Utf8ToWide(texts.substr(11, 10)));
  // Ten characters in each of 100 cells make 1000 a row, 8,040,000 in all, far below the 2^40
  // passed in.
  EXPECT_EQ(sheet->TextCharacters(std::uint64_t{1} << 40), kRows * 1000ull);
}

TEST(XlsxSource, MissingOrForeignFileGivesNoSourceAndSaysWhy) {
  TestHome home;
  EXPECT_FALSE(SpreadsheetSource::Open(WidePath(home.Root() / "missing.xlsx")));
  // The right extension on a file that is no package: it is still taken as .xlsx and fails on its
  // content.
  WriteFileBytes(home.Root() / "text.xlsx", "just text");
  EXPECT_FALSE(SpreadsheetSource::Open(WidePath(home.Root() / "text.xlsx")));
  const auto messages = home.Notifications().Messages();
  // One message for each failed opening, in the order of the calls, and each names the file it is
  // about.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].text.find(L"missing.xlsx"), std::wstring::npos);
  EXPECT_NE(messages[1].text.find(L"text.xlsx"), std::wstring::npos);
}

}  // namespace
}  // namespace vellamora::test
