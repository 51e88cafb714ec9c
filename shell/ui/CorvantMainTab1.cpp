/*
 * Builds and runs the tab with the recipient list, the file list, the subject, the message editor
 * and the report list. The open project in the application state is the record behind it:
 * RefreshFromProject copies it into the controls, and the editing handlers write back to it and
 * clear its Saved flag. CreateFromTemplate has to come first, since it makes the controls the
 * other methods use. A choice from the insert menu passes through OnMenuCommand to InsertField,
 * which puts the field into the message at the caret.
 */
#include "shell/ui/CorvantMainTab1.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "editors/ui/ExtEdit.h"
#include "foundation/CLanguageItem.h"
#include "foundation/Clipboard.h"
#include "foundation/FileDialogs.h"
#include "foundation/Services.h"
#include "foundation/ui/ListControlView.h"
#include "foundation/ui/WxClipboard.h"
#include "foundation/ui/WxText.h"
#include "message/CMailMessage.h"
#include "platform/Utf8.h"
#include "shell/ApplicationState.h"
#include "shell/MainWindowCommands.h"
#include "shell/SendingTabFields.h"
#include "shell/ui/CCorvantDlg.h"
#include "shell/ui/RecipientListCommands.h"
#include "shell/ui/CommandIds.h"
#include "foundation/ui/PromptDlg.h"

using vellamora::CommandOfWxId;
using vellamora::GetApplicationState;
using vellamora::WxIdOfCommand;

namespace {

// Texts of the window section "main".
constexpr int kAddFileFilterText = 41;
constexpr int kAddFileTitleText = 68;
constexpr int kRemoveFileQuestionText = 69;
constexpr int kRemoveFileCaptionText = 70;
constexpr int kColumnsSubmenuText = 76;
constexpr int kBuiltInSubmenuText = 77;
constexpr int kVariableNameCaptionText = 93;
constexpr int kVariablesSubmenuText = 109;
constexpr int kInsertTipText = 113;
// The first of three texts in a row: BuildMenus adds 0, 1 and 2 for copy, delete and paste, so
// they are read as 125, 126 and 127.
constexpr int kRowCopyText = 125;
constexpr int kPasteCaptionText = 128;
constexpr int kPasteMismatchText = 129;
constexpr int kResourcesButtonText = 148;
// The section "sendingtab": texts of this tab that the main window's section has no place for.
constexpr wchar_t kSendingTabTextsSection[] = L"sendingtab";
constexpr int kNoResourceFilesText = 0;
// A header is read with at most this many characters.
constexpr std::size_t kMaxHeaderLength = 100;

// Null while no project is open, so callers test it at each use. The application state keeps the
// ownership.
CProject* OpenProject() { return GetApplicationState().project.get(); }

// A cell that is missing or has no text reads as an empty string.
std::wstring CellText(const CTable& table, int row, int column) {
  const CTableCell* cell = table.GetCell(row, column);
  return cell && cell->text ? std::wstring(cell->text) : std::wstring();
}

// Gives a fresh new[] buffer with a closing zero, so a text of two characters takes three. Nothing
// in this function keeps or frees it.
wchar_t* NewText(const std::wstring& text) {
  auto* copy = new wchar_t[text.size() + 1];
  std::copy(text.begin(), text.end(), copy);
  copy[text.size()] = L'\0';
  return copy;
}

// The mask has to be set before the call, as it tells the list which part of the column to fill
// in. A column that does not exist gives an empty text, and a header of 120 characters comes back
// as its first 100.
std::wstring HeaderText(wxListCtrl* list, int column) {
  wxListItem item;
  item.SetMask(wxLIST_MASK_TEXT);
  if (!list->GetColumn(column, item)) return {};
  return item.GetText().ToStdWstring().substr(0, kMaxHeaderLength);
}

// The subject box: its window text is the subject, as an edit control's is,
// whichever way a caller reads it.
class SubjectEdit : public wxTextCtrl {
 public:
  SubjectEdit(wxWindow* parent, int id) : wxTextCtrl(parent, id) {}
  wxString GetLabel() const override { return GetValue(); }
};

}  // namespace

