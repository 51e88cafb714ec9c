/*
 * Carries out the main window's commands on the recipient list, the message editor and the lists
 * of received and filtered mail. Recipients exist twice, as rows of the list control and as cells
 * of the project's table, and the editing commands change both under the same row and column
 * index. Mail rows are paired by index with a vector of file paths in the application state, and
 * the delete commands remove row, path and file together. Removed recipient rows go onto a stack
 * that RestoreRows takes back from the top; filling the list with another table empties that
 * stack.
 */
#include "shell/ui/RecipientListCommands.h"

#include <wx/listctrl.h>
#include <wx/utils.h>
#include <wx/textentry.h>

#include <algorithm>
#include <numeric>
#include <optional>

#include "datasource/ui/AddTableDlg.h"
#include "datasource/ui/DBTableDlg.h"
#include "editors/ui/ExtEdit.h"
#include "foundation/AnsiText.h"
#include "foundation/FileDialogs.h"
#include "foundation/Files.h"
#include "foundation/Services.h"
#include "foundation/ThreadAllocationModes.h"
#include "foundation/UserTextFiles.h"
#include "foundation/ui/ListControlView.h"
#include "foundation/ui/WxText.h"
#include "message/CMailMessage.h"
#include "platform/CurrentThread.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CTable.h"
#include "shell/ApplicationState.h"
#include "shell/CommandTexts.h"
#include "shell/ListCommandSteps.h"
#include "shell/MainWindowCommands.h"
#include "shell/UnsavedWorkTexts.h"
#include "shell/MenuCommandIds.h"
#include "shell/StoredMailLists.h"
#include "transport/StoredMessages.h"
#include "shell/ui/CCorvantDlg.h"
#include "shell/ui/CDblDialogPrompt.h"
#include "shell/ui/CorvantMainTab1.h"
#include "shell/ui/CToLineDlg.h"
#include "foundation/LanguageText.h"
#include "shell/ui/CorvantMainTab3.h"
#include "foundation/ui/PromptDlg.h"

using vellamora::GetApplicationState;
using vellamora::GetNotifier;

namespace {

// Texts of the window section "main".
constexpr int kAddMessageFilterText = 15;
constexpr int kConfirmCaptionText = 53;
constexpr int kClearTableQuestionText = 58;
// A column the user adds is this wide.
constexpr int kNewColumnWidth = 150;

CProject* OpenProject() { return GetApplicationState().project.get(); }

// Makes a terminated copy with new[], because SetCellText takes a raw pointer. The callers here
// hand the copy over and do not free it. An empty text gives a buffer of one terminator, not null.
wchar_t* NewText(const std::wstring& text) {
  auto* copy = new wchar_t[text.size() + 1];
  std::copy(text.begin(), text.end(), copy);
  copy[text.size()] = L'\0';
  return copy;
}

// The first selected row wins over the focused one, and -1 means there is neither. With rows 2 and
// 5 selected and the focus on 7, the answer is 2.
long SelectionMarkOf(wxListCtrl* list) {
  const long selected = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  return selected != -1 ? selected : list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
}

void MarkTableChanged() {
  if (CProject* project = OpenProject()) {
    project->TableChanged = 1;
    project->Saved = 0;
  }
}

// Only the first percent sign is replaced, so "Delete % files?" with 3 becomes "Delete 3 files?".
// A text without the sign comes back unchanged.
std::wstring WithCount(std::wstring text, std::size_t count) {
  if (const auto mark = text.find(L'%'); mark != std::wstring::npos) text.replace(mark, 1, std::to_wstring(count));
  return text;
}

}  // namespace

// The two-value prompt is built once and reused; OnAddRecipient therefore sets its caption and
// labels before each showing.
RecipientListCommands::RecipientListCommands(CCorvantDlg& window)
    : window_(window), twoValuePrompt_(std::make_unique<CDblDialogPrompt>(&window)) {
  const auto& app = GetApplicationState();
  texts_.LoadWindowTexts(vellamora::kCommandTextsSection, app.currentLanguage, app.defaultLanguage);
}

// Defaulted here, where CDblDialogPrompt is a complete type, which the unique_ptr needs in order
// to delete it.
RecipientListCommands::~RecipientListCommands() = default;

