#include "shell/ui/CCorvantDlg.h"

#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <memory>
#include <string>
#include <utility>

#include "datasource/RecipientListImport.h"
#include "editors/PrintFont.h"
#include "editors/ui/CPrinter.h"
#include "editors/ui/ExtEdit.h"
#include "foundation/FileDialogs.h"
#include "foundation/LanguageText.h"
#include "foundation/Services.h"
#include "project/CProject.h"
#include "shell/ApplicationState.h"
#include "shell/CommandTexts.h"
#include "shell/LegacySaveQuestion.h"
#include "shell/MainWindowQueue.h"
#include "shell/MenuCommandIds.h"
#include "shell/ProjectOpenTexts.h"
#include "shell/RecentProjects.h"
#include "shell/UnsavedWorkTexts.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/CorvantMainTab1.h"
#include "foundation/ui/WxText.h"
#include "shell/ui/MenuCommandTable.h"
#include "shell/ui/ProjectWizardCommand.h"
#include "shell/ui/RecipientListCommands.h"

// The File menu: the project's New, Open, Save and Save as, the project
// wizard, the recent projects, printing and Exit; and the questions asked
// before unsaved work would be lost.

using vellamora::GetApplicationState;
using vellamora::WxIdOfCommand;

namespace {

// Texts of the window section "main".
constexpr int kFirstListColumnText = 2;
constexpr int kSaveTitleText = 23;
constexpr int kSaveFilterText = 24;
constexpr int kOpenTitleText = 25;
constexpr int kOpenFilterText = 56;
constexpr int kOpenFailedCaptionText = 136;
constexpr int kOpenFailedText = 137;
constexpr int kSaveFailedCaptionText = 138;
constexpr int kSaveFailedText = 139;
constexpr int kCabinetFailedText = 146;


wxWindow* AsOwner(CCorvantDlg* window) { return window; }

LangWindow UnsavedWorkTexts(std::wstring* caption = nullptr) {
  const auto& app = GetApplicationState();
  LangWindow texts;
  std::wstring shown =
      texts.LoadWindowTexts(vellamora::kUnsavedWorkTextsSection, app.currentLanguage, app.defaultLanguage);
  if (caption) *caption = std::move(shown);
  return texts;
}

// A project that tells a failed cabinet in the window's language.
std::unique_ptr<CProject> MakeProject(const CCorvantDlg& window) {
  auto project = std::make_unique<CProject>();
  project->CabinetErrorCaption = window.GetLangText(kSaveFailedCaptionText);
  project->CabinetErrorText = window.GetLangText(kCabinetFailedText);
  return project;
}

// The window's texts of the message and the subject go into the project.
void TakeTextsFromWindow(CProject& project, CorvantMainTab1* tab) {
  if (!tab) return;
  if (vellamora::ExtEdit* editor = tab->MessageEditor()) project.MessageText = editor->GetText();
  if (wxTextCtrl* subject = tab->SubjectBox()) project.Subject = subject->GetValue().ToStdWstring();
}

// Writes the project to the file; a failure is told in the one box both
// Save and Save as show. Writing keeps the window busy: the wait cursor
// shows meanwhile.
bool SaveOrTell(CCorvantDlg& window, CProject& project, const std::wstring& path) {
  int saved = 0;
  {
    wxBusyCursor busy;
    saved = project.SaveProject(path);
  }
  if (saved == 1) return true;
  vellamora::GetNotifier().ShowMessage(window.GetLangText(kSaveFailedText) + L"\r\n" + project.ErrorText,
                                       window.GetLangText(kSaveFailedCaptionText),
                                       vellamora::kBoxOk | vellamora::kIconError);
  return false;
}

}  // namespace

bool CCorvantDlg::AskAboutUnsavedChanges() {
  CProject* project = GetApplicationState().project.get();
  if (!project || project->Saved) return true;
  std::wstring caption;
  const LangWindow texts = UnsavedWorkTexts(&caption);
  std::wstring name = project->ProjectPath;
  if (const auto slash = name.find_last_of(L"/\\"); slash != std::wstring::npos) name.erase(0, slash + 1);
  if (name.empty()) name = texts.GetLangText(vellamora::kUntitledProjectText);
  const int answer = vellamora::GetNotifier().ShowMessage(
      vellamora::FillLanguageText(texts.GetLangText(vellamora::kUnsavedQuestionText), {name}), caption,
      vellamora::kBoxYesNoCancel | vellamora::kIconWarning);
  if (answer == vellamora::kAnswerNo) return true;
  if (answer != vellamora::kAnswerYes) return false;
  // A save cancelled in its file dialog, or one that failed, keeps the project as it is.
  OnFileSave();
  return project->Saved != 0 && !project->ProjectPath.empty();
}

