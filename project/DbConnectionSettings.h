#pragma once
// The settings of one data source, as the project's database rules and the
// recipient-source page keep them.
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

struct DbConnectionSettings {
  std::wstring name;
  std::int32_t kind = kDbNone;  // a DbKind
  std::wstring login;
  std::wstring password;
  std::wstring server;
  std::wstring database;  // database name, or the path of a file data source
  std::wstring host;
  std::int32_t port = 3306;
};

inline void CopyDbConnectionSettings(DbConnectionSettings& target, const DbConnectionSettings& source) {
  target = source;
}
