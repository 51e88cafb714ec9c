// Sources a user can use: Debian's own driver list, data sources of the
// user's odbc.ini, the engines' own catalogs, databases that exist once
// created, typed tables every engine takes, values made into their column's
// type, and a recipient import that keeps every value.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "datasource/CDbConnection.h"
#include "datasource/DbConnectForm.h"
#include "datasource/DbConnectionStrings.h"
#include "datasource/DbTransaction.h"
#include "datasource/RecipientTableSource.h"
#include "foundation/ProgramTexts.h"
#include "support/datasource/OdbcTestSources.h"
#include "support/datasource/WorkbookFixtures.h"
#include "project/CProjectSettings.h"
#include "project/CTable.h"
#include "support/TestHome.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

using Rows = std::vector<std::vector<std::wstring>>;

// Debian lists "PostgreSQL ANSI" first: through it a Cyrillic database name
// reached the server cut to single bytes. The Unicode entry is taken, and a
// SQLite file reaches SQLite's driver though PostgreSQL's come first.
TEST(DebianDriverList, TheUnicodeDriverIsTakenAndEveryDriverOfTheKindIsReached) {
  TestHome home;
  Utf8Locale locale;
  OdbcDriverConfig drivers(home.Root() / "odbc", DebianStockOdbcDrivers());
  DbServers servers(home.Root(), "postgres");
  servers.AdminSql("postgres", "CREATE DATABASE \"рассылка\" OWNER vellamora ENCODING 'UTF8' TEMPLATE template0;");
  servers.AdminSql("postgres", "SET ROLE vellamora; CREATE TABLE other_db_table (x INT);");
  // The table goes into the database of that name, made by its owner.
  const std::string created = servers.AdminSql("postgres", "SELECT 1 FROM pg_database WHERE datname = 'рассылка'");
  ASSERT_EQ(created, "1\n");

  DbDriverList list;
  FindInstalledDriver(list, L"SQL Server");
  EXPECT_EQ(list.matches, (std::vector<std::wstring>{L"PostgreSQL Unicode", L"PostgreSQL ANSI", L"SQLite3"}));
  EXPECT_EQ(list.driver, L"PostgreSQL Unicode");

  DbConnectionSettings settings = PostgresSettings(servers);
  settings.database = L"рассылка";
  DbLink link;
  auto connection = OpenOrFail(link, settings);
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->driverList->driver, L"PostgreSQL Unicode");
  EXPECT_NE(connection->connectionString.find(L"Driver={PostgreSQL Unicode}"), std::wstring::npos);
  EXPECT_TRUE(connection->fetchesInBlocks);
  ASSERT_TRUE(connection->Execute(L"CREATE TABLE \"Адреса\" (\"Имя\" TEXT, \"Почта\" VARCHAR(60))"));
  ASSERT_TRUE(connection->InsertRow(L"Адреса", {L"Имя", L"Почта"}, {L"Ёжик", L"ёж@пример.рф"}));
  // The engine's own catalog: the table, its rows, its columns and its size.
  ASSERT_EQ(connection->ListTables(), 1);
  EXPECT_EQ(connection->tableNames, std::vector<std::wstring>{L"Адреса"});
  EXPECT_EQ(connection->rowCounts, DbCountList{1});
  EXPECT_EQ(connection->columnCounts, DbCountList{2});
  ASSERT_EQ(connection->tableSizes.size(), 1u);
  EXPECT_GT(connection->tableSizes[0], 0u);
  EXPECT_EQ(ReadWholeTable(*connection, L"Адреса"), (Rows{{L"Имя", L"Почта"}, {L"Ёжик", L"ёж@пример.рф"}}));
  ASSERT_EQ(connection->ListDatabases(), 1);
  for (const wchar_t* name : {L"postgres", L"vellamora_test", L"рассылка"}) {
    EXPECT_NE(std::find(connection->databaseNames.begin(), connection->databaseNames.end(), name),
              connection->databaseNames.end())
        << WideToUtf8(name);
  }
  EXPECT_EQ(CloseDbConnection(link, *connection), 1);
  // The database dialog's list of the server's databases, before any is chosen.
  DbConnectionSettings browse = PostgresSettings(servers);
  browse.database.clear();
  std::vector<std::wstring> names;
  std::wstring failure;
  ASSERT_TRUE(ListServerDatabases(link, browse, names, &failure)) << WideToUtf8(failure);
  EXPECT_NE(std::find(names.begin(), names.end(), L"рассылка"), names.end());

  // The same kind with a file and no server: SQLite's driver, found after PostgreSQL's.
  DbConnectionSettings file = SqliteSettings(home.Root() / "адреса.sqlite");
  EXPECT_TRUE(IsFileDatabaseDriver(file));
  auto sqlite = OpenOrFail(link, file);
  ASSERT_NE(sqlite, nullptr);
  EXPECT_EQ(sqlite->driverList->driver, L"SQLite3");
  EXPECT_FALSE(IsFileDatabaseDriver(settings));
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

