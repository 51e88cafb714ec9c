/*
 * Asks for a row number, a text and a check mark in one modal dialog. DoModal clears the controls
 * before each run, and OK reads all three values before it ends the loop.
 */
#include "shell/ui/CToLineDlg.h"

#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include "foundation/PromptValues.h"

int CToLineDlg::DoModal() {
  std::wstring caption;
  if (!PrepareWindow(L"toline", &caption)) return kPromptCancel;
  // The handler is bound at the first run only, since the object may be run again.
  if (!bound_) {
    Bind(wxEVT_BUTTON, &CToLineDlg::OnBnClickedOk, this, wxID_OK);
    bound_ = true;
  }
  SetTitle(wxString(caption));
  OnInitDialog();
  return RunModal();
}

void CToLineDlg::OnInitDialog() {
  SetButtonTexts();
  SetControlLangText(*this, kRowLabel, 0, 0);
  SetControlLangText(*this, kAddressedOnly, 1, 0);
  SetControlLangText(*this, kTextLabel, 2, 0);
  // Each run starts empty, as a new dialog would.
  for (int id : {kRowEdit, kTextEdit})
    if (auto* edit = wxDynamicCast(FindWindow(id), wxTextCtrl)) edit->ChangeValue(wxString());
  if (auto* box = wxDynamicCast(FindWindow(kAddressedOnly), wxCheckBox)) box->SetValue(false);
  if (wxWindow* row = FindWindow(kRowEdit)) row->SetFocus();
}

void CToLineDlg::OnBnClickedOk(wxCommandEvent&) {
  row_ = vellamora::RowNumberOfText(ControlValue(kRowEdit).ToStdWstring());
  text_ = ControlValue(kTextEdit).ToStdWstring();
  auto* box = wxDynamicCast(FindWindow(kAddressedOnly), wxCheckBox);
  // A check box that is not found counts as not ticked.
  check_ = box && box->GetValue() ? 1 : 0;
  EndModal(wxID_OK);
}
