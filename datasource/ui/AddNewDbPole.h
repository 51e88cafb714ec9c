#pragma once
// The column dialog of the table designer: a column's name, SQL type, length
// and flags, for a new column or to edit one.
#include <cstdint>

#include "datasource/DbTableDef.h"
#include "datasource/ui/DbDialogBase.h"

class AddNewDbPole : public vellamora::DbDialogBase {
 public:
  static constexpr int kTypeList = 1002;
  static constexpr int kDialectList = 1003;
  static constexpr int kNameLabel = 1198;
  static constexpr int kName = 1199;
  static constexpr int kTypeLabel = 1200;
  static constexpr int kLengthLabel = 1201;
  static constexpr int kLength = 1202;
  static constexpr int kFlagsLabel = 1203;
  static constexpr int kUnique = 1204;
  static constexpr int kAutoinc = 1205;
  static constexpr int kNull = 1206;
  static constexpr int kNotNull = 1207;
  static constexpr int kKeyLabel = 1208;
  static constexpr int kNonkey = 1209;
  static constexpr int kKey = 1210;
  static constexpr int kSurrogate = 1211;
  static constexpr int kDialectLabel = 1212;

  AddNewDbPole(wxWindow* parent, vellamora::DialogLanguages languages);

  // wxID_OK or wxID_CANCEL; after OK the column holds what was entered.
  int DoModal();

  // 1: the dialog shows the column (name, type, length and flags) to edit it.
  std::int32_t editMode = 0;
  DbColumnDef column;

 private:
  void OnInitDialog();
  void FillTypes(int dialect);
  void OnDialectChanged(wxCommandEvent& event);
  void OnTypeChanged(wxCommandEvent& event);
  void OnLengthChanged(wxCommandEvent& event);
  void OnFlag(wxCommandEvent& event);
  void OnOk(wxCommandEvent& event);
  bool Checked(int id) const;
  void Check(int id, bool value);

  bool bound_ = false;
};