// The user's odbc.ini names the servers: its data sources open by their
// bare names, for the MySQL kind and for the SQL Server kind alike.
TEST(UserDataSources, OpenByTheirNamesForTheMySqlAndSqlServerKinds) {
  TestHome home;
  OdbcDriverConfig drivers(home.Root() / "odbc", DebianStockOdbcDrivers());
  DbServers servers(home.Root(), "all");
  drivers.WriteDataSources({MariaDbDataSource("MariaProbe", servers), PostgresDataSource("PgProbe", servers)});
  servers.AdminSql("mariadb", "CREATE TABLE vellamora_test.from_maria (x INT);");
  servers.AdminSql("postgres", "SET ROLE vellamora; CREATE TABLE from_postgres (x INT);");
  const std::vector<std::wstring> sources = ConfiguredDataSources();
  EXPECT_NE(std::find(sources.begin(), sources.end(), L"MariaProbe"), sources.end());

  DbLink link;
  DbConnectionSettings maria;
  maria.kind = kDbMySql;
  maria.database = L"MariaProbe";
  auto fromMaria = OpenOrFail(link, maria);
  ASSERT_NE(fromMaria, nullptr);
  EXPECT_EQ(fromMaria->connectionString, L"DSN=MariaProbe");
  EXPECT_EQ(fromMaria->tableNames, std::vector<std::wstring>{L"from_maria"});

  DbConnectionSettings postgres;
  postgres.kind = kDbSqlServer;
  postgres.database = L"PgProbe";
  auto fromPostgres = OpenOrFail(link, postgres);
  ASSERT_NE(fromPostgres, nullptr);
  EXPECT_EQ(fromPostgres->tableNames, std::vector<std::wstring>{L"from_postgres"});
  // The kind's own form of a data source's string carries no quotes the driver manager would keep.
  maria.variantIndex = 1;
  EXPECT_EQ(BuildConnectionString(maria, L""), L"Dsn=MariaProbe;Uid=;Pwd=;");
}

// Data sources named in Cyrillic, as odbc.ini holds them (UTF-8), are listed
// by those names and open by them, through a driver with wide entries and
// one without, as an ASCII name does; and a Cyrillic file path reaches the
// driver without wide entries whole, so that the file made is the one named.
TEST(UserDataSources, CyrillicNamesAreListedAndOpen) {
  TestHome home;
  Utf8Locale locale;
  OdbcDriverConfig drivers(home.Root() / "odbc", DebianStockOdbcDrivers());
  DbServers servers(home.Root(), "all");
  const auto file = home.Root() / "почта.sqlite";
  drivers.WriteDataSources({MariaDbDataSource("МарияБаза", servers),
                            PostgresDataSource("ПочтаБаза", servers),
                            {"ЛистБаза", "SQLite3", {{"Database", file.string()}}},
                            {"MailBase", "SQLite3", {{"Database", file.string()}}}});
  servers.AdminSql("mariadb", "CREATE TABLE vellamora_test.from_maria (x INT);");
  servers.AdminSql("postgres", "SET ROLE vellamora; CREATE TABLE from_postgres (x INT);");
  {
    DbConnectionSettings settings = SqliteSettings(file);
    DbLink link;
    auto connection = OpenOrFail(link, settings);
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(connection->Execute(L"CREATE TABLE \"Получатели\" (x INTEGER)"));
  }
  std::vector<std::string> made;
  for (const auto& entry : std::filesystem::directory_iterator(home.Root()))
    if (entry.path().extension() == ".sqlite") made.push_back(entry.path().filename().string());
  EXPECT_EQ(made, std::vector<std::string>{"почта.sqlite"});
  const std::vector<std::wstring> sources = ConfiguredDataSources();
  for (const wchar_t* name : {L"МарияБаза", L"ПочтаБаза", L"ЛистБаза", L"MailBase"})
    EXPECT_NE(std::find(sources.begin(), sources.end(), name), sources.end()) << WideToUtf8(name);

  // PostgreSQL's driver is told to fetch in blocks, whichever way it is reached.
  const std::wstring blocks = L";UseDeclareFetch=1;Fetch=" + std::to_wstring(kRowsPerServerFetch) + L";Protocol=7.4-2";
  const struct {
    std::int32_t kind;
    const wchar_t* name;
    const wchar_t* table;
    std::wstring options;
  } cases[] = {{kDbMySql, L"МарияБаза", L"from_maria", L""},
               {kDbSqlServer, L"ПочтаБаза", L"from_postgres", blocks},
               {kDbSqlServer, L"ЛистБаза", L"Получатели", L""},
               {kDbSqlServer, L"MailBase", L"Получатели", L""}};
  DbLink link;
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    DbConnectionSettings settings;
    settings.kind = c.kind;
    settings.database = c.name;
    auto connection = OpenOrFail(link, settings);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->connectionString, std::wstring(L"DSN=") + c.name + c.options);
    EXPECT_EQ(connection->fetchesInBlocks, !c.options.empty());
    ASSERT_EQ(connection->ListTables(), 1);
    EXPECT_EQ(connection->tableNames, std::vector<std::wstring>{c.table});
    EXPECT_EQ(CloseDbConnection(link, *connection), 1);
  }
  for (const auto& box : home.Notifications().Messages()) ADD_FAILURE() << WideToUtf8(box.text);
}

