// The statement side of a connection: table creation and statements that
// return no rows.
#include <algorithm>
#include <cwctype>
#include <optional>

#include "datasource/CDbConnection.h"
#include "datasource/DbErrorReports.h"
#include "datasource/RecipientListImport.h"
#include "foundation/AnsiText.h"
#include "foundation/Files.h"
#include "datasource/DataSourceFailureReports.h"
#include "foundation/TextBuffers.h"
#include "platform/Utf8.h"
#include "project/XlsWorkbookWriter.h"

using vellamora::OdbcFailure;

namespace {

// A designer's type name goes into the statement as it stands, so it may
// only hold what type names are made of.
bool IsTypeName(const std::wstring& name) {
  // An empty name is refused too, as the column would be left without a type. "DECIMAL(10,2)"
  // passes; a quote, a semicolon or a hyphen makes the whole name fail. Which letters beyond ASCII
  // pass depends on the C locale in force.
  if (name.empty()) return false;
  for (wchar_t c : name) {
    if (!(std::iswalnum(c) || c == L' ' || c == L'_' || c == L'(' || c == L')' || c == L',')) return false;
  }
  return true;
}

// The row is the column type, 0 to 12, and the column is the engine. Type 7 on Oracle, for
// example, is row 7, column 3: "varchar2(300)". A new type needs a row here and an entry in both
// lists of EngineTypeName, which use the same numbers.
const wchar_t* TypedTypeName(std::int32_t kind, std::int32_t type) {
  static const wchar_t* const names[13][8] = {
      // SQL Server, Access, MySQL, Oracle, DB2, Sybase, dBase, FoxPro
      {L"BIT", L"BIT", L"BOOLEAN", L"BOOLEAN", L"BOOLEAN", L"BIT", L"Logical", L"Logical"},
      {L"TINYINT", L"TINYINT", L"TINYINT", L"number(1,0)", L"SMALLINT", L"TINYINT", L"Number(1,0)", L"Character"},
      {L"SMALLINT", L"SMALLINT", L"SMALLINT", L"SMALLINT", L"SMALLINT", L"SMALLINT", L"Number(2,0)", L"Integer"},
      {L"int", L"INTEGER", L"INT", L"INTEGER", L"INT", L"INTEGER", L"Number(11,0)", L"Integer"},
      {L"BIGINT", L"BIGINT", L"BIGINT", L"NUMERIC(19)", L"BIGINT", L"DECIMAL", L"Number(19,0)", L"Double"},
      // No engine takes "UNSIGNED BIGINT", nor SQL Server "DOUBLE": the types they have for these.
      {L"DECIMAL(20,0)", L"DECIMAL(20,0)", L"BIGINT UNSIGNED", L"NUMERIC(20)", L"BIGINT", L"DECIMAL", L"Number(20,0)",
       L"Double"},
      {L"FLOAT", L"DOUBLE", L"DOUBLE", L"NUMERIC(40,15)", L"DOUBLE", L"DOUBLE", L"Number(45,15)", L"Double"},
      {L"TEXT", L"TEXT", L"TEXT", L"varchar2(300)", L"VARCHAR(500)", L"VARCHAR", L"VARCHAR(500)", L"Character"},
      {L"TEXT", L"TEXT", L"MEDIUMTEXT", L"varchar2(2000)", L"VARCHAR(2000)", L"VARCHAR", L"VARCHAR(2000)",
       L"Character"},
      {L"DATETIME", L"DATETIME", L"DATE", L"DATE", L"DATE", L"DATE", L"Date", L"Date"},
      // SQL Server's TIMESTAMP is a row version that takes no value: its TIME and DATETIME2 hold these.
      {L"TIME", L"TIMESTAMP", L"TIME", L"TIMESTAMP", L"TIME", L"TIME", L"Number(20,0)", L"DateTime"},
      {L"DATETIME2", L"TIMESTAMP", L"DATETIME", L"TIMESTAMP", L"DATETIME", L"DATETIME", L"Number(20,0)", L"DateTime"},
      {L"TEXT", L"TEXT", L"LONGBLOB", L"LONG RAW", L"CLOB(2000000000)", L"LONG BINARY", L"Memo", L"Memo"},
  };
  int column;
  switch (kind) {
    case kDbSqlServer: column = 0; break;
    case kDbAccess: column = 1; break;
    case kDbMySql: column = 2; break;
    case kDbOracle: column = 3; break;
    case kDbDb2: column = 4; break;
    case kDbSybase: column = 5; break;
    case kDbDBase: column = 6; break;
    case kDbFoxPro: column = 7; break;
    // InterBase and text sources have no names of their own: the long text serves.
    default: return L"VARCHAR(2000)";
  }
  // Keeps the index inside the 13 rows; an unknown type is written as the first one, the boolean.
  if (type < 0 || type > 12) type = 0;
  return names[type][column];
}

}  // namespace

