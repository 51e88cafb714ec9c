// A scripted ODBC driver for the one failure no installed driver gives the
// cursor on demand: a row that the driver cannot hand over inside a block
// fetch (SQL_ROW_ERROR), whose value then cannot be read on its own either.
// unixODBC loads it like any driver (odbcinst.ini names the library).
//
// It holds one table, "people" (n INTEGER, name VARCHAR(20)), of the rows and
// with the broken row that the connection string's Database attribute gives
// as "ROWS:BROKEN" (say "3000:1500"; rows from 0). Record i holds i and
// "name<i>"; the broken record's name cannot be converted (SQLSTATE 22018):
// a block fetch marks its row SQL_ROW_ERROR, leaves its buffers as they were
// and answers SQL_SUCCESS_WITH_INFO; SQLGetData of its name fails. It answers
// SELECT * and SELECT COUNT(*) of the table, and SQLTables.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Diagnostic {
  std::string state;
  std::string text;
};

// Handles leave as void pointers made from a Handle* and come back cast straight to Statement* or
// Connection*. That relies on this base sitting at offset zero, so keep it the first base and give
// no derived type a virtual function of its own.
struct Handle {
  SQLSMALLINT type = 0;
  std::vector<Diagnostic> diagnostics;
};

struct Connection : Handle {
  long rows = 0;
  // Rows count from 0, so -1 matches none of them.
  long broken = -1;
};

// Both pointers lead into the caller's memory and are written by later fetches, so they must stay
// valid while the column is bound.
struct Binding {
  SQLSMALLINT cType = 0;
  SQLPOINTER data = nullptr;
  SQLLEN length = 0;
  SQLLEN* indicator = nullptr;
};

enum class Result { None, People, Count, Tables };

struct Statement : Handle {
  // Not owned. The row count and the broken row are read through it during fetches, so the
  // connection must outlive the statement.
  Connection* connection = nullptr;
  Result result = Result::None;
  long rows = 0;       // rows of the result
  long position = -1;  // the first row of the current rowset
  long rowset = 0;     // rows in the current rowset
  // SQLSetStmtAttrW keeps it at 1 or more: with 0 the rowset would be empty and FetchNext would
  // stay on the same row without reaching SQL_NO_DATA.
  SQLULEN arraySize = 1;
  SQLUSMALLINT* rowStatus = nullptr;
  SQLULEN* rowsFetched = nullptr;
  // The index is the ODBC column number, so three slots serve two columns; FetchNext starts at 1.
  std::vector<Binding> bindings = std::vector<Binding>(3);
};

template <typename T>
T* As(SQLHANDLE handle) {
  return static_cast<T*>(handle);
}

// Adds to the records already there; FetchNext and SQLExecDirectW clear them when they start.
SQLRETURN Fail(Handle* handle, const char* state, const std::string& text) {
  handle->diagnostics.push_back({state, "[Scripted]" + text});
  return SQL_ERROR;
}

// The length counts characters or is SQL_NTS. Null gives an empty string, and each unit from 0x80
// up becomes one question mark.
std::string Narrow(const SQLWCHAR* text, SQLINTEGER length) {
  std::string out;
  if (!text) return out;
  for (SQLINTEGER i = 0; length == SQL_NTS ? text[i] != 0 : i < length; ++i)
    out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
  return out;
}

// Changes ASCII letters only and keeps the length, so an offset found in the result also fits the
// original text; SQLDriverConnectW depends on that.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return text;
}

// Writes the text as UTF-16 into a buffer of that many bytes; the length it has in bytes.
SQLLEN PutWide(const std::string& text, SQLPOINTER buffer, SQLLEN bytes) {
  auto* out = static_cast<SQLWCHAR*>(buffer);
  // Room includes the closing zero. With two-byte characters, "people" in 8 bytes has room 4:
  // "peo" and the zero are written, and the full length of 12 is returned, which shows the caller
  // that text was cut.
  const SQLLEN room = bytes / static_cast<SQLLEN>(sizeof(SQLWCHAR));
  SQLLEN i = 0;
  for (; out && i + 1 < room && i < static_cast<SQLLEN>(text.size()); ++i) out[i] = static_cast<unsigned char>(text[i]);
  if (out && room > 0) out[i] = 0;
  return static_cast<SQLLEN>(text.size() * sizeof(SQLWCHAR));
}

