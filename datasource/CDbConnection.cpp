#include "datasource/CDbConnection.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <optional>
#include <set>

#include "datasource/DbConnectionStrings.h"
#include "datasource/DbErrorReports.h"
#include "foundation/CXLockManager.h"
#include "foundation/TextBuffers.h"
#include <filesystem>
#include "project/XlsWorkbookWriter.h"
#include "platform/ZipArchive.h"
#include "platform/Utf8.h"
#include "foundation/Files.h"

using vellamora::OdbcFailure;
using vellamora::OdbcStatement;

namespace {

// The database layer's objects are made and released under lock kind 5,
// never held across a driver call.
template <typename T, typename... Arguments>
std::unique_ptr<T> MakeLocked(Arguments&&... arguments) {
  CXLockManager* locks = GetLockManager();
  if (locks) locks->Lock(5);
  std::unique_ptr<T> made;
  try {
    made = std::make_unique<T>(std::forward<Arguments>(arguments)...);
  } catch (...) {
    if (locks) locks->Unlock(5);
    throw;
  }
  if (locks) locks->Unlock(5);
  return made;
}

bool IsKind(std::int32_t kind) { return kind >= kDbSqlServer && kind <= kDbFoxPro; }

// What PostgreSQL's driver is told beside the settings. It would take a whole
// result into memory before handing over its first row: it fetches through a
// cursor of the server instead, a block of rows at a time, which holds a unit
// of work open while a table is read; and a statement that fails undoes itself
// alone, not that unit with the cursors of the tables open in it.
std::wstring DriverOptions(const std::wstring& driver) {
  if (driver.find(L"PostgreSQL") == std::wstring::npos) return L"";
  return L";UseDeclareFetch=1;Fetch=" + std::to_wstring(kRowsPerServerFetch) + L";Protocol=7.4-2";
}

// A connection string with the driver's options, when there is a string.
std::wstring WithDriverOptions(const std::wstring& text, const std::wstring& driver) {
  return text.empty() ? text : text + DriverOptions(driver);
}

std::wstring FailureText(const OdbcFailure& error) {
  std::wstring text;
  for (const auto& record : error.records) {
    if (!text.empty()) text += L"\n";
    text += L"[" + record.sqlState + L"] " + record.text;
  }
  return text.empty() ? OdbcResultText(error.code) : text;
}

}  // namespace

std::uint64_t ParseSizeText(const std::wstring& text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == L' ') ++at;
  std::size_t end = text.find(L' ', at);
  const std::wstring number = text.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at);
  double value = 0;
  try {
    std::size_t used = 0;
    value = std::stod(number, &used);
    if (used != number.size()) return 0;
  } catch (const std::exception&) {
    return 0;
  }
  std::wstring unit;
  if (end != std::wstring::npos) {
    std::size_t unitStart = text.find_first_not_of(L' ', end);
    if (unitStart != std::wstring::npos) unit = text.substr(unitStart, text.find(L' ', unitStart) - unitStart);
  }
  for (auto& c : unit) c = static_cast<wchar_t>(std::towlower(c));
  double factor;
  if (unit.empty()) {
    factor = 1;  // a bare number is a count of bytes
  } else if (unit == L"kb") {
    factor = 1024;
  } else if (unit == L"mb") {
    factor = 1048576;
  } else if (unit == L"gb") {
    factor = 1073741824;
  } else {
    return 0;
  }
  const double bytes = value * factor;
  return bytes > 0 ? static_cast<std::uint64_t>(bytes) : 0;
}

CDbConnection::CDbConnection() : driverList(std::make_unique<DbDriverList>()) {}

CDbConnection::~CDbConnection() {
  // The cursors point into the workbook's sheets: they go first.
  openTables.clear();
  workbook.reset();
  odbc.reset();
}

