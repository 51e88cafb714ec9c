/*
 * Builds ODBC and OLE DB connection strings from the settings, and writes and reads the short
 * "DSN=...;Database=..." text that a database field may hold. The formats have "%s" places that
 * Fill takes in order, bracing a value that holds a character with a meaning of its own, so that a
 * password with ";" in it stays one value. BuildConnectionString picks its format by kind and
 * form, while the creation and list strings go by kind alone. In these three, a kind without a
 * format gives an empty string, which callers must expect.
 */
#include "datasource/DbConnectionStrings.h"

#include <algorithm>
#include <initializer_list>

namespace {

struct Piece {
  std::wstring text;
  bool driver = false;  // stands inside the format's own braces
};

// Marks the name so that Fill adds no braces of its own: the formats already write "{%s}" around
// it, and a second pair would become part of the name.
Piece Driver(const std::wstring& name) { return {name, true}; }

bool NeedsBraces(const std::wstring& value) { return value.find_first_of(L";{}=") != std::wstring::npos; }

// Fills each "%s" of the format in order. A driver name only has its "}"
// doubled; a value that needs braces also drops the quotes around its "%s".
std::wstring Fill(const std::wstring& format, std::initializer_list<Piece> pieces) {
  // The pieces must stand in the order of the places in the format. A place without a piece is
  // left empty and spare pieces are ignored. Only the format is searched for "%s", so one inside a
  // value is copied as it is.
  std::wstring out;
  auto piece = pieces.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == L'%' && i + 1 < format.size() && format[i + 1] == L's') {
      std::wstring value = piece != pieces.end() ? piece->text : L"";
      const bool driver = piece != pieces.end() && piece->driver;
      if (piece != pieces.end()) ++piece;
      ++i;
      if (driver) {
        // The doubled brace keeps the name from ending early: "A}B" in "{%s}" becomes "{A}}B}".
        for (wchar_t c : value) {
          out += c;
          if (c == L'}') out += L'}';
        }
        continue;
      }
      // True when the place stands directly between two quotes, the one just written and the one
      // that comes next in the format.
      const bool quoted = !out.empty() && out.back() == L'"' && i + 1 < format.size() && format[i + 1] == L'"';
      if (quoted && NeedsBraces(value)) {
        // Takes back the opening quote, and the step over the closing one below drops that too.
        // CREATE_DB="%s" with the value a;b becomes CREATE_DB={a;b}; quotes left in place would
        // stand outside the braces and spoil the value.
        out.pop_back();
        out += ConnectionStringValue(value);
        ++i;
        continue;
      }
      out += quoted ? value : ConnectionStringValue(value);
      continue;
    }
    out += format[i];
  }
  return out;
}

std::wstring PortText(std::int32_t port) { return std::to_wstring(port); }

// The port attribute added for a server on another port than the default.
std::wstring PortSuffix(std::int32_t kind, std::int32_t port) {
  // The default port is left to the driver. Kinds other than the two below get nothing either;
  // DB2, for one, has a place for the port in its own format.
  if (port <= 0 || port == kDefaultDbPort) return L"";
  if (kind == kDbMySql) return L";PORT=" + PortText(port);
  if (kind == kDbSqlServer) return L";Port=" + PortText(port);
  return L"";
}

// The text of the server up to its first backslash or slash.
std::wstring ServerHead(const std::wstring& server) { return server.substr(0, server.find_first_of(L"\\/")); }

// The server cut at its first pair of backslashes or slashes.
std::pair<std::wstring, std::wstring> ServerPieces(const std::wstring& server) {
  // Backslashes are looked for first, and slashes only when there is no pair of those. The server
  // \INST\\C:\db.mdf is cut into \INST and C:\db.mdf; without a pair, the second piece is empty.
  std::size_t at = server.find(L"\\\\");
  if (at == std::wstring::npos) at = server.find(L"//");
  if (at == std::wstring::npos) return {server, L""};
  return {server.substr(0, at), server.substr(at + 2)};
}

}  // namespace

// A value with ";", "=" or a brace is put in braces with each "}" doubled, so a;b}c becomes
// {a;b}}c}. Any other value comes back unchanged. ParseDataSourceDatabaseText undoes exactly this.
std::wstring ConnectionStringValue(const std::wstring& value) {
  if (!NeedsBraces(value)) return value;
  std::wstring out = L"{";
  for (wchar_t c : value) {
    out += c;
    if (c == L'}') out += L'}';
  }
  return out + L"}";
}

