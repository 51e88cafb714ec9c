#pragma once
// The windows the database dialogs open that are made elsewhere: the
// database table dialog and the two rule dialogs of the database rules. Their
// owners install them here; until one is installed its button does nothing.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CLanguageItem;
class CProject;
class CTable;
class RuleSet;
class wxWindow;

namespace vellamora {

// What the database table dialog is asked to show: mode 0 a table of the
// project's database (its name, the database and the kind), mode 2 a table
// given; in the opener's languages.
struct DatabaseTableRequest {
  int mode = 0;
  std::wstring table;
  std::wstring database;
  std::int32_t kind = 0;
  CTable* given = nullptr;
  // Mode 0 reads the data source of this project's database settings.
  CProject* project = nullptr;
  const CLanguageItem* current = nullptr;
  const CLanguageItem* fallback = nullptr;
  // 1 from the database dialog, 0 from the wizard's page.
  std::int32_t opener = 0;
};
using DatabaseTableViewer = std::function<void(wxWindow* owner, const DatabaseTableRequest& request)>;
void InstallDatabaseTableViewer(DatabaseTableViewer viewer);
// True when a viewer is installed.
bool DatabaseTableViewerInstalled();
// Runs the installed viewer modally; false when none is installed.
bool ShowDatabaseTable(wxWindow* owner, const DatabaseTableRequest& request);

// The rule-list dialog in its database mode on a rule set: after its OK, the
// rule set to keep and the name of the rule chosen in it (empty for none).
struct RuleListAnswer {
  RuleSet* rules = nullptr;
  std::wstring chosenRule;
};
using DatabaseRuleListDialog = std::function<std::optional<RuleListAnswer>(wxWindow* owner, RuleSet* rules)>;
// The database-rule dialog: a table and a column of the project database,
// starting from the ones given; after its OK the chosen pair.
struct TableColumn {
  std::wstring table;
  std::wstring column;
};
using DatabaseRuleDialog = std::function<std::optional<TableColumn>(wxWindow* owner, const TableColumn& start)>;
void InstallDatabaseRuleDialogs(DatabaseRuleListDialog ruleList, DatabaseRuleDialog rule);
const DatabaseRuleListDialog& InstalledRuleListDialog();
const DatabaseRuleDialog& InstalledRuleDialog();

}  // namespace vellamora
