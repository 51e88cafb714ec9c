// Workbook values as the workbook's own program shows them: times alone in
// 1904-date workbooks, durations, error values, dates written as text,
// small numbers, columns right of the header; typed values of sheet cells;
// and sheets that name a cell far out refused before they fill memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iterator>

#include "datasource/CDbConnection.h"
#include "datasource/RecipientTableSource.h"
#include "datasource/TableExport.h"
#include "support/datasource/OdbcTestSources.h"
#include "support/datasource/WorkbookFixtures.h"
#include "project/CProjectSettings.h"
#include "support/TestHome.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

using Rows = std::vector<std::vector<std::wstring>>;

// The serial day number of 5 March 2024 in the 1904 date system.
constexpr double kMarch5In1904 = 43894;

// What both workbooks below hold, as the program shows it: the header names
// two columns, a value stands in the fourth.
const Rows kShown = {{L"Kind", L"Value", L"", L""},        {L"time of day", L"12:00:00", L"", L"beyond"},
                     {L"duration", L"30:15:00", L"", L""}, {L"divide", L"#DIV/0!", L"", L""},
                     {L"missing", L"#N/A", L"", L""},      {L"small", L"0.0001", L"", L""},
                     {L"day", L"05.03.2024", L"", L""},    {L"moment", L"05.03.2024 12:00:00", L"", L""},
                     {L"truth", L"TRUE", L"", L""}};

// Makes XML fit inside a JSON string by putting a backslash before each double quote, so r="A1"
// becomes r=\"A1\". Nothing else is escaped: a backslash or line break in the XML would pass
// through as it is and change or break the JSON, so the parts built below use neither.
std::string Escaped(const std::string& xml) {
  std::string out;
  for (char c : xml) {
    if (c == '"')
      out += "\\\"";
    else
      out += c;
  }
  return out;
}

// Writes a package with one sheet S in the 1904 date system, whose rows 1 to 9 give kShown. The
// text of extraRow goes in unchanged after row 9 and before the end of sheetData, so it must be
// empty or hold whole row elements, numbered from 10 on.
void MakeXlsx(const std::filesystem::path& path, const std::string& extraRow) {
  const std::string workbook =
      "<workbook xmlns:r=\"r\"><workbookPr date1904=\"1\"/><sheets><sheet name=\"S\" sheetId=\"1\" "
      "r:id=\"rId1\"/></sheets></workbook>";
  const std::string rels =
      "<Relationships><Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
      "Target=\"worksheets/s.xml\"/><Relationship Id=\"rId2\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
      "</Relationships>";
  // A cell's s attribute counts the xf entries from 0, not the numFmt ids: s="1" is the second xf,
  // which names format 164, h:mm:ss. Entry 0 is the general style of cells without s. Reordering
  // the entries would change how B2, B3, B7 and B8 show.
  const std::string styles =
      "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"h:mm:ss\"/><numFmt numFmtId=\"165\" "
      "formatCode=\"[h]:mm:ss\"/><numFmt numFmtId=\"166\" formatCode=\"dd/mm/yyyy\"/><numFmt numFmtId=\"167\" "
      "formatCode=\"yyyy-mm-dd hh:mm\"/></numFmts><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf "
      "numFmtId=\"165\"/><xf numFmtId=\"166\"/><xf numFmtId=\"167\"/></cellXfs></styleSheet>";
  // Texts stand inline in their cells, so the package needs no shared string part.
  auto text = [](const char* reference, const char* value) {
    return std::string("<c r=\"") + reference + "\" t=\"inlineStr\"><is><t>" + value + "</t></is></c>";
  };
  // Times are fractions of a day: 0.5 is 12:00:00, and 1.2604166666666667 days are 30.25 hours,
  // shown as 30:15:00 because [h] does not wrap at 24. D2 has a value while C2 has none, which
  // makes the sheet four columns wide and leaves an empty text in the third.
  const std::string sheet =
      "<worksheet><sheetData><row r=\"1\">" + text("A1", "Kind") + text("B1", "Value") + "</row><row r=\"2\">" +
      text("A2", "time of day") + "<c r=\"B2\" s=\"1\"><v>0.5</v></c>" + text("D2", "beyond") + "</row><row r=\"3\">" +
      text("A3", "duration") + "<c r=\"B3\" s=\"2\"><v>1.2604166666666667</v></c></row><row r=\"4\">" +
      text("A4", "divide") + "<c r=\"B4\" t=\"e\"><v>#DIV/0!</v></c></row><row r=\"5\">" + text("A5", "missing") +
      "<c r=\"B5\" t=\"e\"><v>#N/A</v></c></row><row r=\"6\">" + text("A6", "small") +
      "<c r=\"B6\"><v>1E-4</v></c></row><row r=\"7\">" + text("A7", "day") +
      "<c r=\"B7\" s=\"3\"><v>43894</v></c>"
      "</row><row r=\"8\">" +
      text("A8", "moment") + "<c r=\"B8\" s=\"4\"><v>43894.5</v></c></row><row r=\"9\">" + text("A9", "truth") +
      "<c r=\"B9\" t=\"b\"><v>1</v></c></row>" + extraRow + "</sheetData></worksheet>";
  // The package is described as a JSON object from part name to content. Each XML text passes
  // through Escaped first, since its attribute quotes would otherwise end the JSON string early.
  MakePackage(path, "{\"[Content_Types].xml\": \"<Types/>\", \"_rels/.rels\": \"" +
                        Escaped("<Relationships><Relationship Id=\"r1\" "
                                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                                "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>") +
                        "\", \"xl/workbook.xml\": \"" + Escaped(workbook) + "\", \"xl/_rels/workbook.xml.rels\": \"" +
                        Escaped(rels) + "\", \"xl/styles.xml\": \"" + Escaped(styles) +
                        "\", \"xl/worksheets/s.xml\": \"" + Escaped(sheet) + "\"}");
}