// Returns the full length even when it cuts: "name1500" into 5 bytes leaves "name" and returns 8.
SQLLEN PutNarrow(const std::string& text, SQLPOINTER buffer, SQLLEN bytes) {
  auto* out = static_cast<char*>(buffer);
  if (out && bytes > 0) {
    const std::size_t kept = std::min<std::size_t>(text.size(), static_cast<std::size_t>(bytes - 1));
    std::memcpy(out, text.data(), kept);
    out[kept] = 0;
  }
  return static_cast<SQLLEN>(text.size());
}

// The value of a column of a row as text, or false for NULL.
bool CellText(const Statement& statement, long row, SQLUSMALLINT column, std::string& text) {
  switch (statement.result) {
    case Result::People: text = column == 1 ? std::to_string(row) : "name" + std::to_string(row); return true;
    case Result::Count: text = std::to_string(statement.connection->rows); return true;
    case Result::Tables:
      // In an SQLTables result column 3 is the table's name and column 4 its type; the others are
      // NULL here.
      if (column == 3) text = "people";
      if (column == 4) text = "TABLE";
      return column == 3 || column == 4;
    default: return false;
  }
}

SQLSMALLINT ColumnCount(const Statement& statement) {
  switch (statement.result) {
    case Result::People: return 2;
    case Result::Count: return 1;
    case Result::Tables: return 5;
    default: return 0;
  }
}

// One value into the caller's buffer of the C type; false when it cannot become one.
bool PutValue(const Statement& statement, long row, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER data,
              SQLLEN length, SQLLEN* indicator) {
  // Must come before any write, so that the value and the indicator stay as they were. The column
  // n of the same record still converts.
  if (statement.result == Result::People && column == 2 && row == statement.connection->broken) return false;
  std::string text;
  if (!CellText(statement, row, column, text)) {
    // NULL counts as success: the data buffer is not touched, and only the indicator tells.
    if (indicator) *indicator = SQL_NULL_DATA;
    return true;
  }
  SQLLEN written = 0;
  switch (cType) {
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT: {
      const std::int64_t number = std::stoll(text);
      // memcpy asks no alignment of the caller's buffer; the length is not consulted because the C
      // type fixes the size.
      if (data) std::memcpy(data, &number, sizeof number);
      written = sizeof number;
      break;
    }
    case SQL_C_LONG:
    case SQL_C_SLONG: {
      const std::int32_t number = std::stoi(text);
      if (data) std::memcpy(data, &number, sizeof number);
      written = sizeof number;
      break;
    }
    case SQL_C_WCHAR: written = PutWide(text, data, length); break;
    default: written = PutNarrow(text, data, length); break;
  }
  if (indicator) *indicator = written;
  return true;
}

