/*
 * Wraps ODBC for the rest of the program: one process-wide environment, connections allocated
 * under it, and statements allocated on a connection that bind parameters, run SQL and read rows.
 * Text crosses the boundary as UTF-16 and is kept as one wide character per code point inside.
 * Return codes of the main calls go through a Check method, which turns a failure into an
 * OdbcFailure carrying the driver's diagnostics with the password masked. The usual order is
 * Connect, then Prepare, Bind and Execute or ExecuteDirect, then Fetch, and GetText for the
 * columns of the fetched row. Free functions at the end list the configured data sources and the
 * installed drivers.
 */
#include "datasource/OdbcEnvironment.h"

#include <odbcinst.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <mutex>
#include <string_view>
#include <utility>

#include "foundation/UserTextFiles.h"
#include "platform/Utf8.h"

namespace vellamora {

namespace {

// Raised once per successful AllocateHandle and lowered once per handle freed in Reset, so moving
// an OdbcHandle leaves it unchanged. The environment handle is not counted. Atomic because handles
// may be made and freed on different threads.
std::atomic<std::int64_t> g_liveHandles{0};

// Gives the narrow message from the first record alone. Characters outside ASCII become '?', so
// the result does not depend on a code page; the full text stays in the wide message and the
// records.
std::string NarrowForException(const std::vector<OdbcDiagnostic>& records) {
  std::string text = "ODBC call failed";
  if (!records.empty()) {
    text += ": ";
    for (wchar_t c : records.front().text) text += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return text;
}

}  // namespace

// Encodes to UTF-16. A surrogate already present in the input passes through as it is, so a broken
// name keeps its units.
std::u16string ToOdbcText(const std::wstring& text) {
  std::u16string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    auto c = static_cast<std::uint32_t>(wc);
    // Splits a code point above the 16-bit range into a pair: 0x1F600 less 0x10000 is 0xF600,
    // whose upper bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else if (c > 0x10FFFF) {
      // No pair can express a value above 0x10FFFF, so the replacement character stands in for it.
      // A negative wchar_t lands here too, having been cast to unsigned.
      out.push_back(u'\xFFFD');
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

// Writes no terminating zero and returns the characters written. The caller must give room for
// length characters, which is enough because a pair shrinks to one and nothing grows.
std::size_t DecodeOdbcText(const SQLWCHAR* text, std::size_t length, wchar_t* out) {
  std::size_t written = 0;
  for (std::size_t i = 0; i < length; ++i) {
    std::uint32_t c = text[i];
    // Joins only a high unit directly followed by a low one; the bound on i + 1 keeps the
    // look-ahead inside the text. A lone surrogate is copied unchanged.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    out[written++] = static_cast<wchar_t>(c);
  }
  return written;
}

std::wstring FromOdbcText(const SQLWCHAR* text, std::size_t length) {
  std::wstring out(length, L'\0');
  // The string was sized for the worst case, one character per unit, and is cut here to what was
  // decoded.
  out.resize(DecodeOdbcText(text, length, out.data()));
  return out;
}

// The base class is initialised before the members, so it still reads the records parameter
// intact; only afterwards are the records moved into the member. With no records the wide message
// is empty.
OdbcFailure::OdbcFailure(SQLRETURN code, std::vector<OdbcDiagnostic> records, std::wstring source)
    : DataSourceError(records.empty() ? std::wstring() : records.front().text, NarrowForException(records)),
      code(code),
      records(std::move(records)),
      source(std::move(source)) {}

// Works in two passes: first the value after each spelling of the password attribute, then any
// other occurrence of the secret itself, for instance in a driver's own sentence.
std::wstring HideSecret(std::wstring text, const std::wstring& secret) {
  // A driver may echo the connection string: its password attribute goes first.
  for (const wchar_t* key : {L"PWD=", L"Pwd=", L"pwd=", L"PASSWORD=", L"Password=", L"password="}) {
    std::size_t at = 0;
    const std::wstring name = key;
    while ((at = text.find(name, at)) != std::wstring::npos) {
      std::size_t start = at + name.size();
      std::size_t end = start;
      // A braced value may hold semicolons, and a doubled closing brace inside it stands for one
      // brace. In PWD={a}}b};X the scan passes the pair, stops after the last brace and leaves
      // PWD=***;X. Without a closing brace the value runs to the end of the text.
      if (end < text.size() && text[end] == L'{') {
        for (++end; end < text.size(); ++end) {
          if (text[end] == L'}') {
            if (end + 1 < text.size() && text[end + 1] == L'}') {
              ++end;
              continue;
            }
            ++end;
            break;
          }
        }
      } else {
        while (end < text.size() && text[end] != L';' && !std::iswspace(text[end])) ++end;
      }
      text.replace(start, end - start, L"***");
      // Searching resumes behind the stars, so each round moves forward and the loop ends.
      at = start + 3;
    }
  }
  // An empty secret would be found at every position and the text would grow without end, hence
  // the test.
  if (!secret.empty()) {
    std::size_t at = 0;
    while ((at = text.find(secret, at)) != std::wstring::npos) {
      text.replace(at, secret.size(), L"***");
      // Steps over the stars just written: a secret of a single star would otherwise be found in
      // its own replacement again and again.
      at += 3;
    }
  }
  return text;
}

// Collects the records of the last call made on this handle. The next ODBC call on the same handle
// discards them, so read them before using it again.
std::vector<OdbcDiagnostic> ReadOdbcDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle, const std::wstring& secret) {
  std::vector<OdbcDiagnostic> records;
  if (handle == SQL_NULL_HANDLE) return records;
  // Records are numbered from 1. The bound keeps a driver that never reports the end from holding
  // the loop; at most 63 are read.
  for (SQLSMALLINT number = 1; number < 64; ++number) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    // Asked without a buffer first, only to learn the message length in characters; the second
    // call then fetches it into a buffer with one more place for the zero.
    SQLRETURN code = SQLGetDiagRecW(handleType, handle, number, state, &native, nullptr, 0, &length);
    if (code != SQL_SUCCESS && code != SQL_SUCCESS_WITH_INFO) break;
    std::vector<SQLWCHAR> message(static_cast<std::size_t>(length) + 1);
    code = SQLGetDiagRecW(handleType, handle, number, state, &native, message.data(),
                          static_cast<SQLSMALLINT>(message.size()), &length);
    if (code != SQL_SUCCESS && code != SQL_SUCCESS_WITH_INFO) break;
    OdbcDiagnostic record;
    record.sqlState = FromOdbcText(state, 5);
    record.nativeError = native;
    // The length is clamped to the buffer because the second call may report a longer message than
    // the first did.
    record.text = HideSecret(FromOdbcText(message.data(), std::min<std::size_t>(length, message.size() - 1)), secret);
    records.push_back(std::move(record));
  }
  return records;
}

// Frees the handle held so far, then takes the other's and empties it, so that just one object
// frees it. The self-assignment test matters: Reset would otherwise free the very handle being
// moved.
OdbcHandle& OdbcHandle::operator=(OdbcHandle&& other) noexcept {
  if (this != &other) {
    Reset();
    type_ = other.type_;
    handle_ = other.handle_;
    other.handle_ = SQL_NULL_HANDLE;
  }
  return *this;
}

// May be called repeatedly: the handle is nulled after freeing, so a second call neither frees it
// again nor lowers the count twice.
void OdbcHandle::Reset() {
  if (handle_ != SQL_NULL_HANDLE) {
    SQLFreeHandle(type_, handle_);
    handle_ = SQL_NULL_HANDLE;
    --g_liveHandles;
  }
}

std::int64_t LiveOdbcHandles() { return g_liveHandles.load(); }

// The initialiser runs once, even when several threads arrive together. A failed allocation is
// remembered as well: later calls return the null handle without trying again.
SQLHENV OdbcEnvironmentHandle() {
  // Lives as long as the process: drivers keep state of their own under it.
  static SQLHENV environment = []() -> SQLHENV {
    SQLHENV handle = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle))) return SQL_NULL_HENV;
    // The version must be declared before a connection is allocated under the environment; the
    // driver manager refuses the allocation otherwise.
    SQLSetEnvAttr(handle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    return handle;
  }();
  return environment;
}

