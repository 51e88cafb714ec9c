// Values as the engines hold them: every cell of a row its own, every kind of
// value in one form on PostgreSQL, on MariaDB and in workbooks, and changes
// that reach the current record and no other.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <tuple>

#include "datasource/CDbConnection.h"
#include "datasource/RecipientListImport.h"
#include "support/datasource/OdbcTestSources.h"
#include "support/datasource/WorkbookFixtures.h"
#include "platform/Utf8.h"
#include "project/CTable.h"
#include "support/TestHome.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

using Rows = std::vector<std::vector<std::wstring>>;

// Every text of the table as the recipient import puts it into a table.
Rows ImportedRows(CDbConnection& connection, const std::wstring& name, int* unreadable = nullptr) {
  Rows rows;
  CDbTable* table = connection.OpenTable(name);
  if (!table) return rows;
  CTable read;
  const TableFill fill = FillTableFromDbTable(*table, read, 0, 0);
  if (unreadable) *unreadable = fill.unreadableRows;
  connection.CloseTable(table);
  for (int r = 0; r < read.GetRowCount(); ++r) {
    auto& row = rows.emplace_back();
    for (int c = 0; c < read.GetColumnCount(); ++c) {
      const CTableCell* cell = read.GetCell(r, c);
      row.push_back(cell && cell->text ? cell->text : L"");
    }
  }
  return rows;
}

// Each row read on its own, with what ReadRow answered for it.
std::vector<std::pair<std::int32_t, std::vector<std::wstring>>> ReadRows(CDbConnection& connection,
                                                                         const std::wstring& name) {
  std::vector<std::pair<std::int32_t, std::vector<std::wstring>>> rows;
  CDbTable* table = connection.OpenTable(name);
  if (!table) return rows;
  table->ReadColumnNames();
  for (table->MoveFirst(); !table->IsEOF(); table->MoveNext()) {
    std::vector<std::wstring> texts;
    const std::int32_t result = table->ReadRow(texts);
    rows.emplace_back(result, texts);
  }
  connection.CloseTable(table);
  return rows;
}