// A text cell with its characters in the record itself. The length counts characters and the zero
// byte after it marks one byte per character, so the text must be plain ASCII here: the bytes of a
// longer UTF-8 character would be read as separate characters.
std::string Label(int row, int column, const std::string& text) {
  return BiffRecord(0x0204, Le16(row) + Le16(column) + Le16(0) + Le16(static_cast<std::uint32_t>(text.size())) +
                                std::string(1, '\0') + text);
}
// A number cell. The xf argument counts the Xf records of the globals from 0 in the order they
// were written, as s does in the .xlsx sheet.
std::string Number(int row, int column, int xf, double value) {
  return BiffRecord(0x0203, Le16(row) + Le16(column) + Le16(xf) + LeDouble(value));
}
// One record type serves truth values and errors, and the last byte tells them apart. With error
// set, value is an error code, 0x07 for #DIV/0! and 0x2A for #N/A; without it, 1 is TRUE and 0 is
// FALSE.
std::string BoolErr(int row, int column, int value, bool error) {
  return BiffRecord(0x0205, Le16(row) + Le16(column) + Le16(0) + std::string(1, static_cast<char>(value)) +
                                std::string(1, error ? '\1' : '\0'));
}
// Gives a number format its id and code. An Xf record names the format by this id, not by its
// position among the formats.
std::string Format(int id, const std::string& code) {
  return BiffRecord(0x041E, Le16(id) + Le16(static_cast<std::uint32_t>(code.size())) + std::string(1, '\0') + code);
}
// A cell style of 20 bytes: font 0, the number format's id, and 16 bytes left at zero because only
// the number format matters to these tests.
std::string Xf(int format) { return BiffRecord(0x00E0, Le16(0) + Le16(format) + std::string(16, '\0')); }