namespace {
// A failed allocation leaves no handle to ask, so the diagnostics are read from the parent: the
// environment for a connection, the connection for a statement.
OdbcHandle AllocateHandle(SQLSMALLINT type, SQLHANDLE parent) {
  SQLHANDLE handle = SQL_NULL_HANDLE;
  SQLRETURN code = SQLAllocHandle(type, parent, &handle);
  if (!SQL_SUCCEEDED(code) || handle == SQL_NULL_HANDLE) {
    SQLSMALLINT parentType = type == SQL_HANDLE_DBC ? SQL_HANDLE_ENV : SQL_HANDLE_DBC;
    throw OdbcFailure(code, ReadOdbcDiagnostics(parentType, parent, L""), L"");
  }
  ++g_liveHandles;
  return OdbcHandle(type, handle);
}
}  // namespace

OdbcConnection::OdbcConnection() {
  SQLHENV environment = OdbcEnvironmentHandle();
  // There is no handle to read diagnostics from here, so a record is made by hand.
  if (environment == SQL_NULL_HENV)
    throw OdbcFailure(SQL_ERROR, {{L"IM004", 0, L"The ODBC environment cannot be made"}}, L"");
  handle_ = AllocateHandle(SQL_HANDLE_DBC, environment);
}

// The body runs before the members are destroyed, so the connection is closed while its handle
// still exists. ODBC does not free the handle of an open connection.
OdbcConnection::~OdbcConnection() { Disconnect(); }

