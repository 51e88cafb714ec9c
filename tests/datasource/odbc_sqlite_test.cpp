// The database layer against a real engine without a server: SQLite through
// its ODBC driver, reached as the SQL Server kind with the file as Database=.
#include <gtest/gtest.h>

#include "datasource/CDbConnection.h"
#include "datasource/DbErrorReports.h"
#include "support/datasource/OdbcTestSources.h"
#include "support/FailureRecorders.h"
#include "support/TestHome.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

// Runs the database layer against a SQLite file of the test's own. The fixture sets up a home
// folder, a driver configuration and connection settings, and each test opens a connection from
// them through Open(). The tests then drive the connection and its table cursors, checking what
// comes back as well as the error boxes counted by home_.Notifications(). A test at the end needs
// no engine: it turns hand-made cells into text.
class SqliteSource : public ::testing::Test {
 protected:
  SqliteSource()
      : locale_(),
        drivers_(home_.Root() / "odbc", {DebianOdbcDriver("SQLite3")}),
        settings_(SqliteSettings(home_.Root() / "база.sqlite")) {}

  std::unique_ptr<CDbConnection> Open() { return OpenOrFail(link_, settings_); }

  // Stays the first member: drivers_ and settings_ build their paths from home_.Root(), and
  // members are initialised in the order they are declared, whatever the initialiser list says.
  TestHome home_;
  Utf8Locale locale_;
  OdbcDriverConfig drivers_;
  DbConnectionSettings settings_;
  DbLink link_;
};

TEST_F(SqliteSource, OpensWithTheSqlServerFormAndRemembersTheString) {
  auto connection = Open();
  ASSERT_NE(connection, nullptr) << WideToUtf8(link_.openFailure);
  EXPECT_EQ(connection->connectionString, L"Driver={SQLite3};Server=;Database=" + settings_.database + L";Uid=;Pwd=");
  EXPECT_EQ(link_.lastConnectionString, connection->connectionString);
  EXPECT_EQ(settings_.variantCount, 10);
  // Opening does not list the tables; the list is filled by ListTables().
  EXPECT_TRUE(connection->tableNames.empty());
  EXPECT_EQ(CloseDbConnection(link_, *connection), 1);
}

TEST_F(SqliteSource, CyrillicNamesAndValuesRoundTripThroughBoundParameters) {
  auto connection = Open();
  ASSERT_NE(connection, nullptr);
  DbTableDef definition;
  definition.name = L"Получатели";
  // The first element names std::pair so that the list's type can be deduced from it; the second
  // then converts from plain braces.
  for (auto [name, type] : {std::pair{L"Имя", L"TEXT"}, {L"Почта", L"TEXT"}}) {
    auto column = std::make_unique<DbColumnDef>();
    column->name = name;
    column->typeName = type;
    definition.columns.push_back(std::move(column));
  }
  ASSERT_NE(connection->CreateTable(definition), nullptr);
  // A value that would end the statement if it were spliced into it.
  const std::wstring hostile = L"x'); DROP TABLE \"Получатели\"; --";
  ASSERT_TRUE(connection->InsertRow(L"Получатели", {L"Имя", L"Почта"}, {L"Пётр Ёжиков", L"пётр@пример.рф"}));
  // std::nullopt stands for a NULL, which reads back below as an empty text.
  ASSERT_TRUE(connection->InsertRow(L"Получатели", {L"Имя", L"Почта"}, {hostile, std::nullopt}));
  // SQLite's own catalog tells the rows and columns; it keeps no size.
  ASSERT_EQ(connection->ListTables(), 1);
  EXPECT_EQ(connection->tableNames, std::vector<std::wstring>{L"Получатели"});
  EXPECT_EQ(connection->rowCounts, DbCountList{2});
  EXPECT_EQ(connection->columnCounts, DbCountList{2});
  EXPECT_EQ(connection->tableSizes, std::vector<std::uint64_t>{0});
  EXPECT_EQ(home_.Notifications().Count(), 0u);

  auto rows = ReadWholeTable(*connection, L"Получатели");
  // ReadWholeTable puts the column names in row 0, so two records give three rows.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::wstring>{L"Имя", L"Почта"}));
  EXPECT_EQ(rows[1], (std::vector<std::wstring>{L"Пётр Ёжиков", L"пётр@пример.рф"}));
  EXPECT_EQ(rows[2], (std::vector<std::wstring>{hostile, L""}));
}

