/*
 * Lets the user edit a table's columns, each a caption with the name of a rule, and the file the
 * table goes to. DoModal loads the columns into rows_ and opens a draft over the rule set; the
 * button handlers then change rows_ and the list control together, so that an index means the same
 * column in both. OnOk writes rows, file name and draft back to the opener's objects, while any
 * other way out drops them. The opener sets the three public pointers before DoModal, and the
 * objects must outlive that call.
 */
#include "rules/ui/BuildTableDlg.h"

#include <wx/listctrl.h>

#include <algorithm>
#include <wx/textctrl.h>

#include "foundation/FileDialogs.h"
#include "foundation/Files.h"
#include "foundation/Notifier.h"
#include "foundation/Services.h"
#include "foundation/TextBuffers.h"
#include "project/CTable.h"
#include "project/RuleSet.h"
#include "project/TableBuildSettings.h"
#include "rules/RuleSetDraft.h"
#include "rules/ui/RuleDialogControls.h"

using namespace vellamora;

BuildTableDlg::BuildTableDlg(wxWindow* parent)
    : PromptDialogBase(parent, "185", kRuleDialogTemplatesFile),
      ownSettings_(std::make_unique<TableBuildSettings>()),
      ownTable_(std::make_unique<CTable>()),
      ownRules_(std::make_unique<RuleSet>()),
      ruleList_(std::make_unique<CListRulesDlg>(this)),
      prompt_(this) {
  // The public pointers start on the dialog's own objects because DoModal and OnOk dereference
  // them without a null check.
  buildSettings = ownSettings_.get();
  columnTable = ownTable_.get();
  ruleSet = ownRules_.get();
}

// Defined here, where the types the header only forward-declares are complete, as their unique_ptr
// members need for deletion.
BuildTableDlg::~BuildTableDlg() = default;

// Must run once per dialog, after PrepareWindow: a second call would add the columns again and
// make each click run its handler twice.
void BuildTableDlg::Prepare() {
  auto* list = FindControl<wxListCtrl>(this, kList);
  list->InsertColumn(0, ToWx(GetLangText(kBuildTableCaptionColumnText)), wxLIST_FORMAT_LEFT, 200);
  list->InsertColumn(1, ToWx(GetLangText(kBuildTableRuleColumnText)), wxLIST_FORMAT_LEFT, 200);
  FindWindow(kAdd)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); });
  FindWindow(kEdit)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEdit(); });
  FindWindow(kDelete)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); });
  FindWindow(kClear)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClear(); });
  FindWindow(kUp)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMove(false); });
  FindWindow(kDown)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMove(true); });
  FindWindow(kRules)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRules(); });
  FindWindow(kBrowse)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); });
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
  prepared_ = true;
}

int BuildTableDlg::DoModal() {
  if (!PrepareWindow(L"currentproperties")) return kPromptCancel;
  if (!prepared_) Prepare();
  SetTitle(ToWx(GetLangText(kBuildTableCaptionText)));
  SetButtonTexts();
  SetControlLangText(*this, kLabel, kBuildTableLabelText, 0);
  SetControlLangText(*this, kAdd, kBuildTableAddText, 0);
  SetControlLangText(*this, kEdit, kBuildTableEditText, 0);
  SetControlLangText(*this, kDelete, kBuildTableDeleteText, 0);
  SetControlLangText(*this, kClear, kBuildTableClearText, 0);
  SetControlLangText(*this, kDown, kBuildTableDownText, 0);
  SetControlLangText(*this, kUp, kBuildTableUpText, 0);
  SetControlLangText(*this, kFileLabel, kBuildTableFileLabelText, 0);
  SetControlLangText(*this, kRules, kBuildTableRulesText, 0);
  SetControlLangText(*this, kBrowse, 3, 1);
  // Read anew at each opening, so the rows of a cancelled one do not come back.
  rows_ = LoadBuildTableRows(*columnTable);
  FillList();
  FindControl<wxTextCtrl>(this, kFile)->ChangeValue(ToWx(buildSettings->SaveToTableName));
  // Needed before RunModal, since OnRules and OnOk use draft_ without checking it.
  draft_ = std::make_unique<RuleSetDraft>(*ruleSet);
  const int result = RunModal();
  draft_.reset();
  return result;
}

// Rebuilding the list loses the selection; OnMove selects its row again afterwards.
void BuildTableDlg::FillList() {
  auto* list = FindControl<wxListCtrl>(this, kList);
  list->DeleteAllItems();
  for (std::size_t i = 0; i < rows_.size(); ++i)
    SetListRow(list, static_cast<long>(i), {rows_[i].caption, rows_[i].rule});
}

