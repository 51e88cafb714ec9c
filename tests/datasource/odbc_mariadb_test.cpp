// The database layer against a real MariaDB server, the MySQL kind's fullest engine.
#include <gtest/gtest.h>

#include "datasource/CDbConnection.h"
#include "datasource/DbErrorReports.h"
#include "support/datasource/OdbcTestSources.h"
#include "support/datasource/WorkbookFixtures.h"
#include "support/TestHome.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

// Each test gets its own home folder, driver list and MariaDB server. Connections are locals of
// the test bodies, so they are destroyed before the link and the server they use.
class MariaDbSource : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, not the order written here: the home folder
  // must exist before the driver list and the server take a path in it, and the settings are made
  // from the running server. Reordering the fields would break this.
  MariaDbSource()
      : drivers_(home_.Root() / "odbc", {DebianOdbcDriver("MariaDB Unicode")}),
        servers_(home_.Root(), "mariadb"),
        settings_(MariaDbSettings(servers_)) {}

  std::unique_ptr<CDbConnection> Open(DbConnectionSettings& settings) { return OpenOrFail(link_, settings); }

  TestHome home_;
  OdbcDriverConfig drivers_;
  DbServers servers_;
  DbConnectionSettings settings_;
  DbLink link_;
};

TEST_F(MariaDbSource, OpensListsTablesWithStatisticsAndDatabases) {
  // Both databases have a table named second, but with different shapes: one column and no rows
  // here, three columns and three rows in "other". Statistics taken by table name alone would
  // therefore show up as wrong counts. The view v is there to be left out of the table list.
  servers_.AdminSql(
      "mariadb",
      "CREATE TABLE vellamora_test.`Клиенты` (id INT PRIMARY KEY, `Имя` VARCHAR(40)) CHARACTER SET utf8mb4;"
      "INSERT INTO vellamora_test.`Клиенты` VALUES (1, 'Анна'), (2, 'Борис');"
      "CREATE VIEW vellamora_test.v AS SELECT id FROM vellamora_test.`Клиенты`;"
      "CREATE TABLE vellamora_test.second (x INT);"
      "CREATE DATABASE other; CREATE TABLE other.second (a INT, b INT, c INT);"
      "INSERT INTO other.second VALUES (1,2,3),(4,5,6),(7,8,9);");
  auto connection = Open(settings_);
  ASSERT_NE(connection, nullptr);
  // The password holds ";" and "}": it is braced, so the string still opens.
  EXPECT_NE(connection->connectionString.find(L"PWD={Te$t;Pa55}}word}"), std::wstring::npos);
  EXPECT_NE(connection->connectionString.find(L";OPTION=35;PORT="), std::wstring::npos);
  // Opening already fills the table names, before ListTables is called.
  EXPECT_EQ(connection->tableNames, (std::vector<std::wstring>{L"second", L"Клиенты"}));

  ASSERT_EQ(connection->ListTables(), 1);
  ASSERT_EQ(connection->tableNames.size(), 2u);
  // The statistics are those of this database's tables, not of "other".
  EXPECT_EQ(connection->rowCounts, (DbCountList{0, 2}));
  // The lists run parallel to tableNames: index 0 is second (one column, x), index 1 is Клиенты
  // (id and Имя). Mixing in other.second would bring a 3.
  EXPECT_EQ(connection->columnCounts, (DbCountList{1, 2}));
  ASSERT_EQ(connection->tableSizes.size(), 2u);
  EXPECT_GT(connection->tableSizes[1], 0u);
  // A second listing must replace the statistics, not append to them: the size stays 2 instead of
  // growing to 4.
  ASSERT_EQ(connection->ListTables(), 1);
  EXPECT_EQ(connection->rowCounts.size(), 2u);

  ASSERT_EQ(connection->ListDatabases(), 1);
  const auto& names = connection->databaseNames;
  // Only membership is checked, because the server also lists system databases of its own.
  for (const wchar_t* expected : {L"information_schema", L"other", L"vellamora_test"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << WideToUtf8(expected);
  }
  EXPECT_EQ(home_.Notifications().Count(), 0u);
  EXPECT_EQ(CloseDbConnection(link_, *connection), 1);
}

TEST_F(MariaDbSource, ValuesOfEveryKindGiveDefinedTexts) {
  // The numbers sit where a narrower type would spoil them: -9007199254740993 is one past 2^53,
  // which a double cannot hold exactly, 18446744073709551615 is the largest unsigned 64-bit value,
  // and 4294967295 would turn negative in a signed 32-bit integer.
  servers_.AdminSql("mariadb",
                    "CREATE TABLE vellamora_test.v (n INT NULL, big BIGINT, ubig BIGINT UNSIGNED, u INT UNSIGNED, "
                    "money DECIMAL(12,2), real_number DOUBLE, d DATE, ts DATETIME, t TIME, bin VARBINARY(8), "
                    "flag BIT(1), txt TEXT) CHARACTER SET utf8mb4;"
                    "INSERT INTO vellamora_test.v VALUES (NULL, -9007199254740993, 18446744073709551615, 4294967295, "
                    "12345.67, 2.5, '2024-03-05', '2024-03-05 14:07:09', '08:09:10', x'00FF10', b'1', 'Ёлка');");
  auto connection = Open(settings_);
  ASSERT_NE(connection, nullptr);
  auto rows = ReadWholeTable(*connection, L"v");
  // One record was inserted but two rows come back; the record is the one at index 1.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1], (std::vector<std::wstring>{L"", L"-9007199254740993", L"18446744073709551615", L"4294967295",
                                                L"12345.67", L"2.5", L"05.03.2024", L"05.03.2024 14:07:09", L"08:09:10",
                                                L"00FF10", L"TRUE", L"Ёлка"}));
  // The language is set without naming a connection, so it is put back right after the read,
  // before anything else formats a date. The same 5 March reads 05.03.2024 above and 03/05/2024
  // here.
  SetDbLanguage(L"english", L"");
  rows = ReadWholeTable(*connection, L"v");
  SetDbLanguage(L"", L"");
  EXPECT_EQ(rows[1][7], L"03/05/2024 14:07:09");

  CDbTable* table = connection->OpenTable(L"v");
  ASSERT_NE(table, nullptr);
  table->ReadColumnNames();
  // Column indexes count from 0, so 1, 2 and 9 are big, ubig and bin. The values are read without
  // a MoveFirst: the freshly opened cursor already gives the first record.
  auto big = table->GetCellValue(1);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->type, kValueInt64);
  EXPECT_EQ(big->int64, -9007199254740993LL);
  auto ubig = table->GetCellValue(2);
  ASSERT_TRUE(ubig);
  EXPECT_EQ(ubig->type, kValueUInt64);
  EXPECT_EQ(ubig->uint64, 18446744073709551615ULL);
  auto bytes = table->GetCellValue(9);
  ASSERT_TRUE(bytes && bytes->binary);
  // The leading zero byte must survive, so the value cannot have been handled as a zero-terminated
  // string.
  EXPECT_EQ(bytes->binary->bytes, (std::vector<unsigned char>{0x00, 0xFF, 0x10}));
}