// A data source named unlike its database, for the MySQL and the SQL Server
// kinds: its server's databases are listed over its own connection, and one
// of them chosen is reached through it (the data source's server, port and
// login kept), in a project saved and opened again too; a server given in the
// settings is asked as before, and a data source of SQLite has none to list.
TEST(UserDataSources, ADatabaseChosenOfADataSourceIsReachedThroughIt) {
  TestHome home;
  Utf8Locale locale;
  OdbcDriverConfig drivers(home.Root() / "odbc", DebianStockOdbcDrivers());
  DbServers servers(home.Root(), "all");
  const auto file = home.Root() / "адреса.sqlite";
  drivers.WriteDataSources({MariaDbDataSource("МарияАдреса", servers),
                            PostgresDataSource("ПочтаАдреса", servers),
                            {"ЛистАдреса", "SQLite3", {{"Database", file.string()}}}});
  servers.AdminSql("mariadb",
                   "CREATE DATABASE `рассылка`; CREATE TABLE `рассылка`.`Получатели` (`Name` TEXT, "
                   "`EMail` TEXT); INSERT INTO `рассылка`.`Получатели` VALUES ('Анна', 'anna@example.test');");
  servers.AdminSql("postgres",
                   "CREATE DATABASE \"рассылка\" OWNER " + servers.User() + " ENCODING 'UTF8' TEMPLATE template0;");
  {
    DbConnectionSettings settings = PostgresSettings(servers);
    settings.database = L"рассылка";
    DbLink link;
    auto connection = OpenOrFail(link, settings);
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(connection->Execute(L"CREATE TABLE \"Получатели\" (\"Name\" TEXT, \"EMail\" TEXT)"));
    ASSERT_TRUE(connection->InsertRow(L"Получатели", {L"Name", L"EMail"}, {L"Анна", L"anna@example.test"}));
    CloseDbConnection(link, *connection);
  }
  const std::wstring blocks = L";UseDeclareFetch=1;Fetch=" + std::to_wstring(kRowsPerServerFetch) + L";Protocol=7.4-2";
  const struct {
    std::int32_t kind;
    const wchar_t* source;
    std::wstring options;
  } cases[] = {{kDbMySql, L"МарияАдреса", L""}, {kDbSqlServer, L"ПочтаАдреса", blocks}};
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.source));
    DbConnectionSettings settings;
    settings.kind = c.kind;
    settings.database = c.source;
    EXPECT_FALSE(IsFileDatabaseDriver(settings));
    DbLink link;
    std::vector<std::wstring> names;
    std::wstring failure;
    ASSERT_TRUE(ListServerDatabases(link, settings, names, &failure)) << WideToUtf8(failure);
    for (const std::wstring& name : {Utf8ToWide(servers.Database()), std::wstring(L"рассылка")})
      EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << WideToUtf8(name);
    const std::wstring field = DatabaseFieldAfterChoice(settings, L"рассылка");
    EXPECT_EQ(field, std::wstring(L"DSN=") + c.source + L";Database=рассылка");
    EXPECT_EQ(DatabaseFieldAfterChoice(settings, L""), c.source);
    settings.database = field;
    auto connection = OpenOrFail(link, settings);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->connectionString, field + c.options);
    EXPECT_EQ(connection->tableNames, std::vector<std::wstring>{L"Получатели"});
    EXPECT_EQ(ReadWholeTable(*connection, L"Получатели"), (Rows{{L"Name", L"EMail"}, {L"Анна", L"anna@example.test"}}));
    // Listed again from there, the choice stays with the data source.
    ASSERT_TRUE(ListServerDatabases(link, settings, names, &failure)) << WideToUtf8(failure);
    EXPECT_NE(std::find(names.begin(), names.end(), Utf8ToWide(servers.Database())), names.end());
    EXPECT_EQ(DatabaseFieldAfterChoice(settings, Utf8ToWide(servers.Database())),
              std::wstring(L"DSN=") + c.source + L";Database=" + Utf8ToWide(servers.Database()));
    EXPECT_EQ(CloseDbConnection(link, *connection), 1);

    // The project keeps the pair: saved and opened again, its table comes in through the data source.
    CProject project;
    project.NewSettings();
    ASSERT_TRUE(project.CreateWorkFolder(1));
    ProjectDatabaseSettings(project) = settings;
    project.Saved = 0;
    const auto saved = home.Root() / (WideToUtf8(c.source) + ".vdx");
    ASSERT_EQ(project.SaveProject(WidePath(saved)), 1) << WideToUtf8(project.ErrorText);
    CProject reopened;
    ASSERT_EQ(reopened.OpenProject(WidePath(saved)), 1) << WideToUtf8(reopened.ErrorText);
    EXPECT_EQ(ProjectDatabaseSettings(reopened).database, field);
    // As the Add table dialog's OK gives it.
    reopened.TableSourceKind = kSourceDatabaseTable;
    TableSourceChoice choice;
    choice.tableName = L"Получатели";
    const RecipientTableOutcome outcome = BringRecipientTable(reopened, choice);
    ASSERT_TRUE(outcome.done) << WideToUtf8(outcome.failure);
    ASSERT_EQ(reopened.Recipients.GetRowCount(), 1);
    EXPECT_STREQ(reopened.Recipients.GetCell(0, 1)->text, L"anna@example.test");
  }

  // A server named in the settings is asked as before: the name chosen is the database.
  DbConnectionSettings server = PostgresSettings(servers);
  EXPECT_EQ(DatabaseFieldAfterChoice(server, L"рассылка"), L"рассылка");
  // SQLite's data source has no databases to list, and says nothing.
  DbConnectionSettings sheet;
  sheet.database = L"ЛистАдреса";
  EXPECT_TRUE(IsFileDatabaseDriver(sheet));
  DbLink link;
  std::vector<std::wstring> names{L"left"};
  std::wstring failure;
  EXPECT_TRUE(ListServerDatabases(link, sheet, names, &failure));
  EXPECT_TRUE(names.empty());
  // A data source not configured is named by the driver manager's words, not opened elsewhere.
  DbConnectionSettings unknown;
  unknown.database = DataSourceDatabaseText({L"НетТакого", L"рассылка"});
  EXPECT_EQ(OpenDbConnection(link, &unknown), nullptr);
  EXPECT_NE(link.openFailure.find(L"НетТакого"), std::wstring::npos) << WideToUtf8(link.openFailure);
  for (const auto& box : home.Notifications().Messages()) ADD_FAILURE() << WideToUtf8(box.text);
}