CorvantMainTab1::CorvantMainTab1() : MainTabPage(107) {}
CorvantMainTab1::~CorvantMainTab1() = default;

bool CorvantMainTab1::CreateFromTemplate(wxWindow* owner) {
  if (!MainTabPage::CreateFromTemplate(owner)) return false;
  const auto& app = GetApplicationState();
  // The texts have to be loaded before CreateControls, which reads the resources button's label
  // and the insert button's tip from them.
  LoadWindowTexts(L"main", app.currentLanguage, app.defaultLanguage);
  CreateControls();
  Bind(wxEVT_MENU, &CorvantMainTab1::OnMenuCommand, this);
  Bind(wxEVT_SHOW, &CorvantMainTab1::OnShowWindow, this);
  BuildMenus();
  return true;
}

void CorvantMainTab1::CreateControls() {
  // The frames go first, so that the controls inside them lie above them.
  filesFrame_ = new wxStaticBox(this, kFilesFrame, wxEmptyString);
  subjectFrame_ = new wxStaticBox(this, kSubjectFrame, wxEmptyString);
  messageFrame_ = new wxStaticBox(this, kMessageFrame, wxEmptyString);
  recipients_ = new wxListCtrl(this, kRecipientList, wxDefaultPosition, wxDefaultSize,
                               wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_THEME);
  vellamora::KeepHeaderWithRows(recipients_);
  files_ = new wxChoice(this, kFilesList);
  addFile_ = new wxButton(this, kAddFileButton, wxEmptyString);
  deleteFile_ = new wxButton(this, kDeleteFileButton, wxEmptyString);
  subject_ = new SubjectEdit(this, kSubjectBox);
  if (CProject* project = OpenProject()) subject_->ChangeValue(ToWx(project->Subject));
  insertButton_ = new wxButton(this, kInsertButton, wxEmptyString);
  resourcesButton_ = new wxButton(this, kResourcesButton, ToWx(GetLangText(kResourcesButtonText)));
  insertButton_->SetToolTip(ToWx(GetLangText(kInsertTipText)));

  editor_ = new vellamora::ExtEdit;
  // A provisional place only: a client area of 800 by 600 gives an editor of 660 by 560 at (70,
  // 20), until LayoutControls sets the real one.
  wxRect area(wxPoint(0, 0), GetClientSize());
  area.Deflate(70, 20);
  editor_->Create(this, kMessageEditor, area);
  editor_->SetWindowStyleFlag(editor_->GetWindowStyleFlag() | wxCLIP_SIBLINGS | wxBORDER_SUNKEN);
  // HTML highlighting.
  editor_->SetEditorLanguage(3);
  editor_->RefreshLayout();

  reportList_ = new wxListBox(this, vellamora::kReportList, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                              wxLB_SINGLE | wxLB_HSCROLL | wxLB_NEEDED_SB);
  const auto& options = GetApplicationState().options;
  // Without options the report list stays hidden. LayoutControls decides this again at each
  // layout, so a changed option takes effect there.
  reportList_->Show(options && options->ViewPanel != 0);

  addFile_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddFile(); });
  deleteFile_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeleteFile(); });
  insertButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnShowInsertMenu(); });
  resourcesButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnShowResourceMenu(); });
  subject_->Bind(wxEVT_TEXT, &CorvantMainTab1::OnSubjectChange, this);
  subject_->Bind(wxEVT_KEY_DOWN, &CorvantMainTab1::OnSubjectKey, this);
  // The row menu opens when the right button is released over the rows, as
  // the list's right-click notice comes, so that the release does not choose an item.
  for (wxWindow* area : recipients_->GetChildren())
    if (static_cast<void*>(area) == static_cast<void*>(recipients_->m_mainWin))
      area->Bind(wxEVT_RIGHT_UP, &CorvantMainTab1::OnListRightClick, this);
  // Typing in the message edits the project; the event goes on to the main window.
  editor_->Bind(vellamora::EVT_EXTEDIT_TEXT_EDITED, [](wxCommandEvent& event) {
    if (CProject* project = OpenProject()) {
      project->MessageChanged = 1;
      project->Saved = 0;
    }
    event.Skip();
  });
}

