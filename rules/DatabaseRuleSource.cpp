/*
 * Holds one connection from constructor to destructor and answers each question through it.
 * Without a connection, lists come back empty and creating a table gives false.
 */
#include "rules/DatabaseRuleSource.h"

#include "datasource/CDbConnection.h"
#include "datasource/CDbTable.h"

namespace vellamora {

// The connection gets the address of the member copy, which is declared before it and so is ready
// first and outlives it.
DatabaseRuleSource::DatabaseRuleSource(DbLink& link, const DbConnectionSettings& settings)
    : link_(link), settings_(settings), connection_(OpenDbConnection(link_, &settings_)) {}

DatabaseRuleSource::~DatabaseRuleSource() {
  if (connection_) CloseDbConnection(link_, *connection_);
}

std::vector<std::wstring> DatabaseRuleSource::Tables() {
  if (!connection_) return {};
  // A source without the statistics of the server kinds still gives its names.
  connection_->ListTables();
  return connection_->tableNames;
}

std::vector<std::wstring> DatabaseRuleSource::Columns(const std::wstring& table) {
  if (!connection_) return {};
  CDbTable* opened = connection_->OpenTable(table);
  if (!opened) return {};
  opened->ReadColumnNames();
  // The names are copied out before the table is closed, since they belong to it.
  std::vector<std::wstring> names = opened->columnNames;
  connection_->CloseTable(opened);
  return names;
}

bool DatabaseRuleSource::CreateTable(const DbTableDef& definition) {
  return connection_ && connection_->CreateTable(definition) != nullptr;
}

int PreselectedEntry(const std::vector<std::wstring>& entries, const std::wstring& wanted, bool preselect) {
  if (entries.empty()) return -1;
  // Searching backwards lets the last duplicate win: "a" in a, b, a gives 2.
  if (preselect)
    for (int i = static_cast<int>(entries.size()) - 1; i >= 0; --i)
      if (entries[i] == wanted) return i;
  return 0;
}

}  // namespace vellamora