// A database counts as made when it is there: the server's, made by CREATE
// DATABASE with the user's login; a SQLite or workbook file, made on disk;
// a kind that has no way to make one here fails. A connection that cannot
// close cleanly says so.
TEST(DatabaseCreation, OnlyADatabaseThatIsThereCountsAsMade) {
  TestHome home;
  Utf8Locale locale;
  OdbcDriverConfig drivers(home.Root() / "odbc", DebianStockOdbcDrivers());
  DbServers servers(home.Root(), "postgres");
  DbConnectionSettings server = PostgresSettings(servers);
  DbLink link;
  auto made = CreateDatabase(link, L"новая база", kDbSqlServer, &server);
  ASSERT_NE(made, nullptr) << WideToUtf8(link.openFailure);
  EXPECT_EQ(CloseDbConnection(link, *made), 1);
  EXPECT_EQ(servers.AdminSql("postgres", "SELECT datname FROM pg_database WHERE datname LIKE 'новая%'"),
            "новая база\n");
  EXPECT_EQ(CreateDatabase(link, L"новая база", kDbSqlServer, &server), nullptr);
  ASSERT_EQ(home.Notifications().Count(), 1u);
  EXPECT_NE(home.Notifications().Messages()[0].text.find(L"already exists"), std::wstring::npos);

  const auto file = home.Root() / "made.sqlite";
  DbConnectionSettings noServer;
  auto sqlite = CreateDatabase(link, WidePath(file), kDbSqlServer, &noServer);
  ASSERT_NE(sqlite, nullptr) << WideToUtf8(link.openFailure);
  EXPECT_TRUE(std::filesystem::exists(file));
  CloseDbConnection(link, *sqlite);

  for (const char* name : {"made.xlsx", "made.xls"}) {
    const auto book = home.Root() / name;
    auto workbook = CreateDatabase(link, WidePath(book), kDbExcel);
    ASSERT_NE(workbook, nullptr) << name << " " << WideToUtf8(link.openFailure);
    EXPECT_EQ(workbook->tableNames, std::vector<std::wstring>{L"Sheet1"}) << name;
    CloseDbConnection(link, *workbook);
    const auto sheets = ReadAllSheets(book);
    ASSERT_EQ(sheets.size(), 1u) << name;
    EXPECT_EQ(sheets[0].name, L"Sheet1");
  }
  // No driver of these kinds is installed: nothing is made and nothing is called made.
  for (std::int32_t kind : {kDbDb2, kDbOracle, kDbAccess}) {
    DbConnectionSettings settings = server;
    settings.kind = kind;
    EXPECT_EQ(CreateDatabase(link, L"nothing", kind, &settings), nullptr) << kind;
    EXPECT_FALSE(link.openFailure.empty()) << kind;
  }

  // A unit of work left open when the connection closes: SQLite's driver
  // refuses to let go; the work is rolled back, the connection ended, and 0.
  DbConnectionSettings fileSettings = SqliteSettings(file);
  auto open = OpenOrFail(link, fileSettings);
  ASSERT_NE(open, nullptr);
  ASSERT_TRUE(open->Execute(L"CREATE TABLE kept (x INT)"));
  ASSERT_TRUE(SQL_SUCCEEDED(SQLSetConnectAttr(open->odbc->Get(), SQL_ATTR_AUTOCOMMIT,
                                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER)));
  ASSERT_TRUE(open->InsertRow(L"kept", {L"x"}, {L"1"}));
  const auto handles = LiveOdbcHandles();
  EXPECT_EQ(CloseDbConnection(link, *open), 0);
  EXPECT_LT(LiveOdbcHandles(), handles);
  auto again = OpenOrFail(link, fileSettings);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(ReadWholeTable(*again, L"kept"), (Rows{{L"x"}}));
  EXPECT_EQ(CloseDbConnection(link, *again), 1);
}

