// Workbooks through the connection layer: reading sheets as tables, creating
// sheets and saving them as .xls, and copying a sheet into SQLite.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "datasource/CDbConnection.h"
#include "datasource/TableExport.h"
#include "support/datasource/OdbcTestSources.h"
#include "support/datasource/WorkbookFixtures.h"
#include "support/TestHome.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

DbConnectionSettings WorkbookSettings(const std::filesystem::path& path) {
  DbConnectionSettings settings;
  settings.kind = kDbExcel;
  settings.database = WidePath(path);
  return settings;
}

TypedColumnDef Column(const char* name, std::int32_t type) {
  TypedColumnDef column;
  column.name = name;
  column.type = type;
  return column;
}

TEST(WorkbookConnection, SheetsOpenAsTablesAndTheCursorMoves) {
  TestHome home;
  const auto path = home.Root() / "Книга.XLSX";
  MakeXlsxWithOpenpyxl(path, R"({"sheets": [
      {"name": "Люди", "rows": [["Имя", "Возраст"], ["Анна", 30], ["Борис", 41], ["Вера", null]]},
      {"name": "Пусто"}]})");
  DbLink link;
  auto settings = WorkbookSettings(path);
  auto connection = OpenOrFail(link, settings);
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->tableNames, (std::vector<std::wstring>{L"Люди", L"Пусто"}));
  EXPECT_TRUE(connection->connectionString.empty());
  EXPECT_EQ(connection->ListTables(), 1);
  EXPECT_EQ(connection->tableNames.size(), 2u);

  // The first row holds the names and comes out as the first row too.
  EXPECT_EQ(ReadWholeTable(*connection, L"Люди"),
            (std::vector<std::vector<std::wstring>>{
                {L"Имя", L"Возраст"}, {L"Имя", L"Возраст"}, {L"Анна", L"30"}, {L"Борис", L"41"}, {L"Вера", L""}}));
  CDbTable* table = connection->OpenTable(L"Люди");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rowCount, 4);
  ASSERT_TRUE(table->MoveTo(3));
  std::vector<std::wstring> row;
  table->ReadRow(row);
  EXPECT_EQ(row[0], L"Вера");
  EXPECT_EQ(table->MovePrevious(), 1);
  EXPECT_EQ(table->GetCellValue(0)->text, L"Борис");
  EXPECT_FALSE(table->MoveTo(4));
  EXPECT_EQ(table->GetColumnType(0), kValueBoolean) << "a sheet's columns have no type";
  EXPECT_FALSE(table->SetCellValue(0, DbValue{})) << "a sheet read from a file is only read";
  EXPECT_EQ(connection->CloseTable(table), 1);
  EXPECT_EQ(connection->workbook->OpenTableCount(), 0u);
  EXPECT_EQ(connection->OpenTable(L"Нет такого"), nullptr);
  EXPECT_EQ(CloseDbConnection(link, *connection), 1);
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST(WorkbookConnection, AWorkbookThatDoesNotLoadGivesNoConnection) {
  TestHome home;
  const auto damaged = home.Root() / "damaged.xls";
  { std::ofstream(damaged) << "not a compound file"; }
  for (const auto& path : {home.Root() / "missing.xls", damaged}) {
    DbLink link;
    auto settings = WorkbookSettings(path);
    EXPECT_EQ(OpenDbConnection(link, &settings), nullptr) << path;
    EXPECT_NE(link.openFailure.find(WidePath(path)), std::wstring::npos);
  }
  EXPECT_EQ(home.Notifications().Count(), 2u);
}

