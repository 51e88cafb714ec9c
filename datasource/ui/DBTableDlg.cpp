/*
 * Fills a modal grid window from one of three sources and hands its texts on when OK is pressed.
 * The opener sets the mode and the source fields and calls DoModal; the init event then runs Fill,
 * whose loader creates the grid and adds rows through AddGridRow. When the grid refuses a row,
 * loading stops and a notice beside the buttons gives both row counts. OK stores the open edit,
 * copies the cells and posts the copy before the dialog ends. DoModal clears the rows and destroys
 * the grid window once the modal loop is over, so the grid must be read before that.
 */
#include "datasource/ui/DBTableDlg.h"

#include "datasource/RecipientListImport.h"

#include <malloc.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "datasource/CDbConnection.h"
#include "datasource/RecipientTableSource.h"
#include "datasource/TableDialogTexts.h"
#include "datasource/ui/DataGrid.h"
#include "datasource/ui/DbDialogSeams.h"
#include "foundation/AddressTests.h"
#include "foundation/CodePages.h"
#include "foundation/SystemInformation.h"
#include "foundation/ui/ModalWindows.h"
#include "project/CTable.h"
#include "project/DbConnectionSettings.h"
#include "project/DbLink.h"

using vellamora::GridFont;
using vellamora::GridRect;

namespace {

// The window's size in dialog units.
constexpr int kWidthUnits = 503, kHeightUnits = 306;
// Column titles of a database table: this many pixels per character.
constexpr int kPixelsPerTitleCharacter = 20;
// Reading a large table gives memory back this often (and more often from a server).
constexpr int kTrimEvery = 8600, kTrimEveryFromServer = 12000;

// 10 points in the face of the platform generation.
GridFont TableFont(int dpi) {
  const std::int32_t version = GetWindowsVersionCode();
  GridFont font;
  font.face = version <= 6 ? L"Verdana" : version <= 8 ? L"Tahoma" : L"Segoe UI";
  // Converts 10 points to pixels, where 36 is half of the divisor and so rounds to nearest: 96 dpi
  // gives 996 / 72 = 13, 120 dpi gives 1236 / 72 = 17. The minus sign is dropped again by
  // ToWxFont, which takes the absolute value.
  font.height = -((10 * dpi + 36) / 72);
  font.weight = 400;
  return font;
}

std::wstring ReplaceNumbers(std::wstring text, std::initializer_list<std::int32_t> numbers) {
  // Marks are filled from left to right: "%d of %d" with 5 and 9 becomes "5 of 9". Each search
  // starts at the front again, which works because a written number holds no mark. Surplus numbers
  // are dropped, and marks without a number stay.
  for (std::int32_t number : numbers) {
    const auto mark = text.find(L"%d");
    if (mark == std::wstring::npos) break;
    text.replace(mark, 2, std::to_wstring(number));
  }
  return text;
}

bool IsServerAddress(const std::wstring& server) {
  if (server.empty()) return false;
  // The converted text belongs to the caller and is freed with the array form of delete. A null
  // result counts as no address.
  std::unique_ptr<char[]> ansi(WideToMultiByteAlloc(server.c_str(), 0, 0));
  return ansi && IsUrlText(ansi.get());
}

}  // namespace

DBTableDlg::DBTableDlg(wxWindow* parent, const CLanguageItem* current, const CLanguageItem* fallback,
                       DbConnectionSettings* databaseSettings, DbLink* databaseLink)
    : current_(current), fallback_(fallback), databaseSettings_(databaseSettings), databaseLink_(databaseLink) {
  resourceCaption_ = LoadWindowTexts(L"dbtable", current_, fallback_);
  Create(vellamora::OwnerOfNewWindow(parent), wxID_ANY, wxString(resourceCaption_), wxDefaultPosition, wxDefaultSize,
         wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxCLOSE_BOX);
  SetClientSize(ConvertDialogToPixels(wxSize(kWidthUnits, kHeightUnits)));
  const wxSize button = ConvertDialogToPixels(wxSize(50, 14));
  new wxButton(this, wxID_OK, "OK", wxDefaultPosition, button);
  new wxButton(this, wxID_CANCEL, wxString(L"Отмена"), wxDefaultPosition, button);
  notice_ = new wxStaticText(this, kRowLimitNotice, wxString());
  notice_->Hide();
  SetAffirmativeId(wxID_OK);
  Bind(wxEVT_INIT_DIALOG, &DBTableDlg::OnInitDialog, this);
  // Bound only after the buttons and the notice exist, because LayOut uses notice_ without testing
  // it.
  Bind(wxEVT_SIZE, &DBTableDlg::OnSize, this);
  Bind(wxEVT_BUTTON, &DBTableDlg::OnOk, this, wxID_OK);
}