// A time the driver hands over as no time of day (more than 24 hours, or
// below zero) keeps its own row: no cell of a row takes a value of the row before.
TEST(MariaDbValues, EveryCellOfARowIsItsOwnAndEveryKindReadsAsHeld) {
  TestHome home;
  OdbcDriverConfig drivers(home.Root() / "odbc", {DebianOdbcDriver("MariaDB Unicode")});
  DbServers servers(home.Root(), "mariadb");
  servers.AdminSql(
      "mariadb",
      "SET SESSION sql_mode = '';"
      "CREATE TABLE vellamora_test.people (name VARCHAR(40), t TIME, email VARCHAR(60), city VARCHAR(20)) "
      "CHARACTER SET utf8mb4;"
      "INSERT INTO vellamora_test.people VALUES ('Первый', '08:00:00', 'first@example.com', 'Москва'), "
      "('Второй', '100:00:00', 'second@example.com', 'Тверь'), ('Третий', '-05:00:00', "
      "'third@example.com', 'Омск'), ('Четвёртый', '838:59:59', 'fourth@example.com', 'Казань');"
      "CREATE TABLE vellamora_test.kinds (flag BIT(1), d DOUBLE, f FLOAT, big BIGINT, ubig BIGINT UNSIGNED, "
      "dt DATETIME(6), day DATE, money DECIMAL(12,2)) CHARACTER SET utf8mb4;"
      "INSERT INTO vellamora_test.kinds VALUES (b'1', 0.1, 0.1, -9223372036854775808, 18446744073709551615, "
      "'1850-06-15 06:00:00.5', '2024-03-05', 12345.67), (b'0', 0.0001, 1e30, 2147483648, 4294967296, "
      "'2024-03-05 14:07:09', '0000-00-00', -0.50), (NULL, NULL, NULL, -2147483649, 0, NULL, NULL, NULL);");
  DbConnectionSettings settings = MariaDbSettings(servers);
  DbLink link;
  auto connection = OpenOrFail(link, settings);
  ASSERT_NE(connection, nullptr);

  const Rows people = {{L"Первый", L"08:00:00", L"first@example.com", L"Москва"},
                       {L"Второй", L"100:00:00", L"second@example.com", L"Тверь"},
                       {L"Третий", L"-05:00:00", L"third@example.com", L"Омск"},
                       {L"Четвёртый", L"838:59:59", L"fourth@example.com", L"Казань"}};
  const auto read = ReadRows(*connection, L"people");
  ASSERT_EQ(read.size(), people.size());
  for (std::size_t r = 0; r < read.size(); ++r) {
    EXPECT_EQ(read[r].first, 1) << r;
    EXPECT_EQ(read[r].second, people[r]) << r;
  }
  int unreadable = -1;
  EXPECT_EQ(ImportedRows(*connection, L"people", &unreadable), people);
  EXPECT_EQ(unreadable, 0);

  const Rows kinds = {
      {L"TRUE", L"0.1", L"0.1", L"-9223372036854775808", L"18446744073709551615", L"15.06.1850 06:00:00.5",
       L"05.03.2024", L"12345.67"},
      {L"FALSE", L"0.0001", L"1E+30", L"2147483648", L"4294967296", L"05.03.2024 14:07:09", L"00.00.0000", L"-0.50"},
      {L"", L"", L"", L"-2147483649", L"0", L"", L"", L""}};
  EXPECT_EQ(ImportedRows(*connection, L"kinds"), kinds);
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

// Texts whose UTF-8 takes one to four bytes a character, short and long, in
// a bounded and an unbounded column: each cell of the imported table holds
// exactly the text the engine holds, as the row reader reads it too.
TEST(MariaDbValues, TextsOfEveryByteWidthAndLengthReachTheTableWhole) {
  TestHome home;
  OdbcDriverConfig drivers(home.Root() / "odbc", {DebianOdbcDriver("MariaDB Unicode")});
  DbServers servers(home.Root(), "mariadb");
  const struct {
    const char* sql;    // the value as the INSERT gives it
    std::wstring text;  // what the table's cell holds
  } cases[] = {
      {"''", L""},
      {"NULL", L""},
      {"'a'", L"a"},
      {"'Я'", L"Я"},
      {"'€ и 😀'", L"€ и 😀"},
      {"REPEAT('x', 255)", std::wstring(255, L'x')},
      {"REPEAT('x', 256)", std::wstring(256, L'x')},
      {"REPEAT('x', 257)", std::wstring(257, L'x')},
      {"REPEAT('ж', 128)", std::wstring(128, L'ж')},
      {"REPEAT('ж', 129)", std::wstring(129, L'ж')},
      {"CONCAT(REPEAT('😀', 64), 'z')", std::wstring(64, L'😀') + L"z"},
      {"REPEAT('Щёлк ', 70)",
       [] {
         std::wstring text;
         for (int i = 0; i < 70; ++i) text += L"Щёлк ";
         return text;
       }()},
  };
  std::string sql =
      "SET NAMES utf8mb4; CREATE TABLE vellamora_test.texts (n INT, bounded VARCHAR(400), unbounded TEXT) CHARACTER SET utf8mb4;"
      "INSERT INTO vellamora_test.texts VALUES ";
  Rows expected;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    sql += (i ? ", (" : "(") + std::to_string(i) + ", " + cases[i].sql + ", " + cases[i].sql + ")";
    expected.push_back({std::to_wstring(i), cases[i].text, cases[i].text});
  }
  servers.AdminSql("mariadb", sql + ";");
  DbConnectionSettings settings = MariaDbSettings(servers);
  DbLink link;
  auto connection = OpenOrFail(link, settings);
  ASSERT_NE(connection, nullptr);

  const Rows imported = ImportedRows(*connection, L"texts");
  ASSERT_EQ(imported.size(), expected.size());
  for (std::size_t r = 0; r < expected.size(); ++r) EXPECT_EQ(imported[r], expected[r]) << cases[r].sql;
  const auto read = ReadRows(*connection, L"texts");
  ASSERT_EQ(read.size(), expected.size());
  for (std::size_t r = 0; r < expected.size(); ++r) EXPECT_EQ(read[r].second, expected[r]) << cases[r].sql;
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST(PostgresValues, EveryKindReadsAsHeld) {
  TestHome home;
  OdbcDriverConfig drivers(home.Root() / "odbc", {DebianOdbcDriver("PostgreSQL Unicode")});
  DbServers servers(home.Root(), "postgres");
  servers.AdminSql(
      "postgres",
      "ALTER DATABASE vellamora_test SET timezone TO 'Europe/Moscow'; SET ROLE vellamora;"
      "CREATE TABLE kinds (ok BOOLEAN, moment TIMESTAMPTZ, stamp TIMESTAMP(6), day DATE, clock TIME, "
      "n NUMERIC, d DOUBLE PRECISION, f REAL, big BIGINT);"
      "INSERT INTO kinds VALUES (true, '2024-03-05 14:07:09.123+03', '1850-06-15 06:00:00.5', '0044-03-15 BC', "
      "'23:59:59.999', 'NaN', 0.1, 0.1, 9223372036854775807), (false, 'infinity', '-infinity', 'infinity', "
      "'00:00:00', 1.50, 'Infinity', '-Infinity', -9223372036854775808), (NULL, '2024-07-01 00:00:00+00', "
      "'2024-03-05 14:07:09', '12345-01-01', NULL, NULL, 'NaN', 0.0001, 2147483648);");
  DbConnectionSettings settings = PostgresSettings(servers);
  DbLink link;
  auto connection = OpenOrFail(link, settings);
  ASSERT_NE(connection, nullptr);
  const Rows kinds = {{L"TRUE", L"05.03.2024 14:07:09.123+03:00", L"15.06.1850 06:00:00.5", L"15.03.0044 BC",
                       L"23:59:59.999", L"NaN", L"0.1", L"0.1", L"9223372036854775807"},
                      {L"FALSE", L"infinity", L"-infinity", L"infinity", L"00:00:00", L"1.50", L"Infinity",
                       L"-Infinity", L"-9223372036854775808"},
                      {L"", L"01.07.2024 03:00:00+03:00", L"05.03.2024 14:07:09", L"01.01.12345", L"", L"", L"NaN",
                       L"0.0001", L"2147483648"}};
  EXPECT_EQ(ImportedRows(*connection, L"kinds"), kinds);
  const auto read = ReadRows(*connection, L"kinds");
  ASSERT_EQ(read.size(), 3u);
  for (std::size_t r = 0; r < read.size(); ++r) EXPECT_EQ(read[r].second, kinds[r]) << r;
  // The month first under the English language, the same padded form.
  SetDbLanguage(L"english", L"");
  const Rows english = ImportedRows(*connection, L"kinds");
  SetDbLanguage(L"", L"");
  ASSERT_EQ(english.size(), 3u);
  EXPECT_EQ(english[0][3], L"03/15/0044 BC");
  EXPECT_EQ(english[2][1], L"07/01/2024 03:00:00+03:00");
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

// A truth value, a date and a date with its time read alike from both engines
// and from a workbook; then an UPDATE and a DELETE of the current record
// reach that record alone, though others hold the same texts, dates and
// numbers but for one double.
TEST(CurrentRecord, ChangesReachTheCurrentRecordAloneOnBothEngines) {
  TestHome home;
  OdbcDriverConfig drivers(home.Root() / "odbc",
                           {DebianOdbcDriver("MariaDB Unicode"), DebianOdbcDriver("PostgreSQL Unicode")});
  DbServers servers(home.Root(), "all");
  servers.AdminSql(
      "mariadb",
      "CREATE TABLE vellamora_test.twins (name VARCHAR(20), score DOUBLE, born DATE, seen DATETIME, flag BIT(1)) "
      "CHARACTER SET utf8mb4;"
      "INSERT INTO vellamora_test.twins VALUES ('Анна', 0.1, '1990-01-02', '2024-03-05 14:07:09', b'1'), "
      "('Анна', 0.2, '1990-01-02', '2024-03-05 14:07:09', b'1'), ('Анна', 0.1, '1990-01-02', "
      "'2024-03-05 14:07:09', b'1');");
  servers.AdminSql(
      "postgres",
      "SET ROLE vellamora; CREATE TABLE twins (name VARCHAR(20), score DOUBLE PRECISION, born DATE, seen "
      "TIMESTAMP, flag BOOLEAN);"
      "INSERT INTO twins VALUES ('Анна', 0.1, '1990-01-02', '2024-03-05 14:07:09', true), ('Анна', 0.2, "
      "'1990-01-02', '2024-03-05 14:07:09', true), ('Анна', 0.1, '1990-01-02', '2024-03-05 14:07:09', true);");
  const auto book = home.Root() / "same.xlsx";
  MakeXlsxWithOpenpyxl(book, R"({"sheets": [{"name": "S", "rows": [["name", "score", "born", "seen", "flag"],
      ["Анна", 0.1, {"date": "1990-01-02"}, {"datetime": "2024-03-05T14:07:09"}, true]]}]})");
  DbConnectionSettings bookSettings;
  bookSettings.kind = kDbExcel;
  bookSettings.database = WidePath(book);
  DbConnectionSettings maria = MariaDbSettings(servers);
  DbConnectionSettings postgres = PostgresSettings(servers);
  DbLink link;
  auto workbook = OpenOrFail(link, bookSettings);
  ASSERT_NE(workbook, nullptr);
  const Rows fromBook = ImportedRows(*workbook, L"S");
  ASSERT_EQ(fromBook.size(), 1u);
  EXPECT_EQ(fromBook[0], (std::vector<std::wstring>{L"Анна", L"0.1", L"02.01.1990", L"05.03.2024 14:07:09", L"TRUE"}));

  for (DbConnectionSettings* settings : {&maria, &postgres}) {
    SCOPED_TRACE(settings->kind == kDbMySql ? "MariaDB" : "PostgreSQL");
    auto connection = OpenOrFail(link, *settings);
    ASSERT_NE(connection, nullptr);
    Rows rows = ImportedRows(*connection, L"twins");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], fromBook[0]);

    CDbTable* table = connection->OpenTable(L"twins");
    ASSERT_NE(table, nullptr);
    table->ReadColumnNames();
    ASSERT_TRUE(table->MoveTo(1));
    DbValue renamed;
    renamed.type = kValueText;
    renamed.text = L"Борис";
    ASSERT_TRUE(table->SetCellValue(0, renamed));
    ASSERT_TRUE(table->Update());
    connection->CloseTable(table);
    rows = ImportedRows(*connection, L"twins");
    std::multiset<std::pair<std::wstring, std::wstring>> names;
    for (const auto& row : rows) names.emplace(row[0], row[1]);
    EXPECT_EQ(names, (std::multiset<std::pair<std::wstring, std::wstring>>{
                         {L"Анна", L"0.1"}, {L"Анна", L"0.1"}, {L"Борис", L"0.2"}}));

    // Two records alike in every value: deleting the current one deletes one.
    table = connection->OpenTable(L"twins");
    ASSERT_NE(table, nullptr);
    table->ReadColumnNames();
    std::int32_t first = -1;
    for (table->MoveFirst(); !table->IsEOF(); table->MoveNext()) {
      std::vector<std::wstring> texts;
      table->ReadRow(texts);
      if (texts[0] == L"Анна") {
        first = table->currentRow;
        break;
      }
    }
    ASSERT_GE(first, 0);
    ASSERT_TRUE(table->DeleteRow(first));
    EXPECT_EQ(table->rowCount, 2);
    connection->CloseTable(table);
    rows = ImportedRows(*connection, L"twins");
    names.clear();
    for (const auto& row : rows) names.emplace(row[0], row[1]);
    EXPECT_EQ(names, (std::multiset<std::pair<std::wstring, std::wstring>>{{L"Анна", L"0.1"}, {L"Борис", L"0.2"}}));
    EXPECT_EQ(CloseDbConnection(link, *connection), 1);
  }
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

