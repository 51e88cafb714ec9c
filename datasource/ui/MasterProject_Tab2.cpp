/*
 * Puts the wizard page for the recipient source on screen and hands its entries to
 * LeaveRecipientSourcePage when the page is left. CreatePage has to succeed first, since it loads
 * the controls and binds the handlers; each OnSetActive then sets the source, the enabled controls
 * and the texts. currentKind_ says which of the four groups of controls is enabled, while paths,
 * tables and line range stay in the controls until a handler reads them. The database buttons act
 * on the settings ProjectDatabaseSettings returns by reference, so their changes reach those
 * settings before the page is left.
 */
#include "datasource/ui/MasterProject_Tab2.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

#include <filesystem>

#include "datasource/CDbConnection.h"
#include "datasource/DbConnectForm.h"
#include "datasource/ui/CDbConnectDlg.h"
#include "datasource/ui/DbDialogSeams.h"
#include "datasource/ui/DbLoadDlg.h"
#include "foundation/FileDialogs.h"
#include "foundation/LanguageText.h"
#include "foundation/Notifier.h"
#include "foundation/Services.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"

using namespace vellamora;

namespace {

// The controls of each source kind, enabled only while it is the current one.
const std::vector<int>& KindControls(std::int32_t kind) {
  // Row order matters: UpdateSourceControls walks these rows together with its radio buttons, kind
  // 0 to 3. The index is not checked, so kind has to be one of those four.
  static const std::vector<int> controls[] = {
      {MasterProject_Tab2::kDelimitedPath, MasterProject_Tab2::kBrowseDelimited, MasterProject_Tab2::kSeparatorLabel,
       MasterProject_Tab2::kSeparator},
      {MasterProject_Tab2::kDatabaseLabel, MasterProject_Tab2::kDatabase, MasterProject_Tab2::kBrowseDatabase,
       MasterProject_Tab2::kTableLabel, MasterProject_Tab2::kTableList, MasterProject_Tab2::kViewTable,
       MasterProject_Tab2::kConnectionSettings},
      {MasterProject_Tab2::kHtmlSource, MasterProject_Tab2::kLoadHtml, MasterProject_Tab2::kHtmlHint,
       MasterProject_Tab2::kHtmlTableLabel, MasterProject_Tab2::kHtmlTableList, MasterProject_Tab2::kViewHtmlTable},
      {MasterProject_Tab2::kListPath, MasterProject_Tab2::kBrowseList},
  };
  return controls[kind];
}

// The range test leans on the numeric order of the kinds: a kind given a value between kDbMySql
// and kDbInterBase counts as a server too.
bool IsServerKind(std::int32_t kind) { return kind == kDbSqlServer || (kind >= kDbMySql && kind <= kDbInterBase); }

}  // namespace

// The texts are loaded here rather than in CreatePage because CreatePage already needs one of
// them, the tab's name for the separator box.
MasterProject_Tab2::MasterProject_Tab2(DialogLanguages languages, CProject& project)
    : languages_(languages), project_(project) {
  LoadWindowTexts(L"masterproject", languages.current, languages.fallback);
}

// The panel object exists without a window until LoadPanel fills it from the template, so no
// control can be found before this returns true. The handlers are bound on the panel by control
// id, which works because command events travel from a control up to its parent.
bool MasterProject_Tab2::CreatePage(wxWindow* parent) {
  if (!LoadDbDialogResources() || !wxXmlResource::Get()->LoadPanel(this, parent, "217")) return false;
  // The validator keeps other characters from being typed, but an empty field is still possible
  // and has to be dealt with when the line range is read.
  for (int id : {kFirstLine, kLastLine})
    if (wxWindow* edit = FindWindow(id)) edit->SetValidator(wxTextValidator(wxFILTER_DIGITS));
  Bind(wxEVT_RADIOBUTTON, &MasterProject_Tab2::OnSourceCsv, this, kSourceDelimited);
  Bind(wxEVT_RADIOBUTTON, &MasterProject_Tab2::OnSourceDatabase, this, kSourceDatabase);
  Bind(wxEVT_RADIOBUTTON, &MasterProject_Tab2::OnSourceHtml, this, kSourceHtml);
  Bind(wxEVT_RADIOBUTTON, &MasterProject_Tab2::OnSourceListFile, this, kSourceList);
  Bind(wxEVT_BUTTON, &MasterProject_Tab2::OnBrowseCsv, this, kBrowseDelimited);
  Bind(wxEVT_BUTTON, &MasterProject_Tab2::OnBrowseListFile, this, kBrowseList);
  Bind(wxEVT_BUTTON, &MasterProject_Tab2::OnBrowseDatabase, this, kBrowseDatabase);
  Bind(wxEVT_BUTTON, &MasterProject_Tab2::OnViewDatabaseTable, this, kViewTable);
  Bind(wxEVT_BUTTON, &MasterProject_Tab2::OnConnectionSettings, this, kConnectionSettings);
  Bind(wxEVT_BUTTON, &MasterProject_Tab2::OnLoadHtml, this, kLoadHtml);
  Bind(wxEVT_BUTTON, &MasterProject_Tab2::OnViewHtmlTable, this, kViewHtmlTable);
  Bind(wxEVT_CHECKBOX, &MasterProject_Tab2::OnRangeCheck, this, kRange);
  // A path typed in shows its separator once the user leaves the field.
  if (wxWindow* path = FindWindow(kDelimitedPath))
    path->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
      ShowFileSeparator();
      // The field needs the focus event as well; without Skip its own handling of losing the focus
      // would not run.
      event.Skip();
    });
  // Position 2 requires that the template already gives the box at least two entries. The text has
  // to be the very one ChosenSeparator compares with, or picking it would yield the name instead
  // of a tab.
  if (auto* separator = wxDynamicCast(FindWindow(kSeparator), wxComboBox))
    separator->Insert(wxString(GetLangText(kSeparatorTabText)), 2);
  return true;
}

