#pragma once
// The sending tab of the main window (page 0 of its page switcher), where a
// mailing is composed: the recipient list, a view of the open project's
// recipient table; the attached files; the subject; the message in the
// program's editor with a menu that inserts fields; a menu of the local files
// an HTML message refers to; and the report panel where the send job writes
// its lines, shown while the option ViewPanel is on.
#include <memory>
#include <string>
#include <vector>

#include "foundation/LangWindow.h"
#include "foundation/ui/MainTabPage.h"

class CProject;
class wxButton;
class wxChoice;
class wxCommandEvent;
class wxKeyEvent;
class wxListBox;
class wxListCtrl;
class wxMenu;
class wxMouseEvent;
class wxShowEvent;
class wxStaticBox;
class wxTextCtrl;

namespace vellamora {
class ExtEdit;
}

class CorvantMainTab1 : public MainTabPage, public LangWindow {
 public:
  enum ControlId {
    kRecipientList = 1001,
    kFilesFrame = 1005,
    kFilesList = 1006,
    kAddFileButton = 1007,
    kDeleteFileButton = 1008,
    kSubjectFrame = 1009,
    kSubjectBox = 1010,
    kMessageEditor = 1011,
    kMessageFrame = 1012,
    kReportPanel = 1016,
    kInsertButton = 1249,
    kResourcesButton = 1298,
  };

  CorvantMainTab1();
  ~CorvantMainTab1() override;
  bool CreateFromTemplate(wxWindow* owner) override;
  void LayoutControls(int width, int height) override;

  // Shows the open project: its recipient table in the list, its attached
  // files, subject and message; then builds the menus again. The main window
  // calls it after New and Open.
  void RefreshFromProject();
  // The tab, its editor and its controls but the resources button.
  bool IsOwnControl(const wxWindow* window) const;
  // Loads the insert, row and resources menus with their language texts.
  void BuildMenus();
  // The add and delete buttons of the attached files, also the main window's commands.
  void OnAddFile();
  void OnDeleteFile();
  // Puts "{%" name "%}" at the editor's caret, as one step the user can undo. 1.
  int InsertField(const std::wstring& name);
  // The insert button and the resources button: fill their menus and show them.
  void OnShowInsertMenu();
  void OnShowResourceMenu();

  wxListBox* ReportList() const { return reportList_; }
  wxListCtrl* RecipientList() const { return recipients_; }
  wxChoice* AttachedFiles() const { return files_; }
  wxTextCtrl* SubjectBox() const { return subject_; }
  vellamora::ExtEdit* MessageEditor() const { return editor_; }
  wxMenu* InsertMenu() const { return insertMenu_.get(); }
  wxMenu* RowMenu() const { return rowMenu_.get(); }
  wxMenu* ResourcesMenu() const { return resourcesMenu_.get(); }
  // The number of columns the columns submenu offered when the insert menu last opened.
  unsigned ColumnItemCount() const { return columnItemCount_; }

 private:
  void CreateControls();
  void SizeColumns();
  void PopupBelow(wxMenu* menu, wxWindow* button);
  void OnMenuCommand(wxCommandEvent& event);
  void OnShowWindow(wxShowEvent& event);
  void OnSubjectChange(wxCommandEvent& event);
  void OnSubjectKey(wxKeyEvent& event);
  void OnListRightClick(wxMouseEvent& event);
  void OnInsertVariable();
  void InsertColumnField(int column);
  void InsertVariableField(int index);
  long SelectionMark() const;
  void CopyRow();
  void DeleteRow();
  void PasteRow();
  std::wstring EmptyItemText() const;

  wxListCtrl* recipients_ = nullptr;
  wxStaticBox* filesFrame_ = nullptr;
  wxChoice* files_ = nullptr;
  wxButton* addFile_ = nullptr;
  wxButton* deleteFile_ = nullptr;
  wxStaticBox* subjectFrame_ = nullptr;
  wxTextCtrl* subject_ = nullptr;
  wxStaticBox* messageFrame_ = nullptr;
  wxButton* insertButton_ = nullptr;
  wxButton* resourcesButton_ = nullptr;
  vellamora::ExtEdit* editor_ = nullptr;
  wxListBox* reportList_ = nullptr;
  // The insert menu with its three submenus, the row menu and the resources menu.
  std::unique_ptr<wxMenu> insertMenu_;
  std::unique_ptr<wxMenu> rowMenu_;
  std::unique_ptr<wxMenu> resourcesMenu_;
  unsigned firstColumnCommand_ = 0;
  unsigned columnItemCount_ = 0;
};
