/*
 * Runs a modal question with two text fields. Labels, defaults and caption are only stored by
 * their setters and reach the controls when DoPrompt runs OnInitDialog, so they have to be set
 * before it. Each change of either field works out the OK button again. OK copies both fields into
 * the results and then ends the modal loop.
 */
#include "shell/ui/CDblDialogPrompt.h"

#include <wx/textctrl.h>

#include "foundation/PromptValues.h"

int CDblDialogPrompt::SetLabels(std::wstring first, std::wstring second) {
  firstLabel_ = std::move(first);
  secondLabel_ = std::move(second);
  return 1;
}

int CDblDialogPrompt::SetDefaults(std::wstring first, std::wstring second) {
  firstDefault_ = std::move(first);
  secondDefault_ = std::move(second);
  return 1;
}

int CDblDialogPrompt::DoPrompt() {
  if (!PrepareWindow(L"")) return kPromptCancel;
  // The same object can be prompted again; bound_ keeps a second run from adding the handlers once
  // more.
  if (!bound_) {
    Bind(wxEVT_BUTTON, &CDblDialogPrompt::OnBnClickedOk, this, wxID_OK);
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { UpdateOkButton(); }, kFirstEdit);
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { UpdateOkButton(); }, kSecondEdit);
    bound_ = true;
  }
  OnInitDialog();
  return RunModal();
}

void CDblDialogPrompt::OnInitDialog() {
  SetTitle(wxString(caption_));
  SetControlText(kFirstLabel, firstLabel_);
  SetControlText(kSecondLabel, secondLabel_);
  for (auto [id, text] : {std::pair{kFirstEdit, &firstDefault_}, std::pair{kSecondEdit, &secondDefault_}})
    if (auto* edit = wxDynamicCast(FindWindow(id), wxTextCtrl)) edit->ChangeValue(wxString(*text));
  // ChangeValue sends no text event, so the button's state for the defaults has to be worked out
  // here.
  UpdateOkButton();
  SetButtonTexts();
  if (wxWindow* first = FindWindow(kFirstEdit)) first->SetFocus();
}

void CDblDialogPrompt::UpdateOkButton() {
  if (wxWindow* ok = FindWindow(wxID_OK))
    ok->Enable(vellamora::BothPromptFieldsFilled(ControlValue(kFirstEdit).ToStdWstring(),
                                                 ControlValue(kSecondEdit).ToStdWstring()));
}

void CDblDialogPrompt::OnBnClickedOk(wxCommandEvent&) {
  firstResult_ = ControlValue(kFirstEdit).ToStdWstring();
  secondResult_ = ControlValue(kSecondEdit).ToStdWstring();
  EndModal(wxID_OK);
}
