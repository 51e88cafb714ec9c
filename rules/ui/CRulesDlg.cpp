/*
 * Edits a single rule by way of values_, a plain copy of its fields. DoModal loads the copy and
 * ShowValues puts it into the controls; condition and title changes go into values_ at once, while
 * the other controls are read by ReadValues when OK is pressed. OnOk then stores the copy in the
 * rule, so a cancelled dialog leaves the rule untouched. The chosen kind decides which of two
 * embedded pages is visible, and one kind opens CRuleTitlesDlg as a further dialog.
 */
#include "rules/ui/CRulesDlg.h"

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "foundation/Notifier.h"
#include "foundation/Services.h"
#include "project/CRule.h"
#include "rules/RuleSetDraft.h"
#include "foundation/ui/MainTabPage.h"

using namespace vellamora;

namespace {

constexpr int kBetweenPageTemplate = 234;
constexpr int kLinesPageTemplate = 235;
// The order matters: DoModal gives button i the tip text kRulesFirstButtonTipText + i.
constexpr int kConditionButtons[] = {CRulesDlg::kAddCondition, CRulesDlg::kDeleteCondition, CRulesDlg::kChangeCondition,
                                     CRulesDlg::kDeleteAllConditions};

// A missing control reads as an empty text, just as an empty box does.
std::wstring TextOf(const wxWindow* dialog, int id) {
  auto* edit = FindControl<wxTextCtrl>(dialog, id);
  return edit ? edit->GetValue().ToStdWstring() : std::wstring();
}

void SetTextOf(wxWindow* dialog, int id, const std::wstring& text) {
  if (auto* edit = FindControl<wxTextCtrl>(dialog, id)) edit->ChangeValue(ToWx(text));
}

bool CheckOf(const wxWindow* dialog, int id) {
  auto* check = FindControl<wxCheckBox>(dialog, id);
  return check && check->GetValue();
}

// Setting a check box from code sends no event, so callers must update dependent controls
// themselves, as ShowValues does through EnableConditions.
void SetCheckOf(wxWindow* dialog, int id, bool on) {
  if (auto* check = FindControl<wxCheckBox>(dialog, id)) check->SetValue(on);
}

int ChoiceOf(const wxWindow* dialog, int id) {
  auto* choice = FindControl<wxChoice>(dialog, id);
  return choice ? choice->GetSelection() : wxNOT_FOUND;
}

void SetChoiceOf(wxWindow* dialog, int id, int index) {
  auto* choice = FindControl<wxChoice>(dialog, id);
  if (!choice) return;
  // An index outside the list clears the selection instead of reaching SetSelection: in a list of
  // five entries both -1 and 5 show nothing. ReadValues relies on this to keep a kind that has no
  // entry.
  choice->SetSelection(index >= 0 && index < static_cast<int>(choice->GetCount()) ? index : wxNOT_FOUND);
}

// The texts are numbered in a row from first, so entry i shows text first + i and its index can
// serve as the stored value. Clearing also drops the selection, so the choice has to be set after
// this.
void FillChoice(wxWindow* dialog, int id, const LangWindow& texts, int first, int count) {
  auto* choice = FindControl<wxChoice>(dialog, id);
  if (!choice) return;
  choice->Clear();
  for (int i = 0; i < count; ++i) choice->Append(ToWx(texts.GetLangText(first + i)));
}

// A box that takes only what the line-numbers box may hold.
class LineNumberValidator : public wxValidator {
 public:
  LineNumberValidator() { Bind(wxEVT_CHAR, &LineNumberValidator::OnChar, this); }
  // SetValidator keeps a clone, not the object passed in. Making it with the default constructor
  // gives the clone its own OnChar binding.
  wxObject* Clone() const override { return new LineNumberValidator; }
  // Values are moved by TextOf and SetTextOf, so this and the two transfer methods only report
  // success; false would make wxWidgets treat the dialog's data as failed.
  bool Validate(wxWindow*) override { return true; }
  bool TransferToWindow() override { return true; }
  bool TransferFromWindow() override { return true; }

 private:
  void OnChar(wxKeyEvent& event) {
    const wxChar c = event.GetUnicodeKey();
    // Skip lets the key through to the box; without it the key is swallowed. Arrows, control keys
    // and Delete pass, and other characters must be line-number text when tested alone.
    if (c == WXK_NONE || c < WXK_SPACE || c == WXK_DELETE || IsLineNumberText(std::wstring(1, c))) event.Skip();
  }
};

}  // namespace