void CDbConnection::ReadDriverFacts() {
  dbmsName = odbc->InfoText(SQL_DBMS_NAME);
  std::wstring quote = odbc->InfoText(SQL_IDENTIFIER_QUOTE_CHAR);
  // A driver that has no quote character answers with a blank.
  identifierQuote = quote.empty() || quote == L" " ? L"\"" : quote;
  // MariaDB's driver turns each text into UTF-16 with a converter of its own
  // made for every value; its UTF-8 bytes are read straight instead, once
  // the driver is seen to hand them over unchanged.
  narrowUtf8 = false;
  if (dbmsName.find(L"MySQL") != std::wstring::npos || dbmsName.find(L"MariaDB") != std::wstring::npos) {
    try {
      OdbcStatement probe(*odbc);
      probe.ExecuteDirect(L"SELECT CAST(X'D0AFF09F9880' AS CHAR CHARACTER SET utf8mb4)");
      char bytes[16] = {};
      SQLLEN length = 0;
      if (probe.Fetch() && SQL_SUCCEEDED(SQLGetData(probe.Get(), 1, SQL_C_CHAR, bytes, sizeof bytes, &length)) &&
          length == 6)
        narrowUtf8 = std::string(bytes, 6) == "\xD0\xAF\xF0\x9F\x98\x80";
    } catch (const OdbcFailure&) {
      narrowUtf8 = false;
    }
  }
}

std::wstring CDbConnection::QuoteIdentifier(const std::wstring& name) const {
  const std::wstring open = identifierQuote == L"[" ? L"[" : identifierQuote;
  const std::wstring close = identifierQuote == L"[" ? L"]" : identifierQuote;
  std::wstring quoted = open;
  for (wchar_t c : name) {
    quoted += c;
    if (close.size() == 1 && c == close[0]) quoted += c;
  }
  return quoted + close;
}

bool CDbConnection::RunStatement(const std::wstring& statement, bool showErrors) {
  // A fixed statement may change a table's definition: its columns are read again when next written.
  moneyColumns_.clear();
  try {
    if (!odbc)
      throw OdbcFailure(SQL_INVALID_HANDLE, {{L"08003", 0, L"The data source has no database connection"}}, L"");
    OdbcStatement handle(*odbc);
    handle.ExecuteDirect(statement);
    return true;
  } catch (const OdbcFailure& error) {
    if (showErrors) ShowDatabaseError(error, L"");
    return false;
  }
}

bool CDbConnection::RunBound(const std::wstring& statement, const std::vector<vellamora::OdbcParameter>& values,
                             SQLLEN* changed, bool showErrors) {
  try {
    if (!odbc)
      throw OdbcFailure(SQL_INVALID_HANDLE, {{L"08003", 0, L"The data source has no database connection"}}, L"");
    OdbcStatement handle(*odbc);
    handle.Prepare(statement);
    handle.Bind(values);
    handle.Execute();
    if (changed) *changed = handle.RowCount();
    return true;
  } catch (const OdbcFailure& error) {
    if (showErrors) ShowDatabaseError(error, L"");
    return false;
  }
}

// --- catalog ----------------------------------------------------------------

namespace {

struct CatalogTable {
  std::wstring schema;
  std::wstring name;
};

// The source's tables ("TABLE" exactly: no views, no system tables), with
// their schemas. A driver of an engine with catalogs may list every
// database's tables unless told the current one (MariaDB's does, whichever
// kind the source was chosen as), and a table of another one would not open
// by its name; SQLite's has none, and its database name is its file.
std::vector<CatalogTable> ReadCatalogTables(const vellamora::OdbcConnection& connection) {
  OdbcStatement tables(connection);
  const bool catalogs = connection.InfoText(SQL_CATALOG_NAME) == L"Y";
  std::u16string catalog = vellamora::ToOdbcText(catalogs ? connection.InfoText(SQL_DATABASE_NAME) : L"");
  tables.Check(SQLTablesW(tables.Get(), catalog.empty() ? nullptr : vellamora::OdbcChars(catalog),
                          static_cast<SQLSMALLINT>(catalog.size()), nullptr, 0, nullptr, 0, nullptr, 0));
  std::vector<CatalogTable> found;
  std::wstring schema, name, type;
  while (tables.Fetch()) {
    if (!tables.GetText(2, schema)) schema.clear();
    tables.GetText(3, name);
    tables.GetText(4, type);
    if (type == L"TABLE") found.push_back({schema, name});
  }
  return found;
}

// The tables of PostgreSQL that the search path reaches by their names alone,
// as "schema" and "table" joined by a zero character.
std::set<std::wstring> TablesOnSearchPath(const vellamora::OdbcConnection& connection) {
  OdbcStatement visible(connection);
  visible.ExecuteDirect(
      L"SELECT n.nspname, c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = "
      L"c.relnamespace WHERE pg_catalog.pg_table_is_visible(c.oid) AND n.nspname NOT IN ('pg_catalog', "
      L"'information_schema')");
  std::set<std::wstring> found;
  std::wstring schema, name;
  while (visible.Fetch())
    if (visible.GetText(1, schema) && visible.GetText(2, name)) found.insert(schema + L'\0' + name);
  return found;
}

}  // namespace