// A driver entry left behind by a removed package, listed before the driver
// that is there, does not stand in the way: the database is made through the
// driver that loads.
TEST_F(MariaDbSource, ADriverLeftBehindByARemovedPackageDoesNotMakeTheDatabase) {
  drivers_.Write(
      {{"MySQL ODBC 8.0 Unicode Driver", "/nonexistent/libmyodbc8w.so"}, DebianOdbcDriver("MariaDB Unicode")});
  auto created = CreateDatabase(link_, L"вторая_база", kDbMySql, &settings_);
  ASSERT_NE(created, nullptr) << WideToUtf8(link_.openFailure);
  // The connection keeps the driver list it was opened with, which shows which entry was chosen.
  EXPECT_EQ(created->driverList->driver, L"MariaDB Unicode");
  EXPECT_NE(servers_.AdminSql("mariadb", "SHOW DATABASES").find("вторая_база"), std::string::npos);
  EXPECT_EQ(CloseDbConnection(link_, *created), 1);
  EXPECT_EQ(home_.Notifications().Count(), 0u);
}

TEST_F(MariaDbSource, CreatesADatabaseAndATableAndWritesThroughTheCursor) {
  auto created = CreateDatabase(link_, L"новая_база", kDbMySql, &settings_);
  ASSERT_NE(created, nullptr) << WideToUtf8(link_.openFailure);
  EXPECT_NE(servers_.AdminSql("mariadb", "SHOW DATABASES").find("новая_база"), std::string::npos);
  EXPECT_EQ(CloseDbConnection(link_, *created), 1);
  // The same name again: the engine refuses, the box says why.
  EXPECT_EQ(CreateDatabase(link_, L"новая_база", kDbMySql, &settings_), nullptr);
  // Exactly one box also proves that the first, successful creation raised none.
  ASSERT_EQ(home_.Notifications().Count(), 1u);
  EXPECT_NE(home_.Notifications().Messages()[0].text.find(L"database exists"), std::wstring::npos);

  auto connection = Open(settings_);
  ASSERT_NE(connection, nullptr);
  DbTableDef definition;
  definition.name = L"Письма";
  auto id = std::make_unique<DbColumnDef>();
  id->name = L"Id";
  id->typeName = L"INT";
  id->autoinc = id->key = 1;
  auto subject = std::make_unique<DbColumnDef>();
  subject->name = L"Тема";
  subject->typeName = L"VARCHAR";
  subject->length = 80;
  subject->notnullval = 1;
  // The definition takes ownership of the columns; id and subject are empty pointers from here on.
  definition.columns.push_back(std::move(id));
  definition.columns.push_back(std::move(subject));
  // Length 80 becomes (80) after the type name, notnullval becomes NOT NULL, and autoinc with key
  // becomes AUTO_INCREMENT PRIMARY KEY.
  EXPECT_EQ(connection->CreateTableStatement(definition),
            L"CREATE TABLE `Письма`(`Id` INT AUTO_INCREMENT PRIMARY KEY, `Тема` VARCHAR (80) NOT NULL);");
  ASSERT_NE(connection->CreateTable(definition), nullptr);

  CDbTable* table = connection->OpenTable(L"Письма");
  ASSERT_NE(table, nullptr);
  table->ReadColumnNames();
  // A record is added in three steps: AddNew, the cell values, then Update, after which the server
  // has it. Column 0 is left unset, so the server numbers it.
  ASSERT_TRUE(table->AddNew());
  DbValue text;
  text.type = kValueText;
  // Pasted into a statement as it stands, this text would end the literal and drop the table. It
  // reads back unchanged only if it travels as a value.
  text.text = L"Привет'); DROP TABLE `Письма`; --";
  ASSERT_TRUE(table->SetCellValue(1, text));
  ASSERT_TRUE(table->Update());
  EXPECT_EQ(servers_.AdminSql("mariadb", "SELECT `Тема` FROM vellamora_test.`Письма`"),
            "Привет'); DROP TABLE `Письма`; --\n");
  connection->CloseTable(table);
  // With true as the second argument the table is emptied, not removed: the count below still
  // finds it, with 0 rows.
  EXPECT_TRUE(connection->DropTable(L"Письма", true));
  EXPECT_EQ(servers_.AdminSql("mariadb", "SELECT COUNT(*) FROM vellamora_test.`Письма`"), "0\n");
}

