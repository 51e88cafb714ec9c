/*
 * Lets the user pick the table and column one database rule fills. DoModal builds a
 * DatabaseRuleSource for the run from the caller's link and settings, or from the project's, and
 * drops it when the window closes. Filling the table list leads straight on to the column list,
 * which is refilled whenever another table is picked or created. The result travels through the
 * public table and column fields, which are both the starting choice and the answer.
 */
#include "rules/ui/DataBaseAddRule.h"

#include <wx/choice.h>

#include "datasource/DbTableDef.h"
#include "foundation/Notifier.h"
#include "foundation/Services.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"
#include "project/RuleSet.h"
#include "rules/DatabaseRuleSource.h"
#include "rules/ui/RuleDialogControls.h"

using namespace vellamora;

namespace {
// A negative index leaves the list without a selection, which the callers then read as
// wxNOT_FOUND.
void FillChoice(wxChoice* choice, const std::vector<std::wstring>& entries, int selected) {
  choice->Clear();
  for (const std::wstring& entry : entries) choice->Append(ToWx(entry));
  if (selected >= 0) choice->SetSelection(selected);
}
}  // namespace

DataBaseAddRule::DataBaseAddRule(wxWindow* parent, CProject* project)
    : PromptDialogBase(parent, "222", kRuleDialogTemplatesFile), project_(project) {}

// Defined here because the header only forward-declares DatabaseRuleSource, and the unique_ptr
// needs the full type to delete it.
DataBaseAddRule::~DataBaseAddRule() = default;

void DataBaseAddRule::Prepare() {
  FindWindow(kTableList)->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { FillColumns(); });
  FindWindow(kCreateTable)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCreateTable(); });
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
  // The bindings stay with the window between runs, so DoModal prepares it only once.
  prepared_ = true;
}

int DataBaseAddRule::DoModal() {
  std::wstring caption;
  if (!PrepareWindow(L"database_addrule", &caption)) return kPromptCancel;
  if (!prepared_) Prepare();
  SetTitle(ToWx(caption));
  SetControlLangText(*this, kTableLabel, kDbRuleTableLabelText, 0);
  SetControlLangText(*this, kCreateTable, kDbRuleCreateTableText, 0);
  SetControlLangText(*this, kColumnLabel, kDbRuleColumnLabelText, 0);
  SetButtonTexts();
  DbLink* sourceLink = link;
  const DbConnectionSettings* settings = connection;
  CProject* project = project_;
  // Link and settings are filled in separately: a caller that sets only link still gets the
  // project's connection settings. Locals are used so that the public fields stay as the caller
  // left them.
  if (project && !sourceLink) sourceLink = &project->DatabaseLink;
  if (project && !settings) settings = &project->SettingsRecord->DatabaseRules->connection;
  // Without both parts source_ stays null; the lists are then empty and no table can be created.
  if (sourceLink && settings) source_ = std::make_unique<DatabaseRuleSource>(*sourceLink, *settings);
  FillTables();
  const int result = RunModal();
  source_.reset();
  return result;
}

void DataBaseAddRule::FillTables() {
  const std::vector<std::wstring> tables = source_ ? source_->Tables() : std::vector<std::wstring>();
  FillChoice(FindControl<wxChoice>(this, kTableList), tables, PreselectedEntry(tables, table, preselect == 1));
  // Setting a selection from code raises no wxEVT_CHOICE, so the columns must be filled by hand.
  FillColumns();
}

void DataBaseAddRule::FillColumns() {
  auto* tables = FindControl<wxChoice>(this, kTableList);
  auto* columns = FindControl<wxChoice>(this, kColumnList);
  // Cleared before the early return, so that no columns of an earlier table remain when none is
  // selected.
  columns->Clear();
  if (tables->GetSelection() == wxNOT_FOUND) return;
  table = tables->GetStringSelection().ToStdWstring();
  const std::vector<std::wstring> names = source_ ? source_->Columns(table) : std::vector<std::wstring>();
  FillChoice(columns, names, PreselectedEntry(names, column, preselect == 1));
}

void DataBaseAddRule::OnCreateTable() {
  DbTableDef definition;
  if (!askTableDefinition || !askTableDefinition(this, definition)) return;
  if (!source_ || !source_->IsOpen()) return;
  if (!source_->CreateTable(definition)) {
    GetNotifier().ShowMessage(GetLangText(kDbRuleNotCreatedText), GetLangText(kDbRuleNotCreatedCaptionText),
                              kIconWarning);
    return;
  }
  GetNotifier().ShowMessage(GetLangText(kDbRuleCreatedText), GetLangText(kDbRuleCreatedCaptionText), kIconInformation);
  auto* tables = FindControl<wxChoice>(this, kTableList);
  // Append returns the new entry's index, so the created table is selected wherever the list puts
  // it.
  tables->SetSelection(tables->Append(ToWx(definition.name)));
  FillColumns();
}

void DataBaseAddRule::OnOk() {
  // A list without a selection leaves its field alone, so a column given by the caller survives OK
  // when nothing was picked.
  if (auto* tables = FindControl<wxChoice>(this, kTableList); tables->GetSelection() != wxNOT_FOUND)
    table = tables->GetStringSelection().ToStdWstring();
  if (auto* columns = FindControl<wxChoice>(this, kColumnList); columns->GetSelection() != wxNOT_FOUND)
    column = columns->GetStringSelection().ToStdWstring();
  EndModal(wxID_OK);
}