// The calls the driver's entries share: calling an entry by its name from
// inside would reach the driver manager's function of that name instead.
SQLRETURN FetchNext(Statement* statement) {
  statement->diagnostics.clear();
  if (statement->result == Result::None) return Fail(statement, "24000", "no result");
  // With 3000 rows and an array size of 1024 the fetches start at 0, 1024 and 2048. The third
  // holds 952 rows, and the fourth finds first = 3000 and ends.
  const long first = statement->position < 0 ? 0 : statement->position + statement->rowset;
  if (first >= statement->rows) {
    // From here a further fetch computes the same first row and ends again, and SQLGetData refuses
    // with 24000.
    statement->position = statement->rows;
    statement->rowset = 0;
    if (statement->rowsFetched) *statement->rowsFetched = 0;
    return SQL_NO_DATA;
  }
  // Set before the values are converted, so that after a failed single-row fetch SQLGetData still
  // addresses that record.
  statement->position = first;
  statement->rowset = std::min<long>(static_cast<long>(statement->arraySize), statement->rows - first);
  bool brokenRow = false;
  for (long i = 0; i < statement->rowset; ++i) {
    bool whole = true;
    for (SQLUSMALLINT column = 1; column < statement->bindings.size(); ++column) {
      Binding& binding = statement->bindings[column];
      // An indicator bound without data is still served: it receives the length or SQL_NULL_DATA.
      if (!binding.data && !binding.indicator) continue;
      // Column-wise: each column's values one after another.
      const SQLLEN width = binding.cType == SQL_C_SBIGINT || binding.cType == SQL_C_UBIGINT ? 8 : binding.length;
      // ODBC ignores the buffer length of fixed-size types, so a caller may bind a 64-bit integer
      // with length 0; hence the fixed step of 8. Entry 476 of such a column starts at byte 3808.
      auto* data = binding.data ? static_cast<char*>(binding.data) + width * i : nullptr;
      SQLLEN* indicator = binding.indicator ? binding.indicator + i : nullptr;
      // A failed column does not end the loop, so the row's other columns still get their values.
      if (!PutValue(*statement, first + i, column, binding.cType, data, binding.length, indicator)) whole = false;
    }
    if (statement->rowStatus) statement->rowStatus[i] = whole ? SQL_ROW_SUCCESS : SQL_ROW_ERROR;
    if (!whole) {
      brokenRow = true;
      // Names the record by its place in the table: entry 476 of the block that starts at 1024 is
      // record 1500.
      statement->diagnostics.push_back(
          {"22018", "[Scripted]the name of record " + std::to_string(first + i) + " cannot be converted"});
    }
  }
  // Marks the entries behind a short rowset, so that no status of an earlier block stays there:
  // with 952 rows of 1024, entries 952 to 1023.
  for (auto i = static_cast<SQLULEN>(statement->rowset); statement->rowStatus && i < statement->arraySize; ++i)
    statement->rowStatus[i] = SQL_ROW_NOROW;
  // A broken row is counted as well; only the status array tells which one it was.
  if (statement->rowsFetched) *statement->rowsFetched = static_cast<SQLULEN>(statement->rowset);
  // A row of many that failed: the others are there, and the fetch says so with information.
  if (brokenRow) return statement->arraySize > 1 ? SQL_SUCCESS_WITH_INFO : SQL_ERROR;
  return SQL_SUCCESS;
}

// Closing keeps the bindings and the array size for the next execution, and unbinding keeps the
// cursor. Other options change nothing.
SQLRETURN FreeStatement(Statement* statement, SQLUSMALLINT option) {
  if (option == SQL_UNBIND) statement->bindings.assign(3, Binding{});
  if (option == SQL_CLOSE) {
    statement->result = Result::None;
    statement->position = -1;
    statement->rowset = 0;
  }
  return SQL_SUCCESS;
}

}  // namespace

extern "C" {

SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE parent, SQLHANDLE* made) {
  Handle* handle = nullptr;
  if (type == SQL_HANDLE_ENV) handle = new Handle;
  if (type == SQL_HANDLE_DBC) handle = new Connection;
  if (type == SQL_HANDLE_STMT) {
    auto* statement = new Statement;
    // The parent must be a Connection made by this function; it is used for statements only.
    statement->connection = As<Connection>(parent);
    handle = statement;
  }
  if (!handle) return SQL_ERROR;
  handle->type = type;
  *made = handle;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
  // Handle has no virtual destructor, so each object must be deleted as the type it was made with.
  // Freeing a connection does not free its statements.
  if (type == SQL_HANDLE_STMT) delete As<Statement>(handle);
  if (type == SQL_HANDLE_DBC) delete As<Connection>(handle);
  if (type == SQL_HANDLE_ENV) delete As<Handle>(handle);
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER) { return SQL_SUCCESS; }

SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER) { return SQL_SUCCESS; }

SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC handle, SQLHWND, SQLWCHAR* in, SQLSMALLINT inLength, SQLWCHAR* out,
                                    SQLSMALLINT outRoom, SQLSMALLINT* outLength, SQLUSMALLINT) {
  Connection* connection = As<Connection>(handle);
  const std::string text = Narrow(in, inLength);
  const std::size_t at = Upper(text).find("DATABASE=");
  if (at == std::string::npos) return Fail(connection, "08001", "no Database=ROWS:BROKEN");
  // 9 is the length of "DATABASE=". Without a semicolon the count wraps to a huge number, which
  // substr cuts at the end of the text. "Database=3000:1500;" gives "3000:1500", hence 3000 rows
  // and broken row 1500.
  const std::string value = text.substr(at + 9, text.find(';', at) - at - 9);
  const std::size_t colon = value.find(':');
  connection->rows = std::stol(value.substr(0, colon));
  // Without a colon the whole value is the row count and no record is broken.
  connection->broken = colon == std::string::npos ? -1 : std::stol(value.substr(colon + 1));
  if (out && outRoom > 0) out[0] = 0;
  if (outLength) *outLength = 0;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC) { return SQL_SUCCESS; }

