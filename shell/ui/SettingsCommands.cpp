#include "shell/ui/SettingsCommands.h"

#include <wx/menu.h>

#include "foundation/Files.h"
#include "foundation/Notifier.h"
#include "foundation/Services.h"
#include "foundation/LangWindow.h"
#include "message/ui/YourOptions.h"
#include "project/CProject.h"
#include "rules/MailFilterJob.h"
#include "shell/ApplicationState.h"
#include "shell/ProgramLauncher.h"
#include "shell/UpdateCheck.h"
#include "shell/ui/CAboutDlg.h"
#include "shell/ui/CCorvantDlg.h"
#include "shell/ui/CLanguageDlg.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/OptionsDlg.h"
#include "shell/ui/RecipientListCommands.h"

namespace vellamora {
namespace {

// Texts of window "main" for the question after the update check.
constexpr int kNewVersionQuestion = 149;
constexpr int kNewVersionCaption = 150;
constexpr int kDownloadPage = 151;
constexpr int kViewMessagesCommand = 32830;

}  // namespace

SettingsCommands::SettingsCommands(CCorvantDlg& window)
    : window_(window),
      options_(new OptionsDlg(&window)),
      projectSettings_(new YourOptions(&window)),
      about_(new CAboutDlg) {
  options_->onApplied = [](const OptionsData& record) { GetApplicationState().InstallOptions(record); };
}

SettingsCommands::~SettingsCommands() {
  // Windows never made are no children of the main window and go here.
  for (wxWindow* dialog :
       {static_cast<wxWindow*>(options_), static_cast<wxWindow*>(projectSettings_), static_cast<wxWindow*>(about_)})
    if (!dialog->GetHandle()) delete dialog;
}

void SettingsCommands::OnSettings() {
  auto& app = GetApplicationState();
  if (app.options) options_->Record() = *app.options;
  // Apply has made each stored record the live one already.
  options_->DoModal();
  window_.Refresh();
  window_.RefreshView();
}

void SettingsCommands::OnProjectSettings() {
  auto& app = GetApplicationState();
  if (!app.project) return;
  if (app.FilteringRuns()) {
    // Its dialogs would change, under the running job, what it reads.
    LangWindow texts;
    texts.LoadWindowTexts(L"filtered", app.currentLanguage, app.defaultLanguage);
    GetNotifier().ShowMessage(texts.GetLangText(kSettingsWhileFilteringText),
                              texts.GetLangText(kSettingsWhileFilteringCaptionText), kBoxOk | kIconInformation);
    return;
  }
  projectSettings_->SetSettings(app.project->SettingsRecord.get());
  const int answer = projectSettings_->DoModal();
  // Save writes only an unsaved project: a changed record must make it so.
  if (projectSettings_->ChangedRecord()) app.project->Saved = 0;
  if (answer == wxID_OK && app.project->SettingsRecord->MessageType == 1)
    if (wxMenuBar* menu = window_.GetMenuBar(); menu && menu->FindItem(WxIdOfCommand(kViewMessagesCommand)))
      menu->Enable(WxIdOfCommand(kViewMessagesCommand), true);
  // Apply or OK may have named other mail folders: their lists follow.
  if (RecipientListCommands* lists = window_.ListCommands()) {
    lists->LoadStoredMailList();
    lists->LoadFilteredMailList();
  }
  window_.UpdateSendStopButtons();
  window_.RefreshView();
}

bool SettingsCommands::OnLanguages() {
  CLanguageDlg dialog(&window_);
  if (dialog.DoModal() != wxID_OK) return false;
  if (!dialog.ChangesLanguage()) {
    dialog.StoreChoice();
    return false;
  }
  // Languages are loaded at start-up only: the program starts again and this
  // one ends, once unsaved work has been asked about as any closing asks.
  // Cancel keeps the window in its language and the stored choice as it was,
  // so that the language the window speaks is the one the settings name.
  if (!window_.AskAboutUnsavedChanges()) return false;
  dialog.StoreChoice();
  // The program started again opens the project that was open, as its file now stands.
  const auto& app = GetApplicationState();
  std::wstring project = app.project ? app.project->ProjectPath : std::wstring();
  if (!project.empty() && !FileExistsW(project.c_str())) project.clear();
  GetProgramLauncher().StartProgramAgain(app.executablePath, project);
  window_.Close(true);
  return true;
}

void SettingsCommands::OnAppAbout() { about_->DoModal(&window_); }

void SettingsCommands::StartUpdateCheck() {
  if (checkStarted_) return;
  checkStarted_ = true;
  check_ = std::make_unique<UpdateCheck>();
}

void SettingsCommands::ServeUpdateCheck() {
  if (!check_ || checkServed_ || check_->Poll() == UpdateCheck::State::Running) return;
  checkServed_ = true;
  if (!window_.QueryLatestVersion(*check_)) return;
  // Asked after this timer tick, so the box does not run inside it.
  window_.CallAfter([this] {
    if (GetNotifier().ShowMessage(window_.GetLangText(kNewVersionQuestion), window_.GetLangText(kNewVersionCaption),
                                  kBoxYesNo | kIconQuestion) != kAnswerYes)
      return;
    const std::wstring address = window_.GetLangText(kDownloadPage);
    if (IsWebAddress(address)) GetProgramLauncher().OpenWebAddress(address);
  });
}

}  // namespace vellamora