// True for the tab, the editor and those direct children whose id is in the list below. The
// resources button is a direct child too but is refused before the ids are looked at. A window
// nested inside another control gives false, because its parent is not the tab.
bool CorvantMainTab1::IsOwnControl(const wxWindow* window) const {
  if (!window) return false;
  if (window == this || window == editor_) return true;
  if (window == resourcesButton_ || window->GetParent() != this) return false;
  switch (window->GetId()) {
    case kRecipientList:
    case kFilesFrame:
    case kFilesList:
    case kAddFileButton:
    case kDeleteFileButton:
    case kSubjectFrame:
    case kSubjectBox:
    case kMessageFrame:
    case kReportPanel:
    case kInsertButton: return true;
    default: return false;
  }
}

void CorvantMainTab1::SizeColumns() {
  const int count = recipients_->GetColumnCount();
  // Guards the division below: a list without columns would divide by zero.
  if (count <= 0) return;
  // Whole pixels only: 1000 pixels over 3 columns give 333 each, and the last pixel stays free.
  const int width = recipients_->GetClientSize().x / count;
  for (int column = 0; column < count; ++column) recipients_->SetColumnWidth(column, width);
}

// Places the controls from top to bottom, with y as the running upper edge of the next block. Each
// block's height feeds the next one's place, so the order of the steps matters.
void CorvantMainTab1::LayoutControls(int w, int h) {
  MainTabPage::LayoutControls(w, h);
  // Until CreateControls has run there is nothing to place.
  if (!recipients_) return;
  // In a very small tab the differences below turn negative, and wx reads a size of -1 as a
  // request for the default size: a width of 19 less 20 would be such a case. Zero hides the
  // control instead.
  auto positive = [](int value) { return std::max(value, 0); };
  recipients_->SetSize(10, 0, positive(w - 20), positive(static_cast<int>(0.25 * h)));
  SizeColumns();
  recipients_->Refresh();
  int y = recipients_->GetClientSize().y + 30;

  // The toolkit's controls are taller than the classic 20 pixels: a frame
  // grows to hold them, the editor starts below the buttons, and a wide
  // insert button stays inside the tab.
  const int rowHeight = std::max({20, files_->GetBestSize().y, addFile_->GetBestSize().y});
  // The row starts 15 pixels down, so adding 23 leaves 8 below it. A row of 20 would need 43 and
  // gets the minimum of 49; a row of 34 gets 57. The subject's frame follows the same rule with 18
  // and 26.
  filesFrame_->SetSize(9, y, positive(w - 20), std::max(49, rowHeight + 23));
  files_->SetSize(19, y + 15, positive(w - 190), rowHeight);
  addFile_->SetSize(w - 160, y + 15, 70, rowHeight);
  deleteFile_->SetSize(w - 85, y + 15, 70, rowHeight);

  y = y + 10 + filesFrame_->GetClientSize().y;
  const int subjectHeight = std::max(20, subject_->GetBestSize().y);
  subjectFrame_->SetSize(9, y, positive(w - 20), std::max(49, subjectHeight + 26));
  subject_->SetSize(14, y + 18, positive(w - 40), subjectHeight);
  y = y + subjectFrame_->GetClientSize().y;

  const wxSize insertSize = insertButton_->GetBestSize();
  const wxSize resourcesSize = resourcesButton_->GetBestSize();
  // The editor starts 40 pixels below y unless the buttons reach further. The resources button
  // sits 3 pixels lower than the insert button, hence its extra 3, and 4 more keep a gap. With
  // both buttons 34 high the sum is 15 + 37 + 4 = 56, so belowButtons is 16 and the editor's
  // height shrinks by as much.
  const int editorTop = std::max(y + 40, y + 15 + std::max(insertSize.y, resourcesSize.y + 3) + 4);
  const int belowButtons = editorTop - (y + 40);
  const bool panel = GetApplicationState().options && GetApplicationState().options->ViewPanel != 0;
  reportList_->Show(panel);
  if (panel) {
    // The report list asks for 15 percent of the height: 120 of 800. The message frame gives up
    // that share and 15 pixels more.
    int p = static_cast<int>(0.15 * h);
    messageFrame_->SetSize(10, y, positive(w - 20), positive(h - y - p - 15));
    // The smaller of two places wins. In a tab 1000 wide the frame is 980 wide, which offers 860;
    // a button 150 wide needs 830 to end 20 pixels before the tab's edge, so it goes to 830.
    insertButton_->SetSize(std::min(messageFrame_->GetSize().x - 120, w - 20 - insertSize.x), y + 15, insertSize.x,
                           insertSize.y);
    resourcesButton_->SetSize(20, y + 18, resourcesSize.x, resourcesSize.y);
    editor_->SetSize(20, editorTop, positive(w - 40), positive(h - y - p - 70 - belowButtons));
    y = y + messageFrame_->GetClientSize().y;
    // y is now the frame's lower edge. If it lies at 665 in a tab 800 high, 95 pixels are left
    // after the margin, less than the 120 asked for, so the list gets 90 and ends 45 pixels above
    // the bottom.
    if (h - y - 40 < p) p = h - y - 45;
    reportList_->SetSize(10, y, positive(w - 20), positive(p));
  } else {
    messageFrame_->SetSize(10, y, positive(w - 20), positive(h - y));
    insertButton_->SetSize(std::min(messageFrame_->GetRect().GetRight() + 1 - 120, w - 20 - insertSize.x), y + 15,
                           insertSize.x, insertSize.y);
    resourcesButton_->SetSize(20, y + 18, resourcesSize.x, resourcesSize.y);
    editor_->SetSize(20, editorTop, positive(w - 40), positive(h - y - 95 - belowButtons));
  }
  editor_->RefreshLayout();
  Refresh();
  Update();
}

