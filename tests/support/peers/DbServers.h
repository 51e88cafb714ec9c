#pragma once
// Real database servers for one test (tests/peers/db-servers.sh): MariaDB
// and PostgreSQL 15 on free loopback ports with their data under the test's
// folder, started by the constructor (bounded wait) and stopped by the
// destructor; under ctest taken from the run's pool instead, with nothing
// but a fresh database and login, and given back (support/peers/ServerPool.h).
// And the test's own odbcinst.ini, which unixODBC is pointed at.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/ScopedEnvironment.h"
#include "support/peers/ServerPool.h"

namespace vellamora::test {

class DbServers {
 public:
  // which: "mariadb", "postgres" or "all". Throws std::runtime_error with
  // the servers' logs when they do not start.
  DbServers(const std::filesystem::path& folder, const std::string& which);
  ~DbServers();
  DbServers(const DbServers&) = delete;
  DbServers& operator=(const DbServers&) = delete;

  const std::string& Value(const std::string& key) const;
  int Port(const std::string& key) const { return std::stoi(Value(key)); }
  std::string User() const { return Value("DB_USER"); }
  std::string Password() const { return Value("DB_PASSWORD"); }
  std::string Database() const { return Value("DB_NAME"); }
  // Runs SQL as the servers' administrator (mariadb or psql); its output.
  std::string AdminSql(const std::string& server, const std::string& sql) const;
  // Gives the PostgreSQL database German money conventions for the sessions
  // that begin from now on (lc_monetary de_DE: a point groups thousands, so the
  // money text "12.05" is 1205); throws when the server does not read money so.
  void UseGermanMoney() const;
  // Stops one server now (for tests of a server that went away).
  void StopMariaDb();

 private:
  PeerServers servers_;
};

// The drivers Debian installs, by the names their packages register.
struct OdbcDriverEntry {
  std::string name;
  std::string library;
};
std::vector<OdbcDriverEntry> DebianOdbcDrivers();
OdbcDriverEntry DebianOdbcDriver(const std::string& name);
// Every driver Debian's packages put into /etc/odbcinst.ini, in its order:
// "PostgreSQL ANSI" before "PostgreSQL Unicode", "SQLite" before "SQLite3".
std::vector<OdbcDriverEntry> DebianStockOdbcDrivers();

// A data source of the user's odbc.ini: its name, its driver and its
// attributes (Server, Port, Database, User, Password ...), in order.
struct OdbcDataSourceEntry {
  std::string name;
  std::string driver;
  std::vector<std::pair<std::string, std::string>> attributes;
};

// Writes an odbcinst.ini with the drivers in order and points unixODBC at it
// (ODBCSYSINI, ODBCINSTINI) for the life of the object. The file lives in one
// folder per process (unixODBC reads the folder's name once), removed at exit.
class OdbcDriverConfig {
 public:
  OdbcDriverConfig(const std::filesystem::path& folder, const std::vector<OdbcDriverEntry>& drivers);
  // Rewrites the file with other drivers.
  void Write(const std::vector<OdbcDriverEntry>& drivers);
  // Rewrites odbc.ini (the user's and the system's data sources) with these.
  void WriteDataSources(const std::vector<OdbcDataSourceEntry>& sources);

 private:
  std::filesystem::path folder_;
  ScopedEnvironment sysIni_;
  ScopedEnvironment instIni_;
  ScopedEnvironment odbcIni_;
};

}  // namespace vellamora::test