// Gives nullptr for an engine other than these two, which tells CreateTypedTableStatement to take
// the name from TypedTypeName by kind. The engine is looked for inside the name the connection
// reports, so extra words around it do no harm.
const wchar_t* EngineTypeName(const std::wstring& engine, std::int32_t type) {
  // Reached as the SQL Server kind, PostgreSQL and SQLite have types of their own.
  static const wchar_t* const postgres[13] = {L"BOOLEAN",     L"SMALLINT",         L"SMALLINT", L"INTEGER", L"BIGINT",
                                              L"NUMERIC(20)", L"DOUBLE PRECISION", L"TEXT",     L"TEXT",    L"DATE",
                                              L"TIME",        L"TIMESTAMP",        L"BYTEA"};
  static const wchar_t* const sqlite[13] = {L"BOOLEAN", L"INTEGER",  L"INTEGER", L"INTEGER", L"INTEGER",
                                            L"NUMERIC", L"REAL",     L"TEXT",    L"TEXT",    L"DATE",
                                            L"TIME",    L"DATETIME", L"BLOB"};
  if (type < 0 || type > 12) type = 0;
  if (engine.find(L"PostgreSQL") != std::wstring::npos) return postgres[type];
  if (engine.find(L"SQLite") != std::wstring::npos) return sqlite[type];
  return nullptr;
}

namespace {

// A default value as an SQL literal: a number stays a number, anything else
// is a quoted string with its quotes doubled.
std::wstring DefaultLiteral(const std::wstring& value) {
  // A minus counts only in front and with something after it, and only one point is let through.
  // So "-1.5" stays a number, while "1.2.3" fails at its second point and becomes '1.2.3'.
  // "O'Neil" becomes 'O''Neil', and an empty value becomes the empty literal ''.
  bool number = !value.empty();
  bool point = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    wchar_t c = value[i];
    if (c == L'-' && i == 0 && value.size() > 1) continue;
    if (c == L'.' && !point) {
      point = true;
      continue;
    }
    if (!std::iswdigit(c)) number = false;
  }
  if (number) return value;
  std::wstring literal = L"'";
  for (wchar_t c : value) {
    literal += c;
    if (c == L'\'') literal += c;
  }
  return literal + L"'";
}

void ShowWorkbookError(const std::wstring& text) {
  vellamora::ReportDataSourceFailure(vellamora::DataSourceFailureKind::kDatabase, text);
}

// A text that reads back as exactly this number goes into the workbook as a number.
bool IsNumberText(const std::wstring& text, double& value) {
  if (text.empty() || text.size() > 40) return false;
  wchar_t* end = nullptr;
  value = std::wcstod(text.c_str(), &end);
  // The whole text must be used up by the parse and must come out the same when the number is
  // written again. A text with leading zeros would lose them as a number, so it goes into the
  // workbook as text.
  return end && *end == 0 && vellamora::NumberText(value) == text;
}

}  // namespace

// Makes a sheet in memory only: nothing reaches the file until SaveWorkbook writes the tables
// marked createdSheet. The returned pointer belongs to openTables and must not be deleted by the
// caller. It stays good when the list grows, since the list holds owning pointers and the table
// itself does not move.
CDbTable* CDbConnection::CreateSheet(const std::wstring& name, const TypedColumnDef* columns, std::int32_t count) {
  // The writer tells which sheet names a workbook may not take.
  vellamora::XlsWorkbookWriter names;
  ListTables();
  // The trial writer is first given the sheets that are already there, so a name that clashes with
  // one of them is refused now and not at the time of saving. This writer is thrown away
  // afterwards; only its verdict is used.
  for (const auto& taken : tableNames) names.AddSheet(taken);
  if (const auto failure = names.AddSheet(name)) {
    ShowWorkbookError(L"The sheet " + name + L" cannot be made: " + failure->message);
    return nullptr;
  }
  auto table = std::make_unique<CDbTable>(this, name);
  table->createdSheet = true;
  table->xlsx = workbook && workbook->IsXlsx();
  std::vector<std::wstring> header;
  for (std::int32_t i = 0; i < count; ++i) header.push_back(vellamora::AnsiToWideText(columns[i].name));
  table->sheetRows.push_back(std::move(header));
  // The column names are the first row of the sheet, so a table without any records already counts
  // one row.
  table->rowCount = 1;
  table->ReadColumnNames();
  openTables.push_back(std::move(table));
  tableNames.push_back(name);
  return openTables.back().get();
}