std::int32_t DbConnectionFormCount(std::int32_t kind) {
  // Indexed by kind, with a first entry for "no kind". Where BuildConnectionString has cases for a
  // kind, the count is one more than its last form, so a new form needs a change in both places.
  static const std::int32_t counts[] = {0, 10, 4, 7, 3, 4, 3, 4, 2, 3, 2, 5};
  return kind >= kDbSqlServer && kind <= kDbFoxPro ? counts[kind] : 0;
}

std::wstring BuildConnectionString(const DbConnectionSettings& s, const std::wstring& driverName) {
  const Piece d = Driver(driverName);
  const std::wstring port = PortText(s.port);
  const auto& [serverHead, serverTail] = ServerPieces(s.server);
  const std::wstring suffix = PortSuffix(s.kind, s.port);
  // Kind and form make one number: kind 4 with form 2 is case 402. This holds only while a form
  // index is from 0 to 99; form 100 of kind 1 would land on case 200.
  switch (s.kind * 100 + s.variantIndex) {
    // clang-format off
    case 100: return Fill(L"Driver={%s};Server=%s;Database=%s;Uid=%s;Pwd=%s", {d, {s.server}, {s.database}, {s.login}, {s.password}}) + suffix;
    case 101: return Fill(L"Driver={%s};Server=%s;Database=%s;Trusted_Connection = yes", {d, {s.server}, {s.database}});
    case 102: return Fill(L"Driver={%s};Server=%s;Database=%s;Trusted_Connection = yes", {d, {s.server}, {ServerHead(s.server)}});
    case 103: return Fill(L"Driver={%s};Server=%s;Database=%s;Trusted_Connection=yes;MARS_Connection=yes;", {d, {s.server}, {s.database}});
    case 104: return Fill(L"Driver={%s};Server=%s;Database=%s; Trusted_Connection = yes; Encrypt = yes;", {d, {s.server}, {s.database}});
    // The first piece of the server follows a dot, which stands for the local machine: \INST gives
    // Server=.\INST. The second piece is the database file to attach.
    case 105: return Fill(L"Driver={%s};Server=.%s;AttachDbFilename=%s;Database=%s;Trusted_Connection=Yes", {d, {serverHead}, {serverTail}, {s.database}});
    case 106: return Fill(L"Provider=SQLNCLI;Server=%s;Database=%s;Uid=%s;Pwd=%s;", {{s.server}, {s.database}, {s.login}, {s.password}});
    case 107: return Fill(L"Provider=SQLNCLI;Server=%s;Database=%s;Trusted_Connection=yes;MARS Connection=True;", {{s.server}, {s.database}});
    case 108:
    case 109: return Fill(L"Provider=sqloledb;Data Source=%s;Initial Catalog=%s;User Id=%s;Password=%s", {{s.server}, {s.server}, {s.login}, {s.password}});
    case 200: return Fill(L"DRIVER={%s};DBQ=%s;UID=%s;PWD=%s", {d, {s.database}, {s.login}, {s.password}});
    case 201: return Fill(L"Driver={%s};Dbq=%s;Uid=%s;Pwd=%s;ExtendedAnsiSQL=1;", {d, {s.database}, {s.login}, {s.password}});
    case 202: return Fill(L"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%s;User id=%s;Password=%s", {{s.database}, {s.login}, {s.password}});
    case 203:
      // The password attribute is written only when there is a password to give.
      if (!s.password.empty()) {
        return Fill(L"Provider=Microsoft.ACE.OLEDB.12.0;Data Source=%s;Jet OLEDB:Database Password=%s;", {{s.database}, {s.password}});
      }
      return Fill(L"Provider=Microsoft.ACE.OLEDB.12.0;Data Source =%s", {{s.database}});
    case 400: return Fill(L"DRIVER={%s};SERVER=%s;DATABASE=%s;UID=%s;PWD=%s;OPTION=35", {d, {s.server}, {s.database}, {s.login}, {s.password}}) + suffix;
    // In the Dsn forms the database field holds the name of a data source, and the server field is
    // not used.
    case 401: return Fill(L"Dsn=%s;Uid=%s;Pwd=%s;", {{s.database}, {s.login}, {s.password}});
    case 402: return Fill(L"DRIVER={%s};SERVER=%s;DATABASE=%s;USER=%s;PASSWORD=%s;", {d, {s.server}, {s.database}, {s.login}, {s.password}}) + suffix;
    case 500: return Fill(L"DRIVER={%s};SERVER=%s;DBQ=%s;UID=%s;PWD=%s", {d, {s.server}, {s.database}, {s.login}, {s.password}});
    case 501: return Fill(L"Dsn=%s;Uid=%s;Pwd=%s;", {{s.database}, {s.login}, {s.password}});
    case 502: return Fill(L"Driver={%s};Server=%s;Uid=%s;Pwd=%s;", {d, {s.server}, {s.login}, {s.password}});
    case 503: return Fill(L"Driver={%s};Dbq=%s;Uid=%s;Pwd=%s;", {d, {s.database}, {s.login}, {s.password}});
    case 600: return Fill(L"DRIVER={%s};SERVER=%s;DataBase=%s;Protocol=TCPIP;Port=%s;UID=%s;PWD=%s", {d, {s.server}, {s.database}, {port}, {s.login}, {s.password}});
    case 601: return Fill(L"Dsn=%s;Uid=%s;Pwd=%s;", {{s.database}, {s.login}, {s.password}});
    case 602: return Fill(L"Driver={%s};DataBase=%s;HostName=%s;Protocol=TCPIP;Port=%s;Uid=%s;Pwd=%s;", {d, {s.database}, {s.server}, {port}, {s.login}, {s.password}});
    case 700: return Fill(L"DRIVER={%s};SRVR=%s;UID=%s;PWD=%s", {d, {s.server}, {s.login}, {s.password}});
    case 701: return Fill(L"Dsn=%s;Uid=%s;Pwd=%s;", {{s.database}, {s.login}, {s.password}});
    case 702: return Fill(L"Driver={%s};Srvr=%s;Uid=%s;Pwd=%s;", {d, {s.server}, {s.login}, {s.password}});
    case 703: return Fill(L"Driver={%s};app=Vellamora;server=%s;port=%s;db=%s;uid=%s;pwd=%s;", {d, {s.server}, {port}, {s.database}, {s.login}, {s.password}});
    case 800: {
      // The server the settings name; the local machine when they name none.
      const std::wstring server = s.server.empty() ? L"localhost" : s.server;
      // InterBase names a database by host and path together, so the server is written twice. With
      // no server and the database C:\d.gdb this gives "Database = localhost:C:\d.gdb".
      return Fill(L"Driver={%s};Server=%s;Database = %s:%s;Uid=%s;Pwd=%s;", {d, {server}, {server}, {s.database}, {s.login}, {s.password}});
    }
    case 801: return Fill(L"Driver={%s};Server=%s;DataBase=%s:%s;Uid=%s;Pwd=%s;", {d, {s.server}, {s.server}, {s.database}, {s.login}, {s.password}});
    case 900: return Fill(L"DRIVER={%s};DBQ=%s;Extensions=asc,csv,tab,txt", {d, {s.database}});
    // The quotes here belong to the format and have no "%s" between them, so Fill copies them.
    // They hold the inner semicolons together as one value.
    case 901: return Fill(L"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%s;Extended Properties = \"text;HDR=Yes;FMT=Delimited\";", {{s.database}});
    case 902: return Fill(L"Driver=Microsoft.Jet.OLEDB.4.0;Data Source=%s;Extended Properties=\"text;HDR=Yes;FMT=Fixed\"", {{s.database}});
    case 1000: return Fill(L"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%s;Extended Properties = dBASE IV;", {{s.database}});
    case 1001: return Fill(L"Provider=Microsoft.ACE.OLEDB.12.0;Data Source=%s;Extended Properties = dBASE IV;User ID = %s;", {{s.database}, {s.login}});
    case 1100: return Fill(L"DRIVER={%s};SourceType=DBC;SourceDB=%s", {d, {s.database}});
    case 1101: return Fill(L"Dsn=%s", {{s.database}});
    case 1102: return Fill(L"Driver={%s};SourceType=DBC;SourceDB=%s;Exclusive=No", {d, {s.database}});
    case 1103: return Fill(L"Driver={%s};SourceType=DBF;SourceDB=%s;Exclusive=No", {d, {s.database}});
    case 1104: return Fill(L"Driver=VFPOLEDB;Data Source=%s;Collating Sequence=general;Password=%s;", {{s.database}, {s.password}});
    default: return L"";
      // clang-format on
  }
}

