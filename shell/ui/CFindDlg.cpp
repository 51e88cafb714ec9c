#include "shell/ui/CFindDlg.h"

#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "foundation/Services.h"

wxDEFINE_EVENT(EVT_FIND_NEXT, FindRequestEvent);
wxDEFINE_EVENT(EVT_FIND_CLOSE, FindRequestEvent);

bool CFindDlg::Create(wxWindow* parent, const CLanguageItem* language, const CLanguageItem* defaultLanguage) {
  wxXmlResource* resources = wxXmlResource::Get();
  if (!resources->GetResourceNode(kTemplate)) {
    const auto file = vellamora::GetPaths().ProgramFolder() / "resources" / "find_dialog.xrc";
    if (!resources->Load(file.string())) return false;
  }
  if (!resources->LoadDialog(this, parent, kTemplate)) return false;
  const std::wstring caption = LoadWindowTexts(L"find", language, defaultLanguage);
  if (!caption.empty()) SetTitle(wxString(caption));
  // Find and Close take their texts from this section, not from the shared buttons.
  const std::pair<int, int> labels[] = {
      {kFindLabel, 0}, {kMatchCase, 2}, {kFindButton, 3}, {kCloseButton, 7}, {kWholeWord, 8}};
  for (const auto& [control, number] : labels) SetControlLangText(*this, control, number, 0);
  wxRect bounds;
  for (wxWindow* child : GetChildren()) bounds.Union(child->GetRect());
  const wxSize margin = ConvertDialogToPixels(wxSize(7, 7));
  SetClientSize(bounds.GetRight() + margin.x, bounds.GetBottom() + margin.y);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedOk(); }, kFindButton);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedCancel(); }, kCloseButton);
  // Enter in the text is Find next at every press. Left to the toolkit, it would
  // press the default button, which takes no second press for a quarter of a
  // second: Enter tapped again would be lost.
  Bind(
      wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnBnClickedOk(); }, kFindText);
  // Esc and the close box ask the owner too: the dialog does not end itself.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    if (event.CanVeto()) event.Veto();
    OnBnClickedCancel();
  });
  if (wxWindow* find = FindWindow(kFindText)) find->SetFocus();
  return true;
}

void CFindDlg::SetControlText(int controlId, const std::wstring& text) {
  if (wxWindow* control = FindWindow(controlId)) control->SetLabel(wxString(text));
}

void CFindDlg::OnBnClickedOk() {
  wxWindow* parent = GetParent();
  if (!parent) return;
  auto request = std::make_unique<vellamora::FindRequest>();
  if (auto* box = wxDynamicCast(FindWindow(kMatchCase), wxCheckBox)) request->matchCase = box->GetValue() ? 1 : 0;
  if (auto* find = wxDynamicCast(FindWindow(kFindText), wxTextCtrl)) request->text = find->GetValue().ToStdWstring();
  if (auto* box = wxDynamicCast(FindWindow(kWholeWord), wxCheckBox)) request->wholeWord = box->GetValue() ? 1 : 0;
  auto* event = new FindRequestEvent(EVT_FIND_NEXT, GetId());
  event->SetEventObject(this);
  event->SetRequest(std::move(request));
  wxQueueEvent(parent->GetEventHandler(), event);
}

void CFindDlg::OnBnClickedCancel() {
  wxWindow* parent = GetParent();
  if (!parent) return;
  auto* event = new FindRequestEvent(EVT_FIND_CLOSE, GetId());
  event->SetEventObject(this);
  wxQueueEvent(parent->GetEventHandler(), event);
}
