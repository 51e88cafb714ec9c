// The installed ODBC drivers as the installer lists them, each with the
// library its section names, read from the test's own odbcinst.ini.
#include <gtest/gtest.h>

#include "datasource/DbDriverList.h"
#include "datasource/OdbcEnvironment.h"
#include "project/DbConnectionSettings.h"
#include "support/peers/DbServers.h"
#include "support/TestHome.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

std::vector<std::pair<std::wstring, std::wstring>> Listed() {
  std::vector<std::pair<std::wstring, std::wstring>> listed;
  for (const InstalledOdbcDriver& driver : ListOdbcDrivers()) listed.emplace_back(driver.name, driver.library);
  return listed;
}

TEST(ListOdbcDrivers, NamesInTheInstallersOrderWithTheirLibraries) {
  TestHome home;
  OdbcDriverConfig drivers(
      home.Root() / "odbc",
      {{"SQL Server Native", "/opt/a/libsqlsrv.so"}, {"MariaDB Unicode", "/usr/lib/libmaodbc.so"}, {"No library", ""}});
  EXPECT_EQ(Listed(),
            (std::vector<std::pair<std::wstring, std::wstring>>{{L"SQL Server Native", L"/opt/a/libsqlsrv.so"},
                                                                {L"MariaDB Unicode", L"/usr/lib/libmaodbc.so"},
                                                                {L"No library", L""}}));
  // The same names the driver search reads, in the same order.
  std::vector<std::wstring> names;
  for (const auto& [name, library] : Listed()) names.push_back(name);
  EXPECT_EQ(names, InstalledOdbcDrivers());

  // Read afresh every time: a driver installed meanwhile is listed.
  drivers.Write({{"SQLite3", "/usr/lib/libsqlite3odbc.so"}});
  EXPECT_EQ(Listed(),
            (std::vector<std::pair<std::wstring, std::wstring>>{{L"SQLite3", L"/usr/lib/libsqlite3odbc.so"}}));
  drivers.Write({});
  EXPECT_TRUE(ListOdbcDrivers().empty());
}

// The driver choice reads the installer's list with each driver's library: a
// driver left behind by a removed package (its library no longer there) is
// tried after every driver that can load, whatever its place in the list.
TEST(ListOdbcDrivers, TheDriverChoicePutsADriverWithoutItsLibraryLast) {
  TestHome home;
  const OdbcDriverEntry mariadb = DebianOdbcDriver("MariaDB Unicode");
  OdbcDriverConfig drivers(home.Root() / "odbc", {{"MySQL ODBC 8.0 Unicode Driver", "/nonexistent/libmyodbc8w.so"},
                                                  {"MySQL by name", "libmyodbc-by-name.so"},
                                                  mariadb});
  // A library named without a path is the loader's to find: it keeps its place.
  DbDriverList list;
  FindInstalledDriver(list, DbOpeningFragment(kDbMySql));
  EXPECT_EQ(list.driver, L"MySQL by name");
  EXPECT_EQ(list.matches,
            (std::vector<std::wstring>{L"MySQL by name", L"MariaDB Unicode", L"MySQL ODBC 8.0 Unicode Driver"}));
  EXPECT_EQ(HasDriverForKind(list, kDbMySql), 1);
  // With the stale entry alone it is still the kind's driver: the user learns from the opening why it fails.
  drivers.Write({{"MySQL ODBC 8.0 Unicode Driver", "/nonexistent/libmyodbc8w.so"}});
  DbDriverList alone;
  FindInstalledDriver(alone, DbOpeningFragment(kDbMySql));
  EXPECT_EQ(alone.driver, L"MySQL ODBC 8.0 Unicode Driver");
}

}  // namespace