// Both parts go through ConnectionStringValue, so names with ";" or braces can be read back
// unchanged.
std::wstring DataSourceDatabaseText(const DataSourceDatabase& source) {
  return L"DSN=" + ConnectionStringValue(source.dataSource) + L";Database=" + ConnectionStringValue(source.database);
}

// Accepts only a text made of one DSN and at most one DATABASE, in either order and any letter
// case. Everything else gives nullopt, including a plain database name, which has no "=". Callers
// use that to tell the two uses of the field apart.
std::optional<DataSourceDatabase> ParseDataSourceDatabaseText(const std::wstring& text) {
  // Read as the driver manager reads a connection string: key=value pairs
  // split at ";", a value in braces taken whole with "}}" for "}".
  std::optional<std::wstring> dataSource, database;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t equals = text.find(L'=', at);
    if (equals == std::wstring::npos) return std::nullopt;
    std::wstring key = text.substr(at, equals - at);
    // Only the ASCII letters are raised, so the result does not depend on the locale.
    for (wchar_t& c : key) c = (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
    std::wstring value;
    at = equals + 1;
    if (at < text.size() && text[at] == L'{') {
      // Starts after the opening brace and leaves at just past the closing one. The text {a}}b}
      // gives a}b: the first pair stands for one brace, the last single one ends the value.
      // Running out of text before that refuses the whole text.
      for (++at;; ++at) {
        if (at >= text.size()) return std::nullopt;
        if (text[at] == L'}') {
          if (at + 1 < text.size() && text[at + 1] == L'}') {
            value += L'}';
            ++at;
            continue;
          }
          ++at;
          break;
        }
        value += text[at];
      }
      // After a closing brace only ";" or the end may follow; {a}b is refused.
      if (at < text.size() && text[at] != L';') return std::nullopt;
    } else {
      // Without a further ";" find gives npos, and the minimum lets the last value run to the end
      // of the text.
      const std::size_t end = std::min(text.find(L';', at), text.size());
      value = text.substr(at, end - at);
      at = end;
    }
    // A ";" at the very end is accepted, since the loop then finds no more text.
    if (at < text.size()) ++at;  // the ";"
    // For a key that is neither of the two, slot points at database for the moment. The test below
    // must come before the assignment, so that such a key, or a repeated one, never overwrites a
    // value.
    std::optional<std::wstring>& slot = key == L"DSN" ? dataSource : database;
    if ((key != L"DSN" && key != L"DATABASE") || slot) return std::nullopt;
    slot = std::move(value);
  }
  // The data source is required and may not be empty. A missing database is allowed and comes back
  // as an empty text.
  if (!dataSource || dataSource->empty()) return std::nullopt;
  return DataSourceDatabase{*dataSource, database.value_or(L"")};
}