// The same cells as MakeXlsx writes, as a BIFF stream. Record 0x0022 with the value 1 selects the
// 1904 date system. The five Xf calls give the styles 0 to 4 that the Number calls use, so both
// lists must change together. Rows and columns count from 0 here: B2 of the .xlsx sheet is row 1,
// column 1.
std::string XlsStream(const std::string& extraCells) {
  const std::string globals = BiffRecord(0x0022, Le16(1)) + Format(164, "h:mm:ss") + Format(165, "[h]:mm:ss") +
                              Format(166, "dd/mm/yyyy") + Format(167, "yyyy-mm-dd hh:mm") + Xf(0) + Xf(164) + Xf(165) +
                              Xf(166) + Xf(167);
  const std::string cells =
      Label(0, 0, "Kind") + Label(0, 1, "Value") + Label(1, 0, "time of day") + Number(1, 1, 1, 0.5) +
      Label(1, 3, "beyond") + Label(2, 0, "duration") + Number(2, 1, 2, 1.2604166666666667) + Label(3, 0, "divide") +
      BoolErr(3, 1, 0x07, true) + Label(4, 0, "missing") + BoolErr(4, 1, 0x2A, true) + Label(5, 0, "small") +
      Number(5, 1, 0, 0.0001) + Label(6, 0, "day") + Number(6, 1, 3, kMarch5In1904) + Label(7, 0, "moment") +
      Number(7, 1, 4, kMarch5In1904 + 0.5) + Label(8, 0, "truth") + BoolErr(8, 1, 1, false) + extraCells;
  return BiffStream({{L"S", cells}}, globals);
}

// Reads each workbook twice: first as the texts of whole sheets, compared with kShown, then
// through a database connection, where the same cells must keep their types.
TEST(WorkbookDisplay, ValuesShowAsTheWorkbooksOwnProgramShowsThem) {
  TestHome home;
  const auto xlsx = home.Root() / "shown.xlsx";
  // Cells of type d hold a date as ISO text instead of a day number. A date with a time shows
  // both, and a date alone shows no time. These three rows go into the .xlsx file only, so its
  // expected rows are kShown and three more.
  MakeXlsx(xlsx,
           "<row r=\"10\"><c r=\"A10\" t=\"inlineStr\"><is><t>iso</t></is></c><c r=\"B10\" t=\"d\">"
           "<v>2024-03-05T14:07:09</v></c></row><row r=\"11\"><c r=\"A11\" t=\"inlineStr\"><is><t>iso day</t>"
           "</is></c><c r=\"B11\" t=\"d\"><v>2024-03-05</v></c></row><row r=\"12\"><c r=\"A12\" "
           "t=\"inlineStr\"><is><t>whole</t></is></c><c r=\"B12\"><v>42</v></c></row>");
  // The added rows also have four columns, since the value in D2 sets the width of the whole
  // sheet.
  Rows expectedXlsx = kShown;
  expectedXlsx.push_back({L"iso", L"05.03.2024 14:07:09", L"", L""});
  expectedXlsx.push_back({L"iso day", L"05.03.2024", L"", L""});
  expectedXlsx.push_back({L"whole", L"42", L"", L""});
  const auto fromXlsx = ReadAllSheets(xlsx);
  ASSERT_EQ(fromXlsx.size(), 1u);
  EXPECT_EQ(fromXlsx[0].rows, expectedXlsx);

  const auto xls = home.Root() / "shown.xls";
  WriteXlsFile(xls, XlsStream(""));
  const auto fromXls = ReadAllSheets(xls);
  ASSERT_EQ(fromXls.size(), 1u);
  EXPECT_EQ(fromXls[0].rows, kShown);
  // Both reads must succeed silently; a message here would mean that a cell or style was
  // complained of although the texts came out right.
  EXPECT_EQ(home.Notifications().Count(), 0u);

  // The typed values of sheet cells: numbers as numbers, truth values as booleans, texts as texts.
  for (const auto& path : {xlsx, xls}) {
    SCOPED_TRACE(path.string());
    DbConnectionSettings settings;
    settings.kind = kDbExcel;
    settings.database = WidePath(path);
    DbLink link;
    auto connection = OpenOrFail(link, settings);
    ASSERT_NE(connection, nullptr);
    CDbTable* sheet = connection->OpenTable(L"S");
    ASSERT_NE(sheet, nullptr);
    sheet->ReadColumnNames();
    // Positions match the indexes of kShown, where the header is 0: 5 is the row "small" and 8 is
    // "truth".
    ASSERT_TRUE(sheet->MoveTo(5));
    auto small = sheet->GetCellValue(1);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->type, kValueDouble);
    EXPECT_EQ(small->doubleValue, 0.0001);
    auto label = sheet->GetCellValue(0);
    // The text is optional within the value, so it is checked before the comparison below reads
    // through it.
    ASSERT_TRUE(label && label->text);
    EXPECT_EQ(label->type, kValueText);
    EXPECT_EQ(*label->text, L"small");
    ASSERT_TRUE(sheet->MoveTo(8));
    auto truth = sheet->GetCellValue(1);
    ASSERT_TRUE(truth);
    EXPECT_EQ(truth->type, kValueBoolean);
    EXPECT_TRUE(truth->boolean);
    // Position 11 is the row "whole", which only the .xlsx file has. Its 42 has no fraction and
    // comes as a 64-bit integer, while 0.0001 above comes as a double.
    if (path == xlsx) {
      ASSERT_TRUE(sheet->MoveTo(11));
      auto whole = sheet->GetCellValue(1);
      ASSERT_TRUE(whole);
      EXPECT_EQ(whole->type, kValueInt64);
      EXPECT_EQ(whole->int64, 42);
    }
    connection->CloseTable(sheet);
  }
}