TypedColumnDef Column(const char* name, std::int32_t type) {
  TypedColumnDef column{};
  column.type = type;
  column.name = name;
  return column;
}

// A table of every value type, made on each engine, takes a value of each type.
TEST(TypedTables, EveryTypeMakesAColumnTheEngineTakes) {
  TestHome home;
  Utf8Locale locale;
  OdbcDriverConfig drivers(home.Root() / "odbc", {DebianOdbcDriver("MariaDB Unicode"),
                                                  DebianOdbcDriver("PostgreSQL Unicode"), DebianOdbcDriver("SQLite3")});
  DbServers servers(home.Root(), "all");
  const TypedColumnDef columns[] = {
      // clang-format off
      Column("b", kValueBoolean), Column("y", kValueByte),      Column("s", kValueShort),  Column("i", kValueInt32),
      Column("l", kValueInt64),   Column("u", kValueUInt64),    Column("d", kValueDouble), Column("t", kValueText),
      Column("lt", kValueLongText), Column("day", kValueDate),  Column("clock", kValueTime),
      Column("stamp", kValueDateTime), Column("bin", kValueBinary)};
  // clang-format on
  DbConnectionSettings maria = MariaDbSettings(servers);
  DbConnectionSettings postgres = PostgresSettings(servers);
  DbConnectionSettings sqlite = SqliteSettings(home.Root() / "typed.sqlite");
  DbLink link;
  for (DbConnectionSettings* settings : {&maria, &postgres, &sqlite}) {
    auto connection = OpenOrFail(link, *settings);
    ASSERT_NE(connection, nullptr);
    SCOPED_TRACE(WideToUtf8(connection->dbmsName));
    CDbTable* table = connection->CreateTypedTable(L"typed", columns, 13);
    ASSERT_NE(table, nullptr) << (home.Notifications().Count() ? WideToUtf8(home.Notifications().Messages().back().text)
                                                               : "");
    CDbTable* cursor = connection->OpenTable(L"typed");
    ASSERT_NE(cursor, nullptr);
    cursor->ReadColumnNames();
    ASSERT_TRUE(cursor->AddNew());
    const wchar_t* values[] = {L"1",
                               L"7",
                               L"-300",
                               L"2147483647",
                               L"9223372036854775807",
                               L"18446744073709551615",
                               L"0.1",
                               L"Ёлка",
                               L"длинный текст",
                               L"05.03.2024",
                               L"14:07:09",
                               L"03/05/2024 14:07:09"};
    for (std::int32_t i = 0; i < 12; ++i) {
      DbValue value;
      value.type = kValueText;
      value.text = values[i];
      EXPECT_TRUE(cursor->SetCellValue(i, value)) << i;
    }
    DbValue bytes;
    bytes.type = kValueBinary;
    bytes.binary = std::make_shared<DbBinary>(DbBinary{{0x00, 0xFF}});
    EXPECT_TRUE(cursor->SetCellValue(12, bytes));
    ASSERT_TRUE(cursor->Update()) << (home.Notifications().Count()
                                          ? WideToUtf8(home.Notifications().Messages().back().text)
                                          : "");
    connection->CloseTable(cursor);
    const Rows rows = ReadWholeTable(*connection, L"typed");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][1], L"7");
    EXPECT_EQ(rows[1][3], L"2147483647");
    EXPECT_EQ(rows[1][4], L"9223372036854775807");
    // SQLite's whole numbers stop at 63 bits: it keeps this one as a floating number.
    if (connection->dbmsName != L"SQLite") EXPECT_EQ(rows[1][5], L"18446744073709551615");
    EXPECT_EQ(rows[1][6], L"0.1");
    EXPECT_EQ(rows[1][7], L"Ёлка");
    EXPECT_EQ(rows[1][9].substr(0, 10), L"05.03.2024");
    EXPECT_EQ(rows[1][11].substr(0, 19), L"05.03.2024 14:07:09");
  }
  for (const auto& box : home.Notifications().Messages()) ADD_FAILURE() << WideToUtf8(box.text);
}