bool CCorvantDlg::SavedBeforeSending() {
  CProject* project = GetApplicationState().project.get();
  if (!project || !project->ProjectPath.empty() || GetApplicationState().mailJobs.IsRunning()) return true;
  const LangWindow texts = UnsavedWorkTexts();
  const int answer = vellamora::GetNotifier().ShowMessage(texts.GetLangText(vellamora::kSendUnsavedText),
                                                          texts.GetLangText(vellamora::kSendUnsavedCaptionText),
                                                          vellamora::kBoxYesNo | vellamora::kIconWarning);
  if (answer != vellamora::kAnswerYes) return false;
  OnFileSaveAs();
  return !project->ProjectPath.empty() && project->Saved;
}

bool CCorvantDlg::AskProjectFileName(std::wstring& path) {
  const std::wstring filters = GetLangText(kSaveFilterText);
  const std::wstring title = GetLangText(kSaveTitleText);
  std::wstring chosen = BrowseSaveFile(nullptr, filters.c_str(), AsOwner(this), title.c_str());
  if (chosen.empty()) return false;
  path = std::move(chosen);
  return true;
}

void CCorvantDlg::NewProject() {
  auto& app = GetApplicationState();
  auto project = MakeProject(*this);
  // The recipient list is a view of the table: both get the two columns.
  for (const std::wstring& name : {GetLangText(kFirstListColumnText), std::wstring(L"EMail")}) {
    project->Recipients.AddColumn(name);
    project->SettingsRecord->ColumnCaptions.push_back(name);
  }
  // As after Open: the columns tell where a new recipient's name and address go.
  auto& settings = *project->SettingsRecord;
  // New settings have both mail folders still to list.
  settings.ReceiveFolderChanged = settings.FilteredFolderChanged = 1;
  vellamora::MatchRecipientColumns(settings.ColumnCaptions, settings.NameColumn, settings.EMailColumn,
                                   settings.NameColumnIndex, settings.EMailColumnIndex);
  // A new project holds nothing to lose until it is changed.
  project->Saved = 1;
  app.ReplaceOpenProject(std::move(project));
  if (tab1_) tab1_->RefreshFromProject();
  // The mail tabs list the new project's folders, not the last one's.
  if (listCommands_) {
    listCommands_->LoadStoredMailList();
    listCommands_->LoadFilteredMailList();
  }
}

void CCorvantDlg::OnFileNew() {
  if (AskAboutUnsavedChanges()) {
    NewProject();
    // The caption names no file the new project does not have.
    ShowProjectCaption();
    UpdateUndoRedoState();
  }
  RefreshView();
}

void CCorvantDlg::OnFileOpen() {
  auto& app = GetApplicationState();
  if (!AskAboutUnsavedChanges()) return;
  std::wstring path = pathToOpen_;
  if (!hasPathToOpen_) {
    const std::wstring filters = GetLangText(kOpenFilterText);
    const std::wstring title = GetLangText(kOpenTitleText);
    path = BrowseOpenFile(app.programFolder.c_str(), filters.c_str(), AsOwner(this), title.c_str());
  }
  if (path.empty()) return;
  auto next = MakeProject(*this);
  int opened = 0;
  {
    wxBusyCursor busy;  // reading a project keeps the window busy
    opened = next->OpenProject(path);
  }
  if (opened == 1) {
    next->SettingsRecord->ReceiveFolderChanged = next->SettingsRecord->FilteredFolderChanged = 1;
    app.ReplaceOpenProject(std::move(next));
    CProject& project = *app.project;
    // The settings page lists the table's columns; the send job takes the ones it shows.
    auto& settings = *project.SettingsRecord;
    settings.ColumnCaptions.clear();
    for (int j = 0; j < project.Recipients.GetColumnCount(); ++j)
      settings.ColumnCaptions.push_back(project.Recipients.GetColumnName(j));
    vellamora::ChooseRecipientColumns(settings);
    RememberProjectFile(path);
    if (tab1_) tab1_->RefreshFromProject();
    if (listCommands_) {
      listCommands_->LoadStoredMailList();
      listCommands_->LoadFilteredMailList();
    }
    ShowProjectCaption();
    project.Saved = 1;
    if (!project.MissingMessage.empty() || !project.MissingTable.empty()) {
      // Opened without the message or the table it names: told, in one box,
      // before anything can be saved over them. The file still lacks the part
      // an earlier version left out for being empty: the project counts as
      // changed, so that the next Save writes it with the part and the box
      // comes once.
      project.Saved = 0;
      LangWindow texts;
      texts.LoadWindowTexts(vellamora::kProjectOpenTextsSection, app.currentLanguage, app.defaultLanguage);
      std::wstring text = path;
      for (const auto& [part, reason] : {std::pair{&project.MissingMessage, vellamora::kMessageMissingText},
                                         std::pair{&project.MissingTable, vellamora::kTableMissingText}})
        if (!part->empty()) text += L"\r\n" + vellamora::FillLanguageText(texts.GetLangText(reason), {*part});
      vellamora::GetNotifier().ShowMessage(text, texts.GetLangText(vellamora::kMessageMissingCaptionText),
                                           vellamora::kBoxOk | vellamora::kIconWarning);
    }
    if (!project.UnreadableMessagePlaces.empty()) {
      // Told before a save writes the page with U+FFFD where its stray bytes stood.
      LangWindow texts;
      texts.LoadWindowTexts(vellamora::kProjectOpenTextsSection, app.currentLanguage, app.defaultLanguage);
      vellamora::GetNotifier().ShowMessage(
          path + L"\r\n" +
              vellamora::FillLanguageText(texts.GetLangText(vellamora::kMessageUnreadableText),
                                          {project.UnreadableMessagePlaces}),
          texts.GetLangText(vellamora::kMessageMissingCaptionText), vellamora::kBoxOk | vellamora::kIconWarning);
    }
  } else {
    // The open project stays as it was: a file that cannot be read costs no work.
    LangWindow reasons;
    reasons.LoadWindowTexts(vellamora::kProjectOpenTextsSection, app.currentLanguage, app.defaultLanguage);
    vellamora::GetNotifier().ShowMessage(
        vellamora::ProjectOpenFailureText(GetLangText(kOpenFailedText), path, next->OpenFailure, reasons,
                                          next->MissingPart),
        GetLangText(kOpenFailedCaptionText), vellamora::kBoxOk | vellamora::kIconError);
  }
  UpdateUndoRedoState();
  RefreshView();
}

