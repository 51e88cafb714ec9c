#pragma once
// The project's main script in the program's own editor, coloured as the
// script language with the formula language's built-in functions as extra
// words. The opener sets the script, and reads it back after OK.
#include <string>

#include "foundation/ui/PromptDialogBase.h"

class CProject;
namespace vellamora {
class ExtEdit;
}

class CScriptDialog : public PromptDialogBase {
 public:
  // The script language of the editor's highlighting.
  static constexpr int kScriptLanguage = 6;
  // The editor's margins inside the dialog: left and right, top and bottom.
  static constexpr int kSideMargin = 70;
  static constexpr int kTopMargin = 50;

  // Typing into the script marks the project (when given) as changed.
  explicit CScriptDialog(wxWindow* parent, CProject* project = nullptr);

  int DoModal();
  vellamora::ExtEdit* Editor() const { return editor_; }

  std::wstring script;

 private:
  void PlaceControls();

  CProject* project_;
  vellamora::ExtEdit* editor_ = nullptr;
  std::wstring extraWords_;
  bool bound_ = false;
};