// A value given for a column becomes one of the column's type; one that
// cannot is refused, and nothing is stored.
TEST(CellValues, AValueBecomesOneOfItsColumnsTypeOrIsRefused) {
  TestHome home;
  OdbcDriverConfig drivers(home.Root() / "odbc", {DebianOdbcDriver("PostgreSQL Unicode")});
  DbServers servers(home.Root(), "postgres");
  servers.AdminSql(
      "postgres",
      "SET ROLE vellamora; CREATE TABLE cells (n INTEGER, d DOUBLE PRECISION, day DATE, stamp TIMESTAMP, "
      "note TEXT, ok BOOLEAN); INSERT INTO cells VALUES (1, 1.5, '2024-01-01', '2024-01-01 00:00:00', 'x', "
      "false);");
  DbConnectionSettings settings = PostgresSettings(servers);
  DbLink link;
  auto connection = OpenOrFail(link, settings);
  ASSERT_NE(connection, nullptr);
  CDbTable* table = connection->OpenTable(L"cells");
  ASSERT_NE(table, nullptr);
  table->ReadColumnNames();
  auto text = [](const wchar_t* given) {
    DbValue value;
    value.type = kValueText;
    value.text = given;
    return value;
  };
  DbValue number;
  number.type = kValueDouble;
  number.doubleValue = 12.5;
  EXPECT_FALSE(table->SetCellValue(0, text(L"abc"))) << "a text that spells no number";
  EXPECT_FALSE(table->SetCellValue(2, text(L"tomorrow")));
  EXPECT_TRUE(table->SetCellValue(0, text(L" 42 ")));
  EXPECT_TRUE(table->SetCellValue(1, text(L"2.25")));
  EXPECT_TRUE(table->SetCellValue(2, text(L"31.12.1999")));
  EXPECT_TRUE(table->SetCellValue(3, text(L"12/31/1999 23:59:58")));
  EXPECT_TRUE(table->SetCellValue(4, number));
  EXPECT_TRUE(table->SetCellValue(5, text(L"yes")));
  ASSERT_TRUE(table->Update());
  // The typed value of each cell as now stored.
  auto value = table->GetCellValue(0);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->type, kValueInt32);
  EXPECT_EQ(value->int32, 42);
  value = table->GetCellValue(5);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->type, kValueBoolean);
  EXPECT_TRUE(value->boolean);
  connection->CloseTable(table);
  EXPECT_EQ(ReadWholeTable(*connection, L"cells")[1],
            (std::vector<std::wstring>{L"42", L"2.25", L"31.12.1999", L"31.12.1999 23:59:58", L"12.5", L"TRUE"}));
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