TEST_F(SqliteSource, ARefusedStatementShowsTheDriversTextAndTheNextOneRuns) {
  auto connection = Open();
  ASSERT_NE(connection, nullptr);
  EXPECT_FALSE(connection->Execute(L"CREATE TABLEX oops"));
  ASSERT_EQ(home_.Notifications().Count(), 1u);
  const auto box = home_.Notifications().Messages().front();
  EXPECT_EQ(box.caption, kDatabaseErrorCaption);
  EXPECT_NE(box.text.find(L"syntax error"), std::wstring::npos) << WideToUtf8(box.text);
  EXPECT_NE(box.text.find(L"Number: "), std::wstring::npos);
  EXPECT_TRUE(connection->Execute(L"CREATE TABLE t (a INTEGER)"));
  // Still the one box from the refused statement: a statement that succeeds adds none.
  EXPECT_EQ(home_.Notifications().Count(), 1u);
}

// The same refusal as the database layer hands it up: a database failure whose
// text is the one the box above shows.
TEST_F(SqliteSource, ARefusedStatementIsHandedUpAsADatabaseFailure) {
  auto connection = Open();
  ASSERT_NE(connection, nullptr);
  std::vector<DataSourceFailure> failures;
  {
    // While this recorder is in scope the failure goes to it and no box is shown. The failures are
    // copied out before the scope ends; after it the same statement shows a box again, with the
    // same text.
    RecordedDataSourceFailures recorded;
    EXPECT_FALSE(connection->Execute(L"CREATE TABLEX oops"));
    failures = recorded.Failures();
  }
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].kind, DataSourceFailureKind::kDatabase);
  EXPECT_NE(failures[0].text.find(L"syntax error"), std::wstring::npos) << WideToUtf8(failures[0].text);
  EXPECT_EQ(home_.Notifications().Count(), 0u);
  EXPECT_FALSE(connection->Execute(L"CREATE TABLEX oops"));
  ASSERT_EQ(home_.Notifications().Count(), 1u);
  EXPECT_EQ(home_.Notifications().Messages()[0].text, failures[0].text);
}

TEST_F(SqliteSource, CursorWalksMovesBackAndJumps) {
  auto connection = Open();
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(connection->Execute(L"CREATE TABLE n (v INTEGER)"));
  // The values are 0, 10, 20, 30 and 40, so a cell's text tells which row the cursor is on: row r
  // holds r * 10.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(connection->InsertRow(L"n", {L"v"}, {std::to_wstring(i * 10)}));
  CDbTable* table = connection->OpenTable(L"n");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rowCount, 5);
  table->ReadColumnNames();
  EXPECT_EQ(table->columnCount, 1);
  auto current = [&] {
    std::vector<std::wstring> row;
    table->ReadRow(row);
    return row.empty() ? std::wstring(L"<none>") : row[0];
  };
  EXPECT_EQ(table->MoveFirst(), 1);
  EXPECT_EQ(current(), L"0");
  EXPECT_TRUE(table->MoveTo(3));
  EXPECT_EQ(current(), L"30");
  EXPECT_EQ(table->MovePrevious(), 1);
  EXPECT_EQ(current(), L"20");
  // Rows are numbered 0 to 4, so 5 is refused and the cursor stays on row 2, where MovePrevious
  // left it.
  EXPECT_FALSE(table->MoveTo(5));
  EXPECT_EQ(table->currentRow, 2);
  EXPECT_TRUE(table->MoveTo(4));
  // The step from the last row past the end still answers 1 and leaves currentRow at 5, equal to
  // rowCount. Only a further step answers 0, and it does not move the cursor.
  EXPECT_EQ(table->MoveNext(), 1);
  EXPECT_EQ(table->currentRow, 5);
  EXPECT_TRUE(table->IsEOF());
  EXPECT_EQ(table->MoveNext(), 0);
  EXPECT_EQ(table->currentRow, 5);
  std::vector<std::wstring> none;
  // ReadRow answers 1 at the end too, so its result alone does not tell that there was no row; the
  // empty vector or IsEOF() does.
  EXPECT_EQ(table->ReadRow(none), 1);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(connection->CloseTable(table), 1);
  EXPECT_TRUE(connection->openTables.empty());
}