SQLRETURN SQL_API SQLEndTran(SQLSMALLINT, SQLHANDLE, SQLSMALLINT) { return SQL_SUCCESS; }

SQLRETURN SQL_API SQLGetInfoW(SQLHDBC, SQLUSMALLINT info, SQLPOINTER value, SQLSMALLINT room, SQLSMALLINT* length) {
  std::string text;
  switch (info) {
    case SQL_DBMS_NAME: text = "Scripted"; break;
    case SQL_DRIVER_NAME: text = "libvellamora_scripted_odbc.so"; break;
    case SQL_IDENTIFIER_QUOTE_CHAR: text = "\""; break;
    default: break;
  }
  // Room and length are bytes here, whereas SQLGetDiagRecW and SQLDescribeColW count characters
  // and must convert both ways.
  const SQLLEN bytes = PutWide(text, value, room);
  if (length) *length = static_cast<SQLSMALLINT>(bytes);
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT, SQLHANDLE handle, SQLSMALLINT number, SQLWCHAR* state, SQLINTEGER* native,
                                 SQLWCHAR* text, SQLSMALLINT room, SQLSMALLINT* length) {
  Handle* owner = As<Handle>(handle);
  // Records are numbered from 1, and a caller asks upwards until SQL_NO_DATA.
  if (!owner || number < 1 || number > static_cast<SQLSMALLINT>(owner->diagnostics.size())) return SQL_NO_DATA;
  const Diagnostic& record = owner->diagnostics[static_cast<std::size_t>(number - 1)];
  // Five characters of SQLSTATE and the closing zero.
  if (state) PutWide(record.state, state, 6 * sizeof(SQLWCHAR));
  if (native) *native = 0;
  const SQLLEN bytes = PutWide(record.text, text, room * static_cast<SQLLEN>(sizeof(SQLWCHAR)));
  if (length) *length = static_cast<SQLSMALLINT>(bytes / static_cast<SQLLEN>(sizeof(SQLWCHAR)));
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetStmtAttrW(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
  Statement* statement = As<Statement>(handle);
  switch (attribute) {
    // The number travels in the pointer argument itself; the next two attributes are real
    // addresses.
    case SQL_ATTR_ROW_ARRAY_SIZE: statement->arraySize = std::max<SQLULEN>(reinterpret_cast<SQLULEN>(value), 1); break;
    // Kept and written by later fetches, so the array needs an entry for each row of the array
    // size. Null turns the reporting off.
    case SQL_ATTR_ROW_STATUS_PTR: statement->rowStatus = static_cast<SQLUSMALLINT*>(value); break;
    case SQL_ATTR_ROWS_FETCHED_PTR: statement->rowsFetched = static_cast<SQLULEN*>(value); break;
    default: break;
  }
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetStmtAttrW(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER, SQLINTEGER*) {
  Statement* statement = As<Statement>(handle);
  if (attribute == SQL_ATTR_ROW_ARRAY_SIZE && value) *static_cast<SQLULEN*>(value) = statement->arraySize;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT handle, SQLWCHAR* text, SQLINTEGER length) {
  Statement* statement = As<Statement>(handle);
  statement->diagnostics.clear();
  const std::string sql = Upper(Narrow(text, length));
  // The name must be in double quotes or follow a space, in either letter case.
  if (sql.find("\"PEOPLE\"") == std::string::npos && sql.find(" PEOPLE") == std::string::npos)
    return Fail(statement, "42S02", "no such table");
  statement->result = sql.find("COUNT(*)") != std::string::npos ? Result::Count : Result::People;
  // COUNT(*) gives a single row, whose value CellText takes from the connection.
  statement->rows = statement->result == Result::Count ? 1 : statement->connection->rows;
  // Puts the cursor before the first row, so that the next fetch starts at 0.
  statement->position = -1;
  statement->rowset = 0;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLTablesW(SQLHSTMT handle, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT,
                             SQLWCHAR*, SQLSMALLINT) {
  Statement* statement = As<Statement>(handle);
  statement->result = Result::Tables;
  // The filter arguments are ignored: the answer is one row, for "people".
  statement->rows = 1;
  statement->position = -1;
  statement->rowset = 0;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT handle, SQLSMALLINT* count) {
  *count = ColumnCount(*As<Statement>(handle));
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT handle, SQLUSMALLINT column, SQLWCHAR* name, SQLSMALLINT room,
                                  SQLSMALLINT* nameLength, SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits,
                                  SQLSMALLINT* nullable) {
  const Statement& statement = *As<Statement>(handle);
  // Decides both the type and the size below; the columns of an SQLTables result are all VARCHAR.
  const bool number = statement.result == Result::Count || (statement.result == Result::People && column == 1);
  const std::string label = statement.result == Result::People ? (column == 1 ? "n" : "name") : "c";
  const SQLLEN bytes = PutWide(label, name, room * static_cast<SQLLEN>(sizeof(SQLWCHAR)));
  if (nameLength) *nameLength = static_cast<SQLSMALLINT>(bytes / static_cast<SQLLEN>(sizeof(SQLWCHAR)));
  if (type) *type = number ? SQL_INTEGER : SQL_VARCHAR;
  if (size) *size = number ? 10 : 20;
  if (digits) *digits = 0;
  if (nullable) *nullable = SQL_NULLABLE;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLColAttributeW(SQLHSTMT handle, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                                   SQLSMALLINT room, SQLSMALLINT* length, SQLLEN* number) {
  const Statement& statement = *As<Statement>(handle);
  const bool integer = statement.result == Result::Count || (statement.result == Result::People && column == 1);
  // Gives fields not handled below a defined answer of 0.
  if (number) *number = 0;
  if (field == SQL_DESC_TYPE_NAME) {
    const SQLLEN bytes = PutWide(integer ? "integer" : "varchar", text, room);
    if (length) *length = static_cast<SQLSMALLINT>(bytes);
  }
  if (field == SQL_DESC_UNSIGNED && number) *number = SQL_FALSE;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLBindCol(SQLHSTMT handle, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER data, SQLLEN length,
                             SQLLEN* indicator) {
  Statement* statement = As<Statement>(handle);
  // Binding column 5, for example, grows the list to six slots; the new ones between stay unbound.
  if (column >= statement->bindings.size()) statement->bindings.resize(column + 1u);
  statement->bindings[column] = {cType, data, length, indicator};
  return SQL_SUCCESS;
}

// Orientation and offset are ignored: each call moves on to the next rowset.
SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT handle, SQLSMALLINT, SQLLEN) { return FetchNext(As<Statement>(handle)); }

SQLRETURN SQL_API SQLFetch(SQLHSTMT handle) { return FetchNext(As<Statement>(handle)); }

SQLRETURN SQL_API SQLGetData(SQLHSTMT handle, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER data, SQLLEN length,
                             SQLLEN* indicator) {
  Statement* statement = As<Statement>(handle);
  // The value comes from the first row of the current rowset, so a record inside a block is
  // reached by fetching with an array size of 1.
  if (statement->position < 0 || statement->position >= statement->rows) return Fail(statement, "24000", "no row");
  if (!PutValue(*statement, statement->position, column, cType, data, length, indicator))
    return Fail(statement, "22018",
                "the name of record " + std::to_string(statement->position) + " cannot be converted");
  return SQL_SUCCESS;
}

// ODBC uses -1 for a row count that is not available.
SQLRETURN SQL_API SQLRowCount(SQLHSTMT, SQLLEN* count) {
  *count = -1;
  return SQL_SUCCESS;
}

// An execution has a single result, so there is never a next one.
SQLRETURN SQL_API SQLMoreResults(SQLHSTMT) { return SQL_NO_DATA; }

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT handle, SQLUSMALLINT option) {
  return FreeStatement(As<Statement>(handle), option);
}

SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT handle) { return FreeStatement(As<Statement>(handle), SQL_CLOSE); }

}  // extern "C"