// SQL_NO_DATA counts as success here, as it does for statements.
void OdbcConnection::Check(SQLRETURN code) const {
  if (SQL_SUCCEEDED(code) || code == SQL_NO_DATA) return;
  NoteFailure();
  throw OdbcFailure(code, ReadOdbcDiagnostics(SQL_HANDLE_DBC, handle_.Get(), secret_), InfoText(SQL_DRIVER_NAME));
}

// Connects without prompting. The login timeout is set first because it has effect only on a
// connection not yet made.
void OdbcConnection::Connect(const std::wstring& connectionString, int timeoutSeconds) {
  SQLSetConnectAttrW(Get(), SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(timeoutSeconds)),
                     0);
  SQLRETURN code;
  // A string with a character beyond ASCII goes through the narrow entry as UTF-8, a plain one
  // through the wide entry. The completed string that comes back in out is not used.
  if (std::any_of(connectionString.begin(), connectionString.end(), [](wchar_t c) { return c > 0x7F; })) {
    std::string text = WideToUtf8(connectionString);
    SQLCHAR out[1024];
    SQLSMALLINT outLength = 0;
    code =
        SQLDriverConnect(Get(), nullptr, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLSMALLINT>(text.size()),
                         out, static_cast<SQLSMALLINT>(std::size(out)), &outLength, SQL_DRIVER_NOPROMPT);
  } else {
    std::u16string text = ToOdbcText(connectionString);
    SQLWCHAR out[1024];
    SQLSMALLINT outLength = 0;
    code = SQLDriverConnectW(Get(), nullptr, OdbcChars(text), static_cast<SQLSMALLINT>(text.size()), out,
                             static_cast<SQLSMALLINT>(std::size(out)), &outLength, SQL_DRIVER_NOPROMPT);
  }
  // Throws directly rather than through Check: SQL_NO_DATA is a failure here, and the driver name
  // is left empty because InfoText answers only once connected.
  if (!SQL_SUCCEEDED(code)) {
    throw OdbcFailure(code, ReadOdbcDiagnostics(SQL_HANDLE_DBC, handle_.Get(), secret_), L"");
  }
  connected_ = true;
}

// Returns true when nothing was open or the connection closed at once, false when the first
// attempt failed and a rollback was made before the second.
bool OdbcConnection::Disconnect() {
  if (!connected_) return true;
  // Cleared before the calls, so a later Disconnect, such as the destructor's, does nothing.
  connected_ = false;
  if (SQL_SUCCEEDED(SQLDisconnect(Get()))) return true;
  // A unit of work still open keeps the connection: it is given up, and the connection with it.
  SQLEndTran(SQL_HANDLE_DBC, Get(), SQL_ROLLBACK);
  SQLDisconnect(Get());
  return false;
}