void CDbConnection::ReadTableNames() {
  const std::vector<CatalogTable> tables = ReadCatalogTables(*odbc);
  tableNames.clear();
  schemaTables.clear();
  // PostgreSQL lists the tables of every schema: one that the search path
  // does not reach is named with its schema, which every statement then uses.
  const bool postgres = dbmsName.find(L"PostgreSQL") != std::wstring::npos;
  const std::set<std::wstring> onPath = postgres ? TablesOnSearchPath(*odbc) : std::set<std::wstring>();
  for (const CatalogTable& table : tables) {
    if (!postgres || table.schema.empty() || onPath.count(table.schema + L'\0' + table.name)) {
      tableNames.push_back(table.name);
      continue;
    }
    const std::wstring listed = table.schema + L"." + table.name;
    schemaTables[listed] = {table.schema, table.name};
    tableNames.push_back(listed);
  }
}

std::wstring CDbConnection::QuoteTableName(const std::wstring& name) const {
  const auto found = schemaTables.find(name);
  if (found == schemaTables.end()) return QuoteIdentifier(name);
  return QuoteIdentifier(found->second.first) + L"." + QuoteIdentifier(found->second.second);
}

std::wstring CDbConnection::StatisticsFor(const std::wstring& table, std::vector<std::wstring>& parameters) const {
  const std::wstring quoted = QuoteTableName(table);
  parameters.clear();
  // Reached as the SQL Server kind, PostgreSQL and SQLite answer from their own catalogs.
  if (kind == kDbSqlServer && dbmsName.find(L"PostgreSQL") != std::wstring::npos) {
    parameters = {quoted, quoted};
    return L"SELECT pg_total_relation_size(CAST(? AS regclass)) AS \"size\", (SELECT COUNT(*) FROM " + quoted +
           L") AS \"rows\", (SELECT COUNT(*) FROM pg_attribute WHERE attrelid = CAST(? AS regclass) AND attnum > 0 "
           L"AND NOT attisdropped) AS \"columns\"";
  }
  if (kind == kDbSqlServer && dbmsName.find(L"SQLite") != std::wstring::npos) {
    // SQLite keeps no size per table: the size stays 0.
    parameters = {table};
    return L"SELECT 0 AS \"size\", (SELECT COUNT(*) FROM " + quoted +
           L") AS \"rows\", (SELECT COUNT(*) FROM pragma_table_info(?)) AS \"columns\"";
  }
  switch (kind) {
    case kDbSqlServer:
    case kDbSybase: {
      std::wstring head =
          kind == kDbSqlServer
              ? L"SELECT t.Name AS TableName, s.Name AS SchemaName,\tp.Rows AS RowCounts, SUM(a.total_pages) * 8 AS "
                L"TotalSpaceKB, SUM(a.used_pages) * 8 AS UsedSpaceKB, (SUM(a.total_pages) - SUM(a.used_pages)) * 8 AS "
                L"UnusedSpaceKB\r\n,"
              : L"SELECT t.Name AS TableName, s.Name AS SchemaName,\tp.Rows AS RowCounts, SUM(a.total_pages) * 8 * "
                L"1024 AS TotalSpace,\r\n";
      parameters = {table, table};
      return head +
             L"(SELECT Count(*) FROM INFORMATION_SCHEMA.Columns where TABLE_NAME = ?) as ColumnCount FROM\tsys.tables "
             L"t INNER JOIN sys.indexes i ON t.object_id = i.object_id INNER JOIN sys.partitions p ON i.object_id = "
             L"p.object_id AND i.index_id = p.index_id\tINNER JOIN sys.allocation_units a ON p.partition_id = "
             L"a.container_id\r\nLEFT OUTER JOIN sys.schemas s ON t.schema_id = s.schema_id WHERE\tt.Name NOT LIKE "
             L"'dt%' AND t.is_ms_shipped = 0 AND i.object_id > 255 AND t.Name = ? GROUP BY t.Name, s.Name, "
             L"p.Rows\tORDER BY t.Name; ";
    }
    case kDbMySql:
      // Only the connection's own database: a table of the same name elsewhere must not answer.
      parameters = {table, table};
      return L"SELECT table_name AS 'table', (SELECT COUNT(*) FROM " + quoted +
             L") AS 'rows', (SELECT COUNT(*) FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
             L"TABLE_NAME = ?) as 'columns',  (data_length + index_length) as 'Size' FROM information_schema.TABLES  "
             L"WHERE (table_name=? AND table_schema = DATABASE());";
    case kDbOracle:
      parameters = {table, table, table, table};
      return L"SELECT (SELECT NVL(SUM(s.bytes), 0) FROM dba_segments s WHERE (s.segment_name = ? AND s.segment_type "
             L"IN ('TABLE', 'TABLE PARTITION', 'TABLE SUBPARTITION')) OR (s.segment_name IN (SELECT index_name FROM "
             L"dba_indexes WHERE table_name = ?) AND s.segment_type IN ('INDEX', 'INDEX PARTITION', 'INDEX "
             L"SUBPARTITION')) OR (s.segment_name IN (SELECT segment_name FROM dba_lobs WHERE table_name = ? UNION "
             L"SELECT index_name FROM dba_lobs WHERE table_name = ?) AND s.segment_type IN ('LOBSEGMENT', 'LOB "
             L"PARTITION', 'LOBINDEX'))) AS \"size\", (SELECT COUNT(*) FROM " +
             quoted +
             L") AS \"rows\", (SELECT COUNT(*) FROM user_tab_columns WHERE table_name = ?) AS \"columns\" FROM dual";
    case kDbDb2:
      parameters = {table, table};
      return L"SELECT (SELECT SUM(a.DATA_OBJECT_P_SIZE + a.INDEX_OBJECT_P_SIZE + a.LONG_OBJECT_P_SIZE + "
             L"a.LOB_OBJECT_P_SIZE + a.XML_OBJECT_P_SIZE) FROM SYSIBMADM.ADMINTABINFO a JOIN SYSCAT.TABLES t ON "
             L"a.TABNAME = t.TABNAME WHERE t.TABNAME = ?) AS TOTAL_SIZE, (SELECT COUNT(*) FROM " +
             quoted +
             L") AS \"rows\", (SELECT COUNT(*) FROM INFORMATION_SCHEMA.Columns WHERE TABLE_NAME = ?) AS "
             L"\"columns\" FROM SYSIBM.SYSDUMMY1";
    default: return L"";
  }
}