void CorvantMainTab1::RefreshFromProject() {
  CProject* project = OpenProject();
  // ClearAll drops the columns together with the rows, which matters because another project may
  // have other columns.
  recipients_->ClearAll();
  files_->Clear();
  if (project) {
    const CTable& table = project->Recipients;
    const int columns = table.GetColumnCount();
    for (int column = 0; column < columns; ++column)
      recipients_->InsertColumn(column, ToWx(table.GetColumnName(column)));
    for (int row = 0; row < table.GetRowCount(); ++row) {
      // In a report list the first column's text creates the row. The other cells can be set only
      // afterwards, at the index InsertItem returns.
      const long item = recipients_->InsertItem(row, ToWx(CellText(table, row, 0)));
      for (int column = 1; column < columns; ++column)
        recipients_->SetItem(item, column, ToWx(CellText(table, row, column)));
    }
    SizeColumns();
    for (const std::wstring& file : project->Files) files_->Append(ToWx(file));
    // ChangeValue sends no text event. With SetValue, OnSubjectChange would run and mark a project
    // that has only been loaded as changed.
    subject_->ChangeValue(ToWx(project->Subject));
    editor_->SetText(project->MessageText);
  } else {
    subject_->ChangeValue(wxEmptyString);
    editor_->SetText(L"");
  }
  editor_->RefreshLayout();
  editor_->Refresh();
  // The insert menu goes back to its placeholders here; OnShowInsertMenu puts in the columns and
  // variables of the project when the menu is next opened.
  BuildMenus();
}

std::wstring CorvantMainTab1::EmptyItemText() const {
  // The placeholder of an empty submenu says what the recent-project one says.
  const auto& app = GetApplicationState();
  // The current language is asked before the default one, and the first that has the item decides,
  // even with an empty text. The dash is left for the case that neither has it.
  for (const CLanguageItem* language : {app.currentLanguage, app.defaultLanguage}) {
    if (!language) continue;
    for (pugi::xml_node item : language->GetMenuXML(L"main").children("item"))
      if (std::string(item.attribute("id").value()) == "ID_PROJITEMS")
        return vellamora::Utf8ToWide(item.attribute("text").value());
  }
  return L"-";
}

