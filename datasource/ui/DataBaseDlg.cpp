/*
 * Opens the data source named by a rule set, lists its tables and edits the rows that tie rules to
 * tables and columns. The opener sets ruleSet before DoModal. Row changes gather in rows_ and
 * reach the set through Apply after OK, while the open, create and connection buttons write the
 * connection settings into the set at once. Refresh and SelectTable read from the one connection
 * held in the dialog, which is closed before another is opened and again at destruction.
 */
#include "datasource/ui/DataBaseDlg.h"

#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/textdlg.h>

#include <initializer_list>
#include <string_view>

#include "datasource/DatabaseRuleRows.h"
#include "datasource/DbConnectForm.h"
#include "datasource/ui/CDbConnectDlg.h"
#include "datasource/ui/DbDialogSeams.h"
#include "foundation/FileDialogs.h"
#include "foundation/Files.h"
#include "foundation/Notifier.h"
#include "foundation/Services.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CRule.h"
#include "project/RuleSet.h"

using namespace vellamora;

namespace {
// A filter list in the file dialogs' form: description, pattern, ..., each ended by a zero, one more at the end.
std::wstring FilterList(std::initializer_list<std::wstring_view> parts) {
  // Each zero is added by hand because appending a view copies no terminator. The parts "A" and
  // "*.a" give A, zero, *.a, zero, zero; the double zero marks the end for a reader that gets only
  // the pointer.
  std::wstring list;
  for (std::wstring_view part : parts) {
    list += part;
    list.push_back(L'\0');
  }
  list.push_back(L'\0');
  return list;
}
}  // namespace

DataBaseDlg::DataBaseDlg(wxWindow* parent, DialogLanguages languages, CProject& project)
    : DbDialogBase(parent, "215", L"database", languages), project_(project) {}

// Closing goes through the project's DatabaseLink, so the project must outlive the dialog.
DataBaseDlg::~DataBaseDlg() { CloseConnection(); }

void DataBaseDlg::CloseConnection() {
  // Makes repeated calls harmless, as from a handler and later from the destructor. The reset
  // below matters to Refresh and SelectTable, which take a null pointer to mean that nothing is
  // open.
  if (!connection) return;
  CloseDbConnection(project_.DatabaseLink, *connection);
  connection.reset();
}

int DataBaseDlg::DoModal() {
  // Without a rule set or a window the run counts as cancelled.
  if (!ruleSet || !PrepareWindow()) return wxID_CANCEL;
  // The handlers are bound once for the life of the dialog, so a second run does not stack another
  // set of them.
  if (!bound_) {
    Bind(wxEVT_CHOICE, &DataBaseDlg::OnTableChanged, this, kTableList);
    Bind(wxEVT_BUTTON, &DataBaseDlg::OnOpen, this, kOpen);
    Bind(wxEVT_BUTTON, &DataBaseDlg::OnCreate, this, kCreate);
    Bind(wxEVT_BUTTON, &DataBaseDlg::OnConnectionSettings, this, kConnection);
    Bind(wxEVT_BUTTON, &DataBaseDlg::OnRules, this, kRules);
    Bind(wxEVT_BUTTON, &DataBaseDlg::OnTables, this, kTables);
    Bind(wxEVT_BUTTON, &DataBaseDlg::OnAddRow, this, kAddRow);
    Bind(wxEVT_BUTTON, &DataBaseDlg::OnEditRow, this, kEditRow);
    Bind(wxEVT_BUTTON, &DataBaseDlg::OnDeleteRow, this, kDeleteRow);
    bound_ = true;
  }
  OnInitDialog();
  const int result = RunModal();
  // The rule set sees the row changes here and nowhere earlier. After Cancel, leftRules keeps what
  // the last OK put there.
  if (result == wxID_OK) leftRules = rows_.Apply(*ruleSet);
  return result;
}