bool CDbConnection::ReadStatistics(const std::wstring& table, std::uint64_t& size, std::uint64_t& rows,
                                   std::uint64_t& columnsValue) {
  std::vector<std::wstring> parameters;
  const std::wstring statement = StatisticsFor(table, parameters);
  if (statement.empty() || !odbc) return false;
  const bool ownCatalog =
      dbmsName.find(L"PostgreSQL") != std::wstring::npos || dbmsName.find(L"SQLite") != std::wstring::npos;
  const bool sqlServer = kind == kDbSqlServer && !ownCatalog;
  const wchar_t* sizeField = sqlServer           ? L"TotalSpaceKB"
                             : kind == kDbSybase ? L"TotalSpace"
                             : kind == kDbMySql  ? L"Size"
                             : kind == kDbDb2    ? L"TOTAL_SIZE"
                                                 : L"size";
  const wchar_t* rowsField = sqlServer || kind == kDbSybase ? L"RowCounts" : L"rows";
  const wchar_t* columnsField = sqlServer || kind == kDbSybase ? L"ColumnCount" : L"columns";
  OdbcStatement reader(*odbc);
  reader.Prepare(statement);
  std::vector<const std::wstring*> bound;
  for (const auto& value : parameters) bound.push_back(&value);
  reader.BindTexts(bound);
  reader.Execute();
  std::vector<std::wstring> names;
  const SQLSMALLINT count = reader.ColumnCount();
  for (SQLUSMALLINT number = 1; number <= count; ++number) names.push_back(reader.Describe(number).name);
  const bool found = reader.Fetch();
  auto field = [&](const wchar_t* name) -> std::uint64_t {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] != name || !found) continue;
      std::wstring text;
      return reader.GetText(static_cast<SQLUSMALLINT>(i + 1), text) ? ParseSizeText(text) : 0;
    }
    throw OdbcFailure(SQL_ERROR, {{L"HY000", 0, std::wstring(L"The statistics of the table give no ") + name}},
                      odbc->InfoText(SQL_DRIVER_NAME));
  };
  size = field(sizeField);
  if (sqlServer) size *= 1024;  // the engine counts kilobytes
  rows = field(rowsField);
  columnsValue = field(columnsField);
  return true;
}

