#pragma once
// The main window's commands on the lists of its three tabs: the sending
// tab's recipient list (with the project's recipient table behind it) and
// the stored-mail lists of the receiving and filtering tabs (with the
// application's path lists and the message files behind them).
#include <memory>
#include <string>
#include <vector>

#include "foundation/LangWindow.h"
#include "datasource/RecipientTableSource.h"
#include "datasource/TableDialogTexts.h"
#include "datasource/RecipientListImport.h"
#include "shell/ListCommandSteps.h"
#include "shell/MessageFileLoads.h"
#include "shell/MenuCommandIds.h"

class CCorvantDlg;
class CProject;
class CDblDialogPrompt;
class CorvantMainTab1;
class DBTableDlg;
class wxListCtrl;

class RecipientListCommands {
 public:
  explicit RecipientListCommands(CCorvantDlg& window);
  ~RecipientListCommands();

  void OnAddFile();
  void OnDeleteFile();
  void OnAddRecipient();
  void OnAddColumn();
  void OnAddMessage();
  // The file becomes the project's message (HTML by its extension) and the
  // editor shows it, as one step Undo takes back.
  void LoadMessageFile(const std::wstring& path);
  // The editor undid or redid the action: a message file's load takes the
  // project's message source with it.
  void EditorStepUndone(const vellamora::UndoAction& action);
  void EditorStepRedone(const vellamora::UndoAction& action);
  void OnGoToRow();
  void OnClearTable();
  void OnDeleteRow();
  void OnDeleteAllRows();
  // Rows deleted from the recipient list come back with Undo, the last
  // deleted first, while the project they were deleted from is open.
  bool CanRestoreRows() const;
  bool RestoreRows();
  // Add table: the table source dialog, then the table it chose.
  void OnAddTable();
  // Add table once the table source dialog has chosen: the project's table and
  // the list take the new table; false when the source could not be read.
  bool AddTable(const vellamora::TableSourceChoice& choice);
  // The recipient table in the table dialog; what the user confirms there
  // goes into the list and the table.
  void OnTableEditMode();
  // The grid's texts after the table dialog's OK, row by row, into the cells
  // the list and the recipient table have.
  void ApplyEditedTable(const vellamora::TableDialogTexts& texts);
  // The filtering job has deleted the received files and emptied their paths.
  void OnClearReceivedList();

  // The two stored-mail lists from their folders, each only while its
  // folder-changed flag of the project settings is set.
  void LoadStoredMailList();
  void LoadFilteredMailList();

  // The recipient list shows the contents: hidden while it is filled, every
  // column as wide as the list divided by their number.
  void FillRecipientList(const vellamora::ShownRecipientList& contents);
  vellamora::RecipientListContents RecipientListContentsOfWindow() const;

 private:
  CorvantMainTab1* SendingTab() const;
  wxListCtrl* RecipientList() const;
  // The receiving or filtering tab's list and its paths.
  wxListCtrl* MailList(vellamora::MainTab page) const;
  std::vector<std::wstring>* MailPaths(vellamora::MainTab page) const;
  vellamora::MainTab ShownPage() const;
  // Asks before stored message files are deleted, naming the file or folder: Yes to go on.
  bool ConfirmFileDeletion(std::size_t count, const std::wstring& where) const;
  // Asks before every row of the recipient list goes, No the default: Yes to go on.
  bool ConfirmRemovingAllRows() const;
  // Takes the rows (ascending) out of the recipient list and the table, kept for Undo.
  void RemoveRecipientRows(wxListCtrl* list, const std::vector<int>& rows);
  void RemoveAllRecipientRows();
  std::wstring MailPathOfRow(vellamora::MainTab page, long row) const;
  void DeleteMailRow(vellamora::MainTab page, long row);
  void SelectRow(wxListCtrl* list, long row);

  CCorvantDlg& window_;
  // The texts of the window section "commands".
  LangWindow texts_;
  std::unique_ptr<CDblDialogPrompt> twoValuePrompt_;
  // Made at the first Table edit and kept; the window tree destroys it.
  DBTableDlg* tableDialog_ = nullptr;
  // The deletions Undo can take back, of the project they were made in.
  std::vector<vellamora::RemovedRecipientRows> removedRows_;
  const CProject* removedFrom_ = nullptr;
  vellamora::MessageFileLoads messageLoads_;
};