int CRuleTitlesDlg::DoModal(RuleEditorValues& values) {
  // The OK handler is bound only once but each call brings other values, so it goes through this
  // member; capturing the parameter would leave it with the first call's object.
  values_ = &values;
  std::wstring caption;
  if (!PrepareWindow(L"rules", &caption)) return kPromptCancel;
  SetTitle(ToWx(GetLangText(kRulesTitlesCaptionText)));
  SetControlLangText(*this, 1271, kRulesTitleLabelText, 0);
  SetControlLangText(*this, 1273, kRulesTitleDelimLabelText, 0);
  SetControlLangText(*this, kMultiline, kRulesTitleMultilineText, 0);
  SetControlLangText(*this, kEndLabel, kRulesTitleEndLabelText, 0);
  SetButtonTexts();
  if (!bound_) {
    FindWindow(kMultiline)->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { EnableEnd(); });
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
          // The caller's values change only here, so Cancel leaves them alone.
          values_->titleName = TextOf(this, kTitleName);
          values_->titleDelim = TextOf(this, kTitleDelim);
          values_->titleMultiline = CheckOf(this, kMultiline);
          values_->titleEnd = TextOf(this, kEndText);
          EndModal(wxID_OK);
        },
        wxID_OK);
    bound_ = true;
  }
  SetTextOf(this, kTitleName, values.titleName);
  SetTextOf(this, kTitleDelim, values.titleDelim);
  SetCheckOf(this, kMultiline, values.titleMultiline);
  SetTextOf(this, kEndText, values.titleEnd);
  // Needed after the check box is set from code, since that does not trigger the bound handler.
  EnableEnd();
  FindWindow(kTitleName)->SetFocus();
  return RunModal();
}

// The end text matters only for multi-line titles. Disabling the box keeps its text, which OK
// still stores.
void CRuleTitlesDlg::EnableEnd() {
  const bool on = CheckOf(this, kMultiline);
  FindWindow(kEndLabel)->Enable(on);
  FindWindow(kEndText)->Enable(on);
}

CRulesDlg::CRulesDlg(wxWindow* parent) : PromptDialogBase(parent, "233", kRuleDialogTemplatesFile), titles_(this) {}

// Only ownRule_ belongs to the dialog; a rule given through SetRule stays with its caller.
CRulesDlg::~CRulesDlg() { DeleteRule(ownRule_); }

// Holds for one opening: DoModal clears rule_ after the dialog closes, so call this before each
// DoModal that edits a given rule.
void CRulesDlg::SetRule(CRule* rule, int mode) {
  rule_ = rule;
  mode_ = mode;
}

void CRulesDlg::Prepare() {
  pages_.owner = this;
  // Given in dialog units and converted, so the page area follows the dialog's font size.
  const wxRect area(ConvertDialogToPixels(wxPoint(7, 150)), ConvertDialogToPixels(wxSize(316, 90)));
  betweenPage_ = new MainTabPage(kBetweenPageTemplate);
  linesPage_ = new MainTabPage(kLinesPageTemplate);
  // ShowKindPage hands a kind value to ShowPage, so the order of adding must agree with the values
  // of the two kinds.
  pages_.AddPage(betweenPage_, area, kBetweenPageTemplate);
  pages_.AddPage(linesPage_, area, kLinesPageTemplate);
  for (MainTabPage* page : {betweenPage_, linesPage_}) page->SetSize(area);
  if (auto* numbers = FindControl<wxTextCtrl>(this, kNumbers)) numbers->SetValidator(LineNumberValidator());

  auto* list = FindControl<wxListCtrl>(this, kConditionList);
  const int width = list->GetClientSize().x;
  // The widths add up to about 10 less than the list: 400 gives 50, 100, 100 and 140. A column is
  // made at least 40 wide, so in a list of 300 the first gets 40 instead of 25.
  const int widths[4] = {width / 4 - 50, width / 4, width / 4, width / 4 + 40};
  for (int column = 0; column < 4; ++column)
    list->InsertColumn(column, ToWx(GetLangText(kRulesFirstColumnText + column)), wxLIST_FORMAT_LEFT,
                       std::max(widths[column], 40));

  // Sent only for a choice by the user, so ShowValues can set the kind without opening the titles
  // dialog.
  FindWindow(kKindList)->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnKindChanged(); });
  FindWindow(kUseConditions)->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { EnableConditions(); });
  FindWindow(kAddCondition)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddCondition(); });
  FindWindow(kDeleteCondition)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeleteCondition(); });
  FindWindow(kChangeCondition)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnChangeCondition(); });
  FindWindow(kDeleteAllConditions)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeleteAllConditions(); });
  // The row the user selected, by mouse or keys, is the one loaded.
  list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) { OnConditionSelected(event.GetIndex()); });
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
  prepared_ = true;
}

