/*
 * Edits one script string in a modal dialog. DoModal builds a new editor control on each call,
 * loads script into it and runs the dialog. Only the OK handler copies the text back, so
 * cancelling leaves script as it was. PlaceControls lays out the editor and the two buttons, once
 * before the dialog is shown and again on each resize.
 */
#include "editors/ui/CScriptDialog.h"

#include <wx/button.h>

#include "editors/ui/ExtEdit.h"
#include "project/CProject.h"
#include "rules/ScriptEditorWords.h"
#include "rules/ui/RuleDialogControls.h"

using namespace vellamora;

CScriptDialog::CScriptDialog(wxWindow* parent, CProject* project)
    : PromptDialogBase(parent, "292", kRuleDialogTemplatesFile), project_(project) {}

int CScriptDialog::DoModal() {
  std::wstring caption;
  if (!PrepareWindow(L"mainscript", &caption)) return kPromptCancel;
  SetTitle(ToWx(caption));
  SetButtonTexts();
  if (editor_) editor_->Destroy();
  const wxSize client = GetClientSize();
  const wxRect area(kSideMargin, kTopMargin, std::max(client.x - 2 * kSideMargin, 50),
                    std::max(client.y - 2 * kTopMargin, 50));
  editor_ = new ExtEdit;
  editor_->Create(this, ExtEdit::kControlId, area);
  if (extraWords_.empty()) extraWords_ = BuiltinFunctionWordText();
  editor_->SetExtraWordText(extraWords_);
  editor_->SetExtraKeywords(BuiltinFunctionKeywords(), 1);
  editor_->SetEditorLanguage(kScriptLanguage);
  editor_->RefreshLayout();
  editor_->SetText(script);
  // Typing into the script edits the project; the message stays as it is.
  editor_->Bind(EVT_EXTEDIT_TEXT_EDITED, [this](wxCommandEvent& event) {
    if (project_) project_->Saved = 0;
    event.Skip();
  });
  // These handlers sit on the dialog, which outlives each editor, so binding them on each call
  // would run them twice. They read editor_ when called and so find the current control.
  if (!bound_) {
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
          script = editor_->GetText();
          EndModal(wxID_OK);
        },
        wxID_OK);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
      PlaceControls();
      event.Skip();
    });
    bound_ = true;
  }
  PlaceControls();
  editor_->SetFocus();
  return RunModal();
}

void CScriptDialog::PlaceControls() {
  const wxSize client = GetClientSize();
  if (editor_)
    editor_->SetSize(kSideMargin, kTopMargin, std::max(client.x - 2 * kSideMargin, 50),
                     std::max(client.y - 2 * kTopMargin, 50));
  wxWindow* ok = FindWindow(wxID_OK);
  wxWindow* cancel = FindWindow(wxID_CANCEL);
  if (!ok || !cancel) return;
  // The buttons sit in the bottom margin, right-aligned with the editor.
  const wxSize button = ok->GetSize();
  // Centres the button in the 50-pixel margin: with a button height of 30 and a client height of
  // 400, y is 350 + 10 = 360.
  const int y = client.y - kTopMargin + (kTopMargin - button.y) / 2;
  const int right = client.x - kSideMargin;
  cancel->Move(right - button.x, y);
  ok->Move(right - 2 * button.x - 8, y);
}