// Looked up on each call because OnRules can put another rule set in place; a reference kept
// across that would still mean the old one.
DbConnectionSettings& DataBaseDlg::Settings() const { return ruleSet->connection; }

wxListCtrl* DataBaseDlg::Rows() const { return wxDynamicCast(FindWindow(kRuleList), wxListCtrl); }

// Gives the first selected row, or -1 when none is selected.
long DataBaseDlg::SelectedRow() const { return Rows()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); }

std::wstring DataBaseDlg::Cell(long row, int column) const {
  // With no row selected the text is empty, so SelectedRow can be passed straight in.
  return row < 0 ? std::wstring() : Rows()->GetItemText(row, column).ToStdWstring();
}

void DataBaseDlg::OnInitDialog() {
  SetButtonTexts();
  SetControlLangText(*this, kOpen, 6, 0);
  SetControlLangText(*this, kTables, 7, 0);
  SetControlLangText(*this, kConnection, 28, 0);
  SetControlLangText(*this, kRules, 29, 0);
  SetControlLangText(*this, kCreate, 43, 0);
  wxListCtrl* rows = Rows();
  // Takes the columns away along with the items. Removing only the items would add a second set of
  // columns on the next run.
  rows->ClearAll();
  const int w = rows->GetSize().x;
  const auto titles = DatabaseRuleTitles([this](int n) { return GetLangText(n); });
  // One width for each title, so there may be at most six. They add up to about 20 pixels less
  // than the list: a list 600 wide gets 50, 50, 100, 100, 140 and 140, together 580.
  const int widths[] = {w / 6 - 50, w / 6 - 50, w / 6, w / 6, w / 6 + 40, w / 6 + 40};
  for (std::size_t i = 0; i < titles.size(); ++i)
    rows->AppendColumn(wxString(titles[i]), wxLIST_FORMAT_LEFT, widths[i]);
  Choice(kTableList)->Clear();
  rows_.Clear();
  Refresh();
}

void DataBaseDlg::Refresh() {
  // Three cases follow: without a database name the table and rule controls are disabled; with a
  // name but no connection they stay as they are; with a connection they are filled and enabled.
  const bool named = !Settings().database.empty();
  const int controls[] = {kTableList, kTables, kRuleList, kAddRow, kEditRow, kDeleteRow};
  if (!named) {
    for (int id : controls) EnableControl(id, false);
    return;
  }
  if (!connection) return;
  // The names as the source holds them now (the detail box says why when it cannot tell);
  // emptied first, so a second refresh lists each once.
  connection->ListTables();
  wxChoice* tables = Choice(kTableList);
  tables->Clear();
  for (const std::wstring& name : connection->tableNames) tables->Append(wxString(name));
  // Selecting by code sends no choice event, which is why SelectTable is called directly below.
  if (!tables->IsEmpty()) tables->SetSelection(0);
  for (int id : controls) EnableControl(id, true);
  SelectTable();
}

void DataBaseDlg::SelectTable() {
  const std::wstring name = ChoiceText(kTableList);
  // A database without tables: there is nothing to ask the driver for.
  if (!connection || name.empty()) return;
  CDbTable* table = connection->OpenTable(name);
  // A table that does not open leaves the rule list as it was.
  if (!table) return;
  table->ReadColumnNames();
  connection->CloseTable(table);
  // The rules once each, whichever table was chosen before, with the rows changed since the dialog opened.
  rows_.Show(*ruleSet);
  Rows()->DeleteAllItems();
  for (std::size_t i = 0; i < rows_.Count(); ++i) ShowRow(i);
}

void DataBaseDlg::ShowRow(std::size_t index) {
  wxListCtrl* rows = Rows();
  const auto cells = rows_.Cells(index, [this](int n) { return GetLangText(n); });
  const long row = static_cast<long>(index);
  // The list's row number is also the index in rows_, and editing, linking and deleting rely on
  // that. An index past the end adds a row; a lower one overwrites the texts already there.
  if (row >= rows->GetItemCount()) rows->InsertItem(row, wxString());
  for (std::size_t column = 0; column < cells.size(); ++column)
    rows->SetItem(row, static_cast<int>(column), wxString(cells[column]));
}

