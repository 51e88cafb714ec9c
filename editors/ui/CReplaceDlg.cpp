#include "editors/ui/CReplaceDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "foundation/Services.h"

namespace vellamora {

wxDEFINE_EVENT(EVT_REPLACE_FIND_NEXT, ReplaceRequestEvent);
wxDEFINE_EVENT(EVT_REPLACE_REPLACE, ReplaceRequestEvent);
wxDEFINE_EVENT(EVT_REPLACE_CLOSE, ReplaceRequestEvent);

namespace {

// The scope entries remember which of the two texts they show, whatever
// order the sorted list puts them in.
constexpr int kWholeTextScope = 0;
constexpr int kSelectedTextScope = 1;

}  // namespace

bool CReplaceDlg::Create(wxWindow* parent, const CLanguageItem* language, const CLanguageItem* defaultLanguage) {
  wxXmlResource* resources = wxXmlResource::Get();
  // The template comes from the program's resources, loaded here the first time.
  if (!resources->GetResourceNode(kTemplate)) {
    const auto file = GetPaths().ProgramFolder() / "resources" / "replace_dialog.xrc";
    if (!resources->Load(file.string())) return false;
  }
  if (!resources->LoadDialog(this, parent, kTemplate)) return false;
  scopeList_ = wxDynamicCast(FindWindow(kScopeList), wxChoice);
  ApplyTexts(language, defaultLanguage);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { PostRequest(EVT_REPLACE_FIND_NEXT, false); }, kFindNextButton);
  // Enter in either text is Find next at every press, not the toolkit's press of
  // the default button, which takes no second press for a quarter of a second.
  for (const int text : {kFindText, kReplaceText})
    Bind(
        wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { PostRequest(EVT_REPLACE_FIND_NEXT, false); }, text);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { PostRequest(EVT_REPLACE_REPLACE, false); }, kReplaceButton);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { PostRequest(EVT_REPLACE_REPLACE, true); }, kReplaceAllButton);
  // The close button, Esc and the window's close box all ask the owner to close it.
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { PostClose(); }, kCloseButton);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    if (event.CanVeto()) event.Veto();
    PostClose();
  });
  if (wxWindow* find = FindWindow(kFindText)) find->SetFocus();
  return true;
}

void CReplaceDlg::SetControlText(int controlId, const std::wstring& text) {
  if (wxWindow* control = FindWindow(controlId)) control->SetLabel(wxString(text));
}

void CReplaceDlg::ApplyTexts(const CLanguageItem* language, const CLanguageItem* defaultLanguage) {
  const std::wstring caption = LoadWindowTexts(L"replace", language, defaultLanguage);
  if (!caption.empty()) SetTitle(wxString(caption));
  // A text that neither language has leaves the template's own.
  const std::pair<int, int> labels[] = {{kFindLabel, 0},     {kReplaceLabel, 1},     {kFindNextButton, 2},
                                        {kReplaceButton, 3}, {kReplaceAllButton, 4}, {kScopeLabel, 9},
                                        {kMatchCase, 12},    {kWholeWord, 13}};
  for (const auto& [control, number] : labels) SetControlLangText(*this, control, number, 0);
  SetControlLangText(*this, kCloseButton, 1, 1);
  if (scopeList_) {
    scopeList_->Clear();
    for (const auto& [number, scope] : {std::pair{10, kWholeTextScope}, std::pair{11, kSelectedTextScope}}) {
      const int at = scopeList_->Append(wxString(GetLangText(number)));
      scopeList_->SetClientData(at, reinterpret_cast<void*>(static_cast<std::intptr_t>(scope)));
    }
    // The entry at the top of the sorted list is the one chosen at first.
    scopeList_->SetSelection(0);
  }
  // Room for every control with a margin, whatever the texts and the font make of the template.
  wxRect bounds;
  for (wxWindow* child : GetChildren()) bounds.Union(child->GetRect());
  const wxSize margin = ConvertDialogToPixels(wxSize(7, 7));
  SetClientSize(bounds.GetRight() + margin.x, bounds.GetBottom() + margin.y);
}

void CReplaceDlg::PostRequest(wxEventType type, bool replaceAll) {
  wxWindow* parent = GetParent();
  if (!parent) return;
  auto request = std::make_unique<ReplaceRequest>();
  if (scopeList_ && scopeList_->GetSelection() != wxNOT_FOUND)
    request->scopeIndex = static_cast<std::int32_t>(
        reinterpret_cast<std::intptr_t>(scopeList_->GetClientData(static_cast<unsigned>(scopeList_->GetSelection()))));
  if (auto* box = wxDynamicCast(FindWindow(kMatchCase), wxCheckBox)) request->matchCase = box->GetValue() ? 1 : 0;
  if (auto* find = wxDynamicCast(FindWindow(kFindText), wxTextCtrl))
    request->findText = find->GetValue().ToStdWstring();
  if (auto* replace = wxDynamicCast(FindWindow(kReplaceText), wxTextCtrl))
    request->replaceText = replace->GetValue().ToStdWstring();
  if (auto* box = wxDynamicCast(FindWindow(kWholeWord), wxCheckBox)) request->wholeWord = box->GetValue() ? 1 : 0;
  request->replaceAll = replaceAll ? 1 : 0;
  auto* event = new ReplaceRequestEvent(type, GetId());
  event->SetEventObject(this);
  event->SetRequest(std::move(request));
  wxQueueEvent(parent->GetEventHandler(), event);
}

void CReplaceDlg::PostClose() {
  wxWindow* parent = GetParent();
  if (!parent) {
    Hide();
    return;
  }
  auto* event = new ReplaceRequestEvent(EVT_REPLACE_CLOSE, GetId());
  event->SetEventObject(this);
  wxQueueEvent(parent->GetEventHandler(), event);
}

}  // namespace vellamora
