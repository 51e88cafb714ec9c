#pragma once
// The language choice: the language files of the program's folder, the
// current one chosen, and the default one. OK writes the choice; the caller
// starts the program again when the current language changed.
#include <wx/dialog.h>

#include <string>

#include "foundation/LangWindow.h"
#include "shell/LanguageChoice.h"

class CLanguageDlg : public wxDialog, public LangWindow {
 public:
  static constexpr int kListLabel = 1130;
  static constexpr int kList = 1001;
  static constexpr int kDescriptionBox = 1131;
  static constexpr int kDescription = 1133;
  static constexpr int kDefaultLabel = 1248;
  static constexpr int kDefaultList = 1002;
  static constexpr int kOk = 1;
  static constexpr int kCancel = 2;
  // Texts of the section "languages": the names of the two languages the program ships.
  static constexpr int kEnglishNameText = 7;
  static constexpr int kRussianNameText = 8;

  explicit CLanguageDlg(wxWindow* parent);

  // wxID_OK or wxID_CANCEL.
  int DoModal();
  // After OK: false when the current language was changed.
  bool Unchanged() const { return unchanged_; }

 private:
  void OnInitDialog();
  void OnSelectionChanged(wxCommandEvent& event);
  void OnOk(wxCommandEvent& event);
  // The chosen entry of the list, -1 for none.
  int SelectedEntry() const;
  // What the lists call the language with this id, in the interface language.
  std::wstring LanguageName(const std::wstring& id, const std::wstring& englishName) const;

  vellamora::LanguageChoice choice_;
  bool unchanged_ = true;
  bool made_ = false;
};
