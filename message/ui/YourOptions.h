#pragma once
// The project settings dialog: five pages in a sheet over the open project's
// settings record. Apply (and OK) stores every page into the record at once.
#include <wx/dialog.h>
#include <wx/panel.h>

#include <memory>
#include <string>

#include "foundation/LangWindow.h"
#include "message/ProjectSettingsValues.h"
#include "project/CProjectSettings.h"

class PromptDlg;
class wxListCtrl;
class wxListEvent;
class wxNotebook;

namespace vellamora {

// The dialogs behind the settings buttons of the Receiving page and the
// script button of the Charsets page. The rule, database and script dialogs
// install theirs; until then the settings buttons change nothing and the
// script opens in a plain text box. Each edits the record it is given.
class ProjectSettingsSubDialogs {
 public:
  virtual ~ProjectSettingsSubDialogs() = default;
  // wxID_OK or wxID_CANCEL, as the dialog ended.
  virtual int EditBuiltTable(wxWindow* parent, CProjectSettings& settings);
  virtual int EditCreatedFiles(wxWindow* parent, CProjectSettings& settings);
  virtual int EditDatabaseRecords(wxWindow* parent, CProjectSettings& settings);
  // True when the edited script was confirmed; it is then in script.
  virtual bool EditMainScript(wxWindow* parent, std::wstring& script);
};
// Not owned; null puts back the stand-ins.
void InstallProjectSettingsSubDialogs(ProjectSettingsSubDialogs* dialogs);
ProjectSettingsSubDialogs& GetProjectSettingsSubDialogs();

}  // namespace vellamora

// The five pages of the dialog, in order: Main, Sending, Receiving, Recoding
// and currency rates, Variables. The dialog loads and stores their controls.
class YourOptionsTab1 : public wxPanel {};
class YourOptionsTab2 : public wxPanel {
 public:
  // The login and its password are open exactly while "use login" is checked.
  void UpdateLoginControls();
  // The count, the pause and its unit are open exactly while multiple sending is checked.
  void UpdateMultiSendControls();
};
class YourOptionsTab3 : public wxPanel {};

// Recoding and currency rates: the two charset lists, the price service, and
// the project's main script, which the page edits in a copy of its own.
class YourOptionsTab4 : public wxPanel {
 public:
  // Both charset lists get every charset in its stored order, the first selected.
  void OnInitDialog();
  // The script in its editor; a confirmed edit becomes the page's copy.
  void OnShowMainScript();

  // The page's working copy of the settings' main script.
  std::wstring mainScript;
};

// The project's user variables: a list of names and values, a value box
// under it that edits the clicked row, and buttons to add, delete and clear.
class YourOptionsTab5 : public wxPanel, public LangWindow {
 public:
  YourOptionsTab5();
  ~YourOptionsTab5() override;

  // The rows the page edits, kept by the dialog with its other values; not owned.
  void SetRows(vellamora::VariableRows* rows) { rows_ = rows; }
  // The page's language texts and the tips of its buttons.
  void OnInitDialog();
  wxListCtrl* VariableList() const;
  // The list shows the rows again; the value box edits none until a click.
  void FillVariableList();

  // "+": a name asked for ("var1" offered) and a row added for it.
  void OnAddVariable();
  // "-": after a Yes, the row at the list's selection mark goes.
  void OnDeleteVariable();
  // "-x-": after a Yes, every row goes.
  void OnClearVariables();
  // Each change of the value box goes into the clicked row at once.
  void OnValueChanged();
  // The clicked row becomes the one the value box edits.
  void OnListClick(wxListEvent& event);
  // A tip for one of the page's controls.
  void AddToolTip(int control, const std::wstring& text);

 private:
  void SetVariableRow(int row);
  int SelectionMark() const;

  vellamora::VariableRows* rows_ = nullptr;
  std::unique_ptr<PromptDlg> namePrompt_;
};

class YourOptions : public wxDialog, public LangWindow {
 public:
  explicit YourOptions(wxWindow* parent);
  ~YourOptions() override;

  // The record the next run edits; not owned.
  void SetSettings(CProjectSettings* settings) { settings_ = settings; }
  CProjectSettings* Settings() const { return settings_; }
  // Shows the dialog modally: wxID_OK or wxID_CANCEL.
  int DoModal();
  // Stores every page into the record; the Variables page is shown after it.
  void OnApply();
  // True once this showing changed the record: a stored value differs, or a
  // page-3 dialog may have edited its part of the record.
  bool ChangedRecord() const { return changedRecord_; }

  wxNotebook* Sheet() const { return sheet_; }
  wxWindow* Page(int index) const;
  wxListCtrl* VariableList() const;
  const vellamora::ProjectSettingsValues& Values() const { return values_; }

 private:
  bool Make();
  void OnInitDialog();
  void SetLanguageTexts();
  void OnBrowseFolder(int edit, int titleText);
  void OnSubDialog(int button);

  wxWindow* parent_;
  bool made_ = false;
  bool changedRecord_ = false;
  // The change the record keeps after Cancel: what Apply stored.
  bool appliedChange_ = false;
  // The rule records as they were when the dialog opened or Apply last stored:
  // the Receiving page's dialogs change the record in place, Cancel gives these back.
  std::unique_ptr<FilterRuleRecords> rulesBefore_;
  wxNotebook* sheet_ = nullptr;
  // The pages, owned by the sheet.
  YourOptionsTab1* tab1_ = nullptr;
  YourOptionsTab2* tab2_ = nullptr;
  YourOptionsTab3* tab3_ = nullptr;
  YourOptionsTab4* tab4_ = nullptr;
  YourOptionsTab5* tab5_ = nullptr;
  CProjectSettings* settings_ = nullptr;
  vellamora::ProjectSettingsValues values_;
};
