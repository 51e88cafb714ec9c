// The installed ODBC drivers as the installer lists them, each with the
// library its section names, read from the test's own odbcinst.ini.
#include <gtest/gtest.h>

#include "datasource/OdbcEnvironment.h"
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

}  // namespace
