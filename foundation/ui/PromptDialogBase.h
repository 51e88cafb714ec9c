#pragma once
// What the small dialogs share: their window is made from its template in a
// file of resources/ (the prompts' own by default) at the first run and kept
// for the next ones, and OK and Cancel take the first two texts of the
// languages' button list.
#include <wx/dialog.h>

#include <string>

#include "foundation/LangWindow.h"

// The modal results the callers compare with.
inline constexpr int kPromptOk = 1;
inline constexpr int kPromptCancel = 2;

class PromptDialogBase : public wxDialog, public LangWindow, protected ControlTextTarget {
 public:
  PromptDialogBase(wxWindow* parent, const char* templateName, const char* resourceFile = "prompt_dialogs.xrc")
      : parent_(parent), templateName_(templateName), resourceFile_(resourceFile) {}

 protected:
  // Makes the window the first time; loads the window section (none for an
  // empty id) in the program's languages and returns its caption. False when
  // the template cannot be loaded.
  bool PrepareWindow(const std::wstring& windowId, std::wstring* caption = nullptr);
  // Shows the window modally: kPromptOk when OK ended it, else kPromptCancel.
  int RunModal();
  void SetButtonTexts();
  void SetControlText(int controlId, const std::wstring& text) override;
  wxString ControlValue(int controlId) const;

 private:
  wxWindow* parent_;
  const char* templateName_;
  const char* resourceFile_;
  bool made_ = false;
};
