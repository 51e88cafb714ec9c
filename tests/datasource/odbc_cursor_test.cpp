// The cursor over many fetch blocks: every record exactly once and in order,
// whichever block holds a value longer than its column's room (the cursor
// then reads one record at a time), with the cursor's record number that of
// the record it stands on, so that MoveTo, Update and DeleteRow reach the
// record meant; and whole numbers written through the cursor with all their
// 64 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "datasource/CDbConnection.h"
#include "datasource/RecipientListImport.h"
#include "project/CTable.h"
#include "support/TestHome.h"
#include "support/datasource/OdbcTestSources.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

using Rows = std::vector<std::vector<std::wstring>>;

// More records than three fetch blocks hold.
constexpr int kRecords = 3000;

DbValue Text(const std::wstring& text) {
  DbValue value;
  value.type = kValueText;
  value.text = text;
  return value;
}

// The first place where the rows read differ from those expected, or "" when none does.
std::string FirstDifference(const Rows& read, const Rows& expected) {
  for (std::size_t r = 0; r < std::max(read.size(), expected.size()); ++r) {
    if (r >= read.size()) return "record " + std::to_string(r) + " missing";
    if (r >= expected.size()) return "record " + std::to_string(r) + " more than there are";
    if (read[r] != expected[r])
      return "record " + std::to_string(r) + " reads " + WideToUtf8(read[r][0]) + " " + WideToUtf8(read[r][1]) +
             ", not " + WideToUtf8(expected[r][0]) + " " + WideToUtf8(expected[r][1]);
  }
  return "";
}

// Rows ordered by the number in their first column (an engine may move a changed record).
Rows ByNumber(Rows rows) {
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return std::stoll(a[0]) < std::stoll(b[0]); });
  return rows;
}

// Reads the table as the import and as a walking reader do: every record
// once, in order, each where the cursor says it stands. Then the cursor,
// walked to the record after the long one, changes that record; jumps to
// another and finds it; and deletes a third.
void ExpectEveryRecordOnceAndChangesWhereMeant(CDbConnection& connection, const std::wstring& name, Rows expected,
                                               int longAt, const std::wstring& changed) {
  // The walking reader: the record the cursor says it stands on is the one it reads.
  CDbTable* table = connection.OpenTable(name);
  ASSERT_NE(table, nullptr);
  table->ReadColumnNames();
  Rows read;
  std::string misplaced;
  for (table->MoveFirst(); !table->IsEOF(); table->MoveNext()) {
    std::vector<std::wstring> texts;
    table->ReadRow(texts);
    if (misplaced.empty() && table->currentRow < kRecords && texts != expected[table->currentRow])
      misplaced = "the cursor says record " + std::to_string(table->currentRow) + " and reads " + WideToUtf8(texts[0]);
    read.push_back(std::move(texts));
  }
  connection.CloseTable(table);
  EXPECT_EQ(FirstDifference(read, expected), "");
  EXPECT_EQ(misplaced, "");

  // The import's own fill of a table.
  table = connection.OpenTable(name);
  ASSERT_NE(table, nullptr);
  CTable imported;
  const TableFill fill = FillTableFromDbTable(*table, imported, 0, 0);
  connection.CloseTable(table);
  EXPECT_EQ(fill.unreadableRows, 0);
  Rows importedRows;
  for (int r = 0; r < imported.GetRowCount(); ++r)
    importedRows.push_back({imported.GetCell(r, 0)->text, imported.GetCell(r, 1)->text});
  EXPECT_EQ(FirstDifference(importedRows, expected), "");

  // Walked to the record after the long one, the cursor changes that record and no other.
  const int walkTo = std::min(longAt + 1, kRecords - 1);
  table = connection.OpenTable(name);
  ASSERT_NE(table, nullptr);
  table->ReadColumnNames();
  ASSERT_EQ(table->MoveFirst(), 1);
  for (int r = 0; r < walkTo; ++r) table->MoveNext();
  std::vector<std::wstring> texts;
  table->ReadRow(texts);
  EXPECT_EQ(texts, expected[walkTo]);
  ASSERT_TRUE(table->SetCellValue(1, Text(changed)));
  ASSERT_TRUE(table->Update());
  connection.CloseTable(table);
  expected[walkTo][1] = changed;
  auto records = [&] {
    Rows rows = ReadWholeTable(connection, name);
    if (!rows.empty()) rows.erase(rows.begin());  // the column names
    return rows;
  };
  const Rows now = records();
  EXPECT_EQ(FirstDifference(ByNumber(now), expected), "");
  if (static_cast<int>(now.size()) != kRecords) return;

  // A jump past the long record stands on the record of that number, and
  // deleting the record after it deletes that one.
  const int jumpTo = std::min(longAt + 700, kRecords - 2);
  table = connection.OpenTable(name);
  ASSERT_NE(table, nullptr);
  table->ReadColumnNames();
  ASSERT_TRUE(table->MoveTo(jumpTo));
  texts.clear();
  table->ReadRow(texts);
  EXPECT_EQ(texts, now[jumpTo]);
  ASSERT_TRUE(table->DeleteRow(jumpTo + 1));
  connection.CloseTable(table);
  Rows left = now;
  left.erase(left.begin() + jumpTo + 1);
  EXPECT_EQ(FirstDifference(ByNumber(records()), ByNumber(left)), "");
}

