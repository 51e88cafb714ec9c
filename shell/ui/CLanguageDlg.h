#pragma once
// The language choice: the language files of the program's folder, the
// current one chosen, and the default one. OK only takes the choice: the
// caller stores it (StoreChoice) once the program may start again, so that a
// start given up stores nothing.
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
  // After OK: true when the choice changes the current language, which takes
  // a new start of the program (the user said yes to it).
  bool ChangesLanguage() const { return changesLanguage_; }
  // After OK: writes the choices that differ from the stored ones.
  void StoreChoice() const;

 private:
  void OnInitDialog();
  void OnSelectionChanged(wxCommandEvent& event);
  void OnOk(wxCommandEvent& event);
  // The chosen entry of the list, -1 for none.
  int SelectedEntry() const;
  // What the lists call the language with this id, in the interface language.
  std::wstring LanguageName(const std::wstring& id, const std::wstring& englishName) const;

  vellamora::LanguageChoice choice_;
  // What OK took: the list's entry and the default list's, -1 for none.
  int chosenEntry_ = -1;
  int chosenDefault_ = -1;
  bool changesLanguage_ = false;
  bool made_ = false;
};