std::wstring OdbcConnection::InfoText(SQLUSMALLINT info) const {
  if (!connected_) return L"";
  SQLWCHAR buffer[256] = {};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetInfoW(Get(), info, buffer, sizeof buffer, &length))) return L"";
  // This length is in bytes, not characters: 20 bytes are 10 units. A value cut to fit reports its
  // full length, so the count is held to the 255 units the buffer can have before its zero.
  return FromOdbcText(buffer, std::min<std::size_t>(static_cast<std::size_t>(length) / sizeof(SQLWCHAR), 255));
}

// Disconnecting frees the statement handles allocated on a connection, so a statement must be
// destroyed before its connection is closed.
OdbcStatement::OdbcStatement(const OdbcConnection& connection)
    : connection_(connection), handle_(AllocateHandle(SQL_HANDLE_STMT, connection.Get())) {}

// Hands the code back so that Fetch and GetText can tell SQL_NO_DATA from a row. Accepting it also
// lets an UPDATE or DELETE that matches no row pass without an exception.
SQLRETURN OdbcStatement::Check(SQLRETURN code) const {
  if (SQL_SUCCEEDED(code) || code == SQL_NO_DATA) return code;
  connection_.NoteFailure();
  throw OdbcFailure(code, ReadOdbcDiagnostics(SQL_HANDLE_STMT, handle_.Get(), connection_.Secret()),
                    connection_.InfoText(SQL_DRIVER_NAME));
}

void OdbcStatement::ExecuteDirect(const std::wstring& statement) {
  std::u16string text = ToOdbcText(statement);
  Check(SQLExecDirectW(Get(), OdbcChars(text), static_cast<SQLINTEGER>(text.size())));
}

void OdbcStatement::Prepare(const std::wstring& statement) {
  std::u16string text = ToOdbcText(statement);
  Check(SQLPrepareW(Get(), OdbcChars(text), static_cast<SQLINTEGER>(text.size())));
}

void OdbcStatement::Execute() { Check(SQLExecute(Get())); }

// Binds each value as a wide text parameter, a null pointer as SQL NULL. The driver keeps the
// addresses and reads them at Execute, so the texts are copied into members, which must stay
// unchanged until then.
void OdbcStatement::BindTexts(const std::vector<const std::wstring*>& values) {
  // Drops the old bindings before the vectors they point into are refilled.
  SQLFreeStmt(Get(), SQL_RESET_PARAMS);
  // Both vectors get their full size before the first address is taken; growing them inside the
  // loop would move the elements and leave earlier bindings dangling.
  parameters_.assign(values.size(), {});
  parameterLengths_.assign(values.size(), SQL_NULL_DATA);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i]) {
      parameters_[i] = ToOdbcText(*values[i]);
      parameterLengths_[i] = static_cast<SQLLEN>(parameters_[i].size() * sizeof(SQLWCHAR));
    }
    // A column size of at least one character: some drivers refuse 0.
    const SQLULEN size = std::max<SQLULEN>(parameters_[i].size(), 1);
    // Parameters are numbered from 1. The column size counts characters while the buffer length
    // counts bytes: "abc" gives 3 and 6. An empty text has length 0 and stays distinct from NULL,
    // whose length entry is SQL_NULL_DATA.
    Check(SQLBindParameter(Get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, size, 0,
                           values[i] ? OdbcChars(parameters_[i]) : nullptr,
                           static_cast<SQLLEN>(parameters_[i].size() * sizeof(SQLWCHAR)), &parameterLengths_[i]));
  }
}

