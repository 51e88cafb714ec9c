/*
 * Edits how filtering writes files: the path pattern, the text template and the delete-old flag of
 * one rule set. DoModal copies these into the controls and opens a draft for the rules; OnRules
 * edits that draft and can put a chosen rule's field into the template. Nothing reaches the rule
 * set until OnOk, which stores the controls and commits the draft.
 */
#include "rules/ui/CCreateFiles.h"

#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include "foundation/FileDialogs.h"
#include "project/RuleSet.h"
#include "rules/FileCreationFields.h"
#include "rules/RuleSetDraft.h"
#include "rules/ui/CListRulesDlg.h"
#include "rules/ui/RuleDialogControls.h"

using namespace vellamora;

namespace {
// The search goes on behind the inserted text, so turning "\n" into "\r\n" does not find its own
// result again: in "a\nb" the match is at 1 and the next search starts at 3. from must not be
// empty, or the loop would not end.
std::wstring Replaced(std::wstring text, const std::wstring& from, const std::wstring& to) {
  for (std::size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}
}  // namespace

CCreateFiles::CCreateFiles(wxWindow* parent)
    : PromptDialogBase(parent, "186", kRuleDialogTemplatesFile), ownRules_(std::make_unique<RuleSet>()) {
  ruleSet = ownRules_.get();
}

CCreateFiles::~CCreateFiles() = default;

void CCreateFiles::Prepare() {
  FindWindow(kBrowse)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); });
  FindWindow(kRules)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRules(); });
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
  prepared_ = true;
}

int CCreateFiles::DoModal() {
  std::wstring caption;
  if (!PrepareWindow(L"createfiles", &caption)) return kPromptCancel;
  if (!prepared_) Prepare();
  SetTitle(ToWx(caption));
  SetControlLangText(*this, kPathLabel, kCreateFilesPathLabelText, 0);
  SetControlLangText(*this, kTemplateLabel, kCreateFilesTemplateLabelText, 0);
  SetControlLangText(*this, kRules, kCreateFilesRulesText, 0);
  SetControlLangText(*this, kDeleteOld, kCreateFilesDeleteOldText, 0);
  SetControlLangText(*this, kBrowse, 3, 1);
  SetButtonTexts();
  auto* path = FindControl<wxTextCtrl>(this, kPath);
  auto* text = FindControl<wxTextCtrl>(this, kTemplate);
  auto* deleteOld = FindControl<wxCheckBox>(this, kDeleteOld);
  // Cleared first, so that without a rule set the controls do not show the values of an earlier
  // opening.
  path->ChangeValue(wxString());
  text->ChangeValue(wxString());
  deleteOld->SetValue(false);
  if (ruleSet) {
    path->ChangeValue(ToWx(ruleSet->outputPathPattern));
    deleteOld->SetValue(ruleSet->deleteOldFiles != 0);
    // The box shows lines; a template written with CR LF keeps them when stored.
    crlf_ = ruleSet->templateText.find(L"\r\n") != std::wstring::npos;
    text->ChangeValue(ToWx(Replaced(ruleSet->templateText, L"\r\n", L"\n")));
    draft_ = std::make_unique<RuleSetDraft>(*ruleSet);
  }
  const int result = RunModal();
  draft_.reset();
  return result;
}

void CCreateFiles::OnBrowse() {
  const std::wstring title = GetLangText(kCreateFilesPathLabelText);
  const std::wstring folder = AskForFolder(this, title, 0);
  // A cancelled choice keeps the path the user had.
  if (!folder.empty()) FindControl<wxTextCtrl>(this, kPath)->ChangeValue(ToWx(OutputPatternInFolder(folder)));
}

void CCreateFiles::OnRules() {
  // There is a draft only when DoModal had a rule set; without one the button does nothing.
  if (!draft_) return;
  CListRulesDlg rules(this);
  rules.SetRuleSet(&draft_->Working());
  ruleList_ = &rules;
  const int result = rules.DoModal();
  // The list is a local object, so the pointer is cleared as soon as it closes and RunningRuleList
  // cannot return a dead dialog.
  ruleList_ = nullptr;
  if (result != kPromptOk || rules.chosen != 1) return;
  auto* text = FindControl<wxTextCtrl>(this, kTemplate);
  long from = 0, to = 0;
  text->GetSelection(&from, &to);
  // Only the start of the selection is passed on; with nothing selected, that is the cursor
  // position.
  const std::wstring filled =
      InsertRuleField(text->GetValue().ToStdWstring(), static_cast<std::size_t>(from), rules.chosenName);
  text->ChangeValue(ToWx(filled));
  // ChangeValue resets the cursor, so it is set again: from 10 and a five-letter name give 10 + 5
  // + 5 = 20.
  text->SetInsertionPoint(from + static_cast<long>(rules.chosenName.size()) + 5);
}

void CCreateFiles::OnOk() {
  if (ruleSet) {
    ruleSet->outputPathPattern = FindControl<wxTextCtrl>(this, kPath)->GetValue().ToStdWstring();
    ruleSet->deleteOldFiles = FindControl<wxCheckBox>(this, kDeleteOld)->GetValue() ? 1 : 0;
    const std::wstring text = FindControl<wxTextCtrl>(this, kTemplate)->GetValue().ToStdWstring();
    // One CR LF pair in the loaded template is enough to set crlf_, and all line ends are then
    // stored as CR LF.
    ruleSet->templateText = crlf_ ? Replaced(text, L"\n", L"\r\n") : text;
    if (draft_) draft_->Commit();
  }
  EndModal(wxID_OK);
}