// Builds the whole workbook anew in one writer: first the sheets of the opened file, then those
// made by CreateSheet, and only at the end the save to the path. Any sheet or cell that is refused
// returns before that last step, so the file on disk is not touched by a save that fails on the
// way.
bool CDbConnection::SaveWorkbook() {
  const std::wstring path = settings ? settings->database : std::wstring();
  // Only the .xls form can be written; an .xlsx file is never overwritten by it.
  if (!vellamora::EqualIgnoringAsciiCase(vellamora::WideToUtf8(GetFileExtensionStr(path)), "xls")) {
    ShowWorkbookError(L"Only .xls workbooks can be saved: " + path);
    return false;
  }
  vellamora::XlsWorkbookWriter writer;
  std::wstring error;
  // False, with the writer's reason in error, when a sheet or a cell is refused.
  auto writeRows = [&](const std::wstring& name, const std::vector<std::vector<std::wstring>>& rows) {
    std::optional<vellamora::ProjectError> failure = writer.AddSheet(name);
    // Both loops test failure, so the first refused cell ends the sheet and its message is the one
    // reported.
    for (std::size_t r = 0; !failure && r < rows.size(); ++r) {
      for (std::size_t c = 0; !failure && c < rows[r].size(); ++c) {
        const std::wstring& text = rows[r][c];
        // An empty cell is not written at all. The others keep their places, because row and
        // column come from the position in the data and not from a count of written cells.
        if (text.empty()) continue;
        double number = 0;
        const int row = static_cast<int>(r), column = static_cast<int>(c);
        failure =
            IsNumberText(text, number) ? writer.SetNumber(row, column, number) : writer.SetText(row, column, text);
      }
    }
    if (failure) error = failure->message;
    return !failure;
  };
  if (workbook) {
    for (const auto& name : workbook->TableNames()) {
      vellamora::SpreadsheetTable* sheet = workbook->OpenTable(name);
      if (!sheet) continue;
      // A sheet is read whole to be written again: one too large to hold is said so, and the file stays as it was.
      if (!vellamora::CheckSheetFits(*sheet)) {
        // The sheet has to be closed on this way out as well, since the return skips the close
        // below.
        workbook->CloseTable(sheet);
        return false;
      }
      std::vector<std::vector<std::wstring>> rows;
      for (sheet->MoveFirst(); !sheet->IsEOF(); sheet->MoveNext()) {
        rows.emplace_back();
        sheet->ReadRow(rows.back());
      }
      // The rows are a copy by now, so the sheet can be closed before they are written and a
      // refusal below needs no clean-up.
      workbook->CloseTable(sheet);
      if (!writeRows(name, rows)) {
        ShowWorkbookError(L"The workbook cannot be saved: " + path + L"\n" + error);
        return false;
      }
    }
  }
  for (const auto& table : openTables) {
    // Tables opened from the file are passed over here, as their sheets were copied from the
    // workbook above; writing them again would give the same sheet name twice.
    if (table->createdSheet && !writeRows(table->tableName, table->sheetRows)) {
      ShowWorkbookError(L"The workbook cannot be saved: " + path + L"\n" + error);
      return false;
    }
  }
  if (const auto failure = writer.Save(std::filesystem::path(vellamora::WideToUtf8(path)))) {
    ShowWorkbookError(L"The workbook cannot be saved: " + path + L"\n" + failure->message);
    return false;
  }
  return true;
}

