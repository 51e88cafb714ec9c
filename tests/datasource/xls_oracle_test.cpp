// Every .xls workbook the program writes is read back by its own reader, by
// libfreexl and by xlrd, and all three must find the same sheets, texts and
// numbers.
#include <freexl.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <map>

#include "support/datasource/WorkbookFixtures.h"
#include "datasource/ExcelWorkbook.h"
#include "foundation/TextBuffers.h"
#include "platform/Utf8.h"
#include "project/CTable.h"
#include "project/XlsWorkbookWriter.h"
#include "support/TestHome.h"

namespace vellamora::test {
namespace {

// What one cell should hold. The flag isText decides which of the other two members counts, and
// the checks ignore the other one.
struct Value {
  bool isText = true;
  std::wstring text;
  double number = 0;
};
struct SheetModel {
  std::wstring name;
  // Keyed by row and column, both from 0. A place that is missing from the map is an empty cell.
  std::map<std::pair<int, int>, Value> cells;
};

// Writes the model with XlsWorkbookWriter and hands it back unchanged. A failed step is reported
// but does not stop the writing. If stream is given, it receives the bare records, without the
// file container around them, which is the form CountRecords walks through.
std::vector<SheetModel> WriteModel(const std::vector<SheetModel>& model, const std::filesystem::path& path,
                                   std::string* stream = nullptr) {
  XlsWorkbookWriter writer;
  for (const SheetModel& sheet : model) {
    const auto added = writer.AddSheet(sheet.name);
    // The writer returns a value only on failure. The message is built only when the check fails,
    // so reading through added is valid there.
    EXPECT_FALSE(added) << WideToUtf8(added->message);
    for (const auto& [place, value] : sheet.cells) {
      const auto failure = value.isText ? writer.SetText(place.first, place.second, value.text)
                                        : writer.SetNumber(place.first, place.second, value.number);
      EXPECT_EQ(failure, std::nullopt);
    }
  }
  const auto saved = writer.Save(path);
  EXPECT_FALSE(saved) << WideToUtf8(saved->message);
  if (stream) *stream = writer.BuildStream();
  return model;
}

// Reads the file with the program's own reader and compares names, cells and the size of each
// sheet, which must reach exactly to the outermost cell of the model.
void CheckOwnReader(const std::vector<SheetModel>& model, const std::filesystem::path& path) {
  ExcelWorkbook book;
  ASSERT_TRUE(book.Load(WidePath(path))) << WideToUtf8(book.LastError());
  ASSERT_EQ(book.SheetCount(), static_cast<int>(model.size()));
  for (std::size_t s = 0; s < model.size(); ++s) {
    EXPECT_EQ(book.SheetName(static_cast<int>(s)), model[s].name);
    const ExcelSheet* sheet = book.FindSheet(model[s].name);
    ASSERT_NE(sheet, nullptr);
    // The sizes start at 1 because this reader gives a sheet without cells one row and one column;
    // CheckXlrd starts at 0 for the same sheet.
    int rows = 1, columns = 1;
    for (const auto& [place, value] : model[s].cells) {
      rows = std::max(rows, place.first + 1);
      columns = std::max(columns, place.second + 1);
      const ExcelCell cell = sheet->CellAt(place.first, place.second);
      if (value.isText) {
        // Either of the two type numbers stands for text here, and 2 for a number.
        EXPECT_TRUE(cell.Type() == 3 || cell.Type() == 4);
        EXPECT_EQ(cell.GetWideText(), value.text) << place.first << "," << place.second;
      } else {
        EXPECT_EQ(cell.Type(), 2);
        EXPECT_EQ(cell.GetDouble(), value.number);
      }
    }
    EXPECT_EQ(sheet->RowCount(), rows);
    EXPECT_EQ(sheet->ColumnCount(), columns);
  }
}

// Looks up each cell of the model through libfreexl. Cells the model does not have are left to
// CheckXlrd, which goes through what the reader found.
void CheckFreexl(const std::vector<SheetModel>& model, const std::filesystem::path& path) {
  const void* handle = nullptr;
  ASSERT_EQ(freexl_open(path.c_str(), &handle), FREEXL_OK);
  unsigned int count = 0;
  ASSERT_EQ(freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count), FREEXL_OK);
  ASSERT_EQ(count, model.size());
  for (std::size_t s = 0; s < model.size(); ++s) {
    const char* name = nullptr;
    ASSERT_EQ(freexl_get_worksheet_name(handle, static_cast<unsigned short>(s), &name), FREEXL_OK);
    EXPECT_EQ(Utf8ToWide(name), model[s].name);
    // Cell lookups carry no sheet number: they refer to the sheet selected last, so this must come
    // before them.
    ASSERT_EQ(freexl_select_active_worksheet(handle, static_cast<unsigned short>(s)), FREEXL_OK);
    for (const auto& [place, value] : model[s].cells) {
      FreeXL_CellValue cell;
      ASSERT_EQ(freexl_get_cell_value(handle, place.first, static_cast<unsigned short>(place.second), &cell),
                FREEXL_OK);
      if (value.isText) {
        ASSERT_TRUE(cell.type == FREEXL_CELL_SST_TEXT || cell.type == FREEXL_CELL_TEXT) << cell.type;
        EXPECT_EQ(Utf8ToWide(cell.value.text_value), value.text);
      } else if (cell.type == FREEXL_CELL_INT) {
        // The library may hand a whole number back as an integer, so both number types are
        // accepted as long as the value is equal.
        EXPECT_EQ(cell.value.int_value, value.number);
      } else {
        ASSERT_EQ(cell.type, FREEXL_CELL_DOUBLE);
        EXPECT_EQ(cell.value.double_value, value.number);
      }
    }
  }
  // Names and texts belong to the open handle, which is why they are converted and compared before
  // it is closed.
  freexl_close(handle);
}

// Runs xlrd through the workbook tool, which prints a JSON array with one object for each sheet:
// its name, its size and its cells as row, column and value.
void CheckXlrd(const std::vector<SheetModel>& model, const std::filesystem::path& path) {
  const std::string output = RunWorkbookTool({"read-xlrd", path.string()});
  rapidjson::Document document;
  document.Parse(output.c_str());
  ASSERT_FALSE(document.HasParseError()) << output.substr(0, 400);
  ASSERT_EQ(document.Size(), model.size());
  for (std::size_t s = 0; s < model.size(); ++s) {
    const auto& sheet = document[static_cast<rapidjson::SizeType>(s)];
    EXPECT_EQ(Utf8ToWide(sheet["name"].GetString()), model[s].name);
    // For a sheet without cells xlrd reports no rows and no columns, so the sizes start at 0.
    int rows = 0, columns = 0;
    for (const auto& [place, value] : model[s].cells) {
      rows = std::max(rows, place.first + 1);
      columns = std::max(columns, place.second + 1);
    }
    EXPECT_EQ(sheet["rows"].GetInt(), rows);
    EXPECT_EQ(sheet["columns"].GetInt(), columns);
    const auto& cells = sheet["cells"];
    // The comparison works in both directions: each cell xlrd reports must be in the model, and
    // the final count shows that none of the model's cells was left out.
    std::size_t seen = 0;
    for (rapidjson::SizeType i = 0; i < cells.Size(); ++i) {
      const int r = cells[i][0].GetInt();
      const int c = cells[i][1].GetInt();
      const auto& cell = cells[i][2];
      auto found = model[s].cells.find({r, c});
      ASSERT_NE(found, model[s].cells.end()) << r << "," << c;
      ++seen;
      if (found->second.isText) {
        ASSERT_TRUE(cell.IsString());
        // The length is passed along so that a zero character inside a text would not cut it
        // short.
        EXPECT_EQ(Utf8ToWide(std::string(cell.GetString(), cell.GetStringLength())), found->second.text);
      } else {
        ASSERT_TRUE(cell.IsNumber());
        EXPECT_EQ(cell.GetDouble(), found->second.number);
      }
    }
    EXPECT_EQ(seen, model[s].cells.size());
  }
}

Value Text(std::wstring text) { return {true, std::move(text), 0}; }
Value Number(double number) { return {false, {}, number}; }

// Walks the records by their four-byte headers, type and then length, both low byte first. The
// bytes 3C 00 20 20 are a CONTINUE record of 0x2020 = 8224 bytes, so the next header is 8228 bytes
// on. The loop ends when fewer than four bytes remain.
int CountRecords(const std::string& stream, std::uint16_t type) {
  int count = 0;
  for (std::size_t p = 0; p + 4 <= stream.size();) {
    const auto* d = reinterpret_cast<const unsigned char*>(stream.data() + p);
    if ((d[0] | (d[1] << 8)) == type) ++count;
    p += 4 + (d[2] | (d[3] << 8));
  }
  return count;
}

TEST(XlsOracles, CyrillicTextsNumbersLongStringsAndEmptySheetsReadAlikeEverywhere) {
  TestHome home;
  const auto path = home.Root() / "книга.xls";
  SheetModel people{L"Люди", {}};
  people.cells[{0, 0}] = Text(L"Имя");
  people.cells[{0, 1}] = Text(L"Сумма");
  people.cells[{0, 2}] = Text(L"Café");
  people.cells[{1, 0}] = Text(L"Анна");
  people.cells[{1, 1}] = Number(2.5);
  people.cells[{1, 2}] = Text(L"O'Brien; \"quoted\"");
  people.cells[{2, 0}] = Text(L"Ёлка 🎄");
  people.cells[{2, 1}] = Number(-3);
  people.cells[{3, 1}] = Number(0.1);
  // Enough distinct and long strings that the string table runs over many CONTINUE records,
  // with strings split in the middle, compressed and not.
  for (int i = 0; i < 3000; ++i) people.cells[{4 + i, 0}] = Text(L"Строка " + std::to_wstring(i));
  // libfreexl reads a string split once; longer ones are the next test's.
  people.cells[{4, 1}] = Text(std::wstring(6000, L'Ж'));
  // These characters fit in one byte each, so this text can be stored compressed.
  people.cells[{5, 1}] = Text(std::wstring(7000, L'é') + L"end");
  // One Cyrillic letter at the end does not fit in one byte. Stored wide, the 5002 characters take
  // 10,004 bytes, more than the 8224 one record holds.
  people.cells[{6, 1}] = Text(L"x" + std::wstring(5000, L'a') + L"Я");
  SheetModel empty{L"Пусто", {}};
  SheetModel big{L"Big", {}};
  // Fills all 65,536 rows an .xls sheet can have; the two texts after it reach the last column and
  // the last corner, so the sheet has its full size.
  for (int r = 0; r < 65536; r += 1) big.cells[{r, 0}] = Number(r);
  big.cells[{0, 255}] = Text(L"last column");
  big.cells[{65535, 255}] = Text(L"corner");
  const std::vector<SheetModel> model = {people, empty, big};
  std::string stream;
  WriteModel(model, path, &stream);
  EXPECT_GE(CountRecords(stream, 0x003C), 3);

  CheckOwnReader(model, path);
  CheckFreexl(model, path);
  CheckXlrd(model, path);
}

// Strings of up to a cell's 32767 characters run over several CONTINUE
// records each. libfreexl stops reading (or loops) on a string split more than
// once, so xlrd alone is the outside reader here.
TEST(XlsOracles, StringsSplitOverManyRecordsReadBack) {
  TestHome home;
  const auto path = home.Root() / "long.xls";
  SheetModel sheet{L"Long", {}};
  sheet.cells[{0, 0}] = Text(std::wstring(32767, L'Ж'));
  sheet.cells[{1, 0}] = Text(std::wstring(32767, L'ü'));
  sheet.cells[{2, 0}] = Text(std::wstring(20000, L'a') + L"Я" + std::wstring(12000, L'b'));
  // A short text after the long ones shows that a reader is still in step once it has passed all
  // the splits.
  sheet.cells[{3, 0}] = Text(L"after");
  std::string stream;
  WriteModel({sheet}, path, &stream);
  // The long texts need over 130,000 bytes even at one byte per character, more than 15 full
  // records, so 10 is a cautious lower bound.
  EXPECT_GE(CountRecords(stream, 0x003C), 10);
  CheckOwnReader({sheet}, path);
  CheckXlrd({sheet}, path);
}

// Column names become the first row of the sheet, so row 0 of the table is row 1 of the model
// below.
TEST(XlsOracles, TableSavedAsXlsReadsBackAsThePage1Sheet) {
  TestHome home;
  CTable table;
  table.AddColumn(L"Имя");
  table.AddColumn(L"E-mail");
  table.AddColumn(L"Col]umn");
  table.AddRow(-1);
  table.SetCellText(0, 0, DuplicateTextW(L"O'Brien", 0));
  table.SetCellText(0, 1, DuplicateTextW(L"ob@example.com", 0));
  table.AddRow(-1);
  table.SetCellText(1, 0, DuplicateTextW(L"Пётр", 0));
  // Table cells are texts, and "3" must come back as a text, not as the number 3. The cells never
  // set must be absent from the file and show as empty texts in ReadAllSheets.
  table.SetCellText(1, 2, DuplicateTextW(L"3", 0));
  const auto path = home.Root() / "table.xls";
  ASSERT_EQ(table.SaveTable(path.c_str()), 1);
  EXPECT_EQ(home.Notifications().Count(), 0u);

  SheetModel page{L"Page1", {}};
  page.cells[{0, 0}] = Text(L"Имя");
  page.cells[{0, 1}] = Text(L"E-mail");
  page.cells[{0, 2}] = Text(L"Col]umn");
  page.cells[{1, 0}] = Text(L"O'Brien");
  page.cells[{1, 1}] = Text(L"ob@example.com");
  page.cells[{2, 0}] = Text(L"Пётр");
  page.cells[{2, 2}] = Text(L"3");
  CheckOwnReader({page}, path);
  CheckFreexl({page}, path);
  CheckXlrd({page}, path);
  const auto sheets = ReadAllSheets(path);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].rows,
            (std::vector<std::vector<std::wstring>>{
                {L"Имя", L"E-mail", L"Col]umn"}, {L"O'Brien", L"ob@example.com", L""}, {L"Пётр", L"", L"3"}}));
}

