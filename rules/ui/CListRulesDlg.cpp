/*
 * Shows the rules of one set and lets the user add, edit, delete or choose among them. Each
 * DoModal opens a RuleSetDraft, and the handlers change its working copy and the list control in
 * step, so that a list row is also the rule's index. OK and Choose both commit the draft; Choose
 * also reports a name through chosen and chosenName. Any other end discards the draft, and with it
 * the edits.
 */
#include "rules/ui/CListRulesDlg.h"

#include <wx/listctrl.h>

#include "foundation/Notifier.h"
#include "foundation/Services.h"
#include "project/CRule.h"
#include "project/RuleSet.h"
#include "rules/RuleEditorValues.h"
#include "rules/RuleSetDraft.h"
#include "rules/ui/RuleDialogControls.h"

using namespace vellamora;

namespace {
// The name has to stay in the first column, because OnChoose reads it back from there.
std::vector<std::wstring> RowCells(const CRule& rule) { return {rule.name, RuleListFlagsText(rule)}; }
}  // namespace

CListRulesDlg::CListRulesDlg(wxWindow* parent)
    : PromptDialogBase(parent, "237", kRuleDialogTemplatesFile),
      ownRules_(std::make_unique<RuleSet>()),
      rules_(ownRules_.get()),
      editor_(this) {}

CListRulesDlg::~CListRulesDlg() = default;

void CListRulesDlg::Prepare() {
  auto* list = FindControl<wxListCtrl>(this, kList);
  const int width = list->GetClientSize().x;
  // The two shares add up to 99 per cent, which keeps the columns within the list: a width of 300
  // gives 180 and 117.
  list->InsertColumn(0, ToWx(GetLangText(kListRulesNameColumnText)), wxLIST_FORMAT_LEFT, width * 60 / 100);
  list->InsertColumn(1, ToWx(GetLangText(kListRulesKindColumnText)), wxLIST_FORMAT_LEFT, width * 39 / 100);
  FindWindow(kAdd)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); });
  FindWindow(kEdit)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEdit(); });
  FindWindow(kDelete)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); });
  FindWindow(kDeleteAll)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeleteAll(); });
  FindWindow(kChoose)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnChoose(); });
  // Activating a row, by double click or Enter, does the same as the Edit button.
  list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnEdit(); });
  Bind(
      wxEVT_BUTTON,
      [this](wxCommandEvent&) {
        // The commit has to happen here, as DoModal destroys the draft once RunModal returns.
        draft_->Commit();
        EndModal(wxID_OK);
      },
      wxID_OK);
  prepared_ = true;
}

int CListRulesDlg::DoModal() {
  // Reset before anything can fail, so the caller never sees the choice of an earlier opening.
  chosen = 0;
  chosenName.clear();
  std::wstring caption;
  if (!PrepareWindow(L"listrules", &caption)) return kPromptCancel;
  if (!prepared_) Prepare();
  SetTitle(ToWx(caption));
  SetControlLangText(*this, kLabel, kListRulesLabelText, 0);
  SetControlLangText(*this, kAdd, kListRulesAddText, 0);
  SetControlLangText(*this, kEdit, kListRulesEditText, 0);
  SetControlLangText(*this, kDelete, kListRulesDeleteText, 0);
  SetControlLangText(*this, kDeleteAll, kListRulesDeleteAllText, 0);
  SetControlLangText(*this, kChoose, kListRulesChooseText, 0);
  SetButtonTexts();
  // SetRuleSet may have been given null; the dialog's own set then takes its place.
  if (rules_ == nullptr) rules_ = ownRules_.get();
  draft_ = std::make_unique<RuleSetDraft>(*rules_);
  FillList();
  FindWindow(kList)->SetFocus();
  const int result = RunModal();
  draft_.reset();
  return result;
}

void CListRulesDlg::FillList() {
  auto* list = FindControl<wxListCtrl>(this, kList);
  list->DeleteAllItems();
  RuleSet& rules = draft_->Working();
  for (std::int32_t i = 0; i < rules.GetCount(); ++i)
    if (const CRule* rule = rules.GetRule(i)) SetListRow(list, i, RowCells(*rule));
}

void CListRulesDlg::OnAdd() {
  CRule* rule = draft_->NewRule();
  // Needed before each opening, because the editor forgets its rule when it closes. Mode 0 stands
  // for a new rule, and OnEdit passes 1 for an existing one.
  editor_.SetRule(rule, 0);
  editor_.databaseMode = databaseMode;
  if (editor_.DoModal() != kPromptOk) return;
  RuleSet& rules = draft_->Working();
  // The rule joins the working set only after the editor's OK, so a cancelled add changes neither
  // the set nor the list.
  rules.AddRule(rule);
  auto* list = FindControl<wxListCtrl>(this, kList);
  SetListRow(list, list->GetItemCount(), RowCells(*rule));
  SelectListRow(list, list->GetItemCount() - 1);
}

void CListRulesDlg::OnEdit() {
  auto* list = FindControl<wxListCtrl>(this, kList);
  const long row = SelectedRow(list);
  RuleSet& rules = draft_->Working();
  // Covers both no selection and a row without a rule behind it.
  if (row < 0 || row >= rules.GetCount()) return;
  CRule* rule = rules.GetRule(row);
  editor_.SetRule(rule, 1);
  editor_.databaseMode = databaseMode;
  if (editor_.DoModal() != kPromptOk) return;
  rules.SetRule(row, rule);
  SetListRow(list, row, RowCells(*rule));
}

void CListRulesDlg::OnDelete() {
  auto* list = FindControl<wxListCtrl>(this, kList);
  const long row = SelectedRow(list);
  RuleSet& rules = draft_->Working();
  if (row < 0 || row >= rules.GetCount()) return;
  if (GetNotifier().ShowMessage(GetLangText(kListRulesDeleteQuestionText), GetLangText(kListRulesQuestionCaptionText),
                                kBoxYesNo | kIconQuestion) != kAnswerYes)
    return;
  list->DeleteItem(row);
  rules.RemoveRule(row);
}

void CListRulesDlg::OnDeleteAll() {
  if (GetNotifier().ShowMessage(GetLangText(kListRulesDeleteAllQuestionText),
                                GetLangText(kListRulesQuestionCaptionText), kBoxYesNo | kIconQuestion) != kAnswerYes)
    return;
  FindControl<wxListCtrl>(this, kList)->DeleteAllItems();
  draft_->Working().RemoveAll();
}

void CListRulesDlg::OnChoose() {
  // Set even when no row is selected; the caller then gets chosen as 1 with an empty name.
  chosen = 1;
  auto* list = FindControl<wxListCtrl>(this, kList);
  const long row = SelectedRow(list);
  chosenName = row >= 0 ? list->GetItemText(row, 0).ToStdWstring() : std::wstring();
  // Committed before closing, so a rule just added here is already in the caller's set when it
  // looks up chosenName.
  draft_->Commit();
  EndModal(wxID_OK);
}