void MasterProject_Tab2::OnSourceCsv(wxCommandEvent&) { SetSource(kSourceDelimitedFile); }
void MasterProject_Tab2::OnSourceDatabase(wxCommandEvent&) { SetSource(kSourceDatabaseTable); }
void MasterProject_Tab2::OnSourceHtml(wxCommandEvent&) { SetSource(kSourceHtmlTable); }
void MasterProject_Tab2::OnSourceListFile(wxCommandEvent&) { SetSource(kSourceListFile); }

void MasterProject_Tab2::BrowseInto(int edit) {
  const std::wstring filters = GetLangText(28);
  const std::wstring title = GetLangText(29);
  const std::wstring path = BrowseOpenFile(nullptr, filters.c_str(), static_cast<wxWindow*>(this), title.c_str());
  // A cancelled choice keeps the path the field holds.
  if (!path.empty()) SetValue(edit, path);
}

// After a cancelled choice the old path is still in the field, and its separator is simply worked
// out again.
void MasterProject_Tab2::OnBrowseCsv(wxCommandEvent&) {
  BrowseInto(kDelimitedPath);
  ShowFileSeparator();
}

// A raw tab would be invisible in the box, so it is shown by its name, and an empty separator is
// shown as ";". ChosenSeparator turns the name back into the tab.
void MasterProject_Tab2::ShowSeparator(const std::wstring& separator) {
  auto* box = wxDynamicCast(FindWindow(kSeparator), wxComboBox);
  if (!box) return;
  const std::wstring shown = separator == L"\t" ? GetLangText(kSeparatorTabText) : separator;
  box->ChangeValue(wxString(shown.empty() ? std::wstring(L";") : shown));
}

// The way back from ShowSeparator: the tab's name in the wizard's language becomes one tab
// character, and other text is returned as it stands, so a cleared box gives an empty string.
std::wstring MasterProject_Tab2::ChosenSeparator() const {
  const auto* box = wxDynamicCast(FindWindow(kSeparator), wxComboBox);
  if (!box) return {};
  const std::wstring value = box->GetValue().ToStdWstring();
  return value == GetLangText(kSeparatorTabText) ? std::wstring(L"\t") : value;
}

void MasterProject_Tab2::ShowFileSeparator() {
  const std::wstring path = Value(kDelimitedPath);
  // Without a path there is no file to ask about, and the separator taken from the project stays
  // in the box.
  if (path.empty()) return;
  // The present choice goes in along with the path, so the lookup can take it into account; what
  // comes back replaces it in the box.
  ShowSeparator(SeparatorForTableFile(path, ChosenSeparator()));
}

void MasterProject_Tab2::OnBrowseListFile(wxCommandEvent&) { BrowseInto(kListPath); }
void MasterProject_Tab2::OnRangeCheck(wxCommandEvent&) { UpdateRangeControls(); }

void MasterProject_Tab2::SetControlText(int controlId, const std::wstring& text) {
  if (wxWindow* control = FindWindow(controlId)) control->SetLabel(wxString(text));
}

// An empty result can mean an empty field, a missing control or a control of another class. The
// separator box is a wxComboBox and no wxTextCtrl, which is why it has its own reader.
std::wstring MasterProject_Tab2::Value(int id) const {
  auto* edit = wxDynamicCast(FindWindow(id), wxTextCtrl);
  return edit ? edit->GetValue().ToStdWstring() : std::wstring();
}