// Writes the designer's table as one statement. An empty result means that a type name was
// refused, and CreateTable relies on that sign to send nothing. A definition without columns gives
// just "CREATE TABLE" and the name, with no brackets.
std::wstring CDbConnection::CreateTableStatement(const DbTableDef& definition) const {
  std::wstring statement = L"CREATE TABLE " + QuoteIdentifier(definition.name);
  if (definition.columns.empty()) return statement;
  const bool postgres = dbmsName.find(L"PostgreSQL") != std::wstring::npos;
  const bool sqlite = dbmsName.find(L"SQLite") != std::wstring::npos;
  statement += L"(";
  for (std::size_t i = 0; i < definition.columns.size(); ++i) {
    const DbColumnDef& column = *definition.columns[i];
    if (!IsTypeName(column.typeName)) return L"";
    statement += QuoteIdentifier(column.name) + L" " + column.typeName;
    if (column.length > 0) {
      // A length of 0 or less leaves the brackets out. VARCHAR with length 50 becomes "VARCHAR
      // (50)", or "VARCHAR(50)" for a workbook.
      statement += (kind == kDbExcel ? L"(" : L" (") + std::to_wstring(column.length) + L")";
    }
    // The designer's flags in the engine's own words, in the designer's order.
    if (column.autoinc) {
      if (kind == kDbMySql) {
        statement += L" AUTO_INCREMENT";
      } else if (postgres) {
        // BY DEFAULT lets an INSERT still give its own value for the column; with ALWAYS,
        // PostgreSQL would refuse one.
        statement += L" GENERATED BY DEFAULT AS IDENTITY";
      } else if (!sqlite) {
        statement += L" IDENTITY";
      }
    }
    if (column.key) statement += L" PRIMARY KEY";
    if (column.notnullval) statement += L" NOT NULL";
    // NOT NULL wins when both flags are set, so the two never stand together in one column.
    if (column.nullval && !column.notnullval) statement += L" NULL";
    // A primary key is unique by definition, so the word is left off for a key column.
    if (column.unique && !column.key) statement += L" UNIQUE";
    if (i + 1 < definition.columns.size()) statement += L", ";
  }
  return statement + L");";
}

// The caller owns the returned table. It is not put into openTables here, unlike the one from
// CreateTypedTable, so SaveAll does not reach it through this call.
std::unique_ptr<CDbTable> CDbConnection::CreateTable(const DbTableDef& definition) {
  auto table = std::make_unique<CDbTable>(this, definition.name);
  const std::wstring statement = CreateTableStatement(definition);
  if (statement.empty()) {
    // The refusal is dressed as an ODBC failure with SQLSTATE 42000, the class for syntax errors,
    // so the user sees it in the same way as a driver's own message.
    ShowDatabaseError(
        OdbcFailure(SQL_ERROR, {{L"42000", 0, L"A column's type name holds characters no type name has"}}, L""), L"");
    return nullptr;
  }
  if (!RunStatement(statement, true)) return nullptr;
  return table;
}

bool CDbConnection::Execute(const std::wstring& statement) { return RunStatement(statement, true); }

bool CDbConnection::InsertRow(const std::wstring& table, const std::vector<std::wstring>& columns,
                              const std::vector<std::optional<std::wstring>>& values, bool showErrors) {
  std::vector<vellamora::OdbcParameter> bound;
  for (const auto& value : values)
    bound.push_back(value ? vellamora::OdbcParameter::OfText(*value) : vellamora::OdbcParameter{});
  return InsertValues(table, columns, bound, showErrors, WrittenMarks(table, columns));
}