void DataBaseDlg::OnTableChanged(wxCommandEvent&) { SelectTable(); }

void DataBaseDlg::OnOpen(wxCommandEvent&) {
  DbConnectionSettings& settings = Settings();
  // A file kind asks for the file first; other kinds go straight to the stored settings.
  if (IsDbFileKind(settings.kind)) {
    const std::wstring folder = Utf8ToWide(GetPaths().ProgramFolder().string());
    const std::wstring title = GetLangText(21);
    const std::wstring filters = settings.kind == kDbAccess
                                     ? FilterList({L"Microsoft DataBase(*.mdb;*.accdb)", L"*.mdb;*.accdb"})
                                     : FilterList({L"Microsoft Excel (*.xls;*.xlsx)", L"*.xls;*.xlsx"});
    const std::wstring path =
        BrowseOpenFile(folder.c_str(), filters.c_str(), static_cast<wxWindow*>(this), title.c_str());
    // A cancelled choice keeps the file the project names.
    if (path.empty()) return;
    // Stored before the attempt, because the settings are what OpenDbConnection is given. If
    // opening fails, the new name stays.
    settings.database = path;
  }
  // The old connection goes first, since closing and opening both work on the project's one
  // DatabaseLink. After a failure the dialog therefore holds no connection.
  CloseConnection();
  connection = OpenDbConnection(project_.DatabaseLink, &settings);
  if (!connection) {
    // A workbook that does not load has had its box from the reader already.
    if (settings.kind != kDbExcel) Box(project_.DatabaseLink.openFailure, GetLangText(44), kBoxOk | kIconWarning);
    return;
  }
  Refresh();
}

void DataBaseDlg::OnCreate(wxCommandEvent&) {
  DbConnectionSettings& settings = Settings();
  const std::int32_t kind = settings.kind;
  std::wstring name = settings.database;
  if (IsDbFileKind(kind)) {
    // The save dialog comes up only when the settings name no file or one that does not exist.
    if (name.empty() || !FileExistsStr(name)) {
      const std::wstring folder = Utf8ToWide(GetPaths().ProgramFolder().string());
      const std::wstring title = GetLangText(15);
      const std::wstring filters =
          kind == kDbAccess
              ? FilterList(
                    {L"Microsoft DataBase MDB(*.mdb)", L"*.mdb", L"Microsoft DataBase ACCDB(*.accdb)", L"*.accdb"})
              : FilterList({L"Microsoft Excel (*.xls)", L"*.xls", L"Microsoft Excel Open XML (*.xlsx)", L"*.xlsx"});
      name = BrowseSaveFile(folder.c_str(), filters.c_str(), static_cast<wxWindow*>(this), title.c_str());
      if (name.empty()) return;
    }
  } else if (kind == kDbMySql) {
    // Other server kinds ask nothing and use the name from the settings.
    wxTextEntryDialog prompt(this, wxString(), wxString(GetLangText(16)));
    // The toolkit words its stock buttons in the desktop's language, not the interface's.
    for (const auto& [id, button] : {std::pair{wxID_OK, kButtonOk}, std::pair{wxID_CANCEL, kButtonCancel}})
      if (wxWindow* control = prompt.FindWindow(id); control && !GetButtonText(button).empty())
        control->SetLabel(wxString(GetButtonText(button)));
    // Leaving here keeps the settings and the open connection as they were.
    if (prompt.ShowModal() != wxID_OK) return;
    name = prompt.GetValue().ToStdWstring();
  }
  // The server's login and address reach the creation, not an anonymous local login.
  std::unique_ptr<CDbConnection> created = CreateDatabase(project_.DatabaseLink, name, kind, &settings);
  if (created) {
    // Only a database that now exists replaces the one the project names.
    settings.database = name;
    Box(19, 20, kBoxOk | kIconInformation);
    // The connection made by the creation is separate from the dialog's own and ends here. The
    // Refresh below still lists the source that was open before.
    CloseDbConnection(project_.DatabaseLink, *created);
  } else {
    // A refused login has shown nothing yet: its words go with the warning.
    const std::wstring refused = project_.DatabaseLink.openFailure;
    const std::wstring failed = GetLangText(18);
    // With a reason from the link, the box shows the general text, an empty line and then the
    // reason; without one, the general text alone.
    Box(refused.empty() ? failed : failed + L"\n\n" + refused, failed, kBoxOk | kIconWarning);
  }
  Refresh();
}

