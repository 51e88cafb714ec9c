#pragma once
// The Go to row command's question: a row number, a text to look for in the
// e-mail column, and whether only rows with an address count.
#include <string>

#include "foundation/ui/PromptDialogBase.h"

class CToLineDlg : public PromptDialogBase {
 public:
  static constexpr int kRowLabel = 1157;
  static constexpr int kRowEdit = 1321;
  static constexpr int kAddressedOnly = 1258;
  static constexpr int kTextLabel = 1158;
  static constexpr int kTextEdit = 1322;
  // Texts of the section "toline" for a row that is not there: the number
  // asked for (%1) and how many rows the list has (%2), of all rows or of
  // those with an address; and an address (%1) no row holds.
  static constexpr int kNoRowText = 3;
  static constexpr int kNoAddressedRowText = 4;
  static constexpr int kNoAddressText = 5;

  explicit CToLineDlg(wxWindow* parent) : PromptDialogBase(parent, "274") {}

  // kPromptOk when the user confirmed; the three values change only then.
  int DoModal();

  // -1 when the row field was empty.
  int Row() const { return row_; }
  const std::wstring& Text() const { return text_; }
  bool Checked() const { return check_ != 0; }

 private:
  void OnInitDialog();
  void OnBnClickedOk(wxCommandEvent& event);

  int row_ = 0;
  std::wstring text_;
  unsigned char check_ = 0;
  bool bound_ = false;
};
