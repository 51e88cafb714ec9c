#pragma once
// What the database tests share: settings for the real engines, a table of
// every kind of value, and reading a whole table through a cursor.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "datasource/CDbConnection.h"
#include "platform/Utf8.h"
#include "support/peers/DbServers.h"

namespace vellamora::test {

// The program runs in the user's locale (GTK sets it at start-up), and the
// driver manager talks to drivers without wide entry points (SQLite3) in
// that locale's character set: tests take a UTF-8 one as the program would.
class Utf8Locale {
 public:
  Utf8Locale() : old_(std::setlocale(LC_CTYPE, nullptr)) { std::setlocale(LC_CTYPE, "C.UTF-8"); }
  ~Utf8Locale() { std::setlocale(LC_CTYPE, old_.c_str()); }

 private:
  std::string old_;
};

// The servers' login and database on the loopback port of the server's key.
inline DbConnectionSettings ServerSettings(const DbServers& servers, std::int32_t kind, const std::string& portKey) {
  DbConnectionSettings settings;
  settings.kind = kind;
  settings.server = L"127.0.0.1";
  settings.port = servers.Port(portKey);
  settings.database = Utf8ToWide(servers.Database());
  settings.login = Utf8ToWide(servers.User());
  settings.password = Utf8ToWide(servers.Password());
  return settings;
}

inline DbConnectionSettings MariaDbSettings(const DbServers& servers) {
  return ServerSettings(servers, kDbMySql, "MARIADB_PORT");
}

// PostgreSQL is reached as the SQL Server kind, whose fragment its driver's name counts for.
inline DbConnectionSettings PostgresSettings(const DbServers& servers) {
  return ServerSettings(servers, kDbSqlServer, "POSTGRES_PORT");
}

// A data source of the user's odbc.ini on the servers' MariaDB or PostgreSQL,
// with their loopback port, database and login.
inline OdbcDataSourceEntry MariaDbDataSource(const std::string& name, const DbServers& servers) {
  return {name,
          "MariaDB Unicode",
          {{"Server", "127.0.0.1"},
           {"Port", servers.Value("MARIADB_PORT")},
           {"Database", servers.Database()},
           {"User", servers.User()},
           {"Password", servers.Password()}}};
}

inline OdbcDataSourceEntry PostgresDataSource(const std::string& name, const DbServers& servers) {
  return {name,
          "PostgreSQL Unicode",
          {{"Servername", "127.0.0.1"},
           {"Port", servers.Value("POSTGRES_PORT")},
           {"Database", servers.Database()},
           {"Username", servers.User()},
           {"Password", servers.Password()}}};
}

inline DbConnectionSettings SqliteSettings(const std::filesystem::path& file) {
  DbConnectionSettings settings;
  settings.kind = kDbSqlServer;
  settings.database = Utf8ToWide(file.string());
  return settings;
}

// Opens the source; a failure fails the test with the driver's words.
inline std::unique_ptr<CDbConnection> OpenOrFail(DbLink& link, DbConnectionSettings& settings) {
  auto connection = OpenDbConnection(link, &settings);
  if (!connection) ADD_FAILURE() << WideToUtf8(link.openFailure);
  return connection;
}

// Every row of the table as texts, column names first.
inline std::vector<std::vector<std::wstring>> ReadWholeTable(CDbConnection& connection, const std::wstring& name) {
  std::vector<std::vector<std::wstring>> rows;
  CDbTable* table = connection.OpenTable(name);
  if (!table) return rows;
  table->ReadColumnNames();
  rows.push_back(table->columnNames);
  if (table->MoveFirst()) {
    while (!table->IsEOF()) {
      std::vector<std::wstring> row;
      table->ReadRow(row);
      rows.push_back(row);
      table->MoveNext();
    }
  }
  connection.CloseTable(table);
  return rows;
}

}  // namespace vellamora::test