void CorvantMainTab1::BuildMenus() {
  const auto& app = GetApplicationState();
  LoadWindowTexts(L"main", app.currentLanguage, app.defaultLanguage);
  resourcesMenu_ = std::make_unique<wxMenu>();

  const wxString empty = ToWx(EmptyItemText());
  auto columns = std::make_unique<wxMenu>();
  columns->Append(WxIdOfCommand(vellamora::kFirstColumnCommand), empty);
  auto builtIns = std::make_unique<wxMenu>();
  // The texts are matched by order alone: the third built-in field takes the text
  // kFirstBuiltInText + 2. A field added to the table in the middle shifts the texts of those
  // after it.
  int position = 0;
  for (const auto& field : vellamora::BuiltInFields())
    builtIns->Append(WxIdOfCommand(field.command), ToWx(GetLangText(vellamora::kFirstBuiltInText + position++)));
  auto variables = std::make_unique<wxMenu>();
  // The placeholder of a project without variables offers nothing to insert.
  variables->Append(WxIdOfCommand(vellamora::kFirstVariableCommand), empty)->Enable(false);
  insertMenu_ = std::make_unique<wxMenu>();
  // The order is relied on elsewhere: OnShowInsertMenu finds the columns at position 0 and the
  // variables at position 2. The parent menu takes ownership of each submenu, hence release().
  insertMenu_->AppendSubMenu(columns.release(), ToWx(GetLangText(kColumnsSubmenuText)));
  insertMenu_->AppendSubMenu(builtIns.release(), ToWx(GetLangText(kBuiltInSubmenuText)));
  insertMenu_->AppendSubMenu(variables.release(), ToWx(GetLangText(kVariablesSubmenuText)));
  firstColumnCommand_ = vellamora::kFirstColumnCommand;

  rowMenu_ = std::make_unique<wxMenu>();
  const int rowCommands[] = {vellamora::kRowCopy, vellamora::kRowDelete, vellamora::kRowPaste};
  for (int i = 0; i < 3; ++i) rowMenu_->Append(WxIdOfCommand(rowCommands[i]), ToWx(GetLangText(kRowCopyText + i)));
}

// The toolkit sends this event for hiding as well as for showing, and both rebuild the menus.
void CorvantMainTab1::OnShowWindow(wxShowEvent& event) {
  event.Skip();
  firstColumnCommand_ = vellamora::kFirstColumnCommand;
  BuildMenus();
  if (editor_) editor_->RefreshLayout();
}

void CorvantMainTab1::PopupBelow(wxMenu* menu, wxWindow* button) {
  const wxRect rect = button->GetRect();
  // GetBottom is the last pixel row inside the button, so 1 leads out of it and 10 make the gap: a
  // button at 100 that is 30 high opens its menu at 140.
  PopupMenu(menu, rect.GetLeft(), rect.GetBottom() + 1 + 10);
}

