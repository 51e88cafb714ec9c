#pragma once
// One open data source over ODBC, the connection calls of the project's
// DbLink (open, create, close), the catalog and the statements.
//
// Outside values reach SQL only as bound parameters (InsertRow); names of
// tables, columns and databases are quoted with the driver's quote character,
// embedded quote characters doubled. Execute runs fixed statements as given.
// Every failure is reported through the database error boxes
// (DbErrorReports.h) with the driver's text, never the password.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "datasource/CDbTable.h"
#include "datasource/DbDriverList.h"
#include "datasource/DbTableDef.h"
#include "datasource/OdbcEnvironment.h"
#include "datasource/SpreadsheetSource.h"
#include "foundation/LockedAllocator.h"
#include "project/DbConnectionSettings.h"
#include "project/DbLink.h"

// The rows PostgreSQL's driver is asked to fetch from the server at a time:
// a result is held a block at a time, never whole.
inline constexpr std::intptr_t kRowsPerServerFetch = 256;

// The per-table counts of the catalog, grown under lock kind 5 as the program's containers are.
using DbCountList = std::vector<std::int32_t, LockedAllocator<std::int32_t>>;

class CDbConnection {
 public:
  CDbConnection();
  ~CDbConnection();
  CDbConnection(const CDbConnection&) = delete;
  CDbConnection& operator=(const CDbConnection&) = delete;

  // Refills the table names, and for the server kinds the statistics lists;
  // 1, or 0 after a failure shown in the detail box.
  std::int32_t ListTables();
  // Fills the database names from a second connection to the server's
  // "information_schema" ("SHOW DATABASES"); 1 at once for Access and Excel.
  std::int32_t ListDatabases();

  // A cursor over the table, entered in the open tables; null after the error box.
  CDbTable* OpenTable(const std::wstring& name);
  std::int32_t CloseTable(CDbTable* table);

  // CREATE TABLE from the designer's columns; the table object belongs to the caller.
  std::unique_ptr<CDbTable> CreateTable(const DbTableDef& definition);
  // Runs a fixed statement that returns no rows; false after the error box.
  bool Execute(const std::wstring& statement);
  // INSERT of one row, every value bound as a parameter (an absent value is
  // NULL) and placed as WrittenMarks says; false after the error box, or
  // without one for a caller that tells the refusal itself (showErrors false).
  bool InsertRow(const std::wstring& table, const std::vector<std::wstring>& columns,
                 const std::vector<std::optional<std::wstring>>& values, bool showErrors = true);
  // The same with values of any kind, each made by the driver into its column's
  // type; marks, where given, are the places of the values ("?" or an
  // expression of it, such as "CAST(? AS NUMERIC)"; an empty one is "?").
  bool InsertValues(const std::wstring& table, const std::vector<std::wstring>& columns,
                    const std::vector<vellamora::OdbcParameter>& values, bool showErrors = true,
                    const std::vector<std::wstring>& marks = {});
  // The places of values written as text into these columns of the table:
  // "CAST(? AS NUMERIC)" for a PostgreSQL money column (the server reads money
  // text by its lc_monetary, "12.05" as 1205 where a point groups thousands),
  // "?" for every other. A table's money columns are read from the catalog
  // once, and again after a statement of this connection that may have
  // changed a definition.
  std::vector<std::wstring> WrittenMarks(const std::wstring& table, const std::vector<std::wstring>& columns);
  void UseDatabase(const std::wstring& name);
  CDbTable* CreateTypedTable(const std::wstring& name, const TypedColumnDef* columns, std::int32_t count);
  bool DropTable(const std::wstring& name, bool truncate);
  // Kind 3: writes the workbook (its sheets as read, then the sheets created
  // since) to the settings' file in the .xls form; false after a message box.
  bool SaveAll();
  // Makes the table's copy here: its CREATE TABLE, then one INSERT per row with
  // the values bound; false after the error box.
  bool CopyTableInto(CDbTable& table);
  bool DropDatabase(const std::wstring& name);

  // The name in the driver's identifier quotes, the quote character doubled inside.
  std::wstring QuoteIdentifier(const std::wstring& name) const;
  // A table name as the list names it, quoted for a statement: a table the
  // list names with its schema ("schema.table", one that the engine's search
  // path does not reach) as the quoted schema and the quoted table.
  std::wstring QuoteTableName(const std::wstring& name) const;
  // The statement CreateTable / CreateTypedTable would run (empty when the
  // definition cannot be made into one: a type name that is no type name).
  std::wstring CreateTableStatement(const DbTableDef& definition) const;
  std::wstring CreateTypedTableStatement(const std::wstring& name, const TypedColumnDef* columns,
                                         std::int32_t count) const;
  // The statistics statement of a table for the connection's kind (empty
  // for the kinds without one); the values to bind go into parameters.
  std::wstring StatisticsFor(const std::wstring& table, std::vector<std::wstring>& parameters) const;