// The cast gives null when the page is absent or of another class, so callers test the result
// before using it.
CorvantMainTab1* RecipientListCommands::SendingTab() const {
  return dynamic_cast<CorvantMainTab1*>(window_.Page(vellamora::kSendingTab));
}

wxListCtrl* RecipientListCommands::RecipientList() const {
  CorvantMainTab1* tab = SendingTab();
  return tab ? tab->RecipientList() : nullptr;
}

// Null for the sending tab, and for the filtering tab while the window has none. Callers must test
// for that before they pass a row on to DeleteMailRow.
wxListCtrl* RecipientListCommands::MailList(vellamora::MainTab page) const {
  if (page == vellamora::kReceivingTab) return window_.ReceivedList();
  if (page == vellamora::kFilteringTab && window_.FilteringTab()) return window_.FilteringTab()->FilteredList();
  return nullptr;
}

// Entry i is the file behind row i of the page's list: FillMailList sets up that pairing and
// DeleteMailRow keeps it. The sending tab has no such vector and gives null.
std::vector<std::wstring>* RecipientListCommands::MailPaths(vellamora::MainTab page) const {
  auto& app = GetApplicationState();
  if (page == vellamora::kReceivingTab) return &app.receivedMailPaths;
  if (page == vellamora::kFilteringTab) return &app.filteredMailPaths;
  return nullptr;
}

// The notebook's page index is cast straight to the enum, so the MainTab values have to follow the
// order of the pages. Without a page switcher the sending tab is assumed.
vellamora::MainTab RecipientListCommands::ShownPage() const {
  return window_.PageSwitcher() ? static_cast<vellamora::MainTab>(window_.PageSwitcher()->GetCurrentPage())
                                : vellamora::kSendingTab;
}

bool RecipientListCommands::ConfirmFileDeletion(std::size_t count, const std::wstring& where) const {
  // The folder comes from the project, which may have come from someone else: the user sees where files go.
  const std::wstring question =
      WithCount(texts_.GetLangText(vellamora::kDeleteMailFilesQuestionText), count) + L"\r\n" + where;
  // No is the default button and only an explicit Yes counts, so Enter pressed by habit or a
  // closed box deletes nothing.
  return GetNotifier().ShowMessage(question, window_.GetLangText(kConfirmCaptionText),
                                   vellamora::kBoxYesNo | vellamora::kIconQuestion | vellamora::kDefaultButton2) ==
         vellamora::kAnswerYes;
}

bool RecipientListCommands::ConfirmRemovingAllRows() const {
  return GetNotifier().ShowMessage(
             window_.GetLangText(kClearTableQuestionText), window_.GetLangText(kConfirmCaptionText),
             vellamora::kBoxYesNo | vellamora::kIconQuestion | vellamora::kDefaultButton2) == vellamora::kAnswerYes;
}

// The rows must come in ascending order without duplicates, since the list is emptied from the
// back of this vector. All of them together form one removal, which a single RestoreRows call
// brings back.
void RecipientListCommands::RemoveRecipientRows(wxListCtrl* list, const std::vector<int>& rows) {
  // The shown texts are copied before any row goes, because RestoreRows puts back what the list
  // displayed and cannot read it later.
  std::vector<std::vector<std::wstring>> shown;
  for (const int row : rows) {
    std::vector<std::wstring> texts;
    for (int column = 0; column < list->GetColumnCount(); ++column)
      texts.push_back(list->GetItemText(row, column).ToStdWstring());
    shown.push_back(std::move(texts));
  }
  // Recipients taken from the list are not mailed: the table loses them too.
  if (CProject* project = OpenProject()) {
    // The stack belongs to one project. The first removal made in another one drops the older
    // entries, whose positions count rows of a different table.
    if (removedFrom_ != project) removedRows_.clear();
    removedFrom_ = project;
    removedRows_.push_back(vellamora::RemoveRecipientRows(project->Recipients, rows, std::move(shown)));
    MarkTableChanged();
  }
  // A count equal to the whole list means that every row goes, and one call then replaces the
  // single deletions.
  if (static_cast<int>(rows.size()) == list->GetItemCount()) {
    list->DeleteAllItems();
  } else {
    // Deleting from the last row back keeps the earlier positions valid. With rows 1 and 3,
    // deleting 1 first would move the old row 3 to position 2, and the second deletion would hit
    // the wrong recipient.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) list->DeleteItem(*row);
  }
  window_.UpdateUndoRedoState();
}