TEST(WorkbookConnection, CreatedSheetsAreSavedBesideTheReadOnes) {
  TestHome home;
  const auto path = home.Root() / "новая.xls";
  DbLink link;
  auto created = CreateDatabase(link, WidePath(path), kDbExcel);
  ASSERT_NE(created, nullptr);
  const TypedColumnDef columns[] = {Column("Name", kValueText), Column("Count", kValueInt32)};
  CDbTable* sheet = created->CreateTypedTable(L"Лист", columns, 2);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(created->CreateTypedTable(L"Лист", columns, 2), nullptr) << "a taken name";
  EXPECT_EQ(created->CreateTypedTable(L"a/b", columns, 2), nullptr) << "a character no sheet name has";
  EXPECT_EQ(home.Notifications().Count(), 2u);
  for (auto [name, count] : {std::pair{L"O'Neil; =1+1", 7}, {L"", 0}}) {
    ASSERT_TRUE(sheet->AddNew());
    DbValue text;
    text.type = kValueText;
    text.text = name;
    DbValue number;
    number.type = kValueInt32;
    number.int32 = count;
    ASSERT_TRUE(sheet->SetCellValue(0, text));
    ASSERT_TRUE(sheet->SetCellValue(1, number));
    ASSERT_TRUE(sheet->Update());
  }
  EXPECT_FALSE(sheet->SetCellValue(2, DbValue{}));
  ASSERT_TRUE(created->SaveAll());
  ASSERT_EQ(CloseDbConnection(link, *created), 1);

  // Opened again: a second sheet joins the first, which is written back as it was read
  // (after the empty sheet the workbook was made with).
  auto settings = WorkbookSettings(path);
  auto connection = OpenOrFail(link, settings);
  ASSERT_NE(connection, nullptr);
  ASSERT_EQ(connection->tableNames, (std::vector<std::wstring>{L"Sheet1", L"Лист"}));
  ASSERT_NE(connection->CreateTypedTable(L"Второй", columns, 1), nullptr);
  EXPECT_EQ(connection->tableNames, (std::vector<std::wstring>{L"Sheet1", L"Лист", L"Второй"}));
  ASSERT_TRUE(connection->SaveAll());
  CloseDbConnection(link, *connection);
  const auto sheets = ReadAllSheets(path);
  ASSERT_EQ(sheets.size(), 3u);
  EXPECT_EQ(sheets[1].rows,
            (std::vector<std::vector<std::wstring>>{{L"Name", L"Count"}, {L"O'Neil; =1+1", L"7"}, {L"", L"0"}}));
  EXPECT_EQ(sheets[2].name, L"Второй");
  // Numbers went in as numbers, texts as texts (read by an independent reader).
  const std::string xlrd = RunWorkbookTool({"read-xlrd", path.string()});
  EXPECT_NE(xlrd.find("[1, 1, 7.0]"), std::string::npos) << xlrd;
  EXPECT_NE(xlrd.find("O'Neil; =1+1"), std::string::npos) << xlrd;
}

TEST(WorkbookConnection, AnXlsxWorkbookIsNeverOverwrittenInTheXlsForm) {
  TestHome home;
  const auto path = home.Root() / "book.xlsx";
  MakeXlsxWithOpenpyxl(path, R"({"sheets": [{"name": "A", "rows": [["x"]]}]})");
  const auto before = std::filesystem::file_size(path);
  DbLink link;
  auto settings = WorkbookSettings(path);
  auto connection = OpenOrFail(link, settings);
  ASSERT_NE(connection, nullptr);
  const TypedColumnDef columns[] = {Column("y", kValueText)};
  ASSERT_NE(connection->CreateTypedTable(L"B", columns, 1), nullptr);
  EXPECT_FALSE(connection->SaveAll());
  EXPECT_EQ(home.Notifications().Count(), 1u);
  EXPECT_EQ(std::filesystem::file_size(path), before);
}

class WorkbookIntoSqlite : public ::testing::Test {
 protected:
  WorkbookIntoSqlite() : drivers_(home_.Root() / "odbc", {DebianOdbcDriver("SQLite3")}) {}
  TestHome home_;
  Utf8Locale locale_;
  OdbcDriverConfig drivers_;
  DbLink link_;
};

