#pragma once
// The project database dialog: opens the data source of the project's
// database rule set, lists its tables and the database rules, edits the
// connection settings, shows a table and creates a database.
#include <memory>
#include <string>
#include <vector>

#include "datasource/CDbConnection.h"
#include "datasource/DatabaseRuleRows.h"
#include "datasource/ui/DbDialogBase.h"

class CProject;
class CRule;
class RuleSet;
class wxListCtrl;

class DataBaseDlg : public vellamora::DbDialogBase {
 public:
  static constexpr int kRuleList = 1001;
  static constexpr int kTableList = 1002;
  static constexpr int kRules = 1090;
  static constexpr int kTables = 1187;
  static constexpr int kOpen = 1190;
  static constexpr int kCreate = 1193;
  static constexpr int kConnection = 1263;
  static constexpr int kAddRow = 1298;
  static constexpr int kEditRow = 1299;
  static constexpr int kDeleteRow = 1300;

  DataBaseDlg(wxWindow* parent, vellamora::DialogLanguages languages, CProject& project);
  ~DataBaseDlg() override;

  // wxID_OK or wxID_CANCEL; the opener keeps ruleSet after OK. OK hands the
  // rule list's changes to the rule set, Cancel drops them.
  int DoModal();
  // Closes the connection the dialog holds.
  void CloseConnection();

  // The project settings' database rule set; its data source is the project's database.
  RuleSet* ruleSet = nullptr;
  std::unique_ptr<CDbConnection> connection;
  // The rules that the last OK took out of the set; still alive, others may hold them.
  std::vector<CRule*> leftRules;

 private:
  void OnInitDialog();
  void Refresh();
  void SelectTable();
  void OnTableChanged(wxCommandEvent& event);
  void OnOpen(wxCommandEvent& event);
  void OnCreate(wxCommandEvent& event);
  void OnConnectionSettings(wxCommandEvent& event);
  void OnRules(wxCommandEvent& event);
  void OnTables(wxCommandEvent& event);
  void OnAddRow(wxCommandEvent& event);
  void OnEditRow(wxCommandEvent& event);
  void OnDeleteRow(wxCommandEvent& event);
  void ShowRow(std::size_t row);
  wxListCtrl* Rows() const;
  long SelectedRow() const;
  std::wstring Cell(long row, int column) const;
  DbConnectionSettings& Settings() const;

  CProject& project_;
  vellamora::DatabaseRuleRowList rows_;
  bool bound_ = false;
};