// Each table is one past a limit: 257 columns where a sheet has 256, and a text of 32,768
// characters where a cell takes 32,767. Both saves return 0 with one message and leave the
// existing file as it was.
TEST(XlsOracles, TableThatDoesNotFitASheetIsRefusedAndTheOldFileKept) {
  TestHome home;
  const auto path = home.Root() / "old.xls";
  WriteFileBytes(path, "previous content");
  CTable wide;
  for (int c = 0; c < 257; ++c) wide.AddColumn(L"c" + std::to_wstring(c));
  EXPECT_EQ(wide.SaveTable(path.c_str()), 0);
  CTable longText;
  longText.AddColumn(L"text");
  longText.AddRow(-1);
  longText.SetCellText(0, 0, DuplicateTextW(std::wstring(32768, L'x').c_str(), 0));
  EXPECT_EQ(longText.SaveTable(path.c_str()), 0);
  EXPECT_EQ(ReadFileBytes(path), "previous content");
  const auto messages = home.Notifications().Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].text.find(L"256 columns"), std::wstring::npos);
  EXPECT_NE(messages[1].text.find(L"32767"), std::wstring::npos);
  EXPECT_EQ(ReadFileBytes(path), "previous content");
}

// The order matters: a text is refused while there is no sheet, and the last name is refused only
// because the line before has just added it. The limit of 31 counts characters, not bytes, so 31
// Cyrillic letters are accepted.
TEST(XlsOracles, SheetNamesAreChecked) {
  XlsWorkbookWriter writer;
  EXPECT_NE(writer.SetText(0, 0, L"x"), std::nullopt);
  EXPECT_NE(writer.AddSheet(L""), std::nullopt);
  EXPECT_NE(writer.AddSheet(std::wstring(32, L'я')), std::nullopt);
  EXPECT_NE(writer.AddSheet(L"a/b"), std::nullopt);
  EXPECT_EQ(writer.AddSheet(std::wstring(31, L'я')), std::nullopt);
  EXPECT_NE(writer.AddSheet(std::wstring(31, L'я')), std::nullopt);
}

}  // namespace
}  // namespace vellamora::test
