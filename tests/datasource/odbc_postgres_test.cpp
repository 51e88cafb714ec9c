// The database layer against PostgreSQL 15 through psqlODBC: a second real
// engine for the generic layer, reached as the SQL Server kind, whose own
// statements it refuses, and whose own catalog it reads.
#include <gtest/gtest.h>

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
    EXPECT_EQ(connection->rowCounts, std::vector<std::int32_t>{3});
    EXPECT_EQ(connection->columnCounts, std::vector<std::int32_t>{6});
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

}  // namespace
