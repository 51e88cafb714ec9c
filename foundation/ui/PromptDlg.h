#pragma once
// Asks for one line of text: a variable name, a column name, a table or
// field name. The caller gives the caption and an optional default and
// reads the result after a run that ended with OK.
#include <string>

#include "foundation/ui/PromptDialogBase.h"

class PromptDlg : public PromptDialogBase {
 public:
  static constexpr int kEdit = 1110;

  explicit PromptDlg(wxWindow* parent) : PromptDialogBase(parent, "188") {}

  // kPromptOk when the user confirmed; the result changes only then (an empty text is a result too).
  int DoPrompt(const wchar_t* caption, const wchar_t* defaultText);
  int DoPrompt(std::wstring caption, std::wstring defaultText);

  const std::wstring& Result() const { return result_; }

 private:
  void OnInitDialog();
  void OnBnClickedOk(wxCommandEvent& event);

  std::wstring result_;
  const wchar_t* caption_ = nullptr;
  const wchar_t* default_ = nullptr;
  bool bound_ = false;
};