std::int32_t CDbConnection::ListTables() {
  if (kind == kDbExcel) {
    // The sheets read from the file, then those created since.
    std::vector<std::wstring> names;
    if (workbook) {
      workbook->ListTables();
      names = workbook->TableNames();
    }
    for (const auto& table : openTables) {
      if (table->createdSheet) names.push_back(table->tableName);
    }
    tableNames = std::move(names);
    return 1;
  }
  if (!odbc) return 0;
  try {
    ReadTableNames();
    tableSizes.clear();
    rowCounts.clear();
    columnCounts.clear();
    std::vector<std::wstring> parameters;
    if (StatisticsFor(L"", parameters).empty()) return 1;
    for (const auto& table : tableNames) {
      std::uint64_t size = 0, rows = 0, columnsValue = 0;
      ReadStatistics(table, size, rows, columnsValue);
      tableSizes.push_back(size);
      rowCounts.push_back(static_cast<std::int32_t>(std::min<std::uint64_t>(rows, INT32_MAX)));
      columnCounts.push_back(static_cast<std::int32_t>(std::min<std::uint64_t>(columnsValue, INT32_MAX)));
    }
    return 1;
  } catch (const OdbcFailure& error) {
    CollectAdoErrors(error);
    ShowDatabaseErrorDetails(error);
    return 0;
  }
}

std::int32_t CDbConnection::ListDatabases() {
  listFailure.clear();
  if (!settings) return 0;
  if (settings->kind == kDbAccess || settings->kind == kDbExcel) return 1;
  if (odbc && dbmsName.find(L"PostgreSQL") != std::wstring::npos) {
    // PostgreSQL has neither "information_schema" as a database nor SHOW DATABASES: its catalog tells.
    try {
      OdbcStatement statement(*odbc);
      statement.ExecuteDirect(
          L"SELECT datname FROM pg_database WHERE NOT datistemplate AND datallowconn ORDER BY datname");
      std::vector<std::wstring> names;
      std::wstring name;
      while (statement.Fetch()) {
        statement.GetText(1, name);
        names.push_back(name);
      }
      databaseNames = std::move(names);
      return 1;
    } catch (const OdbcFailure& error) {
      CollectAdoErrors(error);
      ShowDatabaseErrorDetails(error);
      return 0;
    }
  }
  // A data source names its server itself, which the settings do not: its
  // own connection asks. Any other asks over a connection of its own to the
  // settings' server.
  std::unique_ptr<vellamora::OdbcConnection> second;
  if (!throughDataSource) {
    FindInstalledDriver(*driverList,
                        DbCheckingFragment(settings->kind == kDbSqlServer ? kDbSqlServer : settings->kind));
    const std::wstring text = BuildDatabaseListString(*settings, driverList->driver);
    try {
      if (text.empty()) return 0;
      second = std::make_unique<vellamora::OdbcConnection>();
      second->SetSecret(settings->password);
      second->Connect(text);
    } catch (const OdbcFailure& error) {
      listFailure = FailureText(error);
      return 0;
    }
  } else if (!odbc) {
    return 0;
  }
  vellamora::OdbcConnection& lister = second ? *second : *odbc;
  try {
    OdbcStatement statement(lister);
    statement.ExecuteDirect(L"SHOW DATABASES");
    const SQLSMALLINT columns = statement.ColumnCount();
    SQLUSMALLINT field = 0;
    for (SQLUSMALLINT number = 1; number <= columns; ++number) {
      if (statement.Describe(number).name == L"Database") field = number;
    }
    if (field == 0) {
      throw OdbcFailure(SQL_ERROR, {{L"HY000", 0, L"The list of databases has no field Database"}},
                        lister.InfoText(SQL_DRIVER_NAME));
    }
    databaseNames.clear();
    std::wstring name;
    while (statement.Fetch()) {
      statement.GetText(field, name);
      databaseNames.push_back(name);
    }
    return 1;
  } catch (const OdbcFailure& error) {
    CollectAdoErrors(error);
    ShowDatabaseErrorDetails(error);
    return 0;
  }
}

// --- cursors ------------------------------------------------------------------

