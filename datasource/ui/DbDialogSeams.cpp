/*
 * Holds the installed dialog callbacks in function-local statics, which are made on first use, so
 * installing does not depend on the order in which globals are initialised. Installing again
 * replaces the earlier callback.
 */
#include "datasource/ui/DbDialogSeams.h"

namespace vellamora {

namespace {
DatabaseTableViewer& Viewer() {
  static DatabaseTableViewer viewer;
  return viewer;
}
DatabaseRuleListDialog& RuleList() {
  static DatabaseRuleListDialog dialog;
  return dialog;
}
DatabaseRuleDialog& Rule() {
  static DatabaseRuleDialog dialog;
  return dialog;
}
}  // namespace

void InstallDatabaseTableViewer(DatabaseTableViewer viewer) { Viewer() = std::move(viewer); }

bool DatabaseTableViewerInstalled() { return static_cast<bool>(Viewer()); }

bool ShowDatabaseTable(wxWindow* owner, const DatabaseTableRequest& request) {
  // Calling an empty std::function would throw.
  if (!Viewer()) return false;
  Viewer()(owner, request);
  return true;
}

void InstallDatabaseRuleDialogs(DatabaseRuleListDialog ruleList, DatabaseRuleDialog rule) {
  RuleList() = std::move(ruleList);
  Rule() = std::move(rule);
}

// May be empty: callers must test it before the call.
const DatabaseRuleListDialog& InstalledRuleListDialog() { return RuleList(); }
const DatabaseRuleDialog& InstalledRuleDialog() { return Rule(); }

}  // namespace vellamora
