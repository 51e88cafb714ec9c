/*
 * Carries values between the connection dialog and DbConnectionSettings, decides which kinds and
 * files can be used, and lists the databases of a server. A list entry is the kind less one, so
 * the order of the names is also the numbering of the kinds. The driver questions go through a
 * DbDriverList made afresh for the call. ListServerDatabases asks them before it opens anything,
 * so that only a source with a server behind it costs a connection.
 */
#include "datasource/DbConnectForm.h"

#include <algorithm>
#include <filesystem>

#include "datasource/CDbConnection.h"
#include "datasource/DbConnectionStrings.h"
#include "datasource/DbDriverList.h"
#include "foundation/Files.h"
#include "foundation/TextBuffers.h"
#include "platform/Utf8.h"

namespace vellamora {

const std::vector<std::wstring>& DbKindNames() {
  static const std::vector<std::wstring> names = {
      // clang-format off
      L"Microsoft SQL Server Database", L"Microsoft Access",        L"Microsoft Excel",
      L"MySQL Database",                L"Oracle Database",         L"IBM DB2 Database",
      L"SYBASE Database",               L"INTERBASE Database",      L"Text Database",
      L"dBASE DBF Database",            L"Visual FoxPro Database",
      // clang-format on
  };
  return names;
}

int DbKindEntry(std::int32_t kind) {
  return kind >= kDbSqlServer && kind <= kDbFoxPro ? static_cast<int>(kind) - 1 : -1;
}

std::int32_t DbKindOfEntry(int entry) {
  return entry >= 0 && entry < static_cast<int>(DbKindNames().size()) ? entry + 1 : kDbNone;
}

std::int32_t DbPortOfText(const std::wstring& text) {
  std::size_t start = 0;
  while (start < text.size() && (text[start] == L' ' || text[start] == L'\t')) ++start;
  std::int64_t value = 0;
  std::size_t digits = 0;
  // Stops at the first character that is no digit, so " 3307x" gives 3307 and "-5" has no digits
  // and gives the default. Ten digits at most keep the sum far inside 64 bits.
  for (std::size_t i = start; i < text.size() && text[i] >= L'0' && text[i] <= L'9' && digits < 10; ++i, ++digits)
    value = value * 10 + (text[i] - L'0');
  if (digits == 0 || value < 1 || value > 65535) return kDefaultDbPort;
  return static_cast<std::int32_t>(value);
}

DbConnectFields FieldsOfSettings(const DbConnectionSettings& settings) {
  // The values are matched to DbConnectFields by position alone. Five strings in another order
  // would still compile, so a change to the struct's order must be made here too.
  return {settings.login, settings.password, settings.database, settings.server, std::to_wstring(settings.port)};
}

void StoreConnectFields(DbConnectionSettings& settings, std::int32_t kind, const DbConnectFields& fields) {
  settings.kind = kind;
  settings.login = fields.login;
  settings.password = fields.password;
  settings.server = fields.server;
  settings.port = DbPortOfText(fields.port);
  settings.database = fields.database;
}

bool DbKindIsUsable(std::int32_t kind, const std::function<bool(std::int32_t)>& hasDriver) {
  return kind == kDbExcel || hasDriver(kind);
}

int DbFallbackEntry(int previousEntry, const std::function<bool(std::int32_t)>& hasDriver) {
  // Entry 0 is the SQL Server kind in DbKindNames.
  return hasDriver(kDbSqlServer) ? 0 : previousEntry;
}

bool DbKindHasInstalledDriver(std::int32_t kind) {
  DbDriverList list;
  return HasDriverForKind(list, kind) != 0;
}

bool IsWorkbookFile(const std::wstring& path) {
  const std::string extension = WideToUtf8(GetFileExtensionStr(path));
  if (!EqualIgnoringAsciiCase(extension, "xlsx") && !EqualIgnoringAsciiCase(extension, "xls")) return false;
  std::error_code error;
  // A folder whose name ends in ".xls" is refused. With the error argument, a path that cannot be
  // looked up gives false and not an exception.
  return std::filesystem::is_regular_file(std::filesystem::path(WideToUtf8(path)), error);
}

bool IsFileDatabaseDriver(const DbConnectionSettings& settings) {
  if (const std::optional<std::wstring> source = NamedDataSource(settings))
    return IsFileDatabaseDriverName(ConfiguredDataSourceDriver(*source));
  DbDriverList list;
  FindInstalledDriver(list, DbOpeningFragment(settings.kind));
  const std::vector<std::wstring> drivers = OpeningDrivers(list, settings);
  // OpeningDrivers gives the drivers in the order they are tried, so the first one decides. With
  // none installed the answer is false.
  return !drivers.empty() && IsFileDatabaseDriverName(drivers.front());
}

bool ListServerDatabases(DbLink& link, const DbConnectionSettings& settings, std::vector<std::wstring>& names,
                         std::wstring* failure) {
  names.clear();
  if (failure) failure->clear();
  // These sources count as listed: true with no names, and no connection is opened.
  if (IsDbFileKind(settings.kind) || IsFileDatabaseDriver(settings)) return true;
  // The connection keeps the record by pointer: a copy of its own outlives it here.
  DbConnectionSettings record = settings;
  std::unique_ptr<CDbConnection> connection = OpenDbConnection(link, &record);
  if (!connection && record.database.empty()) {
    // No database chosen yet: PostgreSQL is asked through the one every server has.
    DbDriverList list;
    FindInstalledDriver(list, DbOpeningFragment(record.kind));
    const std::vector<std::wstring> drivers = OpeningDrivers(list, record);
    if (std::any_of(drivers.begin(), drivers.end(),
                    [](const std::wstring& name) { return name.find(L"PostgreSQL") != std::wstring::npos; })) {
      record.database = L"postgres";
      connection = OpenDbConnection(link, &record);
    }
  }
  if (!connection) {
    if (failure) *failure = link.openFailure;
    return false;
  }
  const bool listed = connection->ListDatabases() != 0;
  // The names or the failure text are copied out before the connection is closed and destroyed.
  if (listed) {
    names = connection->databaseNames;
  } else if (failure) {
    *failure = connection->listFailure;
  }
  CloseDbConnection(link, *connection);
  return listed;
}

// With a data source Sales and the choice Orders, the field becomes "DSN=Sales;Database=Orders", a
// text that BuildDsnString can take apart again.
std::wstring DatabaseFieldAfterChoice(const DbConnectionSettings& settings, const std::wstring& chosen) {
  if (chosen.empty()) return settings.database;
  if (const std::optional<std::wstring> source = NamedDataSource(settings))
    return DataSourceDatabaseText({*source, chosen});
  return chosen;
}

}  // namespace vellamora
