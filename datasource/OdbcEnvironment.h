#pragma once
// The thin layer of the database code over unixODBC's wide entry points: one
// environment for the process, owned handles, the driver manager's
// diagnostic records as an exception, UTF-16 texts at the boundary.
#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "datasource/DataSourceError.h"

namespace vellamora {

// UTF-32 text of the program to and from the UTF-16 the ODBC wide calls use.
std::u16string ToOdbcText(const std::wstring& text);
std::wstring FromOdbcText(const SQLWCHAR* text, std::size_t length);
// The same into a room of at least `length` characters; gives how many it wrote.
std::size_t DecodeOdbcText(const SQLWCHAR* text, std::size_t length, wchar_t* out);
inline SQLWCHAR* OdbcChars(std::u16string& text) { return reinterpret_cast<SQLWCHAR*>(text.data()); }

// One diagnostic record of the driver or the driver manager.
struct OdbcDiagnostic {
  std::wstring sqlState;
  std::int32_t nativeError = 0;
  std::wstring text;
};

// A failed ODBC call: its return code and every diagnostic record, with any
// secret of the connection already cut out of the texts.
class OdbcFailure : public DataSourceError {
 public:
  OdbcFailure(SQLRETURN code, std::vector<OdbcDiagnostic> records, std::wstring source);
  SQLRETURN code;
  std::vector<OdbcDiagnostic> records;
  std::wstring source;  // the driver's file name when known
};

// Replaces every occurrence of the secret (and any "PWD=..." attribute) in the text.
std::wstring HideSecret(std::wstring text, const std::wstring& secret);

std::vector<OdbcDiagnostic> ReadOdbcDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle, const std::wstring& secret);

// An owned handle, freed once, whatever path its owner leaves by.
class OdbcHandle {
 public:
  OdbcHandle() = default;
  OdbcHandle(SQLSMALLINT type, SQLHANDLE handle) : type_(type), handle_(handle) {}
  ~OdbcHandle() { Reset(); }
  OdbcHandle(OdbcHandle&& other) noexcept : type_(other.type_), handle_(other.handle_) {
    other.handle_ = SQL_NULL_HANDLE;
  }
  OdbcHandle& operator=(OdbcHandle&& other) noexcept;
  OdbcHandle(const OdbcHandle&) = delete;
  OdbcHandle& operator=(const OdbcHandle&) = delete;

  SQLHANDLE Get() const { return handle_; }
  SQLSMALLINT Type() const { return type_; }
  explicit operator bool() const { return handle_ != SQL_NULL_HANDLE; }
  void Reset();

 private:
  SQLSMALLINT type_ = 0;
  SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

// The process's ODBC environment (ODBC 3 behaviour), made on first use.
SQLHENV OdbcEnvironmentHandle();

// Counts of handles alive now, for tests that look for leaks on failure paths.
std::int64_t LiveOdbcHandles();

// A connection handle of the environment; connected by Connect.
class OdbcConnection {
 public:
  OdbcConnection();
  ~OdbcConnection();
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;

  // The secret that must never appear in a diagnostic text (the password).
  void SetSecret(std::wstring secret) { secret_ = std::move(secret); }
  const std::wstring& Secret() const { return secret_; }
  // Connects without a prompt; throws OdbcFailure. The driver manager's wide
  // entry cuts each character of the string to one byte before it looks a
  // data source up in odbc.ini (which holds UTF-8) and before it hands the
  // string to a driver without wide entries (SQLite's): a string that goes
  // beyond ASCII is given to its narrow entry instead, in UTF-8.
  void Connect(const std::wstring& connectionString, int timeoutSeconds = 15);
  // False when the driver refused to disconnect at once (a unit of work was
  // still open: it is rolled back and the connection ended all the same).
  bool Disconnect();
  bool Connected() const { return connected_; }
  SQLHDBC Get() const { return static_cast<SQLHDBC>(handle_.Get()); }
  // Throws OdbcFailure with this connection's records when the code is an error.
  void Check(SQLRETURN code) const;
  // An SQLGetInfo text; empty when the driver does not answer.
  std::wstring InfoText(SQLUSMALLINT info) const;
  // How many calls of statements on the connection have failed, and units of
  // work been rolled back, so far: each may have ended the unit of work that
  // holds the server's cursors.
  std::uint64_t Failures() const { return failures_; }
  void NoteFailure() const { ++failures_; }