// A number under a format of the cases below, in both date systems, with
// what the workbook's own program shows of it.
struct FormattedCase {
  const char* code;  // the format's code; "9" and "10" name the built-in percentages
  // The number as stored in the cell: a day count for the date and time formats, a plain ratio for
  // percentages. The same number is written in both date systems, so any difference between the
  // two texts below comes from the date system alone.
  double value;
  const wchar_t* shown1900;
  const wchar_t* shown1904;
};

// clang-format off
const FormattedCase kFormattedCases[] = {
    // Percentages round half away from zero on the 15 digits the program keeps (12.345, not 12.3449...).
    {"9",                0.125,     L"13%",        L"13%"},
    {"10",               0.12345,   L"12.35%",     L"12.35%"},
    {"9",                0.004,     L"0%",         L"0%"},
    {"0.0%",             -0.0005,   L"-0.1%",      L"-0.1%"},
    {"0%",               1.5,       L"150%",       L"150%"},
    {"0.000%",           0.9999996, L"100.000%",   L"100.000%"},
    // Before 1904 the 1904 system counts back; the 1900 system has no day before its first.
    {"dd/mm/yyyy",       -1460,     L"-1460",      L"01.01.1900"},
    {"yyyy-mm-dd hh:mm", -1.25,     L"-1.25",      L"30.12.1903 18:00:00"},
    {"h:mm:ss",          -0.5,      L"-0.5",       L"-12:00:00"},
    // The last day, 31 December 9999, has another number in each system.
    {"dd/mm/yyyy",       2957003,   L"30.12.9995", L"31.12.9999"},
    {"dd/mm/yyyy",       2957004,   L"31.12.9995", L"2957004"},
    {"dd/mm/yyyy",       2958465,   L"31.12.9999", L"2958465"},
    {"dd/mm/yyyy",       2958466,   L"2958466",    L"2958466"},
};
// clang-format on