void CCorvantDlg::OpenRecentProject(int index) {
  auto path = vellamora::RecentProjectOfMenuItem(GetApplicationState().recentProjects, index);
  if (!path) return;
  pathToOpen_ = std::move(*path);
  hasPathToOpen_ = true;
  OnFileOpen();
  hasPathToOpen_ = false;
  pathToOpen_.clear();
}

void CCorvantDlg::OnFileSave() {
  CProject* project = GetApplicationState().project.get();
  if (!project) return;
  // The cabinet writes the recipient table itself (of which the list is a
  // view); its ANSI text slot holds the built table of the filtering, which
  // the recipients must not overwrite.
  TakeTextsFromWindow(*project, tab1_);
  const bool named = project->ProjectPath.empty();
  if (named && !AskProjectFileName(project->ProjectPath)) return;
  // A project from a legacy file goes back into it, unless it holds what that
  // format cannot keep or the file holds what the project does not read.
  switch (vellamora::AskLegacySave(*project, project->ProjectPath, GetApplicationState().currentLanguage,
                                   GetApplicationState().defaultLanguage)) {
    case vellamora::LegacySaveChoice::kNothing: return;
    case vellamora::LegacySaveChoice::kCabinet: OnFileSaveAs(); return;
    case vellamora::LegacySaveChoice::kLegacyFile: break;
  }
  if (!SaveOrTell(*this, *project, project->ProjectPath)) return;
  // A project that got its file now is the newest recent one, as after Open.
  if (named) RememberProjectFile(project->ProjectPath);
  ShowProjectCaption();
  RefreshView();
  project->Saved = 1;
}

void CCorvantDlg::OnFileSaveAs() {
  CProject* project = GetApplicationState().project.get();
  if (!project) return;
  TakeTextsFromWindow(*project, tab1_);
  if (listCommands_)
    project->TableText = vellamora::ListToText(
        vellamora::RecipientListData(listCommands_->RecipientListContentsOfWindow(), project->Recipients),
        project->SettingsRecord->Separator);
  std::wstring path = project->ProjectPath;
  // A legacy file is chosen knowing what it cannot keep: Yes chooses another file.
  for (;;) {
    if (!AskProjectFileName(path)) return;
    const vellamora::LegacySaveChoice choice = vellamora::AskLegacySave(
        *project, path, GetApplicationState().currentLanguage, GetApplicationState().defaultLanguage);
    if (choice == vellamora::LegacySaveChoice::kNothing) return;
    if (choice == vellamora::LegacySaveChoice::kLegacyFile) break;
  }
  // A failed Save as is reported as Save reports it, and keeps the old path.
  if (!SaveOrTell(*this, *project, path)) return;
  project->ProjectPath = path;
  RememberProjectFile(path);
  ShowProjectCaption();
  RefreshView();
  project->Saved = 1;
}