void DBTableDlg::SetControlText(int controlId, const std::wstring& text) {
  // An id with no control in this window is passed over silently.
  if (wxWindow* control = FindWindow(controlId)) control->SetLabel(wxString(text));
}

int DBTableDlg::DoModal() {
  // ShowModal raises the init event, so the grid is filled inside this call, anew on each run.
  const int result = ShowModal();
  // As when the window goes: the rows are dropped, and the next run makes a grid of its own.
  grid.ClearRows();
  if (wxWindow* window = grid.GetHwnd()) window->Destroy();
  return result;
}

void DBTableDlg::OnInitDialog(wxInitDialogEvent&) {
  SetControlLangText(*this, wxID_OK, 0, 1);
  SetControlLangText(*this, wxID_CANCEL, 1, 1);
  // Puts the bare caption back, because FillFromDatabase appends the table name to whatever title
  // is there; a second run would otherwise show two names.
  SetTitle(wxString(resourceCaption_));
  rowsInSource_ = 0;
  notice_->Hide();
  // Comes before LayOut, which has to place the grid made here and the notice that a refused row
  // brings up.
  Fill();
  LayOut();
  if (wxWindow* window = grid.GetHwnd())
    window->SetFocus();
  else
    SetFocus();
}

void DBTableDlg::OnOk(wxCommandEvent&) {
  // The cell being edited counts: the user saw it typed.
  grid.CommitEdit();
  vellamora::TableDialogTexts texts;
  // Without a grid, as after a source that could not be opened, an empty set of rows is posted.
  if (vellamora::DataGridWindow* window = grid.Window()) {
    const vellamora::DataGridState& state = window->State();
    texts.rows.resize(static_cast<std::size_t>(state.RowCount()));
    for (std::int32_t r = 0; r < state.RowCount(); ++r)
      for (std::int32_t c = 0; c < state.ColumnCount(); ++c) texts.rows[r].push_back(state.CellText(r, c));
  }
  // Posted before the modal loop ends, so that the opener finds the texts as soon as DoModal
  // returns.
  vellamora::PostTableDialogTexts(std::move(texts));
  EndModal(wxID_OK);
}

void DBTableDlg::Fill() {
  // Another mode value leaves the window without a grid.
  switch (mode) {
    case kDatabaseTable: FillFromDatabase(); break;
    case kListSource: FillFromList(); break;
    case kTableSource: FillFromTable(); break;
    default: break;
  }
}

bool DBTableDlg::AddGridRow(const std::wstring& first, std::uint32_t format, const std::wstring* others,
                            std::size_t count) {
  if (!grid.AddRow(first, format)) return false;
  // The row just added is the last one, so its index is the count less one. The first text is
  // already in column 0, and others[k] goes to column k + 1. With a count of 0 the pointer is not
  // read, so it may point just past the end of the caller's texts.
  const std::int32_t row = grid.GetRowCount() - 1;
  for (std::size_t k = 0; k < count; ++k)
    grid.SetCellText(row, static_cast<std::int32_t>(k + 1), others[k].c_str(), 0, 0);
  return true;
}

void DBTableDlg::NoteRowLimit(std::int32_t sourceRows) {
  rowsInSource_ = sourceRows;
  // The first mark takes the rows the grid holds, the second those of the source: a grid that
  // stopped at 1000 of 2500 rows passes 1000, then 2500. The count must be taken after the
  // refusal, when the grid has its final number of rows.
  notice_->SetLabel(wxString(ReplaceNumbers(GetLangText(0), {grid.GetRowCount(), sourceRows})));
  notice_->Show();
}

GridRect DBTableDlg::GridRectangle() const {
  // The grid keeps its share of the window on every resize: from the start it
  // takes the whole client area above the buttons' band, in every mode.
  const wxSize client = GetClientSize();
  return GridRect{0, 0, client.x, client.y - 20};
}