// An .xlsx of the cases in column A under a header, in the date system asked.
void MakeFormattedXlsx(const std::filesystem::path& path, bool system1904) {
  // The three texts grow side by side, one step for each case. Style 0 and row 1 are taken by the
  // header, so case i has style i + 1 and row i + 2: the first case is cell A2 with s="1" and
  // format 9.
  std::string formats, styles = "<xf numFmtId=\"0\"/>",
                       rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Value</t></is></c></row>";
  // Formats defined by the workbook take ids from 164 up; the ids below belong to the built-in
  // formats.
  int next = 164;
  for (std::size_t i = 0; i < std::size(kFormattedCases); ++i) {
    const std::string code = kFormattedCases[i].code;
    int id;
    // A built-in format is named by its id alone and gets no numFmt entry. The other cases each
    // take the next free id, even where a code repeats: "0.0%" is 164, "0%" is 165, and each
    // dd/mm/yyyy case has an id of its own.
    if (code == "9" || code == "10") {
      id = std::stoi(code);
    } else {
      id = next++;
      formats += "<numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"" + code + "\"/>";
    }
    styles += "<xf numFmtId=\"" + std::to_string(id) + "\"/>";
    char value[64];
    // Seventeen significant digits bring back exactly the same double when read. The rounding
    // cases depend on this, since 0.12345 as a percentage lies on the edge between 12.34% and
    // 12.35%.
    std::snprintf(value, sizeof value, "%.17g", kFormattedCases[i].value);
    const std::string row = std::to_string(i + 2);
    rows += "<row r=\"" + row + "\"><c r=\"A" + row + "\" s=\"" + std::to_string(i + 1) + "\"><v>" + value +
            "</v></c></row>";
  }
  const std::string workbook = std::string("<workbook xmlns:r=\"r\"><workbookPr date1904=\"") +
                               (system1904 ? "1" : "0") +
                               "\"/><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
  const std::string rels =
      "<Relationships><Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
      "Target=\"worksheets/s.xml\"/><Relationship Id=\"rId2\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
      "</Relationships>";
  const std::string stylesPart =
      "<styleSheet><numFmts>" + formats + "</numFmts><cellXfs>" + styles + "</cellXfs></styleSheet>";
  const std::string sheet = "<worksheet><sheetData>" + rows + "</sheetData></worksheet>";
  MakePackage(path, "{\"[Content_Types].xml\": \"<Types/>\", \"_rels/.rels\": \"" +
                        Escaped("<Relationships><Relationship Id=\"r1\" "
                                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                                "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>") +
                        "\", \"xl/workbook.xml\": \"" + Escaped(workbook) + "\", \"xl/_rels/workbook.xml.rels\": \"" +
                        Escaped(rels) + "\", \"xl/styles.xml\": \"" + Escaped(stylesPart) +
                        "\", \"xl/worksheets/s.xml\": \"" + Escaped(sheet) + "\"}");
}

// The same as an .xls workbook.
void MakeFormattedXls(const std::filesystem::path& path, bool system1904) {
  // The date system is written in either case, as 1 for 1904 and 0 for 1900.
  std::string globals = BiffRecord(0x0022, Le16(system1904 ? 1 : 0));
  // Styles are collected apart from the formats, so that at the end all Format records come before
  // the Xf records that name them.
  std::string xfs = Xf(0);
  std::string cells = Label(0, 0, "Value");
  int next = 164;
  // Ids are given out exactly as in MakeFormattedXlsx, which keeps case i on the same format in
  // both kinds of file.
  for (std::size_t i = 0; i < std::size(kFormattedCases); ++i) {
    const std::string code = kFormattedCases[i].code;
    int id;
    if (code == "9" || code == "10") {
      id = std::stoi(code);
    } else {
      id = next++;
      globals += Format(id, code);
    }
    xfs += Xf(id);
    // Row and style are both i + 1: rows count from 0 here with the header in row 0, and style 0
    // is the general one.
    cells += Number(static_cast<int>(i) + 1, 0, static_cast<int>(i) + 1, kFormattedCases[i].value);
  }
  WriteXlsFile(path, BiffStream({{L"S", cells}}, globals + xfs));
}

// Percentages show as percentages, and each date system has its own first
// and last day, in .xlsx and .xls workbooks alike.
TEST(WorkbookDisplay, PercentagesAndDatesOfBothSystemsShowAsTheWorkbooksProgramShowsThem) {
  TestHome home;
  // Each pass writes the same numbers under one date system and takes the matching column of the
  // cases as expected. The value 2957003 under dd/mm/yyyy, for instance, must show as 30.12.9995
  // in the first pass and as 31.12.9999 in the second.
  for (const bool system1904 : {false, true}) {
    Rows expected = {{L"Value"}};
    for (const FormattedCase& c : kFormattedCases) expected.push_back({system1904 ? c.shown1904 : c.shown1900});
    const auto xlsx = home.Root() / (system1904 ? "shown1904.xlsx" : "shown1900.xlsx");
    MakeFormattedXlsx(xlsx, system1904);
    const auto xls = home.Root() / (system1904 ? "shown1904.xls" : "shown1900.xls");
    MakeFormattedXls(xls, system1904);
    for (const auto& path : {xlsx, xls}) {
      SCOPED_TRACE(path.filename().string());
      const auto sheets = ReadAllSheets(path);
      ASSERT_EQ(sheets.size(), 1u);
      // The row counts must agree before the loop indexes both lists; a reader that dropped a row
      // would otherwise lead it past the end.
      ASSERT_EQ(sheets[0].rows.size(), expected.size());
      // Row 0 is the header, so row r belongs to case r - 1, whose code and value are printed when
      // the texts differ.
      for (std::size_t r = 1; r < expected.size(); ++r)
        EXPECT_EQ(sheets[0].rows[r], expected[r]) << kFormattedCases[r - 1].code << " " << kFormattedCases[r - 1].value;
    }
  }
  // A workbook another program wrote (openpyxl), in the 1900 system.
  const auto written = home.Root() / "written.xlsx";
  // These files were not built by the helpers above, so agreement here does not rest on this
  // file's own idea of the format. No date system is asked for, and 2958465 shows as 31.12.9999,
  // the last day of the 1900 system.
  MakeXlsxWithOpenpyxl(written, R"({"sheets": [{"name": "S", "rows": [["Share"],
      [{"number": 0.125, "format": "0%"}], [{"number": 0.12345, "format": "0.00%"}],
      [{"number": 2958465, "format": "dd/mm/yyyy"}]]}]})");
  const auto sheets = ReadAllSheets(written);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].rows, (Rows{{L"Share"}, {L"13%"}, {L"12.35%"}, {L"31.12.9999"}}));
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

