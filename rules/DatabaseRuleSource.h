#pragma once
// The data source of the database rules as the database rule dialog sees
// it: its tables, the columns of one table, and a new table made there. One
// connection serves one opening of the dialog.
#include <memory>
#include <string>
#include <vector>

#include "project/DbConnectionSettings.h"

class CDbConnection;
struct DbLink;
struct DbTableDef;

namespace vellamora {

// Texts of the window section "database_addrule".
inline constexpr int kDbRuleTableLabelText = 0;
inline constexpr int kDbRuleCreateTableText = 1;
inline constexpr int kDbRuleColumnLabelText = 6;
inline constexpr int kDbRuleCreatedCaptionText = 82;
inline constexpr int kDbRuleCreatedText = 83;
inline constexpr int kDbRuleNotCreatedCaptionText = 84;
inline constexpr int kDbRuleNotCreatedText = 85;

class DatabaseRuleSource {
 public:
  // Opens the source; a source that cannot be opened lists nothing.
  DatabaseRuleSource(DbLink& link, const DbConnectionSettings& settings);
  ~DatabaseRuleSource();
  DatabaseRuleSource(const DatabaseRuleSource&) = delete;
  DatabaseRuleSource& operator=(const DatabaseRuleSource&) = delete;

  bool IsOpen() const { return connection_ != nullptr; }
  // The table names in the source's order.
  std::vector<std::wstring> Tables();
  // The table's column names in order; none when it cannot be opened.
  std::vector<std::wstring> Columns(const std::wstring& table);
  // Creates the table (its names quoted by the data-source layer); false when it was not made.
  bool CreateTable(const DbTableDef& definition);

 private:
  DbLink& link_;
  DbConnectionSettings settings_;
  std::unique_ptr<CDbConnection> connection_;
};

// The entry a list starts on: with preselect, the last entry equal to the
// wanted text when there is one; otherwise the first. -1 for an empty list.
int PreselectedEntry(const std::vector<std::wstring>& entries, const std::wstring& wanted, bool preselect);

}  // namespace vellamora
