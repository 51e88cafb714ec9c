#pragma once
// What the application object owns for the whole run, and its start-up up to
// the main window: options, languages, recent projects, the queue, the mail
// path lists, the open project. The window toolkit's application object
// derives from this. It is the project's host: the project reaches the recent
// list and the backup options through it once start-up has installed it.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ApplicationThreads.h"
#include "foundation/CXRegistry.h"
#include "foundation/InterfaceLanguages.h"
#include "project/CProject.h"
#include "project/ProjectHost.h"
#include "foundation/CLanguageItem.h"
#include "foundation/OptionsData.h"
#include "shell/RecentProjects.h"
#include "shell/StartupSteps.h"
#include "transport/CPop3Connection.h"
#include "transport/MailJobRunner.h"
#include "transport/WindowPort.h"

namespace vellamora {

class ApplicationState : public ProjectHost, public InterfaceLanguages {
 public:
  ApplicationState();
  ~ApplicationState() override;
  ApplicationState(const ApplicationState&) = delete;
  ApplicationState& operator=(const ApplicationState&) = delete;

  // The start-up in its order, up to and including the languages. False when
  // the program must end (a language missing or broken; the user has been told).
  bool RunStartup(StartupSteps& steps);

  // A diagnostic-log line through the start-up's steps (nothing before start-up).
  void Log(const std::string& text);

  // Writes recents.lst from the list (nothing when it is empty). 1.
  int SaveRecents();
  // 1 when recents.lst was read, 0 when it is missing or empty (the list stays).
  int ReadRecents();
  // Makes the path the list's newest entry (MakeNewestRecentProject).
  void AddRecentProject(const std::wstring& path);
  static std::filesystem::path RecentsFilePath();

  // Makes next the open project. The one it replaces goes at once unless a
  // mail job may still work on it; then it waits until no job runs.
  void ReplaceOpenProject(std::unique_ptr<CProject> next);
  // Lets the replaced projects and options records go once no job works on them any more.
  void ReleaseRetiredProjects();
  // Makes a copy of the record the live options, with its diagnostic-log
  // folder; the record it replaces goes once no job reads it.
  void InstallOptions(const OptionsData& record);

  // Starts a send (0) or receive (1) job on the open project with the
  // recipient list's column captions; the job reaches the window through the
  // port. False, and nothing started, while a job still runs (the jobs share
  // the project, the options and the POP3 client) or without a project.
  bool StartMailJob(std::int32_t mode, std::vector<std::wstring> columnNames, WindowPort& window);
  // Stop: the open project's stop flag, and that of the project the running
  // job works on when New or Open has replaced it meanwhile.
  void RequestMailJobStop();

  // ProjectHost: the list above and the options (backups off before they are loaded).
  std::vector<std::wstring>& RecentProjects() override { return recentProjects; }
  bool UseBackup() const override { return options && options->UseBackup != 0; }
  std::wstring BackupFolder() const override { return options ? options->BackupFolder : std::wstring(); }
  // InterfaceLanguages: the languages below, as they stand when a window asks.
  DialogLanguages Languages() const override { return {currentLanguage, defaultLanguage}; }

  CXRegistry registry;
  std::unique_ptr<OptionsData> options;
  std::wstring programFolder;
  std::wstring executablePath;
  CLanguageItem* currentLanguage = nullptr;
  CLanguageItem* defaultLanguage = nullptr;
  ApplicationThreads threads;
  // In the receiving tab's row order; the main window inserts a receive
  // job's paths together with their rows (WindowPort::InsertReceivedMailRow).
  std::vector<std::wstring> receivedMailPaths;
  std::vector<std::wstring> filteredMailPaths;
  // Oldest first, as recents.lst holds them; the menu shows the newest first.
  std::vector<std::wstring> recentProjects;
  // The project path given on the command line (its arguments joined by
  // blanks), opened when the main window is first shown; empty for none.
  std::wstring commandLine;
  // The open project; made empty at start-up.
  std::unique_ptr<CProject> project;
  // The one POP3 client, used by the receive job; it goes after the worker.
  CPop3Connection pop3Connection;
  // The worker of the send and receive jobs and the record of the job started
  // last. Declared after the project, so it goes first and waits for a job
  // that still works on the project.
  MailJobRunner mailJobs;
  // The filtering job has started on the runner: it hears Stop, as a send does.
  void NoteFilteringStarted() {
    stopHeard_ = true;
    filtering_ = true;
  }
  // A filtering job runs: it reads the project's rule sets, column table and file template.
  bool FilteringRuns() const { return mailJobs.IsRunning() && filtering_; }
  // A job runs that the Stop command ends (a send or a filtering; a receive does not hear it).
  bool StopCanAct() const { return mailJobs.IsRunning() && stopHeard_; }

 private:
  std::unique_ptr<CLanguageItem> LoadLanguage(const char* valueName, const wchar_t* missingText,
                                              const wchar_t* failedText);

  StartupSteps* steps_ = nullptr;
  bool stopHeard_ = false;
  bool filtering_ = false;
  // Projects New and Open replaced while a job could still hold them.
  std::vector<std::unique_ptr<CProject>> retiredProjects_;
  std::vector<std::unique_ptr<OptionsData>> retiredOptions_;
  std::unique_ptr<CLanguageItem> currentLanguageItem_;
  std::unique_ptr<CLanguageItem> defaultLanguageItem_;
};

// The application's state; an empty one stands in until the application
// installs its own, which is then also the windows' source of languages.
ApplicationState& GetApplicationState();
void InstallApplicationState(ApplicationState* state);

}  // namespace vellamora