std::wstring BuildDsnString(const DbConnectionSettings& s) {
  // A login or password left empty leaves the data source's own.
  const std::optional<DataSourceDatabase> named = ParseDataSourceDatabaseText(s.database);
  // A field that does not parse is taken whole as the name of the data source. Sales gives
  // "DSN=Sales"; "DSN=Sales;Database=Orders" with the login app gives
  // "DSN=Sales;Database=Orders;UID=app".
  std::wstring text = L"DSN=" + ConnectionStringValue(named ? named->dataSource : s.database);
  if (named && !named->database.empty()) text += L";Database=" + ConnectionStringValue(named->database);
  if (!s.login.empty()) text += L";UID=" + ConnectionStringValue(s.login);
  if (!s.password.empty()) text += L";PWD=" + ConnectionStringValue(s.password);
  return text;
}

// The path of the new database goes into CREATE_DB, and in several formats into a second attribute
// as well. The server settings are used for MySQL alone; the other formats with a server attribute
// leave it empty.
std::wstring BuildCreationString(std::int32_t kind, const std::wstring& driverName, const std::wstring& path,
                                 const DbConnectionSettings& server) {
  const Piece d = Driver(driverName);
  const Piece p{path};
  switch (kind) {
    // clang-format off
    case kDbSqlServer: return Fill(L"DRIVER={%s};SERVER=%s;CREATE_DB=\"%s\"", {d, {L""}, p});
    case kDbAccess: return Fill(L"DRIVER={%s};CREATE_DB=\"%s\";DBQ=%s", {d, p, p});
    case kDbExcel: return Fill(L"DRIVER={%s};DSN='';FIRSTROWHASNAMES=1;READONLY=FALSE;CREATE_DB=\"%s\";DBQ=%s", {d, p, p});
    case kDbMySql:
      // There is no file to create here, so path is not used. The string opens the server on
      // information_schema, a database that MySQL itself provides, before the new one exists.
      return Fill(L"DRIVER={%s};SERVER=%s;DATABASE=%s;UID=%s;PWD=%s;OPTION=35",
                  {d, {server.server}, {L"information_schema"}, {server.login}, {server.password}}) +
             PortSuffix(kDbMySql, server.port);
    case kDbOracle: return Fill(L"DRIVER={%s};SERVER=%s;CREATE_DB=\"%s\";DBQ=%s", {d, {L""}, p, p});
    case kDbDb2: return Fill(L"DRIVER={%s};SERVER=%s;CREATE_DB=\"%s\";DataBase=%s;Protocol=TCPIP;Port=%s", {d, {L""}, p, p, {L"3306"}});
    case kDbSybase: return Fill(L"DRIVER={%s};SRVR=%s;CREATE_DB=\"%s\"", {d, {L""}, p});
    case kDbInterBase: return Fill(L"DRIVER={%s};SERVER=%s;CREATE_DB=\"%s\";DataBase=%s", {d, {L""}, p, p});
    case kDbText: return Fill(L"DRIVER={%s};CREATE_DB=\"%s\";DBQ=%s;Extensions=asc,csv,tab,txt", {d, p, p});
    case kDbDBase: return Fill(L"DRIVER={%s};CREATE_DB=\"%s\";Driverid=277;DBQ=%s", {d, p, p});
    case kDbFoxPro: return Fill(L"DRIVER={%s};CREATE_DB=\"%s\";SourceType=DBC;SourceDB=%s", {d, p, p});
    default: return L"";
      // clang-format on
  }
}

