/*
 * Runs the one-line text prompt: DoPrompt stores the caption and default, has the base make the
 * window, fills the controls and runs it modally, and the OK handler stores the text.
 */
#include "foundation/ui/PromptDlg.h"

#include <wx/textctrl.h>

#include "foundation/PromptValues.h"

int PromptDlg::DoPrompt(const wchar_t* caption, const wchar_t* defaultText) {
  caption_ = caption;
  default_ = defaultText;
  if (!PrepareWindow(L"")) return kPromptCancel;
  // The window outlives a run, so a second binding would add the handler again.
  if (!bound_) {
    Bind(wxEVT_BUTTON, &PromptDlg::OnBnClickedOk, this, wxID_OK);
    bound_ = true;
  }
  OnInitDialog();
  return RunModal();
}

int PromptDlg::DoPrompt(std::wstring caption, std::wstring defaultText) {
  // Both parameters live until the run ends, so the stored pointers hold while OnInitDialog reads
  // them.
  return DoPrompt(caption.c_str(), defaultText.c_str());
}

void PromptDlg::OnInitDialog() {
  const std::wstring caption = caption_ ? caption_ : L"";
  SetTitle(wxString(caption));
  auto* edit = wxDynamicCast(FindWindow(kEdit), wxTextCtrl);
  if (!edit) return;
  const int length = static_cast<int>(caption.size());
  const wxSize size = GetSize();
  const int width = vellamora::PromptDialogWidth(size.x, edit->GetSize().x, length);
  if (width != size.x) SetSize(width, size.y);
  // ChangeValue sets the text without sending a text event.
  edit->ChangeValue(default_ ? wxString(default_) : wxString());
  edit->SetFocus();
  edit->SelectAll();
  SetButtonTexts();
}

void PromptDlg::OnBnClickedOk(wxCommandEvent&) {
  result_ = ControlValue(kEdit).ToStdWstring();
  EndModal(wxID_OK);
}