int CRulesDlg::DoModal() {
  std::wstring caption;
  if (!PrepareWindow(L"rules", &caption)) return kPromptCancel;
  if (!prepared_) Prepare();
  SetTitle(ToWx(caption));
  if (rule_ == nullptr) {
    // Made when first needed and then reused by later openings that have no rule set.
    if (ownRule_ == nullptr) ownRule_ = new CRule;
    rule_ = ownRule_;
  }
  SetControlLangText(*this, kUseConditions, kRulesUseConditionsText, 0);
  SetControlLangText(*this, kKindLabel, kRulesKindLabelText, 0);
  SetControlLangText(*this, kNameLabel, kRulesNameLabelText, 0);
  SetControlLangText(*this, kBeforeLabel, kRulesBeforeLabelText, 0);
  SetControlLangText(*this, kAfterLabel, kRulesAfterLabelText, 0);
  SetControlLangText(*this, kBrackets, kRulesBracketsText, 0);
  SetControlLangText(*this, kNumbersLabel, kRulesNumbersLabelText, 0);
  SetControlLangText(*this, kWholeLines, kRulesWholeLinesText, 0);
  SetControlLangText(*this, kRestrictionLabel, kRulesRestrictionLabelText, 0);
  SetControlLangText(*this, kNumbersHint, kRulesNumbersHintText, 0);
  SetButtonTexts();
  // The lists must be filled before ShowValues, which selects their entries by index.
  FillChoice(this, kJoinList, *this, kRulesFirstJoinText, kConditionJoinCount);
  FillChoice(this, kFieldList, *this, kRulesFirstFieldText, kRuleSourceFieldCount);
  FillChoice(this, kOperatorList, *this, kRulesFirstOperatorText, kRuleOperatorCount);
  if (auto* kinds = FindControl<wxChoice>(this, kKindList)) {
    kinds->Clear();
    // Entry index and kind are the same number, which lets ReadValues store the selection directly
    // as the kind.
    for (int kind = 0; kind < kRuleKindCount; ++kind) kinds->Append(ToWx(GetLangText(RuleKindText(kind))));
  }
  for (int i = 0; i < 4; ++i)
    FindWindow(kConditionButtons[i])->SetToolTip(ToWx(GetLangText(kRulesFirstButtonTipText + i)));

  // From here until OnOk all edits go into this copy and not into the rule.
  values_ = LoadRuleEditor(*rule_, mode_ == 1);
  ShowValues();
  FindWindow(kName)->SetFocus();
  const int result = RunModal();
  // The rule belongs to the caller and may be gone by the next opening, so the pointer is not
  // kept.
  rule_ = nullptr;
  return result;
}

void CRulesDlg::ShowValues() {
  SetChoiceOf(this, kJoinList, values_.conditionJoin);
  SetChoiceOf(this, kFieldList, values_.conditionField);
  SetChoiceOf(this, kOperatorList, values_.conditionOperator);
  SetChoiceOf(this, kKindList, values_.kind);
  SetTextOf(this, kConditionText, values_.conditionText);
  SetCheckOf(this, kUseConditions, values_.useConditions);
  SetTextOf(this, kName, values_.name);
  auto* list = FindControl<wxListCtrl>(this, kConditionList);
  list->DeleteAllItems();
  for (std::size_t i = 0; i < values_.conditions.size(); ++i)
    SetListRow(list, static_cast<long>(i), ConditionRowTexts(values_.conditions[i], *this));
  SetTextOf(this, kBefore, values_.beforeText);
  SetTextOf(this, kAfter, values_.afterText);
  SetCheckOf(this, kBrackets, values_.brackets);
  SetTextOf(this, kNumbers, values_.numbers);
  SetCheckOf(this, kWholeLines, values_.wholeLines);
  SetTextOf(this, kRestriction, values_.restriction);
  // The setters above raise no events, so the page and the enabled state are brought into line
  // here.
  ShowKindPage(values_.kind);
  EnableConditions();
}

// Conditions and title fields are not read here, because their handlers have already put them into
// values_.
void CRulesDlg::ReadValues() {
  values_.name = TextOf(this, kName);
  values_.useConditions = CheckOf(this, kUseConditions);
  // A kind no entry stands for (from a project file) stays as it was.
  if (const int kind = ChoiceOf(this, kKindList); kind != wxNOT_FOUND) values_.kind = kind;
  values_.beforeText = TextOf(this, kBefore);
  values_.afterText = TextOf(this, kAfter);
  values_.brackets = CheckOf(this, kBrackets);
  values_.numbers = TextOf(this, kNumbers);
  values_.wholeLines = CheckOf(this, kWholeLines);
  values_.restriction = TextOf(this, kRestriction);
}

// A kind without a page, or no selection at all, hides both pages.
void CRulesDlg::ShowKindPage(int kind) {
  betweenPage_->Show(kind == kRuleBetweenTexts);
  linesPage_->Show(kind == kRuleByLineNumbers);
  if (kind == kRuleBetweenTexts || kind == kRuleByLineNumbers) pages_.ShowPage(kind);
}

