/*
 * Builds settings dialogs from templates and moves texts and values between their controls and
 * plain records. MakeDialogFromTemplate loads the template file; MakeSheet then adds a notebook
 * with one page per template name and relies on that file being loaded. FitSheetToPages sizes the
 * dialog afterwards. The remaining functions work on finished pages and find controls by id;
 * putting and taking values passes over a control that is absent or of another kind.
 */
#include "foundation/ui/DialogPages.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>

#include "foundation/Services.h"
#include "foundation/ui/ModalWindows.h"

namespace vellamora {

bool LoadSettingsTemplates() {
  wxXmlResource* resources = wxXmlResource::Get();
  // One template stands for the whole file: while "176" is found, the file is not loaded again.
  if (resources->GetResourceNode("176")) return true;
  resources->InitAllHandlers();
  const auto file = GetPaths().ProgramFolder() / "resources" / "settings_dialogs.xrc";
  return resources->Load(file.string());
}

bool MakeDialogFromTemplate(wxDialog* dialog, wxWindow* parent, const char* name) {
  return LoadSettingsTemplates() && wxXmlResource::Get()->LoadDialog(dialog, OwnerOfNewWindow(parent), name);
}

wxNotebook* MakeSheet(wxDialog* dialog, std::span<const char* const> pageTemplates, int buttonId) {
  return MakeSheet(dialog, pageTemplates, {}, buttonId);
}

wxNotebook* MakeSheet(wxDialog* dialog, std::span<const char* const> pageTemplates, std::span<wxPanel* const> pages,
                      int buttonId) {
  const wxWindow* button = dialog->FindWindow(buttonId);
  const wxSize client = dialog->GetClientSize();
  // The sheet ends 6 pixels above the button, so a button at y 300 gives a height of 294. Without
  // the button it fills the client area.
  const int bottom = button ? button->GetPosition().y - 6 : client.y;
  auto* sheet = new wxNotebook(dialog, wxID_ANY, wxPoint(0, 0), wxSize(client.x, bottom));
  for (std::size_t i = 0; i < pageTemplates.size(); ++i) {
    const char* name = pageTemplates[i];
    // The caller may pass fewer pages than templates, or null among them; those pages are made
    // here.
    wxPanel* page = i < pages.size() ? pages[i] : nullptr;
    if (page) {
      // A template that fails to load still yields an empty panel, so page i stays matched to
      // template i for calls that go by index.
      if (!wxXmlResource::Get()->LoadPanel(page, sheet, name)) page->Create(sheet);
    } else {
      page = wxXmlResource::Get()->LoadPanel(sheet, name);
      if (!page) page = new wxPanel(sheet);
    }
    sheet->AddPage(page, name);
  }
  return sheet;
}

void FitSheetToPages(wxDialog* dialog, wxNotebook* sheet, std::span<const int> buttonIds) {
  // The templates' spacing: 6 units around the row of buttons, 5 between them.
  const wxSize margin = dialog->ConvertDialogToPixels(wxSize(6, 6));
  const int gap = dialog->ConvertDialogToPixels(wxSize(5, 0)).x;
  // The sizer is built once. A later call keeps it and only measures the pages anew.
  if (!dialog->GetSizer()) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(sheet, 1, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // The gap depends on whether the row is still empty, so the first button found gets none, even
    // when ids before it matched nothing.
    for (int id : buttonIds)
      if (wxWindow* button = dialog->FindWindow(id)) buttons->Add(button, 0, wxLEFT, buttons->IsEmpty() ? 0 : gap);
    column->Add(buttons, 0, wxALIGN_RIGHT | wxALL, margin.y);
    dialog->SetSizer(column);
  }
  // The pages keep their controls where their templates put them; each needs
  // room for the farthest of them, and a margin beyond it.
  wxSize largest;
  for (std::size_t i = 0; i < sheet->GetPageCount(); ++i) {
    int right = 0, bottom = 0;
    for (const wxWindow* child : sheet->GetPage(i)->GetChildren()) {
      const wxRect place = child->GetRect();
      // GetRight is the last pixel inside the rectangle: a control at x 10 and 80 wide gives 89
      // and needs 90.
      right = std::max(right, place.GetRight() + 1);
      bottom = std::max(bottom, place.GetBottom() + 1);
    }
    // Width and height grow separately: pages of 300 by 100 and 200 by 250 give 300 by 250.
    largest.IncTo(wxSize(right + margin.x, bottom + margin.y));
  }
  sheet->SetMinSize(sheet->CalcSizeFromPage(largest));
  dialog->SetMinSize(wxDefaultSize);
  // The client size, which the toolkit keeps for a dialog not shown yet, as Fit's whole size is not.
  dialog->SetClientSize(dialog->GetSizer()->ComputeFittingClientSize(dialog));
  dialog->Layout();
}

void PressAffirmativeOnEnter(wxDialog* dialog) {
  // The char hook reaches the dialog before the focused control gets the key, so Enter can be
  // turned into a click here.
  dialog->Bind(wxEVT_CHAR_HOOK, [dialog](wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    wxWindow* focus = wxWindow::FindFocus();
    wxWindow* affirmative = dialog->FindWindow(dialog->GetAffirmativeId());
    const bool enter = (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers();
    // A focused button has to act for itself, or Enter on Cancel would confirm the dialog; a
    // multi-line field needs Enter for its line breaks.
    const bool keptByFocus = focus && (wxDynamicCast(focus, wxButton) ||
                                       (wxDynamicCast(focus, wxTextCtrl) && focus->HasFlag(wxTE_MULTILINE)));
    if (!enter || keptByFocus || !affirmative || !affirmative->IsEnabled()) {
      // Without Skip the key would end here and never reach the focused control.
      event.Skip();
      return;
    }
    wxCommandEvent click(wxEVT_BUTTON, affirmative->GetId());
    click.SetEventObject(affirmative);
    affirmative->GetEventHandler()->ProcessEvent(click);
  });
}

void WindowTextTarget::SetControlText(int controlId, const std::wstring& text) {
  wxWindow* control = window_ ? window_->FindWindow(controlId) : nullptr;
  if (!control) return;
  // ChangeValue sends no text event, unlike SetValue, so handlers do not take the filling for
  // typing.
  if (auto* edit = wxDynamicCast(control, wxTextCtrl))
    edit->ChangeValue(ToWx(text));
  else
    control->SetLabel(ToWx(text));
}

void ApplyControlTexts(wxWindow* window, std::span<const ControlText> texts, const LangWindow& language) {
  WindowTextTarget target(window);
  for (const ControlText& text : texts) {
    if (text.source == 0) {
      // Escapes apply: a label may hold a line break.
      target.SetControlText(text.control, language.GetLangText(text.text));
    } else {
      language.SetControlLangText(target, text.control, text.text, text.source);
    }
  }
}

// Clearing also loses the selection; a caller that wants it back saves it first, as ApplyPageTexts
// does.
void SetListEntries(wxWindow* window, int control, const std::vector<std::wstring>& entries) {
  auto* list = wxDynamicCast(window->FindWindow(control), wxChoice);
  if (!list) return;
  list->Clear();
  for (const auto& entry : entries) list->Append(ToWx(entry));
}

void ApplyPageTexts(wxNotebook* sheet, int page, const PageTexts& texts, const LangWindow& language) {
  wxWindow* window = sheet->GetPage(static_cast<std::size_t>(page));
  sheet->SetPageText(static_cast<std::size_t>(page), ToWx(language.GetLangText(texts.tabCaption)));
  ApplyControlTexts(window, texts.controls, language);
  for (const ListTexts& list : texts.lists) {
    std::vector<std::wstring> entries;
    for (int text : list.texts) entries.push_back(language.GetLangText(text));
    auto* choice = wxDynamicCast(window->FindWindow(list.control), wxChoice);
    // The index is kept rather than the text, because the wording changes with the language. It is
    // put back only if the new list is long enough.
    const int selected = choice ? choice->GetSelection() : wxNOT_FOUND;
    SetListEntries(window, list.control, entries);
    if (choice && selected != wxNOT_FOUND && selected < static_cast<int>(choice->GetCount()))
      choice->SetSelection(selected);
  }
}

// Lists are filled before selections are set, since filling clears a selection and the index is
// checked against the new count: index 3 in a list of three selects nothing.
void PutPageValues(wxWindow* page, const PageValues& values) {
  for (const auto& [control, entries] : values.entries) SetListEntries(page, control, entries);
  for (const auto& [control, checked] : values.checks)
    if (auto* box = wxDynamicCast(page->FindWindow(control), wxCheckBox)) box->SetValue(checked);
  for (const auto& [control, selected] : values.selections)
    if (auto* list = wxDynamicCast(page->FindWindow(control), wxChoice))
      list->SetSelection(selected >= 0 && selected < static_cast<int>(list->GetCount()) ? selected : wxNOT_FOUND);
  for (const auto& [control, text] : values.texts)
    if (auto* edit = wxDynamicCast(page->FindWindow(control), wxTextCtrl)) edit->ChangeValue(ToWx(text));
}

// The record's own keys decide which controls are read, and a control not found leaves its value
// unchanged. List entries are not read back.
void TakePageValues(wxWindow* page, PageValues& values) {
  for (auto& [control, checked] : values.checks)
    if (auto* box = wxDynamicCast(page->FindWindow(control), wxCheckBox)) checked = box->GetValue();
  for (auto& [control, selected] : values.selections)
    if (auto* list = wxDynamicCast(page->FindWindow(control), wxChoice)) selected = list->GetSelection();
  for (auto& [control, text] : values.texts)
    if (auto* edit = wxDynamicCast(page->FindWindow(control), wxTextCtrl)) text = edit->GetValue().ToStdWstring();
}

void ApplyEnableRules(wxWindow* page, std::span<const EnableRule> rules) {
  for (const EnableRule& rule : rules) {
    auto* box = wxDynamicCast(page->FindWindow(rule.check), wxCheckBox);
    // A missing check box counts as unticked, so its controls are disabled.
    const bool enable = box && box->GetValue();
    for (int control : rule.controls)
      if (wxWindow* window = page->FindWindow(control)) window->Enable(enable);
  }
}

void BindEnableRules(wxWindow* page, std::span<const EnableRule> rules) {
  for (const EnableRule& rule : rules) {
    // The rule is captured by value, as the caller's span may be gone when the box is clicked.
    // Binding applies nothing, and setting a box from code sends no event, so ApplyEnableRules
    // must be called for the starting state.
    page->Bind(
        wxEVT_CHECKBOX,
        [page, rule](wxCommandEvent& event) {
          ApplyEnableRules(page, std::span<const EnableRule>(&rule, 1));
          event.Skip();
        },
        rule.check);
  }
}

}  // namespace vellamora
