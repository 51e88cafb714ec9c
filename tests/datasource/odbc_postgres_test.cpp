// The database layer against PostgreSQL 15 through psqlODBC: a second real
// engine for the generic layer, reached as the SQL Server kind, whose own
// statements it refuses, and whose own catalog it reads.
#include <gtest/gtest.h>

#include <algorithm>

#include "datasource/CDbConnection.h"
#include "datasource/DbErrorReports.h"
#include "support/datasource/OdbcTestSources.h"
#include "support/TestHome.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

TEST(PostgresSource, GenericLayerRoundTripsAndKindSpecificStatementsFailCleanly) {
  TestHome home;
  OdbcDriverConfig drivers(home.Root() / "odbc", {DebianOdbcDriver("PostgreSQL Unicode")});
  DbServers servers(home.Root(), "postgres");
  servers.AdminSql("postgres",
                   "SET ROLE vellamora; CREATE TABLE \"Адреса\" (id BIGINT, \"Почта\" TEXT, sum NUMERIC(10,3), "
                   "born DATE, raw BYTEA, ok BOOLEAN);"
                   "INSERT INTO \"Адреса\" VALUES (9223372036854775807, 'юля@пример.рф', 1.500, '1999-12-31', "
                   "'\\x0a0b', true), (NULL, NULL, NULL, NULL, NULL, NULL);"
                   "CREATE VIEW only_view AS SELECT 1 AS one;");
  DbConnectionSettings settings = PostgresSettings(servers);
  DbLink link;
  const auto handlesBefore = LiveOdbcHandles();
  {
    auto connection = OpenDbConnection(link, &settings);
    ASSERT_NE(connection, nullptr) << WideToUtf8(link.openFailure);
    EXPECT_EQ(connection->tableNames, std::vector<std::wstring>{L"Адреса"});

    auto rows = ReadWholeTable(*connection, L"Адреса");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::wstring>{L"id", L"Почта", L"sum", L"born", L"raw", L"ok"}));
    EXPECT_EQ(rows[1][0], L"9223372036854775807");
    EXPECT_EQ(rows[1][1], L"юля@пример.рф");
    EXPECT_EQ(rows[1][2], L"1.500");
    EXPECT_EQ(rows[1][3], L"31.12.1999");
    EXPECT_EQ(rows[1][4], L"0A0B");
    EXPECT_EQ(rows[2], (std::vector<std::wstring>(6, L"")));

    ASSERT_TRUE(connection->InsertRow(L"Адреса", {L"Почта"}, {L"x'); DROP TABLE \"Адреса\"; --"}));
    EXPECT_EQ(servers.AdminSql("postgres", "SELECT count(*) FROM \"Адреса\""), "3\n");

    // The engine's own catalog gives the table statistics, not SQL Server's statement.
    EXPECT_EQ(connection->ListTables(), 1);
    EXPECT_EQ(connection->tableNames, std::vector<std::wstring>{L"Адреса"});
    EXPECT_EQ(connection->rowCounts, DbCountList{3});
    EXPECT_EQ(connection->columnCounts, DbCountList{6});
    EXPECT_EQ(home.Notifications().Count(), 0u);
    // USE is not this engine's: the box shows the driver's words.
    connection->UseDatabase(L"other");
    ASSERT_EQ(home.Notifications().Count(), 1u);
    EXPECT_NE(home.Notifications().Messages()[0].text.find(L"syntax error"), std::wstring::npos);
    // And the connection still serves.
    EXPECT_TRUE(connection->Execute(L"CREATE TABLE after_errors (x INT)"));
    // The server's databases come from its own catalog.
    EXPECT_EQ(connection->ListDatabases(), 1);
    EXPECT_NE(std::find(connection->databaseNames.begin(), connection->databaseNames.end(), L"vellamora_test"),
              connection->databaseNames.end());
    EXPECT_EQ(home.Notifications().Count(), 1u);
  }
  EXPECT_EQ(LiveOdbcHandles(), handlesBefore);

  DbConnectionSettings wrong = settings;
  wrong.password = L"not-the-password";
  EXPECT_EQ(OpenDbConnection(link, &wrong), nullptr);
  EXPECT_NE(link.openFailure.find(L"password authentication failed"), std::wstring::npos)
      << WideToUtf8(link.openFailure);
  EXPECT_EQ(link.openFailure.find(L"not-the-password"), std::wstring::npos);
  EXPECT_EQ(LiveOdbcHandles(), handlesBefore);
}

// A table of a schema that the search path does not reach is listed with its
// schema, and every statement names it so: the refresh counts its rows with
// no box, and it reads and takes rows like any other table.
TEST(PostgresSource, ATableOutsideTheSearchPathIsListedWithItsSchemaAndServes) {
  TestHome home;
  OdbcDriverConfig drivers(home.Root() / "odbc", {DebianOdbcDriver("PostgreSQL Unicode")});
  DbServers servers(home.Root(), "postgres");
  servers.AdminSql("postgres",
                   "SET ROLE vellamora; CREATE SCHEMA \"Продажи\"; CREATE TABLE \"Продажи\".orders (id INT, item TEXT);"
                   "INSERT INTO \"Продажи\".orders VALUES (1, 'pen'), (2, 'ink');"
                   "CREATE TABLE public.orders (x INT); CREATE TABLE public.plain (a INT, b INT, c INT);"
                   "CREATE SCHEMA other; CREATE TABLE other.plain (z INT);");
  DbConnectionSettings settings = PostgresSettings(servers);
  DbLink link;
  auto connection = OpenDbConnection(link, &settings);
  ASSERT_NE(connection, nullptr) << WideToUtf8(link.openFailure);
  const std::vector<std::wstring> expected{L"orders", L"other.plain", L"plain", L"Продажи.orders"};
  std::vector<std::wstring> listed = connection->tableNames;
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, expected);

  ASSERT_EQ(connection->ListTables(), 1);
  EXPECT_EQ(home.Notifications().Count(), 0u) << WideToUtf8(home.Notifications().Messages()[0].text);
  ASSERT_EQ(connection->tableNames.size(), 4u);
  ASSERT_EQ(connection->rowCounts.size(), 4u);
  for (std::size_t i = 0; i < connection->tableNames.size(); ++i) {
    const std::wstring& name = connection->tableNames[i];
    SCOPED_TRACE(WideToUtf8(name));
    EXPECT_EQ(connection->rowCounts[i], name == L"Продажи.orders" ? 2 : 0);
    const int columns = name == L"plain" ? 3 : name == L"Продажи.orders" ? 2 : 1;
    EXPECT_EQ(connection->columnCounts[i], columns);
  }

  auto rows = ReadWholeTable(*connection, L"Продажи.orders");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::wstring>{L"id", L"item"}));
  EXPECT_EQ(rows[2], (std::vector<std::wstring>{L"2", L"ink"}));
  ASSERT_TRUE(connection->InsertRow(L"Продажи.orders", {L"item"}, {L"nib"}));
  EXPECT_EQ(servers.AdminSql("postgres", "SELECT count(*) FROM \"Продажи\".orders"), "3\n");
  EXPECT_EQ(servers.AdminSql("postgres", "SELECT count(*) FROM public.orders"), "0\n");
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

}  // namespace
