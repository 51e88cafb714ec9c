#include "support/peers/DbServers.h"

#include <sys/stat.h>
#include <odbcinst.h>
#include <unistd.h>

#include <cstdlib>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/ChildProcess.h"

namespace vellamora::test {

namespace {
constexpr int kMariaDbStopMilliseconds = 60000;
constexpr const char* kDriverFolder = "/usr/lib/x86_64-linux-gnu/odbc/";
}  // namespace

DbServers::DbServers(const std::filesystem::path& folder, const std::string& which)
    : servers_(PassableFolder(folder) / "db-servers", "db-" + which, "db-servers.sh", {which}, "READY") {}

DbServers::~DbServers() = default;

const std::string& DbServers::Value(const std::string& key) const { return servers_.Value(key); }

std::string DbServers::AdminSql(const std::string& server, const std::string& sql) const {
  ProcessResult result;
  if (server == "mariadb") {
    result = RunProcess(
        {"mariadb", "--no-defaults", "--socket=" + Value("MARIADB_SOCKET"), "-uroot", "-N", "-B", "-e", sql}, 30000);
  } else {
    result = RunProcess(
        {"runuser", "-u", "postgres", "--", "psql", "-h", Value("POSTGRES_SOCKET_DIR"), "-p", Value("POSTGRES_PORT"),
         "-U", "postgres", "-d", Database(), "-At", "-v", "ON_ERROR_STOP=1", "-c", sql},
        30000);
  }
  if (result.exitCode != 0) throw std::runtime_error("administrator SQL failed: " + result.output);
  return result.output;
}

void DbServers::UseGermanMoney() const {
  AdminSql("postgres", "ALTER DATABASE " + Database() + " SET lc_monetary TO 'de_DE'");
  const std::string read = AdminSql("postgres", "SELECT CAST(CAST('12.05' AS MONEY) AS NUMERIC)");
  if (read != "1205.00\n") throw std::runtime_error("the German money conventions read 12.05 as " + read);
}

void DbServers::StopMariaDb() {
  RunProcess({"mariadb-admin", "--no-defaults", "--socket=" + Value("MARIADB_SOCKET"), "-uroot", "shutdown"},
             kMariaDbStopMilliseconds);
}

std::vector<OdbcDriverEntry> DebianOdbcDrivers() {
  return {{"MariaDB Unicode", std::string(kDriverFolder) + "libmaodbc.so"},
          {"PostgreSQL Unicode", std::string(kDriverFolder) + "psqlodbcw.so"},
          {"SQLite3", std::string(kDriverFolder) + "libsqlite3odbc.so"}};
}

std::vector<OdbcDriverEntry> DebianStockOdbcDrivers() {
  return {{"PostgreSQL ANSI", std::string(kDriverFolder) + "psqlodbca.so"},
          {"PostgreSQL Unicode", std::string(kDriverFolder) + "psqlodbcw.so"},
          {"MariaDB Unicode", std::string(kDriverFolder) + "libmaodbc.so"},
          // The SQLite 2 driver's package is not installed: its entry names a library that is not there.
          {"SQLite", std::string(kDriverFolder) + "libsqliteodbc.so"},
          {"SQLite3", std::string(kDriverFolder) + "libsqlite3odbc.so"}};
}

OdbcDriverEntry DebianOdbcDriver(const std::string& name) {
  for (const auto& entry : DebianOdbcDrivers()) {
    if (entry.name == name) return entry;
  }
  throw std::runtime_error("no Debian ODBC driver named " + name);
}

namespace {
// unixODBC keeps the first configuration folder it reads for the life of the
// process, so every test of a process shares one and rewrites its files.
std::filesystem::path ProcessOdbcFolder() {
  // Kept alive until the exit handler has removed the folder.
  static const std::filesystem::path* folder = [] {
    // Not under a test home: the first test's home goes with that test.
    auto* path =
        new std::filesystem::path(std::filesystem::path("/tmp") / ("vellamora-odbc-" + std::to_string(::getpid())));
    std::filesystem::create_directories(*path);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*folder, ignored);
    });
    return path;
  }();
  return *folder;
}
}  // namespace

OdbcDriverConfig::OdbcDriverConfig(const std::filesystem::path&, const std::vector<OdbcDriverEntry>& drivers)
    : folder_(ProcessOdbcFolder()),
      sysIni_("ODBCSYSINI", folder_.string()),
      instIni_("ODBCINSTINI", "odbcinst.ini"),
      odbcIni_("ODBCINI", (folder_ / "odbc.ini").string()) {
  std::ofstream(folder_ / "odbc.ini") << "";
  Write(drivers);
}

void OdbcDriverConfig::WriteDataSources(const std::vector<OdbcDataSourceEntry>& sources) {
  const std::string path = (folder_ / "odbc.ini").string();
  {
    std::ofstream ini(path, std::ios::trunc);
    for (const auto& source : sources) {
      ini << "[" << source.name << "]\nDriver=" << source.driver << "\n";
      for (const auto& [key, value] : source.attributes) ini << key << "=" << value << "\n";
      ini << "\n";
    }
  }
  // unixODBC keeps what it read of the file for a while; a write through it
  // lets that go, so that a data source an earlier test of the process named
  // alike is read anew (its server's port, its database).
  if (!sources.empty())
    ::SQLWritePrivateProfileString(sources.front().name.c_str(), "Driver", sources.front().driver.c_str(),
                                   path.c_str());
}

void OdbcDriverConfig::Write(const std::vector<OdbcDriverEntry>& drivers) {
  std::ofstream ini(folder_ / "odbcinst.ini", std::ios::trunc);
  for (const auto& driver : drivers) {
    ini << "[" << driver.name << "]\nDescription=" << driver.name << "\nDriver=" << driver.library
        << "\nUsageCount=1\n\n";
  }
}

}  // namespace vellamora::test
