/*
 * Holds what the running program shares: options, languages, recent projects, the open project and
 * the mail job. RunStartup registers the state first and then loads options, log, recent list and
 * languages in that order, since later steps use what earlier ones loaded. A mail job works with
 * plain pointers to the project and options. Replaced ones are therefore set aside as retired and
 * released only when no job runs.
 */
#include "shell/ApplicationState.h"

#include <atomic>

#include "foundation/ErrorLogFile.h"
#include "foundation/Files.h"
#include "foundation/LangWindow.h"
#include "foundation/ProgramTexts.h"
#include "foundation/Services.h"
#include "platform/Utf8.h"
#include "foundation/AnsiText.h"
#include "rules/ProjectMainScript.h"
#include "shell/WritePlaceQuestion.h"

namespace vellamora {
namespace {

// Not owned. It is atomic, so it can be read while another thread installs or withdraws a state.
std::atomic<ApplicationState*> g_state{nullptr};

constexpr const wchar_t* kLanguageCaption = L"Error loading of language file!!!";

}  // namespace

// Works even while no state is installed: callers then share one default-built object, created on
// the first such call and never deleted. What is written to it does not carry over to a state
// installed later.
ApplicationState& GetApplicationState() {
  if (ApplicationState* state = g_state.load()) return *state;
  static auto* standIn = new ApplicationState;  // lives for the whole run
  return *standIn;
}

void InstallApplicationState(ApplicationState* state) {
  g_state.store(state);
  InstallInterfaceLanguages(state);
}

ApplicationState::ApplicationState() = default;

ApplicationState::~ApplicationState() {
  // A job may still work on a retired project, which goes before the runner would wait.
  mailJobs.Wait();
  // These three registrations are withdrawn only if they still point here, so destroying an old
  // state does not unhook a newer one. The threads below are withdrawn unconditionally.
  if (g_state.load() == this) g_state.store(nullptr);
  if (GetInterfaceLanguagesSource() == this) InstallInterfaceLanguages(nullptr);
  if (&GetProjectHost() == this) InstallProjectHost(nullptr);
  InstallApplicationThreads(nullptr);
}

// Does nothing before RunStartup has set steps_. The pointer is kept after startup, so the
// caller's steps object must outlive the last logged line.
void ApplicationState::Log(const std::string& text) {
  if (steps_) steps_->WriteLogLine(text);
}

// Returns false only when one of the two languages cannot be loaded, after the user has been told;
// missing options produce a message but do not stop the start.
bool ApplicationState::RunStartup(StartupSteps& steps) {
  steps_ = &steps;
  InstallApplicationState(this);
  InstallProjectHost(this);
  InstallApplicationThreads(&threads);

  steps.StartRuntime();
  programFolder = Utf8ToWide(GetPaths().ProgramFolder().string());
  steps.CreateEmptyProject();
  executablePath = Utf8ToWide(GetPaths().ExecutablePath().string());
  steps.BuildFormulaFunctions();

  options = std::make_unique<OptionsData>();
  // A missing or empty value means this user has no options yet, so they are imported from the
  // machine's. LoadOptions runs whether or not that succeeds.
  std::unique_ptr<char[]> installed(registry.ReadString(HKEY_CURRENT_USER, kOptionsKey, ""));
  if (!installed || !*installed.get()) {
    if (!ImportMachineOptions(*options))
      GetNotifier().ShowMessage(L"Please install programm", L"Please install", kIconError);
  }
  LoadOptions(*options);

  // Must follow LoadOptions, because the log's folder and switch are options.
  steps.SetUpDiagnosticLog(options->ActiveFolderErrorInfo, options->UseErrorInfo != 0);
  Log("Init: ReadOption");
  ReadRecents();
  Log("Init: ReadRecents");

  currentLanguageItem_ = LoadLanguage("LanguageFile",
                                      L"Error loading of language file - not exist data!!!\r\n"
                                      L"Ошибка загрузки языкового файла - нет записи!!!",
                                      L"Error loading of language file!!!\r\nОшибка загрузки языкового файла!!!");
  if (!currentLanguageItem_) return false;
  // A borrowed pointer to the item owned above, valid as long as that item is kept.
  currentLanguage = currentLanguageItem_.get();
  defaultLanguageItem_ =
      LoadLanguage("DefLanguageFile",
                   L"Error loading of default language file - not exist data!!!\r\n"
                   L"Ошибка загрузки языкового файла по-умолчанию - нет записи!!!",
                   L"Error loading of default language file!!!\r\nОшибка загрузки файла языка по-умолчанию!!!");
  if (!defaultLanguageItem_) return false;
  defaultLanguage = defaultLanguageItem_.get();
  // What the core layers show by themselves speaks the interface language from now on.
  LangWindow programTexts;
  programTexts.LoadWindowTexts(L"program", currentLanguage, defaultLanguage);
  std::vector<std::wstring> texts;
  // The position in texts is the ProgramText number. A text marked EMPTY therefore still gets an
  // entry, as an empty string; skipping it would shift every later text by one.
  for (int i = 0; i < static_cast<int>(ProgramText::kCount); ++i) {
    const std::wstring text = programTexts.GetLangText(i);
    texts.push_back(text == L"EMPTY" ? std::wstring() : text);
  }
  SetProgramTexts(texts);
  Log("Init: LoadLanguage");
  return true;
}

// Finds the file name in the user's options key and loads that file from Settings/Languages in the
// program folder. Returns null after showing missingText when there is no such value, or
// failedText when the file does not load.
std::unique_ptr<CLanguageItem> ApplicationState::LoadLanguage(const char* valueName, const wchar_t* missingText,
                                                              const wchar_t* failedText) {
  std::unique_ptr<char[]> fileName(registry.ReadString(HKEY_CURRENT_USER, kOptionsKey, valueName));
  if (!fileName) {
    GetNotifier().ShowMessage(missingText, kLanguageCaption, kIconError);
    return nullptr;
  }
  auto language = std::make_unique<CLanguageItem>();
  const auto file =
      GetPaths().ProgramFolder() / "Settings" / "Languages" / WideToUtf8(AnsiToWideText(std::string(fileName.get())));
  if (!language->LoadLanguageFile(Utf8ToWide(file.string()))) {
    GetNotifier().ShowMessage(failedText, kLanguageCaption, kIconError);
    return nullptr;
  }
  return language;
}

std::filesystem::path ApplicationState::RecentsFilePath() { return GetPaths().DataRoot() / "recents.lst"; }

// Writes one path per line with no break after the last, so two entries a and b become "a\r\nb".
// An empty list leaves the existing file untouched. The result is 1 even if writing failed.
int ApplicationState::SaveRecents() {
  if (recentProjects.empty()) return 1;
  std::string buffer;
  for (std::size_t i = 0; i < recentProjects.size(); ++i) {
    if (i) buffer += "\r\n";
    buffer += WideToAnsiText(recentProjects[i]);
  }
  const auto file = RecentsFilePath();
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  // Failures are reported in the writer's own boxes.
  ::WriteWholeFileW(Utf8ToWide(file.string()).c_str(), buffer.data(), static_cast<std::uint32_t>(buffer.size()));
  return 1;
}

int ApplicationState::ReadRecents() {
  const std::wstring file = Utf8ToWide(RecentsFilePath().string());
  // With no file or an empty one, the list in memory stays as it is and the result is 0.
  if (!::FileExistsW(file.c_str()) || ::GetFileLengthW(file.c_str()) == 0) return 0;
  std::uint32_t size = 0;
  std::unique_ptr<char[]> content(::ReadWholeFileW(file.c_str(), &size));
  if (!content) return 0;
  const std::string_view bytes(content.get(), size);
  recentProjects.clear();
  std::size_t position = 0;
  // Each pass takes the text up to the next break and then skips the whole run of breaks, so blank
  // lines between entries add nothing. For "a\r\n\r\nb" the first pass ends at 1 and continues at
  // 5; the second ends at 6, finds nothing more and stops.
  do {
    std::size_t end = bytes.find_first_of("\r\n", position);
    if (end == std::string_view::npos) end = bytes.size();
    recentProjects.push_back(AnsiToWideText(bytes.substr(position, end - position)));
    position = bytes.find_first_not_of("\r\n", end);
  } while (position != std::string_view::npos && position < bytes.size());
  // The menu serves the newest entries only.
  KeepNewestRecentProjects(recentProjects);
  return 1;
}

void ApplicationState::ReplaceOpenProject(std::unique_ptr<CProject> next) {
  // Even a finished job still points to its project, so the project is retired whenever a job
  // object exists. Without one, the assignment below destroys it at once.
  if (project && mailJobs.CurrentJob()) retiredProjects_.push_back(std::move(project));
  project = std::move(next);
  ReleaseRetiredProjects();
}

// Safe to call at any moment: it returns at once while a job runs. Otherwise it waits for the
// finished job to wind down before the objects it used are deleted.
void ApplicationState::ReleaseRetiredProjects() {
  if ((retiredProjects_.empty() && retiredOptions_.empty()) || mailJobs.IsRunning()) return;
  mailJobs.Wait();
  retiredProjects_.clear();
  retiredOptions_.clear();
}

void ApplicationState::InstallOptions(const OptionsData& record) {
  // A running job reads the record it was given; that one stays until no job runs.
  if (options) retiredOptions_.push_back(std::move(options));
  // The old record is only retired at this point, not deleted, so the copy works even if record
  // refers to the current options.
  options = std::make_unique<OptionsData>(record);
  SetUpErrorLog(options->ActiveFolderErrorInfo, options->UseErrorInfo != 0);
  ReleaseRetiredProjects();
}

// Returns false without starting when no project is open, a job is running, the user declines the
// write places for a receive job, or the runner refuses the job.
bool ApplicationState::StartMailJob(std::int32_t mode, std::vector<std::wstring> columnNames, WindowPort& window) {
  if (!project || mailJobs.IsRunning()) return false;
  if (mode == MailJob::kReceiveMode &&
      !ConfirmJobWritePlaces(*project, WriteJob::kReceive, currentLanguage, defaultLanguage))
    return false;
  auto job = MakeMailJob(mode, *project, options.get(), std::move(columnNames), window);
  job->currentLanguage = currentLanguage;
  job->defaultLanguage = defaultLanguage;
  job->pop3 = &pop3Connection;
  // The script must run on the project the job started with. Capturing that pointer, rather than
  // reading the project member later, keeps this true when another project is opened meanwhile.
  CProject* jobProject = project.get();
  job->runMainScript = [jobProject](const std::wstring& text) { RunProjectMainScript(*jobProject, text); };
  if (!mailJobs.Start(std::move(job))) return false;
  // Set only after Start succeeded, so a refused job leaves both flags unchanged.
  stopHeard_ = mode == MailJob::kSendMode;
  filtering_ = false;
  return true;
}

void ApplicationState::RequestMailJobStop() {
  // The open project may have been replaced since the job began, so the flag is set on it and also
  // on the running job's own project.
  if (project) project->StopRequested.store(1);
  if (mailJobs.IsRunning())
    if (MailJob* job = mailJobs.CurrentJob(); job && job->project) job->project->StopRequested.store(1);
}

void ApplicationState::AddRecentProject(const std::wstring& path) { MakeNewestRecentProject(recentProjects, path); }

}  // namespace vellamora