// The typed counterpart of BindTexts, under the same rule that bound memory stays put until
// Execute. An sqlType of 0 means the type follows from the value's kind; another is passed on as
// given.
void OdbcStatement::Bind(const std::vector<OdbcParameter>& values) {
  SQLFreeStmt(Get(), SQL_RESET_PARAMS);
  // Copied because numbers and bytes are bound at their address inside bound_, so the caller's
  // vector may go away before Execute.
  bound_ = values;
  parameters_.assign(values.size(), {});
  parameterLengths_.assign(values.size(), SQL_NULL_DATA);
  for (std::size_t i = 0; i < bound_.size(); ++i) {
    OdbcParameter& value = bound_[i];
    SQLSMALLINT cType = SQL_C_WCHAR;
    SQLSMALLINT sqlType = value.sqlType;
    SQLULEN size = value.size;
    SQLPOINTER data = nullptr;
    SQLLEN bytes = 0;
    switch (value.kind) {
      // The length entry keeps SQL_NULL_DATA from the assign above, and that makes the parameter
      // NULL; the data pointer stays null.
      case OdbcParameter::Null:
        if (sqlType == 0) sqlType = SQL_WVARCHAR;
        size = std::max<SQLULEN>(size, 1);
        break;
      case OdbcParameter::Text:
        parameters_[i] = ToOdbcText(value.text);
        data = OdbcChars(parameters_[i]);
        bytes = static_cast<SQLLEN>(parameters_[i].size() * sizeof(SQLWCHAR));
        parameterLengths_[i] = bytes;
        if (sqlType == 0) sqlType = SQL_WVARCHAR;
        // A column size of at least one character: some drivers refuse 0.
        if (size == 0) size = std::max<SQLULEN>(parameters_[i].size(), 1);
        break;
      case OdbcParameter::Double:
        cType = SQL_C_DOUBLE;
        data = &value.number;
        parameterLengths_[i] = sizeof value.number;
        if (sqlType == 0) sqlType = SQL_DOUBLE;
        break;
      case OdbcParameter::Float:
        cType = SQL_C_FLOAT;
        data = &value.single;
        parameterLengths_[i] = sizeof value.single;
        if (sqlType == 0) sqlType = SQL_REAL;
        break;
      case OdbcParameter::Signed:
        cType = SQL_C_SBIGINT;
        data = &value.integer;
        parameterLengths_[i] = sizeof value.integer;
        if (sqlType == 0) sqlType = SQL_BIGINT;
        break;
      case OdbcParameter::Unsigned:
        cType = SQL_C_UBIGINT;
        data = &value.unsignedInteger;
        parameterLengths_[i] = sizeof value.unsignedInteger;
        if (sqlType == 0) sqlType = SQL_BIGINT;
        break;
      case OdbcParameter::Bytes:
        cType = SQL_C_BINARY;
        data = value.bytes.data();
        bytes = static_cast<SQLLEN>(value.bytes.size());
        parameterLengths_[i] = bytes;
        if (sqlType == 0) sqlType = SQL_VARBINARY;
        if (size == 0) size = std::max<SQLULEN>(value.bytes.size(), 1);
        break;
    }
    Check(SQLBindParameter(Get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, cType, sqlType, size, value.digits,
                           data, bytes, &parameterLengths_[i]));
  }
}

// Gives -1 when the count cannot be had, instead of throwing. Drivers may also report -1
// themselves, commonly for a SELECT.
SQLLEN OdbcStatement::RowCount() const {
  SQLLEN count = -1;
  if (!SQL_SUCCEEDED(SQLRowCount(Get(), &count))) return -1;
  return count;
}

// False after the last row; an error throws, so it cannot be taken for the end.
bool OdbcStatement::Fetch() { return Check(SQLFetch(Get())) != SQL_NO_DATA; }

// Discards the rows left and keeps the prepared statement and its parameters for another Execute.
// Unlike SQLCloseCursor, this is no error when no cursor is open.
void OdbcStatement::CloseCursor() { SQLFreeStmt(Get(), SQL_CLOSE); }

// Zero means the statement produced no result set.
SQLSMALLINT OdbcStatement::ColumnCount() const {
  SQLSMALLINT count = 0;
  Check(SQLNumResultCols(Get(), &count));
  return count;
}

