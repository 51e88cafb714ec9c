// The database servers the tests of a run share: the next test takes a set
// over as new, with no database, table or login of the test before and the
// login's own password, and a server the test before stopped runs again.
// (That a set a test holds is no other test's, the mail servers' test shows.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/datasource/OdbcTestSources.h"
#include "support/peers/ServerPool.h"
#include "support/TestHome.h"

namespace vellamora::test {
namespace {

struct PoolCase {
  const char* which;
  const char* portKey;
  const char* driver;
  std::vector<const char*> leftBehind;  // each run on its own: a new database cannot share a transaction
  const char* databases;
  const char* tables;
  const char* logins;
  DbConnectionSettings (*settings)(const DbServers&);
};

const PoolCase kCases[] = {
    {"mariadb",
     "MARIADB_PORT",
     "MariaDB Unicode",
     {"CREATE DATABASE `архив`", "CREATE TABLE vellamora_test.`Письма` (id INT)", "CREATE USER 'другой'@'%'",
      "SET PASSWORD FOR 'vellamora'@'127.0.0.1' = PASSWORD('changed')"},
     "SHOW DATABASES",
     "SHOW TABLES FROM vellamora_test",
     "SELECT User FROM mysql.user ORDER BY User, Host",
     MariaDbSettings},
    {"postgres",
     "POSTGRES_PORT",
     "PostgreSQL Unicode",
     {"CREATE DATABASE \"архив\"", "CREATE TABLE \"Письма\" (id INT)", "CREATE ROLE \"другой\"",
      "ALTER ROLE vellamora PASSWORD 'changed'"},
     "SELECT datname FROM pg_database ORDER BY datname",
     "SELECT tablename FROM pg_tables WHERE schemaname = 'public'",
     "SELECT rolname FROM pg_roles WHERE rolname NOT LIKE 'pg\\_%' ORDER BY rolname",
     PostgresSettings},
};

TEST(DbServerPool, ASetTakenOverHoldsNothingOfTheTestBefore) {
  for (const PoolCase& kase : kCases) {
    SCOPED_TRACE(kase.which);
    TestHome home;
    PrivateServerPool pool(home.Root() / "pool");
    Utf8Locale locale;
    OdbcDriverConfig drivers(home.Root() / "odbc", {DebianOdbcDriver(kase.driver)});
    std::string databases, tables, logins;
    int port = 0;
    {
      DbServers before(home.Root(), kase.which);
      port = before.Port(kase.portKey);
      databases = before.AdminSql(kase.which, kase.databases);
      tables = before.AdminSql(kase.which, kase.tables);
      logins = before.AdminSql(kase.which, kase.logins);
      for (const char* sql : kase.leftBehind) before.AdminSql(kase.which, sql);
      ASSERT_NE(before.AdminSql(kase.which, kase.tables), tables);
    }

    {
      DbServers servers(home.Root(), kase.which);
      EXPECT_EQ(servers.Port(kase.portKey), port) << "the set is taken over, not started anew";
      EXPECT_EQ(servers.AdminSql(kase.which, kase.databases), databases);
      EXPECT_EQ(servers.AdminSql(kase.which, kase.tables), tables);
      EXPECT_EQ(servers.AdminSql(kase.which, kase.logins), logins);
      DbConnectionSettings settings = kase.settings(servers);
      DbLink link;
      EXPECT_NE(OpenOrFail(link, settings), nullptr) << "the login has its own password again";
      if (std::string(kase.which) == "mariadb") servers.StopMariaDb();
    }

    // A server the test before stopped answers again.
    DbServers servers(home.Root(), kase.which);
    EXPECT_EQ(servers.AdminSql(kase.which, kase.tables), tables);
  }
}

}  // namespace
}  // namespace vellamora::test
