#pragma once
// What the connection dialogs show and take: the names of the kinds in their
// list, the settings made from the dialog's fields, and the databases of a
// server for the database-choice dialog. No window here, so every rule of the
// dialogs is checked without a display.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "project/DbConnectionSettings.h"
#include "project/DbLink.h"

namespace vellamora {

// The names of kinds 1 to 11 in list order: entry i stands for kind i + 1.
const std::vector<std::wstring>& DbKindNames();
// The list entry of a kind, -1 for a value that is no kind.
int DbKindEntry(std::int32_t kind);
// The kind of a list entry, 0 for no entry (-1) or one past the list.
std::int32_t DbKindOfEntry(int entry);

// The port field as a port: its leading digits; an empty field, or one that
// is no port (0, above 65535), gives the default port, so a cleared field
// never makes a string with ";PORT=0".
std::int32_t DbPortOfText(const std::wstring& text);

// The five texts of the connection dialog.
struct DbConnectFields {
  std::wstring login;
  std::wstring password;
  std::wstring database;
  std::wstring server;
  std::wstring port;
};

DbConnectFields FieldsOfSettings(const DbConnectionSettings& settings);
// Writes the kind and the five fields into the record; its name, host,
// further text and form index stay as they were.
void StoreConnectFields(DbConnectionSettings& settings, std::int32_t kind, const DbConnectFields& fields);

// Whether choosing a kind is kept: a kind with an installed driver, and the
// workbook kind, which needs none.
bool DbKindIsUsable(std::int32_t kind, const std::function<bool(std::int32_t)>& hasDriver);
// The entry the kind list returns to after a kind without a driver was
// chosen: SQL Server when that kind has a driver, else the entry shown before.
int DbFallbackEntry(int previousEntry, const std::function<bool(std::int32_t)>& hasDriver);
// HasDriverForKind on a fresh driver list.
bool DbKindHasInstalledDriver(std::int32_t kind);

// The file kinds, whose Browse picks a file instead of a server's database.
inline bool IsDbFileKind(std::int32_t kind) { return kind == kDbAccess || kind == kDbExcel; }

// Whether the path names a workbook file that is there (".xls" or ".xlsx",
// in any letter case): the workbook kind reads it without a driver.
bool IsWorkbookFile(const std::wstring& path);

// Whether the driver the settings would open first is one of file databases
// (SQLite's), whose "server" holds no databases to list: for a data source of
// odbc.ini, the driver it names.
bool IsFileDatabaseDriver(const DbConnectionSettings& settings);

// The databases of the server the settings name, read over a connection that
// is closed again at once. Empty for the file kinds and SQLite. A source that does not
// open, or a server that does not list, gives false with the driver's text
// in *failure (never the password).
bool ListServerDatabases(DbLink& link, const DbConnectionSettings& settings, std::vector<std::wstring>& names,
                         std::wstring* failure);

// What the database field holds once the database-choice dialog, run on the
// settings, has ended with OK: a database of the data source the settings
// name, reached through that data source (DataSourceDatabaseText), whose own
// server and login a bare database name would lose; else the database chosen;
// the field as it was when none was chosen.
std::wstring DatabaseFieldAfterChoice(const DbConnectionSettings& settings, const std::wstring& chosen);

}  // namespace vellamora