// SQLite gives a column the room its declared type names (ten characters)
// and holds a longer text all the same: wherever that text falls, in the
// first block, at either edge of a later one or inside it, every record is
// read once and the cursor stays on the record it names.
TEST(CursorBlocks, EveryRecordOnceWhereverAValueLongerThanItsColumnFalls) {
  TestHome home;
  Utf8Locale locale;
  OdbcDriverConfig drivers(home.Root() / "odbc", {DebianOdbcDriver("SQLite3")});
  DbConnectionSettings settings = SqliteSettings(home.Root() / "blocks.sqlite");
  DbLink link;
  auto connection = OpenOrFail(link, settings);
  ASSERT_NE(connection, nullptr);
  for (int longAt : {0, 700, 1023, 1024, 1025, 1500, 2047, 2048, 2999}) {
    SCOPED_TRACE("the long value in record " + std::to_string(longAt));
    const std::wstring name = L"t" + std::to_wstring(longAt);
    ASSERT_TRUE(connection->Execute(L"CREATE TABLE " + name + L" (n INTEGER, word VARCHAR(10))"));
    ASSERT_TRUE(connection->Execute(L"INSERT INTO " + name +
                                    L" WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM "
                                    L"k WHERE i < " +
                                    std::to_wstring(kRecords - 1) + L") SELECT i, CASE WHEN i = " +
                                    std::to_wstring(longAt) + L" THEN printf('%050d', i) ELSE 'w' || i END FROM k"));
    Rows expected;
    for (int i = 0; i < kRecords; ++i) {
      const std::wstring number = std::to_wstring(i);
      expected.push_back({number, i == longAt ? std::wstring(50 - number.size(), L'0') + number : L"w" + number});
    }
    ExpectEveryRecordOnceAndChangesWhereMeant(*connection, name, expected, longAt, L"изменено");
  }
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

// PostgreSQL's driver gives an unbounded NUMERIC the room of 28 digits; a
// number of 100 past the first block: the record is found again by its own
// place in the table, which must be that record's.
TEST(CursorBlocks, EveryRecordOnceOnPostgresWhereANumberOutgrowsItsRoom) {
  TestHome home;
  OdbcDriverConfig drivers(home.Root() / "odbc", {DebianOdbcDriver("PostgreSQL Unicode")});
  DbServers servers(home.Root(), "postgres");
  const int longAt = 1500;
  const std::string big = "1" + std::string(99, '0');
  servers.AdminSql("postgres",
                   "SET ROLE vellamora; CREATE TABLE numbers (n INTEGER, amount NUMERIC);"
                   "INSERT INTO numbers SELECT i, CASE WHEN i = " +
                       std::to_string(longAt) + " THEN " + big + " ELSE i * 10 END FROM generate_series(0, " +
                       std::to_string(kRecords - 1) + ") AS i;");
  DbConnectionSettings settings = PostgresSettings(servers);
  DbLink link;
  auto connection = OpenOrFail(link, settings);
  ASSERT_NE(connection, nullptr);
  Rows expected;
  for (int i = 0; i < kRecords; ++i)
    expected.push_back({std::to_wstring(i), i == longAt ? Utf8ToWide(big) : std::to_wstring(i * 10)});
  ExpectEveryRecordOnceAndChangesWhereMeant(*connection, L"numbers", expected, longAt, L"7");
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

// A driver that cannot hand over one value of a block marks the value's row
// as an error and fills the others (tests/peers/scripted_odbc_driver.cpp,
// since no installed driver does so on demand): that row is read again on
// its own, its other values as they are and the broken one as the unreadable
// cell, and every other row once, whichever block holds the broken one.
TEST(CursorBlocks, ARowTheDriverCannotHandOverInABlockKeepsItsOtherValues) {
  TestHome home;
  OdbcDriverConfig drivers(home.Root() / "odbc", {{"Scripted SQL Server", VELLAMORA_SCRIPTED_ODBC_DRIVER}});
  for (int broken : {5, 1023, 1500}) {
    SCOPED_TRACE("the broken record " + std::to_string(broken));
    DbConnectionSettings settings;
    settings.kind = kDbSqlServer;
    settings.database = std::to_wstring(kRecords) + L":" + std::to_wstring(broken);
    DbLink link;
    auto connection = OpenOrFail(link, settings);
    ASSERT_NE(connection, nullptr);
    Rows expected;
    for (int i = 0; i < kRecords; ++i)
      expected.push_back({std::to_wstring(i), i == broken ? kUnreadableCellText : L"name" + std::to_wstring(i)});

    CDbTable* table = connection->OpenTable(L"people");
    ASSERT_NE(table, nullptr);
    table->ReadColumnNames();
    Rows read;
    std::vector<int> unreadable;
    for (table->MoveFirst(); !table->IsEOF(); table->MoveNext()) {
      std::vector<std::wstring> texts;
      if (table->ReadRow(texts) == 0) unreadable.push_back(static_cast<int>(read.size()));
      read.push_back(std::move(texts));
    }
    connection->CloseTable(table);
    EXPECT_EQ(FirstDifference(read, expected), "");
    EXPECT_EQ(unreadable, std::vector<int>{broken});

    table = connection->OpenTable(L"people");
    ASSERT_NE(table, nullptr);
    CTable imported;
    const TableFill fill = FillTableFromDbTable(*table, imported, 0, 0);
    connection->CloseTable(table);
    EXPECT_EQ(fill.rows, kRecords);
    EXPECT_EQ(fill.unreadableRows, 1);
    Rows importedRows;
    for (int r = 0; r < imported.GetRowCount(); ++r)
      importedRows.push_back({imported.GetCell(r, 0)->text, imported.GetCell(r, 1)->text});
    EXPECT_EQ(FirstDifference(importedRows, expected), "");
    EXPECT_EQ(CloseDbConnection(link, *connection), 1);
  }
  for (const auto& box : home.Notifications().Messages()) ADD_FAILURE() << WideToUtf8(box.text);
}

DbValue Whole(std::int64_t number) {
  DbValue value;
  value.type = kValueInt64;
  value.int64 = number;
  return value;
}

DbValue Unsigned(std::uint64_t number) {
  DbValue value;
  value.type = kValueUInt64;
  value.uint64 = number;
  return value;
}

// Numbers past 32 bits go through the cursor whole: as bound numbers of a
// whole-number column, as the text of a text column, as the digits of an
// exact one, and as the key that finds the record to change (4294967297,
// which 32 bits would make the key 1 of the other record).
TEST(CursorWrites, WholeNumbersKeepEverySixtyFourBitsOnEveryEngine) {
  TestHome home;
  Utf8Locale locale;
  OdbcDriverConfig drivers(home.Root() / "odbc", {DebianOdbcDriver("MariaDB Unicode"),
                                                  DebianOdbcDriver("PostgreSQL Unicode"), DebianOdbcDriver("SQLite3")});
  DbServers servers(home.Root(), "all");
  DbConnectionSettings maria = MariaDbSettings(servers);
  DbConnectionSettings postgres = PostgresSettings(servers);
  DbConnectionSettings sqlite = SqliteSettings(home.Root() / "wide.sqlite");
  DbLink link;
  for (DbConnectionSettings* settings : {&maria, &postgres, &sqlite}) {
    auto connection = OpenOrFail(link, *settings);
    ASSERT_NE(connection, nullptr);
    SCOPED_TRACE(WideToUtf8(connection->dbmsName));
    ASSERT_TRUE(connection->Execute(
        L"CREATE TABLE wide (id BIGINT PRIMARY KEY, big BIGINT, word VARCHAR(40), exact DECIMAL(20,0))"));
    ASSERT_TRUE(connection->Execute(L"INSERT INTO wide VALUES (1, 0, 'one', 0), (4294967297, 0, 'two', 0)"));

    CDbTable* table = connection->OpenTable(L"wide");
    ASSERT_NE(table, nullptr);
    table->ReadColumnNames();
    bool found = false;
    for (table->MoveFirst(); !table->IsEOF() && !found; table->MoveNext()) {
      std::vector<std::wstring> texts;
      table->ReadRow(texts);
      found = texts[0] == L"4294967297";
      if (!found) continue;
      ASSERT_TRUE(table->SetCellValue(1, Whole(-9007199254740993LL)));
      ASSERT_TRUE(table->SetCellValue(2, Whole(INT64_MAX)));
      ASSERT_TRUE(table->SetCellValue(3, Unsigned(9007199254740993ULL)));
      ASSERT_TRUE(table->Update());
    }
    ASSERT_TRUE(found);
    ASSERT_TRUE(table->AddNew());
    ASSERT_TRUE(table->SetCellValue(0, Whole(1099511627781LL)));
    ASSERT_TRUE(table->SetCellValue(1, Text(L"-4294967296")));
    ASSERT_TRUE(table->SetCellValue(2, Unsigned(UINT64_MAX)));
    ASSERT_TRUE(table->SetCellValue(3, Whole(-INT64_MAX)));
    ASSERT_TRUE(table->Update());
    connection->CloseTable(table);

    Rows rows = ReadWholeTable(*connection, L"wide");
    ASSERT_FALSE(rows.empty());
    rows.erase(rows.begin());
    EXPECT_EQ(ByNumber(rows),
              (Rows{{L"1", L"0", L"one", L"0"},
                    {L"4294967297", L"-9007199254740993", L"9223372036854775807", L"9007199254740993"},
                    {L"1099511627781", L"-4294967296", L"18446744073709551615", L"-9223372036854775807"}}));
    EXPECT_EQ(CloseDbConnection(link, *connection), 1);
  }
  for (const auto& box : home.Notifications().Messages()) ADD_FAILURE() << WideToUtf8(box.text);
}

}  // namespace
