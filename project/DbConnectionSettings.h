#pragma once
// The settings of one data source: which kind it is, where it is and how to
// log in. The project's database rules, every rule set and the connection
// dialogs each keep one; copies carry every field.
#include <cstdint>
#include <string>

// The kind of a data source, stored in project files as its number.
enum DbKind : std::int32_t {
  kDbNone = 0,
  kDbSqlServer = 1,
  kDbAccess = 2,
  kDbExcel = 3,
  kDbMySql = 4,
  kDbOracle = 5,
  kDbDb2 = 6,
  kDbSybase = 7,
  kDbInterBase = 8,
  kDbText = 9,
  kDbDBase = 10,
  kDbFoxPro = 11,
};

// The port a record starts with; the connection strings leave it out when it is this one.
inline constexpr std::int32_t kDefaultDbPort = 3306;

struct DbConnectionSettings {
  std::wstring name;
  std::int32_t kind = kDbSqlServer;  // a DbKind
  std::wstring login;
  std::wstring password;
  std::wstring server;
  std::wstring database;  // database name, or the path of a file data source
  std::wstring host;      // kept and copied; no connection string uses it
  std::int32_t port = kDefaultDbPort;
  std::wstring extra;
  // Which of the kind's connection-string forms is built, and how many it has.
  std::int32_t variantIndex = 0;
  std::int32_t variantCount = 0;

  bool operator==(const DbConnectionSettings&) const = default;
};

inline void CopyDbConnectionSettings(DbConnectionSettings& target, const DbConnectionSettings& source) {
  target = source;
}
