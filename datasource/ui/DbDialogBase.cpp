/*
 * Builds the database dialogs from their XRC templates and fills them with texts in the opener's
 * languages. PrepareWindow has to succeed before RunModal or the control helpers are of use,
 * because the helpers look controls up by id in the loaded window. A control that is absent or of
 * another class is passed over when written and reads as empty text.
 */
#include "datasource/ui/DbDialogBase.h"

#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "foundation/Services.h"
#include "foundation/ui/ModalWindows.h"

namespace vellamora {

bool LoadDbDialogResources() {
  wxXmlResource* resources = wxXmlResource::Get();
  // Template 253 stands for the whole file: once it is found, neither the handlers nor the file
  // are loaded again.
  if (resources->GetResourceNode("253")) return true;
  resources->InitAllHandlers();
  const auto file = GetPaths().ProgramFolder() / "resources" / "db_dialogs.xrc";
  return resources->Load(file.string());
}

bool DbDialogBase::PrepareWindow() {
  // The window is made once, while the texts below are read on every call. After a failed load
  // made_ stays false, so the next call tries again.
  if (!made_) {
    if (!LoadDbDialogResources()) return false;
    if (!wxXmlResource::Get()->LoadDialog(this, OwnerOfNewWindow(parent_), templateName_)) return false;
    made_ = true;
  }
  caption_ = LoadWindowTexts(section_, languages.current, languages.fallback);
  SetTitle(wxString(caption_));
  return true;
}

int DbDialogBase::RunModal() {
  CentreOnParent();
  return ShowModal() == wxID_OK ? wxID_OK : wxID_CANCEL;
}

void DbDialogBase::SetButtonTexts() {
  SetControlLangText(*this, wxID_OK, 0, 1);
  SetControlLangText(*this, wxID_CANCEL, 1, 1);
}

void DbDialogBase::SetControlText(int controlId, const std::wstring& text) {
  if (wxWindow* control = FindWindow(controlId)) control->SetLabel(wxString(text));
}

std::wstring DbDialogBase::Value(int controlId) const {
  auto* edit = wxDynamicCast(FindWindow(controlId), wxTextCtrl);
  return edit ? edit->GetValue().ToStdWstring() : std::wstring();
}

void DbDialogBase::SetValue(int controlId, const std::wstring& text) {
  // ChangeValue sends no text event, so filling a field from code does not run handlers meant for
  // typing.
  if (auto* edit = wxDynamicCast(FindWindow(controlId), wxTextCtrl)) edit->ChangeValue(wxString(text));
}

wxChoice* DbDialogBase::Choice(int controlId) const { return wxDynamicCast(FindWindow(controlId), wxChoice); }

std::wstring DbDialogBase::ChoiceText(int controlId) const {
  wxChoice* choice = Choice(controlId);
  if (!choice || choice->GetSelection() == wxNOT_FOUND) return L"";
  return choice->GetString(choice->GetSelection()).ToStdWstring();
}

void DbDialogBase::EnableControl(int controlId, bool enable) {
  if (wxWindow* control = FindWindow(controlId)) control->Enable(enable);
}

int DbDialogBase::Box(int textNumber, int captionNumber, unsigned flags) const {
  return Box(GetLangText(textNumber), GetLangText(captionNumber), flags);
}

int DbDialogBase::Box(const std::wstring& text, const std::wstring& caption, unsigned flags) const {
  return GetNotifier().ShowMessage(text, caption, flags);
}

}  // namespace vellamora