 private:
  OdbcHandle handle_;
  bool connected_ = false;
  std::wstring secret_;
  mutable std::uint64_t failures_ = 0;
};

// A value bound to a parameter of a statement: its C form and the SQL type
// the driver is to make of it (0: a text of any length).
struct OdbcParameter {
  enum Kind : std::uint8_t { Null, Text, Double, Float, Signed, Unsigned, Bytes };
  Kind kind = Null;
  std::wstring text;
  double number = 0;
  float single = 0;
  std::int64_t integer = 0;
  std::uint64_t unsignedInteger = 0;
  std::vector<unsigned char> bytes;
  SQLSMALLINT sqlType = 0;
  SQLULEN size = 0;
  SQLSMALLINT digits = 0;

  static OdbcParameter OfText(std::wstring value) {
    OdbcParameter parameter;
    parameter.kind = Text;
    parameter.text = std::move(value);
    return parameter;
  }
};

// A statement handle on a connection.
class OdbcStatement {
 public:
  explicit OdbcStatement(const OdbcConnection& connection);
  SQLHSTMT Get() const { return static_cast<SQLHSTMT>(handle_.Get()); }
  // Throws OdbcFailure with this statement's records when the code is an error;
  // success with information counts as success. Returns the code.
  SQLRETURN Check(SQLRETURN code) const;
  void ExecuteDirect(const std::wstring& statement);
  void Prepare(const std::wstring& statement);
  void Execute();
  // Binds a text parameter (number from 1); an absent value binds NULL. The
  // text is kept by the statement until the next BindTexts.
  void BindTexts(const std::vector<const std::wstring*>& values);
  // Binds the parameters in order (number from 1), kept by the statement until the next Bind.
  void Bind(const std::vector<OdbcParameter>& values);
  // The rows a statement changed, or a SELECT holds when the driver tells it; -1 when it does not.
  SQLLEN RowCount() const;
  // False at the end of the result.
  bool Fetch();
  void CloseCursor();
  SQLSMALLINT ColumnCount() const;
  struct Column {
    std::wstring name;
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    bool isUnsigned = false;
    std::wstring typeName;  // the engine's own name of the type, when the driver tells it
  };
  Column Describe(SQLUSMALLINT number) const;
  // The column's value as text; false for NULL.
  bool GetText(SQLUSMALLINT number, std::wstring& text);

 private:
  const OdbcConnection& connection_;
  OdbcHandle handle_;
  std::vector<std::u16string> parameters_;
  std::vector<SQLLEN> parameterLengths_;
  std::vector<OdbcParameter> bound_;
  std::vector<SQLWCHAR> buffer_;
};

// The installed drivers as the ODBC installer lists them, in its order:
// the installer's answer in a buffer of 2001 characters, 2000 passed as its
// size. Empty when the installer fails.
std::vector<std::wstring> InstalledOdbcDrivers();

// The data sources configured for the user and the system (odbc.ini), by
// name: the names as the file holds them (UTF-8, else the ANSI code page).
std::vector<std::wstring> ConfiguredDataSources();
// The driver of a configured data source as the driver manager names it; empty for a name it does not know.
std::wstring ConfiguredDataSourceDriver(const std::wstring& name);

// An installed driver: its name and the library its "Driver" value names.
struct InstalledOdbcDriver {
  std::wstring name;
  std::wstring library;
};
// The installed drivers in the installer's order, each with the "Driver"
// value of its section of the installer's list (empty when it has none).
std::vector<InstalledOdbcDriver> ListOdbcDrivers();

}  // namespace vellamora