// One form for each kind of value, whichever engine holds it: truth values
// (PostgreSQL's boolean, MariaDB's BOOLEAN and BIT(1)), an offset in hours and
// minutes (with its seconds when a local mean time has them), identifiers in
// small letters, a year in four digits, and money as the exact number it is.
// Values written back through the cursor read back the same.
TEST(ValueForms, EachKindReadsInOneFormOnBothEngines) {
  TestHome home;
  OdbcDriverConfig drivers(home.Root() / "odbc",
                           {DebianOdbcDriver("MariaDB Unicode"), DebianOdbcDriver("PostgreSQL Unicode")});
  DbServers servers(home.Root(), "all");
  servers.AdminSql(
      "postgres",
      "ALTER DATABASE vellamora_test SET timezone TO 'Europe/Moscow'; SET ROLE vellamora;"
      "CREATE TABLE forms (n INTEGER PRIMARY KEY, ok BOOLEAN, cash MONEY, clock TIMETZ, id UUID, moment TIMESTAMPTZ);"
      "INSERT INTO forms VALUES (1, true, '-92233720368547758.08', '10:00:00+05', "
      "'A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11', '1850-01-01 00:00:00 Europe/Moscow'), (2, false, "
      "'92233720368547758.07', '23:59:59-03:30', 'ffffffff-0000-4000-8000-00000000000a', '2024-03-05 14:07:09+03'), "
      "(3, NULL, '0.01', '00:00:00+05:30:17', NULL, NULL);");
  servers.AdminSql(
      "mariadb",
      "CREATE TABLE vellamora_test.forms (n INT PRIMARY KEY, ok BOOLEAN, flag BIT(1), born YEAR, small TINYINT, id UUID);"
      "INSERT INTO vellamora_test.forms VALUES (1, true, b'1', 0, 5, 'A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11'), "
      "(2, false, b'0', 2024, 1, NULL), (3, 2, NULL, NULL, 0, NULL);");
  DbConnectionSettings postgres = PostgresSettings(servers);
  DbConnectionSettings maria = MariaDbSettings(servers);
  DbLink link;
  struct Engine {
    DbConnectionSettings* settings;
    Rows shown;
    // Then written back: column, the text given, the text that reads back.
    std::vector<std::tuple<std::int32_t, std::wstring, std::wstring>> written;
  };
  const Engine engines[] = {
      {&postgres,
       {{L"1", L"TRUE", L"-92233720368547758.08", L"10:00:00+05:00", L"a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11",
         L"01.01.1850 00:00:00+02:30:17"},
        {L"2", L"FALSE", L"92233720368547758.07", L"23:59:59-03:30", L"ffffffff-0000-4000-8000-00000000000a",
         L"05.03.2024 14:07:09+03:00"},
        {L"3", L"", L"0.01", L"00:00:00+05:30:17", L"", L""}},
       {{2, L"-92233720368547758.07", L"-92233720368547758.07"},
        {3, L"12:30:00-02:30", L"12:30:00-02:30"},
        {4, L"B0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11", L"b0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"}}},
      {&maria,
       {{L"1", L"TRUE", L"TRUE", L"0000", L"5", L"a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"},
        {L"2", L"FALSE", L"FALSE", L"2024", L"1", L""},
        {L"3", L"2", L"", L"", L"0", L""}},
       {{1, L"FALSE", L"FALSE"}, {2, L"TRUE", L"TRUE"}, {3, L"1999", L"1999"}}},
  };
  for (const Engine& engine : engines) {
    SCOPED_TRACE(engine.settings->kind == kDbMySql ? "MariaDB" : "PostgreSQL");
    auto connection = OpenOrFail(link, *engine.settings);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(ImportedRows(*connection, L"forms"), engine.shown);
    const auto read = ReadRows(*connection, L"forms");
    ASSERT_EQ(read.size(), engine.shown.size());
    for (std::size_t r = 0; r < read.size(); ++r) EXPECT_EQ(read[r].second, engine.shown[r]) << r;

    CDbTable* table = connection->OpenTable(L"forms");
    ASSERT_NE(table, nullptr);
    table->ReadColumnNames();
    ASSERT_TRUE(table->MoveTo(0));
    for (const auto& [column, given, readBack] : engine.written) {
      DbValue value;
      value.type = kValueText;
      value.text = given;
      EXPECT_TRUE(table->SetCellValue(column, value)) << WideToUtf8(given);
    }
    ASSERT_TRUE(table->Update());
    connection->CloseTable(table);
    Rows rows = ImportedRows(*connection, L"forms");
    const auto first = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row[0] == L"1"; });
    ASSERT_NE(first, rows.end());
    for (const auto& [column, given, readBack] : engine.written)
      EXPECT_EQ((*first)[static_cast<std::size_t>(column)], readBack) << WideToUtf8(given);
    EXPECT_EQ(CloseDbConnection(link, *connection), 1);
  }
  for (const auto& box : home.Notifications().Messages()) ADD_FAILURE() << WideToUtf8(box.text);
}