CDbTable* CDbConnection::OpenTable(const std::wstring& name) {
  auto table = MakeLocked<CDbTable>(this, name);
  if (kind == kDbExcel) {
    for (const auto& held : openTables) {
      if (held->createdSheet && held->tableName == name) return held.get();
    }
    table->sheet = workbook ? workbook->OpenTable(name) : nullptr;
    if (!table->sheet) return nullptr;
    table->rowCount = table->sheet->GetRowCount();
    table->xlsx = table->sheet->IsXlsx();
    table->workbookLoaded = true;
    openTables.push_back(std::move(table));
    return openTables.back().get();
  }
  try {
    if (!odbc)
      throw OdbcFailure(SQL_INVALID_HANDLE, {{L"08003", 0, L"The data source has no database connection"}}, L"");
    table->Open();
  } catch (const OdbcFailure& error) {
    CollectAdoErrors(error);
    ShowDatabaseErrorDetails(error);
    return nullptr;
  }
  openTables.push_back(std::move(table));
  return openTables.back().get();
}

std::int32_t CDbConnection::CloseTable(CDbTable* table) {
  if (!table) return 1;
  table->Close();
  auto found =
      std::find_if(openTables.begin(), openTables.end(), [&](const auto& held) { return held.get() == table; });
  if (found != openTables.end()) openTables.erase(found);
  return 1;
}

// --- the link's calls -------------------------------------------------------

namespace {

// Whether the settings' database reads as a file (a path or a file name),
// which a driver of file databases opens, and creates when it is not there.
bool NamesDatabaseFile(const DbConnectionSettings& settings) {
  return settings.server.empty() && settings.database.find_first_of(L"/\\.") != std::wstring::npos;
}

}  // namespace

std::optional<std::wstring> NamedDataSource(const DbConnectionSettings& settings) {
  if (const std::optional<DataSourceDatabase> named = ParseDataSourceDatabaseText(settings.database))
    return named->dataSource;
  // A bare name is a data source's only with no server, and when odbc.ini has it.
  if (!settings.server.empty() || settings.database.empty()) return std::nullopt;
  const std::vector<std::wstring> names = vellamora::ConfiguredDataSources();
  if (std::find(names.begin(), names.end(), settings.database) == names.end()) return std::nullopt;
  return settings.database;
}

std::vector<std::wstring> OpeningDrivers(const DbDriverList& list, const DbConnectionSettings& settings) {
  std::vector<std::wstring> files, servers;
  for (const std::wstring& name : list.matches) {
    // The ANSI form of a driver is left for its Unicode twin.
    if (HasUnicodeTwin(name, list.matches)) continue;
    (IsFileDatabaseDriverName(name) ? files : servers).push_back(name);
  }
  if (!NamesDatabaseFile(settings)) return servers;
  files.insert(files.end(), servers.begin(), servers.end());
  return files;
}

std::unique_ptr<CDbConnection> OpenDbConnection(DbLink& link, DbConnectionSettings* settings) {
  link.openFailure.clear();
  if (!settings) return nullptr;
  auto connection = MakeLocked<CDbConnection>();
  connection->kind = settings->kind;
  connection->settings = settings;
  if (!IsKind(settings->kind)) {
    link.openFailure = L"The kind of data source is unknown: " + std::to_wstring(settings->kind);
    return nullptr;
  }
  if (settings->kind == kDbExcel) {
    // A workbook that does not load gives no connection (the box said why).
    connection->workbook = vellamora::SpreadsheetSource::Open(settings->database);
    if (!connection->workbook) {
      link.openFailure = L"The workbook cannot be read: " + settings->database;
      return nullptr;
    }
    connection->tableNames = connection->workbook->TableNames();
    return connection;
  }
  FindInstalledDriver(*connection->driverList, DbOpeningFragment(settings->kind));
  settings->variantCount = DbConnectionFormCount(settings->kind);
  // A data source configured under the name opens with its own driver and
  // settings; else every installed driver of the kind is tried in turn.
  std::vector<std::wstring> attempts;
  const std::optional<std::wstring> namedSource = NamedDataSource(*settings);
  const bool dataSource = namedSource.has_value();
  const std::wstring dataSourceDriver = dataSource ? vellamora::ConfiguredDataSourceDriver(*namedSource) : L"";
  if (dataSource) {
    attempts.push_back(BuildDsnString(*settings) + DriverOptions(dataSourceDriver));
  } else {
    for (const std::wstring& driver : OpeningDrivers(*connection->driverList, *settings))
      attempts.push_back(WithDriverOptions(BuildConnectionString(*settings, driver), driver));
  }
  if (attempts.empty()) {
    link.openFailure = L"No installed ODBC driver for the kind \"" + DbOpeningFragment(settings->kind) + L"\"";
    return nullptr;
  }
  std::wstring failures;
  const std::vector<std::wstring> drivers =
      dataSource ? std::vector<std::wstring>{} : OpeningDrivers(*connection->driverList, *settings);
  for (std::size_t i = 0; i < attempts.size() && !connection->odbc; ++i) {
    const std::wstring& text = attempts[i];
    try {
      auto odbc = std::make_unique<vellamora::OdbcConnection>();
      odbc->SetSecret(settings->password);
      if (text.empty()) throw OdbcFailure(SQL_ERROR, {{L"IM002", 0, L"The kind has no such connection form"}}, L"");
      odbc->Connect(text);
      connection->odbc = std::move(odbc);
      connection->connectionString = text;
      connection->fetchesInBlocks = !DriverOptions(dataSource ? dataSourceDriver : drivers[i]).empty();
      connection->throughDataSource = dataSource;
      if (!dataSource) {
        auto& list = *connection->driverList;
        list.driver = drivers[i];
        list.selectedIndex = static_cast<std::int32_t>(std::find(list.matches.begin(), list.matches.end(), drivers[i]) -
                                                       list.matches.begin());
      }
    } catch (const OdbcFailure& error) {
      if (!failures.empty()) failures += L"\n";
      failures += (dataSource ? *namedSource : drivers[i]) + L": " + FailureText(error);
    }
  }
  if (!connection->odbc) {
    link.openFailure = failures;
    return nullptr;
  }
  link.lastConnectionString = connection->connectionString;
  connection->ReadDriverFacts();
  try {
    connection->ReadTableNames();
  } catch (const OdbcFailure& error) {
    ShowDatabaseError(error, DbTableListErrorText());
    return nullptr;
  }
  return connection;
}