TEST_F(SqliteSource, AnEmptyTableRefusesMoveFirstAndIsAtItsEnd) {
  auto connection = Open();
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(connection->Execute(L"CREATE TABLE e (v TEXT)"));
  CDbTable* table = connection->OpenTable(L"e");
  ASSERT_NE(table, nullptr);
  // With IsEOF() true straight away, a loop of MoveFirst, IsEOF and MoveNext never enters its
  // body.
  EXPECT_EQ(table->MoveFirst(), 0);
  EXPECT_TRUE(table->IsEOF());
  std::vector<std::wstring> row;
  EXPECT_EQ(table->ReadRow(row), 1);
  EXPECT_TRUE(row.empty());
}

TEST_F(SqliteSource, AMissingTableShowsTheDetailBoxAndLeavesTheListAlone) {
  auto connection = Open();
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->OpenTable(L"нет такой"), nullptr);
  EXPECT_TRUE(connection->openTables.empty());
  ASSERT_EQ(home_.Notifications().Count(), 1u);
  // rfind with position 0 can match only at the very start, so this checks that the text begins
  // with the prefix.
  EXPECT_EQ(home_.Notifications().Messages().front().text.rfind(L"Errors: \nCode = ", 0), 0u);
}

TEST_F(SqliteSource, NamesWithQuotesAreQuotedNotSpliced) {
  auto connection = Open();
  ASSERT_NE(connection, nullptr);
  DbTableDef definition;
  definition.name = L"a\"b; DROP TABLE x";
  auto column = std::make_unique<DbColumnDef>();
  column->name = L"c\"d";
  column->typeName = L"TEXT";
  definition.columns.push_back(std::move(column));
  // Each quote inside a name is doubled and the whole name is put in quotes: c"d becomes "c""d",
  // and the semicolon in the table's name stays part of the name.
  EXPECT_EQ(connection->CreateTableStatement(definition), L"CREATE TABLE \"a\"\"b; DROP TABLE x\"(\"c\"\"d\" TEXT);");
  ASSERT_NE(connection->CreateTable(definition), nullptr);
  ASSERT_TRUE(connection->InsertRow(definition.name, {L"c\"d"}, {L"v"}));
  auto rows = ReadWholeTable(*connection, definition.name);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], L"c\"d");
  // A type name is not an identifier: one that could carry a statement is refused.
  definition.columns.front()->typeName = L"TEXT); DROP TABLE y; --";
  EXPECT_EQ(connection->CreateTable(definition), nullptr);
}

TEST_F(SqliteSource, NoHandleOutlivesAFailedOrClosedConnection) {
  // The count is compared with this starting value, not with zero, so handles that already exist
  // do not matter.
  const auto before = LiveOdbcHandles();
  {
    auto connection = Open();
    ASSERT_NE(connection, nullptr);
    // Both failures come before the successful calls so that handles taken on the way to an error
    // are counted as well.
    EXPECT_FALSE(connection->Execute(L"SELEC nothing"));
    EXPECT_EQ(connection->OpenTable(L"missing"), nullptr);
    ASSERT_TRUE(connection->Execute(L"CREATE TABLE k (v TEXT)"));
    ASSERT_NE(connection->OpenTable(L"k"), nullptr);  // left open: the connection ends it
    CloseDbConnection(link_, *connection);
  }
  DbConnectionSettings nowhere = SqliteSettings(home_.Root() / "no-such-folder" / "x.sqlite");
  // SQLite creates a database file that is missing, so a new name alone would not make opening
  // fail; a path ending in a slash cannot name a file.
  nowhere.database += L"/";
  EXPECT_EQ(OpenDbConnection(link_, &nowhere), nullptr);
  EXPECT_EQ(LiveOdbcHandles(), before);
}

}  // namespace