// A row beyond rows_ counts as no selection, so a result of 0 or more can index rows_ directly.
long BuildTableDlg::Selected() const {
  const long row = SelectedRow(FindControl<wxListCtrl>(this, kList));
  return row < static_cast<long>(rows_.size()) ? row : -1;
}

void BuildTableDlg::OnAdd() {
  if (prompt_.DoPrompt(GetLangText(kBuildTableColumnPromptText), GetLangText(kBuildTableNewColumnText)) != kPromptOk)
    return;
  // A new column has no rule until one is chosen through OnRules.
  rows_.push_back({prompt_.Result(), L""});
  auto* list = FindControl<wxListCtrl>(this, kList);
  // The item count is the index of the next free row: with three rows the new one goes to 3, the
  // count becomes 4, and row 4 - 1 = 3 is selected.
  SetListRow(list, list->GetItemCount(), {rows_.back().caption, rows_.back().rule});
  SelectListRow(list, list->GetItemCount() - 1);
}

void BuildTableDlg::OnEdit() {
  const long row = Selected();
  if (row < 0) return;
  if (prompt_.DoPrompt(GetLangText(kBuildTableColumnPromptText), rows_[row].caption) != kPromptOk) return;
  // A renamed column keeps its rule.
  rows_[row].caption = prompt_.Result();
  SetListRow(FindControl<wxListCtrl>(this, kList), row, {rows_[row].caption, rows_[row].rule});
}

void BuildTableDlg::OnDelete() {
  const long row = Selected();
  if (row < 0) return;
  if (GetNotifier().ShowMessage(GetLangText(kBuildTableDeleteQuestionText), GetLangText(kBuildTableDeleteCaptionText),
                                kBoxYesNo | kIconWarning) != kAnswerYes)
    return;
  rows_.erase(rows_.begin() + row);
  FindControl<wxListCtrl>(this, kList)->DeleteItem(row);
}

void BuildTableDlg::OnClear() {
  if (GetNotifier().ShowMessage(GetLangText(kBuildTableClearQuestionText), GetLangText(kBuildTableClearCaptionText),
                                kBoxYesNo | kIconWarning) != kAnswerYes)
    return;
  rows_.clear();
  FindControl<wxListCtrl>(this, kList)->DeleteAllItems();
}

void BuildTableDlg::OnMove(bool down) {
  const long row = Selected();
  // Without a selection the row passed is -1. An unchanged index means nothing moved, so the list
  // is left alone.
  const int moved = MoveBuildTableRow(rows_, static_cast<int>(row), down);
  if (moved == row) return;
  FillList();
  SelectListRow(FindControl<wxListCtrl>(this, kList), moved);
}

void BuildTableDlg::OnRules() {
  // The rule list gets this dialog's working copy, so its own OK reaches only the draft; the
  // project's rules wait for OnOk.
  ruleList_->SetRuleSet(&draft_->Working());
  if (ruleList_->DoModal() != kPromptOk) return;
  const long row = Selected();
  // Closing the list with OK keeps the rule edits but leaves the column's rule as it was; only
  // Choose sets chosen to 1.
  if (ruleList_->chosen != 1 || row < 0) return;
  ChooseBuildTableRule(rows_, static_cast<int>(row), ruleList_->chosenName, draft_->Working());
  SetListRow(FindControl<wxListCtrl>(this, kList), row, {rows_[row].caption, rows_[row].rule});
}

void BuildTableDlg::OnBrowse() {
  // The language file writes the filter list with "|" where the dialog wants zeros.
  std::wstring filters = GetLangText(kBuildTableBrowseFilterText);
  // Each part must end in a zero and the whole list in two. With "Text|*.txt|" the last bar
  // becomes one zero and the string's own terminator is the second.
  std::replace(filters.begin(), filters.end(), L'|', L'\0');
  const std::wstring title = GetLangText(kBuildTableBrowseTitleText);
  wchar_t* folder = GetModuleFolder();
  const std::wstring chosen = BrowseSaveFile(folder, filters.c_str(), this, title.c_str());
  // The folder text is a buffer this method has to free, and only after BrowseSaveFile has used
  // it.
  DeleteTextBuffer(folder);
  if (!chosen.empty()) FindControl<wxTextCtrl>(this, kFile)->ChangeValue(ToWx(chosen));
}

void BuildTableDlg::OnOk() {
  StoreBuildTable(rows_, FindControl<wxTextCtrl>(this, kFile)->GetValue().ToStdWstring(), *columnTable, *buildSettings);
  draft_->Commit();
  EndModal(wxID_OK);
}