// Gives one placeholder for each column, in the order of the columns. On PostgreSQL the money
// columns get a cast, because the server takes a numeric for such a column but not a plain text
// parameter. For the columns id and price, with price of type money, the result is "?" and "CAST(?
// AS NUMERIC)". Other engines get "?" throughout without a query.
std::vector<std::wstring> CDbConnection::WrittenMarks(const std::wstring& table,
                                                      const std::vector<std::wstring>& columns) {
  std::vector<std::wstring> marks(columns.size(), L"?");
  if (!odbc || dbmsName.find(L"PostgreSQL") == std::wstring::npos) return marks;
  auto money = moneyColumns_.find(table);
  if (money == moneyColumns_.end()) {
    // A table that is not there has no columns here, not an error: the INSERT tells why.
    std::vector<std::wstring> names;
    try {
      vellamora::OdbcStatement catalog(*odbc);
      // to_regclass gives NULL for a table that is not found, and NULL matches no row. Positive
      // attnum values leave out the system columns, and attisdropped leaves out columns that were
      // removed but still have their catalog row.
      catalog.Prepare(
          L"SELECT attname FROM pg_catalog.pg_attribute WHERE attrelid = to_regclass(?) AND attnum > 0 AND NOT "
          L"attisdropped AND atttypid = CAST('pg_catalog.money' AS regtype)");
      // to_regclass reads its text as an identifier, so the name is passed with its quotes.
      // Without them PostgreSQL would fold it to lower case and could look at another table.
      catalog.Bind({vellamora::OdbcParameter::OfText(QuoteTableName(table))});
      catalog.Execute();
      std::wstring name;
      while (catalog.Fetch())
        if (catalog.GetText(1, name)) names.push_back(name);
    } catch (const OdbcFailure&) {
      return marks;  // the INSERT meets what the catalog met, and tells it
    }
    // An empty list is kept as well, so a table without money columns costs one query and not one
    // for each row. Nothing here refreshes an entry: a money column added later to the same table
    // is not seen while the entry stands. A failed query leaves no entry, and the next call asks
    // again.
    money = moneyColumns_.emplace(table, std::move(names)).first;
  }
  // Names are compared exactly, letter case included, against the spelling in the catalog.
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (std::find(money->second.begin(), money->second.end(), columns[i]) != money->second.end())
      marks[i] = L"CAST(? AS NUMERIC)";
  return marks;
}

// Each mark must hold exactly one "?", because one parameter is bound for each column. A mark that
// is empty or missing is written as a plain "?", so callers may pass a shorter list.
bool CDbConnection::InsertValues(const std::wstring& table, const std::vector<std::wstring>& columns,
                                 const std::vector<vellamora::OdbcParameter>& values, bool showErrors,
                                 const std::vector<std::wstring>& marks) {
  std::wstring statement = L"INSERT INTO " + QuoteTableName(table) + L" (";
  std::wstring places;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    statement += (i ? L", " : L"") + QuoteIdentifier(columns[i]);
    places += (i ? L", " : L"") + (i < marks.size() && !marks[i].empty() ? marks[i] : std::wstring(L"?"));
  }
  statement += L") VALUES (" + places + L")";
  std::vector<vellamora::OdbcParameter> bound(values.begin(), values.end());
  // Makes the parameters match the placeholders in number. With three columns and two values, the
  // third is a default parameter; values beyond the last column are dropped.
  bound.resize(columns.size());
  return RunBound(statement, bound, nullptr, showErrors);
}

// A workbook has no databases to switch between. The outcome is not returned, so a caller goes on
// even when the switch fails.
void CDbConnection::UseDatabase(const std::wstring& name) {
  if (kind == kDbExcel) return;
  RunStatement(L"USE " + QuoteIdentifier(name), true);
}