std::wstring BuildDatabaseListString(const DbConnectionSettings& s, const std::wstring& driverName) {
  const Piece d = Driver(driverName);
  // Takes the place of the settings' own database, so the string works before one has been chosen
  // and does not change with the choice.
  const Piece schema{L"information_schema"};
  switch (s.kind) {
    // clang-format off
    case kDbSqlServer: return Fill(L"DRIVER={%s};SERVER=%s;DATABASE=%s;UID=%s;PWD=%s", {d, {s.server}, schema, {s.login}, {s.password}}) + PortSuffix(s.kind, s.port);
    case kDbMySql: return Fill(L"DRIVER={%s};SERVER=%s;DATABASE=%s;UID=%s;PWD=%s;OPTION=35", {d, {s.server}, schema, {s.login}, {s.password}}) + PortSuffix(s.kind, s.port);
    case kDbOracle: return Fill(L"DRIVER={%s};SERVER=%s;DBQ=%s;UID=%s;PWD=%s", {d, {s.server}, schema, {s.login}, {s.password}});
    case kDbDb2: return Fill(L"DRIVER={%s};SERVER=%s;DataBase=%s;Protocol=TCPIP;Port=%s;UID=%s;PWD=%s", {d, {s.server}, schema, {PortText(s.port)}, {s.login}, {s.password}});
    case kDbInterBase: return Fill(L"DRIVER={%s};SERVER=%s;DataBase=%s;UID=%s;PWD=%s", {d, {s.server}, schema, {s.login}, {s.password}});
    case kDbDBase: return Fill(L"DRIVER={%s};Driverid=277;DBQ=%s", {d, schema});
    case kDbFoxPro: return Fill(L"DRIVER={%s};SourceType=DBC;SourceDB=%s", {d, schema});
    // Access, workbooks, Sybase and text sources end up here too, so an empty string can also mean
    // a valid kind that has no list string.
    default: return L"";
      // clang-format on
  }
}
