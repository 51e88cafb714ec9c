/*
 * Runs the table, file, database and script dialogs for windows that reach them only through
 * installed hooks, which the constructor sets and the destructor takes out. Two dialogs are held
 * by weak references and used again while their parent stays the same; the others live on the
 * stack for one run. Each call hands the dialog its data, runs it modally and turns the outcome
 * into the caller's terms.
 */
#include "editors/ui/RuleDialogInstaller.h"

#include <memory>

#include "datasource/DbTableDef.h"
#include "datasource/ui/AddDbTableDlg.h"
#include "datasource/ui/DataBaseDlg.h"
#include "editors/ui/CScriptDialog.h"
#include "foundation/InterfaceLanguages.h"
#include "project/CProjectSettings.h"
#include "project/RuleSet.h"
#include "rules/RuleSetDraft.h"
#include "rules/ui/BuildTableDlg.h"
#include "rules/ui/CCreateFiles.h"
#include "rules/ui/CListRulesDlg.h"
#include "rules/ui/DataBaseAddRule.h"

namespace vellamora {

RuleDialogInstaller::RuleDialogInstaller(std::function<CProject*()> openProject)
    : openProject_(std::move(openProject)) {
  InstallProjectSettingsSubDialogs(this);
  InstallDatabaseRuleDialogs(&RunDatabaseRuleList, [this](wxWindow* owner, const TableColumn& start) {
    return RunDatabaseRuleDialog(owner, start);
  });
}

RuleDialogInstaller::~RuleDialogInstaller() {
  // The slot is cleared only while it still points here, so another installer put in later is left
  // in place.
  if (&GetProjectSettingsSubDialogs() == this) InstallProjectSettingsSubDialogs(nullptr);
  // The second hook captures this object and must not outlive it.
  InstallDatabaseRuleDialogs(nullptr, nullptr);
  // Those whose parent is still there (or that never got a window) go with us.
  delete table_.get();
  // A dialog destroyed along with its parent has already cleared its weak reference, and deleting
  // null does nothing.
  delete files_.get();
}

template <typename Dialog>
Dialog& RuleDialogInstaller::Kept(wxWeakRef<Dialog>& kept, wxWindow*& keptParent, wxWindow* parent) {
  // Deleting clears the weak reference, so the next test builds a new dialog. The reference is
  // tested first because a destroyed parent's address may be reused by a new window.
  if (kept && keptParent != parent) delete kept.get();
  if (!kept) {
    kept = new Dialog(parent);
    keptParent = parent;
  }
  return *kept.get();
}

int RuleDialogInstaller::EditBuiltTable(wxWindow* parent, CProjectSettings& settings) {
  BuildTableDlg& dialog = Kept(table_, tableParent_, parent);
  // Borrowed pointers, set at each opening: a kept dialog still holds those of the settings it was
  // last given.
  dialog.buildSettings = settings.TableBuild.get();
  dialog.columnTable = settings.BuildTableColumns.get();
  dialog.ruleSet = settings.BuildTableRules.get();
  return dialog.DoModal() == kPromptOk ? wxID_OK : wxID_CANCEL;
}

int RuleDialogInstaller::EditCreatedFiles(wxWindow* parent, CProjectSettings& settings) {
  CCreateFiles& dialog = Kept(files_, filesParent_, parent);
  dialog.ruleSet = settings.CreateFilesRules.get();
  return dialog.DoModal() == kPromptOk ? wxID_OK : wxID_CANCEL;
}

int RuleDialogInstaller::EditDatabaseRecords(wxWindow* parent, CProjectSettings& settings) {
  CProject* project = openProject_ ? openProject_() : nullptr;
  if (!project) return wxID_CANCEL;
  DataBaseDlg dialog(parent, GetInterfaceLanguages(), *project);
  dialog.ruleSet = settings.DatabaseRules.get();
  const int result = dialog.DoModal();
  // Rules OK took out of the set may still be held by a running filter job.
  for (CRule* rule : dialog.leftRules) RetireRule(rule);
  return result;
}

bool RuleDialogInstaller::EditMainScript(wxWindow* parent, std::wstring& script) {
  CScriptDialog dialog(parent, openProject_ ? openProject_() : nullptr);
  // The dialog edits a copy, so cancelling leaves the caller's script as it was.
  dialog.script = script;
  if (dialog.DoModal() != kPromptOk) return false;
  script = dialog.script;
  return true;
}

std::optional<RuleListAnswer> RuleDialogInstaller::RunDatabaseRuleList(wxWindow* owner, RuleSet* rules) {
  CListRulesDlg dialog(owner);
  dialog.databaseMode = true;
  if (rules) dialog.SetRuleSet(rules);
  if (dialog.DoModal() != kPromptOk) return std::nullopt;
  // The set is read back from the dialog, also when the caller passed null. The name is empty
  // unless chosen is 1.
  return RuleListAnswer{dialog.GetRuleSet(), dialog.chosen == 1 ? dialog.chosenName : std::wstring()};
}

std::optional<TableColumn> RuleDialogInstaller::RunDatabaseRuleDialog(wxWindow* owner, const TableColumn& start) {
  DataBaseAddRule dialog(owner, openProject_ ? openProject_() : nullptr);
  dialog.table = start.table;
  dialog.column = start.column;
  // A row being edited starts the lists on its table and column.
  dialog.preselect = start.table.empty() && start.column.empty() ? 0 : 1;
  dialog.askTableDefinition = &AskTableDefinition;
  if (dialog.DoModal() != kPromptOk) return std::nullopt;
  return TableColumn{dialog.table, dialog.column};
}

bool RuleDialogInstaller::AskTableDefinition(wxWindow* owner, DbTableDef& definition) {
  AddDbTableDlg designer(owner, GetInterfaceLanguages());
  if (designer.DoModal() != wxID_OK) return false;
  const DbTableDef& designed = designer.Definition();
  definition.name = designed.name;
  definition.columns.clear();
  // The designer owns its columns and goes away on return, so each one is copied into a new
  // object; null entries are skipped.
  for (const auto& column : designed.columns)
    if (column) definition.columns.push_back(std::make_unique<DbColumnDef>(*column));
  return true;
}

}  // namespace vellamora
