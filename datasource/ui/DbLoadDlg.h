#pragma once
// The database-choice dialog: connects with its settings record, lists the
// server's databases and hands back the one chosen.
#include <cstdint>
#include <memory>
#include <string>

#include "datasource/ui/DbDialogBase.h"
#include "project/DbConnectionSettings.h"
#include "project/DbLink.h"

class DbLoadDlg : public vellamora::DbDialogBase {
 public:
  static constexpr int kLabel = 1218;
  static constexpr int kList = 1002;

  DbLoadDlg(wxWindow* parent, vellamora::DialogLanguages languages, DbLink& link);

  // wxID_OK or wxID_CANCEL.
  int DoModal();

  // After OK the selected entry; as it was when none is selected.
  std::wstring chosenDatabase;
  // Whether the databases were listed when it was last shown; when they were
  // not, a box has said why, or its kind has none to list.
  bool listed = false;
  // Set by an opener that knows the project's kind; the dialog reads its settings' kind.
  std::int32_t kind = 0;
  // The record the dialog connects with: its own until an opener points it elsewhere.
  DbConnectionSettings* settings;

 private:
  void OnInitDialog();
  void OnOk(wxCommandEvent& event);

  DbLink& link_;
  // Lives as long as the dialog; openers that keep the record copy it.
  std::unique_ptr<DbConnectionSettings> ownSettings_;
  bool bound_ = false;
};