  // The settings the connection was made from (the caller's record, or for a
  // created database one of its own).
  DbConnectionSettings* settings = nullptr;
  std::int32_t kind = 0;
  std::wstring reserveFirst;
  std::wstring reserveSecond;
  std::vector<std::wstring> databaseNames;
  // Why ListDatabases could not reach the server's list (no password in it).
  std::wstring listFailure;
  DbCountList columnCounts;
  DbCountList rowCounts;
  std::vector<std::uint64_t> tableSizes;
  std::wstring connectionString;
  std::vector<std::wstring> tableNames;
  // The names of tableNames that carry their schema, each with its schema and table.
  std::map<std::wstring, std::pair<std::wstring, std::wstring>> schemaTables;
  std::unique_ptr<DbDriverList> driverList;
  std::unique_ptr<vellamora::OdbcConnection> odbc;
  std::vector<std::unique_ptr<CDbTable>> openTables;
  // What the driver says of the engine, read when connected.
  std::wstring dbmsName;
  std::wstring identifierQuote = L"\"";
  // The driver hands texts over as UTF-8 when asked for narrow ones.
  bool narrowUtf8 = false;
  // The driver fetches results through cursors of the server, a block of rows
  // at a time (PostgreSQL's): a statement that fails ends the cursors opened
  // in its unit of work, and the driver then ends their rows early.
  bool fetchesInBlocks = false;
  // Opened through a data source of odbc.ini, which names the server itself:
  // the server's databases are listed over this connection.
  bool throughDataSource = false;
  // Kind 3: the workbook read from the settings' file (none for a workbook
  // created here, which exists once SaveAll has written it).
  std::unique_ptr<vellamora::SpreadsheetSource> workbook;

 private:
  friend class CDbTable;
  friend std::unique_ptr<CDbConnection> OpenDbConnection(DbLink&, DbConnectionSettings*);
  friend std::unique_ptr<CDbConnection> CreateDatabase(DbLink&, const std::wstring&, std::int32_t,
                                                       const DbConnectionSettings*);
  std::unique_ptr<DbConnectionSettings> ownSettings_;
  // The money columns of each table WrittenMarks was asked of, by the table's name.
  std::map<std::wstring, std::vector<std::wstring>> moneyColumns_;
  // Reads the engine's name and quote character after connecting.
  void ReadDriverFacts();
  // Refills tableNames and schemaTables from the catalog; throws OdbcFailure.
  void ReadTableNames();
  bool RunStatement(const std::wstring& statement, bool showErrors);
  // Runs a statement with its values bound; false after the error box. The
  // rows it changed go to *changed when asked for.
  bool RunBound(const std::wstring& statement, const std::vector<vellamora::OdbcParameter>& values,
                SQLLEN* changed = nullptr, bool showErrors = true);
  // The size, rows and columns the kind's statistics statement gives for one
  // table; false for a kind without one. Throws OdbcFailure.
  // Kind 3: a new sheet with a header row of the column names; SaveWorkbook writes the file.
  CDbTable* CreateSheet(const std::wstring& name, const TypedColumnDef* columns, std::int32_t count);
  bool SaveWorkbook();
  bool ReadStatistics(const std::wstring& table, std::uint64_t& size, std::uint64_t& rows, std::uint64_t& columns);
};

// Opens the data source of the settings (kept by pointer: the record must
// outlive the connection). Null for a value that is no kind, a kind without
// an installed driver and a source that does not open, without a message;
// the link's openFailure then tells why. On success the link remembers the
// connection string. A database that names a data source of odbc.ini
// (NamedDataSource) opens through it; otherwise the kind's drivers
// are tried in turn (OpeningDrivers) until one opens.
std::unique_ptr<CDbConnection> OpenDbConnection(DbLink& link, DbConnectionSettings* settings);
// The data source of odbc.ini the settings name: the one a database text of
// the form DataSourceDatabaseText names, or, with no server given, the
// database name when it is a configured data source's; none otherwise.
std::optional<std::wstring> NamedDataSource(const DbConnectionSettings& settings);
// The drivers of the list that opening tries, in order: for a database that
// reads as a file and no server, the drivers of file databases (SQLite)
// first; for a server, only the others; an ANSI form never beside its Unicode twin.
std::vector<std::wstring> OpeningDrivers(const DbDriverList& list, const DbConnectionSettings& settings);
// Makes a new database (for MySQL by CREATE DATABASE on the server's
// "information_schema", with the server, login, password and port of the
// server settings when given) and returns a connection to it, or null.
std::unique_ptr<CDbConnection> CreateDatabase(DbLink& link, const std::wstring& path, std::int32_t kind,
                                              const DbConnectionSettings* server = nullptr);
// Closes what the connection holds, its open cursors included; 1, or 0 when
// closing the driver's side failed.
std::int32_t CloseDbConnection(DbLink& link, CDbConnection& connection);
// The type name an engine reached through another kind's driver has for a
// value type (DbValueType), where it differs from the kind's; null when none.
const wchar_t* EngineTypeName(const std::wstring& engine, std::int32_t type);
// Trying the alternative connection-string forms one after another.
std::int32_t PrepareDriverVariants(DbLink& link, DbConnectionSettings* settings, DbDriverList* list);
std::int32_t NextDriverVariant(DbLink& link, DbConnectionSettings* settings, DbDriverList* list);
// A table size as an engine gives it in text: a number of bytes, or a number
// and a unit ("12 KB", "2.5 mb", "1 gb"); 0 for another unit or no number.
std::uint64_t ParseSizeText(const std::wstring& text);