void RecipientListCommands::RemoveAllRecipientRows() {
  wxListCtrl* list = RecipientList();
  if (!list || list->GetItemCount() == 0 || !ConfirmRemovingAllRows()) return;
  // The full index range, 0 to 4 for five rows, goes through the same path as a single deletion,
  // so clearing the table can be undone in one step.
  std::vector<int> rows(static_cast<std::size_t>(list->GetItemCount()));
  std::iota(rows.begin(), rows.end(), 0);
  RemoveRecipientRows(list, rows);
}

// Entries are pushed only after removedFrom_ has been set to an open project. With a non-empty
// stack, the comparison therefore also proves that a project is open, and RestoreRows relies on
// this when it dereferences OpenProject().
bool RecipientListCommands::CanRestoreRows() const {
  return !removedRows_.empty() && removedFrom_ == OpenProject() && RecipientList();
}

bool RecipientListCommands::RestoreRows() {
  if (!CanRestoreRows()) return false;
  wxListCtrl* list = RecipientList();
  // The latest removal has to come back first: an entry's positions count the rows as they stood
  // just before that removal, so they fit only after later removals have been undone.
  const vellamora::RemovedRecipientRows removed = std::move(removedRows_.back());
  removedRows_.pop_back();
  vellamora::RestoreRecipientRows(OpenProject()->Recipients, removed);
  // The old selection is cleared first, so that afterwards just the restored rows are marked. Each
  // search continues from the row just cleared and ends with -1.
  for (long row = SelectionMarkOf(list); row >= 0; row = list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
  for (const auto& row : removed.rows) {
    // The position is capped at the current item count. In a list of 4 items a kept position of 6
    // becomes 4, which puts the row at the end.
    const long item = list->InsertItem(std::min<long>(row.position, list->GetItemCount()), wxString());
    // A column added since the removal has no kept text, so its cell stays blank; kept texts
    // beyond the present columns are passed over.
    for (int column = 0; column < list->GetColumnCount() && column < static_cast<int>(row.shown.size()); ++column)
      list->SetItem(item, column, ToWx(row.shown[static_cast<std::size_t>(column)]));
    list->SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  }
  if (!removed.rows.empty()) SelectRow(list, removed.rows.front().position);
  MarkTableChanged();
  window_.UpdateUndoRedoState();
  return true;
}

// Gives an empty text for a page without paths or a row outside the vector, so the confirmation
// can still be built.
std::wstring RecipientListCommands::MailPathOfRow(vellamora::MainTab page, long row) const {
  const std::vector<std::wstring>* paths = MailPaths(page);
  return paths && row >= 0 && row < static_cast<long>(paths->size()) ? (*paths)[static_cast<std::size_t>(row)]
                                                                     : std::wstring();
}

// A row outside the list is ignored, so callers may pass a position worked out after a deletion
// even when the list is now empty.
void RecipientListCommands::SelectRow(wxListCtrl* list, long row) {
  if (row < 0 || row >= list->GetItemCount()) return;
  list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  list->EnsureVisible(row);
}

void RecipientListCommands::OnAddFile() {
  if (CorvantMainTab1* tab = SendingTab()) tab->OnAddFile();
}

// Makes no checks of its own on list or paths: the page must be a mail page whose list exists, and
// the row must be one of its items. A row beyond the end of the paths loses only its list item.
void RecipientListCommands::DeleteMailRow(vellamora::MainTab page, long row) {
  wxListCtrl* list = MailList(page);
  std::vector<std::wstring>* paths = MailPaths(page);
  list->DeleteItem(row);
  if (row < static_cast<long>(paths->size())) {
    // A file that cannot be deleted stays; its row and path go all the same.
    vellamora::DeleteStoredMailFile((*paths)[static_cast<std::size_t>(row)]);
    // The path is erased only after the file deletion has used it, and erasing it moves later
    // paths up just as the list moved its rows.
    paths->erase(paths->begin() + row);
  }
}

// On the sending tab the command is passed to the tab itself. On the mail tabs it deletes the
// marked mail with its file after a question and, unlike OnDeleteRow, selects no row afterwards.
void RecipientListCommands::OnDeleteFile() {
  const vellamora::MainTab page = ShownPage();
  if (page == vellamora::kSendingTab) {
    if (CorvantMainTab1* tab = SendingTab()) tab->OnDeleteFile();
    return;
  }
  wxListCtrl* list = MailList(page);
  if (!list) return;
  const long row = SelectionMarkOf(list);
  if (row < 0 || !ConfirmFileDeletion(1, MailPathOfRow(page, row))) return;
  DeleteMailRow(page, row);
}

void RecipientListCommands::OnAddRecipient() {
  wxListCtrl* list = RecipientList();
  CProject* project = OpenProject();
  if (!list || !project) return;
  const auto& app = GetApplicationState();
  LangWindow texts;
  const std::wstring caption = texts.LoadWindowTexts(L"newaddress", app.currentLanguage, app.defaultLanguage);
  twoValuePrompt_->SetCaption(caption);
  twoValuePrompt_->SetLabels(texts.GetLangText(0), texts.GetLangText(1));
  if (twoValuePrompt_->DoPrompt() != kPromptOk) return;
  const auto& settings = *project->SettingsRecord;
  // The index of the new list row also addresses the table below, so list and table must have had
  // equally many rows before.
  const long row = list->InsertItem(list->GetItemCount(), wxString());
  const int nameColumn = settings.NameColumnIndex, emailColumn = settings.EMailColumnIndex;
  // The project's column indexes may lie outside the list, for example -1, and the text is then
  // not shown.
  if (nameColumn >= 0 && nameColumn < list->GetColumnCount())
    list->SetItem(row, nameColumn, ToWx(twoValuePrompt_->FirstResult()));
  if (emailColumn >= 0 && emailColumn < list->GetColumnCount())
    list->SetItem(row, emailColumn, ToWx(twoValuePrompt_->SecondResult()));
  CTable& table = project->Recipients;
  table.AddRow(-1);
  table.SetCellText(static_cast<int>(row), nameColumn, NewText(twoValuePrompt_->FirstResult()));
  table.SetCellText(static_cast<int>(row), emailColumn, NewText(twoValuePrompt_->SecondResult()));
  MarkTableChanged();
}

void RecipientListCommands::OnAddColumn() {
  wxListCtrl* list = RecipientList();
  CProject* project = OpenProject();
  if (!list || !project) return;
  const auto& app = GetApplicationState();
  LangWindow texts;
  const std::wstring caption = texts.LoadWindowTexts(L"newfield", app.currentLanguage, app.defaultLanguage);
  PromptDlg prompt(&window_);
  if (prompt.DoPrompt(caption, L"") != kPromptOk) return;
  const std::wstring name = prompt.Result();
  // The new name goes to the end of the list's columns, the saved captions and the table. All
  // three need it, because they are matched by index and not by name.
  list->InsertColumn(list->GetColumnCount(), ToWx(name), wxLIST_FORMAT_LEFT, kNewColumnWidth);
  vellamora::ShowLastColumn(list);
  project->SettingsRecord->ColumnCaptions.push_back(name);
  // The send job takes the columns' names from the list and the cells from
  // the table by the same index: the table gets the column too.
  project->Recipients.AddColumn(name);
  MarkTableChanged();
}

void RecipientListCommands::OnAddMessage() {
  CProject* project = OpenProject();
  CorvantMainTab1* tab = SendingTab();
  if (!project || !tab) return;
  const std::wstring filters = window_.GetLangText(kAddMessageFilterText);
  const std::wstring title = texts_.GetLangText(vellamora::kAddMessageTitleText);
  wxWindow* owner = &window_;
  const std::wstring path = BrowseOpenFile(nullptr, filters.c_str(), owner, title.c_str());
  // No chosen path, or a file of length zero, ends the command before anything is asked or
  // changed.
  if (path.empty() || GetFileLengthW(path.c_str()) == 0) return;
  // Edits not saved yet are asked about; the load itself is one step Undo takes back.
  if (project->MessageChanged) {
    const auto& app = GetApplicationState();
    LangWindow texts;
    const std::wstring caption =
        texts.LoadWindowTexts(vellamora::kUnsavedWorkTextsSection, app.currentLanguage, app.defaultLanguage);
    // Only the last part of the path goes into the question, so letters/may.html is shown as
    // may.html.
    const std::wstring name = vellamora::Utf8ToWide(vellamora::OsPathFromWide(path.c_str()).filename().string());
    const std::wstring question =
        vellamora::FillLanguageText(texts.GetLangText(vellamora::kReplaceEditedMessageText), {name});
    if (GetNotifier().ShowMessage(question, caption,
                                  vellamora::kBoxYesNo | vellamora::kIconWarning | vellamora::kDefaultButton2) !=
        vellamora::kAnswerYes)
      return;
  }
  LoadMessageFile(path);
}

// An HTML file is loaded through CMailMessage, which supplies the text and the lists of problems;
// any other file is read as plain text. Both then take the same way into the editor. A plain file
// that cannot be read returns before the project or editor is touched.
void RecipientListCommands::LoadMessageFile(const std::wstring& path) {
  CProject* project = OpenProject();
  CorvantMainTab1* tab = SendingTab();
  if (!project || !tab) return;
  const bool html = vellamora::IsHtmlMessageFile(path);
  std::wstring text;
  CMailMessage message;
  if (html) {
    message.LoadHtmlFile(path);
    text = std::move(message.PackedHtml);
  } else if (std::optional<std::wstring> read = vellamora::ReadUserTextFile(path)) {
    text = std::move(*read);
  } else {
    return;  // the file box has said why; the message stays as it was
  }
  vellamora::ExtEdit* editor = tab->MessageEditor();
  if (!editor) return;
  // The load is recorded together with the project it changed, because undoing it in the editor
  // has to reach the project as well. EditorStepUndone and EditorStepRedone pass those steps on to
  // the same object.
  messageLoads_.Load(*project, editor->Editor(), text, path, html);
  editor->RefreshLayout();
  editor->Refresh();
  window_.UpdateUndoRedoState();
  // Said when the page comes, not first when its mailing goes.
  if (!message.UnreadablePlaces.empty())
    GetNotifier().ShowMessage(vellamora::FillLanguageText(texts_.GetLangText(vellamora::kPageUnreadableText),
                                                          {path, message.UnreadablePlaces}),
                              texts_.GetLangText(vellamora::kPageUnreadableCaptionText),
                              vellamora::kBoxOk | vellamora::kIconWarning);
  std::wstring filesLeftOut;
  // Files left out and files missing share one box. Each non-empty list adds its own paragraph,
  // with a blank line between them when both occur; if both are empty, no box appears.
  for (const auto& [files, told] : {std::pair{&message.OutsideFiles, vellamora::kPageFilesLeftOutText},
                                    std::pair{&message.MissingFiles, vellamora::kPageFilesMissingText}})
    if (!files->empty())
      filesLeftOut += (filesLeftOut.empty() ? L"" : L"\n\n") +
                      vellamora::FillLanguageText(texts_.GetLangText(told), {path, FileListLines(*files)});
  if (!filesLeftOut.empty())
    GetNotifier().ShowMessage(filesLeftOut, texts_.GetLangText(vellamora::kPageFilesLeftOutCaptionText),
                              vellamora::kBoxOk | vellamora::kIconWarning);
}

// Actions are handed on unfiltered, not just those that came from a message load; without an open
// project they are dropped.
void RecipientListCommands::EditorStepUndone(const vellamora::UndoAction& action) {
  if (CProject* project = OpenProject()) messageLoads_.Undone(*project, action);
}

void RecipientListCommands::EditorStepRedone(const vellamora::UndoAction& action) {
  if (CProject* project = OpenProject()) messageLoads_.Redone(*project, action);
}

void RecipientListCommands::OnAddTable() {
  CProject* project = OpenProject();
  if (!project) return;
  const auto& app = GetApplicationState();
  AddTableDlg dialog(&window_, {app.currentLanguage, app.defaultLanguage}, *project);
  if (dialog.DoModal() != wxID_OK) return;
  ThreadAllocationModes& modes = ProcessAllocationModes();
  // The process heap mode holds for this thread only while the table is brought in. The pop
  // depends on the push having succeeded, since otherwise it would take away a mode that someone
  // else had set.
  const bool pushed = PushThreadAllocationMode(modes, vellamora::CurrentThreadId(), kProcessHeapKind, nullptr);
  AddTable(dialog.Kept());
  if (pushed) PopThreadAllocationMode(modes, vellamora::CurrentThreadId());
}

void RecipientListCommands::OnTableEditMode() {
  CProject* project = OpenProject();
  if (!project) return;
  if (!tableDialog_) {
    const auto& app = GetApplicationState();
    // Its table comes from the project of each run; the data source it never reads here.
    tableDialog_ = new DBTableDlg(&window_, app.currentLanguage, app.defaultLanguage, nullptr, nullptr);
  }
  // Mode and table are set before every showing because the dialog is kept between runs, and a
  // different project may be open by then.
  tableDialog_->mode = DBTableDlg::kTableSource;
  tableDialog_->tableSource = &project->Recipients;
  if (tableDialog_->DoModal() != wxID_OK) return;
  vellamora::TableDialogTexts texts;
  if (vellamora::TakeTableDialogTexts(texts)) ApplyEditedTable(texts);
}

// Writes the edited texts back over the part that grid and target have in common, so it adds no
// rows or columns. With 12 rows of texts and 10 in the list, the last 2 are ignored. List and
// table are measured separately, as their sizes may differ.
void RecipientListCommands::ApplyEditedTable(const vellamora::TableDialogTexts& texts) {
  // The grid shows an empty cell as one blank; the recipient keeps it empty.
  auto cellText = [&texts](std::size_t row, std::size_t column) {
    const std::wstring& text = texts.rows[row][column];
    return text == L" " ? std::wstring() : text;
  };
  if (wxListCtrl* list = RecipientList()) {
    const long rows = std::min<long>(list->GetItemCount(), static_cast<long>(texts.rows.size()));
    for (long r = 0; r < rows; ++r) {
      const auto& cells = texts.rows[static_cast<std::size_t>(r)];
      const int columns = std::min<int>(list->GetColumnCount(), static_cast<int>(cells.size()));
      for (int c = 0; c < columns; ++c) list->SetItem(r, c, ToWx(cellText(r, c)));
    }
  }
  // The send job mails the table's cells: they take the same texts as the list.
  CProject* project = OpenProject();
  if (!project) return;
  CTable& table = project->Recipients;
  bool changed = false;
  const int rows = std::min<int>(table.GetRowCount(), static_cast<int>(texts.rows.size()));
  for (int r = 0; r < rows; ++r) {
    const auto& cells = texts.rows[static_cast<std::size_t>(r)];
    const int columns = std::min<int>(table.GetColumnCount(), static_cast<int>(cells.size()));
    for (int c = 0; c < columns; ++c) {
      const CTableCell* cell = table.GetCell(r, c);
      const std::wstring text = cellText(r, c);
      // A missing cell and a cell without text both count as empty here. Equal texts are skipped,
      // so pressing OK without an edit neither replaces cells nor marks the project unsaved.
      if ((cell && cell->text ? std::wstring(cell->text) : std::wstring()) == text) continue;
      table.SetCellText(r, c, NewText(text));
      changed = true;
    }
  }
  if (changed) MarkTableChanged();
}

// Returns false when no project is open or the table could not be brought in; the shown list is
// then left as it was. Success refills the list, which also drops the rows kept for undo.
bool RecipientListCommands::AddTable(const vellamora::TableSourceChoice& choice) {
  CProject* project = OpenProject();
  if (!project) return false;
  vellamora::RecipientTableOutcome outcome;
  {
    // A large table keeps the window busy while it is read and listed.
    wxBusyCursor busy;
    outcome = vellamora::BringRecipientTable(*project, choice);
    if (outcome.done) FillRecipientList(outcome.list);
  }
  return outcome.done;
}

void RecipientListCommands::OnGoToRow() {
  wxListCtrl* list = RecipientList();
  CProject* project = OpenProject();
  if (!list || !project) return;
  CToLineDlg dialog(&window_);
  // An empty list ends the command silently, even when a row or an address was entered.
  if (dialog.DoModal() != kPromptOk || list->GetItemCount() == 0) return;
  const int emailColumn = project->SettingsRecord->EMailColumnIndex;
  // An address shown as a blank is an empty one: the check passes over it.
  const vellamora::RecipientListContents data =
      vellamora::RecipientListData(RecipientListContentsOfWindow(), project->Recipients);
  std::vector<std::wstring> cells;
  // Each row contributes exactly one entry, an empty one if it is too short or no address column
  // is set. Skipping such rows would shift the indexes, and the target found below is used as a
  // list row.
  for (const auto& row : data.rows)
    cells.push_back(emailColumn >= 0 && static_cast<std::size_t>(emailColumn) < row.size() ? row[emailColumn]
                                                                                           : std::wstring());
  const int target = vellamora::GoToRowTarget(cells, dialog.Row(), dialog.Text(), dialog.Checked());
  if (target < 0) {
    // A number or an address that names no row says so, rather than leaving the list as it was.
    std::wstring message;
    // A row number takes precedence over a text. The box names the number asked for and the count
    // taken under the same checkbox state as the search. With neither a number nor a text, nothing
    // is said.
    if (dialog.Row() >= 0) {
      message = vellamora::FillLanguageText(
          dialog.GetLangText(dialog.Checked() ? CToLineDlg::kNoAddressedRowText : CToLineDlg::kNoRowText),
          {std::to_wstring(dialog.Row()), std::to_wstring(vellamora::GoToRowCount(cells, dialog.Checked()))});
    } else if (!dialog.Text().empty()) {
      message = vellamora::FillLanguageText(dialog.GetLangText(CToLineDlg::kNoAddressText), {dialog.Text()});
    }
    if (!message.empty())
      GetNotifier().ShowMessage(message, dialog.GetTitle().ToStdWstring(),
                                vellamora::kBoxOk | vellamora::kIconInformation);
    return;
  }
  // SelectRow only adds to a selection, so the old marks have to go first or several rows would
  // stay selected.
  for (long row = SelectionMarkOf(list); row >= 0; row = list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
  SelectRow(list, target);
  list->SetFocus();
}

void RecipientListCommands::OnClearTable() { RemoveAllRecipientRows(); }

void RecipientListCommands::OnDeleteRow() {
  const vellamora::MainTab page = ShownPage();
  wxListCtrl* list = page == vellamora::kSendingTab ? RecipientList() : MailList(page);
  if (!list) return;
  const long row = SelectionMarkOf(list);
  if (row < 0) return;
  // A recipient row goes without a question because RestoreRows can bring it back. A mail row
  // takes its file along, so it is confirmed first.
  if (page == vellamora::kSendingTab) {
    RemoveRecipientRows(list, {static_cast<int>(row)});
  } else {
    if (!ConfirmFileDeletion(1, MailPathOfRow(page, row))) return;
    DeleteMailRow(page, row);
  }
  // The next selection is worked out from the old row and the count left after the deletion, so
  // this has to come last.
  SelectRow(list, vellamora::SelectionAfterDelete(row, list->GetItemCount()));
}

void RecipientListCommands::OnDeleteAllRows() {
  const vellamora::MainTab page = ShownPage();
  if (page == vellamora::kSendingTab) {
    RemoveAllRecipientRows();
    return;
  }
  wxListCtrl* list = MailList(page);
  std::vector<std::wstring>* paths = MailPaths(page);
  // The list is tested first: a page that has one also has paths, which makes the dereference
  // after it valid. Paths without shown rows still go ahead, as their files can be deleted all the
  // same.
  if (!list || (paths->empty() && list->GetItemCount() == 0)) return;
  // The parent folder of the first path is the one named in the question. Rows without any paths
  // give an empty folder and a count of 0.
  const std::wstring folder =
      paths->empty() ? std::wstring()
                     : vellamora::Utf8ToWide(vellamora::OsPathFromWide(paths->front().c_str()).parent_path().string());
  if (!ConfirmFileDeletion(paths->size(), folder)) return;
  list->DeleteAllItems();
  for (const std::wstring& path : *paths) vellamora::DeleteStoredMailFile(path);
  paths->clear();
}

// Only the shown rows go; the files and their paths stay.
void RecipientListCommands::OnClearReceivedList() {
  if (wxListCtrl* list = MailList(vellamora::kReceivingTab)) list->DeleteAllItems();
}

namespace {

// Replaces rows and paths together from one reading of the folder, so that row i and path i name
// the same mail. The list is hidden meanwhile, which spares a repaint for each inserted row.
void FillMailList(wxListCtrl* list, std::vector<std::wstring>& paths, const std::filesystem::path& folder) {
  list->DeleteAllItems();
  paths.clear();
  vellamora::StoredMailList stored = vellamora::ListStoredMail(folder);
  list->Hide();
  for (std::size_t i = 0; i < stored.rows.size(); ++i) {
    const auto& cells = stored.rows[i];
    // Every stored row must have at least one cell, since the first is read unchecked; the loop
    // below limits the others to the columns present.
    const long row = list->InsertItem(list->GetItemCount(), ToWx(cells[0]));
    for (int column = 1; column < std::min(list->GetColumnCount(), static_cast<int>(cells.size())); ++column)
      list->SetItem(row, column, ToWx(cells[static_cast<std::size_t>(column)]));
  }
  paths = std::move(stored.paths);
  list->Show();
}

}  // namespace

// The changed flag keeps repeated calls from reading the folder again. It is cleared only after
// the fill, so a call made while the list does not exist yet leaves the reading pending.
void RecipientListCommands::LoadStoredMailList() {
  CProject* project = OpenProject();
  wxListCtrl* list = MailList(vellamora::kReceivingTab);
  if (!project || !list || !project->SettingsRecord->ReceiveFolderChanged) return;
  FillMailList(list, GetApplicationState().receivedMailPaths, vellamora::StoredMailFolder(*project->SettingsRecord));
  project->SettingsRecord->ReceiveFolderChanged = 0;
}

// Works like LoadStoredMailList with a flag and a path vector of its own, so either folder can be
// reread without the other.
void RecipientListCommands::LoadFilteredMailList() {
  CProject* project = OpenProject();
  wxListCtrl* list = MailList(vellamora::kFilteringTab);
  if (!project || !list || !project->SettingsRecord->FilteredFolderChanged) return;
  FillMailList(list, GetApplicationState().filteredMailPaths, vellamora::FilteredMailFolder(*project->SettingsRecord));
  project->SettingsRecord->FilteredFolderChanged = 0;
}

void RecipientListCommands::FillRecipientList(const vellamora::ShownRecipientList& contents) {
  wxListCtrl* list = RecipientList();
  if (!list) return;
  // Rows deleted from another table have no place in this one.
  removedRows_.clear();
  list->Hide();
  // ClearAll removes the columns as well as the rows, so the new columns must be inserted before
  // any cell text is set.
  list->ClearAll();
  const std::vector<std::wstring>& columns = contents.Columns();
  for (std::size_t c = 0; c < columns.size(); ++c)
    list->InsertColumn(static_cast<long>(c), ToWx(columns[c]), wxLIST_FORMAT_LEFT);
  auto text = [&contents](std::size_t row, std::size_t column) {
    const std::wstring_view shown = contents.Text(row, column);
    // The length is passed along because a string view need not end in a terminator.
    return wxString(shown.data(), shown.size());
  };
  for (std::size_t r = 0; r < contents.RowCount(); ++r) {
    const std::size_t values = contents.ValueCount(r);
    // A row without values still gets an empty item; leaving it out would shift every later row
    // against the table.
    const long row = list->InsertItem(static_cast<long>(r), values == 0 ? wxString() : text(r, 0));
    for (std::size_t c = 1; c < std::min(values, columns.size()); ++c)
      list->SetItem(row, static_cast<long>(c), text(r, c));
  }
  list->Show();
  // The columns share the list's width equally in whole pixels: 1000 pixels over 3 columns gives
  // 333 each.
  if (const auto count = static_cast<int>(columns.size()); count > 0)
    for (int c = 0; c < count; ++c) list->SetColumnWidth(c, list->GetSize().x / count);
}

// Reads the texts back as the list shows them, blanks included, so a caller that needs real values
// has to match them with the table, as OnGoToRow does. Every row has as many cells as there are
// columns, and without a list the result is empty.
vellamora::RecipientListContents RecipientListCommands::RecipientListContentsOfWindow() const {
  vellamora::RecipientListContents contents;
  wxListCtrl* list = RecipientList();
  if (!list) return contents;
  for (int c = 0; c < list->GetColumnCount(); ++c) {
    wxListItem item;
    // GetColumn fills in only what the mask asks for, so without this line the caption would come
    // back empty.
    item.SetMask(wxLIST_MASK_TEXT);
    list->GetColumn(c, item);
    contents.columns.push_back(item.GetText().ToStdWstring());
  }
  for (long r = 0; r < list->GetItemCount(); ++r) {
    auto& row = contents.rows.emplace_back();
    for (int c = 0; c < list->GetColumnCount(); ++c) row.push_back(list->GetItemText(r, c).ToStdWstring());
  }
  return contents;
}