namespace {

// A new workbook at the path with one empty sheet (a workbook has at least
// one): the .xlsx form for an .xlsx name, else the .xls form.
bool WriteEmptyWorkbook(const std::wstring& path, std::wstring& error) {
  const std::filesystem::path file(vellamora::WideToUtf8(path));
  if (vellamora::EqualIgnoringAsciiCase(vellamora::WideToUtf8(GetFileExtensionStr(path)), "xlsx")) {
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string relations = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string package = "http://schemas.openxmlformats.org/package/2006/relationships";
    const std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
         "ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/><Override "
         "PartName=\"/xl/worksheets/sheet1.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>"},
        {"_rels/.rels", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships xmlns=\"" +
                            package + "\"><Relationship Id=\"rId1\" Type=\"" + relations +
                            "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<workbook xmlns=\"" + main +
                                "\" xmlns:r=\"" + relations +
                                "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships xmlns=\"" + package +
             "\"><Relationship Id=\"rId1\" Type=\"" + relations +
             "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"" + main +
             "\"><sheetData/></worksheet>"}};
    std::string reason;
    if (!vellamora::WriteZipArchive(file, parts, reason)) {
      error = vellamora::Utf8ToWide(reason);
      return false;
    }
    return true;
  }
  vellamora::XlsWorkbookWriter writer;
  std::optional<vellamora::ProjectError> failure = writer.AddSheet(L"Sheet1");
  if (!failure) failure = writer.Save(file);
  if (failure) error = failure->message;
  return !failure;
}

bool PathExists(const std::wstring& path) {
  std::error_code ignored;
  return !path.empty() && std::filesystem::exists(std::filesystem::path(vellamora::WideToUtf8(path)), ignored);
}

// The kinds whose database is a file or a folder that the driver's creation keyword makes.
bool IsFileCreationKind(std::int32_t kind) {
  return kind == kDbAccess || kind == kDbText || kind == kDbDBase || kind == kDbFoxPro;
}

}  // namespace