namespace {

TEST_F(SqliteSource, CursorChangesRowsItStandsOn) {
  auto connection = Open();
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(connection->Execute(L"CREATE TABLE p (name TEXT, n INTEGER, note TEXT)"));
  for (auto [name, n] : {std::pair{L"а", L"1"}, {L"б", L"2"}, {L"в", L"3"}}) {
    ASSERT_TRUE(connection->InsertRow(L"p", {L"name", L"n", L"note"}, {name, n, std::nullopt}));
  }
  CDbTable* table = connection->OpenTable(L"p");
  ASSERT_NE(table, nullptr);
  table->ReadColumnNames();
  ASSERT_TRUE(table->MoveTo(1));
  DbValue note;
  note.type = kValueText;
  note.text = L"изменено";
  // Columns count from 0, so 2 is note. The new value is set on the cell first and written to the
  // record by Update().
  ASSERT_TRUE(table->SetCellValue(2, note));
  ASSERT_TRUE(table->Update());
  // DeleteRow takes a row number of its own: 0 is the record "а", although the cursor was moved to
  // row 1 for the update.
  EXPECT_TRUE(table->DeleteRow(0));
  EXPECT_EQ(table->rowCount, 2);
  connection->CloseTable(table);
  auto rows = ReadWholeTable(*connection, L"p");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1], (std::vector<std::wstring>{L"б", L"2", L"изменено"}));
  EXPECT_EQ(rows[2], (std::vector<std::wstring>{L"в", L"3", L""}));
  // SQLite has no TRUNCATE: the cursor says so and keeps the rows.
  table = connection->OpenTable(L"p");
  ASSERT_NE(table, nullptr);
  EXPECT_FALSE(table->ClearRows());
  // The row of column names plus the two records left after the deletion above.
  EXPECT_EQ(ReadWholeTable(*connection, L"p").size(), 3u);
}

}  // namespace

TEST(DbVariantText, EveryKindOfCellGivesItsTextAndTheCellIsEmptied) {
  auto cell = [](DbCell::Kind kind) {
    DbCell made;
    made.kind = kind;
    return made;
  };
  DbCell null = cell(DbCell::kNull);
  DbCell bit = cell(DbCell::kBit);
  bit.signedValue = 1;
  DbCell negative = cell(DbCell::kSigned);
  // This is -(2^53 + 1), which a double cannot hold: a conversion through one would end in 992
  // instead of 993.
  negative.signedValue = -9007199254740993LL;
  DbCell huge = cell(DbCell::kUnsigned);
  // The largest unsigned 64-bit value; read as signed it would come out as -1.
  huge.unsignedValue = 18446744073709551615ULL;
  DbCell text = cell(DbCell::kText);
  text.text = L"Ёлка";
  DbCell bytes = cell(DbCell::kBytes);
  // Each byte gives two capital hex digits, leading zeros kept: 0x00 is "00" and 0x1a is "1A".
  bytes.bytes = {0x00, 0xFF, 0x1a};
  // The cases hold pointers because DbVariantToText empties the cell it is given; with copies the
  // checks after the call would not look at the cells made above.
  const std::pair<DbCell*, std::wstring> cases[] = {
      {&null, L""},     {&bit, L"1"},       {&negative, L"-9007199254740993"}, {&huge, L"18446744073709551615"},
      {&text, L"Ёлка"}, {&bytes, L"00FF1A"}};
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(DbVariantToText(*value), expected);
    EXPECT_EQ(value->kind, DbCell::kNull);
    EXPECT_TRUE(value->text.empty() && value->bytes.empty());
  }
}