// A view has no place of its own for a row: its records are found by the
// values they were read with. A money column is compared as the number it is
// read as, whatever the server's money conventions, so each update and each
// delete reaches its record alone among records that differ only in their
// money; of two records alike in every value neither is changed, and the
// user is told so.
TEST(CurrentRecord, AViewOverMoneyIsChangedRecordByRecord) {
  TestHome home;
  OdbcDriverConfig drivers(home.Root() / "odbc", {DebianOdbcDriver("PostgreSQL Unicode")});
  DbServers servers(home.Root(), "postgres");
  servers.AdminSql("postgres",
                   "SET ROLE vellamora; CREATE TABLE prices (name TEXT, cash MONEY);"
                   "INSERT INTO prices VALUES ('Анна', '12.50'), ('Анна', '12.05'), ('Анна', '1205.00'), "
                   "('Анна', '1250.00'), ('Анна', '-12.50'), ('Анна', '1.25'), ('Вера', '7.00'), ('Вера', '7.00');"
                   "CREATE VIEW shown AS SELECT name, cash FROM prices;");
  DbConnectionSettings settings = PostgresSettings(servers);
  DbLink link;
  auto connection = OpenOrFail(link, settings);
  ASSERT_NE(connection, nullptr);
  // Money written as German servers write it: "12.05" as money text is 1205.
  ASSERT_TRUE(connection->Execute(L"SET lc_monetary TO 'de_DE'"));
  using Held = std::multiset<std::pair<std::string, std::string>>;
  // What the table holds, its money as plain numbers.
  const auto held = [&] {
    Held rows;
    const std::string out = servers.AdminSql("postgres", "SELECT name || '|' || CAST(cash AS NUMERIC) FROM prices");
    std::size_t start = 0;
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = out.substr(start, end - start);
      const std::size_t bar = line.find('|');
      if (bar != std::string::npos) rows.emplace(line.substr(0, bar), line.substr(bar + 1));
    }
    return rows;
  };
  Held expected = held();
  ASSERT_EQ(expected.size(), 8u);
  // The view opened anew, at the record of the name and money.
  const auto openAt = [&](const std::wstring& name, const std::wstring& money) -> CDbTable* {
    CDbTable* table = connection->OpenTable(L"shown");
    if (!table) return nullptr;
    table->ReadColumnNames();
    for (table->MoveFirst(); !table->IsEOF(); table->MoveNext()) {
      std::vector<std::wstring> texts;
      table->ReadRow(texts);
      if (texts == std::vector<std::wstring>{name, money}) return table;
    }
    connection->CloseTable(table);
    return nullptr;
  };
  const auto rename = [&](CDbTable& table, const std::wstring& name) {
    DbValue value;
    value.type = kValueText;
    value.text = name;
    return table.SetCellValue(0, value) && table.Update();
  };
  const std::string anna = "Анна", boris = "Борис";
  for (const char* money : {"12.05", "1205.00", "1250.00", "-12.50", "12.50", "1.25"}) {
    SCOPED_TRACE(money);
    CDbTable* table = openAt(L"Анна", Utf8ToWide(money));
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(rename(*table, L"Борис"));
    connection->CloseTable(table);
    expected.erase(expected.find({anna, money}));
    expected.emplace(boris, money);
    EXPECT_EQ(held(), expected);
  }
  for (const char* money : {"12.50", "1250.00", "12.05", "1205.00"}) {
    SCOPED_TRACE(money);
    CDbTable* table = openAt(L"Борис", Utf8ToWide(money));
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->DeleteRow(table->currentRow));
    connection->CloseTable(table);
    expected.erase(expected.find({boris, money}));
    EXPECT_EQ(held(), expected);
  }
  EXPECT_EQ(home.Notifications().Count(), 0u);
  for (const auto& box : home.Notifications().Messages()) ADD_FAILURE() << WideToUtf8(box.text);

  // Twins: the one read cannot be told from the other.
  CDbTable* table = openAt(L"Вера", L"7.00");
  ASSERT_NE(table, nullptr);
  EXPECT_FALSE(rename(*table, L"Борис"));
  EXPECT_FALSE(table->DeleteRow(table->currentRow));
  connection->CloseTable(table);
  EXPECT_EQ(held(), expected);
  const auto boxes = home.Notifications().Messages();
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto& box : boxes)
    EXPECT_NE(box.text.find(L"cannot be told apart from the others: nothing was changed"), std::wstring::npos)
        << WideToUtf8(box.text);
  EXPECT_EQ(CloseDbConnection(link, *connection), 1);
}