std::unique_ptr<CDbConnection> CreateDatabase(DbLink& link, const std::wstring& path, std::int32_t kind,
                                              const DbConnectionSettings* server) {
  link.openFailure.clear();
  auto connection = MakeLocked<CDbConnection>();
  connection->ownSettings_ = MakeLocked<DbConnectionSettings>();
  DbConnectionSettings& settings = *connection->ownSettings_;
  connection->settings = &settings;
  connection->kind = kind;
  settings.kind = kind;
  // A server's database is made on that server, with its login: never on an anonymous local one.
  if (server) {
    settings.server = server->server;
    settings.login = server->login;
    settings.password = server->password;
    settings.port = server->port;
  }
  settings.database = path;
  if (!IsKind(kind)) return nullptr;
  if (kind == kDbExcel) {
    // The workbook is written now, so that what was created is there to open.
    std::wstring error;
    if (!WriteEmptyWorkbook(path, error)) {
      link.openFailure = L"The workbook cannot be written: " + path + L"\n" + error;
      return nullptr;
    }
    connection->workbook = vellamora::SpreadsheetSource::Open(path);
    if (!connection->workbook) {
      link.openFailure = L"The workbook cannot be read: " + path;
      return nullptr;
    }
    connection->tableNames = connection->workbook->TableNames();
    return connection;
  }
  FindInstalledDriver(*connection->driverList, DbCheckingFragment(kind));
  const std::vector<std::wstring> drivers = OpeningDrivers(*connection->driverList, settings);
  // SQLite makes its database file by opening it.
  const bool sqliteFile = kind == kDbSqlServer && !drivers.empty() && IsFileDatabaseDriverName(drivers.front());
  const bool fileKind = IsFileCreationKind(kind) || sqliteFile;
  std::vector<std::wstring> attempts;
  if (sqliteFile) {
    attempts.push_back(BuildConnectionString(settings, drivers.front()));
  } else if (fileKind || kind == kDbMySql) {
    attempts.push_back(BuildCreationString(kind, connection->driverList->driver, path, settings));
  } else {
    // The server's own default database, on which CREATE DATABASE then runs.
    for (const std::wstring& driver : drivers) {
      DbConnectionSettings onServer = settings;
      onServer.database = driver.find(L"PostgreSQL") != std::wstring::npos ? L"postgres" : L"";
      attempts.push_back(BuildConnectionString(onServer, driver));
    }
  }
  std::wstring failures;
  for (const std::wstring& text : attempts) {
    if (connection->odbc || text.empty()) continue;
    try {
      auto odbc = std::make_unique<vellamora::OdbcConnection>();
      odbc->SetSecret(settings.password);
      odbc->Connect(text);
      connection->odbc = std::move(odbc);
      connection->connectionString = text;
    } catch (const OdbcFailure& error) {
      if (!failures.empty()) failures += L"\n";
      failures += FailureText(error);
    }
  }
  if (!connection->odbc) {
    link.openFailure = failures.empty() ? L"No installed ODBC driver can make a database of this kind" : failures;
    return nullptr;
  }
  connection->ReadDriverFacts();
  if (fileKind) {
    // A connection alone is no database: the file or folder must be there now.
    if (!PathExists(path)) {
      link.openFailure = L"The driver made no database at " + path;
      return nullptr;
    }
  } else {
    try {
      OdbcStatement statement(*connection->odbc);
      statement.ExecuteDirect(L"CREATE DATABASE " + connection->QuoteIdentifier(path));
    } catch (const OdbcFailure& error) {
      ShowDatabaseError(error, L"");
      return nullptr;
    }
  }
  (void)link;
  return connection;
}

std::int32_t CloseDbConnection(DbLink&, CDbConnection& connection) {
  connection.openTables.clear();
  if (connection.workbook) {
    connection.workbook->Close();
    connection.workbook.reset();
  }
  bool closed = true;
  if (connection.odbc) {
    // A driver that refuses to let go (a unit of work still open) is told so: 0.
    closed = connection.odbc->Disconnect();
    connection.odbc.reset();
  }
  return closed ? 1 : 0;
}

std::int32_t PrepareDriverVariants(DbLink&, DbConnectionSettings* settings, DbDriverList* list) {
  if (!settings || !list) return 0;
  list->selectedIndex = -1;
  if (!IsKind(settings->kind)) return 0;
  FindInstalledDriver(*list, settings->kind == kDbExcel ? std::wstring(L"Excel") : DbOpeningFragment(settings->kind));
  settings->variantCount = DbConnectionFormCount(settings->kind);
  list->selectedIndex = static_cast<std::int32_t>(list->matches.size()) - 1;
  settings->variantIndex = 0;
  return 1;
}

std::int32_t NextDriverVariant(DbLink&, DbConnectionSettings* settings, DbDriverList* list) {
  if (!settings || !list) return 0;
  ++settings->variantIndex;
  if (settings->variantIndex >= settings->variantCount) {
    settings->variantIndex = 0;
    --list->selectedIndex;
  }
  return list->selectedIndex >= 0 && list->selectedIndex < 2147450880 ? 1 : 0;
}
