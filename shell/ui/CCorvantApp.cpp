#include "shell/ui/CCorvantApp.h"

#include <wx/image.h>
#include <wx/xrc/xmlres.h>

#include "datasource/ui/DBTableDlg.h"
#include "datasource/ui/DataSourceFailureBoxes.h"
#include "foundation/Services.h"
#include "foundation/FileDialogs.h"
#include "foundation/MemoryManager.h"
#include "foundation/ui/ModalWindows.h"
#include "foundation/ui/WxClipboard.h"
#include "foundation/ui/WxFileDialogs.h"
#include "foundation/ui/WxSoundPlayer.h"
#include "platform/RegistryStore.h"
#include "editors/ui/RuleDialogInstaller.h"
#include "shell/CoreServices.h"
#include "transport/JobNoticeWindow.h"
#include "shell/ui/CCorvantDlg.h"
#include "shell/ui/WxJobNoticeWindow.h"
#include "shell/ui/WxNotifier.h"

CCorvantApp::CCorvantApp()
    : jobNotices_(std::make_unique<vellamora::WxJobNoticeWindow>()),
      clipboard_(std::make_unique<vellamora::WxClipboard>()),
      fileDialogs_(std::make_unique<vellamora::WxFileDialogs>()),
      soundPlayer_(std::make_unique<vellamora::WxSoundPlayer>()) {}

CCorvantApp::~CCorvantApp() {
  if (vellamora::GetJobNoticeWindow() == jobNotices_.get()) vellamora::InstallJobNoticeWindow(nullptr);
  if (vellamora::GetClipboard() == clipboard_.get()) vellamora::InstallClipboard(nullptr);
  if (vellamora::GetFileDialogs() == fileDialogs_.get()) vellamora::InstallFileDialogs(nullptr);
  if (vellamora::GetSoundPlayer() == soundPlayer_.get()) vellamora::InstallSoundPlayer(nullptr);
}

int CCorvantApp::OnExit() {
  // A job still running after the window went must not wait for boxes nobody serves.
  if (notifier_) notifier_->ReleaseWaitingWorkers();
  jobNotices_->Close();
  // No dialog may open once the window has gone.
  if (vellamora::GetFileDialogs() == fileDialogs_.get()) vellamora::InstallFileDialogs(nullptr);
  RequestMailJobStop();
  return wxApp::OnExit();
}

void CCorvantApp::InstallProgramServices() {
  // What the core fills for itself comes first; then the services every layer uses.
  vellamora::InstallCoreServices();
  // The boxes that tell the user of a failure the core met and could not hand up.
  vellamora::InstallFailureBoxes();
  notifier_ = std::make_unique<vellamora::WxNotifier>();
  registryStore_ = std::make_unique<vellamora::RegistryStore>(vellamora::RegistryStore::DefaultFiles());
  // The environment's paths and the system clock are the defaults.
  vellamora::InstallServices({notifier_.get(), registryStore_.get(), nullptr, nullptr});
}

bool CCorvantApp::OnInit() {
  InstallProgramServices();
  steps_ = std::make_unique<vellamora::NeighbourStartupSteps>();
  // The whole command line is the path of a project; a path with blanks may
  // come in several arguments.
  commandLine.clear();
  for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? L" " : L"") + argv[i].ToStdWstring();
  return StartProgram(*steps_);
}

bool CCorvantApp::StartProgram(vellamora::StartupSteps& steps) {
  mainWindow_ = nullptr;
  // A box or dialog opens above the innermost modal window, those of the start-up's steps too.
  vellamora::InstallModalWindowTracking();
  // The start-up installs the application state (the windows' languages with
  // it), the project's host and the thread list. The seams the windows fill
  // follow, in the layers' order.
  if (!RunStartup(steps)) return false;
  // The editors cut, copy and paste through the system clipboard, to and from other programs.
  vellamora::InstallClipboard(clipboard_.get());
  // Open, save and folder choices go through the toolkit's own dialogs, unless
  // dialogs answering otherwise are already in place.
  if (!vellamora::GetFileDialogs()) vellamora::InstallFileDialogs(fileDialogs_.get());
  // Every window's folder choice is the application's.
  vellamora::InstallFolderChoice(&CCorvantApp::BrowseForFolder);
  // The signals before and after a job play through the toolkit's sound.
  if (!vellamora::GetSoundPlayer()) vellamora::InstallSoundPlayer(soundPlayer_.get());
  vellamora::InstallDatabaseTableDialog();
  vellamora::InstallJobNoticeWindow(jobNotices_.get());
  // The settings and database dialogs open the rule dialogs through their seams.
  if (!ruleDialogs_) ruleDialogs_ = std::make_unique<vellamora::RuleDialogInstaller>([this] { return project.get(); });

  wxInitAllImageHandlers();
  wxXmlResource* resources = wxXmlResource::Get();
  resources->InitAllHandlers();
  const auto templates = vellamora::GetPaths().ProgramFolder() / "resources" / "main_window.xrc";
  resources->Unload(templates.string());
  auto* window = new CCorvantDlg;
  if (!resources->Load(templates.string()) || !window->Create()) {
    if (window->GetHandle())
      window->Destroy();
    else
      delete window;
    vellamora::GetNotifier().ShowMessage(L"The window templates cannot be loaded: " + templates.wstring(), L"Vellamora",
                                         vellamora::kIconError);
    return false;
  }
  SetTopWindow(window);
  window->OnInitDialog();
  window->Show();
  mainWindow_ = window;
  return true;
}

std::wstring CCorvantApp::BrowseForFolder(vellamora::OwnerWindow owner, const std::wstring& title, long flags) {
  std::unique_ptr<wchar_t[]> folder(BrowseForFolderPath(owner, title.c_str(), static_cast<std::uint32_t>(flags)));
  return folder ? std::wstring(folder.get()) : std::wstring();
}