// Money goes to the server as the number it is, whatever the server's money
// conventions: on a PostgreSQL database whose money is German (a point groups
// thousands, so the money text "12.05" would be 1205), a MONEY column, and a
// MariaDB DECIMAL column, hold exactly the value a record was changed to or
// added with through the cursor, and the cursor shows that value.
TEST(MoneyWrites, ChangedAndAddedValuesAreStoredAsGivenWhateverTheServersConventions) {
  TestHome home;
  OdbcDriverConfig drivers(home.Root() / "odbc",
                           {DebianOdbcDriver("MariaDB Unicode"), DebianOdbcDriver("PostgreSQL Unicode")});
  DbServers servers(home.Root(), "all");
  servers.UseGermanMoney();
  servers.AdminSql("postgres",
                   "SET ROLE vellamora;"
                   "CREATE TABLE cash (n INTEGER PRIMARY KEY, m MONEY); INSERT INTO cash VALUES (1, 0), (2, 7);");
  servers.AdminSql("mariadb",
                   "CREATE TABLE vellamora_test.cash (n INT PRIMARY KEY, m DECIMAL(12,2));"
                   "INSERT INTO vellamora_test.cash VALUES (1, 0), (2, 7);");
  DbConnectionSettings postgres = PostgresSettings(servers);
  DbConnectionSettings maria = MariaDbSettings(servers);
  // What the engine holds for record n, as a plain number.
  const auto held = [&](DbConnectionSettings* settings, int n) {
    const std::string where = " WHERE n = " + std::to_string(n);
    std::string out = settings == &postgres
                          ? servers.AdminSql("postgres", "SELECT CAST(m AS NUMERIC) FROM cash" + where)
                          : servers.AdminSql("mariadb", "SELECT m FROM vellamora_test.cash" + where);
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  };
  // Each value as a text typed in and as a number (bound as a double).
  const struct {
    const wchar_t* given;
    bool asNumber;
    const char* stored;
  } cases[] = {{L"12.05", false, "12.05"}, {L"1234.56", false, "1234.56"}, {L"-0.5", false, "-0.50"},
               {L"12.05", true, "12.05"},  {L"1234.56", true, "1234.56"},  {L"-0.5", true, "-0.50"}};
  // Walks the cursor to the record numbered n.
  const auto standOn = [](CDbTable& table, const std::wstring& n) {
    table.ReadColumnNames();
    for (table.MoveFirst(); !table.IsEOF(); table.MoveNext()) {
      std::vector<std::wstring> texts;
      table.ReadRow(texts);
      if (!texts.empty() && texts[0] == n) return true;
    }
    return false;
  };
  DbLink link;
  for (DbConnectionSettings* settings : {&postgres, &maria}) {
    SCOPED_TRACE(settings == &postgres ? "PostgreSQL money" : "MariaDB DECIMAL");
    auto connection = OpenOrFail(link, *settings);
    ASSERT_NE(connection, nullptr);
    int added = 10;
    for (const auto& c : cases) {
      SCOPED_TRACE(WideToUtf8(c.given) + (c.asNumber ? " as a number" : " as a text"));
      DbValue value;
      if (c.asNumber) {
        value.type = kValueDouble;
        value.doubleValue = std::stod(c.given);
      } else {
        value.type = kValueText;
        value.text = c.given;
      }
      // Record 1 changed to the value.
      CDbTable* table = connection->OpenTable(L"cash");
      ASSERT_NE(table, nullptr);
      ASSERT_TRUE(standOn(*table, L"1"));
      ASSERT_TRUE(table->SetCellValue(1, value));
      EXPECT_TRUE(table->Update());
      EXPECT_EQ(held(settings, 1), c.stored);
      // As the cursor shows it now (an engine may have moved the changed record).
      ASSERT_TRUE(standOn(*table, L"1"));
      std::vector<std::wstring> texts;
      table->ReadRow(texts);
      EXPECT_EQ(texts, (std::vector<std::wstring>{L"1", Utf8ToWide(c.stored)}));
      EXPECT_EQ(held(settings, 2), "7.00");

      // A record added with the value.
      ++added;
      ASSERT_TRUE(table->AddNew());
      DbValue number;
      number.type = kValueText;
      number.text = std::to_wstring(added);
      ASSERT_TRUE(table->SetCellValue(0, number));
      ASSERT_TRUE(table->SetCellValue(1, value));
      EXPECT_TRUE(table->Update());
      connection->CloseTable(table);
      EXPECT_EQ(held(settings, added), c.stored);
    }
    EXPECT_EQ(CloseDbConnection(link, *connection), 1);
  }
  for (const auto& box : home.Notifications().Messages()) ADD_FAILURE() << WideToUtf8(box.text);
}

}  // namespace
