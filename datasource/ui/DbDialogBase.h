#pragma once
// What the database dialogs share: their windows come from the templates of
// resources/db_dialogs.xrc, their texts from a window section of the
// program's languages, which the opener hands over; message boxes go through
// the program's notifier.
#include <wx/dialog.h>

#include <string>

#include "foundation/InterfaceLanguages.h"
#include "foundation/LangWindow.h"

class CLanguageItem;
class wxChoice;
class wxTextCtrl;

namespace vellamora {

// Loads the dialogs' resource file once; false when it cannot be read.
bool LoadDbDialogResources();

class DbDialogBase : public wxDialog, public LangWindow, protected ControlTextTarget {
 public:
  DbDialogBase(wxWindow* parent, const char* templateName, std::wstring section, DialogLanguages languages)
      : languages(languages), parent_(parent), templateName_(templateName), section_(std::move(section)) {}

  const DialogLanguages languages;

 protected:
  // Makes the window from its template the first time and loads the
  // section's texts; the caption is the section's unless one is given.
  bool PrepareWindow();
  // wxID_OK or wxID_CANCEL.
  int RunModal();
  void SetButtonTexts();
  void SetControlText(int controlId, const std::wstring& text) override;
  const std::wstring& SectionCaption() const { return caption_; }

  std::wstring Value(int controlId) const;
  void SetValue(int controlId, const std::wstring& text);
  wxChoice* Choice(int controlId) const;
  std::wstring ChoiceText(int controlId) const;
  void EnableControl(int controlId, bool enable);
  // A message box of the program with section texts by number.
  int Box(int textNumber, int captionNumber, unsigned flags) const;
  int Box(const std::wstring& text, const std::wstring& caption, unsigned flags) const;

 private:
  wxWindow* parent_;
  const char* templateName_;
  std::wstring section_;
  std::wstring caption_;
  bool made_ = false;
};

}  // namespace vellamora
