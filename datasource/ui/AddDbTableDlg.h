#pragma once
// The table designer: a table name and its columns, each defined in the
// column dialog. It creates nothing; its definition goes to the caller.
#include <string>

#include "datasource/DbTableDesign.h"
#include "datasource/ui/DbDialogBase.h"

class wxListCtrl;

class AddDbTableDlg : public vellamora::DbDialogBase {
 public:
  static constexpr int kColumnList = 1001;
  static constexpr int kAdd = 1007;
  static constexpr int kNameLabel = 1194;
  static constexpr int kName = 1195;
  static constexpr int kColumnsLabel = 1196;
  static constexpr int kEdit = 1197;
  static constexpr int kDelete = 1198;
  static constexpr int kClear = 1199;

  AddDbTableDlg(wxWindow* parent, vellamora::DialogLanguages languages);

  // wxID_OK (a table name and at least one column) or wxID_CANCEL.
  int DoModal();

  const DbTableDef& Definition() const { return design_.Definition(); }
  // The name as read from the name field at OK.
  std::wstring tableName;

 private:
  void OnInitDialog();
  void OnAdd(wxCommandEvent& event);
  void OnEdit(wxCommandEvent& event);
  void OnDelete(wxCommandEvent& event);
  void OnClear(wxCommandEvent& event);
  void OnOk(wxCommandEvent& event);
  wxListCtrl* List() const;
  long SelectedRow() const;
  void ShowRow(long row);

  vellamora::DbTableDesign design_;
  bool bound_ = false;
};