// Fills the columns and variables at the moment of opening, from the list's headers and the
// project's names. In both submenus the first item is kept and relabelled while the others are
// destroyed and made anew, so nothing of the last opening remains behind it.
void CorvantMainTab1::OnShowInsertMenu() {
  if (!insertMenu_) BuildMenus();
  wxMenu* columns = insertMenu_->FindItemByPosition(0)->GetSubMenu();
  wxMenu* variables = insertMenu_->FindItemByPosition(2)->GetSubMenu();

  wxMenuItem* first = columns->FindItemByPosition(0);
  firstColumnCommand_ = CommandOfWxId(first->GetId());
  while (columns->GetMenuItemCount() > 1) columns->Destroy(columns->FindItemByPosition(1));
  const int count = std::min(recipients_->GetColumnCount(), vellamora::kMaxColumnItems);
  // Item 0 exists already and only changes its label. The others take the command
  // kFirstColumnCommand + i, from which OnMenuCommand works out the column again: the third column
  // is the first command plus 2.
  for (int i = 0; i < count; ++i) {
    const wxString header = ToWx(HeaderText(recipients_, i));
    if (i == 0)
      first->SetItemLabel(header);
    else
      columns->Insert(i, WxIdOfCommand(vellamora::kFirstColumnCommand + i), header);
  }
  columnItemCount_ = static_cast<unsigned>(std::max(count, 0));

  CProject* project = OpenProject();
  // One null pointer covers both a missing project and a project without a settings record. It
  // points into the record, so no names are copied.
  const std::vector<std::wstring>* names =
      project && project->SettingsRecord ? &project->SettingsRecord->VariableNames : nullptr;
  if (names && !names->empty()) {
    wxMenuItem* firstVariable = variables->FindItemByPosition(0);
    firstVariable->Enable(true);
    while (variables->GetMenuItemCount() > 1) variables->Destroy(variables->FindItemByPosition(1));
    const int shown = std::min(static_cast<int>(names->size()), vellamora::kMaxVariableItems);
    for (int i = 0; i < shown; ++i) {
      if (i == 0)
        firstVariable->SetItemLabel(ToWx((*names)[0]));
      else
        variables->Insert(i, WxIdOfCommand(vellamora::kFirstVariableCommand + i), ToWx((*names)[i]));
    }
  } else {
    // An earlier opening may have left names here, so the submenu is cut back to one item and that
    // item is greyed again.
    wxMenuItem* placeholder = variables->FindItemByPosition(0);
    while (variables->GetMenuItemCount() > 1) variables->Destroy(variables->FindItemByPosition(1));
    placeholder->SetItemLabel(ToWx(EmptyItemText()));
    placeholder->Enable(false);
  }
  PopupBelow(insertMenu_.get(), insertButton_);
}

void CorvantMainTab1::OnMenuCommand(wxCommandEvent& event) {
  // The event carries the shifted number, while the checks below use the program's own: id 16422
  // becomes command 32806.
  const int command = CommandOfWxId(event.GetId());
  if (auto column = vellamora::ColumnOfCommand(command)) {
    InsertColumnField(*column);
    return;
  }
  if (auto variable = vellamora::VariableOfCommand(command)) {
    InsertVariableField(*variable);
    return;
  }
  for (const auto& field : vellamora::BuiltInFields()) {
    if (field.command != command) continue;
    if (command == vellamora::kInsertVariableByName)
      OnInsertVariable();
    else
      InsertField(std::wstring(field.name));
    return;
  }
  switch (command) {
    case vellamora::kRowCopy: CopyRow(); return;
    case vellamora::kRowDelete: DeleteRow(); return;
    case vellamora::kRowPaste: PasteRow(); return;
    default: break;
  }
  // Choosing a file of the resources menu does nothing.
  if (command >= vellamora::kFirstResourceCommand &&
      command < vellamora::kFirstResourceCommand + vellamora::kMaxResourceItems)
    return;
  // A command unknown to this tab goes on to the parent windows; the returns above stop those
  // dealt with here.
  event.Skip();
}

void CorvantMainTab1::InsertColumnField(int column) {
  // The placeholder carries the command of column 0, so with an empty list it can be chosen too.
  // It then inserts nothing.
  if (column < 0 || column >= recipients_->GetColumnCount()) return;
  InsertField(vellamora::ColumnFieldName(HeaderText(recipients_, column)));
}

void CorvantMainTab1::InsertVariableField(int index) {
  CProject* project = OpenProject();
  if (!project || !project->SettingsRecord) return;
  const auto& names = project->SettingsRecord->VariableNames;
  // The menu was filled earlier, so the index is checked against the names as they are now.
  if (index < 0 || index >= static_cast<int>(names.size())) return;
  InsertField(vellamora::VariableFieldName(names[index]));
}

void CorvantMainTab1::OnInsertVariable() {
  PromptDlg prompt(this);
  const std::wstring caption = GetLangText(kVariableNameCaptionText);
  if (prompt.DoPrompt(caption.c_str(), L"varname") != kPromptOk) return;
  InsertField(vellamora::VariableFieldName(prompt.Result()));
}