// Columns are numbered from 1. Name and basic type are required and throw on failure; signedness
// and type name are extras that keep their defaults when the driver does not give them.
OdbcStatement::Column OdbcStatement::Describe(SQLUSMALLINT number) const {
  SQLWCHAR name[512] = {};
  SQLSMALLINT nameLength = 0;
  Column column;
  Check(SQLDescribeColW(Get(), number, name, static_cast<SQLSMALLINT>(std::size(name)), &nameLength, &column.type,
                        &column.size, &column.digits, nullptr));
  // The driver manager may count a narrow driver's bytes, not characters: the name ends at its zero.
  std::size_t length = std::min<std::size_t>(nameLength, std::size(name) - 1);
  for (std::size_t i = 0; i < length; ++i) {
    // Shortening the length also ends the loop, at the first zero.
    if (name[i] == 0) length = i;
  }
  column.name = FromOdbcText(name, length);
  SQLLEN isUnsigned = SQL_FALSE;
  // ODBC reports SQL_TRUE for columns that are not numeric too, so the flag has meaning only
  // together with a numeric type.
  SQLColAttributeW(Get(), number, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned);
  column.isUnsigned = isUnsigned == SQL_TRUE;
  SQLWCHAR typeName[128] = {};
  SQLSMALLINT typeNameBytes = 0;
  if (SQL_SUCCEEDED(
          SQLColAttributeW(Get(), number, SQL_DESC_TYPE_NAME, typeName, sizeof typeName, &typeNameBytes, nullptr))) {
    // This length is in bytes, unlike the name's above; a negative one is taken as zero.
    std::size_t units = std::min<std::size_t>(
        static_cast<std::size_t>(std::max<SQLSMALLINT>(typeNameBytes, 0)) / sizeof(SQLWCHAR), std::size(typeName) - 1);
    for (std::size_t i = 0; i < units; ++i) {
      if (typeName[i] == 0) units = i;
    }
    column.typeName = FromOdbcText(typeName, units);
  }
  return column;
}

// Returns false for NULL, with the text left empty, and true for a value, an empty one included.
// Needs a row from Fetch; many drivers give columns only in ascending order.
bool OdbcStatement::GetText(SQLUSMALLINT number, std::wstring& text) {
  // Appended piece by piece into the caller's text, whose room is reused row after row.
  text.clear();
  if (buffer_.size() < 1024) buffer_.resize(1024);
  std::uint32_t pendingHigh = 0;  // a surrogate pair split between two pieces
  for (;;) {
    SQLLEN indicator = 0;
    SQLRETURN code = Check(SQLGetData(Get(), number, SQL_C_WCHAR, buffer_.data(),
                                      static_cast<SQLLEN>(buffer_.size() * sizeof(SQLWCHAR)), &indicator));
    // Tested before the indicator, which is not set when no data is left. This also ends the loop
    // when the last piece came with a warning rather than plain success.
    if (code == SQL_NO_DATA) break;
    if (indicator == SQL_NULL_DATA) return false;
    std::size_t characters;
    // With 1024 units of two bytes, a text of 1500 reports 3000 bytes, not below 2048, so 1023
    // units are taken; the next call reports 954 bytes, the remaining 477. Equality counts as cut
    // as well, since 1024 units leave no place for the zero. A warning about something else falls
    // to the branch below.
    if (code == SQL_SUCCESS_WITH_INFO &&
        (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(buffer_.size() * sizeof(SQLWCHAR)))) {
      characters = buffer_.size() - 1;  // a part: the buffer less its terminating zero
    } else {
      characters = static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR);
    }
    for (std::size_t i = 0; i < characters; ++i) {
      std::uint32_t c = buffer_[i];
      // The high half may be the last unit of the previous piece, so it is held across calls and
      // joined with the first unit of the next. Without a low half it is written alone, and the
      // current unit is then handled as usual.
      if (pendingHigh) {
        if (c >= 0xDC00 && c < 0xE000) {
          text.push_back(static_cast<wchar_t>(0x10000 + ((pendingHigh - 0xD800) << 10) + (c - 0xDC00)));
          pendingHigh = 0;
          continue;
        }
        text.push_back(static_cast<wchar_t>(pendingHigh));
        pendingHigh = 0;
      }
      if (c >= 0xD800 && c < 0xDC00) {
        pendingHigh = c;
        continue;
      }
      text.push_back(static_cast<wchar_t>(c));
    }
    if (code == SQL_SUCCESS) break;
  }
  // A text ending in a lone high half keeps it, as DecodeOdbcText does.
  if (pendingHigh) text.push_back(static_cast<wchar_t>(pendingHigh));
  return true;
}