TEST_F(MariaDbSource, WrongPasswordAndDeadServerFailWithoutThePassword) {
  // A copy is spoiled, so that settings_ can still open the connection further down.
  DbConnectionSettings wrong = settings_;
  wrong.password = L"Wrong;Secret";
  EXPECT_EQ(OpenDbConnection(link_, &wrong), nullptr);
  const std::wstring why = link_.openFailure;
  EXPECT_NE(why.find(L"Access denied"), std::wstring::npos) << WideToUtf8(why);
  EXPECT_EQ(why.find(L"Wrong;Secret"), std::wstring::npos);
  EXPECT_TRUE(link_.lastConnectionString.empty());
  // A failed opening reports through openFailure and shows no box, whereas a failed Execute below
  // shows one.
  EXPECT_EQ(home_.Notifications().Count(), 0u);

  auto connection = Open(settings_);
  ASSERT_NE(connection, nullptr);
  EXPECT_FALSE(connection->Execute(L"SELECT * FROM no_such_table"));
  ASSERT_EQ(home_.Notifications().Count(), 1u);
  EXPECT_NE(home_.Notifications().Messages()[0].text.find(L"no_such_table"), std::wstring::npos);
  EXPECT_NE(home_.Notifications().Messages()[0].text.find(L"Number: 1146;"), std::wstring::npos);
  // A refused statement must leave the connection usable for the next one.
  EXPECT_TRUE(connection->Execute(L"CREATE TABLE after_error (x INT)"));

  // The server stops while the connection is open, so the next statement fails on a lost
  // connection rather than on its SQL. That box must not show the password either.
  servers_.StopMariaDb();
  EXPECT_FALSE(connection->Execute(L"CREATE TABLE after_stop (x INT)"));
  ASSERT_EQ(home_.Notifications().Count(), 2u);
  const std::wstring box = home_.Notifications().Messages()[1].text;
  EXPECT_EQ(box.find(settings_.password), std::wstring::npos);
  EXPECT_EQ(OpenDbConnection(link_, &settings_), nullptr);
  EXPECT_FALSE(link_.openFailure.empty());
}

