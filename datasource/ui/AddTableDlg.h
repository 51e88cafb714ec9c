#pragma once
// The table-source dialog of the Add table command: the recipient-source
// page alone in a sheet of its own. On OK the open project takes the choice
// and the dialog keeps the table name, the chosen HTML table and the lines;
// any other end puts back what the page's database buttons changed. An OK
// whose database table cannot be had (none chosen, a data source that does
// not open) says why and keeps the dialog open with the user's entries.
#include <cstdint>
#include <memory>
#include <string>

#include "datasource/RecipientTableSource.h"
#include "datasource/ui/DbDialogBase.h"
#include "datasource/ui/MasterProject_Tab2.h"

class CProject;
class CTable;
class wxNotebook;

class AddTableDlg : public vellamora::DbDialogBase {
 public:
  AddTableDlg(wxWindow* parent, vellamora::DialogLanguages languages, CProject& project);

  // wxID_OK or wxID_CANCEL.
  int DoModal();

  std::wstring tableName;
  // Belongs to the page's imported tables: valid while the dialog lives.
  CTable* htmlTable = nullptr;
  std::int32_t firstLine = -1;
  std::int32_t lastLine = -1;

  MasterProject_Tab2& Page() { return *page_; }
  // What the command that brings the table in reads of the dialog after its OK.
  vellamora::TableSourceChoice Kept() const { return {tableName, htmlTable, firstLine, lastLine}; }

 private:
  void OnInitDialog();
  void OnOk(wxCommandEvent& event);
  // A database source without a chosen table is refused, and one that does
  // not open is told with the driver's words; false then, the project untouched.
  bool DatabaseSourceUsable(const vellamora::RecipientSourceChoice& choice);

  CProject& project_;
  // The page until its window is made; the sheet owns it from then on.
  std::unique_ptr<MasterProject_Tab2> unplacedPage_;
  MasterProject_Tab2* page_;
  wxNotebook* sheet_ = nullptr;
  // The project's recipient source as the dialog found it.
  vellamora::RecipientSourceSnapshot before_;
};
