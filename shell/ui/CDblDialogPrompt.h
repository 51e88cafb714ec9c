#pragma once
// Asks for two texts at once (the name and the address of a new recipient).
// OK is offered only while both fields hold something.
#include <string>

#include "foundation/ui/PromptDialogBase.h"

class CDblDialogPrompt : public PromptDialogBase {
 public:
  static constexpr int kFirstLabel = 1113;
  static constexpr int kFirstEdit = 1114;
  static constexpr int kSecondLabel = 1115;
  static constexpr int kSecondEdit = 1119;

  explicit CDblDialogPrompt(wxWindow* parent) : PromptDialogBase(parent, "193") {}

  int SetLabels(std::wstring first, std::wstring second);
  // An empty default leaves its field empty.
  int SetDefaults(std::wstring first, std::wstring second);
  void SetCaption(std::wstring caption) { caption_ = std::move(caption); }
  // kPromptOk when the user confirmed; the results change only then.
  int DoPrompt();

  const std::wstring& FirstResult() const { return firstResult_; }
  const std::wstring& SecondResult() const { return secondResult_; }

 private:
  void OnInitDialog();
  void UpdateOkButton();
  void OnBnClickedOk(wxCommandEvent& event);

  std::wstring firstLabel_, secondLabel_;
  std::wstring firstDefault_, secondDefault_;
  std::wstring firstResult_, secondResult_;
  std::wstring caption_;
  bool bound_ = false;
};