// Works on the editor's model directly: the text goes in, the caret moves behind it, and the line
// table is rebuilt before the repaint. With the caret at offset 12 and a field of 8 characters the
// caret ends at 20. The result is 1 even when there is no editor.
int CorvantMainTab1::InsertField(const std::wstring& name) {
  if (!editor_) return 1;
  vellamora::ScrivletEditor& model = editor_->Model();
  // The field goes in at the caret; a selection is left in the text, unselected.
  const int offset = model.LineColumnToOffset(model.GetCaretLine(), model.GetCaretColumn());
  const std::wstring field = vellamora::FieldText(name);
  model.ClearSelection();
  model.InsertText(field, offset);
  model.SetCaretOffset(offset + static_cast<int>(field.size()));
  model.RebuildLineTable();
  editor_->Refresh();
  // Typing goes on after the field: the keyboard goes back to the editor once
  // the menu or the prompt that chose the field has closed.
  CallAfter([this] {
    if (editor_) editor_->SetFocus();
  });
  // The text went straight into the model, so the project is marked here and not left to the event
  // for typing.
  if (CProject* project = OpenProject()) {
    project->MessageChanged = 1;
    project->Saved = 0;
  }
  return 1;
}

void CorvantMainTab1::OnListRightClick(wxMouseEvent& event) {
  event.Skip();
  // Without a position the menu opens at the mouse pointer.
  PopupMenu(rowMenu_.get());
}

// A row can hold the focus without being selected, so the focused row stands in when no row is
// selected. -1 means the list has neither.
long CorvantMainTab1::SelectionMark() const {
  const long selected = recipients_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  return selected != -1 ? selected : recipients_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
}

void CorvantMainTab1::CopyRow() {
  const long row = SelectionMark();
  std::vector<std::wstring> cells;
  for (int column = 0; column < recipients_->GetColumnCount(); ++column)
    cells.push_back(row >= 0 ? recipients_->GetItemText(row, column).ToStdWstring() : std::wstring());
  CopyTextToClipboard(vellamora::JoinRowText(cells));
}

// Does nothing when the top-level window is of another class or has no list commands yet.
void CorvantMainTab1::DeleteRow() {
  // The window's Delete row: the row leaves the table too, and Undo brings it back.
  if (auto* window = dynamic_cast<CCorvantDlg*>(wxGetTopLevelParent(this)); window && window->ListCommands())
    window->ListCommands()->OnDeleteRow();
}

void CorvantMainTab1::PasteRow() {
  // The fields are taken as Unicode text: nothing is lost on the way through a code page.
  const std::vector<std::wstring> fields = vellamora::SplitRowText(PasteTextFromClipboard());
  // A clipboard without fields ends the command silently; only a wrong number of fields brings a
  // message.
  if (fields.empty()) return;
  const int columns = recipients_->GetColumnCount();
  // The number has to match exactly: a list of 3 columns refuses 2 fields as well as 4, before
  // anything is changed. The loop below may therefore index fields by column.
  if (static_cast<int>(fields.size()) != columns) {
    vellamora::GetNotifier().ShowMessage(GetLangText(kPasteMismatchText), GetLangText(kPasteCaptionText),
                                         vellamora::kBoxOk | vellamora::kIconWarning);
    return;
  }
  const long item = recipients_->InsertItem(recipients_->GetItemCount(), ToWx(fields[0]));
  for (int column = 1; column < columns; ++column) recipients_->SetItem(item, column, ToWx(fields[column]));
  if (CProject* project = OpenProject()) {
    CTable& table = project->Recipients;
    // The list got its row at the end, and the table's new row is likewise addressed as the last
    // one, so both keep the same row numbers.
    table.AddRow(-1);
    const int row = table.GetRowCount() - 1;
    // The table may have fewer columns than the list shows; the smaller number keeps the writes
    // inside it.
    for (int column = 0; column < std::min(columns, table.GetColumnCount()); ++column)
      table.SetCellText(row, column, NewText(fields[column]));
    project->TableChanged = 1;
    project->Saved = 0;
  }
}

