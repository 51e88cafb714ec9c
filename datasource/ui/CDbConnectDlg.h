#pragma once
// The connection dialog: the kind of a data source and its login, password,
// database name or file, server and port, edited in a settings record.
#include <memory>

#include "datasource/ui/DbDialogBase.h"
#include "project/DbConnectionSettings.h"
#include "project/DbLink.h"

class CDbConnectDlg : public vellamora::DbDialogBase {
 public:
  static constexpr int kKindList = 1002;
  static constexpr int kBrowse = 1008;
  static constexpr int kLoginLabel = 1209;
  static constexpr int kLogin = 1210;
  static constexpr int kPasswordLabel = 1211;
  static constexpr int kPassword = 1212;
  static constexpr int kServerLabel = 1213;
  static constexpr int kServer = 1214;
  static constexpr int kPortLabel = 1215;
  static constexpr int kPort = 1216;
  static constexpr int kDatabaseLabel = 1218;
  static constexpr int kDatabase = 1219;
  static constexpr int kKindLabel = 1264;

  CDbConnectDlg(wxWindow* parent, vellamora::DialogLanguages languages, DbLink& link);

  // wxID_OK or wxID_CANCEL; after OK the record settings points at holds the values.
  int DoModal();

  // The record shown and filled: the dialog's own until an opener points it
  // at theirs. Browse never moves it, so what the record holds besides the
  // shown values (its name, host, further text) stays.
  DbConnectionSettings* settings;

 private:
  void OnInitDialog();
  void OnKindChanged(wxCommandEvent& event);
  void OnBrowse(wxCommandEvent& event);
  void OnOk(wxCommandEvent& event);
  std::int32_t SelectedKind() const;

  DbLink& link_;
  std::unique_ptr<DbConnectionSettings> ownSettings_;
  int shownEntry_ = -1;
  bool bound_ = false;
};