// Turning conditions off only disables their controls; the conditions stay in values_ and can be
// used again when the box is checked.
void CRulesDlg::EnableConditions() {
  const bool on = CheckOf(this, kUseConditions);
  for (int id : {kJoinList, kFieldList, kOperatorList, kConditionText, kConditionList}) FindWindow(id)->Enable(on);
  for (int id : kConditionButtons) FindWindow(id)->Enable(on);
}

// A list without a selection gives wxNOT_FOUND as its field value, which SetChoiceOf shows as no
// selection again when the row is loaded.
CompoundRule CRulesDlg::EditedCondition() const {
  CompoundRule condition;
  condition.findcond = ChoiceOf(this, kJoinList);
  condition.findtypefield = ChoiceOf(this, kFieldList);
  condition.findworkfield = ChoiceOf(this, kOperatorList);
  condition.findmailtext = TextOf(this, kConditionText);
  return condition;
}

void CRulesDlg::OnKindChanged() {
  // The new kind is not put into values_ here; ReadValues takes it from the list on OK.
  const int kind = ChoiceOf(this, kKindList);
  ShowKindPage(kind);
  if (kind != kRuleAfterTitle) return;
  // The titles page edits a copy; Cancel there keeps the values the editor had.
  RuleEditorValues titles = values_;
  if (titles_.DoModal(titles) == kPromptOk) {
    values_.titleName = titles.titleName;
    values_.titleDelim = titles.titleDelim;
    values_.titleMultiline = titles.titleMultiline;
    values_.titleEnd = titles.titleEnd;
  }
}

void CRulesDlg::OnAddCondition() {
  // Added at the end of both the vector and the list, so the row numbers keep matching.
  values_.conditions.push_back(EditedCondition());
  auto* list = FindControl<wxListCtrl>(this, kConditionList);
  SetListRow(list, list->GetItemCount(), ConditionRowTexts(values_.conditions.back(), *this));
}

void CRulesDlg::OnDeleteCondition() {
  auto* list = FindControl<wxListCtrl>(this, kConditionList);
  const long row = SelectedRow(list);
  // Checked before asking, so the question does not appear without a row to delete.
  if (row < 0 || row >= static_cast<long>(values_.conditions.size())) return;
  if (GetNotifier().ShowMessage(GetLangText(kRulesDeleteConditionText), GetLangText(kRulesConditionCaptionText),
                                kBoxYesNo | kIconWarning) != kAnswerYes)
    return;
  list->DeleteItem(row);
  values_.conditions.erase(values_.conditions.begin() + row);
}

void CRulesDlg::OnChangeCondition() {
  auto* list = FindControl<wxListCtrl>(this, kConditionList);
  const long row = SelectedRow(list);
  if (row < 0 || row >= static_cast<long>(values_.conditions.size())) return;
  // Replaces the whole condition with what the controls show. Selecting the row loaded them, so
  // parts the user left alone keep their values.
  values_.conditions[row] = EditedCondition();
  SetListRow(list, row, ConditionRowTexts(values_.conditions[row], *this));
}

void CRulesDlg::OnDeleteAllConditions() {
  if (GetNotifier().ShowMessage(GetLangText(kRulesDeleteAllConditionsText), GetLangText(kRulesConditionCaptionText),
                                kBoxYesNo | kIconWarning) != kAnswerYes)
    return;
  // The vector has to be emptied along with the list, as rows are used as indexes into it.
  FindControl<wxListCtrl>(this, kConditionList)->DeleteAllItems();
  values_.conditions.clear();
}

void CRulesDlg::OnConditionSelected(long row) {
  if (row < 0 || row >= static_cast<long>(values_.conditions.size())) return;
  // The reference stays valid because the setters below change controls only, not the vector.
  const CompoundRule& condition = values_.conditions[row];
  SetChoiceOf(this, kJoinList, condition.findcond);
  SetChoiceOf(this, kFieldList, condition.findtypefield);
  SetChoiceOf(this, kOperatorList, condition.findworkfield);
  SetTextOf(this, kConditionText, condition.findmailtext);
}

void CRulesDlg::OnOk() {
  ReadValues();
  // Without a name the method returns before EndModal: the dialog stays open with the cursor in
  // the name box, and the rule is still unchanged.
  if (values_.name.empty()) {
    GetNotifier().ShowMessage(GetLangText(kRulesNoNameText), GetLangText(kRulesNoNameCaptionText), kIconError);
    FindWindow(kName)->SetFocus();
    return;
  }
  // The only place the rule is written; DoModal has made sure that rule_ is not null while the
  // dialog runs.
  StoreRuleEditor(values_, *rule_);
  EndModal(wxID_OK);
}