void DBTableDlg::FillFromDatabase() {
  // Set before the source is opened, so the table's name shows even when nothing can be read.
  SetTitle(GetTitle() + wxString(L": ") + wxString(tableName));
  // Both are null when the opener had no project to give.
  if (!databaseSettings_ || !databaseLink_) return;
  std::unique_ptr<CDbConnection> connection = OpenDbConnection(*databaseLink_, databaseSettings_);
  if (!connection) return;
  const std::int32_t sourceKind = databaseSettings_->kind;
  CDbTable* table = connection->OpenTable(tableName);
  // A sheet that spans more cells than a table can take has been named by the check.
  if (!table || !vellamora::CheckTableFits(*table)) {
    CloseDbConnection(*databaseLink_, *connection);
    return;
  }
  const bool sheet = sourceKind == kDbExcel;
  const bool fromServer = IsServerAddress(databaseSettings_->server);
  const GridRect rectangle = GridRectangle();
  const GridFont font = TableFont(GetDPI().y > 0 ? GetDPI().y : 96);
  // Shared by the two places that learn the column count: before the loop for a database table, at
  // the first row for a worksheet.
  auto makeGrid = [&](std::int32_t columns) {
    grid.CreateDataGrid(rectangle, this, columns);
    grid.SetHeaderButtons(0);
    grid.SetCellFont(font);
  };
  if (!sheet) {
    table->ReadColumnNames();
    makeGrid(table->columnCount);
    for (std::int32_t i = 0; i < table->columnCount; ++i) {
      const std::wstring& name = table->columnNames[static_cast<std::size_t>(i)];
      // A name of 5 characters gets a column of 100 pixels.
      grid.SetColumn(i, name, kPixelsPerTitleCharacter * static_cast<std::int32_t>(name.size()), 0);
    }
  }
  bool refused = false;
  if (table->MoveFirst()) {
    std::vector<std::wstring> texts;
    while (!table->IsEOF()) {
      // Kept from before MoveNext, since both the title row test and the memory trimming below
      // mean the row just handled.
      const std::int32_t r = table->currentRow;
      texts.clear();
      if (sheet && r == 0) {
        // The worksheet's first row names its columns.
        table->ReadColumnNames();
        makeGrid(table->columnCount);
        for (std::int32_t k = 0; k < table->columnCount; ++k) {
          const std::wstring& name = table->columnNames[static_cast<std::size_t>(k)];
          grid.SetColumn(k, name, kPixelsPerTitleCharacter * static_cast<std::int32_t>(name.size()), 0);
        }
      } else {
        table->ReadRow(texts);
        // A row without texts is skipped and does not count as refused. A refusal leaves the loop
        // at once, and the code below still closes the table and the connection.
        if (!texts.empty() && !AddGridRow(texts[0], 0, texts.data() + 1, texts.size() - 1)) {
          refused = true;
          break;
        }
      }
      table->MoveNext();
      // True for row 0 as well, then at 8600, 17200 and so on; from a server also at 12000, 24000
      // and so on. malloc_trim gives free heap memory back to the system.
      if (r % kTrimEvery == 0 || (fromServer && r % kTrimEveryFromServer == 0)) {
        malloc_trim(0);
        std::fflush(nullptr);
      }
    }
  }
  // A worksheet counts its title row among its rows.
  if (refused) NoteRowLimit(sheet ? table->rowCount - 1 : table->rowCount);
  // The table is closed before the connection it was opened on.
  connection->CloseTable(table);
  CloseDbConnection(*databaseLink_, *connection);
}

void DBTableDlg::FillFromList() {
  if (!listSource) return;
  const int columns = listSource->GetColumnCount();
  grid.CreateDataGrid(GridRectangle(), this, columns);
  grid.SetEditable(1);
  for (int i = 0; i < columns; ++i) {
    wxListItem item;
    // The mask tells the list control which fields to fill in; the title is the one wanted here.
    item.SetMask(wxLIST_MASK_TEXT);
    listSource->GetColumn(i, item);
    // Titles are cut to 255 characters.
    grid.SetColumn(i, item.GetText().ToStdWstring().substr(0, 255), 120, 0);
  }
  const long items = listSource->GetItemCount();
  std::vector<std::wstring> others;
  for (long j = 0; j < items; ++j) {
    others.clear();
    // Starts at column 1 because the first text travels separately, together with its centred
    // format.
    for (int i = 1; i < columns; ++i) others.push_back(listSource->GetItemText(j, i).ToStdWstring());
    if (!AddGridRow(listSource->GetItemText(j, 0).ToStdWstring(), vellamora::kGridAlignCenter, others.data(),
                    others.size())) {
      NoteRowLimit(static_cast<std::int32_t>(items));
      break;
    }
  }
}