void MasterProject_Tab2::SetValue(int id, const std::wstring& text) {
  // ChangeValue, unlike wxTextCtrl::SetValue, sends no text event, so filling a field from code
  // does not look like typing.
  if (auto* edit = wxDynamicCast(FindWindow(id), wxTextCtrl)) edit->ChangeValue(wxString(text));
}

void MasterProject_Tab2::SetTexts() {
  // Pairs of control id and text number. Some numbers serve two controls: 17 both view buttons, 38
  // the database's browse button and the HTML load button.
  const std::pair<int, int> texts[] = {
      {kSourceDelimited, 11}, {kSourceDatabase, 13},     {kDatabaseLabel, 15}, {kBrowseDatabase, 38}, {kTableLabel, 16},
      {kViewTable, 17},       {kConnectionSettings, 34}, {kSourceHtml, 37},    {kLoadHtml, 38},       {kHtmlHint, 39},
      {kHtmlTableLabel, 40},  {kViewHtmlTable, 17},      {kSourceList, 47},    {kRange, 48},          {kRangeHint, 49},
      {kFirstLabel, 50},      {kLastLabel, 51}};
  for (auto [id, n] : texts) SetControlLangText(*this, id, n, 0);
  SetControlLangText(*this, kSeparatorLabel, kSeparatorLabelText, 0);
  SetControlLangText(*this, kBrowseDelimited, 3, 1);
  SetControlLangText(*this, kBrowseList, 3, 1);
}

void MasterProject_Tab2::OnSetActive() {
  // The project's separator the first time; what the user chose after.
  if (!activated_) ShowSeparator(project_.SettingsRecord ? project_.SettingsRecord->Separator : std::wstring());
  // Coming back to the page keeps the source the user chose on it.
  SetSource(activated_ ? currentKind_ : kSourceDelimitedFile);
  // Set after both tests above, since each of them asks whether this is the first time the page is
  // shown.
  activated_ = true;
  UpdateRangeControls();
  SetTexts();
}

// The four radio handlers and OnSetActive all change the source through here, which keeps
// currentKind_ and the enabled controls in step.
void MasterProject_Tab2::SetSource(std::int32_t kind) {
  currentKind_ = kind;
  UpdateSourceControls();
}

// The radio buttons are set here too because OnSetActive chooses a source without a click. With
// kind 2, the HTML controls are enabled, the other three groups are disabled and the third radio
// button is on. Setting a radio button from code sends no event, so this does not call itself
// again.
void MasterProject_Tab2::UpdateSourceControls() {
  const int radios[] = {kSourceDelimited, kSourceDatabase, kSourceHtml, kSourceList};
  for (std::int32_t kind = 0; kind < 4; ++kind) {
    for (int id : KindControls(kind))
      if (wxWindow* control = FindWindow(id)) control->Enable(kind == currentKind_);
    if (auto* radio = wxDynamicCast(FindWindow(radios[kind]), wxRadioButton)) radio->SetValue(kind == currentKind_);
  }
}

// Disabled line fields keep their digits, so ticking the box again brings back the earlier range.
// A missing check box counts as unticked.
void MasterProject_Tab2::UpdateRangeControls() {
  auto* range = wxDynamicCast(FindWindow(kRange), wxCheckBox);
  const bool on = range && range->GetValue();
  for (int id : {kRangeHint, kFirstLabel, kFirstLine, kLastLabel, kLastLine})
    if (wxWindow* control = FindWindow(id)) control->Enable(on);
}

// The pointer is borrowed from importedTables_, which keeps every import while the page lives.
// Null means that nothing is selected.
CTable* MasterProject_Tab2::SelectedHtmlTable() const {
  auto* list = wxDynamicCast(FindWindow(kHtmlTableList), wxChoice);
  if (!list || list->GetSelection() == wxNOT_FOUND) return nullptr;
  return static_cast<CTable*>(list->GetClientData(list->GetSelection()));
}