// Writes the columns with the key and numbering words of each kind, in the order that kind's
// branch sets. Clauses that do not apply are empty texts and leave only extra blanks, which SQL
// ignores. For MySQL, a type 3 column that is a not-null, self-numbering key comes out as "INT NOT
// NULL PRIMARY KEY AUTO_INCREMENT", apart from doubled blanks.
std::wstring CDbConnection::CreateTypedTableStatement(const std::wstring& name, const TypedColumnDef* columns,
                                                      std::int32_t count) const {
  std::wstring statement = L"CREATE TABLE ";
  if (kind == kDbMySql) statement += L" IF NOT EXISTS ";
  statement += QuoteIdentifier(name) + L"  ( ";
  std::vector<std::wstring> keys;
  for (std::int32_t i = 0; i < count; ++i) {
    const TypedColumnDef& column = columns[i];
    const std::wstring columnName = QuoteIdentifier(vellamora::AnsiToWideText(column.name));
    if (column.primaryKey) keys.push_back(columnName);
    // The engine's reported name is asked before the kind, since a connection of the SQL Server
    // kind may have another engine behind it.
    const wchar_t* engineType = EngineTypeName(dbmsName, column.type);
    statement += columnName + L" " + (engineType ? engineType : TypedTypeName(kind, column.type)) + L" ";
    const std::wstring nullClause = column.allowNull ? L"NULL" : L"";
    const std::wstring notNull = column.notNull ? L"NOT NULL" : L"";
    const std::wstring defaultClause = column.defaultValue ? L"DEFAULT " + DefaultLiteral(*column.defaultValue) : L"";
    const std::wstring key = column.primaryKey ? L"PRIMARY KEY" : L"";
    switch (kind) {
      case kDbSqlServer:
      case kDbAccess:
        statement += nullClause + L" " + notNull + L" " + (column.autoIncrement ? L"IDENTITY" : L"") + L" " +
                     defaultClause + L" " + key + L" ";
        break;
      case kDbMySql:
        statement += nullClause + L" " + notNull + L" " + key + L" " +
                     (column.autoIncrement ? L"AUTO_INCREMENT" : L"") + L" " + defaultClause;
        break;
      // The key is left out of the column here and follows as a constraint after the last column.
      case kDbOracle: statement += nullClause + L" " + notNull + L" " + defaultClause; break;
      case kDbDb2:
        statement += nullClause + L" " + notNull + L" " + key + L" " + (column.autoIncrement ? L"AS IDENTITY" : L"") +
                     L" " + defaultClause;
        break;
      case kDbSybase:
        statement += nullClause + L" " + notNull + L" " + key + L" " + (column.autoIncrement ? L"IDENTITY" : L"") +
                     L" " + defaultClause;
        break;
      case kDbFoxPro:
        statement += nullClause + L" " + notNull + L" " + key + L" " + (column.autoIncrement ? L"AUTOINC" : L"") +
                     L" " + defaultClause;
        break;
      // The remaining kinds get the name and the type alone; for dBase the key is added below.
      default: break;
    }
    if (i + 1 < count) statement += L", ";
  }
  // These two kinds name all key columns in one clause at the end. For an Oracle table Orders with
  // the keys A and B, that is a single constraint, named Orders_cnx, over both columns.
  if (!keys.empty() && (kind == kDbOracle || kind == kDbDBase)) {
    std::wstring joined;
    for (std::size_t i = 0; i < keys.size(); ++i) joined += (i ? L", " : L"") + keys[i];
    statement += kind == kDbOracle
                     ? L", CONSTRAINT " + QuoteIdentifier(name + L"_cnx") + L" PRIMARY KEY(" + joined + L")"
                     : L", PRIMARY KEY(" + joined + L")";
  }
  return statement + L" )";
}

// Without a name or columns nothing is sent and the result is nullptr, as it is after a failed
// statement. On success the table belongs to openTables, and the caller only borrows the pointer.
CDbTable* CDbConnection::CreateTypedTable(const std::wstring& name, const TypedColumnDef* columns, std::int32_t count) {
  if (name.empty() || count <= 0 || !columns) return nullptr;
  if (kind == kDbExcel) return CreateSheet(name, columns, count);
  // PostgreSQL and SQLite have no USE: their connection stands on its database already.
  const bool hasUse =
      dbmsName.find(L"PostgreSQL") == std::wstring::npos && dbmsName.find(L"SQLite") == std::wstring::npos;
  // The statement names the table without its database, so the switch has to come first for the
  // table to land in the one the settings choose.
  if (hasUse && settings && !settings->database.empty()) UseDatabase(settings->database);
  if (!RunStatement(CreateTypedTableStatement(name, columns, count), true)) return nullptr;
  openTables.push_back(std::make_unique<CDbTable>(this, name));
  return openTables.back().get();
}

bool CDbConnection::DropTable(const std::wstring& name, bool truncate) {
  // TRUNCATE empties the table but keeps it and its columns, while DROP removes it altogether.
  return RunStatement((truncate ? L"TRUNCATE TABLE " : L"DROP TABLE ") + QuoteTableName(name), false);
}

// A workbook is written as a whole, so its result tells whether the file was saved. For the other
// kinds true means only that Update was called on each open table.
bool CDbConnection::SaveAll() {
  if (kind == kDbExcel) return SaveWorkbook();
  for (const auto& table : openTables) table->Update();
  return true;
}

bool CDbConnection::DropDatabase(const std::wstring& name) {
  // A workbook is never deleted from here: its path comes from the project file.
  if (kind == kDbExcel) return false;
  return RunStatement(L"DROP DATABASE " + QuoteIdentifier(name), false);
}