void DataBaseDlg::OnConnectionSettings(wxCommandEvent&) {
  // The connection dialog edits a copy, so its Cancel leaves the settings alone. An open
  // connection is not touched either way; new settings count from the next opening.
  DbConnectionSettings copy = Settings();
  CDbConnectDlg dialog(this, languages, project_.DatabaseLink);
  dialog.settings = &copy;
  if (dialog.DoModal() == wxID_OK) Settings() = *dialog.settings;
}

void DataBaseDlg::OnRules(wxCommandEvent&) {
  const DatabaseRuleListDialog& ruleList = InstalledRuleListDialog();
  if (!ruleList) return;
  const std::optional<RuleListAnswer> answer = ruleList(this, ruleSet);
  if (!answer) return;
  // The set is exchanged even when no rule was chosen. It must happen before Link, which looks the
  // chosen rule up in the set now in use.
  if (answer->rules) ruleSet = answer->rules;
  const long row = SelectedRow();
  if (answer->chosenRule.empty() || row < 0) return;
  if (rows_.Link(static_cast<std::size_t>(row), *ruleSet, answer->chosenRule)) ShowRow(static_cast<std::size_t>(row));
}

void DataBaseDlg::OnTables(wxCommandEvent&) {
  // The viewer in DBTableDlg opens a connection of its own from the project's settings, so the
  // dialog's connection is not handed over.
  DatabaseTableRequest request;
  request.mode = 0;
  request.table = ChoiceText(kTableList);
  request.database = Settings().database;
  request.kind = Settings().kind;
  request.project = &project_;
  request.current = languages.current;
  request.fallback = languages.fallback;
  request.opener = 1;
  ShowDatabaseTable(this, request);
}

void DataBaseDlg::OnAddRow(wxCommandEvent&) {
  const DatabaseRuleDialog& dialog = InstalledRuleDialog();
  if (!dialog) return;
  // An empty pair opens the dialog for a new entry; OnEditRow passes the row's table and column
  // instead.
  const std::optional<TableColumn> chosen = dialog(this, {});
  if (!chosen) return;
  // Add returns the new row's index, and ShowRow extends the list to hold it.
  ShowRow(rows_.Add(chosen->table, chosen->column));
}

void DataBaseDlg::OnEditRow(wxCommandEvent&) {
  const DatabaseRuleDialog& dialog = InstalledRuleDialog();
  if (!dialog) return;
  const long row = SelectedRow();
  const std::optional<TableColumn> chosen = dialog(this, {Cell(row, 0), Cell(row, 1)});
  if (!chosen || row < 0) return;
  if (rows_.Edit(static_cast<std::size_t>(row), chosen->table, chosen->column)) ShowRow(static_cast<std::size_t>(row));
}

void DataBaseDlg::OnDeleteRow(wxCommandEvent&) {
  if (Box(42, 41, kBoxYesNo | kIconWarning) != kAnswerYes) return;
  const long row = SelectedRow();
  // The row leaves rows_ first and the list only if that worked, which keeps the two numberings in
  // step.
  if (row >= 0 && rows_.Delete(static_cast<std::size_t>(row))) Rows()->DeleteItem(row);
}