void DBTableDlg::FillFromTable() {
  if (!tableSource) return;
  const int columns = tableSource->GetColumnCount();
  grid.CreateDataGrid(GridRectangle(), this, columns);
  grid.SetEditable(1);
  for (int i = 0; i < columns; ++i) grid.SetColumn(i, tableSource->GetColumnName(i), 120, 0);
  // A missing cell and a cell without text both read as an empty string.
  auto text = [this](int row, int column) {
    const CTableCell* cell = tableSource->GetCell(row, column);
    return cell && cell->text ? std::wstring(cell->text) : std::wstring();
  };
  const int rows = tableSource->GetRowCount();
  std::vector<std::wstring> others;
  for (int j = 0; j < rows; ++j) {
    others.clear();
    for (int i = 1; i < columns; ++i) others.push_back(text(j, i));
    // A table without columns still gets its rows, with an empty first text, and no cell is asked
    // for.
    if (!AddGridRow(columns > 0 ? text(j, 0) : std::wstring(), vellamora::kGridAlignCenter, others.data(),
                    others.size())) {
      NoteRowLimit(rows);
      break;
    }
  }
}

void DBTableDlg::OnSize(wxSizeEvent& event) {
  // Lets the toolkit do its own work on the resize as well.
  event.Skip();
  LayOut();
}

void DBTableDlg::LayOut() {
  wxWindow* ok = FindWindow(wxID_OK);
  wxWindow* cancel = FindWindow(wxID_CANCEL);
  if (!ok || !cancel) return;
  const wxSize client = GetClientSize();
  const wxSize okSize = ok->GetSize();
  const wxSize cancelSize = cancel->GetSize();
  // Both buttons keep 10 pixels from the edges and from each other. In a client area 800 wide with
  // buttons of 100, OK starts at 690 and Cancel at 580.
  const int y = client.y - okSize.y - 10;
  ok->Move(client.x - okSize.x - 10, y);
  cancel->Move(client.x - okSize.x - cancelSize.x - 20, y);
  if (notice_->IsShown()) {
    // The 40 pixels are the margins left and right of the notice, between the buttons and at the
    // window edge: with the same numbers it runs from 10 to 570. A narrow window would make this
    // negative, hence the floor of 0 below.
    const int room = client.x - okSize.x - cancelSize.x - 40;
    notice_->SetSize(10, y + (okSize.y - notice_->GetBestSize().y) / 2, std::max(0, room), -1);
  }
  const wxSize whole = GetSize();
  // Replaces the rectangle the loader created the grid with, since OnInitDialog calls LayOut right
  // after Fill. The rectangle starts at 0, so its right and bottom are also the width and height.
  grid.MoveGrid(GridRect{0, 0, whole.x, whole.y - okSize.y - 50}, 1);
  grid.Refresh();
}

namespace vellamora {

void InstallDatabaseTableDialog() {
  InstallDatabaseTableViewer([](wxWindow* owner, const DatabaseTableRequest& request) {
    // A request without a project leaves both pointers null, and FillFromDatabase then stops after
    // setting the title. Modes that read a given table need neither.
    DbConnectionSettings* settings = request.project ? &ProjectDatabaseSettings(*request.project) : nullptr;
    DbLink* link = request.project ? &request.project->DatabaseLink : nullptr;
    DBTableDlg dialog(owner, request.current, request.fallback, settings, link);
    dialog.mode = request.mode;
    dialog.tableName = request.table;
    dialog.databaseText = request.database;
    dialog.kind = request.kind;
    dialog.tableSource = request.given;
    dialog.openerFlag = request.opener;
    // A table only looked at is not the recipient list: its OK leaves nothing for the main window.
    TableDialogTexts previewed;
    if (dialog.DoModal() == wxID_OK) TakeTableDialogTexts(previewed);
  });
}

}  // namespace vellamora