// A value the ANSI code page lacks refuses nothing and changes nothing: every
// row comes in with every value as read, and the table file keeps them all,
// in UTF-8 after the byte-order mark since that page lacks some.
TEST(RecipientImport, EveryRowAndValueComesInAndTheTableFileKeepsThem) {
  TestHome home;
  Utf8Locale locale;
  OdbcDriverConfig drivers(home.Root() / "odbc", {DebianOdbcDriver("SQLite3")});
  const auto file = home.Root() / "recipients.sqlite";
  {
    DbConnectionSettings settings = SqliteSettings(file);
    DbLink link;
    auto connection = OpenOrFail(link, settings);
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(connection->Execute(L"CREATE TABLE r (name TEXT, email TEXT)"));
    for (auto [name, email] : {std::pair{L"Café Ёлка", L"cafe@example.com"},
                               {L"Иван", L"ivan@example.com"},
                               {L"Smile \U0001F600", L"smile@example.com"}})
      ASSERT_TRUE(connection->InsertRow(L"r", {L"name", L"email"}, {name, email}));
  }
  CProject project;
  project.NewSettings();
  ASSERT_TRUE(project.CreateWorkFolder(1));
  DbConnectionSettings& source = ProjectDatabaseSettings(project);
  source = SqliteSettings(file);
  project.TableSourceKind = kSourceDatabaseTable;
  TableSourceChoice choice;
  choice.tableName = L"r";
  const RecipientTableOutcome outcome = BringRecipientTable(project, choice);
  ASSERT_TRUE(outcome.done) << WideToUtf8(outcome.failure);
  ASSERT_EQ(project.Recipients.GetRowCount(), 3);
  EXPECT_STREQ(project.Recipients.GetCell(0, 0)->text, L"Café Ёлка");
  EXPECT_STREQ(project.Recipients.GetCell(2, 0)->text, L"Smile \U0001F600");
  EXPECT_EQ(outcome.list.RowCount(), 3u);
  std::ifstream saved(std::filesystem::path(WideToUtf8(project.DocsFolder)) / "table.lst", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "\xEF\xBB\xBF" + WideToUtf8(L"\"name\";\"email\"\r\n\"Café Ёлка\";\"cafe@example.com\"\r\n"
                                               L"\"Иван\";\"ivan@example.com\"\r\n"
                                               L"\"Smile \U0001F600\";\"smile@example.com\"\r\n"));
  CTable read;
  read.ParseProjectTableText(bytes);
  ASSERT_EQ(read.GetRowCount(), 3);
  EXPECT_STREQ(read.GetCell(0, 0)->text, L"Café Ёлка");
  EXPECT_STREQ(read.GetCell(2, 0)->text, L"Smile \U0001F600");
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

// A data source's table list holds the tables of the database it names,
// whichever kind it is opened as, and the first of them opens: MariaDB's
// driver, asked as the SQL Server kind (the connection dialog's first),
// listed every table of the server, another database's and its system
// tables among them, the first of which did not open. PostgreSQL's and
// SQLite's lists are as they were.
TEST(UserDataSources, ATableListHoldsTheTablesOfTheDatabaseNamedWhateverTheKind) {
  TestHome home;
  Utf8Locale locale;
  OdbcDriverConfig drivers(home.Root() / "odbc", DebianStockOdbcDrivers());
  DbServers servers(home.Root(), "all");
  const auto file = home.Root() / "клиенты.sqlite";
  drivers.WriteDataSources({MariaDbDataSource("crm_maria", servers),
                            PostgresDataSource("crm_pg", servers),
                            {"crm_lite", "SQLite3", {{"Database", file.string()}}}});
  servers.AdminSql("mariadb",
                   "CREATE DATABASE `aaa_архив`; CREATE TABLE `aaa_архив`.`accounts` (x INT); CREATE TABLE "
                   "vellamora_test.`Клиенты` (`Имя` TEXT); INSERT INTO vellamora_test.`Клиенты` VALUES ('Анна');");
  servers.AdminSql("postgres",
                   "SET ROLE vellamora; CREATE TABLE \"Клиенты\" (\"Имя\" TEXT); INSERT INTO \"Клиенты\" VALUES "
                   "('Анна');");
  {
    DbConnectionSettings settings = SqliteSettings(file);
    DbLink link;
    auto connection = OpenOrFail(link, settings);
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(connection->Execute(L"CREATE TABLE \"Клиенты\" (\"Имя\" TEXT)"));
    ASSERT_TRUE(connection->InsertRow(L"Клиенты", {L"Имя"}, {L"Анна"}));
    CloseDbConnection(link, *connection);
  }
  for (const wchar_t* source : {L"crm_maria", L"crm_pg", L"crm_lite"}) {
    for (const std::int32_t kind : {kDbSqlServer, kDbMySql}) {
      SCOPED_TRACE(WideToUtf8(source) + " as kind " + std::to_string(kind));
      DbConnectionSettings settings;
      settings.kind = kind;
      settings.database = source;
      DbLink link;
      auto connection = OpenOrFail(link, settings);
      ASSERT_NE(connection, nullptr);
      EXPECT_EQ(connection->tableNames, std::vector<std::wstring>{L"Клиенты"});
      ASSERT_FALSE(connection->tableNames.empty());
      EXPECT_EQ(ReadWholeTable(*connection, connection->tableNames.front()), (Rows{{L"Имя"}, {L"Анна"}}));
      EXPECT_EQ(CloseDbConnection(link, *connection), 1);
    }
  }
  for (const auto& box : home.Notifications().Messages()) ADD_FAILURE() << WideToUtf8(box.text);
}

// A database source that does not open is told with the data source's name
// and the driver's words, by the add-table dialog's check before the project
// takes the choice (which leaves the project's settings as they are) and by
// the import itself, which leaves the recipients as they were; the password
// never shows. A workbook that cannot be read has told why itself: neither
// tells it again. Before, the import failed without a word.
TEST(RecipientImport, ADataSourceThatDoesNotOpenIsToldWithItsNameAndTheDriversWords) {
  TestHome home;
  Utf8Locale locale;
  OdbcDriverConfig drivers(home.Root() / "odbc", DebianStockOdbcDrivers());
  DbServers servers(home.Root(), "all");
  drivers.WriteDataSources({MariaDbDataSource("crm_maria", servers), PostgresDataSource("crm_pg", servers)});
  servers.AdminSql("mariadb",
                   "CREATE TABLE vellamora_test.r (name TEXT); INSERT INTO vellamora_test.r VALUES ('Анна');");
  servers.AdminSql("postgres", "SET ROLE vellamora; CREATE TABLE r (name TEXT); INSERT INTO r VALUES ('Анна');");
  const std::wstring password = L"wrong-Пароль";
  const struct {
    std::wstring source;
    std::wstring words;
  } cases[] = {{L"crm_maria", L"Access denied"}, {L"crm_pg", L"password authentication failed"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.source));
    CProject project;
    project.NewSettings();
    ASSERT_TRUE(project.CreateWorkFolder(1));
    LoadRecipientTable(project.Recipients, "Name\r\nFormer\r\n", L";", false, -1, -1);
    DbConnectionSettings& settings = ProjectDatabaseSettings(project);
    settings.password = password;
    const DbConnectionSettings kept = settings;
    RecipientSourceChoice choice;
    choice.sourceKind = kSourceDatabaseTable;
    choice.databaseKind = kDbSqlServer;
    choice.database = c.source;
    choice.tableName = L"r";
    const std::size_t boxes = home.Notifications().Count();

    const std::optional<std::wstring> refused = RecipientDatabaseOpenFailure(project, choice);
    ASSERT_TRUE(refused.has_value());
    const std::wstring named = GetProgramText(ProgramText::kDataSourceNotOpened, {c.source, L""});
    EXPECT_TRUE(refused->starts_with(named)) << WideToUtf8(*refused);
    EXPECT_NE(refused->find(c.words), std::wstring::npos) << WideToUtf8(*refused);
    EXPECT_EQ(refused->find(password), std::wstring::npos);
    EXPECT_TRUE(ProjectDatabaseSettings(project) == kept);
    EXPECT_EQ(home.Notifications().Count(), boxes) << "the check tells nothing itself";

    TakeRecipientSourceChoice(project, choice);
    project.Saved = 1;
    const RecipientTableOutcome failed = BringRecipientTable(project, {L"r", nullptr, -1, -1});
    EXPECT_FALSE(failed.done);
    EXPECT_TRUE(failed.failure.starts_with(named)) << WideToUtf8(failed.failure);
    EXPECT_NE(failed.failure.find(c.words), std::wstring::npos);
    ASSERT_EQ(home.Notifications().Count(), boxes + 1);
    EXPECT_EQ(home.Notifications().Messages().back().text, failed.failure);
    ASSERT_EQ(project.Recipients.GetRowCount(), 1);
    EXPECT_STREQ(project.Recipients.GetCell(0, 0)->text, L"Former");
    EXPECT_EQ(project.Saved, 1);

    // The data source's own password: it opens, and the table comes in.
    ProjectDatabaseSettings(project).password.clear();
    EXPECT_EQ(RecipientDatabaseOpenFailure(project, choice).value_or(L"(opened)"), L"(opened)");
    const RecipientTableOutcome brought = BringRecipientTable(project, {L"r", nullptr, -1, -1});
    ASSERT_TRUE(brought.done) << WideToUtf8(brought.failure);
    EXPECT_STREQ(project.Recipients.GetCell(0, 0)->text, L"Анна");
    EXPECT_EQ(home.Notifications().Count(), boxes + 1);
  }

  // A workbook is not read only to be checked; one that cannot be read says so itself, once, when it is imported.
  CProject project;
  project.NewSettings();
  RecipientSourceChoice workbook;
  workbook.sourceKind = kSourceDatabaseTable;
  workbook.databaseKind = kDbExcel;
  workbook.database = Utf8ToWide((home.Root() / "нет.xlsx").string());
  workbook.tableName = L"Sheet1";
  const std::size_t boxes = home.Notifications().Count();
  EXPECT_EQ(RecipientDatabaseOpenFailure(project, workbook).value_or(L"(opened)"), L"(opened)");
  EXPECT_EQ(home.Notifications().Count(), boxes);
  TakeRecipientSourceChoice(project, workbook);
  const RecipientTableOutcome brought = BringRecipientTable(project, {L"Sheet1", nullptr, -1, -1});
  EXPECT_FALSE(brought.done);
  EXPECT_EQ(brought.failure, L"");
  EXPECT_EQ(home.Notifications().Count(), boxes + 1);
}

}  // namespace
