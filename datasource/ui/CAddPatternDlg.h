#pragma once
// Edits the four texts of one pattern field.
#include <cstdint>

#include "datasource/ui/DbDialogBase.h"
#include "project/PatternField.h"

class CAddPatternDlg : public vellamora::DbDialogBase {
 public:
  static constexpr int kFirst = 1100;
  static constexpr int kFirstLabel = 1101;
  static constexpr int kSecondLabel = 1102;
  static constexpr int kSecond = 1103;
  static constexpr int kFourth = 1104;
  static constexpr int kThirdLabel = 1105;
  static constexpr int kFourthLabel = 1106;
  static constexpr int kThird = 1107;

  CAddPatternDlg(wxWindow* parent, vellamora::DialogLanguages languages);

  // wxID_OK or wxID_CANCEL; after OK the record holds the four fields.
  int DoModal();

  PatternField field;
  // 1: the fields start with the record's texts.
  std::int32_t editMode = 0;

 private:
  void OnInitDialog();
  void OnOk(wxCommandEvent& event);

  bool bound_ = false;
};