TEST_F(WorkbookIntoSqlite, ASheetIsCopiedWithItsValuesBoundAndNamesQuoted) {
  const auto book = home_.Root() / "Клиенты.xlsx";
  // Names and values that would end the statement if they were spliced into it.
  MakeXlsxWithOpenpyxl(book, R"({"sheets": [{"name": "Кли\"енты", "rows": [
      ["Имя", "По\"чта", "Сумма"], ["x'); DROP TABLE t; --", "a@b.c", 12.5], ["Ёж", null, 3]]}]})");
  auto bookSettings = WorkbookSettings(book);
  auto workbook = OpenOrFail(link_, bookSettings);
  ASSERT_NE(workbook, nullptr);
  auto sqliteSettings = SqliteSettings(home_.Root() / "copy.sqlite");
  auto sqlite = OpenOrFail(link_, sqliteSettings);
  ASSERT_NE(sqlite, nullptr);

  CDbTable* sheet = workbook->OpenTable(L"Кли\"енты");
  ASSERT_NE(sheet, nullptr);
  const DbCopyScript script = sheet->BuildCopyScript(sqlite.get());
  EXPECT_EQ(script.createStatement, L"CREATE TABLE \"Кли\"\"енты\" (\"Имя\" TEXT, \"По\"\"чта\" TEXT, \"Сумма\" TEXT)");
  EXPECT_EQ(script.insertStatement,
            L"INSERT INTO \"Кли\"\"енты\" (\"Имя\", \"По\"\"чта\", \"Сумма\") VALUES (?, ?, ?)");
  EXPECT_EQ(script.rows.size(), 2u);

  ASSERT_TRUE(sqlite->CopyTableInto(*sheet));
  EXPECT_EQ(ReadWholeTable(*sqlite, L"Кли\"енты"),
            (std::vector<std::vector<std::wstring>>{
                {L"Имя", L"По\"чта", L"Сумма"}, {L"x'); DROP TABLE t; --", L"a@b.c", L"12.5"}, {L"Ёж", L"", L"3"}}));
  // The copy's columns are texts; a table of its own shows its types.
  ASSERT_TRUE(sqlite->Execute(L"CREATE TABLE typed (n INTEGER, r DOUBLE, t VARCHAR(20), d TIMESTAMP)"));
  CDbTable* typed = sqlite->OpenTable(L"typed");
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->GetColumnType(0), kValueInt32);
  EXPECT_EQ(typed->GetColumnType(1), kValueDouble);
  EXPECT_EQ(typed->GetColumnType(3), kValueDateTime);
  EXPECT_EQ(typed->GetColumnTypeByName("t"), typed->GetColumnType(2));
  EXPECT_NE(typed->GetColumnType(2), kValueBoolean);
  EXPECT_EQ(typed->GetColumnTypeByName("T"), kValueBoolean) << "names compare with their letter case";
  EXPECT_EQ(typed->GetColumnType(9), kValueBoolean);
  // SQLite's own catalog tells the rows and columns; it keeps no size.
  std::int32_t rows = -1, columns = -1;
  EXPECT_EQ(typed->GetTableStatistics(rows, columns), 0);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(columns, 4);
  // Copying again meets the table made the first time: the box says so.
  EXPECT_FALSE(sqlite->CopyTableInto(*sheet));
  EXPECT_EQ(home_.Notifications().Count(), 1u);
}

}  // namespace

// A sheet is read whole to be written back beside a new one: a sheet whose
// cells name one long string 20,000 times would make 400 MB of text (1.6 GB
// as read). Saving is refused with the bound's message before it is read,
// and the file stays as it was.
TEST(WorkbookConnection, ASheetTooLargeToReadWholeIsNotWrittenBack) {
  TestHome home;
  const auto path = home.Root() / "shared.xls";
  MakeSharedStringXls(path, 20000, 20000);
  const std::string before = ReadFileBytes(path);
  DbLink link;
  auto settings = WorkbookSettings(path);
  auto connection = OpenOrFail(link, settings);
  ASSERT_NE(connection, nullptr);
  const TypedColumnDef columns[] = {Column("Name", kValueText)};
  ASSERT_NE(connection->CreateTypedTable(L"New", columns, 1), nullptr);
  const std::size_t boxes = home.Notifications().Count();
  EXPECT_FALSE(connection->SaveAll());
  ASSERT_EQ(home.Notifications().Count(), boxes + 1);
  EXPECT_EQ(home.Notifications().Messages().back().text, TableTextTooLargeText(L"S"));
  CloseDbConnection(link, *connection);
  EXPECT_EQ(ReadFileBytes(path), before);
}
