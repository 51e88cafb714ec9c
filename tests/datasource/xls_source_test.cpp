// .xls workbooks as data sources, from records built here byte by byte: the
// cell types, the dimension rule, names in 8-bit and UTF-16 form, and the
// files that are no workbook this reader takes.
#include <gtest/gtest.h>

#include "support/datasource/WorkbookFixtures.h"
#include "datasource/ExcelWorkbook.h"
#include "datasource/SpreadsheetSource.h"
#include "datasource/WorkbookDates.h"
#include "platform/CompoundFile.h"
#include "platform/Utf8.h"
#include "support/TestHome.h"

namespace vellamora::test {
namespace {

using Rows = std::vector<std::vector<std::wstring>>;

// Row, column, then cell format 15, the start shared by the cell records built through it. The
// sample defines no format 15, so its numbers show plain. A cell that needs another format has to
// be built by hand, as the date test does.
std::string Cell(std::uint32_t row, std::uint32_t column) { return Le16(row) + Le16(column) + Le16(15); }
std::string LabelSst(std::uint32_t row, std::uint32_t column, std::uint32_t index) {
  return BiffRecord(0x00FD, Cell(row, column) + Le32(index));
}
// The number travels as a packed 32-bit value, so callers pass what RkInt returns, not the plain
// number.
std::string Rk(std::uint32_t row, std::uint32_t column, std::uint32_t rk) {
  return BiffRecord(0x027E, Cell(row, column) + Le32(rk));
}
// The value sits in the upper 30 bits; bit 1 marks it an integer and bit 0 asks the reader to
// divide by 100. RkInt(3) is 3 * 4 + 2 = 14, and RkInt(250, true) is 1003, which reads as 2.5. The
// cast to unsigned comes before the shift so that a negative value such as -1 shifts by its bit
// pattern.
std::uint32_t RkInt(std::int32_t value, bool hundredths = false) {
  return (static_cast<std::uint32_t>(value) << 2) | 0x02 | (hundredths ? 1 : 0);
}
std::string Number(std::uint32_t row, std::uint32_t column, double value) {
  return BiffRecord(0x0203, Cell(row, column) + LeDouble(value));
}
// One record serves booleans and errors: the last byte tells which, and so how the value byte is
// read. Value 1 without the error flag shows as TRUE, and 0x07 with it shows as #DIV/0!.
std::string BoolErrRecord(std::uint32_t row, std::uint32_t column, int value, bool error) {
  return BiffRecord(0x0205,
                    Cell(row, column) + std::string(1, static_cast<char>(value)) + std::string(1, error ? 1 : 0));
}
// The result must be exactly 8 bytes, from LeDouble for a number or from Special for anything
// else. The formula text itself is left empty, so a reader can show only this cached result.
std::string Formula(std::uint32_t row, std::uint32_t column, const std::string& result) {
  return BiffRecord(0x0006, Cell(row, column) + result + Le16(0) + Le32(0) + Le16(0));
}
// A formula result that is no number: the closing 0xFFFF in the top two bytes, where a double
// keeps its sign and exponent, sets it apart from one. Kind 0 says that the text follows in a
// record of its own, kind 1 that the value byte is a boolean. The parts add up to the 8 bytes
// Formula needs: 1 + 1 + 1 + 3 + 2.
std::string Special(int kind, int value) {
  return std::string(1, static_cast<char>(kind)) + std::string(1, '\0') + std::string(1, static_cast<char>(value)) +
         std::string(3, '\0') + Le16(0xFFFF);
}
// A 16-bit length, a flag byte of 0 and one byte per character: "Ann" becomes 03 00 00 41 6E 6E.
std::string Compressed(const std::string& bytes) {
  return Le16(static_cast<std::uint32_t>(bytes.size())) + '\0' + bytes;
}
// Flag 1 means two bytes per character, and the length counts UTF-16 units, not bytes: the six
// Cyrillic letters of the sample give a length of 6 and 12 bytes of text.
std::string Wide(const std::u16string& text) {
  std::string data = Le16(static_cast<std::uint32_t>(text.size())) + '\1';
  for (char16_t c : text) data += Le16(c);
  return data;
}
// LabelSst refers to these strings by their place in the list, counting from 0, so reordering the
// list changes what the cells show. The strings come with their length and flag already in front,
// from Compressed or Wide.
std::string Sst(const std::vector<std::string>& strings) {
  std::string data =
      Le32(static_cast<std::uint32_t>(strings.size())) + Le32(static_cast<std::uint32_t>(strings.size()));
  for (const std::string& s : strings) data += s;
  return BiffRecord(0x00FC, data);
}

// The sheet texts refer to this table by index: 0 Name, 1 Count, 2 Ann, 3 the empty text, 4 the
// accented 8-bit text, 5 the UTF-16 text. Other tests reuse the stream, so a change here moves
// their expected rows too.
std::string SampleStream() {
  const std::string strings = Sst({Compressed("Name"), Compressed("Count"), Compressed("Ann"), Compressed(""),
                                   Compressed("\xE9t\xE9"), Wide(u"Привет")});
  // A chart has its own begin and end records inside the sheet's. Its number stands at row 20,
  // column 20, so a reader that took it for a cell of the sheet would report 21 rows and 21
  // columns.
  const std::string chart = BiffRecord(0x0809, Le16(0x0600) + Le16(0x0020) + std::string(12, '\0')) +
                            Number(20, 20, 1) + BiffRecord(0x000A, "");
  // The 0x00BD record packs several numbers of one row: row 2, first column 1, a format and value
  // for each cell, then last column 2. Its values 250 and 300 are in hundredths and read as 2.5
  // and 3. The text formula at (4, 1) needs the 0x0207 record straight after it, as that holds its
  // text "calc". The blanks at (9, 7) and in row 8 lie outside the filled cells on purpose.
  std::string cells =
      LabelSst(0, 0, 0) + LabelSst(0, 1, 1) + LabelSst(0, 2, 4) +  //
      LabelSst(1, 0, 2) + Rk(1, 1, RkInt(3)) +                     //
      Rk(2, 0, RkInt(-1)) +
      BiffRecord(0x00BD,
                 Le16(2) + Le16(1) + Le16(15) + Le32(RkInt(250, true)) + Le16(15) + Le32(RkInt(300, true)) + Le16(2)) +
      Number(3, 0, 3.0) + BoolErrRecord(3, 1, 1, false) + BoolErrRecord(3, 2, 0x07, true) +
      Formula(4, 0, LeDouble(7.5)) + Formula(4, 1, Special(0, 0)) + BiffRecord(0x0207, Compressed("calc")) +
      Formula(4, 2, Special(1, 0)) + LabelSst(5, 0, 3) + BiffRecord(0x0204, Cell(5, 1) + Compressed("lbl")) +
      LabelSst(5, 2, 5) + BiffRecord(0x0201, Cell(9, 7)) +
      BiffRecord(0x00BE, Le16(8) + Le16(0) + Le16(15) + Le16(15) + Le16(15) + Le16(2)) + chart;
  // The second sheet has a name beyond 8 bits and uses string 5 again; the third has no records of
  // its own, which tests the size of an empty sheet.
  return BiffStream({{L"Sheet1", cells}, {L"Лист", LabelSst(0, 0, 5)}, {L"Empty", ""}}, strings);
}

// Runs the same file through two layers: ExcelWorkbook for types and raw values, then
// ReadAllSheets for the texts a user of the data source gets.
TEST(XlsSource, CellTypesDimensionsAndTextsFollowTheRecords) {
  TestHome home;
  const auto path = home.Root() / "sample.xls";
  WriteXlsFile(path, SampleStream());

  ExcelWorkbook book;
  ASSERT_TRUE(book.Load(WidePath(path))) << WideToUtf8(book.LastError());
  ASSERT_EQ(book.SheetCount(), 3);
  EXPECT_EQ(book.SheetName(0), L"Sheet1");
  EXPECT_EQ(book.SheetName(1), L"Лист");
  const ExcelSheet* sheet = book.FindSheet(L"Sheet1");
  ASSERT_NE(sheet, nullptr);
  // Sheet names match by exact case.
  EXPECT_EQ(book.FindSheet(L"sheet1"), nullptr);
  // Blanks and the embedded chart's cells do not widen the sheet.
  EXPECT_EQ(sheet->RowCount(), 6);
  EXPECT_EQ(sheet->ColumnCount(), 3);
  // The types seen here: 0 for empty, error or absent cells, 1 integer or boolean, 2 double, 3
  // 8-bit text, 4 UTF-16 text, 5 formula. The record decides, not the value: 3.0 in a Number
  // record stays a double, while 300 hundredths become an integer. An empty shared string counts
  // as empty, and asking for (70, 300), far outside the sheet, is allowed.
  const struct {
    int row, column, type;
  } types[] = {{0, 2, 3}, {1, 1, 1}, {2, 0, 1}, {2, 1, 2}, {2, 2, 1}, {3, 0, 2}, {3, 1, 1},   {3, 2, 0},
               {4, 0, 5}, {4, 1, 5}, {5, 0, 0}, {5, 1, 3}, {5, 2, 4}, {9, 7, 0}, {70, 300, 0}};
  for (const auto& expected : types)
    EXPECT_EQ(sheet->CellAt(expected.row, expected.column).Type(), expected.type)
        << expected.row << "," << expected.column;
  // GetText hands back the stored bytes, while GetWideText widens them, so byte E9 becomes U+00E9.
  EXPECT_EQ(sheet->CellAt(0, 2).GetText(), "\xE9t\xE9");
  EXPECT_EQ(sheet->CellAt(0, 2).GetWideText(), L"\u00E9t\u00E9");
  EXPECT_EQ(sheet->CellAt(2, 2).GetInt(), 3);
  EXPECT_EQ(sheet->CellAt(2, 1).GetDouble(), 2.5);
  // A boolean shares type 1 with the integers, so this flag alone tells TRUE from 1.
  EXPECT_TRUE(sheet->CellAt(3, 1).IsBoolean());
  const ExcelSheet* empty = book.FindSheet(L"Empty");
  ASSERT_NE(empty, nullptr);
  // A sheet with no cells still reports one row and one column, which is why it reads below as a
  // single empty text.
  EXPECT_EQ(empty->RowCount(), 1);
  EXPECT_EQ(empty->ColumnCount(), 1);

  const auto sheets = ReadAllSheets(path);
  ASSERT_EQ(sheets.size(), 3u);
  // The error cell has type 0 above and yet shows its error text here. A whole double loses its
  // decimals, so 3.0 shows as 3, and the missing cell (1, 2) is filled with an empty text to keep
  // rows equally wide.
  EXPECT_EQ(sheets[0].rows, (Rows{{L"Name", L"Count", L"\u00E9t\u00E9"},
                                  {L"Ann", L"3", L""},
                                  {L"-1", L"2.5", L"3"},
                                  {L"3", L"TRUE", L"#DIV/0!"},
                                  {L"7.5", L"calc", L"FALSE"},
                                  {L"", L"lbl", L"Привет"}}));
  EXPECT_EQ(sheets[1].rows, (Rows{{L"Привет"}}));
  EXPECT_EQ(sheets[2].rows, (Rows{{L""}}));
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST(XlsSource, ListingAgainKeepsTheSheetsAndReadingPastTheEndGivesEmptyTexts) {
  TestHome home;
  const auto path = home.Root() / "data.csv";  // any extension but xlsx goes to the .xls reader
  WriteXlsFile(path, SampleStream());
  auto source = SpreadsheetSource::Open(WidePath(path));
  ASSERT_TRUE(source);
  EXPECT_FALSE(source->IsXlsx());
  const std::vector<std::wstring> names = {L"Sheet1", L"Лист", L"Empty"};
  EXPECT_EQ(source->TableNames(), names);
  // Opening has already listed the sheets; listing again must replace the names, not append them.
  EXPECT_EQ(source->ListTables(), 1);
  EXPECT_EQ(source->TableNames(), names);
  SpreadsheetTable* table = source->OpenTable(L"Sheet1");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(source->OpenTable(L"Missing"), nullptr);
  // Row 5 is the last of six, so one step more leaves the table at its end.
  EXPECT_TRUE(table->MoveTo(5));
  table->MoveNext();
  EXPECT_TRUE(table->IsEOF());
  std::vector<std::wstring> row;
  // Past the end the row keeps the width of the sheet, three empty texts, and does not repeat the
  // last row read.
  table->ReadRow(row);
  EXPECT_EQ(row, (std::vector<std::wstring>{L"", L"", L""}));
  EXPECT_EQ(table->GetRowCount(), 6);
}

// Five files, each refused for another reason. Opening returns nothing, and the reason reaches the
// user as a notification.
TEST(XlsSource, FilesThatAreNoReadableWorkbookSayWhy) {
  TestHome home;
  const auto root = home.Root();
  WriteFileBytes(root / "book.xlsm", "PK not a compound file");
  std::string file, detail;
  // The records are those of the sample that loads elsewhere; only the stream name Book makes this
  // file count as too old.
  ASSERT_TRUE(BuildCompoundFile({{"Book", SampleStream()}}, file, detail));
  WriteFileBytes(root / "old.xls", file);
  ASSERT_TRUE(BuildCompoundFile({{"Other", "x"}}, file, detail));
  WriteFileBytes(root / "other.xls", file);
  // Just a beginning, the record 0x002F that marks an encrypted workbook, and an end: the reader
  // has to stop at that mark, as no sheet follows.
  const std::string passworded = BiffRecord(0x0809, Le16(0x0600) + Le16(5) + std::string(12, '\0')) +
                                 BiffRecord(0x002F, std::string(6, '\0')) + BiffRecord(0x000A, "");
  WriteXlsFile(root / "locked.xls", passworded);
  // The order matters: files are opened in this order and message i is compared with case i. The
  // first file is never written.
  const struct {
    const char* file;
    const wchar_t* says;
  } cases[] = {{"missing.xls", L"cannot be opened"},
               {"book.xlsm", L"not an Excel workbook"},
               {"old.xls", L"older than Excel 97"},
               {"other.xls", L"no Excel workbook"},
               {"locked.xls", L"password"}};
  for (const auto& c : cases) {
    EXPECT_FALSE(SpreadsheetSource::Open(WidePath(root / c.file))) << c.file;
  }
  const auto messages = home.Notifications().Messages();
  // Exactly one message for each refused file; a second one for the same failure would shift the
  // comparison below.
  ASSERT_EQ(messages.size(), std::size(cases));
  for (std::size_t i = 0; i < messages.size(); ++i) {
    EXPECT_NE(messages[i].text.find(cases[i].says), std::wstring::npos) << WideToUtf8(messages[i].text);
    EXPECT_EQ(messages[i].caption, L"Vellamora Database Error");
  }
}

// A workbook lists its sheets in the order it shows them, which need not be
// the order their records stand in: each sheet entry reads its own records,
// as another reader reads them too.
TEST(XlsSource, SheetsListedOutOfTheOrderOfTheirRecordsReadTheirOwnCells) {
  TestHome home;
  const auto path = home.Root() / "order.xls";
  auto label = [](std::uint32_t row, const std::string& text) {
    return BiffRecord(0x0204, Cell(row, 0) + Compressed(text));
  };
  // The records in the order Two, Six, One; the entries list One, Two, Six.
  std::string stream = BiffStream({{L"One", label(0, "in Two") + label(1, "second row of Two")},
                                   {L"Two", label(0, "in Six")},
                                   {L"Six", label(0, "in One") + label(2, "third row of One")}},
                                  "");
  // Position of the first sheet entry's data: the opening record takes 4 + 16 = 20 bytes and the
  // entry's own header 4 more, giving 24. Those data begin with the 32-bit stream position of the
  // sheet's records. This holds while BiffStream puts the entries straight after the opening
  // record, so the extra globals are left empty.
  const std::size_t entry = BiffRecord(0x0809, std::string(16, '\0')).size() + 4;
  // Record header, 8 fixed bytes and a name of three 8-bit letters: 15 bytes, so the positions
  // stand at 24, 39 and 54. All three names must stay three letters long.
  const std::size_t entrySize = 4 + 8 + 3;
  const std::uint32_t two = ReadLe32(stream, entry), six = ReadLe32(stream, entry + entrySize),
                      one = ReadLe32(stream, entry + 2 * entrySize);
  // Rising positions confirm that the offsets above hit the right fields before anything is
  // overwritten.
  ASSERT_LT(two, six);
  ASSERT_LT(six, one);
  // The first entry now points to the third block, the second to the first and the third to the
  // second. The records themselves do not move.
  stream.replace(entry, 4, Le32(one));
  stream.replace(entry + entrySize, 4, Le32(two));
  stream.replace(entry + 2 * entrySize, 4, Le32(six));
  WriteXlsFile(path, stream);

  // The second opinion on the same file: row 1 of One has no cell, yet the count is 3 because the
  // last cell stands in row 2.
  EXPECT_EQ(RunWorkbookTool({"read-xlrd", path.string()}),
            R"([{"name": "One", "rows": 3, "columns": 1, "cells": [[0, 0, "in One"], [2, 0, "third row of One"]]}, )"
            R"({"name": "Two", "rows": 2, "columns": 1, "cells": [[0, 0, "in Two"], [1, 0, "second row of Two"]]}, )"
            R"({"name": "Six", "rows": 1, "columns": 1, "cells": [[0, 0, "in Six"]]}])");
  const auto sheets = ReadAllSheets(path);
  ASSERT_EQ(sheets.size(), 3u) << (home.Notifications().Count() == 0
                                       ? std::string()
                                       : WideToUtf8(home.Notifications().Messages().back().text));
  EXPECT_EQ(sheets[0].name, L"One");
  EXPECT_EQ(sheets[0].rows, (Rows{{L"in One"}, {L""}, {L"third row of One"}}));
  EXPECT_EQ(sheets[1].name, L"Two");
  EXPECT_EQ(sheets[1].rows, (Rows{{L"in Two"}, {L"second row of Two"}}));
  EXPECT_EQ(sheets[2].name, L"Six");
  EXPECT_EQ(sheets[2].rows, (Rows{{L"in Six"}}));
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST(XlsSource, NumbersInDateFormatsShowAsDates) {
  TestHome home;
  const auto path = home.Root() / "dates.xls";
  // Cell formats 0 to 3: general, built-in date 14, a custom date, a custom number.
  std::string globals = BiffRecord(0x041E, Le16(164) + Compressed("dd/mm/yyyy hh:mm")) +
                        BiffRecord(0x041E, Le16(165) + Compressed("\"day\" 0.00"));
  // A cell names its format by the position of these records, so their order gives index 0 to 3.
  // Index 2, for example, leads to number format 164 and its date pattern.
  for (std::uint32_t format : {0u, 14u, 164u, 165u})
    globals += BiffRecord(0x00E0, Le16(0) + Le16(format) + std::string(16, '\0'));
  // Number would write format 15, so this variant takes the format index and fixes the row at 0.
  auto number = [](std::uint32_t column, std::uint32_t xf, double value) {
    return BiffRecord(0x0203, Le16(0) + Le16(column) + Le16(xf) + LeDouble(value));
  };
  // Day 45356 appears plain and as a date depending on format alone, and the .75 adds 18 hours.
  // Column 3 stays a number because the letters of "day" are quoted in its format. The last two
  // cells repeat this for packed numbers: 61 under the undefined format 15 stays 61, and 1 under
  // format 1 becomes the first day of 1900.
  const std::string cells = number(0, 0, 45356) + number(1, 1, 45356) + number(2, 2, 45356.75) + number(3, 3, 45356) +
                            Rk(0, 4, RkInt(61)) + BiffRecord(0x027E, Le16(0) + Le16(5) + Le16(1) + Le32(RkInt(1)));
  WriteXlsFile(path, BiffStream({{L"S", cells}}, globals));
  const auto sheets = ReadAllSheets(path);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].rows, (Rows{{L"45356", L"05.03.2024", L"05.03.2024 18:00:00", L"45356", L"61", L"01.01.1900"}}));
}

// The second argument picks the 1904 calendar, where day 0 is a valid date. In the 1900 calendar
// Excel counts a 29 February that never was, so 59 and 61 are neighbouring real days. A fraction
// below one gives a time without a date, and a negative number gives no text. In formats, letters
// within quotes or a colour name do not make a date, but the bracketed hours of [h] do.
TEST(WorkbookDates, DayNumbersAndFormats) {
  EXPECT_EQ(DateSerialText(1, false), L"01.01.1900");
  EXPECT_EQ(DateSerialText(59, false), L"28.02.1900");
  EXPECT_EQ(DateSerialText(61, false), L"01.03.1900");
  EXPECT_EQ(DateSerialText(45356.5, false), L"05.03.2024 12:00:00");
  EXPECT_EQ(DateSerialText(0.25, false), L"06:00:00");
  EXPECT_EQ(DateSerialText(0, true), L"01.01.1904");
  EXPECT_EQ(DateSerialText(-1, false), L"");
  EXPECT_TRUE(IsDateFormat(14, L""));
  EXPECT_FALSE(IsDateFormat(0, L""));
  EXPECT_FALSE(IsDateFormat(164, L"0.00"));
  EXPECT_TRUE(IsDateFormat(164, L"dd/mm/yy"));
  EXPECT_FALSE(IsDateFormat(164, L"[Red]0.00"));
  EXPECT_FALSE(IsDateFormat(164, L"\"d\"0"));
  EXPECT_TRUE(IsDateFormat(164, L"[h]:mm"));
  EXPECT_FALSE(IsDateFormat(164, L"General"));
}

// Every cut of the stream and some fifteen hundred changed streams: the reader either
// loads or says why, and never reads outside the stream (ASan watches).
TEST(XlsSource, CutOrChangedStreamsLoadOrSayWhy) {
  const std::string stream = SampleStream();
  for (std::size_t length = 0; length < stream.size(); ++length) {
    ExcelWorkbook book;
    // A cut stream may still load, for instance when whole records remain; only a refusal without
    // a reason fails the test. LoadStream takes the records directly, with no compound file around
    // them.
    if (!book.LoadStream(stream.substr(0, length))) EXPECT_FALSE(book.LastError().empty()) << length;
  }
  // The seed is fixed so that a failing round comes back in the next run. The generator wraps at
  // 32 bits, and its lowest bits repeat soonest, which is why they are shifted out.
  std::uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8); };
  for (int round = 0; round < 1500; ++round) {
    std::string changed = stream;
    for (int k = 0; k < 4; ++k) changed[next() % changed.size()] = static_cast<char>(next() & 0xFF);
    ExcelWorkbook book;
    if (!book.LoadStream(changed)) {
      EXPECT_FALSE(book.LastError().empty());
      continue;
    }
    for (int s = 0; s < book.SheetCount(); ++s) {
      // Changed names may coincide, in which case the lookup can return another sheet of that
      // name, but it must find one.
      const ExcelSheet* sheet = book.FindSheet(book.SheetName(s));
      ASSERT_NE(sheet, nullptr);
      // A changed row number can make a sheet very tall, so at most 50 rows are read. The texts
      // are discarded; reading them is what exposes an access outside the stream.
      for (int r = 0; r < std::min(sheet->RowCount(), 50); ++r)
        for (int c = 0; c < sheet->ColumnCount(); ++c) (void)sheet->CellAt(r, c).GetWideText();
    }
  }
}

}  // namespace
}  // namespace vellamora::test