void CCorvantDlg::OnAppExit() { Close(); }

void CCorvantDlg::OnPrintPreview() {
  vellamora::ExtEdit* editor = MessageEditor();
  const auto& options = GetApplicationState().options;
  if (!editor || !options) return;
  // The preview window is called as its menu item is.
  wxString title;
  if (wxMenuItem* item = GetMenuBar() ? GetMenuBar()->FindItem(WxIdOfCommand(vellamora::kCmdPrintPreview)) : nullptr)
    title = item->GetItemLabelText();
  if (vellamora::PreviewEditorText(this, editor->Model().Text(), vellamora::PrintFontOf(options->PrintFont),
                                   L"Vellamora", title.ToStdWstring()))
    return;
  const auto& app = GetApplicationState();
  LangWindow texts;
  const std::wstring caption =
      texts.LoadWindowTexts(vellamora::kCommandTextsSection, app.currentLanguage, app.defaultLanguage);
  vellamora::GetNotifier().ShowMessage(texts.GetLangText(vellamora::kPreviewUnavailableText), caption,
                                       vellamora::kBoxOk | vellamora::kIconInformation);
}
void CCorvantDlg::OnProjectWizard() { vellamora::RunProjectWizard(*this); }

void CCorvantDlg::OnPrint() {
  vellamora::ExtEdit* editor = MessageEditor();
  const auto& options = GetApplicationState().options;
  if (!editor || !options) return;
  vellamora::PrintEditorText(this, editor->Model().Text(), vellamora::PrintFontOf(options->PrintFont), L"Vellamora");
}

void CCorvantDlg::RememberProjectFile(const std::wstring& path) {
  auto& app = GetApplicationState();
  app.AddRecentProject(path);
  FillRecentProjectMenu();
  app.SaveRecents();
}

void CCorvantDlg::FillRecentProjectMenu() {
  wxMenuBar* menuBar = GetMenuBar();
  if (!menuBar) return;
  wxMenuItem* placeholder = menuBar->FindItem(WxIdOfCommand(vellamora::kCmdRecentFirst));
  if (!placeholder) return;
  wxMenu* submenu = placeholder->GetMenu();
  // The submenu is built again from the list: an entry that moved or left
  // takes its item with it, so each item opens the file it names.
  for (int command = vellamora::kCmdRecentFirst + 1; command <= vellamora::kCmdRecentLast; ++command)
    if (wxMenuItem* item = submenu->FindChildItem(WxIdOfCommand(command))) submenu->Destroy(item);
  const auto items = vellamora::RecentMenuItems(GetApplicationState().recentProjects);
  placeholder->Enable(true);
  for (std::size_t i = 0; i < items.size(); ++i) InsertRecentMenuItem(static_cast<int>(i), items[i].text);
}

void CCorvantDlg::InsertRecentMenuItem(int count, const std::wstring& path) {
  wxMenuItem* placeholder = GetMenuBar()->FindItem(WxIdOfCommand(vellamora::kCmdRecentFirst));
  if (count == 0) {
    placeholder->SetItemLabel(ToWx(path));
    return;
  }
  placeholder->GetMenu()
      ->Insert(static_cast<std::size_t>(count), WxIdOfCommand(vellamora::kCmdRecentFirst + count), ToWx(path))
      ->Enable(true);
}

namespace vellamora {

namespace {
constexpr CommandBinding kFileMenu[] = {
    {kCmdFileNew, kToolFileNew, WindowHandler<&CCorvantDlg::OnFileNew>},
    {kCmdFileOpen, kToolFileOpen, WindowHandler<&CCorvantDlg::OnFileOpen>},
    {kCmdFileSave, kToolFileSave, WindowHandler<&CCorvantDlg::OnFileSave>},
    {kCmdSaveAs, 0, WindowHandler<&CCorvantDlg::OnFileSaveAs>},
    {kCmdProjectWizard, 0, WindowHandler<&CCorvantDlg::OnProjectWizard>},
    {kCmdRecentFirst, 0, [](CCorvantDlg& window, int command) { window.OpenRecentProject(command - kCmdRecentFirst); },
     kCmdRecentLast},
    {kCmdPrintPreview, 0, WindowHandler<&CCorvantDlg::OnPrintPreview>},
    {kCmdPrint, 0, WindowHandler<&CCorvantDlg::OnPrint>},
    {kCmdExit, 0, WindowHandler<&CCorvantDlg::OnAppExit>},
};
}  // namespace

std::span<const CommandBinding> FileMenuCommands() { return kFileMenu; }

}  // namespace vellamora
