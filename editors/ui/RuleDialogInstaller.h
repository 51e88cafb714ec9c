#pragma once
// Puts the rule, output and script dialogs behind the buttons of the windows
// made below them: the Receiving and Charsets pages of the project settings,
// and the Rules, Add and Edit buttons of the project database dialog. One
// lives as long as the program's start; it takes its dialogs out again when
// it goes.
#include <wx/dialog.h>
#include <wx/weakref.h>

#include <functional>
#include <optional>
#include <type_traits>

#include "datasource/ui/DbDialogSeams.h"
#include "message/ui/YourOptions.h"

class BuildTableDlg;
class CCreateFiles;
class CProject;
struct DbTableDef;

namespace vellamora {

class RuleDialogInstaller : public ProjectSettingsSubDialogs {
 public:
  // The project the dialogs work on is the one open when a dialog opens.
  explicit RuleDialogInstaller(std::function<CProject*()> openProject);
  ~RuleDialogInstaller() override;
  RuleDialogInstaller(const RuleDialogInstaller&) = delete;
  RuleDialogInstaller& operator=(const RuleDialogInstaller&) = delete;

  int EditBuiltTable(wxWindow* parent, CProjectSettings& settings) override;
  int EditCreatedFiles(wxWindow* parent, CProjectSettings& settings) override;
  int EditDatabaseRecords(wxWindow* parent, CProjectSettings& settings) override;
  bool EditMainScript(wxWindow* parent, std::wstring& script) override;

  // The dialogs the settings pages keep between openings; null until first opened.
  BuildTableDlg* TableDialog() const { return table_.get(); }
  CCreateFiles* FilesDialog() const { return files_.get(); }

  // The database dialog's two rule dialogs, as installed.
  static std::optional<RuleListAnswer> RunDatabaseRuleList(wxWindow* owner, RuleSet* rules);
  std::optional<TableColumn> RunDatabaseRuleDialog(wxWindow* owner, const TableColumn& start);
  // The table designer run for the database rule dialog; false when cancelled.
  static bool AskTableDefinition(wxWindow* owner, DbTableDef& definition);

 private:
  // The kept dialog for this parent; a new one when the parent went (taking its dialogs) or changed.
  template <typename Dialog>
  Dialog& Kept(wxWeakRef<Dialog>& kept, wxWindow*& keptParent, wxWindow* parent);

  std::function<CProject*()> openProject_;
  wxWeakRef<BuildTableDlg> table_;
  wxWindow* tableParent_ = nullptr;
  wxWeakRef<CCreateFiles> files_;
  wxWindow* filesParent_ = nullptr;
};

}  // namespace vellamora
