#pragma once
// The table designer's rules without its windows: the type lists of the three
// SQL dialects, which types take a length or allow a surrogate key, the
// reserved words no column may be named, the checks of a column and a table
// name, and the column list the designer keeps with its definition, row for row.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "datasource/DbTableDef.h"
#include "project/DbConnectionSettings.h"
#include "project/DbLink.h"

namespace vellamora {

// Dialect 0 (the designer's own list, named by a language text), 1 "ANSI SQL", 2 "JET SQL".
inline constexpr int kDbDialectCount = 3;
const std::vector<std::wstring>& DbDialectTypes(int dialect);
// The type name a column takes from an entry of a dialect's list: the entry's
// text, except that the "PRECISION" entry of ANSI SQL stands for the type
// "DOUBLE PRECISION" (no engine has a type "PRECISION").
std::wstring DbStoredTypeName(int dialect, int position);
// The entry of the first dialect's list that begins with the type name, letter
// case aside; -1 when none does.
int DbTypePositionOf(const std::wstring& typeName);

// By position in the list shown, whatever the dialect.
inline bool DbTypeTakesLength(int position) {
  return position == 0 || position == 1 || position == 2 || position == 7 || position == 9;
}
inline bool DbTypeAllowsSurrogate(int position) { return position == 8; }
inline bool DbTypeNeedsLength(int position) { return position == 0 || position == 1; }

// The 213 words no column may be named, upper case, in list order.
const std::vector<std::wstring>& DbReservedWords();
// The name in upper case (ASCII letters only) equals a reserved word.
bool IsDbReservedWord(const std::wstring& name);

// A length field read as a decimal number: its leading digits, 0 when empty.
std::int32_t DbLengthOfText(const std::wstring& text);
inline bool DbLengthInRange(std::int32_t length) { return length >= 1 && length <= 255; }

enum class DbNameCheck {
  kOk,
  kEmpty,
  kReserved,          // columns only
  kControlCharacter,  // a tab, line break or other control character
};
DbNameCheck CheckDbColumnName(const std::wstring& name);
DbNameCheck CheckDbTableName(const std::wstring& name);

// What the column dialog's fields give at OK.
struct DbColumnFields {
  std::wstring name;
  int dialect = 0;
  int typePosition = 0;  // -1: no type selected
  std::wstring length;
  bool unique = false, autoinc = false, nullval = false, notnullval = false;
  bool nonkey = false, key = false, surrogate = false;
};
enum class DbColumnCheck { kOk, kEmptyName, kReservedName, kBadName, kBadLength };
// The checks of the column dialog's OK, in order; on kOk the column is filled.
DbColumnCheck CheckDbColumn(const DbColumnFields& fields, DbColumnDef& column);

// The texts of a row of the designer's list: name, type, length, then "yes"
// or "no" for unique, autoinc, null, not null, nonkey, key and surrogate.
std::vector<std::wstring> DbColumnRowTexts(const DbColumnDef& column);

// The designer's definition and its list, kept row for row: row k of the
// list and column k of the definition always describe the same column.
class DbTableDesign {
 public:
  const DbTableDef& Definition() const { return definition_; }
  DbTableDef& Definition() { return definition_; }
  std::size_t Count() const { return definition_.columns.size(); }
  const DbColumnDef& Column(std::size_t row) const { return *definition_.columns[row]; }

  void Add(const DbColumnDef& column);
  // Replaces the column of the row; false for a row that is not there.
  bool Replace(std::size_t row, const DbColumnDef& column);
  bool Remove(std::size_t row);
  void Clear();
  // OK may be pressed once the list has a column.
  bool CanFinish() const { return !definition_.columns.empty(); }

 private:
  DbTableDef definition_;
};

// Creates the designed table in the data source of the settings (opened and
// closed for the task). False with the driver's words in *failure when the
// source does not open or the engine refuses the statement.
bool CreateDesignedTable(DbLink& link, const DbConnectionSettings& settings, const DbTableDef& definition,
                         std::wstring* failure);

}  // namespace vellamora
