#pragma once
// The connection strings of each kind of data source: the form every flow
// uses, the alternative forms, the strings that create a database and the one
// that lists a server's databases. A value holding ";", "{", "}" or "=" is
// put in braces with "}" doubled, so it cannot add or replace an attribute;
// other values stand as typed. For the MySQL and SQL Server kinds a port
// other than the default is added as ";PORT=" (";Port=" for SQL Server), so
// a server on another port can be reached.
#include <cstdint>
#include <optional>
#include <string>

#include "project/DbConnectionSettings.h"

// The value as an attribute value: braced when it needs it, else unchanged.
std::wstring ConnectionStringValue(const std::wstring& value);
// The number of connection-string forms of a kind, 0 for a value that is no kind.
std::int32_t DbConnectionFormCount(std::int32_t kind);
// Form settings.variantIndex of the settings' kind with the driver name;
// empty for a form the kind does not have.
std::wstring BuildConnectionString(const DbConnectionSettings& settings, const std::wstring& driver);
// A data source configured in odbc.ini and a database of its server reached
// through it, as the database field holds them once one of the data source's
// databases was chosen: "DSN=name;Database=database", each value braced when
// it needs it. The data source keeps its own server, port and login.
struct DataSourceDatabase {
  std::wstring dataSource;
  std::wstring database;
};
std::wstring DataSourceDatabaseText(const DataSourceDatabase& source);
// The data source and database such a text names (the keys in any letter
// case, the database left out when it has none); none for any other text,
// such as a bare name or a path.
std::optional<DataSourceDatabase> ParseDataSourceDatabaseText(const std::wstring& text);
// The string that opens the data source configured (odbc.ini) under the
// settings' database name, or the one its text names with the database
// there, which takes the place of the data source's own; with the settings'
// login and password when given.
std::wstring BuildDsnString(const DbConnectionSettings& settings);
// The string that creates a new database or workbook of the kind at the path.
// MySQL connects to "information_schema" with the server, login, password and
// port of the server settings (empty and default when there are none).
std::wstring BuildCreationString(std::int32_t kind, const std::wstring& driver, const std::wstring& path,
                                 const DbConnectionSettings& server);
// The string of the short-lived connection that lists a server's databases;
// empty for the kinds that have none.
std::wstring BuildDatabaseListString(const DbConnectionSettings& settings, const std::wstring& driver);