void CorvantMainTab1::OnAddFile() {
  const std::wstring filters = GetLangText(kAddFileFilterText);
  const std::wstring title = GetLangText(kAddFileTitleText);
  const std::wstring path = BrowseOpenFile(nullptr, filters.c_str(), this, title.c_str());
  if (path.empty()) return;
  CProject* project = OpenProject();
  if (!project) return;
  project->Files.push_back(path);
  // The path goes to the end of both the project's files and the list. OnDeleteFile counts on
  // this, as it uses the list's index for the project's files.
  files_->SetSelection(files_->Append(ToWx(path)));
  project->Saved = 0;
}

void CorvantMainTab1::OnDeleteFile() {
  const int selected = files_->GetSelection();
  if (selected == wxNOT_FOUND) return;
  const int answer =
      vellamora::GetNotifier().ShowMessage(GetLangText(kRemoveFileQuestionText), GetLangText(kRemoveFileCaptionText),
                                           vellamora::kBoxYesNo | vellamora::kIconQuestion);
  if (answer != vellamora::kAnswerYes) return;
  if (CProject* project = OpenProject()) {
    // The index is checked because the project may hold fewer files than the list shows.
    if (selected < static_cast<int>(project->Files.size())) project->Files.erase(project->Files.begin() + selected);
    project->Saved = 0;
  }
  files_->Delete(static_cast<unsigned>(selected));
}

void CorvantMainTab1::OnSubjectChange(wxCommandEvent&) {
  if (CProject* project = OpenProject()) {
    project->Subject = subject_->GetValue().ToStdWstring();
    project->SubjectChanged = 1;
    project->Saved = 0;
  }
}

void CorvantMainTab1::OnSubjectKey(wxKeyEvent& event) {
  // Delete belongs to the subject here, not to the window's Delete row command.
  if (event.GetKeyCode() != WXK_DELETE || event.GetModifiers() != wxMOD_NONE) {
    event.Skip();
    return;
  }
  // A selection is removed whole; otherwise the character after the caret goes. In "abcd" with the
  // caret at 1 this removes from 1 to 2 and leaves "acd". At the end of the text nothing happens.
  long from = 0, to = 0;
  subject_->GetSelection(&from, &to);
  if (from != to)
    subject_->Remove(from, to);
  else if (from < subject_->GetLastPosition())
    subject_->Remove(from, from + 1);
}

void CorvantMainTab1::OnShowResourceMenu() {
  CProject* project = OpenProject();
  if (!project) return;
  // The fallback is written into the project, so MessageFile stays set after the menu has closed.
  if (project->MessageFile.empty()) project->MessageFile = project->HtmlSourceFile;
  std::vector<std::wstring> files;
  if (!project->MessageFile.empty()) {
    // The file is read anew at each opening, so the menu follows the file as it is now.
    CMailMessage message;
    message.LoadHtmlFile(project->MessageFile);
    files = message.ResourceFiles;
  }
  resourcesMenu_ = std::make_unique<wxMenu>();
  const int count = std::min(static_cast<int>(files.size()), vellamora::kMaxResourceItems);
  for (int i = 0; i < count; ++i) resourcesMenu_->Append(vellamora::kFirstResourceCommand + i, ToWx(files[i]));
  // An empty menu looks broken: a message without local files says so.
  if (count == 0) {
    // A separate LangWindow loads this section, so that the tab's own texts of "main" are not
    // replaced.
    LangWindow texts;
    const auto& app = vellamora::GetApplicationState();
    texts.LoadWindowTexts(kSendingTabTextsSection, app.currentLanguage, app.defaultLanguage);
    resourcesMenu_->Append(vellamora::kFirstResourceCommand, ToWx(texts.GetLangText(kNoResourceFilesText)))
        ->Enable(false);
  }
  PopupBelow(resourcesMenu_.get(), resourcesButton_);
}
