/*
 * Makes a dialog from its template once and refreshes its texts before each run. A derived dialog
 * calls PrepareWindow first, since the controls exist only after it succeeds, then fills them and
 * calls RunModal.
 */
#include "foundation/ui/PromptDialogBase.h"

#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "foundation/InterfaceLanguages.h"
#include "foundation/Services.h"
#include "foundation/ui/ModalWindows.h"

bool PromptDialogBase::PrepareWindow(const std::wstring& windowId, std::wstring* caption) {
  if (!made_) {
    wxXmlResource* resources = wxXmlResource::Get();
    // A template already known is not loaded again, so dialogs that share a resource file read it
    // once.
    if (!resources->GetResourceNode(templateName_)) {
      resources->InitAllHandlers();
      const auto file = vellamora::GetPaths().ProgramFolder() / "resources" / resourceFile_;
      if (!resources->Load(file.string())) return false;
    }
    // The owner is chosen only here, when the window is made; later runs keep it.
    if (!resources->LoadDialog(this, vellamora::OwnerOfNewWindow(parent_), templateName_)) return false;
    made_ = true;
  }
  // Asked for at every run, so a kept window follows a change of language.
  const vellamora::DialogLanguages languages = vellamora::GetInterfaceLanguages();
  const std::wstring title = LoadWindowTexts(windowId, languages.current, languages.fallback);
  if (caption) *caption = title;
  return true;
}

int PromptDialogBase::RunModal() {
  CentreOnParent();
  return ShowModal() == wxID_OK ? kPromptOk : kPromptCancel;
}

void PromptDialogBase::SetButtonTexts() {
  SetControlLangText(*this, wxID_OK, 0, 1);
  SetControlLangText(*this, wxID_CANCEL, 1, 1);
}

void PromptDialogBase::SetControlText(int controlId, const std::wstring& text) {
  if (wxWindow* control = FindWindow(controlId)) control->SetLabel(wxString(text));
}

wxString PromptDialogBase::ControlValue(int controlId) const {
  auto* edit = wxDynamicCast(FindWindow(controlId), wxTextCtrl);
  return edit ? edit->GetValue() : wxString();
}
