/*
 * Shows the language files and the default language in two lists and remembers what was picked as
 * plain indices. The constructor makes the window and binds its events, DoModal fills the lists
 * and shows them, and OnOk keeps the indices. StoreChoice hands those kept indices on, so it has
 * something to store only after DoModal has returned wxID_OK.
 */
#include "shell/ui/CLanguageDlg.h"

#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <cstdint>

#include "foundation/Notifier.h"
#include "foundation/Services.h"
#include "shell/ApplicationState.h"
#include "foundation/ui/DialogPages.h"

using namespace vellamora;

CLanguageDlg::CLanguageDlg(wxWindow* parent) {
  made_ = MakeDialogFromTemplate(this, parent, "207");
  if (!made_) return;
  Bind(wxEVT_LISTBOX, &CLanguageDlg::OnSelectionChanged, this, kList);
  Bind(wxEVT_BUTTON, &CLanguageDlg::OnOk, this, kOk);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); }, kCancel);
  // The buttons carry the ids 1 and 2 instead of wxID_OK and wxID_CANCEL, so the toolkit has to be
  // told which one counts as OK and which one Esc presses.
  SetAffirmativeId(kOk);
  SetEscapeId(kCancel);
}

int CLanguageDlg::DoModal() {
  if (!made_) return wxID_CANCEL;
  OnInitDialog();
  CentreOnParent();
  return ShowModal();
}

void CLanguageDlg::OnInitDialog() {
  const auto& app = GetApplicationState();
  SetTitle(ToWx(LoadWindowTexts(L"languages", app.currentLanguage, app.defaultLanguage)));
  static const ControlText texts[] = {{kDescriptionBox, 0}, {kDescription, 1}, {kDefaultLabel, 4},
                                      {kListLabel, 5},      {kOk, 0, 1},       {kCancel, 1, 1}};
  ApplyControlTexts(this, texts, *this);

  choice_.Load(GetPaths().ProgramFolder() / "Settings" / "Languages");
  for (const std::wstring& path : choice_.FailedFiles()) {
    std::wstring text = GetLangText(6);
    // Only the first %1 gives way to the path; a text without the mark is shown as it stands.
    if (const auto mark = text.find(L"%1"); mark != std::wstring::npos) text.replace(mark, 2, path);
    GetNotifier().ShowMessage(text, GetLangText(0), kBoxOk | kIconWarning);
  }
  auto* list = wxDynamicCast(FindWindow(kList), wxListBox);
  if (list) {
    list->Clear();
    const auto& entries = choice_.Entries();
    // The list sorts itself; each entry carries the index of its file.
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const int position = list->Append(ToWx(LanguageName(entries[i].id, entries[i].caption)),
                                        reinterpret_cast<void*>(static_cast<std::intptr_t>(i)));
      // Append returns the row where the sorted list put the entry, so the row to select is
      // position, not i: file 0 may land in row 2.
      if (static_cast<int>(i) == choice_.InitialLanguage()) list->SetSelection(position);
    }
  }
  auto* defaults = wxDynamicCast(FindWindow(kDefaultList), wxChoice);
  if (defaults) {
    defaults->Clear();
    // The order counts: English is index 0 and Russian index 1, and OnOk keeps the bare index for
    // StoreChoice.
    defaults->Append(ToWx(LanguageName(L"english", L"English")));
    defaults->Append(ToWx(LanguageName(L"russian", L"Russian")));
    defaults->SetSelection(choice_.InitialDefault());
  }
}

std::wstring CLanguageDlg::LanguageName(const std::wstring& id, const std::wstring& englishName) const {
  // The interface language names the languages it knows; another keeps the English name its file gives.
  if (id == L"english") return GetLangText(kEnglishNameText);
  if (id == L"russian") return GetLangText(kRussianNameText);
  return englishName;
}

// Turns the selected row back into an index of choice_.Entries(), which the sorting has made
// different from the row number.
int CLanguageDlg::SelectedEntry() const {
  auto* list = wxDynamicCast(FindWindow(kList), wxListBox);
  if (!list || list->GetSelection() == wxNOT_FOUND) return -1;
  return static_cast<int>(
      reinterpret_cast<std::intptr_t>(list->GetClientData(static_cast<unsigned>(list->GetSelection()))));
}

void CLanguageDlg::OnSelectionChanged(wxCommandEvent&) {
  const int entry = SelectedEntry();
  if (entry < 0) return;
  if (auto* box = wxDynamicCast(FindWindow(kDescription), wxTextCtrl))
    box->ChangeValue(ToWx(choice_.Entries()[static_cast<std::size_t>(entry)].description));
}

void CLanguageDlg::OnOk(wxCommandEvent&) {
  const int entry = SelectedEntry();
  // The question comes only when the language would change. An answer other than yes returns
  // before anything is kept, and the dialog stays open with its lists as they were.
  if (choice_.ChangesLanguage(entry) &&
      GetNotifier().ShowMessage(GetLangText(2), GetLangText(3), kBoxYesNo | kIconQuestion) != kAnswerYes)
    return;
  auto* defaults = wxDynamicCast(FindWindow(kDefaultList), wxChoice);
  chosenEntry_ = entry;
  chosenDefault_ = defaults ? defaults->GetSelection() : -1;
  changesLanguage_ = choice_.ChangesLanguage(entry);
  EndModal(wxID_OK);
}

void CLanguageDlg::StoreChoice() const {
  choice_.Commit(chosenEntry_, chosenDefault_, GetApplicationState().options.get());
}