namespace {

// The configured data sources in the driver manager's order, each with its driver's name.
std::vector<std::pair<std::wstring, std::wstring>> DataSourcesWithDrivers() {
  std::vector<std::pair<std::wstring, std::wstring>> sources;
  SQLHENV environment = OdbcEnvironmentHandle();
  if (environment == SQL_NULL_HENV) return sources;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  // Bounds the walk in case the driver manager never reports the end.
  for (int guard = 0; guard < 4096; ++guard) {
    // The narrow entry gives the name's bytes as odbc.ini holds them; the wide
    // one would widen each byte of a UTF-8 name into a character of its own.
    SQLCHAR name[512] = {};
    SQLCHAR description[512] = {};
    SQLSMALLINT nameLength = 0, descriptionLength = 0;
    const SQLRETURN code =
        SQLDataSources(environment, direction, name, static_cast<SQLSMALLINT>(std::size(name)), &nameLength,
                       description, static_cast<SQLSMALLINT>(std::size(description)), &descriptionLength);
    if (!SQL_SUCCEEDED(code)) break;
    const auto text = [](const SQLCHAR* bytes, SQLSMALLINT length, std::size_t room) {
      // The reported length may exceed the buffer when a name was cut, or be negative; both are
      // brought within the room before the zero.
      const std::size_t kept =
          std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)), room - 1);
      return UserTextToWide(std::string_view(reinterpret_cast<const char*>(bytes), kept));
    };
    // The driver manager gives the data source's driver as its description.
    sources.emplace_back(text(name, nameLength, std::size(name)),
                         text(description, descriptionLength, std::size(description)));
    direction = SQL_FETCH_NEXT;
  }
  return sources;
}

}  // namespace

std::vector<std::wstring> ConfiguredDataSources() {
  std::vector<std::wstring> names;
  for (auto& [name, driver] : DataSourcesWithDrivers()) names.push_back(std::move(name));
  return names;
}

// Compares the name exactly, case included; the first match wins and an unknown name gives an
// empty string.
std::wstring ConfiguredDataSourceDriver(const std::wstring& name) {
  for (auto& [source, driver] : DataSourcesWithDrivers())
    if (source == name) return driver;
  return L"";
}

std::vector<std::wstring> InstalledOdbcDrivers() {
  std::vector<std::wstring> names;
  // One unit more than the installer is told of.
  std::vector<SQLWCHAR> buffer(2001, 0);
  WORD used = 0;
  (void)used;
  if (!SQLGetInstalledDriversW(buffer.data(), 2000, &used)) return names;
  // The names lie one after another, each closed by a zero, with a further zero after the last.
  // For "A", "BC" the starts are 0 and 2, and the zero at 5 ends the walk; the bound ends it when
  // the list was cut.
  std::size_t at = 0;
  while (at < 2000 && buffer[at] != 0) {
    std::size_t end = at;
    while (end < 2000 && buffer[end] != 0) ++end;
    names.push_back(FromOdbcText(buffer.data() + at, end - at));
    at = end + 1;
  }
  return names;
}

// Pairs each installed driver with the Driver entry of its section in ODBCINST.INI, usually the
// library's path; the second part is empty when there is no such entry.
std::vector<InstalledOdbcDriver> ListOdbcDrivers() {
  std::vector<InstalledOdbcDriver> drivers;
  std::u16string key = ToOdbcText(L"Driver");
  std::u16string empty;
  std::u16string list = ToOdbcText(L"ODBCINST.INI");
  std::vector<SQLWCHAR> value(1024, 0);
  for (std::wstring& name : InstalledOdbcDrivers()) {
    std::u16string section = ToOdbcText(name);
    // Cleared for each driver, so a failed read leaves nothing of the previous one.
    std::fill(value.begin(), value.end(), 0);
    const int length = SQLGetPrivateProfileStringW(OdbcChars(section), OdbcChars(key), OdbcChars(empty), value.data(),
                                                   static_cast<int>(value.size()), OdbcChars(list));
    const std::size_t kept = length > 0 ? std::min<std::size_t>(static_cast<std::size_t>(length), value.size() - 1) : 0;
    // The name is moved out only now, after the section text was made from it.
    drivers.push_back({std::move(name), FromOdbcText(value.data(), kept)});
  }
  return drivers;
}

}  // namespace vellamora