TEST_F(MariaDbSource, CopiesASheetAndTellsColumnTypesAndStatistics) {
  const auto book = home_.Root() / "book.xlsx";
  // The sheet's name holds a backtick, the quoting character of MariaDB names, and its last row
  // has an empty cell.
  MakeXlsxWithOpenpyxl(book, R"({"sheets": [{"name": "Лист`1", "rows": [
      ["Имя", "Сумма"], ["x'); DROP TABLE t; --", 12.5], ["Ёж", 3], ["Я", null]]}]})");
  DbConnectionSettings bookSettings;
  bookSettings.kind = kDbExcel;
  bookSettings.database = WidePath(book);
  auto workbook = Open(bookSettings);
  ASSERT_NE(workbook, nullptr);
  auto connection = Open(settings_);
  ASSERT_NE(connection, nullptr);
  CDbTable* sheet = workbook->OpenTable(L"Лист`1");
  ASSERT_NE(sheet, nullptr);
  // The backtick inside the name is doubled. Сумма becomes VARCHAR(255) like Имя, although its
  // cells hold numbers.
  EXPECT_EQ(sheet->BuildCopyScript(connection.get()).createStatement,
            L"CREATE TABLE `Лист``1` (`Имя` VARCHAR(255), `Сумма` VARCHAR(255))");
  ASSERT_TRUE(connection->CopyTableInto(*sheet));
  EXPECT_EQ(servers_.AdminSql("mariadb", "SELECT * FROM vellamora_test.`Лист``1`"),
            "x'); DROP TABLE t; --\t12.5\nЁж\t3\nЯ\t\n");

  CDbTable* copy = connection->OpenTable(L"Лист`1");
  ASSERT_NE(copy, nullptr);
  std::int32_t rows = 0, columns = 0;
  EXPECT_GT(copy->GetTableStatistics(rows, columns), 0);
  // Three rows are the data alone; the sheet's heading row became the column names.
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(columns, 2);
  EXPECT_EQ(copy->GetColumnType(0), kValueText);

  servers_.AdminSql("mariadb",
                    "CREATE TABLE vellamora_test.typed (b TINYINT, s SMALLINT, i INT, g BIGINT, u BIGINT UNSIGNED, "
                    "m DECIMAL(10,2), d DATE, t TIME, ts DATETIME, bin VARBINARY(4));"
                    "INSERT INTO vellamora_test.typed VALUES (1, 2, 3, 4, 5, 6.5, '2024-03-05', '08:09:10', "
                    "'2024-03-05 14:07:09', x'01');");
  CDbTable* typed = connection->OpenTable(L"typed");
  ASSERT_NE(typed, nullptr);
  std::vector<DbValueType> types;
  for (std::int32_t i = 0; i < 10; ++i) types.push_back(typed->GetColumnType(i));
  // DECIMAL is told as a double, and an unsigned BIGINT keeps a type of its own apart from the
  // signed one.
  EXPECT_EQ(types, (std::vector<DbValueType>{kValueByte, kValueShort, kValueInt32, kValueInt64, kValueUInt64,
                                             kValueDouble, kValueDate, kValueTime, kValueDateTime, kValueBinary}));
  EXPECT_EQ(typed->GetColumnTypeByName("ts"), kValueDateTime);
  // A copy of a typed table keeps the types and the values (dates in the engines' form).
  connection->Execute(L"CREATE DATABASE copies");
  auto copySettings = settings_;
  copySettings.database = L"copies";
  auto copies = Open(copySettings);
  ASSERT_NE(copies, nullptr);
  ASSERT_TRUE(copies->CopyTableInto(*typed));
  // The amount prints as 6.5, where a DECIMAL(10,2) column would print 6.50: the copy's column
  // follows the double type told above. The binary column is left out of this query.
  EXPECT_EQ(servers_.AdminSql("mariadb", "SELECT b, s, i, g, u, m, d, t, ts FROM copies.typed"),
            "1\t2\t3\t4\t5\t6.5\t2024-03-05\t08:09:10\t2024-03-05 14:07:09\n");
  EXPECT_EQ(home_.Notifications().Count(), 0u);
}

}  // namespace