// Collects the entries of all four sources, not just the current one, and leaves it to
// LeaveRecipientSourcePage to judge them by currentKind and fill choice_. A false result keeps the
// wizard on this page.
bool MasterProject_Tab2::OnKillActive() {
  RecipientSourceFields fields;
  fields.currentKind = currentKind_;
  fields.delimitedPath = Value(kDelimitedPath);
  fields.listPath = Value(kListPath);
  fields.database = Value(kDatabase);
  auto* tables = wxDynamicCast(FindWindow(kTableList), wxChoice);
  if (tables && tables->GetSelection() != wxNOT_FOUND)
    fields.selectedTable = tables->GetString(tables->GetSelection()).ToStdWstring();
  fields.selectedHtmlTable = SelectedHtmlTable();
  auto* range = wxDynamicCast(FindWindow(kRange), wxCheckBox);
  fields.range = range && range->GetValue();
  fields.firstLine = Value(kFirstLine);
  fields.lastLine = Value(kLastLine);
  fields.separator = ChosenSeparator();
  if (!LeaveRecipientSourcePage(fields, project_, choice_)) return false;
  // The separator the file is read with, which may be another than the one chosen.
  if (currentKind_ == kSourceDelimitedFile) ShowSeparator(choice_.separator);
  return true;
}

// Takes one of three routes by the kind of the connection: a file for Access and Excel, the
// chooser dialog for servers, a plain file choice for the rest. Each route that succeeds leaves
// the name in taken, which then goes into the field before the tables are listed.
void MasterProject_Tab2::OnBrowseDatabase(wxCommandEvent&) {
  DbConnectionSettings& settings = ProjectDatabaseSettings(project_);
  const std::wstring typed = Value(kDatabase);
  if (settings.kind != kDbExcel && IsWorkbookFile(typed)) {
    // A workbook written where the database goes is read as the workbook it
    // is: the connection takes the workbook kind, and no server is asked.
    settings.kind = kDbExcel;
    // The field already holds this name, so FillTableList, which reads the field, needs nothing
    // more.
    settings.database = typed;
    FillTableList();
    return;
  }
  const std::int32_t kind = settings.kind;
  std::wstring taken;
  // Leaves the chosen path in taken and returns false when the choice was cancelled, in which case
  // the callers stop without touching the field.
  auto chooseFile = [this, &taken](const std::wstring& filters) {
    const std::wstring title = GetLangText(30);
    taken = BrowseOpenFile(nullptr, filters.c_str(), static_cast<wxWindow*>(this), title.c_str());
    return !taken.empty();
  };
  if (kind == kDbAccess || kind == kDbExcel) {
    // The file the field or the connection names, when it is there; else one is chosen.
    std::error_code missing;
    for (const std::wstring& named : {typed, settings.database})
      if (taken.empty() && !named.empty() &&
          std::filesystem::is_regular_file(std::filesystem::path(WideToUtf8(named)), missing))
        taken = named;
    // The filter is a run of label and pattern strings, each closed by a zero, with one more zero
    // at the very end.
    std::wstring filters;
    const wchar_t* const pairs[][2] = {
        {L"All Microsoft DataBase(*.accdb;*.mdb)", L"*.accdb;*.mdb"},
        {L"Microsoft DataBase 2007(*.accdb)", L"*.accdb"},
        {L"Microsoft DataBase 2000(*.mdb)", L"*.mdb"},
        {L"All Microsoft Excel (*.xls;*.xlsx)", L"*.xls;*.xlsx"},
        {L"Microsoft Excel (*.xls)", L"*.xls"},
        {L"Microsoft Excel XML(*.xlsx)", L"*.xlsx"},
    };
    // Rows 0 to 2 belong to Access and 3 to 5 to Excel: for a workbook i runs from 3 up to end =
    // 6. A new row has to keep both groups at three or change these numbers.
    for (int i = kind == kDbAccess ? 0 : 3, end = i + 3; i < end; ++i) {
      filters += pairs[i][0];
      // The zero has to be pushed as a character, since appending a literal would stop at it and
      // add nothing.
      filters.push_back(L'\0');
      filters += pairs[i][1];
      filters.push_back(L'\0');
    }
    filters.push_back(L'\0');
    if (taken.empty() && !chooseFile(filters)) return;
  } else if (IsServerKind(kind)) {
    DbLoadDlg load(this, languages_, project_.DatabaseLink);
    *load.settings = settings;
    // The databases of the source the field names, which the table list reads too.
    load.settings->database = typed;
    load.kind = kind;
    if (load.DoModal() != wxID_OK) {
      // The field stays, and so does its source: its tables are listed, unless
      // the chooser could not reach it, which it has told.
      if (load.listed) FillTableList();
      return;
    }
    // No database chosen (a server that lists none, or SQLite's file): what
    // the field holds stays; one of a data source is reached through it.
    taken = DatabaseFieldAfterChoice(*load.settings, load.chosenDatabase);
    project_.TableSourceConnection = taken;
  } else if (!chooseFile(GetLangText(28))) {
    return;
  }
  // This has to come before FillTableList, which takes the database from the field and not from
  // the settings.
  SetValue(kDatabase, taken);
  FillTableList();
}