// One cell in the sheet's last column of its last row: the sheet spans every
// cell up to it. It is refused with a message before anything that large is
// made, by the recipient import, the export to text and the table's reading.
TEST(WorkbookDisplay, ASheetSpanningMoreCellsThanATableTakesIsRefused) {
  TestHome home;
  const auto xlsx = home.Root() / "far.xlsx";
  // The cell XFD1048576 stretches the sheet to 1,048,576 rows of 16,384 columns, about 17.2
  // billion cells, though few hold a value.
  MakeXlsx(xlsx, "<row r=\"1048576\"><c r=\"XFD1048576\" t=\"inlineStr\"><is><t>far</t></is></c></row>");
  const auto xls = home.Root() / "far.xls";
  // The last cell an .xls sheet can have, counted from 0. The sheet then spans 65,536 rows of 256
  // columns, about 16.8 million cells, which is also more than a table takes.
  WriteXlsFile(xls, XlsStream(Label(65535, 255, "far")));
  // Both counts are looked for in the message as plain digits, without separators between
  // thousands.
  for (const auto& [path, rows, columns] :
       {std::tuple{xlsx, L"1048576", L"16384"}, std::tuple{xls, L"65536", L"256"}}) {
    SCOPED_TRACE(path.string());
    CProject project;
    project.NewSettings();
    ASSERT_TRUE(project.CreateWorkFolder(1));
    DbConnectionSettings& source = ProjectDatabaseSettings(project);
    source.kind = kDbExcel;
    source.database = WidePath(path);
    project.TableSourceKind = kSourceDatabaseTable;
    TableSourceChoice choice;
    choice.tableName = L"S";
    // Messages add up over both passes, so each pass counts from where it began: one for the
    // refused import and one for the refused export.
    const std::size_t before = home.Notifications().Count();
    const RecipientTableOutcome outcome = BringRecipientTable(project, choice);
    EXPECT_FALSE(outcome.done);
    EXPECT_EQ(project.Recipients.GetRowCount(), 0);
    // Exactly one message must have come, so that the last one, read next, is the one about this
    // import.
    ASSERT_EQ(home.Notifications().Count(), before + 1);
    const std::wstring box = home.Notifications().Messages().back().text;
    EXPECT_NE(box.find(rows), std::wstring::npos) << WideToUtf8(box);
    EXPECT_NE(box.find(columns), std::wstring::npos) << WideToUtf8(box);
    // The sheet itself opens: it holds what it holds.
    auto workbook = SpreadsheetSource::Open(WidePath(path));
    ASSERT_TRUE(workbook);
    SpreadsheetTable* sheet = workbook->OpenTable(L"S");
    ASSERT_NE(sheet, nullptr);
    // The export reports refusal by returning 0 and leaves no output file behind, not even an
    // empty one.
    EXPECT_EQ(ExportToText(*sheet, WidePath(home.Root() / "far.txt"), L";"), 0);
    EXPECT_FALSE(std::filesystem::exists(home.Root() / "far.txt"));
    EXPECT_EQ(home.Notifications().Count(), before + 2);
  }
}

}  // namespace
