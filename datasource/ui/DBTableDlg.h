#pragma once
// The table dialog: one table in the program's grid, above OK and Cancel. It
// shows a table or worksheet of the project's data source (mode 0), the
// columns and items of a list control (mode 1) or a CTable (mode 2), each
// time it runs. OK leaves a copy of the grid's texts in the inter-thread
// queue (entry 20) for the main window.
#include <wx/dialog.h>

#include <cstdint>
#include <string>

#include "datasource/ui/CDataGrid.h"
#include "foundation/LangWindow.h"

class CLanguageItem;
class CTable;
class wxListCtrl;
class wxStaticText;
struct DbConnectionSettings;
struct DbLink;

class DBTableDlg : public wxDialog, public LangWindow, protected ControlTextTarget {
 public:
  enum Mode : std::int32_t { kDatabaseTable = 0, kListSource = 1, kTableSource = 2 };
  // Beside the buttons when the grid could not take every row.
  static constexpr int kRowLimitNotice = 2231;

  // The languages, and the project's database settings and link that mode 0 reads.
  DBTableDlg(wxWindow* parent, const CLanguageItem* current, const CLanguageItem* fallback,
             DbConnectionSettings* databaseSettings, DbLink* databaseLink);

  // Runs the dialog modally: wxID_OK or wxID_CANCEL.
  int DoModal();

  vellamora::CDataGrid grid;
  // Mode 0: the table or worksheet to show.
  std::wstring tableName;
  // The opener's database name or file; not read here.
  std::wstring databaseText;
  wxListCtrl* listSource = nullptr;
  CTable* tableSource = nullptr;
  std::int32_t mode = kDatabaseTable;
  std::int32_t openerFlag = 0;
  std::int32_t kind = 0;

  // The rows the source had when the grid could not take them all; 0 otherwise.
  std::int32_t SourceRowsBeyondGrid() const { return rowsInSource_; }

 protected:
  void SetControlText(int controlId, const std::wstring& text) override;

 private:
  void OnInitDialog(wxInitDialogEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnOk(wxCommandEvent& event);
  void Fill();
  void FillFromDatabase();
  void FillFromList();
  void FillFromTable();
  // Adds a row of texts to the grid, the first cell with its format; false when the grid refused it.
  bool AddGridRow(const std::wstring& first, std::uint32_t format, const std::wstring* others, std::size_t count);
  void NoteRowLimit(std::int32_t sourceRows);
  vellamora::GridRect GridRectangle() const;
  void LayOut();

  const CLanguageItem* current_;
  const CLanguageItem* fallback_;
  DbConnectionSettings* databaseSettings_;
  DbLink* databaseLink_;
  wxStaticText* notice_ = nullptr;
  std::wstring resourceCaption_;
  std::int32_t rowsInSource_ = 0;
};

namespace vellamora {
// The database dialogs' table button and the wizard's previews show their
// table in this dialog from now on.
void InstallDatabaseTableDialog();
}  // namespace vellamora