void MasterProject_Tab2::FillTableList() {
  // The database just taken, not the one the settings named before.
  DbConnectionSettings settings = ProjectDatabaseSettings(project_);
  // The settings are a local copy, so listing the tables does not by itself change the database
  // the project's settings name.
  settings.database = Value(kDatabase);
  std::unique_ptr<CDbConnection> connection = OpenDbConnection(project_.DatabaseLink, &settings);
  if (!connection) {
    // A table list the driver could not read has been told by the database box.
    if (!project_.DatabaseLink.openFailure.empty())
      GetNotifier().ShowMessage(project_.DatabaseLink.openFailure, GetLangText(30), kBoxOk | kIconWarning);
    return;
  }
  auto* tables = wxDynamicCast(FindWindow(kTableList), wxChoice);
  // Cleared only once the connection is open, so a failed attempt leaves the earlier entries in
  // the list.
  tables->Clear();
  for (const std::wstring& name : connection->tableNames) tables->Append(wxString(name));
  if (!tables->IsEmpty()) tables->SetSelection(0);
  // The names have been copied into the list by now, and closing here means the connection is not
  // held while the message box below waits for an answer.
  CloseDbConnection(project_.DatabaseLink, *connection);
  // An empty list is not left to speak for itself.
  if (tables->IsEmpty())
    GetNotifier().ShowMessage(FillLanguageText(GetLangText(kNoDatabaseTablesText), {settings.database}),
                              GetLangText(30), kBoxOk | kIconWarning);
}

void MasterProject_Tab2::OnViewDatabaseTable(wxCommandEvent&) {
  auto* tables = wxDynamicCast(FindWindow(kTableList), wxChoice);
  DatabaseTableRequest request;
  request.mode = 0;
  if (tables && tables->GetSelection() != wxNOT_FOUND)
    request.table = tables->GetString(tables->GetSelection()).ToStdWstring();
  request.database = Value(kDatabase);
  DbConnectionSettings& settings = ProjectDatabaseSettings(project_);
  // Written through the reference, unlike in FillTableList: viewing a table also makes the field's
  // database the one the project's settings name.
  settings.database = request.database;
  request.kind = settings.kind;
  request.project = &project_;
  request.current = languages_.current;
  request.fallback = languages_.fallback;
  ShowDatabaseTable(this, request);
}

void MasterProject_Tab2::OnConnectionSettings(wxCommandEvent&) {
  DbConnectionSettings& settings = ProjectDatabaseSettings(project_);
  CDbConnectDlg dialog(this, languages_, project_.DatabaseLink);
  // The dialog edits the project's settings themselves through this pointer, and the field is
  // brought up to date from them after OK.
  dialog.settings = &settings;
  if (dialog.DoModal() != wxID_OK) return;
  SetValue(kDatabase, dialog.settings->database);
}

// A source written in the field is used as it is; an empty field opens the file chooser first. The
// table list changes only when the import has found at least one table.
void MasterProject_Tab2::OnLoadHtml(wxCommandEvent&) {
  std::wstring source = Value(kHtmlSource);
  if (source.empty()) {
    const std::wstring filters = GetLangText(41);
    const std::wstring title = GetLangText(42);
    source = BrowseOpenFile(nullptr, filters.c_str(), nullptr, title.c_str());
    if (source.empty()) return;
    SetValue(kHtmlSource, source);
  }
  // A page that could not be had has been told already: one box is enough.
  std::optional<HtmlTableList> imported = TryImportHtmlTable(source);
  if (!imported) return;
  importedTables_.push_back(std::move(*imported));
  // The reference is good until the next import adds to the vector. The list entries last longer,
  // because the tables sit behind smart pointers and do not move when the vector grows.
  const HtmlTableList& found = importedTables_.back();
  if (found.empty()) {
    GetNotifier().ShowMessage(GetLangText(43), GetLangText(44), kBoxOk | kIconWarning);
    return;
  }
  auto* list = wxDynamicCast(FindWindow(kHtmlTableList), wxChoice);
  list->Clear();
  for (const auto& table : found) list->Append(wxString(table->caption.value_or(L"")), table.get());
  // Entry 0 exists because an import without tables has returned above.
  list->SetSelection(0);
}

void MasterProject_Tab2::OnViewHtmlTable(wxCommandEvent&) {
  DatabaseTableRequest request;
  request.mode = 2;
  // Null when nothing is selected; otherwise the table stays owned by importedTables_ and is lent
  // for the call.
  request.given = SelectedHtmlTable();
  request.project = &project_;
  request.current = languages_.current;
  request.fallback = languages_.fallback;
  ShowDatabaseTable(this, request);
}
