/*
 * Supports designing a new table, from the type names offered per dialect to the finished table in
 * the database. Entered fields pass through CheckDbColumn, which fills a DbColumnDef only when
 * they are acceptable. DbTableDesign holds its own copies of the columns by row and does not
 * repeat those checks, so they must come first. CreateDesignedTable then opens a connection,
 * creates the table from a definition and closes the connection again.
 */
#include "datasource/DbTableDesign.h"

#include "datasource/CDbConnection.h"
#include "foundation/DateTimeText.h"

namespace vellamora {

// A type is known by its position in its dialect's list, so reordering a list changes which type a
// position means. An unknown dialect yields an empty list, which callers can search or
// bounds-check without a special case.
const std::vector<std::wstring>& DbDialectTypes(int dialect) {
  static const std::vector<std::wstring> lists[kDbDialectCount] = {
      {L"CHAR", L"VARCHAR", L"INTEGER", L"WORD", L"DATE", L"LONG", L"DWORD", L"FLOAT", L"CURRENCY", L"DOUBLE"},
      {L"BIT", L"BIT VARYING", L"DATE", L"TIME", L"TIMESTAMP", L"DECIMAL", L"REAL", L"DOUBLE", L"PRECISION", L"FLOAT",
       L"SMALLINT", L"INTEGER", L"INTERVAL", L"CHARACTER", L"CHARACTER VARYING", L"NATIONAL CHARACTER",
       L"NATIONAL CHARACTER VARYING"},
      {L"BINARY", L"BIT", L"TINYINT", L"COUNTER", L"MONEY", L"DATETIME", L"UNIQUEIDENTIFIER", L"DECIMAL", L"REAL",
       L"SMALLINT", L"INTEGER", L"IMAGE", L"TEXT", L"CHAR"},
  };
  static const std::vector<std::wstring> none;
  return dialect >= 0 && dialect < kDbDialectCount ? lists[dialect] : none;
}

std::wstring DbStoredTypeName(int dialect, int position) {
  const auto& types = DbDialectTypes(dialect);
  if (position < 0 || position >= static_cast<int>(types.size())) return L"";
  // In dialect 1 DOUBLE (position 7) and PRECISION (position 8) are separate entries; position 8
  // is stored as DOUBLE PRECISION, while position 7 stays DOUBLE.
  if (dialect == 1 && types[position] == L"PRECISION") return L"DOUBLE PRECISION";
  return types[position];
}

namespace {

// Maps a to z only, whatever the locale; accented letters stay as they are.
wchar_t AsciiUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

std::wstring AsciiUpper(const std::wstring& text) {
  std::wstring upper = text;
  for (wchar_t& c : upper) c = AsciiUpper(c);
  return upper;
}

bool HasControlCharacter(const std::wstring& text) {
  for (wchar_t c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

}  // namespace

// Finds the first type in dialect 0's list that begins with the text, in any ASCII letter case:
// "d" gives 4 (DATE), "do" gives 9 (DOUBLE). Empty text gives 0, and a text that goes beyond a
// type's name, such as "CHAR(5)", gives -1.
int DbTypePositionOf(const std::wstring& typeName) {
  const auto& types = DbDialectTypes(0);
  const std::wstring wanted = AsciiUpper(typeName);
  for (std::size_t i = 0; i < types.size(); ++i)
    if (types[i].compare(0, wanted.size(), wanted) == 0 && wanted.size() <= types[i].size()) return static_cast<int>(i);
  return -1;
}

// Entries must be upper case, because IsDbReservedWord raises only the name it is given, not these
// words.
const std::vector<std::wstring>& DbReservedWords() {
  static const std::vector<std::wstring> words = {
      // clang-format off
      L"ADD", L"ALL", L"ALTER", L"ANALYZE", L"AND", L"AS", L"ASC", L"ASENSITIVE", L"BEFORE", L"BETWEEN",
      L"BIGINT", L"BINARY", L"BLOB", L"BOTH", L"BY", L"CALL", L"CASCADE", L"CASE", L"CHANGE", L"CHAR",
      L"CHARACTER", L"CHECK", L"COLLATE", L"COLUMN", L"CONDITION", L"CONNECTION", L"CONSTRAINT", L"CONTINUE",
      L"CONVERT", L"CREATE", L"CROSS", L"CURRENT_DATE", L"CURRENT_TIME", L"CURRENT_TIMESTAMP", L"CURRENT_USER",
      L"CURSOR", L"DATABASE", L"DATABASES", L"DAY_HOUR", L"DAY_MICROSECOND", L"DAY_MINUTE", L"DAY_SECOND",
      L"DEC", L"DECIMAL", L"DECLARE", L"DEFAULT", L"DELAYED", L"DELETE", L"DESC", L"DESCRIBE", L"DETERMINISTIC",
      L"DISTINCT", L"DISTINCTROW", L"DIV", L"DOUBLE", L"DROP", L"DUAL", L"EACH", L"ELSE", L"ELSEIF",
      L"ENCLOSED", L"ESCAPED", L"EXISTS", L"EXIT", L"EXPLAIN", L"FALSE", L"FETCH", L"FLOAT", L"FOR", L"FORCE",
      L"FOREIGN", L"FROM", L"FULLTEXT", L"GOTO", L"GRANT", L"GROUP", L"HAVING", L"HIGH_PRIORITY",
      L"HOUR_MICROSECOND", L"HOUR_MINUTE", L"HOUR_SECOND", L"IF", L"IGNORE", L"IN", L"INDEX", L"INFILE",
      L"INNER", L"INOUT", L"INSENSITIVE", L"INSERT", L"INT", L"INTEGER", L"INTERVAL", L"INTO", L"IS",
      L"ITERATE", L"JOIN", L"KEY", L"KEYS", L"KILL", L"LEADING", L"LEAVE", L"LEFT", L"LIKE", L"LIMIT", L"LINES",
      L"LOAD", L"LOCALTIME", L"LOCALTIMESTAMP", L"LOCK", L"LONG", L"LONGBLOB", L"LONGTEXT", L"LOOP",
      L"LOW_PRIORITY", L"MATCH", L"MEDIUMBLOB", L"MEDIUMINT", L"MEDIUMTEXT", L"MIDDLEINT",
      L"MINUTE_MICROSECOND", L"MINUTE_SECOND", L"MOD", L"MODIFIES", L"NATURAL", L"NOT", L"NO_WRITE_TO_BINLOG",
      L"NULL", L"NUMERIC", L"ON", L"OPTIMIZE", L"OPTION", L"OPTIONALLY", L"OR", L"ORDER", L"OUT", L"OUTER",
      L"OUTFILE", L"PRECISION", L"PRIMARY", L"PROCEDURE", L"PURGE", L"READ", L"READS", L"REAL", L"REFERENCES",
      L"REGEXP", L"RENAME", L"REPEAT", L"REPLACE", L"REQUIRE", L"RESTRICT", L"RETURN", L"REVOKE", L"RIGHT",
      L"RLIKE", L"SCHEMA", L"SCHEMAS", L"SECOND_MICROSECOND", L"SELECT", L"SENSITIVE", L"SEPARATOR", L"SET",
      L"SHOW", L"SMALLINT", L"SONAME", L"SPATIAL", L"SPECIFIC", L"SQL", L"SQLEXCEPTION", L"SQLSTATE",
      L"SQLWARNING", L"SQL_BIG_RESULT", L"SQL_CALC_FOUND_ROWS", L"SQL_SMALL_RESULT", L"SSL", L"STARTING",
      L"STRAIGHT_JOIN", L"TABLE", L"TERMINATED", L"THEN", L"TINYBLOB", L"TINYINT", L"TINYTEXT", L"TO",
      L"TRAILING", L"TRIGGER", L"TRUE", L"UNDO", L"UNION", L"UNIQUE", L"UNLOCK", L"UNSIGNED", L"UPDATE",
      L"USAGE", L"USE", L"USING", L"UTC_DATE", L"UTC_TIME", L"UTC_TIMESTAMP", L"VALUES", L"VARBINARY",
      L"VARCHAR", L"VARCHARACTER", L"VARYING", L"WHEN", L"WHERE", L"WHILE", L"WITH", L"WRITE", L"XOR",
      L"YEAR_MONTH", L"ZEROFILL",
      // clang-format on
  };
  return words;
}

// Only a whole name counts: "order" is reserved, "order_id" is not.
bool IsDbReservedWord(const std::wstring& name) {
  const std::wstring upper = AsciiUpper(name);
  for (const std::wstring& word : DbReservedWords())
    if (word == upper) return true;
  return false;
}

// Reads the leading digits and stops at the first other character: "255abc" gives 255, while "",
// "-5" and " 12" give 0.
std::int32_t DbLengthOfText(const std::wstring& text) {
  std::int64_t value = 0;
  for (std::size_t i = 0; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    // Tested after each digit, so the value is at most 0x7FFFFFFF before the next multiplication
    // and cannot overflow 64 bits; "2147483648" ends as 2147483647.
    if (value > 0x7FFFFFFF) return 0x7FFFFFFF;
  }
  return static_cast<std::int32_t>(value);
}

// Reserved words pass here, unlike in CheckDbColumnName.
DbNameCheck CheckDbTableName(const std::wstring& name) {
  if (name.empty()) return DbNameCheck::kEmpty;
  if (HasControlCharacter(name)) return DbNameCheck::kControlCharacter;
  return DbNameCheck::kOk;
}

DbNameCheck CheckDbColumnName(const std::wstring& name) {
  if (name.empty()) return DbNameCheck::kEmpty;
  if (IsDbReservedWord(name)) return DbNameCheck::kReserved;
  if (HasControlCharacter(name)) return DbNameCheck::kControlCharacter;
  return DbNameCheck::kOk;
}

// The column is written only after the checks have passed, so a rejected entry leaves the caller's
// column as it was.
DbColumnCheck CheckDbColumn(const DbColumnFields& fields, DbColumnDef& column) {
  switch (CheckDbColumnName(fields.name)) {
    case DbNameCheck::kEmpty: return DbColumnCheck::kEmptyName;
    case DbNameCheck::kReserved: return DbColumnCheck::kReservedName;
    case DbNameCheck::kControlCharacter: return DbColumnCheck::kBadName;
    case DbNameCheck::kOk: break;
  }
  const std::int32_t length = DbLengthOfText(fields.length);
  // The range applies only to types that need a length; for the others the number is stored
  // unchecked, 0 when the field is empty.
  if (DbTypeNeedsLength(fields.typePosition) && !DbLengthInRange(length)) return DbColumnCheck::kBadLength;
  column.name = fields.name;
  column.typeName = DbStoredTypeName(fields.dialect, fields.typePosition);
  column.length = length;
  column.unique = fields.unique;
  column.autoinc = fields.autoinc;
  column.nullval = fields.nullval;
  column.notnullval = fields.notnullval;
  column.nonkey = fields.nonkey;
  column.key = fields.key;
  column.surrogate = fields.surrogate;
  return DbColumnCheck::kOk;
}

// The order of these texts is the order of the cells in a row; it differs from the field order of
// DbColumnDef.
std::vector<std::wstring> DbColumnRowTexts(const DbColumnDef& column) {
  return {column.name,
          column.typeName,
          std::to_wstring(column.length),
          YesNoTextOfInt(column.unique),
          YesNoTextOfInt(column.autoinc),
          YesNoTextOfInt(column.nullval),
          YesNoTextOfInt(column.notnullval),
          YesNoTextOfInt(column.nonkey),
          YesNoTextOfInt(column.key),
          YesNoTextOfInt(column.surrogate)};
}

// Stores a copy, so the caller may go on changing its own column.
void DbTableDesign::Add(const DbColumnDef& column) {
  definition_.columns.push_back(std::make_unique<DbColumnDef>(column));
}

// Assigns into the existing object, so the row keeps its place; a row past the end changes
// nothing.
bool DbTableDesign::Replace(std::size_t row, const DbColumnDef& column) {
  if (row >= definition_.columns.size()) return false;
  *definition_.columns[row] = column;
  return true;
}

bool DbTableDesign::Remove(std::size_t row) {
  if (row >= definition_.columns.size()) return false;
  // Later columns move up one row, so row numbers taken before the removal no longer fit them.
  definition_.columns.erase(definition_.columns.begin() + static_cast<std::ptrdiff_t>(row));
  return true;
}

void DbTableDesign::Clear() { definition_.columns.clear(); }

// False means that either the opening or the creation failed. The failure text, which may be null,
// is filled only when opening fails; after a refused creation it is left empty.
bool CreateDesignedTable(DbLink& link, const DbConnectionSettings& settings, const DbTableDef& definition,
                         std::wstring* failure) {
  if (failure) failure->clear();
  // Opening takes a pointer to changeable settings, so it gets a copy and the caller's settings
  // stay untouched.
  DbConnectionSettings record = settings;
  std::unique_ptr<CDbConnection> connection = OpenDbConnection(link, &record);
  if (!connection) {
    if (failure) *failure = link.openFailure;
    return false;
  }
  // A refusal is shown by the database layer's error box with the engine's words.
  const bool created = connection->CreateTable(definition) != nullptr;
  // Reached whether or not the table was created, so a refusal does not leave the connection open.
  CloseDbConnection(link, *connection);
  return created;
}

}  // namespace vellamora
