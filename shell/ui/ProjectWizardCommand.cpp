/*
 * Runs the project wizard over the open project and copies what its steps gathered into the
 * project, the recipient list and the message editor. Each group of results has its own take flag,
 * and a group whose flag is off is passed by. The groups are stored first, then the sending tab is
 * refreshed from the project, and the settings dialog comes last, so it opens over the updated
 * values.
 */
#include "shell/ui/ProjectWizardCommand.h"

#include <wx/choice.h>

#include "datasource/RecipientTableSource.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"
#include "datasource/ui/CMasterProjectSheet.h"
#include "shell/ApplicationState.h"
#include "shell/ui/CCorvantDlg.h"
#include "shell/ui/CorvantMainTab1.h"
#include "shell/ui/RecipientListCommands.h"
#include "shell/ui/SettingsCommands.h"

namespace vellamora {

int RunProjectWizard(CCorvantDlg& window) {
  auto& app = GetApplicationState();
  if (!app.project) return kWizardCancel;
  CMasterProjectSheet sheet(L"Project Master", &window, kWizardChoosePage, {app.currentLanguage, app.defaultLanguage},
                            *app.project);
  const int code = sheet.RunWizard();
  // The results point into the sheet's pages: they are applied while it lives.
  if (code == kWizardFinish) ApplyProjectWizard(window, sheet.results);
  window.RefreshView();
  return code;
}

void ApplyProjectWizard(CCorvantDlg& window, const ProjectWizardResults& results) {
  CProject* project = GetApplicationState().project.get();
  RecipientListCommands* lists = window.ListCommands();
  if (!project || !lists) return;
  // A step passed over leaves what the project had.
  if (results.takeTable) {
    // An empty separator keeps the one the project already has, while the choice built below still
    // carries the empty text.
    if (!results.separator.empty()) project->SettingsRecord->Separator = results.separator;
    RecipientSourceChoice choice;
    choice.path = results.sourcePath;
    choice.tableName = results.tableName;
    choice.database = results.database;
    choice.separator = results.separator;
    choice.sourceKind = results.sourceKind;
    choice.databaseKind = results.databaseKind;
    TakeRecipientSourceChoice(*project, choice);
    lists->AddTable({results.tableName, results.htmlTable, results.firstLine, results.lastLine});
  }
  if (results.takeSubject) {
    project->Subject = results.subject;
    project->SubjectChanged = 1;
  }
  if (results.takeMessage && !results.messageFile.empty()) {
    // This goes straight to the load, so the question OnAddMessage asks about unsaved edits does
    // not appear here.
    lists->LoadMessageFile(results.messageFile);
    project->MessageChanged = 1;
  }
  if (results.takeFiles)
    for (const std::wstring& file : results.files) AddAttachment(project->Files, file);
  // Finish marks the project unsaved even when no step was taken.
  project->Saved = 0;
  if (auto* tab = dynamic_cast<CorvantMainTab1*>(window.Page(0))) {
    tab->RefreshFromProject();
    if (wxChoice* files = tab->AttachedFiles(); files && !files->IsEmpty()) files->SetSelection(0);
  }
  if (results.openSettings)
    if (SettingsCommands* settings = window.SettingsDialogs()) settings->OnProjectSettings();
}

}  // namespace vellamora
